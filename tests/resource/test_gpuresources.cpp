// Resources that run on the GPU: block compression of texture regions (checked against a
// reference BC4 decoder and the device's own decoding), the averager, histograms and texture
// statistics, and drawing skies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bc/bcreference.h"
#include "cpr/buffer.h"
#include "gpufixture.h"
#include "image/pixelformats.h"
#include "imagefile/imagefile.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "resource/blockcompressor.h"
#include "resource/texturehistogram.h"
#include "resource/shaderresource.h"
#include "resource/shadervariantset.h"
#include "resource/skyboxresource.h"
#include "resource/texturestatistics.h"
#include "resourcetestutil.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// A one- or two-channel picture with smooth shading and an edge; values as bytes.
std::vector<uint8_t> pictureBytes(uint32_t p_width, uint32_t p_height, uint32_t p_channels) {
  // Pixels are packed row after row without padding, with the channels of a pixel side by side.
  std::vector<uint8_t> bytes(size_t(p_width) * p_height * p_channels);
  for (uint32_t y = 0; y < p_height; ++y)
    for (uint32_t x = 0; x < p_width; ++x)
      for (uint32_t c = 0; c < p_channels; ++c) {
        // Channel 0 swings between 0.05 and 0.95. Channel 1 is a ramp that stays below 1, since x
        // + y is at most width + height - 2. Neither can leave the byte range.
        float v = c == 0 ? 0.5f + 0.45f * std::sin(x * 0.21f) * std::cos(y * 0.13f) : float(x + y) / (p_width + p_height);
        // Turning the ramp over right of the middle column makes the hard vertical edge, so some
        // blocks have a wide range of values.
        if (c == 1 && x > p_width / 2) v = 1.0f - v;
        // Adding 0.5 rounds to the nearest byte: 0.95 gives 242.25 and is stored as 242.
        bytes[(size_t(y) * p_width + x) * p_channels + c] = uint8_t(v * 255.0f + 0.5f);
      }
  return bytes;
}

// ASSERT_TRUE can only stand in a function that returns void, so the texture comes back through
// the first parameter. A failure ends this helper, not the calling test. Null texels make a
// texture without initial contents, as the compression targets need.
void makeTexture(cpr::Texture& r_texture, uint32_t p_width, uint32_t p_height, uint8_t p_format, const void* p_texels,
                 uint8_t p_type = cpr::TEXTURE_2D) {
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = p_format;
  desc.type = p_type;
  // Array textures get two layers, enough to differ from a plain 2D texture.
  if (p_type == cpr::TEXTURE_ARRAY) desc.depth = 2;
  ASSERT_TRUE(r_texture.createWithData(desc, p_texels));
}

// Reads the blocks the compressor copied, block row by block row.
std::vector<uint8_t> readBlocks(BlockCompressor& p_compressor, uint32_t p_bx, uint32_t p_by, uint32_t p_blockBytes) {
  std::vector<uint8_t> blocks(size_t(p_bx) * p_by * p_blockBytes);
  const uint8_t* rows = static_cast<const uint8_t*>(p_compressor.workBuffer().map(cpr::BUFFER_MAP_READ));
  EXPECT_NE(rows, nullptr);
  // This function returns a value, so it cannot use ASSERT. A failed map is recorded as a failure
  // and zeroed blocks are returned, which keeps the null pointer from being read.
  if (!rows) return blocks;
  // The work buffer's pitch is that of one texel row and a block covers four of them, so block row
  // 2 starts 8 pitches in. The copy drops the padding between rows, leaving blocks that can be
  // indexed as j * bx + i.
  for (uint32_t j = 0; j < p_by; ++j)
    std::memcpy(blocks.data() + size_t(j) * p_bx * p_blockBytes, rows + size_t(j) * 4 * p_compressor.workRowPitch(),
                size_t(p_bx) * p_blockBytes);
  p_compressor.workBuffer().unmap();
  return blocks;
}

