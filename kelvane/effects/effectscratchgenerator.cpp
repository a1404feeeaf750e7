/*
 * Builds a wear mask from occlusion, curvature and two pattern textures, and blends it into a
 * material channel. render() works in two passes: pass A writes the raw mask into a temporary
 * buffer, the input map processor prepares its sharpening from that, and pass B blends the result
 * into the output with the layer's own settings. The panel writes straight into the member
 * settings, and settingsHash turns them into the value that tells whether a channel must be drawn
 * again. serialize and deserialize handle their records in the same order, which has to stay
 * matched.
 */
#include "effects/effectscratchgenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/serializer.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "effects/effectmeshpass.h"
#include "effects/effectpasslog.h"
#include "effects/materialproperties.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/drawer.h"
#include "gui/listbox.h"
#include "gui/text.h"
#include "gui/texturebox.h"
#include "gui/togglebutton.h"
#include "layers/compositetrace.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/projectmemoryreport.h"
#include "resource/shaderdefines.h"
#include "resource/textureresource.h"

namespace orvo {

// Blend mode numbers by list position, paired index by index with kScratchListNames: position 2 is
// mode 5, shown as "Multiply". A change to one array needs the same change in the other, and the
// loops over them count to 6.
const int32_t EffectScratchGenerator::kListModes[6] = {0, 2, 5, 6, 10, 11};

namespace {

// The labels must stay distinct, because the list's change handler finds the position by comparing
// the selected label with these names.
const char* const kScratchListNames[6] = {"Standard", "Add", "Multiply", "Overlay", "Color Dodge", "Color Burn"};

// p_quad: the layer renderer's quads (EFFECT_QUAD), else the mesh vertex stage.
cpr::Shader* scratchShader(LayerShaderLibrary& r_library, const LayerShaderLibrary::Permutation& p_permutation,
                           bool p_quad = true) {
  // Compiled on the first miss. The stage define is not part of the key, so quads and meshes need
  // separate libraries; with a shared one the second caller would get the first one's vertex
  // stage.
  if (r_library.find(p_permutation) == r_library.end()) {
    ShaderDefines defines;
    // Over the meshes the triangles are placed by the renderer's aim as the quads are.
    defines.addDefine(ShaderDefine{p_quad ? "EFFECT_QUAD" : "EFFECT_MESH_AIMED", "", ""});
    r_library.compile(p_permutation, defines);
  }
  // Still absent after the compile means it failed. The caller gets null and a later call tries
  // again.
  if (r_library.find(p_permutation) == r_library.end()) return nullptr;
  return r_library.readyShader(p_permutation);
}

// Hashes the four bytes of the float, not its numeric value, so 0.0 and -0.0 give different input
// although they compare equal.
uint64_t hashScratchFloat(uint64_t p_hash, float p_value) { return layerHashBytes(p_hash, &p_value, 4); }
uint64_t hashScratchInt(uint64_t p_hash, int32_t p_value) { return layerHashBytes(p_hash, &p_value, 4); }
uint64_t hashScratchBool(uint64_t p_hash, bool p_value) { return layerHashByte(p_hash, p_value ? 1 : 0); }

bool grayFormat(const TextureResource* p_texture) {
  if (!p_texture || !p_texture->texture().valid()) return false;
  const uint32_t format = p_texture->texture().getDesc().format;
  return cpr::isSingleChannelFormat(cpr::PixelFormat(format)) || cpr::isTwoChannelFormat(cpr::PixelFormat(format));
}

// Writes one surface's channel-5 record under a block of its own name.
bool writePatternRecord(const MaterialSurface& p_surface, const char* p_block, Serializer& r_serializer) {
  // The named block comes first and the channel's own record straight after it. readPatternRecord
  // looks for the block by name and then reads the channel from that point, so the two must stay
  // next to each other.
  Serializer::WriteBlock block(p_block, r_serializer);
  block.addI32("channel", EffectScratchGenerator::kPatternChannel);
  const bool ok = block.finish();
  p_surface.channels[EffectScratchGenerator::kPatternChannel].write(r_serializer);
  return ok;
}

void readPatternRecord(MaterialSurface& r_surface, const char* p_block, Serializer& r_serializer) {
  // The caller's rewindOnMiss is saved, switched on for this one lookup and put back before the
  // early return, so an absent record changes no setting for later reads.
  const bool rewind = r_serializer.rewindOnMiss;
  r_serializer.rewindOnMiss = true;
  bool found = false;
  {
    // The inner scope ends the block before the channel is read, as the channel's data follows the
    // block and is not one of its fields.
    Serializer::ReadBlock block(p_block, r_serializer);
    found = block.found();
  }
  r_serializer.rewindOnMiss = rewind;
  if (!found) return;
  MaterialChannel& channel = r_surface.channels[EffectScratchGenerator::kPatternChannel];
  // A reference that no longer loads leaves the pattern off (no texture), not an error.
  channel.read(r_serializer, false);
  // Completes the loads the read may have started, so the map is settled when deserialize returns.
  r_surface.finishTextureLoads();
}

// Reads one field of the stored size only: a field of another size is reported and leaves the
// member as it was (the reader alone would take its first bytes).
template <class T>
void readScratchField(Serializer::ReadBlock& r_block, const char* p_name, T* r_value) {
  // An absent field is no error: the member keeps the value it had, which lets a file without that
  // field load with the present setting.
  const Serializer::FieldHeader* field = r_block.findField(p_name);
  if (!field) return;
  // For a float member a stored field of 8 bytes is logged and skipped, where a plain copy of 4
  // bytes would have given a meaningless number.
  if (field->size != sizeof(T)) {
    logError("ReadBlock read size error, field '%s' expected %u bytes, read %u. Check that this is a valid file, "
             "and that types are not mis-matched.",
             p_name, unsigned(sizeof(T)), unsigned(field->size));
    return;
  }
  std::memcpy(r_value, r_block.fieldData(*field), sizeof(T));
}

void readScratchBool(Serializer::ReadBlock& r_block, const char* p_name, bool* r_value) {
  // Goes through a byte, since copying a stored value such as 2 straight into a bool would leave
  // it with an invalid representation. The byte starts from the present value, so a missing or
  // mis-sized field gives that same value back.
  uint8_t byte = *r_value ? 1 : 0;
  readScratchField(r_block, p_name, &byte);
  *r_value = byte != 0;
}

}  // namespace

// Both generator libraries are built from the same shader pair and differ in the stage define they
// are compiled with. The two inputs take slots 0 and 1, the same numbers settingsHash uses for
// their hashes.
EffectScratchGenerator::EffectScratchGenerator()
    : processor(0, ""),
      m_generator(kVertexShader, kGeneratorShader),
      m_generatorMeshes(kVertexShader, kGeneratorShader),
      m_postProcessor(kVertexShader, kPostProcessorShader),
      m_occlusionInput(0, "AO"),
      m_curvatureInput(1, "CURVE") {
  initChannelGradients(gradients, 0xFFFFFFu);
  // Bit 1 is removed from the mask before the gradients are set up a second time, so that they
  // agree with the channel bits the effect goes on to use, here and in resetDefaults.
  channelBits &= ~2u;
  initChannelGradients(gradients, channelBits);
  // The null sender marks this as setup and not a user action, so settingsChanged is not called on
  // a half-built object.
  resetDefaults(nullptr);
  mGrungeModeSelection = 2;
  mScratchModeSelection = 1;
  textureRevision = 0;
  // resetDefaults leaves these four flags alone, so they get their starting values here, and the
  // panel's reset button keeps whatever the user has chosen.
  scratchEnabled = grungeEnabled = true;
  triPlanarGrunge = triPlanarScratch = true;
  // Parameters are handed over as untyped member addresses with a kind and a type beside them, so
  // a change of a member's type has to be made in its registration too.
  registerParameter("grunge intensity", EffectParameterKind::Float, typeid(float), &grungeIntensity);
  registerParameter("grunge contrast", EffectParameterKind::Float, typeid(float), &grungeContrast);
  registerParameter("grunge rotation", EffectParameterKind::Float, typeid(float), &grungeRotation);
  registerParameter("scratch rotation", EffectParameterKind::Float, typeid(float), &scratchRotation);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &invert);
  projector.surfaceMode = PROJECTOR_TRIPLANAR;
  // The processor's own intensity, contrast and inversion stay neutral, because pass A already
  // applies the effect's values through uBrightness, uContrast and uInvertEffect. Setting them
  // here as well would apply them twice. The sharpening amount is filled in at each render.
  processor.intensity = 1.0f;
  processor.contrast = 1.0f;
  processor.contrastCenter = 0.5f;
  processor.invert = false;
}

