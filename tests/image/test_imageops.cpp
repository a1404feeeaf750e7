// Whole-image operations: format and colour-space conversion, widening and narrowing,
// swizzles, flips (block formats included), resizing, mip generation and cube construction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/cubemap.h"
#include "image/image.h"
#include "image/imageops.h"
#include "image/mipmap.h"
#include "image/pixelaccess.h"
#include "image/resize.h"
#include "image/srgb.h"

using namespace orvo;

namespace {

// Builds one image for a test, with p_layers for arrays and cubes and p_depth for volumes. The
// format is cast to uint8_t, so an id above 255 would be cut down to a different format.
ImageHandle makeImage(uint32_t p_w, uint32_t p_h, uint32_t p_format, uint16_t p_layers = 1, uint32_t p_depth = 1) {
  ImageDesc d;
  d.width = p_w;
  d.height = p_h;
  d.depth = p_depth;
  d.layers = p_layers;
  d.format = static_cast<uint8_t>(p_format);
  return createImage(d);
}

// Fills level 0 of every layer with a reproducible pseudo-random byte pattern.
void fillNoise(const ImageHandle& p_image, uint32_t p_seed = 1) {
  // The seed is not reset between layers, so the second layer continues the sequence and gets
  // different bytes from the first. A test that mixes up its layers therefore fails instead of
  // comparing equal data.
  for (uint32_t layer = 0; layer < p_image->layerCount(); ++layer) {
    ImageLevel& level = p_image->level(layer, 0);
    for (uint64_t i = 0; i < level.byteSize; ++i) {
      // The multiplication and addition wrap modulo 2^32, which is well defined for unsigned
      // integers and makes the same seed give the same bytes on each run. The next line keeps the
      // top byte, because the low bits of such a generator repeat after very few steps.
      p_seed = p_seed * 1664525u + 1013904223u;
      level.data[i] = uint8_t(p_seed >> 24);
    }
  }
}

// Stores one RGBA value through the accessor's own writer, so the value is converted to the
// image's format. The address assumes rows without padding, and the cast to size_t keeps the
// product from overflowing in 32 bits. Only mip 0 is written, in its first depth slice.
void setFloatPixel(const ImageHandle& p_image, uint32_t p_layer, uint32_t p_x, uint32_t p_y, const RGBAFloat& p_v) {
  ImagePixelAccessor a(p_image, 0, p_layer);
  a.writer(a.data + (size_t(p_y) * a.width + p_x) * a.bytesPerPixel, p_v.data(), 1);
}

// Reads a texel back as RGBA floats whatever the stored format is. Mind the argument order: layer
// comes before mip here and in level(), but ImagePixelAccessor takes the mip first. A swapped pair
// still compiles, because both are plain integers.
RGBAFloat pixel(const ImageHandle& p_image, uint32_t p_x, uint32_t p_y, uint32_t p_layer = 0, uint32_t p_mip = 0) {
  return readPixelAt(ImagePixelAccessor(p_image, p_mip, p_layer), p_x, p_y);
}

// ---------------------------------------------------------------------------------------------

TEST(ConvertImageFormat, EveryFormatThroughFloatKeepsLevelsAndLayers) {
  ImageHandle source = makeImage(6, 5, cpr::RGBA_FLOAT32, 2, 1);
  ASSERT_TRUE(source->allocateLevels(2));
  for (uint32_t layer = 0; layer < 2; ++layer) {
    for (uint32_t mip = 0; mip < 2; ++mip) {
      ImageLevel& level = source->level(layer, mip);
      float* p = reinterpret_cast<float*>(level.data);
      // The values are sixteenths from 0 to 1, which a float holds exactly. The offset layer * 3 +
      // mip is 0, 1, 3 or 4 for the four levels, so the same texel index never holds the same
      // value in two of them, and a copy from the wrong level shows.
      for (uint32_t i = 0; i < level.width * level.height * 4; ++i) p[i] = float((i * 7 + layer * 3 + mip) % 17) / 16.0f;
    }
  }
  for (uint32_t format = 0; format < cpr::PIXEL_FORMAT_COUNT; ++format) {
    SCOPED_TRACE(cpr::pixelFormatName(format));
    ImageHandle converted = convertImageFormat(source, format);
    // The null writer is the test's own measure of what can be converted, so the loop follows the
    // format table without a list of exceptions. A format that gains a writer is checked in full
    // from then on.
    if (!pixelWriter(format, false)) {
      EXPECT_FALSE(converted) << "no writer, no conversion";
      continue;
    }
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->format(), format);
    EXPECT_EQ(converted->mipCount(), 2u);
    EXPECT_EQ(converted->layerCount(), 2u);
    // Each pixel equals what the format's writer and reader make of the source value.
    for (uint32_t layer = 0; layer < 2; ++layer) {
      for (uint32_t mip = 0; mip < 2; ++mip) {
        const ImageLevel& level = source->level(layer, mip);
        for (uint32_t y = 0; y < level.height; ++y) {
          for (uint32_t x = 0; x < level.width; ++x) {
            // want is used twice: it first holds the source value that the writer encodes into
            // stored, then the reader overwrites it with what survived. Sixteen bytes fit the
            // widest pixel, four 32-bit floats. Since the conversion should use the same two
            // functions, the comparison can be exact even for formats that lose precision.
            RGBAFloat want = pixel(source, x, y, layer, mip);
            uint8_t stored[16];
            pixelWriter(format, false)(stored, want.data(), 1);
            pixelReader(format, false)(stored, want.data(), 1);
            ASSERT_EQ(pixel(converted, x, y, layer, mip), want) << x << "," << y << " layer " << layer << " mip " << mip;
          }
        }
      }
    }
  }
  EXPECT_FALSE(convertImageFormat(makeImage(4, 4, cpr::BC7), cpr::BGRA8)) << "BC7 is not decoded on the CPU";
  EXPECT_FALSE(convertImageFormat(makeImage(4, 4, cpr::DEPTH32_FLOAT), cpr::BGRA8));
  // An empty handle must come back as an empty handle and not crash, which lets callers chain
  // image operations and test only the last result.
  EXPECT_FALSE(convertImageFormat(ImageHandle(), cpr::BGRA8));
}

