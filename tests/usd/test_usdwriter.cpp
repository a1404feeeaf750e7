// The writing side: text layers read back by our text reader, packages by our archive reader,
// and failed file writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "usd/usdlayer.h"
#include "usd/usdwriter.h"
#include "usd/usdzarchive.h"

namespace orvo::usd {
namespace {

// A parse failure is recorded with EXPECT_TRUE and not ASSERT_TRUE, since gtest's fatal assertions
// need a function that returns void. The caller still gets the layer, however far the reader
// filled it, and the failure prints the reader's error with the whole text.
UsdLayer readBack(const std::string& p_text) {
  UsdLayer layer;
  layer.displayName = "w.usda";
  std::string error;
  EXPECT_TRUE(readUsdaLayer(p_text.data(), p_text.size(), layer, error)) << error << "\n" << p_text;
  return layer;
}

// Writes the layer as crate bytes and reads them back into p_back.
::testing::AssertionResult crateRoundTrip(const UsdLayer& p_layer, UsdLayer& p_back) {
  const std::string bytes = writeUsdcBytes(p_layer);
  std::string error;
  // The outcome goes back as an AssertionResult, so the caller's ASSERT_TRUE can stop the test and
  // still print the reader's error.
  if (readUsdcLayer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p_back, error))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << error;
}

// Builds the layer that expectSampleLayer() checks field by field, so the two change together: a
// property added here also moves the count of 9 there. The values are hard to carry: quotes, line
// breaks, a backslash, two-byte UTF-8, numbers that need exponents and the largest 32-bit int.
UsdLayer sampleLayer() {
  UsdLayer layer;
  layer.metadata.kind = ValueKind::Dictionary;
  layer.metadata.set("defaultPrim", UsdValue::makeText(ValueKind::Token, "World"));
  layer.metadata.set("documentation", UsdValue::makeText(ValueKind::String, "line \"one\"\nline\\two \xC3\xA9"));
  layer.metadata.set("metersPerUnit", UsdValue::makeNumber(0.01));
  const uint32_t world = addUsdPrim(layer, 0, "World", "Xform");
  const uint32_t mesh = addUsdPrim(layer, world, "M", "Mesh");
  // m refers into layer.prims, so it is taken after both prims have been added.
  UsdPrimSpec& m = layer.prims[mesh];
  addUsdApiSchema(m, "MaterialBindingAPI");
  // Adding the schema a second time must change nothing: the check expects a single entry.
  addUsdApiSchema(m, "MaterialBindingAPI");
  double matrix[16];
  // The 1e-9 shows whether the matrix keeps double precision: entry 15 is 7.500000001, which a
  // float would round to 7.5.
  for (int i = 0; i < 16; ++i) matrix[i] = i * 0.5 + 1e-9;
  setUsdAttribute(m, "xformOp:transform", "matrix4d", usdTuple(matrix, 16));
  setUsdAttribute(m, "points", "point3f[]", usdNumberArray({0, 1, 2, 0.1, -1e-7, 3e8}, 3));
  // The last index shows that ints do not pass through floats, where 2147483647 would become
  // 2147483648.
  setUsdAttribute(m, "faceVertexIndices", "int[]", usdNumberArray({0, 1, 2147483647}, 1));
  // The returned reference is used up before the next property is added, so nothing relies on it
  // outliving a change to the property list.
  UsdPropertySpec& st = setUsdAttribute(m, "primvars:st", "texCoord2f[]", usdNumberArray({0.25, 0.75}, 2));
  st.metadata.kind = ValueKind::Dictionary;
  st.metadata.set("interpolation", UsdValue::makeText(ValueKind::Token, "faceVarying"));
  setUsdAttribute(m, "label", "string", UsdValue::makeText(ValueKind::String, "a \"q\"\n\tb"), true);
  // The two trailing flags are custom and then uniform; label above sets just the first.
  setUsdAttribute(m, "flag", "bool", UsdValue::makeBool(true), true, true);
  setUsdAttribute(m, "tex", "asset", UsdValue::makeText(ValueKind::Asset, "./Resources/a b.png"));
  setUsdRelationship(m, "material:binding", "/World/Materials/Mat_1");
  UsdPropertySpec& input = setUsdAttribute(m, "inputs:c", "color3f", UsdValue());
  // This attribute has an empty value and carries a connection instead. The prim named here is not
  // in the layer, nor is the material bound above: targets are kept as paths and need not resolve.
  input.targets = {"/World/Materials/Mat_1/Shader.outputs:rgb"};
  return layer;
}

// What both forms must give back of sampleLayer(); the doc text's field is named by the form.
void expectSampleLayer(const UsdLayer& back, const char* p_docField) {
  double matrix[16];
  // Repeats the formula in sampleLayer(); a change to one needs the same change in the other.
  for (int i = 0; i < 16; ++i) matrix[i] = i * 0.5 + 1e-9;
  EXPECT_EQ(back.defaultPrim(), "World");
  std::string doc;
  // A failed ASSERT in here leaves this helper and not the test that called it. Both tests make
  // the call their last statement, so nothing runs on after it.
  ASSERT_NE(back.metadata.find(p_docField), nullptr);
  back.metadata.find(p_docField)->getText(doc);
  EXPECT_EQ(doc, "line \"one\"\nline\\two \xC3\xA9");
  double metres = 0;
  ASSERT_TRUE(back.metadata.find("metersPerUnit") && back.metadata.find("metersPerUnit")->getDouble(metres));
  EXPECT_DOUBLE_EQ(metres, 0.01);
  // findPrim() answers with a signed index, negative when the path is missing, so the check has to
  // come before the cast to size_t.
  const int64_t at = back.findPrim("/World/M");
  ASSERT_GE(at, 0);
  const UsdPrimSpec& b = back.prims[size_t(at)];
  EXPECT_EQ(b.typeName, "Mesh");
  std::vector<std::string> schemas;
  ASSERT_NE(b.metadata.find("apiSchemas"), nullptr);
  // Text gives the list, the crate its list op's items.
  const UsdValue& listed = *b.metadata.find("apiSchemas");
  if (!listed.getTextArray(schemas))
    for (const UsdValue& item : listed.items) schemas.push_back(item.text);
  EXPECT_EQ(schemas, std::vector<std::string>{"MaterialBindingAPI"});
  std::vector<float> values;
  double read[16];
  ASSERT_TRUE(b.property("xformOp:transform")->defaultValue.getTupleD(read, 16));
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(read[i], matrix[i]);
  ASSERT_TRUE(b.property("points")->defaultValue.getFloatArray(values, 3));
  // The floats are compared exactly, so each form must carry enough digits to give 0.1f and -1e-7f
  // back unchanged.
  EXPECT_EQ(values, (std::vector<float>{0, 1, 2, 0.1f, -1e-7f, 3e8f}));
  std::vector<int64_t> ints;
  ASSERT_TRUE(b.property("faceVertexIndices")->defaultValue.getIntArray(ints));
  EXPECT_EQ(ints, (std::vector<int64_t>{0, 1, 2147483647}));
  std::string text;
  ASSERT_TRUE(b.property("label")->defaultValue.getText(text));
  EXPECT_EQ(text, "a \"q\"\n\tb");
  EXPECT_TRUE(b.property("label")->custom);
  EXPECT_TRUE(b.property("flag")->uniform);
  ASSERT_TRUE(b.property("tex")->defaultValue.getText(text));
  EXPECT_EQ(text, "./Resources/a b.png");
  EXPECT_EQ(b.property("primvars:st")->metadata.find("interpolation")->text, "faceVarying");
  EXPECT_TRUE(b.property("material:binding")->relationship);
  EXPECT_EQ(b.property("material:binding")->targets, std::vector<std::string>{"/World/Materials/Mat_1"});
  EXPECT_EQ(b.property("inputs:c")->targets, std::vector<std::string>{"/World/Materials/Mat_1/Shader.outputs:rgb"});
  // The nine properties were each looked up by name above, so the count rules out extra ones.
  EXPECT_EQ(b.properties.size(), 9u);
}

TEST(UsdaWriter, TextReadsBackWithMetadataValuesAndArcs) {
  // Text writes the documentation as the layer's "doc" field.
  expectSampleLayer(readBack(writeUsdaText(sampleLayer())), "doc");
}

TEST(UsdcWriter, CrateReadsBackWithMetadataValuesAndArcs) {
  // The bytes are kept here, where crateRoundTrip() would hide them, because the format and
  // version are checked before reading.
  const std::string bytes = writeUsdcBytes(sampleLayer());
  ASSERT_EQ(detectUsdLayerFormat(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), UsdLayerFormat::Crate);
  // The file starts with the eight characters PXR-USDC, then the version bytes: major at index 8,
  // minor at index 9.
  EXPECT_EQ(bytes[9], 8);  // version 0.8
  UsdLayer back;
  back.displayName = "w.usdc";
  std::string error;
  ASSERT_TRUE(readUsdcLayer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), back, error)) << error;
  expectSampleLayer(back, "documentation");
}

