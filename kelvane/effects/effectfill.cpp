#include "effects/effectfill.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/effect3d.h"
#include "gui/autowindow.h"
#include "image/srgb.h"
#include "layers/compositetrace.h"
#include "layers/formatstage.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layershaderlibrary.h"
#include "effects/effectpasslog.h"
#include "effects/effectmeshpass.h"
#include "effects/effectpassshader.h"
#include "layers/projectchannels.h"
#include "layers/projectmemoryreport.h"

namespace orvo {

namespace {

bool positional(int32_t p_mode) {
  return p_mode == PROJECTOR_TRIPLANAR || p_mode == PROJECTOR_3D || p_mode == PROJECTOR_PLANAR;
}

// Blended by "Normal" the Normal channel's result is a direction: unpacked, brought to unit
// length and packed again, as the layer pass does when it draws (flat when it has no length).
void directionOfNormalBlend(int p_channel, const LayerBlendStage& p_stage, float r_rgba[4]) {
  constexpr int kNormalChannel = 1;
  constexpr int32_t kNormalBlend = 1;
  if (p_channel != kNormalChannel || p_stage.blendMode != kNormalBlend) return;
  const float x = r_rgba[0] * 2.0f - 1.0f, y = r_rgba[1] * 2.0f - 1.0f, z = r_rgba[2] * 2.0f - 1.0f;
  const float length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0.0f) || !std::isfinite(length)) {
    r_rgba[0] = r_rgba[1] = 0.5f;
    r_rgba[2] = 1.0f;
    return;
  }
  r_rgba[0] = x / length * 0.5f + 0.5f;
  r_rgba[1] = y / length * 0.5f + 0.5f;
  r_rgba[2] = z / length * 0.5f + 0.5f;
}

}  // namespace

EffectFill::EffectFill() : m_shaders(kVertexShader, kFragmentShader), m_meshShaders(kVertexShader, kFragmentShader) {
  surface.projector.surfaceMode = PROJECTOR_TRIPLANAR;
  resetColors();
  // The defaults a stored surface gets when it is read, so that a new fill stores as a read one.
  surface.refreshDefaults(ALL_CHANNELS_MASK, false);
  registerParameter("projection", EffectParameterKind::Projector, typeid(Projector), &surface.projector);
  registerParameter("channel", EffectParameterKind::MaterialSurface, typeid(MaterialSurface), &surface);
}

EffectFill::~EffectFill() {
  m_shaders.clear();
  m_meshShaders.clear();
}

bool EffectFill::bindFillShader(const LayerRenderPass& p_pass, int p_channel, const FillSwitches& p_switches,
                                bool p_overMeshes) {
  cpr::Shader* shader = p_overMeshes ? effectMeshPassShader(m_meshShaders, p_pass) : effectPassShader(m_shaders, p_pass);
  if (!shader) return false;
  cpr::Render::setShader(shader);
  effectPassBegin(this, kFragmentShader, LayerShaderLibrary::Permutation(p_pass, 0),
                  std::vector<std::string>{p_overMeshes ? "EFFECT_MESH_AIMED" : "EFFECT_QUAD"});
  const FillUniforms u = surface.fillUniforms(p_channel, p_switches);
  TextureResource* texture = u.fillTexture;
  cpr::Render::setTexture("tFillTexture", texture ? &texture->texture() : nullptr);
  effectTextureNote("tFillTexture", texture ? "texture:" + std::to_string(texture->texture().getDesc().width) + "x" +
                                                  std::to_string(texture->texture().getDesc().height)
                                            : std::string("none"));
  effectUniformInt("uFillGrayScale", u.grayScale);
  effectUniformInt("uReplaceColor", u.replaceColor);
  effectUniformInt("uInvert", u.invert);
  effectUniformInt("uNormalChannel", u.normalChannel);
  effectUniformInt("uSurfaceUseRecolor", u.useRecolor);
  effectUniformVec3("uSurfaceHSVRecolor", u.hsvShift[0], u.hsvShift[1], u.hsvShift[2]);
  effectUniformVec3("uSurfaceRecolorGoalRGB", u.goal[0], u.goal[1], u.goal[2]);
  effectUniformFloat("uSurfaceContrast", u.contrast);
  effectUniformFloat("uSurfaceLeftHandedNormals", u.leftHanded);
  const bool triplanar = surface.projector.surfaceMode == PROJECTOR_TRIPLANAR;
  effectUniformInt("uFillTriplanar", triplanar ? 1 : 0);
  effectUniformVec2("uFillScale", surface.projector.UVScale[0], surface.projector.UVScale[1]);
  // A fade of 0 blends the planes evenly by the normal; 1 gives nearly hard edges.
  const float fade = std::isfinite(surface.projector.triplanarFade) ? surface.projector.triplanarFade : 0.5f;
  effectUniformFloat("uFillBlendSharpness", 1.0f + 15.0f * std::min(1.0f, std::max(0.0f, fade)));
  if (p_pass.blendStage.backingLoadStore)
    effectTextureNote("oLayerTarget", "backing");
  else if (p_pass.blendStage.hasBacking())
    effectTextureNote("tLayerBacking", "backing");
  if (p_pass.blendStage.hasMask()) effectTextureNote("tLayerMask", "mask");
  return true;
}

