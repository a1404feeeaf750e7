// The custom shader subroutine: the annotation grammar, parameters and fields from the shipped
// example, values carried over a reload, the built-in uniforms and the shading-space matrices,
// and names that are not bare file names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/cursor.h"
#include "core/datafolder.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "cpr/mat.h"
#include "material/materialevents.h"
#include "material/paramannotation.h"
#include "render/passpermutations.h"
#include "render/scenerendercontext.h"
#include "material/srcustom.h"
#include "materialtestutil.h"
#include "resource/textureresource.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// Parses one annotation with a further declaration behind it. The parser must stop at the end of
// its own line; if it read on, it would swallow the next uniform and that parameter would be lost.
ParamAnnotation annotate(const std::string& p_line) {
  std::istringstream in(p_line + "\nuniform float uNext;");
  ParamAnnotation a = parseParamAnnotation(in, "uName");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "uniform float uNext;") << "the annotation reads exactly its line: " << p_line;
  return a;
}

TEST(ParamAnnotationGrammar, NumbersFlagsNamesAndLabels) {
  struct Case {
    const char* line;
    std::vector<double> defaults;
    double min, max;
  };
  // Numbers belong to the keyword before them. Defaults take up to four and unfilled places stay
  // 1; min and max take one each, so the 5 and the 2 in "max 10 5 min 1 2" are dropped. "-0.5e"
  // reads as -0.5, and 1e999 is skipped without using up a place. A minimum above the maximum,
  // such as 2 and 1, is left as written.
  const Case cases[] = {
      {"", {1, 1, 1, 1}, 0, 1},
      {"// min 0 max 10 default 3", {3, 1, 1, 1}, 0, 10},
      {"// default 3 max 10 min 0", {3, 1, 1, 1}, 0, 10},
      {"// max 10 default 3 min 0", {3, 1, 1, 1}, 0, 10},
      {"// max 10 5 min 1 2", {1, 1, 1, 1}, 1, 10},       // numbers nobody asked for
      {"// default 0.2 0.4", {0.2, 0.4, 1, 1}, 0, 1},
      {"// default 1 color 2 bool 3 4 5", {1, 2, 3, 4}, 0, 1},  // flags keep the place
      {"// default x 2e1 abc -0.5e", {20, -0.5, 1, 1}, 0, 1},   // longest prefix, words skipped
      {"// default 1e999 inf nan 7 min +2", {7, 1, 1, 1}, 2, 1},  // out of range, not decimal
      {"// default 1 min", {1, 1, 1, 1}, 0, 1},
      {"// DEFAULT 5 Max 9", {5, 1, 1, 1}, 0, 9},
  };
  for (const Case& c : cases) {
    const ParamAnnotation a = annotate(c.line);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(a.defaults[i], c.defaults[i]) << c.line << " [" << i << "]";
    EXPECT_DOUBLE_EQ(a.min, c.min) << c.line;
    EXPECT_DOUBLE_EQ(a.max, c.max) << c.line;
  }
  // Keywords match in any case. A slash or equals sign in the shown name turns into a space, which
  // with its neighbours makes three. The map key is lowered, a quoted label may hold spaces, an
  // empty label is dropped, and a number among the labels is kept as text.
  ParamAnnotation a = annotate("// Color SRGB boolean name \"Shown / Name = X\" projectmap AlBeDo labels one \"two words\" \"\" 3");
  EXPECT_TRUE(a.color && a.srgb && a.boolean);
  EXPECT_EQ(a.displayName, "Shown   Name   X");
  EXPECT_EQ(a.projectMapKey, "albedo");
  EXPECT_EQ(a.labels, (std::vector<std::string>{"one", "two words", "3"}));
  a = annotate("   // displayname Plain bool");
  EXPECT_EQ(a.displayName, "Plain");
  EXPECT_TRUE(a.boolean);
  // With no name in the annotation the uniform's own name is shown.
  EXPECT_EQ(annotate("// nothing here").displayName, "uName");
  // Out-of-range values stop at the integer limits, because a plain cast of 1e20 is undefined in
  // C++; the rest is cut towards zero, so -2.9 gives -2.
  EXPECT_EQ(annotationInt(1e20), INT32_MAX);
  EXPECT_EQ(annotationInt(-1e20), INT32_MIN);
  EXPECT_EQ(annotationInt(-2.9), -2);
  EXPECT_EQ(annotationInt(2.9), 2);
}

