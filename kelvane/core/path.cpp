#include "core/path.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/filenamecomponent.h"
#include "core/filestream.h"

namespace orvo {

namespace {

struct PathMacro {
  std::string name;    // with its percent signs; empty when the entry is free
  std::string folder;
};

constexpr int kMacroCount = 4;

struct PathState {
  std::string resourceFolder;
  PathMacro macros[kMacroCount];
  char currentDirectory[512] = {};
};

PathState& state() {
  static PathState s_state;
  return s_state;
}

// True when p_path equals p_base or continues it with a '/' (segment-wise "inside").
bool startsWithFolder(const std::string& p_path, const std::string& p_base) {
  if (p_base.empty() || p_path.compare(0, p_base.size(), p_base) != 0) return false;
  return p_path.size() == p_base.size() || p_path[p_base.size()] == '/' || p_base.back() == '/';
}

}  // namespace

std::string pathFolder(const char* p_path) {
  if (!p_path) return std::string();
  std::string path = p_path;
  if (!path.empty() && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

std::string pathFileName(const char* p_path) {
  if (!p_path || !p_path[0]) return std::string();
  size_t length = std::strlen(p_path);
  // The last '/' that has a character after it.
  for (size_t i = length - 1; i-- > 0;) {
    if (p_path[i] == '/') return std::string(p_path + i + 1);
  }
  return std::string(p_path);
}

std::string pathExtension(const char* p_path) {
  if (!p_path) return std::string();
  size_t length = std::strlen(p_path);
  for (size_t i = length; i-- > 1;) {
    if (p_path[i] == '.') return std::string(p_path + i);
  }
  return std::string();
}

std::string pathStripExtension(const char* p_path) {
  if (!p_path) return std::string();
  // Only the file name's extension goes: a '.' in a folder name ("take.2/model") is kept, or
  // the names made from the stem (".mtl" files, texture folders) would land outside the folder.
  const char* dot = std::strrchr(p_path, '.');
  const char* slash = std::strrchr(p_path, '/');
  if (!dot || (slash && dot < slash)) return std::string(p_path);
  return std::string(p_path, dot - p_path);
}

bool isAbsolutePath(const char* p_path) {
  if (!p_path || !p_path[0]) return false;
  return p_path[0] == '%' || p_path[0] == '/' || p_path[1] == ':';
}

void toForwardSlashes(std::string& r_path) {
  for (char& c : r_path) {
    if (c == '\\') c = '/';
  }
}

std::string sanitizeFileName(const char* p_name) {
  if (!p_name) return std::string();
  std::string out = p_name;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || std::strchr("<>:\"/\\|?*", c)) c = '_';
  }
  return out;
}

std::string fileNamePart(const std::string& p_name, size_t p_maxBytes) {
  std::string out = sanitizeFileName(p_name.c_str());
  if (out.size() <= p_maxBytes) return out;
  // Two long names alike at their start must not come to one file: the cut name ends in a hash
  // of the whole name ("-" and 8 hex digits), the same on every run.
  uint32_t hash = 2166136261u;
  for (unsigned char c : p_name) hash = (hash ^ c) * 16777619u;
  char tail[16];
  std::snprintf(tail, sizeof(tail), "-%08x", hash);
  size_t cut = p_maxBytes > 9 ? p_maxBytes - 9 : 0;
  // Back over continuation bytes to the start of the character that does not fit.
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0u) == 0x80u) --cut;
  out.resize(cut);
  return out + (p_maxBytes > 9 ? tail : "");
}

std::string fileNameComponent(const std::string& p_name, const char* p_fallback, size_t p_maxBytes) {
  std::string out = fileNamePart(p_name, p_maxBytes);
  if (out.empty() || out == "." || out == "..") return p_fallback ? p_fallback : "";
  // A leading dot would hide the file from folder listings; one "_" in front keeps it readable.
  if (out[0] == '.') out.insert(out.begin(), '_');
  return out;
}

std::string pathMakeAbsolute(const char* p_path, const char* p_base) {
  std::string path = p_path ? p_path : "";
  if (isAbsolutePath(path.c_str())) return path;
  std::string base = p_base ? p_base : state().resourceFolder;
  // A base of only slashes is the root folder: paths hang off "/" rather than staying relative.
  const bool rootBase = !base.empty() && base.find_first_not_of('/') == std::string::npos;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty() && !rootBase) return path;
  while (path.compare(0, 3, "../") == 0) {
    path.erase(0, 3);
    size_t slash = base.rfind('/');
    if (slash != std::string::npos) base.erase(slash);
  }
  if (!path.empty() && startsWithFolder(path, base)) return path;
  return base + "/" + path;
}

std::string pathMakeRelative(const char* p_path, const char* p_base) {
  std::string path = p_path ? p_path : "";
  std::string base = p_base ? p_base : state().resourceFolder;
  if (base.empty()) return path;
  if (base.back() != '/') base.push_back('/');
  size_t common = 0;
  while (common < path.size() && common < base.size() && path[common] == base[common]) ++common;
  // Back to the last '/' of the common text, so that only whole segments count as shared.
  size_t slash = path.rfind('/', common == 0 ? std::string::npos : common - 1);
  if (common == 0 || slash == std::string::npos) return path;
  common = slash + 1;
  std::string out;
  for (size_t i = common; i < base.size(); ++i) {
    if (base[i] == '/') out += "../";
  }
  out += path.substr(common);
  return out;
}

const std::string& getResourceFolder() { return state().resourceFolder; }

bool setResourceFolder(const char* p_folder) {
  if (!p_folder) return false;
  state().resourceFolder = p_folder;
  return true;
}

bool registerPathMacro(const char* p_name, const char* p_folder) {
  if (!p_name || !p_name[0]) return false;
  for (PathMacro& macro : state().macros) {
    if (macro.name.empty()) {
      macro.name = std::string("%") + p_name + "%";
      macro.folder = p_folder ? p_folder : "";
      return true;
    }
  }
  return false;
}

bool setPathMacro(const char* p_name, const char* p_folder) {
  if (!p_name) return false;
  std::string name = std::string("%") + p_name + "%";
  for (PathMacro& macro : state().macros) {
    if (macro.name.empty()) break;
    if (macro.name == name) {
      macro.folder = p_folder ? p_folder : "";
      return true;
    }
  }
  return false;
}

void clearPathMacros() {
  for (PathMacro& macro : state().macros) macro = PathMacro();
}

void pathExpandMacros(std::string& r_path) {
  for (const PathMacro& macro : state().macros) {
    if (macro.name.empty()) break;
    size_t at = r_path.find(macro.name);
    if (at != std::string::npos) r_path.replace(at, macro.name.size(), macro.folder);
  }
}

const char* getCurrentDirectory() {
  char* buffer = state().currentDirectory;
  if (!::getcwd(buffer, sizeof(state().currentDirectory))) buffer[0] = '\0';
  for (char* c = buffer; *c; ++c) {
    if (*c == '\\') *c = '/';
  }
  return buffer;
}

bool setCurrentDirectory(const char* p_path) {
  if (!p_path) return false;
  return ::chdir(p_path) == 0;
}

bool isFileReadable(const char* p_path) {
  FileStream file(p_path, FILE_MODE_READ);
  return file.isOpen();
}

}  // namespace orvo
