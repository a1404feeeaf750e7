// The command line: splitting the text after the program name and reading the switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commandline.h"

namespace {

using Strings = std::vector<std::string>;

// The list comes by value, so the insert shifts a private copy and the caller's table row stays as
// written. Entry 0 is the program name in the split lists, in the input of readArguments and in
// pythonArgs alike, so expected and actual lists line up.
Strings withProgram(Strings p_rest) {
  p_rest.insert(p_rest.begin(), "kelvane");
  return p_rest;
}

TEST(CommandLine, SplitsLikeTheDesktopCommandLine) {
  struct Case {
    const char* text;
    Strings args;  // after "kelvane"
  };
  // Quotes delimit arguments by themselves, without a blank: ab"cd ef" g gives ab, cd ef and g,
  // and two quoted parts that touch give two arguments. An empty pair of quotes yields no
  // argument, and text glued behind a closing quote is dropped, as "glued" is here. Blank text
  // leaves just the program name.
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a.qxscene -hide", {"a.qxscene", "-hide"}},
      {"\"C:/My Scenes/a b.qxscene\" -hide", {"C:/My Scenes/a b.qxscene", "-hide"}},
      {"\"one\"\"two\"", {"one", "two"}},
      {"\"\" x", {"x"}},
      {"ab\"cd ef\" g", {"ab", "cd ef", "g"}},
      {"\"quoted\"glued next", {"quoted", "next"}},
      {"tab\tseparated", {"tab", "separated"}},
  };
  for (const Case& c : cases) EXPECT_EQ(orvo::splitCommandLine(c.text), withProgram(c.args)) << c.text;
}

// The bound of 31 counts the program name, so entries 1 to 29 are single words and entry 30 takes
// whatever is left.
TEST(CommandLine, TheThirtyFirstEntryKeepsTheRestUnsplit) {
  std::string text;
  for (int i = 1; i <= 33; ++i) {
    // After a31 come two blanks and a quoted part. They fall inside the unsplit rest, which shows
    // that it keeps its quotes, double blanks and trailing blank exactly as typed.
    text.append("a").append(std::to_string(i));
    text.append(i == 31 ? "  \"q r\" " : " ");
  }
  const Strings args = orvo::splitCommandLine(text);
  ASSERT_EQ(args.size(), 31u);
  EXPECT_EQ(args[29], "a29");
  EXPECT_EQ(args[30], "a30 a31  \"q r\" a32 a33 ");
  // Argument vectors the system split: the same bound.
  std::vector<std::string> words{"kelvane"};
  // 33 entries with the program name, two above the bound: w30, w31 and w32 are joined by single
  // blanks into entry 30.
  for (int i = 1; i <= 32; ++i) words.push_back(std::string("w").append(std::to_string(i)));
  // The pointers refer into the strings of words, so words must be complete before this loop and
  // stay unchanged until the call returns.
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  const Strings fromArgv = orvo::argumentListFromArgv(int(argv.size()), argv.data());
  ASSERT_EQ(fromArgv.size(), 31u);
  EXPECT_EQ(fromArgv[30], "w30 w31 w32");
}

