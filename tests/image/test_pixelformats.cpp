// Pixel readers and writers of every format at their edge values, the packed bit orders, the
// half and packed float rules and the sRGB curve and tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/pixelformats.h"
#include "image/srgb.h"
#include "cpr/pixelformat.h"

using namespace orvo;

namespace {

// One row of the round-trip table. Both in and out are in R, G, B, A order, even for formats that
// store blue first or lack some channels, so out also records what the reader fills in for the
// missing ones.
struct RoundTrip {
  uint32_t format;
  float in[4];
  float out[4];  // what the plain reader returns after the plain writer stored `in`
  const char* what;
};

// Comparisons with NaN are false, so what a clamp makes of it depends on how the clamp is written,
// and converting NaN to an integer is undefined in C++. The table row that uses it requires a
// stored 0.
constexpr float kNaN = NAN;

// Expected values written as the exact arithmetic of each format (truncating unorm writes).
const RoundTrip kRoundTrips[] = {
    {cpr::BGRA8, {1.0f, 0.5f, 0.0f, 1.0f}, {1.0f, 127 / 255.0f, 0.0f, 1.0f}, "truncation of 0.5"},
    {cpr::BGRA8, {0.9999f, -1.0f, 2.0f, kNaN}, {254 / 255.0f, 0.0f, 1.0f, 0.0f}, "0.9999 truncates, clamping"},
    {cpr::RGBA16, {1.0f, 0.5f, -0.5f, 0.25f}, {1.0f, 32767 / 65535.0f, 0.0f, 16383 / 65535.0f}, "16-bit unorm"},
    {cpr::RGBA_FLOAT16, {70000.0f, -70000.0f, 1.0f, 0.5f}, {65504.0f, -65504.0f, 1.0f, 0.5f}, "overflow saturates"},
    {cpr::RGBA_FLOAT16, {1.0009765625f, 3.0e-5f, -2.0f, 65504.0f},
     {1.0009765625f, 503 * 0x1p-24f, -2.0f, 65504.0f}, "exact, subnormal, max"},
    {cpr::RGBA_FLOAT32, {-3.5f, 1e30f, 0.125f, 2.0f}, {-3.5f, 1e30f, 0.125f, 2.0f}, "floats stored as given"},
    {cpr::RGB5_A1, {1.0f, 0.5f, 0.0f, 0.99f}, {1.0f, 15 / 31.0f, 0.0f, 0.0f}, "alpha below 1 clears the bit"},
    {cpr::RGB5_A1, {0.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f}, "alpha 1 sets the bit"},
    {cpr::RGB10_A2, {1.0f, 0.5f, 0.25f, 1.0f}, {1.0f, 511 / 1023.0f, 255 / 1023.0f, 1.0f}, "alpha 1 reads back 1"},
    {cpr::RGB10_A2, {0.0f, 0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 1 / 3.0f}, "two-bit alpha truncates"},
    {cpr::R8, {0.5f, 0.9f, 0.1f, 0.0f}, {127 / 255.0f, 127 / 255.0f, 127 / 255.0f, 1.0f}, "R8 reads grey"},
    {cpr::R16, {1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, "R16 reads grey"},
    {cpr::RG8, {0.2f, 1.0f, 0.7f, 0.3f}, {51 / 255.0f, 1.0f, 0.0f, 1.0f}, "RG8 reads (r, g, 0, 1)"},
    {cpr::RG16, {1.0f, 0.0f, 0.7f, 0.3f}, {1.0f, 0.0f, 0.0f, 1.0f}, "RG16 reads (r, g, 0, 1)"},
    {cpr::R_FLOAT16, {0.5f, 0.9f, 0.1f, 0.0f}, {0.5f, 0.0f, 0.0f, 1.0f}, "R_FLOAT16 reads red, not grey"},
    {cpr::R_FLOAT16, {70000.0f, 0, 0, 0}, {65504.0f, 0.0f, 0.0f, 1.0f}, "R_FLOAT16 overflow saturates"},
    {cpr::RG_FLOAT16, {-70000.0f, 2.5f, 1, 1}, {-65504.0f, 2.5f, 0.0f, 1.0f}, "RG_FLOAT16 overflow saturates"},
    {cpr::R_FLOAT32, {-7.25f, 0, 0, 0}, {-7.25f, -7.25f, -7.25f, 1.0f}, "R_FLOAT32 reads grey"},
    {cpr::RG_FLOAT32, {1.5f, -2.5f, 9, 9}, {1.5f, -2.5f, 0.0f, 1.0f}, "RG_FLOAT32 reads (r, g, 0, 1)"},
    {cpr::R11G11B10_FLOAT, {1.0f, 0.5f, 2.0f, 0.0f}, {1.0f, 0.5f, 2.0f, 1.0f}, "exact packed floats"},
    {cpr::R11G11B10_FLOAT, {-1.0f, 1e6f, 1.03f, 0.5f}, {0.0f, 65024.0f, 1.0f, 1.0f}, "no sign, saturate, truncate"},
};

// Worked rows: 0.5 x 255 = 127.5 is stored as 127, and 0.5 x 3 = 1.5 as two-bit alpha 1. The half
// subnormal 3.0e-5 is 503.3 steps of 2^-24 and keeps 503. In the packed float format blue has five
// mantissa bits, so the next value after 1 is 1.03125 and 1.03 falls back to 1.
TEST(PixelFormats, WriteThenReadGivesTheFormatsValues) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(std::string(cpr::pixelFormatName(c.format)) + ": " + c.what);
    PixelWriteFunction write = pixelWriter(c.format, false);
    PixelReadFunction read = pixelReader(c.format, false);
    ASSERT_TRUE(write && read);
    uint8_t pixel[16] = {};
    write(pixel, c.in, 1);
    float out[4];
    read(pixel, out, 1);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out[k], c.out[k]) << "component " << k;
  }
}

