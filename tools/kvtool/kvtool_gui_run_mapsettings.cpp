// kvtool gui run: the texture project's Map Settings window (a project-map row's settings
// button opens it).
//   print mapsettings  mapsettings={"shown", "channel", "formats": [labels], "selected", "confirm",
//                      "extras": [labels], "rect": [l, b, r, t] (its frame, screen pixels, y down)
//                      or null}
// Controls: mapsettings:format (the "Pixel Format" list), mapsettings:LABEL (a control of the
// window by its caption: Confirm, Cancel, Bump as Detail Normals, Bump Weight, ...).
#include <string>

#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/uiframe.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"
#include "layerui/mapsettingswindow.h"

namespace kvtool {

namespace {

std::string printMapSettings(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print mapsettings";
  orvo::MapSettingsWindow* w = orvo::mapSettingsWindow();
  std::string formats, extras;
  if (w->formatList)
    for (const auto& item : w->formatList->menu()->items)
      formats += std::string(formats.empty() ? "" : ", ") + guiJsonString(item->label);
  for (const auto& item : w->items) {
    if (!item) continue;
    const uint32_t code = item->typeCode();
    if (code == orvo::CheckBox::kTypeCode || code == orvo::Slider::kTypeCode)
      extras += std::string(extras.empty() ? "" : ", ") + guiJsonString(item->getText());
  }
  std::string rect = "null";
  if (orvo::UIFrame* frame = orvo::UIFrame::findFrameOfWindow("paintmapoptions")) {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool maximized = false;
    frame->getPlacement(x, y, width, height, maximized);
    rect = "[" + std::to_string(x) + ", " + std::to_string(y + height) + ", " + std::to_string(x + width) + ", " +
           std::to_string(y) + "]";
  }
  r_state.print("mapsettings={\"shown\": " + runBool(orvo::UIFrame::isWindowVisible("paintmapoptions")) +
                ", \"channel\": " + std::to_string(w->channel) + ", \"formats\": [" + formats +
                "], \"selected\": " + (w->formatList ? guiJsonString(w->formatList->selectedLabel()) : std::string("null")) +
                ", \"confirm\": " + runBool(w->confirmVisible()) + ", \"extras\": [" + extras + "], \"rect\": " + rect +
                "}");
  return "";
}

orvo::Control* findInWindow(orvo::AutoWindow& r_window, const std::string& p_label) {
  for (const auto& item : r_window.items) {
    if (!item) continue;
    if (p_label == item->getText()) return item.get();
    if (auto* inner = dynamic_cast<orvo::AutoWindow*>(item.get()))
      if (orvo::Control* found = findInWindow(*inner, p_label)) return found;
  }
  return nullptr;
}

orvo::Control* resolveMapSettings(const std::string& p_rest) {
  orvo::MapSettingsWindow* w = orvo::mapSettingsWindow();
  if (p_rest == "format") return w->formatList;
  return findInWindow(*w, p_rest);
}

}  // namespace

KVTOOL_GUI_RUN_PRINT("mapsettings", printMapSettings);
static const bool kMapSettingsNames = registerGuiRunControlResolver("mapsettings", resolveMapSettings);

}  // namespace kvtool
