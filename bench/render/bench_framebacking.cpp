// The frame backing on the machine's Vulkan device (the software driver without a GPU):
// - a full reallocation at 1920 x 1080 (the size alternates by one row so that every iteration
//   rebuilds), for the raster and the ray-traced descriptions: what a resize costs;
// - the per-frame call with nothing changed, which must stay a comparison.
#include <benchmark/benchmark.h>

#include "cpr/render.h"
#include "render/framebacking.h"
#include "vulkandevice/vulkandevice.h"

namespace {

struct Device {
  platform::VulkanDevice device;
  bool open = false;
  Device() {
    platform::VulkanDeviceOptions options;
    open = platform::createGraphicsDevice(options, device);
  }
  ~Device() {
    if (open) platform::destroyGraphicsDevice(device);
  }
};

void BM_Reallocate(benchmark::State& r_state) {
  Device device;
  if (!device.open) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  orvo::FrameBackingDesc desc;
  desc.rayTracing = r_state.range(0) != 0;
  {
    orvo::FrameBacking backing(0);
    unsigned height = 1080;
    for (auto _ : r_state) {
      height = height == 1080 ? 1081 : 1080;
      backing.allocate(1920, height, desc);
      cpr::Render::finish(0);
    }
    if (!backing.mainOutput.valid()) r_state.SkipWithError("the frame backing could not be allocated");
  }
  cpr::Render::finish(0);
  r_state.SetLabel(desc.rayTracing ? "ray-traced frame, 1920 x 1080" : "raster frame, 1920 x 1080");
}
BENCHMARK(BM_Reallocate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Unchanged(benchmark::State& r_state) {
  Device device;
  if (!device.open) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  {
    orvo::FrameBacking backing(0);
    const orvo::FrameBackingDesc desc;
    backing.allocate(1920, 1080, desc);
    for (auto _ : r_state) benchmark::DoNotOptimize(backing.allocate(1920, 1080, desc));
  }
  cpr::Render::finish(0);
}
BENCHMARK(BM_Unchanged);

}  // namespace

BENCHMARK_MAIN();
