// The reader table: small files made by other programs (tests/data/imagefile/make_fixtures.py)
// load with the right size, pixel format and orientation, and with values within each format's
// precision. Pictures are described top-down, (x, y) with y = 0 the top row; images store the
// bottom row first.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/log.h"
#include "image/imageops.h"
#include "image/pixelformats.h"
#include "imagefile/imagefile.h"

using namespace orvo;

namespace {

constexpr int W = 12, H = 8;

struct RGBA {
  float r, g, b, a;
};

// The reference picture of the fixture script.
RGBA refRGB(int x, int y) {
  if (x == 0 && y == 0) return {1, 0, 0, 1};
  if (x == W - 1 && y == 0) return {0, 1, 0, 1};
  if (x == 0 && y == H - 1) return {0, 0, 1, 1};
  if (x == W - 1 && y == H - 1) return {1, 1, 1, 1};
  return {20 * x / 255.0f, 30 * y / 255.0f, 100 / 255.0f, 1};
}
RGBA refRGBA(int x, int y) {
  RGBA c = refRGB(x, y);
  c.a = (255 - 8 * (x + y)) / 255.0f;
  return c;
}
RGBA scaled(RGBA c, float s) { return {c.r * s, c.g * s, c.b * s, c.a}; }
// Five bits a channel, the top bits repeated below.
RGBA ref555(int x, int y) {
  RGBA c = refRGB(x, y);
  auto q = [](float v) {
    const int five = int(std::lround(v * 255)) >> 3;
    return (five << 3 | five >> 2) / 255.0f;
  };
  return {q(c.r), q(c.g), q(c.b), 1};
}
float grey(int x, int y) { return (16 * x + 8 * y + 10) / 255.0f; }
RGBA greyPixel(int x, int y) { return {grey(x, y), grey(x, y), grey(x, y), 1}; }
RGBA greyAlphaPixel(int x, int y) { return {grey(x, y), grey(x, y), grey(x, y), (255 - 8 * (x + y)) / 255.0f}; }
RGBA grey4Pixel(int x, int y) {
  const float v = 17 * ((x + y) % 16) / 255.0f;
  return {v, v, v, 1};
}
// Grey with a transparency chunk: alpha 0 where the grey value is the chunk's.
RGBA greyTransparentAt00(int x, int y) {
  RGBA c = greyPixel(x, y);
  c.a = x == 0 && y == 0 ? 0.0f : 1.0f;
  return c;
}
RGBA grey1Transparent(int x, int y) {
  const float v = float((x + y) % 2);
  return {v, v, v, v};
}
RGBA grey16Transparent(int x, int y) {
  const float v = float(5000 * x + 611 * y + 1) / 65535;
  return {v, v, v, x == 5 && y == 3 ? 0.0f : 1.0f};
}
RGBA quadrant(int x, int y) {
  const RGBA q[4] = {{1, 0, 0, 1}, {0, 1, 0, 136 / 255.0f}, {0, 0, 1, 68 / 255.0f}, {1, 1, 1, 0}};
  return q[(x >= 4 ? 1 : 0) + (y >= 4 ? 2 : 0)];
}

// Pixel (x, y) of level (layer, mip) as RGBA floats, through the format's plain reader; block
// formats BC1-BC3 are decoded first, BC4 and BC5 decoded here.
class PixelSource {
 public:
  explicit PixelSource(ImageHandle p_image) : m_image(p_image) {
    const uint32_t format = p_image->format();
    if (format == cpr::BC1 || format == cpr::BC2 || format == cpr::BC3) m_image = convertImageFormat(p_image, cpr::RGBA_FLOAT32);
  }
  RGBA at(int x, int y, uint32_t p_layer = 0, uint32_t p_mip = 0) const {
    const ImageLevel& level = m_image->level(p_layer, p_mip);
    const int row = int(level.height) - 1 - y;  // bottom-up storage
    const uint32_t format = m_image->format();
    if (format == cpr::BC4 || format == cpr::BC5) {
      const int block = (row / 4) * int((level.width + 3) / 4) + x / 4;
      const int texel = (row % 4) * 4 + x % 4;
      const int blockBytes = format == cpr::BC4 ? 8 : 16;
      const uint8_t* b = level.data + block * blockBytes;
      const float r = bc4(b, texel);
      return {r, format == cpr::BC5 ? bc4(b + 8, texel) : 0.0f, 0, 1};
    }
    float rgba[4];
    const uint32_t bytes = cpr::bitsPerPixel(format) / 8;
    pixelReader(format, false)(level.data + (size_t(row) * level.width + x) * bytes, rgba, 1);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
  }

