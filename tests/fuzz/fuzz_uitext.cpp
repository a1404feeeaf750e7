// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Fuzz target of the UI text database: the input is the database file, loaded as the program
// loads it (from a file of this process's own) and looked up by a few keys.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "gui/tooltipdatabase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  static const kvfuzz::InputFile input("uitext.txt");
  if (!input.write(p_data, p_size)) return 0;
  orvo::loadTooltipDatabaseFile(input.path());
  for (const char* key : {"", "a", "tool_move", ";"}) orvo::lookupTooltip(key);
  orvo::clearTooltipDatabase();
  input.remove();
  return 0;
}
