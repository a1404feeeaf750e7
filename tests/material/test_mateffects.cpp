// The occlusion, emission, transmission and subsurface subroutines on the validated device:
// field tables, the reactions to textures put into a field's box, when a refraction counts as
// transmitting, the events of the field enabling, and the light pass bound without the
// renderer's background, scatter buffer or sky.
#include <gtest/gtest.h>

#include "core/eventqueue.h"
#include "cpr/mat.h"
#include "material/materialevents.h"
#include "render/scenerendercontext.h"
#include "material/sremissive.h"
#include "material/srocclusion.h"
#include "material/srsubsurface.h"
#include "material/srtransmission.h"
#include "materialtestutil.h"

using namespace orvo;

namespace {

// Builds material text with one subroutine block followed by an SRMerge block without field lines.
// p_lines is pasted as it is between the block's header and its @End, so each field line must
// bring its own newline, as in "Mask = 0.2\n"; left empty, the fields keep their defaults.
std::string withMerge(const char* p_slot, const char* p_class, const std::string& p_lines = "") {
  return std::string("@Sub ") + p_slot + " = " + p_class + "\n" + p_lines + "@End\n@Sub SRMerge = SRMerge\n@End\n";
}

// The base fixture is set up first and torn down last, so the shared texture is loaded and
// released while the base's state is still up.
class EffectSubroutines : public mattest::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  }
  void TearDown() override {
    // A reference still held here would keep the texture alive past the base's teardown.
    white = nullptr;
    MaterialTest::TearDown();
  }
  // The cast is unchecked, so p_field must name a texture field. A failed ASSERT_TRUE returns from
  // this helper only; the calling test runs on.
  void assign(MaterialSubroutine& p_subroutine, const char* p_field) {
    auto* field = static_cast<MatFieldTexture*>(p_subroutine.findField(p_field).get());
    ASSERT_TRUE(field) << p_field;
    field->setTexture(white, true);
  }
  // When the field isn't found, the result stays at -1, which no test here expects, so the
  // caller's comparison fails too.
  static float value(const MaterialSubroutine& p_subroutine, const char* p_field) {
    float v = -1.0f;
    EXPECT_TRUE(p_subroutine.getFloatField(p_field, v)) << p_field;
    return v;
  }

  SmartReference<TextureResource> white;
};

