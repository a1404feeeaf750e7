// Small shared operations: rectangles from floats, midpoint distance, 64-byte packing and the
// end of a serializer batch.
#include <gtest/gtest.h>

#include <cstring>

#include "core/matrix.h"
#include "core/serializer.h"
#include "core/smallops.h"
#include "core/stream.h"

namespace {

TEST(SmallOps, IntRectClampsTruncatesAndShortensTheHeightBelowZero) {
  struct Case {
    float x, y, w, h;
    int32_t ex, ey, ew, eh;
  };
  const Case cases[] = {
      {-3.5f, 10.9f, 4.2f, 8.0f, 0, 10, 4, 8},  // a negative x keeps the width
      {1.0f, -2.5f, 4.0f, 8.0f, 1, 0, 4, 5},    // 2.5 of the height lies below 0
      {1.0f, -10.0f, 4.0f, 8.0f, 1, 0, 4, 0},   // all of it does
      {2.9f, 3.9f, -1.0f, 7.99f, 2, 3, 0, 7},
  };
  for (const Case& c : cases) {
    orvo::IntRect r = orvo::makeIntRect(c.x, c.y, c.w, c.h);
    EXPECT_EQ(r.x, c.ex) << c.x;
    EXPECT_EQ(r.y, c.ey) << c.y;
    EXPECT_EQ(r.width, c.ew) << c.w;
    EXPECT_EQ(r.height, c.eh) << c.h;
  }
}

TEST(SmallOps, MidpointDistanceAndTriple) {
  // The midpoint of the first two points is (1, 0, 0), and from there to (1, 3, 4) is the root of
  // 9 + 16, which is 5.
  EXPECT_FLOAT_EQ(orvo::midpointDistance({0, 0, 0}, {2, 0, 0}, {1, 3, 4}), 5.0f);
  orvo::IntTriple t = orvo::makeIntTriple(-1, 2, 3);
  EXPECT_EQ(t.a, -1);
  EXPECT_EQ(t.c, 3);
}

TEST(SmallOps, SixtyFourBytePackingRoundTrips) {
  orvo::matrix value;
  // The sixteen values run from -3 to 19.5 in steps of 1.5. They all differ, so swapped elements
  // would show, and floats hold them exactly, so comparing bytes is fair.
  for (int i = 0; i < 16; ++i) value[i] = static_cast<float>(i) * 1.5f - 3.0f;
  unsigned char buffer[64];
  EXPECT_EQ(orvo::packedSizeValue64(), 64u);
  EXPECT_EQ(orvo::packValue64(value, buffer), 64u);
  orvo::matrix copy;
  EXPECT_EQ(orvo::unpackValue64(copy, buffer), 64u);
  EXPECT_EQ(std::memcmp(&copy, &value, 64), 0);
}

// A stream that does no input or output and counts flush calls, which is how the test sees whether
// the serializer reached it.
class FlushCounter : public orvo::Stream {
 public:
  bool isOpen() const override { return true; }
  int64_t read(void*, int64_t) override { return 0; }
  int64_t write(const void*, int64_t p_count) override { return p_count; }
  bool flush() override {
    ++flushes;
    return true;
  }
  int64_t size() override { return 0; }
  int64_t tell() override { return 0; }
  bool seek(int64_t) override { return false; }
  int flushes = 0;
};

// Ending a batch at 2 leaves 1 and flushes nothing; ending it at 1 reaches 0 and flushes. A
// counter already at 0 stays there instead of wrapping to 65535, and still flushes. 0x8000 reads
// as -32768 in signed 16 bits, so it is treated as below zero and reset, where a plain unsigned
// decrement would leave 0x7fff.
TEST(SmallOps, EndNoFlushLowersTheCounterAndFlushesAtZero) {
  struct Case {
    uint16_t before, after;
    int flushes;
  };
  const Case cases[] = {{2, 1, 0}, {1, 0, 1}, {0, 0, 1}, {0x8000, 0, 1} /* negative as 16 bits */};
  for (const Case& c : cases) {
    FlushCounter stream;
    orvo::Serializer serializer(&stream);
    serializer.noFlush = c.before;
    serializer.endNoFlush();
    EXPECT_EQ(serializer.noFlush, c.after) << c.before;
    EXPECT_EQ(stream.flushes, c.flushes) << c.before;
  }
  orvo::Serializer streamless(nullptr);
  streamless.endNoFlush();  // nothing to flush, no crash
  EXPECT_EQ(streamless.noFlush, 0);
}

}  // namespace
