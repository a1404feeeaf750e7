// The recent-files list: the 10-entry rule, moving a repeat to the front, the file's forms.
#include <gtest/gtest.h>

#include <string>

#include "app/recentfiles.h"

namespace orvo {
namespace {

TEST(RecentFiles, KeepsTheTenNewestNewestFirst) {
  RecentFiles recent;
  for (int i = 1; i <= 11; ++i) EXPECT_TRUE(recent.add("/s/" + std::to_string(i) + ".qxscene"));
  ASSERT_EQ(recent.paths.size(), 10u);
  EXPECT_EQ(recent.paths.front(), "/s/11.qxscene");
  EXPECT_EQ(recent.paths.back(), "/s/2.qxscene");

  // A repeat moves to the front, the others keep their order and the length stays.
  EXPECT_TRUE(recent.add("/s/5.qxscene"));
  ASSERT_EQ(recent.paths.size(), 10u);
  EXPECT_EQ(recent.paths[0], "/s/5.qxscene");
  EXPECT_EQ(recent.paths[1], "/s/11.qxscene");
  EXPECT_EQ(recent.paths[7], "/s/4.qxscene");
  EXPECT_EQ(recent.paths[9], "/s/2.qxscene");

  // Only exact bytes are the same path.
  EXPECT_TRUE(recent.add("/S/5.qxscene"));
  EXPECT_TRUE(recent.add("\\s\\5.qxscene"));
  EXPECT_EQ(recent.paths[2], "/s/5.qxscene");

  std::string text;
  recent.toString(text);
  EXPECT_EQ(text.rfind("\\s\\5.qxscene\n/S/5.qxscene\n/s/5.qxscene\n/s/11.qxscene\n", 0), 0u);
}

TEST(RecentFiles, LineBreaksAreRefused) {
  RecentFiles recent;
  recent.add("/a.qxscene");
  EXPECT_FALSE(recent.add("/b\n/c.qxscene"));
  EXPECT_FALSE(recent.add("/b\r.qxscene"));
  EXPECT_FALSE(recent.add(""));
  ASSERT_EQ(recent.paths.size(), 1u);
}

TEST(RecentFiles, ReadsCrLfBlanksAndLongFilesAlike) {
  RecentFiles lf, crlf;
  lf.fromString("/a b.qxscene\n/c.qxscene\n");
  crlf.fromString("  /a b.qxscene\t\r\n\r\n\r\n/c.qxscene");
  EXPECT_EQ(lf.paths, crlf.paths);
  ASSERT_EQ(lf.paths.size(), 2u);
  EXPECT_EQ(lf.paths[0], "/a b.qxscene");

  // Reading appends and sets no limit; a later add keeps a long list's length.
  RecentFiles many;
  std::string text;
  for (int i = 0; i < 12; ++i) text += "/m" + std::to_string(i) + "\n";
  many.fromString(text);
  ASSERT_EQ(many.paths.size(), 12u);
  many.add("/new");
  EXPECT_EQ(many.paths.size(), 12u);
  EXPECT_EQ(many.paths.back(), "/m10");
}

}  // namespace
}  // namespace orvo
