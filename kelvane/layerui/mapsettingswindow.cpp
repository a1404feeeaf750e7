#include "layerui/mapsettingswindow.h"

#include <algorithm>
#include <string>

#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "layers/projectchannels.h"
#include "layers/projectmapoptions.h"
#include "layerui/textureprojectpanel.h"

namespace orvo {

namespace {

constexpr int kBump = 12, kMetalness = 6, kDisplacement = 10, kScatter = 14;

bool allows8Bit(int p_channel) { return p_channel != 0 && p_channel != kBump; }
bool allowsRGB(int p_channel) {
  for (int c : {1, 2, 3, 11, 13, 14, 16, 17, 18, 20, 21})
    if (c == p_channel) return true;
  return false;
}
bool allowsGray(int p_channel) { return p_channel != 1 && p_channel != 16; }
bool allowsSRGB(int p_channel) {
  for (int c : {2, 3, 11, 13, 14, 17, 18, 20})
    if (c == p_channel) return true;
  return false;
}

}  // namespace

std::vector<int> offeredPixelFormats(int p_channel) {
  std::vector<int> codes;
  if (p_channel < 0 || p_channel >= kProjectChannels) return codes;
  for (int code = 0; code < kProjectFormatCodes; ++code) {
    const bool eightBit = (code & 2) == 0, gray = (code & 4) != 0, srgb = (code & 1) == 0;
    if (eightBit && !allows8Bit(p_channel)) continue;
    if (!gray && !allowsRGB(p_channel)) continue;
    if (gray && !allowsGray(p_channel)) continue;
    if (srgb && !allowsSRGB(p_channel)) continue;
    codes.push_back(code);
  }
  return codes;
}

MapSettingsWindow::MapSettingsWindow() : AutoWindow("Map Settings") {
  setName("paintmapoptions");
  setPreferredWidth(248.0f);
  setPreferredHeight(96.0f);
  setMinHeight(96.0f);
}

MapSettingsWindow::~MapSettingsWindow() = default;

void MapSettingsWindow::runApply() {
  if (applyCallback) applyCallback();
}

void MapSettingsWindow::addCheckRow(const char* p_label, const char* p_key, bool* p_value) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->bindBool(p_value);
  box->setTooltip(p_key, false);
  box->clickCallback = [this](Control*) { runApply(); };
  add(SmartReference<Control>(box.get()));
  add(nullptr);
}

Slider* MapSettingsWindow::addFloatRow(const char* p_label, const char* p_key, float* p_value, float p_exponent,
                                       TextBox** r_box) {
  SmartReference<Slider> slider(new Slider(p_label));
  slider->setRange(0.0f, 1.0f);
  slider->setExponent(p_exponent);
  slider->bindFloat(p_value);
  slider->setTooltip(p_key, false);
  slider->setStretch(true, false);
  slider->onChange = [this](Control*) { runApply(); };
  SmartReference<TextBox> box(new TextBox());
  box->bindFloat(p_value);
  box->setTooltip(p_key, false);
  // The box takes any number; a weight, threshold or tolerance typed outside 0..1 takes the
  // nearer end, as the slider beside it does (the bump weight is a divisor of the bump pass).
  TextBox* typed = box.get();
  box->onChange = [this, p_value, typed](Control*) {
    const float held = std::clamp(*p_value, 0.0f, 1.0f);
    if (held != *p_value) {
      *p_value = held;
      typed->refreshFromValue();
    }
    runApply();
  };
  add(SmartReference<Control>(slider.get()));
  add(SmartReference<Control>(box.get()));
  add(nullptr);
  if (r_box) *r_box = box.get();
  return slider.get();
}

