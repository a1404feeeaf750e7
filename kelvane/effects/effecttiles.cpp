/*
 * Draws a procedural tile pattern into one channel per call with a fragment shader, and hands over
 * to the base render when the channel is off or no shader or target can be had. The settings are
 * plain members: the panel and the registered parameters point straight at them, and render turns
 * them into uniforms by way of passScale and derived. The hash, the writer and the reader each
 * walk these settings by hand, so a new one has to be added to each of them as well as to the
 * defaults.
 */
#include "effects/effecttiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/effectmeshpass.h"
#include "effects/effectpassshader.h"
#include "effects/effectpasslog.h"
#include "effects/materialproperties.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/togglebutton.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/projectchannels.h"
#include "layers/storedchannelcolor.h"
#include "resource/shaderdefines.h"

namespace orvo {

// Static, so the open state is shared by the panels of all tiles effects in the session and is not
// part of what serialize writes.
bool EffectTiles::tilesDrawerOpen = true;
bool EffectTiles::groutDrawerOpen = true;

namespace {

// Hashes the four raw bytes rather than the numeric value, so 0.0 and -0.0 give different input
// although they compare equal.
uint64_t hashTilesFloat(uint64_t p_hash, float p_value) { return layerHashBytes(p_hash, &p_value, 4); }

// A value v x t x 0.5 held below one half.
float halfOfT(float p_value, float p_t) {
  // With the value 0.1 and t 0.9 this gives 0.045. With both at 1 the product is exactly 0.5 and
  // comes back as 0.49999, so the result stays strictly under one half.
  const float v = p_value * p_t * 0.5f;
  return v >= 0.5f ? 0.49999f : v;
}

}  // namespace

// Both libraries are built from the same shader pair; render lets effectStageShader choose between
// them, depending on whether the pass draws over meshes.
EffectTiles::EffectTiles() : m_shaders(kVertexShader, kFragmentShader), m_meshShaders(kVertexShader, kFragmentShader) {
  // These zeros last only until resetDefaults below, which gives the four colour arrays their real
  // starting values.
  for (int c = 0; c < kEffectChannels; ++c)
    tileColors[c] = bevelColors[c] = groutColors[c] = shadowColors[c] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The mask has 24 bits set, one for each channel, so the first call covers channel 1 too. The
  // second call repeats the setup with the mask the effect keeps once bit 1 is gone.
  initChannelGradients(gradients, 0xFFFFFFu);
  channelBits &= ~2u;
  initChannelGradients(gradients, channelBits);
  projector.surfaceMode = PROJECTOR_UV;
  // A null sender fills in the values without calling settingsChanged, so nothing is announced
  // while the object is still being constructed.
  resetDefaults(nullptr);
  // Registration hands out the addresses of members, so the parameters stay valid only while this
  // object lives at the same place. The typeid has to match the member's real type, array length
  // included.
  registerParameter("tile colors", EffectParameterKind::ChannelVects, typeid(vect[kEffectChannels]), tileColors);
  registerParameter("bevel colors", EffectParameterKind::ChannelVects, typeid(vect[kEffectChannels]), bevelColors);
  registerParameter("grout colors", EffectParameterKind::ChannelVects, typeid(vect[kEffectChannels]), groutColors);
  registerParameter("shadow colors", EffectParameterKind::ChannelVects, typeid(vect[kEffectChannels]), shadowColors);
  registerParameter("gradient", EffectParameterKind::GradientMap, typeid(GradientMap), &gradients);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &invert);
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &intensity);
  registerParameter("tile count", EffectParameterKind::Int, typeid(int32_t), &tileCount);
  registerParameter("tile width", EffectParameterKind::Float, typeid(float), &tileWidth);
  registerParameter("tile height", EffectParameterKind::Float, typeid(float), &tileHeight);
  registerParameter("tile offset", EffectParameterKind::Float, typeid(float), &tileOffset);
  registerParameter("tile depth", EffectParameterKind::Float, typeid(float), &tileDepth);
  registerParameter("random depth", EffectParameterKind::Float, typeid(float), &randomDepth);
  registerParameter("bevel width", EffectParameterKind::Float, typeid(float), &bevelWidth);
  registerParameter("bevel depth", EffectParameterKind::Float, typeid(float), &bevelDepth);
  registerParameter("bevel roundness", EffectParameterKind::Float, typeid(float), &bevelRoundness);
  registerParameter("corner roundness", EffectParameterKind::Float, typeid(float), &cornerRoundness);
  registerParameter("random rotation", EffectParameterKind::Float, typeid(float), &randomRotation);
  registerParameter("random seed", EffectParameterKind::Int, typeid(int32_t), &seed);
  // The three limits are registered one by one as floats, so each axis can be addressed by its own
  // name.
  registerParameter("max x", EffectParameterKind::Float, typeid(float), &rotationMax[0]);
  registerParameter("max y", EffectParameterKind::Float, typeid(float), &rotationMax[1]);
  registerParameter("max z", EffectParameterKind::Float, typeid(float), &rotationMax[2]);
  registerParameter("grout width", EffectParameterKind::Float, typeid(float), &groutWidth);
  registerParameter("grout x", EffectParameterKind::Float, typeid(float), &groutX);
  registerParameter("grout y", EffectParameterKind::Float, typeid(float), &groutY);
  registerParameter("grout depth", EffectParameterKind::Float, typeid(float), &groutDepth);
  registerParameter("shadow depth", EffectParameterKind::Float, typeid(float), &shadowDepth);
  registerParameter("shadow width", EffectParameterKind::Float, typeid(float), &shadowWidth);
}

