// The adjustments a generator effect applies to one input map before its layer shader reads
// it: intensity, invert, contrast about a centre, and a blur (negative sharpen, done as a
// prepass kernel) or sharpen (8 taps in the shader). The processor's uniforms carry its label.
//
// One render of an owning effect:
//   input = prepareInput(project)          the slot, left-handed flag and override applied
//   prepass(renderer, input texture)       blur only: compute pass into a pooled buffer
//   bindUniforms(input) / bindNeutralUniforms()
//   ... draw the effect ...
//   releasePrepass(renderer)               the pooled buffer goes back at once
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/serializer.h"
#include "core/smartreference.h"
#include "layers/bufferpool.h"
#include "layers/inputmap.h"
#include "resource/shadervariantset.h"

namespace cpr {
class Texture;
}

namespace orvo {

class AutoWindow;
class LayerProject;
class LayerRenderPass;
class LayerRenderer;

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
  // a number box and its tooltip key of the text database (none for null).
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
  InputMap prepareInput(const LayerProject& p_project, int32_t p_type) const;

  // The prepass shader's define mask for the current type and sharpen: "BLUR_MODE" (bit 0) when
  // blurring, plus the define of the type (bit 1 + type).
  uint32_t prepassDefines() const;
  // Blurs the input into `prepassResult` (a buffer of the renderer's pool in the input's format)
  // when sharpen is negative and the shader variant compiled; true when it ran. An sRGB colour
  // input, which compute cannot write, is blurred into the same bits stored linear, so that the
  // result reads back in the same (linear) values the input samples as.
  bool prepass(LayerRenderer& r_renderer, const cpr::Texture* p_input);
  // Gives `prepassResult` back to the renderer's pool.
  void releasePrepass(LayerRenderer& r_renderer);
  // The texture the effect's shader reads: the blurred input after a blur prepass, else the
  // input itself.
  const cpr::Texture* processedInput(const cpr::Texture* p_input) const;
  // Sets the uniforms for the input on the current shader ("tTempInputMap" = processedInput).
  void bindUniforms(const cpr::Texture* p_input) const;
  void bindNeutralUniforms() const;
  // Prepares the input from the project's slot (of `type`, or of p_type) and binds its uniforms,
  // or the neutral ones without input; answers the input's GPU texture, null without one.
  const cpr::Texture* bindFromProject(const LayerProject& p_project) const;
  const cpr::Texture* bindFromProject(const LayerProject& p_project, int32_t p_type) const;
  // Puts the prepared input (blurred after a prepass) into the pass's input-map stage slot of
  // `type`; clears the slot without input. True when a texture was bound.
  bool bindStageInput(const LayerProject& p_project, LayerRenderPass& r_pass) const;

  int32_t type = 5;
  char label[256] = {};
  float intensity = 1.0f;
  bool invert = false;
  float contrast = 1.0f;
  float contrastCenter = 0.5f;
  float sharpen = 0.0f;
  SmartReference<BufferPool::Buffer> prepassResult;
  // Run while the prepass shader is bound, before its dispatch (an owner's own uniforms).
  Function<void()> prepassCallback;
  // "data/shader/paint/layer/layerblurprepass.comp" with "BLUR_MODE" and one define per input
  // type; set up on the first prepass.
  ShaderVariantSet prepassShaders;
};

}  // namespace orvo