void EffectFill::resetColors() {
  for (int c = 0; c < kEffectChannels; ++c) {
    float rgba[4];
    defaultChannelValue(c, true, rgba);
    surface.setChannelColor(c, rgba[0], rgba[1], rgba[2]);
  }
}

void EffectFill::setChannelColor(int p_channel, const float p_rgb[3]) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return;
  // The surface's hash of the channel holds the colour: no revision is needed.
  surface.setChannelColor(p_channel, p_rgb[0], p_rgb[1], p_rgb[2]);
  surface.refreshChannelDefault(p_channel);
}

void EffectFill::setColor(int p_channel, float p_r, float p_g, float p_b) {
  const float rgb[3] = {p_r, p_g, p_b};
  setChannelColor(p_channel, rgb);
}

float EffectFill::maskValue() const {
  float rgba[4];
  surface.channels[0].getColor(rgba);
  return rgba[0];
}

bool EffectFill::isPlainColor(int p_channel) const {
  if (surface.material()) return false;
  if (p_channel < 0 || p_channel >= kEffectChannels) return true;
  return surface.solidMat || !surface.getActiveChannelTexture(p_channel);
}

void EffectFill::renderColor(int p_channel, const ChannelFormat& p_format, float r_rgba[4]) const {
  surface.channels[p_channel].getColor(r_rgba);
  r_rgba[3] = 1.0f;
  if (p_format.channelCount == 1 || p_format.channelCount == 2) r_rgba[1] = r_rgba[2] = 1.0f;
  // The colours are stored values; a format that holds linear values takes them decoded.
  if (isColorChannel(p_channel) && FormatStage::storesLinear(p_format)) srgbToLinear(r_rgba, r_rgba);
}

const char* EffectFill::zoneSuffix(bool p_sparse, bool p_triplanar) {
  if (p_sparse) return p_triplanar ? "(Triplanar, sparse)" : "(Sparse)";
  return p_triplanar ? "(Triplanar)" : "";
}

