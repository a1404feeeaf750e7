// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The USD importers on stages held in memory: UsdPreviewSurface inputs onto the material slots,
// the program's own material text under the three import modes, and the mesh conversion's
// triangulation.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "import/usd/modelloaderusd.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "usd/usdstage.h"

namespace orvo {
namespace {

class UsdImportTest : public ::testing::Test {
 protected:
  UsdImportTest() : scene(new Scene(false)) { options.scene = scene.get(); }

  // A stage of the text; the context points at it.
  void open(const std::string& p_text) {
    std::string error;
    stage = usd::UsdStage::openFromMemory(reinterpret_cast<const uint8_t*>(p_text.data()), p_text.size(), "t.usda", error);
    ASSERT_TRUE(stage) << error;
    context.options = &options;
    context.stage = stage.get();
    context.folder = "/stage/";
  }
  uint32_t prim(const char* p_path) {
    const int64_t index = stage->findPrim(p_path);
    EXPECT_GE(index, 0) << p_path;
    return uint32_t(index < 0 ? 0 : index);
  }
  // A mesh bound to a material whose preview surface holds the inputs.
  SmartReference<MaterialResource> preview(const std::string& p_name, const std::string& p_inputs) {
    open("#usda 1.0\ndef Mesh \"M\" { rel material:binding = </" + p_name + "> }\n" + "def Material \"" + p_name +
         "\" { token outputs:surface.connect = </" + p_name + "/S.outputs:surface>\n def Shader \"S\" {\n" + p_inputs +
         "\n} }\n");
    return importUSDMaterial(prim("/M"), context);
  }

