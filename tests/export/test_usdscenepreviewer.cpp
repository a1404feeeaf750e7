// The USD scene previewer: the editor's same-named material survives a load, the importer's
// material mode and the resource folder come back on every path, a render hides the file's own
// lights and catchers (in effect only) and stages its camera, key light and floor, and the
// release evicts what only the cache still holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/path.h"
#include "export/usdscenepreviewer.h"
#include "exportscenefixture.h"
#include "image/image.h"
#include "import/usd/modelloaderusd.h"
#include "core/eventqueue.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"

namespace exporttest {
namespace {

namespace fs = std::filesystem;

// A unit cube (centimetres) standing on y = 0 at x = 2, bound to "Red"; under a group, a sphere
// light and a shadow catcher with its plane.
const char* const kCubeStage = R"(#usda 1.0
(
    upAxis = "Y"
    metersPerUnit = 0.01
)
def Xform "World"
{
    def Mesh "Cube" (prepend apiSchemas = ["MaterialBindingAPI"])
    {
        point3f[] points = [(1, 0, -1), (3, 0, -1), (3, 2, -1), (1, 2, -1), (1, 0, 1), (3, 0, 1), (3, 2, 1), (1, 2, 1)]
        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]
        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 3, 7, 6, 2, 0, 4, 7, 3, 1, 2, 6, 5]
        rel material:binding = </World/Red>
    }
    def Material "Red"
    {
        token outputs:surface.connect = </World/Red/S.outputs:surface>
        def Shader "S"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor = (0.8, 0.1, 0.1)
            int inputs:useSpecularWorkflow = 0
        }
    }
    def Xform "Rig"
    {
        def SphereLight "Lamp" { float inputs:intensity = 100000 float inputs:radius = 1 }
        def Xform "Catcher"
        {
            bool orvoShadowCatcher = 1
            def Mesh "Plane" { point3f[] points = [(-5, 0, -5), (5, 0, -5), (5, 0, 5), (-5, 0, 5)] int[] faceVertexCounts = [4] int[] faceVertexIndices = [0, 3, 2, 1] }
        }
    }
}
)";

std::string writeStage(const char* p_name, const std::string& p_text) {
  const fs::path path = fs::temp_directory_path() / ("kvusdpreview-" + std::to_string(::getpid()) + "-" + p_name);
  std::ofstream(path) << p_text;
  return path.string();
}

bool albedo(MaterialResource* p_material, float (&r_rgb)[3]) {
  SmartReference<MaterialSubroutine> sub = p_material ? p_material->getSubroutine(2) : nullptr;
  return sub && sub->getColorField("Color", r_rgb);
}

using UsdScenePreviewer = ExportScene;

TEST_F(UsdScenePreviewer, LoadLeavesTheEditorsMaterialAndPutsTheImportStateBack) {
  SmartReference<MaterialResource> editors = createMaterial("Red", nullptr, true);
  const float green[3] = {0, 1, 0};
  ASSERT_TRUE(editors->getSubroutine(2) && editors->getSubroutine(2)->setColorField("Color", green));
  const std::string stage = writeStage("cube.usda", kCubeStage);
  const std::string broken = writeStage("broken.usda", "#usda 1.0\ndef Mesh \"A\" { point3f[] points = [(0, 0\n");
  const int32_t savedMode = usdMaterialImportMode;
  const std::string savedFolder = getResourceFolder();
  usdMaterialImportMode = 1;
  setResourceFolder("/tmp/");

  SmartReference<orvo::USDScenePreviewer> previewer(new orvo::USDScenePreviewer(scene.get()));
  ASSERT_TRUE(previewer->load(stage.c_str()));
  EXPECT_EQ(usdMaterialImportMode, 1);
  EXPECT_EQ(getResourceFolder(), "/tmp/");
  // The editor's "Red" is the cached one still, green; the cube wears a new, red material.
  EXPECT_EQ(findResource("Red"), editors.get());
  float rgb[3] = {};
  ASSERT_TRUE(albedo(editors.get(), rgb));
  EXPECT_EQ(rgb[0], 0.0f);
  EXPECT_EQ(rgb[1], 1.0f);
  SceneObject* cube = previewer->scene()->findObjectByName("Cube", previewer->root());
  ASSERT_TRUE(cube && cube->getChildCount() == 1);
  SmartReference<MaterialResource> worn = static_cast<SubMeshSceneObject*>(cube->getChild(0).get())->getMaterial();
  ASSERT_TRUE(worn && worn->name());
  EXPECT_STRNE(worn->name(), "Red");
  ASSERT_TRUE(albedo(worn.get(), rgb));
  EXPECT_NEAR(rgb[0], 0.8f, 1e-6);
  EXPECT_NEAR(rgb[1], 0.1f, 1e-6);

  // Failed loads put the state back too.
  for (const std::string& path : {broken, std::string("/nonexistent/kv.usda"), std::string()}) {
    EXPECT_FALSE(previewer->load(path.c_str())) << path;
    EXPECT_EQ(usdMaterialImportMode, 1) << path;
    EXPECT_EQ(getResourceFolder(), "/tmp/") << path;
  }
  previewer = nullptr;
  usdMaterialImportMode = savedMode;
  setResourceFolder(savedFolder.c_str());
  fs::remove(stage);
  fs::remove(broken);
}

