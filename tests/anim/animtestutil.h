// Helpers shared by the animation tests: log capture and serializer round trips in memory.
#pragma once

#include <cstdint>
#include <string>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"

namespace kvtest {

// Records the log position on construction; contains() searches the entries logged since.
class LogWatch {
 public:
  LogWatch() : m_first(orvo::logEntryCount()) {}
  bool contains(const std::string& p_text) const {
    for (uint32_t i = m_first; i < orvo::logEntryCount(); ++i) {
      orvo::LogEntry entry;
      if (orvo::getLogEntry(i, entry) && entry.text.find(p_text) != std::string::npos) return true;
    }
    return false;
  }
  uint32_t count() const { return orvo::logEntryCount() - m_first; }
  // Entries holding the text.
  uint32_t count(const std::string& p_text) const {
    uint32_t n = 0;
    for (uint32_t i = m_first; i < orvo::logEntryCount(); ++i) {
      orvo::LogEntry entry;
      if (orvo::getLogEntry(i, entry) && entry.text.find(p_text) != std::string::npos) ++n;
    }
    return n;
  }
  uint32_t errors() const {
    uint32_t n = 0;
    for (uint32_t i = m_first; i < orvo::logEntryCount(); ++i) {
      orvo::LogEntry entry;
      if (orvo::getLogEntry(i, entry) && entry.level == orvo::LOG_ERROR) ++n;
    }
    return n;
  }

 private:
  uint32_t m_first;
};

// Writes with p_write into memory, then reads the bytes back with p_read.
template <class Write, class Read>
void roundTrip(Write p_write, Read p_read) {
  orvo::MemoryWriteStream out(1024, 1024);
  orvo::Serializer writer(&out);
  p_write(writer);
  orvo::MemoryReadStream in(out.data(), out.size());
  orvo::Serializer reader(&in);
  p_read(reader);
}

}  // namespace kvtest
