// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintselect.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/actionnames.h"
#include "core/matrix.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "layers/layerproject.h"
#include "mesh/meshbuffer.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "scene/meshdrawrecord.h"
#include "scene/submeshsceneobject.h"
#include "tools/painttooltarget.h"

namespace orvo {

float paintSelectIsolation = 0.5f;

// The negated test sends NaN, which fails every comparison, to the 0 branch; written as p_value <
// 0 it would let NaN through to the return below.
float clampIsolation(float p_value) {
  if (!(p_value >= 0.0f)) return 0.0f;
  return p_value > 1.0f ? 1.0f : p_value;
}

int32_t clampFeather(int32_t p_value) { return std::clamp(p_value, 0, 512); }

// The range is checked before the cast because converting a NaN or an out-of-range double to
// int32_t is undefined. Fractions are cut off, so 12.9 gives 12.
int32_t clampFeather(double p_value) {
  if (!(p_value >= 0.0)) return 0;
  return p_value > 512.0 ? 512 : int32_t(p_value);
}

// A drag whose axis lengths sum to 240 pixels crosses the whole range. With a range of 0..1, (30,
// -20) counts as horizontal and adds 50 / 240, about 0.21. The horizontal test is generous: (-10,
// -20) still passes it, since 10 >= 0.5 * 20, so the value falls by 0.125 although the pointer
// moved mainly upwards.
float adjustValueByDrag(float p_dx, float p_dy, float& r_value, float p_minimum, float p_maximum) {
  const float range = p_maximum - p_minimum;
  // Returning before the clamp means a value already outside the range is left alone until there
  // is real movement.
  if (p_dx == 0.0f && p_dy == 0.0f) return range;
  const float ax = std::fabs(p_dx), ay = std::fabs(p_dy);
  float sign = 1.0f;
  if (ax >= 0.5f * ay)
    sign = p_dx >= 0.0f ? 1.0f : -1.0f;
  else
    sign = p_dy <= 0.0f ? 1.0f : -1.0f;
  r_value += sign * (ax + ay) / 240.0f * range;
  r_value = std::clamp(r_value, p_minimum, p_maximum);
  return range;
}

namespace {

constexpr const char* kQuadVertex = "data/shader/paint/quad.vert";

std::unique_ptr<VPToolTypeSettings> makePaintSelectSettings() { return std::make_unique<PaintSelectSettings>(); }

// Records of codes some other tool made first with a record of another kind (a stand-in's):
// the selection tools then keep their own.
std::map<uint32_t, std::unique_ptr<PaintSelectSettings>>& spareRecords() {
  // Keyed by type code, so tools with the same code share one record. bindTypeSettings hands out
  // plain pointers to these records, which the static map keeps alive for the rest of the run.
  static std::map<uint32_t, std::unique_ptr<PaintSelectSettings>> s_records;
  return s_records;
}

float selectFlipSign() { return cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f; }

// Viewport and scissor are set together, so a smaller rectangle left by an earlier draw cannot
// crop the pass.
void wholeSelectTarget(const cpr::TextureDesc& p_desc) {
  const cpr::Rect whole{0, 0, int32_t(p_desc.width), int32_t(p_desc.height)};
  cpr::Render::setViewport(whole);
  cpr::Render::setScissor(whole);
}

// Only size, format and sRGB count. A mask that is not a render target can therefore still match,
// which is why commitSelection tests renderTarget separately.
bool sameSelectLayout(const cpr::TextureDesc& p_a, const cpr::TextureDesc& p_b) {
  return p_a.width == p_b.width && p_a.height == p_b.height && p_a.format == p_b.format && p_a.sRGB == p_b.sRGB;
}

}  // namespace

VPToolPaintSelect::VPToolPaintSelect() {
  cullShader = getShaderResource("data/shader/paint/selection/cull.vert", "data/shader/paint/selection/cull.frag");
  bleedShader = getShaderResource(kQuadVertex, "data/shader/paint/selection/bleed.frag");
  copyShader = getShaderResource(kQuadVertex, "data/shader/paint/selection/copy.frag");
  featherShader = getShaderResource(kQuadVertex, "data/shader/paint/selection/feather.frag");
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  rasterState.create(raster);
  // One description is edited and reused for the three blend states, so each create call must stay
  // directly after the blendOpColor it depends on; the enable flag and the factors of one carry
  // over to all.
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = blend.dstColor = cpr::BLEND_ONE;
  blend.blendOpColor = cpr::BLEND_OP_ADD;
  accumulateBlend.create(blend);
  // Reverse subtract computes destination minus source, so the selection is taken away from the
  // mask and not the mask from the selection.
  blend.blendOpColor = cpr::BLEND_OP_REVERSE_SUBTRACT;
  removeBlend.create(blend);
  blend.blendOpColor = cpr::BLEND_OP_MAX;
  maximumBlend.create(blend);
  // A data name: the data folder serves it wherever the program was started from.
  flatNormal = getTextureResource("data/texture/flatnormal.dds", cpr::TextureDesc(), 0, true);
  shiftHeld = ctrlHeld = 0;
}

VPToolPaintSelect::~VPToolPaintSelect() = default;

VPToolPaintSelect::SettingsMaker VPToolPaintSelect::settingsMaker() const { return &makePaintSelectSettings; }

// Guarantees that typeSettings points to a PaintSelectSettings, which settings() relies on for its
// unchecked cast. A shared record of another kind is left untouched and a spare one is used in its
// place.
void VPToolPaintSelect::bindTypeSettings() {
  VPToolTypeSettings* record = toolTypeSettings(getTypeCode(), settingsMaker());
  if (!dynamic_cast<PaintSelectSettings*>(record)) {
    std::unique_ptr<PaintSelectSettings>& spare = spareRecords()[getTypeCode()];
    // The static_cast requires every settingsMaker override to return a record derived from
    // PaintSelectSettings. Ownership moves from the maker's pointer into the map.
    if (!spare) spare.reset(static_cast<PaintSelectSettings*>(settingsMaker()().release()));
    record = spare.get();
  }
  typeSettings = record;
}

// Binds on first use, so it can be called before the tool has ever been activated.
PaintSelectSettings& VPToolPaintSelect::settings() {
  if (!typeSettings) bindTypeSettings();
  return *static_cast<PaintSelectSettings*>(typeSettings);
}

void VPToolPaintSelect::setActive(bool p_on) {
  VPToolPaintBase::setActive(p_on);
  if (!p_on) {
    // Leaving the tool drops its textures and forgets held modifiers; a Shift still down at that
    // moment would otherwise turn a later commit into an addition.
    workingSelection.reset();
    coverage.reset();
    shiftHeld = ctrlHeld = 0;
    return;
  }
  settings();
  const LayerProject* project = LayerPainter::getTargetProject();
  if (!project || !project->selectionTexture || !project->selectionTexture->desc().renderTarget) needsClear = true;
}

// ---- Descriptors and the full-target pass ----

cpr::TextureDesc VPToolPaintSelect::selectionMaskDesc(bool p_antiAliased) {
  cpr::TextureDesc desc;
  if (const LayerProject* project = LayerPainter::getTargetProject()) {
    const BufferPool::Description buffer = project->channelBufferDesc(2, 2);
    if (buffer.width > 0 && buffer.height > 0)
      desc = buffer.format.makeTextureDesc(uint32_t(buffer.width), uint32_t(buffer.height), false, buffer.sampler);
  }
  // These assignments must follow makeTextureDesc, which fills the description from the project's
  // channel buffer; here only the size is wanted from it, and format, usage, mips and sampler are
  // replaced.
  desc.format = cpr::R8;
  desc.sRGB = 0;
  desc.renderTarget = 1;
  desc.loadStore = 0;
  desc.mipLevels = 1;
  desc.allowMipGeneration = 0;
  desc.sampler = cpr::SamplerDesc();
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  if (p_antiAliased) {
    // The doubling is done in 32 bits and capped before narrowing to 16. A width of 4096 becomes
    // 8192, while 16384 stays 16384, so at that size the anti-aliased variant is no larger than
    // the plain one.
    desc.width = uint16_t(std::min<uint32_t>(uint32_t(desc.width) * 2u, 16384u));
    desc.height = uint16_t(std::min<uint32_t>(uint32_t(desc.height) * 2u, 16384u));
  }
  return desc;
}

SmartReference<TextureResource> VPToolPaintSelect::makeSelectionTexture(bool p_antiAliased) {
  return createTextureResource(selectionMaskDesc(p_antiAliased), ImageHandle(), TEXTURE_FLAG_SINGLE_LEVEL);
}

// Source and destination must be different textures, as the pass reads one while drawing into the
// other. The clear comes before the wait for the shader, so a shader that does not build leaves
// the destination at 0.
void VPToolPaintSelect::runFullscreenPass(TextureResource* p_destination, TextureResource* p_source,
                                          ShaderResource* p_shader, const std::function<void()>& p_setParameters) {
  if (!p_destination || !p_source || !p_shader) return;
  cpr::Output output;
  if (!output.createFromTexture(&p_destination->texture(), nullptr)) return;
  cpr::RenderStateScope scope(true);
  cpr::Render::setOutput(&output);
  wholeSelectTarget(p_destination->desc());
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  if (!p_shader->waitForShader()) return;
  // Pushed only after the last early return, which keeps it paired with the pop at the end.
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::setShader(&p_shader->shader());
  cpr::Render::setTexture("tTex", &p_source->texture());
  const int32_t size[2] = {int32_t(p_source->desc().width), int32_t(p_source->desc().height)};
  cpr::Render::setInt2Array("uBufferSize", size, 1);
  // Runs with the shader already set and just before the draw, so callers can add uniforms or
  // textures of their own.
  if (p_setParameters) p_setParameters();
  // No vertex layout is bound: the six vertices of the quad have to come from the vertex shader
  // itself.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(0);
  cpr::Render::draw(6);
  cpr::Render::popBlendState();
}

// The caller must have set the shader, output and blend state; sub-meshes without a draw record or
// mesh buffer are skipped.
void VPToolPaintSelect::drawProjectSubMeshes() {
  cpr::Render::setFloat("uFlip", selectFlipSign());
  for (SubMeshSceneObject* subMesh : paintSubMeshes()) {
    const MeshDrawRecord* record = subMesh ? subMesh->drawItem.drawRecord : nullptr;
    if (!record || !record->meshBuffer) continue;
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: a scale of 2
    // along x multiplies a normal's x by 0.5. A matrix that cannot be inverted, such as one with
    // an axis scaled to 0, falls back to the world matrix.
    matrix inverse = record->world;
    if (!invertMatrix(inverse)) inverse = record->world;
    matrix normalMatrix;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) normalMatrix.m[4 * c + r] = inverse.m[4 * r + c];
    cpr::Render::setMatrix("uNormalMatrix", normalMatrix.m);
    cpr::Render::setMatrix("uModelMatrix", record->world.m);
    record->meshBuffer->bind();
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    // Draws just this sub-mesh's index range, as a mesh buffer can hold more than one.
    cpr::Render::drawIndexedFrom(subMesh->drawItem.currentRange.indexCount, subMesh->drawItem.currentRange.indexStart);
  }
  cpr::Render::setVertexLayout(nullptr);
}

