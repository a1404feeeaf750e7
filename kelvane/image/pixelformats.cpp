// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/pixelformats.h"

#include <cmath>
#include <cstring>

#include "image/srgb.h"
#include "cpr/pixelformat.h"

namespace orvo {

// ---------------------------------------------------------------------------------------------
// Scalar conversions
// ---------------------------------------------------------------------------------------------

namespace {

// Converts pixels between the stored bytes of a format and RGBA floats. Each codec struct handles
// a single pixel; four templates run a codec over consecutive pixels, plain or with the sRGB curve
// on R, G and B, and kFunctions holds the resulting function pointers by format code. pixelReader
// and pixelWriter just index that table, so a caller resolves the format once and then makes one
// indirect call per run of pixels. The scalar helpers ahead of the codecs do the unorm, half and
// packed-float arithmetic and truncate instead of rounding. Two lookup tables are shared, one
// built at compile time, the other on first use.
inline uint32_t floatBits(float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, 4);
  return bits;
}

inline float bitsFloat(uint32_t p_bits) {
  float value;
  std::memcpy(&value, &p_bits, 4);
  return value;
}

// clamp(c, 0, 1) with NaN going to 0.
inline float saturate(float p_c) { return p_c > 0.0f ? (p_c < 1.0f ? p_c : 1.0f) : 0.0f; }

// The clamp has to come before the cast, because casting a float outside the integer's range is
// undefined behaviour. Truncation makes 0.5 store 127 (127.5 cut), and only inputs whose product
// reaches 255 store 255.
inline uint8_t toUnorm8(float p_c) { return static_cast<uint8_t>(saturate(p_c) * 255.0f); }
inline uint16_t toUnorm16(float p_c) { return static_cast<uint16_t>(saturate(p_c) * 65535.0f); }

// v / 255 for every byte, the same values the division gives, without dividing per pixel.
struct ByteToFloat {
  float value[256] = {};
  // Being constexpr, the constructor lets g_byteToFloat be computed at compile time, so no static
  // initialisation order or first-use check is involved when readers index it.
  constexpr ByteToFloat() {
    for (uint32_t i = 0; i < 256; ++i) value[i] = static_cast<float>(i) / 255.0f;
  }
};
constexpr ByteToFloat g_byteToFloat;

inline float fromUnorm16(uint16_t p_v) { return static_cast<float>(p_v) / 65535.0f; }

// srgbToLinear(v / 65535) for every 16-bit value: the decoding readers of the 16-bit unorm
// formats look values up instead of evaluating the curve per channel. Built on first use.
const float* srgbToLinearUnorm16Table() {
  // The outer static runs the lambda once, and C++ makes that initialisation thread-safe, so
  // concurrent first callers wait for a filled table. The array inside is static too, which keeps
  // the returned pointer valid after the lambda ends; it occupies 65536 x 4 = 262144 bytes.
  static const float* table = [] {
    static float values[65536];
    for (uint32_t v = 0; v < 65536; ++v) values[v] = srgbToLinear(fromUnorm16(uint16_t(v)));
    return values;
  }();
  return table;
}

// A small float (magnitude below 2^-14) as a subnormal of a format whose mantissa has
// p_mantissaBits bits: value = m / 2^bits * 2^-14.
inline uint32_t subnormalMantissa(float p_magnitude, int p_mantissaBits) {
  // Scaling by 2^(14 + bits) turns the magnitude into a count of the format's smallest steps. With
  // 10 mantissa bits, 2^-15 becomes 2^-15 x 2^24 = 512, which is half of the subnormal range.
  const float scaled = std::ldexp(p_magnitude, 14 + p_mantissaBits);
  const uint32_t m = static_cast<uint32_t>(scaled);
  const uint32_t limit = (1u << p_mantissaBits) - 1;
  // The cap keeps the result inside the mantissa field, so it can never carry into the exponent
  // bits that callers combine it with.
  return m < limit ? m : limit;
}

}  // namespace

