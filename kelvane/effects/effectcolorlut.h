// The base of the colour table adjustments (curves, levels): per channel a 256-entry RGBA float
// table, kept as a 256 x 1 GPU texture, remaps the layer content below; texel i holds the entry
// for the input value i / 255. The pass reads the same entries as shader constants (see
// effectcurves.frag), which the software driver indexes far faster than it filters a texture. The base renders the pass, keeps a histogram of the content
// before or after the adjustment, builds the common part of the settings drawer and stores
// the drawers' state in "EfCLUT". Subclasses define the table through lutValue.
#pragma once

#include <array>
#include <vector>

#include "layers/effect.h"
#include "layers/layershaderlibrary.h"
#include "resource/texturehistogram.h"
#include "resource/textureresource.h"

namespace orvo {

class AutoFrame;
class AutoWindow;
class Button;
class CheckBox;
class Control;
class HistogramDisplay;
class ListBox;

class EffectColorLUT : public Effect {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectcurves.frag";
  static constexpr int kTableSize = 256;
  // The list entries: RGB, Red, Green, Blue; entry 4 is the opacity table, addressed internally.
  static constexpr int kEntries = 5;

  struct LUTPanel {
    bool open = true;
    HistogramDisplay* histogramDisplay = nullptr;  // the current panel's controls; not owned
    AutoFrame* histogramFrame = nullptr;
    Button* resetButton = nullptr;
    Button* resetAllButton = nullptr;
    CheckBox* colorHistogramBox = nullptr;
    ListBox* channelList = nullptr;
    bool live = false;
    bool color = true;
    bool histogramPending = true;
    int32_t chan = 0;
    HistogramData histogram;
  };

  EffectColorLUT();
  ~EffectColorLUT() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  std::string displayName() const override { return "Adjustment"; }
  // The base hash, then the live and colour bytes of the channel's drawer.
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override;
  bool isAdjustment() const override { return true; }

  // The table entry of the channel at input x (0..1): red, green, blue, opacity.
  virtual std::array<float, 4> lutValue(int p_channel, float p_x) const = 0;
  // The channel's drawer; returns the window the drawer's content goes into.
  virtual AutoWindow* placeChannelSettings(AutoWindow* p_parent, int p_channel);
  virtual void selectLUTChannel(int p_entry, int p_channel);
  virtual void resetLUTChannel(int /*p_entry*/, int /*p_channel*/) {}

  // Rebuilds the channel's table texture from lutValue.
  void buildLUT(int p_channel);
  // Every channel's table.
  void buildAllLUTs();
  // Drops the channel's table; the next render builds it again. For edits that come in bursts
  // (a script adding curve points one call at a time), where a table per edit would cost far
  // more than the edits.
  void invalidateLUT(int p_channel);
  // The histogram of a layer buffer, reduced to 256 x 256, into the channel's drawer state.
  void computeHistogram(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_buffer, int p_channel);
  // The drawer's common content: channel list, reset buttons, histogram options and display.
  void placeLUTControls(AutoWindow* p_window, int p_channel);

  void onSelectChannel(Control* p_sender);
  void onResetSingle(Control* p_sender);
  void onResetAll(Control* p_sender);
  void onColorHistogram(Control* p_sender);

  // The table of the channel read on the CPU (what buildLUT uploads): 256 x RGBA.
  void tableOf(int p_channel, float r_table[kTableSize * 4]) const;
  const TextureResource* lutTexture(int p_channel) const {
    return p_channel >= 0 && p_channel < kEffectChannels ? m_luts[p_channel].get() : nullptr;
  }
  // The selected list entry of the channel held to 0..3 (a stored value outside reads as 0).
  int selectedEntry(int p_channel) const;

  LUTPanel panels[kEffectChannels];

 protected:
  // A control change of the channel: table, revision, project dirty.
  void settingsChanged(int p_channel);
  // Whether the pass evaluates the subclass's own function for inputs between two entries on a
  // map stored deeper than 8 bits (the variant LEVELS_BETWEEN_ENTRIES, whose uniforms
  // bindBetweenEntries sets); otherwise the entries are interpolated.
  virtual bool evaluatesBetweenEntries() const { return false; }
  virtual void bindBetweenEntries(int /*p_channel*/) const {}

 private:
  int channelOfControl(Control* p_sender, int p_which) const;

  // The pass's variants, each a library of its own: bit 0 ADJUST_ENCODE, bit 1
  // LEVELS_BETWEEN_ENTRIES.
  LayerShaderLibrary m_shaders[4];
  SmartReference<TextureResource> m_luts[kEffectChannels];
  std::vector<float> m_tables[kEffectChannels];  // what buildLUT uploaded, 256 x RGBA
  std::vector<float> m_passTable;                 // the render's entries in the pass's colour space
};

}  // namespace orvo
