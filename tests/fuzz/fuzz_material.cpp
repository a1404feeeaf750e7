// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Fuzz target of the material text: the input is read into a new material (its shaders are
// built as for any material read) and the text it then holds is written again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/eventqueue.h"
#include "fuzzdevice.h"
#include "fuzzsupport.h"
#include "material/materialresource.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::quietLog();
  kvfuzz::openDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  const std::string text(reinterpret_cast<const char*>(p_data), p_size);
  auto material = orvo::makeReference<orvo::MaterialResource>();
  if (material->fromString(text.c_str())) material->toString();
  orvo::discardEvents();
  return 0;
}
