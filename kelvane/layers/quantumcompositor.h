// The live compositor of the layer being edited (tag "QUAN"). For every channel it renders a
// few key images once -- the whole stack with the edited layer replaced by black, white and
// nothing -- plus per-texel response curves; while the same layer keeps being edited, a
// channel is then the layer alone (the interpolator) mapped through the keys by one
// full-screen pass, whatever the depth of the stack. Whatever the keys cannot serve (no edited
// layer, Pass-Thru, missing keys, another project) goes through FullCompositor::RenderChannel.
//
// Main thread only (the GPU context's thread). The current compositor pointer and the noise
// textures are process-wide and unguarded.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "layers/errorhistogram.h"
#include "layers/fullcompositor.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

class Layer;
class ProgressWindow;

// 'QUAN'.
constexpr uint32_t kQuantumTag = 0x5155414Eu;

// FNV-1 64 of a name's bytes (multiply, then xor), the key of a stored stasis item.
uint64_t quantumStasisKey(const std::string& p_name);

class QuantumCompositor : public FullCompositor {
 public:
  struct Key {
    SmartReference<TextureResource> texture;
    float value = 0.0f;
    float alpha = 0.0f;
  };

  // The key state of one channel. Copies share the textures.
  class KeySet {
   public:
    KeySet();
    // Releases keys, curves and noise references; full also resets the calibration state.
    void reset(bool p_full);
    bool isReady(const QuantumCompositor& p_compositor) const;
    // Keys 0 and 1 come from the sub-key cache and the error histogram is cleared; when the
    // values change, the blue parts of keys 0 and 1 and the curves made for the old values are
    // dropped as well (the Normal channel's curves do not depend on them).
    void setBaseValues(const uint8_t p_values[6]);
    // Moves the base values towards the levels with the larger errors; true when new values
    // were taken, false (and converged) when they did not change or were tried before.
    bool adjustBaseValues(const ErrorHistogram& p_histogram);
    // The constant a key (0 black, 1 white, 2 absent) or sub key (0-5) is rendered with.
    void keyValue(int p_key, bool p_maskMode, float r_value[4]) const;
    void subKeyValue(int p_index, bool p_maskMode, float r_value[4]) const;

    Key keys[3];
    SmartReference<TextureResource> keysBlue[3];
    SmartReference<TextureResource> curves[3];
    SmartReference<TextureResource> curvesBlue[3];
    bool splitBlue = true;
    bool fourChannelCurves = false;
    int32_t mode = 1;
    int32_t channel = -1;
    uint64_t stackHash = 0;
    uint64_t layerHash = 0;
    uint64_t settingsHash = 0;
    // Hash of the stack around the quantum layer when the keys were validated (mask mode: 0).
    uint64_t surroundHash = 0;
    SmartReference<TextureResource> noiseReferences[2];
    uint8_t baseValues[6] = {0, 51, 102, 153, 204, 255};
    std::map<uint64_t, float> triedBaseValues;
    bool converged = false;
    float errorHistogram[256] = {};
    float rms = -1.0f;
    float max = -1.0f;
    float initialBadness = -1.0f;
    float bestBadness = 9999999.0f;
    float linearBadness = 9999999.0f;
    float piecewiseBadness = 999999.0f;
    float fourChannelBadness = 9999999.0f;
    std::vector<SmartReference<TextureResource>> subKeyCache;  // 256 entries
  };

  // Bits of the quantum pass's shader permutation.
  enum PermutationFlags : uint8_t {
    kSingleChannel = 0x01,
    kSplitBlue = 0x02,
    kMaskShader = 0x04,
    kFourChannelCurves = 0x08,
    kNormalChannel = 0x10,
    kNoPiecewise = 0x20,
  };

  explicit QuantumCompositor(LayerProject* p_project);
  ~QuantumCompositor() override;

  bool resize(uint32_t p_width, uint32_t p_height) override;
  void markChannels(uint32_t p_mask, bool p_force) override;
  uint32_t composite(const cpr::Texture* p_clipMask) override;
  uint32_t typeTag() const override { return kQuantumTag; }
  void releaseBuffers() override;
  void storeStasis() override;
  void reportMemory(ProjectMemoryReport& r_report) const override;
  bool RenderChannel(int p_channel, const cpr::Texture* p_clipMask) override;
  uint32_t postProcess(uint32_t p_changed, const cpr::Texture* p_clipMask) override;
  virtual void restoreStasis();
  virtual bool renderNeutralKey(int p_channel);

