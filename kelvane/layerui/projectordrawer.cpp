// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layerui/projectordrawer.h"

#include "core/memorystream.h"
#include "core/serializer.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/guidraw.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "layerui/autoverticalstretchywindow.h"

namespace orvo {

namespace {

// The record's own change callback, then the owner's.
Function<void(Control*)> notifier(Projector* p_record, const Function<void()>& p_onChanged) {
  // The owner's callback is captured by value, the record by raw pointer, so the record must
  // outlive every control given this function. Its onChange is looked up at each call, so one set
  // or replaced after the rows were built still runs.
  return [p_record, p_onChanged](Control*) {
    if (p_record->onChange) p_record->onChange();
    if (p_onChanged) p_onChanged();
  };
}

// A text box and a spinner on the same float sharing tooltip and change handling.
void addNumberField(AutoWindow& r_rows, float* p_value, const char* p_key, float p_sensitivity,
                    const Function<void(Control*)>& p_change) {
  SmartReference<TextBox> box(new TextBox());
  box->bindFloat(p_value);
  box->setTooltip(p_key, false);
  box->onChange = p_change;
  SmartReference<Spinner> spinner(new Spinner());
  spinner->bindFloat(p_value);
  spinner->setTooltip(p_key, false);
  spinner->setStep(p_sensitivity);
  spinner->setDragExponent(2.0f);
  spinner->setDragScale(p_sensitivity, false);
  spinner->changeCallback = p_change;
  r_rows.add(SmartReference<Control>(box.get()));
  r_rows.add(SmartReference<Control>(spinner.get()));
}

void addText(AutoWindow& r_rows, const char* p_text, float p_width = 0.0f) {
  SmartReference<Text> text(new Text(p_text));
  if (p_width > 0.0f) text->setFixedWidth(p_width);
  r_rows.add(SmartReference<Control>(text.get()));
}

// Slider and box are bound to the same float, so it must outlive both. The range goes to the
// slider alone; the box gets none here.
void addSlider(AutoWindow& r_rows, const char* p_label, float* p_value, const char* p_key, float p_min, float p_max,
               const Function<void(Control*)>& p_change) {
  SmartReference<Slider> slider(new Slider(p_label));
  slider->bindFloat(p_value);
  slider->setRange(p_min, p_max);
  slider->setTooltip(p_key, false);
  slider->onChange = p_change;
  SmartReference<TextBox> box(new TextBox());
  box->bindFloat(p_value);
  box->setTooltip(p_key, false);
  box->onChange = p_change;
  r_rows.add(SmartReference<Control>(slider.get()));
  r_rows.add(SmartReference<Control>(box.get()));
}

// The box comes back neither added to a window nor given a callback; the caller does both as it
// needs.
SmartReference<CheckBox> makeCheckBox(const char* p_label, bool* p_value, const char* p_key) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->bindBool(p_value);
  box->setTooltip(p_key, false);
  return box;
}

const char* linkIcon(bool p_linked) { return p_linked ? "linkuvscale_on.tga" : "linkuvscale_off.tga"; }

// p_values must point at three consecutive floats, and p_keys holds their tooltips in the same X,
// Y, Z order. The fixed label width of 50 makes the fields of several such rows start at the same
// place.
void addVectorRow(AutoWindow& r_rows, const char* p_label, float* p_values, const char* const p_keys[3],
                  float p_sensitivity, const Function<void(Control*)>& p_change) {
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  addText(r_rows, p_label, 50.0f);
  for (int i = 0; i < 3; ++i) {
    r_rows.addStretchSpace();
    addText(r_rows, kAxes[i]);
    addNumberField(r_rows, &p_values[i], p_keys[i], p_sensitivity, p_change);
  }
  r_rows.add(nullptr);
}

}  // namespace

ProjectorDrawer::ProjectorDrawer(Projector* p_record) : Drawer("Projection"), m_record(p_record) {}

ProjectorDrawer::~ProjectorDrawer() = default;

