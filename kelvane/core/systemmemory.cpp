#include "core/systemmemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orvo {

namespace {

// The first line of a small text file, without its line end; empty when it cannot be read.
std::string firstLine(const std::string& p_path) {
  std::string line;
  if (FILE* file = std::fopen(p_path.c_str(), "r")) {
    char buffer[512];
    if (std::fgets(buffer, sizeof(buffer), file)) line = buffer;
    std::fclose(file);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// A whole decimal number of the whole text; false for anything else ("max" included).
bool parseBytes(const std::string& p_text, uint64_t& r_value) {
  if (p_text.empty() || p_text.find_first_not_of("0123456789") != std::string::npos) return false;
  r_value = std::strtoull(p_text.c_str(), nullptr, 10);
  return true;
}

// "MemAvailable" of /proc/meminfo in bytes.
bool systemAvailable(uint64_t& r_bytes) {
  FILE* file = std::fopen("/proc/meminfo", "r");
  if (!file) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof(line), file)) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      r_bytes = uint64_t(kib) * 1024;
      found = true;
    }
  }
  std::fclose(file);
  return found;
}

// The limit less the usage read from two files of a control group folder.
bool groupFiles(const std::string& p_folder, const char* p_limit, const char* p_usage, uint64_t& r_bytes) {
  uint64_t limit = 0, used = 0;
  if (!parseBytes(firstLine(p_folder + "/" + p_limit), limit) || !parseBytes(firstLine(p_folder + "/" + p_usage), used))
    return false;
  r_bytes = limit > used ? limit - used : 0;
  return true;
}

// What the process's memory control group still allows: cgroup v2 "memory.max" less
// "memory.current", or v1 "memory.limit_in_bytes" less "memory.usage_in_bytes". A group path
// that the mount does not show (a container's own namespace) is read at the mount's root.
bool groupAvailable(uint64_t& r_bytes) {
  FILE* file = std::fopen("/proc/self/cgroup", "r");
  if (!file) return false;
  char line[1024];
  std::string unified, memory;
  while (std::fgets(line, sizeof(line), file)) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t first = text.find(':'), second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = text.substr(first + 1, second - first - 1), path = text.substr(second + 1);
    if (path.find("..") != std::string::npos) continue;
    if (controllers.empty()) unified = path;
    if (("," + controllers + ",").find(",memory,") != std::string::npos) memory = path;
  }
  std::fclose(file);
  if (!memory.empty()) {
    return groupFiles("/sys/fs/cgroup/memory" + memory, "memory.limit_in_bytes", "memory.usage_in_bytes", r_bytes) ||
           groupFiles("/sys/fs/cgroup/memory", "memory.limit_in_bytes", "memory.usage_in_bytes", r_bytes);
  }
  if (!unified.empty()) {
    const std::string folder = "/sys/fs/cgroup" + (unified == "/" ? std::string() : unified);
    return groupFiles(folder, "memory.max", "memory.current", r_bytes);
  }
  return false;
}

// What RLIMIT_AS leaves of the address space: the limit less the process's size in /proc/self/statm.
bool addressSpaceAvailable(uint64_t& r_bytes) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  unsigned long long pages = 0;
  const std::string statm = firstLine("/proc/self/statm");
  if (std::sscanf(statm.c_str(), "%llu", &pages) != 1) return false;
  const uint64_t used = uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
  r_bytes = uint64_t(limit.rlim_cur) > used ? uint64_t(limit.rlim_cur) - used : 0;
  return true;
}

}  // namespace

uint64_t availableProcessMemory() {
  uint64_t available = UINT64_MAX, bytes = 0;
  if (systemAvailable(bytes)) available = std::min(available, bytes);
  if (groupAvailable(bytes)) available = std::min(available, bytes);
  if (addressSpaceAvailable(bytes)) available = std::min(available, bytes);
  return available;
}

uint64_t availableAddressSpace() {
  uint64_t bytes = 0;
  return addressSpaceAvailable(bytes) ? bytes : UINT64_MAX;
}

}  // namespace orvo
