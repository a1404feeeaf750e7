#include "layers/inputmapprocessor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "layers/layerproject.h"

namespace orvo {

namespace {

void fnvBytes(uint64_t& r_hash, const void* p_data, size_t p_size) {
  const uint8_t* at = static_cast<const uint8_t*>(p_data);
  for (size_t i = 0; i < p_size; ++i) {
    r_hash *= 0x100000001b3ull;
    r_hash ^= at[i];
  }
}

std::string labelled(const char* p_format, const char* p_label) {
  char text[320];
  std::snprintf(text, sizeof(text), p_format, p_label);
  return text;
}

}  // namespace

InputMapProcessor::InputMapProcessor(int32_t p_type, const char* p_label) : type(p_type) {
  if (p_label) std::snprintf(label, sizeof(label), "%s", p_label);
}

void InputMapProcessor::resetValues() {
  intensity = 1.0f;
  invert = false;
  contrast = 1.0f;
  contrastCenter = 0.5f;
  sharpen = 0.0f;
}

void InputMapProcessor::placeGUI(AutoWindow& r_window, const char* p_intensityTip, const char* p_invertTip,
                                 const char* p_contrastTip, const char* p_centerTip, const char* p_sharpenTip) {
  auto row = [&](const char* p_format, float* p_value, float p_min, float p_max, float p_power, const char* p_tip,
                 bool p_withInvert) {
    const std::string caption = labelled(p_format, "");
    SmartReference<Slider> slider(new Slider(caption.c_str()));
    slider->bindFloat(p_value);
    slider->setRange(p_min, p_max);
    if (p_power != 1.0f) slider->setExponent(p_power);
    SmartReference<TextBox> box(new TextBox);
    box->bindFloat(p_value);
    if (p_tip) {
      slider->setTooltip(p_tip, true);
      box->setTooltip(p_tip, true);
    }
    r_window.add(SmartReference<Control>(slider.get()));
    r_window.add(SmartReference<Control>(box.get()));
    if (p_withInvert) {
      SmartReference<Button> button(new Button());
      auto image = [](bool p_on) {
        return getTextureResource(p_on ? "data/gui/control/invert_on.tga" : "data/gui/control/invert_off.tga",
                                  cpr::TextureDesc(), 0, false);
      };
      button->setIcon(image(invert));
      if (p_invertTip) button->setTooltip(p_invertTip, true);
      button->clickCallback = [this, image](Button* p_button) {
        invert = !invert;
        p_button->setIcon(image(invert));
      };
      r_window.add(SmartReference<Control>(button.get()));
    }
    r_window.add(nullptr);
  };
  row("%s Intensity", &intensity, 0.0f, 4.0f, 2.0f, p_intensityTip, true);
  row("%s Contrast", &contrast, 0.0f, 4.0f, 1.0f, p_contrastTip, false);
  row("%s Contrast Center", &contrastCenter, 0.0f, 1.0f, 1.0f, p_centerTip, false);
  row("%s Sharpen", &sharpen, -1.0f, 1.0f, 1.0f, p_sharpenTip, false);
}

InputMapProcessor::Kernel InputMapProcessor::kernel(int32_t p_width, int32_t p_height) const {
  Kernel k;
  if (sharpen > 0.0f) {
    const float a = std::fabs(sharpen) * 9.0f / 4096.0f;
    static const float kUnit[kMaxSamples][2] = {
        {0.5f, 0},      {0.25f, 0.433f},  {-0.25f, 0.433f},  {-0.5f, 0},  {-0.25f, -0.433f}, {0.25f, -0.433f},
        {0, 1},         {0.866f, 0.5f},   {0.866f, -0.5f},   {0, -1},     {-0.866f, -0.5f},  {-0.866f, 0.5f},
        {1, 0},         {0.5f, 0.866f},   {-0.5f, 0.866f},   {-1, 0},     {-0.5f, -0.866f},  {0.5f, -0.866f},
        {0, 0}};
    k.count = 8;
    for (int i = 0; i < kMaxSamples; ++i) {
      k.offsets[i][0] = kUnit[i][0] * a;
      k.offsets[i][1] = kUnit[i][1] * a;
    }
    for (int i = 0; i < 8; ++i) k.weights[i] = 0.125f;
  } else if (sharpen < 0.0f) {
    const double r = std::fabs(double(sharpen)) / 256.0;
    const double s = double(p_width < p_height ? p_width : p_height);
    const double half = (s * r - 1.0) * 0.5;
    const double sigma = std::sqrt(half * half * (-0.5 / std::log(0.1)));
    k.count = 15;
    double sum = 0.0;
    double w[15];
    for (int i = -7; i <= 7; ++i) {
      // A zero sigma (s x r exactly 1) keeps the centre tap alone.
      w[i + 7] = sigma > 0.0 ? std::exp(-double(i * i) / (2.0 * sigma * sigma)) : (i == 0 ? 1.0 : 0.0);
      sum += w[i + 7];
    }
    for (int i = -7; i <= 7; ++i) {
      k.offsets[i + 7][0] = float(r * i / 7.0);
      k.weights[i + 7] = float(w[i + 7] / sum);
    }
  }
  return k;
}

std::vector<InputMapProcessor::Uniform> InputMapProcessor::uniforms(int32_t p_width, int32_t p_height) const {
  std::vector<Uniform> out;
  out.push_back({labelled("uIntensity%s", label), {intensity < 0.0f ? 0.0f : intensity}});
  out.push_back({labelled("uInvert%s", label), {invert ? 1.0f : 0.0f}});
  out.push_back({labelled("uContrast%s", label), {contrast}});
  out.push_back({labelled("uContrastCenter%s", label), {contrastCenter}});
  out.push_back({labelled("uBlurOrSharp%s", label), {sharpen < 0.0f ? 0.0f : 1.0f}});
  out.push_back({labelled("uSharpness%s", label), {sharpen < 0.0f ? sharpen : 3.0f * sharpen}});
  out.push_back({labelled("uBlurRadius%s", label),
                 {sharpen < 0.0f ? std::fabs(sharpen) / 256.0f : std::fabs(sharpen) * 9.0f / 4096.0f}});
  const Kernel k = kernel(p_width, p_height);
  out.push_back({"uProcessorSampleCount", {float(k.count)}});
  Uniform offsets{"uProcessorKernel", {}};
  Uniform weights{"uProcessorSampleWeight", {}};
  for (int i = 0; i < kMaxSamples; ++i) {
    offsets.values.push_back(k.offsets[i][0]);
    offsets.values.push_back(k.offsets[i][1]);
    weights.values.push_back(k.weights[i]);
  }
  out.push_back(offsets);
  out.push_back(weights);
  return out;
}

std::vector<InputMapProcessor::Uniform> InputMapProcessor::neutralUniforms() const {
  return {{labelled("uIntensity%s", label), {0.0f}},   {labelled("uInvert%s", label), {0.0f}},
          {labelled("uContrast%s", label), {1.0f}},    {labelled("uContrastCenter%s", label), {0.5f}},
          {labelled("uBlurOrSharp%s", label), {1.0f}}, {labelled("uSharpness%s", label), {0.0f}},
          {labelled("uBlurRadius%s", label), {0.0f}},  {labelled("uLOD%s", label), {0.0f}}};
}

void InputMapProcessor::write(Serializer::WriteBlock& r_block) const {
  const uint8_t typeByte = uint8_t(type);
  r_block.addBytes("input", &typeByte, 1);
  r_block.addFloat("int", intensity);
  const uint8_t inv = invert ? 1 : 0;
  r_block.addBytes("inv", &inv, 1);
  r_block.addFloat("cont", contrast);
  r_block.addFloat("cent", contrastCenter);
  r_block.addFloat("sharp", sharpen);
}

void InputMapProcessor::read(Serializer::ReadBlock& r_block) {
  uint8_t typeByte = 0;
  if (r_block.findField("input")) {
    r_block.readBlockBytes("input", &typeByte, 1);
    type = typeByte;
  } else {
    type = 0;
  }
  r_block.readBlockFloat("int", &intensity);
  uint8_t inv = invert ? 1 : 0;
  if (r_block.findField("inv")) {
    r_block.readBlockBytes("inv", &inv, 1);
    invert = inv != 0;
  }
  r_block.readBlockFloat("cont", &contrast);
  r_block.readBlockFloat("cent", &contrastCenter);
  r_block.readBlockFloat("sharp", &sharpen);
}

InputMap InputMapProcessor::prepareInput(const LayerProject& p_project) const {
  InputMap copy;
  if (type >= 0 && type < INPUT_MAP_MAX_ENUM) copy = p_project.inputMaps[type];
  copy.leftHanded = type == INPUT_NORMAL && p_project.mapOptions.tangentHandedness == 1;
  if (type >= 0 && type < INPUT_MAP_MAX_ENUM && p_project.inputOverrides[type]) {
    copy.texture = p_project.inputOverrides[type];
    copy.enabled = true;
  }
  return copy;
}

uint64_t InputMapProcessor::settingsHash(uint64_t p_seed, const LayerProject* p_project) const {
  uint64_t h = p_seed;
  const uint8_t inv = invert ? 1 : 0;
  fnvBytes(h, &intensity, 4);
  fnvBytes(h, &inv, 1);
  fnvBytes(h, &contrast, 4);
  fnvBytes(h, &contrastCenter, 4);
  fnvBytes(h, &sharpen, 4);
  fnvBytes(h, &type, 4);
  if (p_project) {
    const uint64_t slot = prepareInput(*p_project).hash();
    fnvBytes(h, &slot, 8);
  }
  return h;
}

}  // namespace orvo
