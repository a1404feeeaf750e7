/*
 * Draws a mask from an input map by handing the shader a list of colours, each with a threshold,
 * as constants. The list is edited through a settings panel whose controls are bound to the
 * entries' memory, so code that changes the list releases those bindings first and the rows are
 * rebuilt afterwards. Picking a colour is a round trip: a button sets selected, startColorPick
 * arms a hook with a callback, and onColorPicked writes the result to the entry selected at that
 * moment. The settings hash covers the entries, the source and the input map, so a change in any
 * of them shows there.
 */
#include "effects/effectcolormask.h"

#include <cstdio>
#include <string>

#include "core/log.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "effects/effect3d.h"
#include "effects/effectpasslog.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/colorpicker.h"
#include "gui/listbox.h"
#include "gui/shell.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "layers/inputmap.h"
#include "layers/layer.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/storedchannelcolor.h"
#include "resource/resource.h"
#include "resource/shaderdefines.h"

namespace orvo {

// One set of hooks serves all effects and is created at the first call. A hook may be unset, so
// callers test it before use.
EffectColorPickHooks& effectColorPickHooks() {
  static EffectColorPickHooks s_hooks;
  return s_hooks;
}

EffectColorMask::EffectColorMask() : m_shaders(kVertexShader, kFragmentShader) {
  // Clears bit 1 of the channel mask and leaves the other bits as the base class set them: 0b1111
  // becomes 0b1101.
  channelBits &= ~2u;
  // The panel's pickers and sliders bind to the entries: the list never moves in memory.
  colors.reserve(kMaxEntries);
  registerParameter("source", EffectParameterKind::Unsigned, typeid(uint32_t), &source);
}

EffectColorMask::~EffectColorMask() { m_shaders.clear(); }

// source can be written from outside through the registered parameter and the bound list, so the
// index is checked at each use. It is unsigned, so one comparison is enough: 7 falls back to type
// 0.
int32_t EffectColorMask::sourceType() const { return kSourceTypes[source < 4 ? source : 0]; }

// Wraps the project's raw pointer in a counted reference, so the map stays alive while the caller
// works with it. The result is null without a project or when the project has no such map.
SmartReference<TextureResource> EffectColorMask::sourceResource() const {
  const LayerProject* project = getProject();
  if (!project) return SmartReference<TextureResource>();
  return SmartReference<TextureResource>(project->inputMapTexture(sourceType()));
}

// Prepares a target, then draws the mask with the shader for the current number of colours. When
// the shader, the texture or the binding isn't available, the target is filled with black, so a
// usable buffer is still returned. Each way out after beginProfileZone has to end the zone.
SmartReference<BufferPool::Buffer> EffectColorMask::render(LayerRenderer& r_renderer,
                                                           SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                           const LayerBlendStage& p_stage) {
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  beginProfileZone("");
  LayerRenderPass pass(p_channel, r_renderer.channelFormat(p_channel));
  pass.blendStage = p_stage;
  Projector plain;
  plain.surfaceMode = PROJECTOR_UV;
  applyPassProjection(pass, plain);
  if (owner) pass.coverage = owner->getSparseCoverage();
  float clear[4];
  channelClearColor(p_channel, clear);
  // This reference keeps the incoming buffer for the comparison and recycling at the end.
  const SmartReference<BufferPool::Buffer> input = p_input;
  SmartReference<BufferPool::Buffer> target = prepareTarget(r_renderer, input, p_channel, pass, clear);
  if (!target) {
    endProfileZone();
    return Effect::render(r_renderer, input, p_channel, pass.blendStage);
  }
  const size_t count = colors.size();
  cpr::Shader* shader = nullptr;
  // The number of colours is part of the key because it is compiled in as COLOR_COUNT: lists of 3
  // and 4 entries use different programs. Changing a colour or threshold changes constants and
  // compiles nothing.
  const LayerShaderLibrary::Permutation permutation(pass, count);
  if (count <= size_t(kMaxEntries) && target->hasGpuTexture()) {
    if (m_shaders.find(permutation) == m_shaders.end()) {
      ShaderDefines defines;
      defines.addDefine(ShaderDefine{"EFFECT_QUAD", "", ""});
      defines.addDefine(ShaderDefine{"COLOR_COUNT", std::to_string(count), ""});
      m_shaders.compile(permutation, defines);
    }
    // The lookup is repeated because compile may not have added an entry; shader then stays null
    // and the black fill below takes over.
    if (m_shaders.find(permutation) != m_shaders.end()) shader = m_shaders.readyShader(permutation);
  }
  // Compute wins when both flags are set; 0 is the ordinary raster case.
  const int mode = pass.compute ? 1 : pass.rasterInPlace ? 2 : 0;
  if (shader && r_renderer.bindTarget(*target, mode)) {
    cpr::Render::setShader(shader);
    effectPassBegin(this, kFragmentShader, permutation, {"EFFECT_QUAD", "COLOR_COUNT=" + std::to_string(count)});
    r_renderer.bindQuadUniforms();
    bindLayerSampler();
    pass.bindUniforms();
    const LayerProject* project = getProject();
    TextureResource* map = project ? project->inputMapTexture(sourceType()) : nullptr;
    const bool usable = map && map->texture().valid();
    const cpr::Texture* texture = usable ? &map->texture() : nullptr;
    // Without a usable map the shader samples black instead of whatever was bound before. uMapSRGB
    // then stays 0, which makes no difference as black is 0 in both encodings.
    if (!texture && r_renderer.blackTexture) texture = &r_renderer.blackTexture->texture();
    cpr::Render::setTexture("tTexture", texture);
    effectTextureNote("tTexture", usable ? std::string("input:") + inputMapTypeName(sourceType())
                                         : std::string("data/texture/black.tga"));
    // ID maps load through an sRGB view; the entries hold the colours as stored.
    int srgb = 0;
    if (usable && (map->texture().getDesc().sRGB || (map->flags() & TEXTURE_FLAG_SRGB))) srgb = 1;
    effectUniformInt("uMapSRGB", srgb);
    effectUniformFloat("uThresholdRange", 0.2f);
    // Each entry becomes one vec4 with the threshold in the fourth component. Three entries make
    // 12 floats, while the count passed to setVec4Array is 3, in vectors. An empty list sets no
    // array at all.
    std::vector<float> values;
    for (const ColorMaskEntry& entry : colors) {
      values.push_back(entry.red);
      values.push_back(entry.green);
      values.push_back(entry.blue);
      values.push_back(entry.threshold);
    }
    if (!values.empty()) cpr::Render::setVec4Array("uColors", values.data(), uint32_t(count));
    if (EffectPassLog* log = effectPassLog())
      if (!log->passes.empty()) log->passes.back().uniforms.push_back({"uColors", values});
    r_renderer.renderPass(pass);
    cpr::Render::setShader(nullptr);
  } else {
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // With content below, the fill goes through the pass; without any, the whole target is simply
    // set to opaque black.
    if (input)
      r_renderer.fillPassColor(*target, black, pass);
    else
      r_renderer.fillBuffer(*target, black);
  }
  // When the pass has drawn in place, target and input are the same buffer, and recycling it would
  // give away the result.
  if (target != input && input) {
    SmartReference<BufferPool::Buffer> spent = input;
    r_renderer.recycleBuffer(spent);
  }
  endProfileZone();
  return target;
}

uint64_t EffectColorMask::settingsHash(int p_channel) const {
  uint64_t hash = Effect::settingsHash(p_channel);
  hash = layerHashBytes(hash, &source, 4);
  for (const ColorMaskEntry& entry : colors) {
    // The values are gathered one by one because an entry also holds pointers to its controls.
    // Hashing the whole struct would change the result each time the panel is rebuilt.
    const float bytes[4] = {entry.red, entry.green, entry.blue, entry.threshold};
    hash = layerHashBytes(hash, bytes, 16);
  }
  if (const LayerProject* project = getProject()) {
    // The map's own hash goes in as well, so a changed input map gives a new hash although no
    // setting of this effect has moved.
    const uint64_t map = inputMapHash(*project, sourceType());
    hash = layerHashBytes(hash, &map, 8);
  }
  const uint32_t count = uint32_t(colors.size());
  return layerHashBytes(hash, &count, 4);
}

// The count is written ahead of the entries because deserialize uses it to decide how many blocks
// to ask for. The four floats are stored as 16 raw bytes in the order red, green, blue, threshold.
bool EffectColorMask::serialize(Serializer& r_serializer) const {
  bool ok = Effect::serialize(r_serializer);
  {
    Serializer::WriteBlock block("gCLS", r_serializer);
    block.addU32("selindx", source);
    block.addU32("numclrs", uint32_t(colors.size()));
    ok = block.finish() && ok;
  }
  for (const ColorMaskEntry& entry : colors) {
    Serializer::WriteBlock block("gCLR", r_serializer);
    const float bytes[4] = {entry.red, entry.green, entry.blue, entry.threshold};
    block.addBytes("color", bytes, 16);
    ok = block.finish() && ok;
  }
  return ok;
}

bool EffectColorMask::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  // An open panel's controls point into the entries, so they are released before the list is
  // cleared.
  if (m_settingsWindow) m_settingsWindow->releaseBoundItems(false);
  colors.clear();
  const bool rewind = r_serializer.rewindOnMiss;
  r_serializer.rewindOnMiss = true;
  uint32_t count = 0;
  bool present = false;
  {
    Serializer::ReadBlock block("gCLS", r_serializer);
    present = block.found();
    if (present) {
      // Starting from the present source means that a block without the index leaves the choice
      // unchanged.
      uint32_t index = source;
      if (block.readBlockU32("selindx", &index)) {
        if (index > 3) {
          logWarning("EffectColorMask: stored source %u is not one of 0-3; Material ID is used", index);
          index = 0;
        }
        source = index;
      }
      block.readBlockU32("numclrs", &count);
    }
  }
  if (present) {
    // A count from a file drives the read loop: it stops at the list's limit.
    if (count > uint32_t(kMaxEntries)) {
      logWarning("EffectColorMask: %u colours stored; %d are read", count, kMaxEntries);
      count = kMaxEntries;
    }
    for (uint32_t i = 0; i < count; ++i) {
      Serializer::ReadBlock block("gCLR", r_serializer);
      // The first missing entry ends the loop, so a count larger than the blocks present yields
      // the entries that were found.
      if (!block.found()) break;
      // The zeros stand in when the block has no colour data: the entry is then black with
      // threshold 0.
      float bytes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      block.readBlockBytes("color", bytes, 16);
      ColorMaskEntry entry;
      entry.red = bytes[0];
      entry.green = bytes[1];
      entry.blue = bytes[2];
      entry.threshold = bytes[3];
      colors.push_back(entry);
    }
  }
  r_serializer.rewindOnMiss = rewind;
  // An open panel shows the entries read.
  if (m_settingsWindow) refreshUI();
  return found;
}

