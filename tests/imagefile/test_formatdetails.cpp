// Format details the fixtures do not cover, on bytes made here: hostile headers, pixel
// encodings of the hand-written readers, and TIFF sample layouts written through libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "image/pixelformats.h"
#include "imagefile/bmpfile.h"
#include "imagefile/ddsfile.h"
#include "imagefile/exrfile.h"
#include "imagefile/hdrfile.h"
#include "imagefile/imagefileio.h"
#include "imagefile/jpegfile.h"
#include "imagefile/pfmfile.h"
#include "imagefile/pngfile.h"
#include "imagefile/psd.h"
#include "imagefile/tgafile.h"
#include "imagefile/tifffile.h"
#include "imagetestutil.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;
using namespace kvtest;
using imagefile_detail::writeLE16;
using imagefile_detail::writeLE32;

namespace {

using Reader = ImageHandle (*)(Stream&);

// An arithmetic-coded JPEG from libjpeg (which no tool here writes): noise, or a flat grey.
std::string arithmeticJpeg(uint32_t p_width, uint32_t p_height, bool p_progressive, bool p_flat) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* output = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &output, &size);
  info.image_width = p_width;
  info.image_height = p_height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  info.arith_code = TRUE;
  if (p_progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(p_width) * 3, 128);
  uint32_t seed = 1;
  while (info.next_scanline < p_height) {
    for (uint8_t& byte : row) byte = p_flat ? 128 : uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    JSAMPROW rows = row.data();
    jpeg_write_scanlines(&info, &rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(output), size);
  std::free(output);
  return bytes;
}

std::string fixtureBytes(const char* p_name) {
  const char* source = std::getenv("KV_SOURCE_DIR");
  return readWholeFile(std::string(source ? source : ".") + "/tests/data/imagefile/" + p_name);
}

std::string tgaHeader(uint8_t p_type, uint16_t p_width, uint16_t p_height, uint8_t p_bits, uint8_t p_descriptor = 0) {
  std::string h(18, '\0');
  h[2] = char(p_type);
  writeLE16(reinterpret_cast<uint8_t*>(&h[12]), p_width);
  writeLE16(reinterpret_cast<uint8_t*>(&h[14]), p_height);
  h[16] = char(p_bits);
  h[17] = char(p_descriptor);
  return h;
}

// A three-channel 8-bit PSD header with empty sections and raw image data.
std::string psdFile(uint32_t p_width, uint32_t p_height, const std::string& p_data) {
  std::string f(26 + 12 + 2, '\0');
  std::memcpy(f.data(), "8BPS", 4);
  f[5] = 1;
  f[13] = 3;
  for (int i = 0; i < 4; ++i) {
    f[14 + i] = char(p_height >> (24 - 8 * i));
    f[18 + i] = char(p_width >> (24 - 8 * i));
  }
  f[23] = 8;
  f[25] = 3;
  return f + p_data;
}

std::string bmpFile(uint32_t p_infoSize, int32_t p_width, int32_t p_height, uint16_t p_bits, const std::string& p_pixels) {
  std::string f(14 + p_infoSize, '\0');
  uint8_t* b = reinterpret_cast<uint8_t*>(f.data());
  b[0] = 'B';
  b[1] = 'M';
  writeLE32(b + 10, 14 + p_infoSize);
  writeLE32(b + 14, p_infoSize);
  writeLE32(b + 18, uint32_t(p_width));
  writeLE32(b + 22, uint32_t(p_height));
  writeLE16(b + 26, 1);
  writeLE16(b + 28, p_bits);
  return f + p_pixels;
}

// The first pixel of level 0 as B, G, R, A bytes.
std::string firstPixel(const ImageHandle& p_image) { return std::string(reinterpret_cast<char*>(p_image->level(0, 0).data), 4); }

}  // namespace

