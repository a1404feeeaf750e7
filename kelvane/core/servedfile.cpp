#include "core/servedfile.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/filestream.h"

namespace orvo {

namespace {

std::string& rootText() {
  static std::string s_root;
  return s_root;
}

int hexValue(char p_c) {
  if (p_c >= '0' && p_c <= '9') return p_c - '0';
  if (p_c >= 'a' && p_c <= 'f') return p_c - 'a' + 10;
  if (p_c >= 'A' && p_c <= 'F') return p_c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes; false for a broken escape.
bool percentDecode(const char* p_text, std::string& r_decoded) {
  r_decoded.clear();
  for (const char* c = p_text; *c; ++c) {
    if (*c != '%') {
      r_decoded.push_back(*c);
      continue;
    }
    int high = hexValue(c[1]);
    int low = high < 0 ? -1 : hexValue(c[2]);
    if (low < 0) return false;
    r_decoded.push_back(static_cast<char>(high * 16 + low));
    c += 2;
  }
  return true;
}

// Resolves the "." and ".." segments of a decoded path that begins with "/" (the dot-segment
// removal of RFC 3986), keeping every other segment as it is; false when a ".." would climb
// above the root.
bool removeDotSegments(const std::string& p_path, std::string& r_resolved) {
  std::vector<std::string> segments;
  bool trailingSlash = false;
  size_t start = 1;
  while (start <= p_path.size()) {
    size_t slash = p_path.find('/', start);
    if (slash == std::string::npos) slash = p_path.size();
    const std::string segment = p_path.substr(start, slash - start);
    const bool last = slash == p_path.size();
    if (segment == ".") {
      trailingSlash = last;
    } else if (segment == "..") {
      if (segments.empty()) return false;
      segments.pop_back();
      trailingSlash = last;
    } else {
      segments.push_back(segment);
      trailingSlash = false;
    }
    start = slash + 1;
  }
  r_resolved.clear();
  for (const std::string& segment : segments) r_resolved += "/" + segment;
  if (trailingSlash || r_resolved.empty()) r_resolved += "/";
  return true;
}

// The real path (links resolved), or empty when it does not exist.
std::string realPath(const std::string& p_path) {
  char* resolved = ::realpath(p_path.c_str(), nullptr);
  if (!resolved) return std::string();
  std::string out = resolved;
  std::free(resolved);
  return out;
}

}  // namespace

void setServedRootFolder(const char* p_folder) { rootText() = p_folder ? p_folder : ""; }

const std::string& servedRootFolder() { return rootText(); }

bool openServedFile(const char* p_requestPath, FileStream& r_file) {
  r_file.close();
  if (!p_requestPath) return false;

  std::string decoded, path;
  if (!percentDecode(p_requestPath, decoded)) return false;
  if (decoded.size() != std::strlen(decoded.c_str())) return false;  // a decoded NUL
  if (decoded.empty() || decoded[0] != '/' || decoded.find('\\') != std::string::npos) return false;
  // Dot segments are resolved in the text, before any link is followed, so that "sub/../x"
  // names the root's "x" whatever "sub" links to; one that climbs past the root is refused.
  if (!removeDotSegments(decoded, path)) return false;

  std::string root = rootText();
  if (root.empty()) return false;
  std::string realRoot = realPath(root);
  std::string realFile = realPath(root + "/" + path);
  if (realRoot.empty() || realFile.empty()) return false;
  if (realRoot != "/") realRoot += "/";
  if (realFile.compare(0, realRoot.size(), realRoot) != 0) return false;  // a link out of the root
  // Regular files only: a folder has no contents to send, and opening a pipe or a device
  // would block the server's thread or never end (the open refuses them as well).
  struct stat info {};
  if (::stat(realFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return r_file.open(realFile.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
}

bool readServedFile(const char* p_requestPath, uint64_t& r_size, void** r_contents) {
  r_size = 0;
  if (r_contents) *r_contents = nullptr;
  FileStream file;
  if (!openServedFile(p_requestPath, file)) return false;
  int64_t size = file.size();
  if (r_contents) {
    void* block = std::malloc(size_t(size > 0 ? size : 1));
    if (!block) return false;
    if (file.read(block, size) != size) {
      std::free(block);
      return false;
    }
    *r_contents = block;
  }
  r_size = uint64_t(size);
  return true;
}

}  // namespace orvo