TEST(SumLevelRGBAsFloats, MatchesTheSumsOfTheFloatConversion) {
  // 300 x 2 texels: more than one chunk, and a last chunk that is not full.
  ImageHandle source = makeImage(300, 2, cpr::RGBA_FLOAT32);
  ASSERT_TRUE(source->allocateLevels(1));
  float* p = reinterpret_cast<float*>(source->level(0, 0).data);
  // Since 37 and 101 share no factor, the remainder runs through all values from 0 to 100 before
  // it repeats. Dividing by 97 lets a few inputs exceed 1 (100 / 97 is about 1.03), so formats
  // limited to 0..1 are summed with clamped texels as well.
  for (uint32_t i = 0; i < 300 * 2 * 4; ++i) p[i] = float((i * 37) % 101) / 97.0f;
  for (uint32_t format = 0; format < cpr::PIXEL_FORMAT_COUNT; ++format) {
    SCOPED_TRACE(cpr::pixelFormatName(format));
    ImageHandle stored = convertImageFormat(source, format);
    if (!stored) continue;
    double sums[3];
    ImageHandle floats = convertImageFormat(stored, cpr::RGBA_FLOAT32);
    // Summing and converting to float must agree on which formats are readable: where one refuses,
    // the other has to refuse too.
    if (!floats) {
      EXPECT_FALSE(sumLevelRGBAsFloats(stored, sums));
      continue;
    }
    ASSERT_TRUE(sumLevelRGBAsFloats(stored, sums));
    const float* f = reinterpret_cast<const float*>(floats->level(0, 0).data);
    // The reference adds the same floats in double precision, texel by texel, and leaves out alpha
    // by stopping at k = 2 while stepping four floats. The comparison below has no tolerance, so a
    // sum accumulated in float, or one that skips part of the last chunk, would fail.
    double want[3] = {0, 0, 0};
    for (size_t i = 0; i < 600; ++i)
      for (int k = 0; k < 3; ++k) want[k] += f[i * 4 + k];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sums[k], want[k]) << "channel " << k;
  }
  double sums[3];
  EXPECT_FALSE(sumLevelRGBAsFloats(makeImage(4, 4, cpr::BC7), sums));
  EXPECT_FALSE(sumLevelRGBAsFloats(ImageHandle(), sums));
}

