/*
 * Draws a two-colour checkerboard for a channel straight into the layer's target, with no cached
 * pattern in between. render prepares the target, chooses between two shader libraries by whether
 * the pass draws over meshes, and sets the uniforms, taking the tile scale from passScale. Each
 * channel has its own colour pair, held in two parallel arrays that the panel, hash and stored
 * block index by channel. The tile count is held to the same range in drawing, loading and the
 * panel, because a script can write the member directly. If the set-up fails, the base class
 * renders the original input.
 */
#include "effects/effectcheckered.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/effectmeshpass.h"
#include "effects/effectpassshader.h"
#include "effects/effectpasslog.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/togglebutton.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/projectchannels.h"
#include "layers/storedchannelcolor.h"
#include "resource/shaderdefines.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// The slider, passScale and deserialize share this range. The lower end must stay above zero
// because render divides by the scale.
constexpr int32_t kMinTiles = 1;
constexpr int32_t kMaxTiles = 1024;

}  // namespace

// Both shader libraries are built from the same two sources, and render chooses between them for
// each pass. The surface mode is set before resetDefaults, which resets the projector but keeps
// its mode.
EffectCheckered::EffectCheckered() : m_shaders(kVertexShader, kFragmentShader), m_meshShaders(kVertexShader, kFragmentShader) {
  projector.surfaceMode = PROJECTOR_UV;
  // Clears bit 1, so channel 1 starts switched off: bits 1111 become 1101. The panel offers no
  // colours for that channel either.
  channelBits &= ~2u;
  resetDefaults(nullptr);
  // Parameters are registered by address, so a value set by name skips the panel's clamp. Each
  // colour array is registered whole, as one entry covering all channels.
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &intensity);
  registerParameter("tile count", EffectParameterKind::Int, typeid(int32_t), &tileCount);
  registerParameter("warp amount", EffectParameterKind::Float, typeid(float), &warpAmount);
  registerParameter("warp detail", EffectParameterKind::Float, typeid(float), &warpDetail);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &invert);
  registerParameter("A", EffectParameterKind::Vect, typeid(vect[kEffectChannels]), colorsA);
  registerParameter("B", EffectParameterKind::Vect, typeid(vect[kEffectChannels]), colorsB);
}

EffectCheckered::~EffectCheckered() { m_shaders.clear();
  m_meshShaders.clear(); }

// The constructor passes no sender, which leaves out settingsChanged; the reset button passes
// itself. Colour A becomes opaque black and B opaque white in every channel.
void EffectCheckered::resetDefaults(Control* p_sender) {
  intensity = 1.0f;
  tileCount = 128;
  warpDetail = 0.5f;
  warpAmount = 0.0f;
  proportionalWarp = false;
  projector.resetKeepingMode();
  for (int c = 0; c < kEffectChannels; ++c) {
    colorsA[c] = {0.0f, 0.0f, 0.0f, 1.0f};
    colorsB[c] = {1.0f, 1.0f, 1.0f, 1.0f};
  }
  if (p_sender) {
    settingsChanged();
  }
}

// The pass mode decides whether the count is reduced, and the projector's surface mode by how
// much. A count of 128 stays 128 outside the three listed modes; inside them it gives 64 when
// surfaceMode is 2 and 32 otherwise. The smallest result is 1 x 0.25 = 0.25, so its reciprocal
// stays finite.
float EffectCheckered::passScale(int p_passMode) const {
  // A count below one (set by a script) would divide the warp by zero; one past the panel's
  // range is drawn as the file keeps it, so that a saved project reopens as it was shown.
  float scale = float(std::clamp(tileCount, kMinTiles, kMaxTiles));
  if (p_passMode == 2 || p_passMode == 4 || p_passMode == 16) scale *= projector.surfaceMode == 2 ? 0.5f : 0.25f;
  return scale;
}