// Sides beyond what an image can have are refused with the picture's size, whether the file is
// hostile or a valid picture too large to load; a side of 0 or less, or data too short for the
// size, is a broken file and gets the format's own message.
TEST(ImageFormatDetails, HostileSizesAreRefusedWithAClearMessage) {
  std::string png = fixtureBytes("png_grey4.png");
  writeLE32(reinterpret_cast<uint8_t*>(&png[16]), 0xFFFF0000u);  // IHDR width, big-endian 65535
  // The header chunk's checksum (type and data) made to match, so that the size is what is refused.
  const uLong ihdrCrc = crc32(0, reinterpret_cast<const Bytef*>(&png[12]), 4 + 13);
  for (int i = 0; i < 4; ++i) png[29 + i] = char(ihdrCrc >> (24 - 8 * i));
  std::string jpeg = fixtureBytes("jpg_grey.jpg");
  const size_t sof = jpeg.find("\xFF\xC0");
  jpeg[sof + 5] = jpeg[sof + 7] = char(0x4E);  // 20000 x 20000: within libjpeg's limit, beyond ours
  jpeg[sof + 6] = jpeg[sof + 8] = char(0x20);
  std::string exr = fixtureBytes("exr_half.exr");
  const size_t window = exr.find(std::string("dataWindow\0box2i\0", 17));
  writeLE32(reinterpret_cast<uint8_t*>(&exr[window + 17 + 4 + 8]), 65534);
  std::string dds = fixtureBytes("dds_dx10_bgra.dds");
  writeLE32(reinterpret_cast<uint8_t*>(&dds[4 + 8]), 65535);
  writeLE32(reinterpret_cast<uint8_t*>(&dds[4 + 12]), 65535);

  const std::string kTooLarge = " are not supported; images can have at most 16384 pixels a side";
  struct Case {
    const char* name;
    std::string bytes;
    Reader read;
    std::string message;
  };
  const Case cases[] = {
      {"tga", tgaHeader(2, 65535, 65535, 32), readTGA, "TGA files of 65535 x 65535 pixels" + kTooLarge},
      {"tga run-length", tgaHeader(10, 16384, 16384, 32) + "\xFF", readTGA, "cannot understand this TGA file"},
      {"bmp", bmpFile(40, 65535, -65535, 24, ""), readBMP, "BMP files of 65535 x 65535 pixels" + kTooLarge},
      {"bmp negative width", bmpFile(40, -4, 4, 24, std::string(48, '\0')), readBMP,
       "this file does not appear to be a valid BMP file"},
      {"bmp info header of 128 bytes", bmpFile(128, 1, 1, 24, std::string(4, '\0')), readBMP,
       "this file does not appear to be a valid BMP file"},
      {"dds", dds, readDDS, "DDS files of 65535 x 65535 pixels" + kTooLarge},
      {"pfm", "PF\n65535 65535\n-1.0\n", readPFM, "PFM files of 65535 x 65535 pixels" + kTooLarge},
      {"pfm of no pixels", "PF\n0 4\n-1.0\n", readPFM, "invalid pfm file"},
      {"pfm long token", "PF\n" + std::string(64, '1') + " 2\n-1.0\n", readPFM, "invalid pfm file"},
      {"pfm long blanks", "PF\n" + std::string(64, ' ') + "2 2\n-1.0\n" + std::string(48, '\0'), readPFM,
       "invalid pfm file"},
      // A scale of zero or NaN would read every pixel as 0 or NaN.
      {"pfm of scale 0", "Pf\n1 1\n0\n" + std::string("\0\0\x80\x3F", 4), readPFM, "invalid pfm file"},
      {"pfm of scale nan", "Pf\n1 1\nnan\n" + std::string("\0\0\x80\x3F", 4), readPFM, "invalid pfm file"},
      {"pfm of scale -inf", "Pf\n1 1\n-inf\n" + std::string("\0\0\x80\x3F", 4), readPFM, "invalid pfm file"},
      {"hdr", "#?RADIANCE\n\n-Y 65535 +X 65535\n", readHDR, "Radiance HDR files of 65535 x 65535 pixels" + kTooLarge},
      {"hdr of no pixels", "#?RADIANCE\n\n-Y 0 +X 4\n", readHDR, "invalid dimensions found in hdr file (4 x 0)"},
      {"hdr without data", "#?RADIANCE\n\n-Y 16384 +X 16384\n", readHDR,
       "invalid row size found in hdr file (corrupt or otherwise odd file?)"},
      {"png", png, readPNG, "PNG files of 65535 x 8 pixels" + kTooLarge},
      {"jpeg", jpeg, readJPEG, "JPEG files of 20000 x 20000 pixels" + kTooLarge},
      {"exr", exr, readEXR, "OpenEXR files of 65535 x 8 pixels" + kTooLarge},
      {"psd", psdFile(20000, 4, std::string(1000, '\x80')), readPSD, "PSD files of 20000 x 4 pixels" + kTooLarge},
      {"psd of no pixels", psdFile(0, 4, std::string(1000, '\x80')), readPSD,
       "PSD file does not appear to be valid, its picture has no pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearLastLogError();
    EXPECT_FALSE(readBytes(c.bytes, c.read));
    EXPECT_EQ(std::string(getLastLogError()), c.message);
  }
}

TEST(ImageFormatDetails, BmpHeadersAndSixteenBitPixels) {
  // 0x7FFF and 0xFFFF are both opaque white: without colour masks bit 15 is padding.
  std::string pixels("\xFF\x7F\xFF\xFF", 4);
  for (uint32_t infoSize : {40u, 124u}) {
    ImageHandle image = readBytes(bmpFile(infoSize, 2, 1, 16, pixels), readBMP);
    ASSERT_TRUE(hasLevels(image));
    EXPECT_EQ(firstPixel(image), std::string(4, '\xFF'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image->level(0, 0).data) + 4, 4), std::string(4, '\xFF'));
  }
  clearLastLogError();
  EXPECT_FALSE(readBytes(bmpFile(40, 2, 1, 12, pixels), readBMP));
  EXPECT_STREQ(getLastLogError(), "this BMP file is invalid or contains an unsupported bit depth (12)");
  std::string compressed = bmpFile(40, 2, 1, 16, pixels);
  compressed[30] = 1;
  EXPECT_FALSE(readBytes(compressed, readBMP));
  EXPECT_STREQ(getLastLogError(), "compression mode '1' in this BMP file is not supported");
  std::string palette = bmpFile(40, 1, 1, 8, pixels);
  writeLE32(reinterpret_cast<uint8_t*>(&palette[46]), 257);
  EXPECT_FALSE(readBytes(palette, readBMP));
  EXPECT_STREQ(getLastLogError(), "invalid BMP color table length");
}

// 32 bits without colour masks: the fourth byte is alpha when any pixel has some, and unused
// padding (the picture opaque) when every pixel's is 0.
TEST(ImageFormatDetails, BmpThirtyTwoBitsWithoutAlphaAreOpaque) {
  ImageHandle image = readBytes(bmpFile(40, 2, 1, 32, std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8)), readBMP);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image->level(0, 0).data), 8),
            std::string("\x10\x20\x30\xFF\x40\x50\x60\xFF", 8));
  image = readBytes(bmpFile(40, 2, 1, 32, std::string("\x10\x20\x30\x00\x40\x50\x60\x80", 8)), readBMP);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image->level(0, 0).data), 8),
            std::string("\x10\x20\x30\x00\x40\x50\x60\x80", 8));
}

