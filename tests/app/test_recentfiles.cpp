// The recent-files list: the 10-entry rule, moving a repeat to the front, the file's forms.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "app/recentfiles.h"
#include "testutil/tempdir.h"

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

// A file that begins with a byte-order mark reads its first path. A sparse file of gigabytes under
// the name was read into memory whole: the program could not start.
TEST(RecentFiles, AByteOrderMarkIsDroppedAndAHugeFileMovesAside) {
  kvtest::TempDir folder;
  const std::string path = folder.path() + "/recent.txt";
  std::ofstream(path) << "\xEF\xBB\xBF/a.qxscene\n/b.qxscene";
  RecentFiles read;
  EXPECT_TRUE(loadRecentFiles(read, path.c_str()));
  EXPECT_EQ(read.paths, (std::vector<std::string>{"/a.qxscene", "/b.qxscene"}));
  ASSERT_EQ(::truncate(path.c_str(), int64_t(40) << 30), 0);
  RecentFiles recent;
  recent.add("/kept.qxscene");
  EXPECT_FALSE(loadRecentFiles(recent, path.c_str()));
  EXPECT_EQ(recent.paths, std::vector<std::string>{"/kept.qxscene"});
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  struct stat kept {};
  ASSERT_EQ(::stat((path + ".bad").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_size, int64_t(40) << 30);
}

}  // namespace
}  // namespace orvo
