// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The layer painter's straight strokes (Shift) and drag adjustments (Ctrl + right, Z held).
//
//   Shift-press after a stroke in the same view:   strokeLine(previous end -> press point)
//   Shift held while dragging:                     snapToLine (5-unit dead zone, then one of
//                                                  four axes through the anchor)
//   Ctrl + right drag:                             brush size (Shift: brush angle)
//   Z held + left / middle / right drag:           stencil angle / position / scale
#include <algorithm>
#include <cmath>

#include "core/actionnames.h"
#include "gui/editorservices.h"
#include "layers/layertreeops.h"
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "renderer/quickdraw.h"
#include "tools/vptoollayerpainter.h"
#include "viewport/layerpaintersurface.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace LP = LayerPainter;

namespace {

// Builds straight strokes by feeding LayerPainter interpolated samples between two known points,
// as if the cursor had been dragged along them. The end of the last stroke is stored on the
// painted effect itself, so it changes with the target layer, while the anchor, the chosen axis
// and lineMode belong to the tool. setLineAnchor has to run before snapToLine, which measures from
// that anchor and keeps its axis until the anchor is set anew. strokeLine and drawLinePreview work
// only when the view of the last stroke is also the input view. Drag adjustments go through the
// brush editor link and are refused during a stroke.
constexpr uint32_t kShift = 1, kCtrl = 2;
// All four axes are about one unit long, so their projections can be compared directly. One sense
// per axis is enough because snapToLine compares absolute values.
constexpr float kLineAxes[4][2] = {{1.0f, 0.0f}, {0.707f, 0.707f}, {0.0f, 1.0f}, {0.707f, -0.707f}};

// The paint effect the painter paints: the selected layer's active effect as the Layers window
// hands it on (the content, or the mask in mask mode).
EffectPaint* strokeEndEffect() { return LP::targetPaintEffect(); }

// A hidden target counts as no target, which keeps the line preview from showing over a layer that
// is not visible.
bool hasPaintTarget() { return LP::hasTarget() && !LP::targetHidden(); }

// Sets the canvas position only; the other parameters keep their defaults, so they do not vary
// along a straight stroke.
LP::CanvasInputParams fullPressure(float p_u, float p_v) {
  LP::CanvasInputParams params;
  params.canvasU = p_u;
  params.canvasV = p_v;
  return params;
}

// The canvas point of a canvas view in root coordinates.
bool canvasRootPoint(ViewportCanvas& r_canvas, const Vector4& p_uv, float& r_x, float& r_y) {
  float xy[4] = {0, 0, 0, 0};
  LayerPainterSurface& surface = r_canvas.surface();
  surface.canvasToControl(p_uv.x, p_uv.y, xy);
  r_x = xy[0];
  r_y = xy[1];
  Control::toRoot(&surface, r_x, r_y);
  // strokeLine derives its number of samples from these points, and a value that is not finite
  // could not be converted to a count.
  return std::isfinite(r_x) && std::isfinite(r_y);
}

}  // namespace

// The point is a canvas position in x and y for a canvas view and a world position for a scene
// view. Without an effect r_point is left untouched; with an unpainted one it is overwritten with
// zeros and the result is false.
bool VPToolLayerPainter::lastStrokePoint(Vector4& r_point) {
  const EffectPaint* effect = strokeEndEffect();
  if (!effect) return false;
  r_point = {effect->lastPosition[0], effect->lastPosition[1], effect->lastPosition[2], effect->lastPosition[3]};
  // A layer never painted, or whose strokes were all undone, holds (0, 0, 0, 0): no end at all,
  // not the world's origin.
  return r_point.x != 0.0f || r_point.y != 0.0f || r_point.z != 0.0f || r_point.w != 0.0f;
}

void VPToolLayerPainter::setLastStrokePoint(const Vector4& p_point) {
  EffectPaint* effect = strokeEndEffect();
  // With no effect or no sub-mesh to paint, the previously stored end stays as it is.
  if (!effect || paintSubMeshes().empty()) return;
  effect->lastPosition[0] = p_point.x;
  effect->lastPosition[1] = p_point.y;
  effect->lastPosition[2] = p_point.z;
  effect->lastPosition[3] = p_point.w;
}

