// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The seam map's file: a good file read back, every cut of it refused with the map left as it
// was, counts far beyond the file refused before anything is allocated, and the walk's
// out-of-range pairs skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/uvseamstable.h"

namespace {

// Least significant byte first, whatever the host's byte order: 2 becomes 02 00 00 00.
void put32(std::vector<uint8_t>& r_bytes, uint32_t p_value) {
  for (int i = 0; i < 4; ++i) r_bytes.push_back(uint8_t(p_value >> (8 * i)));
}

// The path comes back even when the file cannot be opened. Mode "wb" truncates, so a name used
// again, as "cut" is for every length, keeps no bytes of the longer or shorter file before it.
std::string writeFile(const std::string& p_name, const std::vector<uint8_t>& p_bytes) {
  const std::string path = (std::filesystem::temp_directory_path() / ("kv_seams_" + p_name)).string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file) {
    if (!p_bytes.empty()) std::fwrite(p_bytes.data(), 1, p_bytes.size(), file);
    std::fclose(file);
  }
  return path;
}

// Sixty bytes: width and height, four x, y pairs, a link count of 2, then the from, to pairs (0,
// 3) and (3, 1). The reading test's expected values depend on this order.
std::vector<uint8_t> goodFile() {
  std::vector<uint8_t> bytes;
  put32(bytes, 2);
  put32(bytes, 2);
  const int32_t grid[8] = {1, 0, 0, 0, 0, 1, -3, 7};
  for (int32_t v : grid) put32(bytes, uint32_t(v));
  put32(bytes, 2);
  put32(bytes, 0);
  put32(bytes, 3);
  put32(bytes, 3);
  put32(bytes, 1);
  return bytes;
}

TEST(UVSeamsMapFile, ReadsAGoodFileAndRefusesEveryCut) {
  const std::vector<uint8_t> good = goodFile();
  orvo::UVSeamsTable map;
  std::string error;
  ASSERT_TRUE(map.read(writeFile("good", good), error)) << error;
  EXPECT_EQ(map.width(), 2u);
  EXPECT_EQ(map.height(), 2u);
  ASSERT_EQ(map.table().size(), 4u);
  EXPECT_EQ(map.table()[0].x, 1u);
  // Table entries compare as unsigned, so the stored -3 is expected as 4294967293.
  EXPECT_EQ(map.table()[3].x, uint32_t(-3));
  EXPECT_EQ(map.table()[3].y, 7u);
  ASSERT_EQ(map.linkCount(), 2u);
  EXPECT_EQ(map.links()[1].from, 3u);
  EXPECT_EQ(map.links()[1].to, 1u);
  // Lengths 0 to 59 end inside every field in turn; the full 60 bytes are left out because they
  // would load.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    // Each cut starts from a loaded copy, so the sizes 2 and 4 checked below show that a failed
    // read changed neither list.
    orvo::UVSeamsTable kept = map;
    const std::vector<uint8_t> part(good.begin(), good.begin() + long(cut));
    EXPECT_FALSE(kept.read(writeFile("cut", part), error)) << cut;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(kept.linkCount(), 2u) << cut;
    EXPECT_EQ(kept.table().size(), 4u) << cut;
  }
  EXPECT_FALSE(map.read("/nonexistent/kv_seams", error));
}

TEST(UVSeamsMapFile, RefusesCountsBeyondTheFile) {
  orvo::UVSeamsTable map;
  std::string error;
  std::vector<uint8_t> huge;
  // The product of these two sizes wraps to 1 in 32 bits, so a check made in that width would take
  // the grid for a single cell.
  put32(huge, 0xFFFFFFFFu);
  put32(huge, 0xFFFFFFFFu);
  put32(huge, 0);
  EXPECT_FALSE(map.read(writeFile("huge", huge), error));
  std::vector<uint8_t> zero;
  // A width of 0 needs no grid bytes, so these 12 bytes are long enough and the zero itself must
  // be the reason for refusal.
  put32(zero, 0);
  put32(zero, 5);
  put32(zero, 0);
  EXPECT_FALSE(map.read(writeFile("zero", zero), error));
  std::vector<uint8_t> manyPairs = goodFile();
  // Keeps the two sizes and the 32 grid bytes and drops the real link count, so the next four
  // bytes are read as the count.
  manyPairs.resize(8 + 32);
  put32(manyPairs, 0x7FFFFFFFu);
  EXPECT_FALSE(map.read(writeFile("pairs", manyPairs), error));
  EXPECT_TRUE(map.empty());
}

TEST(UVSeamsMapWalk, CarriesValuesInOrderAndSkipsPairsOutside) {
  orvo::UVSeamsTable map;
  map.resize(2, 2);
  map.resetIdentity();
  // Walked in reverse, 1 to 2 would carry the old 10 instead of 200. Index 9 is outside the four
  // bytes, once as source and once as target.
  map.links() = {{0, 1}, {1, 2}, {3, 0}, {9, 0}, {0, 9}};
  uint8_t source[4] = {200, 10, 50, 0};
  map.propagate(source, 4);
  EXPECT_EQ(source[1], 200);
  EXPECT_EQ(source[2], 200);  // the chain carries the value on, in order
  EXPECT_EQ(source[0], 200);  // a 0 source carries nothing
}

}  // namespace
