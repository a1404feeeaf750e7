// SIF: the run layout of rows, sparse round trips, rows wider than one run can hold, and the
// reader's refusals and damaged rows.
#include <gtest/gtest.h>

#include <random>

#include "containerfixtures.h"
#include "imagefile/sif.h"
#include "cpr/pixelformat.h"

using namespace orvo;
using kvtest::imageDesc;

namespace {

// Uses EXPECT rather than ASSERT because ASSERT can only return from a void function; after a
// failed write the caller still gets whatever bytes reached the stream.
std::vector<uint8_t> writeToBytes(ImageHandle p_image) {
  MemoryWriteStream stream(256, 1 << 16);
  EXPECT_TRUE(writeSIF(std::move(p_image), stream));
  return kvtest::streamBytes(stream);
}

// The width is derived from the row: 32 bytes at 4 bytes a pixel give 8 x 1. p_bytesPerPixel must
// match p_format and divide the row size, since the whole row is copied whatever width came out.
ImageHandle imageWithRow(uint32_t p_format, const std::vector<uint8_t>& p_row, uint32_t p_bytesPerPixel) {
  ImageHandle image = createImage(imageDesc(p_format, uint32_t(p_row.size() / p_bytesPerPixel), 1));
  std::memcpy(image->level(0, 0).data, p_row.data(), p_row.size());
  return image;
}

// The runs of a one-row file: (skip, literal) pairs.
std::vector<std::pair<int, int>> runsOf(const std::vector<uint8_t>& p_bytes) {
  std::vector<std::pair<int, int>> runs;
  // Runs start at 52: the 4-byte magic plus the 48 bytes the header counts for itself. The literal
  // length is not checked against the end of the data, and a tail of under 4 bytes ends the walk.
  for (size_t at = 52; at + 4 <= p_bytes.size();) {
    int skip = p_bytes[at] | p_bytes[at + 1] << 8, literal = p_bytes[at + 2] | p_bytes[at + 3] << 8;
    runs.push_back({skip, literal});
    at += 4 + literal;
  }
  return runs;
}

TEST(SIF, HeaderAndRunsOfARow) {
  std::vector<uint8_t> bytes = writeToBytes(imageWithRow(cpr::BGRA8, std::vector<uint8_t>(32, 0), 4));
  ASSERT_EQ(bytes.size(), 52u + 4);
  // Nine little-endian 32-bit fields. The first spells "SIF " in file order; the 1 and 8 are
  // height before width for this 8 x 1 row. The remaining 16 header bytes are not compared.
  const uint32_t header[] = {0x20464953, 48, 0x100F, 1, 8, 16, 0, 4, 4};
  for (int i = 0; i < 9; ++i) {
    uint32_t v = bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 | uint32_t(bytes[i * 4 + 3]) << 24;
    EXPECT_EQ(v, header[i]) << "field " << i;
  }
  EXPECT_EQ(runsOf(bytes), (std::vector<std::pair<int, int>>{{32, 0}})) << "all-zero row of width 8";

  struct Case {
    std::vector<uint8_t> row;
    std::vector<std::pair<int, int>> runs;
    const char* what;
  };
  // Zeros are skipped in whole 4-byte words counted from the start of the row, and skips plus
  // literals add up to the row length. In the 14-byte row, word 0 is skipped, word 1 (1, 0, 0, 0)
  // is literal, word 2 is skipped, and the last 2 bytes are literal: 4 + 4 + 4 + 2.
  const Case cases[] = {
      {{1, 2, 3}, {{0, 3}}, "3 bytes: no whole word, one literal run"},
      {{0, 0, 0, 0, 1, 2}, {{4, 2}}, "tail shorter than a word joins the literal"},
      {{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{4, 4}, {4, 2}}, "zero word after a literal starts a new run"},
      {{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 9}, {{0, 4}, {8, 4}}, "last word non-zero"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{8, 2}}, "zero tail is stored as literal"},
  };
  for (const Case& c : cases) {
    // R8 has one byte a pixel, so rows of 3, 6, 10 or 14 bytes are possible and the tail rule gets
    // exercised.
    bytes = writeToBytes(imageWithRow(cpr::R8, c.row, 1));
    EXPECT_EQ(runsOf(bytes), c.runs) << c.what;
  }
}

