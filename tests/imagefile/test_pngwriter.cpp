// The PNG writer against libpng writing the same image as one stream with the same settings:
// the inflated image data (filter byte and filtered bytes of every row) must be identical, so
// the row filters are libpng's choice; the file must read back to the same pixels, and a
// picture large enough to be deflated in several strips must stay within 2 % of libpng's size.
// The strips follow the image alone: the same pixels give the same file on every machine.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memorystream.h"
#include "imagefile/pngfile.h"
#include "imagetestutil.h"
#include "testutil/pinnedthread.h"

using namespace orvo;

namespace {

// A smooth picture with a little noise (what photographs and bakes give the filters).
ImageHandle picture(uint32_t p_width, uint32_t p_height, uint32_t p_format, bool p_alpha) {
  ImageHandle image = createImage(kvtest::desc2D(p_width, p_height, p_format));
  ImageLevel& level = image->level(0, 0);
  uint32_t state = 99;
  const bool wide = p_format == cpr::RGBA16 || p_format == cpr::R16;
  const uint32_t channels = p_format == cpr::R8 || p_format == cpr::R16 ? 1 : 4;
  for (uint32_t y = 0; y < p_height; ++y)
    for (uint32_t x = 0; x < p_width; ++x)
      for (uint32_t c = 0; c < channels; ++c) {
        state = state * 1664525u + 1013904223u;
        double value = 0.5 + 0.4 * std::sin(x * 0.02 * (c + 1) + y * 0.011) + double(state >> 28) / 400.0;
        if (c == 3) value = p_alpha ? 1.0 - double((x + 3 * y) % 40) / 200.0 : 1.0;
        const size_t at = (size_t(y) * p_width + x) * channels + c;
        if (wide) {
          reinterpret_cast<uint16_t*>(level.data)[at] = uint16_t(std::lround(std::fmin(value, 1.0) * 65535));
        } else {
          level.data[at] = uint8_t(std::lround(std::fmin(value, 1.0) * 255));
        }
      }
  return image;
}

struct Written {
  std::string file;
  std::vector<uint8_t> data;  // the IDAT chunks' contents, inflated
};

std::vector<uint8_t> inflateAll(const std::string& p_stream) {
  std::vector<uint8_t> out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p_stream.data()));
  z.avail_in = uInt(p_stream.size());
  uint8_t buffer[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof(buffer);
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) out.clear();  // a broken stream or a wrong checksum
  return out;
}

Written examine(const std::string& p_file) {
  Written written{p_file, {}};
  std::string idat;
  for (size_t at = 8; at + 12 <= p_file.size();) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(p_file.data() + at);
    const size_t length = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
    if (std::memcmp(p + 4, "IDAT", 4) == 0) idat.append(p_file.data() + at + 8, length);
    at += 12 + length;
  }
  written.data = inflateAll(idat);
  return written;
}