  SmartReference<Scene> scene;
  ModelLoadOptions options;
  USDImportContext context;
  std::unique_ptr<usd::UsdStage> stage;
};

std::string label(const MaterialResource& p_material, int32_t p_slot) {
  SmartReference<MaterialSubroutine> sub = p_material.getSubroutine(p_slot);
  return sub ? sub->getDisplayName() : "";
}

float floatField(const MaterialResource& p_material, int32_t p_slot, const char* p_field) {
  float value = -999.0f;
  if (SmartReference<MaterialSubroutine> sub = p_material.getSubroutine(p_slot)) sub->getFloatField(p_field, value);
  return value;
}

TEST_F(UsdImportTest, PreviewSurfaceInputsFillTheSlots) {
  struct Case {
    const char* inputs;
    int32_t slot;
    const char* subroutine;  // "" for an empty slot
    const char* field;
    float value;
  };
  const Case cases[] = {
      {"int inputs:useSpecularWorkflow = 0\nfloat inputs:metallic = 0.8", 7, "Metalness", "Metalness", 0.8f},
      {"float inputs:metallic = 0.8", 7, "", nullptr, 0.0f},  // no workflow input: no reflectivity
      {"int inputs:useSpecularWorkflow = 1\ncolor3f inputs:specularColor = (0.5, 0.5, 0.5)", 7, "Specular", nullptr, 0.0f},
      {"float inputs:roughness = 0.4", 6, "Roughness", "Roughness", 0.4f},
      {"float inputs:opacity = 1", 13, "", nullptr, 0.0f},
      {"float inputs:opacity = 0.5\nfloat inputs:opacityThreshold = 0.3", 13, "Cutout", "Threshold", 0.3f},
      {"float inputs:opacity = 0.5\nfloat inputs:opacityThreshold = 0.3", 13, "Cutout", "Alpha", 0.5f},
      {"float inputs:opacity = 0.5", 13, "Dither", "Alpha", 0.5f},
      {"color3f inputs:emissiveColor = (4, 2, 0)", 11, "Emissive", "Intensity", 4.0f},
      {"color3f inputs:emissiveColor = (0.5, 0.5, 0.5)", 11, "Emissive", "Intensity", 1.0f},
      {"color3f inputs:emissiveColor = (0, 0, 0)", 11, "", nullptr, 0.0f},
      {"float inputs:clearcoat = 1\nfloat inputs:ior = 1.4", 10, "Refractive Index", "Refractive Index", 1.4f},
      {"float inputs:clearcoat = 1\nfloat inputs:ior = 1.4", 9, "Roughness", nullptr, 0.0f},
      {"float inputs:clearcoat = 1\nfloat inputs:ior = 1.4", 8, "GGX", nullptr, 0.0f},
      {"float inputs:clearcoat = 0.5", 10, "Specular", "Intensity", 0.5f},
      {"float inputs:clearcoat = 0", 10, "", nullptr, 0.0f},
      {"float inputs:clearcoat = 0", 8, "", nullptr, 0.0f},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = "PreviewCase" + std::to_string(k++);
    SmartReference<MaterialResource> material = preview(name, c.inputs);
    ASSERT_TRUE(material) << c.inputs;
    EXPECT_EQ(label(*material, c.slot), c.subroutine) << c.inputs;
    if (c.field) {
      EXPECT_NEAR(floatField(*material, c.slot, c.field), c.value, 1e-6) << c.inputs << " " << c.field;
    }
  }
  SmartReference<MaterialResource> glow = preview("Glow", "color3f inputs:emissiveColor = (4, 2, 0)");
  float rgb[3] = {};
  ASSERT_TRUE(glow->getSubroutine(11)->getColorField("Glow", rgb));
  EXPECT_FLOAT_EQ(rgb[1], 0.5f);
  SmartReference<MaterialResource> albedo = preview("AlbedoCase", "color3f inputs:diffuseColor = (0.2, 0.3, 0.4)");
  ASSERT_TRUE(albedo->getSubroutine(2)->getColorField("Color", rgb));
  EXPECT_FLOAT_EQ(rgb[2], 0.4f);
  bool invert = true;
  SmartReference<MaterialResource> metal = preview("MetalCase", "int inputs:useSpecularWorkflow = 0\nfloat inputs:metallic = 0.8");
  ASSERT_TRUE(metal->getSubroutine(7)->getBoolField("Invert", invert));
  EXPECT_FALSE(invert);
}

TEST_F(UsdImportTest, MaterialNamesAndImportModes) {
  open("#usda 1.0\ndef Mesh \"Loose\" {}\n");
  SmartReference<MaterialResource> unbound = importUSDMaterial(prim("/Loose"), context);
  ASSERT_TRUE(unbound && unbound->name());
  EXPECT_STREQ(unbound->name(), "Default");

  // Mode 2 with an existing "Wood": the first prim gets a new material under a unique name, the
  // second (same USD material, same import) the material registered under the USD name.
  SmartReference<MaterialResource> existing = createMaterial("Wood", nullptr, true);
  const std::string text =
      "#usda 1.0\ndef Mesh \"A\" { rel material:binding = </Wood> }\ndef Mesh \"B\" { rel material:binding = </Wood> }\n"
      "def Material \"Wood\" { string orvoMaterial = \"@Sub SRAlbedo = SRAlbedoMap\\nColor = 1 0 0\\n@End\\n@Sub SRMerge = SRMerge\\n@End\\n\" }\n";
  open(text);
  const int32_t saved = usdMaterialImportMode;
  usdMaterialImportMode = 2;
  importedMaterialNames.clear();
  SmartReference<MaterialResource> first = importUSDMaterial(prim("/A"), context);
  SmartReference<MaterialResource> second = importUSDMaterial(prim("/B"), context);
  ASSERT_TRUE(first && second);
  EXPECT_STREQ(first->name(), "Wood 1");
  float color[3] = {};
  ASSERT_TRUE(first->getSubroutine(2) && first->getSubroutine(2)->getColorField("Color", color));
  EXPECT_EQ(color[1], 0.0f);  // the material text of the file, not the default
  EXPECT_EQ(second.get(), existing.get());
  // Mode 0 hands out the existing material unchanged.
  usdMaterialImportMode = 0;
  importedMaterialNames.clear();
  EXPECT_EQ(importUSDMaterial(prim("/A"), context).get(), existing.get());
  usdMaterialImportMode = saved;
  importedMaterialNames.clear();
}

}  // namespace
}  // namespace orvo