SmartReference<BufferPool::Buffer> EffectFill::render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                                      int p_channel, const LayerBlendStage& p_stage) {
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  float color[4];
  renderColor(p_channel, format, color);
  const bool plain = isPlainColor(p_channel);

  // A plain colour whose blend lets the source through needs no drawing: it is the result the
  // pass would draw.
  if (plain && p_stage.replacesBacking(true)) {
    directionOfNormalBlend(p_channel, p_stage, color);
    if (p_stage.blendMode == 4) {
      // Replace lays the colour down as it is and covers by the layer's opacity, as the drawn
      // pass does (a two-channel buffer holds its coverage second).
      const float cover = std::clamp(p_stage.opacity, 0.0f, 1.0f);
      color[3] = cover;
      if (format.channelCount == 2) color[1] = cover;
    }
    if (!p_input) return r_renderer.makeSolidBuffer(p_channel, color);
    r_renderer.fillBuffer(*p_input, color);
    if (p_input->hasGpuTexture()) cpr::Render::unbind(&p_input->colorOutput);
    return p_input;
  }

  // Solid-colour mode (1 x 1 buffers) is left off: the layer merge and rasterize read the
  // result as a full-size texture, and a 1 x 1 one leaves the rest of it empty.
  LayerRenderPass pass(p_channel, format);
  applyPassProjection(pass, surface.projector);
  pass.blendStage = p_stage;
  bindPassInputs(pass);
  if (owner) pass.coverage = owner->getSparseCoverage();
  // The stage reads the backing's texture; this reference keeps it through the draw.
  const SmartReference<BufferPool::Buffer> backing = p_input;
  SmartReference<BufferPool::Buffer> target = prepareTarget(r_renderer, p_input, p_channel, pass, color);
  if (!target && plain && !p_stage.hasBacking() && !p_stage.hasMask() && (!backing || !backing->hasGpuTexture())) {
    // No GPU target: the plain colour over the stage's constant backing, mixed here.
    const bool replace = p_stage.blendMode == 4;
    const float* below = replace ? color : p_stage.backingColor;
    const float w = replace ? 1.0f : p_stage.opacity * p_stage.maskValue;
    float mixed[4];
    for (int i = 0; i < 3; ++i) mixed[i] = below[i] + w * (color[i] - below[i]);
    mixed[3] = replace ? p_stage.opacity : below[3] + w * (1.0f - below[3]);
    directionOfNormalBlend(p_channel, p_stage, mixed);
    return LayerRenderer::makeSolidBuffer(format, mixed[0], mixed[1], mixed[2], mixed[3]);
  }
  if (!target) return Effect::render(r_renderer, backing, p_channel, p_stage);

  const bool triplanar = surface.projector.surfaceMode == PROJECTOR_TRIPLANAR;
  const bool sparse = r_renderer.isSparsePass(pass);
  beginProfileZone(zoneSuffix(sparse, triplanar));
  const bool tracing = r_renderer.traceImages;
  TraceImage before = tracing ? captureTraceImage(backing) : TraceImage();

  bool drawn = false;
  if (target->hasGpuTexture() && r_renderer.bindTarget(*target, LayerRenderer::targetMode(pass))) {
    FillSwitches switches;
    switches.applyAdjustments = true;
    const LayerProject* project = getProject();
    switches.metalWorkflow = !project || project->mapOptions.reflectionWorkflow == 0;
    if (surface.channelSource(p_channel) == CHANNEL_SOURCE_MATERIAL) {
      // A material's channel is drawn by the material's own fill variant.
      effectPassBegin(this, "material", LayerShaderLibrary::Permutation(pass, 0));
      cpr::Shader* shader = surface.render(pass, switches, nullptr);
      if (shader) {
        cpr::Render::setShader(shader);
        r_renderer.bindQuadUniforms();
        bindLayerSampler();
        r_renderer.renderPass(pass);
        drawn = true;
      }
      surface.endFill();
    } else {
      // Without linked meshes the fill stays on the target's quad: over the preview ball its
      // texture would be read at the ball's poles through whatever mip chain the texture has.
      const bool meshes = effectDrawsOverMeshes(project, pass) && !project->linkedMeshes.meshes.empty();
      if (bindFillShader(pass, p_channel, switches, meshes)) {
        if (meshes)
          drawEffectPassOverMeshes(r_renderer, pass, project);
        else
          r_renderer.renderPass(pass);
        drawn = true;
      }
    }
    cpr::Render::setShader(nullptr);
  } else if (!target->hasGpuTexture() && plain && !p_stage.hasBacking() && !p_stage.hasMask()) {
    // No GPU target: the plain colour over the stage's constant backing, mixed here.
    const bool replace = p_stage.blendMode == 4;
    const float* below = replace ? color : p_stage.backingColor;
    const float w = replace ? 1.0f : p_stage.opacity * p_stage.maskValue;
    float mixed[4];
    for (int i = 0; i < 3; ++i) mixed[i] = below[i] + w * (color[i] - below[i]);
    mixed[3] = replace ? p_stage.opacity : below[3] + w * (1.0f - below[3]);
    directionOfNormalBlend(p_channel, p_stage, mixed);
    r_renderer.fillBuffer(*target, mixed);
    drawn = true;
  }
  if (!drawn) {
    if (target != backing) r_renderer.recycleBuffer(target);
    endProfileZone();
    return Effect::render(r_renderer, backing, p_channel, p_stage);
  }
  if (tracing)
    r_renderer.trace.recordStep(owner, pass.compute ? "Fill Effect (Compute)" : "Fill Effect", before, TraceImage(),
                                captureTraceImage(target), pass);
  if (target != backing && backing) {
    SmartReference<BufferPool::Buffer> spent = backing;
    r_renderer.recycleBuffer(spent);
  }
  endProfileZone();
  return target;
}