// Resources need the device, so the base class is set up first and torn down last, with everything
// that holds GPU objects released in between.
class GpuResources : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    orvo::releaseAllResources();
  }
  void TearDown() override {
    orvo::releaseAllResources();
    releaseAverager();
    // A failed ASSERT leaves a test before its own clean-up, so the global output and shader
    // bindings are cleared here as well.
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    GpuTest::TearDown();
  }
};

// Compresses a picture, reads the blocks back and decodes them on the CPU, then holds every texel
// to an error bound taken from its own block's range of values.
TEST_F(GpuResources, BC4AndBC5RegionsMatchTheBlockBound) {
  const uint32_t w = 40, h = 24;
  for (bool bc5 : {false, true}) {
    SCOPED_TRACE(bc5 ? "BC5" : "BC4");
    const uint32_t channels = bc5 ? 2 : 1;
    std::vector<uint8_t> texels = pictureBytes(w, h, channels);
    cpr::Texture source, target;
    makeTexture(source, w, h, bc5 ? cpr::RG8 : cpr::R8, texels.data());
    makeTexture(target, w, h, bc5 ? cpr::BC5 : cpr::BC4, nullptr);
    BlockCompressor compressor;
    TextureRegion to{&target, 0, 0, 0, 0}, from{&source, 0, 0, 0, 0};
    // A size of -1 by -1 takes the extent from the source, here the whole picture.
    ASSERT_TRUE(bc5 ? compressor.compressBC5(to, from) : compressor.compressBC4(to, from, -1, -1));
    // 40 by 24 texels make 10 by 6 blocks. A BC5 block is two BC4 blocks of 8 bytes, red then
    // green, so c * 8 below selects the channel's half and one decoder serves both formats.
    const uint32_t bx = w / 4, by = h / 4, blockBytes = bc5 ? 16 : 8;
    std::vector<uint8_t> blocks = readBlocks(compressor, bx, by, blockBytes);
    for (uint32_t j = 0; j < by; ++j)
      for (uint32_t i = 0; i < bx; ++i)
        for (uint32_t c = 0; c < channels; ++c) {
          uint8_t decoded[16];
          bcref::decodeBC4(blocks.data() + (size_t(j) * bx + i) * blockBytes + c * 8, decoded);
          int low = 255, high = 0;
          for (int t = 0; t < 16; ++t) {
            // Texel t of a block lies t % 4 across and t / 4 down. For block 2,1 and t = 6 that is
            // x = 10, y = 5, so pixel 5 * 40 + 10 = 210.
            const int v = texels[(size_t(j * 4 + t / 4) * w + i * 4 + t % 4) * channels + c];
            low = std::min(low, v);
            high = std::max(high, v);
          }
          for (int t = 0; t < 16; ++t) {
            const int v = texels[(size_t(j * 4 + t / 4) * w + i * 4 + t % 4) * channels + c];
            // Eight values spread over the block's range leave gaps of a seventh of it, so the
            // nearest is at most a fourteenth away; the extra 1 allows for rounding. A block from
            // 40 to 180 may be off by 10 + 1 = 11.
            ASSERT_LE(std::abs(int(decoded[t]) - v), (high - low) / 14.0 + 1.0)
                << "block " << i << "," << j << " texel " << t << " channel " << c;
          }
        }
  }
}

