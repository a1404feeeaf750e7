/*
 * Renders a dirt mask for one channel by combining a grunge texture with the project's occlusion,
 * curvature and normal maps, then maps the result through that channel's gradient. render() works
 * in two passes: the first writes the raw dirt to a buffer of its own, and the second sharpens or
 * softens that buffer and blends it into the layer's target. The fields edited by the panel, the
 * parameter list and the serializer are read directly as shader uniforms, and settingsHash() folds
 * them into the value that identifies a result. Saving and loading depend on one block order, so
 * serialize() and deserialize() have to change together.
 */
#include "effects/effectdirtgenerator.h"

#include <cmath>
#include <cstdio>

#include "core/log.h"
#include "core/matrix.h"
#include "core/serializer.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "effects/effectmeshpass.h"
#include "effects/effectpasslog.h"
#include "effects/effectpassshader.h"
#include "effects/materialproperties.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/text.h"
#include "gui/texturebox.h"
#include "layers/compositetrace.h"
#include "layers/inputmap.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/projectmemoryreport.h"
#include "resource/resource.h"

namespace orvo {

namespace {

// Null stands for "no usable map": disabled, without a resource, or with an invalid texture. The
// pointer refers into the map's resource, so the InputMap has to outlive it; render() keeps its
// array of maps until it returns for this reason.
const cpr::Texture* dirtMapTexture(const InputMap& p_map) {
  return p_map.enabled && p_map.texture && p_map.texture->texture().valid() ? &p_map.texture->texture() : nullptr;
}

// Whether a map samples through an sRGB view (the shader re-encodes it to the stored values).
bool dirtMapSrgb(const InputMap& p_map) {
  // Either sign is enough, the texture's own description or the flag on the resource. A map that
  // dirtMapTexture() rejects counts as not sRGB.
  const cpr::Texture* texture = dirtMapTexture(p_map);
  return texture && (texture->getDesc().sRGB || (p_map.texture->flags() & TEXTURE_FLAG_SRGB));
}

}  // namespace

EffectDirtGenerator::EffectDirtGenerator()
    : processor(INPUT_GENERIC, ""),
      m_dirtShaders(kVertexShader, kDirtShader),
      m_dirtMeshShaders(kVertexShader, kDirtShader),
      m_postShaders(kVertexShader, kPostShader) {
  // Bit 1 is cleared before the gradients are set up, because initChannelGradients(),
  // resetChannelGradients() and writeChannelGradients() are handed the same mask.
  channelBits &= ~2u;
  initChannelGradients(gradients, channelBits);
  // False skips the preview refresh and the change notice while the object is still being built.
  // The assignments that follow include settings resetDefaults() does not touch, such as
  // triPlanarGrunge, grungeEnabled and the processor's intensity and contrast, so a later reset
  // leaves those as the user set them.
  resetDefaults(false);
  grungeListIndex = 2;
  triPlanarGrunge = true;
  grungeEnabled = true;
  projector.surfaceMode = PROJECTOR_TRIPLANAR;
  processor.intensity = 1.0f;
  processor.invert = false;
  processor.contrast = 1.0f;
  processor.contrastCenter = 0.5f;
  // Parameters are registered by the address of the member, so this object must stay at one place
  // in memory for as long as the list is used.
  registerParameter("brightness", EffectParameterKind::Float, typeid(float), &brightness);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &invert);
  // This one points into the processor rather than at a field of the effect, so a write through
  // the pointer bypasses holdSharpness(); parameterChanged() applies the range afterwards.
  registerParameter("sharpness", EffectParameterKind::Float, typeid(float), &processor.sharpen);
  registerParameter("contrast", EffectParameterKind::Float, typeid(float), &contrast);
  registerParameter("grunge contrast", EffectParameterKind::Float, typeid(float), &grungeContrast);
  registerParameter("grunge intensity", EffectParameterKind::Float, typeid(float), &grungeIntensity);
  registerParameter("grunge scale", EffectParameterKind::Float, typeid(float), &grungeScale);
  registerParameter("grunge rotation", EffectParameterKind::Float, typeid(float), &grungeRotation);
  registerParameter("direction contrast", EffectParameterKind::Float, typeid(float), &directionContrast);
  registerParameter("direction intensity", EffectParameterKind::Float, typeid(float), &directionIntensity);
  registerParameter("crevice thickness", EffectParameterKind::Float, typeid(float), &creviceThickness);
  registerParameter("crevice contrast", EffectParameterKind::Float, typeid(float), &creviceContrast);
  registerParameter("crevice intensity", EffectParameterKind::Float, typeid(float), &creviceIntensity);
  registerParameter("occlusion contrast", EffectParameterKind::Float, typeid(float), &occlusionContrast);
  registerParameter("occlusion intensity", EffectParameterKind::Float, typeid(float), &occlusionIntensity);
}

