#include "app/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "bake/bakersceneobject.h"
#include "effects/effectclasses.h"
#include "paint/effectpaint.h"
#include "layerui/layerpanelbuilders.h"
#include "layerui/smartassetpreview.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "app/autosave.h"
#include "app/autosavetimer.h"
#include "app/commandline.h"
#include "app/cprcallbacks.h"
#include "app/crashreport.h"
#include "app/editor.h"
#include "app/editorcommands.h"
#include "app/graphicsdevice.h"
#include "app/mainmenu.h"
#include "app/mainmenucommands.h"
#include "app/scripthost.h"
#include "app/systemreport.h"
#include "core/cursor.h"
#include "core/filestream.h"
#include "core/knownfolders.h"
#include "core/preferences.h"
#include "core/termination.h"
#include "buildinfo.h"
#include "core/datafolder.h"
#include "core/eventdispatch.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"
#include "core/systemmemory.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "gui/control.h"
#include "gui/desktop.h"
#include "gui/editorservices.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/shell.h"
#include "import/externalmodelimport.h"
#include "import/modelimporter.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "gui/uiframe.h"
#include "gui/window.h"
#include "gui/windowregistry.h"
#include "headlessdesktop/headlessdesktop.h"
#include "headlessdesktop/headlessframe.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "net/printmessage.h"
#include "net/updatecheck.h"
#include "render/linerender.h"
#include "render/upscalerruntime.h"
#include "renderer/scenerender.h"
#include "resource/shadercompilercache.h"
#include "resource/shaderresource.h"
#include "resource/skyboxresource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "effects/effectcolormask.h"
#include "effects/effectdirection.h"
#include "viewport/viewportlink.h"
#include "viewport/vptoolcolorpicker.h"
#include "viewport/toolbar.h"
#include "viewport/vptoolfactory.h"
#include "sdldesktop/sdldesktop.h"
#include "sdldesktop/sdlframe.h"
#include "vulkandevice/swapchain.h"

