// kvtool shell dialog | msgbox: the desktop's file dialogs and message boxes. With DISPLAY set
// they go through the SDL desktop; with -headless nothing is shown or started (dialogs cancel,
// boxes answer 1).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/filetype.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "core/path.h"
#include "gui/clipboard.h"
#include "gui/desktop.h"
#include "gui/progresswindow.h"
#include "gui/shell.h"
#include "headlessdesktop/headlessdesktop.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_shell.h"
#include "sdldesktop/sdldesktop.h"
#include "zenity/zenitydialog.h"

namespace kvtool {

namespace {

// The desktop of one verb: the SDL desktop when there is a display and -headless was not
// given, the headless one otherwise. Removed again at the end of the verb.
class DesktopSession {
 public:
  // There are three outcomes: an SDL desktop that opened, the headless desktop under -headless, or
  // no desktop at all when DISPLAY is unset or SDL fails to open. The last one is not an error
  // here; a verb that can do without a desktop asks none() and takes another path.
  explicit DesktopSession(bool p_headless) {
    // Log lines go to standard error: standard output holds the results.
    kvtool::logToStandardError();
    orvo::setHeadlessMode(p_headless);
    if (!p_headless && std::getenv("DISPLAY")) {
      // Held in a local until open() succeeds, so a desktop that fails is destroyed at the end of
      // this block and m_desktop stays empty.
      auto sdl = std::make_unique<platform::SdlDesktop>();
      if (sdl->open()) {
        // The registered pointer does not own the desktop. Moving the unique_ptr on the next line
        // leaves the object at the same address, so the pointer stays valid for as long as the
        // session lives.
        orvo::setDesktop(sdl.get());
        m_desktop = std::move(sdl);
        return;
      }
      std::fprintf(stderr, "kvtool: the SDL desktop does not open: %s\n", sdl->lastError().c_str());
    }
    if (p_headless) {
      m_desktop = std::make_unique<platform::HeadlessDesktop>();
      orvo::setDesktop(m_desktop.get());
    }
  }
  // The body runs before m_desktop is destroyed, so the global pointer is cleared while the
  // desktop still exists. Early returns from a verb pass through here too.
  ~DesktopSession() {
    orvo::setDesktop(nullptr);
    orvo::setHeadlessMode(false);
  }
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // No desktop could be had (no display and not headless).
  bool none() const { return !m_desktop; }

