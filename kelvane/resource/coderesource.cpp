// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/coderesource.h"

#include <cstring>
#include <set>

#include "core/autobuffer.h"
#include "core/filestream.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"

namespace orvo {

namespace {

// Paths whose loading is under way: an include of one of them closes a circle.
std::set<std::string>& pathsBeingLoaded() {
  // Allocated once and never deleted, so it stays usable while other statics are being destroyed.
  static std::set<std::string>* s_paths = new std::set<std::string>;
  return *s_paths;
}

bool isLineBreak(char p_c) { return p_c == '\n' || p_c == '\r'; }
bool isBlank(char p_c) { return p_c == ' ' || p_c == '\t'; }

// True when only blanks stand between the start of the line and p_position.
bool startsItsLine(const std::string& p_text, size_t p_position) {
  // Walks backwards from the character before p_position; reaching the start of the text counts as
  // a line start.
  for (size_t i = p_position; i > 0; --i) {
    char c = p_text[i - 1];
    if (isLineBreak(c)) return true;
    if (!isBlank(c)) return false;
  }
  return true;
}

// Replaces every include directive of r_text; p_folder is the including file's folder.
void expandIncludes(std::string& r_text, const std::string& p_folder) {
  static const char kDirective[] = "#include";
  const size_t directiveLength = sizeof(kDirective) - 1;
  size_t position = 0;
  while ((position = r_text.find(kDirective, position)) != std::string::npos) {
    if (!startsItsLine(r_text, position)) {
      // Moves past this match, or find() would return it forever. A directive behind other text,
      // such as a line comment, stays as it is.
      position += 1;
      continue;
    }
    size_t end = position + directiveLength;
    std::string name;
    // Stops at the line break, which remains in the text and keeps the next line separate.
    // Everything before it goes into the name, so any text after the closing quote becomes part of
    // the name too.
    for (; end < r_text.size() && !isLineBreak(r_text[end]); ++end) {
      char c = r_text[end];
      if (!isBlank(c) && c != '"' && c != '<' && c != '>') name += c;
    }
    // Erased before the lookup, so a failed include leaves an empty line and the search moves on.
    r_text.erase(position, end - position);
    SmartReference<CodeResource> included = getCodeResource((p_folder + name).c_str(), false);
    if (!included) included = getCodeResource(name.c_str(), false);
    if (!included) {
      logError("cannot open #include file '%s'", name.c_str());
      continue;
    }
    // The position stays put, so the search resumes inside the inserted text. That text's own
    // includes were already expanded when it was loaded.
    r_text.insert(position, included->text());
  }
}

// The include name of a line that is an include directive ("#include" after blanks only);
// false for any other line.
bool includeName(const std::string& p_line, std::string& r_name) {
  static const char kDirective[] = "#include";
  size_t start = 0;
  while (start < p_line.size() && isBlank(p_line[start])) ++start;
  if (p_line.compare(start, sizeof(kDirective) - 1, kDirective) != 0) return false;
  r_name.clear();
  for (size_t i = start + sizeof(kDirective) - 1; i < p_line.size(); ++i) {
    const char c = p_line[i];
    // Lines are split at '\n' only, so a '\r' from a Windows line end has to be dropped here to
    // keep it out of the name.
    if (!isBlank(c) && c != '"' && c != '<' && c != '>' && !isLineBreak(c)) r_name += c;
  }
  return true;
}

bool readWholeFile(const std::string& p_path, std::string& r_text) {
  FileStream file;
  if (!file.open(p_path.c_str(), FILE_MODE_READ)) return false;
  const int64_t size = file.size();
  AutoBuffer<2048, char> buffer;
  // The extra byte holds the terminator; the size limit keeps the addition from wrapping to 0 in
  // 32 bits.
  if (size < 0 || size >= int64_t(UINT32_MAX) || !buffer.resize(uint32_t(size) + 1, false)) return false;
  const int64_t got = file.read(buffer.data(), size);
  buffer.data()[got > 0 ? got : 0] = 0;
  // The text ends at the first zero byte, even when more bytes were read.
  r_text.assign(buffer.data(), std::strlen(buffer.data()));
  return true;
}

}  // namespace

bool readCodeWithLineMarks(const char* p_path, std::string& r_text) {
  r_text.clear();
  if (!p_path || !*p_path) return false;
  const std::string path = p_path;
  std::string raw;
  if (!readWholeFile(path, raw)) return false;
  // These characters would break the quoted name in a "#line" mark, so the text is expanded
  // without marks, as reload() does it.
  if (path.find_first_of("\"\\\n\r") != std::string::npos) {
    r_text = raw;
    std::set<std::string>& loading = pathsBeingLoaded();
    // True only for the call that added the path. A nested load of the same path must not erase
    // the entry while the outer one still relies on it.
    const bool outermost = loading.insert(path).second;
    expandIncludes(r_text, pathFolder(p_path));
    if (outermost) loading.erase(path);
    return true;
  }
  const std::string folder = pathFolder(p_path);
  const std::string quoted = " \"" + path + "\"\n";
  std::set<std::string>& loading = pathsBeingLoaded();
  const bool outermost = loading.insert(path).second;
  r_text = "#line 1" + quoted;
  size_t begin = 0;
  uint32_t line = 1;
  std::string name;
  while (begin < raw.size()) {
    size_t end = raw.find('\n', begin);
    const bool last = end == std::string::npos;
    if (last) end = raw.size();
    const std::string text = raw.substr(begin, end - begin);
    if (includeName(text, name)) {
      SmartReference<CodeResource> included = getCodeResource((folder + name).c_str(), false);
      if (!included) included = getCodeResource(name.c_str(), false);
      if (included)
        r_text += included->text() + "\n#line " + std::to_string(line + 1) + quoted;
      else
        logError("cannot open #include file '%s'", name.c_str()), r_text += "\n";
    } else {
      r_text += text;
      if (!last) r_text += '\n';
    }
    // On a last line without a line break, end is raw.size(), so begin passes it and the loop
    // ends.
    begin = end + 1;
    ++line;
  }
  if (outermost) loading.erase(path);
  return true;
}

CodeResource::CodeResource(const char* p_path, bool p_report) : m_report(p_report ? 1 : 0), m_path(p_path ? p_path : "") {}

bool CodeResource::reload() {
  FileStream file;
  if (!file.open(m_path.c_str(), FILE_MODE_READ)) {
    // m_report silences only a failed open, which is expected while include folders are probed; an
    // unusable size is logged regardless.
    if (m_report) logError("cannot open code %s", m_path.c_str());
    return false;
  }
  logDebug("opening code %s", m_path.c_str());
  const int64_t size = file.size();
  AutoBuffer<2048, char> buffer;
  if (size < 0 || size >= int64_t(UINT32_MAX) || !buffer.resize(uint32_t(size) + 1, false)) {
    logError("cannot open code %s", m_path.c_str());
    return false;
  }
  const int64_t got = file.read(buffer.data(), size);
  buffer.data()[got > 0 ? got : 0] = 0;
  m_text.assign(buffer.data(), std::strlen(buffer.data()));

  std::set<std::string>& loading = pathsBeingLoaded();
  // Marked before the includes are expanded: if a includes b and b includes a, the inner request
  // for a finds it here, gets null and is logged as an include that cannot be opened.
  const bool outermost = loading.insert(m_path).second;
  expandIncludes(m_text, pathFolder(m_path.c_str()));
  if (outermost) loading.erase(m_path);
  return true;
}

SmartReference<CodeResource> getCodeResource(const char* p_path, bool p_report) {
  if (!p_path || !*p_path) return nullptr;
  if (Resource* cached = findResource(p_path)) {
    if (cached->typeCode() == RESOURCE_CODE) return SmartReference<CodeResource>(static_cast<CodeResource*>(cached));
    // The path is cached as another resource type; it is neither cast nor loaded a second time.
    return nullptr;
  }
  // A file that is still loading (an include circle) cannot be opened as an include.
  if (pathsBeingLoaded().count(p_path)) return nullptr;
  SmartReference<CodeResource> code = new CodeResource(p_path, p_report);
  if (!code->reload()) return nullptr;
  // Registered only after a successful reload, so a failed load leaves nothing in the cache and a
  // later request reads the file again.
  registerResource(code.get(), p_path);
  return code;
}

}  // namespace orvo
