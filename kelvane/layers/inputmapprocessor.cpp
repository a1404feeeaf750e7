/*
 * Turns one project input map into shader inputs with intensity, invert, contrast and a blur or
 * sharpen applied. prepareInput picks the project's slot or its override, and the bind methods
 * send the settings as uniforms whose names end in the processor's label. A negative sharpen means
 * blur: prepass has to run before binding, leaves the blurred map in prepassResult, and
 * processedInput then hands that out instead of the input. Without a prepass result the input
 * itself is bound. The buffer is borrowed from the renderer until releasePrepass or the next
 * prepass gives it back.
 */
#include "layers/inputmapprocessor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/profiler.h"
#include "cpr/render.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/slider.h"
#include "gui/togglebutton.h"
#include "gui/textbox.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"

namespace orvo {

namespace {

// Takes the bytes as they lie in memory, so floats count by bit pattern: 0.0 and -0.0 hash
// differently.
void fnvBytes(uint64_t& r_hash, const void* p_data, size_t p_size) {
  const uint8_t* at = static_cast<const uint8_t*>(p_data);
  for (size_t i = 0; i < p_size; ++i) {
    r_hash *= 0x100000001b3ull;
    r_hash ^= at[i];
  }
}

// The format must hold exactly one %s; text beyond 319 characters is cut.
std::string labelled(const char* p_format, const char* p_label) {
  char text[320];
  std::snprintf(text, sizeof(text), p_format, p_label);
  return text;
}

}  // namespace

InputMapProcessor::InputMapProcessor(int32_t p_type, const char* p_label) : type(p_type) {
  // The label ends up in the uniform names, so it must match the suffix the shader uses. A longer
  // text is cut to the field's size, and null keeps the default label.
  if (p_label) std::snprintf(label, sizeof(label), "%s", p_label);
}

// Type and label stay as they are, since they tell which input this is and not how it is adjusted.
void InputMapProcessor::resetValues() {
  intensity = 1.0f;
  invert = false;
  contrast = 1.0f;
  contrastCenter = 0.5f;
  sharpen = 0.0f;
}

// The controls are bound to this object's fields and the toggle's callback captures this, so the
// processor must outlive the controls in the window.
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
    // Bound to the same field as the slider, so both edit one value.
    box->bindFloat(p_value);
    if (p_tip) {
      slider->setTooltip(p_tip, false);
      box->setTooltip(p_tip, false);
    }
    r_window.add(SmartReference<Control>(slider.get()));
    r_window.add(SmartReference<Control>(box.get()));
    if (p_withInvert) {
      // The toggle shows the flag as it is, also after the effect's Reset Defaults cleared it.
      SmartReference<ToggleButton> button(new ToggleButton());
      auto image = [](bool p_on) {
        return getTextureResource(p_on ? "data/gui/control/invert_on.tga" : "data/gui/control/invert_off.tga",
                                  cpr::TextureDesc(), 0, false);
      };
      button->setIcons(image(true), image(false));
      button->setOn(invert);
      button->bindBool(&invert);
      if (p_invertTip) button->setTooltip(p_invertTip, false);
      button->clickCallback = [this](Button* p_button) { invert = static_cast<ToggleButton*>(p_button)->isOn(); };
      r_window.add(SmartReference<Control>(button.get()));
    }
    r_window.add(nullptr);
  };
  row("%s Intensity", &intensity, 0.0f, 4.0f, 2.0f, p_intensityTip, true);
  row("%s Contrast", &contrast, 0.0f, 4.0f, 1.0f, p_contrastTip, false);
  row("%s Contrast Center", &contrastCenter, 0.0f, 1.0f, 1.0f, p_centerTip, false);
  // One slider covers both effects: below 0 blurs, above 0 sharpens, and 0 does neither.
  row("%s Sharpen", &sharpen, -1.0f, 1.0f, 1.0f, p_sharpenTip, false);
}

