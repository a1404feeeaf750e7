// The safe writer replaces a file only with a complete new one: every failure leaves the old
// bytes, the old permissions and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/safefilewriter.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

void writeText(const std::string& p_path, const std::string& p_text) {
  ASSERT_TRUE(writeFileSafely(p_path.c_str(), p_text.data(), int64_t(p_text.size())));
}

std::vector<std::string> folderEntries(const std::string& p_folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(p_folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t permissions(const std::string& p_path) {
  struct stat st;
  return ::stat(p_path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(SafeFileWriter, FailedSavesLeaveTheOldFileAndNoTemporary) {
  const std::string payload(20000, 'n');
  struct Case {
    const char* name;
    std::function<bool(SafeFileWriter&)> save;  // false when the save should fail
    int error;                                   // expected lastError of a failed save
  } cases[] = {
      {"destroyed without a commit", [&](SafeFileWriter& w) { return w.write(payload.data(), 100) < 0; }, 0},
      {"discarded", [&](SafeFileWriter& w) {
         w.write(payload.data(), 100);
         w.discard();
         return false;
       }, 0},
      {"cut by a file-size limit", [&](SafeFileWriter& w) {
         rlimit old;
         ::getrlimit(RLIMIT_FSIZE, &old);
         rlimit limited = old;
         limited.rlim_cur = 8192;
         ::setrlimit(RLIMIT_FSIZE, &limited);
         const bool written = w.write(payload.data(), int64_t(payload.size())) == int64_t(payload.size());
         ::setrlimit(RLIMIT_FSIZE, &old);
         return w.commit() || written;
       }, EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::TempDir dir;
    const std::string target = dir.file("scene.qxscene");
    writeText(target, "old contents");
    ::chmod(target.c_str(), 0640);
    {
      SafeFileWriter writer(target.c_str());
      ASSERT_TRUE(writer.isOpen());
      EXPECT_FALSE(c.save(writer));
      if (c.error) {
        EXPECT_EQ(writer.lastError(), c.error);
      }
    }
    EXPECT_EQ(kvtest::readWholeFile(target), "old contents");
    EXPECT_EQ(permissions(target), 0640u);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"scene.qxscene"});
  }
}

TEST(SafeFileWriter, CommitReplacesFilesLinksAndWritesDevicesDirectly) {
  kvtest::TempDir dir;
  const std::string old = dir.file("old.txt"), fresh = dir.file("new.txt");
  writeText(old, "old");
  ::chmod(old.c_str(), 0604);
  writeText(old, "replaced");
  EXPECT_EQ(kvtest::readWholeFile(old), "replaced");
  EXPECT_EQ(permissions(old), 0604u) << "a replaced file keeps its permissions";

  const mode_t mask = ::umask(022);
  ::umask(mask);
  writeText(fresh, "");
  EXPECT_EQ(permissions(fresh), 0666u & ~mask) << "a new file gets the umask's permissions";

  // A link keeps pointing at the file, which gets the new contents.
  const std::string link = dir.file("link.txt");
  ASSERT_EQ(::symlink("old.txt", link.c_str()), 0);
  writeText(link, "through the link");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(kvtest::readWholeFile(old), "through the link");

  // Devices are written in place, never replaced.
  writeText("/dev/null", "discarded");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  int error = 0;
  EXPECT_FALSE(writeFileSafely("/dev/full", "x", 1, FILE_OPEN_DEFAULT, &error));
  EXPECT_EQ(error, ENOSPC);

  // A named pipe nobody reads is refused at once (the open waited for a reader, forever).
  const std::string pipe = dir.file("pipe.txt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(writeFileSafely(pipe.c_str(), "x", 1, FILE_OPEN_DEFAULT, &error));
  EXPECT_EQ(error, ENXIO);
  ::unlink(pipe.c_str());

  // A folder or a file we may not write is refused before anything is written.
  EXPECT_FALSE(writeFileSafely(dir.path().c_str(), "x", 1, FILE_OPEN_DEFAULT, &error));
  EXPECT_EQ(error, EISDIR);
  if (::geteuid() != 0) {
    ::chmod(old.c_str(), 0444);
    EXPECT_FALSE(writeFileSafely(old.c_str(), "x", 1, FILE_OPEN_DEFAULT, &error));
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(kvtest::readWholeFile(old), "through the link");
  }
  EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"link.txt", "new.txt", "old.txt"}));
}

namespace {

// The id of a process that has ended (a child that ran and was reaped).
pid_t endedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

}  // namespace

TEST(SafeFileWriter, TemporariesOfEndedWritersAreRemoved) {
  kvtest::TempDir dir;
  const std::string dead = std::to_string(endedProcessId());
  const std::string alive = std::to_string(::getpid());
  // Left by killed saves: of the target, of another file, of a still running process (this one,
  // and pid 1), and names that only look similar.
  const std::vector<std::string> leftovers = {".scene.qxscene.tmp-" + dead + "-0", ".scene.qxscene.tmp-" + dead + "-17",
                                              ".other.txt.tmp-" + dead + "-3"};
  const std::vector<std::string> kept = {".scene.qxscene.tmp-" + alive + "-999", ".scene.qxscene.tmp-1-2",
                                         ".scene.qxscene.tmp-" + dead, "scene.qxscene.tmp-" + dead + "-1",
                                         ".scene.qxscene.tmp-" + dead + "-1x"};
  for (const std::string& name : leftovers) writeText(dir.file(name), "torn");
  for (const std::string& name : kept) writeText(dir.file(name), "not ours to remove");

  // The next save of the target removes its own leftovers only.
  writeText(dir.file("scene.qxscene"), "saved");
  std::vector<std::string> expected = kept;
  expected.push_back(".other.txt.tmp-" + dead + "-3");
  expected.push_back("scene.qxscene");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderEntries(dir.path()), expected);

  // The start-up sweep of a folder removes those of every target.
  removeLeftoverTemporaries(dir.path().c_str());
  expected.erase(std::find(expected.begin(), expected.end(), ".other.txt.tmp-" + dead + "-3"));
  EXPECT_EQ(folderEntries(dir.path()), expected);
}
