/*
 * Shades a surface by how its normals relate to a chosen direction, given as three angles and sent
 * to the shader as a vector. The angles in customRotation are the user's own and are stored;
 * rotation holds the angles of the current type and is derived by applyDirectionType, so that must
 * run after directionType changes. normalSlot picks the normal map, and the render, input and
 * uniform steps all ask it so that they agree. Panel edits go through rotation into
 * customRotation, while the direction tool is given customRotation itself.
 */
#include "effects/effectdirection.h"

#include <cmath>
#include <cstdio>

#include "core/actionnames.h"
#include "core/log.h"
#include "core/matrix.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "effects/effect3d.h"
#include "effects/effectpasslog.h"
#include "effects/materialproperties.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "layers/inputmap.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Joins two handlers into one that holds copies of both. The first may be empty and is then
// skipped; the second is called without a test and must be set.
Function<void(Control*)> directionChained(const Function<void(Control*)>& p_first,
                                          const Function<void(Control*)>& p_then) {
  return Function<void(Control*)>([p_first, p_then](Control* p_control) {
    if (p_first) p_first(p_control);
    p_then(p_control);
  });
}

// Gives null for a map that is disabled, has no texture or has an invalid one. The pointer is
// borrowed from the map's resource, so callers that use it keep the InputMap alive meanwhile.
const cpr::Texture* directionMapTexture(const InputMap& p_map) {
  return p_map.enabled && p_map.texture && p_map.texture->texture().valid() ? &p_map.texture->texture() : nullptr;
}

}  // namespace

// Empty until something is assigned, so callers test it before the call.
Function<void(uint32_t)>& effectToolSelectionHook() {
  static Function<void(uint32_t)> s_hook;
  return s_hook;
}

Function<void()>& effectToolListRefreshHook() {
  static Function<void()> s_hook;
  return s_hook;
}

// resetDefaults gets false because there is no panel or layer to notify yet; it still fills the
// gradients using the channel mask set just before.
EffectDirection::EffectDirection() : EffectGenerator(INPUT_NORMAL_OBJECT, "DIR", kVertexShader3D, kFragmentShader) {
  channelBits &= ~2u;
  initChannelGradients(gradients, channelBits);
  resetDefaults(false);
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &processor.intensity);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &processor.invert);
  registerParameter("contrast", EffectParameterKind::Float, typeid(float), &processor.contrast);
  registerParameter("contrast center", EffectParameterKind::Float, typeid(float), &processor.contrastCenter);
}

EffectDirection::~EffectDirection() = default;

// Types 0 to 2 load fixed angles, for example type 1 gives (0, 0, 90), and type 3 loads the custom
// ones. customRotation is never written here, so choosing a fixed axis and going back to custom
// brings the user's angles back. A type outside 0 to 3 is recorded but leaves rotation as it was.
void EffectDirection::applyDirectionType(int32_t p_type) {
  static const float kFixed[3][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 90.0f}, {90.0f, 0.0f, 0.0f}};
  if (p_type >= 0 && p_type < 3) {
    for (int i = 0; i < 3; ++i) rotation[i] = kFixed[p_type][i];
  } else if (p_type == 3) {
    for (int i = 0; i < 3; ++i) rotation[i] = customRotation[i];
  }
  directionType = p_type;
}

// Restores the values of a new effect. p_refresh is true for the reset button, where the layer and
// the panel must also follow, and false during construction.
void EffectDirection::resetDefaults(bool p_refresh) {
  processor.intensity = 1.0f;
  processor.invert = false;
  processor.contrast = 1.0f;
  processor.contrastCenter = 0.5f;
  processor.sharpen = 0.0f;
  directionType = 0;
  for (int i = 0; i < 3; ++i) rotation[i] = customRotation[i] = 0.0f;
  resetChannelGradients(gradients, p_refresh, channelBits);
  projector.resetKeepingMode();
  if (p_refresh) {
    // One flag being set means the direction tool has been created; its target then moves to the
    // fixed axis, because the type is now 0. If both are clear there is no tool and they stay
    // clear.
    if (toolTargetFlags[0] || toolTargetFlags[1]) {
      toolTargetFlags[0] = true;
      toolTargetFlags[1] = false;
    }
    settingsChanged();
    refreshUI();
  }
}

