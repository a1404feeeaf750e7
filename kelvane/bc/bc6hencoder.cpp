// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "bc/bc6hencoder.h"

#include <cstring>

#include "bc/bctables.h"

namespace orvo {
namespace {

//-----------------------------------------------------------------------------
// Number conversions
//-----------------------------------------------------------------------------

inline uint32_t floatBits(float p_v) {
  uint32_t bits;
  // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer cast
  // would.
  std::memcpy(&bits, &p_v, 4);
  return bits;
}

// Exponent rebased and limited to 0..31, mantissa truncated to 10 bits; no rounding and no
// denormal handling.
inline uint32_t floatToHalfBits(float p_v) {
  const uint32_t bits = floatBits(p_v);
  // 112 is the difference of the two exponent biases, 127 and 15. For 1.0f the exponent 127
  // becomes 15 and the half bits are 15360.
  int exponent = int((bits >> 23) & 0xFF) - 112;
  exponent = exponent < 0 ? 0 : (exponent > 31 ? 31 : exponent);
  return ((bits >> 16) & 0x8000u) | uint32_t(exponent) << 10 | ((bits >> 13) & 0x3FFu);
}

// Scales half bits so that 31744 (exponent 31, no mantissa) would map to 1 << p_bits, then limits
// the result to the field. At 10 bits 1.0 gives 15360 * 1024 / 31744 = 495, and 65536 gives 1024,
// cut to 1023. The input must not be negative, or the sign bit would push it to the top.
inline uint32_t quantize(float p_v, uint32_t p_bits) {
  const uint32_t q = (floatToHalfBits(p_v) << p_bits) / 31744u;
  const uint32_t top = (1u << p_bits) - 1;
  return q > top ? top : q;
}

// Widens a field to the 16-bit scale used for blending. Inner values land on the middle of their
// step (495 at 10 bits becomes 31712), while the two ends are pinned to 0 and 65535 so that the
// full range can be reached.
inline uint32_t unquantize(uint32_t p_q, uint32_t p_bits) {
  if (p_q == 0) return 0;
  if (p_q == (1u << p_bits) - 1) return 65535;
  return ((p_q << 16) + 32768) >> p_bits;
}

// Blends on the integer scale, not on float values, and then scales by 31/64 to half bits. 65535
// becomes 31743, the largest finite half, and 31712 becomes 15360, which is 1.0 again.
inline float interpolate(uint32_t p_a, uint32_t p_b, uint32_t p_w) {
  const uint32_t v = (p_a * (64 - p_w) + p_b * p_w + 32) >> 6;
  return bc6hHalfBitsToFloat((v * 31) >> 6);
}

struct Rgb {
  float c[3];
};

inline float distanceSquared(const Rgb& a, const Rgb& b) {
  const float d0 = a.c[0] - b.c[0], d1 = a.c[1] - b.c[1], d2 = a.c[2] - b.c[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// Dividing by the source plus one makes the error relative for bright pixels and nearly absolute
// for dark ones: an offset of 1 costs 1 at 0 but 0.0001 at 99. Sources are not negative, so the
// divisor is at least 1.
inline double relativeError(const Rgb& p_x, const Rgb& p_p) {
  double e = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double d = (double(p_x.c[c]) - double(p_p.c[c])) / (double(p_x.c[c]) + 1.0);
    e += d * d;
  }
  return e;
}

// Scans the palette from entry 0 and stops when the distance grows; equal distances move on.
inline uint32_t nearestEntry(const Rgb& p_pixel, const Rgb* p_palette, uint32_t p_count) {
  // In a flat region the entries are equal, so the scan runs to the last one; the callers then
  // mirror or limit that index to suit the anchor.
  uint32_t best = 0;
  float bestDistance = distanceSquared(p_pixel, p_palette[0]);
  for (uint32_t i = 1; i < p_count; ++i) {
    const float d = distanceSquared(p_pixel, p_palette[i]);
    if (d > bestDistance) break;
    best = i;
    bestDistance = d;
  }
  return best;
}

//-----------------------------------------------------------------------------
// Block layouts
//-----------------------------------------------------------------------------

// Fields of the mode headers: endpoints A (w), B (x), C (y), D (z) per channel, the mode bits and
// the partition.
enum Field : uint8_t { RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ, MODE, SHAPE };

// A stretch of one field's bits, lowest first. The headers scatter fields: {GY, 5, 1} right after
// the two mode bits puts bit 5 of GY at block bit 2.
struct Run {
  Field field;
  uint8_t firstBit;
  uint8_t count;
};

// Here and in the mode 6 layout the runs add up to 82 bits, which with the 46 index bits fill the
// block.
constexpr Run kMode2Layout[] = {{MODE, 0, 2}, {GY, 5, 1}, {GZ, 4, 1}, {GZ, 5, 1}, {RW, 0, 7}, {BZ, 0, 1},
                                {BZ, 1, 1},   {BY, 4, 1}, {GW, 0, 7}, {BY, 5, 1}, {BZ, 2, 1}, {GY, 4, 1},
                                {BW, 0, 7},   {BZ, 3, 1}, {BZ, 5, 1}, {BZ, 4, 1}, {RX, 0, 6}, {GY, 0, 4},
                                {GX, 0, 6},   {GZ, 0, 4}, {BX, 0, 6}, {BY, 0, 4}, {RY, 0, 6}, {RZ, 0, 6},
                                {SHAPE, 0, 5}};
constexpr Run kMode6Layout[] = {{MODE, 0, 5}, {RW, 0, 9}, {BY, 4, 1}, {GW, 0, 9}, {GY, 4, 1}, {BW, 0, 9},
                                {BZ, 4, 1},   {RX, 0, 5}, {GZ, 4, 1}, {GY, 0, 4}, {GX, 0, 5}, {BZ, 0, 1},
                                {GZ, 0, 4},   {BX, 0, 5}, {BZ, 1, 1}, {BY, 0, 4}, {RY, 0, 5}, {BZ, 2, 1},
                                {RZ, 0, 5},   {BZ, 3, 1}, {SHAPE, 0, 5}};
constexpr Run kMode11Layout[] = {{MODE, 0, 5}, {RW, 0, 10}, {GW, 0, 10}, {BW, 0, 10},
                                 {RX, 0, 10},  {GX, 0, 10}, {BX, 0, 10}};

constexpr uint32_t kMode2Bits = 0x01, kMode6Bits = 0x0E, kMode11Bits = 0x03;

struct BitWriter {
  uint64_t words[2] = {0, 0};
  uint32_t offset = 0;
  // Takes the low p_bits bits and ignores those above, which is why writeHeader can pass a shifted
  // field unmasked.
  void put(uint32_t p_value, uint32_t p_bits) {
    for (uint32_t i = 0; i < p_bits; ++i, ++offset) {
      if ((p_value >> i) & 1u) words[offset >> 6] |= uint64_t(1) << (offset & 63);
    }
  }
  void store(uint8_t* r_block) const {
    for (int i = 0; i < 16; ++i) r_block[i] = uint8_t(words[i >> 3] >> (8 * (i & 7)));
  }
};

template <size_t N>
void writeHeader(BitWriter& r_writer, const Run (&p_layout)[N], const uint32_t p_fields[14]) {
  for (const Run& run : p_layout) r_writer.put(p_fields[run.field] >> run.firstBit, run.count);
}

//-----------------------------------------------------------------------------
// Two-region delta modes
//-----------------------------------------------------------------------------

struct DeltaMode {
  uint32_t bits;      // base precision
  int32_t limit;      // deltas limited to -limit..limit
  uint32_t deltaBits; // stored delta width
};

constexpr DeltaMode kMode2 = {7, 31, 6};
constexpr DeltaMode kMode6 = {9, 15, 5};

struct Encoder {
  Rgb pixels[16];
  // The error to beat, shared by the attempts. It starts at 0, which no delta mode can beat, so
  // encodeMode11 must run first to set a real error and a valid block.
  double bestError = 0.0;
  uint8_t bestBlock[16] = {};

  void encodeMode11() {
    Rgb lo = {{1e30f, 1e30f, 1e30f}}, hi = {{0.0f, 0.0f, 0.0f}};
    for (const Rgb& p : pixels) {
      for (int c = 0; c < 3; ++c) {
        lo.c[c] = p.c[c] < lo.c[c] ? p.c[c] : lo.c[c];
        hi.c[c] = p.c[c] > hi.c[c] ? p.c[c] : hi.c[c];
      }
    }
    uint32_t a[3], b[3];
    for (int c = 0; c < 3; ++c) {
      a[c] = quantize(lo.c[c], 10);
      b[c] = quantize(hi.c[c], 10);
    }
    Rgb palette[16];
    for (uint32_t i = 0; i < 16; ++i)
      for (int c = 0; c < 3; ++c)
        palette[i].c[c] = interpolate(unquantize(a[c], 10), unquantize(b[c], 10), g_bcWeights4[i]);
    uint32_t indices[16];
    double error = 0.0;
    for (uint32_t i = 0; i < 16; ++i) {
      indices[i] = nearestEntry(pixels[i], palette, 16);
      error += relativeError(pixels[i], palette[indices[i]]);
    }
    // Pixel 0's index is stored without its top bit.
    if (indices[0] >= 8) {
      // Swapping the endpoints reverses the palette, because the weights are symmetric about the
      // middle. Index 11 becomes 4 and selects the same colour, so the error computed above still
      // holds.
      for (int c = 0; c < 3; ++c) {
        const uint32_t t = a[c];
        a[c] = b[c];
        b[c] = t;
      }
      for (uint32_t& index : indices) index = 15 - index;
    }
    uint32_t fields[14] = {};
    fields[MODE] = kMode11Bits;
    for (int c = 0; c < 3; ++c) {
      fields[RW + c] = a[c];
      fields[RX + c] = b[c];
    }
    BitWriter writer;
    writeHeader(writer, kMode11Layout, fields);
    // Three bits for pixel 0 and four for the others make 63, after 65 header bits.
    for (uint32_t i = 0; i < 16; ++i) writer.put(indices[i], i == 0 ? 3 : 4);
    writer.store(bestBlock);
    bestError = error;
  }

  // Tries one delta mode on one partition whose regions are oriented as first/second endpoints
  // e[0], e[1] (region 0) and e[2], e[3] (region 1).
  void tryDeltaMode(const DeltaMode& p_mode, uint32_t p_modeBits, uint32_t p_partition, const Rgb p_endpoints[4]) {
    const uint32_t mask = (1u << p_mode.bits) - 1;
    uint32_t base[3];
    int32_t delta[3][3];  // B, C, D minus A
    uint32_t decoded[4][3];
    for (int c = 0; c < 3; ++c) {
      base[c] = quantize(p_endpoints[0].c[c], p_mode.bits);
      decoded[0][c] = base[c];
      for (int e = 1; e < 4; ++e) {
        int32_t d = int32_t(quantize(p_endpoints[e].c[c], p_mode.bits)) - int32_t(base[c]);
        // A far endpoint is pulled towards the base: in mode 6 a base of 100 and an endpoint of
        // 140 give a delta of 15 and decode as 115. The palette is built from these decoded
        // values, so the loss counts in the error.
        d = d < -p_mode.limit ? -p_mode.limit : (d > p_mode.limit ? p_mode.limit : d);
        delta[e - 1][c] = d;
        decoded[e][c] = uint32_t(int32_t(base[c]) + d) & mask;
      }
    }
    uint32_t unquantized[4][3];
    for (int e = 0; e < 4; ++e)
      for (int c = 0; c < 3; ++c) unquantized[e][c] = unquantize(decoded[e][c], p_mode.bits);
    Rgb palettes[2][8];
    for (int region = 0; region < 2; ++region) {
      for (uint32_t i = 0; i < 8; ++i) {
        for (int c = 0; c < 3; ++c)
          palettes[region][i].c[c] =
              interpolate(unquantized[2 * region][c], unquantized[2 * region + 1][c], g_bcWeights3[i]);
      }
    }

    const uint32_t anchor1 = g_bcAnchorSecondSubset[p_partition];
    uint32_t indices[16];
    double error = 0.0;
    for (int i = 15; i >= 0; --i) {
      const uint32_t region = bcPartitionSubset(p_partition, uint32_t(i));
      uint32_t index = nearestEntry(pixels[i], palettes[region], 8);
      // Anchor indices have one bit less, so they are limited rather than mirrored;
      // encodeTwoRegions has already turned the endpoints to make a low index likely.
      if ((i == 0 || uint32_t(i) == anchor1) && index > 3) index = 3;
      indices[i] = index;
      error += relativeError(pixels[i], palettes[region][index]);
      // Errors only add up, so a losing candidate stops here and leaves the earlier best block
      // untouched.
      if (error >= bestError) return;
    }

    uint32_t fields[14] = {};
    fields[MODE] = p_modeBits;
    fields[SHAPE] = p_partition;
    const uint32_t deltaMask = (1u << p_mode.deltaBits) - 1;
    for (int c = 0; c < 3; ++c) {
      fields[RW + c] = base[c];
      // Deltas are stored in two's complement: -5 in five bits is 27.
      fields[RX + c] = uint32_t(delta[0][c]) & deltaMask;
      fields[RY + c] = uint32_t(delta[1][c]) & deltaMask;
      fields[RZ + c] = uint32_t(delta[2][c]) & deltaMask;
    }
    BitWriter writer;
    if (p_modeBits == kMode2Bits)
      writeHeader(writer, kMode2Layout, fields);
    else
      writeHeader(writer, kMode6Layout, fields);
    for (uint32_t i = 0; i < 16; ++i) writer.put(indices[i], (i == 0 || i == anchor1) ? 2 : 3);
    writer.store(bestBlock);
    bestError = error;
  }

  void encodeTwoRegions() {
    for (uint32_t partition = 0; partition < 32; ++partition) {
      Rgb lo[2] = {{{1e30f, 1e30f, 1e30f}}, {{1e30f, 1e30f, 1e30f}}};
      Rgb hi[2] = {{{0.0f, 0.0f, 0.0f}}, {{0.0f, 0.0f, 0.0f}}};
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t region = bcPartitionSubset(partition, i);
        for (int c = 0; c < 3; ++c) {
          lo[region].c[c] = pixels[i].c[c] < lo[region].c[c] ? pixels[i].c[c] : lo[region].c[c];
          hi[region].c[c] = pixels[i].c[c] > hi[region].c[c] ? pixels[i].c[c] : hi[region].c[c];
        }
      }
      // Orient each region so that its anchor pixel sits near the first endpoint.
      Rgb endpoints[4];
      for (int region = 0; region < 2; ++region) {
        Rgb nearLow, nearHigh;
        for (int c = 0; c < 3; ++c) {
          // These are the blends by 27/64 and 37/64, entries 3 and 4 of the eight-entry palette.
          // The anchor may use entries 0 to 3, so the side it is closer to decides which corner
          // comes first.
          nearLow.c[c] = 0.578125f * lo[region].c[c] + 0.421875f * hi[region].c[c];
          nearHigh.c[c] = 0.421875f * lo[region].c[c] + 0.578125f * hi[region].c[c];
        }
        const Rgb& anchor = pixels[region ? g_bcAnchorSecondSubset[partition] : 0];
        const bool highFirst = distanceSquared(anchor, nearHigh) <= distanceSquared(anchor, nearLow);
        endpoints[2 * region] = highFirst ? hi[region] : lo[region];
        endpoints[2 * region + 1] = highFirst ? lo[region] : hi[region];
      }
      tryDeltaMode(kMode2, kMode2Bits, partition, endpoints);
      tryDeltaMode(kMode6, kMode6Bits, partition, endpoints);
    }
  }
};

}  // namespace

void compressBC6HBlock(const float* p_rgb, uint8_t* r_block) {
  Encoder encoder;
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) {
      const float v = p_rgb[3 * i + c];
      // Negatives and NaN become 0. Values beyond the block's range are met as 65536, the least
      // of them that takes the largest field: measured against the value itself, every palette
      // entry is almost equally far from 1e30 or an infinity, and such a pixel could land on
      // the smallest entry as readily as on the largest.
      encoder.pixels[i].c[c] = v > 0.0f ? (v < 65536.0f ? v : 65536.0f) : 0.0f;
    }
  }
  encoder.encodeMode11();
  encoder.encodeTwoRegions();
  std::memcpy(r_block, encoder.bestBlock, 16);
}

}  // namespace orvo