namespace orvo {

namespace {

// Taken while the program is loaded, before main: "since process start" for the start-up figures.
const std::chrono::steady_clock::time_point g_processStart = std::chrono::steady_clock::now();

constexpr int32_t kIdlePasses = 16;
constexpr int kIdleSleepMs = 33;
// A pass that leaves a busy headless frame undrawn waits this long.
constexpr int kBusyFrameSleepMs = 3;
constexpr size_t kFolderCapacity = PATH_MAX + 1;
// The address space a start takes on a small machine (two cores): the software graphics driver's
// threads and compiler and the editor's first shaders. Runs under 1 GB met the limit inside the
// driver's compiler.
constexpr uint64_t kStartupAddressSpace = uint64_t(1) << 30;
constexpr const char* kNoDisplayMessage = "no X display: run under xvfb-run, or kelvane -headless\n";

struct ApplicationState {
  StartupOptions options;
  std::string userFolder;
  std::string startingFolder;
  std::string sceneToOpen;    // consumed by setupEditor
  std::string pendingScript;  // consumed by the first updateFrame
  std::unique_ptr<platform::SdlDesktop> sdlDesktop;
  std::unique_ptr<platform::HeadlessDesktop> headlessDesktop;
  // The editor lives for the whole run; the process ends without tearing it down.
  Editor* editor = nullptr;
  // -commands FILE: one line per pass, and the passes or time a line asked to let go by.
  std::vector<std::string> commandLines;
  size_t nextCommand = 0;
  int64_t holdPasses = 0;
  std::chrono::steady_clock::time_point holdUntil{};
  // waitfile: the file whose appearance ends the hold (holdUntil is then its limit).
  std::string holdFile;
  std::unique_ptr<EditorCommands> commands;
  int32_t idleCountdown = kIdlePasses;
  uint64_t passes = 0;
  bool firstPresentSeen = false;
  // An automation step failed (a -commands line, the -first-frame file, the script given on the
  // command line): the run ends with 1.
  bool automationFailed = false;
  // SDL found no display to open a window on.
  bool noDisplay = false;
};

ApplicationState& app() {
  static ApplicationState s_state;
  return s_state;
}

void flushStreams() { std::fflush(nullptr); }

// A path named on the command line means the folder the user started in, not the program's.
std::string fromStartingFolder(const std::string& p_path, const std::string& p_startingFolder) {
  if (p_path.empty() || p_path[0] == '/' || p_startingFolder.empty()) return p_path;
  return pathMakeAbsolute(p_path.c_str(), p_startingFolder.c_str());
}

GraphicsDeviceOptions graphicsDeviceOptions(const std::vector<const char*>& p_instanceExtensions) {
  GraphicsDeviceOptions device;
  device.validation = std::getenv("KELVANE_VULKAN_VALIDATION") != nullptr;
  device.instanceExtensions = p_instanceExtensions;
  return device;
}

// Opens the desktop the frames live on and creates the graphics device for it.
bool createDesktopAndDevice() {
  ApplicationState& a = app();
  GraphicsDeviceOptions device = graphicsDeviceOptions({});
  if (a.options.headless) {
    a.headlessDesktop = std::make_unique<platform::HeadlessDesktop>();
    setDesktop(a.headlessDesktop.get());
  } else {
    a.sdlDesktop = std::make_unique<platform::SdlDesktop>();
    if (!a.sdlDesktop->open()) {
      logError("cannot open a window: %s (without a display, run with -headless)", a.sdlDesktop->lastError().c_str());
      a.sdlDesktop.reset();
      a.noDisplay = true;
      abandonStartedGraphicsDevice();
      return false;
    }
    setDesktop(a.sdlDesktop.get());
    device.instanceExtensions = a.sdlDesktop->instanceExtensions();
  }
  if (!createGraphicsDevice(device)) return false;
  if (a.sdlDesktop) a.sdlDesktop->setVulkanDevice(&graphicsDevice());
  return true;
}

// SIGTERM and SIGHUP (the session ends, the user's kill): the next pass autosaves unsaved
// changes and leaves with the lock kept, so that the next start offers the autosave. With
// nothing unsaved the end is a clean one: the lock goes, as with Quit.
// SIGINT (Ctrl+C) leaves the same way; a Python run in progress is interrupted first by the host.
// The handler wakes what the main thread may be waiting for (a file dialog, an installer), so
// that the signal ends an idle program as promptly as a busy one.
void onTerminationSignal(int p_signal) { noteTerminationSignal(p_signal); }

// SIGHUP and SIGINT ignored by whoever started the program (nohup, a script's background job)
// stay ignored: a batch run started that way must outlive the session that started it.
bool g_hangUpIgnored = false;
bool g_interruptIgnored = false;

bool ignoredNow(int p_signal) {
  struct sigaction current {};
  return sigaction(p_signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void noteIgnoredSignals() {
  g_hangUpIgnored = ignoredNow(SIGHUP);
  g_interruptIgnored = ignoredNow(SIGINT);
}

std::thread::id g_mainThread;
std::atomic<bool> g_leavingOnSignal{false};

[[noreturn]] void leaveOnSignal();

void installTerminationHandlers() {
  prepareTerminationWake();
  g_mainThread = std::this_thread::get_id();
  setTerminationLeave(&leaveOnSignal);
  struct sigaction action {};
  action.sa_handler = &onTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  if (!g_hangUpIgnored) sigaction(SIGHUP, &action, nullptr);
  if (!g_interruptIgnored) sigaction(SIGINT, &action, nullptr);
}

// Ending on a signal, the unsaved change waits this long for another program's autosave.
constexpr double kSignalAutosaveWait = 10.0;

// How long the children still running get to end on SIGTERM before they are killed.
constexpr int kChildEndGraceMs = 2000;

// The main thread at the end of a pass, or the Python host's thread when a run holds the main
// thread in a call nothing interrupts (the main thread then stays where it is).
[[noreturn]] void leaveOnSignal() {
  // One way out: should both come, the second waits for the first to end the process.
  while (g_leavingOnSignal.exchange(true)) std::this_thread::sleep_for(std::chrono::seconds(1));
  ApplicationState& a = app();
  // The window system belongs to the main thread: the autosave's wait cursor is left out.
  if (std::this_thread::get_id() != g_mainThread) setCursorDevice(nullptr);
  const int signal = pendingTerminationSignal();
  logWarning("WARNING: ending on signal %d", signal);
  // What a plugin started would otherwise go on without the program.
  endChildProcesses(kChildEndGraceMs);
  if (a.editor && a.editor->autosaveTimer && isAutosaveEnabled() &&
      int32_t(a.editor->autosaveChangeCount()) != a.editor->autosaveTimer->savedChangeCount)
    runAutosave(*a.editor->autosaveTimer, kSignalAutosaveWait);
  // An autosave of an earlier change that the user has saved since would otherwise be offered
  // at the next start as if the program had crashed.
  if (a.editor && !a.editor->isSceneDirty()) deleteInstanceLock();
  savePreferences(preferences());
  ShaderCompilerCache::finishWrites();
  quickExit(128 + signal);
}

// Another program destroyed the main window (`xdotool windowclose`, a session tool that kills
// windows): nothing can be shown or asked any more, so the run ends as on a termination signal,
// but unsaved work is kept whether or not autosaves are on: it goes to an autosave, which the
// next start offers, and the instance lock stays to say so. The exit code is 1 only when that
// copy could not be written.
[[noreturn]] void leaveOnLostWindow() {
  ApplicationState& a = app();
  logWarning("WARNING: the main window was destroyed by another program: ending");
  endChildProcesses(kChildEndGraceMs);
  bool kept = true;
  if (a.editor && a.editor->isSceneDirty() && a.editor->autosaveTimer &&
      int32_t(a.editor->autosaveChangeCount()) != a.editor->autosaveTimer->savedChangeCount) {
    // The wait cursor would go to the window that is gone.
    setCursorDevice(nullptr);
    runAutosave(*a.editor->autosaveTimer, kSignalAutosaveWait);
    kept = !a.editor->autosaveTimer->failed;
  }
  if (a.editor && !a.editor->isSceneDirty()) deleteInstanceLock();
  savePreferences(preferences());
  ShaderCompilerCache::finishWrites();
  quickExit(kept ? 0 : 1);
}

bool commandsPending() {
  const ApplicationState& a = app();
  return a.commands && a.nextCommand < a.commandLines.size();
}

// One line of -commands per pass, once the passes and time the previous line asked for went by.
void runCommandLine() {
  ApplicationState& a = app();
  if (!commandsPending()) return;
  if (a.holdPasses > 0) {
    --a.holdPasses;
    return;
  }
  if (!a.holdFile.empty()) {
    if (!isFileReadable(a.holdFile.c_str())) {
      if (std::chrono::steady_clock::now() < a.holdUntil) return;
      logError("%s: %s did not appear in time", a.options.commandsPath.c_str(), a.holdFile.c_str());
      a.automationFailed = true;
    }
    a.holdFile.clear();
  } else if (std::chrono::steady_clock::now() < a.holdUntil) {
    return;
  }
  while (a.nextCommand < a.commandLines.size()) {
    const size_t number = ++a.nextCommand;
    std::vector<std::string> tokens;
    std::string error;
    if (!EditorCommands::tokenize(a.commandLines[number - 1], tokens, error)) {
      logError("%s: line %zu: %s", a.options.commandsPath.c_str(), number, error.c_str());
      a.automationFailed = true;
      return;
    }
    if (tokens.empty()) continue;
    const EditorCommands::Outcome out = a.commands->run(tokens);
    if (!out.ok) logError("%s: line %zu: %s", a.options.commandsPath.c_str(), number, out.error.c_str());
    if (out.failed) logError("%s: line %zu: %s failed", a.options.commandsPath.c_str(), number, tokens[0].c_str());
    if (!out.ok || out.failed) a.automationFailed = true;
    if (out.quit) quitApplication();
    a.holdPasses = out.passes;
    a.holdFile = out.file;
    a.holdUntil = std::chrono::steady_clock::now() +
                  std::chrono::microseconds(int64_t(out.seconds * 1e6));
    return;
  }
}

// The format of the back buffer the frame presents.
const char* backBufferFormatName(UIFrame* p_frame, char (&r_buffer)[32]) {
  if (auto* sdl = dynamic_cast<platform::SdlFrame*>(p_frame))
    return platform::SwapChain::formatName(static_cast<VkFormat>(sdl->backBufferFormat()), r_buffer);
  // Headless frames draw into an sRGB-encoding BGRA8 target.
  return platform::SwapChain::formatName(VK_FORMAT_B8G8R8A8_SRGB, r_buffer);
}

// The main frame's first image: written to the -first-frame file (top row first) before it is
// presented. False when there was nothing to read.
bool captureFirstFrame(uint32_t& r_width, uint32_t& r_height) {
  cpr::Output* output = cpr::Render::getOutput();
  if (!output || output->getWidth() == 0 || output->getHeight() == 0) return false;
  r_width = output->getWidth();
  r_height = output->getHeight();
  const std::string& path = app().options.firstFramePath;
  if (path.empty()) return true;
  ImageDesc desc;
  desc.width = r_width;
  desc.height = r_height;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  // Rows arrive bottom-up, as images keep them; the file gets the top row first.
  if (!image || !cpr::Render::copyOutputToMemory(image->level(0, 0).data,
                                                 cpr::Rect{0, 0, int32_t(r_width), int32_t(r_height)}, 0)) {
    logError("cannot read the first frame back for '%s'", path.c_str());
    app().automationFailed = true;
    return true;
  }
  std::string error;
  if (!saveImageFile(image, path.c_str(), &error)) {
    logError("cannot write the first frame: %s", error.c_str());
    app().automationFailed = true;
  }
  return true;
}

// Begins, draws, offers to the overlay and presents every shown frame.
void drawFrames() {
  ApplicationState& a = app();
  UIFrame* main = UIFrame::getMainFrame();
  const std::vector<UIFrame*> frames = UIFrame::getOpenFrames();
  for (UIFrame* f : frames) {
    if (f->isHidden() || !f->getRenders() || f->isNativeOnly()) continue;
    // A headless frame whose last image the device still draws is left as it is for this pass:
    // drawing it every pass would queue work faster than the device runs it. The pass takes about
    // the time drawing would have taken, so that passes keep pace with time as a window's do.
    // Its first image is always drawn.
    if (auto* headless = dynamic_cast<platform::HeadlessFrame*>(f))
      if (headless->isPresentBusy() && !(f == main && !a.firstPresentSeen)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyFrameSleepMs));
        continue;
      }
    f->beginFrame();
    if (f->getClientWidth() > 0 && f->getClientHeight() > 0) drawFrame(f);
    if (FrameClient* client = f->getClient()) client->draw();
    uint32_t width = 0, height = 0;
    const bool first = f == main && !a.firstPresentSeen && captureFirstFrame(width, height);
    f->present();
    if (first) {
      a.firstPresentSeen = true;
      char buffer[32];
      logInfo("first-frame seconds=%.3f size=%ux%u format=%s", secondsSinceProcessStart(), width, height,
              backBufferFormatName(f, buffer));
    }
  }
}

// The end of every pass: the pass limit of -frames, and the main frame's close request, which
// the main menu's quit command takes over when it exists.
void endPass() {
  ApplicationState& a = app();
  ++a.passes;
  // The first pass presented the first frame: the compiles it did not need start now.
  if (a.passes == 1) holdDeferredShaderCompiles(false);
  // A script's SystemExit: the quit path, with the script's code.
  int code = 0;
  if (exitRequested(code)) leaveWithCode(code);
  if (a.options.frames >= 0 && a.passes >= static_cast<uint64_t>(a.options.frames)) quitApplication();
  UIFrame* main = UIFrame::getMainFrame();
  if (main && main->isWindowLost()) leaveOnLostWindow();
  if (!main || !main->isCloseRequested()) return;
  // Quit asks about unsaved changes: a cancelled quit clears the request and the run goes on.
  if (MainMenu* menu = mainMenu()) {
    quitCommand(*menu);
    main->clearCloseRequested();
    return;
  }
  quitApplication();
}

// A frame took a press, release, key, typed text, wheel turn or pointer move in this pass. Such
// input wakes the loop even when no frame holds the focus: an idle pass would pump it and then
// drop it unseen (a click on a window that lost the focus, with no window manager to give it
// back on the press, did nothing).
bool inputArrived() {
  for (UIFrame* f : UIFrame::getOpenFrames()) {
    const Input& in = f->getInput();
    if (in.text[0] != '\0' || in.mouse.wheel != 0 || in.queuedCount() > 0) return true;
    if (!in.mouse.outside && (in.mouse.dx != 0 || in.mouse.dy != 0)) return true;
    for (const KeyState& b : in.mouse.buttons)
      if (b.pressed || b.released) return true;
    for (int32_t k = 0; k < Input::kKeyCount; ++k)
      if (in.key(k).pressed || in.key(k).released) return true;
  }
  return false;
}

[[noreturn]] void mainLoop() {
  ApplicationState& a = app();
  if (a.options.frames == 0) quitApplication();
  for (;;) {
    if (pendingTerminationSignal()) leaveOnSignal();
    getDesktop()->pumpMessages();
    bool anyActive = inputArrived();
    for (UIFrame* f : UIFrame::getOpenFrames()) anyActive = f->isActive() || anyActive;
    tickAutosave();
    const bool pluginsWait = scriptHost() && scriptHost()->wantsFrameUpdates();
    if (!anyActive && a.idleCountdown <= 0 && forcedRedraws() == 0 && !commandsPending() && !pluginsWait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
      endPass();
      continue;
    }
    updateFrame();
    drawFrames();
    if (a.editor) a.editor->finishUndoTiming();
    a.idleCountdown = anyActive ? kIdlePasses : a.idleCountdown - 1;
    countForcedRedraw();
    endPass();
  }
}

void readCommandFile() {
  ApplicationState& a = app();
  if (a.options.commandsPath.empty() || !a.editor) return;
  // Read as every other file the program reads: a folder would pass for an empty file, and a
  // pipe or device with no writer would hold the open, and the run, for ever.
  const char* path = a.options.commandsPath.c_str();
  FileStream file(path, FILE_MODE_READ, FILE_OPEN_NO_MACROS);
  std::string text;
  bool read = file.isOpen();
  if (read) {
    text.resize(size_t(file.size()));
    read = file.read(text.data(), file.size()) == file.size();
  }
  if (!read) {
    // Nothing of what the run was for can happen: it ends here, as a failure.
    const int error = file.isOpen() ? 0 : file.lastError();
    logError("cannot read the commands file '%s'%s", path,
             error == EISDIR ? ": it is a folder" : error == kFileNotRegularError ? ": it is not a regular file" : "");
    a.automationFailed = true;
    quitApplication();
  }
  file.close();
  // One command a line; a last line without its line break counts, an empty end does not.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    a.commandLines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  a.commands = std::make_unique<EditorCommands>(*a.editor, a.startingFolder);
}

void keepGpuAliveWithFrame(UIFrame*) { cpr::Render::flush(); }

// The exit code of a run whose whole job was to print: 1 when the text did not reach standard
// output (a full disk, a closed pipe), so that a caller never takes a lost text for a written one.
int finishStandardOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "kelvane: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

// Standard input, output and error closed by whoever started the program (a "kelvane >&-" or a
// service manager) are opened on /dev/null. Otherwise the first files the program opens take
// their numbers: every console line would be written a second time into the log, or into
// whatever file holds number 1 or 2 at that moment.
void openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, so this lands on fd itself.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

const StartupOptions& startupOptions() { return app().options; }

double secondsSinceProcessStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_processStart).count();
}