void EffectDirection::directionVector(float r_direction[4]) const {
  // The custom type reads customRotation directly, so edits made there by the direction tool count
  // at once, even though rotation has not been updated.
  const float* angles = directionType == 3 ? customRotation : rotation;
  matrix m = matrix::identity();
  // The order Y, X, Z matters once more than one angle is non-zero. With all angles zero the
  // matrix stays the identity and the result is (0, 1, 0, 0).
  rotateMatrixAboutAxis(m, angles[1], 1);
  rotateMatrixAboutAxis(m, angles[0], 0);
  rotateMatrixAboutAxis(m, angles[2], 2);
  // The rotated Y axis: the second group of four (the matrix's second row in the row-vector
  // layout the shaders take).
  for (int i = 0; i < 4; ++i) r_direction[i] = m.m[4 + i];
}

// Prefers the object-space map and falls back to INPUT_NORMAL; -1 means there is no project or
// neither map is usable. The textures are only tested for null here, as the InputMaps are
// temporaries.
int32_t EffectDirection::normalSlot() const {
  const LayerProject* project = getProject();
  if (!project) return -1;
  if (directionMapTexture(processor.prepareInput(*project, INPUT_NORMAL_OBJECT))) return INPUT_NORMAL_OBJECT;
  if (directionMapTexture(processor.prepareInput(*project, INPUT_NORMAL))) return INPUT_NORMAL;
  return -1;
}

SmartReference<BufferPool::Buffer> EffectDirection::render(LayerRenderer& r_renderer,
                                                           SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                           const LayerBlendStage& p_stage) {
  LayerProject* project = getProject();
  bool prepassed = false;
  const int32_t slot = normalSlot();
  // The prepass is skipped for a channel that is out of range or switched off.
  if (project && slot >= 0 && p_channel >= 0 && p_channel < kEffectChannels && isChannelEnabled(p_channel)) {
    const InputMap map = processor.prepareInput(*project, slot);
    prepassed = processor.prepass(r_renderer, directionMapTexture(map));
  }
  SmartReference<BufferPool::Buffer> output = EffectSimple::render(r_renderer, p_input, p_channel, p_stage);
  // Released only after the main pass, which reads the processed map through bindPassInputs, and
  // only if the prepass reported that it ran.
  if (prepassed) processor.releasePrepass(r_renderer);
  return output;
}

void EffectDirection::preparePass(LayerRenderPass& r_pass) { applyProjection(r_pass); }

// Puts the chosen map into its own slot of the pass. getShader later looks at these same slots, so
// leaving both empty here means that no shader is returned.
void EffectDirection::bindPassInputs(LayerRenderPass& r_pass) {
  const LayerProject* project = getProject();
  const int32_t slot = normalSlot();
  if (!project || slot < 0) return;
  const InputMap input = processor.prepareInput(*project, slot);
  LayerInputMap map;
  map.enabled = true;
  map.texture = processor.processedInput(directionMapTexture(input));
  // The format comes from the processed texture, which need not be the source map itself, while
  // the flips and handedness come from the source map.
  map.pixelFormat = uint8_t(map.texture->getDesc().format);
  map.flipX = input.flipX;
  map.flipY = input.flipY;
  map.flipZ = input.flipZ;
  map.leftHanded = input.leftHanded;
  r_pass.inputMapStage.setInputMap(uint32_t(slot), map);
}

cpr::Shader* EffectDirection::getShader(const LayerRenderPass& p_pass) {
  if (!p_pass.inputMapStage.textures[INPUT_NORMAL_OBJECT] && !p_pass.inputMapStage.textures[INPUT_NORMAL])
    return nullptr;
  return EffectSimple::getShader(p_pass);
}