void MapSettingsWindow::showForChannel(int p_channel) {
  if (p_channel < 0 || p_channel >= kProjectChannels) return;
  const ProjectMapOptions& options = mapOptionsEditCopy();
  channel = p_channel;
  currentFormat = options.formats[p_channel];
  // Through setTitle, so that the tab of the frame showing the window follows.
  setTitle(std::string(projectChannelName(p_channel)) + " Map Settings");
  clear();
  formatList = nullptr;
  bumpDetailBox = nullptr;
  bumpWeightSlider = nullptr;
  bumpWeightBox = nullptr;
  setUndoLabel("Set Project Map Options");

  SmartReference<ListBox> list(new ListBox("Pixel Format"));
  // A format the channel would not be offered (a plugin may set any) is listed in its place as well,
  // so that the list shows what the channel holds; choosing another one leaves it for good.
  std::vector<int> codes = offeredPixelFormats(p_channel);
  if (*projectFormatName(currentFormat) && std::find(codes.begin(), codes.end(), currentFormat) == codes.end())
    codes.insert(std::upper_bound(codes.begin(), codes.end(), currentFormat), currentFormat);
  for (int code : codes) list->addValueItem(projectFormatName(code), uint64_t(code));
  list->selectValue(uint64_t(currentFormat), false);
  list->onChange = [this](Control*) {
    uint64_t value = 0;
    if (!formatList || !formatList->selectedValue(&value)) return;
    setConfirmVisible(int(value) != currentFormat);
  };
  formatList = list.get();
  list->setStretch(true, false);
  add(SmartReference<Control>(list.get()));
  add(nullptr);

  SmartReference<AutoWindow> row(new AutoWindow());
  SmartReference<Text> text(new Text("Change map format?  Any paint layers will\nbe resampled to the new pixel format."));
  SmartReference<Button> ok(new Button("Confirm"));
  SmartReference<Button> no(new Button("Cancel"));
  ok->clickCallback = [this](Button*) { confirm(); };
  no->clickCallback = [this](Button*) { cancel(); };
  row->add(SmartReference<Control>(text.get()));
  row->add(nullptr);
  row->addStretchSpace();
  row->add(SmartReference<Control>(ok.get()));
  row->add(SmartReference<Control>(no.get()));
  GUIQuad quad;
  quad.setRect(0.0f, 0.0f, 236.0f, 16.0f);
  row->setQuad(quad);
  add(SmartReference<Control>(row.get()));
  add(nullptr);
  warning = text.get();
  confirmButton = ok.get();
  cancelButton = no.get();
  m_confirmRow = row.get();
  warning->setHidden(true);
  confirmButton->setHidden(true);
  cancelButton->setHidden(true);

  switch (p_channel) {
    case kBump: {
      bumpAsDetail = options.useBumpAsDetailNormals;
      bumpWeight = (options.bumpDetailWeight - 0.001f) * 0.01f;
      SmartReference<CheckBox> box(new CheckBox("Bump as Detail Normals"));
      box->bindBool(&bumpAsDetail);
      box->setTooltip("textureproject_bumpmapsettings_bump_as_detail_normals", false);
      box->clickCallback = [this](Control*) {
        runApply();
        if (bumpWeightSlider) bumpWeightSlider->setEnabled(bumpAsDetail);
        if (bumpWeightBox) bumpWeightBox->setEnabled(bumpAsDetail);
      };
      bumpDetailBox = box.get();
      add(SmartReference<Control>(box.get()));
      add(nullptr);
      bumpWeightSlider =
          addFloatRow("Bump Weight", "textureproject_bumpmapsettings_bump_weight", &bumpWeight, 3.0f, &bumpWeightBox);
      bumpWeightSlider->setEnabled(bumpAsDetail);
      bumpWeightBox->setEnabled(bumpAsDetail);
      break;
    }
    case kMetalness:
      metalnessThreshold = options.metalnessThresholdCenter;
      metalnessTolerance = options.metalnessThresholdRange;
      addFloatRow("Metalness Threshold", "textureproject_metalnesssettings_threshold", &metalnessThreshold, 1.0f, nullptr);
      addFloatRow("Metalness Tolerance", "textureproject_metalnesssettings_tolerance", &metalnessTolerance, 1.0f, nullptr);
      break;
    case kDisplacement:
      heightAsParallax = options.useHeightAsParallax;
      addCheckRow("Displacement as Parallax Map", "textureproject_bumpmapsettings_displacement_as_parallax",
                  &heightAsParallax);
      break;
    case kScatter:
      thicknessAsScatter = options.useThicknessAsScatter;
      addCheckRow("Thickness as Scatter Map", "textureproject_bumpmapsettings_thickness_as_scatter", &thicknessAsScatter);
      break;
    default:
      break;
  }
  layout();
  sizeToContent(true, false);
  // The frame takes the new rows' height; one closed while a format change waited for Confirm
  // had grown for the warning that is hidden again now.
  setConfirmVisible(false);
}