// Offsets are fractions of the texture, not texels. The size is used for the blur weights alone,
// and a sharpen of 0 returns the default kernel.
InputMapProcessor::Kernel InputMapProcessor::kernel(int32_t p_width, int32_t p_height) const {
  Kernel k;
  if (sharpen > 0.0f) {
    // A sharpen of 0.5 gives 4.5 / 4096, about 0.0011, which is 4.5 texels on a 4096 map; the
    // table's first six points lie at half that distance.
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
    // Eight weights of 1/8 add up to 1, matching the count of 8; the offsets after them are filled
    // but not counted.
    for (int i = 0; i < 8; ++i) k.weights[i] = 0.125f;
  } else if (sharpen < 0.0f) {
    const double r = std::fabs(double(sharpen)) / 256.0;
    const double s = double(p_width < p_height ? p_width : p_height);
    // s x r is the blur radius in texels of the shorter side. For sharpen -1 on a 2048 map, r is
    // 1/256, s x r is 8 and half is 3.5.
    const double half = (s * r - 1.0) * 0.5;
    // Solves the Gaussian for a weight of 0.1 at distance half: with half 3.5, sigma is about
    // 1.63. Squaring drops the sign, so a radius below one texel (half negative) still gives a
    // real root.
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
      // The 15 taps run along x from -r to r in steps of r / 7.
      k.offsets[i + 7][0] = float(r * i / 7.0);
      // Dividing by the sum makes the weights add up to 1, so the blur keeps the overall
      // brightness. The centre weight is 1, so the sum cannot be zero.
      k.weights[i + 7] = float(w[i + 7] / sum);
    }
  }
  return k;
}