// Draws the checkerboard for one channel. An index out of range or a disabled channel goes to the
// base class, and the range test also protects the colour arrays, which are indexed by channel
// further down.
SmartReference<BufferPool::Buffer> EffectCheckered::render(LayerRenderer& r_renderer,
                                                           SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                           const LayerBlendStage& p_stage) {
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  LayerRenderPass pass(p_channel, format);
  pass.blendStage = p_stage;
  // The projection and inputs are filled in before the target and shader are chosen, because both
  // choices are made from the pass.
  applyPassProjection(pass, projector);
  bindPassInputs(pass);
  beginProfileZone("");
  if (owner) pass.coverage = owner->getSparseCoverage();
  float clear[4];
  channelClearColor(p_channel, clear);
  // The stage reads the backing's texture; this reference keeps it through the draw.
  const SmartReference<BufferPool::Buffer> backing = p_input;
  SmartReference<BufferPool::Buffer> target = prepareTarget(r_renderer, p_input, p_channel, pass, clear);
  // Computed once, because the shader library, the stage define and the way the pass is run have
  // to agree on it.
  const bool meshes = effectDrawsOverMeshes(getProject(), pass);
  cpr::Shader* shader =
      target && target->hasGpuTexture() ? effectStageShader(m_shaders, m_meshShaders, pass, meshes) : nullptr;
  // The shader is null whenever the target or its texture is missing, so testing it first keeps
  // bindTarget from dereferencing a null target.
  if (!shader || !r_renderer.bindTarget(*target, LayerRenderer::targetMode(pass))) {
    // The target can be the input itself, drawn over in place. The fallback below still needs that
    // buffer, so it is recycled just when it is a separate one. The profile zone has to be closed
    // here because this path returns early.
    if (target && target != backing) r_renderer.recycleBuffer(target);
    endProfileZone();
    return Effect::render(r_renderer, backing, p_channel, p_stage);
  }
  cpr::Render::setShader(shader);
  effectPassBegin(this, kFragmentShader, LayerShaderLibrary::Permutation(pass, 0), {effectStageDefine(meshes)});
  const float scale = passScale(pass.projector.mode);
  effectUniformFloat("uContrast", intensity);
  effectUniformFloat("uScale", scale);
  const float wrap[4] = {scale, scale, scale, 1.0f};
  effectUniformVec4("uPerlinUVWrap", wrap);
  effectUniformInt("uWrapPerlinUVs", 0);
  effectUniformFloat("uWarpAmplitude", warpAmount);
  // The default detail of 0.5 sends 25. The cell patterns multiply by 10, so equal settings give
  // different frequencies there.
  effectUniformFloat("uWarpFrequency", warpDetail * 50.0f);
  // Smaller tiles get a smaller warp: scale 128 sends 0.0078125 and scale 32 sends 0.03125.
  effectUniformFloat("uWarpScale", 1.0f / scale);
  // The letters cross over: without invert uColorA receives colorsB, so the defaults send white as
  // A and black as B. Inverting swaps what is sent and leaves the stored colours alone.
  const vect& a = invert ? colorsA[p_channel] : colorsB[p_channel];
  const vect& b = invert ? colorsB[p_channel] : colorsA[p_channel];
  // Passing the address of x relies on vect holding its four floats side by side.
  effectUniformVec4("uColorA", &a.x);
  effectUniformVec4("uColorB", &b.x);
  // A backing drawn over in place is read through the target itself.
  if (pass.blendStage.backingLoadStore)
    effectTextureNote("oLayerTarget", "backing");
  else if (pass.blendStage.hasBacking())
    effectTextureNote("tLayerBacking", "backing");
  if (pass.blendStage.hasMask()) effectTextureNote("tLayerMask", "mask");
  runEffectPass(r_renderer, pass, getProject(), meshes);
  cpr::Render::setShader(nullptr);
  // Done after the draw, which may read the backing. Backing and target can be the same buffer, so
  // the helper is given both.
  recycleSpentBacking(r_renderer, backing, target);
  endProfileZone();
  return target;
}

void EffectCheckered::collectTools(std::vector<EffectToolRequest>& r_tools) {
  collectToolsFor(r_tools, projector.surfaceMode == PROJECTOR_UV ? nullptr : &projector, false);
}

// Takes in the colours of every channel whatever p_channel is, so editing one channel's colour
// changes the others' hashes too. The tile count enters unclamped: 1024 and 2000 draw alike but
// hash differently.
uint64_t EffectCheckered::settingsHash(int p_channel) const {
  uint64_t hash = Effect3D::settingsHash(p_channel);
  hash = layerHashBytes(hash, &intensity, 4);
  hash = layerHashBytes(hash, &tileCount, 4);
  hash = layerHashByte(hash, invert ? 1 : 0);
  hash = layerHashBytes(hash, &warpAmount, 4);
  hash = layerHashBytes(hash, &warpDetail, 4);
  hash = layerHashByte(hash, proportionalWarp ? 1 : 0);
  for (int c = 0; c < kEffectChannels; ++c) {
    hash = layerHashBytes(hash, &colorsA[c].x, 12);
    hash = layerHashBytes(hash, &colorsB[c].x, 12);
  }
  return hash;
}

