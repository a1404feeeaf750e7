// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The crate reader on the USD working group's crate files: the same specs as their text form,
// and every cut or flipped copy refused with the layer's message or read soundly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "usd/usdlayer.h"
#include "usd/usdstage.h"

namespace orvo::usd {
namespace {

// Reads whole files into memory and passes the bytes to the reader, either as one layer through
// readUsdcLayer or as a composed stage through UsdStage::openFromMemory. One test composes a crate
// file and its text twin and compares the results, the other damages copies of a crate file and
// inspects the errors. Files are found below KV_SOURCE_DIR, or below the current folder when that
// is unset. A file that cannot be opened yields an empty vector, so the tests assert that the
// crate bytes are not empty before relying on them.
std::vector<uint8_t> fixture(const char* p_name) {
  const char* root = std::getenv("KV_SOURCE_DIR");
  const std::string path = std::string(root ? root : ".") + "/tests/data/import/usd/" + p_name;
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Joins path and type name in traversal order, so comparing two lists catches a difference in
// names, types or order at once.
std::vector<std::string> traversal(const UsdStage& p_stage) {
  std::vector<std::string> out;
  for (uint32_t prim : p_stage.traverse()) out.push_back(p_stage.prim(prim).path + " " + p_stage.prim(prim).typeName);
  return out;
}

TEST(UsdcLayer, CrateAndTextFormsComposeAlike) {
  const std::vector<uint8_t> crate = fixture("TextureTransformTest.usdc"), text = fixture("TextureTransformTest.usda");
  ASSERT_FALSE(crate.empty());
  std::string error;
  std::unique_ptr<UsdStage> a = UsdStage::openFromMemory(crate.data(), crate.size(), "c", error);
  ASSERT_TRUE(a) << error;
  std::unique_ptr<UsdStage> b = UsdStage::openFromMemory(text.data(), text.size(), "t", error);
  ASSERT_TRUE(b) << error;
  EXPECT_EQ(traversal(*a), traversal(*b));
  EXPECT_EQ(a->metersPerUnit(), 0.01);
  // Values of the same attribute agree: points, indices, a transform and a connection.
  const int64_t mesh = a->findPrim("/TextureTransformTest/Offset_U");
  // A prim that is not found gives a negative index, which has to be caught before the cast to
  // uint32_t turns it into a huge one.
  ASSERT_GE(mesh, 0);
  for (const char* name : {"points", "faceVertexIndices", "primvars:st", "xformOp:transform", "doubleSided"}) {
    const UsdValue* x = a->prim(uint32_t(mesh)).value(name);
    const UsdValue* y = b->prim(uint32_t(b->findPrim("/TextureTransformTest/Offset_U"))).value(name);
    // An attribute absent from both stages is passed over, but one present in only one of them
    // fails the assertion below.
    if (!x && !y) continue;
    ASSERT_TRUE(x && y) << name;
    EXPECT_EQ(x->numbers, y->numbers) << name;
  }
  const UsdProperty* binding = a->prim(uint32_t(mesh)).property("material:binding");
  ASSERT_TRUE(binding && !binding->targets.empty());
  EXPECT_EQ(binding->targets, b->prim(uint32_t(b->findPrim("/TextureTransformTest/Offset_U"))).property("material:binding")->targets);
}

TEST(UsdcLayer, CutAndFlippedFilesFailWithTheLayerMessage) {
  const std::vector<uint8_t> crate = fixture("AlphaBlendModeTest.usdc");
  ASSERT_FALSE(crate.empty());
  // The fixed seed makes the same bits flip on each run, so a failure can be repeated.
  std::mt19937 random(95);
  // The first cut is at 0, an empty input, then 97, 194 and so on.
  for (size_t cut = 0; cut < crate.size(); cut += 97) {
    UsdLayer layer;
    layer.displayName = "cut";
    std::string error;
    // A cut copy may still read successfully. The test asks only that a failure carries the
    // 15-character prefix with the layer's display name.
    if (!readUsdcLayer(crate.data(), cut, layer, error)) {
      EXPECT_EQ(error.compare(0, 15, "USD layer cut: "), 0) << error;
    }
  }
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> flipped = crate;
    // Flips one to five single bits: round 0 flips one, round 4 flips five.
    for (int k = 0; k < 1 + round % 5; ++k) flipped[random() % flipped.size()] ^= uint8_t(1u << (random() % 8));
    std::string error;
    std::unique_ptr<UsdStage> stage = UsdStage::openFromMemory(flipped.data(), flipped.size(), "flip", error);
    if (!stage) {
      EXPECT_EQ(error.compare(0, 10, "USD layer "), 0) << error;
    }
  }
  UsdLayer old;
  std::vector<uint8_t> version = crate;
  // Byte 9 holds the middle number of the crate version, so a 3 there is reported as 0.3.
  version[9] = 3;
  std::string error;
  EXPECT_FALSE(readUsdcLayer(version.data(), version.size(), old, error));
  EXPECT_NE(error.find("crate version 0.3."), std::string::npos) << error;
}

}  // namespace
}  // namespace orvo::usd
