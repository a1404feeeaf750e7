// A folder nothing can be written into, for tests of failed saves. An ordinary user gets a
// folder without write permission inside a test's temporary folder; the superuser ignores
// permissions, so it gets /proc, where no file can be created.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testutil/tempdir.h"

namespace kvtest {

inline std::string readOnlyFolder(const TempDir& p_dir) {
  if (::geteuid() == 0) return "/proc";
  std::string folder = p_dir.file("read-only");
  ::mkdir(folder.c_str(), 0555);
  ::chmod(folder.c_str(), 0555);
  return folder;
}

}  // namespace kvtest
