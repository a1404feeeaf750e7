// RecentFiles: the recently opened and saved scene files, newest first, kept in the per-user
// file "recent.txt" (one path per line, LF ends, no header). Entries are unique by exact byte
// comparison; adding moves a known path to the front or drops the oldest beyond 10. A path
// holding a line break cannot be stored in the file and is refused.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/stringable.h"

namespace orvo {

struct RecentFiles : public Stringable {
  static constexpr size_t kLimit = 10;

  // Each path followed by "\n", in list order. Always true.
  bool toString(std::string& r_text) const override;
  // Appends every non-empty line (blanks and tabs around it dropped, CR or LF ending it) in
  // file order, without emptying the list first or limiting it. Always true.
  bool fromString(const std::string& p_text) override;
  // Puts the path at the head: a path already listed moves there, a new one drops the last
  // entry when 10 or more are listed. False, changing nothing, for an empty path or one that
  // holds a CR or LF.
  bool add(const std::string& p_path);

  std::vector<std::string> paths;  // newest first
};

// The per-user data folder + "/recent.txt" (empty when no folder is known).
std::string getRecentFilesPath();

// Reads the file into the list (appending); a missing or unreadable file changes nothing, and
// so does one over 1 MiB, which moves aside as "recent.txt.bad" with a warning.
bool loadRecentFiles(RecentFiles& r_recent, const char* p_path = nullptr);
// Writes the list crash-safely; a failed write keeps the old file and is logged.
bool saveRecentFiles(const RecentFiles& p_recent, const char* p_path = nullptr);

}  // namespace orvo