bool EffectCheckered::serialize(Serializer& r_serializer) const {
  const bool ok = Effect3D::serialize(r_serializer);
  Serializer::WriteBlock block("EfCXRD", r_serializer);
  // Records how many colours each array below holds, which deserialize uses to work out the size
  // it expects.
  block.addI32("chanmax", kEffectChannels);
  block.addFloat("contrast", intensity);
  block.addI32("tilecnt", tileCount);
  block.addBool("invert", invert);
  // Writes the whole array as one flat run of floats, four per channel, starting at the first
  // colour's x.
  block.addFloats("colorA", &colorsA[0].x, kEffectChannels * 4);
  block.addFloats("colorB", &colorsB[0].x, kEffectChannels * 4);
  block.addFloat("warpamp", warpAmount);
  block.addFloat("warpfreq", warpDetail);
  block.addBool("propwarp", proportionalWarp);
  // finish stands first so that the block is completed even when the base part failed.
  return block.finish() && ok;
}

// Returns whether the base part was found; a missing block of its own changes neither that result
// nor the current settings.
bool EffectCheckered::deserialize(Serializer& r_serializer) {
  const bool found = Effect3D::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Raised for the block lookup alone and put back before the early return.
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock block("EfCXRD", r_serializer);
  r_serializer.rewindOnMiss = rewind;
  if (!block.found()) return found;
  // Stays 0 if the field is missing, and then no colours are taken from the file.
  int32_t count = 0;
  block.readBlockI32("chanmax", &count);
  // A stored number that is no finite number keeps the current value, as a missing field does.
  auto readFinite = [&block](const char* p_name, float& r_value) {
    float value = r_value;
    if (block.readBlockFloat(p_name, &value) && std::isfinite(value)) r_value = value;
  };
  readFinite("contrast", intensity);
  block.readBlockI32("tilecnt", &tileCount);
  // A stored count outside the panel's range would divide by zero or tile beyond sight.
  tileCount = std::clamp(tileCount, kMinTiles, kMaxTiles);
  block.readBlockBool("invert", &invert);
  const int colors = std::clamp(count, 0, kEffectChannels);
  // The first min(chanmax, 24) colours; a size other than chanmax x 16 bytes is reported.
  for (const char* name : {"colorA", "colorB"}) {
    const Serializer::FieldHeader* field = block.findField(name);
    if (!field) continue;
    // Index 5 is the last letter of the field name, which tells the two arrays apart.
    vect* target = name[5] == 'A' ? colorsA : colorsB;
    const int64_t expected = int64_t(count < 0 ? 0 : count) * 16;
    if (int64_t(field->size) != expected)
      logError("ReadBlock read size error, field '%s' expected %u bytes, read %u. Check that this is a valid file, and "
               "that types are not mis-matched.",
               name, unsigned(expected > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(expected)), unsigned(field->size));
    // Takes the smaller of the declared and the stored number, so a short field isn't read past
    // its end. With chanmax 4 and a field of 40 bytes, 64 are expected and the mismatch is logged,
    // then 40 / 16 = 2 colours are read. The cap on colors keeps the copy within the local array.
    const int entries = std::min<int64_t>(colors, field->size / 16);
    float stored[kEffectChannels * 4];
    std::memcpy(stored, block.fieldData(*field), size_t(entries) * 16);
    float* into = &target[0].x;  // the array as the field stores it
    // Each component is tested alone: a NaN green keeps the current green while red and blue load.
    // Channels beyond the stored entries keep their colours.
    for (int i = 0; i < entries * 4; ++i)
      if (std::isfinite(stored[i])) into[i] = stored[i];
  }
  readFinite("warpamp", warpAmount);
  readFinite("warpfreq", warpDetail);
  block.readBlockBool("propwarp", &proportionalWarp);
  // Overrides the value just read. render sends 1 / scale without consulting this flag.
  proportionalWarp = false;
  return found;
}