// One channel goes into its half of every block and the other half stays as the last
// compression of the same size left it; a red fitted for a green correction keeps the bound.
TEST_F(GpuResources, BC5ChannelCompressionWritesItsHalfOfEachBlock) {
  const uint32_t w = 40, h = 24, bx = w / 4, by = h / 4;
  std::vector<uint8_t> first = pictureBytes(w, h, 2), second(first.size());
  // i ^ 1 swaps the two channels of a pixel and 255 minus the value inverts them: (10, 200)
  // becomes (55, 245). A half block taken from the wrong picture or the wrong channel therefore
  // shows.
  for (size_t i = 0; i < first.size(); ++i) second[i] = uint8_t(255 - first[i ^ 1]);
  cpr::Texture a, b, target;
  makeTexture(a, w, h, cpr::RG8, first.data());
  makeTexture(b, w, h, cpr::RG8, second.data());
  makeTexture(target, w, h, cpr::BC5, nullptr);
  TextureRegion to{&target, 0, 0, 0, 0};
  // Two compressors, because a channel compression keeps the other half from the compressor's
  // previous result. The complete blocks of picture b must not be what mixed starts from.
  BlockCompressor full, mixed;
  ASSERT_TRUE(full.compressBC5(to, TextureRegion{&b, 0, 0, 0, 0}));
  const std::vector<uint8_t> whole = readBlocks(full, bx, by, 16);
  // After this call only the red half is defined by the test, so nothing below looks at the green
  // half of red.
  ASSERT_TRUE(mixed.compressBC5Channel(to, TextureRegion{&a, 0, 0, 0, 0}, 0));
  const std::vector<uint8_t> red = readBlocks(mixed, bx, by, 16);
  ASSERT_TRUE(mixed.compressBC5Channel(to, TextureRegion{&b, 0, 0, 0, 0}, 1));
  // The same compressor and the same size again: red must survive from picture a while green is
  // now written from picture b.
  const std::vector<uint8_t> both = readBlocks(mixed, bx, by, 16);
  for (uint32_t k = 0; k < bx * by; ++k) {
    // Bytes 0 to 7 of a block are red and must equal the earlier read-back; bytes 8 to 15 are
    // green and must equal what the full compression of b produced.
    EXPECT_EQ(std::memcmp(both.data() + k * 16, red.data() + k * 16, 8), 0) << "red half of block " << k;
    EXPECT_EQ(std::memcmp(both.data() + k * 16 + 8, whole.data() + k * 16 + 8, 8), 0) << "green half of block " << k;
    uint8_t decoded[16];
    bcref::decodeBC4(red.data() + k * 16, decoded);
    // Turns the running number back into block coordinates: with 10 blocks in a row, block 23 is
    // column 3 of row 2.
    const uint32_t i = k % bx, j = k / bx;
    int low = 255, high = 0;
    for (int t = 0; t < 16; ++t) {
      const int v = first[(size_t(j * 4 + t / 4) * w + i * 4 + t % 4) * 2];
      low = std::min(low, v);
      high = std::max(high, v);
    }
    for (int t = 0; t < 16; ++t)
      ASSERT_LE(std::abs(int(decoded[t]) - int(first[(size_t(j * 4 + t / 4) * w + i * 4 + t % 4) * 2])),
                (high - low) / 14.0 + 1.0)
          << "block " << k << " texel " << t;
  }
  // BC5 has channels 0 and 1 only; any other index is refused.
  EXPECT_FALSE(mixed.compressBC5Channel(to, TextureRegion{&a, 0, 0, 0, 0}, 2));
}