// The order of the steps matters: the list and the rows window exist first, then the height
// callback is installed, and only then does buildRows fill the rows. The returned pointer is
// uncounted; the reference that p_parent takes keeps the drawer alive afterwards.
ProjectorDrawer* ProjectorDrawer::create(Projector* p_record, AutoWindow* p_parent, int p_allowedMethods,
                                         const Function<void()>& p_onChanged) {
  if (!p_record) return nullptr;
  SmartReference<ProjectorDrawer> drawer(new ProjectorDrawer(p_record));
  drawer->m_onChanged = p_onChanged;
  SmartReference<AutoWindow> content(new AutoWindow());
  // The raw member pointers stay usable because the drawer takes over the content window below,
  // and that window holds the list and the rows.
  drawer->m_content = content.get();

  SmartReference<ListBox> list(new ListBox("Projection Method"));
  list->setTooltip("painteffect_projection_method", false);
  struct Method {
    const char* label;
    int code;
  };
  static const Method kMethods[] = {{"3D", PROJECTOR_3D},
                                    {"UV", PROJECTOR_UV},
                                    {"Tri-Planar", PROJECTOR_TRIPLANAR},
                                    {"Fit To Brush", PROJECTOR_FIT_TO_BRUSH},
                                    {"Planar", PROJECTOR_PLANAR}};
  // Each code is tested as a bit, and the table order is the display order: PROJECTOR_PLANAR |
  // PROJECTOR_UV offers "UV", then "Planar". The code is stored as the item's value, so methods
  // are looked up by code and not by an index that shifts with the offered set.
  for (const Method& method : kMethods)
    if (p_allowedMethods & method.code) list->addValueItem(method.label, uint64_t(method.code));
  drawer->m_list = list.get();

  SmartReference<AutoVerticalStretchyWindow> rows(new AutoVerticalStretchyWindow());
  rows->setSpacing(0.0f, 0.0f, 4.0f, 4.0f);
  rows->setDrawFrame(false);
  rows->setBackgroundImage(loadControlImageSRGB("windowbg.tga"));
  drawer->m_rows = rows.get();

  // The list shows the record's method; with none offered, nothing is selected.
  if (list->selectValue(uint64_t(uint32_t(p_record->surfaceMode)), false) < 0) list->clearSelection();
  // Set only after the initial selection, which therefore can't reach methodChanged while the
  // drawer is half built. The pointer is raw because the list lives inside the drawer; a counted
  // reference here would be a cycle that keeps both alive.
  ProjectorDrawer* self = drawer.get();
  list->onChange = [self](Control*) { self->methodChanged(); };

  content->add(SmartReference<Control>(list.get()));
  if (p_record->surfaceMode == PROJECTOR_PLANAR) {
    SmartReference<CheckBox> clamp = makeCheckBox("Clamp", &p_record->clampPlanar, "painteffect_projection_clamp_planar");
    content->add(SmartReference<Control>(clamp.get()));
  }
  content->add(nullptr);
  content->add(SmartReference<Control>(rows.get()));

  // The content follows the rows' height.
  AutoWindow* contentWindow = content.get();
  // Only the height changes; left, top and width are kept. Rows 120 high give a content window 136
  // high, and the parent is then fitted to it. Both windows are captured raw, so they must be
  // there whenever the rows report a height.
  rows->onContentHeight = [contentWindow, p_parent](float p_height) {
    GUIQuad quad = contentWindow->getQuad();
    quad = GUIQuad::rect(quad.left(), quad.top(), quad.width(), p_height + 16.0f);
    contentWindow->setQuad(quad);
    contentWindow->requestLayout();
    if (p_parent) p_parent->sizeToContent(false, false);
  };

  content->layout();
  // The move empties the local reference, so the pointers needed later were taken from it
  // beforehand.
  drawer->setContent(std::move(content));
  buildRows(p_record, drawer->m_rows, p_onChanged);

  if (p_parent) {
    p_parent->add(SmartReference<Control>(drawer.get()));
    p_parent->layout();
    p_parent->add(nullptr);
  }
  drawer->contextMenuProvider.set([self](float, float, const Input&) -> ContextMenu* { return self->buildContextMenu(); });
  return drawer.get();
}

