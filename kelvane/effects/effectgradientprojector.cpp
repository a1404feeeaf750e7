/*
 * Draws a colour and an alpha gradient across the surface, shaped by a selectable mode and placed
 * by the effect's projector. render() describes the draw in a LayerRenderPass, picks a shader for
 * it, sets uniforms and gradient textures and runs the pass, or falls back to the base render when
 * it cannot draw. Edits in the panel change the members and end in settingsChanged(). The same
 * members feed the settings hash and the stored block, so a new setting has to be added in all of
 * these places.
 */
#include "effects/effectgradientprojector.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/effectpassshader.h"
#include "effects/effectmeshpass.h"
#include "effects/effectpasslog.h"
#include "effects/gradientmap.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/togglebutton.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/projectchannels.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// One entry of the mode table: the value that goes to the shader and the file, with the tooltip
// key and icon of its button.
struct ModeButton {
  int32_t mode;
  const char* tooltip;
  const char* image;
};
// In the order the panel shows them.
const ModeButton kModeButtons[EffectGradientProjector::kModeCount] = {
    {EffectGradientProjector::Linear, "gradientprojector_linear", "data/gui/control/gradientlinear.tga"},
    {EffectGradientProjector::Reflected, "gradientprojector_reflected", "data/gui/control/gradientreflected.tga"},
    {EffectGradientProjector::Radial, "gradientprojector_radial", "data/gui/control/gradientradial.tga"},
    {EffectGradientProjector::Diamond, "gradientprojector_diamond", "data/gui/control/gradientdiamond.tga"},
    {EffectGradientProjector::Knurled, "gradientprojector_knurled", "data/gui/control/gradientknurled.tga"},
};

SmartReference<TextureResource> controlImage(const char* p_path) {
  return getTextureResource(p_path, cpr::TextureDesc(), 0, false);
}

// Gives the alpha gradients a key of their own, so they do not collide with the colour gradients
// stored under the effect's key. Multiplying by an odd number and flipping a bit are both
// reversible in 64 bits, so different keys stay different: 2 becomes 0x20000000366 and then
// 0x20000000367. Storing and restoring must both use it.
uint64_t alphaStasisKey(uint64_t p_key) { return (p_key * 0x100000001b3ull) ^ 1u; }

}  // namespace

EffectGradientProjector::EffectGradientProjector()
    : gradients(this, "EffectGradientProjector"), m_shaders(kVertexShader, kFragmentShader), m_meshShaders(kVertexShader, kFragmentShader) {
  projector.surfaceMode = PROJECTOR_PLANAR;
  projector.clampPlanar = false;
  // Channel 1 starts switched off; the other bits stay as the base set them.
  channelBits &= ~2u;
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &intensity);
  registerParameter("scale", EffectParameterKind::Float, typeid(float), &scale);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &invert);
}

EffectGradientProjector::~EffectGradientProjector() { m_shaders.clear();
  m_meshShaders.clear(); }

