// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/filmgrainrandom.h"

#include <cmath>
#include <cstring>

#include "render/posteffect.h"

namespace orvo {

// Turns a grain seed and the effect's settings into the sprite order, dirt count and matrices of
// one frame. filmGrainFrame seeds two independent generators with the same value: the twister only
// orders the sprite table, the linear one supplies the numbers for the count, the grain transform
// and the particles. Every draw advances its generator, so adding, dropping or reordering one
// changes whatever is drawn after it. Both generators are local to a call, so no state carries
// over between frames.
Mt19937::Mt19937(uint32_t p_seed) {
  m_state[0] = p_seed;
  for (uint32_t i = 1; i < 624; ++i) m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + i;
}

uint32_t Mt19937::next() {
  // The index starts at 624, so the first call already renews the state. The renewal runs in place
  // and must go upwards: from i = 227 on, (i + 397) % 624 wraps to words renewed earlier in the
  // same pass.
  if (m_index >= 624) {
    for (uint32_t i = 0; i < 624; ++i) {
      const uint32_t y = (m_state[i] & 0x80000000u) | (m_state[(i + 1) % 624] & 0x7FFFFFFFu);
      m_state[i] = m_state[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    m_index = 0;
  }
  uint32_t y = m_state[m_index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

uint64_t GrainLcg::draw64() {
  // Separate declarators run left to right; calling step() four times within one expression would
  // leave the order of the states open.
  const uint32_t s1 = step(), s2 = step(), s3 = step(), s4 = step();
  const uint64_t high = (s1 & 0xFFFF0000u) | (s2 >> 16);
  const uint64_t low = (s3 & 0xFFFF0000u) | (s4 >> 16);
  return (high << 32) | low;
}

void shuffleDirtSprites(uint32_t p_seed, uint32_t (&r_table)[128]) {
  for (uint32_t i = 0; i < 128; ++i) r_table[i] = i;
  Mt19937 generator(p_seed);
  shuffleTable(generator, r_table);
}

int32_t dirtParticleCount(float p_density, uint64_t p_draw) {
  // Truncation toward zero as a float-to-int conversion does; densities beyond the int range
  // (or NaN) count as none.
  if (!(std::fabs(p_density) < 1.0e9f)) return 0;
  const int64_t f = int64_t(p_density * 0.75f);
  const int64_t base = int64_t(p_density);
  int64_t count = base - f;
  // Density 10 gives f = 7 and base 10, so the count runs from 3 to 17. A negative f skips the
  // draw, since 2f + 1 would be no valid modulus.
  if (f >= 0) count += int64_t(p_draw % uint64_t(2 * f + 1));
  if (count < 0) count = 0;
  return int32_t(count > kDirtMaxCount ? kDirtMaxCount : count);
}

namespace {

// Column-major product r = a x b.
void multiply(const float (&p_a)[16], const float (&p_b)[16], float (&r_out)[16]) {
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += p_a[k * 4 + row] * p_b[column * 4 + k];
      r_out[column * 4 + row] = sum;
    }
}

void identity(float (&r_matrix)[16]) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(r_matrix, kIdentity, sizeof(kIdentity));
}

// Rotation about z by the angle whose cosine and sine are given, column-major.
void rotationZ(float p_cos, float p_sin, float (&r_matrix)[16]) {
  identity(r_matrix);
  r_matrix[0] = p_cos;
  r_matrix[1] = p_sin;
  r_matrix[4] = -p_sin;
  r_matrix[5] = p_cos;
}

void grainTransform(GrainLcg& r_random, float (&r_matrix)[16]) {
  const float r1 = r_random.unit(), r2 = r_random.unit(), r3 = r_random.unit(), r4 = r_random.unit();
  // The product of two draws keeps the offset within 16 either way and makes small offsets more
  // frequent.
  const float tx = (32.0f * r2 - 16.0f) * r1;
  const float ty = (32.0f * r4 - 16.0f) * r3;
  // Quarter turns are exact: cosines and sines of 0, 90, 180, 270 and 360 degrees.
  static const float kCos[5] = {1, 0, -1, 0, 1};
  static const float kSin[5] = {0, 1, 0, -1, 0};
  // Entries 0 and 4 are both the unrotated case, so it comes up about twice as often as each other
  // turn.
  const uint32_t k = uint32_t(r_random.draw64() % 5u);
  rotationZ(kCos[k], kSin[k], r_matrix);
  r_matrix[12] = tx;
  r_matrix[13] = ty;
}

void dirtParticle(GrainLcg& r_random, float p_size, float p_intensity, float (&r_matrix)[16]) {
  const float a = r_random.unit(), b = r_random.unit(), c = r_random.unit(), d = r_random.unit(),
              e = r_random.unit();
  // Between one and three times p_size.
  const float scale = p_size + 2.0f * p_size * a;
  // About (0, 0, -1): the negated angle about +z.
  const double radians = -double(720.0f * c - 360.0f) * 3.14159265358979323846 / 180.0;
  float rotation[16], scaling[16], rotated[16];
  rotationZ(float(std::cos(radians)), float(std::sin(radians)), rotation);
  identity(scaling);
  scaling[0] = scaling[5] = scale;
  multiply(rotation, scaling, rotated);
  std::memcpy(r_matrix, rotated, sizeof(rotated));
  r_matrix[12] = 2.0f * e - 1.0f;
  r_matrix[13] = 2.0f * d - 1.0f;
  // Written last, because the product leaves 1 here; the opacity runs from half of p_intensity up
  // to just under all of it.
  r_matrix[15] = p_intensity * (0.5f + 0.5f * b);
}

}  // namespace

void filmGrainFrame(const PostEffectSettings& p_effect, FilmGrainFrame& r_frame) {
  shuffleDirtSprites(p_effect.filmGrainSeed, r_frame.shuffle);
  GrainLcg random(p_effect.filmGrainSeed);
  const bool grain = p_effect.filmGrainMode != 0;
  // With grain off no 64-bit draw is made, so the transform then starts from the stream's first
  // state.
  r_frame.dirtCount = grain ? dirtParticleCount(p_effect.filmGrainDirtDensity, random.draw64()) : 0;
  grainTransform(random, r_frame.transform);
  std::memset(r_frame.spriteIndices, 0, sizeof(r_frame.spriteIndices));
  for (float(&matrix)[16] : r_frame.quadTransforms) identity(matrix);
  const float size = 0.015f + 0.02f * p_effect.filmGrainDirtSize;
  for (int32_t j = 0; j < r_frame.dirtCount; ++j) {
    dirtParticle(random, size, p_effect.filmGrainDirtIntensity, r_frame.quadTransforms[j]);
    // At most 87 particles index 128 shuffled entries, so no sprite repeats within a frame.
    r_frame.spriteIndices[j] = r_frame.shuffle[j % 128];
  }
}

}  // namespace orvo
