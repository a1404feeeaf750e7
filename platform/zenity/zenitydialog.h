// ZenityDialog: the open, save and folder dialogs of the desktop, shown by the program
// "zenity" (Debian package zenity). zenity is started with posix_spawnp and an argument
// vector, never through a shell, since file names and titles come from outside; the chosen
// paths are read from its standard output, one per line.
//
// Filters: one "--file-filter=LABEL | PATTERN PATTERN..." per entry, in the order of the
// program's own dialogs:
//   open   "EXT File (*.ext)" first for a custom extension, else "Any Supported" (every type's
//          patterns) when there are two types or more; then "DESCRIPTION (*.main)" per type
//          (main and alternate extension); last "All" with "*"
//   save   "EXT File" for a custom extension, then one entry per type; the first entry is
//          selected; a chosen name without an extension gets the default one (the custom
//          extension, else the first type's main extension); when a file of that fuller name
//          exists, "--question" asks "NAME already exists.\nDo you want to replace it?"
//          ("Confirm Save As"), and No shows the save dialog again at that name
//   folder none; the answer ends in "/"
//
// A dialog that cannot start because zenity is missing shows the message box "No file dialog is
// available: install zenity" and answers cancel. The calls block the calling (main) thread
// until the dialog closes.
#pragma once

#include <string>
#include <vector>

namespace orvo {
struct FileTypeSet;
}

namespace platform {

class ZenityDialog {
 public:
  enum Outcome { CHOSEN, CANCELLED, NO_PROGRAM, FAILED };

  // The argument vectors (without the program name).
  static std::vector<std::string> openArguments(const orvo::FileTypeSet& p_types, bool p_multiple);
  static std::vector<std::string> saveArguments(const orvo::FileTypeSet& p_types, const char* p_fileName,
                                                const char* p_startFolder);
  static std::vector<std::string> folderArguments(const char* p_title, const char* p_startFolder);
  // The question asked before a file the default extension names is replaced.
  static std::vector<std::string> replaceArguments(const std::string& p_fileName);

  // Starts zenity with the arguments and waits for it: CHOSEN with the non-empty lines it
  // printed, CANCELLED when the user closed it, NO_PROGRAM when zenity is not installed,
  // FAILED for any other failure (logged). With p_answerOnly (a question, which prints nothing)
  // CHOSEN stands for its affirmative answer.
  static Outcome run(const std::vector<std::string>& p_arguments, std::vector<std::string>& r_lines,
                     bool p_answerOnly = false);

  // The dialogs: true with the chosen paths; false (outputs unchanged) on cancel or failure.
  static bool showOpen(const orvo::FileTypeSet& p_types, bool p_multiple, std::vector<std::string>& r_paths);
  static bool showSave(const orvo::FileTypeSet& p_types, const char* p_fileName, const char* p_startFolder,
                       std::string& r_path);
  static bool showFolder(const char* p_title, const char* p_startFolder, std::string& r_folder);

 private:
  // Asks whether the existing file may be replaced; false for No, a closed box or a failure.
  static bool confirmReplace(const std::string& p_path);
};

}  // namespace platform