TEST(UsdcWriter, LargeArraysAndManySpecsReadBack) {
  // Enough specs and values for every integer code width of the packed index lists.
  UsdLayer layer;
  const uint32_t world = addUsdPrim(layer, 0, "World", "Xform");
  std::vector<double> indices;
  // Neighbours differ by 7919 or, where the modulus wraps, by 7919 - 100003 = -92084, so the steps
  // between values need 16 and 32 bits. The largest product, 69999 * 7919 = 554322081, still fits
  // an int.
  for (int i = 0; i < 70000; ++i) indices.push_back((i * 7919) % 100003 - 50000);
  for (int k = 0; k < 300; ++k) {
    std::string name = "M";
    name += std::to_string(k);
    const uint32_t m = addUsdPrim(layer, world, name, "Mesh");
    // The prim is reached by index each time, since adding prims can move the elements. The values
    // run from -7 at k = 0 to 299 * 1000 - 7 = 298993, the number checked at the end.
    setUsdAttribute(layer.prims[m], "n", "int", UsdValue::makeNumber(k * 1000 - 7));
  }
  setUsdAttribute(layer.prims[world], "big", "int[]", usdNumberArray(indices, 1));
  // An array with no elements must not keep the rest of the crate from being read.
  setUsdAttribute(layer.prims[world], "empty", "point3f[]", usdNumberArray({}, 3));
  UsdLayer back;
  ASSERT_TRUE(crateRoundTrip(layer, back));
  const int64_t w = back.findPrim("/World");
  ASSERT_GE(w, 0);
  std::vector<int64_t> got;
  ASSERT_TRUE(back.prims[size_t(w)].property("big")->defaultValue.getIntArray(got));
  ASSERT_EQ(got.size(), indices.size());
  // ASSERT stops at the first wrong value, which keeps a shifted list from printing up to 70000
  // failures.
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(double(got[i]), indices[i]) << i;
  EXPECT_EQ(back.prims[size_t(w)].children.size(), 300u);
  const int64_t last = back.findPrim("/World/M299");
  ASSERT_GE(last, 0);
  int64_t n = 0;
  ASSERT_TRUE(back.prims[size_t(last)].property("n")->defaultValue.getInt(n));
  EXPECT_EQ(n, 298993);
}

