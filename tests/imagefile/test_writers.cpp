// Every writer's output read back by our own reader (exact for lossless formats), the writers'
// refusals, and the few bytes of each written file that other programs depend on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bc/blockcompression.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "imagefile/ddsfile.h"
#include "imagefile/exrfile.h"
#include "imagefile/imagefileio.h"
#include "imagefile/jpegfile.h"
#include "imagefile/pfmfile.h"
#include "imagefile/pngfile.h"
#include "imagefile/tgafile.h"
#include "imagetestutil.h"

using namespace orvo;
using namespace kvtest;
using imagefile_detail::readLE32;

namespace {

bool writePNGPlain(ImageHandle p_image, Stream& p_stream) { return writePNG(p_image, p_stream, false); }
bool writeEXRAlpha(ImageHandle p_image, Stream& p_stream) { return writeEXR(p_image, p_stream, true); }
bool writeEXRNoAlpha(ImageHandle p_image, Stream& p_stream) { return writeEXR(p_image, p_stream, false); }
bool writeJPEG95(ImageHandle p_image, Stream& p_stream) { return writeJPEG(p_image, p_stream, 0.95f); }

using Writer = bool (*)(ImageHandle, Stream&);
using Reader = ImageHandle (*)(Stream&);

// Fills float formats with finite values (random bytes would make NaNs, whose bits a reader
// that scales values may legitimately change).
void makeFinite(const ImageHandle& p_image) {
  for (uint32_t i = 0; i < p_image->levelCount(); ++i) {
    ImageLevel& level = p_image->levels()[i];
    if (p_image->format() == cpr::RGBA_FLOAT32 || p_image->format() == cpr::R_FLOAT32) {
      float* f = reinterpret_cast<float*>(level.data);
      for (uint64_t k = 0; k < level.byteSize / 4; ++k) f[k] = float(k % 97) * 0.37f - 5.0f;
    }
  }
}

}  // namespace

TEST(ImageWriters, LosslessRoundTripsKeepEveryByte) {
  struct Case {
    const char* name;
    ImageDesc desc;
    Writer write;
    Reader read;
  };
  auto d = [](uint32_t w, uint32_t h, uint32_t format, uint16_t layers = 1, uint8_t mips = 1, uint32_t depth = 1) {
    ImageDesc desc = desc2D(w, h, format);
    desc.layers = layers;
    desc.mipCount = mips;
    desc.depth = depth;
    return desc;
  };
  const Case cases[] = {
      {"tga BGRA8", d(5, 3, cpr::BGRA8), writeTGA, readTGA},
      {"tga R8", d(7, 2, cpr::R8), writeTGA, readTGA},
      {"png BGRA8", d(5, 3, cpr::BGRA8), writePNGPlain, readPNG},
      {"png RGBA16", d(3, 4, cpr::RGBA16), writePNGPlain, readPNG},
      {"png R8", d(9, 2, cpr::R8), writePNGPlain, readPNG},
      {"png R16", d(2, 9, cpr::R16), writePNGPlain, readPNG},
      {"exr half", d(5, 3, cpr::RGBA_FLOAT16), writeEXRAlpha, readEXR},
      {"exr float", d(3, 5, cpr::RGBA_FLOAT32), writeEXRAlpha, readEXR},
      {"dds BGRA8 cube with mips", d(8, 8, cpr::BGRA8, 6, 4), writeDDS, readDDS},
      {"dds R8 partial chain", d(16, 4, cpr::R8, 1, 3), writeDDS, readDDS},
      {"dds RGBA16", d(5, 3, cpr::RGBA16), writeDDS, readDDS},
      {"dds RGBA_FLOAT16 volume", d(4, 4, cpr::RGBA_FLOAT16, 1, 3, 4), writeDDS, readDDS},
      {"dds RGBA_FLOAT32", d(3, 2, cpr::RGBA_FLOAT32), writeDDS, readDDS},
      {"dds R16", d(3, 3, cpr::R16), writeDDS, readDDS},
      {"dds RG8", d(3, 3, cpr::RG8), writeDDS, readDDS},
      {"dds R_FLOAT16", d(3, 3, cpr::R_FLOAT16), writeDDS, readDDS},
      {"dds RG_FLOAT16", d(3, 3, cpr::RG_FLOAT16), writeDDS, readDDS},
      {"dds R_FLOAT32", d(3, 3, cpr::R_FLOAT32), writeDDS, readDDS},
      {"dds RG_FLOAT32", d(3, 3, cpr::RG_FLOAT32), writeDDS, readDDS},
      {"dds BC1 with mips", d(8, 8, cpr::BC1, 1, 4), writeDDS, readDDS},
      {"dds BC2", d(8, 4, cpr::BC2), writeDDS, readDDS},
      {"dds BC3 cube", d(4, 4, cpr::BC3, 6, 1), writeDDS, readDDS},
      {"dds BC4", d(12, 8, cpr::BC4), writeDDS, readDDS},
      {"dds BC5 with mips", d(8, 8, cpr::BC5, 1, 4), writeDDS, readDDS},
      {"dds BC6H", d(8, 8, cpr::BC6H), writeDDS, readDDS},
      {"dds BC7 with mips", d(8, 8, cpr::BC7, 1, 4), writeDDS, readDDS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageHandle image = patternImage(c.desc);
    ASSERT_TRUE(hasLevels(image));
    ImageHandle back = roundTrip(image, c.write, c.read);
    EXPECT_TRUE(sameLevels(image, back));
  }
}

TEST(ImageWriters, DroppedAlphaReadsBackOpaque) {
  // PFM and the EXR files of the dispatch carry no alpha; PFM's one channel reads as grey.
  ImageHandle rgba = patternImage(desc2D(4, 3, cpr::RGBA_FLOAT32));
  makeFinite(rgba);
  for (Writer write : {Writer(writePFM), Writer(writeEXRNoAlpha)}) {
    ImageHandle back = roundTrip(rgba, write, write == Writer(writePFM) ? Reader(readPFM) : Reader(readEXR));
    ASSERT_TRUE(hasLevels(back));
    const float* a = reinterpret_cast<const float*>(rgba->level(0, 0).data);
    const float* b = reinterpret_cast<const float*>(back->level(0, 0).data);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(b[i * 4], a[i * 4]);
      EXPECT_EQ(b[i * 4 + 1], a[i * 4 + 1]);
      EXPECT_EQ(b[i * 4 + 2], a[i * 4 + 2]);
      EXPECT_EQ(b[i * 4 + 3], 1.0f);
    }
  }
  ImageHandle grey = patternImage(desc2D(3, 2, cpr::R_FLOAT32));
  makeFinite(grey);
  std::string bytes;
  ImageHandle back = roundTrip(grey, writePFM, readPFM, &bytes);
  EXPECT_EQ(bytes.substr(0, 3), "Pf\n");
  ASSERT_TRUE(hasLevels(back));
  const float* g = reinterpret_cast<const float*>(grey->level(0, 0).data);
  const float* b = reinterpret_cast<const float*>(back->level(0, 0).data);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(b[i * 4], g[i]);
    EXPECT_EQ(b[i * 4 + 1], g[i]);
    EXPECT_EQ(b[i * 4 + 2], g[i]);
    EXPECT_EQ(b[i * 4 + 3], 1.0f);
  }
}

