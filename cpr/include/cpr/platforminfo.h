// The one record that describes the device to the application and to cpr's own objects:
// shader stages and features, limits, per-format support, the adapter, the shader compiler's
// version, the GPU clock and the GPU memory statistics.
//
// Filled once by Render::init from what the device reports (defaults below hold before);
// afterwards only the memory statistics change. Read from any thread once filled.
#pragma once

#include <cstdint>

#include "cpr/pixelformat.h"

namespace cpr {

// What one pixel format can do on the device.
struct FormatSupport {
  bool sampled = false;                   // can be sampled as a 2-D texture
  bool sRGBSampled = false;               // its sRGB form can be sampled (formats with an sRGB form only)
  bool renderTarget = false;              // can be a colour or depth target
  bool loadStore = false;                 // shaders can load and store it as a typed image
  bool renderTargetAndLoadStore = false;  // both of the last two
  uint32_t sampleCounts = 1;              // sample counts a 2-D target can have: bit n for 2^n samples
};

// GPU memory figures: usage and budget of the device-local memory, then the resource counters
// the front end keeps as textures, render targets and buffers are created and destroyed.
struct GpuMemoryStatistics {
  uint64_t usage = 0;   // bytes of device memory cpr has allocated
  uint64_t budget = 0;  // bytes of the device-local heap
  uint32_t textureCount = 0;
  uint32_t renderTargetCount = 0;
  uint32_t bufferCount = 0;
  uint64_t textureBytes = 0;
  uint64_t renderTargetBytes = 0;
  uint64_t bufferBytes = 0;
};

struct PlatformInfo {
  const char* description = "CPR\nPlatform: Linux\nAPI: Vulkan\n";

  bool geometryShaderSupport = false;
  bool tessellationSupport = false;
  bool computeSupport = false;
  bool shaderBufferSupport = false;
  bool readWriteShaderBufferSupport = false;
  bool globalBindingSupport = false;      // unbounded resource tables indexed by shaders
  bool conservativeRasterSupport = false;
  bool rayTracingSupport = false;
  // The adapter offers both inline ray-tracing extensions (VK_KHR_acceleration_structure and
  // VK_KHR_ray_query); the device is not created with them, so rayTracingSupport stays false.
  bool rayQueryExtensions = false;
  bool gpuTimerQuerySupport = false;

  FormatSupport formats[PIXEL_FORMAT_COUNT];

  uint32_t maxTextureSize = 4096;
  uint32_t maxAnisotropy = 2;             // highest sampler anisotropy
  uint16_t maxColorAttachments = 1;
  uint16_t maxLoadStoreAttachments = 0;
  uint64_t maxShaderBufferBytes = 134217728;  // largest range of a buffer shaders read or write
  uint64_t maxTypedBufferElements = 134217728;  // most elements a typed buffer's view reaches
  bool flipVertical = true;               // render targets are stored top row first (Y down)

  uint64_t timestampFrequency = 1000000;  // GPU timestamp ticks per second

  uint64_t dedicatedVideoMemory = 0;      // bytes of device-local heaps
  uint64_t sharedSystemMemory = 0;        // bytes of the other heaps
  bool cacheCoherentUMA = false;          // the device works from host-coherent system memory
  bool cpuDevice = false;                 // the device is the CPU itself (a software driver)

  char adapterName[64] = "Unknown";
  uint64_t adapterLuid = 0;               // the device LUID, or the first 8 bytes of its UUID
  uint32_t vendorId = 0;                  // PCI vendor (0x10DE, 0x1002, 0x8086, ...)

  char compilerVersion[24] = "0";
  char driverInfo[256] = "";              // the driver's own description of its version, "" when it gives none

  GpuMemoryStatistics memory;

  // Refreshes usage and budget from the device (unchanged while no device is set) and returns
  // a copy of the whole statistics record.
  GpuMemoryStatistics queryVideoMemory();
};

}  // namespace cpr