uint32_t EffectFill::refreshMaterial(const MaterialResource* p_material, bool p_reload) {
  if (!p_material || p_material != surface.material() || !p_reload) return 0;
  surface.setMaterial(nullptr, true);
  const uint32_t mask = surface.refreshMaterialChannels();
  for (int c = 0; c < kEffectChannels; ++c)
    if ((mask >> c) & 1u) bumpRevision(c);
  return mask;
}

bool EffectFill::usesPositionalData() const { return positional(surface.projector.surfaceMode); }

void EffectFill::collectTools(std::vector<EffectToolRequest>& r_tools) {
  const int32_t mode = surface.projector.surfaceMode;
  collectToolsFor(r_tools, mode == PROJECTOR_TRIPLANAR || mode == PROJECTOR_PLANAR ? &surface.projector : nullptr,
                  false);
}

uint64_t EffectFill::settingsHash(int p_channel) const {
  // The base hash without the positional part: the input map is appended below for Tri-Planar
  // projection only.
  uint64_t hash = Effect::settingsHash(p_channel);
  hash = layerHashMix(hash, surface.hash(p_channel));
  const LayerProject* project = getProject();
  if (project && surface.projector.surfaceMode == PROJECTOR_TRIPLANAR) hash = layerHashMix(hash, inputMapHash(*project, 2));
  return hash;
}

bool EffectFill::serialize(Serializer& r_serializer) const {
  bool ok = Effect::serialize(r_serializer);
  {
    Serializer::WriteBlock block("EfFill", r_serializer);
    ok = block.finish() && ok;
  }
  surface.write(r_serializer);
  return ok;
}

bool EffectFill::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  r_serializer.rewindOnMiss = true;
  { Serializer::ReadBlock block("EfFill", r_serializer); }
  r_serializer.rewindOnMiss = rewind;
  surface.read(r_serializer, false);
  return found;
}

void EffectFill::collectTextures(std::vector<SmartReference<Resource>>& r_list) const {
  std::vector<SmartReference<TextureResource>> textures;
  const_cast<MaterialSurface&>(surface).collectTextures(textures);
  for (const SmartReference<TextureResource>& texture : textures) r_list.push_back(SmartReference<Resource>(texture.get()));
}

void EffectFill::collectMaterials(std::vector<SmartReference<Resource>>& r_list) const {
  if (surface.material()) r_list.push_back(SmartReference<Resource>(surface.material()));
}

void EffectFill::reportMemory(ProjectMemoryReport& r_report) const {
  TextureMemoryCounter counter;
  counter.user = &r_report;
  counter.add = [](void* p_user, const cpr::Texture* p_texture, int p_category) {
    static_cast<ProjectMemoryReport*>(p_user)->addTexture(p_texture, p_category);
  };
  const_cast<MaterialSurface&>(surface).reportMemory(counter);
}

void EffectFill::placeGUI(Window* p_parent, void*, uint32_t) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  EffectFill* self = this;
  auto changed = [self]() {
    self->settingsChanged();
  };
  // 1. Projection edits (the projector tools included) recomposite the project.
  surface.projector.onChange = Function<void()>(changed);
  // 2.-3. The channels shown and the channels the layer writes.
  const LayerProject* project = getProject();
  const uint32_t shown = isMaskEffect() ? 1u : (project ? project->channelMask : 0x00FFFFFFu);
  editedChannelMask = owner ? owner->channelMask : channelBits;
  // 4. The surface's editor; a change of the edited mask goes back to the layer.
  Layer* layer = owner;
  MaterialSurface::placeEditor(&surface, *outer, &editedChannelMask, shown, false, Function<void()>([self, layer, changed]() {
                                 if (layer) layer->channelMask = self->editedChannelMask;
                                 changed();
                               }));
  outer->requestLayout();
}

}  // namespace orvo