TEST(ImageWriters, IncompatibleFormatsAreRefusedWithTheirMessage) {
  struct Case {
    Writer write;
    uint32_t format;
    const char* message;
  };
  const Case cases[] = {
      {writeTGA, cpr::RGBA16, "cannot write TGA file, image is of incompatible pixel format"},
      {writePNGPlain, cpr::RGBA_FLOAT16, "cannot write PNG file, image is of incompatible pixel format"},
      {writeJPEG95, cpr::RGBA16, "cannot write jpeg file (incompatible pixel format)"},
      {writeDDS, cpr::RG16, "cannot write DDS file, image pixel format is not supported"},
      {writeDDS, cpr::R11G11B10_FLOAT, "cannot write DDS file, image pixel format is not supported"},
      {writeEXRNoAlpha, cpr::RGBA16, "cannot write EXR file; image is of incompatible pixel format"},
      {writePFM, cpr::BGRA8, "cannot write PFM file, Image is of incompatible pixel format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    clearLastLogError();
    MemoryWriteStream out(64, 64);
    EXPECT_FALSE(c.write(patternImage(desc2D(4, 4, c.format)), out));
    EXPECT_STREQ(getLastLogError(), c.message);
    EXPECT_EQ(out.size(), 0);
  }
}

TEST(ImageWriters, PngPicksRgbOnlyForOpaqueImages) {
  ImageHandle image = patternImage(desc2D(4, 4, cpr::BGRA8));
  for (uint32_t i = 0; i < 16; ++i) image->level(0, 0).data[i * 4 + 3] = 255;
  std::string bytes;
  ImageHandle back = roundTrip(image, writePNGPlain, readPNG, &bytes);
  EXPECT_EQ(bytes[25], 2) << "colour type RGB";
  EXPECT_TRUE(sameLevels(image, back));
  image->level(0, 0).data[7] = 254;
  roundTrip(image, writePNGPlain, readPNG, &bytes);
  EXPECT_EQ(bytes[25], 6) << "colour type RGBA";
}

TEST(ImageWriters, ExrLayoutOfATwoByTwoFloatImage) {
  std::string bytes;
  ImageHandle back = roundTrip(patternImage(desc2D(2, 2, cpr::RGBA_FLOAT32)), writeEXRNoAlpha, readEXR, &bytes);
  ASSERT_TRUE(hasLevels(back));
  const size_t chlist = bytes.find(std::string("channels\0chlist\0", 16));
  ASSERT_NE(chlist, std::string::npos);
  EXPECT_EQ(readLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + chlist + 16), 55u);
  // After the header: two offsets, then two chunks of y, byte count 24 and 24 bytes.
  const size_t headerEnd = bytes.size() - 2 * 8 - 2 * (8 + 24);
  const uint8_t* table = reinterpret_cast<const uint8_t*>(bytes.data()) + headerEnd;
  EXPECT_EQ(readLE32(table), headerEnd + 16);
  EXPECT_EQ(readLE32(table + 8), headerEnd + 16 + 32);
  EXPECT_EQ(readLE32(table + 16 + 4), 24u);
}

