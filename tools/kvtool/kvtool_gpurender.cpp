// kvtool gpu verbs over the render front end:
//   gpu matrix perspective FOV ASPECT NEAR FAR BIAS
//   gpu matrix ortho LEFT RIGHT BOTTOM TOP NEAR FAR BIAS
//   gpu matrix perspective-infinite FOV ASPECT NEAR BIAS
//   gpu draw-test OUT.png [--validate]
//   gpu window [--frames N] [--vsync 0|1] [--validate] [--hold]
// Matrices print as their 16 elements in storage order (column by column) on one line.
// draw-test draws the test scene (gpu_draw_scene.h) at 256 x 256 and writes it as an image.
// window opens a window (SDL2 with a Vulkan swap chain), presents the scene N times (turning its
// culling triangles) and prints the present mode and the frames presented; with --hold it then
// keeps the window open until standard input ends, so that a screenshot can be taken.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "cpr/error.h"
#include "gpu_draw_scene.h"
#include "gpu_render_verbs.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "sdlwindow/sdlwindow.h"
#include "cpr/texture.h"
#include "vulkandevice/vulkandevice.h"

namespace kvtool {

namespace {

bool readFloats(const Args& p_args, size_t p_count, float* r_values) {
  for (size_t i = 0; i < p_count; ++i) {
    double value = 0.0;
    if (!parseDouble(p_args[i + 1], value)) {
      fail("gpu matrix: '" + p_args[i + 1] + "' is not a number");
      return false;
    }
    r_values[i] = static_cast<float>(value);
  }
  return true;
}

// Reports of the library on standard error, in the application's form.
class RenderToolCallback : public cpr::Callback {
 public:
  void error(const cpr::ErrorReport& p_report) override {
    if (p_report.plain)
      std::fprintf(stderr, "%s\n", p_report.message);
    else
      std::fprintf(stderr, "CPR Error (%s line %i):\n%s\n", p_report.function, p_report.line, p_report.message);
    ++reports;
  }
  uint32_t reports = 0;
};

bool hasFlag(const Args& p_args, const char* p_flag) {
  for (const std::string& arg : p_args)
    if (arg == p_flag) return true;
  return false;
}

}  // namespace

int runGpuDrawTest(const Args& p_args) {
  if (p_args.empty() || p_args[0].empty() || p_args[0][0] == '-')
    return fail("gpu draw-test: usage: kvtool gpu draw-test OUT.png [--validate]");
  const std::string& path = p_args[0];
  const bool validate = hasFlag(p_args, "--validate");
  constexpr uint32_t kSize = 256;

  RenderToolCallback callback;
  cpr::setCallback(&callback);
  platform::VulkanDeviceOptions options;
  options.validation = validate;
  platform::resetValidationMessageCount();
  platform::VulkanDevice device;
  if (!platform::createGraphicsDevice(options, device)) {
    cpr::setCallback(nullptr);
    return fail("gpu draw-test: no usable Vulkan device");
  }

  bool drawn = false;
  std::vector<uint8_t> texels(kSize * kSize * 4);
  {
    cpr::TextureDesc colorDesc;
    colorDesc.width = colorDesc.height = kSize;
    colorDesc.format = cpr::BGRA8;
    colorDesc.renderTarget = 1;
    cpr::Texture color;
    cpr::RenderBufferDesc depthDesc;
    depthDesc.width = depthDesc.height = kSize;
    depthDesc.pixelFormat = cpr::DEPTH24_STENCIL8;
    cpr::RenderBuffer depth;
    cpr::Output output;
    DrawScene scene;
    if (color.create(colorDesc, nullptr, 0) && depth.create(depthDesc) && output.createFromTexture(&color, &depth) &&
        scene.create()) {
      cpr::Render::setOutput(&output);
      scene.draw(0.0f);
      // Rows arrive bottom-up, as CPU images keep them.
      drawn = cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, kSize, kSize}, 0);
      cpr::Render::setOutput(nullptr);
    }
    cpr::Render::setShader(nullptr);
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::finish(0);
  }
  platform::destroyGraphicsDevice(device);
  cpr::setCallback(nullptr);
  uint32_t messages = platform::validationMessageCount();
  if (!drawn) return fail("gpu draw-test: the scene could not be drawn");

  orvo::ImageDesc desc;
  desc.width = desc.height = kSize;
  desc.format = cpr::BGRA8;
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!image) return fail("gpu draw-test: cannot make the image");
  std::memcpy(image->level(0, 0).data, texels.data(), texels.size());
  if (!orvo::saveImageFile(image, path.c_str())) return fail("gpu draw-test: cannot write " + path);
  if (validate) std::printf("validation messages: %u\n", messages);
  std::printf("library reports: %u\n", callback.reports);
  std::printf("draw-test: %ux%u written to %s\n", kSize, kSize, path.c_str());
  return (validate && messages != 0) || callback.reports != 0 ? 1 : 0;
}

