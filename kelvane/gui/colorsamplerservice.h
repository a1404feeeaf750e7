// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What the GUI's colour clients (the picker windows) ask of the screen colour sampler, which
// lives above the GUI with the viewports (viewport/colorsampler.h): the request that starts a
// sampling run, the 24 per-channel slots it publishes, the three callbacks, and the run's
// controls. The editor's one sampler installs itself here; without one, the requests keep
// only the sample mode and the sample-from choice and start nothing. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/function.h"

namespace orvo {

class Input;

constexpr int kColorSampleChannels = 24;

// One channel's sample: a linear colour and how it was read.
struct ColorSampleSlot {
  float colour[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  uint8_t srgbEncoded = 0;  // read sRGB-encoded, converted to linear after reading
  uint8_t greyAlpha = 0;    // fewer than three components: (r, g, b, a) becomes (r, r, r, g)
  uint8_t hasAlpha = 0;     // two or four components
  uint8_t valid = 0;        // a sample of the current cursor position

  void reset() { *this = ColorSampleSlot(); }
};

// What a client starts sampling with.
struct ColorSampleRequest {
  uint32_t channelMask = 0;
  int32_t sampleMode = 1;  // 0 surface values in a viewport, 1 screen over viewports only, 2 screen
  bool channelsDiffer = false;
  int32_t sampleChannel = 2;  // the slot a screen sample goes to; -1 means 2
  int32_t targetChannel = 2;  // the channel the client writes
  std::string label;          // shown by the loupe instead of the channel name
};

class ColorSamplerService {
 public:
  virtual ~ColorSamplerService() = default;

  virtual bool spawnActive(const ColorSampleRequest& p_request) = 0;
  // Hides the loupe and stops a running sampling; true when it stopped one.
  virtual bool stopIfActive() = 0;
  virtual bool waitingForInput() const = 0;
  virtual bool captureScreenshots() = 0;
  virtual bool requestRefresh() = 0;
  virtual bool setSampleMode(int32_t p_mode) = 0;
  virtual int32_t getSampleMode() const = 0;
  virtual void setSampleChannel(int32_t p_channel) = 0;
  virtual const ColorSampleSlot& slot(int32_t p_channel) const = 0;
  // The sampler's shortcut handler, given the pass's shortcut input after every registered
  // window had it.
  virtual void handleShortcut(const Input& p_input) = 0;

  // Set by the client before it starts a run; reset when the run stops.
  Function<void()> pickedCallback;
  Function<void()> cancelledCallback;
  Function<void()> changedCallback;
  // Set by a client whose run ends once it lets go of what it samples for (a picker whose field
  // was closed or went away): answering false, the run stops at the sampler's next update.
  // Reset when the run stops.
  Function<bool()> keepRunning;
  // 0 the whole layer stack, 1 the selected layer, 2 the selected layer's group.
  int32_t sampleFrom = 0;
};

void setColorSamplerService(ColorSamplerService* p_sampler);
// The installed sampler, or null.
ColorSamplerService* colorSamplerService();

}  // namespace orvo
