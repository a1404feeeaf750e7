// The hue/saturation adjustment ("Hue / Saturation", tag HSVF): per channel, the layer content
// below is shifted in hue and scaled in saturation and value (in HSV on the stored values),
// then its contrast is scaled about 0.5. Channels that hold colour take all four settings; the
// Normal channel contrast only; every other channel value and contrast. Stored as "EfBase",
// then "EfHSVF" with the four per-channel arrays and the drawers' open flags.
#pragma once

#include "layers/effect.h"
#include "layers/layershaderlibrary.h"

namespace orvo {

class Button;
class Control;

class EffectHSVFilter : public Effect {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectHSVfilter.frag";
  // The panel's ranges; values read from a file, typed past a slider or set by name are held to
  // them (hue wraps into 0..1).
  static constexpr float kMaxSaturation = 4.0f;
  static constexpr float kMaxValue = 4.0f;
  static constexpr float kMaxContrast = 10.0f;

  EffectHSVFilter();
  ~EffectHSVFilter() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  // A drawer per channel of the mask, then "Reset All".
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("HSVF"); }
  std::string displayName() const override { return "Hue / Saturation"; }
  // The base hash, then the channel's hue, saturation, value and contrast.
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override {}
  bool isAdjustment() const override { return true; }
  void parameterChanged(const std::string& p_name) override;

  // The drawer of one channel: its sliders and its "Reset Defaults" button.
  void addChannelSettings(Window* p_parent, int p_channel);
  // Hue 0, saturation, value and contrast 1 on the channel whose reset button sent it.
  void onResetChannel(Control* p_sender);
  // The defaults on every channel.
  void resetDefaults();

  float hue[kEffectChannels];
  float saturation[kEffectChannels];
  float value[kEffectChannels];
  float contrast[kEffectChannels];
  Button* resetButtons[kEffectChannels] = {};  // the current panel's; not owned
  bool drawerOpen[kEffectChannels];

 private:
  void resetChannel(int p_channel);
  // The channel's values held to the panel's ranges, as a file reads them back.
  void holdChannel(int p_channel);
  void changed(int p_channel);

  LayerShaderLibrary m_shaders;
  // The variant for a pass holding linear values of a map stored sRGB (ADJUST_ENCODE).
  LayerShaderLibrary m_encodedShaders;
};

}  // namespace orvo
