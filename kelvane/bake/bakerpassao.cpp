// The hemisphere passes' drawing: the cleared values, the shading groups and parameters, the
// occluder scene, the batch plan and the batched hemisphere trace through the backend.
#include "bake/bakerpassao.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bake/bakerpassnormal.h"
#include "core/log.h"
#include "cpr/render.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Starting from 0 makes inverted (empty) bounds give 0, and an infinite extent is also turned into
// 0. Bounds of size 2 x 3 x 1 give 3.
float largestExtent(const BakeContext& p_context) {
  float extent = 0.0f;
  for (int a = 0; a < 3; ++a) extent = std::max(extent, p_context.boundsMax[a] - p_context.boundsMin[a]);
  return std::isfinite(extent) ? extent : 0.0f;
}

void keepFinite(float& r_value, float p_default, const std::string& p_tag) {
  if (std::isfinite(r_value)) return;
  logWarning("baker setting %s is not a finite number; the default %g is used", p_tag.c_str(), double(p_default));
  r_value = p_default;
}

}  // namespace

uint32_t hemisphereBatchSize(int32_t p_scheduling, int32_t p_backendType) {
  const uint32_t size = p_scheduling == 1 ? 16u : p_scheduling == 2 ? 8u : 32u;
  return p_backendType == TRACE_BACKEND_DXR ? size * 2u : size;
}

// ---- Occlusion ----

void BakerPassAO::read(Serializer::ReadBlock& p_block) {
  // The values must be loaded before they can be checked. The short code built below serves only
  // to name the setting in the warning.
  BakerPass::read(p_block);
  const std::string c = maps.empty() ? std::string() : maps[0].shortCode;
  keepFinite(searchDistance, 0.0f, c + "dist");
  keepFinite(floorStrength, 0.8f, c + "flstr");
  keepFinite(cavityWeight, m_defaultCavityWeight, c + "cos");
}

// Clears colour alone, unlike BakerPass::clearOutput. Texels that receive no hit stay white, which
// reads as unoccluded, with zero alpha.
void BakerPassAO::clearOutput() {
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0);
}

void BakerPassAO::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeAO", {}});
}

float BakerPassAO::hemisphereOffsetFor(const BakeContext& p_context) { return 0.00002f * largestExtent(p_context); }

void BakerPassAO::setIntersectionParams(RaycastCallContext& r_call) {
  // Kept in the member because traceParams derives the minimum ray distance from it later, so this
  // must run before the hemisphere trace. An extent of 10 gives an offset of 0.0002 and, at the
  // default scale of 0.1, a minimum distance of 0.00002.
  hemisphereOffset = hemisphereOffsetFor(*r_call.context);
  cpr::Render::setFloat("uHemisphereOffset", hemisphereOffset);
}

bool BakerPassAO::addPostIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeAOResolve", {}});
  return true;
}

void BakerPassAO::setPostIntersectionParams(RaycastCallContext& r_call) {
  cpr::Render::setFloat("uDither", dither ? ditherAmount(*r_call.context) : 0.0f);
}

HemispherePlan BakerPassAO::plan(int32_t p_sampleLevel, int32_t p_scheduling, int32_t p_backendType) const {
  HemispherePlan plan;
  const uint32_t level = uint32_t(std::clamp(p_sampleLevel, 0, 3));
  // Each level shifts by two bits, a division by 4: 256 rays become 64 at level 1 and 4 at level
  // 3. The outer max keeps at least one ray when the shift, or a ray count of 0, gives none.
  plan.raysPerSample = std::max(std::min(rayCount, kMaxHemisphereRays) >> (2u * level), 1u);
  plan.batchSize = hemisphereBatchSize(p_scheduling, p_backendType);
  // Rounds up so that a remainder gets its own batch: 100 rays in batches of 32 make 4 batches,
  // the last with 4 rays.
  plan.batches = (plan.raysPerSample + plan.batchSize - 1) / plan.batchSize;
  return plan;
}

