// Damaged and hostile files (fuzzer finds and hand-made headers announcing huge pictures): each
// load fails cleanly with a reason, in a child process whose peak memory is measured, so a
// crash, an abort or a gigabyte allocation fails the case that caused it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/log.h"
#include "imagefile/imagefile.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/psdlayered.h"
#include "imagefile/sif.h"

using namespace orvo;

namespace {

// Peak resident memory a load may reach, the test program's own pages included.
constexpr long kMemoryBoundKb = 256 * 1024;

std::vector<std::string> hostileFiles() {
  const char* source = std::getenv("KV_SOURCE_DIR");
  const std::filesystem::path root = std::filesystem::path(source ? source : ".") / "tests/data/imagefile/hostile";
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// In the child: loads the file (files under psdlayer/ through the layer reader); exit 0 for a refusal with a reason, 1 for a refusal without
// one, 2 for a picture (allowed: some finds are readable files).
[[noreturn]] void loadInChild(const std::string& p_path) {
  setLogConsole(nullptr, false);
  std::string reason;
  bool loaded = false;
  if (p_path.find("/psdlayer/") != std::string::npos) {
    // Layered documents: the layer named "Layer", as a texture slot asks for it.
    FileStream stream;
    ImageFileErrorScope errors;
    loaded = stream.open(p_path.c_str(), FILE_MODE_READ) && hasLevels(readPSDLayer(stream, "Layer"));
    reason = errors.text();
  } else if (p_path.size() > 4 && p_path.compare(p_path.size() - 4, 4, ".sif") == 0) {
    FileStream stream;
    loaded = stream.open(p_path.c_str(), FILE_MODE_READ) && hasLevels(readSIF(stream));
    reason = loaded ? "" : "refused";
  } else {
    loaded = hasLevels(loadImageFile(p_path.c_str(), true, &reason));
  }
  _exit(loaded ? 2 : reason.empty() ? 1 : 0);
}

}  // namespace

TEST(HostileImageFiles, EveryLoadFailsCleanlyWithinTheMemoryBound) {
  const std::vector<std::string> files = hostileFiles();
  ASSERT_GE(files.size(), 100u) << "the hostile files are part of the source tree";
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) loadInChild(path);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 1) << "refused without a reason";
    EXPECT_LT(usage.ru_maxrss, kMemoryBoundKb);
    // Generous for sanitizer builds on a busy machine; a decode of a huge picture takes far longer.
    EXPECT_LT(seconds, 30.0);
  }
}
