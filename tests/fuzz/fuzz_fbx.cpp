// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// libFuzzer entry point for the FBX file reader: the input is parsed as a binary or ASCII FBX
// file held in memory. Crashes, sanitizer reports, leaks, stack exhaustion and allocations past
// libFuzzer's limit are the findings.
#include <cstddef>
#include <cstdint>

#include "import/fbx/fbxdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  orvo::FBXDocument document;
  document.parse(p_data, p_size);
  return 0;
}