EffectTiles::~EffectTiles() {
  // The shader libraries are emptied first, while the rest of the effect is still intact.
  m_shaders.clear();
  m_meshShaders.clear();
  // placeGUI stores a lambda holding a raw pointer to this effect in onChange. Replacing it with
  // an empty function keeps the projector from calling into an effect that is being torn down.
  projector.onChange = Function<void()>();
  projector.onMethodChange = Function<void()>();
}

// Serves both the constructor and the panel's reset button. The sender is not otherwise used: a
// non-null one only marks the call as a user action, which changes how the gradients are reset and
// makes the function end with settingsChanged.
void EffectTiles::resetDefaults(Control* p_sender) {
  intensity = 1.0f;
  tileCount = 8;
  tileOffset = 0.5f;
  tileWidth = 2.0f;
  tileHeight = 1.0f;
  tileDepth = 0.5f;
  invert = false;
  groutWidth = 0.1f;
  groutX = 1.0f;
  groutY = 1.0f;
  groutDepth = 0.3f;
  shadowDepth = 0.1f;
  shadowWidth = 0.1f;
  bevelWidth = 0.1f;
  bevelRoundness = 0.0f;
  bevelDepth = 1.0f;
  cornerRoundness = 0.1f;
  randomRotation = 0.0f;
  for (int a = 0; a < 3; ++a) {
    // rotationMax can be edited in the panel, whereas blockRotation has neither a row there nor a
    // registered parameter. It is still hashed, stored and sent to the shader, so a loaded value
    // other than 0 does affect the drawing until a reset.
    rotationMax[a] = 5.0f;
    blockRotation[a] = 0.0f;
  }
  // Like blockRotation, this has no panel row and no registered parameter, but it takes part in
  // the hash, the stored block and the uniforms.
  randomScale = 0.0f;
  randomDepth = 0.0f;
  seed = 0;
  // Puts the projector back to its defaults but leaves the chosen projection, so a reset does not
  // throw the user from tri-planar back to UV.
  projector.resetKeepingMode();
  resetChannelGradients(gradients, p_sender != nullptr, channelBits);
  for (int c = 0; c < kEffectChannels; ++c) {
    gradients.invert[c] = false;
    // The defaults step down in equal parts, 1, 0.75, 0.5 and 0.25, from tile through bevel and
    // grout to shadow, with full alpha. They are written for all channels, including those the
    // mask leaves out.
    tileColors[c] = {1.0f, 1.0f, 1.0f, 1.0f};
    bevelColors[c] = {0.75f, 0.75f, 0.75f, 1.0f};
    groutColors[c] = {0.5f, 0.5f, 0.5f, 1.0f};
    shadowColors[c] = {0.25f, 0.25f, 0.25f, 1.0f};
  }
  // Comes last, so whoever reacts to the change sees the complete set of defaults and not a
  // half-reset effect.
  if (p_sender) {
    settingsChanged();
  }
}

float EffectTiles::passScale(int p_passMode) const {
  // A stored count of 0 or less would leave no tile; larger counts are kept.
  float scale = float(std::max<int32_t>(tileCount, 1));
  // In these three pass modes the count is reduced, and the projector's own surface mode decides
  // by how much. With 8 tiles the scale becomes 4 when surfaceMode is 2 and 2 otherwise; in the
  // remaining pass modes it stays 8.
  if (p_passMode == 2 || p_passMode == 4 || p_passMode == 16) scale *= projector.surfaceMode == 2 ? 0.5f : 0.25f;
  return scale;
}

