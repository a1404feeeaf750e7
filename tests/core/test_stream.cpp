// File and memory streams: real files in a temporary folder, written and read back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/memorystream.h"
#include "core/path.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// Reads a file back through the standard library, so that what FileStream wrote is not judged by
// FileStream itself. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The arguments must be checked before the file system is touched: a write open that created the
// file first and rejected the mode later would leave never.bin behind.
TEST(FileStream, BadModeOrPathFailsWithoutCreatingAnything) {
  kvtest::TempDir dir;
  std::string path = dir.file("never.bin");
  FileStream f;
  EXPECT_FALSE(f.open(path.c_str(), 0));
  EXPECT_FALSE(f.open(path.c_str(), 3));
  EXPECT_FALSE(f.open("", FILE_MODE_WRITE));
  EXPECT_FALSE(f.open(nullptr, FILE_MODE_READ));
  EXPECT_FALSE(f.isOpen());
  EXPECT_NE(0, ::access(path.c_str(), F_OK)) << "no file may be created by a refused open";
}

TEST(FileStream, WritesAndReadsBackWithSizeAndPosition) {
  kvtest::TempDir dir;
  std::string path = dir.file("data.bin");
  {
    FileStream out(path.c_str(), FILE_MODE_WRITE);
    ASSERT_TRUE(out.isOpen());
    EXPECT_EQ(0, out.size());
    EXPECT_TRUE(out.atEnd()) << "a fresh write stream has size 0 and position 0";
    EXPECT_EQ(11, out.write("hello world", 11));
    EXPECT_TRUE(out.flush());
    EXPECT_TRUE(out.close());
  }
  FileStream in(path.c_str(), FILE_MODE_READ);
  ASSERT_TRUE(in.isOpen());
  EXPECT_EQ(11, in.size());
  char buffer[32] = {};
  EXPECT_TRUE(in.seek(6));
  // From position 6 of 11 there are 5 bytes left, though 32 are asked for. The buffer starts
  // zeroed, which supplies the terminator for the string comparison.
  EXPECT_EQ(5, in.read(buffer, 32)) << "a read past the end returns what is there";
  EXPECT_STREQ("world", buffer);
  EXPECT_TRUE(in.atEnd());
  EXPECT_TRUE(in.seek(0));
  // Skipping counts from the current position, here 0, so tell gives 2.
  EXPECT_TRUE(in.skip(2));
  EXPECT_EQ(2, in.tell());
  EXPECT_FALSE(in.atEnd());
  // Positioned reads leave the position alone and stop at the end.
  ASSERT_TRUE(in.readsAt());
  char at[8] = {};
  // Offset 8 of 11 leaves 3 bytes. An offset equal to the size, or a negative one, reads nothing,
  // and the position is still 2 after all three calls.
  EXPECT_EQ(3, in.readAt(8, at, 8));
  EXPECT_STREQ("rld", at);
  EXPECT_EQ(0, in.readAt(11, at, 8));
  EXPECT_EQ(0, in.readAt(-1, at, 8));
  EXPECT_EQ(2, in.tell());
}

// A skip of zero bytes succeeds without an open file, while a skip of one byte or a seek to 0
// needs one. A closed stream also counts as being at its end, so a loop that runs until atEnd
// stops at once.
TEST(FileStream, SkipZeroSucceedsEvenWhenClosed) {
  FileStream closed;
  EXPECT_TRUE(closed.skip(0));
  EXPECT_FALSE(closed.skip(1));
  EXPECT_FALSE(closed.seek(0));
  EXPECT_TRUE(closed.atEnd());
  EXPECT_EQ(0, closed.tell());
  MemoryReadStream memory(nullptr, 0);
  EXPECT_TRUE(memory.skip(0));
}

TEST(FileStream, NonAsciiPathAndFoldersAreNotFiles) {
  kvtest::TempDir dir;
  std::string path = dir.file("t\xc3\xa9xture \xe6\x9c\xa8.bin");  // UTF-8 accented letter and a CJK sign
  {
    FileStream out(path.c_str(), FILE_MODE_WRITE);
    ASSERT_TRUE(out.isOpen());
    EXPECT_EQ(3, out.write("abc", 3));
  }
  // Finding the file through the standard library under the same bytes shows that the UTF-8 name
  // reached the file system unchanged.
  EXPECT_EQ("abc", slurp(path));
  // On POSIX systems a folder can be opened for reading without an error, so refusing it takes a
  // check of the file type, not just a successful open.
  FileStream folder(dir.path().c_str(), FILE_MODE_READ);
  EXPECT_FALSE(folder.isOpen()) << "a folder must not open as a file";
  EXPECT_FALSE(isFileReadable(dir.path().c_str()));
  EXPECT_TRUE(isFileReadable(path.c_str()));
}