TEST_F(EffectSubroutines, FieldTablesInOrderWithTheirLayouts) {
  // The layout holds four digits in the order row break, no label, flag3, stretch after. "0011" is
  // therefore a field with flag3 and stretch after set and the first two clear.
  struct Row {
    const char* name;
    const char* tooltip;
    const char* layout;
  };
  // Rows are matched by position, so moving a field in the subroutine breaks the test. Names are
  // compared whole: the part after the semicolon tells the three "Channel" fields apart.
  const Row occlusion[] = {{"Occlusion Map", "material_occlusionMap_occlusionMap", "0010"},
                           {"Channel;occlusion", "material_occlusionMap_channelOcclusion", "1010"},
                           {"Occlusion", "material_occlusionMap_occlusion", "1010"},
                           {"UV Set", "material_occlusionMap_uvSet", "0010"},
                           {"Vertex Channel", "material_occlusionMap_channelVertex", "1010"},
                           {"Cavity Map", "material_occlusionMap_cavityMap", "0010"},
                           {"Channel;cavity", "material_occlusionMap_channelCavity", "1010"},
                           {"Diffuse Cavity", "material_occlusionMap_diffuseCavity", "1010"},
                           {"Specular Cavity", "material_occlusionMap_specularCavity", "1010"},
                           {"Curvature Map", "material_occlusionMap_curvatureMap", "0010"},
                           {"Channel;curvature", "material_occlusionMap_channelCurvature", "1010"},
                           {"Curvature Strength", "material_occlusionMap_strengthCurvature", "1010"},
                           {"Grayscale Curvature", "material_occlusionMap_grayscaleCurvature", "0010"}};
  const Row refraction[] = {{"Depth Map", "material_refraction_depthMap", "0011"},
                            {"Use Albedo", "material_refraction_tintColorUseAlbedo", "1000"},
                            {"Depth (cm)", "material_refraction_depth", "0010"},
                            {"Tint", "material_refraction_tintColor", "1110"},
                            {"Scatter Map", "material_refraction_scatterMap", "1010"},
                            {"Scatter;v2", "material_refraction_scatter", "0010"},
                            {"Scatter Color", "material_refraction_scatterColor", "1110"},
                            {"Scatter Anisotropy", "material_refraction_anisotropy", "1010"},
                            {"Roughness Bias", "material_refraction_roughnessBias", "1010"},
                            {"Distortion Limit", "material_refraction_squash", "1010"},
                            {"Mask Map", "material_transmission_maskMap", "0010"},
                            {"Channel;Mask", "material_transmission_maskChannel", "1010"},
                            {"Mask", "material_transmission_mask", "1010"},
                            {"Invert;Mask", "material_transmission_maskInvert", "0000"},
                            {"Use Albedo Alpha", "material_transmission_maskUseAlbedoAlpha", "1000"},
                            {"Strict Normals", "material_transmission_strictNormals", "1010"},
                            {"Derive Refractive Index from Reflectivity", "material_refraction_indexUseReflectivity", "1010"},
                            {"Refractive Index Map", "material_refraction_indexMap", "0010"},
                            {"Channel;index", "", "1010"},
                            {"Refractive Index", "material_refraction_index", "1010"}};
  // The tables differ in length (13 and 20 rows), so each case carries a pointer with its count.
  const struct {
    const char* slot;
    const char* className;
    const Row* rows;
    size_t count;
  } cases[] = {{"SROcclusion", "SROcclusionMapAdvanced", occlusion, std::size(occlusion)},
               {"SRTransmission", "SRTransmissionRefraction", refraction, std::size(refraction)}};
  for (const auto& c : cases) {
    auto m = material(withMerge(c.slot, c.className));
    int32_t slot = -1;
    ASSERT_TRUE(MaterialResource::findSlotByName(c.slot, slot));
    auto sub = m->getSubroutine(slot);
    ASSERT_TRUE(sub);
    // This has to stop the test before the loop, which uses one index for both the table and the
    // fields. It also catches a field added at the end, which the loop alone would never reach.
    ASSERT_EQ(sub->fieldCount(), c.count) << c.className;
    for (size_t i = 0; i < c.count; ++i) {
      const MatField& field = *sub->fieldAt(i);
      const std::string layout = std::string(field.rowBreak() ? "1" : "0") + (field.noLabel() ? "1" : "0") +
                                 (field.flag3() ? "1" : "0") + (field.stretchAfter() ? "1" : "0");
      EXPECT_EQ(field.getName(), c.rows[i].name) << c.className << " " << i;
      EXPECT_EQ(field.getTooltipKey(), c.rows[i].tooltip) << c.rows[i].name;
      EXPECT_EQ(layout, c.rows[i].layout) << c.rows[i].name;
    }
  }
}

TEST_F(EffectSubroutines, AssignedTexturesSetTheirAmounts) {
  // The starting values differ from 1, so the resets are visible: the mask goes from 0.2 to 1 and
  // the index from 2.5 to 1.
  auto refraction = material(withMerge("SRTransmission", "SRTransmissionRefraction", "Mask = 0.2\nRefractive Index = 2.5\n"));
  MaterialSubroutine& r = *refraction->getSubroutine(4);
  assign(r, "Mask Map");
  EXPECT_EQ(value(r, "Mask"), 1.0f);
  assign(r, "Scatter Map");  // scatter 0: set to 1
  EXPECT_EQ(value(r, "Scatter;v2"), 1.0f);
  ASSERT_TRUE(r.setFloatField("Scatter;v2", 0.3f));
  assign(r, "Scatter Map");  // a scatter of its own stays
  EXPECT_EQ(value(r, "Scatter;v2"), 0.3f);
  assign(r, "Refractive Index Map");
  EXPECT_EQ(value(r, "Refractive Index"), 1.0f);
  // Any depth other than 1 serves here, since a reaction like the other maps' would turn the 4
  // into 1.
  ASSERT_TRUE(r.setFloatField("Depth (cm)", 4.0f));
  assign(r, "Depth Map");  // no reaction
  EXPECT_EQ(value(r, "Depth (cm)"), 4.0f);

  auto subsurface =
      material(withMerge("SRTransmission", "SRTransmissionSubsurfaceScatter", "Scatter Depth (mm) = 7\nFuzz = 0.1\n"));
  MaterialSubroutine& s = *subsurface->getSubroutine(4);
  // Unlike the refraction's scatter, which keeps a value of 0.3, this depth is overwritten
  // although it isn't zero: 7 becomes 1.
  assign(s, "Scatter Map");
  EXPECT_EQ(value(s, "Scatter Depth (mm)"), 1.0f);
  assign(s, "Fuzz Map");
  EXPECT_EQ(value(s, "Fuzz"), 1.0f);
  assign(s, "Mask Map");
  EXPECT_EQ(value(s, "Mask"), 1.0f);
}

