// kvtool gui run: gradient sliders.
//   add gradient NAME [alpha] [gray] [lineargray] [W] [P:R:G:B[:A],...]
//       a GradientSlider W wide (default 256) over a gradient of its own with those stops
//       (default black at 0, white at 1), weights 0.5; events change, select, selectweight
//   print gradient NAME  -> gradient={"stops": [{"uid", "pos", "wpos", "weight", "color"}...],
//                           "selected": uid, "armed": bool, "visibleWeights": [uids]}
//   print ramp NAME N [srgb]  -> ramp=[[r, g, b, a]...]: the colour at i/N, i = 0..N, of the
//                           gradient's sample list, or of that list blended in sRGB space and
//                           made linear again (the rule of the sRGB lookup texture)
//   print clipgradient   -> clipgradient= the gradient clipboard's stops as print gradient
// The handles are knobs named NAME.H%05d and NAME.W%05d after their stop's uid.
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui/gradientslider.h"
#include "gui/gradientsliderhandle.h"
#include "image/srgb.h"
#include "kvtool_gui_run.h"

namespace kvtool {

namespace {

using orvo::GradientData;
using orvo::GradientSlider;

// A slider of a fixed width.
class ScriptGradientSlider : public GradientSlider {
 public:
  ScriptGradientSlider(GradientData* p_data, float p_width) : GradientSlider(p_data), m_width(p_width) {}
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override {
    GradientSlider::getLayoutSize(r_width, r_height, r_stretchX, r_stretchY);
    r_width = m_width;
    r_stretchX = false;
  }

