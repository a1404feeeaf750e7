// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scenepanel/objectpanels.h"

#include "bake/bakersceneobject.h"
#include "scene/fourcc.h"
#include "scene/objectpanelbuilders.h"
#include "scenepanel/bakerpanel.h"
#include "scenepanel/camerapanel.h"

namespace orvo {

void installObjectPanels() {
  const struct {
    uint32_t code;
    void (*place)(SceneObject&, AutoWindow&);
  } builders[] = {
      {kTransformPanelCode, placeTransformDrawer},
      {fourCC("DOCO"), placeDocumentPanel},
      {fourCC("TTBL"), placeTurntablePanel},
      {fourCC("BDRO"), placeBackdropPanel},
      {fourCC("FOGO"), placeFogPanel},
      {fourCC("LITO"), placeLightPanel},
      {fourCC("SKYO"), placeSkyPanel},
      {fourCC("MSHO"), placeMeshPanel},
      {fourCC("SMHO"), placeSubMeshPanel},
      {fourCC("SCAO"), placeShadowCatcherPanel},
      {fourCC("EXTO"), placeExternalPanel},
      {fourCC("CAMO"), placeCameraPanel},
      {fourCC("BAKO"), placeBakerPanel},
      {fourCC("RNDO"), placeRenderPanel},
  };
  for (const auto& builder : builders) {
    void (*place)(SceneObject&, AutoWindow&) = builder.place;
    registerObjectPanelBuilder(builder.code, [place](SceneObject& r_object, AutoWindow& r_panel) { place(r_object, r_panel); });
  }
  BakerPanelHooks& baker = bakerPanelHooks();
  baker.buildQuickLoaderPanel = [](BakerSceneObject& r_baker, AutoWindow& r_window) { buildQuickLoaderPanel(r_baker, r_window); };
  baker.buildTextureSetsPanel = [](BakerSceneObject& r_baker, AutoWindow& r_window) { buildTextureSetsPanel(r_baker, r_window); };
  baker.bakerDestroyed = [](BakerSceneObject& r_baker) { clearBakerMapWindows(r_baker); };
}

}  // namespace orvo
