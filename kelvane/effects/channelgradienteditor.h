// ChannelGradientEditor: the per-channel colour and alpha gradients of an effect that colours
// its result through gradients (the gradient projector, the gradient map, the noises), with the
// editor each channel gets in the effect's settings panel.
//
// For each of the 24 texture-project channels the effect keeps a colour gradient and an alpha
// gradient (whose grey value is the opacity). The editor of a channel is a drawer "<effect>
// Settings - <channel>" holding a colour slider and an alpha slider, a picker and a position
// box for the selected stop of each (the box edits a segment's weight after a midpoint handle
// was picked), delete buttons, "Normalize Handles" and "Reset Default Handles". The panel's
// controls are referenced (not owned) per channel; every handler finds its channel by the
// control that sent the event and logs "<Class>::<handler> - bad UI state" when none matches.
//
// Stored form inside the owner's class block: "chanmax" (24) and "selchan" (the channel bits)
// are the owner's fields; after the block, colour then alpha gradient of each selected channel
// in ascending order, each a "Gradient" block with its "clrinfo" blocks. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/function.h"
#include "gui/gradientdata.h"
#include "layers/projectchannels.h"

namespace orvo {

class Button;
class ColorPicker;
class Control;
class Effect;
class GradientSlider;
class Serializer;
class TextBox;
class Window;

// The panel's controls of one channel; null while no panel is built.
struct GradientChannelControls {
  ColorPicker* colorPicker = nullptr;
  ColorPicker* alphaPicker = nullptr;
  TextBox* colorPositionBox = nullptr;
  TextBox* alphaPositionBox = nullptr;
  GradientSlider* colorSlider = nullptr;
  GradientSlider* alphaSlider = nullptr;
  Button* deleteColorButton = nullptr;
  Button* deleteAlphaButton = nullptr;
  Button* normalizeButton = nullptr;
  Button* resetButton = nullptr;
  bool drawerOpen = true;  // follows the channel drawer's open state
};

class ChannelGradientEditor {
 public:
  // At most this many stops of one gradient are read from a file.
  static constexpr uint32_t kMaxStoredStops = 256;

  // p_owner: the effect the gradients belong to (its display name titles the drawers, its
  // project decides grey channels and is marked dirty by edits); p_className starts the
  // handlers' warnings ("EffectGradientMap").
  ChannelGradientEditor(Effect* p_owner, const char* p_className);
  ChannelGradientEditor(const ChannelGradientEditor&) = delete;
  ChannelGradientEditor& operator=(const ChannelGradientEditor&) = delete;

  // The default pair of a channel: colour black (0,0,0,1) at 0 to white at 1, alpha white
  // over its whole length (flagged grey); the first stop of each selected.
  void resetChannelGradients(int p_channel);
  // makeGrayscale (on) or expandGrayscale (off) on the colour gradient; alpha untouched.
  void setGradientGray(int p_channel, bool p_gray);
  // Forgets every channel's panel controls (the drawer-open flags stay).
  void clearControls();
  // Builds the editor of one channel into the window (a drawer and a row end).
  void addChannelGradientEditor(Window* p_parent, int p_channel);

  // The channel's part of the owner's settings hash: colour then alpha gradient.
  uint64_t hash(int p_channel, uint64_t p_seed) const;
  // Colour and alpha gradient of every channel of the mask, ascending; false when the stream
  // failed.
  bool writeGradients(Serializer& r_serializer, uint32_t p_mask) const;
  // Reads colour and alpha gradient of each channel below min(chanmax, 24) whose bit is set in
  // selchan. A stored gradient of more than kMaxStoredStops stops is refused (logged, its blocks
  // skipped) and the current one kept.
  void readGradients(Serializer& r_serializer, int32_t p_chanmax, uint32_t p_selchan);

  // After the stops of a channel's gradients were replaced (a file, a script): the panel's
  // sliders rebuild their handles and its pickers and boxes edit the new selected stops.
  void refreshChannelControls(int p_channel);

  // The lookup texture of a channel's gradient for a pass: interpolated in sRGB space (colour
  // channels, stored linear) or as stored; built when needed. Null when none could be made.
  static TextureResource* lookupTexture(GradientData& r_gradient, bool p_srgb);

  // ---- handlers (the sender is the control that raised the event)
  void onSelectColorHandle(Control* p_sender);
  void onSelectAlphaHandle(Control* p_sender);
  void onSelectColorWeightHandle(Control* p_sender);
  void onSelectAlphaWeightHandle(Control* p_sender);
  void onUpdateColorPreview(Control* p_sender);
  void onUpdateAlphaPreview(Control* p_sender);
  void onDeleteColorHandle(Control* p_sender);
  void onDeleteAlphaHandle(Control* p_sender);
  void onMakeDefaultHandles(Control* p_sender);
  void onNormalizeHandles(Control* p_sender);

  GradientData colorGradients[kProjectChannels];
  GradientData alphaGradients[kProjectChannels];
  GradientChannelControls controls[kProjectChannels];

 private:
  // The first channel one of whose controls is the sender; -1 (warned as "<class>::<handler> -
  // bad UI state") when none.
  int channelOf(const Control* p_sender, const char* p_handler) const;
  // Binds the position box and picker of a side to its gradient's selected stop.
  void bindSelected(int p_channel, bool p_alpha);
  void bindWeight(int p_channel, bool p_alpha);
  void updatePreview(int p_channel, bool p_alpha);
  void deleteSelected(int p_channel, bool p_alpha);
  void edited() const;

  Effect* m_owner;
  std::string m_className;
};

}  // namespace orvo
