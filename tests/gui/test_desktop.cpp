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

}  // namespace