int startApplication(int p_argc, char** p_argv) {
  // 1. Whatever way the process ends, what the C streams hold reaches its files.
  std::atexit(&flushStreams);
  std::at_quick_exit(&flushStreams);
  // 2. Nothing to do here for DPI awareness or error modes.
  // 3-4. The argument list.
  const std::vector<std::string> args = argumentListFromArgv(p_argc, p_argv);
  // 5-6. No console of its own and no COM on this desktop.
  // 7. The starting folder is kept; the executable's folder becomes the working folder.
  // Kept whole however deep it lies: relative paths on the command line and in -commands files
  // are the user's, and must not fall back to the program's folder.
  std::string startingFolder;
  if (char* folder = getcwd(nullptr, 0)) {
    startingFolder = folder;
    std::free(folder);
  }
  // A path that fills the buffer may have been cut: only a shorter one is taken.
  char executable[kFolderCapacity] = {};
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
  if (length >= 1 && length < static_cast<ssize_t>(kFolderCapacity - 1)) {
    executable[length] = '\0';
    char* slash = std::strrchr(executable, '/');
    if (slash && slash != executable) {
      *slash = '\0';
      if (chdir(executable) != 0) std::fprintf(stderr, "kelvane: cannot change to the program's folder '%s'\n", executable);
    }
  }
  // 8.
  return initApplication(args, startingFolder);
}