void EffectDirection::bindUniforms(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, int p_channel) {
  EffectSimple::bindUniforms(r_renderer, p_pass, p_channel);
  LayerProject* project = getProject();
  const int32_t slot = normalSlot();
  const cpr::Texture* texture = nullptr;
  if (project) {
    processor.bindFromProject(*project);
    // The result for the slot in use decides whether a map counts as bound; without one the
    // neutral values are set below.
    texture = slot >= 0 ? processor.bindFromProject(*project, slot) : nullptr;
  }
  if (!texture) processor.bindNeutralUniforms();
  if (EffectPassLog* log = effectPassLog()) {
    if (!log->passes.empty()) {
      const int32_t w = texture ? int32_t(texture->getDesc().width) : 0;
      // Logging only: the uniforms are added to the most recent pass in the log, and nothing is
      // written if no pass has been logged.
      const int32_t h = texture ? int32_t(texture->getDesc().height) : 0;
      for (const InputMapProcessor::Uniform& u : texture ? processor.uniforms(w, h) : processor.neutralUniforms())
        log->passes.back().uniforms.push_back({u.name, u.values});
    }
  }
  int srgb = 0;
  // A texture can only come from a project, so project needs no further test in this block.
  if (texture) {
    const InputMap map = processor.prepareInput(*project, slot);
    // Either the texture's description or the resource's flag is enough to mark the map as sRGB.
    if (texture->getDesc().sRGB || (map.texture && (map.texture->flags() & TEXTURE_FLAG_SRGB))) srgb = 1;
    effectTextureNote("tTempInputMap", std::string("input:") + inputMapTypeName(slot));
  }
  effectUniformInt("uGeneratorMapSRGB", srgb);
  // Tells the shader which of the two maps it received, since the fallback map does not hold
  // object-space normals.
  effectUniformInt("uObjectSpaceNormals", slot == INPUT_NORMAL_OBJECT ? 1 : 0);
  float direction[4];
  directionVector(direction);
  effectUniformVec4("uDirection", direction);
}

uint64_t EffectDirection::settingsHash(int p_channel) const {
  uint64_t hash = EffectSimple::settingsHash(p_channel);
  if (const LayerProject* project = getProject()) {
    // Both maps are hashed, not just the one in use, so a change that makes normalSlot switch maps
    // also changes the hash.
    for (int slot : {INPUT_NORMAL_OBJECT, INPUT_NORMAL}) {
      const uint64_t map = inputMapHash(*project, slot);
      hash = layerHashBytes(hash, &map, 8);
    }
  }
  hash = processorHash(hash);
  hash = layerHashBytes(hash, rotation, 12);
  hash = layerHashBytes(hash, &directionType, 4);
  // customRotation is hashed besides rotation because the direction tool can change it alone, and
  // directionVector uses it for the custom type.
  return layerHashBytes(hash, customRotation, 12);
}

// Stores the type and the custom angles only; rotation follows from them and is rebuilt by
// deserialize.
void EffectDirection::writeExtra(Serializer::WriteBlock& r_block) const {
  r_block.addI32("dtype", directionType);
  r_block.addFloats("dir", customRotation, 3);
}

void EffectDirection::readExtra(Serializer::ReadBlock& r_block) {
  int32_t type = directionType;
  if (r_block.readBlockI32("dtype", &type)) {
    // The type is checked before it is assigned, so a stored 7 becomes 0 with a warning. Custom
    // angles that are not finite become 0.
    if (type < 0 || type > 3) {
      logWarning("EffectDirection: stored direction type %d is not one of 0-3; Up-Down is used", int(type));
      type = 0;
    }
    directionType = type;
  }
  float stored[3] = {customRotation[0], customRotation[1], customRotation[2]};
  r_block.readBlockFloat("dir", stored, 3);
  for (int i = 0; i < 3; ++i) customRotation[i] = finiteOr(stored[i], 0.0f);
}

bool EffectDirection::deserialize(Serializer& r_serializer) {
  const bool found = EffectGenerator::deserialize(r_serializer);
  // Loading sets the type and the custom angles but not rotation, so it is derived here: a stored
  // type 2 gives (90, 0, 0).
  applyDirectionType(directionType);
  return found;
}