  // The layer the keys serve: the first selected layer, moved up out of mask stacks and out of
  // layers that filter what lies below them; null when none qualifies.
  Layer* quantumLayer() const;
  bool interpolatorCoverageMixed(int p_channel) const;
  bool validateKeys(uint32_t p_mask);
  bool preprocessLayer();
  void clearKeys();

  // ---- calibration
  // Calibrates the eligible channels (2-23, enabled, not ignored, not converged); true when
  // some channel was calibrated. Progress 0 to 0.5.
  bool calibrate(ProgressWindow* p_progress);
  void chooseFourChannelCurves(uint32_t p_mask, ProgressWindow* p_progress);
  // One step of the base-value search of the channel's calibration set; always false.
  bool adjustStep(int p_channel);
  // Ends the search: the tried set of the lowest badness goes to the live and the calibration
  // key set.
  void finishSearch(int p_channel);
  // The tuning channel's calibrated base values become the tuning values.
  void publishTuningValues();

  // ---- passes
  bool generateKeys(KeySet& r_keys, bool p_calibration);
  SmartReference<TextureResource> renderKey(int p_channel, const float p_value[4], bool p_calibration);
  SmartReference<TextureResource> renderNoiseReference(int p_channel, int p_variant);
  SmartReference<BufferPool::Buffer> renderInterpolator(int p_channel, bool p_calibration);
  void buildCurves(int p_channel, SmartReference<TextureResource> (&r_curves)[3], bool p_calibration);
  void packKeys(KeySet& r_keys);
  void splitTexture(SmartReference<TextureResource>& r_source, SmartReference<TextureResource>& r_outRG,
                    SmartReference<TextureResource>& r_outB, bool p_single, bool p_sixteenBit);
  uint8_t permutationFlags(const KeySet& p_keys) const;
  // The fragment file and the define list of a permutation, in the order the shaders take them.
  static std::string fragmentFile(uint8_t p_flags);
  static std::vector<std::string> permutationDefines(uint8_t p_flags);
  SmartReference<ShaderResource> renderShader(const KeySet& p_keys);
  void loadShaders();
  bool drawQuantum(const KeySet& p_keys, const cpr::Texture* p_interpolator, float p_opacity, float r_value[4],
                   bool p_useValue);
  SmartReference<TextureResource> renderConstantQuantum(KeySet p_keys, const float p_value[4]);
  SmartReference<TextureResource> renderNoiseQuantum(int p_channel);

  KeySet& calibrationKeySet(int p_channel) { return calibrationKeySets[uint32_t(p_channel)]; }
  // The project's storage of a channel.
  ChannelFormat keyChannelFormat(int p_channel) const;

  // The process-wide current compositor, the channels eligible for the quantum path and the
  // five 256 x 256 noise textures (index 1 to 5; null before the first compositor).
  static QuantumCompositor* current();
  static void setCurrent(QuantumCompositor* p_compositor);
  static uint32_t quantumChannelMask() { return 0xFFFFFFu; }
  static TextureResource* noiseTexture(int p_index);
  // The texels of the noise images: A and B four-channel, C and D two-channel (index 0 to 3).
  static std::vector<uint8_t> noiseImage(int p_image);

  KeySet keySets[24];
  std::map<uint32_t, KeySet> calibrationKeySets;
  uint64_t quantumLayerId = 0;
  bool maskMode = false;
  std::map<uint8_t, SmartReference<ShaderResource>> renderShaders;
  SmartReference<ShaderResource> splitShader, mergeShader;
  SmartReference<ShaderResource> multiplierShaders[2];
  LayerRenderer calibrationRenderer;
  SmartReference<BufferPool::Buffer> cachedInterpolator;
  SmartReference<TextureResource> calibrationTarget;
  uint32_t ignoredChannels = 0xFFFFFFu;

  // What the last composite did per channel: 0 not rendered, 1 quantum pass, 2 standard path,
  // 3 neutral key.
  uint8_t lastPaths[24] = {};
  // Interpolators rendered and curve sets built since construction.
  uint32_t interpolatorsRendered = 0;
  uint32_t curvesBuilt = 0;

 private:
  // Saves, forces and restores the quantum layer's opacities and visibility around a key.
  struct LayerOverride;
  bool keyRenderingAllowed(int p_channel) const;
  LayerRenderer& rendererFor(bool p_calibration);
  SmartReference<TextureResource> whiteTexture();
  SmartReference<TextureResource> m_white;
};

// The layer channel settings hash of (layer, channel): the project's storage of the channel,
// the left-handed normals choice, the layer's blend mode and enable bit for it.
uint64_t layerChannelSettingsHash(const LayerProject& p_project, const Layer& p_layer, int p_channel);

}  // namespace orvo