int initApplication(const std::vector<std::string>& p_args, const std::string& p_startingFolder) {
  ApplicationState& a = app();
  // 1. The shared data folder.
  const std::string shared = sharedDataFolder();
  if (!shared.empty()) makeDataFolder(shared, 0755);
  // 2. The per-user data folder.
  a.userFolder = userDataFolder();
  if (!a.userFolder.empty()) makeDataFolder(a.userFolder, 0700);
  // 3. The log, and the crash report beside it. KV_LOG=debug also shows the debug lines (files
  //    opened) on the console; they are always in the file.
  setLogConsoleLevel(logLevelFromText(std::getenv("KV_LOG"), LOG_INFO));
  if (!a.userFolder.empty()) {
    openLogFile((a.userFolder + "/log.txt").c_str());
    installCrashReport(a.userFolder + "/crash.txt");
  }
  logInfo("Pellivar Kelvane %s (%s, %s)", KV_VERSION_STRING, KV_GIT_COMMIT, KV_BUILD_TYPE);
  // The network layer's messages go to the log as warnings, taken literally.
  dovrel::messageHandler = [](const char* p_text) { logWarning("%s", p_text); };
  const std::string& data = dataFolder();
  logInfo("data: %s", data.empty() ? "not found (set KELVANE_DATA_DIR)" : data.c_str());
  // 4. The preferences (defaults when the file is missing), and the service folders.
  loadPreferences(preferences());
  createServiceFolders();
  // 5. The asset library's folders are set here once the library exists.
  // 6. The switches.
  a.options = readArguments(p_args, p_startingFolder);
  a.options.sceneToOpen = fromStartingFolder(a.options.sceneToOpen, p_startingFolder);
  a.options.firstFramePath = fromStartingFolder(a.options.firstFramePath, p_startingFolder);
  a.options.commandsPath = fromStartingFolder(a.options.commandsPath, p_startingFolder);
  a.sceneToOpen = a.options.sceneToOpen;
  a.pendingScript = a.options.pendingScript;
  setHeadlessMode(a.options.headless);
  a.startingFolder = p_startingFolder;
  //    The shader compiler's tables are built on a worker while the interpreter and the device
  //    start, so that the first compiles do not wait for one of them to build them.
  startPreparingShaderCompiler();
  //    So are the default and blank skies, which the first scenes open, and the preview sky of
  //    the material previews the first windows make: their files are read and decoded
  //    meanwhile, and only their textures wait for the device.
  startReadingSkyBox(kDefaultSkyPath);
  startReadingSkyBox(kBlankSkyPath);
  startReadingSkyBox(kPreviewSkyPath);
  //    The graphics device is made on a worker while the interpreter and the window system
  //    start (the Vulkan drivers' loading is most of its time). It is begun after the job
  //    queue's threads: a thread starting while a driver library loads waits for the loading.
  startCreatingGraphicsDevice(graphicsDeviceOptions(
      a.options.headless ? std::vector<const char*>() : platform::SdlDesktop::expectedInstanceExtensions()));
  // 7. The Python host, when one is installed: the interpreter starts before the GUI exists.
  if (ScriptHost* host = scriptHost())
    host->start(a.options.pythonArgs, fromStartingFolder(a.options.pythonPath, p_startingFolder));
  // 8. Nothing to register for USD: our own USD layer (kelvane/usd/) reads and writes every
  //    form itself and has no plug-in registry.
  // 9. The graphics device, then the system report in the log.
  if (!createDesktopAndDevice()) return 1;
  logInfo("%s", systemInformationReport(nullptr).c_str());
  return 0;
}

