/*
 * Shows desktop dialogs by running zenity as a child process and turning its exit status and
 * printed lines into an outcome. A call builds an argument vector, hands it to run(), and takes
 * its answer from the lines that come back. run() drains the child's standard output to its end
 * before it waits for the child, then logs what the child wrote on standard error. Saving can take
 * several rounds, because a question about replacing a file may lead back to the save dialog. No
 * state is kept between calls, and the callers' outputs are written only after a choice was made.
 */
#include "zenity/zenitydialog.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/filetype.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/termination.h"
#include "gui/shell.h"

// POSIX leaves the declaration of this variable to the program. It is handed to the child so that
// zenity runs in the same environment.
extern char** environ;

namespace platform {

namespace {

// What the dialog program wrote on its standard error (the toolkit's warnings, settings-store
// chatter): debug lines of our log, never the user's console.
void logDialogChatter(int p_fd) {
  // A negative descriptor means that no memory file could be made. Any other descriptor is owned
  // by this function from here on and closed below.
  if (p_fd < 0) return;
  std::string text;
  char buffer[4096];
  // The child wrote through a duplicate that shares this file offset, so the offset stands at the
  // end of the text. Without the rewind the first read would return nothing.
  if (lseek(p_fd, 0, SEEK_SET) == 0) {
    // The limit is tested before each append, so the text can pass 65536 bytes by less than one
    // buffer; what follows is dropped.
    for (ssize_t got; (got = read(p_fd, buffer, sizeof(buffer))) > 0 && text.size() < 65536;) text.append(buffer, size_t(got));
  }
  close(p_fd);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Empty lines are skipped. A last line without a newline still counts, since its end was set
    // to the end of the text.
    if (end > start) orvo::logDebug("file dialog: %s", text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

std::string upper(const char* p_text) {
  std::string out(p_text ? p_text : "");
  // toupper is defined for unsigned char values and EOF, and a plain char above 127 may be
  // negative, hence the cast.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "*.main" and, when the type has one, " *.alternate".
std::string patterns(const orvo::FileType& p_type) {
  std::string out = std::string("*.") + p_type.mainExtension;
  if (p_type.alternateExtension[0]) out += std::string(" *.") + p_type.alternateExtension;
  return out;
}

std::string filter(const std::string& p_label, const std::string& p_patterns) {
  return std::string("--file-filter=").append(p_label).append(" | ").append(p_patterns);
}

bool hasText(const char* p_text) { return p_text && *p_text; }

// The size test keeps "/" as it is and keeps back() away from an empty string. "/home/a//" becomes
// "/home/a".
std::string withoutTrailingSlash(std::string p_folder) {
  while (p_folder.size() > 1 && p_folder.back() == '/') p_folder.pop_back();
  return p_folder;
}

void noProgram() { orvo::messageBox(orvo::MESSAGE_BOX_OK, "No file dialog is available: install zenity", "File Dialog"); }

}  // namespace

std::vector<std::string> ZenityDialog::openArguments(const orvo::FileTypeSet& p_types, bool p_multiple) {
  std::vector<std::string> args = {"--file-selection", "--title=Open"};
  if (p_multiple) {
    args.push_back("--multiple");
    // run() splits the output at newlines, while zenity by default joins several paths with "|".
    args.push_back("--separator=\n");
  }
  if (hasText(p_types.customExtension)) {
    args.push_back(filter(upper(p_types.customExtension) + " File (*." + p_types.customExtension + ")",
                          std::string("*.") + p_types.customExtension));
  } else if (p_types.count >= 2) {
    std::string all;
    for (uint8_t i = 0; i < p_types.count; ++i) {
      // The space goes before every entry but the first: types with the patterns "*.a" and "*.b
      // *.c" give "*.a *.b *.c".
      if (i) all += ' ';
      all += patterns(orvo::getFileType(p_types.rows[i]));
    }
    args.push_back(filter("Any Supported", all));
  }
  for (uint8_t i = 0; i < p_types.count; ++i) {
    const orvo::FileType& type = orvo::getFileType(p_types.rows[i]);
    // The label names just the main extension, though the patterns also match the alternate one.
    args.push_back(filter(std::string(type.description) + " (*." + type.mainExtension + ")", patterns(type)));
  }
  args.push_back(filter("All", "*"));
  return args;
}

std::vector<std::string> ZenityDialog::saveArguments(const orvo::FileTypeSet& p_types, const char* p_fileName,
                                                     const char* p_startFolder) {
  std::vector<std::string> args = {"--file-selection", "--title=Save As", "--save", "--confirm-overwrite"};
  std::string start;
  // The slash at the end makes zenity open the folder itself when no name follows; without it the
  // last folder would be taken for a file name. "/a/" and "b.main" give "/a/b.main".
  if (hasText(p_startFolder)) start = withoutTrailingSlash(p_startFolder) + "/";
  if (hasText(p_fileName)) start += p_fileName;
  if (!start.empty()) args.push_back(std::string("--filename=").append(start));
  // At most 32 filters, as the desktop's save dialog takes.
  size_t filters = 0;
  if (hasText(p_types.customExtension)) {
    args.push_back(filter(upper(p_types.customExtension) + " File", std::string("*.") + p_types.customExtension));
    // The custom filter uses up one of the 32 places, which leaves 31 for the types.
    ++filters;
  }
  for (uint8_t i = 0; i < p_types.count && filters < 32; ++i, ++filters) {
    const orvo::FileType& type = orvo::getFileType(p_types.rows[i]);
    args.push_back(filter(type.description, patterns(type)));
  }
  return args;
}

std::vector<std::string> ZenityDialog::folderArguments(const char* p_title, const char* p_startFolder) {
  std::vector<std::string> args = {"--file-selection", "--directory",
                                   std::string("--title=") + (hasText(p_title) ? p_title : "Select Folder")};
  // As when saving, the closing slash means "start inside this folder".
  if (hasText(p_startFolder)) args.push_back(std::string("--filename=").append(withoutTrailingSlash(p_startFolder)).append("/"));
  return args;
}

// r_lines stays untouched unless the child exits with status 0. The arguments must not change
// during the call, because the child's argument array points into them.
ZenityDialog::Outcome ZenityDialog::run(const std::vector<std::string>& p_arguments, std::vector<std::string>& r_lines,
                                       bool p_answerOnly) {
  int out[2];
  // Close-on-exec keeps both original pipe ends out of the child, which keeps just the duplicate
  // made as its descriptor 1.
  if (pipe2(out, O_CLOEXEC) != 0) {
    orvo::logError("the file dialog cannot start: %s", std::strerror(errno));
    return FAILED;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Its standard error goes to a file in memory, read once it has ended.
  const int chatter = memfd_create("file-dialog-stderr", MFD_CLOEXEC);
  if (chatter >= 0)
    posix_spawn_file_actions_adddup2(&actions, chatter, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("zenity"));
  for (const std::string& arg : p_arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  // The spawn call returns its error number instead of setting errno, so the checks below use the
  // result.
  const int started = posix_spawnp(&child, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end: while it stays open, read never reports end of file and
  // the loop below would not finish.
  close(out[1]);
  if (started != 0) {
    close(out[0]);
    if (chatter >= 0) close(chatter);
    if (started == ENOENT) return NO_PROGRAM;
    orvo::logError("the file dialog cannot start: %s", std::strerror(started));
    return FAILED;
  }
  std::string text;
  char buffer[4096];
  // A termination signal closes the dialog as Cancel would: the program then ends as it does
  // from any other wait.
  bool ending = false;
  for (;;) {
    if (orvo::pollUnlessTerminating(out[0], POLLIN, -1) == -1) {
      ending = true;
      break;
    }
    const ssize_t got = read(out[0], buffer, sizeof(buffer));
    if (got > 0) {
      text.append(buffer, size_t(got));
    } else if (got == 0 || errno != EINTR) {
      // Zero means that the write end is closed. An interrupted read is tried again, and other
      // errors end the reading with the text gathered so far.
      break;
    }
  }
  close(out[0]);
  int status = 0;
  // The wait stands on the left of || so that it also runs when ending is already true; swapping
  // the operands would leave the child without a wait.
  ending = !orvo::waitChildUnlessTerminating(child, status) || ending;
  // This comes after the wait so that the child's messages are complete, and before the returns
  // below so that the descriptor is closed on each of them.
  logDialogChatter(chatter);
  if (ending) return CANCELLED;
  if (!WIFEXITED(status)) {
    orvo::logError("the file dialog ended abnormally");
    return FAILED;
  }
  // zenity exits with 1 for Cancel, for a closed window and for No in a question.
  if (WEXITSTATUS(status) == 1) return CANCELLED;
  if (WEXITSTATUS(status) != 0) {
    orvo::logError("the file dialog returned an error 0x%x", unsigned(WEXITSTATUS(status)));
    return FAILED;
  }
  r_lines.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) r_lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Success without a line counts as cancelled unless just the answer matters. Callers that get
  // CHOSEN without p_answerOnly may therefore use the first line unchecked.
  return r_lines.empty() && !p_answerOnly ? CANCELLED : CHOSEN;
}

bool ZenityDialog::showOpen(const orvo::FileTypeSet& p_types, bool p_multiple, std::vector<std::string>& r_paths) {
  std::vector<std::string> lines;
  const Outcome outcome = run(openArguments(p_types, p_multiple), lines);
  if (outcome == NO_PROGRAM) noProgram();
  if (outcome != CHOSEN) return false;
  if (!p_multiple) lines.resize(1);
  r_paths = lines;
  return true;
}

bool ZenityDialog::showSave(const orvo::FileTypeSet& p_types, const char* p_fileName, const char* p_startFolder,
                            std::string& r_path) {
  // Own copies are needed because a refused replacement changes both values for the next round.
  // Null becomes an empty string.
  std::string fileName = p_fileName ? p_fileName : "";
  std::string startFolder = p_startFolder ? p_startFolder : "";
  for (;;) {
    std::vector<std::string> lines;
    const Outcome outcome = run(saveArguments(p_types, fileName.c_str(), startFolder.c_str()), lines);
    if (outcome == NO_PROGRAM) noProgram();
    if (outcome != CHOSEN) return false;
    std::string path = lines.front();
    // A name typed without an extension gets the default one, as the desktop's save dialog does.
    const char* extension = hasText(p_types.customExtension) ? p_types.customExtension
                            : p_types.count ? orvo::getFileType(p_types.rows[0]).mainExtension
                                            : "";
    const size_t slash = path.rfind('/');
    // The dot is looked for in the last path component alone, so "/a.d/b" still gets an extension
    // while "/a/b.x" stays as typed.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (*extension && name.find('.') == std::string::npos) {
      path += std::string(".") + extension;
      // The dialog asked about replacing the name as typed, not the file the extension names:
      // a file of that name is replaced only when the user says so; No goes back to the dialog.
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && !confirmReplace(path)) {
        // The index found before the extension was appended is still valid, as the path grew only
        // at its end. "/a/b" with the extension "main" reopens in "/a/" with "b.main"; that name
        // holds a dot, so zenity's own overwrite question covers it next time.
        startFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        fileName = slash == std::string::npos ? path : path.substr(slash + 1);
        continue;
      }
    }
    r_path = path;
    return true;
  }
}

bool ZenityDialog::confirmReplace(const std::string& p_path) {
  const size_t slash = p_path.rfind('/');
  const std::string name = slash == std::string::npos ? p_path : p_path.substr(slash + 1);
  std::vector<std::string> lines;
  // The question prints nothing, so without the last argument a Yes would come back as CANCELLED.
  return run(replaceArguments(name), lines, true) == CHOSEN;
}

std::vector<std::string> ZenityDialog::replaceArguments(const std::string& p_fileName) {
  // Without this option zenity would parse characters such as & and < in the file name as markup.
  return {"--question", "--title=Confirm Save As", "--no-markup",
          std::string("--text=") + p_fileName + " already exists.\nDo you want to replace it?"};
}

bool ZenityDialog::showFolder(const char* p_title, const char* p_startFolder, std::string& r_folder) {
  std::vector<std::string> lines;
  const Outcome outcome = run(folderArguments(p_title, p_startFolder), lines);
  if (outcome == NO_PROGRAM) noProgram();
  if (outcome != CHOSEN) return false;
  std::string folder = lines.front();
  // back() needs a non-empty string, which holds because run() drops empty lines. The root "/"
  // gets no second slash.
  if (folder.back() != '/') folder += '/';
  r_folder = folder;
  return true;
}

}  // namespace platform
