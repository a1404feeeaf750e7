// Channel formats: to and from pixel formats and into texture descriptions.
#include <gtest/gtest.h>

#include "image/channelformat.h"

using namespace orvo;

namespace {

// Sets size, count and float only, so a test that needs sRGB or another flag must set it on the
// result.
ChannelFormat make(int32_t p_bits, int32_t p_channels, bool p_float) {
  ChannelFormat f;
  f.bitsPerChannel = p_bits;
  f.channelCount = p_channels;
  f.isFloat = p_float;
  return f;
}

TEST(ChannelFormat, ToTextureFormat) {
  struct Case {
    int32_t bits, channels;
    bool isFloat;
    uint32_t format;
  };
  // Three 8-bit channels share BGRA8 with four, and three 16-bit float channels widen to
  // RGBA_FLOAT16, so several inputs can map to one format. Inputs as different as 8 bits with no
  // channels and 16 bits with five all expect the same value, 26.
  const Case cases[] = {
      {8, 1, false, cpr::R8},           {8, 2, false, cpr::RG8},          {8, 3, false, cpr::BGRA8},
      {8, 4, false, cpr::BGRA8},        {16, 1, false, cpr::R16},         {16, 2, false, cpr::RG16},
      {16, 4, false, cpr::RGBA16},      {16, 1, true, cpr::R_FLOAT16},    {16, 2, true, cpr::RG_FLOAT16},
      {16, 3, true, cpr::RGBA_FLOAT16}, {32, 1, true, cpr::R_FLOAT32},    {32, 2, true, cpr::RG_FLOAT32},
      {32, 4, true, cpr::RGBA_FLOAT32}, {4, 1, false, cpr::BC4},          {4, 2, false, cpr::BC5},
      {4, 4, false, 26},                {32, 1, false, 26},               {8, 0, false, 26},
      {8, 4, true, 26},                 {16, 5, false, 26},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make(c.bits, c.channels, c.isFloat).toTextureFormat(), c.format)
        << c.bits << " bits, " << c.channels << " channels, float " << c.isFloat;
  }
}

TEST(ChannelFormat, SetFromTextureFormatKeepsTheFlags) {
  ChannelFormat f;
  f.sRGB = true;
  f.manualSRGB = true;
  f.leftHandedNormals = true;
  // One object goes through all three conversions, so the flags set above have to survive each of
  // them, not just the first.
  f.setFromTextureFormat(cpr::BC4);
  EXPECT_EQ(f.bitsPerChannel, 4);
  EXPECT_EQ(f.channelCount, 1);
  f.setFromTextureFormat(cpr::BC5);
  EXPECT_EQ(f.channelCount, 2);
  // BC5 has just left 4 bits and 2 channels behind, so the zeros expected here must be written by
  // this call.
  f.setFromTextureFormat(cpr::R11G11B10_FLOAT);
  EXPECT_EQ(f.bitsPerChannel, 0);
  EXPECT_EQ(f.channelCount, 0);
  EXPECT_TRUE(f.sRGB && f.manualSRGB && f.leftHandedNormals);
  // Every format with a channel description converts back to itself.
  for (uint32_t format : {0u, 1u, 2u, 3u, 9u, 10u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u}) {
    // A fresh object each time, so no field left by the previous format can help the round trip.
    ChannelFormat g;
    g.setFromTextureFormat(format);
    EXPECT_EQ(g.toTextureFormat(), format) << cpr::pixelFormatName(format);
  }
  ChannelFormat h;
  h.setFromTextureFormat(cpr::RG_FLOAT16);
  EXPECT_TRUE(h.isFloat);
  EXPECT_EQ(h.bitsPerChannel, 16);
}

TEST(ChannelFormat, MakeTextureDesc) {
  cpr::SamplerDesc sampler;
  sampler.wrap[0] = cpr::WRAP_CLAMP;
  sampler.anisotropy = 8;
  ChannelFormat grey = make(8, 1, false);
  grey.sRGB = true;
  // The mip count follows the longer side: 256, 128, 64, 32, 16, 8, 4, 2, 1 makes 9 levels, while
  // the 64 side reaches 1 earlier and stays there.
  const cpr::TextureDesc r8 = grey.makeTextureDesc(256, 64, true, sampler);
  EXPECT_EQ(r8.format, cpr::R8);
  EXPECT_EQ(r8.width, 256);
  EXPECT_EQ(r8.height, 64);
  EXPECT_EQ(r8.sRGB, 1);
  EXPECT_EQ(r8.renderTarget, 1);
  EXPECT_EQ(r8.loadStore, 1);
  EXPECT_EQ(r8.allowMipGeneration, 1);
  EXPECT_EQ(r8.mipLevels, 9);
  EXPECT_EQ(r8.sampler.wrap[0], cpr::WRAP_CLAMP);
  EXPECT_EQ(r8.sampler.anisotropy, 8);
  EXPECT_EQ(r8.type, cpr::TEXTURE_2D);

  // This call differs from the one above in both the format and the bool argument, so its zeros do
  // not tell which of the two caused them.
  const cpr::TextureDesc bc5 = make(4, 2, false).makeTextureDesc(64, 64, false, sampler);
  EXPECT_EQ(bc5.format, cpr::BC5);
  EXPECT_EQ(bc5.renderTarget, 0);
  EXPECT_EQ(bc5.loadStore, 0);
  EXPECT_EQ(bc5.mipLevels, 1);
  EXPECT_EQ(bc5.allowMipGeneration, 0);
}

TEST(ChannelFormat, ComparesFieldByField) {
  ChannelFormat a = make(8, 4, false), b = make(8, 4, false);
  EXPECT_EQ(a, b);
  b.manualSRGB = true;
  EXPECT_NE(a, b);
  // Either order will do, but unequal values must not tie, or an ordered container would take them
  // for the same key.
  EXPECT_TRUE(a < b || b < a);
}

}  // namespace

// The uncompressed reading of block formats clears every flag, so a format that was sRGB or
// left-handed before is not carried into the input map's record.
TEST(ChannelFormat, ConstructedFromFormatClearsFlags) {
  const ChannelFormat bc1(cpr::BC1, true);
  EXPECT_EQ(bc1.channelCount, 1);
  EXPECT_EQ(bc1.bitsPerChannel, 8);
  EXPECT_FALSE(bc1.sRGB || bc1.manualSRGB || bc1.leftHandedNormals || bc1.isFloat);
  // RG16 is not a block format, so asking for the uncompressed reading must change nothing.
  const ChannelFormat kept(cpr::RG16, true);
  EXPECT_EQ(kept, ChannelFormat(cpr::RG16, false));
}
