// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Stage composition over files in a scratch folder: sublayers, references, payloads, variants,
// instances, cycles, depth limits and asset paths that leave the folder; and the schema helpers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/log.h"
#include "usd/usdschema.h"
#include "usd/usdstage.h"

namespace orvo::usd {
namespace {

// Writes small layers into a scratch folder, opens one of them as the root of a UsdStage and
// checks the composed prims, values, bindings and transforms, or the error and log text. Files
// come first: a layer has to be on disk before a stage that names it is opened, and the path that
// write returns is what UsdStage::open takes. The list from paths is compared whole, so it covers
// order and absent prims as well as present ones. That folder is also the boundary for asset
// paths, which the resolveAsset checks probe from both sides.
class UsdStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep folders apart when several tests or several runs are
    // active at once.
    m_folder = std::filesystem::temp_directory_path() / ("usdstage_" + std::to_string(getpid()) + "_" +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Made in advance because opening an output file does not create missing folders.
    std::filesystem::create_directories(m_folder / "sub");
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }
  std::string write(const std::string& p_name, const std::string& p_text) {
    const std::filesystem::path path = m_folder / p_name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path) << p_text;
    return path.string();
  }
  std::vector<std::string> paths(const UsdStage& p_stage) {
    std::vector<std::string> out;
    for (uint32_t prim : p_stage.traverse()) out.push_back(p_stage.prim(prim).path);
    return out;
  }
  std::filesystem::path m_folder;
};