TEST(PixelFormats, EveryStoredValueSurvivesItsOwnReadAndWrite) {
  // Every 8-bit and 16-bit code and every finite half read and written again is unchanged.
  for (uint32_t format = 0; format < cpr::PIXEL_FORMAT_COUNT; ++format) {
    PixelReadFunction read = pixelReader(format, false);
    PixelWriteFunction write = pixelWriter(format, false);
    if (!read) continue;
    // Formats with 32-bit floats are left out: a 16-bit code spread over the pixel cannot cover
    // their values, and the round-trip table already expects their numbers back as given.
    if (format == cpr::RGBA_FLOAT32 || format == cpr::R_FLOAT32 || format == cpr::RG_FLOAT32) continue;
    const uint32_t size = pixelFormatBytesPerPixel(format);
    SCOPED_TRACE(cpr::pixelFormatName(format));
    // The code repeats every two bytes: 0x1234 fills a four-byte pixel with 34 12 34 12. In a
    // one-byte format only the low byte counts, so each value is simply tested 256 times.
    for (uint32_t code = 0; code < 65536; ++code) {
      uint8_t pixel[16] = {};
      // Spread the code over the pixel's bytes; skip halves and packed floats of exponent 31,
      // which read as finite values by design and so cannot come back as the same bits.
      for (uint32_t b = 0; b < size; ++b) pixel[b] = uint8_t(code >> (8 * (b % 2)));
      if (format == cpr::R11G11B10_FLOAT) {
        uint32_t w;
        std::memcpy(&w, pixel, 4);
        // Red occupies bits 0-10 and green bits 11-21, each with its exponent above six mantissa
        // bits, hence 0x7C0. Blue starts at bit 22 and has five mantissa bits, hence 0x3E0. One
        // channel with exponent 31 is enough to skip the code.
        if ((w & 0x7C0u) == 0x7C0u || ((w >> 11) & 0x7C0u) == 0x7C0u || ((w >> 22) & 0x3E0u) == 0x3E0u) continue;
      }
      if ((format == cpr::RGBA_FLOAT16 || format == cpr::R_FLOAT16 || format == cpr::RG_FLOAT16) &&
          (code & 0x7C00u) == 0x7C00u) {
        continue;
      }
      float rgba[4];
      read(pixel, rgba, 1);
      uint8_t again[16] = {};
      write(again, rgba, 1);
      // This is strict on truncating writers: if the reader's k / 255 times 255 came out a hair
      // below k, the pixel would turn into k - 1. For halves, code 0x8000 is not skipped, so the
      // sign of zero must survive too.
      ASSERT_EQ(0, std::memcmp(pixel, again, size)) << "code " << code;
    }
  }
}