// The fourth component of p_color is ignored; a new entry starts with threshold 0. The limit also
// protects the bindings, since growing past the reserved size would move the list. The rows aren't
// rebuilt here, which onAddColor does after the call.
bool EffectColorMask::addColor(const float p_color[4]) {
  if (colors.size() >= size_t(kMaxEntries)) {
    logError("EffectColorMask::addColor exceeds max %i entries", kMaxEntries);
    return false;
  }
  ColorMaskEntry entry;
  entry.red = p_color[0];
  entry.green = p_color[1];
  entry.blue = p_color[2];
  entry.threshold = 0.0f;
  // The rows are bound to the entries, which move with the list.
  if (m_settingsWindow) m_settingsWindow->releaseBoundItems();
  colors.push_back(entry);
  // Selecting the new entry makes the pick that onAddColor starts next land in it.
  selected = int32_t(colors.size()) - 1;
  settingsChanged();
  return true;
}

bool EffectColorMask::deleteColor(int32_t p_index) {
  if (p_index < 0 || p_index >= int32_t(colors.size())) {
    logError("EffectColorMask::deleteColor %i exceeds %i entries", int(p_index), int(colors.size()));
    return false;
  }
  if (m_settingsWindow) m_settingsWindow->releaseBoundItems();
  colors.erase(colors.begin() + p_index);
  // The selection follows its entry when one above it goes, so the next pick fills the entry
  // the user chose.
  if (p_index < selected) --selected;
  settingsChanged();
  refreshUI();
  return true;
}