EffectDirtGenerator::~EffectDirtGenerator() {
  m_postShaders.clear();
  m_dirtShaders.clear();
  m_dirtMeshShaders.clear();
}

// Restores the sliders, modes and gradients, but keeps the grunge texture, its enable flag, the
// tri-planar choice and the projector's mode. With p_notify the gradient previews are refreshed
// and the change is announced.
void EffectDirtGenerator::resetDefaults(bool p_notify) {
  invert = false;
  brightness = 1.0f;
  contrast = 1.0f;
  // The list position and the mode on the next line describe the same choice and are set by hand
  // here, so the pair has to agree with kGrungeModes: entry 2 must hold mode 5.
  grungeListIndex = 2;
  grungeMode = 5;
  grungeInvert = false;
  grungeIntensity = 1.0f;
  grungeContrast = 1.0f;
  grungeScale = 1.0f;
  grungeRotation = 0.0f;
  directionMode = 2;
  directionInvert = true;
  directionIntensity = 0.5f;
  directionContrast = 1.0f;
  creviceMode = 2;
  creviceInvert = false;
  creviceIntensity = 0.5f;
  creviceThickness = 0.75f;
  creviceContrast = 1.3f;
  occlusionInvert = true;
  occlusionIntensity = 1.0f;
  occlusionContrast = 1.0f;
  processor.sharpen = 0.0f;
  resetChannelGradients(gradients, p_notify, channelBits);
  projector.resetKeepingMode();
  if (p_notify) {
    refreshChannelGradientPreviews(nullptr, gradients);
    settingsChanged();
  }
}

// Turns a stored mode into its position in the list. A mode that is not in the table gives -1,
// which callers must check before using it as an index.
int32_t EffectDirtGenerator::grungeIndexOf(int32_t p_mode) {
  for (int32_t i = 0; i < 6; ++i)
    if (kGrungeModes[i] == p_mode) return i;
  return -1;
}

void EffectDirtGenerator::holdSharpness() {
  // The slider's range: the blur or sharpen margin stays within 0-8 texels per 1024.
  processor.sharpen = processor.sharpen < -1.0f ? -1.0f : processor.sharpen > 1.0f ? 1.0f : processor.sharpen;
}

void EffectDirtGenerator::parameterChanged(const std::string& p_name) {
  if (p_name == "sharpness") holdSharpness();
}

// Gives the extra texels pass A draws around sparse regions, so that the second pass finds dirt
// when it reads beside an edge. The larger side counts and the result is truncated. For 2048 x
// 1024, a sharpness of -0.5 gives 2048 * 0.5 / 256 = 4 texels, while +0.5 gives 2048 * 0.5 * 9 /
// 4096 = 2.25, so 2. Zero sharpness needs no margin.
int32_t EffectDirtGenerator::sparsePaddingFor(int32_t p_width, int32_t p_height) const {
  const float sharp = processor.sharpen;
  const float k = sharp < 0.0f ? 1.0f / 256.0f : 9.0f / 4096.0f;
  const float side = float(p_width > p_height ? p_width : p_height);
  return int32_t(side * std::fabs(sharp) * k);
}