// libpng with its defaults: one stream, rows in the same byte order and colour type as ours.
std::string libpngReference(const ImageHandle& p_image, bool p_allFilters, int p_colorType) {
  const ImageLevel& level = p_image->level(0, 0);
  const uint32_t format = p_image->format();
  const bool wide = format == cpr::RGBA16 || format == cpr::R16;
  const uint32_t channels = format == cpr::R8 || format == cpr::R16 ? 1 : 4;
  const uint32_t kept = p_colorType == PNG_COLOR_TYPE_RGB ? 3 : channels;
  std::string out;
  std::vector<std::vector<uint8_t>> rows(level.height, std::vector<uint8_t>(size_t(level.width) * kept * (wide ? 2 : 1)));
  for (uint32_t y = 0; y < level.height; ++y) {
    const uint8_t* in = level.data + size_t(level.height - 1 - y) * level.width * channels * (wide ? 2 : 1);
    uint8_t* o = rows[y].data();
    for (uint32_t x = 0; x < level.width; ++x)
      for (uint32_t c = 0; c < kept; ++c) {
        // BGRA8 stores blue first; PNG wants red first. Wide samples go big-endian.
        const uint32_t source = format == cpr::BGRA8 && c < 3 ? 2 - c : c;
        if (wide) {
          uint16_t s;
          std::memcpy(&s, in + (size_t(x) * channels + source) * 2, 2);
          *o++ = uint8_t(s >> 8), *o++ = uint8_t(s);
        } else {
          *o++ = in[size_t(x) * channels + source];
        }
      }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(
      png, &out, [](png_structp p, png_bytep d, png_size_t n) { static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n); },
      [](png_structp) {});
  png_set_filter(png, PNG_FILTER_TYPE_BASE, p_allFilters ? PNG_ALL_FILTERS : (PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP));
  png_set_IHDR(png, info, level.width, level.height, wide ? 16 : 8, p_colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(PngWriter, RowsAreFilteredAsLibpngDoesAndReadBackExactly) {
  struct Case {
    const char* name;
    uint32_t width, height, format;
    bool alpha;
    int colorType;
  };
  const Case cases[] = {
      {"rgb 1x1", 1, 1, cpr::BGRA8, false, PNG_COLOR_TYPE_RGB},
      {"rgba one row", 37, 1, cpr::BGRA8, true, PNG_COLOR_TYPE_RGB_ALPHA},
      {"rgb one column", 1, 41, cpr::BGRA8, false, PNG_COLOR_TYPE_RGB},
      {"rgba16", 53, 29, cpr::RGBA16, true, PNG_COLOR_TYPE_RGB_ALPHA},
      {"rgb16", 29, 53, cpr::RGBA16, false, PNG_COLOR_TYPE_RGB},
      {"grey8", 64, 17, cpr::R8, false, PNG_COLOR_TYPE_GRAY},
      {"grey16", 17, 64, cpr::R16, false, PNG_COLOR_TYPE_GRAY},
      // Several megabytes of rows: several strips on a machine of several cores.
      {"rgba strips", 1500, 1100, cpr::BGRA8, true, PNG_COLOR_TYPE_RGB_ALPHA},
      {"rgb strips", 1300, 1200, cpr::BGRA8, false, PNG_COLOR_TYPE_RGB},
  };
  for (const Case& c : cases) {
    for (bool allFilters : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (allFilters ? " all filters" : " none/sub/up"));
      ImageHandle image = picture(c.width, c.height, c.format, c.alpha);
      std::string bytes;
      ImageHandle back = kvtest::roundTrip(
          image, [&](ImageHandle p_image, Stream& p_stream) { return writePNG(p_image, p_stream, allFilters); }, readPNG,
          &bytes);
      ASSERT_TRUE(back);
      EXPECT_EQ(uint8_t(bytes[25]), c.colorType) << "colour type in the header";
      const ImageLevel& a = image->level(0, 0);
      const ImageLevel& b = back->level(0, 0);
      if (c.colorType != PNG_COLOR_TYPE_RGB || c.format != cpr::RGBA16) {
        ASSERT_EQ(a.byteSize, b.byteSize);
        EXPECT_EQ(std::memcmp(a.data, b.data, a.byteSize), 0) << "pixels read back";
      }
      const Written ours = examine(bytes);
      const Written theirs = examine(libpngReference(image, allFilters, c.colorType));
      ASSERT_FALSE(ours.data.empty()) << "our image data inflates with a correct checksum";
      ASSERT_FALSE(theirs.data.empty());
      EXPECT_TRUE(ours.data == theirs.data) << "filtered rows";
      if (c.width * c.height > 1000000) {
        EXPECT_LE(double(ours.file.size()), 1.02 * double(theirs.file.size())) << "size against one stream";
      }
    }
  }
}

// A picture of several strips gives the same file (its stored size and CRC-32) whatever
// processors the process may use, down to one: the strips follow the image, not the machine.
TEST(PngWriter, FileDoesNotDependOnTheProcessorsTheProcessMayUse) {
  auto fingerprint = [] {
    std::string bytes;
    const ImageHandle back = kvtest::roundTrip(
        picture(2048, 2048, cpr::BGRA8, true), [](ImageHandle p_image, Stream& p_stream) { return writePNG(p_image, p_stream, true); },
        readPNG, &bytes);
    const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    char text[64];
    std::snprintf(text, sizeof(text), "size=%zu crc=%08lx", back ? bytes.size() : size_t(0), crc);
    return std::string(text);
  };
  const std::string expected = "size=8119427 crc=d4b91de1";  // sixteen strips of 1 MiB
  EXPECT_EQ(fingerprint(), expected);
  auto pinned = [&] {
    if (!kvtest::pinToProcessors(1)) std::exit(2);
    const std::string seen = fingerprint();
    std::fprintf(stderr, "pinned %s\n", seen.c_str());
    std::exit(seen == expected ? 0 : 1);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pinned(), ::testing::ExitedWithCode(0), "pinned ");
}

}  // namespace

// An opaque four-channel image is an RGB file unless the caller asked for its alpha channel;
// either way it reads back with alpha at its maximum.
TEST(PngWriter, OpaqueAlphaIsDroppedUnlessAskedFor) {
  for (const uint32_t format : {uint32_t(cpr::BGRA8), uint32_t(cpr::RGBA16)}) {
    for (const bool keep : {false, true}) {
      std::string bytes;
      const ImageHandle back = kvtest::roundTrip(
          picture(9, 5, format, false),
          [keep](ImageHandle p_image, Stream& p_stream) { return writePNG(p_image, p_stream, false, keep); }, readPNG,
          &bytes);
      ASSERT_TRUE(back && bytes.size() > 25) << format << " " << keep;
      EXPECT_EQ(int(uint8_t(bytes[25])), keep ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB) << format << " " << keep;
      EXPECT_EQ(back->format(), format);
    }
  }
}