// Thousands of prims alike (an exported scene of many copies) make index lists so regular that
// they pack far tighter than their widest coding: they still read back.
TEST(UsdcWriter, RegularListsPackedTighterThanTheirWidestCodingReadBack) {
  UsdLayer layer;
  const uint32_t world = addUsdPrim(layer, 0, "World", "Xform");
  for (int k = 0; k < 3000; ++k) {
    std::string name = "M";
    name += std::to_string(k);
    const uint32_t m = addUsdPrim(layer, world, name, "Mesh");
    // Name, type and value are the same for each prim, unlike the changing values of the test
    // above, which keeps the lists regular.
    setUsdAttribute(layer.prims[m], "n", "int", UsdValue::makeNumber(1));
  }
  UsdLayer back;
  ASSERT_TRUE(crateRoundTrip(layer, back));
  const int64_t w = back.findPrim("/World");
  ASSERT_GE(w, 0);
  EXPECT_EQ(back.prims[size_t(w)].children.size(), 3000u);
  EXPECT_GE(back.findPrim("/World/M2999"), 0);
}

// Arrays kept as floats and ints (as the exporter builds them) write the same bytes as arrays of
// doubles, in both forms, and answer the same getters.
TEST(UsdcWriter, FloatAndIntArraysWriteAsDoubleArraysDo) {
  const std::vector<float> points = {0.0f, 1.5f, -2.25f, 0.1f, -1e-7f, 3e8f};
  const std::vector<int32_t> indices = {0, 1, 2147483647, -5};
  // Both layers start from the same sample, so a difference in the output can come from the arrays
  // alone.
  UsdLayer doubles = sampleLayer(), stored = sampleLayer();
  UsdPrimSpec& d = doubles.prims[size_t(doubles.findPrim("/World/M"))];
  UsdPrimSpec& s = stored.prims[size_t(stored.findPrim("/World/M"))];
  // The sample already has points and faceVertexIndices, so these calls replace values. Widening a
  // float to double is exact, which gives both layers the same numbers.
  setUsdAttribute(d, "points", "point3f[]", usdNumberArray(std::vector<double>(points.begin(), points.end()), 3));
  setUsdAttribute(s, "points", "point3f[]", usdFloatArray(points, 3));
  setUsdAttribute(d, "faceVertexIndices", "int[]", usdNumberArray(std::vector<double>(indices.begin(), indices.end()), 1));
  setUsdAttribute(s, "faceVertexIndices", "int[]", usdIntArray(indices));
  // A float array under a double type and an int array under a float type take the slow road.
  setUsdAttribute(d, "wide", "double3[]", usdNumberArray(std::vector<double>(points.begin(), points.end()), 3));
  // Widened, 0.1f is about 0.10000000149, not 0.1. Under a double type the stored floats must be
  // written as that widened number to match the other layer.
  setUsdAttribute(s, "wide", "double3[]", usdFloatArray(points, 3));
  setUsdAttribute(d, "mixed", "float[]", usdNumberArray(std::vector<double>(indices.begin(), indices.end()), 1));
  // As a float, 2147483647 rounds to 2147483648, and both layers have to round alike.
  setUsdAttribute(s, "mixed", "float[]", usdIntArray(indices));
  EXPECT_EQ(writeUsdaText(doubles), writeUsdaText(stored));
  EXPECT_EQ(writeUsdcBytes(doubles), writeUsdcBytes(stored));
  std::vector<float> floats;
  std::vector<int64_t> ints;
  ASSERT_TRUE(s.property("points")->defaultValue.getFloatArray(floats, 3));
  EXPECT_EQ(floats, points);
  // Six values would divide into pairs, but the array was stored in threes, and a getter asking
  // for another tuple size is refused.
  EXPECT_FALSE(s.property("points")->defaultValue.getFloatArray(floats, 2));
  ASSERT_TRUE(s.property("faceVertexIndices")->defaultValue.getIntArray(ints));
  EXPECT_EQ(ints, std::vector<int64_t>(indices.begin(), indices.end()));
}