TEST(ConvertImageFormat, DecodesBc1To3Blocks) {
  // BC1, c0 = 0x001F (blue) <= c1 = 0xF800 (red): three colours and transparent black.
  ImageHandle bc1 = makeImage(4, 4, cpr::BC1);
  // Endpoints are little-endian 5:6:5 words, so the bytes 1F 00 give 0x001F. Each index byte
  // covers one row with the leftmost texel in the lowest bits: 0xE4 is 11 10 01 00 in binary,
  // which reads as 0, 1, 2, 3 from left to right.
  const uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};  // indices 0,1,2,3 per row
  std::memcpy(bc1->level(0, 0).data, block, 8);
  ImageHandle decoded = convertImageFormat(bc1, cpr::RGBA_FLOAT32);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(pixel(decoded, 0, 0), (RGBAFloat{0, 0, 1, 1}));
  EXPECT_EQ(pixel(decoded, 1, 2), (RGBAFloat{1, 0, 0, 1}));
  // In three-colour mode index 2 is the even mix of both endpoints: half of blue plus half of red
  // gives (0.5, 0, 0.5).
  EXPECT_EQ(pixel(decoded, 2, 3), (RGBAFloat{0.5f, 0, 0.5f, 1}));
  EXPECT_EQ(pixel(decoded, 3, 1), (RGBAFloat{0, 0, 0, 0})) << "index 3 is transparent black";

  // The same block as BC1 with c0 > c1 uses four colours.
  ImageHandle four = makeImage(4, 4, cpr::BC1);
  const uint8_t block4[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  std::memcpy(four->level(0, 0).data, block4, 8);
  // With red as c0 and blue as c1, index 3 is (c0 + 2 c1) / 3, so red is 1/3 and blue 2/3, and the
  // texel is now opaque. Only the order of the endpoints selects this mode, since the index bytes
  // are those of the first block.
  const RGBAFloat third = pixel(convertImageFormat(four, cpr::RGBA_FLOAT32), 3, 0);
  EXPECT_FLOAT_EQ(third[0], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(third[2], 2.0f / 3.0f);
  EXPECT_EQ(third[3], 1.0f);

  // BC3: alpha endpoints 255 and 0 with index 2 = (6 a0 + a1) / 7 everywhere; BC2 explicit
  // alpha nibbles 0..15.
  ImageHandle bc3 = makeImage(4, 4, cpr::BC3);
  // Alpha indices are 3 bits each, packed from the lowest bit up. The bytes 92 24 49 form the
  // 24-bit number 0x492492, which is 010 eight times over, and the second group of three bytes
  // covers the other eight texels. Alpha 255 > 0 selects the mode with six interpolated values.
  // The zero colour indices make each texel c0, which is blue.
  uint8_t b3[16] = {255, 0, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x1F, 0x00, 0x00, 0xF8, 0, 0, 0, 0};
  std::memcpy(bc3->level(0, 0).data, b3, 16);
  ImageHandle d3 = convertImageFormat(bc3, cpr::RGBA_FLOAT32);
  for (uint32_t t = 0; t < 16; ++t) EXPECT_FLOAT_EQ(pixel(d3, t % 4, t / 4)[3], 6.0f / 7.0f) << t;
  EXPECT_EQ(pixel(d3, 0, 0)[2], 1.0f) << "colour block follows the alpha block";
  ImageHandle bc2 = makeImage(4, 4, cpr::BC2);
  // The low nibble of each byte belongs to the left texel: 0x10 gives alpha 0 to texel 0 and alpha
  // 1 to texel 1. Counting upwards makes texel t expect t / 15, so swapped nibbles or rows are
  // caught. The eight bytes not listed are zero and form the colour block.
  uint8_t b2[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  std::memcpy(bc2->level(0, 0).data, b2, 16);
  ImageHandle d2 = convertImageFormat(bc2, cpr::RGBA_FLOAT32);
  for (uint32_t t = 0; t < 16; ++t) EXPECT_FLOAT_EQ(pixel(d2, t % 4, t / 4)[3], float(t) / 15.0f) << t;

  // A 5 x 3 level: texels of the edge blocks outside the level are skipped.
  ImageHandle odd = makeImage(5, 3, cpr::BC1);
  // Five texels need two blocks across and three rows need one block down, which makes 16 bytes.
  // Texel (4, 2) checked below is column 0 of the second block, so it has index 0 and reads blue.
  for (int b = 0; b < 2; ++b) std::memcpy(odd->level(0, 0).data + 8 * b, block, 8);
  ImageHandle oddDecoded = convertImageFormat(odd, cpr::BGRA8);
  ASSERT_TRUE(oddDecoded);
  EXPECT_EQ(pixel(oddDecoded, 4, 2), (RGBAFloat{0, 0, 1, 1}));
}

TEST(ConvertImageColorSpace, FormatPaths) {
  ImageHandle floats = makeImage(2, 1, cpr::R_FLOAT32);
  // Only the second float is set. The first is expected to be 0 after the conversion, so the test
  // also relies on createImage handing out zeroed memory.
  reinterpret_cast<float*>(floats->level(0, 0).data)[1] = 0.5f;
  ASSERT_TRUE(imageSRGBToLinear(floats));
  EXPECT_EQ(reinterpret_cast<float*>(floats->level(0, 0).data)[0], 0.0f);
  EXPECT_NEAR(reinterpret_cast<float*>(floats->level(0, 0).data)[1], 0.2150, 1e-4) << "the cubic, not the curve";

  ImageHandle bytes = makeImage(1, 1, cpr::BGRA8);
  std::memset(bytes->level(0, 0).data, 128, 4);
  ASSERT_TRUE(imageSRGBToLinear(bytes));
  // The colour bytes follow 128 / 255 -> 0.2159 linear, and 0.2159 x 255 = 55.04 truncates to 55.
  // All four bytes started as 128, so the untouched last byte shows that alpha takes another
  // route.
  const uint8_t linear[4] = {55, 55, 55, 128};
  EXPECT_EQ(0, std::memcmp(bytes->level(0, 0).data, linear, 4)) << "exact curve 0.2159, truncated; alpha kept";

  ImageHandle grey = makeImage(1, 1, cpr::R8);
  grey->level(0, 0).data[0] = 128;
  ASSERT_TRUE(imageSRGBToLinear(grey));
  // The one-channel path is expected to take the high byte of the 16-bit table entry. For 128 the
  // entry is near 0.2159 x 65535 = 14146, and 14146 >> 8 is again 55, in step with the BGRA8
  // result.
  EXPECT_EQ(grey->level(0, 0).data[0], srgbTables().srgbToLinear16[128] >> 8);

  // The byte tables agree with the per-pixel encoding writer for every value.
  ImageHandle ramp = makeImage(256, 1, cpr::BGRA8);
  // All four bytes of pixel i are set to i, alpha included, so one comparison per pixel checks the
  // encoded colour and the unchanged alpha for that value.
  for (uint32_t i = 0; i < 256; ++i) std::memset(ramp->level(0, 0).data + 4 * i, int(i), 4);
  ASSERT_TRUE(imageLinearToSRGB(ramp));
  for (uint32_t i = 0; i < 256; ++i) {
    const float v = float(i) / 255.0f;
    const float in[4] = {v, v, v, v};
    uint8_t want[4];
    pixelWriter(cpr::BGRA8, true)(want, in, 1);
    ASSERT_EQ(0, std::memcmp(ramp->level(0, 0).data + 4 * i, want, 4)) << i;
  }

  ImageHandle wide = makeImage(1, 1, cpr::RGBA16);
  const uint16_t white[4] = {65535, 32768, 0, 12345};
  std::memcpy(wide->level(0, 0).data, white, 8);
  ASSERT_TRUE(imageSRGBToLinear(wide));
  const uint16_t* w = reinterpret_cast<const uint16_t*>(wide->level(0, 0).data);
  EXPECT_EQ(w[0], 65535);
  // The tolerance of 40 is tight on purpose. The exact curve gives about 14027 here, while the
  // cubic approximation used for float images would land roughly 60 higher, so 16-bit images
  // cannot silently switch to it.
  EXPECT_NEAR(w[1], 0.2140411 * 65535, 40);
  EXPECT_EQ(w[3], 12345) << "alpha is never converted";

  EXPECT_FALSE(imageSRGBToLinear(makeImage(4, 4, cpr::BC1)));
  EXPECT_FALSE(imageLinearToSRGB(makeImage(4, 4, cpr::DEPTH16)));
  EXPECT_FALSE(imageLinearToSRGB(ImageHandle()));
}

TEST(WidenAndNarrow, FullScaleStaysFullScale) {
  ImageHandle bgra = makeImage(2, 1, cpr::BGRA8);
  const uint8_t px[8] = {255, 255, 255, 255, 0, 1, 128, 254};
  std::memcpy(bgra->level(0, 0).data, px, 8);
  ImageHandle wide = widenImageTo16Bit(bgra);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->format(), cpr::RGBA16);
  const uint16_t* w = reinterpret_cast<const uint16_t*>(wide->level(0, 0).data);
  // Widening multiplies by 257, since 255 x 257 = 65535 reaches full scale, whereas 255 x 256
  // stops at 65280. The second source pixel is stored as B = 0, G = 1, R = 128, A = 254, and comes
  // out in R, G, B, A order, so its first and third values change places.
  const uint16_t expected[8] = {65535, 65535, 65535, 65535, 128 * 257, 257, 0, 254 * 257};
  EXPECT_EQ(0, std::memcmp(w, expected, 16)) << "white stays white, opaque stays opaque; R, G, B, A order";
  // The comparison is between handles: the result is the same image, not a copy. Writing to it
  // afterwards changes the image that was passed in.
  EXPECT_EQ(widenImageTo16Bit(wide), wide) << "16-bit images come back as they are";
  EXPECT_FALSE(widenImageTo16Bit(makeImage(1, 1, cpr::RGBA_FLOAT32)));
  EXPECT_EQ(widenImageTo16Bit(makeImage(1, 1, cpr::RG8))->format(), cpr::RG16);

  for (bool dither : {false, true}) {
    // The round trip is exact in both modes. Without dither v x 257 >> 8 gives v back, for example
    // 32896 >> 8 = 128. With dither v x 257 divides by 257 with no remainder, so there is nothing
    // to round up.
    ImageHandle narrow = narrowImageTo8Bit(wide, dither, false);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->format(), cpr::BGRA8);
    EXPECT_EQ(0, std::memcmp(narrow->level(0, 0).data, px, 8)) << "exact round trip, dither " << dither;
  }
  // 65280 (the old 255 x 256) still narrows to 255 without dither.
  ImageHandle r16 = makeImage(1, 1, cpr::R16);
  reinterpret_cast<uint16_t*>(r16->level(0, 0).data)[0] = 65280;
  // This fixes the undithered rule as a shift by 8: 65280 >> 8 is 255, while an integer division
  // by 257 would give 254.
  EXPECT_EQ(narrowImageTo8Bit(r16, false, false)->level(0, 0).data[0], 255);

  // Dither: values round up or down by the generator, keep 65535 at 255 and never wrap.
  ImageHandle ramp = makeImage(256, 256, cpr::R16);
  uint16_t* r = reinterpret_cast<uint16_t*>(ramp->level(0, 0).data);
  // The 256 x 256 image holds each 16-bit value exactly once, with the texel index equal to the
  // value, so the loop below can derive its bounds from i alone.
  for (uint32_t i = 0; i < 65536; ++i) r[i] = uint16_t(i);
  ImageHandle dithered = narrowImageTo8Bit(ramp, true, false);
  uint64_t sum = 0;
  for (uint32_t i = 0; i < 65536; ++i) {
    const uint8_t b = dithered->level(0, 0).data[i];
    // A dithered value may be the floor of i / 257 or one more. At i = 65535 the floor is already
    // 255, and one more would wrap to 0 in a byte, which is why that texel gets its own check. The
    // mean of i / 257 over the ramp is 32767.5 / 257 = 127.5.
    ASSERT_TRUE(b == i / 257 || b == i / 257 + 1) << i;
    sum += b;
  }
  EXPECT_EQ(dithered->level(0, 0).data[65535], 255);
  EXPECT_NEAR(double(sum) / 65536.0, 127.5, 0.05) << "dither keeps the mean of v / 257";

  // sRGB narrowing encodes colour channels but not RGBA16's alpha.
  ImageHandle mid = makeImage(1, 1, cpr::RGBA16);
  // 14146 / 65535 is about 0.2159, the linear value of sRGB byte 128. Colour therefore encodes to
  // about 128, while alpha takes the plain shift and becomes 55.
  const uint16_t m[4] = {14146, 14146, 14146, 14146};
  std::memcpy(mid->level(0, 0).data, m, 8);
  ImageHandle encoded = narrowImageTo8Bit(mid, false, true);
  EXPECT_NEAR(encoded->level(0, 0).data[0], 128, 1);
  EXPECT_EQ(encoded->level(0, 0).data[3], 14146 >> 8);
  // 8-bit images are encoded in place and returned as they are.
  ImageHandle same = makeImage(1, 1, cpr::R8);
  same->level(0, 0).data[0] = 55;
  // Here the caller's own image is modified and its handle returned, unlike the 16-bit case, which
  // gives back an image in a new format. Keep a duplicate if the linear bytes are still needed.
  EXPECT_EQ(narrowImageTo8Bit(same, false, true), same);
  EXPECT_NEAR(same->level(0, 0).data[0], 128, 1);
  EXPECT_FALSE(narrowImageTo8Bit(makeImage(1, 1, cpr::RGBA_FLOAT16), false, false));
}

