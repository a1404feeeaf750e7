// The adjustments a generator effect applies to one input map before its layer shader reads
// it: intensity, invert, contrast about a centre, and a blur (negative sharpen, done as a
// prepass kernel) or sharpen (8 taps in the shader). The processor's uniforms carry its label.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/serializer.h"
#include "core/smartreference.h"
#include "layers/bufferpool.h"
#include "layers/inputmap.h"

namespace orvo {

class AutoWindow;
class LayerProject;

class InputMapProcessor {
 public:
  static constexpr int kMaxSamples = 19;

  struct Kernel {
    int32_t count = 0;
    float offsets[kMaxSamples][2] = {};
    float weights[kMaxSamples] = {};
  };
  // One uniform as the shader gets it: its full name and its values (an int count has one).
  struct Uniform {
    std::string name;
    std::vector<float> values;
  };

  InputMapProcessor() = default;
  InputMapProcessor(int32_t p_type, const char* p_label);
  virtual ~InputMapProcessor() = default;
  virtual void changed() {}

  void resetValues();
  // The processor's rows in an auto-layout window: intensity (0-4, curve power 2) with the
  // invert toggle, contrast (0-4), contrast centre (0-1) and sharpen (-1 to 1), each slider with
  // a number box and its tooltip text (none for null).
  void placeGUI(AutoWindow& r_window, const char* p_intensityTip, const char* p_invertTip, const char* p_contrastTip,
                const char* p_centerTip, const char* p_sharpenTip);

  // The sample kernel for an input of that size (the smaller side sets the blur's sigma).
  Kernel kernel(int32_t p_width, int32_t p_height) const;
  // The uniforms bindUniforms sets for an input of that size, in order.
  std::vector<Uniform> uniforms(int32_t p_width, int32_t p_height) const;
  // The uniforms of no input.
  std::vector<Uniform> neutralUniforms() const;

  // Fields appended to the owning effect's block, and read back from it.
  void write(Serializer::WriteBlock& r_block) const;
  void read(Serializer::ReadBlock& r_block);
  uint64_t settingsHash(uint64_t p_seed, const LayerProject* p_project) const;

  // The project slot of `type` as the processor reads it: left-handed exactly for the Normal
  // slot of a left-handed project, the override texture when one is held.
  InputMap prepareInput(const LayerProject& p_project) const;

  int32_t type = 5;
  char label[256] = {};
  float intensity = 1.0f;
  bool invert = false;
  float contrast = 1.0f;
  float contrastCenter = 0.5f;
  float sharpen = 0.0f;
  SmartReference<BufferPool::Buffer> prepassResult;
};

}  // namespace orvo
