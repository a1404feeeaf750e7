// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The text reader: values, metadata, properties, variant sets, and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "usd/usdlayer.h"

namespace orvo::usd {
namespace {

// Passes text to readUsdaLayer under the name t.usda, which is why that name stands in the
// expected errors. One test reads a single dense layer and checks the specs it becomes, the others
// check exact error positions and the nesting limits. Nothing is composed at this level:
// references, payloads and sublayers stay as asset names and paths, and both variants of a set are
// kept whichever is selected. Prims lie in one list, layer.prims, and children and variants are
// indices into it.
bool parse(const std::string& p_text, UsdLayer& r_layer, std::string& r_error) {
  r_layer.displayName = "t.usda";
  return readUsdaLayer(p_text.data(), p_text.size(), r_layer, r_error);
}

TEST(UsdaLayer, ReadsMetadataPrimsPropertiesAndValues) {
  // The text packs in awkward forms on purpose: a comment between the layer metadata and the first
  // prim, a trailing comma in the time samples, a string running over two lines, and an asset path
  // that itself contains an @.
  const std::string text = R"(#usda 1.0
(
    defaultPrim = "World"
    upAxis = "Z"
    metersPerUnit = 0.01
    subLayers = [@./a.usda@ (offset = 24; scale = 0.5), @b.usda@]
    customLayerData = { string creator = "x" dictionary inner = { int n = 3 } }
    relocates = { </World/Old>: </World/New>, </A/b>: </C> }
)
# a comment
def Xform "World" (
    kind = "component"
    prepend references = [@ref.usda@</Thing> (offset = 10), @more.usda@ (customData = { int n = 1 } scale = 2)]
    payload = @heavy.usda@ (offset = -3)
    variants = { string look = "red" }
    prepend variantSets = "look"
    instanceable = true
)
{
    custom uniform token[] xformOpOrder = ["xformOp:translate", "!invert!xformOp:scale"]
    double3 xformOp:translate = (1, -2.5e1, inf)
    matrix4d xformOp:transform = ( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (4, 5, 6, 1) )
    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0)]
    int[] faceVertexCounts = [3]
    color3f[] primvars:displayColor = [(1, 0, 0)] (
        interpolation = "constant"
    )
    float3 inputs:diffuseColor.connect = </World/Tex.outputs:rgb>
    float radius.timeSamples = { 0: 1.5, 10: 2.5, }
    rel material:binding = </World/Mat>
    reorder rel material:binding = [</World/Mat>]
    reorder float3 inputs:diffuseColor.connect = [</World/Tex.outputs:rgb>]
    string doc = """two
lines"""
    asset file = @@@odd@name.png@@@
    asset inputs:file = @tex.png@ (
        colorSpace = "raw"
    )
    bool flag = true
    float blocked = None
    def "Child" {}
    variantSet "look" = {
        "red" { float radius = 3 }
        "blue" (doc = "b") { def Sphere "Ball" {} }
    }
}
)";
  UsdLayer layer;
  std::string error;
  ASSERT_TRUE(parse(text, layer, error)) << error;
  EXPECT_EQ(layer.defaultPrim(), "World");
  // Sublayers and arcs with layer offsets (the times of what they bring in) and custom data.
  ASSERT_EQ(layer.subLayers.size(), 2u);
  // The asset path is kept as written, with its leading "./".
  EXPECT_EQ(layer.subLayers[0], "./a.usda");
  EXPECT_EQ(layer.subLayers[1], "b.usda");
  // Relocations are read (and left uncomposed by the stage), so the layer opens.
  ASSERT_TRUE(layer.metadata.find("relocates") && layer.metadata.find("relocates")->find("/A/b"));
  // Both the key and the value are paths without their angle brackets.
  EXPECT_EQ(layer.metadata.find("relocates")->find("/A/b")->text, "/C");
  ASSERT_TRUE(layer.metadata.find("customLayerData"));
  const UsdValue* inner = layer.metadata.find("customLayerData")->find("inner");
  // find gives null for a missing key, so each level of a nested dictionary is checked before the
  // next is entered.
  ASSERT_TRUE(inner && inner->find("n"));

  const int64_t world = layer.findPrim("/World");
  ASSERT_GE(world, 0);
  // A reference into the prims vector, valid as long as no prim is added to the layer.
  const UsdPrimSpec& spec = layer.prims[size_t(world)];
  EXPECT_EQ(spec.specifier, "def");
  EXPECT_EQ(spec.typeName, "Xform");
  ASSERT_EQ(spec.references.size(), 2u);
  EXPECT_EQ(spec.references[0].asset, "ref.usda");
  // The part in angle brackets is split from the asset name. The second reference has none, and
  // the custom data in its parentheses must not disturb the scale that follows it.
  EXPECT_EQ(spec.references[0].primPath, "/Thing");
  EXPECT_EQ(spec.references[1].asset, "more.usda");
  ASSERT_EQ(spec.payloads.size(), 1u);
  EXPECT_EQ(spec.payloads[0].asset, "heavy.usda");
  ASSERT_EQ(spec.variantSelections.size(), 1u);
  EXPECT_EQ(spec.variantSelections[0], "red");
  bool instanceable = false;
  // getBool returns whether the value could be read and writes it to its argument. Starting from
  // false makes the test need both.
  EXPECT_TRUE(spec.metadata.find("instanceable")->getBool(instanceable) && instanceable);

  std::vector<std::string> order;
  ASSERT_TRUE(spec.property("xformOpOrder")->defaultValue.getTextArray(order));
  // The "!invert!" prefix stays part of the token, for whoever evaluates the order later.
  EXPECT_EQ(order[1], "!invert!xformOp:scale");
  EXPECT_TRUE(spec.property("xformOpOrder")->uniform && spec.property("xformOpOrder")->custom);
  double translate[3] = {};
  ASSERT_TRUE(spec.property("xformOp:translate")->defaultValue.getTupleD(translate, 3));
  // Written as -2.5e1, so exponents are read, and the third component shows that the bare word inf
  // is accepted.
  EXPECT_EQ(translate[1], -25.0);
  EXPECT_TRUE(std::isinf(translate[2]));
  double matrix[16] = {};
  ASSERT_TRUE(spec.property("xformOp:transform")->defaultValue.getTupleD(matrix, 16));
  // The four rows are flattened one after another, so the last row (4, 5, 6, 1) fills indices 12
  // to 15 and index 13 is its 5.
  EXPECT_EQ(matrix[13], 5.0);
  std::vector<float> points;
  ASSERT_TRUE(spec.property("points")->defaultValue.getFloatArray(points, 3));
  // Three points of three components each.
  EXPECT_EQ(points.size(), 9u);
  EXPECT_EQ(spec.property("points")->typeName, "point3f[]");
  EXPECT_EQ(spec.property("primvars:displayColor")->metadata.find("interpolation")->text, "constant");
  // The ".connect" suffix is not part of the property name; what it names becomes a target. The
  // later reorder statement adds no second one.
  ASSERT_EQ(spec.property("inputs:diffuseColor")->targets.size(), 1u);
  EXPECT_EQ(spec.property("inputs:diffuseColor")->targets[0], "/World/Tex.outputs:rgb");
  // Two samples, so the trailing comma does not count as a third.
  EXPECT_EQ(spec.property("radius")->sampleTimes.size(), 2u);
  EXPECT_TRUE(spec.property("material:binding")->relationship);
  ASSERT_EQ(spec.property("material:binding")->targets.size(), 1u);  // a reordering changes no target
  EXPECT_EQ(spec.property("doc")->defaultValue.text, "two\nlines");
  EXPECT_EQ(spec.property("file")->defaultValue.text, "odd@name.png");
  EXPECT_EQ(spec.property("inputs:file")->metadata.find("colorSpace")->text, "raw");
  // None has a kind of its own, so a blocked value can be told from one that was never written.
  EXPECT_EQ(spec.property("blocked")->defaultValue.kind, ValueKind::Blocked);
  ASSERT_EQ(spec.variantSets.size(), 1u);
  ASSERT_EQ(spec.variantSets[0].variants.size(), 2u);
  // Variants keep their written order, so 1 is "blue". The entry is an index into layer.prims,
  // where the variant has a spec with children like any prim.
  const UsdPrimSpec& blue = layer.prims[spec.variantSets[0].variants[1]];
  EXPECT_EQ(blue.name, "blue");
  ASSERT_EQ(blue.children.size(), 1u);
  EXPECT_EQ(layer.prims[blue.children[0]].typeName, "Sphere");
  EXPECT_GE(layer.findPrim("/World/Child"), 0);
}