TEST(SwizzleImageChannels, ScatterForBgra8GatherOtherwise) {
  const uint8_t swap[4] = {2, 1, 0, 3};
  ImageHandle bgra = makeImage(1, 1, cpr::BGRA8);
  std::memcpy(bgra->level(0, 0).data, "\x01\x02\x03\x04", 4);
  ASSERT_TRUE(swizzleImageChannels(bgra, swap));
  EXPECT_EQ(0, std::memcmp(bgra->level(0, 0).data, "\x03\x02\x01\x04", 4)) << "B, G, R, A bytes become R, G, B, A";
  // The red and blue swap above is its own inverse, so it cannot tell scatter from gather. This
  // rotation can: as a scatter, byte 3 (value 4) moves to position map[3] = 0 and the result is 4,
  // 1, 2, 3. A gather would give 2, 3, 4, 1.
  const uint8_t rotate[4] = {1, 2, 3, 0};
  std::memcpy(bgra->level(0, 0).data, "\x01\x02\x03\x04", 4);
  ASSERT_TRUE(swizzleImageChannels(bgra, rotate));
  EXPECT_EQ(0, std::memcmp(bgra->level(0, 0).data, "\x04\x01\x02\x03", 4)) << "byte i moves to position map[i]";

  ImageHandle rgba16 = makeImage(1, 1, cpr::RGBA16);
  const uint16_t v[4] = {100, 200, 300, 400};
  std::memcpy(rgba16->level(0, 0).data, v, 8);
  // The same map on a 16-bit image gathers instead: output 0 takes input map[0] = 1, which is 200.
  // A map that is not its own inverse thus has opposite effects on BGRA8 and RGBA16, so callers
  // must build it for the format at hand.
  ASSERT_TRUE(swizzleImageChannels(rgba16, rotate));
  const uint16_t gathered[4] = {200, 300, 400, 100};
  EXPECT_EQ(0, std::memcmp(rgba16->level(0, 0).data, gathered, 8)) << "out[i] = in[map[i]]";

  // Entry 4 lies outside the four channels and must be refused. The one-channel case below still
  // succeeds with this map, so success there does not mean that the map is valid.
  const uint8_t bad[4] = {0, 1, 2, 4};
  EXPECT_FALSE(swizzleImageChannels(rgba16, bad));
  EXPECT_TRUE(swizzleImageChannels(makeImage(1, 1, cpr::R8), bad)) << "one-channel formats need nothing";
  EXPECT_FALSE(swizzleImageChannels(makeImage(4, 4, cpr::BC1), swap));
  EXPECT_FALSE(swizzleImageChannels(ImageHandle(), swap));
}