// Compression 3: the channels of 16- and 32-bit pixels come from bit masks, after a 40-byte
// info header (red, green, blue) or inside a longer one (with alpha from 56 bytes on), as
// Windows, GIMP and ImageMagick write them. A channel of fewer than 8 bits is repeated down to
// 8, one of more keeps its top 8; without an alpha mask the picture is opaque.
TEST(ImageFormatDetails, BmpBitfieldPixels) {
  struct Case {
    const char* name;
    uint32_t infoSize;
    uint16_t bits;
    uint32_t masks[4];
    std::string pixels;  // two pixels, one row
    std::string expected;  // B, G, R, A of both
  };
  const Case cases[] = {
      {"5-6-5 after a 40-byte header", 40, 16, {0xF800, 0x07E0, 0x001F, 0}, std::string("\x00\xF8\x41\x08", 4),
       std::string("\x00\x00\xFF\xFF\x08\x08\x08\xFF", 8)},
      {"1-5-5-5", 124, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, std::string("\x1F\x80\xE0\x03", 4),
       std::string("\xFF\x00\x00\xFF\x00\xFF\x00\x00", 8)},
      {"4-4-4-4", 56, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, std::string("\x21\x43\x00\xF0", 4),
       std::string("\x11\x22\x33\x44\x00\x00\x00\xFF", 8)},
      {"8-8-8-8 with red low", 124, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
       std::string("\x10\x20\x30\x00\x40\x50\x60\x80", 8), std::string("\x30\x20\x10\x00\x60\x50\x40\x80", 8)},
      {"X8R8G8B8: no alpha mask", 108, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0},
       std::string("\x10\x20\x30\x00\x40\x50\x60\x80", 8), std::string("\x10\x20\x30\xFF\x40\x50\x60\xFF", 8)},
      {"10-10-10-2", 124, 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
       std::string("\xFF\x03\x00\xC0\x00\x00\xF0\x3F", 8), std::string("\xFF\x00\x00\xFF\x00\x00\xFF\x00", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string masks(c.infoSize == 40 ? 12 : 0, '\0');
    std::string file = bmpFile(c.infoSize, 2, 1, c.bits, masks + c.pixels);
    uint8_t* b = reinterpret_cast<uint8_t*>(file.data());
    writeLE32(b + 10, 14 + c.infoSize + uint32_t(masks.size()));
    writeLE32(b + 30, 3);
    const uint32_t at = 14 + 40;
    for (int i = 0; i < (c.infoSize == 40 ? 3 : c.infoSize >= 56 ? 4 : 3); ++i) writeLE32(b + at + 4 * i, c.masks[i]);
    ImageHandle image = readBytes(file, readBMP);
    ASSERT_TRUE(hasLevels(image));
    EXPECT_EQ(image->format(), cpr::BGRA8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image->level(0, 0).data), 8), c.expected);
  }
  // Masks describe 16- and 32-bit pixels only.
  std::string file = bmpFile(40, 1, 1, 24, std::string(12 + 4, '\0'));
  writeLE32(reinterpret_cast<uint8_t*>(&file[30]), 3);
  clearLastLogError();
  EXPECT_FALSE(readBytes(file, readBMP));
  EXPECT_STREQ(getLastLogError(), "compression mode '3' in this BMP file is not supported");
}

// 32-bit colour masks without an alpha mask (X8R8G8B8, and X8B8G8R8 with red in the low byte):
// the fourth byte is unused and the picture opaque, whatever the byte holds.
TEST(ImageFormatDetails, DdsColourMasksWithoutAlphaAreOpaque) {
  ImageHandle source = kvtest::patternImage(kvtest::desc2D(3, 2, cpr::BGRA8));
  MemoryWriteStream out(1024, 1024);
  ASSERT_TRUE(writeDDS(source, out));
  for (const bool redLow : {false, true}) {
    std::string file(out.data(), size_t(out.size()));
    uint8_t* header = reinterpret_cast<uint8_t*>(&file[4]);
    writeLE32(header + 76, 0x40);  // colour masks, no alpha pixels
    writeLE32(header + 100, 0);    // no alpha mask
    if (redLow) {
      writeLE32(header + 88, 0xFF);
      writeLE32(header + 96, 0xFF0000);
    }
    SCOPED_TRACE(redLow);
    ImageHandle image = readBytes(file, readDDS);
    ASSERT_TRUE(hasLevels(image));
    ASSERT_EQ(image->format(), cpr::BGRA8);
    const uint8_t* got = image->level(0, 0).data;
    const uint8_t* stored = source->level(0, 0).data;
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(got[i * 4 + 3], 255) << i;
      EXPECT_EQ(got[i * 4 + 1], stored[i * 4 + 1]) << i;
      EXPECT_EQ(got[i * 4 + (redLow ? 2 : 0)], stored[i * 4]) << i;
    }
  }
}