// ---- The apply chain ----

void VPToolPaintSelect::apply(const float p_referenceDirection[4]) {
  // Reset before the early return, so a call without a working selection does not report the steps
  // of the previous one.
  lastBleedPasses = 0;
  lastFeatherRan = false;
  if (!workingSelection) return;
  postProcess();
  if (LayerPainter::getTargetProject()) cullSelection(p_referenceDirection);
  bleedSelection();
  if (!isFeatheredByShader() && hasFeatherOption() && settings().feather > 0) featherSelection();
  commitSelection();
}

// The constructor leaves postProcessShader empty, so this step is skipped until something assigns
// one.
void VPToolPaintSelect::postProcess() {
  if (!postProcessShader || !workingSelection) return;
  SmartReference<TextureResource> target = makeSelectionTexture(settings().antiAliased);
  if (!target) return;
  runFullscreenPass(target.get(), workingSelection.get(), postProcessShader.get());
  workingSelection = target;
}

// Draws the project's meshes at their texture coordinates twice, once for the culled selection and
// once for the coverage. Both results are taken over only after both passes, so an output that
// cannot be made leaves the selection unculled and the coverage empty.
void VPToolPaintSelect::cullSelection(const float p_referenceDirection[4]) {
  // Dropped first, so that no early return below leaves the bleed with coverage from an earlier
  // apply.
  coverage.reset();
  LayerProject* project = LayerPainter::getTargetProject();
  ShaderResource* shader = cullShader.get();
  if (!project || !shader || !workingSelection) return;
  const PaintSelectSettings& s = settings();
  SmartReference<TextureResource> target = makeSelectionTexture(s.antiAliased);
  SmartReference<TextureResource> covered = makeSelectionTexture(s.antiAliased);
  if (!target || !covered) return;
  TextureResource* normalMap = s.useNormalMap ? project->inputMapTexture(2) : nullptr;
  if (!normalMap) normalMap = flatNormal.get();
  // Pass 0 writes the culled selection, pass 1 the coverage of the UV triangles.
  for (int pass = 0; pass < 2; ++pass) {
    TextureResource* destination = pass == 0 ? target.get() : covered.get();
    cpr::Output output;
    if (!output.createFromTexture(&destination->texture(), nullptr)) return;
    cpr::RenderStateScope scope(true);
    cpr::Render::pushRasterState(&rasterState);
    // Where UV triangles overlap, the larger value stays: 0.4 and 0.7 give 0.7, where adding would
    // give 1.0.
    cpr::Render::pushBlendState(&maximumBlend);
    cpr::Render::setOutput(&output);
    wholeSelectTarget(destination->desc());
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    if (shader->waitForShader()) {
      cpr::Render::setShader(&shader->shader());
      cpr::Render::setTexture("tTSNormalMap", normalMap ? &normalMap->texture() : nullptr);
      cpr::Render::setTexture("tTex", &workingSelection->texture());
      cpr::Render::setFloat("uFalloffAmount", s.falloff);
      // Passed as a cosine, which compares directly with a dot product of unit vectors: 60 degrees
      // gives 0.5, and a larger angle gives a smaller number.
      cpr::Render::setFloat("uMaxAngle", std::cos(s.maxAngle * 3.14159f / 180.0f));
      cpr::Render::setVec3Array("uRefNormal", p_referenceDirection, 1);
      const float shift[2] = {0.0f, 0.0f};
      cpr::Render::setVec2Array("uUVShift", shift, 1);
      // Comparing with flatNormal also covers the option being on while the project has no normal
      // map; the flag is then 0.
      cpr::Render::setInt("uUseNormalMap", s.useNormalMap && normalMap != flatNormal.get() ? 1 : 0);
      cpr::Render::setInt("uCoverageOnly", pass);
      drawProjectSubMeshes();
    }
    cpr::Render::popBlendState();
    cpr::Render::popRasterState();
  }
  // Assigned after the loop because pass 1 still binds the old working selection as tTex.
  workingSelection = target;
  coverage = covered;
}

