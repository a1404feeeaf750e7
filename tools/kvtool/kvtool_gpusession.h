// The GPU device for one kvtool verb of the resource areas (res, sky, bc gpu-compress): the
// machine's Vulkan device with the GPU library on it, library reports printed to standard
// error, optionally under the Khronos validation layer (any message fails the verb), and the
// compiled-shader cache opened in the per-user folder for this device.
//
// The data files ("data/shader/...") are found through the data-folder service
// (core/datafolder.h), so the session works from any working folder and file arguments keep
// meaning what they say.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "cpr/error.h"
#include "kvtool.h"
#include "cpr/render.h"
#include "resource/resource.h"
#include "resource/shadercompilercache.h"
#include "resource/shadervariantset.h"
#include "resource/textureresource.h"
#ifndef KVTOOL_READERS
// The reader-only driver links neither: it makes no gradients and no sparse images.
#include "gui/fontsheets.h"
#include "gui/gradientdata.h"
#include "gui/guidraw.h"
#include "gui/previewbutton.h"
#include "gui/texturedcontrol.h"
#include "layers/sparseimage.h"
#endif
#include "vulkandevice/vulkandevice.h"

namespace kvtool {

class GpuSession : public cpr::Callback {
 public:
  // Log lines go to standard error so that standard output carries only results. With the
  // window system's surface extensions the device can present to windows made later.
  explicit GpuSession(const Args& p_args, const std::vector<const char*>& p_instanceExtensions = {}) {
    for (const std::string& arg : p_args)
      if (arg == "--validate") m_validate = true;
    kvtool::logToStandardError();
    cpr::setCallback(this);
    platform::VulkanDeviceOptions options;
    options.validation = m_validate;
    options.instanceExtensions = p_instanceExtensions;
    options.presentation = !p_instanceExtensions.empty();
    platform::resetValidationMessageCount();
    m_open = platform::createGraphicsDevice(options, m_device);
    if (m_open) orvo::ShaderCompilerCache::init(orvo::compiledShaderCacheName().c_str());
  }
  ~GpuSession() override { close(); }
  GpuSession(const GpuSession&) = delete;
  GpuSession& operator=(const GpuSession&) = delete;

  bool isOpen() const { return m_open; }
  const platform::VulkanDevice& device() const { return m_device; }

  // Finishes the GPU work and shuts the device down; false when the validation layer spoke.
  bool close() {
    if (!m_open) return true;
    // GPU objects held by cached resources go before the device does; the GUI's drawing state
    // and its font, checker and preview textures first, as they hold resources.
#ifndef KVTOOL_READERS
    orvo::GUIDraw::shutdown();
    orvo::clearFontSheetCache();
    orvo::releaseCheckerboardTexture();
    orvo::releasePreviewButtonTextures();
#endif
    orvo::releaseAllResources();
    orvo::releaseAverager();
    orvo::releaseTextureSampler();
#ifndef KVTOOL_READERS
    orvo::releaseSharedGradientTextures();
    orvo::releaseSparseImageResources();
#endif
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(m_device);
    cpr::setCallback(nullptr);
    m_open = false;
    if (m_validate && platform::validationMessageCount() != 0) {
      std::fprintf(stderr, "kvtool: %u validation messages\n", platform::validationMessageCount());
      return false;
    }
    return true;
  }

  void error(const cpr::ErrorReport& p_report) override {
    if (p_report.plain)
      std::fprintf(stderr, "%s\n", p_report.message);
    else
      std::fprintf(stderr, "CPR Error (%s line %i):\n%s\n", p_report.function, p_report.line, p_report.message);
    ++reports;
  }

  uint32_t reports = 0;

 private:
  platform::VulkanDevice m_device;
  bool m_validate = false;
  bool m_open = false;
};

}  // namespace kvtool