SmartReference<BufferPool::Buffer> EffectGradientProjector::render(LayerRenderer& r_renderer,
                                                                   SmartReference<BufferPool::Buffer> p_input,
                                                                   int p_channel, const LayerBlendStage& p_stage) {
  // The base render answers for channels this effect does not paint. The range test has to come
  // first, because the channel indexes the gradient arrays further down.
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  // Opened after the early return, so each exit below has to close it.
  beginProfileZone("");
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  LayerRenderPass pass(p_channel, format);
  pass.blendStage = p_stage;
  applyPassProjection(pass, projector);
  bindPassInputs(pass);
  if (owner) pass.coverage = owner->getSparseCoverage();
  float clear[4];
  channelClearColor(p_channel, clear);
  // The stage reads the backing's texture; this reference keeps it through the draw.
  const SmartReference<BufferPool::Buffer> backing = p_input;
  // The target may be the backing itself when the pass draws in place, which is why the steps
  // below compare the two before recycling anything.
  SmartReference<BufferPool::Buffer> target = prepareTarget(r_renderer, p_input, p_channel, pass, clear);
  // The choice between quad and mesh drawing is made once and handed to the shader lookup, the log
  // and the draw, which have to match.
  const bool meshes = effectDrawsOverMeshes(getProject(), pass);
  cpr::Shader* shader =
      target && target->hasGpuTexture() ? effectStageShader(m_shaders, m_meshShaders, pass, meshes) : nullptr;
  // Reached with no target, no GPU texture, no shader or a failed bind. A separate target goes
  // back to the pool, but the backing does not, because the base render still needs it.
  if (!shader || !r_renderer.bindTarget(*target, LayerRenderer::targetMode(pass))) {
    if (target && target != backing) r_renderer.recycleBuffer(target);
    endProfileZone();
    return Effect::render(r_renderer, backing, p_channel, p_stage);
  }
  cpr::Render::setShader(shader);
  effectPassBegin(this, kFragmentShader, LayerShaderLibrary::Permutation(pass, 0), {effectStageDefine(meshes)});
  effectUniformInt("uInvertEffect", invert ? 1 : 0);
  effectUniformFloat("uContrast", intensity);
  effectUniformFloat("uScale", scale);
  effectUniformFloat("uVTiling", projector.UVScale[1]);
  effectUniformInt("uPlanar", projector.surfaceMode == PROJECTOR_PLANAR ? 1 : 0);
  effectUniformInt("uGradientMode", gradientMode);
  const bool srgb = isColorChannel(p_channel);
  TextureResource* color = ChannelGradientEditor::lookupTexture(gradients.colorGradients[p_channel], srgb);
  TextureResource* alpha = ChannelGradientEditor::lookupTexture(gradients.alphaGradients[p_channel], srgb);
  cpr::Render::setTexture("tTextureColorGradient", color ? &color->texture() : nullptr);
  cpr::Render::setTexture("tTextureAlphaGradient", alpha ? &alpha->texture() : nullptr);
  const std::string source = "gradient:" + std::to_string(p_channel) + (srgb ? ":srgb" : ":plain");
  effectTextureNote("tTextureColorGradient", source);
  effectTextureNote("tTextureAlphaGradient", source);
  // With load and store the shader reads the backing through its own target; otherwise the backing
  // is a texture in its own slot. The note names the slot accordingly.
  if (pass.blendStage.backingLoadStore)
    effectTextureNote("oLayerTarget", "backing");
  else if (pass.blendStage.hasBacking())
    effectTextureNote("tLayerBacking", "backing");
  if (pass.blendStage.hasMask()) effectTextureNote("tLayerMask", "mask");
  runEffectPass(r_renderer, pass, getProject(), meshes);
  cpr::Render::setShader(nullptr);
  // The result is in the target, so a separate backing is spent and goes back to the pool. After
  // drawing in place the two are the same buffer, and recycling it would give away the result. The
  // copy is needed because backing is const.
  if (target != backing && backing) {
    SmartReference<BufferPool::Buffer> spent = backing;
    r_renderer.recycleBuffer(spent);
  }
  endProfileZone();
  return target;
}

// For UV projection no projector is handed on, so only the planar placement can be edited with
// tools.
void EffectGradientProjector::collectTools(std::vector<EffectToolRequest>& r_tools) {
  collectToolsFor(r_tools, projector.surfaceMode == PROJECTOR_UV ? nullptr : &projector, false);
}

// A setting that changes the image has to be added here, or an edit to it would leave the hash
// unchanged. Floats are hashed by their bytes, so 0 and -0 count as different.
uint64_t EffectGradientProjector::settingsHash(int p_channel) const {
  uint64_t hash = Effect3D::settingsHash(p_channel);
  hash = layerHashByte(hash, invert ? 1 : 0);
  hash = layerHashBytes(hash, &intensity, 4);
  hash = layerHashBytes(hash, &scale, 4);
  hash = layerHashBytes(hash, &gradientMode, 4);
  return gradients.hash(p_channel, hash);
}

