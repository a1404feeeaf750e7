// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/paintstroke.h"

#include <algorithm>
#include <cmath>

#include "cpr/output.h"
#include "paint/paintsurfacecontext.h"
#include "paint/stickersolver.h"
#include "paint/strokeinterpolation.h"
#include "paint/surfacemath.h"
#include "paint/surfacesample.h"

namespace orvo {

using namespace surf;

// Uses the upper 16 bits of the new state, so the result starts at 0 and stays below p_scale:
// state 0x80000000 with scale 1 gives 32768 / 65536 = 0.5.
float randomFloat(uint32_t& r_state, float p_scale) {
  r_state = nextPaintRandomState(r_state);
  return float(r_state >> 16) / 65536.0f * p_scale;
}

float PaintStroke::aspect() const {
  if (target && target->valid() && target->getHeight() > 0)
    return float(target->getWidth()) / float(target->getHeight());
  return fallbackAspect > 0.0f && std::isfinite(fallbackAspect) ? fallbackAspect : 1.0f;
}

// Draws the random values of the next dab, starting from seed rather than rngState: calling it
// again repeats the same roll until placeDab stores rngState as the seed. The order of the draws
// (rotation, jitters, frame) is part of the result, so changing it alters how a given seed paints.
void PaintStroke::rollDab() {
  uint32_t state = seed;
  rotation = randomFloat(state, 6.283f);
  // Maps 0..1 to -1..1, so jitter can push a parameter either way.
  for (float& j : jitter) j = 2.0f * randomFloat(state, 1.0f) - 1.0f;
  rngState = state;
  textureFrame = previousFrame + 1;
  if (!brush.tip.texSequential) {
    const int32_t n = std::max(1, brush.tip.texFrames);
    const uint32_t s1 = nextPaintRandomState(state);
    const uint32_t s2 = nextPaintRandomState(s1);
    rngState = s2;
    int32_t value = int32_t((s1 & 0xFFFF0000u) | (s2 >> 16));
    // Avoids showing the same tip frame twice running: with 4 frames, previous 6 and value 10 both
    // leave 2, so 11 is used.
    if (value % n == previousFrame % n) value += 1;
    textureFrame = value;
  }
}

void PaintStroke::reset() {
  savedPoints = points;
  points.clear();
  history.clear();
  committedDabs.clear();
  newDabs.clear();
  // The distance still to go before the next dab, taken before both counters are zeroed: nextDabAt
  // 10 with travelled 9.5 carries 0.5.
  carriedDistance = nextDabAt - travelled;
  travelled = nextDabAt = 0.0f;
  savedSeed = seed;
  savedFrame = previousFrame;
  rngState = seed;
  // Tiny but not zero: its length 0.0001 passes the 0.00001 test in placeDab, so a directional tip
  // gets a defined angle before any travel is known.
  startDirection = {0, 0.0001f, 0, 0};
  rollDab();
  // The tip's flag after its contrast asks for a first dab on the stroke itself.
  if (brush.tip.endFlag) jitter[BRUSH_SCATTER] = 0.0f;
}

// Undoes the split made by reset: the saved points go in front of those added since, and the
// carried distance becomes the next dab position, which fits a travelled of 0. Call it once per
// reset, as savedPoints is kept and would be inserted again.
void PaintStroke::restoreSavedPoints() {
  nextDabAt = carriedDistance;
  points.insert(points.begin(), savedPoints.begin(), savedPoints.end());
}

void PaintStroke::insertPoint(size_t p_position, const StrokePoint& p_point) {
  // A position past the end is clamped, so the point is appended.
  points.insert(points.begin() + std::ptrdiff_t(std::min(p_position, points.size())), p_point);
}

void PaintStroke::resizePoints(size_t p_count) { points.resize(p_count, StrokePoint()); }

namespace {

Vector4 normalizedOrZero(const Vector4& v) {
  Vector4 n = normalized(v);
  // Only x, y and z are normalized; w keeps its input value and goes on into the scatter offset.
  n.w = v.w;
  return n;
}

bool finite4(const Vector4& v) { return finite3(v) && std::isfinite(v.w); }

}  // namespace

// Places one dab at p_t between p_p1 and p_p2; the outer points only shape the curve. It uses the
// values already rolled, then stores the seed, rolls for the next dab and advances nextDabAt, even
// when this dab is rejected. Returns whether a dab was added to newDabs.
bool PaintStroke::placeDab(const StrokePoint& p_p0, const StrokePoint& p_p1, const StrokePoint& p_p2,
                           const StrokePoint& p_p3, float p_t, bool p_viewportStroke) {
  const PaintSurfaceContext& context = paintSurfaceContext();
  const BrushProjection& projection = brush.projection;
  const bool textureStroke = !p_viewportStroke;
  const bool contiguousRepick = p_viewportStroke && projection.mode != PROJECTION_UV &&
                                projection.mode != PROJECTION_STICKER && projection.contiguousOnly;
  const float sizeUnit = context.brushSizeUnit;
  const float spacingFactor =
      (projection.sizeSpace == SIZE_SCREEN && projection.mode == PROJECTION_SCREEN && !context.canvas) ? 2.0f : 1.0f;
  // Makes u and v steps comparable on a target that is not square: at 2048 x 1024 the ratio is 2,
  // so 0.1 in u counts as 0.2.
  const float ratio = p_viewportStroke ? 1.0f : aspect();

  // The point: interpolated, then its positions on the curve through the four points.
  StrokePoint S = interpolateStrokePoint(p_p1, p_p2, p_t);
  const Vector4 framePos =
      catmullRomCentripetal(row(p_p0.frame, 3), row(p_p1.frame, 3), row(p_p2.frame, 3), row(p_p3.frame, 3), p_t);
  // Coincident points can make the curve non-finite; the interpolated value then stands, as it
  // does for position and uv below.
  if (finite3(framePos)) {
    S.frame.m[12] = framePos.x;
    S.frame.m[13] = framePos.y;
    S.frame.m[14] = framePos.z;
  }
  const Vector4 position = catmullRomCentripetal(p_p0.position, p_p1.position, p_p2.position, p_p3.position, p_t);
  if (finite3(position)) S.position = {position.x, position.y, position.z, S.position.w};
  const Vector4 uv = catmullRomCentripetal(p_p0.uv, p_p1.uv, p_p2.uv, p_p3.uv, p_t);
  if (finite3(uv)) S.uv = {uv.x, uv.y, uv.z, S.uv.w};

  // Direction of travel along the walker's spline; a segment without one keeps the previous
  // dab's direction (or the start direction) rather than turning the dab by NaN.
  Vector4 d = sub(segmentSpline.evaluate(p_t + 0.001f), segmentSpline.evaluate(p_t - 0.001f));
  d = normalized(d);
  d.x *= ratio;
  d = normalized(d);
  const PaintDab* previous = !newDabs.empty() ? &newDabs.back() : !committedDabs.empty() ? &committedDabs.back() : nullptr;
  // Written as a negated comparison so that a NaN length is caught along with zero.
  if (!finite3(d) || !(length(d) > 0.0f)) d = previous ? previous->direction : startDirection;

  // The first dab has no predecessor and measures from the start of the segment.
  const Vector4 reference = previous ? (textureStroke ? previous->uv : row(previous->frame, 3))
                                     : (textureStroke ? p_p1.uv : row(p_p1.frame, 3));
  const Vector4 placement = textureStroke ? S.uv : row(S.frame, 3);
  Vector4 fromPrevious = sub(placement, reference);
  fromPrevious.x *= ratio;

  PaintDab dab;
  if (contiguousRepick) {
    // Rebuilds the pointer's ray, position minus hitRay being its origin. The sub-mesh found
    // limits the later reprojection to that surface; with none found, all paint sub-meshes are
    // candidates.
    dab.subMesh = sampleNearRay(paintSubMeshes(), sub(S.position, S.hitRay), S.hitRay).subMesh;
  } else if (projection.mode == PROJECTION_STICKER && p_p1.subMesh == p_p2.subMesh) {
    dab.subMesh = p_p1.subMesh;
  }
  dab.uv = S.uv;
  dab.frame = S.frame;
  if (textureStroke) {
    dab.uv = placement;
  } else {
    dab.frame.m[12] = placement.x;
    dab.frame.m[13] = placement.y;
    dab.frame.m[14] = placement.z;
  }
  dab.refNormal = S.refNormal;
  if (projection.refNormal == 2 || projection.refNormal == 3) {
    dab.refNormal = sampleNormalMap(S, projection.refNormal, context.normalMap);
  } else if (projection.refNormal == 4) {
    const Vector4 z = row(dab.frame, 2);
    const Vector4 n = normalized(z);
    dab.refNormal = {-n.x, -n.y, -n.z, -z.w};
  }
  dab.fromPrevious = fromPrevious;

  const BrushPenSample pen{S.pressure, S.tilt, S.fade};
  // Reads jitter at the time of the call, so calls after rollDab see the next dab's values.
  auto evaluate = [&](int32_t p_param) { return brush.tip.param(p_param).effectiveValue(pen, jitter[p_param]); };

  Vector4 T, B;
  if (textureStroke) {
    // Dividing by the ratio undoes the stretch of u, keeping scatter round on the target.
    T = {1.0f / ratio, 0, 0, 0};
    B = {0, 1, 0, 0};
  } else {
    T = normalizedOrZero(row(dab.frame, 0));
    B = normalizedOrZero(row(dab.frame, 1));
  }
  const float scatter = evaluate(BRUSH_SCATTER);
  const float c = std::cos(rotation), s = std::sin(rotation);
  const Vector4 offset = {scatter * (c * T.x + s * B.x), scatter * (c * T.y + s * B.y), scatter * (c * T.z + s * B.z),
                          scatter * (c * T.w + s * B.w)};

  dab.direction = d;
  if (brush.tip.directional && committedDabs.empty()) dab.direction = startDirection;
  dab.angle = evaluate(BRUSH_ANGLE);
  if (brush.tip.directional && length(dab.direction) > 0.00001f) {
    const Vector4 dir = normalized(dab.direction);
    const Vector4 tt = textureStroke ? Vector4{1, 0, 0, 0} : T;
    const Vector4 bb = textureStroke ? Vector4{0, 1, 0, 0} : B;
    // The angle is measured from the bitangent towards the tangent: travel along the bitangent
    // adds 0 degrees, along the tangent 90.
    const float turn = std::atan2(dot(dir, tt), dot(dir, bb)) * 180.0f / 3.14159f;
    if (std::isfinite(turn)) dab.angle += turn;
  }

  const float size = evaluate(BRUSH_SIZE) * sizeUnit;
  dab.radius = 0.5f * size;
  dab.scatterOffset = {offset.x * 3 * size, offset.y * 3 * size, offset.z * 3 * size, offset.w * 3 * size};
  dab.flow = evaluate(BRUSH_FLOW);
  dab.hardness = evaluate(BRUSH_HARDNESS);
  dab.squish = evaluate(BRUSH_SQUISH);
  dab.warp = evaluate(BRUSH_WARP);
  dab.opacity = evaluate(BRUSH_OPACITY);
  // The opacity at full pressure and tilt becomes the dab's opacity, and the variation below it
  // moves into flow: flow 0.8, opacity 0.3 and maximum 0.6 give flow 0.4 at opacity 0.6.
  const float maxOpacity = brush.tip.param(BRUSH_OPACITY).effectiveValue(BrushPenSample{1.0f, 1.0f, 0.0f}, 1.0f);
  if (maxOpacity > 0.001f) {
    dab.flow = dab.flow * dab.opacity / maxOpacity;
    dab.opacity = maxOpacity;
  }
  if (context.canvas) {
    dab.flow *= dab.opacity;
    dab.opacity = 1.0f;
  }
  dab.textureFrame = textureFrame;

  bool placed = false;
  const bool finiteDab = finite4(dab.uv) && finite3(row(dab.frame, 3)) && std::isfinite(dab.radius) &&
                         std::isfinite(dab.angle) && std::isfinite(dab.flow) && std::isfinite(dab.opacity);
  if (finiteDab && dab.radius * dab.squish > 0.00001f) {
    const Vector4& so = dab.scatterOffset;
    // Must run before the dab is stored, since it edits the dab in place. A miss does not reject
    // the dab.
    if (so.x * so.x + so.y * so.y + so.z * so.z > 0.00001f && !context.canvas)
      reprojectDab(dab, brush, sub(S.position, S.hitRay));
    // The first dab had nothing before it, so once a second arrives it takes the vector towards
    // that one.
    if (newDabs.size() == 1 && committedDabs.empty()) {
      PaintDab& first = newDabs.front();
      const Vector4 here = textureStroke ? dab.uv : row(dab.frame, 3);
      const Vector4 there = textureStroke ? first.uv : row(first.frame, 3);
      first.fromPrevious = sub(here, there);
    }
    newDabs.push_back(dab);
    placed = true;
  }

  // Both must be stored before rollDab, which starts from them; otherwise every dab would repeat
  // the same roll.
  seed = rngState;
  previousFrame = textureFrame;
  rollDab();
  const float spacing = evaluate(BRUSH_SPACING);
  // The floor of 0.01 keeps tiny or negative spacing from stalling the walk. Size 0.1 with spacing
  // 0.25 steps 0.025, or 0.05 when the factor is 2.
  const float step = spacingFactor * std::max(std::isfinite(spacing) ? spacing : 0.01f, 0.01f) * size;
  if (std::isfinite(step)) nextDabAt += step;
  return placed;
}

// Moves a scattered dab back onto the surface by casting a ray through its displaced point, by a
// method that depends on the projection. Screen-sized screen dabs keep their offset, and UV dabs
// keep it too, taking only a new reference normal.
bool reprojectDab(PaintDab& r_dab, const BrushSettings& p_brush, const Vector4& p_target) {
  const BrushProjection& projection = p_brush.projection;
  if (projection.mode == PROJECTION_STICKER) return placeStickerDab(r_dab, p_brush, p_target);
  if (projection.mode == PROJECTION_SCREEN && projection.sizeSpace == SIZE_SCREEN) return true;
  if (projection.mode == PROJECTION_UV) {
    PaintSample sample;
    const Vector4 at = add(r_dab.uv, r_dab.scatterOffset);
    if (!sampleAtUV(at, sample, p_brush)) return false;
    r_dab.refNormal = sample.refNormal;
    return true;
  }
  const std::vector<SubMeshSceneObject*> candidates =
      r_dab.subMesh ? std::vector<SubMeshSceneObject*>{r_dab.subMesh} : paintSubMeshes();
  const Vector4 P = row(r_dab.frame, 3), V = r_dab.scatterOffset;
  const Vector4 S = add(P, V), N = row(r_dab.frame, 2), Q = p_target;
  const float v = length(V), q = length(sub(Q, P));
  Vector4 R = Q;
  // With the target within twice the scatter length, a ray from it would meet the surface at a
  // poor slant, so a start point is sought along the normal instead.
  if (q < 2 * v) {
    const Vector4 O = add(Q, mul(N, 0.01f));
    const PaintSample near = sampleNearRay(candidates, O, N);
    if (near.subMesh) {
      const Vector4 H = near.position;
      // A near hit places the start just short of that surface, 99% of the way to it, so the ray
      // does not begin beyond it; a far one is capped at 2v.
      R = length(sub(H, P)) > 2 * v ? add(Q, mul(N, 2 * v)) : add(mul(H, 0.99f), mul(O, 0.01f));
    } else {
      R = add(S, mul(N, 2 * v));
    }
  } else if (q > 4 * v) {
    R = add(S, mul(normalized(sub(Q, P)), 4.0f));
  }
  const PaintSample found = sampleNearRay(candidates, R, sub(S, R));
  // Cleared even on a miss, leaving the dab at its unscattered place. On a hit only position and
  // uv change; the axes stay.
  r_dab.scatterOffset = {0, 0, 0, 0};
  if (!found.subMesh) return false;
  r_dab.frame.m[12] = found.frame.m[12];
  r_dab.frame.m[13] = found.frame.m[13];
  r_dab.frame.m[14] = found.frame.m[14];
  r_dab.uv = found.uv;
  return true;
}

bool placeStickerDab(PaintDab& r_dab, const BrushSettings& p_brush, const Vector4& p_target) {
  const std::vector<SubMeshSceneObject*> candidates =
      r_dab.subMesh ? std::vector<SubMeshSceneObject*>{r_dab.subMesh} : paintSubMeshes();
  // Lifted slightly along the normal, so the ray does not start exactly on the surface when the
  // target lies there.
  const Vector4 O = add(p_target, mul(row(r_dab.frame, 2), 0.01f));
  const PaintSample sample = sampleNearRay(candidates, O, sub(row(r_dab.frame, 3), O));
  if (!sample.subMesh) return false;
  StickerSolver solver;
  int32_t triangle = sample.triangle;
  // The ray finds the unscattered spot; the solver then slides the frame by the scatter offset,
  // which is cleared afterwards so it is not applied twice.
  solver.slideFrame(sample.subMesh, r_dab.scatterOffset, triangle, r_dab.frame, r_dab.uv);
  r_dab.scatterOffset = {0, 0, 0, 0};
  if (!p_brush.symmetry.enabled) {
    r_dab.subMesh = sample.subMesh;
    r_dab.triangle = triangle;
  }
  return true;
}

}  // namespace orvo