TEST(ImageWriters, DdsHeaderMarksCubesMipsAndDx10Codes) {
  std::string bytes;
  ImageDesc cube = desc2D(4, 4, cpr::BGRA8);
  cube.layers = 6;
  cube.mipCount = 3;
  ASSERT_TRUE(hasLevels(roundTrip(patternImage(cube), writeDDS, readDDS, &bytes)));
  const uint8_t* h = reinterpret_cast<const uint8_t*>(bytes.data()) + 4;
  EXPECT_EQ(readLE32(h + 4), 0x21007u);
  EXPECT_EQ(readLE32(h + 24), 3u);
  EXPECT_EQ(readLE32(h + 76), 0x41u);
  EXPECT_EQ(readLE32(h + 104), 0x401008u);
  EXPECT_EQ(readLE32(h + 108), 0xFE00u);

  ASSERT_TRUE(hasLevels(roundTrip(patternImage(desc2D(8, 8, cpr::BC7)), writeDDS, readDDS, &bytes)));
  h = reinterpret_cast<const uint8_t*>(bytes.data()) + 4;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 80), 4), "DX10");
  EXPECT_EQ(readLE32(h + 124), 98u);
  EXPECT_EQ(readLE32(h + 104), 0x1000u) << "one surface";
  EXPECT_EQ(readLE32(h + 132), 0u) << "no cube flag";
  EXPECT_EQ(bytes.size(), 4u + 124 + 20 + 64);

  // A cube without mips is complex too (OpenImageIO refuses it otherwise), and the extension
  // marks it a cube of six faces.
  for (uint32_t format : {cpr::BGRA8, cpr::BC6H}) {
    cube = desc2D(8, 8, format);
    cube.layers = 6;
    ASSERT_TRUE(hasLevels(roundTrip(patternImage(cube), writeDDS, readDDS, &bytes)));
    h = reinterpret_cast<const uint8_t*>(bytes.data()) + 4;
    EXPECT_EQ(readLE32(h + 104), 0x1008u) << cpr::pixelFormatName(format);
    EXPECT_EQ(readLE32(h + 108), 0xFE00u);
  }
  EXPECT_EQ(readLE32(h + 132), 4u) << "DX10 cube flag";
  EXPECT_EQ(readLE32(h + 136), 1u) << "one cube";
}

// Two 8-bit channels are written as luminance with alpha (A8L8), the form other programs read:
// red in the low byte, green in the high byte, under their masks.
TEST(ImageWriters, DdsTwoByteChannelsAreLuminanceWithAlpha) {
  std::string bytes;
  ImageHandle image = patternImage(desc2D(3, 2, cpr::RG8));
  ImageHandle back = roundTrip(image, writeDDS, readDDS, &bytes);
  ASSERT_TRUE(hasLevels(back));
  EXPECT_EQ(back->format(), cpr::RG8);
  EXPECT_TRUE(sameLevels(image, back));
  const uint8_t* h = reinterpret_cast<const uint8_t*>(bytes.data()) + 4;
  EXPECT_EQ(readLE32(h + 76), 0x20001u) << "luminance and alpha pixels";
  EXPECT_EQ(readLE32(h + 80), 0u) << "no format code";
  EXPECT_EQ(readLE32(h + 84), 16u);
  EXPECT_EQ(readLE32(h + 88), 0xFFu);
  EXPECT_EQ(readLE32(h + 92), 0u);
  EXPECT_EQ(readLE32(h + 96), 0u);
  EXPECT_EQ(readLE32(h + 100), 0xFF00u);
  EXPECT_EQ(bytes.size(), 4u + 124 + 12);
}