// Runs once from create and again from methodChanged, always starting from an empty window, so
// pointers to earlier row controls must not be kept across a call. The new controls bind straight
// to the record's fields. A mode that matches no branch leaves the window empty.
void ProjectorDrawer::buildRows(Projector* p_record, AutoWindow* p_rows, const Function<void()>& p_onChanged) {
  if (!p_record || !p_rows) return;
  p_rows->clear();
  const Function<void(Control*)> notify = notifier(p_record, p_onChanged);
  const int mode = p_record->surfaceMode;
  if (mode == PROJECTOR_UV || mode == PROJECTOR_TRIPLANAR || mode == PROJECTOR_PLANAR) {
    addText(*p_rows, "Tiling");
    addText(*p_rows, "U");
    // The field has already stored the typed value; the rule then moves the other component.
    addNumberField(*p_rows, &p_record->UVScale[0], "painteffect_projection_uv_tiling_u", 0.001f,
                   [p_record, notify](Control* p_sender) {
                     p_record->editTilingU(p_record->UVScale[0]);
                     // Comes after editTilingU so that the record's and the owner's callbacks see
                     // both tilings as the link rule left them.
                     notify(p_sender);
                   });
    SmartReference<Button> link(new Button());
    link->setIcon(loadControlImageClamped(linkIcon(p_record->linkScale)));
    link->setIconMargins(2, 2, 2, 2);
    link->setTooltip("painteffect_projection_uv_link_tiling", false);
    // The click flips the flag and leaves both tilings as they are; the flag matters at the next
    // tiling edit. The icon is not bound to the flag, so it has to be swapped here.
    link->clickCallback = [p_record](Button* p_button) {
      p_record->linkScale = !p_record->linkScale;
      p_button->setIcon(loadControlImageClamped(linkIcon(p_record->linkScale)));
    };
    p_rows->add(SmartReference<Control>(link.get()));
    addText(*p_rows, "V");
    addNumberField(*p_rows, &p_record->UVScale[1], "painteffect_projection_uv_tiling_v", 0.001f,
                   [p_record, notify](Control* p_sender) {
                     p_record->editTilingV(p_record->UVScale[1]);
                     notify(p_sender);
                   });
    p_rows->add(nullptr);
    addSlider(*p_rows, "Offset U", &p_record->UVOffset[0], "painteffect_projection_uv_offset_u", -1, 1, notify);
    addSlider(*p_rows, "Offset V", &p_record->UVOffset[1], "painteffect_projection_uv_offset_v", -1, 1, notify);
    p_rows->add(nullptr);
    addSlider(*p_rows, "Rotation", &p_record->UVRotation, "painteffect_projection_uv_rotation", -360, 360, notify);
    p_rows->add(nullptr);
    if (mode == PROJECTOR_TRIPLANAR) {
      addSlider(*p_rows, "Edge Fade", &p_record->triplanarFade, "painteffect_projection_triplanar_fade", 0, 1, notify);
      p_rows->add(nullptr);
      addSlider(*p_rows, "Normal Map Influence", &p_record->triplanarFragNormal,
                "painteffect_projection_normal_map_influence", 0, 1, notify);
      p_rows->add(nullptr);
    }
  }
  // A separate test, not an else of the one above, because the groups overlap: Tri-Planar and
  // Planar get the tiling rows and the transform, UV only the tiling rows, 3D only the transform.
  if (mode == PROJECTOR_TRIPLANAR || mode == PROJECTOR_3D || mode == PROJECTOR_PLANAR) {
    SmartReference<Drawer> transform(new Drawer("Transform"));
    transform->setMinor(true);
    SmartReference<AutoWindow> inner(new AutoWindow());
    static const char* const kPosition[3] = {"painteffect_projection_position_x", "painteffect_projection_position_y",
                                             "painteffect_projection_position_z"};
    static const char* const kScale[3] = {"painteffect_projection_scale_x", "painteffect_projection_scale_y",
                                          "painteffect_projection_scale_z"};
    static const char* const kRotation[3] = {"painteffect_projection_rotation_x", "painteffect_projection_rotation_y",
                                             "painteffect_projection_rotation_z"};
    addVectorRow(*inner, "Position", p_record->translation, kPosition, 0.1f, notify);
    addVectorRow(*inner, "Scale", p_record->scale, kScale, 0.01f, notify);
    addVectorRow(*inner, "Rotation", p_record->rotation, kRotation, 0.1f, notify);
    inner->layout();
    transform->setContent(std::move(inner));
    // Each rebuild makes a new Transform drawer, so it is closed again after a method change even
    // if the user had opened it.
    transform->setOpen(false);
    p_rows->add(SmartReference<Control>(transform.get()));
    p_rows->add(nullptr);
  } else if (mode == PROJECTOR_FIT_TO_BRUSH) {
    SmartReference<CheckBox> sprite =
        makeCheckBox("Sprite Sheet Material", &p_record->useSpriteSheet, "painteffect_projection_spritesheet");
    sprite->clickCallback = notify;
    p_rows->add(SmartReference<Control>(sprite.get()));
    p_rows->add(nullptr);
  }
  p_rows->layout();
  p_rows->sizeToContent(false, false);
  // Called directly so that the content window and the parent have taken the new height by the
  // time this returns. A plain AutoWindow has no such callback and is skipped.
  if (auto* stretchy = dynamic_cast<AutoVerticalStretchyWindow*>(p_rows))
    if (stretchy->onContentHeight) stretchy->onContentHeight(stretchy->contentHeight);
}