// Turns the panel's widths into the fractions of a tile that the shader receives. With the
// defaults (grout 0.1, width 2, height 1) borderU is 0.025 and borderV 0.05, so t is 0.9 and m is
// 0.95. Bevel and corner then both come to 0.045, and the shadow length to 0.525 x 0.1 = 0.0525.
// The members are left untouched, so the stored settings keep the values the user entered.
EffectTiles::Derived EffectTiles::derived() const {
  Derived d;
  // Widths of 0 would divide by zero; the panel never goes below 0.001.
  const float width = tileWidth > 1e-6f ? tileWidth : 1e-6f;
  // The floor applies only to the divisor, so a stored height of 0 stays 0 in the member and in
  // the uUnitHeight uniform.
  const float height = tileHeight > 1e-6f ? tileHeight : 1e-6f;
  // Half of the grout goes to each side of a tile, hence the factor 0.5. Dividing by the tile's
  // width makes it relative, so a wider tile gets a smaller fraction for the same grout.
  d.borderU = groutWidth * groutX * 0.5f / width;
  d.borderV = groutWidth * groutY * 0.5f / height;
  // t is the smaller of the two spans left between the borders, capped at 1. Bevel and corner are
  // scaled by it, so they shrink as the grout widens.
  d.t = std::min({1.0f, 1.0f - 2.0f * d.borderU, 1.0f - 2.0f * d.borderV});
  // m is the larger remaining span and is held at 0 or above. Where the grout uses up both
  // directions, m is 0 and the shadow length equals shadowWidth.
  d.m = std::max({1.0f - 2.0f * d.borderV, 1.0f - 2.0f * d.borderU, 0.0f});
  d.bevelWidth = halfOfT(bevelWidth, d.t);
  d.cornerRoundness = halfOfT(cornerRoundness, d.t);
  d.shadowLength = (1.0f - d.m * 0.5f) * shadowWidth;
  return d;
}