// Four bits of luminance and four of alpha in one byte (A4L4, luminance mask 0x0F, alpha mask
// 0xF0) read as the two channels of luminance with alpha, each nibble widened to 8 bits; an
// 8-bit luminance file whose byte holds another alpha split is refused, not read as grey.
TEST(ImageFormatDetails, DdsFourBitLuminanceWithAlpha) {
  ImageHandle source = kvtest::patternImage(kvtest::desc2D(4, 2, cpr::R8));
  MemoryWriteStream out(1024, 1024);
  ASSERT_TRUE(writeDDS(source, out));
  std::string file(out.data(), size_t(out.size()));
  uint8_t* header = reinterpret_cast<uint8_t*>(&file[4]);
  writeLE32(header + 76, 0x20001);  // luminance, alpha pixels
  writeLE32(header + 88, 0x0F);
  writeLE32(header + 100, 0xF0);
  // Top row first in the file: (alpha, luminance) nibbles.
  const uint8_t pixels[8] = {0xF0, 0xF5, 0x8A, 0x0F, 0x33, 0x66, 0x99, 0xCC};
  file.replace(128, 8, reinterpret_cast<const char*>(pixels), 8);
  ImageHandle image = readBytes(file, readDDS);
  ASSERT_TRUE(hasLevels(image));
  ASSERT_EQ(image->format(), cpr::RG8);
  const uint8_t* got = image->level(0, 0).data;
  for (int i = 0; i < 8; ++i) {
    const int row = i / 4, column = i % 4;
    const uint8_t* p = got + ((1 - row) * 4 + column) * 2;  // the file's top row is the image's last
    EXPECT_EQ(p[0], (pixels[i] & 0x0F) * 17) << i;
    EXPECT_EQ(p[1], (pixels[i] >> 4) * 17) << i;
  }
  writeLE32(header + 88, 0x3F);
  writeLE32(header + 100, 0xC0);
  EXPECT_FALSE(readBytes(file, readDDS));
  // Without an alpha mask the byte is plain luminance.
  writeLE32(header + 76, 0x20000);
  writeLE32(header + 88, 0xFF);
  writeLE32(header + 100, 0);
  image = readBytes(file, readDDS);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->format(), cpr::R8);
}
TEST(ImageFormatDetails, TgaPixelsRunsAndWriterHeader) {
  // 16-bit: 0x7FFF is white and opaque (bit 15 is not alpha).
  ImageHandle image = readBytes(tgaHeader(2, 1, 1, 16) + "\xFF\x7F", readTGA);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(firstPixel(image), std::string(4, '\xFF'));
  // An unused colour map in a true-colour file is skipped.
  std::string mapped = tgaHeader(2, 1, 1, 24);
  mapped[1] = 1;
  mapped[5] = 2;
  mapped[7] = 24;
  image = readBytes(mapped + std::string(6, '\x55') + "\x01\x02\x03", readTGA);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(firstPixel(image), std::string("\x01\x02\x03\xFF", 4));
  // A run packet 0x81 repeats its one pixel twice; a run longer than the image is cut.
  image = readBytes(tgaHeader(10, 3, 1, 24) + "\x81\x01\x02\x03\x85\x04\x05\x06", readTGA);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image->level(0, 0).data), 12),
            std::string("\x01\x02\x03\xFF\x01\x02\x03\xFF\x04\x05\x06\xFF", 12));
  // Running out of packets before the image is full is a truncated file.
  clearLastLogError();
  EXPECT_FALSE(readBytes(tgaHeader(10, 4, 1, 24) + "\x81\x01\x02\x03", readTGA));
  EXPECT_STREQ(getLastLogError(), "cannot understand this TGA file");
  EXPECT_FALSE(readBytes(tgaHeader(32, 1, 1, 8) + "\x01", readTGA));
  EXPECT_STREQ(getLastLogError(), "cannot understand this TGA file");
  // R8 is written as an 8-bit grey file.
  std::string bytes;
  roundTrip(patternImage(desc2D(3, 2, cpr::R8)), writeTGA, readTGA, &bytes);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[16], 8);
  EXPECT_EQ(bytes[17], 0);
  EXPECT_EQ(bytes.size(), 18u + 6);
  // Colour files give their alpha bits in the descriptor, first row still at the bottom.
  roundTrip(patternImage(desc2D(3, 2, cpr::BGRA8)), writeTGA, readTGA, &bytes);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[16], 32);
  EXPECT_EQ(bytes[17], 8);
}

TEST(ImageFormatDetails, JpegCutShortIsRefusedButAMissingEndMarkerIsNot) {
  const char* const truncated = "jpeg file is truncated or damaged: its data ends before the picture is complete";
  // A baseline file from ImageMagick and a progressive one from our writer, each cut inside its
  // compressed data: libjpeg would give the missing part as grey.
  const std::string baseline = fixtureBytes("jpg_rgb.jpg");
  std::string progressive;
  roundTrip(patternImage(desc2D(64, 48, cpr::BGRA8)), [](ImageHandle i, Stream& s) { return writeJPEG(i, s, 0.95f); },
            readJPEG, &progressive);
  ASSERT_GT(progressive.size(), 1000u);
  const std::string* const files[] = {&baseline, &progressive};
  for (const std::string* file : files) {
    SCOPED_TRACE(file == &baseline ? "baseline" : "progressive");
    ImageHandle whole = readBytes(*file, readJPEG);
    ASSERT_TRUE(hasLevels(whole));
    clearLastLogError();
    EXPECT_FALSE(readBytes(file->substr(0, file->size() - 40), readJPEG));
    EXPECT_STREQ(getLastLogError(), truncated);
    // Only the end-of-image marker missing: every pixel is there.
    EXPECT_TRUE(sameLevels(readBytes(file->substr(0, file->size() - 2), readJPEG), whole));
  }
  // The progressive file cut between two scans, where libjpeg has no broken scan to warn of: the
  // later refinements are missing. With an end-of-image marker there, the file ends by design.
  const size_t lastScan = progressive.rfind("\xFF\xDA");
  ASSERT_NE(lastScan, std::string::npos);
  clearLastLogError();
  EXPECT_FALSE(readBytes(progressive.substr(0, lastScan), readJPEG));
  EXPECT_STREQ(getLastLogError(), truncated);
  EXPECT_TRUE(hasLevels(readBytes(progressive.substr(0, lastScan) + "\xFF\xD9", readJPEG)));
}

TEST(ImageFormatDetails, ArithmeticCodedJpegReadsAndIsRefusedWhenCutShort) {
  // A flat picture codes to far less than a bit a block, which Huffman coding cannot.
  const std::string flat = arithmeticJpeg(1024, 1024, false, true);
  ASSERT_LT(flat.size(), 3u * 1024 * 1024 / 2048);
  ImageHandle image = readBytes(flat, readJPEG);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->level(0, 0).width, 1024u);
  EXPECT_EQ(image->level(0, 0).data[2], 128);
  // The arithmetic decoder warns of nothing when its data ends: cut short, the rest would be grey.
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "sequential");
    const std::string file = arithmeticJpeg(64, 48, progressive, false);
    ImageHandle whole = readBytes(file, readJPEG);
    ASSERT_TRUE(hasLevels(whole));
    EXPECT_TRUE(sameLevels(readBytes(file.substr(0, file.size() - 2), readJPEG), whole));
    clearLastLogError();
    EXPECT_FALSE(readBytes(file.substr(0, file.size() * 2 / 3), readJPEG));
    EXPECT_STREQ(getLastLogError(), "jpeg file is truncated or damaged: its data ends before the picture is complete");
  }
}

