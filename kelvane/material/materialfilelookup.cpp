// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialfilelookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/datafolder.h"
#include "core/log.h"
#include "core/path.h"
#include "core/textreader.h"

namespace orvo {

namespace {

std::vector<std::string> nameParts(std::string p_name) {
  std::replace(p_name.begin(), p_name.end(), '\\', '/');
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= p_name.size()) {
    size_t end = p_name.find('/', at);
    if (end == std::string::npos) end = p_name.size();
    std::string part = p_name.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  return parts;
}

bool exists(const std::string& p_path, bool p_folder) {
  struct stat info {};
  if (::stat(p_path.c_str(), &info) != 0) return false;
  return p_folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

// The entry of p_folder that equals p_part ignoring ASCII case, the first in byte order.
bool matchIgnoringCase(const std::string& p_folder, const std::string& p_part, bool p_wantFolder,
                       std::string& r_entry) {
  DIR* dir = ::opendir(p_folder.empty() ? "." : p_folder.c_str());
  if (!dir) return false;
  std::vector<std::string> matches;
  while (dirent* entry = ::readdir(dir))
    if (::strcasecmp(entry->d_name, p_part.c_str()) == 0) matches.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(matches.begin(), matches.end());
  for (const std::string& match : matches) {
    if (!exists(p_folder + match, p_wantFolder)) continue;
    r_entry = match;
    return true;
  }
  return false;
}

}  // namespace

bool isConfinedFileName(const std::string& p_name) {
  if (p_name.empty()) return false;
  std::string name = p_name;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name[0] == '/' || name[0] == '%' || (name.size() > 1 && name[1] == ':')) return false;
  const std::vector<std::string> parts = nameParts(name);
  if (parts.empty()) return false;
  for (const std::string& part : parts)
    if (part == "..") return false;
  return true;
}

bool findFileInFolder(const std::string& p_folder, const std::string& p_name, std::string& r_name) {
  if (!isConfinedFileName(p_name)) return false;
  const std::vector<std::string> parts = nameParts(p_name);
  std::string folder = p_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string found;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string part = parts[i];
    if (!exists(folder + found + part, !last) && !matchIgnoringCase(folder + found, part, !last, part)) return false;
    found += part;
    if (!last) found += '/';
  }
  r_name = found;
  return true;
}

bool readMaterialFile(const std::string& p_path, std::string& r_text, bool* r_tooLarge) {
  if (r_tooLarge) *r_tooLarge = false;
  r_text.clear();
  // A path may begin with a folder macro (a library asset's file), as the file streams allow,
  // or be a data name ("data/mat/Copper.qxmat", a preset of the Materials window), which the
  // file layer serves from the data folder whatever the working folder is.
  std::string path = p_path;
  pathExpandMacros(path);
  path = dataFilePath(path.c_str());
  // Opened without blocking and then looked at: a named pipe or a device with a material's
  // name would otherwise hold the read (and the program) until something writes to it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (!S_ISDIR(info.st_mode)) logError("cannot read material file '%s': it is not a regular file", p_path.c_str());
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return false;
  }
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    if (r_text.size() + got > kMaterialFileLimit) {
      std::fclose(file);
      r_text.clear();
      if (r_tooLarge) *r_tooLarge = true;
      return false;
    }
    r_text.append(buffer, got);
  }
  std::fclose(file);
  // Left in, a byte-order mark would hide the first subroutine or library entry.
  dropByteOrderMark(r_text);
  return true;
}

std::string withoutOverlongLines(const std::string& p_text, const char* p_what) {
  std::string out;
  out.reserve(p_text.size());
  size_t at = 0;
  uint32_t line = 1;
  while (at < p_text.size()) {
    // A line ends where the readers end it: at a line feed, a carriage return, or both together.
    size_t end = p_text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = p_text.size();
    if (end - at > kMaterialLineLimit)
      logWarning("%s line %u is longer than %zu bytes; skipped", p_what, line, kMaterialLineLimit);
    else
      out.append(p_text, at, end - at);
    size_t next = end + 1;
    if (end < p_text.size() && p_text[end] == '\r' && next < p_text.size() && p_text[next] == '\n') ++next;
    if (end < p_text.size()) out.append(p_text, end, next - end);
    at = next;
    ++line;
  }
  return out;
}

}  // namespace orvo