EffectScratchGenerator::~EffectScratchGenerator() {
  m_generator.clear();
  m_generatorMeshes.clear();
  m_postProcessor.clear();
  // The projector's callbacks are emptied so that nothing they hold can be run while the effect's
  // members are being destroyed.
  projector.onChange = Function<void()>();
  projector.onMethodChange = Function<void()>();
}

// Serves both the constructor, with a null sender, and the reset button, which passes itself. The
// sender decides whether settingsChanged is called at the end and is also passed on to the
// gradient reset as a flag. The numbers chosen here are repeated as fallbacks in deserialize, so
// the two sets should change together.
void EffectScratchGenerator::resetDefaults(Control* p_sender) {
  invert = false;
  intensity = 1.0f;
  contrast = 1.0f;
  sharpness = 0.0f;
  // A mode and its list position are set as a pair: mode 2 is position 1 of kListModes, and the
  // grunge default, mode 5, is position 2.
  scratchMode = 2;
  mScratchModeSelection = 1;
  scratchInvert = false;
  scratchIntensity = 1.0f;
  scratchContrast = 1.0f;
  scratchScale = 1.0f;
  scratchRotation = 0.0f;
  grungeMode = 5;
  mGrungeModeSelection = 2;
  grungeInvert = false;
  grungeIntensity = 1.0f;
  grungeContrast = 1.0f;
  grungeScale = 1.0f;
  grungeRotation = 0.0f;
  occlusionMode = 5;
  occlusionIntensity = 1.0f;
  occlusionContrast = 1.0f;
  edgeIntensity = 1.0f;
  edgeThickness = 0.0f;
  edgeContrast = 1.3f;
  resetChannelGradients(gradients, p_sender != nullptr, channelBits);
  // Cleared for every channel, including those whose bit is not set in channelBits.
  for (int c = 0; c < kEffectChannels; ++c) gradients.invert[c] = false;
  projector.resetKeepingMode();
  if (p_sender) settingsChanged();
}

// The reverse of kListModes: mode 10 gives 4, and a mode the list does not offer, such as 3, gives
// -1.
int32_t EffectScratchGenerator::listPosition(int32_t p_mode) {
  for (int32_t i = 0; i < 6; ++i)
    if (kListModes[i] == p_mode) return i;
  return -1;
}

void EffectScratchGenerator::onScratchBlendModeChanged(int32_t p_position) {
  // A position outside the table is ignored before it can index kListModes, so both the mode and
  // the selection stay as they were. A valid one updates the two together: position 3 selects mode
  // 6.
  if (p_position < 0 || p_position >= 6) return;
  mScratchModeSelection = p_position;
  scratchMode = kListModes[p_position];
}

void EffectScratchGenerator::onGrungeBlendModeChanged(int32_t p_position) {
  if (p_position < 0 || p_position >= 6) return;
  mGrungeModeSelection = p_position;
  grungeMode = kListModes[p_position];
}

// Copies the box's texture and enabled state into the effect. A null box clears the map but leaves
// the enabled flag alone.
void EffectScratchGenerator::onScratchMapChanged(TextureBox* p_box) {
  SmartReference<TextureResource> texture = p_box ? p_box->getTexture() : nullptr;
  scratchSurface.setChannelTexture(kPatternChannel, texture);
  if (p_box) scratchEnabled = p_box->enabled;
  // The counter goes into settingsHash, so setting a map again makes the channels draw anew even
  // if the surface's own hash comes out the same. Both maps share it.
  ++textureRevision;
}

// Works as onScratchMapChanged does, for the grunge surface and flag, and raises the same counter.
void EffectScratchGenerator::onGrungeMapChanged(TextureBox* p_box) {
  SmartReference<TextureResource> texture = p_box ? p_box->getTexture() : nullptr;
  grungeSurface.setChannelTexture(kPatternChannel, texture);
  if (p_box) grungeEnabled = p_box->enabled;
  ++textureRevision;
}

namespace {

// A sampler of the texture's own filter, wrap and level settings without anisotropy, made again
// when the texture's settings change.
const cpr::Sampler* levelSampler(const cpr::Texture* p_texture, std::shared_ptr<cpr::Sampler>& r_sampler) {
  if (!p_texture) return nullptr;
  cpr::SamplerDesc wanted = p_texture->getDesc().sampler;
  // Set before the comparison and the creation, so the sampler differs from the texture's own
  // settings in this one value.
  wanted.anisotropy = 1;
  if (r_sampler && r_sampler->valid()) {
    const cpr::SamplerDesc& held = r_sampler->getDesc();
    // Anisotropy is left out of the comparison because a sampler held here was created with 1. A
    // new sampler setting that matters has to be added to this list, or a change of it would keep
    // the old sampler in use.
    if (held.minifyFilter == wanted.minifyFilter && held.magnifyFilter == wanted.magnifyFilter &&
        held.mipFilter == wanted.mipFilter && std::memcmp(held.wrap, wanted.wrap, sizeof wanted.wrap) == 0 &&
        held.compare == wanted.compare && held.lodBias == wanted.lodBias && held.lodMin == wanted.lodMin &&
        held.lodMax == wanted.lodMax)
      return r_sampler.get();
  }
  // Replaces the held sampler, so a pointer returned earlier may no longer be used. After a failed
  // create the slot keeps an object that the valid() test above turns down, and the next call
  // tries again.
  r_sampler = std::make_shared<cpr::Sampler>();
  return r_sampler->create(wanted) ? r_sampler.get() : nullptr;
}

}  // namespace

