// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The random streams of film grain and dirt: what the post-processing renderer draws from a
// post effect's grain seed so that one seed reproduces one picture on every machine.
//
// Two generators, both fixed in their arithmetic (no standard-library distributions, whose
// results differ between library versions):
// - Mt19937: the standard 32-bit Mersenne twister, for the order of the 128 dirt sprites; its
//   draws are reduced to a range by rejection, as shuffleDirtSprites says.
// - GrainLcg: a 32-bit linear congruential generator (multiplier 214013, increment 2531011);
//   a unit draw is the top 16 bits of the new state over 65536, a 64-bit draw puts the top 16
//   bits of four consecutive states one after the other.
//
// One frame's draws from the grain stream, in this order: the dirt count (only with grain on),
// the grain transform, five per dirt particle (filmGrainFrame).
#pragma once

#include <cstdint>

namespace orvo {

struct PostEffectSettings;

class Mt19937 {
 public:
  explicit Mt19937(uint32_t p_seed);
  uint32_t next();

 private:
  uint32_t m_state[624];
  uint32_t m_index = 624;
};

class GrainLcg {
 public:
  explicit GrainLcg(uint32_t p_seed) : state(p_seed) {}
  // Advances the state and returns it.
  uint32_t step() { return state = state * 214013u + 2531011u; }
  // (state >> 16) / 65536 of the next state: [0, 1).
  float unit() { return float(step() >> 16) / 65536.0f; }
  // Four states s1..s4: ((s1 & 0xFFFF0000) | (s2 >> 16)) << 32 | (s3 & 0xFFFF0000) | (s4 >> 16).
  uint64_t draw64();

  uint32_t state;
};

// Shuffles the table with 32-bit draws of the generator (next()): for k = 1..127 a draw v is
// taken again while floor(v / (k + 1)) >= floor(M / (k + 1)) with M = 2^32 - 1 (unless M mod
// (k + 1) is k, when every draw is taken), then entries k and v mod (k + 1) swap.
template <class Generator>
void shuffleTable(Generator& r_generator, uint32_t (&r_table)[128]) {
  constexpr uint32_t kMax = 0xFFFFFFFFu;
  for (uint32_t k = 1; k < 128; ++k) {
    const uint32_t range = k + 1;
    uint32_t v = r_generator.next();
    if (kMax % range != k)
      while (v / range >= kMax / range) v = r_generator.next();
    const uint32_t j = v % range;
    if (j != k) {
      const uint32_t swapped = r_table[k];
      r_table[k] = r_table[j];
      r_table[j] = swapped;
    }
  }
}

// The numbers 0..127 shuffled by shuffleTable with Mt19937 seeded with p_seed: the order of the
// dirt sprites.
void shuffleDirtSprites(uint32_t p_seed, uint32_t (&r_table)[128]);

// The dirt instance buffers hold 88 entries; at most 87 particles are drawn.
constexpr uint32_t kDirtInstanceCapacity = 88;
constexpr int32_t kDirtMaxCount = 87;

// Everything one frame draws from the seed.
struct FilmGrainFrame {
  uint32_t shuffle[128] = {};
  int32_t dirtCount = 0;  // 0 with grain off
  // Column-major: a rotation by a multiple of 90 degrees about z, then a translation.
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint32_t spriteIndices[kDirtInstanceCapacity] = {};
  // Column-major per particle: translate x rotate x scale; element 15 holds the opacity.
  float quadTransforms[kDirtInstanceCapacity][16] = {};
};

// The dirt count from a 64-bit draw: truncate(density) + R mod (2f + 1) - f with
// f = truncate(density x 0.75), at least 0 and at most 87.
int32_t dirtParticleCount(float p_density, uint64_t p_draw);

// The shuffle, the count, the grain transform and the particles of one frame of p_effect.
void filmGrainFrame(const PostEffectSettings& p_effect, FilmGrainFrame& r_frame);

}  // namespace orvo