TEST_F(UsdStageTest, ComposesSublayersReferencesPayloadsAndVariants) {
  write("sub/weak.usda", R"(#usda 1.0
over "World" { float size = 1  float weakOnly = 7 }
)");
  // The default prim lets the root refer to this file without naming a prim. The binding is
  // written with the path it has here, /Part/Mat, not the one it gets in the stage.
  write("sub/part.usda", R"(#usda 1.0
( defaultPrim = "Part" )
def Xform "Part" {
  rel material:binding = </Part/Mat>
  def Material "Mat" {}
  def Mesh "Shape" { float size = 4 }
}
)");
  // There is no default prim here, so the payload in the root has to name </Heavy>.
  write("heavy.usda", R"(#usda 1.0
def Xform "Heavy" { def Mesh "Body" {} }
)");
  // The asset selects "red" itself. It is referenced twice below, once as it is and once with
  // "blue" chosen by the referencing prim, which wins.
  write("sub/look.usda", R"(#usda 1.0
( defaultPrim = "Look" )
def Xform "Look" ( variants = { string look = "red" } prepend variantSets = "look" ) {
  variantSet "look" = {
    "red" { def Mesh "RedOnly" {} }
    "blue" { def Mesh "BlueOnly" {} }
  }
}
)");
  const std::string root = write("root.usda", R"(#usda 1.0
( subLayers = [@sub/weak.usda@] upAxis = "Z" metersPerUnit = 1 )
def Xform "World" {
  float size = 2
  def "Ref" ( prepend references = @sub/part.usda@ ) { float extra = 1 }
  def "Load" ( payload = @./heavy.usda@</Heavy> ) {}
  def Xform "Pick" ( variants = { string look = "blue" } prepend variantSets = "look" ) {
    variantSet "look" = {
      "red" { def Mesh "RedOnly" {} }
      "blue" { def Mesh "BlueOnly" {} float tone = 3 }
    }
  }
  def "Own" ( references = @sub/look.usda@ ) {}
  def "Chosen" ( references = @sub/look.usda@ variants = { string look = "blue" } ) {}
  def "Gone" ( active = false ) { def Mesh "Hidden" {} }
  class "Abstract" {}
  over "OverOnly" {}
}
)");
  std::string error;
  std::unique_ptr<UsdStage> stage = UsdStage::open(root, error);
  ASSERT_TRUE(stage) << error;
  EXPECT_EQ(stage->upAxis(), 'Z');
  EXPECT_EQ(stage->metersPerUnit(), 1.0);
  // Inactive, class and over-only prims do not appear: /World/Gone with its Hidden child,
  // /World/Abstract and /World/OverOnly are all missing from the list.
  const std::vector<std::string> expected = {"/World", "/World/Ref", "/World/Ref/Mat", "/World/Ref/Shape",
                                             "/World/Load", "/World/Load/Body", "/World/Pick", "/World/Pick/BlueOnly",
                                             // a referenced asset's own selection, and the one made where it is referenced
                                             "/World/Own", "/World/Own/RedOnly", "/World/Chosen", "/World/Chosen/BlueOnly"};
  EXPECT_EQ(paths(*stage), expected);
  const UsdPrim& world = stage->prim(uint32_t(stage->findPrim("/World")));
  float size = 0, weak = 0;
  ASSERT_TRUE(world.value("size")->getFloat(size));
  EXPECT_EQ(size, 2.0f);  // the root layer is stronger than its sublayer
  ASSERT_TRUE(world.value("weakOnly")->getFloat(weak));
  // The root says nothing about this attribute, so the sublayer's value comes through.
  EXPECT_EQ(weak, 7.0f);
  const UsdPrim& ref = stage->prim(uint32_t(stage->findPrim("/World/Ref")));
  EXPECT_EQ(ref.typeName, "Xform");  // from the referenced prim
  EXPECT_TRUE(ref.hasAttribute("extra"));
  // The binding inside the referenced file is mapped to the prim's place in the stage.
  EXPECT_EQ(usdComputeBoundMaterial(*stage, uint32_t(stage->findPrim("/World/Ref/Shape"))), stage->findPrim("/World/Ref/Mat"));
  // The attribute is written inside the "blue" variant, so a selected variant adds properties to
  // the prim as well as children.
  EXPECT_TRUE(stage->prim(uint32_t(stage->findPrim("/World/Pick"))).hasAttribute("tone"));

  // Inherited classes: weaker than the prim's own opinions, stronger than its references;
  // specialized ones weaker than everything.
  write("ref_size.usda", "#usda 1.0\n( defaultPrim = \"R\" )\ndef \"R\" { float size = 7 float refOnly = 1 }\n");
  std::unique_ptr<UsdStage> classes = UsdStage::open(write("classes.usda", R"(#usda 1.0
class "_Tree" { float size = 2 float classOnly = 3 def Mesh "Leaf" {} }
def Xform "Plain" ( inherits = </_Tree> ) {}
def Xform "Own" ( prepend inherits = [</_Tree>] ) { float size = 1 }
def Xform "OverRef" ( inherits = </_Tree> references = @ref_size.usda@ ) {}
def Xform "Special" ( specializes = </_Tree> references = @ref_size.usda@ ) {}
)"), error);
  ASSERT_TRUE(classes) << error;
  // Leaf appears under all four prims, brought in by inherits and specializes alike, while the
  // class /_Tree itself is not traversed.
  EXPECT_EQ(paths(*classes), (std::vector<std::string>{"/Plain", "/Plain/Leaf", "/Own", "/Own/Leaf", "/OverRef",
                                                       "/OverRef/Leaf", "/Special", "/Special/Leaf"}));
  // Gives -1 when there is no readable size, a value that none of the layers uses.
  auto sizeOf = [&](const char* p_path) {
    double size = 0.0;
    const UsdValue* value = classes->prim(uint32_t(classes->findPrim(p_path))).value("size");
    return value && value->getDouble(size) ? size : -1.0;
  };
  // The class says 2 and the referenced file says 7. Plain takes the 2, Own keeps its own 1,
  // OverRef gets 2 because an inherited class beats a reference, and Special gets 7 because a
  // specialized one does not.
  EXPECT_EQ(sizeOf("/Plain"), 2.0);
  EXPECT_EQ(sizeOf("/Own"), 1.0);
  EXPECT_EQ(sizeOf("/OverRef"), 2.0);
  EXPECT_EQ(sizeOf("/Special"), 7.0);
  // Being weakest does not mean being ignored: an attribute that nothing stronger sets still
  // arrives from the specialized class.
  EXPECT_TRUE(classes->prim(uint32_t(classes->findPrim("/Special"))).hasAttribute("classOnly"));

  // A relative prim path starts at the prim that names it, in its own layer: /A/In of the
  // asset names ../Src, its /A/Src, wherever the asset is referenced. The pseudo-root cannot
  // be referenced (it would hold the prim itself): skipped with a warning.
  write("rel.usda", "#usda 1.0\n( defaultPrim = \"A\" )\n"
                    "def \"A\" { def \"In\" ( references = <../Src> ) {} def \"Src\" { def \"Kid\" {} } }\n");
  std::unique_ptr<UsdStage> relative = UsdStage::open(
      write("relroot.usda", "#usda 1.0\ndef \"X\" { def \"R\" ( references = @rel.usda@ ) {} }\n"
                            "def \"Root\" ( references = </> ) {}\ndef \"Whole\" ( references = @rel.usda@</> ) {}\n"),
      error);
  ASSERT_TRUE(relative) << error;
  // /X/R stands for the asset's /A, so ../Src inside it leads to /X/R/Src and gives In its own
  // Kid. /Root and /Whole remain as prims without children, since only their reference is skipped.
  EXPECT_EQ(paths(*relative), (std::vector<std::string>{"/X", "/X/R", "/X/R/In", "/X/R/In/Kid", "/X/R/Src", "/X/R/Src/Kid",
                                                        "/Root", "/Whole"}));
}

TEST_F(UsdStageTest, InstancesAreComposedOncePerInstanceAsProxies) {
  const std::string root = write("inst.usda", R"(#usda 1.0
def Xform "Proto" { def Mesh "Leaf" {} }
def Xform "A" ( instanceable = true prepend references = </Proto> ) {}
def Xform "B" ( instanceable = true prepend references = </Proto> ) {}
)");
  std::string error;
  std::unique_ptr<UsdStage> stage = UsdStage::open(root, error);
  ASSERT_TRUE(stage) << error;
  // The prototype is an ordinary prim in this layer, so it is listed next to its two instances,
  // and each instance has a Leaf path of its own.
  const std::vector<std::string> expected = {"/Proto", "/Proto/Leaf", "/A", "/A/Leaf", "/B", "/B/Leaf"};
  EXPECT_EQ(paths(*stage), expected);
  EXPECT_TRUE(stage->prim(uint32_t(stage->findPrim("/A/Leaf"))).instanceProxy);
  // The instance prim itself is not a proxy; only what lies below it is.
  EXPECT_FALSE(stage->prim(uint32_t(stage->findPrim("/A"))).instanceProxy);
}

TEST_F(UsdStageTest, CyclesDepthAndForeignAssetsFailOrAreSkipped) {
  write("a.usda", "#usda 1.0\n( defaultPrim = \"A\" )\ndef \"A\" ( references = @b.usda@ ) {}\n");
  write("b.usda", "#usda 1.0\n( defaultPrim = \"B\" )\ndef \"B\" ( references = @a.usda@ ) {}\n");
  std::string error;
  // Opening a.usda leads to b.usda and from there back to the prim it started from.
  EXPECT_FALSE(UsdStage::open((m_folder / "a.usda").string(), error));
  EXPECT_NE(error.find("composition cycle"), std::string::npos) << error;
  EXPECT_EQ(error.compare(0, 10, "USD layer "), 0) << error;

  write("s1.usda", "#usda 1.0\n( subLayers = [@s2.usda@] )\n");
  write("s2.usda", "#usda 1.0\n( subLayers = [@s1.usda@] )\n");
  // Layers that include each other are caught as a separate case with its own message, with no
  // prim involved.
  EXPECT_FALSE(UsdStage::open((m_folder / "s1.usda").string(), error));
  EXPECT_NE(error.find("sublayer cycle"), std::string::npos) << error;

  // A chain of 70 internal references nests deeper than 64 arcs.
  std::string chain = "#usda 1.0\n";
  // P0 refers to P1 and so on up to P70, which makes 70 arcs without a loop, so the depth limit
  // and not the cycle check has to stop it.
  for (int i = 0; i < 70; ++i) chain += "def \"P" + std::to_string(i) + "\" ( references = </P" + std::to_string(i + 1) + "> ) {}\n";
  chain += "def \"P70\" {}\n";
  EXPECT_FALSE(UsdStage::open(write("chain.usda", chain), error));
  EXPECT_NE(error.find("composition arcs nest deeper than 64"), std::string::npos) << error;

  // Self-reference through a child grows the namespace until the prim depth limit.
  EXPECT_FALSE(UsdStage::open(write("grow.usda", "#usda 1.0\ndef \"G\" { def \"C\" ( references = </G> ) {} }\n"), error));
  EXPECT_NE(error.find("prims nest deeper than 256"), std::string::npos) << error;

  // A sublayer, reference or payload whose file is missing or broken is left out with one
  // warning per file; the rest of the stage opens, a second arc to the same file included.
  write("asset.usda", "#usda 1.0\n( defaultPrim = \"A\" )\ndef \"A\" { def \"Kid\" {} }\n");
  write("broken.usda", "#usda 1.0\ndef \"A\" {\n");
  // The log is shared and may already hold entries, so only those added from here on are examined.
  const uint32_t before = logEntryCount();
  // gone.usda and broken.usda are each named by two prims, which is what puts the single warning
  // per file to the test. R lists two unusable references before a good one and must still receive
  // Kid from the last.
  std::unique_ptr<UsdStage> partial = UsdStage::open(write("partial.usda", R"(#usda 1.0
( subLayers = [@gone_sub.usda@] )
def "R" ( references = [@gone.usda@, @broken.usda@</A>, @asset.usda@] ) {}
def "P" ( payload = @gone.usda@ ) {}
def "Q" ( references = @broken.usda@</A> ) { def "Own" {} }
)"), error);
  ASSERT_TRUE(partial) << error;
  EXPECT_EQ(paths(*partial), (std::vector<std::string>{"/R", "/R/Kid", "/P", "/Q", "/Q/Own"}));
  std::string warnings;
  LogEntry entry;
  for (uint32_t i = before; i < logEntryCount(); ++i) {
    if (getLogEntry(i, entry)) warnings += entry.text;
  }
  for (const char* line : {"USD layer gone_sub.usda: cannot open the file; what it holds is left out\n",
                           "USD layer gone.usda: cannot open the file; what it holds is left out\n",
                           "USD layer broken.usda: line 3, column 1: unclosed '{' at the end of the layer; what it "
                           "holds is left out\n"}) {
    const size_t at = warnings.find(line);
    // The text must occur once and not again: the second search starts one character past the
    // first match, and it runs only if there was one.
    EXPECT_TRUE(at != std::string::npos && warnings.find(line, at + 1) == std::string::npos) << line << warnings;
  }

  // Assets outside the folder are not read; the stage still opens.
  const std::string outside = write("outside.usda", R"(#usda 1.0
( subLayers = [@/etc/passwd@, @../x.usda@] )
def "R" ( references = [@sub/../../escape.usda@, @http://host/x.usda@] ) {}
)");
  std::unique_ptr<UsdStage> stage = UsdStage::open(outside, error);
  ASSERT_TRUE(stage) << error;
  std::string file;
  // The second argument is the folder of the layer naming the asset, relative to the stage's
  // folder, and the result is relative to the stage's folder too.
  EXPECT_FALSE(stage->resolveAsset("/etc/passwd", "", file));
  EXPECT_FALSE(stage->resolveAsset("../x.png", "", file));
  // One step down and two up ends above the folder, so the path has to be judged as a whole and
  // not by its first part.
  EXPECT_FALSE(stage->resolveAsset("sub/../../x.png", "", file));
  EXPECT_FALSE(stage->resolveAsset("C:/x.png", "", file));
  // Climbing is allowed while the path stays inside, and the result comes back with the dots
  // removed. No t.png is ever written here, so resolving does not need the file to exist.
  ASSERT_TRUE(stage->resolveAsset("./sub/../t.png", "", file));
  EXPECT_EQ(file, "t.png");
  // The same "../" that is refused from the top folder is accepted from "sub/", where it leads
  // back to the top.
  ASSERT_TRUE(stage->resolveAsset("../t.png", "sub/", file));
  EXPECT_EQ(file, "t.png");
  // An absolute path inside the folder (the program's export names its sky and kept textures
  // so) is the path below it; beside the folder, or climbing out again, it is refused.
  ASSERT_TRUE(stage->resolveAsset((m_folder / "sub" / "t.png").string(), "sub/", file));
  EXPECT_EQ(file, "sub/t.png");
  ASSERT_TRUE(stage->resolveAsset(m_folder.string() + "/./sub/../t.png", "", file));
  EXPECT_EQ(file, "t.png");
  EXPECT_FALSE(stage->resolveAsset(m_folder.string() + "/../t.png", "", file));
  // This folder's name merely begins with the same text, so a plain comparison of leading
  // characters would wrongly let it in.
  EXPECT_FALSE(stage->resolveAsset(m_folder.string() + "_other/t.png", "", file));
  // The folder itself names no file, so nothing is left to resolve.
  EXPECT_FALSE(stage->resolveAsset(m_folder.string() + "/", "", file));
  // A link inside the folder that points out of it.
  std::filesystem::create_symlink("/etc/passwd", m_folder / "link.png");
  // The name alone stays inside the folder, so refusing it requires following the link. The
  // absolute spelling below must not get round that.
  EXPECT_FALSE(stage->resolveAsset("link.png", "", file));
  EXPECT_FALSE(stage->resolveAsset((m_folder / "link.png").string(), "", file));
}

TEST_F(UsdStageTest, LocalTransformationsOfXformOps) {
  // The order list runs from the outermost operation to the innermost: T scales first, then
  // rotates, then translates.
  const std::string root = write("x.usda", R"(#usda 1.0
def Xform "T" {
  double3 xformOp:translate = (1, 2, 3)
  float3 xformOp:rotateXYZ = (90, 0, 0)
  float3 xformOp:scale = (2, 2, 2)
  uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateXYZ", "xformOp:scale"]
}
def Xform "Q" {
  quatf xformOp:orient = (0.70710678, 0, 0.70710678, 0)
  double3 xformOp:translate:pivot = (1, 0, 0)
  uniform token[] xformOpOrder = ["xformOp:translate:pivot", "xformOp:orient", "!invert!xformOp:translate:pivot"]
}
def Xform "R" {
  double3 xformOp:translate = (5, 5, 5)
  uniform token[] xformOpOrder = ["xformOp:translate", "!resetXformStack!"]
}
def Xform "Bad" { uniform token[] xformOpOrder = ["xformOp:translate"] }
)");
  std::string error;
  std::unique_ptr<UsdStage> stage = UsdStage::open(root, error);
  ASSERT_TRUE(stage) << error;
  auto transform = [&](const char* p_path, double r_m[16], bool* r_resets = nullptr) {
    return usdLocalTransformation(stage->prim(uint32_t(stage->findPrim(p_path))), r_m, r_resets);
  };
  double m[16];
  ASSERT_TRUE(transform("/T", m));
  // (1, 0, 0) scales to (2, 0, 0), X rotation keeps it, then moves to (3, 2, 3); (0, 1, 0) goes
  // to (0, 0, 2) + t.
  const double expected[16] = {2, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-9) << i;
  // The quaternion is written real part first, so this is a turn about Y. The inverted pivot acts
  // first: the origin moves to (-1, 0, 0), turns to (0, 0, 1), and the pivot is added back. The
  // tolerance is wider than for T because the quaternion is rounded to eight digits.
  ASSERT_TRUE(transform("/Q", m));
  // 90 degrees about Y around the pivot (1, 0, 0): the origin goes to (1, 0, 1).
  EXPECT_NEAR(m[12], 1.0, 1e-6);
  EXPECT_NEAR(m[14], 1.0, 1e-6);
  EXPECT_NEAR(m[2], -1.0, 1e-6);  // X axis turns to -Z
  bool resets = false;
  ASSERT_TRUE(transform("/R", m, &resets));
  EXPECT_TRUE(resets);
  // The reset comes after the translation in the order, and what stands before it is dropped, so
  // the 5 does not arrive.
  EXPECT_EQ(m[12], 0.0);
  // The order names an operation the prim does not have, and the call reports failure instead of
  // passing over it.
  EXPECT_FALSE(transform("/Bad", m));
}

TEST_F(UsdStageTest, AnAttributeWithOnlyTimeSamplesTakesItsEarliestSample) {
  // An exporter writing an animation authors every value as time samples alone: the stage stands
  // at its earliest sample rather than having no value. A default, in any layer, still wins.
  write("weak.usda", R"(#usda 1.0
over "M" { double3 xformOp:translate = (9, 9, 9) }
)");
  // The samples of points are out of order on purpose: the earliest is the one at time 1, not the
  // first written, 3. For xformOp:translate this stronger layer has only samples while the weaker
  // one holds a default, and size has both in the same layer.
  const std::string root = write("t.usda", R"(#usda 1.0
( subLayers = [@./weak.usda@] )
def Mesh "M" {
  point3f[] points.timeSamples = { 3: [(0, 0, 3)], 1: [(0, 0, 1)], 2: [(0, 0, 2)] }
  double3 xformOp:translate.timeSamples = { 1: (1, 1, 1) }
  float size.timeSamples = { 1: 4 }
  float size = 5
}
)");
  std::string error;
  std::unique_ptr<UsdStage> stage = UsdStage::open(root, error);
  ASSERT_TRUE(stage) << error;
  const UsdPrim& mesh = stage->prim(uint32_t(stage->findPrim("/M")));
  const UsdValue* points = mesh.value("points");
  ASSERT_NE(points, nullptr);
  std::vector<float> first;
  ASSERT_TRUE(points->getFloatArray(first, 3));
  ASSERT_EQ(first.size(), 3u);
  // The z of the sample at time 1; times 2 and 3 would give 2 and 3.
  EXPECT_EQ(first[2], 1.0f);
  float size = 0, translate[3] = {0, 0, 0};
  ASSERT_TRUE(mesh.value("size") && mesh.value("size")->getFloat(size));
  // The default 5 is taken over the sample 4.
  EXPECT_EQ(size, 5.0f);
  ASSERT_TRUE(mesh.value("xformOp:translate") && mesh.value("xformOp:translate")->getTuple(translate, 3));
  // The weaker layer's default 9 beats the stronger layer's sample 1.
  EXPECT_EQ(translate[0], 9.0f);
}

TEST_F(UsdStageTest, PrimvarsSubsetsAndSurfaceSource) {
  // Two texture coordinates are picked by three indices, the last of which, 5, is out of range. S1
  // has its own binding and S2 has none, while Other belongs to a different family. The surface
  // output of material A reaches its shader only by way of a node graph.
  const std::string root = write("p.usda", R"(#usda 1.0
def Mesh "M" (prepend apiSchemas = ["MaterialBindingAPI"]) {
  texCoord2f[] primvars:st = [(0, 0), (1, 1)] ( interpolation = "faceVarying" )
  int[] primvars:st:indices = [1, 0, 5]
  rel material:binding = </Mats/A>
  def GeomSubset "S1" { uniform token familyName = "materialBind" int[] indices = [0] rel material:binding = </Mats/B> }
  def GeomSubset "Other" { uniform token familyName = "partition" }
  def GeomSubset "S2" { uniform token familyName = "materialBind" }
}
def Scope "Mats" {
  def Material "A" { token outputs:surface.connect = </Mats/A/G.outputs:out> def NodeGraph "G" { token outputs:out.connect = </Mats/A/S.outputs:surface> } def Shader "S" {} }
  def Material "B" {}
}
)");
  std::string error;
  std::unique_ptr<UsdStage> stage = UsdStage::open(root, error);
  ASSERT_TRUE(stage) << error;
  const uint32_t mesh = uint32_t(stage->findPrim("/M"));
  // The name is given without its "primvars:" prefix. The indices are a separate attribute,
  // primvars:st:indices, which the flattening below takes into account.
  const UsdPrimvar st = usdPrimvar(stage->prim(mesh), "st");
  ASSERT_TRUE(st.valid());
  EXPECT_EQ(st.interpolation, "faceVarying");
  std::vector<float> values;
  std::vector<uint8_t> bad;
  ASSERT_TRUE(usdComputeFlattened(st, 2, values, &bad));
  // Index 1 gives (1, 1) and index 0 gives (0, 0). Index 5 has no value, so it is filled with
  // zeros and marked in bad, which keeps three entries for three indices.
  EXPECT_EQ(values, (std::vector<float>{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(bad, (std::vector<uint8_t>{0, 0, 1}));
  const std::vector<uint32_t> subsets = usdMaterialBindSubsets(*stage, mesh);
  // Only the "materialBind" family counts, so Other is left out, while S2 is included although it
  // has no indices.
  ASSERT_EQ(subsets.size(), 2u);
  EXPECT_EQ(stage->prim(subsets[1]).name, "S2");
  EXPECT_EQ(usdComputeBoundMaterial(*stage, subsets[0]), stage->findPrim("/Mats/B"));
  // Without a binding of its own the subset falls back to that of its mesh.
  EXPECT_EQ(usdComputeBoundMaterial(*stage, subsets[1]), stage->findPrim("/Mats/A"));
  // The search passes through the node graph's output and ends at the shader S, not at G.
  EXPECT_EQ(usdComputeSurfaceSource(*stage, uint32_t(stage->findPrim("/Mats/A"))), stage->findPrim("/Mats/A/S"));
}

}  // namespace
}  // namespace orvo::usd
