// SparseData_t<W, H>: which tiles of a W x H grid over the UV square hold data.
//
// Full coverage is {full 1, partial 0, fill 1, rectangle 0,0,1,1}; empty coverage is {full 0,
// partial 0, fill 0, rectangle all 0}; anything between is partial, with the UV rectangle
// around the present tiles and the fraction of tiles present. The hash is a validity key that
// owners set; the coverage operations here leave it alone.
#pragma once

#include <cstdint>
#include <cstring>

namespace orvo {

template <int W, int H>
struct SparseData_t {
  static constexpr int kTiles = W * H;

  uint64_t full = 1;      // 1 = every tile
  uint8_t partial = 0;    // 1 = some tiles, as the tile bytes say
  float fill = 1.0f;      // fraction of tiles present
  uint64_t hash = 0;
  float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // min u, min v, max u, max v
  uint8_t tiles[kTiles];  // 1 = present, row by row (v rows of u tiles)

  SparseData_t() { setFull(); }

  static SparseData_t fullCoverage() { return SparseData_t(); }
  static SparseData_t emptyCoverage() {
    SparseData_t empty;
    empty.setEmpty();
    return empty;
  }

  void setFull() {
    full = 1;
    partial = 0;
    fill = 1.0f;
    rect[0] = rect[1] = 0.0f;
    rect[2] = rect[3] = 1.0f;
    std::memset(tiles, 1, sizeof(tiles));
  }
  void setEmpty() {
    full = 0;
    partial = 0;
    fill = 0.0f;
    rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
    std::memset(tiles, 0, sizeof(tiles));
  }
  bool isFull() const { return full != 0; }
  bool isEmpty() const { return full == 0 && partial == 0; }
  bool isPartial() const { return full == 0 && partial != 0; }
  bool tilePresent(int p_index) const { return full != 0 || (partial != 0 && tiles[p_index] != 0); }

  // Sets the tiles from one byte each (non-zero = present) and derives the rest: all present
  // is full, none is empty, else partial with its rectangle and fill fraction.
  void setTiles(const uint8_t* p_present) {
    int count = 0;
    int minU = W, minV = H, maxU = -1, maxV = -1;
    for (int v = 0; v < H; ++v) {
      for (int u = 0; u < W; ++u) {
        const bool present = p_present[v * W + u] != 0;
        tiles[v * W + u] = present ? 1 : 0;
        if (!present) continue;
        ++count;
        if (u < minU) minU = u;
        if (v < minV) minV = v;
        if (u > maxU) maxU = u;
        if (v > maxV) maxV = v;
      }
    }
    if (count == kTiles) return setFull();
    if (count == 0) return setEmpty();
    full = 0;
    partial = 1;
    fill = float(count) / float(kTiles);
    rect[0] = float(minU) / W;
    rect[1] = float(minV) / H;
    rect[2] = float(maxU + 1) / W;
    rect[3] = float(maxV + 1) / H;
  }

  // The tiles present in both; full with full gives full, anything with empty gives empty.
  // The result's hash joins both hashes, so that it changes whenever either side does.
  SparseData_t intersect(const SparseData_t& p_other) const {
    SparseData_t result = *this;
    if (isFull()) {
      result = p_other;
    } else if (!p_other.isFull()) {
      uint8_t both[kTiles];
      for (int i = 0; i < kTiles; ++i) both[i] = tilePresent(i) && p_other.tilePresent(i) ? 1 : 0;
      result.setTiles(both);
    }
    result.hash = (hash * 0x100000001b3ull) ^ p_other.hash;
    return result;
  }
};

using LayerCoverage = SparseData_t<16, 16>;

}  // namespace orvo
