// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene view's pickers of painting: surface samples under a screen point, and the view-ray
// pick that painting's sampleNearRay uses when a ray is the active view's ray.
#include <algorithm>
#include <cmath>

#include "layers/layerproject.h"
#include "paint/brushsettings.h"
#include "paint/paintsample.h"
#include "paint/paintsurfacecontext.h"
#include "paint/surfacemath.h"
#include "paint/surfacesample.h"
#include "scene/submeshsceneobject.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportpickhit.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// The surface pick at a root point: the sub-mesh and its sample, or no sub-mesh.
PaintSample pickedSample(ViewportScene& r_view, float p_rootX, float p_rootY, uint32_t p_flags) {
  ViewportPickHit hit;
  r_view.pick(hit, p_rootX, p_rootY, p_flags);
  if (!hit.object) return initPaintSample();
  SubMeshSceneObject* sub = hit.object.get();
  // The pick numbers triangles from the start of the whole mesh, while getSurfaceData takes a
  // number within the sub-mesh's own range. With indexStart 300, mesh triangle 104 becomes local
  // triangle 4. The subtraction is done in signed 64 bits so that a triangle before the range
  // comes out negative and is refused, instead of wrapping to a huge number.
  const int64_t local = int64_t(hit.triangle) - int64_t(sub->drawItem.currentRange.indexStart / 3);
  if (local < 0) return initPaintSample();
  const float weights[3] = {hit.barycentric[0], hit.barycentric[1], hit.barycentric[2]};
  return getSurfaceData(sub, uint32_t(local), weights);
}

bool inList(const std::vector<SubMeshSceneObject*>& p_list, const SubMeshSceneObject* p_sub) {
  return std::find(p_list.begin(), p_list.end(), p_sub) != p_list.end();
}

}  // namespace

// Takes whichever sub-mesh lies under the point, in the current project or not. The wrap gets the
// reversed surface normal as its direction, so the result does not depend on the view's angle.
// r_sample is written only on success.
bool ViewportScene::sampleAtScreen(float p_x, float p_y, PaintSample& r_sample, const BrushSettings& p_brush) {
  float x = p_x, y = p_y;
  Control::toRoot(this, x, y);
  PaintSample sample = pickedSample(*this, x, y, paintSurfaceContext().pickOption);
  if (!sample.subMesh || sample.triangle < 0) return false;
  applyTangentWrap(sample, surf::mul(sample.normal, -1.0f), p_brush);
  sample.refNormal = sample.normal;
  finishSampleReference(sample, p_brush, true);
  r_sample = sample;
  return true;
}

// Unlike sampleAtScreen, this refuses a sub-mesh that the current project does not paint; without
// a current project every sub-mesh passes. The tangent wrap follows the lens-corrected view ray
// here, not the normal.
bool ViewportScene::sampleAtScreenInProject(float p_x, float p_y, PaintSample& r_sample, const BrushSettings& p_brush) {
  float x = p_x, y = p_y;
  Control::toRoot(this, x, y);
  PaintSample sample = pickedSample(*this, x, y, paintSurfaceContext().pickOption);
  if (!sample.subMesh || sample.triangle < 0) return false;
  if (currentProject() && !inList(paintSubMeshes(), sample.subMesh)) return false;
  // The vector from the ray's start to the hit. x and y must still be root coordinates, since
  // getViewRayOrigin converts them to local ones itself.
  sample.hitRay = surf::sub(sample.position, getViewRayOrigin(x, y));
  finishSampleReference(sample, p_brush, false);
  wrapSampleUV(sample);
  applyTangentWrap(sample, getViewRayDirection(x, y, true), p_brush);
  r_sample = sample;
  return true;
}

// Each hook is set only while it is empty, so a second call changes nothing. The hooks look up the
// active viewport at each call and capture no view, so they may outlive the one that was active at
// installation.
void installViewportPaintPicks() {
  PaintSurfaceContext& context = paintSurfaceContext();
  if (!context.activeViewMatrices) {
    // A scene view gives its camera's matrices; the canvas gives the texture as it shows it, so
    // that the stencil masks the paint where its overlay is drawn.
    context.activeViewMatrices = [](matrix& r_projection, matrix& r_view, float& r_aspect) {
      // The result tells the caller which matrices it got: 0 for none, 1 for a scene view, 2 for a
      // canvas. With 0 the output arguments are left untouched.
      Viewport* active = viewportLink().activeViewport;
      if (!active) return 0;
      if (active->typeCode() == ViewportScene::kTypeCode) {
        auto* view = static_cast<ViewportScene*>(active);
        r_projection = view->getProjectionMatrix();
        r_view = view->getViewMatrix();
        const float h = view->getQuad().height();
        r_aspect = h > 0.0f ? view->getQuad().width() / h : 1.0f;
        return 1;
      }
      if (active->typeCode() == ViewportCanvas::kTypeCode) {
        LayerPainterSurface& surface = static_cast<ViewportCanvas*>(active)->surface();
        matrix canvas;
        surface.getCanvasToClipMatrix(canvas.m);
        // From the texture's -1..1 square to its (u, v), then to the canvas's clip space.
        matrix half = matrix::identity();
        // Scales by a half and then shifts by a half: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
        half.m[0] = half.m[5] = 0.5f;
        half.m[12] = half.m[13] = 0.5f;
        r_projection = matrix::identity();
        r_view = multiplyMatrix(canvas, half);
        const float h = surface.getQuad().height();
        r_aspect = h > 0.0f ? surface.getQuad().width() / h : 1.0f;
        return 2;
      }
      return 0;
    };
  }
  if (context.viewPickNearRay) return;
  // Returning false means that the ray is not the active view's, so nothing was looked up.
  // Returning true means that the view gave the answer, even when that answer is an empty sample.
  context.viewPickNearRay = [](const std::vector<SubMeshSceneObject*>& p_list, const Vector4& p_origin,
                               const Vector4& p_offset, PaintSample& r_sample) {
    Viewport* active = viewportLink().activeViewport;
    if (!active || active->typeCode() != ViewportScene::kTypeCode) return false;
    auto* view = static_cast<ViewportScene*>(active);
    const Vector4 target = surf::add(p_origin, p_offset);
    const float point[3] = {target.x, target.y, target.z};
    const Vector4 screen = view->worldToViewport(point);
    const float width = view->getQuad().width(), height = view->getQuad().height();
    // Without a camera worldToViewport returns w as 0, which stops here too. The negated
    // comparison also refuses a NaN.
    if (!(screen.w > 0.0f) || screen.x < 0 || screen.x > width || screen.y < 0 || screen.y > height) return false;
    float x = screen.x, y = screen.y;
    Control::toRoot(view, x, y);
    const Vector4 origin = view->getViewRayOrigin(x, y);
    const Vector4 d1 = surf::normalized(view->getViewRayDirection(x, y, true));
    const Vector4 d2 = surf::normalized(p_offset);
    if (!(surf::length(surf::sub(p_origin, origin)) < 0.1f) || !(std::fabs(d2.x * d1.y - d2.y * d1.x) < 0.001f))
      return false;
    // A non-zero flag lets the pick reuse its buffer while the camera and the viewport's size stay
    // the same, even if the scene's generation has moved on.
    PaintSample sample = pickedSample(*view, x, y, 1);
    r_sample = sample.subMesh && inList(p_list, sample.subMesh) ? sample : initPaintSample();
    return true;
  };
}

}  // namespace orvo