TEST(ImageFormatDetails, PfmHeaderTokensMayFollowSeveralBlanks) {
  // Three grey pixels, 1, 2 and 3, little-endian.
  const std::string pixels("\0\0\x80\x3F\0\0\0\x40\0\0\x40\x40", 12);
  ImageHandle plain = readBytes("Pf\n3 1\n-1.0\n" + pixels, readPFM);
  ASSERT_TRUE(hasLevels(plain));
  for (const char* header : {"Pf\r\n3 1\r\n-1.0\n", "Pf\n 3  1\n\n-1.0\n"}) {
    SCOPED_TRACE(header);
    EXPECT_TRUE(sameLevels(readBytes(header + pixels, readPFM), plain));
  }
  // The pixels start right after the scale's one separator: a second one is data.
  ImageHandle shifted = readBytes("Pf\n3 1\n-1.0\n\n" + pixels.substr(0, 11), readPFM);
  ASSERT_TRUE(hasLevels(shifted));
  EXPECT_NE(reinterpret_cast<const float*>(shifted->level(0, 0).data)[0], 1.0f);
}

TEST(ImageFormatDetails, RadianceHeaderAndScanlines) {
  // "#?RGBE" is accepted; width 3 is under the run-length minimum, so scanlines are flat;
  // EXPOSURE=0 counts as 1. The pixel (128, 64, 32, 129) is (128.5, 64.5, 32.5) / 256 x 2.
  const std::string flat = "#?RGBE\nEXPOSURE=0\n\n-Y 1 +X 3\n" + std::string("\x80\x40\x20\x81", 4) + std::string(8, '\0');
  ImageHandle image = readBytes(flat, readHDR);
  ASSERT_TRUE(hasLevels(image));
  const float* p = reinterpret_cast<const float*>(image->level(0, 0).data);
  EXPECT_FLOAT_EQ(p[0], 128.5f / 128);
  EXPECT_FLOAT_EQ(p[1], 64.5f / 128);
  EXPECT_FLOAT_EQ(p[2], 32.5f / 128);
  EXPECT_EQ(p[3], 1.0f);
  EXPECT_EQ(p[4], 0.0f) << "exponent 0 is black";
  // EXPOSURE=2 (and a second EXPOSURE=2) are divided out.
  const std::string exposed = "#?RADIANCE\nEXPOSURE=2\nEXPOSURE=2\n\n-Y 1 +X 3\n" + flat.substr(flat.size() - 12);
  image = readBytes(exposed, readHDR);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(image->level(0, 0).data)[0], 128.5f / 128 / 4);
  // Blanks after the resolution string end its line; a run-length scanline still starts after
  // it (the 3-pixel file's flat scanline would only shift its bytes).
  std::string runs = std::string("\x02\x02\x00\x08", 4);
  for (const char c : {'\x10', '\x20', '\x30', '\x81'}) runs += std::string(1, char(128 + 8)) + std::string(1, c);
  ImageHandle plain = readBytes("#?RADIANCE\n\n-Y 1 +X 8\n" + runs, readHDR);
  ASSERT_TRUE(hasLevels(plain));
  for (const char* line : {"-Y 1 +X 8 \n", "-Y 1  +X 8\t \r\n"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(sameLevels(readBytes(std::string("#?RADIANCE\n\n") + line + runs, readHDR), plain));
  }
  // Anything but the two magic lines is refused; zero-length runs at the end do not loop.
  clearLastLogError();
  EXPECT_FALSE(readBytes("#?RADIANC\n\n-Y 1 +X 8\n", readHDR));
  EXPECT_STREQ(getLastLogError(), "invalid hdr file");
  std::string zeros = "#?RADIANCE\n\n-Y 1 +X 8\n" + std::string("\x02\x02\x00\x08", 4) + std::string(64, '\0');
  EXPECT_FALSE(readBytes(zeros, readHDR));
  EXPECT_STREQ(getLastLogError(), "invalid row size found in hdr file (corrupt or otherwise odd file?)");
}

// The resolution string orders the scanlines: its first axis steps from scanline to scanline,
// its second runs along each scanline, and a minus sign runs an axis backwards. A picture of
// 3 x 2 pixels (flat scanlines) and one of 9 x 8 (run-length scanlines: 8 pixels or more) is
// written in every order, and must read as the same picture each time.
TEST(ImageFormatDetails, RadianceOrientationsGiveThePicture) {
  for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{3, 2}, {9, 8}}) {
    // The picture's pixel (x, y), y = 0 the top row: a red byte of its own, exponent 129.
    auto red = [&](uint32_t x, uint32_t y) { return uint8_t(10 + 20 * y + x); };
    struct Order {
      const char* resolution;  // with %u for the first axis's count, then the second's
      bool rows, xBack, yBack;
    };
    const Order orders[] = {{"-Y %u +X %u", true, false, true},  {"+Y %u +X %u", true, false, false},
                            {"-Y %u -X %u", true, true, true},   {"+Y %u -X %u", true, true, false},
                            {"+X %u -Y %u", false, false, true}, {"-X %u -Y %u", false, true, true},
                            {"+X %u +Y %u", false, false, false}, {"-X %u +Y %u", false, true, false}};
    for (const Order& order : orders) {
      const uint32_t scanlines = order.rows ? height : width, length = order.rows ? width : height;
      char resolution[64];
      std::snprintf(resolution, sizeof(resolution), order.resolution, scanlines, length);
      std::string file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + std::string(resolution) + "\n";
      for (uint32_t s = 0; s < scanlines; ++s) {
        std::string pixels;
        for (uint32_t i = 0; i < length; ++i) {
          // Steps along the X and Y axes, each in its own direction.
          const uint32_t xStep = order.rows ? i : s, yStep = order.rows ? s : i;
          const uint32_t x = order.xBack ? width - 1 - xStep : xStep;
          const uint32_t y = order.yBack ? yStep : height - 1 - yStep;  // y counted from the top
          pixels += std::string{char(red(x, y)), 0, 0, char(129)};
        }
        if (length < 8) {
          file += pixels;
          continue;
        }
        // Run-length scanline: each component as one literal run.
        file += std::string{2, 2, char(length >> 8), char(length & 255)};
        for (int c = 0; c < 4; ++c) {
          file += char(length);
          for (uint32_t i = 0; i < length; ++i) file += pixels[i * 4 + c];
        }
      }
      SCOPED_TRACE(resolution);
      ImageHandle image = readBytes(file, readHDR);
      ASSERT_TRUE(hasLevels(image));
      ASSERT_EQ(image->width(), width);
      ASSERT_EQ(image->height(), height);
      const float* p = reinterpret_cast<const float*>(image->level(0, 0).data);
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          // Image rows are stored bottom first.
          EXPECT_FLOAT_EQ(p[((height - 1 - y) * width + x) * 4], (red(x, y) + 0.5f) / 128) << x << ", " << y;
        }
      }
    }
  }
}