void EffectColorMask::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  m_settingsWindow = createSettingsWindow(outer, p_channelMask);
  refreshUI();
  outer->requestLayout();
}

// Clears the window and builds it again from the list, binding controls to the entries' addresses.
// It has to run after the list has changed, as rows built earlier would point at shifted entries.
bool EffectColorMask::refreshUI() {
  if (!m_settingsWindow) {
    logError("EffectColorMask::refreshUI - no settings window");
    return false;
  }
  AutoWindow& window = *m_settingsWindow;
  window.clear();
  EffectColorMask* self = this;
  auto changed = Function<void(Control*)>([self](Control*) { self->settingsChanged(); });
  window.add(SmartReference<Control>(new Text("Source")));
  SmartReference<ListBox> list(new ListBox);
  for (const char* name : kSourceNames) list->addLabel(name);
  list->bindUnsigned(&source);
  list->setTooltip("painteffect_colormask_input_map", false);
  list->onChange = Function<void(Control*)>([self](Control*) { self->onSourceChanged(); });
  window.add(SmartReference<Control>(list.get()));
  window.add(nullptr);
  const SmartReference<TextureResource> pickImage =
      getTextureResource("data/gui/control/effectnewcolorselection.tga", cpr::TextureDesc(), 0, false);
  const SmartReference<TextureResource> deleteImage =
      getTextureResource("data/gui/control/deletegradienthandle.tga", cpr::TextureDesc(), 0, false);
  for (ColorMaskEntry& entry : colors) {
    SmartReference<ColorPicker> swatch(new ColorPicker("Mask Color"));
    // The entries keep the ID map's colours as stored; the swatch shows and sets them linear.
    bindEncodedColor(*swatch, &entry.red);
    swatch->setTooltip("painteffect_colormask_colorpicker", false);
    swatch->changeCallback = changed;
    window.add(SmartReference<Control>(swatch.get()));
    SmartReference<Button> pick(new Button);
    pick->setIcon(pickImage);
    pick->setCompact(true);
    pick->setTooltip("painteffect_colormask_new_color_selection", false);
    pick->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->onPickButton(p_button); });
    window.add(SmartReference<Control>(pick.get()));
    // The slider and the text box are bound to the same threshold, so both edit one value.
    SmartReference<Slider> slider(new Slider("Threshold"));
    slider->bindFloat(&entry.threshold);
    slider->setRange(0.0f, 1.0f);
    slider->setTooltip("painteffect_colormask_threshold", false);
    slider->onChange = changed;
    window.add(SmartReference<Control>(slider.get()));
    SmartReference<TextBox> box(new TextBox);
    box->bindFloat(&entry.threshold);
    box->setTooltip("painteffect_colormask_threshold", false);
    box->onChange = changed;
    window.add(SmartReference<Control>(box.get()));
    SmartReference<Button> remove(new Button);
    remove->setIcon(deleteImage);
    remove->setCompact(true);
    remove->setTooltip("painteffect_colormask_delete_entry", false);
    remove->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->onDeleteButton(p_button); });
    window.add(SmartReference<Control>(remove.get()));
    window.add(nullptr);
    // The handlers search for these pointers to find the row, which spares the buttons an index
    // that would go stale after a deletion.
    entry.swatch = swatch.get();
    entry.pickButton = pick.get();
    entry.deleteButton = remove.get();
  }
  SmartReference<Button> add(new Button("Add New"));
  add->setTooltip("painteffect_colormask_add_entry", false);
  add->clickCallback = Function<void(Button*)>([self](Button*) { self->onAddColor(); });
  window.add(SmartReference<Control>(add.get()));
  window.add(nullptr);
  window.requestLayout();
  return true;
}