HemisphereTraceParams BakerPassAO::traceParams(const HemispherePlan& p_plan, uint32_t p_batch, float p_floorHeight) const {
  HemisphereTraceParams params;
  const uint32_t first = p_batch * p_plan.batchSize;
  // The comparison guards the unsigned subtraction: a batch index past the plan's end yields 0
  // rays instead of wrapping to a huge count.
  const uint32_t count = first < p_plan.raysPerSample ? std::min(p_plan.batchSize, p_plan.raysPerSample - first) : 0u;
  params.rayCount = int32_t(count);
  params.rayCountTotal = int32_t(p_plan.raysPerSample);
  params.rayIndexStart = int32_t(first);
  params.minDistance = minDistanceScale * hemisphereOffset;
  params.maxDistance = searchDistance > 0.0f ? searchDistance : 1e20f;
  // A strength typed past the slider's 0..1 would make the floor's rays count as less than
  // blocked (below 0, seen above 1 is dropped by the trace anyway).
  params.floorOcclusion = floorOcclusion && floorStrength > 0.0f ? std::min(floorStrength, 1.0f) : 0.0f;
  // A cavity weight of 0 gives scale 0 and bias 1, and a weight of -1 gives scale 1 and bias 0.
  // Only the bias is clamped, so a weight of 1 gives -1 and 1.
  params.cosineScaleBias[0] = -cavityWeight;
  params.cosineScaleBias[1] = std::clamp(cavityWeight + 1.0f, 0.0f, 1.0f);
  // The batch's share of all rays so far, which makes the result a true mean even when the last
  // batch is short. For 100 rays in batches of 32 the shares are 1, 1/2, 1/3 and 4/100; the first,
  // being 1, gives no weight to earlier contents.
  params.blend = count ? float(count) / float(first + count) : 0.0f;
  params.writeDirection = writeDirection ? 1 : 0;
  params.cullBackFaces = twoSided ? 0 : 1;
  params.floorHeight = p_floorHeight;
  params.measureDistance = m_measureDistance ? 1 : 0;
  return params;
}

bool BakerPassAO::buildHemisphereScene(RaycastCallContext& r_call) {
  const BakeContext& context = *r_call.context;
  // An excluded group is kept apart in both directions: it sees only its own sources here, and the
  // loop below leaves its sources out of the scene shared by the other groups.
  if (!ignoreGroups || r_call.group->excludeWhenIgnoringGroups) return buildIntersectionScene(r_call);
  std::vector<TraceableMesh*> meshes;
  for (uint32_t g = 0; g < context.groupCount; ++g) {
    if (context.groups[g].excludeWhenIgnoringGroups) continue;
    for (const SmartReference<MeshSceneObject>& source : context.groups[g].sourceMeshes)
      if (source) meshes.push_back(static_cast<TraceableMesh*>(source.get()));
  }
  if (!r_call.traceScene || !r_call.traceScene->prepareBakeScene(meshes, context.useTransforms)) {
    if (r_call.traceScene) r_call.traceScene->invalidate();
    return false;
  }
  return true;
}

// Works only on iteration 0; on later ones it returns false with r_failed clear, which ends the
// sequence normally. A false result therefore means an error only when r_failed is set, and a
// cancelled bake is told by context.cancelled instead.
bool BakerPassAO::nextPostIntersectionPass(RaycastCallContext& r_call, bool& r_failed) {
  // 1.
  r_failed = false;
  if (r_call.postIterations != 0) return false;
  BakeContext& context = *r_call.context;
  // 2.
  cpr::Shader* shader = cpr::Render::getShader();
  cpr::Output* output = cpr::Render::getOutput();
  const int64_t layer = cpr::Render::getOutputLayer();
  // Tracing can change the bound output and shader, so both are saved above and put back on each
  // exit after this point. The resolve that follows relies on them.
  auto restore = [&]() {
    cpr::Render::setOutput(output, layer);
    if (shader) cpr::Render::setShader(shader);
  };
  // 3.
  if (!buildHemisphereScene(r_call)) {
    logError("BakerPassAO: failed to update ray tracing data in post intersection pass");
    r_failed = true;
    restore();
    return false;
  }
  TraceBackend* backend = context.traceBackend;
  TraceBackendBakeStorage* storage = r_call.storage;
  if (!backend || !storage) {
    r_failed = true;
    restore();
    return false;
  }
  // 4.-6. Every storage texel is an entry of the ray list; the empty ones are skipped.
  const HemispherePlan batches = plan(context.sampleLevel, context.scheduling, backend->type());
  // One entry per storage texel, hit or not: a 512 x 512 storage gives 262144. The count must
  // reach the counter buffer before the first batch is traced.
  const uint32_t entries = uint32_t(storage->width) * uint32_t(storage->height);
  const uint32_t counters[4] = {entries, 0u, 0u, 0u};
  if (!storage->counters.bufferData(counters, sizeof(counters), 0)) {
    r_failed = true;
    restore();
    return false;
  }
  // The floor lies at the bottom of the bake bounds on axis 1; inverted bounds, which mean nothing
  // was enclosed, put it at 0.
  const float floorHeight = context.boundsMin[1] <= context.boundsMax[1] ? context.boundsMin[1] : 0.0f;
  for (uint32_t i = 0; i < batches.batches; ++i) {
    HemisphereTraceParams params = traceParams(batches, i, floorHeight);
    // The seed is the same for all batches of a tile, so batches differ by their rayIndexStart,
    // not by the seed.
    params.seed = context.tile;
    if (!backend->traceBakeHemisphere(*storage, params)) {
      logError("BakerPassAO: the hemisphere rays could not be traced");
      r_failed = true;
      restore();
      return false;
    }
    // Long traces go to the GPU in several submissions.
    cpr::Render::flush();
    cpr::Render::setOutput(output, layer);
    // How far the tile is, and the bake's cancel request (a signal, a script or the pass's
    // window), every fourth batch.
    if (i % 4 == 0) context.showTileProgress(r_call.groupIndex, float(i + 1) / float(batches.batches));
    if (i % 4 == 0 && context.cancelAsked()) {
      context.cancelled = true;
      // Leaves through the common restore below. The mean then covers only the batches done, and
      // the false result keeps it from being reported as a finished trace.
      break;
    }
  }
  // 7.
  restore();
  return !context.cancelled;
}