// Ping-pongs between two textures. The swap after each pass puts the newest result back in
// workingSelection, so it ends there for two passes as well as for three.
void VPToolPaintSelect::bleedSelection() {
  if (!workingSelection || !bleedShader) return;
  const int32_t passes = settings().antiAliased ? 3 : 2;
  SmartReference<TextureResource> spare =
      createTextureResource(workingSelection->desc(), ImageHandle(), TEXTURE_FLAG_SINGLE_LEVEL);
  if (!spare) return;
  // Coverage is absent when culling did not run or gave up, and it is used only if its size and
  // format match the selection's.
  const bool useCoverage = coverage && sameSelectLayout(coverage->desc(), workingSelection->desc());
  for (int32_t i = 0; i < passes; ++i) {
    runFullscreenPass(spare.get(), workingSelection.get(), bleedShader.get(), [&]() {
      cpr::Render::setInt("uFinalPass", i == passes - 1 ? 1 : 0);
      cpr::Render::setInt("uHasCoverage", useCoverage ? 1 : 0);
      // The lambda runs inside runFullscreenPass, before the swap, so workingSelection is still
      // this pass's source. It fills the texture slot when there is no coverage.
      cpr::Render::setTexture("tCoverage", useCoverage ? &coverage->texture() : &workingSelection->texture());
    });
    std::swap(workingSelection, spare);
  }
  lastBleedPasses = passes;
}

