#include "app/application.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/autosavetimer.h"
#include "app/commandline.h"
#include "app/cprcallbacks.h"
#include "app/crashreport.h"
#include "app/editor.h"
#include "app/graphicsdevice.h"
#include "core/knownfolders.h"
#include "core/preferences.h"
#include "buildinfo.h"
#include "core/datafolder.h"
#include "core/eventdispatch.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"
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
#include "gui/uiframe.h"
#include "gui/window.h"
#include "gui/windowregistry.h"
#include "headlessdesktop/headlessdesktop.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "render/upscalerruntime.h"
#include "resource/shadercompilercache.h"
#include "sdldesktop/sdldesktop.h"
#include "sdldesktop/sdlframe.h"
#include "vulkandevice/swapchain.h"

namespace orvo {

namespace {

// Taken while the program is loaded, before main: "since process start" for the start-up figures.
const std::chrono::steady_clock::time_point g_processStart = std::chrono::steady_clock::now();

constexpr int32_t kIdlePasses = 16;
constexpr int kIdleSleepMs = 33;
constexpr size_t kFolderCapacity = 512;

struct ApplicationState {
  StartupOptions options;
  std::string userFolder;
  std::string sceneToOpen;    // consumed by setupEditor
  std::string pendingScript;  // consumed by the first updateFrame
  std::unique_ptr<platform::SdlDesktop> sdlDesktop;
  std::unique_ptr<platform::HeadlessDesktop> headlessDesktop;
  AutosaveTimer autosave;
  int32_t idleCountdown = kIdlePasses;
  uint64_t passes = 0;
  bool firstPresentSeen = false;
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

// Opens the desktop the frames live on and creates the graphics device for it.
bool createDesktopAndDevice() {
  ApplicationState& a = app();
  GraphicsDeviceOptions device;
  device.validation = std::getenv("KELVANE_VULKAN_VALIDATION") != nullptr;
  if (a.options.headless) {
    a.headlessDesktop = std::make_unique<platform::HeadlessDesktop>();
    setDesktop(a.headlessDesktop.get());
  } else {
    a.sdlDesktop = std::make_unique<platform::SdlDesktop>();
    if (!a.sdlDesktop->open()) {
      logError("cannot open a window: %s (without a display, run with -headless)", a.sdlDesktop->lastError().c_str());
      a.sdlDesktop.reset();
      return false;
    }
    setDesktop(a.sdlDesktop.get());
    device.instanceExtensions = a.sdlDesktop->instanceExtensions();
  }
  if (!createGraphicsDevice(device)) return false;
  if (a.sdlDesktop) a.sdlDesktop->setVulkanDevice(&graphicsDevice());
  return true;
}

// Hands the queued events to the registered windows' control trees. The editor's own delivery
// (scene first, then the windows) replaces this when it lands.
void deliverEvents() {
  std::vector<std::unique_ptr<ControlEventReceiver>> receivers;
  std::vector<EventReceiver*> windows;
  for (const auto& entry : WindowRegistry::windows()) {
    receivers.push_back(std::make_unique<ControlEventReceiver>(entry.second.get()));
    windows.push_back(receivers.back().get());
  }
  dispatchEvents(nullptr, windows);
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
    return true;
  }
  std::string error;
  if (!saveImageFile(image, path.c_str(), &error)) logError("cannot write the first frame: %s", error.c_str());
  return true;
}

// Begins, draws, offers to the overlay and presents every shown frame.
void drawFrames() {
  ApplicationState& a = app();
  UIFrame* main = UIFrame::getMainFrame();
  const std::vector<UIFrame*> frames = UIFrame::getOpenFrames();
  for (UIFrame* f : frames) {
    if (f->isHidden() || !f->getRenders() || f->isNativeOnly()) continue;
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
  if (a.options.frames >= 0 && a.passes >= static_cast<uint64_t>(a.options.frames)) quitApplication();
  UIFrame* main = UIFrame::getMainFrame();
  if (main && main->isCloseRequested()) quitApplication();
}

[[noreturn]] void mainLoop() {
  ApplicationState& a = app();
  if (a.options.frames == 0) quitApplication();
  for (;;) {
    getDesktop()->pumpMessages();
    bool anyActive = false;
    for (UIFrame* f : UIFrame::getOpenFrames()) anyActive = f->isActive() || anyActive;
    tickAutosave();
    if (!anyActive && a.idleCountdown <= 0 && forcedRedraws() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
      endPass();
      continue;
    }
    updateFrame();
    drawFrames();
    a.idleCountdown = anyActive ? kIdlePasses : a.idleCountdown - 1;
    countForcedRedraw();
    endPass();
  }
}

void keepGpuAliveWithFrame(UIFrame*) { cpr::Render::flush(); }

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
  char folder[kFolderCapacity] = {};
  std::string startingFolder = getcwd(folder, sizeof(folder)) ? folder : "";
  char executable[kFolderCapacity] = {};
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
  if (length >= 1 && length <= static_cast<ssize_t>(kFolderCapacity - 1)) {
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
  if (!a.options.commandsPath.empty())
    logWarning("WARNING: the editor's command language is not available yet: '%s' was not run",
               a.options.commandsPath.c_str());
  // 7. STAND-IN for the Python host: there is no interpreter yet; a pending script is reported
  //    when it would run.
  // 8. STAND-IN for the USD plug-in registry: the plug-in descriptions under "data/usd/" have
  //    nobody to register with yet.
  // 9. The graphics device.
  return createDesktopAndDevice() ? 0 : 1;
}

void setupEditor() {
  ApplicationState& a = app();
  // 1. The first frame starts with a zero time step.
  tickGUIClock(0.0f);
  // 2. The template material is loaded here once the material editing area offers it.
  // 3. The compiled-shader cache, named after the device's shader model and compiler.
  ShaderCompilerCache::init(compiledShaderCacheName().c_str());
  // 4. The editor: its construction makes the main frame; its named windows, frames and trace
  //    backend follow when the editor lands.
  UIFrame* main = createMainFrame();
  if (!main) {
    logError("cannot create the main frame");
    return;
  }
  // 5.
  if (a.options.hide) main->minimize();
  // 6. The saved or "Default" workspace is requested here once workspaces exist.
  // 7. Unless a script is pending: the scene named on the command line (or the preferences'
  //    start-up scene, else a new scene), the news window and the crash recovery offer, once
  //    the editor exists.
  if (a.pendingScript.empty() && !a.sceneToOpen.empty())
    logWarning("WARNING: scenes cannot be opened yet: '%s' was not opened", a.sceneToOpen.c_str());
  a.sceneToOpen.clear();
  // 8.
  if (!a.options.hide) {
    main->setHidden(false);
    main->activate();
  }
}

void updateFrame() {
  ApplicationState& a = app();
  // 1. The frame clock; presents wait for the vertical blank unless something measures.
  tickGUIClock(-1.0f);
  setPresentWithVsync(true);
  // 2. New frames join the list, deleted ones go; each frame's input reaches its GUI.
  UIFrame::updateFrames();
  // 3. A modal tool frame holds everything else.
  UIFrame* main = UIFrame::getMainFrame();
  if (main && !main->isLive()) return;
  // 4-5. The selected texture project's recomposite check and timeline playback join here
  //      with their subsystems.
  // 6-7. The editor's update and the queued events.
  updateEditor();
  deliverEvents();
  // 8-10. The queued texture-project updates, events again, the scene's tracing data.
  deliverEvents();
  // 11. The undo decision from the active frame's input.
  if (UIFrame* active = UIFrame::findActiveFrame()) commitHistoryFromInput(active->getInput());
  // 12. The pending script runs once, on the first pass.
  if (!a.pendingScript.empty()) {
    logWarning("Python is not available: script '%s' was not run", a.pendingScript.c_str());
    a.pendingScript.clear();
  }
  // 13. The resource locator's close request joins here with the locator.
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
  // STAND-IN values until the editor and the preferences exist: autosaves are on by default,
  // every 2 minutes; the editor's change counter stays 0 (nothing can change yet), so nothing
  // falls due.
  const bool enabled = true;
  const float minutes = 2.0f;
  const int32_t changeCount = 0;
  orvo::tickAutosave(app().autosave, enabled, minutes, changeCount, [] { return autosaveClockSeconds(); }, [] {});
}

void quitApplication() {
  // The editor's quit saves the window placement, the preferences and the workspace and
  // deletes the instance lock first, once those exist.
  quickExit(0);
}

int runApplication(int p_argc, char** p_argv) {
  {
    const StartupOptions asked = readArguments(argumentListFromArgv(p_argc, p_argv), "");
    if (asked.help) {
      std::fputs(commandLineHelp().c_str(), stdout);
      return 0;
    }
    if (asked.version) {
      std::printf("Pellivar Kelvane %s\ncommit: %s\nbuild: %s\ncompiler: %s\n", KV_VERSION_STRING, KV_GIT_COMMIT,
                  KV_BUILD_TYPE, KV_COMPILER);
      return 0;
    }
  }
  // 1-2.
  if (startApplication(p_argc, p_argv) != 0) {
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
  setupEditor();
  // 7. Long GPU loops keep the device fed through the first open frame.
  const std::vector<UIFrame*>& frames = UIFrame::getOpenFrames();
  setGpuKeepAlive(&keepGpuAliveWithFrame, frames.empty() ? nullptr : frames.front());
  // 8.
  mainLoop();
}

}  // namespace orvo