TEST(UsdaWriter, DeepHierarchyIsWrittenWithoutRecursion) {
  UsdLayer layer;
  uint32_t parent = 0;
  for (int i = 0; i < 200; ++i) {
    std::string name = "P";
    name += std::to_string(i);
    // Each new prim becomes the parent of the next, which makes one chain 200 levels deep. The 201
    // prims expected below are these and the root at index 0.
    parent = addUsdPrim(layer, parent, name, "Xform");
  }
  const UsdLayer back = readBack(writeUsdaText(layer));
  EXPECT_EQ(back.prims.size(), 201u);
}

TEST(UsdzWriter, EntriesAreStoredAlignedAndInOrder) {
  // The sizes 45, 3 and 1000 are not multiples of 64, so the entries after the first need padding
  // as well. The first needs it too: a zip local header takes 30 bytes plus the name, which would
  // put its data at byte 40.
  std::vector<UsdPackageEntry> entries = {{"scene.usdc", std::string("PXR-USDC") + std::string(37, 'x')},
                                          {"Resources/a.png", std::string(3, 'p')},
                                          {"Resources/long name with spaces.qxsky", std::string(1000, 's')}};
  const std::string zip = buildUsdzArchive(entries);
  UsdzArchive archive;
  std::string reason;
  ASSERT_TRUE(archive.open(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), reason)) << reason;
  ASSERT_EQ(archive.entries().size(), 3u);
  for (size_t i = 0; i < entries.size(); ++i) {
    const UsdzArchive::Entry& entry = archive.entries()[i];
    EXPECT_EQ(entry.name, entries[i].name);
    EXPECT_EQ(entry.offset % 64, 0u) << entry.name;
    // The bytes are compared as they lie in the archive, with no unpacking step, so this also
    // shows that the entries are stored uncompressed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(archive.data(entry)), size_t(entry.size)), entries[i].bytes);
  }
}

TEST(UsdFileWrite, FailureNamesThePathAndKeepsTheOlderFile) {
  // mkdtemp() writes the final name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/usdwriteXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/old.usda";
  std::string error;
  ASSERT_TRUE(writeUsdFileBytes(path, "old", 3, error)) << error;
  // A folder as target and a folder that does not exist.
  EXPECT_FALSE(writeUsdFileBytes(folder, "new", 3, error));
  // rfind() from position 0 tests for a prefix: the message must begin with the path, and the
  // reason follows the colon.
  EXPECT_EQ(error.rfind(std::string("cannot write ") + folder + ": ", 0), 0u) << error;
  EXPECT_FALSE(writeUsdFileBytes(std::string(folder) + "/none/x.usda", "new", 3, error));
  EXPECT_NE(error.find("/none/x.usda: "), std::string::npos) << error;
  // The folder given as a target above holds this file, so the failed write must have left the
  // folder's contents alone.
  std::ifstream in(path);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old");
  // The file goes first because rmdir() removes empty folders only.
  std::remove(path.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace orvo::usd