// Fills a column-major matrix with the translation in elements 12 and 13. With scale 2 and 90
// degrees, tx is 1 and ty is 0, so the translation is (2, 0) and the centre (0.5, 0.5) lands on
// (1, 1): the rotation leaves it in place and the scale then doubles it about the origin.
void EffectScratchGenerator::patternMatrix(float p_scale, float p_degrees, float r_matrix[16]) {
  // M = S T(0.5) R T(-0.5): rotation about the centre, then scaling about the origin.
  const float radians = p_degrees * 3.14159265358979f / 180.0f;
  const float c = std::cos(radians), s = std::sin(radians);
  // A scale that is not finite is taken as 1, which keeps infinities and NaN from spreading into
  // the matrix by this route.
  const float k = std::isfinite(p_scale) ? p_scale : 1.0f;
  // R T(-0.5) maps p to R (p - 0.5); T(0.5) adds 0.5; S scales x and y.
  const float tx = 0.5f - (c * 0.5f - s * 0.5f);
  const float ty = 0.5f - (s * 0.5f + c * 0.5f);
  const float m[16] = {k * c, k * s, 0, 0, -k * s, k * c, 0, 0, 0, 0, 1, 0, k * tx, k * ty, 0, 1};
  std::memcpy(r_matrix, m, sizeof m);
}

// Gives how many texels the sharpening reads around each texel, from the larger side. For an
// output of 2048 by 1024, sharpness 1 gives 2048 * 9 / 4096 = 4.5, cut to 4, and sharpness -1
// gives 2048 / 256 = 8.
int32_t EffectScratchGenerator::sampleMargin(int32_t p_width, int32_t p_height) const {
  const float s = std::isfinite(sharpness) ? sharpness : 0.0f;
  const float k = s < 0.0f ? 1.0f / 256.0f : 9.0f / 4096.0f;
  const float margin = std::max(std::fabs(s) * k * float(p_width), std::fabs(s) * k * float(p_height));
  // The cap is applied while the value is still a float, because converting one that does not fit
  // into int32_t is undefined.
  return int32_t(std::min(margin, 4096.0f));
}

// Returns a borrowed pointer: the surface's channel keeps the texture alive, not the local
// reference, so the result must not be held across a change of the map. A texture without a valid
// GPU side counts as no map at all.
TextureResource* EffectScratchGenerator::scratchTexture() const {
  SmartReference<TextureResource> texture = scratchSurface.getChannelTexture(kPatternChannel);
  return texture && texture->texture().valid() ? texture.get() : nullptr;
}

// The same borrowed pointer and the same validity test as scratchTexture, for the grunge surface.
TextureResource* EffectScratchGenerator::grungeTexture() const {
  SmartReference<TextureResource> texture = grungeSurface.getChannelTexture(kPatternChannel);
  return texture && texture->texture().valid() ? texture.get() : nullptr;
}