TEST(CommandLine, ReadsSwitchesExactlyAndStopsAtTheScript) {
  struct Case {
    Strings args;
    bool hide, headless;
    // 0 for Generic, 1 for DXR, 2 when no known name was given.
    int traceBackend;
    const char* scene;
    const char* script;
    const char* pypath;
    Strings pyargs;  // after "kelvane"
  };
  // Switch names and tracer names match by exact case, so "-HIDE" hides nothing and "dxr" leaves
  // 2, while the .qxscene ending matches in either case. Of two scenes the later one is opened.
  // Without a script pythonArgs repeats the whole list; with one it holds just what follows the
  // script, which is why the "-hide" after tool.py leaves hide false.
  const Case cases[] = {
      {{}, false, false, 2, "", "", "", {}},
      {{"-trace-backend", "dxr"}, false, false, 2, "", "", "", {"-trace-backend", "dxr"}},
      {{"-trace-backend", "DXR", "-headless"}, false, true, 1, "", "", "", {"-trace-backend", "DXR", "-headless"}},
      {{"-trace-backend", "Generic"}, false, false, 0, "", "", "", {"-trace-backend", "Generic"}},
      {{"-hide", "-pypath"}, true, false, 2, "", "", "", {"-hide", "-pypath"}},
      {{"-HIDE", "scenes\\A.QXSCENE", "b.qxscene"}, false, false, 2, "b.qxscene", "", "", {"-HIDE", "scenes\\A.QXSCENE", "b.qxscene"}},
      {{"scenes\\A.QXSCENE"}, false, false, 2, "scenes/A.QXSCENE", "", "", {"scenes\\A.QXSCENE"}},
      {{"-pypath", "/opt/py", "tool.py", "a", "b", "-hide"}, false, false, 2, "", "/start/tool.py", "/opt/py", {"a", "b", "-hide"}},
      {{"sub\\tool.py"}, false, false, 2, "", "/start/sub/tool.py", "", {}},
      {{"/abs/tool.py", "x.qxscene"}, false, false, 2, "", "/abs/tool.py", "", {"x.qxscene"}},
  };
  for (const Case& c : cases) {
    // "/start" is the folder a relative script is joined to: sub\tool.py becomes
    // /start/sub/tool.py. An absolute script path and scene paths do not get it.
    const orvo::StartupOptions o = orvo::readArguments(withProgram(c.args), "/start");
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(o.hide, c.hide) << what;
    EXPECT_EQ(o.headless, c.headless) << what;
    EXPECT_EQ(o.traceBackend, c.traceBackend) << what;
    EXPECT_EQ(o.sceneToOpen, c.scene) << what;
    EXPECT_EQ(o.pendingScript, c.script) << what;
    EXPECT_EQ(o.pythonPath, c.pypath) << what;
    EXPECT_EQ(o.pythonArgs, withProgram(c.pyargs)) << what;
  }
}

TEST(CommandLine, AutomationSwitchesAreInertUnlessGiven) {
  orvo::StartupOptions o = orvo::readArguments(withProgram({}), "/start");
  // -1 stands for no count given, since 0 is itself a valid count of passes.
  EXPECT_EQ(o.frames, -1);
  EXPECT_TRUE(o.firstFramePath.empty());
  o = orvo::readArguments(withProgram({"-frames", "40", "-first-frame", "f.png", "-commands", "c.txt"}), "/start");
  EXPECT_EQ(o.frames, 40);
  EXPECT_EQ(o.firstFramePath, "f.png");
  EXPECT_EQ(o.commandsPath, "c.txt");
  EXPECT_EQ(orvo::readArguments(withProgram({"-frames", "many"}), "").frames, -1) << "not a count";
  EXPECT_EQ(orvo::readArguments(withProgram({"t.py", "-frames", "3"}), "").frames, -1) << "the script's own";
  const std::string help = orvo::commandLineHelp();
  const size_t automation = help.find("automation:");
  ASSERT_NE(automation, std::string::npos);
  for (const char* sw : {"-frames N", "-first-frame OUT.png", "-commands FILE", "-library-server ADDR"})
    EXPECT_GT(help.find(sw), automation) << sw;
}

