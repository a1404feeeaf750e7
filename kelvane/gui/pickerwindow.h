// PickerWindow: the floating editors a colour field opens: the colour picker ("colorpicker")
// and the grayscale picker ("grayscalepicker"). One window of each kind lives for the run and
// at most one field is attached to them (the active picker). The window edits hue, saturation
// and value in display (sRGB-encoded) space and writes every edit into the field at once as a
// linear colour; OK turns the edits into one undo step, Cancel (or Escape, or closing the
// frame) puts back the colour the field had when the picker opened.
//
// Edit cycle: a handler changes hue, saturation and value, then pushToActivePicker writes the
// field and refreshControls recomputes every number field, swatch, strip and cursor.
//
// The concrete windows (ColorPickerWindow, GrayscalePickerWindow) build the controls; this
// class holds the shared state, the behaviour of every handler and the saved swatches, which
// live in the preferences and are written to "prefs.txt" at each Save.
//
// Opening a picker starts a sampling run of the installed colour sampler
// (gui/colorsamplerservice.h) targeting the field's channel; its picks and changes come back
// through onSamplerPicked and onSamplerChanged, its cancel through cancelAndClose. Without an
// installed sampler only the sample mode and the sample-from choice are kept. Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "gui/colorpicker.h"
#include "gui/window.h"

namespace orvo {

class Button;
class ImageBox;
class Input;
class ListBox;
class TextBox;
class UIFrame;

class PickerWindow : public Window {
 public:
  static constexpr int kSwatches = 20;
  static constexpr int kChannels = 24;

  // Hue 0, saturation 1, value 1, start colour white, the next saved cell from the
  // preferences.
  explicit PickerWindow(const char* p_title);
  ~PickerWindow() override;

  // Creates the window's controls.
  virtual void buildControls() = 0;
  // Shows, enables and fills the From and Map lists for a field; sets the shared channels and
  // the default sample mode.
  virtual void applySampleSource(const ColorSampleSource& p_source);
  // Hue, saturation and value of a linear RGBA colour, through the sRGB curve.
  virtual void setLinearColor(const float* p_rgba);
  // Every field, swatch, strip and cursor from hue, saturation and value.
  virtual void refreshControls();
  // Escape cancels and closes; Ctrl held samples the screen while it is held.
  void handleShortcut(const Input& p_input) override;
  // Shortcuts arrive only on passes where a key went down: the release of Ctrl is read here,
  // from the active frame's keyboard, every pass.
  void animateSelf() override;
  void setQuad(const GUIQuad& p_quad) override;

  // ---- the shared state ----
  // What a field's left release calls: opens, re-shows or hides the picker of its kind.
  static void togglePicker(ColorPicker* p_control);
  // Hides both windows and forgets the active field (a sampling run goes on).
  static void closePickers();
  static void closeIfActive(ColorPicker* p_control);
  static ColorPicker* getActivePicker();
  static bool isPickerActive() { return getActivePicker() != nullptr; }
  // The active field's sample-source label; null without one or when it is empty.
  static const char* getActivePickerLabel();
  static int getSampleChannel();
  static int getTargetChannel();
  // The channels the Map list offers: the active texture project's channels without Normal,
  // all bits without a project.
  static int availableChannelMask();
  // Screen sampling on or off (the Ctrl key's path); always true.
  static bool setScreenSampling(bool p_on);
  static bool isScreenSampling();
  static bool isScreenSamplingLatched();
  // The instances, made (and registered under their window names) on first use.
  static PickerWindow* getColorPicker();
  static PickerWindow* getGrayscalePicker();
  // The instances when they exist, else null.
  static PickerWindow* existingColorPicker();
  static PickerWindow* existingGrayscalePicker();
  // Drops both instances (the editor's teardown).
  static void releaseInstances();
  // The sampler state the picker drives: 0 surface, 1 viewport, 2 screen.
  static int samplerSampleMode();
  static int samplerSampleFrom();

  // ---- member operations ----
  // The colour the field gets: sRGB decode of the HSV colour (the grayscale form in the
  // grayscale window), alpha 1.
  virtual void getLinearColor(float* r_rgba);
  // Writes the colour into the active field when it differs and names the undo step after it.
  void pushToActivePicker();
  // True when the control's colour changed back.
  bool restoreStartColor();
  // A colour the sampler took, when the window is shown and a field is active.
  void setColorFromSampler(const float* p_rgba);
  // The sampler's callbacks, with the field that started the run (nothing when it is no longer
  // active); the slot colour is linear, p_valid false for a slot that holds none.
  static void onSamplerChanged(ColorPicker* p_control, const float* p_slot, bool p_valid);
  static void onSamplerPicked(ColorPicker* p_control, const float* p_slot, bool p_valid);
  static void pickerOK();
  static void pickerCancel();
  static void cancelAndClose();
  static void onFrameClosed();