TEST(UsdaLayer, FailuresNameTheLayerLineAndColumn) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"#usda 1.0\ndef Xform \"A\" {\n", "USD layer t.usda: line 3, column 1: unclosed '{' at the end of the layer"},
      {"#usda 1.0\ndef \"A\" { float x = (1, 2 }\n", "USD layer t.usda: line 2, column 27: expected ',' or ')'"},
      {"hello", "USD layer t.usda: line 1, column 1: not a text USD layer (no \"#usda\" header)"},
      {"#usda 1.0\ndef \"A\" { string s = \"open\n}", "USD layer t.usda: line 2, column 27: line end inside a string"},
      {"#usda 1.0\nthing \"A\" {}", "USD layer t.usda: line 2, column 6: expected def, over or class, found 'thing'"},
      {"#usda 1.0\ndef \"A\" { float x = 1e }", "USD layer t.usda: line 2, column 23: malformed number '1e'"},
  };
  for (const Case& c : cases) {
    UsdLayer layer;
    std::string error;
    EXPECT_FALSE(parse(c.text, layer, error)) << c.text;
    // The whole message is compared, so any change of wording or position has to be made here too.
    EXPECT_EQ(error, c.reason) << c.text;
  }
}

TEST(UsdaLayer, DeepNestingFailsWithoutRecursion) {
  std::string prims = "#usda 1.0\n";
  // Braces are balanced, so depth is the only thing wrong with this text. A reader that called
  // itself for each level could run out of stack here.
  for (int i = 0; i < 10000; ++i) prims += "def \"P\" {\n";
  for (int i = 0; i < 10000; ++i) prims += "}\n";
  UsdLayer layer;
  std::string error;
  EXPECT_FALSE(parse(prims, layer, error));
  EXPECT_NE(error.find("prims nest deeper than 256"), std::string::npos) << error;

  // These brackets are never closed, so the depth limit must stop the reader before it can notice
  // the missing ends.
  std::string values = "#usda 1.0\ndef \"P\" { float x = ";
  for (int i = 0; i < 10000; ++i) values += "[";
  UsdLayer second;
  EXPECT_FALSE(parse(values, second, error));
  EXPECT_NE(error.find("values nest deeper than 32"), std::string::npos) << error;

  std::string fine = "#usda 1.0\n";
  // Exactly 256 levels still parse, so the limit itself is allowed and the 257th level is the
  // first to fail.
  for (int i = 0; i < 256; ++i) fine += "def \"P\" {\n";
  for (int i = 0; i < 256; ++i) fine += "}\n";
  UsdLayer third;
  EXPECT_TRUE(parse(fine, third, error)) << error;
}

}  // namespace
}  // namespace orvo::usd