TEST(CustomShaderNames, OnlyBareFileNames) {
  for (const char* name : {"tint.frag", "my shader.vert", "a.b.frag", "noise"}) EXPECT_TRUE(SRCustom::isBareFileName(name)) << name;
  // Two dots in a row are refused anywhere in the name, even without a slash, and so are both
  // kinds of slash, quotes and control characters. An extension is not required, as "noise" above
  // shows.
  for (const char* name : {"", "../x.frag", "..", "a..b", "/etc/passwd", "a/b.frag", "a\\b.frag", "a\"b", "a'b", "a\nb",
                           "a\tb", "\x7f"})
    EXPECT_FALSE(SRCustom::isBareFileName(name)) << name;
}

class CustomShader : public mattest::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    // The shading-space matrices are derived from these stacks, so each starts from a known
    // identity.
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      float identity[16];
      cpr::Mat::identity(identity);
      cpr::Mat::setMode(mode);
      cpr::Mat::pushMatrix(identity);
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
  }
  void TearDown() override {
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pop();
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
    MaterialTest::TearDown();
  }
  static std::string custom(const std::string& p_lines) {
    return "@Sub SRExtra = SRCustom\n" + p_lines + "@End\n\n@Sub SRMerge = SRMerge\n@End\n";
  }
  // Slot 14 is the Extra slot. The cast is right just for materials made by custom(), and the
  // pointer owns nothing: the material has to outlive it.
  static SRCustom* sub(MaterialResource& p_material) { return static_cast<SRCustom*>(p_material.getSubroutine(14).get()); }
  std::vector<std::string> fieldNames(SRCustom& p_sub) {
    std::vector<std::string> names;
    for (const auto& field : p_sub.fields()) names.push_back(field->getName());
    return names;
  }

  SceneRenderOptions options;
  SceneRenderContext context{options};
};

TEST_F(CustomShader, ExampleFieldsValuesAndProjectMap) {
  auto m = material(custom("    ShaderFilePath = \"tint.frag\"\n    Tint Strength = 0.25\n    Mode = 5\n"));
  SRCustom* s = sub(*m);
  ASSERT_TRUE(s);
  // The two fixed fields come first, then those made from the shader file. The values in the text
  // belong to fields that exist once the file named by ShaderFilePath has been read.
  EXPECT_EQ(fieldNames(*s), (std::vector<std::string>{"ShaderFilePath", "ReloadSeed", "Tint Strength", "Tint Color",
                                                       "Mode", "Animate", "Tint Mask", "Scroll X", "Scroll Y"}));
  auto* strength = static_cast<MatFieldFloat*>(s->findField("Tint Strength").get());
  EXPECT_EQ(*strength->value(), 0.25f);
  EXPECT_EQ(strength->minimum(), 0.0f);
  EXPECT_EQ(strength->maximum(), 1.0f);
  auto* scroll = static_cast<MatFieldFloat*>(s->findField("Scroll X").get());
  EXPECT_EQ(scroll->minimum(), -1.0f);
  EXPECT_EQ(static_cast<MatFieldEnum*>(s->findField("Mode").get())->choices(),
            (std::vector<std::string>{"Multiply", "Add", "Screen"}));
  EXPECT_EQ(s->projectMaps(), (std::map<std::string, std::string>{{"mask", "Tint Mask"}}));
  EXPECT_EQ(m->toString().find("ShaderFilePath = \"tint.frag\"\n    ReloadSeed = 0\n    Tint Strength = 0.25\n") !=
                std::string::npos,
            true)
      << m->toString();
  mattest::ParameterRecorder recorder;
  s->bindUniforms(6, context);
  // The text says Mode = 5 but there are three labels, so the highest index is 2.
  EXPECT_EQ(recorder.values("uTintMode"), std::vector<float>{2});  // clamped to the last label
  EXPECT_EQ(recorder.values("uTintColor"), (std::vector<float>{1, 0.6f, 0.2f}));
  // Comparing addresses works because asking for the same texture again returns the shared
  // resource. A mask field without a texture binds this white one.
  auto white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  EXPECT_EQ(recorder.entries.at("tTintMask").object, &white->texture());
}

