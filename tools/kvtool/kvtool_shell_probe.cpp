// kvtool shell probe: one frame "kvtool probe" on the window system's desktop (640 x 400 at
// 40, 40, borders 3), pumped, resized by its borders and presented like the program's frames;
// after each pass it prints what its input shows that changed:
//   key CODE down=D pressed=P released=R   text=UTF8   wheel=W   button I down=D
//   pen kind=K pressure=P   size=WxH (pixels)
// First the frame's minimum size (minimum=WxH, pixels), last passes=N.
// With --passes N and --seconds S the N passes are spread evenly over S seconds; with only one
// of them, passes follow each other until the count or the time is reached.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/graphicsdevice.h"
#include "cpr/error.h"
#include "cpr/render.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "kvtool_shell.h"
#include "sdldesktop/sdldesktop.h"
#include "sdldesktop/sdlframe.h"

namespace kvtool {

namespace {

struct Seen {
  uint8_t keyDown[orvo::Input::kKeyCount] = {};
  int32_t penKind = -1;
  float penPressure = -1.0f;
  int32_t width = -1, height = -1;
};

void printChanges(platform::SdlFrame& p_frame, Seen& r_seen) {
  const orvo::Input& in = p_frame.getInput();
  for (int32_t k = 0; k < orvo::Input::kKeyCount; ++k) {
    const orvo::KeyState& key = in.keys[k];
    if (key.pressed || key.released || key.down != r_seen.keyDown[k])
      std::printf("key %d down=%d pressed=%d released=%d\n", k, key.down, key.pressed, key.released);
    r_seen.keyDown[k] = key.down;
  }
  if (in.text[0]) std::printf("text=%s\n", in.text);
  if (in.mouse.wheel) std::printf("wheel=%d\n", in.mouse.wheel);
  for (int32_t b = 0; b < orvo::Input::kButtonCount; ++b) {
    const orvo::KeyState& button = in.mouse.buttons[b];
    if (button.pressed || button.released) std::printf("button %d down=%d\n", b, button.down);
  }
  if (in.pen.sample.kind != r_seen.penKind || in.pen.sample.pressure != r_seen.penPressure) {
    std::printf("pen kind=%d pressure=%g\n", in.pen.sample.kind, in.pen.sample.pressure);
    r_seen.penKind = in.pen.sample.kind;
    r_seen.penPressure = in.pen.sample.pressure;
  }
  const int32_t w = p_frame.pixelWidth(), h = p_frame.pixelHeight();
  if (w != r_seen.width || h != r_seen.height) {
    std::printf("size=%dx%d\n", w, h);
    r_seen.width = w;
    r_seen.height = h;
  }
  std::fflush(stdout);
}

}  // namespace

int runShellProbe(const Args& p_args) {
  long long passes = -1;
  double seconds = -1.0;
  std::string text;
  if (option(p_args, "--passes", text) && (!parseInt(text, passes) || passes < 1))
    return fail("shell: probe: --passes needs a positive count");
  if (option(p_args, "--seconds", text) && (!parseDouble(text, seconds) || seconds <= 0.0))
    return fail("shell: probe: --seconds needs a positive number");
  if (passes < 0 && seconds < 0.0) seconds = 10.0;

  platform::SdlDesktop desktop;
  if (!desktop.open()) return fail("shell: probe: " + desktop.lastError());
  orvo::setDesktop(&desktop);
  orvo::GraphicsDeviceOptions options;
  options.instanceExtensions = desktop.instanceExtensions();
  if (!orvo::createGraphicsDevice(options)) {
    orvo::setDesktop(nullptr);
    return fail("shell: probe: no usable Vulkan device");
  }
  desktop.setVulkanDevice(&orvo::graphicsDevice());

  orvo::FrameDesc desc;
  desc.x = 40;
  desc.y = 40;
  desc.width = 640;
  desc.height = 400;
  desc.hasCaption = 0;
  desc.borderX = 3;
  desc.borderY = 3;
  auto* frame = static_cast<platform::SdlFrame*>(orvo::UIFrame::create(desc));
  int status = 0;
  if (!frame || !frame->hasWindow()) {
    status = fail("shell: probe: cannot open the frame");
  } else {
    frame->setTitle("kvtool probe");
    frame->activate();
    orvo::GUIRoot* root = frame->getRoot();
    const float scale = frame->getDpiScale();
    std::printf("minimum=%dx%d\n", static_cast<int>(std::ceil(root->getMinWidth() * scale)),
                static_cast<int>(std::ceil(root->getMinHeight(root->getMinWidth()) * scale)));
    const auto start = std::chrono::steady_clock::now();
    const double interval = passes > 0 && seconds > 0.0 ? seconds / static_cast<double>(passes) : 1.0 / 60.0;
    Seen seen;
    long long done = 0;
    for (;;) {
      if (passes > 0 && done >= passes) break;
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (passes < 0 && elapsed >= seconds) break;
      desktop.pumpMessages();
      orvo::UIFrame::updateFrames();
      frame->beginFrame();
      frame->applyPendingResize();
      if (frame->hasBackBuffer()) cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.2f, 0.2f, 0.25f, 1.0f, 1.0f, 0);
      frame->present();
      ++done;
      printChanges(*frame, seen);
      // The next pass begins at its place in the schedule.
      const auto next = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(interval * static_cast<double>(done)));
      std::this_thread::sleep_until(next);
    }
    std::printf("passes=%lld\n", done);
  }
  orvo::UIFrame::destroyAllFrames();
  orvo::setDesktop(nullptr);
  orvo::destroyGraphicsDevice();
  cpr::setCallback(nullptr);
  return status;
}

}  // namespace kvtool
