// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Fuzz target of the UI text database: the input is the database file, loaded as the program
// loads it (from a file of this process's own) and looked up by a few keys.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzzsupport.h"
#include "gui/tooltipdatabase.h"

namespace {

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::quietLog();
  const char* folder = std::getenv("TMPDIR");
  g_path = std::string(folder && *folder ? folder : "/tmp") + "/kv_fuzz_uitext_" + std::to_string(getpid()) + ".txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  FILE* file = std::fopen(g_path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(p_data, 1, p_size, file);
  std::fclose(file);
  orvo::loadTooltipDatabaseFile(g_path.c_str());
  for (const char* key : {"", "a", "tool_move", ";"}) orvo::lookupTooltip(key);
  orvo::clearTooltipDatabase();
  std::remove(g_path.c_str());
  return 0;
}