TEST_F(CustomShader, ReloadCarriesValuesAndRecompilesTheLightPass) {
  auto m = material(custom("    ShaderFilePath = \"tint.frag\"\n    Tint Strength = 0.75\n    Scroll Y = -0.5\n"));
  SRCustom* s = sub(*m);
  // Events from creating the material are dropped, so the loop further down sees just what the
  // reload sends.
  discardEvents();
  const uint64_t hash = s->computeHash();
  s->reloadShader();
  EXPECT_EQ(s->reloadSeed(), 1u);
  // Whatever the reload does to the cursor must be undone by the time it returns.
  EXPECT_EQ(cursorDepth(), 0);
  EXPECT_EQ(*static_cast<MatFieldFloat*>(s->findField("Tint Strength").get())->value(), 0.75f);
  EXPECT_EQ(*static_cast<MatFieldFloat*>(s->findField("Scroll Y").get())->value(), -0.5f);
  // With the file unchanged, the seed is what makes the hash differ, so a reload is not answered
  // with the shader compiled before.
  EXPECT_NE(s->computeHash(), hash);  // the reload seed is part of it
  EXPECT_TRUE(m->passShader(3));
  EXPECT_TRUE(m->passShader(3)->waitForShader());
  // The change was announced for the Extra slot, live.
  bool announced = false;
  // Takes events until the queue is empty, skipping those of other types, and leaves nothing
  // behind.
  while (SmartReference<Event> event = takeEvent()) {
    if (auto* change = dynamic_cast<EventMaterialChange*>(event.get()))
      announced |= change->slotMask == 0x4000 && change->live && change->material.get() == m.get();
  }
  EXPECT_TRUE(announced);
  // Clearing the name drops the parameters; a name that is no bare file name reads nothing.
  s->setShaderFile("");
  // What remains are ShaderFilePath and ReloadSeed.
  EXPECT_EQ(s->fieldCount(), 2u);
  // An empty name counts as success with nothing to read, unlike a refused name or a missing file,
  // which both return false below.
  EXPECT_TRUE(s->parseShader());
  // Relative to the custom folder this path leads to the existing example, so it is the name that
  // is refused and not a missing file.
  s->setShaderFile("../custom/tint.frag");
  EXPECT_EQ(s->fieldCount(), 2u);
  EXPECT_FALSE(s->parseShader());
  ShaderDefines set;
  s->addShaderSources(3, set);
  EXPECT_TRUE(set.groups.empty());
  s->setShaderFile("missing.frag");
  EXPECT_FALSE(s->parseShader());
  // One reload and three calls of setShaderFile: each raises the seed by one, even when the new
  // name cannot be read.
  EXPECT_EQ(s->reloadSeed(), 4u);
}