void EffectDirection::restoreFromStasis() { restoreGradientsFromStasis(getProject(), gradients, stasisKey()); }

void EffectDirection::storeToStasis() { storeGradientsToStasis(getProject(), gradients, stasisKey()); }

// Marks the tool as present and sets which angles it targets: the first flag stands for a fixed
// axis, the second for the custom rotation. Without a project nothing changes, and directionTool
// keeps its value.
void EffectDirection::createDirectionTool() {
  if (!getProject()) return;
  directionTool = true;
  toolTargetFlags[0] = directionType < 3;
  toolTargetFlags[1] = directionType == 3;
}

// Gathers the base's tools, then puts the direction tool in front of them when the type is custom.
// For a fixed axis the tool state is still created, but no request is added.
void EffectDirection::collectTools(std::vector<EffectToolRequest>& r_tools) {
  collectToolsFor(r_tools, nullptr, false);
  createDirectionTool();
  if (directionType == 3) {
    EffectToolRequest tool;
    tool.code = effectTag("ROT8");
    tool.layer = owner;
    // The request points at this effect's own angles and flags, so the tool edits them in place
    // and must not outlive the effect.
    tool.direction = customRotation;
    tool.directionFlags = toolTargetFlags;
    r_tools.insert(r_tools.begin(), tool);
    requestedToolType = tool.code;
    if (effectToolSelectionHook()) effectToolSelectionHook()(tool.code);
  }
}

// Wraps each typed angle into 0 up to but not including 360, then copies the result into
// customRotation. For example -30 becomes 330, 725 becomes 5, and a value that is not finite
// becomes 0.
void EffectDirection::customRotationTyped() {
  for (float& angle : rotation) {
    float wrapped = std::fmod(finiteOr(angle, 0.0f), 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360 as a float; this turns it into 0.
    angle = wrapped < 360.0f ? wrapped : 0.0f;
  }
  for (int i = 0; i < 3; ++i) customRotation[i] = rotation[i];
  setPendingActionNameIfNone("Change Direction");
  settingsChanged();
}

// Runs after the list box has written directionType. The angles and the tool state are brought up
// to date first, because refreshUI shows the custom angles only when directionTool is set.
void EffectDirection::onAxisChanged() {
  applyDirectionType(directionType);
  if (directionType == 3 && !directionTool) createDirectionTool();
  if (directionTool) {
    toolTargetFlags[0] = directionType != 3;
    toolTargetFlags[1] = directionType == 3;
  }
  // The tool bar collects the tools again on its next update: the direction tool comes first
  // for the custom type and goes for a fixed axis. The editor is asked for it here, as that
  // collection would.
  if (directionType == 3) {
    requestedToolType = effectTag("ROT8");
    if (effectToolSelectionHook()) effectToolSelectionHook()(requestedToolType);
  }
  if (effectToolListRefreshHook()) effectToolListRefreshHook()();
  settingsChanged();
  refreshUI();
}

// Builds the panel, or nothing if the parent is not an AutoWindow. m_settingsWindow must be
// assigned before refreshUI, which fills that window and returns at once without it. An empty
// channel mask disables both parts.
void EffectDirection::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  EffectDirection* self = this;
  const bool enabled = p_channelMask != 0;
  auto changed = Function<void(Control*)>([self](Control*) { self->settingsChanged(); });
  SmartReference<AutoWindow> properties = placeMaterialProperties(gradients, outer, p_channelMask, changed);
  m_settingsWindow = createSettingsWindow(outer, p_channelMask);
  refreshUI();
  applyDirectionType(directionType);
  if (properties) properties->setEnabled(enabled);
  m_settingsWindow->setEnabled(enabled);
  outer->requestLayout();
}