TEST(FileStream, ReadingRefusesPipesAndDevicesWithoutBlocking) {
  kvtest::TempDir dir;
  // A pipe nobody writes to would block a plain open for reading forever.
  const std::string pipe = dir.file("scene.qxscene");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    FileStream in(path.c_str(), FILE_MODE_READ);
    EXPECT_FALSE(in.isOpen());
    // The refusal has an error value of its own, so a caller can tell a pipe or device from a path
    // that does not exist, which reports ENOENT below.
    EXPECT_EQ(in.lastError(), kFileNotRegularError);
  }
  FileStream missing(dir.file("missing").c_str(), FILE_MODE_READ);
  EXPECT_EQ(missing.lastError(), ENOENT);
}

TEST(FileStream, MacroInPathIsExpanded) {
  kvtest::TempDir dir;
  // Macros are shared by the whole process, so the test clears them before it registers its own
  // and again at the end.
  clearPathMacros();
  ASSERT_TRUE(registerPathMacro("TESTLIB", dir.path().c_str()));
  {
    FileStream out("%TESTLIB%/m.txt", FILE_MODE_WRITE);
    ASSERT_TRUE(out.isOpen());
    out.write("m", 1);
  }
  EXPECT_EQ("m", slurp(dir.file("m.txt")));
  // With the flag set, %TESTLIB% is an ordinary folder name relative to the working directory, so
  // the file just written is not found.
  FileStream literal("%TESTLIB%/m.txt", FILE_MODE_READ, FILE_OPEN_NO_MACROS);
  EXPECT_FALSE(literal.isOpen()) << "without macros the path is taken literally";
  clearPathMacros();
}

// On Linux, writing to /dev/full fails with ENOSPC, which gives a full disk without filling one.
// The failure sticks to the stream: flush, writeFlush and close report it as well, so a caller
// that checks just the last step still learns of it. Close returns false but does close the file.
TEST(FileStream, WriteToFullDeviceReportsFailure) {
  FileStream full("/dev/full", FILE_MODE_WRITE);
  ASSERT_TRUE(full.isOpen());
  std::vector<char> data(4096, 'x');
  EXPECT_LT(full.write(data.data(), 4096), 4096);
  EXPECT_TRUE(full.failed());
  EXPECT_EQ(ENOSPC, full.lastError());
  EXPECT_FALSE(full.flush());
  EXPECT_EQ(-1, full.writeFlush("a", 1));
  EXPECT_FALSE(full.close());
  EXPECT_FALSE(full.isOpen());
  // The null device syncs as a special file and takes everything.
  FileStream null("/dev/null", FILE_MODE_WRITE);
  EXPECT_EQ(4096, null.write(data.data(), 4096));
  EXPECT_TRUE(null.close());
}

// Capacity grows by the step or by the missing bytes, whichever is more. Writing 100 bytes into 16
// lacks 84, more than the step of 16, and gives exactly 100. One more byte lacks 1, so the step
// wins and gives 116.
TEST(MemoryWriteStream, GrowsByTheLargerOfStepAndMissing) {
  MemoryWriteStream s(16, 16);
  EXPECT_EQ(16, s.capacity());
  std::vector<char> hundred(100, 'a');
  EXPECT_EQ(100, s.write(hundred.data(), 100));
  EXPECT_EQ(100, s.capacity());
  EXPECT_EQ(1, s.write("b", 1));
  EXPECT_EQ(116, s.capacity());
  EXPECT_EQ(101, s.size());
  EXPECT_EQ(0, s.read(hundred.data(), 1));
  EXPECT_TRUE(s.isOpen());
}

