// Helpers shared by the resource tests: a resource kind of the tests' own and reading log lines
// written since a mark (orvo::releaseAllResources empties the cache between cases).
#pragma once

#include <string>
#include <vector>

#include "core/log.h"
#include "resource/resource.h"

namespace kvtest {

// A resource of any kind that may hold others (as a material holds its textures).
class TestResource : public orvo::Resource {
 public:
  explicit TestResource(uint32_t p_code = orvo::RESOURCE_TEXTURE, int* r_destroyed = nullptr)
      : m_code(p_code), m_destroyed(r_destroyed) {}
  ~TestResource() override {
    if (m_destroyed) ++*m_destroyed;
  }
  uint32_t typeCode() const override { return m_code; }
  bool reload() override {
    ++reloads;
    return reloadResult;
  }

  std::vector<orvo::SmartReference<orvo::Resource>> held;
  int reloads = 0;
  bool reloadResult = true;

 private:
  uint32_t m_code;
  int* m_destroyed;
};

// The log's history from a mark taken with orvo::logEntryCount().
inline std::vector<std::string> logLinesSince(uint32_t p_mark) {
  std::vector<std::string> lines;
  orvo::LogEntry entry;
  for (uint32_t i = p_mark; orvo::getLogEntry(i, entry); ++i) {
    std::string text = entry.text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

inline bool logContains(uint32_t p_mark, const std::string& p_text) {
  for (const std::string& line : logLinesSince(p_mark))
    if (line.find(p_text) != std::string::npos) return true;
  return false;
}

}  // namespace kvtest
