// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scenepanel/objectpanels.h"

#include "bake/bakersceneobject.h"
#include "layers/outputmappreview.h"
#include "scene/fourcc.h"
#include "scene/objectpanelbuilders.h"
#include "scenepanel/bakerpanel.h"
#include "scenepanel/camerapanel.h"
#include "scenepanel/painterexportpreview.h"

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
      {fourCC("BKDO"), placeBakerDestinationPanel},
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
  // The texture-project panel's output-map cards show their maps through the export preview.
  OutputMapPreviewFactory& previews = outputMapPreviewFactory();
  previews.create = [](const OutputMapDef& p_map) {
    SmartReference<PainterExportPreview> preview(new PainterExportPreview());
    preview->outputMap = p_map;
    return SmartReference<Control>(preview.get());
  };
  previews.assign = [](Control& r_control, const OutputMapDef& p_map) {
    if (PainterExportPreview* preview = dynamic_cast<PainterExportPreview*>(&r_control)) preview->outputMap = p_map;
  };
}

}  // namespace orvo