bool EffectGradientProjector::serialize(Serializer& r_serializer) const {
  bool ok = Effect3D::serialize(r_serializer);
  {
    Serializer::WriteBlock block("EfGRPJ", r_serializer);
    block.addBool("briteinv", invert);
    block.addFloat("contrast", intensity);
    block.addFloat("scale", scale);
    block.addI32("mode", gradientMode);
    block.addI32("chanmax", kEffectChannels);
    block.addU32("selchan", channelBits);
    // finish() is called before ok is looked at, so the block is closed even after the base
    // failed.
    ok = block.finish() && ok;
  }
  return gradients.writeGradients(r_serializer, channelBits) && ok;
}

bool EffectGradientProjector::deserialize(Serializer& r_serializer) {
  const bool found = Effect3D::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Covers the block and the gradients alike: if either is missing, the stream stays where it was
  // for the next reader.
  r_serializer.rewindOnMiss = true;
  int32_t chanmax = 0;
  uint32_t selchan = 0xFFFFFF;
  bool present = false;
  {
    Serializer::ReadBlock block("EfGRPJ", r_serializer);
    present = block.found();
    if (present) {
      block.readBlockBool("briteinv", &invert);
      // A stored number that is no finite number keeps the current value, as a missing field does.
      for (const auto& [name, value] : {std::pair<const char*, float*>{"contrast", &intensity}, {"scale", &scale}}) {
        // Reading straight into the member would lose the old value before isfinite() could reject
        // the new one, so a copy takes the read.
        float stored = *value;
        if (block.readBlockFloat(name, &stored) && std::isfinite(stored)) *value = stored;
      }
      block.readBlockI32("mode", &gradientMode);
      // A mode no button offers reads as linear.
      if (gradientMode < 0 || gradientMode >= kModeCount) gradientMode = Linear;
      block.readBlockI32("chanmax", &chanmax);
      block.readBlockU32("selchan", &selchan);
    }
  }
  if (present) gradients.readGradients(r_serializer, chanmax, selchan);
  r_serializer.rewindOnMiss = rewind;
  return found;
}

// Colour gradients go under the effect's key and alpha ones under the derived key;
// restoreFromStasis() reads them back by the same pair.
void EffectGradientProjector::storeToStasis() {
  const LayerProject* project = getProject();
  const uint64_t key = stasisKey();
  storeGradientsToStasis(project, gradients.colorGradients, key);
  storeGradientsToStasis(project, gradients.alphaGradients, alphaStasisKey(key));
}

void EffectGradientProjector::restoreFromStasis() {
  const LayerProject* project = getProject();
  const uint64_t key = stasisKey();
  restoreGradientsFromStasis(project, gradients.colorGradients, key);
  restoreGradientsFromStasis(project, gradients.alphaGradients, alphaStasisKey(key));
}

// An out-of-range mode is ignored. Setting every button, not just the clicked one, makes them act
// as a radio group: choosing Radial switches the others off.
void EffectGradientProjector::selectMode(int32_t p_mode) {
  if (p_mode < 0 || p_mode >= kModeCount) return;
  gradientMode = p_mode;
  for (int m = 0; m < kModeCount; ++m)
    if (auto* button = dynamic_cast<ToggleButton*>(modeButtons[m])) button->setOn(m == p_mode);
  settingsChanged();
}

