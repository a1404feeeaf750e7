// Kelvane entry point.
// The application shell (windows, editor, main loop) is not here yet: for now the program
// reports what was built, which `scripts/run.sh` shows.
#include <cstdio>
#include <cstring>

#include "buildinfo.h"
#include "core/datafolder.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("Kelvane %s\n", KV_VERSION_STRING);
  std::printf("commit: %s\n", KV_GIT_COMMIT);
  std::printf("build: %s\n", KV_BUILD_TYPE);
  std::printf("compiler: %s\n", KV_COMPILER);
  // The data folder is found once, at start, whatever the working folder.
  const std::string& data = orvo::dataFolder();
  std::printf("data: %s\n", data.empty() ? "not found (set KELVANE_DATA_DIR)" : data.c_str());
  return 0;
}