void VPToolPaintSelect::featherSelection() {
  if (!workingSelection || !featherShader) return;
  // Clamped again here, so the shader's radius stays within 0..512 whatever the record holds.
  const int32_t radius = clampFeather(settings().feather);
  // Separable: across, then down; the plain size also brings a doubled selection to the mask's.
  SmartReference<TextureResource> across = makeSelectionTexture(false);
  SmartReference<TextureResource> result = makeSelectionTexture(false);
  if (!across || !result) return;
  for (int pass = 0; pass < 2; ++pass) {
    TextureResource* source = pass == 0 ? workingSelection.get() : across.get();
    TextureResource* destination = pass == 0 ? across.get() : result.get();
    runFullscreenPass(destination, source, featherShader.get(), [&]() {
      cpr::Render::setInt("uRadius", radius);
      // The target size goes in beside uBufferSize because the two can differ: with a 1024 mask
      // and anti-aliasing, the first pass reads 2048 texels across and writes 1024, and the second
      // works at 1024 on both sides.
      const int32_t target[2] = {int32_t(destination->desc().width), int32_t(destination->desc().height)};
      cpr::Render::setInt2Array("uTargetSize", target, 1);
      const float direction[2] = {pass == 0 ? 1.0f : 0.0f, pass == 0 ? 0.0f : 1.0f};
      cpr::Render::setVec2Array("uDirection", direction, 1);
    });
  }
  workingSelection = result;
  lastFeatherRan = true;
}

