#include "app/graphicsdevice.h"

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

}  // namespace

bool createGraphicsDevice(const GraphicsDeviceOptions& p_options) {
  if (g_created && g_device.device) return true;
  cpr::setCallback(&cprCallbacks());
  initStreamline();
  platform::VulkanDeviceOptions options;
  options.instanceExtensions = p_options.instanceExtensions;
  options.presentation = !p_options.instanceExtensions.empty();
  options.validation = p_options.validation;
  if (!platform::createGraphicsDevice(options, g_device)) return false;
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