SmartReference<BufferPool::Buffer> EffectTiles::render(LayerRenderer& r_renderer,
                                                       SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                       const LayerBlendStage& p_stage) {
  // The range test has to come first, since p_channel indexes the colour arrays further down and
  // is passed to isChannelEnabled here.
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  LayerRenderPass pass(p_channel, format);
  pass.blendStage = p_stage;
  // The projection, the inputs and the coverage are put on the pass before the target is prepared
  // and the shader chosen, because both of those steps read the pass.
  applyPassProjection(pass, projector);
  bindPassInputs(pass);
  beginProfileZone("");
  // An effect without an owner leaves the pass's coverage as it was constructed.
  if (owner) pass.coverage = owner->getSparseCoverage();
  float clear[4];
  channelClearColor(p_channel, clear);
  // A second reference to the input, kept because the target may be this same buffer or another
  // one. The failure path and the recycling at the end both need to tell the two apart.
  const SmartReference<BufferPool::Buffer> backing = p_input;
  SmartReference<BufferPool::Buffer> target = prepareTarget(r_renderer, p_input, p_channel, pass, clear);
  const bool meshes = effectDrawsOverMeshes(getProject(), pass);
  // The tests run left to right, so a missing target or one without a GPU texture never reaches
  // the shader lookup. Either case gives a null shader and shares the fallback below.
  cpr::Shader* shader =
      target && target->hasGpuTexture() ? effectStageShader(m_shaders, m_meshShaders, pass, meshes) : nullptr;
  if (!shader || !r_renderer.bindTarget(*target, LayerRenderer::targetMode(pass))) {
    // Only a target that differs from the input is given back. When they are the same buffer it is
    // still needed, as the base render receives it next.
    if (target && target != backing) r_renderer.recycleBuffer(target);
    // The profile zone opened above has to be closed on this path as well as on the normal one, or
    // the zones would no longer pair up.
    endProfileZone();
    return Effect::render(r_renderer, backing, p_channel, p_stage);
  }
  // The uniform calls below take no shader argument, so this one has to be set before them; it is
  // cleared again once the pass has run.
  cpr::Render::setShader(shader);
  effectPassBegin(this, kFragmentShader, LayerShaderLibrary::Permutation(pass, 0), {effectStageDefine(meshes)});
  const Derived d = derived();
  effectUniformFloat("uContrast", intensity);
  // Uses the mode that applyPassProjection put on the pass, so this line depends on that earlier
  // call.
  effectUniformFloat("uScale", passScale(pass.projector.mode));
  effectUniformFloat("uOffset", tileOffset);
  effectUniformFloat("uUnitWidth", tileWidth);
  effectUniformFloat("uUnitHeight", tileHeight);
  // Centres the depth on zero: the panel's range 0 to 1 becomes -0.5 to 0.5, and the default 0.5
  // gives no offset.
  effectUniformFloat("uUnitDepthOffset", tileDepth - 0.5f);
  effectUniformInt("uInvertEffect", invert ? 1 : 0);
  effectUniformFloat("uBevelWidth", d.bevelWidth);
  effectUniformFloat("uBevelDepth", bevelDepth);
  effectUniformFloat("uBevelRoundness", bevelRoundness);
  effectUniformFloat("uCornerRoundness", d.cornerRoundness);
  effectUniformFloat("uBorderU", d.borderU);
  effectUniformFloat("uBorderV", d.borderV);
  effectUniformFloat("uBorderDepth", groutDepth);
  effectUniformFloat("uProjectionOffset", 1.0f);
  effectUniformFloat("uBorderShadowDepth", shadowDepth);
  effectUniformFloat("uBorderShadowLength", d.shadowLength);
  effectUniformFloat("uRandomRotation", randomRotation);
  effectUniformFloat("uBlockRotX", blockRotation[0]);
  effectUniformFloat("uBlockRotY", blockRotation[1]);
  effectUniformFloat("uBlockRotZ", blockRotation[2]);
  effectUniformFloat("uBlockRollX", rotationMax[0]);
  effectUniformFloat("uBlockRollY", rotationMax[1]);
  effectUniformFloat("uBlockRollZ", rotationMax[2]);
  effectUniformFloat("uRandomScale", randomScale);
  // Halved on the way to the shader, so the slider's full range of 0 to 1 arrives as 0 to 0.5.
  effectUniformFloat("uRandomDepth", randomDepth * 0.5f);
  // Passes the address of x and relies on the four components of vect lying next to each other as
  // floats.
  effectUniformVec4("uTileColor", &tileColors[p_channel].x);
  // The bevel takes the tile's colour.
  effectUniformVec4("uBevelColor", &tileColors[p_channel].x);
  effectUniformVec4("uGroutColor", &groutColors[p_channel].x);
  effectUniformVec4("uShadowColor", &shadowColors[p_channel].x);
  // The product is formed in 64 bits because a large stored seed times 100 would overflow a signed
  // int. A seed of 30000000 gives 3000000000, which the narrowing then wraps to -1294967296 on
  // common platforms; the panel's own range ends at 10000.
  effectUniformInt("uRandomSeedValue", int32_t(int64_t(seed) * 100));  // stored seeds may be any int
  bindChannelGradient(gradients, p_channel);
  effectTextureNote("tTextureGradient", "gradient:" + std::to_string(p_channel));
  // Load/store access takes precedence: the backing is noted as the layer target in that case, and
  // as a sampled texture only when the stage has a backing without it.
  if (pass.blendStage.backingLoadStore)
    effectTextureNote("oLayerTarget", "backing");
  else if (pass.blendStage.hasBacking())
    effectTextureNote("tLayerBacking", "backing");
  if (pass.blendStage.hasMask()) effectTextureNote("tLayerMask", "mask");
  runEffectPass(r_renderer, pass, getProject(), meshes);
  cpr::Render::setShader(nullptr);
  // Must follow the draw, since the pass may still read the backing while it runs.
  recycleSpentBacking(r_renderer, backing, target);
  endProfileZone();
  return target;
}

void EffectTiles::setGradientGray(int p_channel, bool p_gray) { setChannelGradientGray(gradients, p_channel, p_gray); }

void EffectTiles::collectTools(std::vector<EffectToolRequest>& r_tools) {
  // In UV mode a null projector is passed on, so the tools are offered a projector only for the
  // other surface modes.
  collectToolsFor(r_tools, projector.surfaceMode == PROJECTOR_UV ? nullptr : &projector, false);
}

// Both directions must use the same stasisKey to find each other's data. Only the gradients travel
// this way; the colours and tile values are not part of it.
void EffectTiles::restoreFromStasis() { restoreGradientsFromStasis(getProject(), gradients, stasisKey()); }
void EffectTiles::storeToStasis() { storeGradientsToStasis(getProject(), gradients, stasisKey()); }

