#include "app/graphicsdevice.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include "app/cprcallbacks.h"
#include "cpr/render.h"
#include "gui/gradientdata.h"
#include "layers/sparseimage.h"
#include "layers/sparsetexturearray.h"
#include "render/upscalerruntime.h"
#include "resource/textureresource.h"
#include "vulkandevice/vulkandevice.h"

namespace orvo {

namespace {

platform::VulkanDevice g_device;
bool g_created = false;

// A device begun by startCreatingGraphicsDevice. What the worker writes is read after the join.
struct StartedDevice {
  GraphicsDeviceOptions options;
  platform::VulkanDevice device;
  bool made = false;
  std::thread worker;

  // The process may end before the device is taken (start-up failed): the worker is waited for.
  ~StartedDevice() {
    if (worker.joinable()) worker.join();
  }
};

std::unique_ptr<StartedDevice> g_started;

platform::VulkanDeviceOptions vulkanOptions(const GraphicsDeviceOptions& p_options) {
  platform::VulkanDeviceOptions options;
  options.instanceExtensions = p_options.instanceExtensions;
  options.presentation = !p_options.instanceExtensions.empty();
  options.validation = p_options.validation;
  return options;
}

bool sameExtensions(const std::vector<const char*>& p_a, const std::vector<const char*>& p_b) {
  if (p_a.size() != p_b.size()) return false;
  return std::all_of(p_a.begin(), p_a.end(), [&](const char* p_name) {
    return std::any_of(p_b.begin(), p_b.end(), [&](const char* p_other) { return std::strcmp(p_name, p_other) == 0; });
  });
}

// Waits for the device begun on the worker, if any, and hands it out when it was made for these
// options; otherwise it is destroyed.
bool takeStartedDevice(const GraphicsDeviceOptions& p_options, platform::VulkanDevice& r_device) {
  if (!g_started) return false;
  const std::unique_ptr<StartedDevice> started = std::move(g_started);
  started->worker.join();
  if (!started->made) return false;
  if (started->options.validation == p_options.validation &&
      sameExtensions(started->options.instanceExtensions, p_options.instanceExtensions)) {
    r_device = started->device;
    return true;
  }
  platform::destroyVulkanDevice(started->device);
  return false;
}

}  // namespace

void startCreatingGraphicsDevice(const GraphicsDeviceOptions& p_options) {
  if (g_created || g_started) return;
  try {
    auto started = std::make_unique<StartedDevice>();
    started->options = p_options;
    StartedDevice* target = started.get();
    started->worker = std::thread([target] {
      platform::VulkanDeviceOptions options = vulkanOptions(target->options);
      options.reportFailures = false;
      try {
        target->made = platform::createVulkanDevice(options, target->device);
      } catch (const std::exception&) {
        // Out of memory: what was made goes, and createGraphicsDevice tries again on its thread.
        platform::destroyVulkanDevice(target->device);
        target->made = false;
      }
    });
    g_started = std::move(started);
  } catch (const std::exception&) {
    // No thread or memory for it: the device is made where it is asked for.
  }
}

void abandonStartedGraphicsDevice() {
  if (!g_started) return;
  const std::unique_ptr<StartedDevice> started = std::move(g_started);
  started->worker.join();
  if (started->made) platform::destroyVulkanDevice(started->device);
}

bool createGraphicsDevice(const GraphicsDeviceOptions& p_options) {
  if (g_created && g_device.device) return true;
  cpr::setCallback(&cprCallbacks());
  initStreamline();
  if (takeStartedDevice(p_options, g_device)) {
    if (!platform::initGraphicsLibrary(g_device)) return false;
  } else if (!platform::createGraphicsDevice(vulkanOptions(p_options), g_device)) {
    return false;
  }
  g_created = true;
  return true;
}

bool isGraphicsDeviceCreated() { return g_created; }

void destroyGraphicsDevice() {
  if (!g_created) return;
  releaseTextureSampler();
  releaseSharedGradientTextures();
  releaseSparseImageResources();
  releaseSparseTextureArrayResources();
  cpr::Render::finish(0);
  platform::destroyGraphicsDevice(g_device);
  g_created = false;
}

const platform::VulkanDevice& graphicsDevice() { return g_device; }

uint32_t graphicsVendorId() { return g_created ? cpr::Render::getPlatformInfo().vendorId : 0; }

}  // namespace orvo