bool MapSettingsWindow::confirmVisible() const { return warning && !warning->isHidden(); }

void MapSettingsWindow::setConfirmVisible(bool p_visible) {
  if (warning) warning->setHidden(!p_visible);
  if (confirmButton) confirmButton->setHidden(!p_visible);
  if (cancelButton) cancelButton->setHidden(!p_visible);
  if (m_confirmRow) {
    m_confirmRow->layout();
    m_confirmRow->sizeToContent(false, false);
  }
  // The height the frame was last fitted to: a new frame takes the preferred height, and every
  // fit below sets it. (The window's own rectangle is no guide: rebuilding the rows resizes it
  // while the frame keeps its size.)
  const float oldHeight = getPreferredHeight();
  for (int pass = 0; pass < 2; ++pass) {
    layout();
    const float height = std::max(getMinHeight(), contentHeight) + marginY;
    GUIQuad quad = getQuad();
    quad.setRect(quad.left(), quad.top() - height, quad.right(), quad.top());
    setQuad(quad);
    setPreferredHeight(height);
  }
  UIFrame* frame = UIFrame::findFrameOfWindow("paintmapoptions");
  if (frame && frame == UIFrame::getMainFrame()) {
    // Docked into the main frame, the window keeps the room its stack gives it (laid out there
    // again, so that it fills it): the program's main window does not move or grow for the
    // warning.
    if (Control* stack = parentControl()) stack->setQuad(GUIQuad(stack->getQuad()));
    layout();
    return;
  }
  if (!frame) return;
  // The frame grows or shrinks upwards: its bottom edge stays where it was.
  const int32_t delta = int32_t(getQuad().height() - oldHeight);
  if (delta == 0) return;
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool maximized = false;
  frame->getPlacement(x, y, width, height, maximized);
  if (maximized) return;
  frame->setPlacement(x, y - delta, width, height + delta, false);
}

bool MapSettingsWindow::chooseFormat(int p_code) {
  if (!formatList || formatList->selectValue(uint64_t(p_code), true) < 0) return false;
  return true;
}

void MapSettingsWindow::confirm() {
  uint64_t value = 0;
  if (formatList && formatList->selectedValue(&value)) currentFormat = int(value);
  runApply();
  setConfirmVisible(false);
}

void MapSettingsWindow::cancel() {
  if (formatList) formatList->selectValue(uint64_t(currentFormat), false);
  setConfirmVisible(false);
}

void MapSettingsWindow::applyToOptions(int p_channel, ProjectMapOptions& r_options) const {
  if (p_channel < 0 || p_channel >= kProjectChannels) return;
  r_options.formats[p_channel] = currentFormat;
  if (p_channel == kBump) {
    r_options.useBumpAsDetailNormals = bumpAsDetail;
    r_options.bumpDetailWeight = bumpWeight * 100.0f + 0.001f;
  } else if (p_channel == kMetalness) {
    r_options.metalnessThresholdRange = metalnessTolerance;
    r_options.metalnessThresholdCenter = metalnessThreshold;
  } else if (p_channel == kDisplacement) {
    r_options.useHeightAsParallax = heightAsParallax;
  } else if (p_channel == kScatter) {
    r_options.useThicknessAsScatter = thicknessAsScatter;
  }
}

void MapSettingsWindow::applyToOptions(int p_channel) { applyToOptions(p_channel, mapOptionsEditCopy()); }

MapSettingsWindow* mapSettingsWindow() {
  // Held for the whole run and never released at exit (its frame and controls go first).
  static MapSettingsWindow* window = []() {
    auto* made = new MapSettingsWindow();
    made->addReference();
    return made;
  }();
  return window;
}

}  // namespace orvo
