#include <gtest/gtest.h>

#include <string>

#include "core/autobuffer.h"

using namespace orvo;

namespace {

TEST(AutoBufferFormat, GrowsFourFoldUntilTheTextAndTerminatorFit) {
  AutoBuffer<1024, char> buffer;
  ASSERT_TRUE(buffer.format("%s=%d", "short", 5));
  EXPECT_STREQ(buffer.data(), "short=5");
  EXPECT_FALSE(buffer.onHeap());
  EXPECT_EQ(buffer.capacity(), 1024u);

  // 4096 bytes cannot hold 5000 characters and the terminator: 1024 -> 4096 -> 16384.
  const std::string text(5000, 'x');
  ASSERT_TRUE(buffer.format("%s", text.c_str()));
  EXPECT_EQ(buffer.capacity(), 16384u);
  EXPECT_TRUE(buffer.onHeap());
  EXPECT_EQ(std::string(buffer.data()), text);

  // A text of exactly 1023 characters still fits the inline storage.
  ASSERT_TRUE(buffer.format("%s", std::string(1023, 'y').c_str()));
  EXPECT_FALSE(buffer.onHeap()) << "each format starts again in the inline storage";
}

TEST(AutoBufferFormat, AFormatterErrorFailsAtOnceInsteadOfGrowing) {
  AutoBuffer<1024, char> buffer;
  // A wide character with no multibyte form in the "C" locale makes the formatter fail.
  const wchar_t unencodable[] = {wchar_t(0x263A), 0};
  EXPECT_FALSE(buffer.format("%ls", unencodable));
  EXPECT_FALSE(buffer.onHeap());
  EXPECT_STREQ(buffer.data(), "");
  EXPECT_FALSE(buffer.format(nullptr));
}

TEST(AutoBufferFormat, ResizeKeepsNothingAndMovesBetweenInlineAndHeap) {
  AutoBuffer<1024, char> buffer;
  ASSERT_TRUE(buffer.resize(5000));
  EXPECT_TRUE(buffer.onHeap());
  EXPECT_EQ(buffer.capacity(), 5000u);
  ASSERT_TRUE(buffer.resize(1024));
  EXPECT_FALSE(buffer.onHeap());
  EXPECT_EQ(buffer.capacity(), 1024u);
}

}  // namespace