// Picks or makes a drawable mask, blends the working selection into it and hands it to
// LayerPainter. A project mask that is already drawable is drawn into directly, so its texels have
// changed before setSelectionMask is called.
void VPToolPaintSelect::commitSelection() {
  LayerProject* project = LayerPainter::getTargetProject();
  if (!project || !workingSelection) return;
  const bool add = addMode || shiftHeld;
  const bool subtract = subtractMode || ctrlHeld;
  const cpr::TextureDesc plain = selectionMaskDesc(false);
  SmartReference<TextureResource> mask = project->selectionTexture;
  bool fresh = false;
  // Only a replacing commit discards a mask of another size or format. Adding and subtracting keep
  // it as it is, and the copy shader is given both sizes to fit the selection to it.
  if (!mask || (!sameSelectLayout(mask->desc(), plain) && !add && !subtract)) {
    mask = makeSelectionTexture(false);
    fresh = true;
  } else if (!mask->desc().renderTarget) {
    // A mask that cannot be drawn into (one loaded or made from an image) is carried over into
    // a render target of its own size first, so adding and subtracting keep what it held.
    cpr::TextureDesc desc = plain;
    desc.width = mask->desc().width;
    desc.height = mask->desc().height;
    SmartReference<TextureResource> drawable = createTextureResource(desc, ImageHandle(), TEXTURE_FLAG_SINGLE_LEVEL);
    // A direct copy is tried when the formats match; if they differ or the copy fails, the shader
    // pass below transfers the texels instead.
    if (drawable && mask->desc().format == desc.format && drawable->texture().copyFrom(mask->texture()))
      mask = drawable;
    else if (drawable) {
      TextureResource* into = drawable.get();
      runFullscreenPass(into, mask.get(), copyShader.get(), [into]() {
        const int32_t target[2] = {int32_t(into->desc().width), int32_t(into->desc().height)};
        cpr::Render::setInt2Array("uTargetSize", target, 1);
      });
      mask = drawable;
    } else {
      // Without a drawable copy the old texels cannot be carried over, so the commit starts from
      // an empty mask.
      mask = makeSelectionTexture(false);
      fresh = true;
    }
  }
  if (!mask) return;
  // A new mask holds nothing yet and is cleared; an existing one (carried over into a render
  // target when it was made from an image) keeps its texels for adding and subtracting, even
  // when the tool found no drawable mask when it was activated.
  if (fresh) needsClear = true;
  else needsClear = needsClear && !add && !subtract;
  {
    // Output and state scope live in this inner block so that both have ended before the mask is
    // handed over below.
    cpr::Output output;
    if (!output.createFromTexture(&mask->texture(), nullptr)) return;
    cpr::RenderStateScope scope(true);
    cpr::Render::pushRasterState(&rasterState);
    cpr::Render::setOutput(&output);
    wholeSelectTarget(mask->desc());
    // Replacing clears every time; adding or subtracting clears only a newly made mask, whose
    // texels are undefined until then.
    if ((!add && !subtract) || needsClear) cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    // Lowered only once the output exists: if making it fails, the request to clear survives for
    // the next commit.
    needsClear = false;
    // Testing subtract here is what lets it win when both modes are on. With 0.7 in the mask and
    // 0.5 selected, adding saturates at 1.0 and subtracting leaves 0.2.
    cpr::Render::pushBlendState(subtract ? &removeBlend : &accumulateBlend);
    if (copyShader && copyShader->waitForShader()) {
      cpr::Render::setShader(&copyShader->shader());
      cpr::Render::setTexture("tTex", &workingSelection->texture());
      const int32_t size[2] = {int32_t(workingSelection->desc().width), int32_t(workingSelection->desc().height)};
      cpr::Render::setInt2Array("uBufferSize", size, 1);
      const int32_t target[2] = {int32_t(mask->desc().width), int32_t(mask->desc().height)};
      cpr::Render::setInt2Array("uTargetSize", target, 1);
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setPrimitive(0);
      cpr::Render::draw(6);
    }
    cpr::Render::popBlendState();
    cpr::Render::popRasterState();
  }
  const bool stored = LayerPainter::setSelectionMask(mask);
  // The counter rises whether or not the mask was stored; only the action name depends on that.
  if (PaintToolTarget* target = PaintToolTarget::active()) ++target->changeCounter;
  if (stored) setPendingActionNameIfNone("Select");
}

}  // namespace orvo
