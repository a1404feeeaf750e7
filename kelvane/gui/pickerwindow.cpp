/*
 * Ties one colour window and one grey window to whichever colour field is being edited, and to the
 * colour sampler when one is installed. Opening a field through togglePicker makes it the active
 * picker, loads its colour as the window's hue, saturation and value, and asks for a sampling run
 * whose callbacks come back here. The edit handlers change those three numbers first;
 * pushToActivePicker then writes the linear colour to the field and refreshControls redraws from
 * the same numbers. OK commits what the field already holds, while Cancel, Escape and closing the
 * frame put the start colour back. The active picker is a plain pointer shared by the whole
 * process, so a field that goes away while active has to be cleared through closeIfActive.
 */
#include "gui/pickerwindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/preferences.h"
#include "gui/button.h"
#include "gui/colorsamplerservice.h"
#include "gui/colorpickerwindow.h"
#include "gui/editorservices.h"
#include "gui/grayscalepickerwindow.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/input.h"
#include "gui/layerchannels.h"
#include "gui/listbox.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "image/srgb.h"

namespace orvo {

namespace {

// These names are the keys for registering, showing, hiding and finding the two windows, so a
// window's setName and the calls about it have to use the same constant.
constexpr const char* kColorWindow = "colorpicker";
constexpr const char* kGrayscaleWindow = "grayscalepicker";

// The shared picker state of the process.
struct PickerState {
  // Not owned. Null means that no field is being edited, and the handlers that need a field test
  // for it first.
  ColorPicker* activePicker = nullptr;
  bool screenSampling = false;
  // Set when the toggle button turned screen sampling on. A held Ctrl sets screenSampling alone,
  // and that difference decides whether releasing Ctrl ends the sampling.
  bool screenSamplingLatched = false;
  // In both channels -1 is stored as it stands and resolved by channelOrAlbedo when read.
  int32_t sampleChannel = -1;
  int32_t targetChannel = -1;
  // The mode to go back to when screen sampling (mode 2) ends. applySampleSource sets it to 0 or 1
  // for each field opened.
  int32_t defaultSampleMode = 1;
  // These references keep the windows alive while hidden, until releaseInstances drops them.
  SmartReference<PickerWindow> colorWindow;
  SmartReference<PickerWindow> grayscaleWindow;
};

PickerState& state() {
  static PickerState s_state;
  return s_state;
}

// The sample mode and sample-from choice while no colour sampler is installed (the picker on
// its own, as in the GUI's tests); the installed sampler keeps its own.
struct SamplerChoice {
  int sampleMode = 1;
  int sampleFrom = 0;
};

SamplerChoice& localChoice() {
  static SamplerChoice s_choice;
  return s_choice;
}

// Reader and writer make the same choice between the installed sampler and the local copy, so a
// value set through one is what the other returns as long as the sampler stays the same.
int samplerMode() {
  ColorSamplerService* sampler = colorSamplerService();
  return sampler ? sampler->getSampleMode() : localChoice().sampleMode;
}

// Stores the mode; the installed sampler then captures its screenshots again.
void setSamplerMode(int p_mode) {
  if (ColorSamplerService* sampler = colorSamplerService())
    sampler->setSampleMode(p_mode);
  else
    localChoice().sampleMode = p_mode;
}

int samplerFrom() {
  ColorSamplerService* sampler = colorSamplerService();
  return sampler ? sampler->sampleFrom : localChoice().sampleFrom;
}

void setSamplerFrom(int p_from) {
  if (ColorSamplerService* sampler = colorSamplerService())
    sampler->sampleFrom = p_from;
  else
    localChoice().sampleFrom = p_from;
}

void samplerStopIfActive() {
  if (ColorSamplerService* sampler = colorSamplerService()) sampler->stopIfActive();
}
void samplerRequestRefresh() {
  if (ColorSamplerService* sampler = colorSamplerService()) sampler->requestRefresh();
}
bool samplerIsActive() {
  ColorSamplerService* sampler = colorSamplerService();
  return sampler && sampler->waitingForInput();
}
void samplerSetSampleChannel(int p_channel) {
  if (ColorSamplerService* sampler = colorSamplerService()) sampler->setSampleChannel(p_channel);
}

// Resolves -1 to channel 2. Slot lookups and the mask shift need this first, since a shift by -1
// is undefined.
int channelOrAlbedo(int p_channel) { return p_channel == -1 ? 2 : p_channel; }

// Halves go away from zero whatever the rounding mode: 127.5 gives 128.
int roundHalfAway(float p_value) { return static_cast<int>(std::lround(p_value)); }

// One draw of the similar-colour generator: x advances as the C library's rand of old, and the
// top 16 bits become a float in [0, 1).
float nextDraw(uint32_t& r_x) {
  r_x = r_x * 214013u + 2531011u;
  // 0x7F0000 shifted by 7 is 0x3F800000, the bits of 1.0f, and the 16 drawn bits land at the top
  // of the mantissa, giving 1 + n/65536. From x = 0 the new x is 2531011, n is 38 and the result
  // is about 0.00058.
  const uint32_t bits = ((r_x >> 16) | 0x7F0000u) << 7;
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f - 1.0f;
}

void setAllCorners(ImageBox* p_box, float p_r, float p_g, float p_b) {
  if (p_box) p_box->getQuad().setColour(p_r, p_g, p_b, 1.0f);
}

// A window not made yet counts as not shown, so callers may pass the result of windowOfKind
// without a test.
bool windowShown(const PickerWindow* p_window) {
  return p_window && UIFrame::isWindowVisible(p_window->isGrayscale() ? kGrayscaleWindow : kColorWindow);
}

// Null until the window of that kind has been made. Unlike getColorPicker and getGrayscalePicker,
// this never creates one.
PickerWindow* windowOfKind(const ColorPicker* p_control) {
  return p_control->isGrayscale() ? state().grayscaleWindow.get() : state().colorWindow.get();
}

}  // namespace

PickerWindow::PickerWindow(const char* p_title) : Window(p_title) {
  const Preferences& prefs = preferences();
  // The preferences keep these in range; a picker never indexes outside its grid even so.
  savedColumn = static_cast<int32_t>(std::min<uint32_t>(prefs.pickerSwatchCoordX, 3));
  savedRow = static_cast<int32_t>(std::min<uint32_t>(prefs.pickerSwatchCoordY, 4));
}

PickerWindow::~PickerWindow() = default;

// ---- shared state -------------------------------------------------------------------------

ColorPicker* PickerWindow::getActivePicker() { return state().activePicker; }

// Null stands both for no active field and for a field with an empty label, so one test covers the
// two.
const char* PickerWindow::getActivePickerLabel() {
  ColorPicker* active = state().activePicker;
  if (!active || active->getSampleSource().label.empty()) return nullptr;
  return active->getSampleSource().label.c_str();
}

int PickerWindow::getSampleChannel() { return channelOrAlbedo(state().sampleChannel); }
int PickerWindow::getTargetChannel() { return channelOrAlbedo(state().targetChannel); }

int PickerWindow::availableChannelMask() {
  LayerProject* project = activeLayerProject();
  // All bits set: without a project each channel tests as available. With one, bit 1 is cleared,
  // so channel 1 is not offered.
  if (!project) return -1;
  return layerProjectChannelMask(project) & ~2;
}

bool PickerWindow::isScreenSampling() { return state().screenSampling; }
bool PickerWindow::isScreenSamplingLatched() { return state().screenSamplingLatched; }
int PickerWindow::samplerSampleMode() { return samplerMode(); }
int PickerWindow::samplerSampleFrom() { return samplerFrom(); }

PickerWindow* PickerWindow::existingColorPicker() { return state().colorWindow.get(); }
PickerWindow* PickerWindow::existingGrayscalePicker() { return state().grayscaleWindow.get(); }

// Creates the window on the first call and returns the same one afterwards. The registry is given
// a reference of its own, and only if the name is still free.
PickerWindow* PickerWindow::getColorPicker() {
  PickerState& s = state();
  if (!s.colorWindow) {
    s.colorWindow = new ColorPickerWindow();
    s.colorWindow->setName(kColorWindow);
    s.colorWindow->buildControls();
    if (!WindowRegistry::findWindow(kColorWindow))
      WindowRegistry::registerWindow(kColorWindow, SmartReference<Window>(s.colorWindow.get()));
  }
  return s.colorWindow.get();
}

PickerWindow* PickerWindow::getGrayscalePicker() {
  PickerState& s = state();
  if (!s.grayscaleWindow) {
    s.grayscaleWindow = new GrayscalePickerWindow();
    s.grayscaleWindow->setName(kGrayscaleWindow);
    s.grayscaleWindow->buildControls();
    if (!WindowRegistry::findWindow(kGrayscaleWindow))
      WindowRegistry::registerWindow(kGrayscaleWindow, SmartReference<Window>(s.grayscaleWindow.get()));
  }
  return s.grayscaleWindow.get();
}

void PickerWindow::releaseInstances() {
  PickerState& s = state();
  // Cleared before the windows are dropped, so a handler that runs meanwhile finds no field to
  // edit.
  s.activePicker = nullptr;
  s.colorWindow = nullptr;
  s.grayscaleWindow = nullptr;
}

// Puts no colour back; the callers decide that beforehand. Clearing the active picker also makes
// the sampler's keepRunning callback return false.
void PickerWindow::closePickers() {
  PickerState& s = state();
  if (s.colorWindow) UIFrame::hideWindow(kColorWindow);
  if (s.grayscaleWindow) UIFrame::hideWindow(kGrayscaleWindow);
  s.activePicker = nullptr;
}

// Compares the pointer and never reads through it, so the field's own state does not matter here.
void PickerWindow::closeIfActive(ColorPicker* p_control) {
  if (p_control && p_control == state().activePicker) closePickers();
}

// Null stops sampling and leaves the active picker as it is, the active field toggles its window,
// and another field takes the window over.
void PickerWindow::togglePicker(ColorPicker* p_control) {
  PickerState& s = state();
  ColorPicker* active = s.activePicker;
  // The two kinds use different windows, so the old one is hidden when the kind changes. Two
  // fields of the same kind share a window, which is simply loaded again.
  if (active && p_control && p_control != active && p_control->isGrayscale() != active->isGrayscale())
    UIFrame::hideWindow(active->isGrayscale() ? kGrayscaleWindow : kColorWindow);
  // The old run has to end before spawnActive below, which is refused while one is active. The
  // flags are reset too, so a new field starts in its own default mode.
  if (samplerIsActive()) samplerStopIfActive();
  s.screenSampling = false;
  s.screenSamplingLatched = false;
  if (!p_control) return;
  // The windows are made on first use here, as nothing else makes them before.
  PickerWindow* window = p_control->isGrayscale() ? getGrayscalePicker() : getColorPicker();
  const char* name = p_control->isGrayscale() ? kGrayscaleWindow : kColorWindow;
  // Returning before the colour is loaded keeps the start colour of the first opening, so hiding
  // and showing the window does not change what Cancel goes back to.
  if (p_control == s.activePicker) {
    WindowRegistry::toggleWindow(name);
    samplerStopIfActive();
    return;
  }
  // Keeps the field alive until the function ends, whatever the calls below release.
  SmartReference<Control> keepControl(p_control);
  s.activePicker = p_control;
  // Has to come before the request is built: it sets the target and sample channels and the
  // default mode that the request reads.
  window->applySampleSource(p_control->getSampleSource());
  const ColorRGBA colour = p_control->getColor();
  // Kept in linear space, as the field stores it, and without alpha; the code that puts it back
  // writes alpha 1.
  window->startColor[0] = colour.r;
  window->startColor[1] = colour.g;
  window->startColor[2] = colour.b;
  const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
  window->setLinearColor(rgba);
  // The previous swatch is painted here and not in refreshControls, so it goes on showing the
  // start colour during edits. It uses the value just computed by setLinearColor, so it must come
  // after that call.
  if (window->grayscale) setAllCorners(window->previousSwatch, window->value, window->value, window->value);
  window->refreshControls();
  if (!window->grayscale) {
    float rgb[3];
    const float hsv[3] = {window->hue, window->saturation, window->value};
    hsvToRgb(rgb, hsv);
    setAllCorners(window->previousSwatch, rgb[0], rgb[1], rgb[2]);
  }
  // A sampling run targeting the field's channel; the sampler refuses (with its own warning)
  // while a run is active, and the picker opens all the same.
  const int target = channelOrAlbedo(s.targetChannel), sample = channelOrAlbedo(s.sampleChannel);
  ColorSampleRequest request;
  request.targetChannel = target;
  request.sampleChannel = sample;
  request.channelsDiffer = sample != target;
  // Equal channels give a single bit: when both are -1 they resolve to 2 and the mask is 4.
  // Different channels send a mask of 0 together with channelsDiffer.
  request.channelMask = sample == target ? 1u << sample : 0u;
  request.sampleMode = s.defaultSampleMode;
  request.label = channelName(target);
  if (!p_control->getSampleSource().label.empty()) request.label = p_control->getSampleSource().label;
  if (ColorSamplerService* sampler = colorSamplerService()) {
    ColorPicker* control = p_control;
    // The slot is looked up when the callback runs, not now, so a channel chosen later in the map
    // list is respected. The captured pointer is compared with the active picker before it is
    // used, which makes a callback left from an earlier field do nothing.
    sampler->pickedCallback = [control] {
      const ColorSampleSlot& slot = colorSamplerService()->slot(channelOrAlbedo(state().sampleChannel));
      onSamplerPicked(control, slot.colour, slot.valid != 0);
    };
    sampler->changedCallback = [control] {
      const ColorSampleSlot& slot = colorSamplerService()->slot(channelOrAlbedo(state().sampleChannel));
      onSamplerChanged(control, slot.colour, slot.valid != 0);
    };
    sampler->cancelledCallback = [] { cancelAndClose(); };
    // The run ends with the picker (OK, Cancel, the field's panel closed): left running, it kept
    // the loupe under the cursor and the viewport's tool replaced, and ate the next clicks with
    // nothing to take their colour, Escape included.
    sampler->keepRunning = [] { return state().activePicker != nullptr; };
    // Comes after the callbacks are set, so a run that reports at once already finds the ones for
    // this field.
    sampler->spawnActive(request);
  } else {
    localChoice().sampleMode = s.defaultSampleMode;
  }
  WindowRegistry::showWindowByName(name);
  // Looked up after the window is shown, when a frame can hold it; with no frame there is no close
  // hook to set.
  if (UIFrame* frame = UIFrame::findFrameOfWindow(name)) frame->onClose = [](UIFrame*) { onFrameClosed(); };
  if (s.screenSampling) setSamplerMode(2);
}

// Asking for the state already set does nothing, which spares the sampler a mode change and a
// refresh. Without an active picker only the flag changes. The latch is left alone, as it belongs
// to the toggle button.
bool PickerWindow::setScreenSampling(bool p_on) {
  PickerState& s = state();
  if (p_on == s.screenSampling) return true;
  s.screenSampling = p_on;
  if (!s.activePicker) return true;
  if (PickerWindow* window = windowOfKind(s.activePicker)) {
    setSamplerMode(p_on ? 2 : s.defaultSampleMode);
    if (window->samplerToggle) window->samplerToggle->setHighlighted(s.screenSampling);
  }
  if (samplerIsActive()) samplerRequestRefresh();
  return true;
}

// ---- per window ---------------------------------------------------------------------------

void PickerWindow::applySampleSource(const ColorSampleSource& p_source) {
  PickerState& s = state();
  if (fromList) {
    fromList->setHidden(!p_source.showSourceList);
    fromList->setEnabled(p_source.showSourceList);
    fromList->selectValue(static_cast<uint64_t>(samplerFrom()), false);
  }
  if (mapList) {
    mapList->setHidden(!p_source.showMapList);
    mapList->setEnabled(p_source.showMapList);
    mapList->clear();
    if (p_source.showMapList) {
      // Channel -1 is kept in the item's value as its 64-bit pattern and read back as an int.
      mapList->addValueItem("Match", static_cast<uint64_t>(static_cast<int64_t>(p_source.channel)));
      // Match comes first and carries the field's own channel; then each set bit adds its channel,
      // so a mask of 5 lists channels 0 and 2.
      const int mask = availableChannelMask();
      for (int i = 0; i < kChannels; ++i)
        if (mask & (1 << i)) mapList->addValueItem(channelName(i), static_cast<uint64_t>(i));
      mapList->selectIndex(0, false);
    }
  }
  // Both start at the field's channel. The map list later changes the sample channel alone, so a
  // field can take its colour from another channel.
  s.targetChannel = s.sampleChannel = p_source.channel;
  if (samplerToggle) samplerToggle->setHighlighted(s.screenSampling);
  s.defaultSampleMode = p_source.sampleSurface ? 0 : 1;
}

// The window works on sRGB-encoded numbers while the field holds linear ones: a linear grey of
// about 0.214 becomes a value of 0.5. Alpha has no place in the three numbers and is dropped.
void PickerWindow::setLinearColor(const float* p_rgba) {
  float srgb[4];
  linearToSrgb(srgb, p_rgba);
  float hsv[3];
  rgbToHsv(hsv, srgb);
  hue = hsv[0];
  saturation = hsv[1];
  value = hsv[2];
}

// The way back from setLinearColor. The colour goes into the conversion with alpha 1, since the
// window keeps none.
void PickerWindow::getLinearColor(float* r_rgba) {
  float rgb[3];
  const float hsv[3] = {hue, saturation, value};
  hsvToRgb(rgb, hsv);
  const float srgb[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
  srgbToLinear(r_rgba, srgb);
}

void PickerWindow::pushToActivePicker() {
  ColorPicker* active = state().activePicker;
  if (!active) return;
  // Holds the field through setColor and the undo label, in case the change leads to its last
  // other reference being dropped.
  SmartReference<Control> keep(active);
  const ColorRGBA current = active->getColor();
  float next[4];
  getLinearColor(next);
  // Exact comparison: any change, and any NaN, is written.
  const bool same = current.r == next[0] && current.g == next[1] && current.b == next[2] && current.a == next[3];
  if (same) return;
  active->setColor(ColorRGBA{next[0], next[1], next[2], next[3]}, true);
  active->recordUndoLabel();
}

// Derives what is shown from hue, saturation and value and never writes them. Rounding in the
// boxes therefore does not feed back: a value of 0.333 shows as 33 and stays 0.333 until a number
// is entered.
void PickerWindow::refreshControls() {
  float rgb[3];
  const float hsv[3] = {hue, saturation, value};
  hsvToRgb(rgb, hsv);
  redField = roundHalfAway(rgb[0] * 255.0f);
  greenField = roundHalfAway(rgb[1] * 255.0f);
  blueField = roundHalfAway(rgb[2] * 255.0f);
  hueField = roundHalfAway(hue);
  saturationField = roundHalfAway(saturation * 100.0f);
  valueField = roundHalfAway(value * 100.0f);
  // Reads the red, green and blue fields, so they must be set first.
  hexField = hexOfFields();
  setAllCorners(currentSwatch, rgb[0], rgb[1], rgb[2]);
  float pure[3];
  const float hsvPure[3] = {hue, 1.0f, 1.0f};
  hsvToRgb(pure, hsvPure);
  // Saturation runs across the square and value up it, so the pure hue belongs on the right-hand
  // corners: hue 120 makes them green. The left-hand corners do not depend on the hue and are left
  // as they are.
  if (square) {
    GUIQuad& q = square->getQuad();
    q.setVertexColour(GUIQuad::BOTTOM_RIGHT, pure[0], pure[1], pure[2], 1.0f);
    q.setVertexColour(GUIQuad::TOP_RIGHT, pure[0], pure[1], pure[2], 1.0f);
  }
  // Runs from the grey of the current value at the bottom to full saturation at the top, so it has
  // to be recoloured when the hue or the value changes.
  if (saturationStrip) {
    float top[3];
    const float hsvTop[3] = {hue, 1.0f, value};
    hsvToRgb(top, hsvTop);
    GUIQuad& q = saturationStrip->getQuad();
    q.setVertexColour(GUIQuad::TOP_LEFT, top[0], top[1], top[2], 1.0f);
    q.setVertexColour(GUIQuad::TOP_RIGHT, top[0], top[1], top[2], 1.0f);
    q.setVertexColour(GUIQuad::BOTTOM_LEFT, value, value, value, 1.0f);
    q.setVertexColour(GUIQuad::BOTTOM_RIGHT, value, value, value, 1.0f);
  }
  if (valueStrip && !grayscale) {
    float top[3];
    const float hsvTop[3] = {hue, saturation, 1.0f};
    hsvToRgb(top, hsvTop);
    GUIQuad& q = valueStrip->getQuad();
    q.setVertexColour(GUIQuad::TOP_LEFT, top[0], top[1], top[2], 1.0f);
    q.setVertexColour(GUIQuad::TOP_RIGHT, top[0], top[1], top[2], 1.0f);
  }
  if (square && squareCursor) {
    const float iw = squareCursor->texture ? static_cast<float>(squareCursor->texture->desc().width) : 0.0f;
    const float ih = squareCursor->texture ? static_cast<float>(squareCursor->texture->desc().height) : 0.0f;
    const float w = square->getQuad().width(), h = square->getQuad().height();
    // Puts the cursor's centre on the picked point and floors to whole units. With a square 200
    // wide, saturation 0.25 and a cursor 11 wide, the left edge is 50 - 5.5 = 44.5, floored to 44.
    // A cursor without a texture counts as size 0.
    squareCursor->getQuad().moveTo(std::floor(w * saturation - iw / 2.0f), std::floor(h * value - ih / 2.0f));
  }
  auto placeStripCursor = [](ImageBox* p_strip, ImageBox* p_cursor, float p_f) {
    if (!p_strip || !p_cursor) return;
    const float sw = p_strip->getQuad().width(), sh = p_strip->getQuad().height();
    const float cw = p_cursor->getQuad().width(), ch = p_cursor->getQuad().height();
    p_cursor->getQuad().moveTo(std::floor(sw / 2.0f - cw / 2.0f), std::floor(sh * p_f - ch / 2.0f));
  };
  // The inverse of onHuePicked: hue 90 sits at 0.25 of the strip's height.
  placeStripCursor(hueStrip, hueCursor, hue / 360.0f);
  placeStripCursor(saturationStrip, saturationCursor, saturation);
  placeStripCursor(valueStrip, valueCursor, value);
  // Works on a copy of the seed, so redrawing gives the same offsets again and the swatches only
  // follow the colour. onSimilar is what moves the seed on.
  uint32_t x = similarSeed;
  for (ImageBox* swatch : similarSwatches) {
    if (!swatch) continue;
    // Separate declarators are evaluated in order, so each swatch gets its draws in a fixed
    // sequence. Written as arguments of one call, their order would be unspecified.
    const float u1 = nextDraw(x), u2 = nextDraw(x), u3 = nextDraw(x);
    // The offset lies between -30 and 30 degrees, and the square root leans it upwards: a draw of
    // 0 gives -30, 0.25 gives 0, and the three quarters of the range above that give a positive
    // shift.
    float h = hue + (2.0f * std::sqrt(u1) - 1.0f) * 30.0f;
    // Wraps round the colour circle: 350 + 20 = 370 becomes 10.
    if (h > 360.0f) {
      h -= 360.0f;
    } else if (h < 0.0f) {
      h += 360.0f;
    }
    float ds = u2 * 0.3f - 0.15f;
    // Turning the offset round keeps the result in range without piling colours up at the limit:
    // saturation 0.95 with +0.12 would be 1.07, so it becomes 0.83. This works for a start within
    // 0..1 because the offset is at most 0.15; the value below does the same with 0.1.
    if (saturation + ds < 0.0f || saturation + ds > 1.0f) ds = -ds;
    float dv = u3 * 0.2f - 0.1f;
    if (value + dv < 0.0f || value + dv > 1.0f) dv = -dv;
    float colour[3];
    const float hsvSimilar[3] = {h, saturation + ds, value + dv};
    hsvToRgb(colour, hsvSimilar);
    setAllCorners(swatch, colour[0], colour[1], colour[2]);
  }
  addSceneModification();
}

// Clamping keeps an entry such as 300 from spilling into the neighbouring byte. Red 255, green 128
// and blue 0 give 0xFF8000.
int32_t PickerWindow::hexOfFields() const {
  return (std::clamp(redField, 0, 255) << 16) | (std::clamp(greenField, 0, 255) << 8) | std::clamp(blueField, 0, 255);
}

// Returns true only when the field held something other than the start colour, so callers commit a
// step just then. The cancel callback runs in both cases. It needs the active picker still set, so
// call it before clearing that.
bool PickerWindow::restoreStartColor() {
  ColorPicker* active = state().activePicker;
  if (!active) return false;
  SmartReference<Control> keep(active);
  PickerWindow* window = windowOfKind(active);
  const float* start = window ? window->startColor : startColor;
  const ColorRGBA current = active->getColor();
  const bool differs = current.r != start[0] || current.g != start[1] || current.b != start[2] || current.a != 1.0f;
  active->setColor(ColorRGBA{start[0], start[1], start[2], 1.0f}, differs);
  // The colour put back is a step named after the field, as its edits are.
  if (differs) active->recordUndoLabel();
  active->cancelCallback.invokeWithSender(active, active);
  return differs;
}

// A sample that arrives while the window is hidden or no field is active is dropped, so it cannot
// change a colour nobody is editing.
void PickerWindow::setColorFromSampler(const float* p_rgba) {
  if (!windowShown(this) || !state().activePicker) return;
  setLinearColor(p_rgba);
  pushToActivePicker();
  refreshControls();
}

void PickerWindow::onSamplerChanged(ColorPicker* p_control, const float* p_slot, bool p_valid) {
  PickerState& s = state();
  // Ignores a callback made for a field that is no longer the active one, and a slot without a
  // valid sample.
  if (!p_control || p_control != s.activePicker || !p_valid) return;
  PickerWindow* window = windowOfKind(p_control);
  if (!windowShown(window)) return;
  float colour[4] = {p_slot[0], p_slot[1], p_slot[2], 1.0f};
  // A screen sample is the displayed pixel decoded to linear. A grey field that keeps its grey
  // as displayed takes it encoded again, whether the toggle or a held Ctrl turned screen
  // sampling on; a linear grey field takes the linear value (its window encodes it for the ramp).
  if (p_control->isGrayscale() && s.screenSampling && !p_control->getSampleSource().linearGray)
    linearToSrgb(colour, colour);
  window->setColorFromSampler(colour);
}

void PickerWindow::onSamplerPicked(ColorPicker* p_control, const float* p_slot, bool p_valid) {
  PickerState& s = state();
  if (!p_control || p_control != s.activePicker) return;
  // Worked out before the latch is cleared below: after a pick the button's highlight goes off if
  // the button started the sampling, and stays on while Ctrl is held.
  const bool toggleState = s.screenSampling && !s.screenSamplingLatched;
  PickerWindow* window = windowOfKind(p_control);
  if (p_valid && windowShown(window)) {
    onSamplerChanged(p_control, p_slot, p_valid);
    if (window->samplerToggle) window->samplerToggle->setHighlighted(toggleState);
  }
  // The toggle button serves one pick, and the latch is dropped even when that pick gave no valid
  // sample. Sampling by a held Ctrl goes on for further picks.
  if (s.screenSamplingLatched && s.screenSampling) {
    s.screenSampling = s.screenSamplingLatched = false;
    setSamplerMode(s.defaultSampleMode);
  }
}

// The edits were pushed to the field as they were made, so there is no colour left to write here,
// only history to commit.
void PickerWindow::pickerOK() {
  commitHistory(false, false);
  closePickers();
}

void PickerWindow::pickerCancel() {
  ColorPicker* active = state().activePicker;
  if (active) {
    SmartReference<Control> keep(active);
    PickerWindow* window = windowOfKind(active);
    // Without a window there is no start colour to compare with, so the colour stays and only the
    // cancel callback runs. With no active field at all, the windows are still closed.
    const float* start = window ? window->startColor : nullptr;
    const ColorRGBA current = active->getColor();
    if (start && (current.r != start[0] || current.g != start[1] || current.b != start[2] || current.a != 1.0f)) {
      active->setColor(ColorRGBA{start[0], start[1], start[2], 1.0f}, true);
      active->recordUndoLabel();
    }
    active->cancelCallback.invokeWithSender(active, active);
  } else {
    logWarning("PickerWindow::pickerCancel - !PickerWindow::getActivePicker()");
  }
  addSceneModification();
  closePickers();
}

void PickerWindow::cancelAndClose() {
  PickerState& s = state();
  // A second call after closing ends here, so the start colour is not written twice.
  if (!s.activePicker) return;
  // The edits were recorded as they ended, so the colour put back is a step of its own: left
  // pending, the next edit's step would take it in and undoing that edit would bring back the
  // colour just cancelled. (Cancel's button records it at its release.)
  if (PickerWindow* window = windowOfKind(s.activePicker))
    if (window->restoreStartColor()) requestCommit();
  samplerStopIfActive();
  if (s.colorWindow) UIFrame::hideWindow(kColorWindow);
  if (s.grayscaleWindow) UIFrame::hideWindow(kGrayscaleWindow);
  s.activePicker = nullptr;
}

// The frame is closing by itself, so no window is hidden here; otherwise the steps are those of
// cancelAndClose, with the colour put back while the active picker is still known.
void PickerWindow::onFrameClosed() {
  PickerState& s = state();
  if (s.activePicker)
    if (PickerWindow* window = windowOfKind(s.activePicker))
      if (window->restoreStartColor()) requestCommit();
  samplerStopIfActive();
  s.activePicker = nullptr;
}

void PickerWindow::handleShortcut(const Input& p_input) {
  PickerState& s = state();
  if (!s.activePicker) return;
  const bool modifier = p_input.key(Input::KEY_SHIFT).down || p_input.key(Input::KEY_CTRL).down ||
                        p_input.key(Input::KEY_ALT).down || p_input.key(Input::KEY_CMD).down;
  // Escape together with a modifier is left alone, so such a combination does not cancel the edit.
  if (p_input.key(Input::KEY_ESCAPE).down && !modifier) {
    cancelAndClose();
    return;
  }
  // While the button has latched sampling, Ctrl is ignored; otherwise releasing it would end what
  // the button started.
  if (s.screenSamplingLatched) return;
  if (p_input.key(Input::KEY_CTRL).pressed) {
    setScreenSampling(true);
  } else if (p_input.key(Input::KEY_CTRL).released) {
    setScreenSampling(false);
  }
}

// Ends Ctrl sampling from the key's present state, so it does not stay on if handleShortcut never
// saw the release. With no active frame there is nothing to ask, and the sampling goes on.
void PickerWindow::animateSelf() {
  PickerState& s = state();
  if (!s.activePicker || !s.screenSampling || s.screenSamplingLatched) return;
  UIFrame* frame = UIFrame::findActiveFrame();
  if (frame && !frame->getInput().key(Input::KEY_CTRL).down) setScreenSampling(false);
}

// ---- handlers -----------------------------------------------------------------------------

namespace {

// Both calls read hue, saturation and value, so a handler has to update them before coming here.
void editDone(PickerWindow* p_window) {
  p_window->pushToActivePicker();
  p_window->refreshControls();
}

}  // namespace

void PickerWindow::onSquarePicked() {
  saturation = square->pickU;
  value = square->pickV;
  editDone(this);
}

void PickerWindow::onHuePicked() {
  // The inverse of the cursor's placement: a pick at 0.25 of the strip gives hue 90.
  hue = 360.0f * hueStrip->pickV;
  editDone(this);
}

void PickerWindow::onSaturationPicked() {
  saturation = saturationStrip->pickV;
  editDone(this);
}

void PickerWindow::onValuePicked() {
  value = valueStrip->pickV;
  editDone(this);
}

void PickerWindow::onRampPicked() {
  // Eleven equal bands give the values 0, 0.1 and so on to 1. A pick at 0.5 is floor(5.5) = 5,
  // hence 0.5; a pick at exactly 1 gives 1.1, which the clamp brings back to 1.
  value = std::clamp(std::floor(11.0f * ramp->pickV) / 10.0f, 0.0f, 1.0f);
  editDone(this);
}

// Goes back to the start colour as an ordinary edit: the window stays open and the cancel callback
// does not run.
void PickerWindow::onPreviousPicked() {
  if (!windowShown(this) || !state().activePicker) return;
  const float start[4] = {startColor[0], startColor[1], startColor[2], 1.0f};
  setLinearColor(start);
  editDone(this);
}

void PickerWindow::swatchColor(const ImageBox* p_box, float* r_rgb) {
  // A vertex's colour begins at its fifth float. One corner is enough, because swatches are
  // painted with the same colour at all corners.
  const float* c = p_box->getQuad().v[GUIQuad::TOP_LEFT] + 4;
  r_rgb[0] = c[0];
  r_rgb[1] = c[1];
  r_rgb[2] = c[2];
}

void PickerWindow::onSwatchPicked(const ImageBox* p_swatch) {
  float rgb[3], hsv[3];
  swatchColor(p_swatch, rgb);
  // Swatches hold encoded colours, like the window's own numbers, so no conversion from linear
  // belongs here. Entered RGB takes the same path in setFromRgbEntry.
  rgbToHsv(hsv, rgb);
  hue = hsv[0];
  saturation = hsv[1];
  value = hsv[2];
  editDone(this);
}

void PickerWindow::setFromRgbEntry(const float p_rgb[3]) {
  float hsv[3];
  rgbToHsv(hsv, p_rgb);
  hue = hsv[0];
  saturation = hsv[1];
  value = hsv[2];
  editDone(this);
}

void PickerWindow::onHexEntered() {
  // Eight digits are a colour with its alpha after it (RRGGBBAA, as colours are often copied):
  // its first six are the colour. Only the low six would take G, B and A for R, G and B.
  uint32_t entered = static_cast<uint32_t>(hexField);
  // The shift is done unsigned: 0xFF800040 is negative in the signed field, yet comes out as
  // 0xFF8000 with no sign bits in front.
  if (entered > 0xFFFFFFu) entered >>= 8;
  const float rgb[3] = {static_cast<float>((entered >> 16) & 0xFF) / 255.0f,
                        static_cast<float>((entered >> 8) & 0xFF) / 255.0f,
                        static_cast<float>(entered & 0xFF) / 255.0f};
  // Ends in refreshControls, which writes hexField again from the colour, so eight digits entered
  // turn into the six in use.
  setFromRgbEntry(rgb);
}

void PickerWindow::onRgbEntered() {
  redField = std::clamp(redField, 0, 255);
  greenField = std::clamp(greenField, 0, 255);
  blueField = std::clamp(blueField, 0, 255);
  const float rgb[3] = {static_cast<float>(redField) / 255.0f, static_cast<float>(greenField) / 255.0f,
                        static_cast<float>(blueField) / 255.0f};
  setFromRgbEntry(rgb);
}

void PickerWindow::onHsvEntered() {
  hueField = std::clamp(hueField, 0, 360);
  saturationField = std::clamp(saturationField, 0, 100);
  valueField = std::clamp(valueField, 0, 100);
  // Set directly and not by way of RGB, so an entered hue survives at saturation 0, where an RGB
  // grey could not carry it.
  hue = static_cast<float>(hueField);
  saturation = static_cast<float>(saturationField) / 100.0f;
  value = static_cast<float>(valueField) / 100.0f;
  editDone(this);
}

void PickerWindow::onGrayEntered() {
  // Red holds the entered grey; equal components give saturation 0.
  greenField = blueField = redField;
  onRgbEntered();
}

void PickerWindow::onGrayValueEntered() {
  // Clamped like the other boxes: an unclamped entry would push a grey outside 0..1.
  valueField = std::clamp(valueField, 0, 100);
  hue = saturation = 0.0f;
  value = static_cast<float>(valueField) / 100.0f;
  editDone(this);
}

// Changes the suggestions alone. The colour stays, so nothing is pushed to the field.
void PickerWindow::onSimilar() {
  ++similarSeed;
  refreshControls();
}

void PickerWindow::onSave() {
  float rgb[3];
  const float hsv[3] = {hue, saturation, value};
  hsvToRgb(rgb, hsv);
  // Clamped again because both numbers index arrays below.
  const int column = std::clamp(savedColumn, 0, 3), row = std::clamp(savedRow, 0, 4);
  if (ImageBox* swatch = savedSwatches[column * 5 + row]) setAllCorners(swatch, rgb[0], rgb[1], rgb[2]);
  float* kept = savedColors[column * 5 + row];
  kept[0] = rgb[0];
  kept[1] = rgb[1];
  kept[2] = rgb[2];
  kept[3] = 1.0f;
  Preferences& prefs = preferences();
  // The two stores differ in layout: the window's arrays go column by column and the preferences
  // row by row. Column 2, row 3 is index 13 in the window and 14 here.
  prefs.pickerSwatchColors[row * 4 + column] = SwatchColor{rgb[0], rgb[1], rgb[2], 1.0f};
  // Moves to the next place along the row, then to the next row. After column 3, row 4 it returns
  // to column 0, row 0, so further saves overwrite the oldest place in turn.
  savedColumn = column + 1;
  savedRow = row;
  if (savedColumn == 4) {
    savedColumn = 0;
    savedRow = (row + 1) % 5;
  }
  // Stores the next free place and not the one just filled; the constructor reads it, so a window
  // made later carries on from there.
  prefs.pickerSwatchCoordX = static_cast<uint32_t>(savedColumn);
  prefs.pickerSwatchCoordY = static_cast<uint32_t>(savedRow);
  savePreferences(prefs);
}

void PickerWindow::onToggleScreenSampling() {
  PickerState& s = state();
  if (!s.activePicker) return;
  // Turns sampling off however it was started, by the button or by Ctrl, and the latch follows the
  // new state.
  s.screenSampling = !s.screenSampling;
  s.screenSamplingLatched = s.screenSampling;
  setSamplerMode(s.screenSampling ? 2 : s.defaultSampleMode);
  if (samplerToggle) samplerToggle->setHighlighted(s.screenSampling);
}

void PickerWindow::onFromChanged() {
  uint64_t chosen = 0;
  if (!fromList || !fromList->selectedValue(&chosen)) return;
  setSamplerFrom(static_cast<int>(chosen));
}

void PickerWindow::onMapChanged() {
  uint64_t chosen = 0;
  if (!mapList || !mapList->selectedValue(&chosen)) return;
  PickerState& s = state();
  // Reverses the cast made when the list was filled, so a stored -1 comes back as -1. The shared
  // state keeps it, while the sampler gets the resolved channel 2.
  s.sampleChannel = static_cast<int32_t>(static_cast<int64_t>(chosen));
  samplerSetSampleChannel(channelOrAlbedo(s.sampleChannel));
}

// ---- building -----------------------------------------------------------------------------

ImageBox* PickerWindow::addImageBox(bool p_well, float p_x0, float p_y0, float p_x1, float p_y1, Control* p_parent) {
  SmartReference<ImageBox> box(new ImageBox(p_well));
  box->setQuad(GUIQuad::rect(p_x0, p_y0, p_x1, p_y1));
  // The parent keeps the box once it is added; the bare pointer returned is good only for as long
  // as it does.
  ImageBox* raw = box.get();
  (p_parent ? p_parent : this)->addChild(SmartReference<Control>(raw));
  return raw;
}

ImageBox* PickerWindow::addCursor(const char* p_image, Control* p_parent) {
  ImageBox* cursor = addImageBox(false, 0, 0, 0, 0, p_parent);
  cursor->setTexture(loadControlImageSRGB(p_image));
  // The box is sized to its image, so it starts empty and gets its size after the texture is set;
  // without a texture it stays 0 by 0.
  const float w = cursor->texture ? static_cast<float>(cursor->texture->desc().width) : 0.0f;
  const float h = cursor->texture ? static_cast<float>(cursor->texture->desc().height) : 0.0f;
  cursor->setQuad(GUIQuad::rect(0, 0, w, h));
  cursor->setStraightAlpha();
  // Clicks pass through to the square or strip beneath, which does the picking.
  cursor->setHitTestable(false);
  cursor->setDrawFrame(false);
  return cursor;
}

Button* PickerWindow::addButton(const char* p_label, float p_x0, float p_y0, float p_x1, float p_y1) {
  SmartReference<Button> button(new Button(p_label));
  button->setQuad(GUIQuad::rect(p_x0, p_y0, p_x1, p_y1));
  Button* raw = button.get();
  addChild(SmartReference<Control>(raw));
  return raw;
}

void PickerWindow::addLabel(const char* p_text, float p_x0, float p_y0, float p_x1, float p_y1) {
  SmartReference<Text> label(new Text(p_text));
  label->setQuad(GUIQuad::rect(p_x0, p_y0, p_x1, p_y1));
  addChild(SmartReference<Control>(label.get()));
}

// The box is bound to the number itself, so p_field has to live as long as the box does. p_hex
// chooses hexadecimal entry.
TextBox* PickerWindow::addNumberBox(float p_x0, float p_y0, float p_x1, float p_y1, int32_t* p_field, bool p_hex) {
  SmartReference<TextBox> box(new TextBox());
  box->setQuad(GUIQuad::rect(p_x0, p_y0, p_x1, p_y1));
  if (p_hex) {
    box->bindHexInt(p_field);
  } else {
    box->bindInt(p_field);
  }
  TextBox* raw = box.get();
  addChild(SmartReference<Control>(raw));
  return raw;
}

void PickerWindow::placeButtons(float p_width, float p_top) {
  // setQuad can run before buildCommon has made the buttons.
  if (!cancelButton || !okButton) return;
  const float h = cancelButton->getQuad().height();
  // With width 300, top 100 and height 20, Cancel covers x 230..290 and y 60..80, and OK y
  // 85..105, which leaves 5 between them.
  cancelButton->setQuad(GUIQuad::rect(p_width - 70.0f, p_top - 2.0f * h, p_width - 10.0f, p_top - h));
  okButton->setQuad(GUIQuad::rect(p_width - 70.0f, p_top + 5.0f - h, p_width - 10.0f, p_top + 5.0f));
}

void PickerWindow::setQuad(const GUIQuad& p_quad) {
  Window::setQuad(p_quad);
  placeButtons(quad.width(), buttonTop);
}

void PickerWindow::buildCommon(float p_buttonTop) {
  // Kept because setQuad places the buttons again at each change of the window's size.
  buttonTop = p_buttonTop;
  // Cancel is 60 wide at a button's natural height; OK takes its size. setQuad places both.
  cancelButton = addButton("Cancel", 0, 0, 60, 20);
  float w = 0, h = 0;
  bool sx = false, sy = false;
  cancelButton->getLayoutSize(w, h, sx, sy);
  cancelButton->setQuad(GUIQuad::rect(0, 0, 60, h));
  cancelButton->clickCallback = [](Button*) { pickerCancel(); };
  okButton = addButton("OK", 0, 0, 60, h);
  okButton->clickCallback = [](Button*) { pickerOK(); };
}

// Each array holds x0, y0, x1, y1 in that order. Both lists start hidden; applySampleSource shows
// those that the opened field asks for.
void PickerWindow::buildSamplerControls(const float* p_toggle, const float* p_from, const float* p_map) {
  PickerWindow* self = this;
  samplerToggle = addButton(nullptr, p_toggle[0], p_toggle[1], p_toggle[2], p_toggle[3]);
  samplerToggle->setIcon(loadControlImageSRGB("togglescreensampler.tga"));
  samplerToggle->setHighlighted(state().screenSampling);
  samplerToggle->setTooltip("colorpicker_togglescreensampler", false);
  samplerToggle->clickCallback = [self](Button*) { self->onToggleScreenSampling(); };

  SmartReference<ListBox> from(new ListBox("From"));
  from->setQuad(GUIQuad::rect(p_from[0], p_from[1], p_from[2], p_from[3]));
  // The item values are the numbers stored as the sample-from choice, so changing one changes what
  // the sampler is told.
  from->addValueItem("All Layers", 0);
  from->addValueItem("Current Layer", 1);
  from->addValueItem("Current Group", 2);
  from->selectValue(static_cast<uint64_t>(samplerFrom()), false);
  from->setHidden(true);
  from->setTooltip("colorpicker_fromlist", false);
  from->onChange = [self](Control*) { self->onFromChanged(); };
  fromList = from.get();
  addChild(SmartReference<Control>(fromList));

  SmartReference<ListBox> map(new ListBox("Map"));
  map->setQuad(GUIQuad::rect(p_map[0], p_map[1], p_map[2], p_map[3]));
  map->setHidden(true);
  map->setTooltip("colorpicker_maplist", false);
  map->onChange = [self](Control*) { self->onMapChanged(); };
  mapList = map.get();
  addChild(SmartReference<Control>(mapList));
}

void PickerWindow::buildSavedSwatches(float p_x0, float p_y0Top, bool p_fromPreferences) {
  const Preferences& prefs = preferences();
  PickerWindow* self = this;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 5; ++r) {
      // Swatches of 14 at steps of 15 leave a gap of 1, and rows go down from the top: with
      // p_y0Top at 100, row 0 covers y 85..99 and row 4 covers 25..39.
      const float x0 = p_x0 + 15.0f * static_cast<float>(c), y0 = p_y0Top - 15.0f * static_cast<float>(r + 1);
      ImageBox* swatch = addImageBox(true, x0, y0, x0 + 14.0f, y0 + 14.0f);
      swatch->setDragPick(false);
      swatch->setDecodeGamma(true);
      float* kept = savedColors[c * 5 + r];
      if (p_fromPreferences) {
        const SwatchColor& colour = prefs.pickerSwatchColors[r * 4 + c];
        kept[0] = colour.r;
        kept[1] = colour.g;
        kept[2] = colour.b;
        kept[3] = colour.a;
      } else {
        kept[0] = kept[1] = kept[2] = 0.5f;
        kept[3] = 1.0f;
      }
      // Drawn opaque whatever alpha was kept.
      swatch->getQuad().setColour(kept[0], kept[1], kept[2], 1.0f);
      // Captures the box and not its colour, which is read from the quad at the click, so a colour
      // saved later is the one picked.
      swatch->onPick = [self, swatch] { self->onSwatchPicked(swatch); };
      savedSwatches[c * 5 + r] = swatch;
    }
  }
}

}  // namespace orvo
