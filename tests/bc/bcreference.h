// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Reference decoders for the tests, written from the published BC4, BC6H and BC7 formats and
// independent of the encoders' own tables: BC7 modes 1 and 6, BC6H (unsigned) modes 2, 6 and 11,
// and BC4. Also a few measures (PSNR) and test pictures.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bcref {

// Two-subset partitions, one row of 16 subset numbers each.
inline const uint8_t* partition2(uint32_t p_index) {
  static const uint8_t table[64][16] = {
      {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
      {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1},
      {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1},
      {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1},
      {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
      {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
      {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0}, {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0},
      {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1},
      {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0},
      {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0}, {0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
      {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
      {0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0}, {0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0},
      {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1},
      {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0},
      {0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0}, {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0},
      {0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1}, {0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1},
      {0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0}, {0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0},
      {0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0},
      {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0}, {0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1},
      {0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1}, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0},
      {0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0},
      {0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1},
      {0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0},
      {0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1},
      {0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1},
      {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
      {0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1},
  };
  return table[p_index];
}

inline uint32_t anchor2(uint32_t p_index) {
  static const uint8_t table[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                    15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
                                    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
                                    6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15};
  return table[p_index];
}

inline const uint32_t* weights(uint32_t p_bits) {
  static const uint32_t w3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
  static const uint32_t w4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  return p_bits == 3 ? w3 : w4;
}

struct BitReader {
  const uint8_t* data;
  uint32_t offset = 0;
  uint32_t get(uint32_t p_bits) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < p_bits; ++i, ++offset) v |= uint32_t((data[offset >> 3] >> (offset & 7)) & 1) << i;
    return v;
  }
};

// BC7 mode: the position of the lowest set bit of byte 0 (8 for the reserved all-zero byte).
inline int bc7Mode(const uint8_t* p_block) {
  for (int m = 0; m < 8; ++m)
    if (p_block[0] & (1 << m)) return m;
  return 8;
}

struct BC7Info {
  int mode = -1;
  uint32_t partition = 0;
  uint32_t indices[16] = {};
};

// Decodes a BC7 block of mode 1 or 6 into 16 RGBA8 pixels; false for other modes.
inline bool decodeBC7(const uint8_t* p_block, uint8_t* r_rgba, BC7Info* r_info = nullptr) {
  const int mode = bc7Mode(p_block);
  if (mode != 1 && mode != 6) return false;
  BitReader in{p_block};
  in.get(uint32_t(mode) + 1);
  const uint32_t subsets = mode == 1 ? 2 : 1;
  const uint32_t partition = mode == 1 ? in.get(6) : 0;
  const uint32_t bits = mode == 1 ? 6 : 7;
  const uint32_t channels = mode == 1 ? 3 : 4;
  uint32_t ep[4][4] = {};  // endpoint (subset * 2 + k), channel
  for (uint32_t c = 0; c < channels; ++c)
    for (uint32_t e = 0; e < subsets * 2; ++e) ep[e][c] = in.get(bits);
  uint32_t pbit[4];
  if (mode == 1) {
    pbit[0] = pbit[1] = in.get(1);
    pbit[2] = pbit[3] = in.get(1);
  } else {
    pbit[0] = in.get(1);
    pbit[1] = in.get(1);
  }
  uint8_t color[4][4];
  for (uint32_t e = 0; e < subsets * 2; ++e) {
    for (uint32_t c = 0; c < 4; ++c) {
      if (c >= channels) {
        color[e][c] = 255;
        continue;
      }
      uint32_t v = (ep[e][c] << 1) | pbit[e];  // bits + 1 wide
      v <<= 8 - (bits + 1);
      color[e][c] = uint8_t(v | (v >> (bits + 1)));
    }
  }
  const uint32_t indexBits = mode == 1 ? 3 : 4;
  const uint8_t* subsetOf = mode == 1 ? partition2(partition) : nullptr;
  const uint32_t anchor = mode == 1 ? anchor2(partition) : 99;
  BC7Info info;
  info.mode = mode;
  info.partition = partition;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t n = (i == 0 || i == anchor) ? indexBits - 1 : indexBits;
    info.indices[i] = in.get(n);
  }
  const uint32_t* w = weights(indexBits);
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t s = subsetOf ? subsetOf[i] : 0;
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t a = color[2 * s][c], b = color[2 * s + 1][c];
      r_rgba[4 * i + c] = uint8_t((a * (64 - w[info.indices[i]]) + b * w[info.indices[i]] + 32) >> 6);
    }
  }
  if (r_info) *r_info = info;
  return true;
}

