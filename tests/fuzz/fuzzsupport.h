// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Shared by the fuzz targets of the program's own file readers: a quiet log, and a file of the
// process's own for readers that take a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log.h"

namespace kvfuzz {

// No console output, and the log's in-memory history filled to its 65536 entries with lines as
// long as real messages: each message a reader logs then drops an old one, so an input that
// logs frees what it allocates and libFuzzer does not stop for a leak check after it.
inline void quietLog() {
  orvo::setLogConsole(nullptr, false);
  for (int i = 0; i < 65536; ++i) orvo::logInfoRaw("fuzz: history filled before the first input, one entry of many\n");
}

// A file of this process's own under $TMPDIR (else /tmp), for readers that take a path: each
// input is written to it whole before the reader opens it, and removed after.
class InputFile {
 public:
  // p_name: the target's name and extension, e.g. "dock.json".
  explicit InputFile(const char* p_name) {
    const char* folder = std::getenv("TMPDIR");
    m_path = std::string(folder && *folder ? folder : "/tmp") + "/kv_fuzz_" + std::to_string(getpid()) + "_" + p_name;
  }
  const char* path() const { return m_path.c_str(); }
  bool write(const uint8_t* p_data, size_t p_size) const {
    FILE* file = std::fopen(m_path.c_str(), "wb");
    if (!file) return false;
    const bool whole = std::fwrite(p_data, 1, p_size, file) == p_size;
    return std::fclose(file) == 0 && whole;
  }
  void remove() const { std::remove(m_path.c_str()); }

 private:
  std::string m_path;
};

}  // namespace kvfuzz
