// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "mesh/uvseamsmap.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace orvo {

// Fills the grid row by row with each texel's own coordinates, an identity map: at width 4, entry
// 6 holds (2, 1). With the pairs cleared, propagate() then changes nothing.
void UVSeamsMap::reset(uint32_t p_width, uint32_t p_height) {
  width = p_width;
  height = p_height;
  grid.resize(size_t(p_width) * p_height);
  for (uint32_t y = 0; y < p_height; ++y)
    for (uint32_t x = 0; x < p_width; ++x) grid[size_t(y) * p_width + x] = {int32_t(x), int32_t(y)};
  pairs.clear();
}

namespace {

// Closes the file on every return path of read(); unique_ptr skips the deleter for null, so a
// failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* p_file) const { std::fclose(p_file); }
};

// Assembles the value low byte first whatever the host's byte order: bytes 01 02 00 00 give 513. A
// short read leaves r_value untouched.
bool readU32(std::FILE* p_file, uint32_t& r_value) {
  uint8_t bytes[4];
  if (std::fread(bytes, 1, 4, p_file) != 4) return false;
  r_value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return true;
}

}  // namespace

bool UVSeamsMap::read(const std::string& p_path, std::string& r_error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(p_path.c_str(), "rb"));
  if (!file) {
    r_error = "cannot open '" + p_path + "'";
    return false;
  }
  std::fseek(file.get(), 0, SEEK_END);
  const long size = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  uint32_t w = 0, h = 0;
  // A failed ftell gives -1 and so ends here too.
  if (size < 8 || !readU32(file.get(), w) || !readU32(file.get(), h)) {
    r_error = "'" + p_path + "' is too short for a seam map";
    return false;
  }
  // The grid's entries must be in the file before anything is allocated for them.
  const uint64_t gridBytes = uint64_t(w) * h * 8;
  if (w == 0 || h == 0 || gridBytes + 12 > uint64_t(size)) {
    r_error = "'" + p_path + "' holds no seam grid of " + std::to_string(w) + "x" + std::to_string(h);
    return false;
  }
  std::vector<Texel> newGrid(size_t(w) * h);
  for (Texel& texel : newGrid) {
    uint32_t x = 0, y = 0;
    if (!readU32(file.get(), x) || !readU32(file.get(), y)) {
      r_error = "'" + p_path + "' ends inside the seam grid";
      return false;
    }
    texel = {int32_t(x), int32_t(y)};
  }
  uint32_t count = 0;
  // The 12 bytes are width, height and this count. A 2x1 grid takes 16 bytes, so a 44-byte file
  // has room for 2 pairs.
  if (!readU32(file.get(), count) || uint64_t(count) * 8 > uint64_t(size) - gridBytes - 12) {
    r_error = "'" + p_path + "' ends inside the seam pairs";
    return false;
  }
  std::vector<Pair> newPairs(count);
  for (Pair& pair : newPairs) {
    if (!readU32(file.get(), pair.from) || !readU32(file.get(), pair.to)) {
      r_error = "'" + p_path + "' ends inside the seam pairs";
      return false;
    }
  }
  // Members change only once everything has been read, so a failed read keeps the previous map.
  width = w;
  height = h;
  grid = std::move(newGrid);
  pairs = std::move(newPairs);
  return true;
}

// Works in place and in pair order: 1->2 followed by 2->3 carries a value on to 3 in one call, the
// reverse order only to 2.
void UVSeamsMap::propagate(uint8_t* r_source, size_t p_count) const {
  for (const Pair& pair : pairs) {
    // read() stores pair indices unchecked, so they are bounded here.
    if (pair.from >= p_count || pair.to >= p_count) continue;
    const uint8_t value = r_source[pair.from];
    // Values only rise: 200 replaces 90 but leaves 250.
    if (value != 0 && r_source[pair.to] < value) r_source[pair.to] = value;
  }
}

}  // namespace orvo
