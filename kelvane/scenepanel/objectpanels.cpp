// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scenepanel/objectpanels.h"

#include "scene/objectpanelbuilders.h"

namespace orvo {

void installObjectPanels() {
  registerObjectPanelBuilder(kTransformPanelCode,
                             [](SceneObject& r_object, AutoWindow& r_panel) { placeTransformDrawer(r_object, r_panel); });
}

}  // namespace orvo
