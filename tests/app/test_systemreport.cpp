// The system report's texts from their inputs: the system files' parsers, the memory and
// monitor rules and the feedback mail's encoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/systemreport.h"
#include "cpr/platforminfo.h"
#include "testutil/tempdir.h"

namespace orvo {
namespace {

TEST(SystemReport, ReadsThePrettyNameAndTheMemoryOfTheSystemFiles) {
  EXPECT_EQ(prettyNameOfOsRelease("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(prettyNameOfOsRelease("PRETTY_NAME=Plain\r\n"), "Plain");
  EXPECT_EQ(prettyNameOfOsRelease("PRETTY_NAME='Single quoted'\n"), "Single quoted");
  EXPECT_EQ(prettyNameOfOsRelease("PRETTY_NAME=\"Say \\\"hi\\\"\"\n"), "Say \"hi\"");
  EXPECT_EQ(prettyNameOfOsRelease("NAME=x\n"), "");

  EXPECT_EQ(memoryTextOfMeminfo("MemTotal:       24563412 kB\nMemFree: 1 kB\n"), "23 GB");
  EXPECT_EQ(memoryTextOfMeminfo("MemTotal: 1048575 kB\n"), "0 GB");
  EXPECT_EQ(memoryTextOfMeminfo("MemFree: 1 kB\n"), "Unknown");
  EXPECT_EQ(memoryTextOfMeminfo("MemTotal: lots\n"), "Unknown");
}

// The installed memory is the kernel's block list (24 GiB in 192 blocks of 128 MiB, one of them
// offline), not MemTotal, which the firmware's and kernel's share brings below 24 GB.
TEST(SystemReport, InstalledMemoryCountsTheMemoryBlocks) {
  namespace fs = std::filesystem;
  kvtest::TempDir dir;
  const std::string blocks = dir.file("memory");
  fs::create_directories(blocks + "/memory_tiers");
  for (int i = 0; i < 192; ++i) fs::create_directories(blocks + "/memory" + std::to_string(i + (i >= 40 ? 8 : 0)));
  std::ofstream(blocks + "/auto_online_blocks") << "online\n";
  std::ofstream(blocks + "/memory47/online") << "0\n";
  const std::string meminfo = dir.file("meminfo");
  std::ofstream(meminfo) << "MemTotal:       24678064 kB\n";

  std::ofstream(blocks + "/block_size_bytes") << "8000000\n";
  EXPECT_EQ(installedMemoryText(blocks.c_str(), meminfo.c_str()), "24 GB");
  // Without a readable block list, MemTotal; without either, "Unknown".
  for (const char* size : {"", "zz\n", "0\n"}) {
    std::ofstream(blocks + "/block_size_bytes") << size;
    EXPECT_EQ(installedMemoryText(blocks.c_str(), meminfo.c_str()), "23 GB") << size;
  }
  EXPECT_EQ(installedMemoryText(dir.file("none").c_str(), meminfo.c_str()), "23 GB");
  EXPECT_EQ(installedMemoryText(dir.file("none").c_str(), dir.file("none").c_str()), "Unknown");
}

TEST(SystemReport, VideoMemoryDisplaysAndDriverFollowTheRecord) {
  cpr::PlatformInfo info;
  EXPECT_EQ(videoMemoryText(info), "Unknown");
  info.dedicatedVideoMemory = 8ull << 30;
  EXPECT_EQ(videoMemoryText(info), "8192 MB");
  // A device working from shared memory reports that memory, whatever its heaps say.
  info.cacheCoherentUMA = true;
  info.sharedSystemMemory = 2ull << 30;
  EXPECT_EQ(videoMemoryText(info), "2048 MB (shared)");
  info.sharedSystemMemory = 0;
  EXPECT_EQ(videoMemoryText(info), "8192 MB");

  EXPECT_EQ(driverVersionText(info), "Unknown");
  std::snprintf(info.driverInfo, sizeof(info.driverInfo), "Mesa 22.3.6");
  EXPECT_EQ(driverVersionText(info), "Mesa 22.3.6");

  MonitorInfo a, b;
  b.width = 2560;
  b.height = 1440;
  EXPECT_EQ(displaysText({a, b}), "Monitor 0: 1920 x 1080, Monitor 1: 2560 x 1440");
  EXPECT_EQ(displaysText({}), "none");
}

TEST(SystemReport, TheFeedbackMailEncodesEverythingButLettersDigitsAndThreeMarks) {
  EXPECT_EQ(percentEncodeMailBody("a b\r\nZ9-._~%/"), "a%20b%0D%0AZ9-._%7E%25%2F");
  EXPECT_EQ(percentEncodeMailBody("\xC3\xA9"), "%C3%A9");
  std::string equals;
  for (int i = 0; i < 21; ++i) equals += "%3D";
  EXPECT_EQ(feedbackMailUrl("Kelvane Build: 4064"), std::string("mailto:") + kFeedbackMailAddress +
                                                        "?body=%0D%0A%0D%0A" + equals + "%0D%0AKelvane%20Build%3A%204064");
}

}  // namespace
}  // namespace orvo
