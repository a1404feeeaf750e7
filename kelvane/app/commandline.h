// The program's command line: splitting it into at most 31 entries and reading the switches.
//
//   kelvane [SCENE.qxscene] [-headless] [-hide] [-trace-backend NAME] [-pypath P]
//           [-force-disable-console] [SCRIPT.py ARG...]
// and the automation switches by which scripts and CI drive the program (inert unless given):
//   -frames N            leave after N main-loop passes, as the quit command does (exit 0)
//   -first-frame OUT.png the main frame's first presented image, top row first
//   -commands FILE       one editor command per main-loop pass
//
// Entry 0 of the list is always the fixed word "kelvane", never the executable's path.
// Switches are compared exactly (case matters); "-pypath" or "-trace-backend" standing last is
// ignored. An unknown switch, a "-frames" that is not a count and an automation switch without
// its value are usage errors. A scene is any argument whose extension is the scene file's
// (".qxscene", any case); a model file (one the model import reads, or one of a model format it
// refuses by name) is kept apart, to be refused as a scene; any other word is a usage error. A
// Python script ends the reading: what follows it is the script's own argument list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

constexpr uint32_t kMaxArguments = 31;

// Splits the text after the program name as the desktop's command line is split: blanks, tabs
// and double quotes separate; quotes group words with their blanks; an empty pair of quotes
// yields nothing; a quote inside a word ends it and starts a quoted one; characters glued to a
// closing quote are dropped with it. Once the 31st entry has started it keeps the rest of the
// text unsplit. Entry 0 is "kelvane".
std::vector<std::string> splitCommandLine(const std::string& p_text);

// The same list from an argument vector the system already split (argv[0] is the program):
// entry 0 "kelvane", then the arguments; with more than 30, the 31st entry holds the rest
// joined by blanks.
std::vector<std::string> argumentListFromArgv(int p_argc, const char* const* p_argv);

// What the command line asks for.
struct StartupOptions {
  bool hide = false;
  bool headless = false;
  // 0 the compute tracer ("Generic"), 1 DXR ("DXR"), 2 the preference decides.
  int32_t traceBackend = 2;
  std::string libraryServer;  // "-library-server": host[:port] or none, over the preference
  std::string sceneToOpen;    // '/' separators
  std::string pendingScript;  // absolute, '/' separators
  std::string pythonPath;     // "-pypath"
  std::vector<std::string> pythonArgs;  // the interpreter's argument vector
  bool forceDisableConsole = false;
  // Automation.
  int64_t frames = -1;  // -1: run until the quit command
  std::string firstFramePath;
  std::string commandsPath;
  // "--help" or "--version" stood before any script.
  bool help = false;
  bool version = false;
  // The first switch that could not be read ("unknown switch '-x'"); empty when all were.
  std::string usageError;
  // Model files named where a scene goes, '/' separators.
  std::vector<std::string> models;
  // What was read but will not happen as the words suggest (a scene replaced by a later one, a
  // scene named with a script), one sentence each, for the log.
  std::vector<std::string> warnings;
};

// Reads the switches of an argument list (entry 0 is the program word). Relative script paths
// are made absolute against the starting folder.
StartupOptions readArguments(const std::vector<std::string>& p_args, const std::string& p_startingFolder);

// The first line of the help: "usage: kelvane ...".
std::string commandLineUsage();

// The switches as "kelvane --help" lists them, one per line, the automation ones under their
// own heading.
std::string commandLineHelp();

}  // namespace orvo
