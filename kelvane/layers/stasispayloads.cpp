/*
 * Demangles a run-time type name for messages, falls back to the raw name on failure, and frees
 * the demangler's allocation.
 */
#include "layers/stasispayloads.h"

#include <cxxabi.h>

#include <cstdlib>

namespace orvo {

std::string stasisTypeName(const std::type_info& p_type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(p_type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && readable) ? readable : p_type.name();
  std::free(readable);
  return name;
}

}  // namespace orvo