// Builds the grunge's texture transform so that it turns about the middle of the tile instead of
// its corner. The point (0.5, 0.5) lands on (S/2, S/2) at any angle. With scale 2 and no rotation
// the offset is 1 - 0.5 * 2 = 0 on both axes, which leaves a plain multiplication by 2.
void EffectDirtGenerator::grungeMatrix(float r_rows[16]) const {
  const float s = grungeScale;
  // Rows (S, 0, 0, 0), (0, S, 0, 0), (0, 0, 1, 0), (S/2, S/2, 0, 1) of the row-vector form are
  // the columns of the column-major matrix.
  matrix m = {{s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, s * 0.5f, s * 0.5f, 0, 1}};
  // Rz M in the row-vector form is M^T Rz^T = M^T R(-angle) here; the rotation applies first.
  matrix rz = matrix::identity();
  rotateMatrixAboutAxis(rz, grungeRotation, 2);
  matrix rotated = multiplyMatrix(m, rz);
  // Row 3 of the row-vector form becomes row 3 - 0.5 row 0 - 0.5 row 1.
  for (int i = 0; i < 4; ++i) {
    const float row0 = rotated.m[i], row1 = rotated.m[4 + i];
    // This subtracts the rotated and scaled image of (0.5, 0.5) from the offset, so it has to come
    // after the multiplication. Elements 12 to 15 are the translation column, and the 1 in element
    // 15 survives because the first two columns end in 0.
    rotated.m[12 + i] -= 0.5f * row0 + 0.5f * row1;
  }
  for (int i = 0; i < 16; ++i) r_rows[i] = rotated.m[i];
}

SmartReference<TextureResource> EffectDirtGenerator::grungeTexture() const {
  return grungeSurface.getChannelTexture(kGrungeChannel);
}