TEST_F(EffectSubroutines, RefractionTransmitsOnlyWithScatterInADepth) {
  // Both values must be above zero, and the depth has an upper limit as well: with a scatter of
  // 0.5, a depth of 10 transmits and 1e6 doesn't. The last row shows that a depth of 1000 is still
  // within the limit and that a scatter of 0.01 is enough.
  const struct {
    float depth, scatter;
    bool transmits;
  } cases[] = {{0.0f, 0.5f, false}, {10.0f, 0.0f, false}, {10.0f, 0.5f, true}, {1e6f, 0.5f, false}, {1000.0f, 0.01f, true}};
  auto m = material(withMerge("SRTransmission", "SRTransmissionRefraction"));
  // The concrete type gives access to the members, which the loop writes directly without going
  // through the fields. One instance serves all rows, so the answer must follow the current
  // values.
  auto* r = static_cast<SRTransmissionRefraction*>(m->getSubroutine(4).get());
  for (const auto& c : cases) {
    r->depth = c.depth;
    r->scatter = c.scatter;
    EXPECT_EQ(r->hasTransmission(), c.transmits) << c.depth << " " << c.scatter;
  }
  EXPECT_FALSE(material(withMerge("SRTransmission", "SRTransmissionThinSurface"))->getSubroutine(4)->hasTransmission());
  EXPECT_TRUE(
      material(withMerge("SRTransmission", "SRTransmissionSubsurfaceScatter"))->getSubroutine(4)->hasTransmission());
}

TEST_F(EffectSubroutines, EditingDepthOrIndexSourceUpdatesTheFieldsAndPostsAChange) {
  auto m = material(withMerge("SRTransmission", "SRTransmissionRefraction"));
  // Clears whatever building the material has queued, so that the count at the end covers the two
  // edits alone.
  discardEvents();
  MaterialSubroutine& r = *m->getSubroutine(4);
  // With the default depth the scatter starts disabled; without this check, the enabled state
  // tested below could have been there from the start.
  ASSERT_FALSE(r.findField("Scatter;v2")->isEnabled());
  ASSERT_TRUE(r.setFloatField("Depth (cm)", 3.0f));
  // The commit follows the stored value, because the enabling is worked out from the new depth.
  r.findField("Depth (cm)")->commit();
  EXPECT_TRUE(r.findField("Scatter;v2")->isEnabled());
  EXPECT_TRUE(r.findField("Scatter Map")->isEnabled());
  ASSERT_TRUE(r.setBoolField("Derive Refractive Index from Reflectivity", false));
  r.findField("Derive Refractive Index from Reflectivity")->commit();
  EXPECT_TRUE(r.findField("Refractive Index")->isEnabled());
  int changes = 0;
  // Taking events until the queue returns null also catches surplus ones: two edits must give
  // exactly two changes, and an event of another type ends the test.
  while (SmartReference<Event> event = takeEvent()) {
    auto* change = dynamic_cast<EventMaterialChange*>(event.get());
    ASSERT_TRUE(change);
    EXPECT_EQ(change->material.get(), m.get());
    // The mask has one bit per slot, so slot 4 gives 0x10.
    EXPECT_EQ(change->slotMask, 1u << 4);
    EXPECT_TRUE(change->fieldChanged);
    ++changes;
  }
  EXPECT_EQ(changes, 2);
}

TEST_F(EffectSubroutines, LightPassBindsWithoutContextTextures) {
  // The light pass compiles and binds without a background, a scatter buffer or a sky.
  for (const char* className : {"SRTransmissionRefraction", "SRTransmissionThinSurface",
                                "SRTransmissionSubsurfaceDiffusion"}) {
    auto m = material(withMerge("SRTransmission", className));
    // 0x8 has only bit 3 set, which matches the pass index 3 requested below.
    m->compileShaders(0x8, false);
    SceneRenderOptions options;
    SceneRenderContext context(options);
    // Each matrix stack gets an identity on top, so the bind works with known matrices. The mode
    // selects the stack that the push acts on.
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      float identity[16];
      cpr::Mat::identity(identity);
      cpr::Mat::setMode(mode);
      cpr::Mat::pushMatrix(identity);
    }
    mattest::ParameterRecorder recorder;
    // An EXPECT rather than an ASSERT, so that the pops below still run after a failure and the
    // stacks stay balanced for the next class.
    EXPECT_TRUE(m->getShaderVariant(3, context, nullptr)) << className;
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pop();
    }
    // The loop leaves the mode at PROJECTION; later matrix calls would act on that stack.
    cpr::Mat::setMode(cpr::Mat::MODEL);
  }
}

}  // namespace
