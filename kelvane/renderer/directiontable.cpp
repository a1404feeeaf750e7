/*
 * Builds the table greedily: each new direction is the one of ten random candidates whose nearest
 * already placed direction is farthest away in angle. Both streams advance once per candidate
 * whether or not it is kept, so cutting a comparison short never shifts the later draws.
 */
#include "renderer/directiontable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace orvo {

namespace {

// x <- 214013 x + 2531011 (mod 2^32); a draw is the top 16 bits over 65536.
struct Stream {
  uint32_t state;
  float draw() {
    // From state 0 the new state is 2531011 and the draw 38 / 65536, about 0.00058; the result
    // lies in [0, 1).
    state = state * 214013u + 2531011u;
    return float(state >> 16) / 65536.0f;
  }
};

void computeTable(std::array<float, kBakeDirectionCount * 4>& r_table) {
  r_table.fill(0.0f);
  r_table[1] = 1.0f;
  Stream azimuth{0}, elevation{123456};
  for (unsigned i = 1; i < kBakeDirectionCount; ++i) {
    float best = std::numeric_limits<float>::infinity();
    float chosen[3] = {0, 1, 0};
    for (int batch = 0; batch < 2; ++batch) {
      for (int k = 0; k < 5; ++k) {
        const float cosTheta = 0.05f + 0.95f * elevation.draw();
        const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
        const float phi = 2.0f * 3.14159265358979f * azimuth.draw();
        const float candidate[3] = {std::cos(phi) * sinTheta, cosTheta, std::sin(phi) * sinTheta};
        float largest = -std::numeric_limits<float>::infinity();
        // The largest cosine belongs to the nearest placed direction. Once it reaches best the
        // candidate cannot win, so the scan stops; on a tie the earlier candidate stays.
        for (unsigned j = 0; j < i && largest < best; ++j) {
          const float* d = &r_table[j * 4];
          largest = std::max(largest, candidate[0] * d[0] + candidate[1] * d[1] + candidate[2] * d[2]);
        }
        if (largest < best) {
          best = largest;
          chosen[0] = candidate[0];
          chosen[1] = candidate[1];
          chosen[2] = candidate[2];
        }
      }
    }
    r_table[i * 4 + 0] = chosen[0];
    r_table[i * 4 + 1] = chosen[1];
    r_table[i * 4 + 2] = chosen[2];
    r_table[i * 4 + 3] = 0.0f;
  }
}

}  // namespace

const std::array<float, kBakeDirectionCount * 4>& bakeDirectionTable() {
  static std::unique_ptr<std::array<float, kBakeDirectionCount * 4>> table;
  if (!table) {
    table = std::make_unique<std::array<float, kBakeDirectionCount * 4>>();
    computeTable(*table);
  }
  return *table;
}

}  // namespace orvo