TEST_F(CustomShader, GroupBuiltInsAndShadingMatrices) {
  auto m = material(custom("    ShaderFilePath = \"tint.frag\"\n"));
  SRCustom* s = sub(*m);
  ShaderDefines set;
  s->addShaderSources(9, set);
  ASSERT_EQ(set.groups.size(), 1u);
  // The group name leaves the extension off, while getShaderPath keeps it.
  EXPECT_EQ(set.groups[0].name, dataFilePath("data/shader/mat/custom/tint"));
  EXPECT_EQ(s->getShaderPath(), dataFilePath("data/shader/mat/custom/tint.frag"));
  context.time = 3.0f;
  context.animationTime = 4.0f;
  context.randomSeed = 9;
  options.width = 640;
  options.height = 480;
  options.cameraMatrix[12] = 5.0f;
  // Matrices are stored by columns with the translation in elements 12 to 14: the model doubles
  // and moves by (1, 2, 3), the view moves by -10 along Z.
  const float model[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pushMatrix(view);
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pushMatrix(model);
  for (float& value : context.shadingSpace) value = 0.0f;
  // Steps of five walk the diagonal, elements 0, 5, 10 and 15.
  for (int i = 0; i < 4; ++i) context.shadingSpace[i * 5] = 1.0f;
  context.shadingSpace[12] = 7.0f;  // a translation by (7, 0, 0)
  // The point (1, 1, 1) of shading space in model space, per pass group.
  auto toModel = [&](uint32_t p_pass, const char* p_matrix) {
    mattest::ParameterRecorder recorder;
    s->bindUniforms(p_pass, context);
    // Checked again for every pass asked for below: each built-in must be there whichever space
    // the pass shades in.
    EXPECT_EQ(recorder.values("uCustomTime"), std::vector<float>{3});
    EXPECT_EQ(recorder.values("uCustomTimeVP"), std::vector<float>{3});
    EXPECT_EQ(recorder.values("uCustomAnimationTimeVP"), std::vector<float>{4});
    EXPECT_EQ(recorder.values("uCustomSeedVP"), std::vector<float>{9});
    EXPECT_EQ(recorder.values("uCustomScreenSizeVP"), (std::vector<float>{640, 480}));
    EXPECT_EQ(recorder.values("uCustomCameraPosition"), (std::vector<float>{5, 0, 0}));
    const std::vector<float>& m = recorder.values(p_matrix);
    std::vector<float> p(3);
    // For the point (1, 1, 1) the product is simply the sum of the three axis columns and the
    // translation.
    for (int k = 0; k < 3; ++k) p[k] = m[k] + m[4 + k] + m[8 + k] + m[12 + k];
    return p;
  };
  auto near = [](const std::vector<float>& p_a, const std::vector<float>& p_b) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(p_a[k] - p_b[k]) > 1e-4f) {
        // Reports the point that was computed, as the EXPECT_TRUE around the call would just say
        // false.
        ADD_FAILURE() << p_a[0] << " " << p_a[1] << " " << p_a[2];
        return false;
      }
    return true;
  };
  // View space (pass 0): (1,1,1) -> world (1,1,11) -> model (0,-0.5,4).
  EXPECT_TRUE(near(toModel(0, "uCustomShadingToModel"), {0, -0.5f, 4}));
  // A second pass is tried in each space: 0 and 5 shade in view space, 3 and 8 in light space, 6
  // and 13 in world space.
  EXPECT_TRUE(near(toModel(5, "uCustomShadingToWorld"), {1, 1, 11}));
  // Light pass: shading = world + (7,0,0): (1,1,1) -> world (-6,1,1) -> model (-3.5,-0.5,-1).
  EXPECT_TRUE(near(toModel(3, "uCustomShadingToModel"), {-3.5f, -0.5f, -1}));
  EXPECT_TRUE(near(toModel(8, "uCustomShadingToWorld"), {-6, 1, 1}));
  // World space: (1,1,1) -> model (0,-0.5,-1); shading to world is the identity.
  EXPECT_TRUE(near(toModel(6, "uCustomShadingToModel"), {0, -0.5f, -1}));
  EXPECT_TRUE(near(toModel(13, "uCustomShadingToWorld"), {1, 1, 1}));
  // MODEL is still the selected stack, so its matrix goes first and then the view's. That leaves
  // the identities from SetUp for TearDown to pop.
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  // With default render options the screen is one pixel and the camera at the origin.
  SceneRenderOptions defaults;
  SceneRenderContext bare(defaults);
  mattest::ParameterRecorder recorder;
  s->bindUniforms(3, bare);
  EXPECT_EQ(recorder.values("uCustomScreenSize"), (std::vector<float>{1, 1}));
  EXPECT_EQ(recorder.values("uCustomCameraPositionVP"), (std::vector<float>{0, 0, 0}));
}

