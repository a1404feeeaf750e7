// The reason a model writer's safe file write failed, for "cannot write PATH: REASON".
#pragma once

#include <cstring>
#include <string>

#include "core/safefilewriter.h"

namespace orvo {

inline std::string safeWriteReason(const SafeFileWriter& p_writer) {
  const int error = p_writer.lastError();
  return error ? std::strerror(error) : "it is not a file that can be written";
}

}  // namespace orvo
