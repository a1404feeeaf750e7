// The GPU device of a benchmark's shared set-up. Declared as the set-up's first member, it is
// destroyed last: after the set-up's own GPU objects, every cached resource is released, the
// queue drained and the device destroyed. `up` says whether a device was found.
#pragma once

#include <cstdio>

#include "core/log.h"
#include "cpr/render.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

struct BenchGpu {
  platform::VulkanDevice device;
  bool up = false;

  BenchGpu() {
    orvo::setLogConsole(stderr, false);
    platform::VulkanDeviceOptions options;
    up = platform::createGraphicsDevice(options, device);
  }
  ~BenchGpu() {
    orvo::releaseAllResources();
    if (device.device) {
      cpr::Render::finish(0);
      platform::destroyGraphicsDevice(device);
    }
  }
  BenchGpu(const BenchGpu&) = delete;
  BenchGpu& operator=(const BenchGpu&) = delete;
};
