/*
 * Keeps the list of recent scenes in memory and moves it to and from a plain text file. Loading
 * reads the file, trims the text and has fromString append its lines; saving builds the text with
 * toString and writes it in one piece. Uniqueness and the length limit are applied in add alone,
 * so a caller that wants just the file's entries must load into an empty list.
 */
#include "app/recentfiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/filestream.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/safefilewriter.h"
#include "core/stringparse.h"
#include "core/textreader.h"

namespace orvo {

bool RecentFiles::toString(std::string& r_text) const {
  r_text.clear();
  for (const std::string& path : paths) r_text += path + "\n";
  return true;
}

bool RecentFiles::fromString(const std::string& p_text) {
  StringParse in(p_text);
  while (in.good()) {
    std::string line;
    readTextLine(in, line);
    // An empty line, such as one after the last line break, must not become an entry.
    if (!line.empty()) paths.push_back(line);
  }
  return true;
}

bool RecentFiles::add(const std::string& p_path) {
  // A path with a line break would come back as two entries on the next load.
  if (p_path.empty() || p_path.find_first_of("\r\n") != std::string::npos) return false;
  const auto found = std::find(paths.begin(), paths.end(), p_path);
  if (found != paths.end()) {
    paths.erase(found);
  } else if (paths.size() >= kLimit) {
    // Room is made before the insert: 9 entries grow to 10 and 10 stay 10, while a longer list
    // taken from a file keeps its length.
    paths.pop_back();
  }
  paths.insert(paths.begin(), p_path);
  return true;
}

std::string getRecentFilesPath() {
  const std::string folder = userDataFolder();
  // Without this check an unknown folder would yield "/recent.txt", a file in the root.
  return folder.empty() ? folder : folder + "/recent.txt";
}

// Ten paths fill a few kilobytes at most.
constexpr int64_t kLargestRecentFile = int64_t(1) << 20;

bool loadRecentFiles(RecentFiles& r_recent, const char* p_path) {
  const std::string path = p_path ? p_path : getRecentFilesPath();
  FileStream file(path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) return false;
  // A file far larger (damaged, or something else under the name) is not read into memory: it
  // moves aside as ".bad" and the list stays as it is.
  if (file.size() > kLargestRecentFile) {
    // Closed first, as some systems refuse to rename an open file.
    file.close();
    const std::string bad = path + ".bad";
    if (std::rename(path.c_str(), bad.c_str()) == 0)
      logWarning("WARNING: '%s' is larger than any recent-files list and is not read; it is kept as '%s'",
                 path.c_str(), bad.c_str());
    else
      logWarning("WARNING: '%s' is larger than any recent-files list and is not read", path.c_str());
    return false;
  }
  std::string text(size_t(file.size()), '\0');
  // A short read shrinks the text to the bytes received, a negative result to nothing.
  text.resize(size_t(std::max<int64_t>(0, file.read(text.data(), int64_t(text.size())))));
  file.close();
  // The text ends at the first zero byte.
  text.resize(std::strlen(text.c_str()));
  // A mark left in place would become part of the first path.
  dropByteOrderMark(text);
  return r_recent.fromString(text);
}

bool saveRecentFiles(const RecentFiles& p_recent, const char* p_path) {
  const std::string path = p_path ? p_path : getRecentFilesPath();
  std::string text;
  p_recent.toString(text);
  int error = 0;
  // With an empty path the writer is not called and error stays 0, which selects the folder
  // message below.
  if (path.empty() ||
      !writeFileSafely(path.c_str(), text.data(), int64_t(text.size()), FILE_OPEN_NO_MACROS, &error)) {
    logWarning("WARNING: cannot write the recent files to '%s': %s", path.c_str(),
               error ? std::strerror(error) : "no per-user folder");
    return false;
  }
  return true;
}

}  // namespace orvo