// The order of the values is part of the result, so moving a line changes the hash of unchanged
// settings. A setting left out here could change without the hash showing it.
uint64_t EffectTiles::settingsHash(int p_channel) const {
  uint64_t hash = Effect3D::settingsHash(p_channel);
  hash = hashTilesFloat(hash, intensity);
  hash = layerHashU32(hash, uint32_t(tileCount));
  for (float v : {tileOffset, tileWidth, tileHeight, tileDepth}) hash = hashTilesFloat(hash, v);
  hash = layerHashByte(hash, invert ? 1 : 0);
  for (float v : {groutWidth, groutX, groutY, groutDepth, shadowDepth, shadowWidth, bevelWidth, bevelDepth,
                  bevelRoundness, cornerRoundness, randomRotation, randomScale, randomDepth, blockRotation[0],
                  blockRotation[1], blockRotation[2], rotationMax[0], rotationMax[1], rotationMax[2]})
    hash = hashTilesFloat(hash, v);
  hash = layerHashU32(hash, uint32_t(seed));
  // Every channel's gradient and colours, whichever channel was asked.
  for (int c = 0; c < kEffectChannels; ++c) {
    // Because the loop covers all channels, editing the gradient of channel 5 also changes the
    // hash returned for channel 0.
    hash = channelGradientHash(gradients, c, hash);
    hash = layerHashByte(hash, gradients.invert[c] ? 1 : 0);
    for (const vect* colors : {tileColors, bevelColors, groutColors, shadowColors})
      hash = layerHashBytes(hash, &colors[c].x, 12);
  }
  return hash;
}

// Writes the base data, then this block, then the gradients, which is the order deserialize reads
// them in. The field names are the stored format and do not always follow the members: intensity
// is kept under "contrast" and shadowWidth under "shdlenth". Writer and reader therefore have to
// use the same spelling.
bool EffectTiles::serialize(Serializer& r_serializer) const {
  const bool ok = Effect3D::serialize(r_serializer);
  Serializer::WriteBlock block("EfTILE", r_serializer);
  // Stored so that a reader can work out how long the colour arrays should be, even if its own
  // channel count differs.
  block.addI32("chanmax", kEffectChannels);
  block.addFloat("contrast", intensity);
  block.addI32("tilecnt", tileCount);
  block.addFloat("offset", tileOffset);
  block.addFloat("width", tileWidth);
  block.addFloat("height", tileHeight);
  block.addFloat("depth", tileDepth);
  block.addBool("invert", invert);
  block.addFloat("border", groutWidth);
  block.addFloat("borderU", groutX);
  block.addFloat("borderV", groutY);
  block.addFloat("borderD", groutDepth);
  block.addFloat("shddepth", shadowDepth);
  block.addFloat("shdlenth", shadowWidth);
  block.addFloat("bvlwidth", bevelWidth);
  block.addFloat("bvldepth", bevelDepth);
  block.addFloat("bvlrnd", bevelRoundness);
  block.addFloat("crnrnd", cornerRoundness);
  block.addFloat("rndrot", randomRotation);
  block.addFloat("rndscale", randomScale);
  block.addFloat("rnddpth", randomDepth);
  block.addFloat("blkrotx", blockRotation[0]);
  block.addFloat("blkroty", blockRotation[1]);
  block.addFloat("blkrotz", blockRotation[2]);
  block.addFloat("blkrollx", rotationMax[0]);
  block.addFloat("blkrolly", rotationMax[1]);
  block.addFloat("blkrollz", rotationMax[2]);
  block.addI32("seed", seed);
  // Each array is written in one piece as four floats per channel: 24 x 4 x 4 = 384 bytes.
  block.addFloats("tilcolor", &tileColors[0].x, kEffectChannels * 4);
  block.addFloats("bvlcolor", &bevelColors[0].x, kEffectChannels * 4);
  block.addFloats("grtcolor", &groutColors[0].x, kEffectChannels * 4);
  block.addFloats("shdcolor", &shadowColors[0].x, kEffectChannels * 4);
  const bool written = block.finish();
  // The gradients are written first in this expression, so a failure in an earlier part does not
  // skip them; it only turns the result false.
  return writeChannelGradients(gradients, r_serializer, channelBits) && written && ok;
}

