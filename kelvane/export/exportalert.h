// ExportAlert: one line of the exporter window's alert list.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

struct ExportAlert {
  int32_t severity = 0;  // 0 note, 1 warning
  std::string text;
};

}  // namespace orvo