 private:
  static float bc4(const uint8_t* p_block, int p_texel) {
    const float a0 = p_block[0], a1 = p_block[1];
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(p_block[2 + i]) << (8 * i);
    const int index = int(bits >> (3 * p_texel)) & 7;
    float v;
    if (index < 2) v = index == 0 ? a0 : a1;
    else if (a0 > a1) v = ((8 - index) * a0 + (index - 1) * a1) / 7;
    else v = index == 6 ? 0 : index == 7 ? 255 : ((6 - index) * a0 + (index - 1) * a1) / 5;
    return v / 255;
  }
  ImageHandle m_image;
};

std::string fixture(const char* p_name) {
  const char* source = std::getenv("KV_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/data/imagefile/" + p_name;
}

// The pixels of a reference file: another decoder's reading of a fixture, saved by the fixture
// script (ref_*). A reference that does not load fails the case.
std::function<RGBA(int, int)> readingOf(const char* p_reference) {
  ImageHandle image = loadImageFile(fixture(p_reference).c_str(), true);
  if (!hasLevels(image)) {
    ADD_FAILURE() << "reference " << p_reference << " does not load";
    return [](int, int) { return RGBA{-1, -1, -1, -1}; };
  }
  return [source = PixelSource(image)](int x, int y) { return source.at(x, y); };
}

void expectPixels(const PixelSource& p_source, int p_width, int p_height, const std::function<RGBA(int, int)>& p_expected,
                  float p_tolerance, bool p_checkAlpha = true, uint32_t p_layer = 0, uint32_t p_mip = 0) {
  int failures = 0;
  for (int y = 0; y < p_height && failures < 5; ++y) {
    for (int x = 0; x < p_width && failures < 5; ++x) {
      const RGBA got = p_source.at(x, y, p_layer, p_mip);
      const RGBA want = p_expected(x, y);
      const float tolerance = p_tolerance * std::max({1.0f, std::fabs(want.r), std::fabs(want.g), std::fabs(want.b)});
      const bool ok = std::fabs(got.r - want.r) <= tolerance && std::fabs(got.g - want.g) <= tolerance &&
                      std::fabs(got.b - want.b) <= tolerance && (!p_checkAlpha || std::fabs(got.a - want.a) <= tolerance);
      if (!ok) {
        ++failures;
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") of layer " << p_layer << " mip " << p_mip << ": got " << got.r
                      << " " << got.g << " " << got.b << " " << got.a << ", want " << want.r << " " << want.g << " "
                      << want.b << " " << want.a;
      }
    }
  }
}

}  // namespace

TEST(ImageReaders, FixtureTable) {
  struct Case {
    const char* file;
    uint32_t format;
    int width, height;
    std::function<RGBA(int, int)> expected;
    float tolerance;
  };
  const float exact = 0.5f / 255;
  const float half = 1.0f / 1024;
  const Case cases[] = {
      {"bmp8.bmp", cpr::BGRA8, W, H, refRGB, exact},
      {"bmp16.bmp", cpr::BGRA8, W, H, ref555, exact},
      {"bmp24.bmp", cpr::BGRA8, W, H, refRGB, exact},
      {"bmp32.bmp", cpr::BGRA8, W, H, refRGBA, exact},
      {"bmptopdown.bmp", cpr::BGRA8, W, H, refRGB, exact},
      // The pixel data offset names the end of the info header: the pixels follow the palette.
      {"bmp_palette_offset.bmp", cpr::BGRA8, W, H, refRGB, exact},
      {"tga_plain_bottom.tga", cpr::BGRA8, W, H, refRGB, exact},
      {"tga_plain_top.tga", cpr::BGRA8, W, H, refRGBA, exact},
      {"tga_rle_bottom.tga", cpr::BGRA8, W, H, refRGB, exact},
      {"tga_rle_top.tga", cpr::BGRA8, W, H, refRGBA, exact},
      {"tga_cmap.tga", cpr::BGRA8, W, H, refRGB, exact},
      {"tga_grey_rle.tga", cpr::R8, W, H, greyPixel, exact},
      // Grey with alpha (16 bits) and rows stored from the right, as Pillow and OpenImageIO read them.
      {"tga_grey_alpha.tga", cpr::BGRA8, W, H, greyAlphaPixel, exact},
      {"tga_grey_alpha_rle.tga", cpr::BGRA8, W, H, greyAlphaPixel, exact},
      {"tga_right_to_left.tga", cpr::BGRA8, W, H, refRGB, exact},
      {"dds_dxt1.dds", cpr::BC1, 8, 8, [](int x, int y) { RGBA c = quadrant(x, y); c.a = 1; return c; }, 2.0f / 255},
      {"dds_dxt3.dds", cpr::BC2, 8, 8, quadrant, 2.0f / 255},
      {"dds_dxt5.dds", cpr::BC3, 8, 8, quadrant, 2.0f / 255},
      {"dds_ati1.dds", cpr::BC4, 8, 8, [](int, int y) { return RGBA{(255 - 30 * y) / 255.0f, 0, 0, 1}; }, 8.0f / 255},
      {"dds_ati2.dds", cpr::BC5, 8, 8,
       [](int x, int y) { return RGBA{(255 - 30 * y) / 255.0f, (50 + 20 * x) / 255.0f, 0, 1}; }, 8.0f / 255},
      // Block pictures whose last block row is partly used come back decoded, the file's top
      // row as the picture's top row.
      {"dds_dxt1_5x7.dds", cpr::BGRA8, 5, 7, readingOf("ref_dds_dxt1_5x7.png"), 2.0f / 255},
      {"dds_dxt5_5x7.dds", cpr::BGRA8, 5, 7, readingOf("ref_dds_dxt5_5x7.png"), 2.0f / 255},
      {"dds_ati2_5x7.dds", cpr::RG8, 5, 7,
       [](int x, int y) { return RGBA{(255 - 30 * y) / 255.0f, (50 + 20 * x) / 255.0f, 0, 1}; }, 8.0f / 255},
      {"dds_dx10_bgra.dds", cpr::BGRA8, W, H, refRGBA, exact},
      {"dds_dx10_rgba_srgb.dds", cpr::BGRA8, W, H, refRGBA, exact},
      {"dds_dx10_half.dds", cpr::RGBA_FLOAT16, W, H, [](int x, int y) { return scaled(refRGB(x, y), 2); }, half},
      {"png_palette_trns.png", cpr::BGRA8, W, H, refRGBA, exact},
      {"png_grey4.png", cpr::R8, W, H, grey4Pixel, exact},
      // Grey with a transparency chunk at 8, 1 and 16 bits, as Pillow and OpenImageIO read them.
      {"png_grey_trns.png", cpr::BGRA8, W, H, greyTransparentAt00, exact},
      {"png_grey1_trns.png", cpr::BGRA8, W, H, grey1Transparent, exact},
      {"png_grey16_trns.png", cpr::RGBA16, W, H, grey16Transparent, 1e-6f},
      {"png_rgb16.png", cpr::RGBA16, W, H, refRGB, 1e-6f},
      {"tiff_tiled16.tif", cpr::RGBA16, W, H, refRGB, 1e-6f},
      {"tiff_planar16.tif", cpr::RGBA16, W, H, refRGB, 1e-6f},
      {"tiff_tiled_planar16.tif", cpr::RGBA16, W, H, refRGB, 1e-6f},
      {"tiff_half.tif", cpr::RGBA_FLOAT16, W, H, refRGB, half},
      {"tiff_float.tif", cpr::RGBA_FLOAT32, W, H, refRGB, 1e-6f},
      {"tiff_rgb8.tif", cpr::BGRA8, W, H, refRGB, exact},
      // Unassociated alpha stays as stored, as Pillow reads it, in separate planes too.
      {"tiff_rgba8_planar.tif", cpr::BGRA8, W, H, refRGBA, exact},
      // Associated alpha: colour divided by alpha, as Pillow (8 bits) and OpenImageIO's
      // unpremultiply (16 bits, rounded where ours truncates) read it.
      {"tiff_assoc_alpha8.tif", cpr::BGRA8, W, H, readingOf("ref_tiff_assoc_alpha8.png"), exact},
      {"tiff_assoc_alpha16.tif", cpr::RGBA16, W, H, readingOf("ref_tiff_assoc_alpha16.png"), 1.0f / 65535},
      {"exr_half.exr", cpr::RGBA_FLOAT16, W, H, refRGB, half},
      // oiiotool premultiplies the 8-bit source and divides again: a few steps of rounding.
      {"exr_float_alpha.exr", cpr::RGBA_FLOAT32, W, H, refRGBA, 6.0f / 255},
      {"exr_uint.exr", cpr::RGBA16, W, H, refRGB, 1e-5f},
      {"exr_tiled.exr", cpr::RGBA_FLOAT16, W, H, refRGB, half},
      {"exr_decreasing.exr", cpr::RGBA_FLOAT16, W, H, refRGB, half},
      // Luminance is grey; luminance and chroma as OpenEXR's RGBA interface reads them.
      {"exr_lum.exr", cpr::RGBA_FLOAT16, W, H, greyPixel, half},
      {"exr_lum_alpha.exr", cpr::RGBA_FLOAT32, W, H, greyAlphaPixel, 1e-6f},
      {"exr_yca.exr", cpr::RGBA_FLOAT16, W, H, readingOf("ref_exr_yca.exr"), half},
      // Channels inside layers, as renderers name their passes: each takes its component from
      // its name within the layer, and one layer is the picture: R, G, B and A outside any
      // layer where there are such, else the "Combined" pass, else the first layer in name order.
      {"exr_layer_rgba.exr", cpr::RGBA_FLOAT16, W, H, refRGBA, half},
      {"exr_layers_combined.exr", cpr::RGBA_FLOAT16, W, H, refRGBA, half},
      {"exr_layers_first.exr", cpr::RGBA_FLOAT16, W, H, refRGB, half},
      {"exr_layer_default.exr", cpr::RGBA_FLOAT16, W, H, refRGB, half},
      // Half and float channels in one picture: all read, as floats.
      {"exr_mixed_float_alpha.exr", cpr::RGBA_FLOAT32, W, H, refRGBA, half},
      {"exr_mixed_half_alpha.exr", cpr::RGBA_FLOAT32, W, H, refRGBA, half},
      {"hdr_flat_top.hdr", cpr::RGBA_FLOAT32, W, H, [](int x, int y) { return scaled(refRGB(x, y), 4); }, 0.01f},
      {"hdr_flat_bottom.hdr", cpr::RGBA_FLOAT32, W, H, [](int x, int y) { return scaled(refRGB(x, y), 4); }, 0.01f},
      {"hdr_rle_top.hdr", cpr::RGBA_FLOAT32, W, H, [](int x, int y) { return scaled(refRGB(x, y), 4); }, 0.01f},
      {"hdr_rle_bottom.hdr", cpr::RGBA_FLOAT32, W, H, [](int x, int y) { return scaled(refRGB(x, y), 4); }, 0.01f},
      {"hdr_exposure.hdr", cpr::RGBA_FLOAT32, W, H, [](int x, int y) { return scaled(refRGB(x, y), 4); }, 0.01f},
      {"hdr_xyze.hdr", cpr::RGBA_FLOAT32, W, H, [](int, int) { return RGBA{1.2050f, 0.9483f, 0.9086f, 1}; }, 0.01f},
      {"hdr_oiio.hdr", cpr::RGBA_FLOAT32, W, H, refRGB, 0.01f},
      {"pfm_le.pfm", cpr::RGBA_FLOAT32, W, H, [](int x, int y) { return scaled(refRGB(x, y), 4); }, 1e-6f},
      {"pfm_be.pfm", cpr::RGBA_FLOAT32, W, H, [](int x, int y) { return scaled(refRGB(x, y), 4); }, 1e-6f},
      {"pfm_grey_scaled.pfm", cpr::RGBA_FLOAT32, W, H, [](int x, int y) { return scaled(greyPixel(x, y), 2); }, 1e-6f},
      {"jpg_rgb.jpg", cpr::BGRA8, W, H, refRGB, 40.0f / 255},
      {"jpg_grey.jpg", cpr::R8, W, H, greyPixel, 6.0f / 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ImageHandle image = loadImageFile(fixture(c.file).c_str(), true);
    ASSERT_TRUE(hasLevels(image));
    EXPECT_EQ(image->format(), c.format) << cpr::pixelFormatName(image->format());
    EXPECT_EQ(int(image->width()), c.width);
    EXPECT_EQ(int(image->height()), c.height);
    EXPECT_EQ(image->mipCount(), 1u);
    EXPECT_EQ(image->layerCount(), 1u);
    if (image->format() != c.format) continue;
    expectPixels(PixelSource(image), c.width, c.height, c.expected, c.tolerance);
  }
}

TEST(ImageReaders, DdsCubeWithMipsKeepsEveryFaceAndLevel) {
  ImageHandle image = loadImageFile(fixture("dds_cube_mips.dds").c_str(), true);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->layerCount(), 6u);
  ASSERT_EQ(image->mipCount(), 3u);
  PixelSource source(image);
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t mip = 0; mip < 3; ++mip) {
      const int size = 4 >> mip;
      expectPixels(source, size, size,
                   [&](int, int y) { return RGBA{10 * y / 255.0f, 1, (30 * face + 40 * mip) / 255.0f, 1}; }, 0.5f / 255,
                   true, face, mip);
    }
  }
}