// The return value reports what the base found, not whether the tiles block was present.
bool EffectTiles::deserialize(Serializer& r_serializer) {
  const bool found = Effect3D::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // The flag is switched on only while the block is being looked for. The caller's setting is put
  // back straight after, ahead of the early return, so it is restored on either path.
  r_serializer.rewindOnMiss = true;
  {
    Serializer::ReadBlock block("EfTILE", r_serializer);
    r_serializer.rewindOnMiss = rewind;
    // Without the block the tile settings keep their present values and the gradients are not read
    // either.
    if (!block.found()) return found;
    int32_t count = 0;
    block.readBlockI32("chanmax", &count);
    // The count comes from the stored data, so it is bounded before it is used for sizes; a
    // negative one becomes 0 and then no colours are copied.
    count = std::clamp(count, 0, kMaxStoredChannels);
    block.readBlockFloat("contrast", &intensity);
    block.readBlockI32("tilecnt", &tileCount);
    block.readBlockFloat("offset", &tileOffset);
    block.readBlockFloat("width", &tileWidth);
    block.readBlockFloat("height", &tileHeight);
    block.readBlockFloat("depth", &tileDepth);
    block.readBlockBool("invert", &invert);
    block.readBlockFloat("border", &groutWidth);
    block.readBlockFloat("borderU", &groutX);
    block.readBlockFloat("borderV", &groutY);
    block.readBlockFloat("borderD", &groutDepth);
    block.readBlockFloat("shddepth", &shadowDepth);
    block.readBlockFloat("shdlenth", &shadowWidth);
    block.readBlockFloat("bvlwidth", &bevelWidth);
    block.readBlockFloat("bvldepth", &bevelDepth);
    block.readBlockFloat("bvlrnd", &bevelRoundness);
    block.readBlockFloat("crnrnd", &cornerRoundness);
    block.readBlockFloat("rndrot", &randomRotation);
    block.readBlockFloat("rndscale", &randomScale);
    block.readBlockFloat("rnddpth", &randomDepth);
    block.readBlockFloat("blkrotx", &blockRotation[0]);
    block.readBlockFloat("blkroty", &blockRotation[1]);
    block.readBlockFloat("blkrotz", &blockRotation[2]);
    block.readBlockFloat("blkrollx", &rotationMax[0]);
    block.readBlockFloat("blkrolly", &rotationMax[1]);
    block.readBlockFloat("blkrollz", &rotationMax[2]);
    block.readBlockI32("seed", &seed);
    // Each array as "chanmax" entries of 16 bytes; the first min(chanmax, 24) go to the channels,
    // never more than the field holds (a short field is reported and read as far as it goes).
    const std::pair<const char*, vect*> arrays[] = {
        {"tilcolor", tileColors}, {"bvlcolor", bevelColors}, {"grtcolor", groutColors}, {"shdcolor", shadowColors}};
    for (const auto& [name, colors] : arrays) {
      const Serializer::FieldHeader* field = block.findField(name);
      // A missing colour array is passed over and its channels keep the colours they had.
      if (!field) continue;
      // With a chanmax of 24 this is 384 bytes. A field of 320 bytes is logged as a mismatch, and
      // its 320 / 16 = 20 whole entries are still used, leaving channels 20 to 23 as they were.
      const int64_t expected = int64_t(count) * 16;
      if (int64_t(field->size) != expected)
        logError("ReadBlock read size error, field '%s' expected %u bytes, read %u. Check that this is a valid file, "
                 "and that types are not mis-matched.",
                 name, unsigned(expected), unsigned(field->size));
      const int64_t entries = std::min<int64_t>({int64_t(count), int64_t(kEffectChannels), int64_t(field->size / 16)});
      // A component that is no finite number keeps the colour the channel had.
      float stored[kEffectChannels * 4];
      // The copy goes to a local buffer first, so each component can be tested before it replaces
      // a live one. The buffer holds 24 entries, which the minimum above cannot exceed.
      std::memcpy(stored, block.fieldData(*field), size_t(entries) * 16);
      float* into = &colors[0].x;  // the array as the field stores it
      for (int64_t i = 0; i < entries * 4; ++i)
        if (std::isfinite(stored[i])) into[i] = stored[i];
    }
  }
  // Floats that are not finite would poison every texel.
  for (float* v : {&intensity, &tileOffset, &tileWidth, &tileHeight, &tileDepth, &groutWidth, &groutX, &groutY,
                   &groutDepth, &shadowDepth, &shadowWidth, &bevelWidth, &bevelDepth, &bevelRoundness,
                   &cornerRoundness, &randomRotation, &randomScale, &randomDepth, &blockRotation[0], &blockRotation[1],
                   &blockRotation[2], &rotationMax[0], &rotationMax[1], &rotationMax[2]})
    *v = finiteOr(*v, 0.0f);
  // The inner scope has ended by now, so the block object is already destroyed when the gradients
  // are read.
  readChannelGradients(gradients, r_serializer);
  return found;
}