 private:
  std::unique_ptr<orvo::Desktop> m_desktop;
};

// Compares whole arguments at any position, so the order of switches on the command line does not
// matter.
bool hasSwitch(const Args& p_args, const char* p_name) {
  for (const std::string& arg : p_args)
    if (arg == p_name) return true;
  return false;
}

}  // namespace

// The options are parsed before the session is created, so a usage error opens no desktop. A
// cancelled dialog is a result and not a failure: it prints ok=0 and the exit code stays 0.
int runShellDialog(const Args& p_args) {
  const std::string kind = p_args.size() >= 2 ? p_args[1] : "";
  if (kind != "open" && kind != "save" && kind != "folder")
    return fail("shell: usage: kvtool shell dialog open|save|folder [--types EXT,EXT...] [--multiple] [--name N] "
                "[--start DIR] [--title T] [-headless]");
  orvo::FileTypeSet types;
  std::string value;
  if (option(p_args, "--types", value)) {
    size_t start = 0;
    // With "png,exr" the passes take 0 to 3 and 4 to 7, then start becomes 8, past the size of 7,
    // and the loop ends. Because the test is <=, an empty piece, as after a trailing comma, also
    // reaches the lookup.
    while (start <= value.size()) {
      size_t end = value.find(',', start);
      if (end == std::string::npos) end = value.size();
      const std::string extension = value.substr(start, end - start);
      if (!orvo::addFileTypeByExtension(types, extension.c_str()))
        return fail("shell: dialog: unknown file type '" + extension + "'");
      start = end + 1;
    }
  }
  std::string name, folder, title;
  // The return values are ignored because these three options may be left out; the dialogs then
  // get the empty defaults.
  option(p_args, "--name", name);
  option(p_args, "--start", folder);
  option(p_args, "--title", title);
  const bool multiple = hasSwitch(p_args, "--multiple");
  // Must stay alive until the dialog has returned, since its destructor unregisters the desktop
  // that the orvo calls use.
  DesktopSession session(hasSwitch(p_args, "-headless"));
  std::vector<std::string> paths;
  bool ok = false;
  if (kind == "open") {
    // Without any desktop (no display) zenity is asked directly; it reports the display itself.
    ok = session.none() ? platform::ZenityDialog::showOpen(types, multiple, paths)
                        : orvo::showOpenFileDialog(types, multiple, paths);
  } else {
    std::string path;
    if (kind == "save") {
      ok = session.none() ? platform::ZenityDialog::showSave(types, name.c_str(), folder.c_str(), path)
                          : orvo::showSaveFileDialog(path, types, name.c_str(), folder.c_str());
    } else {
      // Null tells the dialog that no title was given. Otherwise the pointer refers to the local
      // string, which outlives both calls below.
      const char* titleText = title.empty() ? nullptr : title.c_str();
      ok = session.none() ? platform::ZenityDialog::showFolder(titleText, folder.c_str(), path)
                          : orvo::showFolderDialog(path, titleText, folder.c_str());
    }
    // The path counts only when the dialog was confirmed, so a cancelled save or folder dialog
    // prints no path line.
    if (ok) paths.push_back(path);
  }
  for (const std::string& path : paths) std::printf("path=%s\n", path.c_str());
  std::printf("ok=%d\n", ok ? 1 : 0);
  return 0;
}

int runShellProgress(const Args& p_args) {
  if (p_args.size() < 2) return fail("shell: usage: kvtool shell progress TITLE [--cancel] [--at F] [--seconds S] [-headless]");
  double at = 0.0, seconds = 3.0;
  std::string value;
  if (option(p_args, "--at", value) && !parseDouble(value, at)) return fail("shell: progress: --at takes a number");
  if (option(p_args, "--seconds", value) && (!parseDouble(value, seconds) || seconds < 0))
    return fail("shell: progress: --seconds takes a number");
  DesktopSession session(hasSwitch(p_args, "-headless"));
  std::unique_ptr<orvo::ProgressWindow> window =
      orvo::showProgressWindow(p_args[1].c_str(), hasSwitch(p_args, "--cancel"));
  // Set once and left alone: the window shows this one value for the whole wait.
  window->setProgress(float(at));
  // The main thread stays busy as a long operation would, polling for a cancel.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Ends on whichever comes first, the cancel or the deadline. The 10 ms sleep bounds how late a
  // cancel is noticed without spinning, and the steady clock keeps the wait independent of changes
  // to the system time.
  while (!window->wasCancelled() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Read before the window is destroyed on the next line; the answer cannot be asked for
  // afterwards.
  const bool cancelled = window->wasCancelled();
  window.reset();
  std::printf("cancelled=%d\n", cancelled ? 1 : 0);
  return 0;
}

int runShellScreenshot(const Args& p_args) {
  long long monitor = 0;
  if (p_args.size() < 3 || !parseInt(p_args[1], monitor) || monitor < 0)
    return fail("shell: usage: kvtool shell screenshot MONITOR OUT.bmp [-headless]");
  DesktopSession session(hasSwitch(p_args, "-headless"));
  orvo::Desktop* desktop = orvo::getDesktop();
  std::vector<uint8_t> pixels;
  uint32_t width = 0, height = 0;
  // The null test comes first, so a session without a desktop takes the same error path as a
  // failed capture.
  if (!desktop || !desktop->getScreenshot(pixels, width, height, uint32_t(monitor)))
    return fail("shell: screenshot: the screen cannot be captured (no display)");
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16,
  // while a width of 4 gives 12 and stays. The value is only printed; the pixels are written as
  // received, so getScreenshot must deliver rows that are already padded.
  const uint32_t stride = (width * 3 + 3) & ~3u;
  // A bottom-up 24-bit BMP: the 14-byte file header, the 40-byte information header, the rows.
  std::vector<uint8_t> file(54, 0);
  // Writes the low byte first, as BMP requires, whatever the byte order of the machine: 54 becomes
  // the bytes 54, 0, 0, 0.
  auto put32 = [&](size_t p_at, uint32_t p_value) {
    for (int i = 0; i < 4; ++i) file[p_at + size_t(i)] = uint8_t(p_value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, uint32_t(54 + pixels.size()));
  // The pixel data starts right after the two headers, 14 + 40 = 54 bytes into the file.
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  // A positive height is what marks the rows as bottom-up.
  put32(22, height);
  // One plane and 24 bits per pixel are 16-bit fields; their high bytes, and the compression field
  // that means uncompressed, keep the zeros of the initial fill.
  file[26] = 1;
  file[28] = 24;
  put32(34, uint32_t(pixels.size()));
  file.insert(file.end(), pixels.begin(), pixels.end());
  if (!writeOutput(p_args[2], file.data(), file.size())) return fail("shell: screenshot: cannot write " + p_args[2]);
  std::printf("width=%u height=%u stride=%u\n", width, height, stride);
  return 0;
}

// The copy verbs set copied and go on to the shared end, which reports and then holds the
// clipboard. The paste verbs and types print their result and return inside their own branch, so
// --hold has no effect on them.
int runShellClipboard(const Args& p_args) {
  const std::string verb = p_args.size() >= 2 ? p_args[1] : "";
  DesktopSession session(hasSwitch(p_args, "-headless"));
  double hold = 0.0;
  std::string value;
  if (option(p_args, "--hold", value) && (!parseDouble(value, hold) || hold < 0))
    return fail("shell: clipboard: --hold takes seconds");
  bool copied = false;
  if (verb == "copy-text" && p_args.size() >= 3) {
    copied = orvo::copyTextToClipboard(p_args[2].c_str());
  } else if (verb == "copy-payload" && p_args.size() >= 4) {
    std::FILE* in = std::fopen(p_args[3].c_str(), "rb");
    if (!in) return fail("shell: clipboard: cannot read " + p_args[3]);
    orvo::CopyPayload payload(p_args[2].c_str());
    char buffer[65536];
    // Copies in blocks until a read returns nothing: a file of 100000 bytes arrives as 65536 and
    // then 34464 bytes.
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), in)) > 0;) payload.stream().write(buffer, int64_t(got));
    std::fclose(in);
    // The folder relative paths of the payload are read against: this process's working folder.
    if (orvo::getResourceFolder().empty()) {
      const char* cwd = orvo::getCurrentDirectory();
      orvo::setResourceFolder(cwd ? cwd : "");
    }
    copied = payload.copyToClipboard();
  } else if (verb == "copy-image" && p_args.size() >= 3) {
    std::string error;
    orvo::ImageHandle image = orvo::loadImageFile(p_args[2].c_str(), true, &error);
    // Checked before the handle is dereferenced below; error carries the loader's reason into the
    // message.
    if (!orvo::hasLevels(image)) return fail("shell: clipboard: cannot read " + p_args[2] + ": " + error);
    copied = orvo::copyImageToClipboard(*image, hasSwitch(p_args, "--append"));
  } else if (verb == "paste-text") {
    std::string text;
    if (!orvo::pasteTextFromClipboard(text)) return fail("shell: clipboard: no text on the clipboard");
    std::printf("text=%s\n", text.c_str());
    return 0;
  } else if (verb == "paste-payload" && p_args.size() >= 4) {
    // A null payload is reported as pasted=0 with exit code 0, unlike paste-text, where an empty
    // clipboard fails the verb.
    std::unique_ptr<orvo::PastePayload> payload = orvo::pasteFromClipboard(p_args[2].c_str());
    if (!payload) {
      std::printf("pasted=0\n");
      return 0;
    }
    if (!writeOutput(p_args[3], payload->bytes().data(), payload->bytes().size()))
      return fail("shell: clipboard: cannot write " + p_args[3]);
    std::printf("pasted=1 size=%zu projectDir=%s\n", payload->bytes().size(), payload->projectFolder().c_str());
    return 0;
  } else if (verb == "types") {
    // The payload types menus offer to paste, as a JSON list in clipboard order.
    std::string list;
    for (const std::string& type : orvo::clipboardPayloadTypes()) {
      if (!list.empty()) list += ", ";
      list += "\"";
      for (char c : type) {
        // Quotes and backslashes get a backslash in front so that they do not end the JSON string
        // early: a"b is written as a\"b.
        if (c == '"' || c == '\\') list += '\\';
        list += c;
      }
      list += "\"";
    }
    std::printf("types=[%s]\n", list.c_str());
    return 0;
  } else {
    return fail("shell: usage: kvtool shell clipboard copy-text TEXT | copy-payload TYPE FILE | "
                "copy-image FILE [--append] [--hold S] | paste-text | paste-payload TYPE OUT | types [-headless]");
  }
  if (!copied) return fail("shell: clipboard: the copy failed");
  std::printf("copied=1\n");
  // Flushed before the wait so that a program reading this output through a pipe learns at once
  // that it can paste.
  std::fflush(stdout);
  // The window system asks the owner for the text whenever another program pastes: serve it
  // by pumping messages for the time asked.
  orvo::Desktop* desktop = orvo::getDesktop();
  // Without --hold the deadline is the present moment, so the loop below does not run.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(hold);
  while (std::chrono::steady_clock::now() < end) {
    if (desktop) desktop->pumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

int runShellMsgbox(const Args& p_args) {
  long long buttons = 0;
  if (p_args.size() < 4 || !parseInt(p_args[1], buttons) || buttons < 0 || buttons > 3)
    return fail("shell: usage: kvtool shell msgbox 0|1|2|3 TEXT CAPTION [--answer N]... [-headless]");
  DesktopSession session(hasSwitch(p_args, "-headless"));
  // Starts after CAPTION and stops one short of the end, so that each --answer has a value behind
  // it. Answers are queued in the order given, before the box is asked for.
  for (size_t i = 4; i + 1 < p_args.size(); ++i) {
    long long answer = 0;
    if (p_args[i] == "--answer" && parseInt(p_args[i + 1], answer)) orvo::queueMessageBoxAnswer(int(answer));
  }
  const int answer = orvo::messageBox(int(buttons), p_args[2].c_str(), p_args[3].c_str());
  // Drops the answers this box did not use, so they cannot answer a later one.
  orvo::clearMessageBoxAnswers();
  std::printf("answer=%d\n", answer);
  return 0;
}

}  // namespace kvtool