TEST(FlipImageVertical, RowsAndSlices) {
  ImageHandle image = makeImage(3, 3, cpr::R8, 1, 2);
  for (uint32_t i = 0; i < 18; ++i) image->level(0, 0).data[i] = uint8_t(i);
  ASSERT_TRUE(flipImageVertical(image));
  // Each slice has nine texels. The middle rows 3, 4, 5 and 12, 13, 14 stay in place because the
  // height is odd. Flipping both slices as one six-row image would have moved rows from one slice
  // to the other.
  const uint8_t flipped[18] = {6, 7, 8, 3, 4, 5, 0, 1, 2, 15, 16, 17, 12, 13, 14, 9, 10, 11};
  EXPECT_EQ(0, std::memcmp(image->level(0, 0).data, flipped, 18)) << "each depth slice flips on its own";
  EXPECT_FALSE(flipImageVertical(ImageHandle()));
}

TEST(FlipImageVertical, BlockFormats) {
  // BC1 4x4: endpoints kept, the four index bytes reversed.
  ImageHandle bc1 = makeImage(4, 4, cpr::BC1);
  // Bytes 4 to 7 hold one texel row each, so reversing these bytes mirrors the block without
  // decoding it. The endpoints must keep their order, because it selects the colour mode.
  const uint8_t block[8] = {1, 2, 3, 4, 0x11, 0x22, 0x33, 0x44};
  std::memcpy(bc1->level(0, 0).data, block, 8);
  ASSERT_TRUE(flipImageVertical(bc1));
  const uint8_t bc1Flipped[8] = {1, 2, 3, 4, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(0, std::memcmp(bc1->level(0, 0).data, bc1Flipped, 8));

  // BC1 4x8: the two block rows swap, then each block flips.
  ImageHandle tall = makeImage(4, 8, cpr::BC1);
  const uint8_t blocks[16] = {1, 1, 1, 1, 0xA0, 0xA1, 0xA2, 0xA3, 2, 2, 2, 2, 0xB0, 0xB1, 0xB2, 0xB3};
  std::memcpy(tall->level(0, 0).data, blocks, 16);
  ASSERT_TRUE(flipImageVertical(tall));
  // Both steps are needed. Swapping the block rows alone would leave the rows inside each block
  // upside down, and flipping the blocks alone would leave the two halves in their old places.
  const uint8_t tallFlipped[16] = {2, 2, 2, 2, 0xB3, 0xB2, 0xB1, 0xB0, 1, 1, 1, 1, 0xA3, 0xA2, 0xA1, 0xA0};
  EXPECT_EQ(0, std::memcmp(tall->level(0, 0).data, tallFlipped, 16));

  // BC3: alpha endpoints kept, the four 12-bit index rows reversed; colour block as BC1.
  ImageHandle bc3 = makeImage(4, 4, cpr::BC3);
  // The 12-bit alpha rows do not end on byte boundaries, so reversing bytes is not enough. Bytes
  // 21 43 65 form 0x654321, with row 0 = 0x321 in the low 12 bits and row 1 = 0x654 above it.
  // After the flip the first group is 0x987CBA, stored as BA 7C 98, and the second is 0x321654,
  // stored as 54 16 32.
  const uint8_t b3[16] = {9, 8, 0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(bc3->level(0, 0).data, b3, 16);
  ASSERT_TRUE(flipImageVertical(bc3));
  // Rows 0x321, 0x654, 0x987, 0xCBA become 0xCBA, 0x987, 0x654, 0x321.
  const uint8_t b3Flipped[16] = {9, 8, 0xBA, 0x7C, 0x98, 0x54, 0x16, 0x32, 1, 2, 3, 4, 8, 7, 6, 5};
  EXPECT_EQ(0, std::memcmp(bc3->level(0, 0).data, b3Flipped, 16));

  // BC2: four 16-bit alpha rows reversed. BC5: both halves flip like BC3 alpha.
  ImageHandle bc2 = makeImage(4, 4, cpr::BC2);
  const uint8_t b2[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 1, 2, 3, 4};
  std::memcpy(bc2->level(0, 0).data, b2, 16);
  ASSERT_TRUE(flipImageVertical(bc2));
  // An alpha row is two bytes, four nibbles wide. Rows change places as pairs, while the two bytes
  // inside a pair keep their order, since reversing them would also move texels sideways.
  const uint8_t b2Flipped[16] = {7, 8, 5, 6, 3, 4, 1, 2, 0, 0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(0, std::memcmp(bc2->level(0, 0).data, b2Flipped, 16));
  ImageHandle bc5 = makeImage(4, 4, cpr::BC5);
  uint8_t b5[16];
  std::memcpy(b5, b3, 8);
  std::memcpy(b5 + 8, b3, 8);
  std::memcpy(bc5->level(0, 0).data, b5, 16);
  ASSERT_TRUE(flipImageVertical(bc5));
  EXPECT_EQ(0, std::memcmp(bc5->level(0, 0).data, b3Flipped, 8));
  EXPECT_EQ(0, std::memcmp(bc5->level(0, 0).data + 8, b3Flipped, 8));

  // A level two texels high holds two rows per block: only those two swap.
  ImageHandle small = makeImage(2, 2, cpr::BC1);
  std::memcpy(small->level(0, 0).data, block, 8);
  ASSERT_TRUE(flipImageVertical(small));
  // Rows 2 and 3 of the block are padding outside the level. Reversing all four index bytes would
  // bring the padding rows 0x44 and 0x33 into view and push the real ones out.
  const uint8_t smallFlipped[8] = {1, 2, 3, 4, 0x22, 0x11, 0x33, 0x44};
  EXPECT_EQ(0, std::memcmp(small->level(0, 0).data, smallFlipped, 8));
  ImageHandle decoded = convertImageFormat(small, cpr::BGRA8);
  ASSERT_TRUE(decoded);

  // BC6H and BC7 cannot be flipped: refused, data untouched.
  for (uint32_t format : {uint32_t(cpr::BC6H), uint32_t(cpr::BC7)}) {
    ImageHandle image = makeImage(4, 4, format);
    std::memcpy(image->level(0, 0).data, b3, 16);
    // A refusal has to come before any write. The comparison below proves that a caller who
    // ignores the false result still holds the original blocks.
    EXPECT_FALSE(flipImageVertical(image));
    EXPECT_EQ(0, std::memcmp(image->level(0, 0).data, b3, 16));
  }
}

TEST(ResizeImage, BoxOfBilinearSamplesWhenReducing) {
  ImageHandle source = makeImage(4, 4, cpr::R_FLOAT32);
  float* p = reinterpret_cast<float*>(source->level(0, 0).data);
  for (int i = 0; i < 16; ++i) p[i] = float(i * i);
  ImageHandle small = resizeImage(source, 2, 2);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->format(), cpr::R_FLOAT32);
  // Output (x, y) averages samples at source texel positions 2x + i (u = (x + (i + 0.5) / 2) / 2,
  // 4u - 0.5 = 2x + i); the sampler clamps position 3 to 2.5, blending the last two texels.
  ImagePixelAccessor a(source, 0, 0);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 2; ++x) {
      float want = 0.0f;
      for (uint32_t j = 0; j < 2; ++j) {
        for (uint32_t i = 0; i < 2; ++i) {
          want += a.sampleBilinear((float(x) + (float(i) + 0.5f) / 2.0f) / 2.0f, (float(y) + (float(j) + 0.5f) / 2.0f) / 2.0f)[0];
        }
      }
      // Four samples are averaged per output pixel. For output (1, 0) they are 4, 6.5, 36 and
      // 42.5, which gives 22.25. The plain mean of the four texels 4, 9, 36 and 49 would be 24.5;
      // the difference comes from the sampler's clamp at the right edge.
      want *= 0.25f;
      EXPECT_FLOAT_EQ(pixel(small, x, y)[0], want);
    }
  }
  // Enlarging takes one bilinear sample per pixel; a new format is written on the way.
  ImageHandle large = resizeImage(small, 4, 4, cpr::RGBA_FLOAT32);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->format(), cpr::RGBA_FLOAT32);
  ImagePixelAccessor s(small, 0, 0);
  // Output pixel (1, 2) is sampled at its centre, hence 1.5 / 4 and 2.5 / 4. Leaving out the half
  // would shift the enlarged image by half an output pixel.
  EXPECT_FLOAT_EQ(pixel(large, 1, 2)[0], s.sampleBilinear(1.5f / 4.0f, 2.5f / 4.0f)[0]);
  // The three refusals cover a zero size, a source without a pixel reader and a target without a
  // pixel writer.
  EXPECT_FALSE(resizeImage(source, 0, 2));
  EXPECT_FALSE(resizeImage(makeImage(4, 4, cpr::BC1), 2, 2));
  EXPECT_FALSE(resizeImage(source, 2, 2, cpr::BC7));
}

