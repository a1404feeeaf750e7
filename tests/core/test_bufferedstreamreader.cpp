// BufferedStreamReader: reads across the buffer's edge, reads larger than the buffer, single
// bytes at the end, seeks inside and outside the buffered window, and the end test.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/bufferedstreamreader.h"
#include "core/memorystream.h"

using namespace orvo;

namespace {

// Byte i holds i modulo 256, so one byte checked in a test tells where the reader stood, as long
// as positions 256 apart are not confused: position 300 holds 44.
std::vector<uint8_t> counting(size_t p_size) {
  std::vector<uint8_t> bytes(p_size);
  std::iota(bytes.begin(), bytes.end(), uint8_t(0));
  return bytes;
}

TEST(BufferedStreamReader, ReadsAcrossTheBufferAndPastIt) {
  const std::vector<uint8_t> data = counting(1000);
  MemoryReadStream stream(data.data(), int64_t(data.size()));
  BufferedStreamReader in(&stream, 16);
  uint8_t out[300];
  EXPECT_EQ(in.read(out, 10), 10);
  EXPECT_EQ(out[9], 9);
  EXPECT_EQ(in.read(out, 10), 10) << "6 from the buffer, 4 from the stream";
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[9], 19);
  EXPECT_EQ(in.tell(), 20);
  // The read starts at 20 and ends at 319, whose byte is 319 - 256 = 63. The readByte below must
  // then give position 320, byte 64, which shows that the buffer and the stream still agree after
  // a large read.
  EXPECT_EQ(in.read(out, 300), 300) << "a read larger than the buffer";
  EXPECT_EQ(out[299], uint8_t(319));
  uint8_t byte = 0;
  EXPECT_EQ(in.readByte(&byte), 1);
  EXPECT_EQ(byte, uint8_t(320));
  EXPECT_EQ(in.tell(), 321);
}

TEST(BufferedStreamReader, EndOfData) {
  const std::vector<uint8_t> data = counting(20);
  MemoryReadStream stream(data.data(), int64_t(data.size()));
  BufferedStreamReader in(&stream, 8);
  uint8_t out[32];
  EXPECT_FALSE(in.atEnd());
  EXPECT_EQ(in.read(out, 32), 20) << "the count obtained";
  EXPECT_TRUE(in.atEnd());
  // 77 occurs nowhere in the data, which holds 0 to 19, so a stray write would show.
  uint8_t byte = 77;
  EXPECT_EQ(in.readByte(&byte), 0);
  EXPECT_EQ(byte, 77) << "untouched at the end";
}

TEST(BufferedStreamReader, SeeksInsideAndOutsideTheBuffer) {
  const std::vector<uint8_t> data = counting(200);
  MemoryReadStream stream(data.data(), int64_t(data.size()));
  BufferedStreamReader in(&stream, 32);
  uint8_t byte = 0;
  ASSERT_EQ(in.readByte(&byte), 1);  // fills the buffer with bytes 0-31
  EXPECT_TRUE(in.seek(25));
  EXPECT_EQ(stream.tell(), 32) << "a seek inside the buffer leaves the stream alone";
  in.readByte(&byte);
  EXPECT_EQ(byte, 25);
  EXPECT_TRUE(in.seek(150));
  in.readByte(&byte);
  EXPECT_EQ(byte, 150);
  EXPECT_EQ(in.tell(), 151);
  EXPECT_TRUE(in.seek(3)) << "backwards, outside the buffer";
  in.readByte(&byte);
  EXPECT_EQ(byte, 3);
  // A refused seek must leave the position at 4, because the relative seek below counts from it: 4
  // + 100 = 104.
  EXPECT_FALSE(in.seek(-1));
  // Skipping a section the way the image readers do.
  EXPECT_TRUE(in.seek(in.tell() + 100));
  in.readByte(&byte);
  EXPECT_EQ(byte, 104);
}

TEST(BufferedStreamReader, StartsAtTheStreamsPosition) {
  const std::vector<uint8_t> data = counting(50);
  MemoryReadStream stream(data.data(), int64_t(data.size()));
  // The stream has to be moved before the reader is built: tell() must report 40 before a single
  // byte has been read through the reader.
  stream.seek(40);
  BufferedStreamReader in(&stream, 16);
  EXPECT_EQ(in.tell(), 40);
  uint8_t out[4];
  EXPECT_EQ(in.read(out, 4), 4);
  EXPECT_EQ(out[0], 40);
}

}  // namespace
