// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The upscaling runtime's entry points: slInit, slIsFeatureSupported, slGetFeatureSettings,
// slSetConstants, slSetFeatureConstants, slSetTag and slEvaluateFeature, each returning a
// success flag, over records of our own that carry what the renderer passes.
//
// There is no DLSS runtime for Vulkan on this platform: the built-in runtime fails every call,
// starting with slInit, so the program never counts the runtime as initialised and renders at
// full size. A runtime installed with setRuntime receives the calls instead (tests use it to
// watch what the program passes and to answer as a working runtime would).
//
// Resources handed to the runtime are the GPU library's objects (cpr::Texture or
// cpr::RenderBuffer): a runtime on this platform reads them through the library, which also
// keeps their layouts, so the program issues no native barriers around evaluation.
//
// Not thread-safe: start-up and every call happen on the main thread.
#pragma once

#include <cstdint>

#include <vulkan/vulkan.h>

namespace streamline {

using Feature = uint32_t;
constexpr Feature kFeatureDLSS = 0;

enum ResourceType : uint32_t { RESOURCE_TEXTURE = 0, RESOURCE_BUFFER = 1 };

// Resource states as the runtime names them.
enum ResourceState : uint32_t {
  STATE_COMMON = 0,
  STATE_RENDER_TARGET = 4,
  STATE_DEPTH_WRITE = 16,
  STATE_SHADER_RESOURCE = 192,
};

// Buffer-type codes of slSetTag.
enum BufferType : uint32_t {
  BUFFER_DEPTH = 0,
  BUFFER_MOTION_VECTORS = 1,
  BUFFER_SCALING_INPUT_COLOR = 3,
  BUFFER_SCALING_OUTPUT_COLOR = 4,
};

// A resource the program hands over (a tag) or the runtime gets back from an allocation.
struct Resource {
  uint32_t type = RESOURCE_TEXTURE;
  void* native = nullptr;  // tags: the cpr object; allocations: a NativeAllocation
  uint32_t state = STATE_COMMON;
};

// Memory the runtime asks the program for, described as Vulkan create-info records.
struct ResourceAllocationDesc {
  uint32_t type = RESOURCE_TEXTURE;
  VkBufferCreateInfo buffer{};    // RESOURCE_BUFFER
  VkImageCreateInfo image{};      // RESOURCE_TEXTURE
  VkMemoryPropertyFlags heap = 0; // required memory properties
  uint32_t state = STATE_COMMON;  // the state the resource starts in
};

// The device the runtime hands to the memory callbacks.
struct Device {
  VkPhysicalDevice adapter = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
};

// What the allocation callback makes: the object and the memory bound to it.
struct NativeAllocation {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
};

using AllocateCallback = Resource (*)(const ResourceAllocationDesc* p_desc, void* p_device);
using ReleaseCallback = void (*)(Resource* p_resource, void* p_device);

struct Preferences {
  uint32_t settings[2] = {0, 0};  // the program passes 2 in the second
  AllocateCallback allocate = nullptr;
  ReleaseCallback release = nullptr;
  const Feature* features = nullptr;
  uint32_t featureCount = 0;
};

// The DLSS constants record of slGetFeatureSettings and slSetFeatureConstants.
struct DLSSOptions {
  uint32_t mode = 0;  // 0 off, 1-5 the quality presets
  uint32_t outputWidth = 0;
  uint32_t outputHeight = 0;
  float sharpness = 0.0f;
  float factors[2] = {1.0f, 1.0f};
  uint8_t flag = 1;
  uint32_t rest[4] = {0, 0, 0, 0};
};

// What slGetFeatureSettings answers: the render size for the output size, and the sharpness.
struct DLSSOptimalSettings {
  uint32_t renderWidth = 0;
  uint32_t renderHeight = 0;
  float sharpness = 0.0f;
  uint32_t rest[6] = {0, 0, 0, 0, 0, 0};
};

// Per-frame camera constants. A field left at kInvalidFloat (floats) or 2 (the flag bytes)
// counts as not given.
constexpr float kInvalidFloat = 3.4028235e38f;
struct Constants {
  Constants();
  float matrices[5][16];  // row-major 4 x 4
  float jitterOffset[2];
  float motionVectorScale[2];
  float reserved[2];
  float cameraPosition[3];
  float cameraUp[3];
  float cameraRight[3];
  float cameraForward[3];
  float cameraNear;
  float cameraFar;
  float cameraFov;     // vertical, radians
  float cameraAspect;
  uint32_t reset = 0;
  uint8_t flags[4] = {2, 2, 2, 2};
  uint8_t last = 2;
};

// The left, top, width and height of the region of a tagged resource that is meant.
struct Extent {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// A runtime behind the entry points. The built-in one fails every call.
class Runtime {
 public:
  virtual ~Runtime() = default;
  virtual bool init(const Preferences& p_preferences, uint64_t p_applicationId) = 0;
  virtual bool isFeatureSupported(Feature p_feature, const void* p_adapterInfo) = 0;
  virtual bool getFeatureSettings(Feature p_feature, const DLSSOptions& p_options,
                                  DLSSOptimalSettings& r_settings) = 0;
  virtual bool setConstants(const Constants& p_constants, uint32_t p_frameIndex, uint32_t p_viewportId) = 0;
  virtual bool setFeatureConstants(Feature p_feature, const DLSSOptions& p_options, uint32_t p_frameIndex,
                                   uint32_t p_viewportId) = 0;
  virtual bool setTag(const Resource& p_resource, uint32_t p_bufferType, uint32_t p_viewportId,
                      const Extent& p_extent) = 0;
  virtual bool evaluateFeature(void* p_commandList, Feature p_feature, uint32_t p_frameIndex,
                               uint32_t p_viewportId) = 0;
};

// Installs the runtime the entry points call (null: the built-in one); returns the previous.
Runtime* setRuntime(Runtime* p_runtime);

bool slInit(const Preferences& p_preferences, uint64_t p_applicationId);
bool slIsFeatureSupported(Feature p_feature, const void* p_adapterInfo);
bool slGetFeatureSettings(Feature p_feature, const DLSSOptions& p_options, DLSSOptimalSettings& r_settings);
bool slSetConstants(const Constants& p_constants, uint32_t p_frameIndex, uint32_t p_viewportId);
bool slSetFeatureConstants(Feature p_feature, const DLSSOptions& p_options, uint32_t p_frameIndex,
                           uint32_t p_viewportId);
bool slSetTag(const Resource& p_resource, uint32_t p_bufferType, uint32_t p_viewportId, const Extent& p_extent);
bool slEvaluateFeature(void* p_commandList, Feature p_feature, uint32_t p_frameIndex, uint32_t p_viewportId);

// Marks the texture the upscaler writes so that the runtime recognises it. The runtime on
// this platform reads no such mark: nothing to do.
inline void markUpscalerOutput(void* /*p_nativeResource*/) {}

}  // namespace streamline
