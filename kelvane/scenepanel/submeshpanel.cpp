// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The sub-mesh's panel: "Submesh" with the minor "Info" drawer showing the triangle count and
// the index span of the range the sub-mesh draws now (the subdivided range while its parent is
// subdivided).
#include "gui/autowindow.h"
#include "gui/text.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

bool s_submeshOpen = true;
bool s_submeshInfoOpen = true;

void addInfoText(AutoWindow& r_window, const std::string& p_text) {
  SmartReference<Text> text = panelText(p_text.c_str());
  text->getTextStyle().setAlpha(0.9f);
  r_window.add(SmartReference<Control>(text.get()));
  r_window.add(nullptr);
}

}  // namespace

void placeSubMeshPanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* sub = dynamic_cast<SubMeshSceneObject*>(&r_object);
  if (!sub) return;
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Submesh", &s_submeshOpen, false);
  if (!window) return;
  SmartReference<AutoWindow> info = window->addSettingsWindow("Info", &s_submeshInfoOpen, true, 1);
  if (info) {
    const SubMeshRange& range = sub->drawItem.currentRange;
    addInfoText(*info, "Triangles: " + formatGroupedNumber(range.indexCount / 3));
    addInfoText(*info, "Indices: " + std::to_string(int32_t(range.indexStart)) + ", " +
                           std::to_string(int32_t(range.indexStart + range.indexCount)));
    info->layout();
  }
  window->layout();
}

}  // namespace orvo