// A custom shader edited until it no longer compiles: the error names the file, and the
// material keeps drawing, plain and through a permutation, with the programs that worked;
// a material that never had a working program draws nothing, and fixing the file recovers.
TEST_F(CustomShader, AShaderThatStopsCompilingKeepsTheLastWorkingOne) {
  // Declared before the guard below, so it is destroyed after it: the custom folder is set back
  // before the directory goes away.
  kvtest::TempDir folder;
  // The custom folder is static state of the class. A destructor resets it even when an ASSERT
  // leaves the test early.
  struct Folder {
    explicit Folder(const std::string& p_path) { SRCustom::setCustomFolder(p_path + "/"); }
    ~Folder() { SRCustom::setCustomFolder(std::string()); }
  } customFolder(folder.path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next reload reads it.
  auto write = [&](const char* p_text) { std::ofstream(folder.file("edit.frag")) << p_text; };
  write("uniform float uAmount; // default 0.5\n");
  auto m = material(custom("    ShaderFilePath = \"edit.frag\"\n"));
  SRCustom* s = sub(*m);
  ASSERT_TRUE(s);
  s->reloadShader();
  const SPLighting lit(false);
  // getShaderVariant makes the chosen program current, so getShader has to be read right after it,
  // before the lit variant replaces it. The pointers serve as identities below.
  ASSERT_TRUE(m->getShaderVariant(0, context, nullptr));
  const cpr::Shader* plain = cpr::Render::getShader();
  ASSERT_TRUE(m->getShaderVariant(3, context, &lit));
  const cpr::Shader* variant = cpr::Render::getShader();

  // The annotated uniform stays valid, so the parameters can still be read and it is the
  // compilation that fails.
  write("uniform float uAmount; // default 0.5\nthis is no shader\n");
  // Cleared so that the message checked below must come from this reload.
  clearLastLogError();
  s->reloadShader();
  EXPECT_TRUE(m->getShaderVariant(0, context, nullptr));
  EXPECT_EQ(cpr::Render::getShader(), plain);
  EXPECT_TRUE(m->getShaderVariant(3, context, &lit));
  EXPECT_EQ(cpr::Render::getShader(), variant);
  EXPECT_EQ(m->firstPassShader(), plain);
  const std::string error = getLastLogError();
  EXPECT_NE(error.find(folder.file("edit.frag")), std::string::npos) << error;
  EXPECT_NE(error.find("keeps drawing with its last shader that compiled"), std::string::npos) << error;

  // The same broken file in a new material, which has no earlier program to fall back on: the
  // result is false, so the caller must not draw.
  auto fresh = material(custom("    ShaderFilePath = \"edit.frag\"\n"));
  clearLastLogError();
  EXPECT_FALSE(fresh->getShaderVariant(0, context, nullptr));
  EXPECT_NE(std::string(getLastLogError()).find("not drawn until it compiles"), std::string::npos);

  write("uniform float uAmount; // default 0.25\n");
  s->reloadShader();
  EXPECT_TRUE(m->getShaderVariant(0, context, nullptr));
  // After the repair a newly compiled program must be current, not the one kept from before.
  EXPECT_NE(cpr::Render::getShader(), plain);
  // The compiler's reports of the broken program are expected here.
  callback.reports.clear();
}

}  // namespace