TEST(ResizeImage, UnevenReductionMatchesTheSampler) {
  ImageHandle source = makeImage(37, 23, cpr::BGRA8, 2);
  fillNoise(source);
  ImageHandle small = resizeImage(source, 10, 7, cpr::RGBA_FLOAT32);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->layerCount(), 2u);
  // These are the samples per axis. Rounding up keeps neighbouring samples at most one texel
  // apart: 3.7 texels over 4 samples is 0.925. The divisor 16 in the check below is sx * sy and
  // has to change with them.
  const uint32_t sx = 4, sy = 4;  // ceil(37 / 10), ceil(23 / 7)
  for (uint32_t layer = 0; layer < 2; ++layer) {
    ImagePixelAccessor a(source, 0, layer);
    // Steps of 3 visit rows 0, 3, 6 and columns 0, 3, 6, 9, so the first and last row and column
    // are included, where samples come nearest to the image border.
    for (uint32_t y = 0; y < 7; y += 3) {
      for (uint32_t x = 0; x < 10; x += 3) {
        RGBAFloat want = {0, 0, 0, 0};
        for (uint32_t j = 0; j < sy; ++j) {
          for (uint32_t i = 0; i < sx; ++i) {
            const RGBAFloat v = a.sampleBilinear((float(x) + (float(i) + 0.5f) / float(sx)) / 10.0f,
                                                 (float(y) + (float(j) + 0.5f) / float(sy)) / 7.0f);
            for (int c = 0; c < 4; ++c) want[c] += v[c];
          }
        }
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixel(small, x, y, layer)[c], want[c] / 16.0f, 1e-6);
      }
    }
  }
}