// BC4 with mips of 12, 6 and 3 rows: the 6-row level is decoded with the others (one format for
// every level), each the right way up.
TEST(ImageReaders, DdsBlockMipsOfPartialBlockRowsKeepTheirOrientation) {
  ImageHandle image = loadImageFile(fixture("dds_ati1_8x12_mips.dds").c_str(), true);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->format(), cpr::R8) << cpr::pixelFormatName(image->format());
  ASSERT_EQ(image->mipCount(), 3u);
  if (image->format() != cpr::R8) return;
  PixelSource source(image);
  for (uint32_t mip = 0; mip < 3; ++mip) {
    const float add = 2.0f * float(mip);
    expectPixels(source, 8 >> mip, 12 >> mip, [add](int, int y) {
      const float v = (250 - 20 * y + add) / 255.0f;
      return RGBA{v, v, v, 1};
    }, 8.0f / 255, true, 0, mip);
  }
}

TEST(ImageReaders, DdsSrgbFormatsKeepTheirFlag) {
  ImageHandle srgb = loadImageFile(fixture("dds_dx10_rgba_srgb.dds").c_str(), true);
  ImageHandle plain = loadImageFile(fixture("dds_dx10_bgra.dds").c_str(), true);
  ASSERT_TRUE(hasLevels(srgb) && hasLevels(plain));
  EXPECT_TRUE(srgb->isSRGB());
  EXPECT_TRUE(duplicateImage(srgb)->isSRGB());
  EXPECT_FALSE(plain->isSRGB());
}

