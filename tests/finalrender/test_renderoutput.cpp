// Writing a rendered image by its format code: the flat PSD and EXR writers replace the file
// only once the whole image is written, so a refused image leaves the old file as it was; with
// alpha, the files that store straight colour get it, opaque texels as they were rendered.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/filestream.h"
#include "finalrender/renderoutput.h"
#include "finalrender/renderoutputsettings.h"
#include "image/imageops.h"
#include "imagefile/exrfile.h"
#include "imagefile/imagefile.h"
#include "imagefile/psd.h"
#include "../testutil/tempdir.h"

namespace orvo {
namespace {

std::string contents(const std::string& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t entries(const std::string& p_folder) {
  return size_t(std::distance(std::filesystem::directory_iterator(p_folder), std::filesystem::directory_iterator()));
}

TEST(RenderOutputFile, FlatFormatsReplaceTheFileWholeOrNotAtAll) {
  struct Case {
    const char* name;
    uint32_t format;
    uint8_t pixels;  // cpr::PixelFormat of the rendered image
    ImageHandle (*reader)(Stream&);
  };
  const Case cases[] = {
      {"shot.psd", 3, cpr::BGRA8, readPSD},
      {"shot.exr", 5, cpr::RGBA_FLOAT32, readEXR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::TempDir folder;
    const std::string path = folder.file(c.name);
    { std::ofstream(path, std::ios::binary) << "the last render"; }
    RenderOutputSettings settings;
    settings.format = c.format;

    // A block-compressed image is refused by both writers: the last render stays.
    ImageDesc refused;
    refused.width = refused.height = 8;
    refused.format = cpr::BC1;
    EXPECT_FALSE(writeRenderImageFile(path, createImage(refused), settings));
    EXPECT_EQ(contents(path), "the last render");
    EXPECT_EQ(entries(folder.path()), 1u);

    ImageDesc desc;
    desc.width = 6;
    desc.height = 4;
    desc.format = c.pixels;
    ASSERT_TRUE(writeRenderImageFile(path, createImage(desc), settings));
    EXPECT_EQ(entries(folder.path()), 1u);
    FileStream stream(path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
    ImageHandle back = c.reader(stream);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 6u);
    EXPECT_EQ(back->height(), 4u);
  }
}

// A path that ends in its dot, or names no image type, gets the file of the format it was given
// (the file-type test matches a bare dot against the first row, which wrote a TGA).
TEST(RenderOutputFile, FixedFormatIsWrittenWhateverThePathEndsIn) {
  struct Case {
    const char* name;
    uint32_t format;
    const char* magic;
  };
  const Case cases[] = {
      {"shot.", 0, "\xFF\xD8\xFF"}, {"shot", 1, "\x89PNG"}, {"shot.", 9, "PF"}, {"shot.jpg", 0, "\xFF\xD8\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::TempDir folder;
    const std::string path = folder.file(c.name);
    RenderOutputSettings settings;
    settings.format = c.format;
    ImageDesc desc;
    desc.width = 6;
    desc.height = 4;
    desc.format = cpr::BGRA8;
    ASSERT_TRUE(writeRenderImageFile(path, createImage(desc), settings));
    EXPECT_EQ(contents(path).substr(0, std::string(c.magic).size()), c.magic);
    EXPECT_EQ(entries(folder.path()), 1u);
  }
}

// A premultiplied render with alpha: every opaque grey level from 0 to 255 (a dark 12 used to come
// back as 7), then empty texels and half-covered ones. A half-covered texel of linear 0.25 is
// stored as linear 0.125 (sRGB 99 of 255, 25465 of 65535); straight, it is linear 0.25 again
// (sRGB 137, 35198).
TEST(RenderOutputFile, StraightAlphaKeepsOpaqueColoursAsRendered) {
  struct Case {
    const char* name;
    uint32_t format;
    uint8_t pixels;
    uint32_t full, half, covered, straight;
  };
  const Case cases[] = {
      {"shot.png", 1, cpr::BGRA8, 255, 128, 99, 137},
      {"shot.tga", 2, cpr::BGRA8, 255, 128, 99, 137},
      {"shot.psd", 3, cpr::BGRA8, 255, 128, 99, 137},
      {"shot16.psd", 4, cpr::RGBA16, 65535, 32768, 25465, 35198},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::TempDir folder;
    ImageDesc desc;
    desc.width = 16;
    desc.height = 17;
    desc.format = c.pixels;
    ImageHandle image = createImage(desc);
    ASSERT_TRUE(image && image->isAllocated());
    const bool wide = c.pixels == cpr::RGBA16;
    auto texel = [wide](const ImageHandle& p_image, uint32_t p_index, uint32_t p_channel) -> uint32_t {
      const uint8_t* data = p_image->level(0, 0).data;
      return wide ? reinterpret_cast<const uint16_t*>(data)[p_index * 4 + p_channel] : data[p_index * 4 + p_channel];
    };
    auto set = [wide, &image](uint32_t p_index, uint32_t p_colour, uint32_t p_alpha) {
      uint8_t* data = image->level(0, 0).data;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t value = k == 3 ? p_alpha : p_colour;
        if (wide) reinterpret_cast<uint16_t*>(data)[p_index * 4 + k] = uint16_t(value);
        else data[p_index * 4 + k] = uint8_t(value);
      }
    };
    for (uint32_t i = 0; i < 256; ++i) set(i, wide ? i * 257 : i, c.full);
    for (uint32_t i = 256; i < 264; ++i) set(i, 0, 0);
    for (uint32_t i = 264; i < 272; ++i) set(i, c.covered, c.half);

    RenderOutputSettings settings;
    settings.format = c.format;
    settings.alpha = true;
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(writeRenderImageFile(path, image, settings));
    ImageHandle back = loadImageFile(path.c_str(), true);
    ASSERT_TRUE(back && back->isAllocated());
    ASSERT_EQ(back->format(), c.pixels);
    ASSERT_EQ(back->width() * back->height(), 272u);
    // The picture's top row is the image's last, in the file as in memory: index for index.
    uint32_t moved = 0;
    for (uint32_t i = 0; i < 256; ++i)
      for (uint32_t k = 0; k < 3; ++k) moved += texel(back, i, k) != texel(image, i, k) ? 1 : 0;
    EXPECT_EQ(moved, 0u) << "opaque grey 12 came back as " << texel(back, 12, 0);
    for (uint32_t i = 256; i < 264; ++i) EXPECT_EQ(texel(back, i, 3), 0u);
    for (uint32_t i = 264; i < 272; ++i) {
      EXPECT_NEAR(double(texel(back, i, 0)), double(c.straight), c.full == 255 ? 1.0 : 8.0) << i;
      EXPECT_EQ(texel(back, i, 3), c.half);
    }
  }
}

// A PFM output made from an 8-bit sRGB image holds its linear values, by the exact curve: a dark 12 is
// 0.00368, not the 0.00213 of a cheaper fit.
TEST(RenderOutputFile, FloatMapsHoldTheLinearValuesOfTheRender) {
  kvtest::TempDir folder;
  ImageDesc desc;
  desc.width = 16;
  desc.height = 16;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  ASSERT_TRUE(image && image->isAllocated());
  uint8_t* data = image->level(0, 0).data;
  for (uint32_t i = 0; i < 256; ++i) {
    data[i * 4 + 0] = uint8_t(i);
    data[i * 4 + 1] = uint8_t(255 - i);
    data[i * 4 + 2] = uint8_t(i);
    data[i * 4 + 3] = 255;
  }
  RenderOutputSettings settings;
  settings.format = 9;
  const std::string path = folder.file("shot.pfm");
  ASSERT_TRUE(writeRenderImageFile(path, image, settings));
  ImageHandle back = convertImageFormat(loadImageFile(path.c_str(), true), cpr::RGBA_FLOAT32);
  ASSERT_TRUE(hasLevels(back));
  ASSERT_EQ(back->width() * back->height(), 256u);
  const float* texels = reinterpret_cast<const float*>(back->level(0, 0).data);
  auto exact = [](uint32_t p_byte) {
    const double c = p_byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  uint32_t off = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    // Red and blue hold the byte i, green 255 - i.
    off += std::fabs(texels[i * 4 + 0] - exact(i)) > 2e-6 + 1e-5 * exact(i) ? 1 : 0;
    off += std::fabs(texels[i * 4 + 1] - exact(255 - i)) > 2e-6 + 1e-5 * exact(255 - i) ? 1 : 0;
  }
  EXPECT_EQ(off, 0u) << "a dark 12 reads " << texels[12 * 4] << ", not " << exact(12);
}

}  // namespace
}  // namespace orvo