 private:
  float m_width;
};

// The gradients the run's sliders edit, by control name; dropped before the GPU device.
struct GradientRun {
  std::map<std::string, std::unique_ptr<GradientData>> gradients;
};

GradientSlider* findSlider(RunState& r_state, const std::string& p_name) {
  orvo::Control* control = r_state.findControl(p_name);
  if (!control || control->typeCode() != GradientSlider::kTypeCode) return nullptr;
  return static_cast<GradientSlider*>(control);
}

std::string colourJson(const float* p_c) {
  std::string out = "[";
  for (int i = 0; i < 4; ++i) {
    if (i) out += ", ";
    out += runNum(p_c[i]);
  }
  return out + "]";
}

std::string stopsJson(const GradientData& p_data) {
  std::string out = "[";
  for (size_t i = 0; i < p_data.handles.size(); ++i) {
    const orvo::GradientHandle& s = p_data.handles[i];
    if (i) out += ", ";
    out += "{\"uid\": " + std::to_string(s.uid) + ", \"pos\": " + runNum(s.position) +
           ", \"wpos\": " + runNum(s.weight) + ", \"weight\": " + runNum(s.weightFraction) +
           ", \"color\": " + colourJson(s.color) + "}";
  }
  return out + "]";
}

bool parseStops(const std::string& p_text, GradientData& r_data) {
  std::stringstream list(p_text);
  std::string item;
  while (std::getline(list, item, ',')) {
    std::vector<float> parts;
    std::stringstream fields(item);
    std::string field;
    while (std::getline(fields, field, ':')) {
      float v = 0.0f;
      if (!runFloat(field, v)) return false;
      parts.push_back(v);
    }
    if (parts.size() != 4 && parts.size() != 5) return false;
    const float colour[4] = {parts[1], parts[2], parts[3], parts.size() == 5 ? parts[4] : 1.0f};
    r_data.addHandle(parts[0], -1.0f, colour, r_data.handles.empty());
  }
  return !r_data.handles.empty();
}

std::string addGradient(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add gradient NAME [alpha] [gray] [lineargray] [W] [P:R:G:B[:A],...]";
  if (p_t.size() < 3) return usage;
  bool alpha = false, gray = false, linearGray = false;
  float width = 256.0f;
  std::string stops;
  for (size_t i = 3; i < p_t.size(); ++i) {
    float w = 0.0f;
    if (p_t[i] == "alpha") {
      alpha = true;
    } else if (p_t[i] == "gray") {
      gray = true;
    } else if (p_t[i] == "lineargray") {
      gray = linearGray = true;
    } else if (p_t[i].find(':') == std::string::npos && runFloat(p_t[i], w) && w >= 32.0f) {
      width = w;
    } else if (stops.empty()) {
      stops = p_t[i];
    } else {
      return usage;
    }
  }
  auto data = std::make_unique<GradientData>();
  data->gray = gray;
  if (stops.empty()) {
    data->resetToDefault();
  } else if (!parseStops(stops, *data)) {
    return "bad stop list '" + stops + "' (P:R:G:B[:A],...)";
  }
  for (orvo::GradientHandle& s : data->handles) s.weightFraction = 0.5f;
  GradientData::sortAndUpdateWeights(data->handles, true);
  data->updateTexture();
  const std::string name = p_t[2];
  orvo::SmartReference<ScriptGradientSlider> slider(new ScriptGradientSlider(data.get(), width));
  slider->alphaMode = alpha;
  slider->setGrayMode(gray, linearGray);
  slider->rebuildHandles();
  slider->updatePreview();
  RunState* state = &r_state;
  slider->onChange = [state, name](orvo::Control*) { state->logEvent(name, "change"); };
  slider->onSelectHandle = [state, name](orvo::Control*) { state->logEvent(name, "select"); };
  slider->onSelectWeightHandle = [state, name](orvo::Control*, orvo::GradientHandle*) {
    state->logEvent(name, "selectweight");
  };
  r_state.ext<GradientRun>().gradients[name] = std::move(data);
  return r_state.addToPanel(name, orvo::SmartReference<orvo::Control>(slider.get()));
}

std::string printGradient(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print gradient NAME";
  GradientSlider* slider = findSlider(r_state, p_t[2]);
  if (!slider || !slider->getGradient()) return "no gradient slider '" + p_t[2] + "'";
  const GradientData& data = *slider->getGradient();
  std::string visible;
  for (const orvo::GradientHandle& s : data.handles) {
    orvo::GradientSliderHandle* w = slider->weightHandleOfUid(s.uid);
    if (!w || !w->isVisible()) continue;
    if (!visible.empty()) visible += ", ";
    visible += std::to_string(s.uid);
  }
  r_state.print("gradient={\"stops\": " + stopsJson(data) + ", \"selected\": " + std::to_string(data.selected) +
                ", \"armed\": " + runBool(data.hideSelected()) + ", \"visibleWeights\": [" + visible + "]}");
  return "";
}

std::string printRamp(RunState& r_state, const Tokens& p_t) {
  int n = 0;
  if ((p_t.size() != 4 && p_t.size() != 5) || !runInt(p_t[3], n) || n < 1 || (p_t.size() == 5 && p_t[4] != "srgb"))
    return "print ramp NAME N [srgb]";
  GradientSlider* slider = findSlider(r_state, p_t[2]);
  if (!slider || !slider->getGradient()) return "no gradient slider '" + p_t[2] + "'";
  const GradientData& data = *slider->getGradient();
  const bool srgb = p_t.size() == 5;
  std::vector<orvo::GradientHandle> samples;
  data.buildSampleList(samples);
  if (srgb)
    for (orvo::GradientHandle& s : samples) orvo::linearToSrgb(s.color, s.color);
  std::string out = "ramp=[";
  for (int i = 0; i <= n; ++i) {
    double value[4];
    GradientData::evaluate(static_cast<double>(i) / static_cast<double>(n), samples, value);
    float c[4] = {float(value[0]), float(value[1]), float(value[2]), float(value[3])};
    if (srgb) orvo::srgbToLinear(c, c);
    if (i) out += ", ";
    out += colourJson(c);
  }
  r_state.print(out + "]");
  return "";
}

std::string printClipGradient(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print clipgradient";
  r_state.print("clipgradient=" + stopsJson(orvo::gradientClipboard()));
  return "";
}

KVTOOL_GUI_RUN_ADD("gradient", addGradient);
KVTOOL_GUI_RUN_PRINT("gradient", printGradient);
KVTOOL_GUI_RUN_PRINT("ramp", printRamp);
KVTOOL_GUI_RUN_PRINT("clipgradient", printClipGradient);

}  // namespace

}  // namespace kvtool