void setupEditor() {
  ApplicationState& a = app();
  // 1. The first frame starts with a zero time step. Until it is presented, the compiles of
  //    programs it does not draw wait, so that the ones it draws have the cores.
  tickGUIClock(0.0f);
  holdDeferredShaderCompiles(true);
  // 2. The template material: new materials start from the per-user template file from now on.
  loadTemplateMaterial();
  // 3. The compiled-shader cache, named after the device's shader model and compiler.
  ShaderCompilerCache::init(compiledShaderCacheName().c_str());
  //    Its files are written on a thread of its own: compiles finishing on the main thread do
  //    not wait for the disk.
  ShaderCompilerCache::setBackgroundWrites(true);
  //    The GUI's programs compile on the job queue while the editor is built, and so do the
  //    shared default material's, which every new mesh is buffered and first drawn with.
  GUIDraw::startCompiling();
  if (SmartReference<MaterialResource> material = sharedDefaultMaterial()) material->startCompiling();
  //    The line program too: the viewport's standard guides make their line meshes while the
  //    windows are built.
  const SmartReference<ShaderResource> lineProgram = LineRender::startCompiling();
  //    The device filters the default sky's reflection while the editor is built: the main
  //    scene takes this sky, and the first frame reads it; so does the palette's first
  //    thumbnail the preview sky's.
  for (const char* path : {kDefaultSkyPath, kPreviewSkyPath})
    if (const SmartReference<SkyBoxResource> sky = getSkyBoxResource(path)) SceneRender::prepareSkyReflection(*sky, 0);
  // 4. The editor: its construction makes the main frame; then its windows.
  a.editor = new Editor();
  UIFrame* main = a.editor->getMainFrame();
  if (!main) {
    logError("cannot create the main frame");
    return;
  }
  a.editor->createWindows(a.options.traceBackend);
  a.editor->startLibrary(a.options.libraryServer);
  // 5.
  if (a.options.hide) main->minimize();
  // 6. The saved or "Default" workspace, or the shipped set, is requested for the first update.
  a.editor->chooseStartWorkspace();
  // 7. Unless a script is pending: the scene named on the command line, else the preferences'
  //    start-up scene (the last one or the template), else the new scene; then the offer of
  //    the autosave a crashed run left.
  // A script named on the command line starts from the scene a start without one gives it, like
  // a scene named there: the autosave of a crashed run is not loaded under it (a headless run
  // would take the offer unasked), and stays for a later start.
  bool keepScene = !a.pendingScript.empty();
  if (a.pendingScript.empty()) {
    Preferences& prefs = preferences();
    std::string path = a.sceneToOpen;
    int32_t mode = SCENE_OPEN_NORMAL;
    if (path.empty() && prefs.sceneStartPref == 1) {
      path = prefs.lastLoadedScene;
    } else if (path.empty() && prefs.sceneStartPref == 2) {
      const std::string templatePath = getTemplateScenePath();
      if (FileStream(templatePath.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS).isOpen()) {
        path = templatePath;
        mode = SCENE_OPEN_TEMPLATE;
      } else {
        prefs.sceneStartPref = 0;
        if (prefs.newScenePref == 1) prefs.newScenePref = 0;
      }
    }
    // The scene the command line named that does not open fails the run: the run goes on with
    // a new scene, but a caller must not take its end for the work on that scene done.
    if (!path.empty()) {
      if (!a.editor->loadScene(path, mode, true, false) && !a.sceneToOpen.empty()) a.automationFailed = true;
    } else
      a.editor->resetHistory();
    // A headless run told which scene to work on keeps it: the autosave stays for a later run.
    keepScene = a.options.headless && !a.sceneToOpen.empty();
  }
  a.sceneToOpen.clear();
  for (const std::string& warning : a.options.warnings) logWarning("%s", warning.c_str());
  // A model is no scene: the run goes on with the scene it would have without it, and fails.
  if (!a.options.models.empty()) a.automationFailed = true;
  for (const std::string& model : a.options.models) {
    if (const char* unreadable = ModelImporter::unreadableFormatMessage(model.c_str()))
      logError("%s: %s", model.c_str(), unreadable);
    else
      logError("%s is a model, not a scene: open it with File ▸ Import", model.c_str());
  }
  // The news and update check: its window shows itself only when the check brings a picture.
  // A headless run has nowhere to show one, and a run started for a script is the script's,
  // so neither asks anything.
  if (preferences().updateCheck && !a.options.headless && a.pendingScript.empty())
    a.editor->startNewsCheck(dovrel::kUpdateHost);
  a.editor->offerCrashRecovery(keepScene);
  readCommandFile();
  installTerminationHandlers();
  // 8.
  if (!a.options.hide) {
    main->setHidden(false);
    main->activate();
  }
}