void VPToolLayerPainter::setLineAnchor(bool p_shift, float p_x, float p_y) {
  const bool chosen = lineDirection[0] != 0.0f || lineDirection[1] != 0.0f;
  // During a stroke the anchor stays put while Shift is held or once an axis is chosen, so letting
  // go of Shift and pressing it again returns to the same line. In a free stroke without an axis
  // each call moves the anchor along, and a later Shift starts its line from the latest point.
  if (LP::state().strokeInProgress && (p_shift || chosen)) {
    lineMode = p_shift;
    return;
  }
  lineAnchor[0] = p_x;
  lineAnchor[1] = p_y;
  lineAnchor[2] = lineAnchor[3] = 0.0f;
  std::fill(lineDirection, lineDirection + 4, 0.0f);
  lineMode = p_shift;
}

void VPToolLayerPainter::snapToLine(float& r_x, float& r_y) {
  const float dx = r_x - lineAnchor[0], dy = r_y - lineAnchor[1], dz = -lineAnchor[2];
  // A direction of (0, 0) means that no axis is chosen yet; setLineAnchor restores that state.
  if (lineDirection[0] == 0.0f && lineDirection[1] == 0.0f) {
    // Close to the anchor the direction is mostly jitter, so the point is held on the anchor and
    // no axis is picked. An offset of (3, 3) is 4.24 long and stays held; (3, 4) is exactly 5 and
    // goes on to pick an axis.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < 5.0f) {
      r_x = lineAnchor[0];
      r_y = lineAnchor[1];
      return;
    }
    int best = 0;
    float bestValue = -1.0f;
    for (int i = 0; i < 4; ++i) {
      // The largest absolute projection wins, and a tie keeps the earlier axis. An offset of (10,
      // 4) gives 10 on the x axis against 9.9 on the diagonal and snaps to x; (10, 5) gives 10
      // against 10.6 and snaps to the diagonal.
      const float value = std::fabs(dx * kLineAxes[i][0] + dy * kLineAxes[i][1]);
      if (value > bestValue) {
        bestValue = value;
        best = i;
      }
    }
    lineDirection[0] = kLineAxes[best][0];
    lineDirection[1] = kLineAxes[best][1];
    lineDirection[2] = lineDirection[3] = 0.0f;
  }
  // The signed distance along the axis, so the point can move to either side of the anchor. With
  // the anchor at (100, 100), the rising diagonal and a cursor at (110, 105), t is 10.6 and the
  // result is about (107.5, 107.5).
  const float t = dx * lineDirection[0] + dy * lineDirection[1];
  r_x = lineAnchor[0] + lineDirection[0] * t;
  r_y = lineAnchor[1] + lineDirection[1] * t;
}

// Both ends are in the space of the view: canvas coordinates or world positions. The stroke begun
// here is not released here after its last sample.
void VPToolLayerPainter::strokeLine(const Vector4& p_from, const Vector4& p_to, Viewport* p_viewport) {
  LayerPainterInput& in = layerPainterInput();
  // The stored end has meaning only in the view where it was made, since a canvas position and a
  // world position share the same four floats.
  if (!p_viewport || p_viewport != in.lastStrokeViewport || p_viewport != inputViewport) return;
  const float ex = p_to.x - p_from.x, ey = p_to.y - p_from.y, ez = p_to.z - p_from.z;
  const float length = std::sqrt(ex * ex + ey * ey + ez * ez);
  // Written as a negated comparison so that a length that is not a number is rejected along with
  // one that is too short.
  if (!(length >= 0.0001f)) return;
  if (editorServices().addSceneModification) editorServices().addSceneModification();
  requestCommit();
  if (p_viewport->typeCode() == ViewportCanvas::kTypeCode) {
    auto* canvas = static_cast<ViewportCanvas*>(p_viewport);
    float sx = 0, sy = 0, tx = 0, ty = 0;
    if (!canvasRootPoint(*canvas, p_from, sx, sy) || !canvasRootPoint(*canvas, p_to, tx, ty)) return;
    const float f = std::hypot(tx - sx, ty - sy);
    // A stroke still running is closed first, so the line becomes a stroke of its own instead of
    // extending the old one.
    if (LP::state().strokeInProgress) LP::onRelease();
    LP::onCanvasPress(fullPressure(p_from.x, p_from.y));
    // The press may not start a stroke; the counter and the drags below apply only to one that did
    // start.
    if (!LP::state().strokeInProgress) return;
    ++in.strokesBegun;
    // One sample per ten units of length on the screen plus two, so even a very short line gets a
    // sample between its ends: a length of 95 gives 11. The cap is applied before the conversion
    // to keep the count within range.
    const int64_t n = 2 + int64_t(std::min(f / 10.0f, 1048576.0f));
    for (int64_t i = 1; i <= n; ++i) {
      // Starts at 1/n because the press has already placed the first point, and reaches exactly 1
      // at the last sample.
      const float t = float(i) / float(n);
      LP::onCanvasDrag(fullPressure(p_from.x + ex * t, p_from.y + ey * t), i < n);
      ++in.pointsAdded;
    }
    return;
  }
  if (p_viewport->typeCode() != ViewportScene::kTypeCode) return;
  auto* scene = static_cast<ViewportScene*>(p_viewport);
  const float a[3] = {p_from.x, p_from.y, p_from.z}, b[3] = {p_to.x, p_to.y, p_to.z};
  const Vector4 start = scene->worldToViewport(a), end = scene->worldToViewport(b);
  const float f = std::hypot(end.x - start.x, end.y - start.y);
  if (!std::isfinite(f)) return;
  if (LP::state().strokeInProgress) LP::onRelease();
  // A previous end behind the eye (the camera moved past it) projects through the eye onto the
  // opposite side of the view: it is out of sight, and its pick misses as one off the view does.
  if (start.w < 0.0f) return;
  // The line needs a surface under its start; a miss there drops the whole line.
  if (!updateSurfaceHit(p_viewport, start.x, start.y)) return;
  // Copied because in.hit is shared and every later updateSurfaceHit writes to it.
  const PaintSample first = in.hit;
  LP::beginSurfaceStroke(fullPressure(first.uv.x, first.uv.y), first);
  if (!LP::state().strokeInProgress) return;
  ++in.strokesBegun;
  const int64_t n = 2 + int64_t(std::min(f / 10.0f, 1048576.0f));
  for (int64_t i = 1; i <= n; ++i) {
    const float g = float(i) / float(n);
    // The points are spaced evenly in the view and picked again one by one, so the stroke follows
    // the surface instead of cutting straight through the world. A sample that misses is skipped
    // and the stroke continues beyond the gap.
    if (!updateSurfaceHit(p_viewport, start.x * (1.0f - g) + end.x * g, start.y * (1.0f - g) + end.y * g)) continue;
    const PaintSample hit = in.hit;
    LP::onSurfaceDrag(fullPressure(hit.uv.x, hit.uv.y), hit, i < n);
    ++in.pointsAdded;
  }
}