TEST(GenerateImageMips, FastPathsEqualTheBoxAverage) {
  ImageHandle image = makeImage(64, 32, cpr::BGRA8, 2);
  fillNoise(image);
  // The copy is taken before the mips exist, since generateImageMips works on the image itself and
  // nothing else would remember the original level 0.
  ImageHandle reference = duplicateImage(image);
  ASSERT_TRUE(generateImageMips(image, false));
  // The count follows the longer side: 64, 32, 16, 8, 4, 2, 1 makes seven levels. The height
  // reaches 1 one level earlier and then stays there.
  ASSERT_EQ(image->mipCount(), 7u);
  EXPECT_EQ(0, std::memcmp(image->level(1, 0).data, reference->level(1, 0).data, 64 * 32 * 4)) << "level 0 kept";
  for (uint32_t layer = 0; layer < 2; ++layer) {
    const uint8_t* s = image->level(layer, 0).data;
    const uint8_t* m = image->level(layer, 1).data;
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 32; ++x) {
        for (uint32_t c = 0; c < 4; ++c) {
          const double box = (s[((2 * y) * 64 + 2 * x) * 4 + c] + s[((2 * y) * 64 + 2 * x + 1) * 4 + c] +
                              s[((2 * y + 1) * 64 + 2 * x) * 4 + c] + s[((2 * y + 1) * 64 + 2 * x + 1) * 4 + c]) /
                             4.0;
          // A difference below 1 accepts either rounding of the mean. A box average of 127.75 may
          // be stored as 127 or 128, so a fast path is free to truncate or round, but not to be
          // off by a whole step.
          ASSERT_LT(std::fabs(m[(y * 32 + x) * 4 + c] - box), 1.0) << x << "," << y;
        }
      }
    }
  }
  EXPECT_EQ(image->level(0, 6).width, 1u);

  // sRGB: colour averages in linear space, alpha as stored.
  ImageHandle srgb = makeImage(2, 2, cpr::BGRA8);
  // Two texels are white and opaque, two are black and fully transparent. The linear mean 0.5
  // encodes to 0.7354, about 187.5 as a byte, while alpha is averaged directly: 510 / 4 = 127.5,
  // truncated to 127.
  const uint8_t px[16] = {255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0};
  std::memcpy(srgb->level(0, 0).data, px, 16);
  ASSERT_TRUE(generateImageMips(srgb, true));
  EXPECT_NEAR(srgb->level(0, 1).data[0], 188, 1) << "half linear light is sRGB 188, not 127";
  EXPECT_EQ(srgb->level(0, 1).data[3], 127);

  // Float, 16-bit and 8-bit grey fast paths.
  ImageHandle floats = makeImage(2, 2, cpr::RGBA_FLOAT32);
  float* f = reinterpret_cast<float*>(floats->level(0, 0).data);
  for (int i = 0; i < 16; ++i) f[i] = float(i);
  ASSERT_TRUE(generateImageMips(floats, false));
  // The red values are 0, 4, 8 and 12, whose mean is 6, and each further channel is one higher.
  // These small integers average exactly in float, so no tolerance is needed.
  EXPECT_EQ(pixel(floats, 0, 0, 0, 1), (RGBAFloat{6, 7, 8, 9}));
}

TEST(GenerateImageMips, BilinearPathAndRefusals) {
  // 3 x 3 -> 1 x 1 samples the centre texel's neighbourhood bilinearly.
  ImageHandle odd = makeImage(3, 3, cpr::R_FLOAT32);
  float* p = reinterpret_cast<float*>(odd->level(0, 0).data);
  for (int i = 0; i < 9; ++i) p[i] = float(i);
  ASSERT_TRUE(generateImageMips(odd, false));
  ASSERT_EQ(odd->mipCount(), 2u);
  // sx = (0.5 / 1) x 3 - 0.5 = 1 clamped to 3 - 1.5 = 1.5 -> texel 1, fraction 0: exactly p[4].
  EXPECT_FLOAT_EQ(pixel(odd, 0, 0, 0, 1)[0], 4.0f);

  // sRGB on R8 averages in linear space on even sizes as on odd ones.
  ImageHandle grey = makeImage(2, 2, cpr::R8);
  std::memcpy(grey->level(0, 0).data, "\xFF\x00\xFF\x00", 4);
  ASSERT_TRUE(generateImageMips(grey, true));
  // Two of the four texels are 255 and two are 0, so the linear mean is half of full scale. It
  // encodes to 0.7354 x 255 = 187.5, truncated to 187, whereas averaging the stored bytes would
  // give 127.
  const float half = 0.5f * srgbToLinear(1.0f);
  EXPECT_EQ(grey->level(0, 1).data[0], uint8_t(linearToSrgb(half) * 255.0f));

  ImageHandle volume = makeImage(4, 4, cpr::BGRA8, 1, 2);
  EXPECT_FALSE(generateImageMips(volume, false)) << "volumes are refused";
  EXPECT_FALSE(generateImageMips(makeImage(4, 4, cpr::BC1), false));
  EXPECT_FALSE(generateImageMips(ImageHandle(), false));
}

