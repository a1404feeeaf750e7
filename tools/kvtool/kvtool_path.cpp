// kvtool path <verb>: the path vocabulary on the command line.
#include <cstdio>
#include <cstring>

#include "core/filetype.h"
#include "core/path.h"
#include "kvtool.h"

namespace {

// Returns 0 so that a verb can print its result and end with the success status in one statement.
int print(const std::string& p_text) {
  std::printf("%s\n", p_text.c_str());
  return 0;
}

int runPath(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("path: missing verb");
  const std::string& verb = p_args[0];
  // Counts the arguments after the verb: need(2) asks for a total of 3.
  auto need = [&](size_t p_count) { return p_args.size() == p_count + 1; };
  if (verb == "make-absolute" || verb == "make-relative") {
    if (!need(2)) return kvtool::fail("path " + verb + ": give PATH BASE");
    const char* path = p_args[1].c_str();
    const char* base = p_args[2].c_str();
    return print(verb == "make-absolute" ? orvo::pathMakeAbsolute(path, base) : orvo::pathMakeRelative(path, base));
  }
  if (verb == "folder" || verb == "extension" || verb == "sanitize") {
    if (!need(1)) return kvtool::fail("path " + verb + ": give one argument");
    const char* text = p_args[1].c_str();
    if (verb == "folder") return print(orvo::pathFolder(text));
    if (verb == "extension") return print(orvo::pathExtension(text));
    return print(orvo::sanitizeFileName(text));
  }
  if (verb == "has-type") {
    if (!need(2)) return kvtool::fail("path has-type: give PATH images|models");
    // Stays null for a name that is neither images nor models, which the test below reports.
    const orvo::FileTypeSet* set = nullptr;
    if (p_args[2] == "images") set = &orvo::imageFileTypes();
    if (p_args[2] == "models") set = &orvo::modelFileTypes();
    if (!set) return kvtool::fail("path has-type: unknown type set '" + p_args[2] + "' (images or models)");
    return print(orvo::pathHasFileType(p_args[1].c_str(), *set) ? "true" : "false");
  }
  if (verb == "expand") {
    if (p_args.size() < 2) return kvtool::fail("path expand: give PATH [--macro NAME=FOLDER]...");
    // Macros start at index 2, after the verb and the path. All are defined before the path is
    // expanded, so their order relative to each other does not affect which are known.
    for (size_t i = 2; i < p_args.size(); ++i) {
      if (p_args[i] != "--macro" || i + 1 >= p_args.size()) return kvtool::fail("path expand: unexpected '" + p_args[i] + "'");
      // Steps onto the value here, and the loop's own increment then moves past it.
      const std::string& definition = p_args[++i];
      size_t equals = definition.find('=');
      // Splits at the first "=", so "A=/x=y" gives the name A and the folder "/x=y". An empty name
      // is refused, an empty folder is accepted.
      if (equals == 0 || equals == std::string::npos) return kvtool::fail("path expand: --macro needs NAME=FOLDER");
      std::string name = definition.substr(0, equals);
      std::string folder = definition.substr(equals + 1);
      // Registering is tried only when setting the macro fails, and the error is raised only when
      // both do.
      if (!orvo::setPathMacro(name.c_str(), folder.c_str()) && !orvo::registerPathMacro(name.c_str(), folder.c_str())) {
        return kvtool::fail("path expand: no room for macro '" + name + "' (4 at most)");
      }
    }
    // Expansion changes the string in place, so it works on a copy of the constant argument.
    std::string path = p_args[1];
    orvo::pathExpandMacros(path);
    return print(path);
  }
  return kvtool::fail("path: unknown verb '" + verb + "'");
}

KVTOOL_AREA("path",
            "kvtool path make-absolute PATH BASE | make-relative PATH BASE | folder PATH | extension PATH\n"
            "kvtool path has-type PATH images|models | expand PATH [--macro NAME=FOLDER]... | sanitize NAME",
            runPath);

}  // namespace