namespace {

// The frame whose input decides whether this pass ends an edit: the active frame, unless a click
// or a wheel gesture ended in another frame this pass. A press hands the keyboard focus to its
// frame only once the window system answers, so a click on the main window while a tooltip or a
// list's closing menu still held the focus would otherwise end in no frame's decision, and the
// edit it made would be left out of the undo history.
UIFrame* undoDecisionFrame() {
  UIFrame* active = UIFrame::findActiveFrame();
  const auto ended = [](UIFrame* p_frame) {
    const Input& input = p_frame->getInput();
    return input.releasedSeen || input.wheelGestureEnded;
  };
  if (active && ended(active)) return active;
  for (UIFrame* frame : UIFrame::getOpenFrames())
    if (frame != active && !UIFrame::isQueuedForDeletion(frame) && ended(frame)) return frame;
  return active;
}

}  // namespace

void updateFrame() {
  ApplicationState& a = app();
  // 1. The frame clock; presents wait for the vertical blank unless something measures.
  tickGUIClock(-1.0f);
  setPresentWithVsync(true);
  storeFinishedShaderCompiles(false);
  // 2. New frames join the list, deleted ones go; each frame's input reaches its GUI.
  UIFrame::updateFrames();
  // 3. A modal tool frame holds everything else.
  UIFrame* main = UIFrame::getMainFrame();
  if (main && !main->isLive()) return;
  // 4. The texture project being edited is checked every pass: what tools and plugins write
  //    straight into its layers (a projector's drag, an effect's settings) reaches its channels,
  //    and a preview composite is refined once the edits have paused.
  if (LayerProject* project = currentProject())
    project->requestUpdate(4, "Selected Project Automatic Recomposite Check");
  Editor* editor = a.editor;
  if (!editor) return;
  // 5. Playback advances by this pass's frame time, and the scene is posed at the current time
  //    whenever that moved (playing, a click in the timeline, a step of the frame).
  editor->updateAnimation(guiFrameTime());
  // 6-7. The editor's update and the queued events.
  editor->update();
  editor->dispatchEvents();
  // 8-10. The queued texture-project updates, events again, the scene's tracing data.
  editor->dispatchEvents();
  if (Scene* scene = editor->getScene()) scene->updateTraceableScene();
  // 11. The undo decision from the active frame's input.
  if (UIFrame* frame = undoDecisionFrame()) editor->afterInput(frame->getInput());
  // 12. The pending script runs once, on the first pass; the lines of -commands one per pass.
  if (!a.pendingScript.empty()) {
    const std::string script = a.pendingScript;
    a.pendingScript.clear();
    // A script that failed fails the run, as a failed -commands line does.
    if (ScriptHost* host = scriptHost()) {
      const bool ran = host->runScript(script);
      if (!ran) a.automationFailed = true;
      // A headless run has no window: when the script it was started for cannot even be
      // opened, or failed (a syntax error, an uncaught exception) and left no callback or
      // window running, and nothing else is asked of the run (no commands, no pass limit), it
      // would wait for ever. It ends here, as a failure (a script a signal interrupted leaves
      // as that signal asks).
      if (!ran && a.options.headless && a.options.commandsPath.empty() && a.options.frames < 0) {
        if (!FileStream(script.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS).isOpen()) {
          logError("the script '%s' could not be opened: nothing is left for this headless run to do",
                   script.c_str());
          quitApplication();
        } else if (!host->anyPluginRunning() && !pendingTerminationSignal()) {
          logError("the script '%s' failed: nothing is left for this headless run to do", script.c_str());
          quitApplication();
        }
      }
      editor->commitPluginChanges();
    } else {
      logWarning("Python is not available: script '%s' was not run", script.c_str());
    }
  }
  runCommandLine();
  // 13.
  editor->hideResourceLocator();
}

