// The light passes without a device: frames per supersampling level, the render options and
// view mode of each map, which bake groups share one accumulation, and the settings panel.
#include <gtest/gtest.h>

#include <string>

#include "bake/bakerpasslight.h"
#include "bake/bakerpasslightpanel.h"
#include "gui/autowindow.h"
#include "gui/fontsheets.h"
#include "gui/listbox.h"
#include "gui/spinner.h"
#include "material/creatematerial.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/meshdrawrecord.h"
#include "gpufixture.h"

namespace orvo {
namespace {

TEST(BakerPassLight, FramesFallWithTheSupersamplingLevel) {
  struct Case {
    uint32_t samples;
    int32_t level;
    uint32_t frames;
  } cases[] = {{256, 0, 256}, {256, 1, 64}, {256, 2, 16}, {8, 1, 4}, {3, 0, 4}, {16384, 2, 1024}};
  for (const Case& c : cases)
    EXPECT_EQ(BakerPassLight::framesAt(c.samples, c.level), c.frames) << c.samples << " at level " << c.level;
}

TEST(BakerPassLight, RenderOptionsTakeTheBouncesAndTheFrameSize) {
  BakerPassLightFull pass;
  struct Case {
    int32_t bounces;
    uint32_t reflection, transmission;
  } cases[] = {{2, 2, 4}, {7, 7, 7}, {0, 0, 4}, {12, 8, 8}, {-3, 0, 4}};
  for (const Case& c : cases) {
    pass.bounces = c.bounces;
    const SceneRenderOptions options = pass.renderOptions(512, 256, 1);
    EXPECT_EQ(options.reflectionBounces, c.reflection) << c.bounces;
    EXPECT_EQ(options.transmissionBounces, c.transmission) << c.bounces;
  }
  const SceneRenderOptions options = pass.renderOptions(512, 256, 1);
  EXPECT_TRUE(options.rayTracing && options.lightBake);
  EXPECT_EQ(options.accumulationCount, 64u);
  EXPECT_EQ(options.width, 512u);
  EXPECT_EQ(options.height, 256u);
  EXPECT_FLOAT_EQ(options.aspect, 2.0f);
  EXPECT_EQ(options.raysPerPixelLog2, 0u);
}

TEST(BakerPassLight, EachMapRendersItsViewMode) {
  BakerPassLightFull full;
  BakerPassLightDiffuse diffuse;
  BakerPassLightSpecular specular;
  BakerPassLightIndirect indirect;
  EXPECT_EQ(full.viewMode(), uint32_t(VIEW_FULL_QUALITY));
  EXPECT_EQ(diffuse.viewMode(), uint32_t(VIEW_FULL_QUALITY));  // with the edited materials
  diffuse.useMaterials = false;
  EXPECT_EQ(diffuse.viewMode(), uint32_t(VIEW_DIFFUSE_COMPLETE));
  EXPECT_EQ(specular.viewMode(), uint32_t(VIEW_SPECULAR_COMPLETE));
  const uint32_t indirectModes[3] = {VIEW_LIGHTING_INDIRECT, VIEW_DIFFUSE_INDIRECT, VIEW_SPECULAR_INDIRECT};
  for (int16_t component = 0; component < 3; ++component) {
    indirect.indirectComponent = component;
    EXPECT_EQ(indirect.viewMode(), indirectModes[component]) << component;
  }
}

TEST(BakerPassLight, ASubMeshMissingFromTheLightingSceneLeavesTheOthersInPlace) {
  BakerPassLightFull pass;
  SubMeshDrawItem a, missing, b;
  pass.lightingSceneIndex = {{&a, 4u}, {&b, 7u}};
  const std::vector<uint32_t> numbers = pass.translateSourceItems({&a, &missing, &b});
  EXPECT_EQ(numbers, (std::vector<uint32_t>{4u, 0xFFFFFFFFu, 7u}));
}

TEST(BakerPassLight, UnmarkedGroupsShareOneAccumulationWhenIgnoringGroups) {
  // Three groups with sources and destinations (only their counts matter here).
  BakeGroupInput groups[4];
  for (BakeGroupInput& group : groups) {
    group.sourceMeshes.resize(1);
    group.destinationSubMeshes.resize(1);
  }
  auto plan = [&](uint32_t p_count, bool p_ignore) {
    std::string rendered;
    for (uint32_t g = 0; g < p_count; ++g) {
      rendered += BakerPassLight::continuesAccumulation(groups, p_count, g, p_ignore) ? "+" : "|";
      rendered += BakerPassLight::endsAccumulation(groups, p_count, g, p_ignore) ? "R" : "-";
    }
    return rendered;
  };
  // All unmarked: one render after the third group.
  EXPECT_EQ(plan(3, true), "|-+-+R");
  // Without ignoring groups every group is lit alone.
  EXPECT_EQ(plan(3, false), "|R|R|R");
  // The second marked: a render after each group, none continuing another.
  groups[1].excludeWhenIgnoringGroups = true;
  EXPECT_EQ(plan(3, true), "|R|R|R");
  // A group without destinations (which the bake skips) between two unmarked ones: the third
  // continues the first's accumulation, the first does not render.
  groups[1].excludeWhenIgnoringGroups = false;
  groups[1].destinationSubMeshes.clear();
  EXPECT_FALSE(BakerPassLight::endsAccumulation(groups, 3, 0, true));
  EXPECT_TRUE(BakerPassLight::continuesAccumulation(groups, 3, 2, true));
}

// The panel's rows as text: each control's tooltip key, "|" for a row end, "-" for spaces and
// captions.
std::string rows(const AutoWindow& p_window) {
  std::string text;
  for (const SmartReference<Control>& item : p_window.items)
    text += !item ? "|" : item->getTooltipKey().empty() ? "-" : item->getTooltipKey() + " ";
  return text;
}

template <class T>
std::vector<T*> controlsOf(const AutoWindow& p_window) {
  std::vector<T*> found;
  for (const SmartReference<Control>& item : p_window.items)
    if (T* control = dynamic_cast<T*>(item.get())) found.push_back(control);
  return found;
}

TEST(BakerPassLight, SettingsPanelClampsBouncesAndStepsSamplesByPowersOfTwo) {
  const std::string common =
      "baker_light_exposure baker_light_exposure |-baker_light_bounces baker_light_bounces -"
      "-baker_light_samples baker_light_samples |baker_light_denoise baker_light_denoise |"
      "baker_light_ignoregroups -";
  BakerPassLightDiffuse diffuse;
  SmartReference<AutoWindow> window(new AutoWindow);
  diffuse.maps[0].settingsGui(&diffuse, window.get());
  EXPECT_EQ(rows(*window), common + "baker_light_usematerials |");
  std::vector<Spinner*> spinners = controlsOf<Spinner>(*window);
  ASSERT_EQ(spinners.size(), 2u);
  // Typing 12 and touching the spinner sets 8.
  diffuse.bounces = 12;
  spinners[0]->setValue(12.0f);
  EXPECT_EQ(diffuse.bounces, 8);
  spinners[0]->setValue(-1.0f);
  EXPECT_EQ(diffuse.bounces, 0);
  // The samples spinner doubles going up and halves going down, within 1..16384.
  const float start = spinners[1]->getValue();
  spinners[1]->setValue(start + 1.0f);
  EXPECT_EQ(diffuse.samples, 512u);
  spinners[1]->setValue(start);
  spinners[1]->setValue(start - 1.0f);
  EXPECT_EQ(diffuse.samples, 128u);
  diffuse.samples = 16384;
  spinners[1]->setValue(start);
  EXPECT_EQ(diffuse.samples, 16384u);
  diffuse.samples = 1;
  spinners[1]->setValue(start - 1.0f);
  EXPECT_EQ(diffuse.samples, 1u);

  BakerPassLightIndirect indirect;
  window = new AutoWindow;
  indirect.maps[0].settingsGui(&indirect, window.get());
  EXPECT_EQ(rows(*window), common + "baker_light_indirectmode |");
  std::vector<ListBox*> lists = controlsOf<ListBox>(*window);
  ASSERT_EQ(lists.size(), 1u);
  lists[0]->selectIndex(2, true);
  EXPECT_EQ(indirect.indirectComponent, 2);
  BakerPassLightFull full;
  window = new AutoWindow;
  full.maps[0].settingsGui(&full, window.get());
  EXPECT_EQ(rows(*window), common + "|");
  window = nullptr;
  clearFontSheetCache();
  releaseAllResources();
}

// A lighting scene of given sub-meshes.
class ItemScene : public TraceableSceneView {
 public:
  std::vector<SubMeshDrawItem*> items;
  void invalidate() override {}
  bool update(bool) override { return true; }
  void removeTraceableMesh(TraceableMesh&) override {}
  size_t meshCount() const override { return 1; }
  bool hasMeshKeyZero() const override { return false; }
  size_t instanceCount() const override { return 1; }
  void instanceItems(size_t, std::vector<SubMeshDrawItem*>& r_items) const override {
    r_items.insert(r_items.end(), items.begin(), items.end());
  }
  void stateBytes(uint8_t r_bytes[2]) const override { r_bytes[0] = r_bytes[1] = 0; }
};

class BakerPassLightGpu : public cprtest::GpuTest {
 protected:
  // The materials and their textures go before the shared device does.
  void TearDown() override {
    releaseAllResources();
    GpuTest::TearDown();
  }
};

constexpr const char* kShinyText =
    "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
    "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
    "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SREmission = SREmissiveMap\n@End\n\n"
    "@Sub SRTransmission = SRTransmissionRefraction\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";

TEST_F(BakerPassLightGpu, EditedCopiesKeepOnlyTheMapsShareAndTheOwnMaterialsComeBack) {
  SmartReference<MaterialResource> shiny = createMaterial(kShinyText);
  ASSERT_TRUE(shiny);
  ASSERT_TRUE(shiny->getSubroutine(4) && shiny->getSubroutine(5) && shiny->getSubroutine(11));
  BakerPassLightDiffuse diffuse;
  SmartReference<MaterialResource> copy = diffuse.editedMaterialCopy(*shiny);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), shiny.get());
  EXPECT_FALSE(copy->getSubroutine(4) || copy->getSubroutine(5) || copy->getSubroutine(8));
  EXPECT_TRUE(copy->getSubroutine(7) && copy->getSubroutine(11));
  diffuse.useMaterials = false;
  EXPECT_FALSE(diffuse.editedMaterialCopy(*shiny)->getSubroutine(7));
  // The original is untouched.
  EXPECT_TRUE(shiny->getSubroutine(4) && shiny->getSubroutine(5));

