#include "app/commandline.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/filetype.h"
#include "core/path.h"
#include "cpr/pixelformat.h"
#include "imagefile/imagefile.h"
#include "import/modelimporter.h"
#include "library/library.h"

namespace orvo {

namespace {

constexpr const char* kProgramWord = "kelvane";

bool isSeparator(char p_c) { return p_c == ' ' || p_c == '\t' || p_c == '"'; }

std::string forwardSlashes(std::string p_path) {
  toForwardSlashes(p_path);
  return p_path;
}

// A whole decimal number; false for anything else.
bool parseCount(const std::string& p_text, int64_t& r_value) {
  // Digits only: strtoll alone would take a leading blank or sign.
  if (p_text.empty() || p_text.find_first_not_of("0123456789") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(p_text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < 0) return false;
  r_value = v;
  return true;
}

}  // namespace

std::vector<std::string> splitCommandLine(const std::string& p_text) {
  // The splitter works in place on a copy: separators outside quotes and every quote become
  // terminators, entries are start positions.
  std::string text = p_text;
  std::vector<size_t> starts;
  bool expectNew = true;
  bool inQuotes = false;
  for (size_t i = 0; i < text.size() && starts.size() + 1 < kMaxArguments; ++i) {
    const char c = text[i];
    if (!isSeparator(c)) {
      if (expectNew) {
        starts.push_back(i);
        expectNew = false;
      }
      continue;
    }
    expectNew = !inQuotes;
    if (!inQuotes || c == '"') text[i] = '\0';
    if (c == '"') inQuotes = !inQuotes;
  }
  // Splitting stops as the 31st entry starts, so nothing after its start was cut: it holds the
  // rest of the text.
  std::vector<std::string> args{kProgramWord};
  for (size_t start : starts) args.emplace_back(text.c_str() + start);
  return args;
}

std::vector<std::string> argumentListFromArgv(int p_argc, const char* const* p_argv) {
  std::vector<std::string> args{kProgramWord};
  for (int i = 1; i < p_argc; ++i) {
    if (args.size() < kMaxArguments) {
      args.push_back(p_argv[i] ? p_argv[i] : "");
    } else {
      args.back() += ' ';
      args.back() += p_argv[i] ? p_argv[i] : "";
    }
  }
  return args;
}

StartupOptions readArguments(const std::vector<std::string>& p_args, const std::string& p_startingFolder) {
  StartupOptions o;
  o.pythonArgs = p_args;
  const FileTypeSet sceneType(FILE_TYPE_QXSCENE);
  const FileTypeSet scriptType(FILE_TYPE_PY);
  const size_t n = p_args.size();
  auto refuse = [&o](const std::string& p_error) {
    if (o.usageError.empty()) o.usageError = p_error;
  };
  std::vector<std::string> automation;  // the automation switches met so far
  for (size_t i = 1; i < n; ++i) {
    const std::string& a = p_args[i];
    const bool hasValue = i + 1 < n;
    const bool valued = a == "-frames" || a == "-first-frame" || a == "-commands" || a == "-library-server";
    if (valued && !hasValue) {
      refuse(a + " needs a value");
      continue;
    }
    // A second value would silently replace the first: one of the two runs asked for would not
    // happen.
    if (valued && std::find(automation.begin(), automation.end(), a) != automation.end()) {
      refuse(a + " is given more than once");
      ++i;
      continue;
    }
    if (valued) automation.push_back(a);
    if (a == "-hide") {
      o.hide = true;
    } else if (a == "-pypath") {
      // Standing last without its value, the switch is ignored, and the run says so: nothing
      // else would show that the folder asked for is not on the module path.
      if (hasValue)
        o.pythonPath = p_args[++i];
      else
        o.warnings.push_back(a + " needs a folder: it is ignored");
    } else if (a == "-trace-backend") {
      if (!hasValue) {
        o.warnings.push_back(a + " needs Generic or DXR: the ray-tracing preference decides");
      } else {
        const std::string& name = p_args[++i];
        o.traceBackend = name == "Generic" ? 0 : name == "DXR" ? 1 : 2;
        // The start goes on with the preference's tracer; a mistyped name (dxr, generic) said
        // nothing, and the run looked as if it traced with the one asked for.
        if (o.traceBackend == 2)
          o.warnings.push_back("-trace-backend takes Generic or DXR, not '" + name +
                               "': the ray-tracing preference decides");
      }
    } else if (a == "-library-server") {
      o.libraryServer = p_args[++i];
      std::string host;
      int32_t port = 0;
      if (!Library::parseServerAddress(o.libraryServer, host, port))
        refuse("-library-server takes host[:port] or none, not '" + o.libraryServer + "'");
    } else if (a == "-headless") {
      o.headless = true;
    } else if (a == "-force-disable-console") {
      o.forceDisableConsole = true;
    } else if (a == "-frames") {
      int64_t frames = 0;
      const std::string& value = p_args[++i];
      if (parseCount(value, frames))
        o.frames = frames;
      else
        refuse("-frames takes a count of passes (0 or more), not '" + value + "'");
    } else if (a == "-first-frame") {
      o.firstFramePath = p_args[++i];
      // Known at once, not after the whole run: the frame is 8-bit BGRA, stored as it is.
      if (!imageFileWrites(o.firstFramePath.c_str(), cpr::BGRA8))
        refuse("-first-frame takes an image file that holds 8-bit colour (png, tga, jpg, ...), not '" +
               o.firstFramePath + "'");
    } else if (a == "-commands") {
      o.commandsPath = p_args[++i];
    } else if (a == "--help" || a == "-help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (pathHasFileType(a.c_str(), sceneType)) {
      if (!o.sceneToOpen.empty())
        o.warnings.push_back("two scenes are named: '" + o.sceneToOpen + "' is not opened, '" + forwardSlashes(a) +
                             "' is");
      o.sceneToOpen = forwardSlashes(a);
    } else if (pathHasFileType(a.c_str(), scriptType)) {
      const std::string base = forwardSlashes(p_startingFolder);
      o.pendingScript = pathMakeAbsolute(forwardSlashes(a).c_str(), base.c_str());
      // The script starts from the scene a start without one would have; it opens what it needs.
      if (!o.sceneToOpen.empty())
        o.warnings.push_back("'" + o.sceneToOpen + "' is not opened: the script '" + forwardSlashes(a) +
                             "' runs instead, and opens the scenes it needs");
      // Everything after the script is the script's.
      o.pythonArgs.assign(1, p_args[0]);
      o.pythonArgs.insert(o.pythonArgs.end(), p_args.begin() + static_cast<std::ptrdiff_t>(i) + 1, p_args.end());
      break;
    } else if (a.size() > 0 && a[0] == '-') {
      refuse("unknown switch '" + a + "'");
    } else if (ModelImporter::readerForPath(a.c_str()) != ModelReader::None ||
               ModelImporter::unreadableFormatMessage(a.c_str())) {
      o.models.push_back(forwardSlashes(a));
    } else {
      // A word the program cannot use (a mistyped name, a text file) would otherwise leave the
      // run doing something other than what was asked, and ending as if it had done it.
      refuse("'" + a + "' is neither a scene (.qxscene) nor a script (.py)");
    }
  }
  return o;
}

std::string commandLineUsage() { return "usage: kelvane [SCENE.qxscene] [switches] [SCRIPT.py ARG...]"; }

std::string commandLineHelp() {
  return commandLineUsage() + "\n"
         "  SCENE.qxscene           the scene to open\n"
         "  SCRIPT.py ARG...        a Python script run once the program is up; what follows it is its own\n"
         "  -headless               no window, no questions: message boxes take their affirmative answer\n"
         "  -hide                   keep the main window minimised\n"
         "  -trace-backend NAME     the ray tracer: Generic or DXR (otherwise the preference decides)\n"
         "  -pypath PATH            a folder added to Python's module path\n"
         "  -force-disable-console  never open a console of its own\n"
         "  --help                  this text\n"
         "  --version               the build information\n"
         "automation:\n"
         "  -frames N               leave after N main-loop passes, as the quit command does (exit 0)\n"
         "  -first-frame OUT.png    write the main frame's first presented image\n"
         "  -commands FILE          run one editor command per main-loop pass\n"
         "  -library-server ADDR    the asset-library server, host[:port] or none (otherwise the preference decides)\n";
}

}  // namespace orvo
