// The projection drawer: the offered methods and the rows of the record's method, the linked and
// unlinked tiling rules through the U field, the link toggle, and clipboard copy and paste
// including a payload cut short.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "gui/textbox.h"
#include "layerui/autoverticalstretchywindow.h"
#include "layerui/projectordrawer.h"

using namespace orvo;

namespace {

std::vector<std::string> methodLabels(ProjectorDrawer& p_drawer) {
  std::vector<std::string> labels;
  Menu& menu = *p_drawer.methodList()->menu();
  for (size_t i = 0; i < menu.itemCount(); ++i) labels.push_back(menu.item(int(i))->label);
  return labels;
}

// The first control among the window's items (and, through drawers, their contents) matching.
Control* findItem(AutoWindow& p_window, const std::function<bool(Control&)>& p_match) {
  for (const SmartReference<Control>& item : p_window.items) {
    if (!item) continue;
    if (p_match(*item)) return item.get();
    if (item->typeCode() == Drawer::kTypeCode) {
      SmartReference<AutoWindow> content = static_cast<Drawer*>(item.get())->getContent();
      if (content)
        if (Control* found = findItem(*content, p_match)) return found;
    }
  }
  return nullptr;
}

Control* byTooltip(AutoWindow& p_window, const char* p_key, uint32_t p_type) {
  return findItem(p_window, [&](Control& c) { return c.getTooltipKey() == p_key && c.typeCode() == p_type; });
}

Control* byText(AutoWindow& p_window, const char* p_text) {
  return findItem(p_window, [&](Control& c) { return std::string(c.getText()) == p_text; });
}

struct Panel {
  explicit Panel(int p_methods, int p_mode = PROJECTOR_3D) {
    record.surfaceMode = p_mode;
    record.onChange = [this]() { ++recordChanges; };
    drawer = ProjectorDrawer::create(&record, parent.get(), p_methods, [this]() { ++ownerChanges; });
  }
  SmartReference<AutoWindow> parent{new AutoWindow()};
  Projector record;
  ProjectorDrawer* drawer = nullptr;
  int recordChanges = 0;
  int ownerChanges = 0;
};

TEST(ProjectorDrawer, OffersAllowedMethodsAndBuildsRowsOfTheRecordsMethod) {
  Panel all(31);
  EXPECT_EQ(methodLabels(*all.drawer), (std::vector<std::string>{"3D", "UV", "Tri-Planar", "Fit To Brush", "Planar"}));
  EXPECT_EQ(all.drawer->methodList()->selectedIndex(), 0);

  // A 3D record in a drawer offering UV and Tri-Planar: nothing selected, the rows follow the record.
  Panel uvTri(PROJECTOR_UV | PROJECTOR_TRIPLANAR);
  EXPECT_EQ(methodLabels(*uvTri.drawer), (std::vector<std::string>{"UV", "Tri-Planar"}));
  EXPECT_LT(uvTri.drawer->methodList()->selectedIndex(), 0);
  EXPECT_NE(byText(*uvTri.drawer->rows(), "Transform"), nullptr);
  EXPECT_EQ(byText(*uvTri.drawer->rows(), "Tiling"), nullptr);

  // Method changes rebuild the rows and tell the owner.
  int methodChanges = 0;
  uvTri.record.onMethodChange = [&]() { ++methodChanges; };
  uvTri.drawer->setMethod(PROJECTOR_TRIPLANAR);
  EXPECT_EQ(uvTri.record.surfaceMode, PROJECTOR_TRIPLANAR);
  EXPECT_NE(byText(*uvTri.drawer->rows(), "Edge Fade"), nullptr);
  EXPECT_NE(byText(*uvTri.drawer->rows(), "Transform"), nullptr);
  uvTri.drawer->setMethod(PROJECTOR_UV);
  EXPECT_EQ(byText(*uvTri.drawer->rows(), "Transform"), nullptr);
  EXPECT_NE(byText(*uvTri.drawer->rows(), "Tiling"), nullptr);
  uvTri.drawer->setMethod(PROJECTOR_PLANAR);  // not offered
  EXPECT_EQ(uvTri.record.surfaceMode, PROJECTOR_UV);
  EXPECT_EQ(methodChanges, 2);

  // Planar shows "Clamp" beside the list; Fit To Brush its sprite sheet switch.
  Panel planar(31, PROJECTOR_PLANAR);
  EXPECT_NE(byText(*planar.drawer->getContent(), "Clamp"), nullptr);
  EXPECT_EQ(byText(*all.drawer->getContent(), "Clamp"), nullptr);
  Panel brush(31, PROJECTOR_FIT_TO_BRUSH);
  EXPECT_NE(byText(*brush.drawer->rows(), "Sprite Sheet Material"), nullptr);
  EXPECT_EQ(byText(*brush.drawer->rows(), "Transform"), nullptr);

  // A record without a method (JSON without "surfaceMode") selects nothing and builds no rows.
  Panel none(31, 0);
  EXPECT_LT(none.drawer->methodList()->selectedIndex(), 0);
  EXPECT_TRUE(none.drawer->rows()->items.empty());
}

TEST(ProjectorDrawer, TilingFieldsKeepOrFollowTheRatioAndTheLinkIsSilent) {
  Panel panel(31, PROJECTOR_UV);
  panel.record.uvAspect = 2.0f;
  AutoWindow& rows = *panel.drawer->rows();
  auto* u = static_cast<TextBox*>(byTooltip(rows, "painteffect_projection_uv_tiling_u", TextBox::kTypeCode));
  ASSERT_NE(u, nullptr);
  // Typing stores the value, then the field's change handling runs.
  panel.record.UVScale[0] = 3.0f;
  u->onChange(u);
  EXPECT_EQ(panel.record.UVScale[1], 6.0f);
  EXPECT_EQ(panel.recordChanges, 1);
  EXPECT_EQ(panel.ownerChanges, 1);

  auto* link = static_cast<Button*>(byTooltip(rows, "painteffect_projection_uv_link_tiling", Button::kTypeCode));
  ASSERT_NE(link, nullptr);
  const uint64_t before = panel.record.hash(0xcbf29ce484222325ull);
  link->clickCallback(link);
  EXPECT_FALSE(panel.record.linkScale);
  EXPECT_EQ(panel.record.hash(0xcbf29ce484222325ull), before);
  EXPECT_EQ(panel.recordChanges, 1);
  EXPECT_EQ(panel.ownerChanges, 1);

  panel.record.UVScale[0] = 0.0f;
  panel.record.UVScale[1] = 1.0f;
  u->onChange(u);
  EXPECT_FLOAT_EQ(panel.record.uvAspect, 1000.0f);
}

TEST(ProjectorDrawer, CopyAndPasteThroughTheClipboard) {
  clearClipboard();
  Panel source(31, PROJECTOR_3D);
  source.record.translation[0] = 5.0f;
  ContextMenu* menu = source.drawer->buildContextMenu();
  ASSERT_EQ(menu->itemCount(), 2u);
  EXPECT_EQ(menu->item(0)->label, "Copy Projection Settings");
  EXPECT_FALSE(menu->isRowEnabled(1)) << "nothing to paste yet";
  delete menu;

  source.drawer->copySettings();
  EXPECT_EQ(clipboardPayloadTypes(), std::vector<std::string>{"Projector"});
  EXPECT_TRUE(source.drawer->canPaste(1));

  // A 3D record cannot be pasted into a drawer without 3D; one with 3D takes everything but
  // its own callbacks.
  Panel uvTri(PROJECTOR_UV | PROJECTOR_TRIPLANAR, PROJECTOR_UV);
  const uint64_t before = uvTri.record.hash(0xcbf29ce484222325ull);
  uvTri.drawer->pasteSettings();
  EXPECT_EQ(uvTri.record.hash(0xcbf29ce484222325ull), before);
  Panel target(31, PROJECTOR_UV);
  target.drawer->pasteSettings();
  EXPECT_EQ(target.record.surfaceMode, PROJECTOR_3D);
  EXPECT_EQ(target.record.translation[0], 5.0f);
  EXPECT_EQ(target.drawer->methodList()->selectedIndex(), 0);
  target.record.onChange();
  EXPECT_EQ(target.recordChanges, 1) << "the target keeps its own callbacks";

  // A "Proj" block cut short pastes nothing.
  MemoryWriteStream stream(256, 256);
  {
    Serializer serializer(&stream);
    Serializer::WriteBlock block("Proj", serializer);
    source.record.write(block);
    ASSERT_TRUE(block.finish());
  }
  clearClipboard();
  ASSERT_TRUE(addEncodedPayloadToClipboard(encodeClipboardPayload("Projector", stream.data(), size_t(stream.size()) - 10)));
  Panel cut(31, PROJECTOR_UV);
  cut.drawer->pasteSettings();
  EXPECT_EQ(cut.record.surfaceMode, PROJECTOR_UV);
  EXPECT_EQ(cut.record.translation[0], 0.0f);
  clearClipboard();
  EXPECT_FALSE(cut.drawer->canPaste(1));
}

}  // namespace