// Builds the panel, or nothing if the parent is no AutoWindow. With an empty channel mask no
// colour rows are made, while the settings controls appear disabled. The callbacks hold a plain
// pointer to the effect, which therefore has to outlive the controls.
void EffectCheckered::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  const bool enabled = p_channelMask != 0;
  EffectCheckered* self = this;
  const Function<void(Control*)> changed = panelChangedCallback(this);

  // 1. The projection drawer: UV, Tri-Planar and 3D.
  addEnabledProjectionDrawer(*this, *outer, 7, enabled);

  // 2. "Material Properties": colour A and B of each shown channel but Normal.
  SmartReference<AutoWindow> properties(new AutoWindow);
  SmartReference<Drawer> propertiesDrawer(new Drawer("Material Properties"));
  propertiesDrawer->setContent(SmartReference<AutoWindow>(properties.get()));
  outer->add(SmartReference<Control>(propertiesDrawer.get()));
  outer->add(nullptr);
  for (int c = 0; c < kEffectChannels; ++c) {
    if (!((p_channelMask >> c) & 1u) || c == 1) continue;
    const char* channel = c < kEffectChannels ? projectChannelName(c) : "None";
    SmartReference<AutoWindow> row(new AutoWindow);
    SmartReference<Drawer> drawer(new Drawer(channel));
    drawer->setContent(SmartReference<AutoWindow>(row.get()));
    for (int side = 0; side < 2; ++side) {
      SmartReference<ColorPicker> picker(new ColorPicker);
      // The picker is bound to the stored colour, so A and B stay in place here when invert is
      // switched; just the uniforms swap.
      bindStoredChannelColor(*picker, side == 0 ? &colorsA[c].x : &colorsB[c].x, c);
      ColorSampleSource source;
      source.channel = c;
      source.label = std::string(channel) + (side == 0 ? " A" : " B");
      picker->setSampleSource(source);
      picker->setTooltip(side == 0 ? "painteffect_checkered_color_A" : "painteffect_checkered_color_B", false);
      picker->changeCallback = changed;
      picker->setEnabled(enabled);
      row->add(SmartReference<Control>(picker.get()));
      SmartReference<Text> label(new Text(side == 0 ? "A" : "B"));
      row->add(SmartReference<Control>(label.get()));
      if (side == 0) row->addStretchSpace();
    }
    row->add(nullptr);
    properties->add(SmartReference<Control>(drawer.get()));
    properties->add(nullptr);
  }

  // 3. "Checkered Settings".
  SmartReference<AutoWindow> settings = createSettingsWindow(outer, p_channelMask);
  addExponentSlider(*settings, "Intensity", "painteffect_checkered_intensity", &intensity, 0.0f, 1.0f, 1.0f, changed);
  addInvertToggle(*settings, "painteffect_checkered_invert", invert,
                  Function<void(Button*)>([self, changed](Button* p_button) {
                    // Copies the button's state instead of flipping the member, so a repeated
                    // callback changes nothing.
                    self->invert = static_cast<ToggleButton*>(p_button)->isOn();
                    changed(p_button);
                  }));
  settings->add(nullptr);
  // A count typed past the slider's ends is held to them, as the layer draws and stores it.
  auto tilesChanged = Function<void(Control*)>([self, changed](Control* p_control) {
    // Held to the range before changed runs: a typed 5000 is already 1024 when the callback sees
    // it.
    self->tileCount = std::clamp(self->tileCount, kMinTiles, kMaxTiles);
    changed(p_control);
  });
  settings->addIntSliderField("Tile Count", "painteffect_checkered_tile_count", &tileCount, kMinTiles, kMaxTiles, 3.01f,
                              tilesChanged);
  settings->addSliderField("Warp Amount", "painteffect_checkered_warp_amount", &warpAmount, 0.0f, 1.0f, 0.0f, changed);
  settings->addSliderField("Warp Detail", "painteffect_checkered_warp_detail", &warpDetail, 0.0f, 1.0f, 0.0f, changed);
  SmartReference<Button> reset(new Button("Reset Defaults"));
  reset->setTooltip("painteffect_checkered_reset_defaults", false);
  // The button serves as the sender, which makes the reset call settingsChanged.
  reset->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->resetDefaults(p_button); });
  settings->add(SmartReference<Control>(reset.get()));
  settings->add(nullptr);
  // The list can hold null entries, hence the test before each call.
  for (const SmartReference<Control>& item : settings->items)
    if (item) item->setEnabled(enabled);
  propertiesDrawer->setEnabled(enabled);
  settings->setEnabled(enabled);
  settings->requestLayout();
  outer->requestLayout();
}

}  // namespace orvo
