// The shell services the GUI asks for: opening a file or folder with its associated
// application or a web page in the browser, the open-file dialog and message boxes. Both go through the installed desktop (gui/desktop.h):
// the program's desktop starts the application and shows the dialog; the headless desktop
// records what was opened and answers dialogs from its script. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

struct FileTypeSet;

// Hands the path to the desktop's "open" when it names an existing regular file or folder. A
// relative path is taken against the resource folder and macros are expanded first. Paths come
// from scenes and the clipboard, so a path (or its file name) that starts with '-' is refused,
// as is one that does not exist: either is logged ("cannot open '%s' with the shell: ...") and
// false is returned.
bool openWithShell(const char* p_path);
// Whether openWithShell would show the path: it passes the same checks (refusals are logged
// alike) and the desktop has an application for it.
bool shellCanOpen(const char* p_path);
// Opens a link or an already absolute path as it stands: "http://" and "https://" addresses as
// openWebPage does, absolute paths as openWithShell does; anything else is refused (logged,
// false).
bool openURL(const char* p_text);
// The desktop's open-file dialog; false (r_paths empty) when cancelled or without a desktop.
bool showOpenFileDialog(const FileTypeSet& p_types, bool p_multiple, std::vector<std::string>& r_paths);
// The desktop's save dialog and folder chooser; false (output unchanged) when cancelled or
// without a desktop. A chosen folder ends in "/".
bool showSaveFileDialog(std::string& r_path, const FileTypeSet& p_types, const char* p_fileName,
                        const char* p_startFolder);
bool showFolderDialog(std::string& r_folder, const char* p_title, const char* p_startFolder);
// Opens an "http://" or "https://" address in the browser through the desktop. Other
// addresses are refused, and in headless mode nothing is started: both are logged and false.
bool openWebPage(const char* p_address);

enum MessageBoxButtons : int { MESSAGE_BOX_OK = 0, MESSAGE_BOX_OK_CANCEL, MESSAGE_BOX_YES_NO, MESSAGE_BOX_YES_NO_CANCEL };
// A modal box with the caption, the text and the buttons: 1 for OK or Yes, 0 for No, -1 for
// Cancel or a closed box. In headless mode, or without a desktop, nothing is shown: the caption
// and text go to the log and the answer is 1.
int messageBox(int p_buttons, const char* p_text, const char* p_caption);
// The text a shown box carries, so that its buttons stay on the screen and it can be drawn at
// all: bytes that are no UTF-8 become U+FFFD, lines longer than 100 characters are broken
// (at the last blank that fits, else inside the word), and past 30 lines the rest is left out
// with a last line saying how many more the log has. A caption (p_caption true) keeps its first
// line, cut to 100 characters. messageBox logs the whole text when the box shows less of it.
std::string messageBoxShownText(const char* p_text, bool p_caption);
// Queues the answer (1, 0 or -1) of a later message box: boxes take queued answers first, oldest
// first, without showing anything (the text still goes to the log). Scripts and tests answer
// boxes this way.
void queueMessageBoxAnswer(int p_answer);
// Drops the answers not taken yet.
void clearMessageBoxAnswers();
// Whether a queued answer waits for the next box.
bool messageBoxAnswerQueued();

// A refused user action: the desktop's alert sound (nothing without a desktop or in headless
// mode). Every beep is counted, so that scripts and tests can see that the user was told.
void errorBeep();
// Beeps since the last call.
uint32_t takeErrorBeepCount();

}  // namespace orvo
