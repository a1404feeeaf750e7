// Text line readers and text-settings files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/stringable.h"
#include "core/textreader.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;

TEST(TextReader, LinesTokensAndQuotes) {
  std::istringstream line("  key = value  \t\nnext");
  std::string text;
  readTextLine(line, text);
  EXPECT_EQ("key = value", text);
  std::istringstream keyed("  key = value  \t\n");
  // The delimiter ends the read like a line end would and is consumed, so the next call starts
  // after '='.
  readTextLine(keyed, text, '=');
  EXPECT_EQ("key", text) << "the blank before the delimiter is trimmed";
  readTextLine(keyed, text, '=');
  EXPECT_EQ("value", text);

  // A carriage return ends a line by itself, which makes "\r\n" two line ends with an empty line
  // between them.
  std::istringstream crlf("a\r\nb");
  readTextLine(crlf, text);
  EXPECT_EQ("a", text);
  readTextLine(crlf, text);
  EXPECT_EQ("", text) << "the line feed after a carriage return is an empty line";
  readTextLine(crlf, text);
  EXPECT_EQ("b", text);

  std::istringstream quoted("  \"a b\" c");
  readQuotedToken(quoted, text);
  EXPECT_EQ("a b", text);
  readQuotedToken(quoted, text);
  EXPECT_EQ("c", text);
  readQuotedToken(quoted, text);
  EXPECT_EQ("", text);

  // The length is passed because the text contains a NUL, which would end a plain C string early.
  // The NUL separates tokens just as blanks and line ends do.
  std::istringstream tokens(std::string("\r\n one\ttwo\0three", 16));
  readToken(tokens, text);
  EXPECT_EQ("one", text);
  readToken(tokens, text);
  EXPECT_EQ("two", text);
  readToken(tokens, text);
  EXPECT_EQ("three", text);
  readToken(tokens, text);
  EXPECT_EQ("", text) << "the end of the input gives an empty token";

  std::istringstream blanks(" \t\r\n x");
  // With false the skipping stops at a line end; with true it goes past line ends too.
  EXPECT_EQ('\r', skipBlanks(blanks, false));
  EXPECT_EQ('x', skipBlanks(blanks, true));
  EXPECT_EQ('x', blanks.get()) << "skipBlanks does not take the character";
}

namespace {

// Holds its whole text in one string, can be told to fail on writing, and counts the reads that
// reach it.
struct Settings : Stringable {
  std::string state = "size 4\nname \"Soft Round\"\n";
  bool failToString = false;
  int fromCalls = 0;
  bool toString(std::string& r_text) const override {
    if (failToString) return false;
    r_text = state;
    return true;
  }
  bool fromString(const std::string& p_text) override {
    ++fromCalls;
    state = p_text;
    // Empty text is reported as a failure.
    return !p_text.empty();
  }
};

}  // namespace

TEST(Stringable, WritesReadsAndReportsFailures) {
  kvtest::TempDir dir;
  std::string path = dir.file("prefs.txt");
  Settings out;
  ASSERT_TRUE(Stringable::writeToFile(out, path.c_str()));
  Settings in;
  // Cleared first, since both objects start with the same default text and would match without any
  // reading.
  in.state.clear();
  ASSERT_TRUE(Stringable::readFromFile(in, path.c_str()));
  EXPECT_EQ(out.state, in.state);

  Settings missing;
  EXPECT_FALSE(Stringable::readFromFile(missing, dir.file("none.txt").c_str()));
  EXPECT_EQ(0, missing.fromCalls) << "a missing file never reaches fromString";

  Settings failing;
  failing.failToString = true;
  // The file still holds the earlier text, so toString has to succeed before the file is opened
  // for writing, which would empty it.
  EXPECT_FALSE(Stringable::writeToFile(failing, path.c_str()));
  EXPECT_EQ(out.state, kvtest::readWholeFile(path)) << "a failed toString leaves the file alone";

  // Text stops at the first NUL.
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // The count of 7 takes in the NUL and the three letters after it.
    std::fwrite("abc\0def", 1, 7, f);
    std::fclose(f);
  }
  ASSERT_TRUE(Stringable::readFromFile(in, path.c_str()));
  EXPECT_EQ("abc", in.state);
  // A UTF-8 byte-order mark at the start is no part of the text.
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Three mark bytes, six of text and two for the line end make 11. The line end comes back
    // unchanged.
    std::fwrite("\xEF\xBB\xBFsize 5\r\n", 1, 11, f);
    std::fclose(f);
  }
  ASSERT_TRUE(Stringable::readFromFile(in, path.c_str()));
  EXPECT_EQ("size 5\r\n", in.state);
}