// Returns names and values without touching render state; bindUniforms sends them. The size should
// be that of the input texture, as the blur weights depend on it.
std::vector<InputMapProcessor::Uniform> InputMapProcessor::uniforms(int32_t p_width, int32_t p_height) const {
  std::vector<Uniform> out;
  out.push_back({labelled("uIntensity%s", label), {intensity < 0.0f ? 0.0f : intensity}});
  out.push_back({labelled("uInvert%s", label), {invert ? 1.0f : 0.0f}});
  out.push_back({labelled("uContrast%s", label), {contrast}});
  out.push_back({labelled("uContrastCenter%s", label), {contrastCenter}});
  out.push_back({labelled("uBlurOrSharp%s", label), {sharpen < 0.0f ? 0.0f : 1.0f}});
  // Sharpening is tripled while blur passes through: 0.5 becomes 1.5, but -0.5 stays -0.5.
  out.push_back({labelled("uSharpness%s", label), {sharpen < 0.0f ? sharpen : 3.0f * sharpen}});
  // Must stay the same radius as in kernel: 1/512 for sharpen -0.5, 4.5/4096 for 0.5.
  out.push_back({labelled("uBlurRadius%s", label),
                 {sharpen < 0.0f ? std::fabs(sharpen) / 256.0f : std::fabs(sharpen) * 9.0f / 4096.0f}});
  const Kernel k = kernel(p_width, p_height);
  // The three kernel uniforms carry no label, so processors bound to one program share them and
  // the last one bound sets them.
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

// For an input without texture. Intensity is 0 here, unlike the 1 of resetValues. Each entry must
// hold a single float, because bindNeutralUniforms sends just the first value.
std::vector<InputMapProcessor::Uniform> InputMapProcessor::neutralUniforms() const {
  return {{labelled("uIntensity%s", label), {0.0f}},   {labelled("uInvert%s", label), {0.0f}},
          {labelled("uContrast%s", label), {1.0f}},    {labelled("uContrastCenter%s", label), {0.5f}},
          {labelled("uBlurOrSharp%s", label), {1.0f}}, {labelled("uSharpness%s", label), {0.0f}},
          {labelled("uBlurRadius%s", label), {0.0f}},  {labelled("uLOD%s", label), {0.0f}}};
}

void InputMapProcessor::write(Serializer::WriteBlock& r_block) const {
  // The type is stored in one byte, which the 30 input types fit; read widens it again.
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
    // A missing "input" field means type 0 (INPUT_AO), whereas a missing "inv" below keeps the
    // current flag.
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
  return prepareInput(p_project, type);
}

// Works on a copy, so the project's slot is not changed. A type outside the enum gives a default
// map, which is disabled and has no texture.
InputMap InputMapProcessor::prepareInput(const LayerProject& p_project, int32_t p_type) const {
  InputMap copy;
  const bool slot = p_type >= 0 && p_type < INPUT_MAP_MAX_ENUM;
  if (slot) copy = p_project.inputMaps[p_type];
  // Set after the copy, which would overwrite it. The slot's own flag is replaced: a normal map
  // follows the project's tangent handedness, and other types get false.
  copy.leftHanded = p_type == INPUT_NORMAL && p_project.mapOptions.tangentHandedness == 1;
  // An override replaces the texture and switches the map on even where the slot is disabled;
  // flips and source still come from the slot.
  if (slot && p_project.inputOverrides[p_type]) {
    copy.texture = p_project.inputOverrides[p_type];
    copy.enabled = true;
  }
  return copy;
}

// The seed lets a caller chain several processors into one hash. With a project, the hash of the
// prepared input goes in too, so a changed flip or handedness also changes the result.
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

namespace {

// Does not load: an enabled map whose texture is not there yet counts as no input.
const cpr::Texture* inputTexture(const InputMap& p_map) {
  return p_map.enabled && p_map.texture ? &p_map.texture->texture() : nullptr;
}

}  // namespace

// Bit 0 is BLUR_MODE and bit 1 + type the input type, in the order prepass adds the defines.
// INPUT_NORMAL (2) with a blur gives 1 + 8 = 9; the last type, 29, uses bit 30 and still fits.
uint32_t InputMapProcessor::prepassDefines() const {
  uint32_t mask = sharpen < 0.0f ? 1u : 0u;
  if (type >= 0 && type < INPUT_MAP_MAX_ENUM) mask |= 1u << (1 + type);
  return mask;
}

bool InputMapProcessor::prepass(LayerRenderer& r_renderer, const cpr::Texture* p_input) {
  ProfileScope zone("Input Processor Prepass");
  // Defines are added once, at the first prepass; an empty list marks that first run. BLUR_MODE
  // must come first to be bit 0.
  if (prepassShaders.defineCount() == 0) {
    prepassShaders.setComputeShader("data/shader/paint/layer/layerblurprepass.comp");
    prepassShaders.addDefine("BLUR_MODE");
    for (int32_t t = 0; t < INPUT_MAP_MAX_ENUM; ++t) prepassShaders.addDefine(inputMapTypeIdentifier(t));
  }
  // Done before the early returns, so a prepass that makes no blur does not leave an earlier one
  // in use.
  if (prepassResult) releasePrepass(r_renderer);
  if (!p_input || !(sharpen < 0.0f)) return false;
  SmartReference<ShaderResource> variant = prepassShaders.getVariant(prepassDefines());
  if (!variant || !variant->waitForShader() || !variant->shader().valid(false)) return false;
  const cpr::TextureDesc& desc = p_input->getDesc();
  const int32_t width = int32_t(desc.width), height = int32_t(desc.height);
  if (width <= 0 || height <= 0) return false;
  ChannelFormat format(desc.format, true);
  format.sRGB = desc.sRGB != 0;
  if (format.sRGB && format.channelCount >= 3) format.sRGB = false;
  SmartReference<BufferPool::Buffer> target = r_renderer.acquireSizedBuffer(format, width, height);
  // The compute shader writes through loadStoreOutput, so a buffer without it is no use and goes
  // straight back to the pool.
  if (!target || !target->hasGpuTexture() || !target->loadStoreOutput.valid()) {
    logWarning("InputMapProcessor::prepass - no %ix%i buffer for the blur, the input is read unblurred", width,
               height);
    if (target) r_renderer.recycleBuffer(target);
    return false;
  }
  // Output and layer are saved before bindTarget replaces them, and both are put back after the
  // dispatch.
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  r_renderer.bindTarget(*target, 1);
  cpr::Render::setShader(&variant->shader());
  const Kernel k = kernel(width, height);
  cpr::Render::setFloat("uRadius", std::fabs(sharpen) / 256.0f);
  const float inverse[2] = {1.0f / float(width), 1.0f / float(height)};
  cpr::Render::setVec2Array("uInverseResolution", inverse, 1);
  const int32_t resolution[2] = {width, height};
  cpr::Render::setInt2Array("uResolution", resolution, 1);
  cpr::Render::setTexture("tSrc", p_input);
  cpr::Render::setInt("uSampleCount", k.count);
  cpr::Render::setVec2Array("uKernel", &k.offsets[0][0], kMaxSamples);
  cpr::Render::setFloatArray("uSampleWeight", k.weights, kMaxSamples);
  // Called after the uniforms are set and right before the dispatch, so what it sets takes effect
  // in this pass.
  if (prepassCallback) prepassCallback();
  // Rounds up to groups of 8 texels so the edge is covered: a width of 1025 needs 129 groups,
  // where plain division would give 128.
  cpr::Render::dispatch(uint32_t(width + 7) / 8, uint32_t(height + 7) / 8, 1);
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(previous, previousLayer);
  prepassResult = target;
  return true;
}

// Does nothing without a result, so it can be called whether or not the prepass made one.
void InputMapProcessor::releasePrepass(LayerRenderer& r_renderer) {
  if (!prepassResult) return;
  if (!r_renderer.recycleBuffer(prepassResult)) prepassResult = nullptr;
}

const cpr::Texture* InputMapProcessor::processedInput(const cpr::Texture* p_input) const {
  // Sharpen is checked again because it may have changed since the prepass; at 0 or above the
  // unblurred input is used.
  if (prepassResult && prepassResult->hasGpuTexture() && sharpen < 0.0f) return prepassResult->gpuTexture();
  return p_input;
}

void InputMapProcessor::bindUniforms(const cpr::Texture* p_input) const {
  // Without a texture the size is 0 x 0, which still gives finite blur weights: half is then -0.5.
  const int32_t width = p_input ? int32_t(p_input->getDesc().width) : 0;
  const int32_t height = p_input ? int32_t(p_input->getDesc().height) : 0;
  for (const Uniform& u : uniforms(width, height)) {
    // The count is an int uniform and the kernel and weights are arrays; the rest go out as one
    // float. A new uniform with several values needs its own branch, or just its first value is
    // sent.
    if (u.name == "uProcessorSampleCount")
      cpr::Render::setInt(u.name.c_str(), int32_t(u.values[0]));
    else if (u.name == "uProcessorKernel")
      cpr::Render::setVec2Array(u.name.c_str(), u.values.data(), kMaxSamples);
    else if (u.name == "uProcessorSampleWeight")
      cpr::Render::setFloatArray(u.name.c_str(), u.values.data(), kMaxSamples);
    else
      cpr::Render::setFloat(u.name.c_str(), u.values[0]);
  }
  // Binds the blurred map when there is one, while the kernel above is still sized by the input.
  cpr::Render::setTexture("tTempInputMap", processedInput(p_input));
}

void InputMapProcessor::bindNeutralUniforms() const {
  // Sets floats alone: tTempInputMap and the kernel arrays keep what was bound before.
  for (const Uniform& u : neutralUniforms()) cpr::Render::setFloat(u.name.c_str(), u.values[0]);
}

const cpr::Texture* InputMapProcessor::bindFromProject(const LayerProject& p_project) const {
  return bindFromProject(p_project, type);
}

const cpr::Texture* InputMapProcessor::bindFromProject(const LayerProject& p_project, int32_t p_type) const {
  const InputMap input = prepareInput(p_project, p_type);
  const cpr::Texture* texture = inputTexture(input);
  if (texture)
    bindUniforms(texture);
  else
    bindNeutralUniforms();
  // Null tells the caller that neutral values were bound. The pointer outlives the local copy
  // because the project's slot or override still holds the texture, and it is the input itself,
  // not the blurred map.
  return texture;
}

bool InputMapProcessor::bindStageInput(const LayerProject& p_project, LayerRenderPass& r_pass) const {
  if (type < 0 || type >= INPUT_MAP_MAX_ENUM) return false;
  const InputMap input = prepareInput(p_project);
  LayerInputMap map;
  map.enabled = input.enabled;
  map.texture = processedInput(inputTexture(input));
  // processedInput may return an earlier blur even for a null input, so a disabled or unloaded map
  // is set back to no texture here.
  if (!inputTexture(input)) map.texture = nullptr;
  // Read from the texture that is bound, as the blurred buffer can have another format than the
  // input.
  if (map.texture) map.pixelFormat = map.texture->getDesc().format;
  map.flipX = input.flipX;
  map.flipY = input.flipY;
  map.flipZ = input.flipZ;
  map.leftHanded = input.leftHanded;
  return r_pass.inputMapStage.setInputMap(uint32_t(type), map);
}

}  // namespace orvo