TEST(CommandLine, BadSwitchesAreUsageErrorsAndModelsAreKeptApart) {
  // A count is plain digits that fit the number: a sign, a leading blank or twenty digits are
  // refused, and 0 is accepted. A repeated -frames or -commands is an error, but a repeated
  // -pypath is not. Nothing after a script is checked, so "t.py -bogus" passes.
  const struct {
    Strings args;
    const char* error;  // empty: none
  } cases[] = {
      {{"-frames", "abc"}, "-frames takes a count of passes (0 or more), not 'abc'"},
      {{"-frames", "-5"}, "-frames takes a count of passes (0 or more), not '-5'"},
      {{"-headless", "-bogus", "-frames", "2"}, "unknown switch '-bogus'"},
      {{"-commands"}, "-commands needs a value"},
      {{"-library-server"}, "-library-server needs a value"},
      {{"-library-server", "http://x"}, "-library-server takes host[:port] or none, not 'http://x'"},
      {{"-library-server", "host:0"}, "-library-server takes host[:port] or none, not 'host:0'"},
      {{"-library-server", "none"}, ""},
      {{"-commands", "a.txt", "-frames", "2", "-commands", "b.txt"}, "-commands is given more than once"},
      {{"-frames", "2", "-frames", "3"}, "-frames is given more than once"},
      {{"-first-frame", "out.txt"}, "-first-frame takes an image file that holds 8-bit colour (png, tga, jpg, ...), not 'out.txt'"},
      {{"-first-frame", "out.exr"}, "-first-frame takes an image file that holds 8-bit colour (png, tga, jpg, ...), not 'out.exr'"},
      {{"-first-frame", "out.PNG"}, ""},
      {{"a.qxscene", "b.qxscene", "-pypath", "x", "-pypath", "y"}, ""},
      {{"-pypath"}, ""},
      {{"t.py", "-bogus"}, ""},
      {{"-frames", "0", "a.qxscene", "model.OBJ"}, ""},
      {{"-headless", "notes.txt"}, "'notes.txt' is neither a scene (.qxscene) nor a script (.py)"},
      {{"-headless", "scene"}, "'scene' is neither a scene (.qxscene) nor a script (.py)"},
      {{""}, "'' is neither a scene (.qxscene) nor a script (.py)"},
      {{"-frames", "99999999999999999999"}, "-frames takes a count of passes (0 or more), not '99999999999999999999'"},
      {{"-frames", "+3"}, "-frames takes a count of passes (0 or more), not '+3'"},
      {{"-frames", " 3"}, "-frames takes a count of passes (0 or more), not ' 3'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orvo::readArguments(withProgram(c.args), "").usageError, c.error) << ::testing::PrintToString(c.args);
  // Models may stand before and after the scene. They keep their order, and backslashes become
  // slashes.
  const orvo::StartupOptions o = orvo::readArguments(withProgram({"x.fbx", "a.qxscene", "sub\\y.usda", "z.dae"}), "");
  EXPECT_EQ(o.sceneToOpen, "a.qxscene");
  EXPECT_EQ(o.models, (Strings{"x.fbx", "sub/y.usda", "z.dae"}));
  // Warnings come in the order of their causes and name files as typed, without the start folder.
  // c.qxscene follows the script, so it is the script's argument and adds no third warning.
  EXPECT_EQ(orvo::readArguments(withProgram({"a.qxscene", "b.qxscene", "t.py", "c.qxscene"}), "/s").warnings,
            (Strings{"two scenes are named: 'a.qxscene' is not opened, 'b.qxscene' is",
                     "'b.qxscene' is not opened: the script 't.py' runs instead, and opens the scenes it needs"}));
  EXPECT_EQ(orvo::readArguments(withProgram({"a.qxscene", "-frames", "2"}), "").warnings, Strings{});
  // An unknown tracer name leaves the choice to the preference, and says so.
  EXPECT_EQ(orvo::readArguments(withProgram({"-trace-backend", "dxr"}), "").warnings,
            Strings{"-trace-backend takes Generic or DXR, not 'dxr': the ray-tracing preference decides"});
  // Unlike -frames, this switch may be repeated without a warning.
  EXPECT_EQ(orvo::readArguments(withProgram({"-trace-backend", "Generic", "-trace-backend", "DXR"}), "").warnings,
            Strings{});
  // A switch that stands last without its value is ignored, and the run says so.
  EXPECT_EQ(orvo::readArguments(withProgram({"-hide", "-pypath"}), "").warnings,
            Strings{"-pypath needs a folder: it is ignored"});
  EXPECT_EQ(orvo::readArguments(withProgram({"-trace-backend"}), "").warnings,
            Strings{"-trace-backend needs Generic or DXR: the ray-tracing preference decides"});
  // The address is kept whole, port included.
  EXPECT_EQ(orvo::readArguments(withProgram({"-library-server", "127.0.0.1:8443"}), "").libraryServer, "127.0.0.1:8443");
  EXPECT_EQ(orvo::readArguments(withProgram({}), "").libraryServer, "") << "the preference decides";
}

}  // namespace