int runGpuWindow(const Args& p_args) {
  long long frames = 120, vsync = 1;
  std::string text;
  if (option(p_args, "--frames", text) && (!parseInt(text, frames) || frames < 1))
    return fail("gpu window: --frames needs a positive count");
  if (option(p_args, "--vsync", text) && (!parseInt(text, vsync) || (vsync != 0 && vsync != 1)))
    return fail("gpu window: --vsync is 0 or 1");
  const bool validate = hasFlag(p_args, "--validate");

  RenderToolCallback callback;
  cpr::setCallback(&callback);
  platform::resetValidationMessageCount();
  platform::SdlWindowOptions options;
  options.title = "kvtool gpu window";
  options.vsync = vsync != 0;
  options.validation = validate;
  platform::SdlWindow window;
  if (!window.open(options)) {
    cpr::setCallback(nullptr);
    return fail("gpu window: cannot open a window with a Vulkan swap chain");
  }
  bool ok = true;
  {
    DrawScene scene;
    if (!scene.create()) ok = false;
    for (long long frame = 0; ok && frame < frames; ++frame) {
      if (!window.pumpEvents() || !window.beginFrame()) {
        ok = false;
        break;
      }
      scene.draw(float(frame) / 30.0f);
      window.endFrame();
    }
    std::printf("present mode: %s\n", platform::SdlWindow::presentModeName(window.presentMode()));
    std::printf("frames presented: %llu\n", static_cast<unsigned long long>(window.framesPresented()));
    std::fflush(stdout);
    if (ok && hasFlag(p_args, "--hold")) {
      // The last frame stays on screen until whoever looks at it closes our standard input.
      std::printf("holding\n");
      std::fflush(stdout);
      char buffer[256];
      while (std::fgets(buffer, sizeof(buffer), stdin)) window.pumpEvents();
    }
    cpr::Render::setShader(nullptr);
    cpr::Render::setVertexLayout(nullptr);
  }
  window.close();
  cpr::setCallback(nullptr);
  if (validate) std::printf("validation messages: %u\n", platform::validationMessageCount());
  const bool clean = !validate || platform::validationMessageCount() == 0;
  return ok && clean && callback.reports == 0 && window.framesPresented() == uint64_t(frames) ? 0 : 1;
}

int runGpuMatrix(const Args& p_args) {
  static const char* kUsage =
      "gpu matrix: usage: kvtool gpu matrix perspective FOV ASPECT NEAR FAR BIAS | ortho LEFT RIGHT BOTTOM TOP NEAR "
      "FAR BIAS | perspective-infinite FOV ASPECT NEAR BIAS";
  if (p_args.empty()) return fail(kUsage);
  const std::string& kind = p_args[0];
  size_t count = kind == "perspective" ? 5 : kind == "ortho" ? 7 : kind == "perspective-infinite" ? 4 : 0;
  if (count == 0 || p_args.size() != count + 1) return fail(kUsage);
  float v[7] = {};
  if (!readFloats(p_args, count, v)) return 1;
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::push();
  if (kind == "perspective")
    cpr::Mat::perspective(v[0], v[1], v[2], v[3], v[4]);
  else if (kind == "ortho")
    cpr::Mat::ortho(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  else
    cpr::Mat::perspectiveInfinite(v[0], v[1], v[2], v[3]);
  const float* m = cpr::Mat::getTop();
  // Adding zero prints a negative zero as 0.
  for (int i = 0; i < 16; ++i) std::printf(i ? " %.9g" : "%.9g", static_cast<double>(m[i]) + 0.0);
  std::printf("\n");
  cpr::Mat::pop();
  return 0;
}

}  // namespace kvtool
