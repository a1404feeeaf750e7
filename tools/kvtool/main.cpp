// kvtool entry point: dispatches to the area handlers that registered themselves.
#include "kvtool.h"
#include "kvtool_input.h"
#include "kvtool_runserver.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#ifndef KVTOOL_READERS
#include "bake/bakersceneobject.h"
#include "effects/effectclasses.h"
#include "paint/effectpaint.h"
#include "layerui/layerpanelbuilders.h"
#include "layerui/smartassetpreview.h"
#include "layers/paintersceneobject.h"
#endif
#include "import/externalmodelimport.h"
#include "buildinfo.h"
#include "core/datafolder.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/safefilewriter.h"

namespace kvtool {

namespace {
std::vector<Area>& areas() {
  static std::vector<Area> s_areas;
  return s_areas;
}

const Area* findArea(const char* p_name) {
  for (const Area& area : areas())
    if (std::strcmp(area.name, p_name) == 0) return &area;
  return nullptr;
}

bool isHelpWord(const char* p_text) {
  return std::strcmp(p_text, "--help") == 0 || std::strcmp(p_text, "-h") == 0 || std::strcmp(p_text, "help") == 0;
}

// Splits one usage line at the " | " that separate verbs, outside brackets and parentheses.
std::vector<std::string> splitAlternatives(const std::string& p_line) {
  std::vector<std::string> parts(1);
  int depth = 0;
  for (size_t i = 0; i < p_line.size(); ++i) {
    const char c = p_line[i];
    if (c == '[' || c == '(' || c == '{') ++depth;
    if ((c == ']' || c == ')' || c == '}') && depth > 0) --depth;
    if (depth == 0 && p_line.compare(i, 3, " | ") == 0) {
      parts.emplace_back();
      i += 2;
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

// Prints p_text, wrapped at blanks to lines of at most 100 characters; continuation lines are
// indented by p_indent blanks.
void printWrapped(FILE* p_out, const std::string& p_text, size_t p_indent) {
  constexpr size_t kWidth = 100;
  std::string line;
  size_t at = 0;
  while (at < p_text.size()) {
    size_t end = p_text.find(' ', at + 1);
    if (end == std::string::npos) end = p_text.size();
    const std::string word = p_text.substr(at, end - at);
    if (!line.empty() && line.size() + word.size() > kWidth && line.find_first_not_of(' ') != std::string::npos) {
      std::fprintf(p_out, "%s\n", line.c_str());
      line.assign(p_indent, ' ');
      line += word.substr(word.find_first_not_of(' ') == std::string::npos ? word.size() : word.find_first_not_of(' '));
    } else {
      line += word;
    }
    at = end;
  }
  if (line.find_first_not_of(' ') != std::string::npos) std::fprintf(p_out, "%s\n", line.c_str());
}

// An area's verbs, one per line, each as "kvtool AREA VERB ...": the areas' usage texts
// mix "kvtool AREA ...", "AREA ..." and "VERB | VERB" forms, continuation lines and notes.
// Indented lines continue the verb above, unless they are a note in parentheses.
void printAreaVerbs(FILE* p_out, const Area& p_area) {
  const std::string name = p_area.name;
  struct Entry {
    bool verb;
    std::string text;
  };
  std::vector<Entry> entries;
  const std::string usage = p_area.usage;
  size_t at = 0;
  while (at <= usage.size()) {
    size_t end = usage.find('\n', at);
    if (end == std::string::npos) end = usage.size();
    const std::string raw = usage.substr(at, end - at);
    at = end + 1;
    const size_t first = raw.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    std::string line = raw.substr(first);
    if (line.compare(0, 7, "kvtool ") == 0) line.erase(0, 7);
    if (line == name || line.compare(0, name.size() + 1, name + " ") == 0)
      entries.push_back({true, line});
    else if (first > 0 && line[0] != '(' && !entries.empty() && entries.back().verb)
      entries.back().text += " " + line;
    else
      entries.push_back({false, line});
  }
  for (const Entry& entry : entries) {
    if (!entry.verb) {
      printWrapped(p_out, "    " + entry.text, 6);
      continue;
    }
    const std::vector<std::string> verbs = splitAlternatives(entry.text);
    for (size_t i = 0; i < verbs.size(); ++i) {
      std::string verb = verbs[i];
      while (!verb.empty() && verb.back() == ' ') verb.pop_back();
      if (verb.empty()) continue;
      // An alternative that names its area already ("render settings read IN") is a whole form.
      const bool whole = i == 0 || verb.compare(0, name.size() + 1, name + " ") == 0;
      printWrapped(p_out, "kvtool " + (whole ? verb : name + " " + verb), 6);
    }
  }
}

// The program's own files are named "data/..." and the file layer finds them in the data
// folder. A path on the command line is the user's and names a file in the working folder:
// "data/..." is passed on as "./data/...", which the file layer takes as given. Only where the
// working folder's "data" is the data folder itself (a checkout's root) does it stay as it is,
// so that names kvtool stores or prints keep their form.
std::string userPathArgument(const std::string& p_arg) {
  if (!orvo::isDataFileName(p_arg.c_str())) return p_arg;
  struct stat own, program;
  const std::string& data = orvo::dataFolder();
  if (::stat("data", &own) == 0 && !data.empty() && ::stat(data.c_str(), &program) == 0 &&
      program.st_dev == own.st_dev && program.st_ino == own.st_ino)
    return p_arg;
  return "./" + p_arg;
}

void printUsage(FILE* p_out) {
  std::fprintf(p_out,
               "usage: kvtool [-v] <area> <verb> [args...]\n"
               "       kvtool <area> --help      the verbs of one area\n"
               "       kvtool help | -h | --help this text\n"
               "       kvtool version\n"
               "Results go to standard output, errors to standard error; the exit code is 0 on success\n"
               "and 1 on failure. Log lines below warnings are shown with -v (or KV_LOG=debug|info).\n\n"
               "areas:\n");
  std::string names;
  for (const Area& area : areas()) names += std::string(names.empty() ? "  " : " ") + area.name;
  printWrapped(p_out, names, 2);
  std::fprintf(p_out, "\nverbs:\n");
  for (const Area& area : areas()) printAreaVerbs(p_out, area);
}
}  // namespace

bool registerArea(const Area& p_area) {
  areas().push_back(p_area);
  return true;
}

bool writeOutput(const std::string& p_path, const void* p_data, size_t p_size) {
  return orvo::writeFileSafely(p_path.c_str(), p_data, int64_t(p_size));
}

namespace {
// How many failures fail printed: a failure reported while errors are held drops them.
size_t& failCount() {
  static size_t s_count = 0;
  return s_count;
}
}  // namespace

int fail(const std::string& p_message) {
  printErrorLine("kvtool: " + p_message);
  ++failCount();
  return 1;
}

bool parseInt(const std::string& p_text, long long& r_value) {
  if (p_text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p_text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  r_value = v;
  return true;
}

bool parseSize(const std::string& p_text, uint32_t p_max, uint32_t& r_width, uint32_t& r_height) {
  const size_t x = p_text.find('x');
  long long w = 0, h = 0;
  if (x == std::string::npos || !parseInt(p_text.substr(0, x), w) || !parseInt(p_text.substr(x + 1), h)) return false;
  if (w < 1 || h < 1 || w > (long long)p_max || h > (long long)p_max) return false;
  r_width = uint32_t(w);
  r_height = uint32_t(h);
  return true;
}

bool parseDouble(const std::string& p_text, double& r_value) {
  if (p_text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(p_text.c_str(), &end);
  if (errno == ERANGE || *end != '\0') return false;
  r_value = v;
  return true;
}

bool option(const Args& p_args, const std::string& p_name, std::string& r_value) {
  for (size_t i = 0; i + 1 < p_args.size(); ++i) {
    if (p_args[i] == p_name) {
      r_value = p_args[i + 1];
      return true;
    }
  }
  return false;
}

bool checkInputFile(const std::string& p_path, std::string& r_error) {
  struct stat st;
  if (::stat(p_path.c_str(), &st) != 0) {
    r_error = p_path + (errno == ENOENT ? ": no such file" : std::string(": cannot be read (") + std::strerror(errno) + ")");
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    r_error = p_path + " is a folder";
    return false;
  }
  // A pipe would block the open (and a device never end): only regular files are read.
  if (!S_ISREG(st.st_mode)) {
    r_error = p_path + " is not a regular file";
    return false;
  }
  if (::access(p_path.c_str(), R_OK) != 0) {
    r_error = p_path + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

bool readInputText(const std::string& p_path, std::string& r_text) {
  r_text.clear();
  std::string error;
  if (!checkInputFile(p_path, error)) return false;
  std::ifstream in(p_path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();  // a read error sets the stream's failbit instead of throwing
  if (in.bad()) return false;
  r_text = text.str();
  return true;
}

std::string printable(const std::string& p_text, size_t p_limit) {
  std::string out;
  for (size_t i = 0; i < p_text.size(); ++i) {
    if (i == p_limit) {
      out += "...";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(p_text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof(code), "\\x%02X", unsigned(c));
      out += code;
    }
  }
  return out;
}

HeldLogErrors::HeldLogErrors() : m_holding(orvo::logConsoleLevel() > orvo::LOG_DEBUG), m_failures(failCount()) {
  if (m_holding) orvo::holdLogConsoleErrors();
}

std::vector<std::string> HeldLogErrors::release() {
  if (!m_holding) return {};
  m_holding = false;
  return orvo::releaseLogConsoleErrors();
}

std::string joinedReason(const std::vector<std::string>& p_lines, bool (*p_skip)(const std::string&)) {
  std::string reason;
  for (std::string line : p_lines) {
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (p_skip && p_skip(line)) continue;
    reason += (reason.empty() ? "" : "; ") + line;
  }
  return reason;
}

std::string HeldLogErrors::releaseAsReason() { return joinedReason(release()); }

HeldLogErrors::~HeldLogErrors() {
  if (!m_holding) return;
  const std::vector<std::string> held = orvo::releaseLogConsoleErrors();
  if (m_reported || failCount() != m_failures || held.empty()) return;
  std::fflush(stdout);
  for (const std::string& text : held) std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace kvtool

namespace {

// One kvtool run: everything main does for a command line.
int runCommandLine(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
#ifndef KVTOOL_READERS
  // The object kinds of the libraries above the scene, for scene files and scripts.
  orvo::registerBakeObjectKinds();
  orvo::registerLayerObjectKinds();
  orvo::registerEffectClasses();
  orvo::registerLayerPanelBuilders();
  orvo::installSmartPreviewScene();
  orvo::registerPaintEffect();
#endif
  // External model objects load their files through the model importer.
  orvo::registerExternalModelLoader();
  // A file-size limit makes a write fail (and a save report it) instead of killing the tool.
  orvo::ignoreFileSizeSignal();
  // The log is for people: it goes to standard error, so standard output carries only results,
  // and shows warnings and errors unless -v or KV_LOG asks for more.
  kvtool::logToStandardError();
  orvo::setLogConsoleLevel(orvo::logLevelFromText(std::getenv("KV_LOG"), orvo::LOG_WARNING));
  int first = 1;
  if (argc > 1 && (std::strcmp(argv[1], "-v") == 0 || std::strcmp(argv[1], "--verbose") == 0)) {
    orvo::setLogConsoleLevel(orvo::LOG_DEBUG);
    first = 2;
  }
  if (argc <= first || kvtool::isHelpWord(argv[first])) {
    if (argc > first + 1) {
      // kvtool help AREA
      const kvtool::Area* area = kvtool::findArea(argv[first + 1]);
      if (!area) return kvtool::fail(std::string("unknown area '") + argv[first + 1] + "' (kvtool help lists them)");
      kvtool::printAreaVerbs(stdout, *area);
      return 0;
    }
    kvtool::printUsage(stdout);
    return 0;
  }
  if (std::strcmp(argv[first], "version") == 0 || std::strcmp(argv[first], "--version") == 0) {
    std::printf("kvtool %s (%s, %s, %s)\n", KV_VERSION_STRING, KV_GIT_COMMIT, KV_BUILD_TYPE, KV_COMPILER);
    return 0;
  }
  const kvtool::Area* area = kvtool::findArea(argv[first]);
  if (!area) return kvtool::fail(std::string("unknown area '") + argv[first] + "' (kvtool help lists them)");
  if (argc == first + 2 && (std::strcmp(argv[first + 1], "--help") == 0 || std::strcmp(argv[first + 1], "-h") == 0)) {
    kvtool::printAreaVerbs(stdout, *area);
    return 0;
  }
  // Found once, before any verb opens a data file.
  orvo::dataFolder();
  kvtool::Args args;
  for (int i = first + 1; i < argc; ++i) args.push_back(kvtool::userPathArgument(argv[i]));
  return area->run(args);
}

// A run whose results did not reach standard output (a full disk, a closed pipe) failed, whatever
// its verb made of it: the caller reads the results from there.
int runAndFlush(int argc, char** argv) {
  const int code = runCommandLine(argc, argv);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
  std::fprintf(stderr, "kvtool: cannot write the results to standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // kvtool --serve FD: the command lines arriving on the socket FD, each run in a child forked
  // before anything of main's has run (kvtool_runserver.h).
  if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) {
    long long fd = -1;
    if (!kvtool::parseInt(argv[2], fd) || fd < 0 || fd > 1 << 20) {
      std::fprintf(stderr, "kvtool: --serve takes a descriptor number (got '%s')\n", argv[2]);
      return 1;
    }
    return kvtool::serveRequests(int(fd), runAndFlush);
  }
  return runAndFlush(argc, argv);
}