void EffectTiles::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  // The panel needs an AutoWindow to lay its rows out; for another kind of parent, or for null,
  // nothing is built.
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  // An empty mask still builds the drawers, but leaves them disabled and without channel entries
  // under the material properties.
  const bool enabled = p_channelMask != 0;
  EffectTiles* self = this;
  const Function<void(Control*)> changed = panelChangedCallback(this);
  // 1. A projection change redraws the project.
  projector.onChange = Function<void()>([self]() { self->markProjectDirty(); });

  // 2. The projection drawer: UV and Tri-Planar.
  addEnabledProjectionDrawer(*this, *outer, 1 | 2, enabled);

  // 3. "Material Properties": per channel the tile, grout and shadow colours; Displacement and
  // Bump their gradient.
  SmartReference<AutoWindow> properties(new AutoWindow);
  // Here and below, further handles are made from the same raw pointer, so the drawer and the
  // local variable share one window. That is why it can still be filled after it has been handed
  // over.
  SmartReference<Drawer> propertiesDrawer(new Drawer("Material Properties"));
  propertiesDrawer->setContent(SmartReference<AutoWindow>(properties.get()));
  outer->add(SmartReference<Control>(propertiesDrawer.get()));
  outer->add(nullptr);
  for (int c = 0; c < kEffectChannels; ++c) {
    // Channel 1 is skipped even when its bit is set, in line with the constructor taking it out of
    // channelBits. A mask of 7 therefore gives panels for channels 0 and 2.
    if (!((p_channelMask >> c) & 1u) || c == 1) continue;
    if (c == 10 || c == 12) {
      placeChannelGradientPanel(gradients, properties.get(), c, changed);
      continue;
    }
    const char* channel = projectChannelName(c);
    SmartReference<AutoWindow> rows(new AutoWindow);
    SmartReference<Drawer> drawer(new Drawer(channel));
    drawer->setContent(SmartReference<AutoWindow>(rows.get()));
    struct Row {
      vect* colors;
      const char* tooltip;
      const char* text;
      const char* label;
    };
    // There is no bevel row, because render sends the tile colour for the bevel too. The labels
    // end in a space since the channel name is appended to them.
    const Row entries[] = {{tileColors, "painteffect_tiles_tile_color", "Tiles", "Tile "},
                           {groutColors, "painteffect_tiles_grout_color", "Grout", "Grout "},
                           {shadowColors, "painteffect_tiles_shadow_color", "Shadow", "Shadow "}};
    for (const Row& entry : entries) {
      SmartReference<ColorPicker> picker(new ColorPicker);
      // The picker is bound to the channel's own entry in the member array, so it edits the stored
      // colour directly.
      bindStoredChannelColor(*picker, &entry.colors[c].x, c);
      ColorSampleSource source;
      source.channel = c;
      source.label = std::string(entry.label) + channel;
      picker->setSampleSource(source);
      picker->setTooltip(entry.tooltip, false);
      picker->changeCallback = changed;
      picker->setEnabled(enabled);
      rows->add(SmartReference<Control>(picker.get()));
      rows->add(SmartReference<Control>(new Text(entry.text)));
      rows->addStretchSpace();
    }
    rows->add(nullptr);
    properties->add(SmartReference<Control>(drawer.get()));
    properties->add(nullptr);
  }

  // 4. "Tiles".
  SmartReference<AutoWindow> tiles(new AutoWindow);
  SmartReference<Drawer> tilesDrawer(new Drawer("Tiles"));
  tilesDrawer->setContent(SmartReference<AutoWindow>(tiles.get()));
  outer->add(SmartReference<Control>(tilesDrawer.get()));
  outer->add(nullptr);
  addExponentSliderRow(*tiles, "Intensity", "painteffect_tiles_intensity", &intensity, 0.0f, 16.0f, 4.0f, changed);
  addInvertToggle(*tiles, "painteffect_tiles_invert", invert,
                  Function<void(Button*)>([self, changed](Button* p_button) {
                    // The member is set before the change is announced, so a redraw started by the
                    // callback already uses the new value. The cast relies on the row's button
                    // being a ToggleButton.
                    self->invert = static_cast<ToggleButton*>(p_button)->isOn();
                    changed(p_button);
                  }));
  tiles->add(nullptr);
  // The slider covers 1 to 64, but that limits only what is entered here; a loaded count above 64
  // is still drawn.
  tiles->addIntSliderField("Tile Count", "painteffect_tiles_tile_count", &tileCount, 1, 64, 1.0f, changed);
  addExponentSliderRow(*tiles, "Tile Width", "painteffect_tiles_tile_width", &tileWidth, 0.001f, 2.0f, 1.0f, changed);
  addExponentSliderRow(*tiles, "Tile Height", "painteffect_tiles_tile_height", &tileHeight, 0.001f, 2.0f, 1.0f,
                       changed);
  const std::pair<const char*, const char*> unitRows[] = {
      {"Tile Offset", "painteffect_tiles_tile_offset"},         {"Tile Depth", "painteffect_tiles_tile_depth"},
      {"Random Depth", "painteffect_tiles_random_depth"},       {"Bevel Width", "painteffect_tiles_bevel_width"},
      {"Bevel Depth", "painteffect_tiles_bevel_depth"},         {"Bevel Roundness", "painteffect_tiles_bevel_roundness"},
      {"Corner Roundness", "painteffect_tiles_corner_roundness"}, {"Random Rotation", "painteffect_tiles_random_rotation"}};
  // Paired with unitRows by position, so both lists must keep the same order. The loop's fixed 8
  // has to follow if a row is added or removed.
  float* unitValues[] = {&tileOffset,  &tileDepth,      &randomDepth,     &bevelWidth,
                         &bevelDepth,  &bevelRoundness, &cornerRoundness, &randomRotation};
  for (size_t i = 0; i < 8; ++i)
    addExponentSliderRow(*tiles, unitRows[i].first, unitRows[i].second, unitValues[i], 0.0f, 1.0f, 1.0f, changed);
  tiles->addIntSliderField("Random Seed", "painteffect_seed_value", &seed, 0, 100, 1.0f, changed);
  tiles->add(SmartReference<Control>(new Text("Max")));
  tiles->addStretchSpace();
  const char* axes[3] = {"X", "Y", "Z"};
  const char* axisTips[3] = {"painteffect_tiles_rot_max_x", "painteffect_tiles_rot_max_y",
                             "painteffect_tiles_rot_max_z"};
  for (int a = 0; a < 3; ++a) {
    tiles->add(SmartReference<Control>(new Text(axes[a])));
    SmartReference<TextBox> box(new TextBox);
    // The text box and the spinner are bound to the same float, giving two ways to edit one limit.
    box->bindFloat(&rotationMax[a]);
    box->onChange = changed;
    box->setTooltip(axisTips[a], false);
    tiles->add(SmartReference<Control>(box.get()));
    SmartReference<Spinner> spinner(new Spinner);
    spinner->bindFloat(&rotationMax[a]);
    spinner->changeCallback = changed;
    spinner->setTooltip(axisTips[a], false);
    tiles->add(SmartReference<Control>(spinner.get()));
  }
  tiles->add(nullptr);

  // 5. "Grout".
  SmartReference<AutoWindow> grout(new AutoWindow);
  SmartReference<Drawer> groutDrawer(new Drawer("Grout"));
  groutDrawer->setContent(SmartReference<AutoWindow>(grout.get()));
  outer->add(SmartReference<Control>(groutDrawer.get()));
  outer->add(nullptr);
  addExponentSliderRow(*grout, "Grout Width", "painteffect_tiles_grout_width", &groutWidth, 0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*grout, "X", "painteffect_tiles_grout_scale_x", &groutX, 0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*grout, "Y", "painteffect_tiles_grout_scale_y", &groutY, 0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*grout, "Grout Depth", "painteffect_tiles_groutdepth", &groutDepth, 0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*grout, "Shadow Depth", "painteffect_tiles_shadow_depth", &shadowDepth, 0.0f, 1.0f, 1.0f,
                       changed);
  addExponentSliderRow(*grout, "Shadow Width", "painteffect_tiles_shadow_width", &shadowWidth, 0.0f, 1.0f, 1.0f,
                       changed);

  // 6. Reset Defaults.
  SmartReference<Button> reset(new Button("Reset Defaults"));
  reset->setTooltip("painteffect_tiles_reset_defaults", false);
  // The button is passed as the sender, which is what makes resetDefaults announce the change.
  reset->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->resetDefaults(p_button); });
  outer->add(SmartReference<Control>(reset.get()));
  outer->add(nullptr);

  // 7. The drawers open as every tiles panel left them; enabled only with channels shown.
  tilesDrawer->setOpen(tilesDrawerOpen);
  groutDrawer->setOpen(groutDrawerOpen);
  // The callbacks capture raw pointers because each is stored in the drawer it refers to. A
  // SmartReference there would make the drawer keep itself alive.
  Drawer* tilesPointer = tilesDrawer.get();
  Drawer* groutPointer = groutDrawer.get();
  tilesDrawer->onToggle = Function<void()>([tilesPointer]() { tilesDrawerOpen = tilesPointer->isOpen(); });
  groutDrawer->onToggle = Function<void()>([groutPointer]() { groutDrawerOpen = groutPointer->isOpen(); });
  // Goes over the direct items of each window and skips null entries. The colour pickers sit one
  // level deeper, inside the channel drawers, and so were given their state when they were
  // created.
  for (AutoWindow* window : {tiles.get(), grout.get(), properties.get()})
    for (const SmartReference<Control>& item : window->items)
      if (item) item->setEnabled(enabled);
  tilesDrawer->setEnabled(enabled);
  groutDrawer->setEnabled(enabled);
  propertiesDrawer->setEnabled(enabled);
  reset->setEnabled(enabled);
  // Layout is requested last, when the rows are in place and the drawers have their open state.
  tiles->requestLayout();
  grout->requestLayout();
  outer->requestLayout();
}

}  // namespace orvo
