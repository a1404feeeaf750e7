// USD prims of objects with parts missing: a shadow catcher without its specular subroutine
// writes no "orvoSpecular*" attribute (the others stay), and a camera whose red tone curve has no
// points writes no "orvoColorCurveR" (the other curves stay).
#include <gtest/gtest.h>

#include <string>

#include "export/usdcameraexport.h"
#include "export/usdcustomprims.h"
#include "export/usdexportstage.h"
#include "exportscenefixture.h"
#include "scene/shadowcatchersceneobject.h"

namespace exporttest {
namespace {

using UsdCustomPrims = ExportScene;

TEST_F(UsdCustomPrims, AMissingSubroutineOrCurveLeavesOnlyItsAttributesOut) {
  USDExportStage stage;
  ASSERT_GE(stage.definePrim("/World", "Xform"), 0);

  ShadowCatcherSceneObject* catcher = add<ShadowCatcherSceneObject>("Catcher", nullptr);
  catcher->reflectivity = nullptr;
  exportUSDShadowCatcher(catcher, "/World/Catcher", stage);
  const int64_t catcherPrim = stage.findPrim("/World/Catcher");
  ASSERT_GE(catcherPrim, 0);
  for (const char* name : {"orvoSpecularIntensity", "orvoFresnelIntensity", "orvoSpecularChannel"})
    EXPECT_EQ(stage.prim(catcherPrim).property(name), nullptr) << name;
  for (const char* name : {"orvoShadowCatcher", "orvoAlphaScale", "orvoSkyShadow", "orvoRoughness"})
    EXPECT_NE(stage.prim(catcherPrim).property(name), nullptr) << name;

  CameraSceneObject* camera = add<CameraSceneObject>("Lens", nullptr);
  camera->postEffect.colorCurves.red.points.clear();
  exportUSDCamera(camera, "/World/Lens", stage);
  const int64_t cameraPrim = stage.findPrim("/World/Lens");
  ASSERT_GE(cameraPrim, 0);
  EXPECT_EQ(stage.prim(cameraPrim).property("orvoColorCurveR"), nullptr);
  for (const char* name : {"orvoColorCurveRGB", "orvoColorCurveG", "orvoColorCurveB"})
    EXPECT_NE(stage.prim(cameraPrim).property(name), nullptr) << name;
}

}  // namespace
}  // namespace exporttest