// BC4 (unsigned): 16 values.
inline void decodeBC4(const uint8_t* p_block, uint8_t* r_values, size_t p_stride = 1) {
  const int e0 = p_block[0], e1 = p_block[1];
  int palette[8] = {e0, e1};
  if (e0 > e1) {
    for (int i = 1; i < 7; ++i) palette[i + 1] = ((7 - i) * e0 + i * e1) / 7;
  } else {
    for (int i = 1; i < 5; ++i) palette[i + 1] = ((5 - i) * e0 + i * e1) / 5;
    palette[6] = 0;
    palette[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t(p_block[i]) << (8 * i);
  for (int k = 0; k < 16; ++k) r_values[k * p_stride] = uint8_t(palette[(bits >> (16 + 3 * k)) & 7]);
}

inline float halfToFloat(uint32_t p_h) {
  const uint32_t e = (p_h >> 10) & 31, m = p_h & 1023;
  if (e == 0) return std::ldexp(float(m), -24);
  if (e == 31) return m ? NAN : INFINITY;
  return std::ldexp(float(m + 1024), int(e) - 25);
}

// BC6H unsigned, modes 2, 6 and 11 (1-based numbering); -1 for other modes, else the mode.
inline int decodeBC6H(const uint8_t* p_block, float* r_rgb, uint32_t* r_partition = nullptr,
                      uint32_t* r_indices = nullptr) {
  BitReader in{p_block};
  uint32_t mode = in.get(2);
  if (mode >= 2) mode |= in.get(3) << 2;
  int modeNumber;
  uint32_t bits, deltaBits;
  if (mode == 0x01) {
    modeNumber = 2, bits = 7, deltaBits = 6;
  } else if (mode == 0x0E) {
    modeNumber = 6, bits = 9, deltaBits = 5;
  } else if (mode == 0x03) {
    modeNumber = 11, bits = 10, deltaBits = 10;
  } else {
    return -1;
  }
  // Endpoint fields: [endpoint w, x, y, z][channel].
  uint32_t e[4][3] = {};
  uint32_t shape = 0;
  auto put = [&](int p_endpoint, int p_channel, uint32_t p_bit) { e[p_endpoint][p_channel] |= in.get(1) << p_bit; };
  auto run = [&](int p_endpoint, int p_channel, uint32_t p_first, uint32_t p_count) {
    for (uint32_t b = 0; b < p_count; ++b) put(p_endpoint, p_channel, p_first + b);
  };
  enum { R, G, B };
  enum { W, X, Y, Z };
  if (modeNumber == 11) {
    run(W, R, 0, 10), run(W, G, 0, 10), run(W, B, 0, 10);
    run(X, R, 0, 10), run(X, G, 0, 10), run(X, B, 0, 10);
  } else if (modeNumber == 2) {
    put(Y, G, 5), put(Z, G, 4), put(Z, G, 5);
    run(W, R, 0, 7), put(Z, B, 0), put(Z, B, 1), put(Y, B, 4);
    run(W, G, 0, 7), put(Y, B, 5), put(Z, B, 2), put(Y, G, 4);
    run(W, B, 0, 7), put(Z, B, 3), put(Z, B, 5), put(Z, B, 4);
    run(X, R, 0, 6), run(Y, G, 0, 4), run(X, G, 0, 6), run(Z, G, 0, 4);
    run(X, B, 0, 6), run(Y, B, 0, 4), run(Y, R, 0, 6), run(Z, R, 0, 6);
    shape = in.get(5);
  } else {
    run(W, R, 0, 9), put(Y, B, 4), run(W, G, 0, 9), put(Y, G, 4), run(W, B, 0, 9), put(Z, B, 4);
    run(X, R, 0, 5), put(Z, G, 4), run(Y, G, 0, 4), run(X, G, 0, 5), put(Z, B, 0), run(Z, G, 0, 4);
    run(X, B, 0, 5), put(Z, B, 1), run(Y, B, 0, 4), run(Y, R, 0, 5), put(Z, B, 2), run(Z, R, 0, 5), put(Z, B, 3);
    shape = in.get(5);
  }
  const uint32_t regions = modeNumber == 11 ? 1 : 2;
  if (modeNumber != 11) {
    // Sign-extend the deltas and add them to the base, wrapping within the precision.
    const uint32_t mask = (1u << bits) - 1;
    for (int k = 1; k < 4; ++k)
      for (int c = 0; c < 3; ++c) {
        int32_t d = int32_t(e[k][c]);
        if (d & (1 << (deltaBits - 1))) d -= 1 << deltaBits;
        e[k][c] = uint32_t(int32_t(e[0][c]) + d) & mask;
      }
  }
  auto unq = [&](uint32_t q) -> uint32_t {
    if (q == 0) return 0;
    if (q == (1u << bits) - 1) return 0xFFFF;
    return ((q << 16) + 0x8000) >> bits;
  };
  const uint32_t indexBits = regions == 1 ? 4 : 3;
  const uint32_t anchor = regions == 2 ? anchor2(shape) : 99;
  uint32_t indices[16];
  for (uint32_t i = 0; i < 16; ++i) indices[i] = in.get((i == 0 || i == anchor) ? indexBits - 1 : indexBits);
  const uint32_t* w = weights(indexBits);
  const uint8_t* subsetOf = regions == 2 ? partition2(shape) : nullptr;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t s = subsetOf ? subsetOf[i] : 0;
    for (int c = 0; c < 3; ++c) {
      const uint32_t a = unq(e[2 * s][c]), b = unq(e[2 * s + 1][c]);
      const uint32_t v = (a * (64 - w[indices[i]]) + b * w[indices[i]] + 32) >> 6;
      r_rgb[3 * i + c] = halfToFloat((v * 31) >> 6);
    }
  }
  if (r_partition) *r_partition = shape;
  if (r_indices) std::memcpy(r_indices, indices, sizeof(indices));
  return modeNumber;
}

// PSNR in dB of two byte arrays compared over p_channels of every p_stride bytes.
inline double psnr(const uint8_t* a, const uint8_t* b, size_t p_pixels, size_t p_stride, size_t p_channels) {
  double sum = 0.0;
  for (size_t i = 0; i < p_pixels; ++i)
    for (size_t c = 0; c < p_channels; ++c) {
      const double d = double(a[i * p_stride + c]) - double(b[i * p_stride + c]);
      sum += d * d;
    }
  const double mse = sum / double(p_pixels * p_channels);
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A photograph-like RGBA8 test picture: smooth shading, a few hard edges, fine texture and
// sensor-like noise, deterministic for a given seed.
inline std::vector<uint8_t> makePicture(uint32_t p_width, uint32_t p_height, uint32_t p_seed = 1) {
  std::vector<uint8_t> rgba(size_t(p_width) * p_height * 4);
  uint32_t state = p_seed * 2654435761u + 12345u;
  auto noise = [&]() {
    state = state * 1664525u + 1013904223u;
    return float(int((state >> 24) & 0xFF) - 128) / 128.0f;
  };
  for (uint32_t y = 0; y < p_height; ++y) {
    for (uint32_t x = 0; x < p_width; ++x) {
      const float u = float(x) / float(p_width), v = float(y) / float(p_height);
      float r = 0.55f + 0.35f * std::sin(6.0f * u + 1.3f) * std::cos(4.0f * v);
      float g = 0.45f + 0.30f * std::sin(5.0f * v + 2.0f * u);
      float b = 0.35f + 0.25f * std::cos(7.0f * u * v + 0.5f);
      // A disc and a bar with hard edges.
      const float dx = u - 0.62f, dy = v - 0.4f;
      if (dx * dx + dy * dy < 0.04f) r = 0.9f, g = 0.75f, b = 0.2f;
      if (u > 0.15f && u < 0.25f) r *= 0.3f, g *= 0.3f, b *= 0.35f;
      // Fine texture and noise.
      const float t = 0.03f * std::sin(float(x) * 0.9f) * std::sin(float(y) * 1.1f);
      const float n = 0.012f * noise();
      const float c[3] = {r + t + n, g + t + n, b + t + n};
      for (int k = 0; k < 3; ++k) {
        const float s = c[k] < 0.0f ? 0.0f : (c[k] > 1.0f ? 1.0f : c[k]);
        rgba[(size_t(y) * p_width + x) * 4 + k] = uint8_t(s * 255.0f + 0.5f);
      }
      rgba[(size_t(y) * p_width + x) * 4 + 3] = 255;
    }
  }
  return rgba;
}

}  // namespace bcref
