// The parameters the material passes bind for a source material: the merge slot's tiling, the
// microsurface turned into gloss, the specular colour and mask of both workflows, the threshold
// clamp, the three kinds of emission and the transparency mask, and the defaults of an empty
// material.
#include <gtest/gtest.h>

#include "bake/bakerpassmaterial.h"
#include "materialtestutil.h"

using namespace orvo;

namespace {

// Builds a material from text, turns it into shader parameters with materialPassParams() and
// compares these with hand-computed values. sub() writes the text of one slot, of() parses it and
// returns the parameters, and EXPECT_VEC checks their vectors. The binding set and the material
// are fixture members, so a test that calls of() repeatedly reuses the set and also shows that
// nothing of the previous material stays behind.
class MaterialPassParamsTest : public mattest::MaterialTest {
 protected:
  MaterialPassParams of(const std::string& p_text, float p_threshold = 0.5f) {
    m_material = material(p_text);
    return materialPassParams(m_set, m_material.get(), p_threshold);
  }
  MaterialBindingSet m_set;
  SmartReference<MaterialResource> m_material;
};

// Each line in p_fields must end with a newline, because "@End" follows directly. The blank line
// after it lets several slots be joined with +, as the tiling test does.
std::string sub(const char* p_slot, const char* p_class, const std::string& p_fields = "") {
  return std::string("@Sub ") + p_slot + " = " + p_class + "\n" + p_fields + "@End\n\n";
}

// Only as many components as are listed get compared, so a shorter list leaves the rest unchecked.
// The first argument is evaluated once per component and should have no side effects.
#define EXPECT_VEC(values, ...)                                                   \
  do {                                                                            \
    const std::vector<float> want = {__VA_ARGS__};                                \
    for (size_t k = 0; k < want.size(); ++k) EXPECT_FLOAT_EQ((values)[k], want[k]) << #values << "[" << k << "]"; \
  } while (0)

TEST_F(MaterialPassParamsTest, AnEmptyMaterialBindsTheDefaults) {
  const MaterialPassParams p = materialPassParams(m_set, nullptr, 0.5f);
  EXPECT_VEC(p.texCoordScaleBias, 1, 1, 0, 0);
  EXPECT_VEC(p.albedoMask, 0, 0, 0);
  EXPECT_VEC(p.glossScaleBias, 0.5f, 0);
  EXPECT_VEC(p.glossMask, 1, 0, 0, 0);
  EXPECT_VEC(p.specularColor, 1, 1, 1);
  EXPECT_VEC(p.specularMask, 1, 1, 1, 0);
  EXPECT_EQ(p.specIsMetal, 0);
  EXPECT_VEC(p.emissiveMask, 1, 1, 1);
  EXPECT_VEC(p.emissiveAdd, 0, 0, 0);
  EXPECT_EQ(p.emissiveType, 0);
  // The masks pick a texture channel by position: here alpha, while glossMask above picks red.
  EXPECT_VEC(p.alphaMask, 0, 0, 0, 1);
}

TEST_F(MaterialPassParamsTest, TilingAlbedoAndGloss) {
  MaterialPassParams p = of(sub("SRMerge", "SRMerge", "    Texture Tiling = 2\n    Tile U = 3\n    Offset V = 0.25\n") +
                            sub("SRAlbedo", "SRAlbedoMap", "    Color = 0.5 0.25 1\n"));
  // Texture Tiling multiplies both axes and Tile U only the first: 2 * 3 = 6 and 2 * 1 = 2. The
  // offsets follow in the last two places.
  EXPECT_VEC(p.texCoordScaleBias, 6, 2, 0, 0.25f);
  EXPECT_VEC(p.albedoMask, 0.5f, 0.25f, 1);
  struct Case {
    const char* fields;
    float scale, bias;
  };
  // Gloss is one minus roughness, so a sample t gives 1 - 0.3 t. Inverting the roughness cancels
  // that and leaves 0.3 t, with no bias.
  const Case roughness[] = {{"    Roughness = 0.3\n", -0.3f, 1}, {"    Roughness = 0.3\n    Invert;roughness = 1\n", 0.3f, 0}};
  for (const Case& c : roughness) {
    p = of(sub("SRMicrosurface", "SRMicrosurfaceRoughnessMap", c.fields));
    EXPECT_VEC(p.glossScaleBias, c.scale, c.bias);
  }
  p = of(sub("SRMicrosurface", "SRMicrosurfaceGlossMap", "    Gloss = 0.8\n    Invert = 1\n    Channel = 2\n"));
  // An inverted gloss map has the form of plain roughness, 1 - 0.8 t.
  EXPECT_VEC(p.glossScaleBias, -0.8f, 1);
  EXPECT_VEC(p.glossMask, 0, 0, 1, 0);
}

TEST_F(MaterialPassParamsTest, SpecularOfBothWorkflowsAndTheThreshold) {
  MaterialPassParams p = of(sub("SRReflectivity", "SRReflectivityMetalnessMap", "    Metalness = 0.5\n"));
  EXPECT_VEC(p.specularColor, 0.25f, 0.25f, 0.25f);
  EXPECT_EQ(p.specIsMetal, 1);
  p = of(sub("SRReflectivity", "SRReflectivityMetalnessMap", "    Metalness = 0.5\n    Channel = 2\n"));
  // The metalness value is stored in the mask itself, at the chosen channel, whereas glossMask
  // holds a plain 1 and leaves the strength to the scale.
  EXPECT_VEC(p.specularMask, 0, 0, 0.5f, 0);
  p = of(sub("SRReflectivity", "SRReflectivitySpecularMap", "    Color = 1 0.5 0\n    Intensity = 2\n"));
  // Colour times intensity, not limited to 1.
  EXPECT_VEC(p.specularColor, 2, 1, 0);
  EXPECT_VEC(p.specularMask, 1, 1, 1, 0);
  EXPECT_EQ(p.specIsMetal, 0);
  EXPECT_FLOAT_EQ(materialPassParams(m_set, nullptr, 1.7f).metalnessThreshold, 1.0f);
  EXPECT_FLOAT_EQ(materialPassParams(m_set, nullptr, -0.2f).metalnessThreshold, 0.0f);
}

TEST_F(MaterialPassParamsTest, EmissionAndTransparency) {
  MaterialPassParams p = of(sub("SREmission", "SREmissiveHeat",
                                "    Temperature (K) = 3000\n    Minimum Temperature (K) = 5000\n    Intensity = 2\n"));
  // A minimum of 5000 above the temperature of 3000 is lowered to it, so the range cannot run
  // backwards.
  EXPECT_VEC(p.emissiveHeatRange, 3000, 3000, 50);
  EXPECT_EQ(p.emissiveType, 1);
  p = of(sub("SREmission", "SREmissiveMap", "    Color = 1 0.5 0\n    Intensity = 2\n    Glow = 0.25 0 0\n"));
  EXPECT_VEC(p.emissiveMask, 2, 1, 0);
  // The intensity scales the glow as well as the colour: 0.25 * 2 = 0.5.
  EXPECT_VEC(p.emissiveAdd, 0.5f, 0, 0);
  p = of(sub("SREmission", "SREmissiveFluorescent", "    Color = 0 1 0\n    Strength = 3\n"));
  EXPECT_VEC(p.emissiveMask, 0, 3, 0);
  EXPECT_EQ(p.emissiveType, 2);
  p = of(sub("SRTransparency", "SRTransparencyDither", "    Alpha = 0.4\n"));
  EXPECT_VEC(p.alphaMask, 0, 0, 0, 0.4f);
  p = of(sub("SRTransparency", "SRTransparencyDither", "    Alpha = 0.4\n    Channel = 0\n"));
  // The alpha value moves to the selected channel and the other places become 0, so the texture's
  // own alpha no longer counts.
  EXPECT_VEC(p.alphaMask, 0.4f, 0, 0, 0);
}

}  // namespace