void VPToolLayerPainter::drawLinePreview(Viewport* p_viewport) {
  const LayerPainterInput& in = layerPainterInput();
  Vector4 last;
  if (!p_viewport || !hasPaintTarget() || !lineMode || !in.hasLastPoint || !lastStrokePoint(last)) return;
  if (last.x == 0.0f && last.y == 0.0f && last.z == 0.0f) return;
  if (LP::state().strokeInProgress || p_viewport != in.lastStrokeViewport || p_viewport != inputViewport) return;
  // updateSurfaceHit clears subMesh when its pick misses, so there is no far end to draw to.
  if (!in.hit.subMesh) return;
  float sx = 0, sy = 0, ex = 0, ey = 0;
  bool behind = false;
  const bool canvas = p_viewport->typeCode() == ViewportCanvas::kTypeCode;
  if (canvas) {
    auto* view = static_cast<ViewportCanvas*>(p_viewport);
    LayerPainterSurface& surface = view->surface();
    float xy[4];
    surface.canvasToControl(last.x, last.y, xy);
    sx = xy[0] + surface.getQuad().left();
    sy = xy[1] + surface.getQuad().bottom();
    surface.canvasToControl(in.hit.uv.x, in.hit.uv.y, xy);
    ex = xy[0] + surface.getQuad().left();
    ey = xy[1] + surface.getQuad().bottom();
  } else if (p_viewport->typeCode() == ViewportScene::kTypeCode) {
    auto* scene = static_cast<ViewportScene*>(p_viewport);
    const float a[3] = {last.x, last.y, last.z};
    const Vector4 s = scene->worldToViewport(a);
    sx = s.x;
    sy = s.y;
    behind = s.w < 0.0f;
  } else {
    return;
  }
  // A start behind the eye has no place on the screen: only the world-space line shows.
  if (!behind) {
    QuickDraw cross(QuickDraw::Screen);
    // A black cross and then a white one shifted by (-1, 1), which keeps the mark readable on both
    // dark and light surfaces.
    for (int pass = 0; pass < 2; ++pass) {
      const float ox = sx + (pass ? -1.0f : 0.0f), oy = sy + (pass ? 1.0f : 0.0f);
      cross.setColor(float(pass), float(pass), float(pass), 1.0f);
      cross.begin(QuickDraw::Lines);
      cross.addVertex(ox - 5.0f, oy, 0.0f);
      cross.addVertex(ox + 5.0f, oy, 0.0f);
      cross.addVertex(ox, oy - 5.0f, 0.0f);
      cross.addVertex(ox, oy + 5.0f, 0.0f);
      cross.end();
    }
  }
  // In a scene view the line joins the two world positions directly, so it does not need the
  // projected start that the cross uses.
  QuickDraw line(canvas ? QuickDraw::Screen : QuickDraw::World);
  line.size = 3.0f;
  line.setColorPreset(6, 0.5f);
  line.begin(QuickDraw::Lines);
  if (canvas) {
    line.addVertex(sx, sy, 0.0f);
    line.addVertex(ex, ey, 0.0f);
  } else {
    line.addVertex(last.x, last.y, last.z);
    line.addVertex(in.hit.position.x, in.hit.position.y, in.hit.position.z);
  }
  line.end();
}

