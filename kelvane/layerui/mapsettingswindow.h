// The "Map Settings" window ("paintmapoptions"): the pixel format of one texture-project channel
// and, for Bump, Metalness, Displacement and Scatter, the settings materials read from it. A
// format change waits for "Confirm" (paint layers are resampled); every other change applies at
// once through the apply callback its opener installed. One window for the whole program.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/function.h"
#include "gui/autowindow.h"

namespace orvo {

class Button;
class CheckBox;
class ListBox;
class Slider;
class Text;
class TextBox;
struct ProjectMapOptions;

// The pixel-format codes 0-7 a channel may be stored in, in code order (none outside 0-23).
std::vector<int> offeredPixelFormats(int p_channel);

class MapSettingsWindow : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("PMSW");

  MapSettingsWindow();
  ~MapSettingsWindow() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Rebuilds the window for channel 0-23 from the map-options edit copy (another channel is
  // refused and leaves the window as it was).
  void showForChannel(int p_channel);
  // Shows or hides the warning and its two buttons; the frame keeps its bottom edge.
  void setConfirmVisible(bool p_visible);
  // Writes the window's values for the channel into the edit copy.
  void applyToOptions(int p_channel);
  void applyToOptions(int p_channel, ProjectMapOptions& r_options) const;

  // The format list's choice, as the user would make it (fires the list's callback).
  bool chooseFormat(int p_code);
  void confirm();
  void cancel();
  bool confirmVisible() const;

  Function<void()> applyCallback;
  int channel = -1;
  int currentFormat = 0;
  float bumpWeight = 0.5f;
  float metalnessThreshold = 0.9f;
  float metalnessTolerance = 0.1f;
  bool bumpAsDetail = false;
  bool heightAsParallax = false;
  bool thicknessAsScatter = false;

  ListBox* formatList = nullptr;
  Button* confirmButton = nullptr;
  Button* cancelButton = nullptr;
  Text* warning = nullptr;
  CheckBox* bumpDetailBox = nullptr;
  Slider* bumpWeightSlider = nullptr;
  TextBox* bumpWeightBox = nullptr;

 private:
  void runApply();
  void addCheckRow(const char* p_label, const char* p_key, bool* p_value);
  Slider* addFloatRow(const char* p_label, const char* p_key, float* p_value, float p_exponent, TextBox** r_box);
  AutoWindow* m_confirmRow = nullptr;
};

// The program's one window (made on first use; the editor registers it as "paintmapoptions").
MapSettingsWindow* mapSettingsWindow();

}  // namespace orvo