// When the list is full, addColor has logged the error and nothing more happens. Otherwise the new
// entry is white until a pick replaces it.
void EffectColorMask::onAddColor() {
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (!addColor(white)) return;
  refreshUI();
  startColorPick();
}

void EffectColorMask::onDeleteButton(Button* p_sender) {
  for (size_t i = 0; i < colors.size(); ++i) {
    if (colors[i].deleteButton == p_sender) {
      // deleteColor erases from the list this loop walks and rebuilds the rows, the sender's
      // included, so the handler returns without touching either again.
      deleteColor(int32_t(i));
      return;
    }
  }
}

void EffectColorMask::onPickButton(Button* p_sender) {
  LayerProject* project = getProject();
  // A map that isn't there can't be picked from, so the user gets a message and the selection
  // stays as it was. Without a project the search goes on, and startColorPick then returns without
  // arming.
  if (project && !project->inputMapTexture(sourceType())) {
    char text[256];
    std::snprintf(text, sizeof text, "Input map \"%s\" not enabled - skipping selection", kSourceNames[source < 4 ? source : 0]);
    logError("%s", text);
    messageBox(MESSAGE_BOX_OK, text, displayName().c_str());
    return;
  }
  for (size_t i = 0; i < colors.size(); ++i) {
    if (colors[i].pickButton == p_sender) {
      selected = int32_t(i);
      startColorPick();
      return;
    }
  }
}

void EffectColorMask::startColorPick() {
  LayerProject* project = getProject();
  if (!project) return;
  SmartReference<TextureResource> map = sourceResource();
  if (!map) return;
  EffectColorMask* self = this;
  // The callback carries a counted reference to the effect, so the effect can't be destroyed while
  // a pick is still pending.
  SmartReference<Effect> keep(this);
  auto picked = Function<void(const float*)>([self, keep](const float* p_rgba) { self->onColorPicked(p_rgba); });
  EffectColorPickHooks& hooks = effectColorPickHooks();
  pickArmed = hooks.arm ? hooks.arm(map, project, picked) : false;
}

void EffectColorMask::onColorPicked(const float p_rgba[4]) {
  // The selection is checked again because the list may have changed since the pick was armed. A
  // pick with alpha 0 is dropped; any other replaces the colour and keeps the threshold.
  if (selected < 0 || selected >= int32_t(colors.size()) || p_rgba[3] == 0.0f) return;
  ColorMaskEntry& entry = colors[size_t(selected)];
  entry.red = p_rgba[0];
  entry.green = p_rgba[1];
  entry.blue = p_rgba[2];
  settingsChanged();
}

void EffectColorMask::onSourceChanged() {
  // The change is recorded first, so it counts even without a project. An armed pick is then moved
  // to the new source's map, provided there is one.
  settingsChanged();
  if (!getProject()) return;
  SmartReference<TextureResource> map = sourceResource();
  if (map && pickArmed && effectColorPickHooks().retarget) effectColorPickHooks().retarget(map);
}

}  // namespace orvo