// Clears the settings window and builds it again, so controls from an earlier call must not be
// kept. The new controls hold a raw pointer to this effect or to its fields.
void EffectDirection::refreshUI() {
  if (!m_settingsWindow) return;
  AutoWindow& window = *m_settingsWindow;
  window.clear();
  EffectDirection* self = this;
  auto changed = Function<void(Control*)>([self](Control*) { self->settingsChanged(); });
  window.add(SmartReference<Control>(new Text("Direction Axis")));
  SmartReference<ListBox> axis(new ListBox);
  for (const char* name : kTypeNames) axis->addLabel(name);
  axis->bindInt(&directionType);
  axis->setTooltip("painteffect_direction_direction_axis", false);
  axis->onChange = Function<void(Control*)>([self](Control*) { self->onAxisChanged(); });
  window.add(SmartReference<Control>(axis.get()));
  window.add(nullptr);
  // Marks where the processor's controls begin. The loop below adds a change notice to those
  // alone; the axis list box before them already reports through onAxisChanged.
  const size_t first = window.items.size();
  processor.placeGUI(window, "painteffect_direction_intensity", "painteffect_direction_invert",
                     "painteffect_direction_contrast", "painteffect_direction_contrast_center",
                     "painteffect_direction_sharpen");
  for (size_t i = first; i < window.items.size(); ++i) {
    Control* control = window.items[i].get();
    if (auto* button = dynamic_cast<Button*>(control)) {
      // The control's own handler is kept and runs first, so its effect is in place when
      // settingsChanged is called.
      Function<void(Button*)> previous = button->clickCallback;
      button->clickCallback = Function<void(Button*)>([previous, changed](Button* p_button) {
        if (previous) previous(p_button);
        changed(p_button);
      });
    } else if (auto* slider = dynamic_cast<Slider*>(control)) {
      slider->onChange = directionChained(slider->onChange, changed);
    } else if (auto* box = dynamic_cast<TextBox*>(control)) {
      box->onChange = directionChained(box->onChange, changed);
    }
  }
  if (directionType == 3 && directionTool) {
    // Being static, the open state survives the rebuilds and is shared by the panels of all
    // direction effects.
    static bool s_customOpen = true;
    SmartReference<AutoWindow> custom = window.addSettingsWindow("Custom Direction", &s_customOpen, true);
    if (custom) {
      // Edits follow into the custom rotation as the direction tool carries them.
      auto edited = Function<void(Control*)>([self](Control*) { self->customRotationTyped(); });
      static const char* const kAxes[3] = {"X", "Y", "Z"};
      static const char* const kTips[3] = {"vptooldirection_rotation_x", "vptooldirection_rotation_y",
                                           "vptooldirection_rotation_z"};
      SmartReference<Text> caption(new Text("Rotation"));
      caption->setFixedWidth(50.0f);
      custom->add(SmartReference<Control>(caption.get()));
      custom->addStretchSpace();
      for (int i = 0; i < 3; ++i) {
        custom->add(SmartReference<Control>(new Text(kAxes[i])));
        SmartReference<TextBox> box(new TextBox);
        // The text box and the spinner edit the same element of rotation. The callback has to copy
        // it on, since directionVector reads customRotation for this type; a plain change notice
        // would leave the direction as it was.
        box->bindFloat(&rotation[i]);
        box->setTooltip(kTips[i], false);
        box->onChange = edited;
        custom->add(SmartReference<Control>(box.get()));
        SmartReference<Spinner> spinner(new Spinner);
        spinner->bindFloat(&rotation[i]);
        spinner->setDragScale(0.1f, false);
        spinner->setDragExponent(2.0f);
        spinner->setTooltip(kTips[i], false);
        spinner->changeCallback = edited;
        custom->add(SmartReference<Control>(spinner.get()));
        if (i < 2) custom->addStretchSpace();
      }
      custom->add(nullptr);
    }
  }
  // Added after the loop, so it gets no extra change notice; resetDefaults(true) sends its own and
  // rebuilds the panel.
  addResetDefaultsButton(window, "painteffect_direction_reset_defaults",
                         Function<void(Button*)>([self](Button*) { self->resetDefaults(true); }));
  window.requestLayout();
}

}  // namespace orvo