namespace {

// Writes a TIFF through libtiff: p_samples samples of p_bits bits per pixel, rows top first.
std::string writeTiff(const std::string& p_path, uint32_t p_width, uint32_t p_height, uint16_t p_bits, uint16_t p_samples,
                      uint16_t p_sampleFormat, const std::vector<uint8_t>& p_data, uint16_t p_orientation = 1) {
  TIFF* tif = TIFFOpen(p_path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p_width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p_height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p_bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p_samples);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p_sampleFormat);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p_samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, p_orientation);
  if (p_samples == 2) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p_height);
  TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(p_data.data()), tmsize_t(p_data.size()));
  TIFFClose(tif);
  return readWholeFile(p_path);
}

}  // namespace

TEST(ImageFormatDetails, TiffSampleLayouts) {
  TempDir dir;
  const std::string path = dir.file("t.tif");
  // 24-bit floats: 0x3F0000 (exponent 63) is 1.0, 0x400000 is 2.0.
  ImageHandle image = readBytes(writeTiff(path, 2, 1, 24, 1, SAMPLEFORMAT_IEEEFP, {0, 0, 0x3F, 0, 0, 0x40}), readTIFF);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->format(), cpr::R_FLOAT32);
  const float* f = reinterpret_cast<const float*>(image->level(0, 0).data);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 2.0f);
  // 32-bit unsigned integers keep their top 16 bits.
  image = readBytes(writeTiff(path, 1, 1, 32, 1, SAMPLEFORMAT_UINT, {0x78, 0x56, 0x34, 0x12}), readTIFF);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->format(), cpr::R16);
  EXPECT_EQ(*reinterpret_cast<const uint16_t*>(image->level(0, 0).data), 0x1234);
  // 16-bit grey and alpha: grey fills red, green and blue.
  image = readBytes(writeTiff(path, 1, 1, 16, 2, SAMPLEFORMAT_UINT, {0x34, 0x12, 0x78, 0x56}), readTIFF);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->format(), cpr::RGBA16);
  const uint16_t* w = reinterpret_cast<const uint16_t*>(image->level(0, 0).data);
  EXPECT_EQ(w[0], 0x1234);
  EXPECT_EQ(w[1], 0x1234);
  EXPECT_EQ(w[2], 0x1234);
  EXPECT_EQ(w[3], 0x5678);
  // 16-bit RGB gets opaque alpha; signed samples are read as unsigned after an error.
  clearLastLogError();
  image = readBytes(writeTiff(path, 1, 1, 16, 3, SAMPLEFORMAT_INT, {1, 0, 2, 0, 3, 0}), readTIFF);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_STREQ(getLastLogError(),
               "No support for two's complement signed integer tiff file samples, using unsigned integer instead");
  w = reinterpret_cast<const uint16_t*>(image->level(0, 0).data);
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[3], 65535);
  // 64-bit samples are refused.
  EXPECT_FALSE(readBytes(writeTiff(path, 1, 1, 64, 1, SAMPLEFORMAT_IEEEFP, std::vector<uint8_t>(8)), readTIFF));
  EXPECT_STREQ(getLastLogError(), "Tiff files with 64 bits per sample are not supported.");
  // A layout libtiff's RGBA interface cannot convert is refused as unsupported, not as damaged.
  clearLastLogError();
  EXPECT_FALSE(readBytes(writeTiff(path, 2, 1, 4, 3, SAMPLEFORMAT_UINT, {0x12, 0x34, 0x56}), readTIFF));
  EXPECT_STREQ(getLastLogError(),
               "Tiff files with 3 samples per pixel of 4 bits in photometric interpretation 2 are not supported.");
}

// The orientation tag says where the stored rows and columns go; the picture comes back as
// it is shown. Stored (first row first):
//
//   1 2 3
//   4 5 6
//
// and, shown, top row first, for orientations 1 to 8 (5 to 8 exchange rows and columns).
TEST(ImageFormatDetails, TiffOrientationsGiveThePicture) {
  struct Case {
    uint16_t orientation;
    uint32_t width, height;
    std::vector<uint16_t> shown;
  };
  const Case cases[] = {
      {ORIENTATION_TOPLEFT, 3, 2, {1, 2, 3, 4, 5, 6}},  {ORIENTATION_TOPRIGHT, 3, 2, {3, 2, 1, 6, 5, 4}},
      {ORIENTATION_BOTRIGHT, 3, 2, {6, 5, 4, 3, 2, 1}}, {ORIENTATION_BOTLEFT, 3, 2, {4, 5, 6, 1, 2, 3}},
      {ORIENTATION_LEFTTOP, 2, 3, {1, 4, 2, 5, 3, 6}},  {ORIENTATION_RIGHTTOP, 2, 3, {4, 1, 5, 2, 6, 3}},
      {ORIENTATION_RIGHTBOT, 2, 3, {6, 3, 5, 2, 4, 1}}, {ORIENTATION_LEFTBOT, 2, 3, {3, 6, 2, 5, 1, 4}},
  };
  TempDir dir;
  const std::string path = dir.file("o.tif");
  const std::vector<uint8_t> stored = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    clearLastLogError();
    ImageHandle image = readBytes(writeTiff(path, 3, 2, 16, 1, SAMPLEFORMAT_UINT, stored, c.orientation), readTIFF);
    ASSERT_TRUE(hasLevels(image));
    EXPECT_STREQ(getLastLogError(), "");
    ASSERT_EQ(image->width(), c.width);
    ASSERT_EQ(image->height(), c.height);
    const uint16_t* v = reinterpret_cast<const uint16_t*>(image->level(0, 0).data);
    std::vector<uint16_t> shown;
    for (uint32_t y = c.height; y-- > 0;)  // the image's last row is the picture's top
      for (uint32_t x = 0; x < c.width; ++x) shown.push_back(v[y * c.width + x]);
    EXPECT_EQ(shown, c.shown);
  }
}