// Rebuilds the float from the three half fields. The sign is moved straight to bit 31 so it can be
// OR-ed into the result or merely tested for zero.
float halfToFloat(uint16_t p_half) {
  const uint32_t sign = static_cast<uint32_t>(p_half >> 15) << 31;
  const uint32_t exponent = (p_half >> 10) & 31u;
  const uint32_t mantissa = p_half & 1023u;
  // Exponent 0 has no implicit leading 1, so the value is mantissa x 2^-24 and must not take the
  // rebiasing path below. Zero lands here as well, and a set sign bit gives -0.0.
  if (exponent == 0) {
    const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    return sign ? -magnitude : magnitude;
  }
  // 112 is the difference of the exponent biases, 127 - 15. For 0x3C00 the exponent 15 becomes 127
  // and the result is 1.0. Exponent 31 gets no special case: 0x7C00 becomes exponent 143, which is
  // 65536.
  return bitsFloat(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

uint16_t truncateToHalf(float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, 4);
  const uint32_t sign = bits >> 31;
  const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 112;
  // Clamping keeps the exponent in its five bits; without it a negative or large value would spill
  // into the sign. 1.0 has exponent 127 - 112 = 15 and packs to 0x3C00, while an infinity clamps
  // to 31 and packs to 0x7C00.
  const uint32_t clamped = exponent < 0 ? 0u : exponent > 31 ? 31u : uint32_t(exponent);
  // The mantissa bits are copied as they are even when the exponent was clamped, so results at
  // either end of the range differ from those of floatToHalf.
  const uint32_t mantissa = (bits >> 13) & 0x3FF;
  return uint16_t((sign << 15) | (clamped << 10) | mantissa);
}

uint16_t floatToHalf(float p_value) {
  // NaN must be caught first: it fails both range comparisons below and would otherwise reach the
  // exponent arithmetic with exponent 255. The sign of the NaN is dropped.
  if (p_value != p_value) return 0x7E00;  // NaN
  // Saturating here bounds the biased exponent at 142, so exponent - 112 is at most 30 and the
  // infinity pattern is never written. Infinities become 65504, stored as 0x7BFF, or 0xFBFF when
  // negative.
  if (p_value > HALF_MAX) p_value = HALF_MAX;
  if (p_value < -HALF_MAX) p_value = -HALF_MAX;
  const uint32_t bits = floatBits(p_value);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const uint32_t exponent = (bits >> 23) & 255u;
  // Biased exponent 113 is 2^-14, the smallest normal half, so 112 and below need the subnormal
  // form. The sign was taken from the bits beforehand, which is why -0.0 still stores 0x8000.
  if (exponent <= 112) {
    const float magnitude = p_value < 0.0f ? -p_value : p_value;
    return static_cast<uint16_t>(sign | subnormalMantissa(magnitude, 10));
  }
  return static_cast<uint16_t>(sign | ((exponent - 112u) << 10) | ((bits & 0x7FFFFFu) >> 13));
}

namespace {

// Unsigned small float with five exponent bits and p_mantissaBits mantissa bits.
inline float smallFloatToFloat(uint32_t p_value, int p_mantissaBits) {
  // The value must hold nothing above its exponent field, since the shift is not masked;
  // unpackR11G11B10 isolates each field before calling.
  const uint32_t exponent = p_value >> p_mantissaBits;
  const uint32_t mantissa = p_value & ((1u << p_mantissaBits) - 1);
  if (exponent == 0) return std::ldexp(static_cast<float>(mantissa), -14 - p_mantissaBits);
  // The same rebiasing as in halfToFloat, with the mantissa shifted up to the top of the float's
  // 23 bits. With 6 mantissa bits, 0x3C0 has exponent 15 and mantissa 0 and gives 1.0; exponent 31
  // again reads as a finite value.
  return bitsFloat(((exponent + 112u) << 23) | (mantissa << (23 - p_mantissaBits)));
}

inline uint32_t floatToSmallFloat(float p_value, int p_mantissaBits) {
  if (!(p_value > 0.0f)) return 0;  // no sign bit: negative values and NaN store 0
  // Positive infinity saturates here too. With 6 mantissa bits 65504 then truncates to exponent
  // 30, mantissa 63, which reads back as 65024.
  if (p_value > HALF_MAX) p_value = HALF_MAX;
  const uint32_t bits = floatBits(p_value);
  const uint32_t exponent = (bits >> 23) & 255u;
  if (exponent <= 112) return subnormalMantissa(p_value, p_mantissaBits);
  return ((exponent - 112u) << p_mantissaBits) | ((bits & 0x7FFFFFu) >> (23 - p_mantissaBits));
}

}  // namespace

void unpackR11G11B10(uint32_t p_word, float* r_rgb) {
  r_rgb[0] = smallFloatToFloat(p_word & 0x7FFu, 6);
  r_rgb[1] = smallFloatToFloat((p_word >> 11) & 0x7FFu, 6);
  r_rgb[2] = smallFloatToFloat(p_word >> 22, 5);
}

uint32_t packR11G11B10(const float* p_rgb) {
  // No masks are needed: saturation limits the 11-bit fields to 0x7BF and the 10-bit field to
  // 0x3DF, so neighbours cannot overlap. (1, 1, 1) packs to 0x781E03C0.
  return floatToSmallFloat(p_rgb[0], 6) | (floatToSmallFloat(p_rgb[1], 6) << 11) |
         (floatToSmallFloat(p_rgb[2], 5) << 22);
}

// ---------------------------------------------------------------------------------------------
// Per-format pixel codecs: read(pixel, rgba) and write(pixel, rgba) of one pixel.
// ---------------------------------------------------------------------------------------------

namespace {

// Going through memcpy allows any byte alignment and avoids aliasing trouble, so codecs may read a
// 16- or 32-bit value at any offset of a pixel. The bytes are taken in the host's order.
template <class T>
inline T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

template <class T>
inline void store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

// Sets the shape the templates below expect of a codec. kSize is the byte step between pixels, and
// kBytes and kUnorm16 choose the table that readDecoded passes to readTable. A codec with either
// flag set must provide readTable; one with neither needs only read and write.
struct CodecBGRA8 {
  static constexpr size_t kSize = 4;
  static constexpr bool kBytes = true;
  static constexpr bool kUnorm16 = false;
  // Colour channels through p_table (plain or sRGB-decoding), alpha always plain.
  static void readTable(const uint8_t* p, float* c, const float* p_table) {
    // Byte 0 holds blue and byte 2 red, so the order is swapped here and swapped back in write.
    // With the plain table, bytes 0, 0, 255, 255 read as (1, 0, 0, 1).
    c[0] = p_table[p[2]];
    c[1] = p_table[p[1]];
    c[2] = p_table[p[0]];
    c[3] = g_byteToFloat.value[p[3]];
  }
  static void read(const uint8_t* p, float* c) { readTable(p, c, g_byteToFloat.value); }
  static void write(uint8_t* p, const float* c) {
    p[0] = toUnorm8(c[2]);
    p[1] = toUnorm8(c[1]);
    p[2] = toUnorm8(c[0]);
    p[3] = toUnorm8(c[3]);
  }
};

struct CodecRGBA16 {
  static constexpr size_t kSize = 8;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = true;
  static void read(const uint8_t* p, float* c) {
    for (int i = 0; i < 4; ++i) c[i] = fromUnorm16(load<uint16_t>(p + 2 * i));
  }
  // The table is indexed by the raw 16-bit value, so it must have 65536 entries; a 256-entry byte
  // table would be overrun. Alpha bypasses it because it is not sRGB-encoded.
  static void readTable(const uint8_t* p, float* c, const float* p_table) {
    for (int i = 0; i < 3; ++i) c[i] = p_table[load<uint16_t>(p + 2 * i)];
    c[3] = fromUnorm16(load<uint16_t>(p + 6));
  }
  static void write(uint8_t* p, const float* c) {
    for (int i = 0; i < 4; ++i) store<uint16_t>(p + 2 * i, toUnorm16(c[i]));
  }
};

struct CodecRGBAHalf {
  static constexpr size_t kSize = 8;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = false;
  static void read(const uint8_t* p, float* c) {
    for (int i = 0; i < 4; ++i) c[i] = halfToFloat(load<uint16_t>(p + 2 * i));
  }
  // Unlike the unorm codecs this keeps negative values and values above 1, up to the half range
  // that floatToHalf saturates to.
  static void write(uint8_t* p, const float* c) {
    for (int i = 0; i < 4; ++i) store<uint16_t>(p + 2 * i, floatToHalf(c[i]));
  }
};

struct CodecRGBAFloat {
  static constexpr size_t kSize = 16;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = false;
  // A straight copy: nothing is clamped, so infinities and NaN pass through in both directions.
  static void read(const uint8_t* p, float* c) { std::memcpy(c, p, 16); }
  static void write(uint8_t* p, const float* c) { std::memcpy(p, c, 16); }
};

struct CodecRGB5A1 {
  static constexpr size_t kSize = 2;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = false;
  static void read(const uint8_t* p, float* c) {
    const uint32_t w = load<uint16_t>(p);
    c[0] = static_cast<float>((w >> 10) & 31u) / 31.0f;
    c[1] = static_cast<float>((w >> 5) & 31u) / 31.0f;
    c[2] = static_cast<float>(w & 31u) / 31.0f;
    c[3] = static_cast<float>(w >> 15);
  }
  static void write(uint8_t* p, const float* c) {
    const uint32_t r = static_cast<uint32_t>(saturate(c[0]) * 31.0f);
    const uint32_t g = static_cast<uint32_t>(saturate(c[1]) * 31.0f);
    const uint32_t b = static_cast<uint32_t>(saturate(c[2]) * 31.0f);
    // One alpha bit with truncation means that only alpha of 1 or more stores 1; 0.99 stores 0.
    const uint32_t a = static_cast<uint32_t>(saturate(c[3]));
    // Each field is at most 31, and alpha at most 1, after saturation, so the shifted parts stay
    // disjoint. Opaque red gives 31 << 10 | 1 << 15 = 0xFC00.
    store<uint16_t>(p, static_cast<uint16_t>(b | (g << 5) | (r << 10) | (a << 15)));
  }
};

struct CodecRGB10A2 {
  static constexpr size_t kSize = 4;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = false;
  static void read(const uint8_t* p, float* c) {
    const uint32_t w = load<uint32_t>(p);
    c[0] = static_cast<float>(w & 1023u) / 1023.0f;
    c[1] = static_cast<float>((w >> 10) & 1023u) / 1023.0f;
    c[2] = static_cast<float>((w >> 20) & 1023u) / 1023.0f;
    c[3] = static_cast<float>(w >> 30) / 3.0f;
  }
  static void write(uint8_t* p, const float* c) {
    const uint32_t r = static_cast<uint32_t>(saturate(c[0]) * 1023.0f);
    const uint32_t g = static_cast<uint32_t>(saturate(c[1]) * 1023.0f);
    const uint32_t b = static_cast<uint32_t>(saturate(c[2]) * 1023.0f);
    // Alpha has just four levels: 0.5 x 3 = 1.5 truncates to 1 and reads back as 1/3.
    const uint32_t a = static_cast<uint32_t>(saturate(c[3]) * 3.0f);
    store<uint32_t>(p, r | (g << 10) | (b << 20) | (a << 30));
  }
};

struct CodecR8 {
  static constexpr size_t kSize = 1;
  static constexpr bool kBytes = true;
  static constexpr bool kUnorm16 = false;
  static void readTable(const uint8_t* p, float* c, const float* p_table) {
    // One lookup serves all three colour channels, so a decoded read stays grey. Writing goes the
    // other way by keeping red alone, and green, blue and alpha are lost.
    c[0] = c[1] = c[2] = p_table[p[0]];
    c[3] = 1.0f;
  }
  static void read(const uint8_t* p, float* c) { readTable(p, c, g_byteToFloat.value); }
  static void write(uint8_t* p, const float* c) { p[0] = toUnorm8(c[0]); }
};

struct CodecR16 {
  static constexpr size_t kSize = 2;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = true;
  static void read(const uint8_t* p, float* c) {
    c[0] = c[1] = c[2] = fromUnorm16(load<uint16_t>(p));
    c[3] = 1.0f;
  }
  static void readTable(const uint8_t* p, float* c, const float* p_table) {
    c[0] = c[1] = c[2] = p_table[load<uint16_t>(p)];
    c[3] = 1.0f;
  }
  static void write(uint8_t* p, const float* c) { store<uint16_t>(p, toUnorm16(c[0])); }
};

struct CodecRG8 {
  static constexpr size_t kSize = 2;
  static constexpr bool kBytes = true;
  static constexpr bool kUnorm16 = false;
  static void readTable(const uint8_t* p, float* c, const float* p_table) {
    c[0] = p_table[p[0]];
    c[1] = p_table[p[1]];
    c[2] = p_table[0];  // blue reads 0, which decodes to 0
    c[3] = 1.0f;
  }
  static void read(const uint8_t* p, float* c) { readTable(p, c, g_byteToFloat.value); }
  static void write(uint8_t* p, const float* c) {
    p[0] = toUnorm8(c[0]);
    p[1] = toUnorm8(c[1]);
  }
};

struct CodecRG16 {
  static constexpr size_t kSize = 4;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = true;
  static void read(const uint8_t* p, float* c) {
    c[0] = fromUnorm16(load<uint16_t>(p));
    c[1] = fromUnorm16(load<uint16_t>(p + 2));
    c[2] = 0.0f;
    c[3] = 1.0f;
  }
  static void readTable(const uint8_t* p, float* c, const float* p_table) {
    c[0] = p_table[load<uint16_t>(p)];
    c[1] = p_table[load<uint16_t>(p + 2)];
    c[2] = p_table[0];
    c[3] = 1.0f;
  }
  static void write(uint8_t* p, const float* c) {
    store<uint16_t>(p, toUnorm16(c[0]));
    store<uint16_t>(p + 2, toUnorm16(c[1]));
  }
};

struct CodecRHalf {
  static constexpr size_t kSize = 2;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = false;
  static void read(const uint8_t* p, float* c) {
    c[0] = halfToFloat(load<uint16_t>(p));
    // The missing channels read as 0 here, whereas the R8, R16 and R_FLOAT32 codecs repeat red;
    // code that expects grey must not treat the one-channel formats alike.
    c[1] = c[2] = 0.0f;
    c[3] = 1.0f;
  }
  static void write(uint8_t* p, const float* c) { store<uint16_t>(p, floatToHalf(c[0])); }
};

struct CodecRGHalf {
  static constexpr size_t kSize = 4;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = false;
  static void read(const uint8_t* p, float* c) {
    c[0] = halfToFloat(load<uint16_t>(p));
    c[1] = halfToFloat(load<uint16_t>(p + 2));
    c[2] = 0.0f;
    c[3] = 1.0f;
  }
  static void write(uint8_t* p, const float* c) {
    store<uint16_t>(p, floatToHalf(c[0]));
    store<uint16_t>(p + 2, floatToHalf(c[1]));
  }
};

struct CodecRFloat {
  static constexpr size_t kSize = 4;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = false;
  static void read(const uint8_t* p, float* c) {
    // Repeating the value means readDecoded applies the curve to three equal channels, and the
    // result remains grey.
    c[0] = c[1] = c[2] = load<float>(p);
    c[3] = 1.0f;
  }
  static void write(uint8_t* p, const float* c) { store<float>(p, c[0]); }
};

struct CodecRGFloat {
  static constexpr size_t kSize = 8;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = false;
  static void read(const uint8_t* p, float* c) {
    c[0] = load<float>(p);
    c[1] = load<float>(p + 4);
    c[2] = 0.0f;
    c[3] = 1.0f;
  }
  static void write(uint8_t* p, const float* c) {
    store<float>(p, c[0]);
    store<float>(p + 4, c[1]);
  }
};

struct CodecR11G11B10 {
  static constexpr size_t kSize = 4;
  static constexpr bool kBytes = false;
  static constexpr bool kUnorm16 = false;
  static void read(const uint8_t* p, float* c) {
    // Fills only the first three floats, so alpha has to be set separately. On writing, alpha is
    // ignored.
    unpackR11G11B10(load<uint32_t>(p), c);
    c[3] = 1.0f;
  }
  static void write(uint8_t* p, const float* c) { store<uint32_t>(p, packR11G11B10(c)); }
};

// The caller supplies p_count x kSize bytes and room for 4 x p_count floats; nothing is checked
// here. A count of zero touches neither buffer.
template <class C>
void readPlain(const uint8_t* p_pixels, float* r_rgba, size_t p_count) {
  for (size_t i = 0; i < p_count; ++i) C::read(p_pixels + i * C::kSize, r_rgba + 4 * i);
}

template <class C>
void readDecoded(const uint8_t* p_pixels, float* r_rgba, size_t p_count) {
  // The branches must be if constexpr: codecs without readTable would not compile if the table
  // loops were instantiated for them.
  if constexpr (C::kBytes) {
    // Every 8-bit channel value decodes through the table; the same values as the curve of
    // value / 255.
    const float* table = srgbTables().srgbToLinearFloat;
    for (size_t i = 0; i < p_count; ++i) C::readTable(p_pixels + i * C::kSize, r_rgba + 4 * i, table);
  } else if constexpr (C::kUnorm16) {
    // Fetched once ahead of the loop, so the first-use check of the static is not repeated per
    // pixel.
    const float* table = srgbToLinearUnorm16Table();
    for (size_t i = 0; i < p_count; ++i) C::readTable(p_pixels + i * C::kSize, r_rgba + 4 * i, table);
  } else {
    for (size_t i = 0; i < p_count; ++i) {
      float* c = r_rgba + 4 * i;
      C::read(p_pixels + i * C::kSize, c);
      // Stops at k = 3 to leave alpha as stored.
      for (int k = 0; k < 3; ++k) c[k] = srgbToLinear(c[k]);
    }
  }
}

template <class C>
void writePlain(uint8_t* r_pixels, const float* p_rgba, size_t p_count) {
  for (size_t i = 0; i < p_count; ++i) C::write(r_pixels + i * C::kSize, p_rgba + 4 * i);
}

template <class C>
void writeEncoded(uint8_t* r_pixels, const float* p_rgba, size_t p_count) {
  for (size_t i = 0; i < p_count; ++i) {
    const float* c = p_rgba + 4 * i;
    // Encoding goes into a local copy, so the caller's floats stay unchanged. The curve runs on
    // the unclamped input; any clamping to the format's range follows in C::write.
    const float encoded[4] = {linearToSrgb(c[0]), linearToSrgb(c[1]), linearToSrgb(c[2]), c[3]};
    C::write(r_pixels + i * C::kSize, encoded);
  }
}

// Initialised by position. The two readers share a type, as do the two writers, so exchanging a
// pair would compile without complaint and apply the curve in the wrong calls.
struct FormatFunctions {
  PixelReadFunction plainReader;
  PixelReadFunction decodingReader;
  PixelWriteFunction plainWriter;
  PixelWriteFunction encodingWriter;
};

template <class C>
constexpr FormatFunctions functionsOf() {
  return {&readPlain<C>, &readDecoded<C>, &writePlain<C>, &writeEncoded<C>};
}

constexpr FormatFunctions kNone = {nullptr, nullptr, nullptr, nullptr};

// Indexed directly by the numeric format code, so the entries must follow the order of the cpr
// codes. Too many entries fail to compile, but a missing one shifts those after it and leaves null
// pointers at the end.
constexpr FormatFunctions kFunctions[cpr::PIXEL_FORMAT_COUNT] = {
    functionsOf<CodecBGRA8>(),      // BGRA8
    functionsOf<CodecRGBA16>(),     // RGBA16
    functionsOf<CodecRGBAHalf>(),   // RGBA_FLOAT16
    functionsOf<CodecRGBAFloat>(),  // RGBA_FLOAT32
    functionsOf<CodecRGB5A1>(),     // RGB5_A1
    functionsOf<CodecRGB10A2>(),    // RGB10_A2
    kNone, kNone, kNone, kNone, kNone, kNone, kNone,  // BC1..BC7
    functionsOf<CodecR8>(),         // R8
    functionsOf<CodecR16>(),        // R16
    functionsOf<CodecRG8>(),        // RG8
    functionsOf<CodecRG16>(),       // RG16
    functionsOf<CodecRHalf>(),      // R_FLOAT16
    functionsOf<CodecRGHalf>(),     // RG_FLOAT16
    functionsOf<CodecRFloat>(),     // R_FLOAT32
    functionsOf<CodecRGFloat>(),    // RG_FLOAT32
    // R11G11B10_FLOAT holds linear values only: its decoding reader is the plain one.
    {&readPlain<CodecR11G11B10>, &readPlain<CodecR11G11B10>, &writePlain<CodecR11G11B10>,
     &writeEncoded<CodecR11G11B10>},
    kNone, kNone, kNone, kNone,  // depth formats
};

}  // namespace

PixelReadFunction pixelReader(uint32_t p_format, bool p_decodeSRGB) {
  // The code is unsigned, so this single comparison covers every index outside the table. Formats
  // filled with kNone return null by the ordinary lookup, and callers need just one null test for
  // both cases.
  if (p_format >= cpr::PIXEL_FORMAT_COUNT) return nullptr;
  return p_decodeSRGB ? kFunctions[p_format].decodingReader : kFunctions[p_format].plainReader;
}

PixelWriteFunction pixelWriter(uint32_t p_format, bool p_encodeSRGB) {
  if (p_format >= cpr::PIXEL_FORMAT_COUNT) return nullptr;
  return p_encodeSRGB ? kFunctions[p_format].encodingWriter : kFunctions[p_format].plainWriter;
}

uint32_t pixelFormatChannelCount(uint32_t p_format) {
  // Indexed by format code in the same order as kFunctions, so a new format needs an entry in
  // both. Block formats count 0 here even though textureFormatComponentCount gives them a
  // component count.
  constexpr uint8_t kCounts[cpr::PIXEL_FORMAT_COUNT] = {4, 4, 4, 4, 3, 3, 0, 0, 0, 0, 0, 0, 0,
                                                         1, 1, 2, 2, 1, 2, 1, 2, 3, 1, 1, 1, 2};
  return p_format < cpr::PIXEL_FORMAT_COUNT ? kCounts[p_format] : 0;
}

uint32_t textureFormatComponentCount(uint32_t p_format) {
  // RGB5_A1 has to be rejected before the fallback at the end, which would report 4 for it. The
  // range test comes first so that the cpr tests see valid codes only.
  if (p_format >= cpr::PIXEL_FORMAT_COUNT || p_format == cpr::RGB5_A1) return 0;
  if (cpr::isSingleChannelFormat(p_format)) return 1;
  if (cpr::isTwoChannelFormat(p_format)) return 2;
  if (p_format == cpr::BC6H || p_format == cpr::R11G11B10_FLOAT) return 3;
  return 4;
}

uint32_t pixelFormatBytesPerPixel(uint32_t p_format) {
  // Tested before the division because a block format of 8 bits per pixel would otherwise yield 1
  // and pass for a format with one addressable byte per pixel.
  if (cpr::isBlockCompressedFormat(p_format)) return 0;
  return cpr::bitsPerPixel(p_format) / 8;
}

}  // namespace orvo