// Returns true when the drag is taken as an adjustment, even if it was too short to change
// anything, and false when it is left to others.
bool VPToolLayerPainter::adjustByDrag(Viewport* p_viewport, int32_t p_button, float p_dx, float p_dy,
                                      uint32_t p_modifiers) {
  pendingStencilToggle = false;
  const float sum = p_dx + p_dy;
  // One step per whole unit of dx + dy, with the fraction dropped: 3.6 and -1.2 give 2.4, hence 2
  // steps upwards. The cap bounds the loops below, and a sum that is not finite gives no steps.
  const int64_t n = std::isfinite(sum) ? std::min<int64_t>(std::llabs(int64_t(std::trunc(sum))), 100000) : 0;
  const float sign = sum > 0.0f ? 1.0f : -1.0f;
  const bool stroking = LP::state().strokeInProgress;
  BrushEditorLink& link = brushEditorLink();
  BrushSettings* brush = link.edited ? link.edited() : nullptr;
  if ((p_modifiers & kCtrl) && p_button == 2) {
    if (stroking) return false;
    // The gesture still counts as taken when there is no brush to edit.
    if (!brush) return true;
    for (int64_t i = 0; i < n; ++i) {
      if (p_modifiers & kShift) {
        setPendingActionNameIfNone("Adjust Brush Angle");
        brush->tip.param(BRUSH_ANGLE).value += sign;
        brush->validate();
        if (link.applySettings) link.applySettings();
      } else if (link.stepBrushSize) {
        link.stepBrushSize(sign > 0.0f);
      }
    }
    return true;
  }
  if (!stencilAdjustMode || stroking || pressPainted) return false;
  if (!brush) return false;
  if (n >= 1) {
    BrushStencilSettings& stencil = brush->stencil;
    auto finish = [&](const char* p_label) {
      setPendingActionNameIfNone(p_label);
      brush->validate();
      if (link.refreshStencil) link.refreshStencil();
      if (link.applySettings) link.applySettings();
    };
    const bool shift = p_modifiers & kShift, ctrl = p_modifiers & kCtrl;
    // Moving is done in one go from the full movement, unlike angle and scale, which advance step
    // by step.
    if ((p_button == 0 && shift && ctrl) || p_button == 1) {
      const float h = p_viewport ? p_viewport->getQuad().height() : 0.0f;
      if (h > 0.0f) {
        // A stencil aspect of 0 or not a number moves it by the unscaled amount.
        const float aspect = stencil.aspect();
        // Both offsets are fractions of the view's height, and x is also divided by the stencil's
        // aspect. With a height of 500 and an aspect of 2, a drag of (50, 50) adds 0.05 to offsetX
        // and 0.1 to offsetY.
        const float dx = p_dx / h;
        stencil.offsetX += (std::isfinite(aspect) && aspect != 0.0f) ? dx / aspect : dx;
        stencil.offsetY += p_dy / h;
      }
      finish("Adjust Stencil Position");
    } else if (p_button == 0) {
      for (int64_t i = 0; i < n; ++i) {
        stencilAngle += 0.5f * sign;
        // The raw angle is accumulated separately and only the result is rounded; rounding the sum
        // itself would swallow every half-degree step. An accumulated 20 shows as 0 and 30 as 45.
        stencil.rotation = lineMode ? std::round(stencilAngle / 45.0f) * 45.0f : stencilAngle;
        finish("Adjust Stencil Angle");
      }
    } else if (p_button == 2) {
      for (int64_t i = 0; i < n; ++i) {
        // The second divisor is 1 / 1.02, so a step back undoes a step forward apart from
        // rounding. A positive drag makes the scale values smaller.
        const float divisor = sign > 0.0f ? 1.02f : 0.98039216f;
        stencil.scaleU /= divisor;
        stencil.scaleV /= divisor;
        finish("Adjust Stencil Scale");
      }
    }
  }
  return true;
}

}  // namespace orvo