TEST(SIF, SparseRowsRoundTripInEveryReadableFormat) {
  std::mt19937 random(3);
  // Width 37 gives R8 rows of 37 bytes and RG8 rows of 74, neither a multiple of 4, so these
  // formats also round trip a literal tail.
  for (uint32_t format : {cpr::BGRA8, cpr::RGBA16, cpr::R8, cpr::RG8, cpr::RG16}) {
    SCOPED_TRACE(cpr::pixelFormatName(format));
    ImageHandle image = createImage(imageDesc(format, 37, 23));
    ImageLevel& level = image->level(0, 0);
    // Mostly empty: a few blobs of non-zero bytes, some single bytes, one full row.
    for (int blob = 0; blob < 12; ++blob) {
      uint64_t start = random() % level.byteSize, length = random() % 40;
      // A length of 0 makes an empty blob, the clamp stops a late one at the end of the level, and
      // "| 1" keeps the bytes non-zero. Blobs ignore row ends, so one may spill into the next row.
      for (uint64_t b = start; b < std::min(level.byteSize, start + length); ++b) level.data[b] = uint8_t(random() | 1);
    }
    const uint64_t rowBytes = level.byteSize / 23;
    std::memset(level.data + 5 * rowBytes, 0x80, rowBytes);
    std::vector<uint8_t> bytes = writeToBytes(image);
    EXPECT_LT(bytes.size(), level.byteSize) << "zero runs are skipped";
    std::string error;
    ImageHandle back = kvtest::readBytes(readSIF, bytes, &error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(kvtest::sameImage(image, back));
  }
}

TEST(SIF, RowsWiderThanOneRunAreSplit) {
  // 16,384 BGRA8 pixels are 65,536 bytes a row, beyond one run's 16-bit counts.
  ImageHandle image = createImage(imageDesc(cpr::BGRA8, 16384, 4));
  ImageLevel& level = image->level(0, 0);
  // A count tops out at 65535, and skips move in steps of 4, so the longest skip is 65532.
  const uint64_t rowBytes = 65536;
  // row 0 all zero; row 1 all non-zero; row 2 zeros with a last byte set; row 3 alternating
  // long stretches.
  std::memset(level.data + rowBytes, 0x11, rowBytes);
  // The last byte of row 2. Its last word is 0, 0, 0, 7, which leaves exactly 65532 zero bytes
  // before it, the most one run can skip.
  level.data[3 * rowBytes - 1] = 7;
  // b / 40000 is 0 or 1 here: 40000 zero bytes, then 25536 non-zero ones. Each count fits 16 bits
  // although their sum, 65536, does not.
  for (uint64_t b = 0; b < rowBytes; ++b) level.data[3 * rowBytes + b] = (b / 40000) % 2 ? uint8_t(b | 1) : 0;
  std::vector<uint8_t> bytes = writeToBytes(image);
  std::string error;
  ImageHandle back = kvtest::readBytes(readSIF, bytes, &error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(kvtest::sameImage(image, back));
  // The first row: a full run of zeros, then the remaining 4 zero bytes.
  EXPECT_EQ(runsOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 52 + 8)),
            (std::vector<std::pair<int, int>>{{65532, 0}, {4, 0}}));
}

TEST(SIF, FormatsTheReaderDoesNotTake) {
  MemoryWriteStream stream(64, 64);
  clearLastLogError();
  EXPECT_FALSE(writeSIF(createImage(imageDesc(cpr::RGBA_FLOAT32, 2, 2)), stream));
  EXPECT_STREQ(getLastLogError(), "cannot write SIF file, image pixel format is not supported");
  EXPECT_FALSE(writeSIF(ImageHandle(), stream));

  std::string error;
  // The writer takes more formats than the reader: writeToBytes expects R16 to be written, and
  // only reading it back fails.
  EXPECT_FALSE(kvtest::readBytes(readSIF, writeToBytes(createImage(imageDesc(cpr::R16, 3, 2))), &error));
  EXPECT_EQ(error, "Format with 1 channels and 2 bytes per pixel not handled yet\n");
  std::vector<uint8_t> half = writeToBytes(createImage(imageDesc(cpr::RGBA_FLOAT16, 3, 2)));
  // Byte 24 is the low byte of header field 6, which is 0 for BGRA8. RGBA16 has the same 4
  // channels and 8 bytes but is read, so this field is what tells the two apart.
  EXPECT_EQ(half[24], 1) << "half floats carry the float bit";
  EXPECT_FALSE(kvtest::readBytes(readSIF, half, &error));
  EXPECT_EQ(error, "Format with 4 channels and 8 bytes per pixel not handled yet\n");
}

TEST(SIF, BrokenFiles) {
  // 60 bytes: the 52-byte start, one run header (skip 4, literal 4) and four literal 9s. The cases
  // below patch copies of it.
  std::vector<uint8_t> good = writeToBytes(imageWithRow(cpr::R8, {0, 0, 0, 0, 9, 9, 9, 9}, 1));
  std::string error;
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    const char* message;
  };
  const Case cases[] = {
      {"magic", 0, 'X', "invalid sif file"},
      {"header size", 4, 44, "header size mismatch; invalid sif file"},
      {"pixel-format size", 20, 32, "pixelformat header size mismatch; invalid sif file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    bytes[c.offset] = c.value;
    EXPECT_FALSE(kvtest::readBytes(readSIF, bytes, &error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
  // Too short to hold the magic, so it gets the same message as a wrong one.
  EXPECT_FALSE(kvtest::readBytes(readSIF, std::vector<uint8_t>{'S', 'I'}, &error));
  EXPECT_EQ(error, "invalid sif file");

  // A row of 8 bytes whose run claims 12: the row stops there, the image is still returned.
  ImageHandle one = createImage(imageDesc(cpr::R8, 8, 1));
  std::memset(one->level(0, 0).data, 3, 8);
  std::vector<uint8_t> bytes = writeToBytes(one);
  // The row of 3s is a single run with skip 0 and literal 8; offset 54 is the low byte of its
  // literal count.
  bytes[52 + 2] = 12;
  ImageHandle image = kvtest::readBytes(readSIF, bytes, &error);
  ASSERT_TRUE(image);
  EXPECT_EQ(error, "Trying to read past the line (12 of 8)");

  // A run covering nothing never finishes its row: reported, not looped on.
  bytes = good;
  bytes[52] = 0;
  bytes[52 + 2] = 0;
  // Drops the four literal 9s. Left in place they would be taken for another run header, with skip
  // and literal both 2313, and a different error would be tested.
  bytes.resize(56);
  EXPECT_TRUE(kvtest::readBytes(readSIF, bytes, &error));
  EXPECT_EQ(error, "Error reading row in SIF image");

  // Truncated in the literal bytes.
  bytes = good;
  // Two of the four literal bytes remain. As with the other damaged rows, an image is still
  // expected along with the error.
  bytes.resize(bytes.size() - 2);
  image = kvtest::readBytes(readSIF, bytes, &error);
  ASSERT_TRUE(image);
  EXPECT_EQ(error, "Error reading row in SIF image");
}

}  // namespace