// Returns the buffer that now holds the channel. A channel that is out of range or disabled, a
// missing target and a missing dirt shader all fall back to Effect::render() with the input.
SmartReference<BufferPool::Buffer> EffectDirtGenerator::render(LayerRenderer& r_renderer,
                                                               SmartReference<BufferPool::Buffer> p_input,
                                                               int p_channel, const LayerBlendStage& p_stage) {
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  // Pass A: the dirt, projected for the grunge.
  LayerRenderPass passA(p_channel, format);
  passA.blendStage = p_stage;
  passA.compute = LayerRenderSwitches::get(6) && supportsCompute();
  Projector projection;
  // Works on a copy because the surface mode is overridden for this draw; the effect's own
  // projector keeps the mode that is saved and shown.
  projection.copyFrom(projector);
  projection.surfaceMode = triPlanarGrunge ? PROJECTOR_TRIPLANAR : PROJECTOR_UV;
  applyPassProjection(passA, projection);
  LayerProject* project = getProject();
  InputMap maps[4];
  if (project)
    for (int slot = 0; slot < 4; ++slot) maps[slot] = project->getInputMap(slot, true);
  // Holding this reference for the whole call keeps the grunge texture alive while both passes are
  // recorded.
  const SmartReference<TextureResource> grunge = grungeTexture();
  const bool grungeOn = grunge && grunge->texture().valid() && grungeEnabled;
  bindPassInputs(passA);
  bool has[4] = {false, false, false, false};
  // The slot numbers are fixed by the uniforms set below: 0 is occlusion, 1 curvature, 2 the
  // tangent-space normals and 3 the object-space normals. has[] records which of them were really
  // bound, so the shader's enable switches follow the binding and not just the project's settings.
  for (int slot = 0; slot < 4; ++slot) {
    const cpr::Texture* texture = dirtMapTexture(maps[slot]);
    if (!texture) continue;
    LayerInputMap bound;
    bound.enabled = true;
    bound.texture = texture;
    bound.pixelFormat = uint8_t(texture->getDesc().format);
    bound.flipX = maps[slot].flipX;
    bound.flipY = maps[slot].flipY;
    bound.flipZ = maps[slot].flipZ;
    // The project-wide handedness applies to the tangent-space map alone; for the other slots the
    // map's own flag decides. Reading project here relies on a map with a texture having come from
    // a project.
    bound.leftHanded = maps[slot].leftHanded || (slot == INPUT_NORMAL && project->mapOptions.tangentHandedness == 1);
    has[slot] = passA.inputMapStage.setInputMap(uint32_t(slot), bound);
  }
  // The zone is open from here on, so every later return has to close it first, as both early ones
  // below do.
  beginProfileZone("");
  if (owner) passA.coverage = owner->getSparseCoverage();
  float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const SmartReference<BufferPool::Buffer> input = p_input;
  // The coverage has to be set on the pass before this call. The target may be the input itself or
  // a separate buffer, and the clean-up at the end depends on which one it was.
  SmartReference<BufferPool::Buffer> target = prepareTarget(r_renderer, input, p_channel, passA, clear);
  if (!target) {
    endProfileZone();
    return Effect::render(r_renderer, input, p_channel, p_stage);
  }
  // Pass B must run the same way as pass A, so the choice is remembered here. The load-store flag
  // is saved as well, since pass A turns it off for its private buffer while pass B needs the
  // stage's own value for the real target.
  const bool compute = passA.compute, inPlace = passA.rasterInPlace;
  const bool backingLoadStore = passA.blendStage.backingLoadStore;
  passA.blendStage.backingLoadStore = false;
  // Pass A writes the raw dirt into its own buffer: no blending, no opacity or mask, so that
  // pass B alone blends it into the target (a layer at half opacity showed a quarter).
  passA.blendStage.blendMode = 4;
  passA.blendStage.opacity = 1.0f;
  // The margin depends on the target's size, so it cannot be worked out before prepareTarget() has
  // succeeded.
  passA.sparsePadding = sparsePaddingFor(target->description.width, target->description.height);
  // The dirt pass samples the surface's positions and normals: over linked meshes it draws them.
  const bool overMeshes = effectDrawsOverMeshes(project, passA);
  cpr::Shader* dirt =
      target->hasGpuTexture() ? effectStageShader(m_dirtShaders, m_dirtMeshShaders, passA, overMeshes) : nullptr;
  if (!dirt) {
    // A separate target goes back to the pool before falling back, or it would be lost. When
    // target and input are the same buffer it must stay, because the fallback still renders from
    // it.
    if (target != input) r_renderer.recycleBuffer(target);
    endProfileZone();
    return Effect::render(r_renderer, input, p_channel, p_stage);
  }
  SmartReference<BufferPool::Buffer> first = r_renderer.acquireBuffer(format);
  const float nothing[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Pooled buffers can hold old contents. Clearing to zero means that texels pass A does not
  // cover, or a pass that could not be bound, reach pass B as empty instead of as leftovers.
  r_renderer.fillBuffer(*first, nothing);
  // Compute takes precedence over in-place raster. Raster in place uses a separate mode when the
  // projector is positional, and 0 is the ordinary raster case.
  const int modeA = compute ? 1 : inPlace ? (passA.projector.positional() ? 3 : 2) : 0;
  if (first->hasGpuTexture() && r_renderer.bindTarget(*first, modeA)) {
    cpr::Render::setShader(dirt);
    // Starts the log entry for this pass, so it has to come before the uniforms and notes that are
    // added to that entry.
    effectPassBegin(this, kDirtShader, LayerShaderLibrary::Permutation(passA, 0), {effectStageDefine(overMeshes)});
    effectPassMargin(passA.sparsePadding);
    effectUniformInt("uInvertEffect", invert ? 1 : 0);
    effectUniformFloat("uBrightness", brightness);
    effectUniformFloat("uContrast", contrast);
    effectUniformFloat("uContrastOcclusion", occlusionContrast);
    effectUniformFloat("uIntensityOcclusion", occlusionIntensity);
    effectUniformFloat("uInvertOcclusion", occlusionInvert ? 1.0f : 0.0f);
    effectUniformInt("uEnableOcclusionSample", has[0] ? 1 : 0);
    float curveClamp[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    // Without a curvature map the range stays at 0 to 1 and project is not touched, which matters
    // because project can be null.
    if (has[1]) project->curvatureRemap(curveClamp);
    // The stored mode is replaced by 15 whenever there is no map to read, as is done for the
    // direction and the grunge below. The setting itself is untouched and applies again once a map
    // is present.
    effectUniformInt("uCreviceMode", has[1] ? creviceMode : 15);
    effectUniformVec2("uCurveClamp", curveClamp[0], curveClamp[1]);
    effectUniformFloat("uContrastCurvature", creviceContrast);
    effectUniformFloat("uCreviceThickness", creviceThickness);
    effectUniformFloat("uInvertCurvature", creviceInvert ? 1.0f : 0.0f);
    effectUniformFloat("uCreviceAlpha", creviceIntensity);
    effectUniformInt("uEnableCurvatureSample", has[1] ? 1 : 0);
    effectUniformFloat("uContrastNormals", directionContrast);
    effectUniformFloat("uContrastNormalsObject", directionContrast);
    // Either normal map is enough to keep the direction mode; both get the same contrast.
    effectUniformInt("uDirectionMode", has[2] || has[3] ? directionMode : 15);
    // The comparison axis is Y, and inverting flips its sign: the default, with directionInvert
    // on, sends (0, -1, 0).
    effectUniformVec3("uDirection", 0.0f, directionInvert ? -1.0f : 1.0f, 0.0f);
    effectUniformFloat("uDirectionAlpha", directionIntensity);
    effectUniformInt("uEnableNormalsSample", has[2] ? 1 : 0);
    effectUniformInt("uEnableNormalsObjectSample", has[3] ? 1 : 0);
    int srgb = 0;
    for (int slot = 0; slot < 4; ++slot)
      if (has[slot] && dirtMapSrgb(maps[slot])) srgb |= 1 << slot;
    // One bit per slot: sRGB curvature and object-space normals give 2 + 8 = 10. Slots without a
    // bound map leave their bit clear.
    effectUniformInt("uDirtMapSRGB", srgb);
    effectUniformInt("uEnableGrungeSample", grungeOn ? 1 : 0);
    const cpr::Texture* grungeBound = grungeOn ? &grunge->texture() : nullptr;
    // With the grunge off or absent a black texture takes its place on the sampler. Its format
    // then decides uGrayGrunge, and when there is no black texture either the format counts as 0.
    if (!grungeBound && r_renderer.blackTexture) grungeBound = &r_renderer.blackTexture->texture();
    cpr::Render::setTexture("tGrunge", grungeBound);
    effectTextureNote("tGrunge", grungeOn ? std::string("grunge") : std::string("data/texture/black.tga"));
    const uint32_t grungeFormat = grungeBound ? uint32_t(grungeBound->getDesc().format) : 0u;
    effectUniformFloat("uGrayGrunge",
                       grungeBound && (cpr::isSingleChannelFormat(grungeFormat) || cpr::isTwoChannelFormat(grungeFormat))
                           ? 1.0f
                           : 0.0f);
    effectUniformInt("uGrungeSRGB", grungeOn && (grunge->texture().getDesc().sRGB ||
                                                 (grunge->flags() & TEXTURE_FLAG_SRGB)) ? 1 : 0);
    effectUniformFloat("uContrastGrunge", grungeContrast);
    effectUniformFloat("uInvertGrunge", grungeInvert ? 1.0f : 0.0f);
    effectUniformInt("uGrungeMode", grungeOn ? grungeMode : 15);
    float rows[16];
    grungeMatrix(rows);
    cpr::Render::setMatrix("uGrungeTextureMatrix", rows);
    // The matrix is set directly on the renderer instead of through an effectUniform helper, so it
    // is added to the log by hand.
    if (EffectPassLog* log = effectPassLog())
      if (!log->passes.empty())
        log->passes.back().uniforms.push_back({"uGrungeTextureMatrix", std::vector<float>(rows, rows + 16)});
    effectUniformFloat("uGrungeAlpha", grungeIntensity);
    effectUniformInt("uTriPlanarGrunge", triPlanarGrunge ? 1 : 0);
    bindChannelGradient(gradients, p_channel);
    effectTextureNote("tTextureGradient", "gradient " + std::to_string(p_channel));
    effectUniformInt("uInvertGradient", gradients.invert[p_channel] ? 1 : 0);
    // Missing maps read black (their enable uniforms keep the shader off them).
    if (r_renderer.blackTexture)
      for (const char* name : {"tInputMapINPUT_AO", "tInputMapINPUT_CURVATURE", "tInputMapINPUT_NORMAL",
                               "tInputMapINPUT_NORMAL_OBJECT"})
        cpr::Render::setTexture(name, &r_renderer.blackTexture->texture());
    bindLayerSampler();
    r_renderer.bindQuadUniforms();
    // This comes after the black placeholders, so whatever the pass binds under the same names
    // replaces them; in the other order the placeholders would win.
    passA.bindUniforms();
    const int32_t blend = passA.blendStage.blendMode;
    passA.blendStage.blendMode = 4;
    runEffectPass(r_renderer, passA, project, overMeshes);
    passA.blendStage.blendMode = blend;
    cpr::Render::setShader(nullptr);
  }
  // The blur of a negative sharpness runs on the dirt as a prepass.
  const bool prepassed = first->hasGpuTexture() && processor.prepass(r_renderer, first->gpuTexture());
  if (r_renderer.traceImages) {
    r_renderer.trace.addImage("FirstPass", captureTraceImage(first));
    r_renderer.trace.addImage("Postprocess-dst", captureTraceImage(target));
  }
  // Pass B: the post-process, blended into the target.
  LayerRenderPass passB(p_channel, format);
  passB.blendStage = p_stage;
  // Pass B takes the caller's blend stage with its opacity and mode, together with the load-store
  // value saved before pass A changed it.
  passB.blendStage.backingLoadStore = backingLoadStore;
  passB.compute = compute;
  passB.rasterInPlace = inPlace;
  Projector plain;
  // The projection was already used up in pass A, whose result lies in the layer's own texture
  // layout, so the second pass reads it through plain UVs. That is also why its bind mode below
  // has no positional case.
  plain.surfaceMode = PROJECTOR_UV;
  applyPassProjection(passB, plain);
  bindPassInputs(passB);
  if (owner) passB.coverage = owner->getSparseCoverage();
  cpr::Shader* post = effectPassShader(m_postShaders, passB);
  const int modeB = compute ? 1 : inPlace ? 2 : 0;
  if (post && first->hasGpuTexture() && r_renderer.bindTarget(*target, modeB)) {
    cpr::Render::setShader(post);
    effectPassBegin(this, kPostShader, LayerShaderLibrary::Permutation(passB, 0), {"EFFECT_QUAD"});
    cpr::Render::setTexture("tProcessorTexture", first->gpuTexture());
    effectTextureNote("tProcessorTexture", "FirstPass");
    // The processor is given the texture of the first pass, since its uniforms depend on the size
    // of what it filters; the log below asks for them with the same width and height.
    processor.bindUniforms(first->gpuTexture());
    if (EffectPassLog* log = effectPassLog())
      if (!log->passes.empty()) {
        const auto& desc = first->gpuTexture()->getDesc();
        for (const InputMapProcessor::Uniform& u : processor.uniforms(int32_t(desc.width), int32_t(desc.height)))
          log->passes.back().uniforms.push_back({u.name, u.values});
      }
    effectTextureNote("tTempInputMap", prepassed ? "prepass" : "FirstPass");
    bindLayerSampler();
    r_renderer.bindQuadUniforms();
    passB.bindUniforms();
    r_renderer.renderPass(passB);
    cpr::Render::setShader(nullptr);
  }
  // The prepass result must stay alive until pass B has been drawn, so it is released here and
  // only if a prepass took place.
  if (prepassed) processor.releasePrepass(r_renderer);
  if (r_renderer.traceImages)
    r_renderer.trace.recordStep(owner, "Dirt Generator", captureTraceImage(input), TraceImage(),
                                captureTraceImage(target), passA);
  endProfileZone();
  // The first-pass buffer goes back to the pool only after the trace and pass B are done with it.
  r_renderer.recycleBuffer(first);
  // When the result went to a separate buffer the input is finished with and is recycled here, so
  // a caller must go on with the returned buffer. When both are the same, recycling it would give
  // away the result.
  if (target != input && input) {
    SmartReference<BufferPool::Buffer> spent = input;
    r_renderer.recycleBuffer(spent);
  }
  return target;
}

void EffectDirtGenerator::setGradientGray(int p_channel, bool p_gray) {
  setChannelGradientGray(gradients, p_channel, p_gray);
}

void EffectDirtGenerator::collectTools(std::vector<EffectToolRequest>& r_tools) {
  collectToolsFor(r_tools, nullptr, false);
}

// Folds the settings into the hash in a fixed order, so equal settings give equal values. A new
// setting that changes the picture has to be added here, or a result cached under this hash would
// look current after an edit. grungeListIndex is left out because grungeMode already carries the
// choice.
uint64_t EffectDirtGenerator::settingsHash(int p_channel) const {
  uint64_t h = Effect3D::settingsHash(p_channel);
  auto byte = [&h](bool p_value) { h = layerHashByte(h, p_value ? 1 : 0); };
  auto bytes = [&h](const void* p_value, size_t p_size) { h = layerHashBytes(h, p_value, p_size); };
  byte(invert);
  bytes(&brightness, 4);
  bytes(&contrast, 4);
  bytes(&processor.sharpen, 4);
  bytes(&grungeMode, 4);
  byte(grungeInvert);
  byte(grungeEnabled);
  bytes(&grungeIntensity, 4);
  bytes(&grungeContrast, 4);
  bytes(&grungeScale, 4);
  bytes(&grungeRotation, 4);
  bytes(&directionMode, 4);
  byte(directionInvert);
  bytes(&directionIntensity, 4);
  bytes(&directionContrast, 4);
  bytes(&creviceMode, 4);
  byte(creviceInvert);
  bytes(&creviceIntensity, 4);
  bytes(&creviceThickness, 4);
  bytes(&creviceContrast, 4);
  byte(occlusionInvert);
  bytes(&occlusionIntensity, 4);
  bytes(&occlusionContrast, 4);
  byte(triPlanarGrunge);
  // The counter is part of the hash so that assigning a grunge texture changes the value even if
  // the surface's own hash came out the same.
  bytes(&grungeRevision, 4);
  const uint64_t surface = grungeSurface.hash(kGrungeChannel);
  bytes(&surface, 8);
  if (const LayerProject* project = getProject()) {
    for (int slot : {2, 3, 1}) {
      const uint64_t map = inputMapHash(*project, slot);
      bytes(&map, 8);
    }
  }
  // Gradients exist per channel, so an index outside the range gets the hash of the shared
  // settings alone and never reaches the gradient arrays.
  if (p_channel < 0 || p_channel >= kEffectChannels) return h;
  return channelGradientHash(gradients, p_channel, h);
}

// Writes the base effect, the settings block, the gradients, a marker block and finally the grunge
// channel. Each block is closed by its scope before the next one opens.
bool EffectDirtGenerator::serialize(Serializer& r_serializer) const {
  bool ok = Effect::serialize(r_serializer);
  {
    Serializer::WriteBlock block("EfDIRT", r_serializer);
    block.addFloat("brite", brightness);
    block.addBool("briteinv", invert);
    block.addFloat("contrast", contrast);
    block.addFloat("sharp", processor.sharpen);
    block.addI32("grgmode", grungeMode);
    block.addBool("grginvrt", grungeInvert);
    block.addBool("grgenble", grungeEnabled);
    block.addFloat("grgintns", grungeIntensity);
    block.addFloat("grgctrst", grungeContrast);
    block.addFloat("grgscale", grungeScale);
    block.addFloat("grgrot", grungeRotation);
    block.addI32("dirmode", directionMode);
    block.addBool("dirinvrt", directionInvert);
    block.addFloat("dirintns", directionIntensity);
    block.addFloat("dirctrst", directionContrast);
    block.addI32("crvmode", creviceMode);
    block.addBool("crvinvrt", creviceInvert);
    block.addFloat("crvintns", creviceIntensity);
    block.addFloat("crvthick", creviceThickness);
    block.addFloat("crvctrst", creviceContrast);
    block.addBool("occinvrt", occlusionInvert);
    block.addFloat("occintns", occlusionIntensity);
    block.addFloat("occctrst", occlusionContrast);
    block.addBool("trplngrg", triPlanarGrunge);
    // finish() stands on the left so that it runs even after an earlier failure; with the operands
    // swapped, the short circuit would skip it.
    ok = block.finish() && ok;
  }
  ok = writeChannelGradients(gradients, r_serializer, channelBits) && ok;
  {
    Serializer::WriteBlock block("GrungSrf", r_serializer);
    block.addI32("channel", kGrungeChannel);
    ok = block.finish() && ok;
  }
  grungeSurface.channels[kGrungeChannel].write(r_serializer);
  return ok;
}

// Reads the blocks in the order serialize() writes them. The return value tells whether the base
// effect was found; without the settings block the current values stay and neither gradients nor
// grunge are read.
bool EffectDirtGenerator::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // The serializer is shared, so its miss behaviour is switched on just for these reads and the
  // caller's value is put back at the end.
  r_serializer.rewindOnMiss = true;
  bool present = false;
  {
    Serializer::ReadBlock block("EfDIRT", r_serializer);
    present = block.found();
    if (present) {
      // Replaces a non-finite stored number with the default that resetDefaults() uses, so a NaN
      // crevice thickness loads as 0.75. The two sets of defaults have to be kept equal.
      auto real = [&block](const char* p_name, float& r_value, float p_default) {
        block.readBlockFloat(p_name, &r_value);
        r_value = finiteOr(r_value, p_default);
      };
      real("brite", brightness, 1.0f);
      block.readBlockBool("briteinv", &invert);
      real("contrast", contrast, 1.0f);
      real("sharp", processor.sharpen, 0.0f);
      // Must follow the finite check, because a NaN fails both comparisons of the clamp and would
      // pass through it unchanged.
      holdSharpness();
      block.readBlockI32("grgmode", &grungeMode);
      block.readBlockBool("grginvrt", &grungeInvert);
      block.readBlockBool("grgenble", &grungeEnabled);
      real("grgintns", grungeIntensity, 1.0f);
      real("grgctrst", grungeContrast, 1.0f);
      real("grgscale", grungeScale, 1.0f);
      real("grgrot", grungeRotation, 0.0f);
      block.readBlockI32("dirmode", &directionMode);
      block.readBlockBool("dirinvrt", &directionInvert);
      real("dirintns", directionIntensity, 0.5f);
      real("dirctrst", directionContrast, 1.0f);
      block.readBlockI32("crvmode", &creviceMode);
      block.readBlockBool("crvinvrt", &creviceInvert);
      real("crvintns", creviceIntensity, 0.5f);
      real("crvthick", creviceThickness, 0.75f);
      real("crvctrst", creviceContrast, 1.3f);
      block.readBlockBool("occinvrt", &occlusionInvert);
      real("occintns", occlusionIntensity, 1.0f);
      real("occctrst", occlusionContrast, 1.0f);
      block.readBlockBool("trplngrg", &triPlanarGrunge);
    }
  }
  if (present) {
    readChannelGradients(gradients, r_serializer);
    bool grunge = false;
    {
      Serializer::ReadBlock block("GrungSrf", r_serializer);
      // Only the presence of the marker counts; the channel number stored in it is not read, and
      // kGrungeChannel is used instead.
      grunge = block.found();
    }
    // The channel's own blocks follow the marker block.
    if (grunge) {
      grungeSurface.channels[kGrungeChannel].read(r_serializer, false);
      // The map's load job, started by the read, hands its texture to the channel.
      grungeSurface.finishTextureLoads();
    }
    // The list position is not saved, so it is derived from the loaded mode. For a mode that is
    // not in the table the mode is kept and the list stays where it was.
    const int32_t index = grungeIndexOf(grungeMode);
    if (index >= 0) grungeListIndex = index;
  }
  r_serializer.rewindOnMiss = rewind;
  return found;
}

// Pending grunge loads are completed first, then the gradients are fetched with the key
// storeToStasis() used, so stasisKey() has to give the same value on both sides.
void EffectDirtGenerator::restoreFromStasis() {
  grungeSurface.finishTextureLoads();
  restoreGradientsFromStasis(getProject(), gradients, stasisKey());
}

void EffectDirtGenerator::storeToStasis() { storeGradientsToStasis(getProject(), gradients, stasisKey()); }

void EffectDirtGenerator::collectTextures(std::vector<SmartReference<Resource>>& r_list) const {
  if (!getProject()) return;
  std::vector<SmartReference<TextureResource>> textures;
  // The cast is needed because the surface's collector is not const. Without a project the list is
  // left as it was.
  const_cast<MaterialSurface&>(grungeSurface).collectTextures(textures);
  for (const SmartReference<TextureResource>& texture : textures) r_list.push_back(SmartReference<Resource>(texture.get()));
}

void EffectDirtGenerator::collectMaterials(std::vector<SmartReference<Resource>>& r_list) const {
  if (grungeSurface.material()) r_list.push_back(SmartReference<Resource>(grungeSurface.material()));
}

void EffectDirtGenerator::reportMemory(ProjectMemoryReport& r_report) const {
  TextureMemoryCounter counter;
  counter.user = &r_report;
  // The counter takes a plain function and a user pointer, so the lambda captures nothing and gets
  // the report back through p_user. The report only has to live for this call.
  counter.add = [](void* p_user, const cpr::Texture* p_texture, int p_category) {
    static_cast<ProjectMemoryReport*>(p_user)->addTexture(p_texture, p_category);
  };
  const_cast<MaterialSurface&>(grungeSurface).reportMemory(counter);
}

// Takes the texture and the enable flag together, so that one notice covers both. The revision is
// raised before settingsChanged(), so anything that hashes the settings in response already sees
// the new value.
void EffectDirtGenerator::onGrungeTextureChanged(SmartReference<TextureResource> p_texture, bool p_enabled) {
  grungeSurface.setChannelTexture(kGrungeChannel, p_texture);
  grungeEnabled = p_enabled;
  ++grungeRevision;
  settingsChanged();
}

// No revision is needed here, since settingsHash() includes the flag itself.
void EffectDirtGenerator::onGrungeEnableChanged(bool p_enabled) {
  grungeEnabled = p_enabled;
  settingsChanged();
}

}  // namespace orvo
