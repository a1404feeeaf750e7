// kvtool gui screenshot and gui sample-texture: what the screen colour sampler reads.
//   gui screenshot X Y                 every monitor of $DISPLAY captured as the sampler does,
//                                      then the pixel under screen (X, Y) ->
//                                      monitors=N, stride=S (bytes per row of the monitor holding
//                                      the point, 0 for none), pixel=R G B (bytes), linear=r g b
//                                      (srgbToLinear); without a display exit 1 with
//                                      "ScreenShot::getScreenshot - !WindowSystem::getScreenshot"
//   gui sample-texture FILE U V [--srgb]
//                                      the image as a texture (sRGB with --srgb) read back at
//                                      (U, V) by TextureResource::sampleColor -> color=r g b a
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/log.h"
#include "gui/desktop.h"
#include "gui/screenshot.h"
#include "image/srgb.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_gui.h"
#include "resource/textureresource.h"
#include "sdldesktop/sdldesktop.h"

namespace kvtool {

int runGuiScreenshot(const Args& p_args) {
  long long x = 0, y = 0;
  if (p_args.size() != 3 || !parseInt(p_args[1], x) || !parseInt(p_args[2], y) || x < INT32_MIN || x > INT32_MAX ||
      y < INT32_MIN || y > INT32_MAX)
    return fail("usage: gui screenshot X Y");
  kvtool::logToStandardError();
  std::unique_ptr<platform::SdlDesktop> desktop;
  if (std::getenv("DISPLAY")) {
    desktop = std::make_unique<platform::SdlDesktop>();
    if (desktop->open()) {
      orvo::setDesktop(desktop.get());
    } else {
      desktop.reset();
    }
  }
  const char* kFailed = "ScreenShot::getScreenshot - !WindowSystem::getScreenshot";
  bool captured = false;
  if (desktop) {
    orvo::ScreenShot::createForAllMonitors();
    orvo::ScreenShot::captureAll();
    captured = !orvo::ScreenShot::all().empty();
    for (const orvo::SmartReference<orvo::ScreenShot>& shot : orvo::ScreenShot::all())
      captured = captured && shot->hasPixels();
  }
  if (!captured) {
    orvo::ScreenShot::releaseAll();
    orvo::setDesktop(nullptr);
    return fail(kFailed);
  }
  float rgba[4];
  orvo::ScreenShot::sampleAtCursor(int32_t(x), int32_t(y), rgba);
  const orvo::ScreenShot* shot = orvo::ScreenShot::findAt(int32_t(x), int32_t(y));
  std::printf("monitors=%zu\n", orvo::ScreenShot::all().size());
  std::printf("stride=%u\n", shot ? shot->rowStride() : 0u);
  std::printf("pixel=%ld %ld %ld\n", std::lround(rgba[0] * 255.0f), std::lround(rgba[1] * 255.0f),
              std::lround(rgba[2] * 255.0f));
  std::printf("linear=%.9g %.9g %.9g\n", double(orvo::srgbToLinear(rgba[0])), double(orvo::srgbToLinear(rgba[1])),
              double(orvo::srgbToLinear(rgba[2])));
  orvo::ScreenShot::releaseAll();
  orvo::setDesktop(nullptr);
  return 0;
}

int runGuiSampleTexture(const Args& p_args) {
  Args rest;
  bool srgb = false;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--srgb")
      srgb = true;
    else if (p_args[i] != "--validate")
      rest.push_back(p_args[i]);
  }
  double u = 0.0, v = 0.0;
  if (rest.size() != 3 || !parseDouble(rest[1], u) || !parseDouble(rest[2], v))
    return fail("usage: gui sample-texture FILE U V [--srgb]");
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("gui: sample-texture: no usable Vulkan device");
  float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::string error;
  {
    cpr::TextureDesc desc;
    const uint32_t flags = orvo::TEXTURE_FLAG_SINGLE_LEVEL | (srgb ? orvo::TEXTURE_FLAG_SRGB : 0u);
    orvo::SmartReference<orvo::TextureResource> texture =
        orvo::getTextureResource(rest[0].c_str(), desc, flags, true, &error);
    if (!texture) {
      session.close();
      return fail("gui: sample-texture: cannot load '" + rest[0] + "'" + (error.empty() ? "" : ": " + error));
    }
    orvo::TextureResource::sampleColor(texture, float(u), float(v), rgba);
  }
  if (!session.close()) return fail("gui: sample-texture: the GPU device reported errors");
  std::printf("color=%.9g %.9g %.9g %.9g\n", double(rgba[0]), double(rgba[1]), double(rgba[2]), double(rgba[3]));
  return 0;
}

}  // namespace kvtool
