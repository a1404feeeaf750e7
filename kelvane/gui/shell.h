// The shell services the GUI asks for: opening a file or folder with its associated
// application, and the open-file dialog. Both go through the installed desktop (gui/desktop.h):
// the program's desktop starts the application and shows the dialog; the headless desktop
// records what was opened and answers dialogs from its script. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace orvo {

struct FileTypeSet;

// Hands the path to the desktop's "open" when it names an existing regular file or folder.
// Paths come from scenes and the clipboard, so a path (or its file name) that starts with '-'
// is refused, as is one that does not exist: either is logged ("cannot open '%s' with the
// shell: ...") and false is returned.
bool openWithShell(const char* p_path);
// The desktop's open-file dialog; false (r_paths empty) when cancelled or without a desktop.
bool showOpenFileDialog(const FileTypeSet& p_types, bool p_multiple, std::vector<std::string>& r_paths);

}  // namespace orvo