  // The handlers of the controls.
  void onSquarePicked();
  void onHuePicked();
  void onSaturationPicked();
  void onValuePicked();
  void onRampPicked();
  void onPreviousPicked();
  void onSwatchPicked(const ImageBox* p_swatch);
  void onHexEntered();
  void onRgbEntered();
  // A colour typed as sRGB bytes becomes the picker's hue, saturation and value.
  void setFromRgbEntry(const float p_rgb[3]);
  void onHsvEntered();
  void onGrayEntered();
  void onGrayValueEntered();
  void onSimilar();
  void onSave();
  void onToggleScreenSampling();
  void onFromChanged();
  void onMapChanged();

  bool isGrayscale() const { return grayscale; }
  int seed() const { return static_cast<int>(similarSeed); }

  float hue = 0.0f;
  float saturation = 1.0f;
  float value = 1.0f;
  float startColor[3] = {1.0f, 1.0f, 1.0f};
  int32_t hueField = 0;
  int32_t saturationField = 0;
  int32_t valueField = 0;
  int32_t redField = 0;
  int32_t greenField = 0;
  int32_t blueField = 0;
  int32_t hexField = 0;
  // Controls (owned through the child list; null where a window has none).
  Button* okButton = nullptr;
  Button* cancelButton = nullptr;
  Button* samplerToggle = nullptr;
  Button* similarButton = nullptr;
  Button* saveButton = nullptr;
  ImageBox* square = nullptr;
  ImageBox* squareCursor = nullptr;
  ImageBox* hueStrip = nullptr;
  ImageBox* saturationStrip = nullptr;
  ImageBox* valueStrip = nullptr;
  ImageBox* hueCursor = nullptr;
  ImageBox* saturationCursor = nullptr;
  ImageBox* valueCursor = nullptr;
  ImageBox* ramp = nullptr;
  ImageBox* rampCursor = nullptr;
  ImageBox* previousSwatch = nullptr;
  ImageBox* currentSwatch = nullptr;
  ImageBox* similarSwatches[kSwatches] = {};  // index = column × 5 + row
  uint32_t similarSeed = 0;
  ImageBox* savedSwatches[kSwatches] = {};  // index = column × 5 + row
  float savedColors[kSwatches][4] = {};
  int32_t savedColumn = 0;
  int32_t savedRow = 0;
  bool grayscale = false;
  ListBox* fromList = nullptr;
  ListBox* mapList = nullptr;
  TextBox* hexBox = nullptr;
  TextBox* redBox = nullptr;
  TextBox* greenBox = nullptr;
  TextBox* blueBox = nullptr;
  TextBox* hueBox = nullptr;
  TextBox* saturationBox = nullptr;
  TextBox* valueBox = nullptr;

 protected:
  // Children made by the layouts: added to the window (or to p_parent) and returned.
  ImageBox* addImageBox(bool p_well, float p_x0, float p_y0, float p_x1, float p_y1, Control* p_parent = nullptr);
  // A cursor image box sized to its image, not hit-testable, straight alpha, no frame.
  ImageBox* addCursor(const char* p_image, Control* p_parent);
  Button* addButton(const char* p_label, float p_x0, float p_y0, float p_x1, float p_y1);
  void addLabel(const char* p_text, float p_x0, float p_y0, float p_x1, float p_y1);
  TextBox* addNumberBox(float p_x0, float p_y0, float p_x1, float p_y1, int32_t* p_field, bool p_hex);
  // Cancel and OK placed against the right edge of a window of width p_width; p_top is the
  // top of OK.
  void placeButtons(float p_width, float p_top);
  // The swatch colour as it is shown (the top-left corner's colour).
  static void swatchColor(const ImageBox* p_box, float* r_rgb);
  // The # box's 0xRRGGBB of the R, G, B fields. A colour outside the display range (an HDR or
  // negative component) shows the fields as they are, but its hex text holds each component at
  // 0..255: unclamped, the fields' bits would run into each other.
  int32_t hexOfFields() const;
  // Cancel and OK (placed by setQuad against p_buttonTop).
  void buildCommon(float p_buttonTop);
  // The screen-sampler toggle and the From and Map lists at their rectangles (x0, y0, x1, y1).
  void buildSamplerControls(const float* p_toggle, const float* p_from, const float* p_map);
  // The saved-swatch cell (column, row) and its 14 × 14 well at x0, y0.
  void buildSavedSwatches(float p_x0, float p_y0Top, bool p_fromPreferences);

  float buttonTop = 0.0f;
};

}  // namespace orvo