// ---- Bent normals ----

BakerPassBentNormal::~BakerPassBentNormal() = default;

void BakerPassBentNormal::clearOutput() {
  // This colour is the usual encoding of the tangent-space normal (0, 0, 1), so untouched texels
  // hold an unbent normal with zero alpha.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.5f, 0.5f, 1.0f, 0.0f, 1.0f, 0);
}

void BakerPassBentNormal::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeBentNormals", {}});
}

void BakerPassBentNormal::setSourceMeshParams(RaycastCallContext& r_call) { bindNormalMapParams(r_call, materialDefaults); }

bool BakerPassBentNormal::addPostIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeBentNormalsResolve", {}});
  return true;
}

// Replaces the tangent-space version rather than calling it, so a change to the define group there
// has to be repeated here.
bool BakerPassBentNormalObj::addPostIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.addDefine({"BENT_NORMAL_WORLDSPACE", "", ""});
  r_defines.groups.push_back(ShaderDefineGroup{"bakeBentNormalsResolve", {}});
  return true;
}

void BakerPassBentNormal::flipParams(int32_t p_tangentOrientation, float r_flip[3]) const {
  r_flip[0] = flip[0] ? -1.0f : 1.0f;
  // In tangent space the user's flip and a left-handed orientation cancel each other. Orientation
  // 1 gives -1 without the flip and 1 with it; any other orientation gives 1 without and -1 with.
  r_flip[1] = objectSpace ? (flip[1] ? -1.0f : 1.0f) : (flip[1] == (p_tangentOrientation == 1) ? 1.0f : -1.0f);
  r_flip[2] = flip[2] ? -1.0f : 1.0f;
}

void BakerPassBentNormal::setPostIntersectionParams(RaycastCallContext& r_call) {
  // The offset comes from the intersection step's setIntersectionParams. This override does not
  // call the occlusion version, so uDither has to be set here as well.
  cpr::Render::setFloat("uHemisphereOffset", hemisphereOffset);
  float values[3];
  flipParams(r_call.request->tangentOrientation, values);
  cpr::Render::setVec3Array("uDstNormalMapFlip", values, 1);
  cpr::Render::setFloat("uDither", dither ? ditherAmount(*r_call.context) : 0.0f);
}

void BakerPassBentNormal::setPostDestinationMeshParams(RaycastCallContext& r_call) {
  MeshSceneObject* mesh = r_call.destination ? r_call.destination->getParentMesh() : nullptr;
  float params[4];
  // A missing destination or parent mesh falls back to tangent space 0, so the uniform is still
  // set and no earlier mesh's value lingers.
  BakerPassNormal::tangentSpaceParams(mesh ? mesh->drawRecord.tangentSpace : 0, false, params);
  cpr::Render::setVec4Array("uDstNormalMapParams", params, 1);
}

// ---- Thickness ----

void BakerPassThickness::clearOutput() {
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
}

void BakerPassThickness::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeThickness", {}});
}

bool BakerPassThickness::addPostIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeThicknessResolve", {}});
  return true;
}

float BakerPassThickness::rangeFor(const BakeContext& p_context) const {
  const float extent = largestExtent(p_context);
  // Written as a negated comparison so that only a positive extent passes. Without a usable extent
  // or scale the range is 0.
  if (!(extent > 0.0f) || std::isnan(thicknessScale)) return 0.0f;
  // A scale of 0 (the slider's end) or below, or one so small that its inverse overflows, puts
  // every thickness past the top of the range, as a scale just above 0 does: the map is white
  // wherever the source has depth, not black.
  constexpr float kSaturating = std::numeric_limits<float>::max();
  // An extent of 4 with a scale of 0.5 gives a span of 2 and a range of 0.5, so a thickness of 2
  // times the range is 1.
  const float span = extent * thicknessScale;
  // Also catches a product of two tiny positive values that underflows to 0, before it is used as
  // a divisor.
  if (!(span > 0.0f)) return kSaturating;
  // An overflowing span gives 0, the limit of its inverse.
  if (!std::isfinite(span)) return 0.0f;
  const float range = 1.0f / span;
  return std::isfinite(range) ? range : kSaturating;
}

void BakerPassThickness::setPostIntersectionParams(RaycastCallContext& r_call) {
  cpr::Render::setFloat("uDither", dither ? ditherAmount(*r_call.context) : 0.0f);
  cpr::Render::setFloat("uRange", rangeFor(*r_call.context));
  cpr::Render::setFloat("uCurve", gamma ? 2.2f : 1.0f);
}

}  // namespace orvo
