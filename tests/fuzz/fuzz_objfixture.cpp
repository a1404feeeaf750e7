// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Fuzz target of the OBJ fixture reader: the input is the text of an OBJ file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include "mesh/objfixture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  orvo::ObjFixture fixture;
  std::string error;
  orvo::parseObjFixture(std::string(reinterpret_cast<const char*>(p_data), p_size), fixture, error);
  return 0;
}