TEST(PanoramaToCube, FaceSizes) {
  // The expected sizes fit a quarter of the panorama width rounded up to a power of two: 3000 / 4
  // = 750 becomes 1024 and 2000 / 4 = 500 becomes 512. 16384 / 4 = 4096 is cut to 2048. At the
  // small end a width of 4 still gives a face of 2.
  EXPECT_EQ(panoramaCubeFaceSize(4096), 1024u);
  EXPECT_EQ(panoramaCubeFaceSize(16384), 2048u) << "capped";
  EXPECT_EQ(panoramaCubeFaceSize(3000), 1024u);
  EXPECT_EQ(panoramaCubeFaceSize(2000), 512u);
  EXPECT_EQ(panoramaCubeFaceSize(4), 2u);
  EXPECT_FALSE(panoramaToCube(ImageHandle()));
  EXPECT_FALSE(panoramaToCube(makeImage(16, 8, cpr::BC1)));
}

TEST(PanoramaToCube, EachFaceCentreSeesItsDirection) {
  // A 256 x 128 panorama: u = azimuth / 2 pi + 0.5 with azimuth = atan2(z, x), v = elevation /
  // pi + 0.5 (v = 1 at the top). Each axis gets its own flat colour around its direction.
  ImageHandle pano = makeImage(256, 128, cpr::RGBA_FLOAT32);
  // The index is the cube layer, in the order +X, -X, +Y, -Y, +Z, -Z. No two colours are alike, so
  // any exchange of faces is detected.
  const RGBAFloat colours[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
  for (uint32_t y = 0; y < 128; ++y) {
    for (uint32_t x = 0; x < 256; ++x) {
      const float u = (float(x) + 0.5f) / 256.0f, v = (float(y) + 0.5f) / 128.0f;
      int face;
      // The poles are decided first because near them the azimuth says little: v > 0.8 means more
      // than 54 degrees above the horizon. Row 0 has v close to 0, so the panorama is stored
      // bottom row first. The remaining band is split into quarter turns centred on the axes, and
      // -X is the one that wraps around the left and right image edges.
      if (v > 0.8f) {
        face = 2;  // +Y
      } else if (v < 0.2f) {
        face = 3;  // -Y
      } else if (u < 0.125f || u >= 0.875f) {
        face = 1;  // -X (azimuth +-pi)
      } else if (u < 0.375f) {
        face = 5;  // -Z (azimuth -pi / 2)
      } else if (u < 0.625f) {
        face = 0;  // +X
      } else {
        face = 4;  // +Z
      }
      setFloatPixel(pano, 0, x, y, colours[face]);
    }
  }
  ImageHandle cube = panoramaToCube(pano);
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube->layerCount(), 6u);
  EXPECT_EQ(cube->width(), 64u);
  EXPECT_EQ(cube->format(), cpr::RGBA_FLOAT32);
  // On a 64-texel face, texel (32, 32) is half a texel from the centre. Its direction falls well
  // inside a flat patch, so interpolation mixes equal colours and the result can be compared
  // exactly.
  for (uint32_t f = 0; f < 6; ++f) EXPECT_EQ(pixel(cube, 32, 32, f), colours[f]) << "face " << f;
}

TEST(CrossToCube, FacesComeFromTheirBlocks) {
  // 400 x 300 horizontal cross: each 100 x 100 block holds its column and row in R and G and
  // the texel position inside the block in B and A.
  ImageHandle cross = makeImage(400, 300, cpr::RGBA_FLOAT32);
  for (uint32_t y = 0; y < 300; ++y) {
    for (uint32_t x = 0; x < 400; ++x) {
      setFloatPixel(cross, 0, x, y, {float(x / 100), float(y / 100), float(x % 100), float(y % 100)});
    }
  }
  ImageHandle cube = crossToCube(cross, false);
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube->width(), 100u);
  EXPECT_EQ(cube->layerCount(), 6u);
  // Each entry is the column and row of the source block for that face, so +X is at column 2, row
  // 1, and +Y at column 1, row 2.
  const uint32_t blocks[6][2] = {{2, 1}, {0, 1}, {1, 2}, {1, 0}, {3, 1}, {1, 1}};
  // A turned face is rotated by 180 degrees: texel (10, 20) then comes from (99 - 10, 99 - 20) =
  // (89, 79). The probe has different x and y, so a mirror along one axis or a swap of the axes
  // would not pass for a half turn.
  const bool turned[6] = {true, true, false, false, true, true};
  for (uint32_t f = 0; f < 6; ++f) {
    const RGBAFloat v = pixel(cube, 10, 20, f);
    EXPECT_EQ(v[0], float(blocks[f][0])) << "face " << f;
    EXPECT_EQ(v[1], float(blocks[f][1])) << "face " << f;
    EXPECT_EQ(v[2], turned[f] ? 89.0f : 10.0f) << "face " << f;
    EXPECT_EQ(v[3], turned[f] ? 79.0f : 20.0f) << "face " << f;
  }
  // The vertical layout is three blocks wide and four high, so 300 x 400 also gives faces of 100.
  // Only the sizes are checked here, as the image has no content of its own.
  ImageHandle vertical = makeImage(300, 400, cpr::R8);
  ImageHandle vcube = crossToCube(vertical, true);
  ASSERT_TRUE(vcube);
  EXPECT_EQ(vcube->width(), 100u);
  EXPECT_FALSE(crossToCube(makeImage(400, 400, cpr::BGRA8), false)) << "wrong proportions";
  EXPECT_FALSE(crossToCube(cross, true)) << "a horizontal cross is not a vertical one";
  EXPECT_FALSE(crossToCube(makeImage(400, 300, cpr::BC1), false));
}

}  // namespace
