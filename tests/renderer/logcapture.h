// The log lines written while an object of this type lives, in order.
#pragma once

#include <string>
#include <vector>

#include "core/log.h"

namespace kvtest {

class LogCapture {
 public:
  LogCapture() : m_start(orvo::logEntryCount()) {}

  // Each entry's text without its newline.
  std::vector<std::string> lines(int32_t p_level = -1) const {
    std::vector<std::string> result;
    for (uint32_t i = m_start; i < orvo::logEntryCount(); ++i) {
      orvo::LogEntry entry;
      if (!orvo::getLogEntry(i, entry) || (p_level >= 0 && entry.level != p_level)) continue;
      while (!entry.text.empty() && entry.text.back() == '\n') entry.text.pop_back();
      result.push_back(entry.text);
    }
    return result;
  }

 private:
  uint32_t m_start;
};

}  // namespace kvtest