TEST_F(UsdScenePreviewer, RenderHidesTheFilesLightsAndCatchersAndStagesItsOwn) {
  const std::string stage = writeStage("staged.usda", kCubeStage);
  SmartReference<orvo::USDScenePreviewer> previewer(new orvo::USDScenePreviewer(scene.get()));
  previewer->frameCount = 2;
  ASSERT_TRUE(previewer->load(stage.c_str()));
  Scene& preview = *previewer->scene();
  EXPECT_EQ(previewer->render(0, 16), nullptr);
  EXPECT_EQ(previewer->render(16, 40000), nullptr);

  ImageHandle image = previewer->render(48, 32);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->width(), 48u);
  EXPECT_EQ(image->height(), 32u);
  EXPECT_EQ(image->format(), cpr::BGRA8);
  EXPECT_EQ(image->layerCount(), 1u);

  // The file's light and catcher (nested under a group) are hidden in effect only.
  for (const char* name : {"Lamp", "Catcher", "Plane"}) {
    SceneObject* object = preview.findObjectByName(name, previewer->root());
    ASSERT_TRUE(object) << name;
    EXPECT_TRUE(object->isEffectivelyHidden()) << name;
    EXPECT_EQ(object->flags & SOF_HIDDEN, 0u) << name;
  }
  ASSERT_EQ(preview.lights.size(), 1u);
  EXPECT_EQ(preview.lights[0]->type, LIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(preview.lights[0]->brightness, 2.5f);
  ASSERT_TRUE(preview.findObjectByName(orvo::USDScenePreviewer::kCameraName));
  ASSERT_TRUE(preview.findObjectByName(orvo::USDScenePreviewer::kLightName));

  // The floor: x and z scaled by 1.5 x the wider extent (2), under the cube's centre and base.
  SceneObject* floor = preview.findObjectByName(orvo::USDScenePreviewer::kShadowName);
  ASSERT_TRUE(floor);
  const matrix world = floor->getWorldTransform();
  EXPECT_NEAR(world.m[0], 3.0f, 1e-5);
  EXPECT_NEAR(world.m[5], 1.0f, 1e-5);
  EXPECT_NEAR(world.m[10], 3.0f, 1e-5);
  EXPECT_NEAR(world.m[12], 2.0f, 1e-5);
  EXPECT_NEAR(world.m[13], 0.0f, 1e-5);
  EXPECT_NEAR(world.m[14], 0.0f, 1e-5);
  previewer = nullptr;
  fs::remove(stage);
}

TEST_F(UsdScenePreviewer, AFileWithoutMeshesGetsTheUnitFloorAndAnImage) {
  const std::string stage = writeStage("lamp.usda", "#usda 1.0\ndef SphereLight \"Lamp\" { float inputs:intensity = 5 }\n");
  SmartReference<orvo::USDScenePreviewer> previewer(new orvo::USDScenePreviewer(scene.get()));
  previewer->frameCount = 1;
  ASSERT_TRUE(previewer->load(stage.c_str()));
  EXPECT_TRUE(hasLevels(previewer->render(16, 16)));
  SceneObject* floor = previewer->scene()->findObjectByName(orvo::USDScenePreviewer::kShadowName);
  ASSERT_TRUE(floor);
  const matrix world = floor->getWorldTransform();
  EXPECT_NEAR(world.m[0], 1.5f, 1e-6);
  EXPECT_NEAR(world.m[5], 1.0f, 1e-6);
  EXPECT_NEAR(world.m[10], 1.5f, 1e-6);
  previewer = nullptr;
  fs::remove(stage);
}

// The file's material goes too, although the import's change events for it are still queued;
// the editor's event about its own material stays queued.
TEST_F(UsdScenePreviewer, ReleaseEvictsWhatOnlyTheCacheHolds) {
  discardEvents();
  SmartReference<MaterialResource> kept = createMaterial("KeptByTheEditor", nullptr, true);
  postMaterialChange(kept.get(), 1u, false, false, true);
  createMaterial("HeldByNobody", nullptr, true);
  ASSERT_TRUE(findResource("HeldByNobody"));
  const std::string stage = writeStage("evict.usda", kCubeStage);
  SmartReference<orvo::USDScenePreviewer> previewer(new orvo::USDScenePreviewer(scene.get()));
  ASSERT_TRUE(previewer->load(stage.c_str()));
  ASSERT_TRUE(findResource("Red"));
  previewer = nullptr;
  EXPECT_EQ(findResource("Red"), nullptr);
  EXPECT_EQ(findResource("HeldByNobody"), nullptr);
  EXPECT_EQ(findResource("KeptByTheEditor"), kept.get());
  SmartReference<Event> left = takeEvent();
  const auto* change = dynamic_cast<const EventMaterialChange*>(left.get());
  ASSERT_TRUE(change);
  EXPECT_EQ(change->material.get(), kept.get());
  EXPECT_EQ(takeEvent(), nullptr);
  fs::remove(stage);
}

}  // namespace
}  // namespace exporttest