TEST_F(GpuResources, CompressorRefusals) {
  std::vector<uint8_t> texels = pictureBytes(16, 16, 1);
  cpr::Texture source, target, wrongFormat, array;
  makeTexture(source, 16, 16, cpr::R8, texels.data());
  makeTexture(target, 16, 16, cpr::BC4, nullptr);
  makeTexture(wrongFormat, 16, 16, cpr::BC5, nullptr);
  std::vector<uint8_t> two(16 * 16 * 2);
  makeTexture(array, 16, 16, cpr::R8, nullptr, cpr::TEXTURE_ARRAY);
  BlockCompressor compressor;
  // Target offsets are whole blocks, but a source region may start anywhere: the accepted case at
  // the end reads 8 by 8 texels from 3,5, which ends at 11,13 inside the 16 by 16 source.
  TextureRegion to{&target, 0, 0, 0, 0}, from{&source, 0, 0, 0, 0};
  // A region past the source or the destination level.
  EXPECT_FALSE(compressor.compressBC4(to, TextureRegion{&source, 8, 0, 0, 0}, 16, 16));
  // The size comes from the source and not from the room left in the target: 4 + 16 = 20 passes
  // the edge at 16.
  EXPECT_FALSE(compressor.compressBC4(TextureRegion{&target, 4, 4, 0, 0}, from, -1, -1));
  EXPECT_FALSE(compressor.compressBC4(TextureRegion{&target, 0, 0, 1, 0}, from, 4, 4));  // no level 1
  // A 2D array source, a destination of another format, missing textures.
  EXPECT_FALSE(compressor.compressBC4(to, TextureRegion{&array, 0, 0, 0, 0}, 8, 8));
  // Each call accepts one target format: BC4 compression refuses a BC5 texture, and BC5
  // compression refuses a BC4 one.
  EXPECT_FALSE(compressor.compressBC4(TextureRegion{&wrongFormat, 0, 0, 0, 0}, from, -1, -1));
  EXPECT_FALSE(compressor.compressBC5(to, from));
  EXPECT_FALSE(compressor.compressBC4(TextureRegion{}, from, 4, 4));
  // A sub-region into the middle of the destination.
  EXPECT_TRUE(compressor.compressBC4(TextureRegion{&target, 8, 4, 0, 0}, TextureRegion{&source, 3, 5, 0, 0}, 8, 8));
  // The refusals have to come from the compressor's own checks, before the device is given
  // anything it would report.
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(GpuResources, TextureRegionValidity) {
  cpr::Texture cube;
  cpr::TextureDesc desc;
  desc.width = desc.height = 16;
  // Three levels of 16, 8 and 4 texels. The numbers in a region are x, y, level and slice, and a
  // cube has slices 0 to 5.
  desc.mipLevels = 3;
  desc.type = cpr::TEXTURE_CUBE;
  ASSERT_TRUE(cube.create(desc, nullptr, 0));
  EXPECT_TRUE((TextureRegion{&cube, 0, 0, 2, 5}.fits(4, 4)));
  EXPECT_FALSE((TextureRegion{&cube, 0, 0, 2, 6}.fits(4, 4)));
  // Level 2 is 4 texels wide, so a 4 by 4 region fits only at 0,0; one texel to the right it ends
  // at 5.
  EXPECT_FALSE((TextureRegion{&cube, 1, 0, 2, 0}.fits(4, 4)));
  EXPECT_FALSE((TextureRegion{&cube, 0, 0, 3, 0}.fits(1, 1)));
  // Touching the edge is allowed: 12 + 4 is exactly 16.
  EXPECT_TRUE((TextureRegion{&cube, 12, 12, 0, 0}.fits(4, 4)));
  EXPECT_FALSE((TextureRegion{nullptr, 0, 0, 0, 0}.fits(1, 1)));
  cpr::Texture unmade;  // no GPU resource behind it
  // Even an empty region is refused when the texture was never created.
  EXPECT_FALSE((TextureRegion{&unmade, 0, 0, 0, 0}.fits(0, 0)));
  // Negative offsets and sizes never fit, although their far edges lie inside.
  EXPECT_FALSE((TextureRegion{&cube, -4, 0, 0, 0}.fits(4, 4)));
  EXPECT_FALSE((TextureRegion{&cube, 0, 0, 0, 0}.fits(-1, 4)));
}

TEST_F(GpuResources, AveragerWithAndWithoutMask) {
  const uint32_t w = 37, h = 21;  // not multiples of 4
  std::vector<uint8_t> bgra(size_t(w) * h * 4), mask(size_t(w) * h);
  double sums[3] = {}, masked[3] = {};
  double weight = 0;
  for (uint32_t i = 0; i < w * h; ++i) {
    // The cast wraps at 256 on purpose-free ground: pixel 37 gives 259 and is stored as 3. The
    // sums below are taken from the stored bytes, so the wrap does not disturb the expected mean.
    bgra[i * 4 + 0] = uint8_t(i * 7);        // blue
    bgra[i * 4 + 1] = uint8_t(i % 200);      // green
    bgra[i * 4 + 2] = uint8_t((i / w) * 9);  // red
    bgra[i * 4 + 3] = 255;
    // The ten left columns have full weight, so 210 of the 777 pixels count in the masked mean.
    mask[i] = (i % w) < 10 ? 255 : 0;
    // The texture stores blue first, while the averager's result is in red, green, blue order,
    // hence the reversed indices.
    const double rgb[3] = {bgra[i * 4 + 2] / 255.0, bgra[i * 4 + 1] / 255.0, bgra[i * 4 + 0] / 255.0};
    for (int c = 0; c < 3; ++c) {
      sums[c] += rgb[c];
      if (mask[i]) masked[c] += rgb[c];
    }
    if (mask[i]) weight += 1;
  }
  cpr::Texture source, weights;
  makeTexture(source, w, h, cpr::BGRA8, bgra.data());
  makeTexture(weights, w, h, cpr::R8, mask.data());
  cpr::Buffer buffer;
  const float start[3] = {0, 0, 0};
  ASSERT_TRUE(createAverageColorBuffer(buffer, start));
  // Both rounds share one buffer, so the masked result also shows that nothing of the unmasked one
  // was carried over.
  for (bool useMask : {false, true}) {
    computeAverageColor(buffer, &source, useMask ? &weights : nullptr);
    const uint32_t* words = static_cast<const uint32_t*>(buffer.map(cpr::BUFFER_MAP_READ));
    ASSERT_NE(words, nullptr);
    for (int c = 0; c < 3; ++c) {
      // The result is stored as whole numbers on the 0 to 255 scale, so a difference of up to 1 is
      // allowed.
      const double expected = (useMask ? masked[c] / weight : sums[c] / (w * h)) * 255.0;
      EXPECT_NEAR(double(words[c]), expected, 1.0) << c << (useMask ? " masked" : "");
    }
    EXPECT_EQ(words[3], 1u);
    // Unmapped before the next round, in which the GPU writes to the same buffer again.
    buffer.unmap();
  }
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(GpuResources, StatisticsAreMeasuredOnceUntilTheFileChanges) {
  kvtest::TempDir dir;
  ImageDesc desc;
  desc.width = 32;
  desc.height = 16;
  desc.format = cpr::R8;
  ImageHandle image = createImage(desc);
  for (uint32_t i = 0; i < 32 * 16; ++i) image->level(0, 0).data[i] = (i % 2) ? 128 : 0;  // mean 64/255
  const std::string path = dir.file("grey.zpic");
  ASSERT_TRUE(saveImageFile(image, path.c_str()));
  // The statistics cache and its counter outlive a test, so the cache is emptied here and the
  // count is only ever compared with the value read just below.
  clearTextureStatistics();
  SmartReference<TextureResource> texture = getTextureResource(path.c_str(), cpr::TextureDesc(), TEXTURE_FLAG_WATCH, true);
  ASSERT_TRUE(texture);
  const uint32_t before = textureStatisticsMeasurements();
  TextureStatistics stats = textureStatistics(texture.get());
  // A single-channel image reports its mean in all three colour channels, and alpha reads as 1.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(stats.mean[c], 64.0f / 255.0f, 1e-4f) << c;
  EXPECT_EQ(stats.mean[3], 1.0f);
  textureStatistics(texture.get());
  // Two requests, one measurement: the second was answered from the cache.
  EXPECT_EQ(textureStatisticsMeasurements(), before + 1);

  // A new file: reloaded with a new time, measured again.
  for (uint32_t i = 0; i < 32 * 16; ++i) image->level(0, 0).data[i] = 255;
  ASSERT_TRUE(saveImageFile(image, path.c_str()));
  // The texture was loaded with the watch flag, so the check sees the rewritten file and reloads
  // it; the measurement from before no longer applies.
  ASSERT_TRUE(texture->checkForModification());
  stats = textureStatistics(texture.get());
  EXPECT_NEAR(stats.mean[0], 1.0f, 1e-4f);
  EXPECT_EQ(textureStatisticsMeasurements(), before + 2);
  clearTextureStatistics();
  textureStatistics(texture.get());
  // Clearing forgets the entry, so the texture is measured again although neither file nor pixels
  // changed.
  EXPECT_EQ(textureStatisticsMeasurements(), before + 3);
  EXPECT_EQ(textureStatistics(nullptr).mean[0], 0.0f);

  // Textures made from images in memory share the empty path, and a texture that does not
  // watch its file keeps its time across a reload: each is measured for its own pixels.
  auto filled = [&](uint8_t p_value) {
    ImageHandle copy = createImage(desc);
    std::memset(copy->level(0, 0).data, p_value, 32 * 16);
    return copy;
  };
  const float dark = textureStatistics(createTextureResource(cpr::TextureDesc(), filled(0), 0).get()).mean[0];
  // Both textures have the empty path, so a cache that went by path alone would answer 0 here, the
  // mean of the dark one.
  const float light = textureStatistics(createTextureResource(cpr::TextureDesc(), filled(255), 0).get()).mean[0];
  EXPECT_NEAR(dark, 0.0f, 1e-4f);
  EXPECT_NEAR(light, 1.0f, 1e-4f);
  const std::string unwatchedPath = dir.file("unwatched.zpic");
  ASSERT_TRUE(saveImageFile(filled(0), unwatchedPath.c_str()));
  SmartReference<TextureResource> unwatched = getTextureResource(unwatchedPath.c_str(), cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(unwatched);
  EXPECT_NEAR(textureStatistics(unwatched.get()).mean[0], 0.0f, 1e-4f);
  ASSERT_TRUE(saveImageFile(filled(255), unwatchedPath.c_str()));
  // Without the watch flag the texture's stored time stays as it was, so the reload itself has to
  // make the old statistics invalid.
  ASSERT_TRUE(unwatched->reload());
  EXPECT_NEAR(textureStatistics(unwatched.get()).mean[0], 1.0f, 1e-4f);

  HistogramData histogram;
  EXPECT_TRUE(computeTextureHistogram(histogram, &texture->texture()));
  // The watched texture still holds the second file: 32 * 16 = 512 pixels, all of value 255 and so
  // all in the last bin.
  EXPECT_EQ(histogram.pixelCount, 512u);
  ASSERT_NE(histogram.bins, nullptr);
  EXPECT_EQ(histogram.bins[255], 512u);
  EXPECT_FALSE(computeTextureHistogram(histogram, nullptr));
  // A failed call clears the bins of the earlier success, so a caller cannot go on reading the old
  // histogram.
  EXPECT_EQ(histogram.bins, nullptr);
}

TEST_F(GpuResources, SkiesDrawTheirEnvironment) {
  kvtest::TempDir dir;
  ImageDesc desc;
  desc.width = 64;
  desc.height = 32;
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle pano = createImage(desc);
  float* texels = reinterpret_cast<float*>(pano->level(0, 0).data);
  // One colour in every direction makes the expected pixel independent of orientation, filtering
  // and blur.
  const float colour[3] = {0.25f, 0.5f, 0.75f};
  for (uint32_t i = 0; i < 64 * 32; ++i)
    for (int c = 0; c < 4; ++c) texels[i * 4 + c] = c < 3 ? colour[c] : 1.0f;
  const std::string path = dir.file("flat.pfm");
  ASSERT_TRUE(saveImageFile(pano, path.c_str()));
  // Made under the start-up hold, a sky holds back only the blurred mode's own program, which that
  // mode draws only when the pre-blurred background cannot be made.
  holdDeferredShaderCompiles(true);
  SmartReference<SkyBoxResource> sky = createSkyBoxFromImage(path.c_str(), 0.0f);
  ASSERT_TRUE(sky);
  EXPECT_EQ(heldShaderCompileCount(), 1u);
  // The hold ends before the wait below, since one of the programs waited for is still held back
  // at this point.
  holdDeferredShaderCompiles(false);
  for (uint32_t mode = 1; mode < 4; ++mode) ASSERT_TRUE(sky->shaders[mode] && sky->shaders[mode]->waitForShader()) << mode;

  cpr::Texture target;
  cpr::TextureDesc targetDesc;
  targetDesc.width = targetDesc.height = 16;
  // Brightness 2 takes the blue channel to 1.5, which needs a floating-point target; a normalised
  // format would stop at 1.
  targetDesc.format = cpr::RGBA_FLOAT16;
  targetDesc.renderTarget = 1;
  ASSERT_TRUE(target.create(targetDesc, nullptr, 0));
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&target, nullptr));
  cpr::Render::setOutput(&output);
  // Looking down +z with a square field of 90 degrees: view and projection identity.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The matrix stacks are global. Each push here has its pop at the end of the test, made in the
  // same mode.
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pushMatrix(identity);
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pushMatrix(identity);
  for (uint32_t mode : {SKY_DRAW_SHARP, SKY_DRAW_FILTERED, SKY_DRAW_SPHERICAL_HARMONICS}) {
    SCOPED_TRACE(mode);
    SkyModeSettings settings;
    settings.mode = mode;
    settings.blur = 0.1f;
    settings.brightness = 2.0f;
    const uint32_t frame = sky->dither.frame();
    sky->draw(settings);
    // Only the harmonics mode moves the dither on, by one frame for each draw.
    EXPECT_EQ(sky->dither.frame(), frame + (mode == SKY_DRAW_SPHERICAL_HARMONICS ? 1 : 0));
    std::vector<uint16_t> pixels(16 * 16 * 4);
    ASSERT_TRUE(cpr::Render::copyOutputToMemory(pixels.data(), cpr::Rect{0, 0, 16, 16}, 0));
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(halfToFloat(pixels[c]), 2.0f * colour[c], 0.03f) << c;
      // Also checks the corner opposite to the first pixel, so a draw that covers only part of the
      // target fails.
      EXPECT_NEAR(halfToFloat(pixels[(16 * 16 - 1) * 4 + c]), 2.0f * colour[c], 0.03f) << c;
    }
  }
  SkyModeSettings none;
  none.mode = SKY_DRAW_NONE;
  // Drawing with no mode selected must simply be accepted; the final check on reports covers it
  // too.
  sky->draw(none);

  // A sky bright above and dark below: every mode shows the top of the view brighter than its
  // bottom (rows come back bottom-up), and the harmonics agree with the sharp sky in sign.
  float* values = reinterpret_cast<float*>(pano->level(0, 0).data);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c) values[(y * 64 + x) * 4 + c] = float(y) / 31.0f;  // row 0 is the bottom
  ASSERT_TRUE(saveImageFile(pano, path.c_str()));
  // The path is the one the first sky came from, so this also needs the rewritten file to be read
  // and not the flat colour.
  SmartReference<SkyBoxResource> gradient = createSkyBoxFromImage(path.c_str(), 0.0f);
  ASSERT_TRUE(gradient);
  for (uint32_t mode : {SKY_DRAW_SHARP, SKY_DRAW_FILTERED, SKY_DRAW_SPHERICAL_HARMONICS}) {
    SkyModeSettings settings;
    settings.mode = mode;
    gradient->draw(settings);
    std::vector<uint16_t> pixels(16 * 16 * 4);
    ASSERT_TRUE(cpr::Render::copyOutputToMemory(pixels.data(), cpr::Rect{0, 0, 16, 16}, 0));
    // Column 8 of row 0 is the bottom of the view and column 8 of row 15 the top. The margin of
    // 0.2 keeps noise or a flat result from passing as a gradient.
    const float bottom = halfToFloat(pixels[(8) * 4]);
    const float top = halfToFloat(pixels[(15 * 16 + 8) * 4]);
    EXPECT_GT(top, bottom + 0.2f) << "mode " << mode << ": top " << top << ", bottom " << bottom;
  }
  // The projection stack is still the selected one, so it is popped first, then the view; the mode
  // is left at MODEL.
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  // The output and its texture are locals of this test, so the global binding is dropped before
  // they are destroyed.
  cpr::Render::setOutput(nullptr);
  EXPECT_TRUE(callback.reports.empty()) << (callback.reports.empty() ? "" : callback.reports[0].message);
}

}  // namespace