TEST(ImageWriters, DdsWritesRowsTopFirstAndLeavesTheImageAlone) {
  // Rows of the image are bottom-up: the file's first row is the image's last.
  ImageHandle image = patternImage(desc2D(2, 3, cpr::R8));
  std::string bytes;
  roundTrip(image, writeDDS, readDDS, &bytes);
  EXPECT_EQ(std::memcmp(bytes.data() + 128, image->level(0, 0).data + 4, 2), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 132, image->level(0, 0).data, 2), 0);
  // Block images are flipped on a copy: the caller's image is unchanged.
  ImageHandle blocks = patternImage(desc2D(8, 8, cpr::BC1));
  ImageHandle before = duplicateImage(blocks);
  roundTrip(blocks, writeDDS, readDDS);
  EXPECT_TRUE(sameLevels(blocks, before));
}

// BC4 and BC5 pictures whose last block row is partly used (as a plugin's compressBCn makes
// them at any height): their blocks hold the picture from its bottom row, the file's from its
// top row, so every row must come back where it was, not moved by the unused rows.
//
//   image (bottom-up)        file (top-down)
//   blocks 1: rows 4 5 - -   blocks 0: rows 5 4 3 2
//   blocks 0: rows 0 1 2 3   blocks 1: rows 1 0 - -
TEST(ImageWriters, DdsBlocksOfAPartlyUsedBlockRowKeepEveryRowInPlace) {
  for (const bool bc5 : {false, true}) {
    SCOPED_TRACE(bc5 ? "BC5" : "BC4");
    const uint32_t channels = bc5 ? 2 : 1;
    ImageHandle pixels = createImage(desc2D(8, 6, bc5 ? cpr::RG8 : cpr::R8));
    ImageLevel& level = pixels->level(0, 0);
    for (uint32_t y = 0; y < 6; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        level.data[(y * 8 + x) * channels] = uint8_t(20 + 40 * y);  // a step each row
        if (bc5) level.data[(y * 8 + x) * 2 + 1] = uint8_t(30 * x);
      }
    }
    ImageHandle blocks = bc5 ? compressImageBC5(pixels) : compressImageBC4(pixels);
    ASSERT_TRUE(hasLevels(blocks));
    ImageHandle before = duplicateImage(blocks);
    ImageHandle back = roundTrip(blocks, writeDDS, readDDS);
    ASSERT_TRUE(hasLevels(back));
    ASSERT_EQ(back->format(), pixels->format());
    EXPECT_TRUE(sameLevels(blocks, before));
    const uint8_t* got = back->level(0, 0).data;
    for (uint32_t i = 0; i < 8 * 6 * channels; ++i) {
      // Two encodings (ours, then the file's) keep a value within 12 of its own; a moved row
      // would be 40 or more off.
      EXPECT_NEAR(got[i], level.data[i], 12) << "row " << i / channels / 8 << " channel " << i % channels;
    }
  }
  // BC1 to BC3 cannot be encoded again here: refused, nothing written, rather than moved.
  clearLastLogError();
  MemoryWriteStream out(64, 64);
  EXPECT_FALSE(writeDDS(patternImage(desc2D(8, 6, cpr::BC1)), out));
  EXPECT_STREQ(getLastLogError(), "cannot write DDS file, the BC1 blocks of a picture 6 rows high cannot be turned");
  EXPECT_EQ(out.size(), 0);
}

TEST(ImageWriters, JpegIsProgressiveTopRowFirstAndOpaque) {
  // Top half white, bottom half black (rows are bottom-up).
  ImageHandle image = createImage(desc2D(16, 16, cpr::BGRA8));
  for (uint32_t y = 0; y < 16; ++y) {
    std::memset(image->level(0, 0).data + y * 64, y >= 8 ? 255 : 0, 64);
    for (uint32_t x = 0; x < 16; ++x) image->level(0, 0).data[y * 64 + x * 4 + 3] = 7;
  }
  std::string bytes;
  ImageHandle back = roundTrip(image, writeJPEG95, readJPEG, &bytes);
  ASSERT_TRUE(hasLevels(back));
  EXPECT_NE(bytes.find("\xFF\xC2"), std::string::npos) << "progressive frame";
  const uint8_t* top = back->level(0, 0).data + 15 * 64;
  const uint8_t* bottom = back->level(0, 0).data;
  EXPECT_GT(top[0], 240);
  EXPECT_LT(bottom[0], 15);
  EXPECT_EQ(top[3], 255);
  // Quality 95: the quantisation table's first entry for quality 95 is 2 (16 x 10 / 100 rounded).
  const size_t dqt = bytes.find("\xFF\xDB");
  ASSERT_NE(dqt, std::string::npos);
  EXPECT_EQ(uint8_t(bytes[dqt + 5]), 2);
}
