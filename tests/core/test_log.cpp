/*
 * Logs messages and reads them back from the places they can end up in: the console, the log file,
 * the numbered history and the last error text. All of that state belongs to the process and
 * outlives a test, so tests note logEntryCount() first and address entries relative to it.
 * ConsoleCapture points the console at a temporary file and back to stdout when it goes out of
 * scope. Tests that open a log file close it before reading it, and console settings they change
 * are put back at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/logconsole.h"
#include "testutil/addresslimit.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// Binary mode keeps line ends as they were written, so results can be compared byte for byte. A
// file that cannot be opened reads as an empty string.
std::string readFile(const std::string& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// formatLogMessage takes a va_list, which only a variadic function can make, hence this wrapper.
// The result is the text length without the terminator.
int formatWith(LogFormatBuffer& r_buffer, const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  int n = formatLogMessage(r_buffer, p_format, args);
  va_end(args);
  return n;
}

// Captures the console sink into a temporary file for the test's lifetime.
struct ConsoleCapture {
  ConsoleCapture(bool p_colour) : file(std::tmpfile()) { setLogConsole(file, p_colour); }
  ~ConsoleCapture() {
    // The logger must let go of the file before it is closed, or the next message would be written
    // to a closed stream.
    setLogConsole(stdout, false);
    std::fclose(file);
  }
  std::string text() {
    // C requires a flush or a reposition between writing and reading the same stream. Reading then
    // starts from the beginning, so each call returns everything captured so far.
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) out.append(chunk, n);
    return out;
  }
  FILE* file;
};

}  // namespace

TEST(Log, FormatsInlineUpTo1023BytesThenGrowsFourFold) {
  LogFormatBuffer buffer;
  // With its terminator this text takes 1024 bytes and stays inline. One more character needs 1025
  // bytes, which moves the text to the heap with a capacity of 4096.
  std::string a(1023, 'a');
  EXPECT_EQ(formatWith(buffer, "%s", a.c_str()), 1023);
  EXPECT_FALSE(buffer.onHeap());
  std::string b(1024, 'b');
  EXPECT_EQ(formatWith(buffer, "%s", b.c_str()), 1024);
  EXPECT_TRUE(buffer.onHeap());
  EXPECT_EQ(buffer.capacity(), 4096u);
  EXPECT_EQ(std::string(buffer.data()), b);
}

TEST(Log, SinksHistoryAndLastError) {
  kvtest::TempDir dir;
  ConsoleCapture console(false);
  uint32_t first = logEntryCount();
  // Logged before the file is open, so the console and the history have this line but the file
  // does not.
  logInfo("before file %d", 1);
  std::string path = dir.path() + "/log.txt";
  openLogFile(path.c_str());
  logWarning("careful %s", "now");
  std::string big(5000, 'x');
  logError("%s", big.c_str());
  logErrorRaw("raw error");
  logInfoRaw("raw info");
  closeLogFile();

  // The formatting calls end their message with a newline and the raw ones write it unchanged,
  // which is why the two raw texts run together.
  EXPECT_EQ(readFile(path), "careful now\n" + big + "\nraw errorraw info");
  EXPECT_EQ(console.text(), "before file 1\ncareful now\n" + big + "\nraw errorraw info");
  EXPECT_EQ(std::string(getLastLogError()), big);  // the raw error did not replace it

  ASSERT_EQ(logEntryCount(), first + 5);
  LogEntry e;
  ASSERT_TRUE(getLogEntry(first, e));
  EXPECT_EQ(e.text, "before file 1\n");
  EXPECT_EQ(e.level, LOG_INFO);
  ASSERT_TRUE(getLogEntry(first + 1, e));
  EXPECT_EQ(e.level, LOG_WARNING);
  ASSERT_TRUE(getLogEntry(first + 3, e));
  EXPECT_EQ(e.text, "raw error");
  EXPECT_EQ(e.level, LOG_ERROR);

  // A position equal to the count is one past the newest entry. The call must fail and leave the
  // caller's entry alone, which the odd starting values make visible.
  LogEntry untouched{"keep", 7};
  EXPECT_FALSE(getLogEntry(logEntryCount(), untouched));
  EXPECT_EQ(untouched.text, "keep");
  EXPECT_EQ(untouched.level, 7);

  clearLastLogError();
  EXPECT_STREQ(getLastLogError(), "");
}

TEST(Log, ColoursWarningsAndErrorsThenResetsToWhite) {
  ConsoleCapture console(true);
  logInfo("plain");
  logWarning("W");
  logError("E");
  std::string text = console.text();
  EXPECT_EQ(text.find("plain\n"), 0u);
  // The colour code comes before the text, and the reset follows the newline.
  EXPECT_NE(text.find("\033[1;33mW\n\033[0;37m"), std::string::npos);
  EXPECT_NE(text.find("\033[1;31mE\n\033[0;37m"), std::string::npos);
}

TEST(Log, ConsoleLevelAndHeldErrorsLeaveFileAndHistoryWhole) {
  kvtest::TempDir dir;
  ConsoleCapture console(false);
  const std::string path = dir.path() + "/log.txt";
  openLogFile(path.c_str());
  const uint32_t first = logEntryCount();
  logDebug("opening %s", "a.png");  // below the default console level
  logInfo("info");
  setLogConsoleLevel(LOG_WARNING);
  logInfo("quiet info");
  logWarning("warned");
  // From here errors are kept back from the console but still go to the file and the history.
  // Releasing returns them in order, without a trailing newline.
  holdLogConsoleErrors();
  logError("held %d", 1);
  logErrorRaw("held raw\n");
  EXPECT_EQ(releaseLogConsoleErrors(), (std::vector<std::string>{"held 1", "held raw"}));
  EXPECT_TRUE(releaseLogConsoleErrors().empty()) << "released texts are forgotten";
  logError("shown");
  setLogConsoleLevel(LOG_DEBUG);
  logDebug("detail");
  // The level is process-wide, so it goes back to the default for the tests that follow.
  setLogConsoleLevel(LOG_INFO);
  closeLogFile();

  EXPECT_EQ(console.text(), "info\nwarned\nshown\ndetail\n");
  EXPECT_EQ(readFile(path), "opening a.png\ninfo\nquiet info\nwarned\nheld 1\nheld raw\nshown\ndetail\n");
  EXPECT_STREQ(getLastLogError(), "shown");
  ASSERT_EQ(logEntryCount(), first + 8);
  LogEntry e;
  ASSERT_TRUE(getLogEntry(first, e));
  EXPECT_EQ(e.text, "opening a.png\n");
  EXPECT_EQ(e.level, LOG_INFO) << "the history keeps its three levels";
  // Entries count from zero, so this is "held 1", the first of the two held errors.
  ASSERT_TRUE(getLogEntry(first + 4, e));
  EXPECT_EQ(e.level, LOG_ERROR);

  // Empty, unknown and null texts all give the fallback passed as the second argument.
  for (const auto& [text, level] : std::vector<std::pair<const char*, int32_t>>{
           {"debug", LOG_DEBUG}, {"info", LOG_INFO}, {"warning", LOG_WARNING}, {"error", LOG_ERROR},
           {"", LOG_WARNING}, {"loud", LOG_WARNING}})
    EXPECT_EQ(logLevelFromText(text, LOG_WARNING), level) << text;
  EXPECT_EQ(logLevelFromText(nullptr, LOG_INFO), LOG_INFO);
}

TEST(Log, UnopenableFileLeavesOtherSinksWorking) {
  ConsoleCapture console(false);
  openLogFile("/nonexistent-folder/for/sure/log.txt");
  logInfo("still here");
  EXPECT_EQ(console.text(), "still here\n");
}

TEST(Log, HistoryDropsOldestEntriesPastItsBoundsKeepingPositions) {
  // No console for this test, which would otherwise print 70000 lines and many megabytes. The last
  // line of the test restores it.
  setLogConsole(nullptr, false);
  // Past the entry bound: the count keeps growing, the oldest positions read as absent and
  // the newest stay readable at the positions they were written at.
  const uint32_t first = logEntryCount();
  for (int i = 0; i < 70000; ++i) logInfo("line %d", i);
  ASSERT_EQ(logEntryCount(), first + 70000);
  LogEntry e{"keep", 7};
  EXPECT_FALSE(getLogEntry(first, e));
  EXPECT_EQ(e.text, "keep");
  ASSERT_TRUE(getLogEntry(first + 69999, e));
  EXPECT_EQ(e.text, "line 69999\n");
  // With 65536 entries kept of 70000, the oldest one left is number 4464, and number 4463 is gone.
  ASSERT_TRUE(getLogEntry(first + 70000 - 65536, e));
  EXPECT_EQ(e.text, "line " + std::to_string(70000 - 65536) + "\n");
  EXPECT_FALSE(getLogEntry(first + 70000 - 65537, e));

  // Past the byte bound: 20 messages of 1 MiB keep the newest 16; one larger than the whole
  // bound is still kept as the newest entry.
  const std::string mib(1 << 20, 'm');
  const uint32_t mark = logEntryCount();
  for (int i = 0; i < 20; ++i) logInfoRaw(mib.c_str());
  // The newest 16 of the 20 are mark + 4 to mark + 19, so mark + 3 has been dropped.
  EXPECT_FALSE(getLogEntry(mark + 3, e));
  EXPECT_TRUE(getLogEntry(mark + 5, e));
  const std::string huge((17 << 20), 'h');
  logInfoRaw(huge.c_str());
  ASSERT_TRUE(getLogEntry(logEntryCount() - 1, e));
  EXPECT_EQ(e.text.size(), huge.size());
  // The 17 MiB entry exceeds the 16 MiB bound by itself, so nothing older can stay beside it.
  EXPECT_FALSE(getLogEntry(logEntryCount() - 2, e));
  setLogConsole(stdout, false);
}

// A message logged when memory has run out (in a failure's handler, on a worker) must not throw:
// there that ends the process. Without room for its copy in the history it still reaches the
// file and the console, and the log goes on.
TEST(Log, MessageWithoutMemoryForItsHistoryCopyStillReachesFileAndConsole) {
  kvtest::TempDir dir;
  const std::string path = dir.path() + "/log.txt";
  // Built before the limit is set, because 48 MiB could not be allocated under it.
  const std::string big(size_t(48) << 20, 'x');
  ConsoleCapture console(false);
  openLogFile(path.c_str());
  const uint32_t before = logEntryCount();
  {
    kvtest::AddressSpaceLimit limit(size_t(16) << 20);
    if (!limit.isSet()) {
      // GTEST_SKIP returns from the test, so the log file has to be closed first.
      closeLogFile();
      GTEST_SKIP() << "no address-space limit under this allocator";
    }
    EXPECT_NO_THROW(logErrorRaw(big.c_str()));
  }
  logInfo("after");
  closeLogFile();
  // Only "after" was added to the history. In the file and the console it accounts for the 6 bytes
  // beyond the big text.
  EXPECT_EQ(logEntryCount(), before + 1);
  LogEntry e;
  ASSERT_TRUE(getLogEntry(logEntryCount() - 1, e));
  EXPECT_EQ(e.text, "after\n");
  EXPECT_EQ(readFile(path).size(), big.size() + 6);
  EXPECT_EQ(console.text().size(), big.size() + 6);
}