// ImageMagick's 16-bit CMYK TIFF reads as the RGB OpenImageIO gives for it (libtiff's own RGBA
// reader refuses it), opaque: file pixels (0, 0), (5, 3) and (11, 7), rows top first.
TEST(ImageReaders, SixteenBitCmykTiffReadsAsRgb) {
  ImageHandle image = loadImageFile(fixture("tiff_cmyk16.tif").c_str(), true);
  ASSERT_TRUE(hasLevels(image));
  ASSERT_EQ(image->format(), cpr::RGBA16);
  const ImageLevel& level = image->level(0, 0);
  ASSERT_EQ(level.width, 12u);
  ASSERT_EQ(level.height, 8u);
  const uint16_t* p = reinterpret_cast<const uint16_t*>(level.data);
  auto at = [&](uint32_t x, uint32_t fileRow) {
    const uint16_t* q = p + 4 * (size_t(level.height - 1 - fileRow) * level.width + x);
    return std::vector<uint16_t>(q, q + 4);
  };
  EXPECT_EQ(at(0, 0), (std::vector<uint16_t>{65535, 0, 0, 65535}));
  EXPECT_EQ(at(5, 3), (std::vector<uint16_t>{25700, 23130, 25700, 65535}));
  EXPECT_EQ(at(11, 7), (std::vector<uint16_t>{65535, 65535, 65535, 65535}));
}

