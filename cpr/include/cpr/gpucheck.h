// Checks of the back end's own machinery, for tools and tests that watch it directly
// (`kvtool gpu info`, `fence`, `churn`, `texture-roundtrip`, `genmips`): counters of the device
// and its command-list ring, a host-readable counter the GPU fills, raw resources used once and
// dropped at once, and the read-back of a texture level.
//
// These bypass the front end's objects on purpose, so that fence values and deferred releases
// can be observed without anything in between. They are not for drawing code. Main thread only,
// between Render::init and Render::shutdown.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cpr/error.h"

namespace cpr {

class Texture;

struct DeviceStatistics {
  uint32_t apiVersion = 0;         // the device's Vulkan version, packed as Vulkan packs it
  uint32_t commandRingSize = 0;    // command buffers in the ring that commits cycle through
  uint32_t commandRingEntry = 0;   // the ring entry being recorded now
  uint64_t commandPoolResets = 0;  // since Render::init
  uint64_t commandListsBegun = 0;  // since Render::init
};

// Zeros before Render::init.
DeviceStatistics queryDeviceStatistics();

struct GpuCounterState;

// A 4-byte host-readable counter that the GPU fills from the current command list.
class GpuCounter {
 public:
  GpuCounter();
  ~GpuCounter();
  GpuCounter(const GpuCounter&) = delete;
  GpuCounter& operator=(const GpuCounter&) = delete;

  bool create();
  // Records a fill with p_value on the current command list.
  void fill(uint32_t p_value);
  // What the GPU wrote last; meaningful once the fence passed the fill's submission.
  uint32_t read() const;
  // The memory goes once the GPU has finished with it.
  void release();

 private:
  std::unique_ptr<GpuCounterState> m_state;
};

// A 16x16 RGBA8 image cleared to a grey chosen by p_seed and made shader-readable, or a
// storage buffer of p_size bytes filled with p_seed, recorded on the current command list and
// dropped at once: its memory is released once the fence passes that list. Returns the handle
// that Callback::onResourceCreated and onResourceReleased name it by; 0 when it could not be
// made.
ResourceHandle useAndDropImage(uint32_t p_seed);
ResourceHandle useAndDropBuffer(uint64_t p_size, uint32_t p_seed);

// Copies one whole level of one layer (layer 0 of a 3D texture: the whole volume) into
// r_bytes, tightly packed in texel blocks, rows from the top, and waits for the GPU. False for
// an invalid texture, a level or layer it does not have, or a failed copy.
bool readTextureLevel(const Texture& p_texture, uint32_t p_mip, uint32_t p_layer, std::vector<uint8_t>& r_bytes);

}  // namespace cpr