namespace {

// Layouts other programs write: p_samples samples of p_bits bits (host order, pixels
// interleaved in p_data, rows top first), stored chunky, in separate planes, or in 16 x 16 tiles.
enum class TiffStorage { Chunky, Planar, Tiled };
std::string writeTiffLayout(const std::string& p_path, uint32_t p_width, uint32_t p_height, uint16_t p_bits,
                            uint16_t p_samples, uint16_t p_photometric, const std::vector<uint16_t>& p_extra,
                            TiffStorage p_storage, const std::vector<uint8_t>& p_data,
                            uint16_t p_compression = COMPRESSION_NONE) {
  TIFF* tif = TIFFOpen(p_path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_COMPRESSION, p_compression);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p_width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p_height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p_bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p_samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p_photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p_storage == TiffStorage::Planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  if (!p_extra.empty()) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(p_extra.size()), p_extra.data());
  const uint32_t bytes = p_bits / 8;
  if (p_storage == TiffStorage::Tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    std::vector<uint8_t> tile(size_t(16) * 16 * p_samples * bytes, 0);
    for (uint32_t y = 0; y < p_height; ++y)
      std::memcpy(&tile[size_t(y) * 16 * p_samples * bytes], &p_data[size_t(y) * p_width * p_samples * bytes],
                  size_t(p_width) * p_samples * bytes);
    TIFFWriteTile(tif, tile.data(), 0, 0, 0, 0);
  } else if (p_storage == TiffStorage::Planar) {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p_height);
    for (uint16_t s = 0; s < p_samples; ++s) {
      std::vector<uint8_t> plane;
      for (size_t p = 0; p < size_t(p_width) * p_height; ++p)
        plane.insert(plane.end(), p_data.begin() + (p * p_samples + s) * bytes, p_data.begin() + (p * p_samples + s + 1) * bytes);
      TIFFWriteEncodedStrip(tif, s, plane.data(), tmsize_t(plane.size()));
    }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p_height);
    TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(p_data.data()), tmsize_t(p_data.size()));
  }
  TIFFClose(tif);
  return readWholeFile(p_path);
}

// Cuts the byte count of a file's only strip or tile to 60 %, as if its data ended early
// (libtiff writes little-endian files here, the count inside its directory entry).
void cutOnlyStripOrTile(std::string& r_file) {
  const uint8_t* file = reinterpret_cast<const uint8_t*>(r_file.data());
  const uint32_t directory = file[4] | file[5] << 8 | uint32_t(file[6]) << 16 | uint32_t(file[7]) << 24;
  const uint32_t entries = file[directory] | file[directory + 1] << 8;
  for (uint32_t e = 0; e < entries; ++e) {
    uint8_t* entry = reinterpret_cast<uint8_t*>(&r_file[directory + 2 + e * 12]);
    const uint32_t tag = entry[0] | entry[1] << 8, type = entry[2] | entry[3] << 8;
    if (tag != TIFFTAG_STRIPBYTECOUNTS && tag != TIFFTAG_TILEBYTECOUNTS) continue;
    ASSERT_EQ(entry[4], 1) << "one strip or tile";
    if (type == TIFF_SHORT) {
      writeLE16(entry + 8, uint16_t((entry[8] | entry[9] << 8) * 3 / 5));
    } else {
      const uint32_t bytes = entry[8] | entry[9] << 8 | uint32_t(entry[10]) << 16 | uint32_t(entry[11]) << 24;
      writeLE32(entry + 8, bytes * 3 / 5);
    }
    return;
  }
  ADD_FAILURE() << "no byte count";
}

std::vector<uint8_t> bytesOf(const std::vector<uint16_t>& p_values) {
  std::vector<uint8_t> out(p_values.size() * 2);
  std::memcpy(out.data(), p_values.data(), out.size());
  return out;
}

}  // namespace

// 16-bit RGB with associated alpha, as image editors and OpenImageIO write it: colour comes back
// divided by alpha (truncated, 0 where alpha is 0), as Pillow reads it, in every storage.
TEST(ImageFormatDetails, TiffSixteenBitAssociatedAlphaInEveryStorage) {
  TempDir dir;
  // Two pixels of a 2 x 1 image: colour premultiplied by alpha 16333, and a transparent one.
  const std::vector<uint16_t> stored = {15842, 6878, 8429, 16333, 0, 0, 0, 0};
  const uint16_t expected[8] = {63564, 27597, 33820, 16333, 0, 0, 0, 0};
  for (TiffStorage storage : {TiffStorage::Chunky, TiffStorage::Planar, TiffStorage::Tiled}) {
    const std::string bytes = writeTiffLayout(dir.file("a.tif"), 2, 1, 16, 4, PHOTOMETRIC_RGB, {EXTRASAMPLE_ASSOCALPHA},
                                              storage, bytesOf(stored));
    ImageHandle image = readBytes(bytes, readTIFF);
    ASSERT_TRUE(hasLevels(image)) << int(storage);
    ASSERT_EQ(image->format(), cpr::RGBA16);
    const uint16_t* p = reinterpret_cast<const uint16_t*>(image->level(0, 0).data);
    EXPECT_EQ(std::vector<uint16_t>(p, p + 8), std::vector<uint16_t>(expected, expected + 8)) << int(storage);
  }
}

