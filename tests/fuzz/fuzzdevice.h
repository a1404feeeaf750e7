// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// For the fuzz targets whose data holds GPU resources (scenes, materials, docks): the machine's
// Vulkan device with the GPU library on it and the compiled-shader cache, opened once for the
// whole run.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "resource/shadercompilercache.h"
#include "vulkandevice/vulkandevice.h"

namespace kvfuzz {

// Ends the run when there is no device: a target without one would only test its absence.
inline void openDevice() {
  static platform::VulkanDevice device;
  platform::VulkanDeviceOptions options;
  if (!platform::createGraphicsDevice(options, device)) {
    std::fprintf(stderr, "fuzz: no usable Vulkan device\n");
    std::exit(1);
  }
  orvo::ShaderCompilerCache::init(orvo::compiledShaderCacheName().c_str());
}

}  // namespace kvfuzz