void EffectGradientProjector::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  const bool enabled = p_channelMask != 0;
  EffectGradientProjector* self = this;
  auto changed = Function<void(Control*)>([self](Control*) {
    self->settingsChanged();
  });
  // Forgets the buttons of an earlier panel before new ones are made, as selectMode() goes through
  // this array.
  std::memset(modeButtons, 0, sizeof(modeButtons));

  // 1. The projection drawer: UV and Planar.
  const size_t before = outer->items.size();
  addProjectionDrawer(outer, PROJECTOR_UV | PROJECTOR_PLANAR);
  // Marks the end of the drawer's items in the outer window, so that the last step can enable or
  // disable just those.
  const size_t afterProjection = outer->items.size();
  // 2.-3. The channel controls are rebuilt; the settings drawer comes first.
  gradients.clearControls();
  SmartReference<AutoWindow> settings = createSettingsWindow(outer, p_channelMask);
  // 4. One gradient editor per channel of the mask.
  for (int c = 0; c < kEffectChannels; ++c)
    if ((p_channelMask >> c) & 1u) gradients.addChannelGradientEditor(outer, c);

  // 5. The settings rows.
  SmartReference<Slider> slider(new Slider("Intensity"));
  slider->bindFloat(&intensity);
  slider->setRange(0.0f, 16.0f);
  slider->setExponent(4.0f);
  slider->onChange = changed;
  slider->setTooltip("painteffect_gradientprojector_intensity", false);
  settings->add(SmartReference<Control>(slider.get()));
  SmartReference<TextBox> box(new TextBox);
  // Bound to the same float as the slider, without a range of its own.
  box->bindFloat(&intensity);
  box->onChange = changed;
  box->setTooltip("painteffect_gradientprojector_intensity", false);
  settings->add(SmartReference<Control>(box.get()));
  SmartReference<ToggleButton> toggle(new ToggleButton);
  toggle->setCompact(true);
  toggle->setIcons(controlImage("data/gui/control/invert_on.tga"), controlImage("data/gui/control/invert_off.tga"));
  toggle->setOn(invert);
  toggle->bindBool(&invert);
  toggle->setTooltip("painteffect_gradientprojector_invert", false);
  // The button has flipped its state and image when this runs.
  toggle->clickCallback = Function<void(Button*)>([self, changed](Button* p_button) {
    self->invert = static_cast<ToggleButton*>(p_button)->isOn();
    changed(p_button);
  });
  settings->add(SmartReference<Control>(toggle.get()));
  settings->add(nullptr);
  SmartReference<Slider> scaleSlider(new Slider("Scale"));
  scaleSlider->bindFloat(&scale);
  scaleSlider->setRange(0.0f, 64.0f);
  scaleSlider->setExponent(4.0f);
  scaleSlider->onChange = changed;
  scaleSlider->setTooltip("painteffect_gradientprojector_scale", false);
  settings->add(SmartReference<Control>(scaleSlider.get()));
  SmartReference<TextBox> scaleBox(new TextBox);
  scaleBox->bindFloat(&scale);
  scaleBox->onChange = changed;
  scaleBox->setTooltip("painteffect_gradientprojector_scale", false);
  settings->add(SmartReference<Control>(scaleBox.get()));
  settings->add(nullptr);
  for (const ModeButton& entry : kModeButtons) {
    SmartReference<ToggleButton> button(new ToggleButton);
    const SmartReference<TextureResource> image = controlImage(entry.image);
    button->setIcons(image, image);
    button->setCompact(true);
    button->setTooltip(entry.tooltip, false);
    button->setOn(entry.mode == gradientMode);
    const int32_t mode = entry.mode;
    button->clickCallback = Function<void(Button*)>([self, mode](Button*) { self->selectMode(mode); });
    // Indexed by mode and not by place in the table, so the panel order can change without
    // breaking selectMode().
    modeButtons[mode] = button.get();
    settings->add(SmartReference<Control>(button.get()));
  }
  settings->add(nullptr);

  // 6. Layout; nothing is editable without channels.
  for (const SmartReference<Control>& item : settings->items)
    if (item) item->setEnabled(enabled);
  settings->setEnabled(enabled);
  // The gradient editors are left out because an empty mask creates none. The second bound keeps
  // the index valid should the window hold fewer items by now.
  for (size_t i = before; i < afterProjection && i < outer->items.size(); ++i)
    if (outer->items[i]) outer->items[i]->setEnabled(enabled);
  settings->requestLayout();
  outer->requestLayout();
}

}  // namespace orvo