// Large blocks are mappings that grow in place and are reused once given back: the bytes
// survive the move from a small block, every growth and a seek back, and a stream on a reused
// block holds only what it wrote.
TEST(MemoryWriteStream, LargeBlocksKeepTheirBytesThroughGrowthAndReuse) {
  // For a given position, different seeds give different bytes, so data left in a reused block by
  // an earlier stream would be noticed.
  auto pattern = [](size_t p_i, int p_seed) { return char((p_i * 131 + size_t(p_seed)) & 0xff); };
  auto fill = [&](MemoryWriteStream& r_stream, size_t p_bytes, int p_seed) {
    std::vector<char> chunk(100000);
    for (size_t at = 0; at < p_bytes; at += chunk.size()) {
      const size_t n = std::min(chunk.size(), p_bytes - at);
      for (size_t i = 0; i < n; ++i) chunk[i] = pattern(at + i, p_seed);
      // A failed ASSERT returns from this lambda alone, not from the test, and it compiles here
      // because the lambda returns void.
      ASSERT_EQ(int64_t(n), r_stream.write(chunk.data(), int64_t(n)));
    }
  };
  auto intact = [&](const MemoryWriteStream& p_stream, size_t p_bytes, int p_seed) {
    for (size_t i = 0; i < p_bytes; ++i)
      if (p_stream.data()[i] != pattern(i, p_seed)) return false;
    return true;
  };
  // 9 MiB and 12345 bytes, which is no multiple of the growth step or of the chunk, so the last
  // write is a partial one.
  const size_t large = (size_t(9) << 20) + 12345;
  {
    MemoryWriteStream grown(1000, 1 << 20);  // small, then mapped, then remapped
    fill(grown, large, 1);
    EXPECT_EQ(int64_t(large), grown.size());
    EXPECT_GE(grown.capacity(), int64_t(large));
    EXPECT_TRUE(intact(grown, large, 1));
    // Going back to overwrite one byte must change that byte and leave the size at the full
    // length.
    ASSERT_TRUE(grown.seek(5));
    EXPECT_EQ(1, grown.write("#", 1));
    EXPECT_EQ('#', grown.data()[5]);
    EXPECT_EQ(int64_t(large), grown.size());
  }
  for (int seed = 2; seed < 5; ++seed) {
    // The initial 6 MiB exceed the largest fill of this loop, about 4.7 million bytes for seed 2,
    // so these rounds test reuse and not growth. The size must start at 0 whatever the block held
    // before.
    MemoryWriteStream reused(int64_t(6) << 20, 1 << 20);
    EXPECT_EQ(0, reused.size());
    fill(reused, large / size_t(seed), seed);
    EXPECT_EQ(int64_t(large / size_t(seed)), reused.size());
    EXPECT_TRUE(intact(reused, large / size_t(seed), seed)) << seed;
  }
}

// The size is the furthest point written, not the current position: after the seek back, 4 bytes
// are replaced and the other 6 stay. Seeking accepts 0 up to and including the size, so 10 is
// valid and 11 is refused without moving.
TEST(MemoryWriteStream, SeekBackOverwritesAndKeepsHighWaterMark) {
  MemoryWriteStream s(0, 8);
  s.write("0123456789", 10);
  EXPECT_TRUE(s.seek(0));
  s.write("abcd", 4);
  EXPECT_EQ(10, s.size());
  EXPECT_EQ(4, s.tell());
  EXPECT_EQ("abcd456789", std::string(s.data(), 10));
  EXPECT_FALSE(s.seek(-1));
  EXPECT_FALSE(s.seek(11));
  EXPECT_TRUE(s.seek(10));
}

TEST(MemoryReadStream, ReadsClampsAndSkipsToTheEnd) {
  const char block[] = "abcdef";
  // The length 6 leaves out the string's terminator, which is therefore not part of the stream.
  MemoryReadStream s(block, 6);
  EXPECT_TRUE(s.isOpen());
  char out[8] = {};
  EXPECT_EQ(4, s.read(out, 4));
  EXPECT_EQ(2, s.read(out, 8));
  EXPECT_TRUE(s.atEnd());
  // Unlike the write stream, this one accepts positions out of range and clamps them: -5 becomes
  // 0, and 16 becomes 6.
  EXPECT_TRUE(s.seek(-5));
  EXPECT_EQ(0, s.tell());
  EXPECT_TRUE(s.seek(16));
  EXPECT_EQ(6, s.tell());
  EXPECT_TRUE(s.seek(2));
  EXPECT_TRUE(s.skip(100)) << "skipping past the end stops at the end and succeeds";
  EXPECT_EQ(6, s.tell());
  EXPECT_EQ(0, s.write("x", 1));
  char at[8] = {};
  ASSERT_TRUE(s.readsAt());
  // Offset 4 of 6 leaves 2 bytes. As with files, reading at the end or at a negative offset gives
  // 0, and the position stays at 6.
  EXPECT_EQ(2, s.readAt(4, at, 8));
  EXPECT_STREQ("ef", at);
  EXPECT_EQ(0, s.readAt(6, at, 1));
  EXPECT_EQ(0, s.readAt(-1, at, 1));
  EXPECT_EQ(6, s.tell());
  EXPECT_FALSE(MemoryReadStream(nullptr, 4).isOpen());
}