// Draws one channel and returns the buffer holding the result, which may be the input buffer
// itself. On success an input that is not the result is recycled here. When a buffer or the
// generator shader cannot be had, whatever was acquired goes back and the base class handles the
// untouched input.
SmartReference<BufferPool::Buffer> EffectScratchGenerator::render(LayerRenderer& r_renderer,
                                                                  SmartReference<BufferPool::Buffer> p_input,
                                                                  int p_channel, const LayerBlendStage& p_stage) {
  // 1. Channels the effect does not write pass through.
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  LayerProject* project = getProject();
  // Pending loads are completed before the maps are looked up below, since a texture that is not
  // yet valid would be treated as missing.
  scratchSurface.finishTextureLoads();
  grungeSurface.finishTextureLoads();
  // 2. Pass A: the incoming blend settings and the effect's projection.
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  LayerRenderPass passA(p_channel, format);
  passA.blendStage = p_stage;
  applyPassProjection(passA, projector);
  bindPassInputs(passA);
  // 3. Occlusion and curvature maps in slots 0 and 1.
  bool curvature = false;
  // Without a project there are no occlusion or curvature maps to bind, and curvature stays false,
  // which keeps the default clamp further down.
  if (project) {
    m_occlusionInput.bindStageInput(*project, passA);
    curvature = m_curvatureInput.bindStageInput(*project, passA);
  }
  // 4. The patterns.
  TextureResource* scratch = scratchTexture();
  TextureResource* grunge = grungeTexture();
  // A pattern takes part if it has a usable map and its box is ticked. These two flags then drive
  // the bound texture, the mode, the gray flag and the enable uniform, so the shader gets one
  // consistent picture.
  const bool scratchOn = scratch && scratchEnabled;
  const bool grungeOn = grunge && grungeEnabled;
  // 5.-6. The output.
  beginProfileZone("");
  if (owner) passA.coverage = owner->getSparseCoverage();
  const float clear[4] = {0, 0, 0, 0};
  // Keeps hold of the input under its own name, because the output may turn out to be the same
  // buffer. Every later decision to recycle compares the two.
  const SmartReference<BufferPool::Buffer> backing = p_input;
  SmartReference<BufferPool::Buffer> output = prepareTarget(r_renderer, p_input, p_channel, passA, clear);
  if (!output || !output->hasGpuTexture()) {
    // The output is given back only if it is a separate buffer, as the fallback still has to read
    // the input.
    if (output && output != backing) r_renderer.recycleBuffer(output);
    endProfileZone();
    return Effect::render(r_renderer, backing, p_channel, p_stage);
  }
  // 7. The backing and in-place flags belong to pass B.
  const bool backingLoadStore = passA.blendStage.backingLoadStore;
  // The flags are saved before they are cleared on pass A, because pass A draws into a buffer of
  // its own while pass B needs them for the real output.
  const bool compute = passA.compute, rasterInPlace = passA.rasterInPlace;
  passA.blendStage.backingLoadStore = false;
  passA.compute = passA.rasterInPlace = false;
  // Pass A writes the raw mask into its own buffer: no blending, no opacity or mask, so that
  // pass B alone blends it into the output (a layer at half opacity showed a quarter).
  passA.blendStage.blendMode = 4;
  passA.blendStage.opacity = 1.0f;
  // 8. The processor's reach.
  processor.sharpen = std::isfinite(sharpness) ? sharpness : 0.0f;
  // The reach is worked out from the output's size. Pass B takes over the same value, so both
  // passes pad sparse areas alike.
  passA.sparsePadding = sampleMargin(output->width(), output->height());
  // 9. Positional, without the projector's tri-planar switch: the shader samples tri-planar itself.
  passA.projector.mode = PROJECTOR_3D;
  // The order matters: the key is built while the mode reads as 3D, and the pass gets its
  // tri-planar mode back afterwards for drawing.
  LayerShaderLibrary::Permutation keyA(passA, 0);
  passA.projector.mode = PROJECTOR_TRIPLANAR;
  // A tri-planar pattern samples the surface's own positions and normals: over linked meshes
  // pass A draws them, so the pattern follows the model whatever its UV layout.
  const bool overMeshes =
      ((scratchOn && triPlanarScratch) || (grungeOn && triPlanarGrunge)) && effectDrawsOverMeshes(project, passA);
  cpr::Shader* generator =
      overMeshes ? scratchShader(m_generatorMeshes, keyA, false) : scratchShader(m_generator, keyA);
  // No buffer is acquired when the shader is missing, so the failure branch has to test temp
  // before recycling it.
  SmartReference<BufferPool::Buffer> temp = generator ? r_renderer.acquireBuffer(format) : nullptr;
  if (!generator || !temp || !temp->hasGpuTexture() || !r_renderer.bindTarget(*temp, 0)) {
    if (temp) r_renderer.recycleBuffer(temp);
    // As above, a shared buffer must survive for the fallback that reads it.
    if (output != backing) r_renderer.recycleBuffer(output);
    endProfileZone();
    return Effect::render(r_renderer, backing, p_channel, p_stage);
  }
  // 10. The raw mask.
  r_renderer.fillBuffer(*temp, clear);
  // Bound again after the fill, so that the draw goes to the temporary buffer whatever the fill
  // has left bound.
  r_renderer.bindTarget(*temp, 0);
  cpr::Render::setShader(generator);
  // Opens the record before any uniform is set, since the helpers below attach to the newest one.
  // The temporary buffer is already bound, so the size recorded is that of the output current at
  // this point.
  effectPassBegin(this, kGeneratorShader, keyA,
                  std::vector<std::string>{overMeshes ? "EFFECT_MESH_AIMED" : "EFFECT_QUAD"});
  // 11. Its uniforms.
  effectUniformFloat("uContrastOcclusion", occlusionContrast);
  effectUniformInt("uOcclusionMode", occlusionMode);
  effectUniformFloat("uOcclusionAlpha", occlusionIntensity);
  effectUniformFloat("uContrastCurvature", edgeContrast);
  // A pattern that is off gets the renderer's black texture in its slot, or null if the renderer
  // has none. levelSampler accepts that null and returns a null sampler.
  const cpr::Texture* black = r_renderer.blackTexture ? &r_renderer.blackTexture->texture() : nullptr;
  const cpr::Texture* scratchBound = scratchOn ? &scratch->texture() : black;
  cpr::Render::setTexture("tScratch", scratchBound);
  // Each pattern has its own cached sampler, so two maps with different wrap or filter settings do
  // not force a new one at every draw.
  cpr::Render::setSampler("sScratchSampler", levelSampler(scratchBound, m_scratchSampler));
  effectTextureNote("tScratch", scratchOn ? "scratch" : "black");
  effectUniformFloat("uContrastScratch", scratchContrast);
  effectUniformFloat("uInvertScratch", scratchInvert ? 1.0f : 0.0f);
  effectUniformFloat("uGrayScratch", grayFormat(scratchOn ? scratch : nullptr) ? 1.0f : 0.0f);
  const cpr::Texture* grungeBound = grungeOn ? &grunge->texture() : black;
  cpr::Render::setTexture("tGrunge", grungeBound);
  cpr::Render::setSampler("sGrungeSampler", levelSampler(grungeBound, m_grungeSampler));
  effectTextureNote("tGrunge", grungeOn ? "grunge" : "black");
  effectUniformFloat("uContrastGrunge", grungeContrast);
  effectUniformFloat("uInvertGrunge", grungeInvert ? 1.0f : 0.0f);
  effectUniformFloat("uGrayGrunge", grayFormat(grungeOn ? grunge : nullptr) ? 1.0f : 0.0f);
  // Inversion, intensity and contrast of the whole effect are applied in this pass, which is why
  // the processor keeps neutral values for them.
  effectUniformInt("uInvertEffect", invert ? 1 : 0);
  effectUniformFloat("uBrightness", intensity);
  effectUniformFloat("uContrast", contrast);
  // A pattern that is off sends kPatternOff in place of its blend mode, so the user's choice stays
  // stored and returns when the map is enabled again.
  effectUniformInt("uScratchMode", scratchOn ? scratchMode : kPatternOff);
  float matrix[16];
  patternMatrix(scratchScale, scratchRotation, matrix);
  cpr::Render::setMatrix("uScratchTextureMatrix", matrix);
  // No logging helper takes a matrix, so the entry is added by hand. It copies the 16 floats,
  // which lets the same array be filled again for the grunge matrix.
  if (EffectPassLog* log = effectPassLog())
    if (!log->passes.empty()) log->passes.back().uniforms.push_back({"uScratchTextureMatrix", {matrix, matrix + 16}});
  effectUniformInt("uGrungeMode", grungeOn ? grungeMode : kPatternOff);
  patternMatrix(grungeScale, grungeRotation, matrix);
  cpr::Render::setMatrix("uGrungeTextureMatrix", matrix);
  if (EffectPassLog* log = effectPassLog())
    if (!log->passes.empty()) log->passes.back().uniforms.push_back({"uGrungeTextureMatrix", {matrix, matrix + 16}});
  effectUniformFloat("uEdgeThickness", edgeThickness);
  effectUniformFloat("uEdgeIntensity", edgeIntensity);
  effectUniformInt("uEnableScratchSample", scratchOn ? 1 : 0);
  effectUniformInt("uEnableGrungeSample", grungeOn ? 1 : 0);
  effectUniformFloat("uScratchAlpha", scratchIntensity);
  effectUniformFloat("uGrungeAlpha", grungeIntensity);
  effectUniformInt("uTriPlanarGrunge", triPlanarGrunge ? 1 : 0);
  effectUniformInt("uTriPlanarScratch", triPlanarScratch ? 1 : 0);
  // The range 0 to 1 stands when no curvature map was bound. Otherwise the project may replace it,
  // and just the first two of the four values are sent on.
  float curveClamp[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  if (curvature && project) project->curvatureRemap(curveClamp);
  effectUniformVec2("uCurveClamp", curveClamp[0], curveClamp[1]);
  bindChannelGradient(gradients, p_channel);
  effectTextureNote("tTextureGradient", "gradient:" + std::to_string(p_channel));
  effectPassMargin(passA.sparsePadding);
  // 12. Pass A replaces; the processor's blur prepass runs on its result.
  const int32_t incomingMode = passA.blendStage.blendMode;
  passA.blendStage.blendMode = 4;
  if (overMeshes)
    drawEffectPassOverMeshes(r_renderer, passA, project);
  else
    r_renderer.renderPass(passA);
  // The generator is unset before the processor runs its own prepass.
  cpr::Render::setShader(nullptr);
  // Reads the finished raw mask, so it has to follow the draw of pass A. What it holds is used by
  // pass B and released after that.
  const bool prepassed = processor.prepass(r_renderer, temp->gpuTexture());
  passA.blendStage.blendMode = incomingMode;
  // 13. The trace's picture of the input.
  TraceImage traceInput;
  // Captured before pass B, because with a shared buffer that pass would already have drawn over
  // the input.
  if (r_renderer.traceImages) traceInput = captureTraceImage(backing);
  // 14. Pass B: the blend settings and flags of the output, a UV projection.
  LayerRenderPass passB(p_channel, format);
  // Starts from the caller's stage, not pass A's altered copy, so the layer's blend mode, opacity
  // and mask take effect here once. The saved flags are then put in.
  passB.blendStage = p_stage;
  passB.blendStage.backingLoadStore = backingLoadStore;
  passB.compute = compute;
  passB.rasterInPlace = rasterInPlace;
  // Coverage, sparse state and padding come from pass A, so the second pass works on the same
  // region the mask was drawn for.
  passB.coverage = passA.coverage;
  passB.sparse = passA.sparse;
  passB.sparsePadding = passA.sparsePadding;
  // The mask already lies in the texture's layout, so pass B reads it by plain UV. Using the
  // effect's tri-planar projector here would project it a second time.
  Projector plain;
  plain.surfaceMode = PROJECTOR_UV;
  applyPassProjection(passB, plain);
  // Built after the projection and flags of pass B are in place, as the key is taken from the
  // pass.
  const LayerShaderLibrary::Permutation keyB(passB, 0);
  cpr::Shader* post = scratchShader(m_postProcessor, keyB);
  // 15. The post-processed mask into the output.
  if (post && r_renderer.bindTarget(*output, LayerRenderer::targetMode(passB))) {
    cpr::Render::setShader(post);
    // Starts the second record of this render, so the notes and uniforms that follow are kept
    // apart from those of the generator pass.
    effectPassBegin(this, kPostProcessorShader, keyB, {"EFFECT_QUAD"});
    cpr::Render::setTexture("tProcessorTexture", temp->gpuTexture());
    effectTextureNote("tProcessorTexture", "mask");
    // The processor sets its uniforms directly and not through the logging helpers, so the same
    // values are asked for again below and copied into the record.
    processor.bindUniforms(temp->gpuTexture());
    if (EffectPassLog* log = effectPassLog())
      if (!log->passes.empty())
        for (const InputMapProcessor::Uniform& u : processor.uniforms(temp->width(), temp->height()))
          log->passes.back().uniforms.push_back({u.name, u.values});
    effectTextureNote("tTempInputMap", prepassed ? "prepass" : "mask");
    // These notes describe textures that are not bound here, and each one is written just when the
    // stage has such an input.
    if (passB.blendStage.hasBacking()) effectTextureNote("tLayerBacking", "backing");
    if (passB.blendStage.hasMask()) effectTextureNote("tLayerMask", "mask");
    effectPassMargin(passB.sparsePadding);
    r_renderer.renderPass(passB);
    cpr::Render::setShader(nullptr);
  }
  // 16. The prepass buffer goes back.
  processor.releasePrepass(r_renderer);
  // 17. The trace step.
  if (r_renderer.traceImages)
    r_renderer.trace.recordStep(owner, "Scratch Generator", traceInput, captureTraceImage(output), TraceImage(), passB);
  // 18. Buffers back.
  endProfileZone();
  // The mask goes back now that pass B has read it and the prepass buffer has been released.
  r_renderer.recycleBuffer(temp);
  // The input is recycled only when it is a different buffer: the result would otherwise be
  // returned while already free for reuse. The copy is needed because backing is const.
  if (backing && backing != output) {
    SmartReference<BufferPool::Buffer> spent = backing;
    r_renderer.recycleBuffer(spent);
  }
  return output;
}

void EffectScratchGenerator::setGradientGray(int p_channel, bool p_gray) {
  setChannelGradientGray(gradients, p_channel, p_gray);
}

void EffectScratchGenerator::collectTools(std::vector<EffectToolRequest>& r_tools) {
  collectToolsFor(r_tools, nullptr, false);
}

// Completes outstanding texture loads of both surfaces, so the maps are ready before the effect is
// drawn again.
void EffectScratchGenerator::restoreFromStasis() {
  scratchSurface.finishTextureLoads();
  grungeSurface.finishTextureLoads();
}

void EffectScratchGenerator::storeToStasis() { storeGradientsToStasis(getProject(), gradients, stasisKey()); }

void EffectScratchGenerator::collectTextures(std::vector<SmartReference<Resource>>& r_list) const {
  // Lists nothing for an effect that has no project. Otherwise the textures of both surfaces are
  // appended and entries already in the list stay.
  if (!getProject()) return;
  for (const MaterialSurface* surface : {&scratchSurface, &grungeSurface}) {
    std::vector<SmartReference<TextureResource>> textures;
    // The surface's collectTextures is not const, hence the cast in this const method.
    const_cast<MaterialSurface*>(surface)->collectTextures(textures);
    for (const SmartReference<TextureResource>& texture : textures) r_list.push_back(SmartReference<Resource>(texture.get()));
  }
}

// Unlike collectTextures this does not ask for a project. A surface without a material adds
// nothing.
void EffectScratchGenerator::collectMaterials(std::vector<SmartReference<Resource>>& r_list) const {
  if (scratchSurface.material()) r_list.push_back(SmartReference<Resource>(scratchSurface.material()));
  if (grungeSurface.material()) r_list.push_back(SmartReference<Resource>(grungeSurface.material()));
}

void EffectScratchGenerator::reportMemory(ProjectMemoryReport& r_report) const {
  TextureMemoryCounter counter;
  counter.user = &r_report;
  // The callback captures nothing and gets the report back through the user pointer. The counter
  // and the report need to live just for the two calls below.
  counter.add = [](void* p_user, const cpr::Texture* p_texture, int p_category) {
    static_cast<ProjectMemoryReport*>(p_user)->addTexture(p_texture, p_category);
  };
  const_cast<MaterialSurface&>(grungeSurface).reportMemory(counter);
  const_cast<MaterialSurface&>(scratchSurface).reportMemory(counter);
}

// Folds in the settings render() depends on, so an unchanged hash means the channel's result can
// stand. A new setting that affects the picture has to be added here, or moving its control would
// not cause a redraw.
uint64_t EffectScratchGenerator::settingsHash(int p_channel) const {
  uint64_t hash = Effect3D::settingsHash(p_channel);
  hash = hashScratchBool(hash, invert);
  for (float v : {intensity, contrast, sharpness}) hash = hashScratchFloat(hash, v);
  hash = hashScratchInt(hash, scratchMode);
  hash = hashScratchBool(hash, scratchInvert);
  for (float v : {scratchIntensity, scratchContrast, scratchScale, scratchRotation}) hash = hashScratchFloat(hash, v);
  hash = hashScratchInt(hash, grungeMode);
  hash = hashScratchBool(hash, grungeInvert);
  for (float v : {grungeIntensity, grungeContrast, grungeScale, grungeRotation}) hash = hashScratchFloat(hash, v);
  hash = hashScratchInt(hash, occlusionMode);
  for (float v : {occlusionIntensity, occlusionContrast, edgeIntensity, edgeThickness, edgeContrast})
    hash = hashScratchFloat(hash, v);
  // Switching a pattern off or changing its projection alters the picture without touching any
  // number, so the flags are hashed as well.
  for (bool v : {scratchEnabled, grungeEnabled, triPlanarGrunge, triPlanarScratch}) hash = hashScratchBool(hash, v);
  hash = hashScratchInt(hash, textureRevision);
  // Covers a change inside a surface's channel, which the revision counter, raised by the panel's
  // callbacks, would not show.
  const uint64_t scratchHash = scratchSurface.hash(kPatternChannel), grungeHash = grungeSurface.hash(kPatternChannel);
  hash = layerHashBytes(hash, &scratchHash, 8);
  hash = layerHashBytes(hash, &grungeHash, 8);
  if (const LayerProject* project = getProject()) {
    // The occlusion and curvature maps belong to the project, so their hashes are added to make a
    // change of either map redraw the effect.
    const uint64_t occlusion = inputMapHash(*project, 0), curvature = inputMapHash(*project, 1);
    hash = layerHashBytes(hash, &occlusion, 8);
    hash = layerHashBytes(hash, &curvature, 8);
  }
  // The gradient of the requested channel alone is added, so editing another channel's gradient
  // does not redraw this one. The range test also guards the index into invert.
  if (p_channel >= 0 && p_channel < kEffectChannels) {
    hash = channelGradientHash(gradients, p_channel, hash);
    hash = hashScratchBool(hash, gradients.invert[p_channel]);
  }
  return hash;
}

// Writes the base record, the settings block, the gradients, then the scratch and the grunge
// surface. A failed part does not stop the later ones; the results are joined at the end.
bool EffectScratchGenerator::serialize(Serializer& r_serializer) const {
  const bool ok = Effect::serialize(r_serializer);
  bool written = false;
  {
    // The short names are the keys deserialize looks up and so are part of the file format.
    // Renaming one would make stored files fall back to the present value for that setting.
    Serializer::WriteBlock block("EfSCRT", r_serializer);
    block.addFloat("brite", intensity);
    block.addBool("briteinv", invert);
    block.addFloat("contrast", contrast);
    block.addFloat("sharp", sharpness);
    block.addI32("sctmode", scratchMode);
    block.addBool("sctinvrt", scratchInvert);
    block.addBool("sctenble", scratchEnabled);
    block.addFloat("sctintns", scratchIntensity);
    block.addFloat("sctctrst", scratchContrast);
    block.addFloat("sctscale", scratchScale);
    block.addFloat("sctrot", scratchRotation);
    block.addI32("grgmode", grungeMode);
    block.addBool("grginvrt", grungeInvert);
    block.addBool("grgenble", grungeEnabled);
    block.addFloat("grgintns", grungeIntensity);
    block.addFloat("grgctrst", grungeContrast);
    block.addFloat("grgscale", grungeScale);
    block.addFloat("grgrot", grungeRotation);
    block.addI32("occmode", occlusionMode);
    block.addFloat("occintns", occlusionIntensity);
    block.addFloat("occctrst", occlusionContrast);
    block.addFloat("edgthick", edgeThickness);
    block.addFloat("edgintns", edgeIntensity);
    block.addFloat("edgctrst", edgeContrast);
    block.addBool("trplngrg", triPlanarGrunge);
    block.addBool("trplnscr", triPlanarScratch);
    // The block is finished inside its own scope, so it is closed before the gradients are written
    // behind it.
    written = block.finish();
  }
  const bool gradientsOk = writeChannelGradients(gradients, r_serializer, channelBits);
  const bool scratchOk = writePatternRecord(scratchSurface, "ScrtcSrf", r_serializer);
  const bool grungeOk = writePatternRecord(grungeSurface, "GrungSrf", r_serializer);
  return ok && written && gradientsOk && scratchOk && grungeOk;
}

// Reads in the order serialize writes. The result tells whether the base record was found; an
// absent settings block does not change it.
bool EffectScratchGenerator::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  r_serializer.rewindOnMiss = true;
  {
    Serializer::ReadBlock block("EfSCRT", r_serializer);
    // Rewinding is wanted for finding this block alone, so the caller's setting is back in force
    // before any field is read and before the early return.
    r_serializer.rewindOnMiss = rewind;
    // Without the settings block nothing further is read, and the settings, gradients and maps
    // keep their present values.
    if (!block.found()) return found;
    // A field of the wrong size is reported by the reader and leaves its member as it was.
    readScratchField(block, "brite", &intensity);
    readScratchBool(block, "briteinv", &invert);
    readScratchField(block, "contrast", &contrast);
    readScratchField(block, "sharp", &sharpness);
    readScratchField(block, "sctmode", &scratchMode);
    readScratchBool(block, "sctinvrt", &scratchInvert);
    readScratchBool(block, "sctenble", &scratchEnabled);
    readScratchField(block, "sctintns", &scratchIntensity);
    readScratchField(block, "sctctrst", &scratchContrast);
    readScratchField(block, "sctscale", &scratchScale);
    readScratchField(block, "sctrot", &scratchRotation);
    readScratchField(block, "grgmode", &grungeMode);
    readScratchBool(block, "grginvrt", &grungeInvert);
    readScratchBool(block, "grgenble", &grungeEnabled);
    readScratchField(block, "grgintns", &grungeIntensity);
    readScratchField(block, "grgctrst", &grungeContrast);
    readScratchField(block, "grgscale", &grungeScale);
    readScratchField(block, "grgrot", &grungeRotation);
    readScratchField(block, "occmode", &occlusionMode);
    readScratchField(block, "occintns", &occlusionIntensity);
    readScratchField(block, "occctrst", &occlusionContrast);
    readScratchField(block, "edgthick", &edgeThickness);
    readScratchField(block, "edgintns", &edgeIntensity);
    readScratchField(block, "edgctrst", &edgeContrast);
    readScratchBool(block, "trplngrg", &triPlanarGrunge);
    readScratchBool(block, "trplnscr", &triPlanarScratch);
  }
  // Values that are not finite would poison every texel of the mask.
  const std::pair<float*, float> finite[] = {
      {&intensity, 1.0f},        {&contrast, 1.0f},         {&sharpness, 0.0f},       {&scratchIntensity, 1.0f},
      {&scratchContrast, 1.0f},  {&scratchScale, 1.0f},     {&scratchRotation, 0.0f}, {&grungeIntensity, 1.0f},
      {&grungeContrast, 1.0f},   {&grungeScale, 1.0f},      {&grungeRotation, 0.0f},  {&occlusionIntensity, 1.0f},
      {&occlusionContrast, 1.0f}, {&edgeThickness, 0.0f},   {&edgeIntensity, 1.0f},   {&edgeContrast, 1.3f}};
  // Each float is paired with its default from resetDefaults: a stored NaN for the edge contrast
  // becomes 1.3, while a finite value passes through even if it lies outside the slider's range.
  for (const auto& [value, fallback] : finite) *value = finiteOr(*value, fallback);
  readChannelGradients(gradients, r_serializer);
  readPatternRecord(scratchSurface, "ScrtcSrf", r_serializer);
  readPatternRecord(grungeSurface, "GrungSrf", r_serializer);
  const int32_t scratchPosition = listPosition(scratchMode), grungePosition = listPosition(grungeMode);
  // The panel's position follows the loaded mode. A mode that is not in the list is kept for
  // drawing and leaves the position unchanged: mode 7 gives -1 and moves nothing.
  if (scratchPosition >= 0) mScratchModeSelection = scratchPosition;
  if (grungePosition >= 0) mGrungeModeSelection = grungePosition;
  return found;
}