TEST(ImageReaders, RefusalsLogTheFormatsMessageOnce) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"tga_truncated.tga", "cannot understand this TGA file"},
      {"bmp_truncated.bmp", "this BMP file is truncated: its 12 x 8 pixels need 288 bytes, the file holds 108"},
      {"dds_badmagic.dds", "invalid dds file"},
      {"dds_unsupported.dds", "Unsupported DDS data format."},
      {"png_damaged.png", "error reading PNG file"},
      {"exr_multipart.exr", "multipart EXR files not supported"},
      {"tiff_12bit.tif", "Tiff files with 12 bits per sample are not supported."},
      {"jpg_cmyk.jpg", "unhandled color space"},
      {"hdr_damaged.hdr", "invalid row size found in hdr file (corrupt or otherwise odd file?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const uint32_t first = logEntryCount();
    EXPECT_FALSE(loadImageFile(fixture(c.file).c_str(), true));
    int errors = 0;
    std::string last;
    LogEntry entry;
    for (uint32_t i = first; getLogEntry(i, entry); ++i) {
      if (entry.level == LOG_ERROR) {
        ++errors;
        last = entry.text;
      }
    }
    EXPECT_EQ(errors, 1);
    // The line names the file: the reader's message alone does not say which one failed.
    EXPECT_EQ(last, std::string(c.message) + " (" + fixture(c.file) + ")\n");
  }
}