TEST(PixelFormats, PackedFormatsUseTheGpuBitOrder) {
  const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  const float blueOpaque[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  uint16_t word16 = 0;
  pixelWriter(cpr::RGB5_A1, false)(reinterpret_cast<uint8_t*>(&word16), red, 1);
  EXPECT_EQ(word16, 0x7C00u) << "red in bits 10-14";
  // The word still holds the red value of the previous write, so the writer must replace all of
  // it. Merging the new bits into the old ones would give 0xFC1F instead of 0x801F.
  pixelWriter(cpr::RGB5_A1, false)(reinterpret_cast<uint8_t*>(&word16), blueOpaque, 1);
  EXPECT_EQ(word16, 0x801Fu) << "blue in bits 0-4, alpha in bit 15";
  uint32_t word32 = 0;
  pixelWriter(cpr::RGB10_A2, false)(reinterpret_cast<uint8_t*>(&word32), red, 1);
  EXPECT_EQ(word32, 0x3FFu) << "red in bits 0-9";
  pixelWriter(cpr::RGB10_A2, false)(reinterpret_cast<uint8_t*>(&word32), blueOpaque, 1);
  EXPECT_EQ(word32, 0xFFF00000u) << "blue in bits 20-29, alpha in bits 30-31";
  const float packed[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  pixelWriter(cpr::R11G11B10_FLOAT, false)(reinterpret_cast<uint8_t*>(&word32), packed, 1);
  // The value 1.0 has the biased exponent 15 and an empty mantissa. The exponent sits above six
  // mantissa bits in red and green and above five in blue, and the channels start at bits 0, 11
  // and 22.
  EXPECT_EQ(word32, (15u << 6) | ((15u << 6) << 11) | ((15u << 5) << 22));
  uint8_t bgra[4];
  const float colour[4] = {1.0f, 0.5f, 0.0f, 0.2f};
  pixelWriter(cpr::BGRA8, false)(bgra, colour, 1);
  EXPECT_EQ(bgra[0], 0);
  EXPECT_EQ(bgra[1], 127);
  EXPECT_EQ(bgra[2], 255);
  EXPECT_EQ(bgra[3], 51);
}

TEST(PixelFormats, HalfFloatRules) {
  EXPECT_EQ(floatToHalf(70000.0f), 0x7BFFu) << "positive overflow saturates to 65504";
  EXPECT_EQ(floatToHalf(-1e10f), 0xFBFFu);
  EXPECT_EQ(floatToHalf(1.0f), 0x3C00u);
  // Halves near 1 are 2^-10 apart, so this input lies exactly midway between two of them and
  // truncation drops it to 1.
  EXPECT_EQ(floatToHalf(1.0f + 0x1p-11f), 0x3C00u) << "mantissa truncates";
  EXPECT_EQ(floatToHalf(0x1p-24f), 0x0001u) << "smallest subnormal";
  EXPECT_EQ(floatToHalf(1e-30f), 0x0000u);
  EXPECT_FLOAT_EQ(halfToFloat(0x0001u), 0x1p-24f);
  // Exponent 31 is read like any other exponent, giving 2^(31 - 15) = 65536. Writing that back
  // saturates to 0x7BFF, so such codes do not survive a round trip.
  EXPECT_FLOAT_EQ(halfToFloat(0x7C00u), 65536.0f) << "infinity reads as a finite value";
  EXPECT_TRUE(std::isfinite(halfToFloat(0x7E00u)));
  EXPECT_EQ(halfToFloat(0x8000u), 0.0f);
}

TEST(PixelFormats, FormatsWithoutPixelAccess) {
  // Calls with 26 and 200 show that ids past the 26 entries tabled in the next test get a null
  // function instead of reading outside a table.
  for (uint32_t format : {6u, 7u, 8u, 9u, 10u, 11u, 12u, 22u, 23u, 24u, 25u, 26u, 200u}) {
    EXPECT_EQ(pixelReader(format, false), nullptr) << format;
    EXPECT_EQ(pixelReader(format, true), nullptr) << format;
    EXPECT_EQ(pixelWriter(format, false), nullptr) << format;
    EXPECT_EQ(pixelWriter(format, true), nullptr) << format;
  }
}

TEST(PixelFormats, ChannelAndComponentCounts) {
  // Both tables are indexed by the numeric format id, so inserting a format in the middle shifts
  // the entries after it. The two counts are separate notions: they differ for ids 4 to 12 and 25.
  // A channel count above zero does not promise pixel access either, as ids 22 to 25 have channels
  // but no reader.
  const uint32_t channels[26] = {4, 4, 4, 4, 3, 3, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 2, 1, 2, 3, 1, 1, 1, 2};
  const uint32_t components[26] = {4, 4, 4, 4, 0, 4, 4, 4, 4, 1, 2, 3, 4, 1, 1, 2, 2, 1, 2, 1, 2, 3, 1, 1, 1, 1};
  for (uint32_t f = 0; f < 26; ++f) {
    EXPECT_EQ(pixelFormatChannelCount(f), channels[f]) << cpr::pixelFormatName(f);
    EXPECT_EQ(textureFormatComponentCount(f), components[f]) << cpr::pixelFormatName(f);
  }
  EXPECT_EQ(textureFormatComponentCount(26), 0u);
  EXPECT_TRUE(isDepthFormat(cpr::DEPTH24_STENCIL8));
  EXPECT_FALSE(isDepthFormat(cpr::R11G11B10_FLOAT));
}

TEST(Srgb, CurveBranches) {
  // The boundary value itself belongs to the linear segment, whose slope is 1 / 12.92, or
  // 0.07739938. The encoding direction is checked the same way at 0.0031308.
  EXPECT_FLOAT_EQ(srgbToLinear(0.04045f), 0.04045f * 0.07739938f) << "0.04045 takes the linear branch";
  EXPECT_NEAR(srgbToLinear(0.5f), 0.2140411f, 1e-6);
  EXPECT_FLOAT_EQ(linearToSrgb(0.0031308f), 0.0031308f * 12.92f);
  EXPECT_NEAR(linearToSrgb(0.5f), 0.7353570f, 1e-6);
  EXPECT_FLOAT_EQ(srgbToLinear(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(linearToSrgb(1.0f), 1.0f);
  EXPECT_NEAR(srgbToLinearApprox(0.5f), 0.2150, 1e-4);
  EXPECT_EQ(srgbToLinearApprox(0.0f), 0.0f);
}

TEST(Srgb, Tables) {
  const SrgbTables& t = srgbTables();
  EXPECT_EQ(t.srgbToLinear16[0], 0);
  EXPECT_EQ(t.srgbToLinear16[255], 65535);
  EXPECT_EQ(t.linear16ToSrgb8[65535], 255);
  EXPECT_EQ(t.linear16ToSrgb8[0], 0);
  EXPECT_EQ(t.srgbToLinear16Fine[1024], 65535);
  EXPECT_EQ(t.linearToSrgb16Fine[1024], 65535);
  EXPECT_FLOAT_EQ(t.srgbToLinearFloat[128], srgbToLinear(128 / 255.0f));
  // Fine lookups interpolate in 63 steps and hit the table entries at the interval ends.
  EXPECT_EQ(srgb16ToLinear16(65535), 65535);
  EXPECT_EQ(srgb16ToLinear16(64 * 512), t.srgbToLinear16Fine[512]);
  EXPECT_EQ(linear16ToSrgb16(64 * 100 + 63), t.linearToSrgb16Fine[101]);
  // Every sRGB byte survives the trip to linear 16-bit and back through the tables.
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(linear16ToSrgb8(srgbByteToLinear16(uint8_t(i))), i) << i;
}

TEST(Srgb, DecodingReadersAndEncodingWriters) {
  const uint8_t bgra[4] = {0, 128, 255, 128};
  float rgba[4];
  pixelReader(cpr::BGRA8, true)(bgra, rgba, 1);
  EXPECT_FLOAT_EQ(rgba[0], 1.0f);
  EXPECT_NEAR(rgba[1], 0.2158605f, 1e-6);
  EXPECT_FLOAT_EQ(rgba[2], 0.0f);
  // Equal function pointers are a stronger check than equal results, as no second reader can drift
  // away from the plain one.
  EXPECT_FLOAT_EQ(rgba[3], 128 / 255.0f) << "alpha is not decoded";
  // Packed floats hold linear values: decoding reads them plainly.
  EXPECT_EQ(pixelReader(cpr::R11G11B10_FLOAT, true), pixelReader(cpr::R11G11B10_FLOAT, false));
  const float linear[4] = {0.2158605f, 0.2158605f, 0.2158605f, 0.5f};
  uint16_t rgba16[4];
  pixelWriter(cpr::RGBA16, true)(reinterpret_cast<uint8_t*>(rgba16), linear, 1);
  // Encoding 0.2158605 leads back to 128 / 255, which is 32896 on the 16-bit scale, and a
  // difference of 2 is left for rounding in the curve. Alpha takes the plain route, where 0.5 x
  // 65535 = 32767.5 truncates to 32767.
  EXPECT_NEAR(rgba16[0], 128 / 255.0 * 65535, 2);
  EXPECT_EQ(rgba16[3], 32767) << "alpha is not encoded";
}

}  // namespace