// Builds the effect's panel inside an AutoWindow; a parent of another kind gets no controls.
// Sliders and boxes are given the addresses of members and the callbacks hold the effect's raw
// pointer, so the panel must not be used after the effect is gone.
void EffectScratchGenerator::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  // An empty channel mask still builds the controls but leaves them disabled.
  const bool enabled = p_channelMask != 0;
  EffectScratchGenerator* self = this;
  // The settings hash drives re-rendering; the rows need no callback of their own.
  const Function<void(Control*)> none;
  // 1. Material Properties.
  SmartReference<AutoWindow> properties = placeMaterialProperties(gradients, outer, p_channelMask);
  // 2. The settings drawer.
  SmartReference<AutoWindow> settings = createSettingsWindow(outer, p_channelMask);
  settings->addSliderField("Intensity", "painteffect_scratch_intensity", &intensity, 0.0f, 1.0f, 0.0f, none);
  addInvertToggle(*settings, "painteffect_scratch_invert", invert,
                  Function<void(Button*)>([self](Button* p_button) {
                    self->invert = static_cast<ToggleButton*>(p_button)->isOn();
                  }));
  settings->add(nullptr);
  addExponentSliderRow(*settings, "Contrast", "painteffect_scratch_contrast", &contrast, 0.0f, 4.0f, 2.0f, none);
  settings->add(nullptr);
  addExponentSliderRow(*settings, "Sharpness", "painteffect_scratch_sharpness", &sharpness, -1.0f, 1.0f, 1.0f, none);
  settings->add(nullptr);
  // Adds a titled drawer to the settings and returns its inner window, which the caller fills
  // afterwards. The references made from get() share ownership of the same object.
  auto drawer = [&](const char* p_title) {
    SmartReference<AutoWindow> inner(new AutoWindow);
    SmartReference<Drawer> box(new Drawer(p_title));
    box->setContent(SmartReference<AutoWindow>(inner.get()));
    box->setMinor(true);
    settings->add(SmartReference<Control>(box.get()));
    settings->add(nullptr);
    return inner;
  };
  auto slider = [&](AutoWindow& r_window, const char* p_label, const char* p_tip, float* p_value, float p_min,
                    float p_max, float p_exponent) {
    addExponentSliderRow(r_window, p_label, p_tip, p_value, p_min, p_max, p_exponent, none);
    r_window.add(nullptr);
  };
  // Occlusion.
  SmartReference<AutoWindow> occlusion = drawer("Occlusion");
  slider(*occlusion, "Occlusion Intensity", "painteffect_scratch_occlusion_intensity", &occlusionIntensity, 0, 4, 2);
  slider(*occlusion, "Occlusion Contrast", "painteffect_scratch_occlusion_contrast", &occlusionContrast, 0, 4, 2);
  // Grunge and Scratch: texture field, tri-planar, blend list, intensity with invert, contrast, scale, rotation.
  struct Pattern {
    const char* drawer;
    const char* field;
    const char* fieldTip;
    const char* triTip;
    const char* listText;
    const char* listTip;
    const char* prefix;
    const char* tips[5];  // intensity, invert, contrast, scale, rotation
    // The slot is the reference the texture box edits, while the surface holds the map that is
    // rendered. The change callbacks carry a new texture from the first to the second.
    SmartReference<TextureResource>* slot;
    MaterialSurface* surface;
    bool* enabledFlag;
    bool* triPlanar;
    // The mode is the number sent to the shader, and the position is the list row that shows it.
    int32_t* mode;
    int32_t* position;
    // Holds intensity, contrast, scale and rotation. The tips have the inversion in second place,
    // so after the first entry a value's tip is one index further on: values[1] goes with tips[2].
    float* values[4];
    bool* invertFlag;
    bool scratch;
  };
  // The table is local to this call, so callbacks must copy the pointers they need from an entry
  // and not refer to the entry itself.
  const Pattern patterns[2] = {
      {"Grunge", "Grunge Map", "painteffect_scratch_grunge_map", "painteffect_scratch_grunge_tri_planar",
       "Grunge Blend Mode", "painteffect_scratch_grunge_blend_mode", "Grunge",
       {"painteffect_scratch_grunge_intensity", "painteffect_scratch_grunge_invert",
        "painteffect_scratch_grunge_contrast", "painteffect_scratch_grunge_scale",
        "painteffect_scratch_grunge_rotation"},
       &m_grungeSlot, &grungeSurface, &grungeEnabled, &triPlanarGrunge, &grungeMode,
       &mGrungeModeSelection, {&grungeIntensity, &grungeContrast, &grungeScale, &grungeRotation}, &grungeInvert,
       false},
      {"Scratch", "Scratch Map", "painteffect_scratch_scratch_map", "painteffect_scratch_scratch_tri_planar",
       "Scratch Blend Mode", "painteffect_scratch_scratch_blendmode", "Scratch",
       {"painteffect_scratch_scratch_intensity", "painteffect_scratch_scratch_invert",
        "painteffect_scratch_scratch_contrast", "painteffect_scratch_scratch_scale",
        "painteffect_scratch_scratch_rotation"},
       &m_scratchSlot, &scratchSurface, &scratchEnabled, &triPlanarScratch,
       &scratchMode, &mScratchModeSelection, {&scratchIntensity, &scratchContrast, &scratchScale, &scratchRotation},
       &scratchInvert, true}};
  for (const Pattern& pattern : patterns) {
    SmartReference<AutoWindow> window = drawer(pattern.drawer);
    SmartReference<TextureBox> field(new TextureBox(pattern.field));
    *pattern.slot = pattern.surface->getChannelTexture(kPatternChannel);
    field->enabled = *pattern.enabledFlag;
    // The slot was filled from the surface just above, so the box opens with the map the effect is
    // using.
    field->bindTexture(pattern.slot, cpr::TextureDesc(), 1);
    field->setTooltip(pattern.fieldTip, false);
    TextureBox* fieldPointer = field.get();
    const bool scratchField = pattern.scratch;
    // One callback serves both setting and clearing, as it reads whatever the box holds at that
    // moment, including nothing.
    auto mapChanged = Function<void()>([self, fieldPointer, scratchField]() {
      if (scratchField)
        self->onScratchMapChanged(fieldPointer);
      else
        self->onGrungeMapChanged(fieldPointer);
    });
    field->onTextureSet = mapChanged;
    field->onClear = mapChanged;
    // A file that cannot be read empties the box with neither of those: the effect lets its map
    // go as the box does. A set or a toggle has left the two alike by then.
    MaterialSurface* surface = pattern.surface;
    field->onChange = Function<void()>([fieldPointer, surface, mapChanged]() {
      // Compares the two texture pointers, so a change that left box and surface on the same map
      // does not raise the revision again.
      if (fieldPointer->getTexture().get() != surface->getChannelTexture(kPatternChannel).get()) mapChanged();
    });
    bool* flag = pattern.enabledFlag;
    // Writes the flag alone. settingsHash includes it, so no new texture revision is needed for
    // the redraw.
    field->onEnableToggle = Function<void()>([fieldPointer, flag]() { *flag = fieldPointer->enabled; });
    window->add(SmartReference<Control>(field.get()));
    window->addStretchSpace();
    SmartReference<CheckBox> tri(new CheckBox("Tri-Planar"));
    tri->bindBool(pattern.triPlanar);
    tri->setTooltip(pattern.triTip, false);
    window->add(SmartReference<Control>(tri.get()));
    window->add(nullptr);
    window->add(SmartReference<Control>(new Text(pattern.listText)));
    SmartReference<ListBox> list(new ListBox);
    for (int32_t i = 0; i < 6; ++i) {
      list->addLabel(kScratchListNames[i]);
      // The mode wins over the stored position: mode 10 with position 2 logs a warning and moves
      // the position to 4. This happens before the list is bound, so it opens on the row that
      // matches what is drawn.
      if (kListModes[i] == *pattern.mode && i != *pattern.position) {
        logWarning(scratchField ? "EffectScratchGenerator::placeGUI - mScratchModeSelection not matching selectedmode"
                                : "EffectScratchGenerator::placeGUI - mGrungeModeSelection not matching selectedmode");
        *pattern.position = i;
      }
    }
    list->bindInt(pattern.position);
    list->setTooltip(pattern.listTip, false);
    ListBox* listPointer = list.get();
    list->onChange = Function<void(Control*)>([self, listPointer, scratchField](Control*) {
      // The position is found again from the label, and the handler then sets mode and selection
      // together. A label that matches no name changes nothing.
      const std::string label = listPointer->selectedLabel();
      for (int32_t i = 0; i < 6; ++i) {
        if (label != kScratchListNames[i]) continue;
        if (scratchField)
          self->onScratchBlendModeChanged(i);
        else
          self->onGrungeBlendModeChanged(i);
      }
    });
    window->add(SmartReference<Control>(list.get()));
    window->add(nullptr);
    const std::string prefix = pattern.prefix;
    addExponentSliderRow(*window, (prefix + " Intensity").c_str(), pattern.tips[0], pattern.values[0], 0.0f, 1.0f, 1.0f,
                         none);
    // The pointer is copied out of the table entry, so the callback can capture it by value and
    // stay valid after the loop.
    bool* invertFlag = pattern.invertFlag;
    addInvertToggle(*window, pattern.tips[1], *invertFlag,
                    Function<void(Button*)>([invertFlag](Button* p_button) {
                      *invertFlag = static_cast<ToggleButton*>(p_button)->isOn();
                    }));
    window->add(nullptr);
    slider(*window, (prefix + " Contrast").c_str(), pattern.tips[2], pattern.values[1], 0, 4, 2);
    slider(*window, (prefix + " Scale").c_str(), pattern.tips[3], pattern.values[2], 0, 8, 1);
    slider(*window, (prefix + " Rotation").c_str(), pattern.tips[4], pattern.values[3], -360, 360, 1);
    // The pattern windows are handled here, while still in scope; the loop at the end covers the
    // settings, occlusion, edge and properties windows.
    for (const SmartReference<Control>& item : window->items)
      if (item) item->setEnabled(enabled);
  }
  // Edge.
  SmartReference<AutoWindow> edge = drawer("Edge");
  slider(*edge, "Edge Intensity", "painteffect_scratch_edge_intensity", &edgeIntensity, 0, 4, 2);
  slider(*edge, "Edge Thickness", "painteffect_scratch_edge_thickness", &edgeThickness, -2, 2, 1);
  slider(*edge, "Edge Contrast", "painteffect_scratch_edge_contrast", &edgeContrast, 0, 4, 2);
  SmartReference<Button> reset(new Button("Reset Defaults"));
  reset->setTooltip("painteffect_scratch_reset_defaults", false);
  // Passes the button as the sender, which makes resetDefaults call settingsChanged.
  reset->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->resetDefaults(p_button); });
  settings->add(SmartReference<Control>(reset.get()));
  settings->add(nullptr);
  // 3. Everything enabled only with channels shown.
  for (AutoWindow* window : {settings.get(), occlusion.get(), edge.get(), properties.get()})
    if (window)
      for (const SmartReference<Control>& item : window->items)
        if (item) item->setEnabled(enabled);
  // Layout is asked for once all rows exist, for the settings window first and then for the window
  // around it.
  settings->requestLayout();
  outer->requestLayout();
}

}  // namespace orvo