// The mode is stored before buildRows, which reads it to choose the rows. With nothing selected
// the record keeps its mode, but the rows are still rebuilt and onMethodChange still runs. The
// row-edit callbacks onChange and m_onChanged are not called for a method change.
void ProjectorDrawer::methodChanged() {
  uint64_t value = 0;
  if (m_list->selectedIndex() >= 0 && m_list->selectedValue(&value)) m_record->surfaceMode = int32_t(value);
  buildRows(m_record, m_rows, m_onChanged);
  if (m_record->onMethodChange) m_record->onMethodChange();
}

void ProjectorDrawer::setMethod(int p_code) {
  // Going through uint32_t stops a negative code from being sign-extended: -1 is looked up as
  // 4294967295, not as 18446744073709551615.
  if (m_list->selectValue(uint64_t(uint32_t(p_code)), false) < 0) return;
  methodChanged();
}

void ProjectorDrawer::apply(const Projector& p_settings) {
  // Selecting comes first because it doubles as the check: a method that is not offered returns
  // here, before the record is touched.
  if (m_list->selectValue(uint64_t(uint32_t(p_settings.surfaceMode)), false) < 0) return;
  // Every setting but the owner's callbacks.
  Function<void()> onChange = m_record->onChange;
  Function<void()> onMethodChange = m_record->onMethodChange;
  m_record->copyFrom(p_settings);
  // The callbacks go back before methodChanged, which calls onMethodChange. The list already
  // stands on the new method, so methodChanged stores that same method and builds its rows.
  m_record->onChange = onChange;
  m_record->onMethodChange = onMethodChange;
  methodChanged();
}

void ProjectorDrawer::copySettings() {
  CopyPayload payload(kPayloadType);
  {
    Serializer serializer(&payload.stream());
    Serializer::WriteBlock block(kBlockName, serializer);
    m_record->write(block);
    // A failed write returns before the clipboard is cleared, so what it held stays. On success
    // the inner scope ends the block and the serializer before the payload is handed over.
    if (!block.finish()) return;
  }
  clearClipboard();
  payload.copyToClipboard();
}

bool readProjectorPayload(const void* p_bytes, size_t p_size, Projector& r_settings) {
  MemoryReadStream stream(p_bytes, int64_t(p_size));
  Serializer serializer(&stream);
  // The block is read whole within the payload's bytes; a block cut short reads as absent.
  Serializer::ReadBlock block(ProjectorDrawer::kBlockName, serializer);
  // On failure r_settings is left exactly as the caller passed it.
  if (!block.found()) return false;
  // Reset first, so a field that read does not set holds its default and not the caller's earlier
  // value.
  r_settings = Projector();
  r_settings.read(block);
  return true;
}

// Reads into a local record, so an absent payload or an incomplete block never reaches m_record;
// apply then makes the last check, whether the method is offered.
void ProjectorDrawer::pasteSettings() {
  std::unique_ptr<PastePayload> payload = pasteFromClipboard(kPayloadType);
  if (!payload) return;
  Projector settings;
  if (!readProjectorPayload(payload->bytes().data(), payload->bytes().size(), settings)) return;
  apply(settings);
}

// Tests the payload type alone, not its contents: a "Projector" payload without a complete block
// still enables the item, and pasteSettings then changes nothing. The item number is ignored.
bool ProjectorDrawer::canPaste(int) const { return pasteFromClipboard(kPayloadType) != nullptr; }

ContextMenu* ProjectorDrawer::buildContextMenu() {
  ContextMenu* menu = new ContextMenu;
  // A counted reference, copied into both item callbacks, keeps the drawer alive while the menu is
  // open, even if its panel goes away meanwhile.
  SmartReference<Control> keep(this);
  menu->addItem("Copy Projection Settings", [keep](Control*) { static_cast<ProjectorDrawer*>(keep.get())->copySettings(); });
  const int paste = menu->addItem("Paste Projection Settings",
                                  [keep](Control*) { static_cast<ProjectorDrawer*>(keep.get())->pasteSettings(); });
  // Read once, as the menu opens: the check runs every frame the menu is drawn.
  const bool available = canPaste(paste);
  menu->setItemEnabledCheck(paste, [available](int) { return available; });
  return menu;
}

}  // namespace orvo