void drawFrame(UIFrame* p_frame) {
  p_frame->applyPendingResize();
  const float scale = p_frame->getDpiScale();
  GUIDraw::setScale(scale);
  const float width = static_cast<float>(p_frame->getClientWidth());
  const float height = static_cast<float>(p_frame->getClientHeight());
  float identity[16];
  cpr::Mat::identity(identity);
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::ortho(0.0f, width, 0.0f, height, -1.0f, 1.0f, 0.0f);
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::load(identity);
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::load(identity);
  if (!p_frame->isLive()) return;
  cpr::Render::clear(0xFF3FF, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
  if (FrameGUI* gui = p_frame->getGUI()) gui->draw();
}

void tickAutosave() {
  Editor* editor = app().editor;
  if (editor && editor->autosaveTimer) editor->autosaveTimer->tick(int32_t(editor->autosaveChangeCount()));
}

void leaveWithCode(int p_code) {
  savePreferences(preferences());
  deleteInstanceLock();
  // Programs compiled but not yet used are kept for the next run.
  storeFinishedShaderCompiles(true);
  ShaderCompilerCache::finishWrites();
  quickExit(p_code);
}

bool automationHasFailed() { return app().automationFailed; }

void quitApplication() {
  // A run that ends before its first present (a first line that quits, -frames 0) wrote no
  // -first-frame file: it did not do what it was asked.
  ApplicationState& a = app();
  if (!a.options.firstFramePath.empty() && !a.firstPresentSeen) {
    logError("the run ended before its first frame: '%s' was not written", a.options.firstFramePath.c_str());
    a.automationFailed = true;
  }
  // The clean exit: the preferences are kept and the instance lock goes (the window placement
  // and the workspace join with the main menu's quit).
  savePreferences(preferences());
  deleteInstanceLock();
  // Programs compiled but not yet used are kept for the next run.
  storeFinishedShaderCompiles(true);
  ShaderCompilerCache::finishWrites();
  quickExit(a.automationFailed ? 1 : 0);
}

// The effects ask for viewport tools through hooks: the colour selection arms the scene's colour
// picker on its ID map, the direction effect asks for the rotation tool on the next update.
static void registerEffectViewportHooks() {
  using ArmHook = Function<bool(SmartReference<TextureResource>, LayerProject*, Function<void(const float*)>)>;
  effectColorPickHooks().arm = ArmHook([](SmartReference<TextureResource> p_map, LayerProject* p_project,
                                          Function<void(const float*)> p_picked) {
    SmartReference<VPToolColorPicker> picker = requestColorPicker(
        p_map, Function<void(VPToolColorPicker*)>([p_picked](VPToolColorPicker* p_tool) {
          if (p_tool && p_picked) p_picked(p_tool->sampledColor);
        }),
        Function<void()>());
    if (!picker) return false;
    picker->setLayerProject(p_project);
    return true;
  });
  effectColorPickHooks().retarget = Function<void(SmartReference<TextureResource>)>([](SmartReference<TextureResource> p_map) {
    Scene* scene = viewportScene();
    if (!scene) return;
    SmartReference<VPTool> current = scene->toolSlot.currentTool();
    if (current && current->getTypeCode() == fourCC("PCLR"))
      static_cast<VPToolColorPicker*>(current.get())->setTextureMap(p_map);
  });
  effectToolSelectionHook() = Function<void(uint32_t)>([](uint32_t p_code) { setPendingToolType(p_code); });
  effectToolListRefreshHook() = Function<void()>([]() { ToolBar::toolsChanged = true; });
}

// Start-up without the memory or threads it needs (a small machine, a container's limit, an
// address-space limit) ends with one line naming what could not be made, and exit 1, rather than
// an abort and a core dump. Nothing of the user's is open yet; the process leaves at once, as
// threads and the device that did start must not be torn down by static destructors.
[[noreturn]] static void leaveForStartupShortage(const char* p_stage, const char* p_detail) {
  logError("not enough memory to start: %s failed (%s)", p_stage, p_detail);
  std::fprintf(stderr, "kelvane: not enough memory to start: %s failed (%s)\n", p_stage, p_detail);
  std::fflush(stderr);
  quickExit(1);
}

int runApplication(int p_argc, char** p_argv) {
  openClosedStandardStreams();
  noteIgnoredSignals();
  // Output whose reader went away (a pipe into head, a closed terminal, a peer that hung up) is a
  // failed write, not the end of the process: the log's console sink and the sockets go on
  // without it, and a running script, the autosave and the exit code are kept.
  std::signal(SIGPIPE, SIG_IGN);
  registerBakeObjectKinds();
  registerLayerObjectKinds();
  registerEffectClasses();
  registerEffectViewportHooks();
  registerLayerPanelBuilders();
  installSmartPreviewScene();
  registerPaintEffect();
  registerExternalModelLoader();
  {
    const StartupOptions asked = readArguments(argumentListFromArgv(p_argc, p_argv), "");
    if (asked.help) {
      std::fputs(commandLineHelp().c_str(), stdout);
      return finishStandardOutput();
    }
    if (asked.version) {
      std::printf("Pellivar Kelvane %s\ncommit: %s\nbuild: %s\ncompiler: %s\n", KV_VERSION_STRING, KV_GIT_COMMIT,
                  KV_BUILD_TYPE, KV_COMPILER);
      return finishStandardOutput();
    }
    if (!asked.usageError.empty()) {
      std::fprintf(stderr, "kelvane: %s\n%s (kelvane --help lists the switches)\n", asked.usageError.c_str(),
                   commandLineUsage().c_str());
      return 2;
    }
    // Without a display a window cannot open: one line says what to do instead.
    const char* display = std::getenv("DISPLAY");
    if (!asked.headless && (!display || !*display)) {
      std::fputs(kNoDisplayMessage, stderr);
      return 1;
    }
  }
  // The graphics driver's shader compiler does not survive running out of address space (it
  // dies of a signal, not an error): under a limit that leaves less than a start needs, the
  // start ends here with its line, whichever thread would have met the limit first.
  const uint64_t addressSpace = availableAddressSpace();
  if (addressSpace < kStartupAddressSpace) {
    char detail[160];
    std::snprintf(detail, sizeof(detail), "the address-space limit leaves %llu MB, %llu MB are needed",
                  static_cast<unsigned long long>(addressSpace >> 20),
                  static_cast<unsigned long long>(kStartupAddressSpace >> 20));
    leaveForStartupShortage("reserving address space for the graphics device", detail);
  }
  // 1-2.
  int started = 1;
  try {
    started = startApplication(p_argc, p_argv);
  } catch (const std::bad_alloc& e) {
    leaveForStartupShortage("starting the graphics device and the windows", e.what());
  } catch (const std::system_error& e) {
    leaveForStartupShortage("starting the graphics device and the windows", e.what());
  }
  if (started != 0) {
    if (app().noDisplay) {
      std::fputs(kNoDisplayMessage, stderr);
      return 1;
    }
    char text[512];
    std::snprintf(text, sizeof(text),
                  "Pellivar Kelvane could not initialize the graphics system. Please ensure that your graphics drivers are "
                  "installed and up to date. If this problem persists, please contact us at %s.",
                  kSupportAddress);
    messageBox(MESSAGE_BOX_OK, text, "Graphics Creation Failed");
    openWebPage(kSupportPage);
    return 1;
  }
  // 3. The system information report is logged here once it exists.
  // 4-5. The adapter's vendor and the upscaler's start-up.
  logStreamlineStatusFor(graphicsVendorId());
  // 6.
  try {
    setupEditor();
  } catch (const std::bad_alloc& e) {
    leaveForStartupShortage("building the editor", e.what());
  } catch (const std::system_error& e) {
    leaveForStartupShortage("building the editor", e.what());
  }
  // 7. Long GPU loops keep the device fed through the first open frame.
  const std::vector<UIFrame*>& frames = UIFrame::getOpenFrames();
  setGpuKeepAlive(&keepGpuAliveWithFrame, frames.empty() ? nullptr : frames.front());
  // 8.
  mainLoop();
}

}  // namespace orvo
