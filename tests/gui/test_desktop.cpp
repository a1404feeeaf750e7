// The desktop's own shell open: xdg-open is started with the path as its one argument, never
// through a shell, so spaces, quotes and ';' in a folder's name reach it as they stand; and
// whether the desktop has an application for a file, as xdg-mime answers it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "gui/shell.h"
#include "headlessdesktop/headlessdesktop.h"

namespace {

std::string readWhenWritten(const std::string& p_path) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(p_path);
    std::stringstream text;
    text << in.rdbuf();
    if (!text.str().empty() && text.str().back() == '\n') return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

TEST(Desktop, ShellOpenHandsXdgOpenThePathAsOneArgument) {
  char folder[] = "/tmp/kvdesktopXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  // A stand-in xdg-open on PATH that writes its argument count and arguments, one per line.
  const std::string record = dir + "/argv.txt";
  const std::string fake = dir + "/xdg-open";
  {
    std::ofstream script(fake);
    script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << record
           << ".tmp'\nmv '" << record << ".tmp' '" << record << "'\n";
  }
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  const char* oldPath = std::getenv("PATH");
  const std::string keptPath = oldPath ? oldPath : "";
  ASSERT_EQ(setenv("PATH", (dir + ":" + keptPath).c_str(), 1), 0);

  const std::string target = dir + "/Shop Copper; rm -rf x 'q' \"d\" $(id)";
  platform::HeadlessDesktop desktop;
  desktop.orvo::Desktop::openWithShell(target);
  const std::string written = readWhenWritten(record);
  EXPECT_EQ(written, "1\n" + target + "\n");

  setenv("PATH", keptPath.c_str(), 1);
  std::remove(record.c_str());
  std::remove(fake.c_str());
  rmdir(folder);
}

// A stand-in xdg-mime: ".txt" files are text/plain, which has an application; ".qview" files
// are application/octet-stream, unrecognised, whose hex editor does not count; ".slow" makes it
// hang; anything else fails.
TEST(Desktop, ShellApplicationIsWhatXdgMimeNamesForTheFileType) {
  char folder[] = "/tmp/kvdesktopXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const std::string fake = dir + "/xdg-mime";
  {
    std::ofstream script(fake);
    script << "#!/bin/sh\n"
              "[ \"$1 $2\" = \"query filetype\" ] && case \"$3\" in\n"
              "  *.txt) echo text/plain; exit 0 ;; *.qview) echo application/octet-stream; exit 0 ;;\n"
              "  *.slow) exec sleep 30 ;; *) exit 4 ;; esac\n"
              "[ \"$1 $2 $3\" = \"query default text/plain\" ] && { echo editor.desktop; exit 0; }\n"
              "[ \"$1 $2\" = \"query default\" ] && { echo hexeditor.desktop; exit 0; }\n"
              "exit 0\n";
  }
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  const char* oldPath = std::getenv("PATH");
  const std::string keptPath = oldPath ? oldPath : "";
  ASSERT_EQ(setenv("PATH", (dir + ":" + keptPath).c_str(), 1), 0);

  platform::HeadlessDesktop desktop;
  EXPECT_TRUE(desktop.orvo::Desktop::hasShellApplication(dir + "/notes 'a'.txt"));
  EXPECT_FALSE(desktop.orvo::Desktop::hasShellApplication(dir + "/preview.qview"));
  EXPECT_FALSE(desktop.orvo::Desktop::hasShellApplication(dir + "/model.bin"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(desktop.orvo::Desktop::hasShellApplication(dir + "/stuck.slow"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Without xdg-mime at all: no application.
  ASSERT_EQ(setenv("PATH", dir.c_str(), 1), 0);
  std::remove(fake.c_str());
  EXPECT_FALSE(desktop.orvo::Desktop::hasShellApplication(dir + "/notes.txt"));

  setenv("PATH", keptPath.c_str(), 1);
  rmdir(folder);
}

// A box's text is made to fit a screen: the desktop's box grows with its longest line and its
// line count, so a long text put its buttons out of reach, and bytes that are no UTF-8 kept the
// box from being shown at all (its question was taken as cancelled).
TEST(Desktop, MessageBoxTextFitsTheScreen) {
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += "line " + std::to_string(i) + "\n";
  const std::string words = std::string(95, 'a') + " " + std::string(10, 'b');
  const std::string accents = std::string(99, 'a') + "\xc3\xa9\xc3\xa9";
  struct Case {
    std::string text;
    bool caption;
    std::string shown;
  } cases[] = {
      {"Save the scene?", false, "Save the scene?"},
      {"", false, ""},
      {"a\nb\n", false, "a\nb\n"},
      {"bad \xff\xfe bytes", false, "bad \xef\xbf\xbd\xef\xbf\xbd bytes"},
      {words, false, std::string(95, 'a') + "\n" + std::string(10, 'b')},
      {std::string(250, 'x'), false, std::string(100, 'x') + "\n" + std::string(100, 'x') + "\n" + std::string(50, 'x')},
      {accents, false, std::string(99, 'a') + "\xc3\xa9\n\xc3\xa9"},
      {"Caption\nsecond", true, "Caption"},
      {std::string(150, 'c'), true, std::string(100, 'c') + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(orvo::messageBoxShownText(c.text.c_str(), c.caption), c.shown) << c.text.substr(0, 40);
  const std::string shown = orvo::messageBoxShownText(lines.c_str(), false);
  std::string expected;
  for (int i = 0; i < 29; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(shown, expected + "... (4972 more lines: the whole message is in the log)");
  EXPECT_EQ(orvo::messageBoxShownText(nullptr, false), "");
  // A text of megabytes is fitted at once.
  const std::string huge(size_t(8) << 20, 'z');
  const auto start = std::chrono::steady_clock::now();
  const std::string fitted = orvo::messageBoxShownText(huge.c_str(), false);
  EXPECT_EQ(fitted.substr(29 * 101), "... (83858 more lines: the whole message is in the log)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
