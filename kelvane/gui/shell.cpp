#include "gui/shell.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "core/headlessmode.h"
#include "core/log.h"
#include "core/path.h"
#include "core/text.h"
#include "gui/desktop.h"

namespace orvo {

namespace {

bool refuse(const char* p_path, const char* p_why) {
  logWarning("WARNING: cannot open '%s' with the shell: %s", p_path, p_why);
  return false;
}

uint32_t g_errorBeeps = 0;

std::deque<int>& answers() {
  static std::deque<int> s_answers;
  return s_answers;
}

}  // namespace

void queueMessageBoxAnswer(int p_answer) { answers().push_back(p_answer); }

void clearMessageBoxAnswers() { answers().clear(); }

bool messageBoxAnswerQueued() { return !answers().empty(); }

namespace {

// The path as the shell gets it (absolute, macros expanded), or null after logging why not.
Desktop* shellTarget(const char* p_path, std::string& r_full) {
  if (!p_path || !*p_path) {
    refuse("", "no path");
    return nullptr;
  }
  // Stored paths are relative to the resource folder and may hold macros.
  r_full = pathMakeAbsolute(p_path);
  pathExpandMacros(r_full);
  const char* path = r_full.c_str();
  const char* slash = std::strrchr(path, '/');
  const char* fileName = slash ? slash + 1 : path;
  // A leading '-' would read as an option to the program that opens it.
  if (path[0] == '-' || fileName[0] == '-') {
    refuse(path, "the name starts with '-'");
    return nullptr;
  }
  struct stat info;
  if (stat(path, &info) != 0) {
    refuse(path, "no such file or folder");
    return nullptr;
  }
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    refuse(path, "not a file or folder");
    return nullptr;
  }
  Desktop* desktop = getDesktop();
  if (!desktop) {
    refuse(path, "no desktop");
    return nullptr;
  }
  return desktop;
}

}  // namespace

bool openWithShell(const char* p_path) {
  std::string full;
  Desktop* desktop = shellTarget(p_path, full);
  if (!desktop) return false;
  desktop->openWithShell(full);
  return true;
}

bool shellCanOpen(const char* p_path) {
  std::string full;
  Desktop* desktop = shellTarget(p_path, full);
  return desktop && desktop->hasShellApplication(full);
}

bool openURL(const char* p_text) {
  const char* text = p_text ? p_text : "";
  if (std::strncmp(text, "https://", 8) == 0 || std::strncmp(text, "http://", 7) == 0) return openWebPage(text);
  if (text[0] == '/') return openWithShell(text);
  return refuse(text, "neither a web address nor an absolute path");
}

bool showOpenFileDialog(const FileTypeSet& p_types, bool p_multiple, std::vector<std::string>& r_paths) {
  r_paths.clear();
  Desktop* desktop = getDesktop();
  if (!desktop) return false;
  if (!desktop->showOpenFileDialog(p_types, p_multiple, r_paths)) {
    r_paths.clear();
    return false;
  }
  return !r_paths.empty();
}

bool showSaveFileDialog(std::string& r_path, const FileTypeSet& p_types, const char* p_fileName,
                        const char* p_startFolder) {
  Desktop* desktop = getDesktop();
  std::string path;
  if (!desktop || !desktop->showSaveFileDialog(p_types, p_fileName, p_startFolder, path) || path.empty()) return false;
  r_path = path;
  return true;
}

bool showFolderDialog(std::string& r_folder, const char* p_title, const char* p_startFolder) {
  Desktop* desktop = getDesktop();
  std::string folder;
  if (!desktop || !desktop->showFolderDialog(p_title, p_startFolder, folder) || folder.empty()) return false;
  r_folder = folder;
  return true;
}

bool openWebPage(const char* p_address) {
  const char* address = p_address ? p_address : "";
  if (std::strncmp(address, "https://", 8) != 0 && std::strncmp(address, "http://", 7) != 0)
    return refuse(address, "not a web address");
  if (isHeadlessMode()) return refuse(address, "headless run");
  Desktop* desktop = getDesktop();
  if (!desktop) return refuse(address, "no desktop");
  desktop->openWithShell(address);
  return true;
}

namespace {

// The desktop's box does not wrap (zenity is told --no-wrap) and grows with its text: a line
// of a few thousand characters or a few thousand lines make it wider or taller than any
// screen, with its buttons out of reach.
constexpr size_t kBoxLineChars = 100;
constexpr size_t kBoxLines = 30;

// Byte length of the character led by p_lead in well-formed UTF-8.
size_t charBytes(unsigned char p_lead) { return p_lead < 0x80 ? 1 : p_lead < 0xE0 ? 2 : p_lead < 0xF0 ? 3 : 4; }

// The byte offset after p_count characters of p_line from p_at, or the line's end.
size_t advanceChars(const std::string& p_line, size_t p_at, size_t p_count) {
  while (p_count-- > 0 && p_at < p_line.size()) p_at += charBytes(static_cast<unsigned char>(p_line[p_at]));
  return std::min(p_at, p_line.size());
}

}  // namespace

std::string messageBoxShownText(const char* p_text, bool p_caption) {
  const std::string text = wellFormedUtf8(p_text ? p_text : "");
  std::vector<std::string> lines;
  size_t more = 0;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (p_caption) {
      const size_t cut = advanceChars(line, 0, kBoxLineChars);
      lines.push_back(cut < line.size() ? line.substr(0, cut) + "..." : line);
      break;
    }
    // A long line goes on in further lines, broken after its last blank that fits.
    size_t at = 0;
    do {
      size_t cut = advanceChars(line, at, kBoxLineChars);
      size_t next = cut;
      if (cut < line.size()) {
        size_t blank = cut;
        while (blank > at && line[blank] != ' ') --blank;
        if (blank > at) cut = blank, next = blank + 1;
      }
      if (lines.size() < kBoxLines)
        lines.push_back(line.substr(at, cut - at));
      else
        ++more;
      at = next;
    } while (at < line.size());
  }
  if (more > 0) {
    lines.back() = "... (" + std::to_string(more + 1) + " more lines: the whole message is in the log)";
  }
  std::string shown;
  for (size_t i = 0; i < lines.size(); ++i) shown += (i ? "\n" : "") + lines[i];
  return shown;
}

int messageBox(int p_buttons, const char* p_text, const char* p_caption) {
  const char* text = p_text ? p_text : "";
  const char* caption = p_caption ? p_caption : "";
  Desktop* desktop = getDesktop();
  if (!answers().empty()) {
    const int answer = answers().front();
    answers().pop_front();
    logInfo("%s: %s (answered %d)", caption, text, answer);
    return answer;
  }
  if (isHeadlessMode() || !desktop) {
    // Nobody to ask: the message is kept in the log as a warning (the user did not see it) and
    // the affirmative answer taken.
    logWarning("%s: %s", caption, text);
    return 1;
  }
  const std::string shownText = messageBoxShownText(text, false);
  const std::string shownCaption = messageBoxShownText(caption, true);
  if (shownText != text || shownCaption != caption) logInfo("%s: %s", caption, text);
  return desktop->messageBox(p_buttons, shownText.c_str(), shownCaption.c_str());
}

void errorBeep() {
  ++g_errorBeeps;
  Desktop* desktop = getDesktop();
  if (desktop && !isHeadlessMode()) desktop->errorBeep();
}

uint32_t takeErrorBeepCount() {
  const uint32_t n = g_errorBeeps;
  g_errorBeeps = 0;
  return n;
}

}  // namespace orvo