  // The specular map drops emission and transmission and keeps the reflection.
  BakerPassLightSpecular specular;
  copy = specular.editedMaterialCopy(*shiny);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->getSubroutine(4) || copy->getSubroutine(11));
  EXPECT_TRUE(copy->getSubroutine(5) && copy->getSubroutine(7));

  // Every sub-mesh gets a copy for the render and its own material back after it.
  SmartReference<MaterialResource> plain = createMaterial(defaultMaterialText());
  SubMeshDrawItem a, b, none;
  a.material = shiny;
  b.material = plain;
  ItemScene scene;
  scene.items = {&a, &b, &none};
  std::vector<std::pair<SubMeshDrawItem*, SmartReference<MaterialResource>>> saved;
  ASSERT_TRUE(diffuse.swapMaterials(scene, saved));
  EXPECT_TRUE(a.material && a.material.get() != shiny.get());
  EXPECT_TRUE(b.material && b.material.get() != plain.get());
  EXPECT_FALSE(none.material);
  BakerPassLight::restoreMaterials(saved);
  EXPECT_EQ(a.material.get(), shiny.get());
  EXPECT_EQ(b.material.get(), plain.get());
  EXPECT_TRUE(saved.empty());

  // A material whose text does not read back: no copies stay, every sub-mesh keeps its own.
  SubMeshDrawItem unreadable;
  unreadable.material = makeReference<MaterialResource>();
  ASSERT_FALSE(createMaterial(unreadable.material->toString().c_str()));
  scene.items = {&a, &b, &unreadable};
  EXPECT_FALSE(diffuse.swapMaterials(scene, saved));
  EXPECT_EQ(a.material.get(), shiny.get());
  EXPECT_EQ(b.material.get(), plain.get());
  EXPECT_TRUE(saved.empty());
}

}  // namespace
}  // namespace orvo