// Grey with unassociated alpha keeps its stored grey (libtiff's RGBA reading would premultiply
// it), and samples past alpha are skipped, in planes as in chunky files.
TEST(ImageFormatDetails, TiffPlanarFilesWithExtraSamples) {
  TempDir dir;
  const std::vector<uint8_t> greyAlpha = {200, 64, 10, 255};
  for (TiffStorage storage : {TiffStorage::Chunky, TiffStorage::Planar}) {
    ImageHandle image = readBytes(writeTiffLayout(dir.file("g.tif"), 2, 1, 8, 2, PHOTOMETRIC_MINISBLACK,
                                                  {EXTRASAMPLE_UNASSALPHA}, storage, greyAlpha),
                                  readTIFF);
    ASSERT_TRUE(hasLevels(image)) << int(storage);
    ASSERT_EQ(image->format(), cpr::BGRA8);
    const uint8_t* p = image->level(0, 0).data;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{200, 200, 200, 64, 10, 10, 10, 255})) << int(storage);
  }
  // Grey, alpha and a sample past them, 8 and 16 bits: grey fills red, green and blue.
  for (TiffStorage storage : {TiffStorage::Chunky, TiffStorage::Planar}) {
    ImageHandle image = readBytes(writeTiffLayout(dir.file("e.tif"), 1, 1, 8, 3, PHOTOMETRIC_MINISBLACK,
                                                  {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}, storage, {90, 30, 7}),
                                  readTIFF);
    ASSERT_TRUE(hasLevels(image)) << int(storage);
    const uint8_t* p = image->level(0, 0).data;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{90, 90, 90, 30})) << int(storage);
    image = readBytes(writeTiffLayout(dir.file("e16.tif"), 1, 1, 16, 3, PHOTOMETRIC_MINISBLACK,
                                      {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}, storage, bytesOf({9000, 3000, 7})),
                      readTIFF);
    ASSERT_TRUE(hasLevels(image)) << int(storage);
    const uint16_t* w = reinterpret_cast<const uint16_t*>(image->level(0, 0).data);
    EXPECT_EQ(std::vector<uint16_t>(w, w + 4), (std::vector<uint16_t>{9000, 9000, 9000, 3000})) << int(storage);
  }
  const std::vector<uint8_t> five = {10, 20, 30, 255, 99, 40, 50, 60, 128, 7};
  ImageHandle image = readBytes(writeTiffLayout(dir.file("f.tif"), 2, 1, 8, 5, PHOTOMETRIC_RGB,
                                                {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}, TiffStorage::Planar, five),
                                readTIFF);
  ASSERT_TRUE(hasLevels(image));
  const uint8_t* p = image->level(0, 0).data;
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{30, 20, 10, 255, 60, 50, 40, 128}));  // B, G, R, A
}

// Pixel data cut short is refused, not returned with the missing part black: a deflated strip,
// an uncompressed tile (whose padding leaves the file larger than the picture's samples) and a
// deflated strip of 8-bit CMYK, which libtiff's RGBA interface decodes.
TEST(ImageFormatDetails, TiffPixelDataCutShortIsRefused) {
  TempDir dir;
  std::vector<uint16_t> ramp(16 * 16);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint16_t(i * 251);
  std::vector<uint8_t> inks(16 * 16 * 4);
  for (size_t i = 0; i < inks.size(); ++i) inks[i] = uint8_t(i * 37);
  struct Case {
    const char* what;
    uint32_t width, height;
    uint16_t bits, samples, photometric;
    TiffStorage storage;
    std::vector<uint8_t> data;
    uint16_t compression;
  };
  const Case cases[] = {
      {"deflated strip", 16, 16, 16, 1, PHOTOMETRIC_MINISBLACK, TiffStorage::Chunky, bytesOf(ramp),
       COMPRESSION_ADOBE_DEFLATE},
      {"uncompressed tile", 10, 10, 16, 1, PHOTOMETRIC_MINISBLACK, TiffStorage::Tiled, bytesOf(ramp), COMPRESSION_NONE},
      {"deflated CMYK strip", 16, 16, 8, 4, PHOTOMETRIC_SEPARATED, TiffStorage::Chunky, inks,
       COMPRESSION_ADOBE_DEFLATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = writeTiffLayout(dir.file("cut.tif"), c.width, c.height, c.bits, c.samples, c.photometric, {},
                                       c.storage, c.data, c.compression);
    ASSERT_TRUE(hasLevels(readBytes(file, readTIFF)));
    cutOnlyStripOrTile(file);
    clearLastLogError();
    EXPECT_FALSE(readBytes(file, readTIFF));
    EXPECT_STREQ(getLastLogError(), "Tiff file is truncated or damaged; its pixel data does not decode.");
  }
}

// 16-bit CMYK becomes RGB as other decoders give it: R = (1 - C)(1 - K) and so on, opaque.
TEST(ImageFormatDetails, TiffSixteenBitCmyk) {
  TempDir dir;
  const std::vector<uint16_t> cmyk = {0, 65535, 32768, 0, 0, 0, 0, 16384};
  for (TiffStorage storage : {TiffStorage::Chunky, TiffStorage::Planar}) {
    ImageHandle image = readBytes(writeTiffLayout(dir.file("c.tif"), 2, 1, 16, 4, PHOTOMETRIC_SEPARATED, {}, storage,
                                                  bytesOf(cmyk)),
                                  readTIFF);
    ASSERT_TRUE(hasLevels(image)) << int(storage);
    ASSERT_EQ(image->format(), cpr::RGBA16);
    const uint16_t* p = reinterpret_cast<const uint16_t*>(image->level(0, 0).data);
    EXPECT_EQ(std::vector<uint16_t>(p, p + 8),
              (std::vector<uint16_t>{65535, 0, 32767, 65535, 49151, 49151, 49151, 65535})) << int(storage);
  }
}
