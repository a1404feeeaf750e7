// The status file's reading and the response writer of the news and update check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "net/printmessage.h"
#include "net/updatecheck.h"
#include "testutil/tempdir.h"

namespace {

// Each row is parsed into a fresh status, so the zeros and empty strings in a row are the defaults
// of keys that were not read. Stopping at a bad value still answers true and keeps what came
// before it: "News 6 UpdateVersion 40x0 News 9" leaves news at 6 and the version at 0.
TEST(UpdateCheck, StatusFileKeysInAnyOrderUnknownTokensSkippedStopAtABadValue) {
  struct Case {
    const char* text;
    int32_t news, version, beta;
    const char* link;
    const char* host;
    const char* path;
  } cases[] = {
      {"News 7", 7, 0, 0, "", "", ""},
      {"UpdatePathWin /p.exe\r\nUpdateHost h.example\r\nUpdateVersion 4070\r\nNews 3\r\n", 3, 4070, 0, "", "h.example", "/p.exe"},
      {"Odd News 4 Extra NewsLink https://x/ UpdateVersionBeta 9", 4, 0, 9, "https://x/", "", ""},
      {"News 2 News 5", 5, 0, 0, "", "", ""},              // the last of a repeated key wins
      {"News 6 UpdateVersion 40x0 News 9", 6, 0, 0, "", "", ""},  // stops at the bad value
      {"News 99999999999 UpdateVersion 1", 0, 0, 0, "", "", ""},  // out of range: stops at once
      {"NewsLink", 0, 0, 0, "", "", ""},
      {"", 0, 0, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    dovrel::UpdateStatus status;
    ASSERT_TRUE(dovrel::parseUpdateStatus(c.text, std::strlen(c.text), status)) << c.text;
    EXPECT_EQ(status.news, c.news) << c.text;
    EXPECT_EQ(status.updateVersion, c.version) << c.text;
    EXPECT_EQ(status.updateVersionBeta, c.beta) << c.text;
    EXPECT_EQ(status.newsLink, c.link) << c.text;
    EXPECT_EQ(status.updateHost, c.host) << c.text;
    EXPECT_EQ(status.updatePathWin, c.path) << c.text;
  }
  dovrel::UpdateStatus status;
  status.news = 42;
  // The length passed is sizeof - 1 = 8, which takes in the zero byte and the 0x01 after "News 5";
  // strlen would stop at 6 and hide them.
  const char binary[] = "News 5\0\x01";
  EXPECT_FALSE(dovrel::parseUpdateStatus(binary, sizeof(binary) - 1, status));
  EXPECT_EQ(status.news, 42) << "a refused file changes nothing";
}

// At namespace scope so that the captureless handler below can reach it; it keeps a copy of the
// text.
std::string g_message;

TEST(UpdateCheck, WriteResponseToFileWritesWholeBodiesOnly) {
  kvtest::TempDir dir;
  dovrel::HTTP::Result result;
  result.status = 200;
  EXPECT_FALSE(dovrel::writeResponseToFile(dir.file("a.jpg"), nullptr));
  EXPECT_FALSE(dovrel::writeResponseToFile(dir.file("a.jpg"), &result)) << "no data";
  result.data = static_cast<char*>(std::malloc(4));
  // Copies a, b, the embedded zero and the literal's terminator. With received at 3 the file must
  // end in that zero, so the writer has to go by the count, not by string length.
  std::memcpy(result.data, "ab\0", 4);
  EXPECT_FALSE(dovrel::writeResponseToFile(dir.file("a.jpg"), &result)) << "an empty body";
  result.received = 3;
  // The body is valid by now, so only the empty path can cause the refusal.
  EXPECT_FALSE(dovrel::writeResponseToFile("", &result));
  ASSERT_TRUE(dovrel::writeResponseToFile(dir.file("a.jpg"), &result));
  std::ifstream file(dir.file("a.jpg"), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(bytes.str(), std::string("ab\0", 3));

  dovrel::messageHandler = [](const char* p_text) { g_message = p_text; };
  // The parent folders do not exist, so the file cannot be opened.
  const std::string unwritable = dir.file("missing/folder/a.jpg");
  EXPECT_FALSE(dovrel::writeResponseToFile(unwritable, &result));
  EXPECT_EQ(g_message, "cannot write file '" + unwritable + "'");
  dovrel::messageHandler = nullptr;
  std::free(result.data);
  result.data = nullptr;
}

}  // namespace
