// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The transform gizmo's drawing: images and ring meshes prepared once, the shared mesh cache,
// and the handles drawn through QuickDraw and LineRender in the "Scene UI Overlay" pass.
#include <cmath>
#include <cstdio>
#include <map>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "gui/guidraw.h"
#include "render/scenerenderoptions.h"
#include "renderer/quickdraw.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "viewport/cameraviewops.h"
#include "viewport/viewportlink.h"
#include "viewport/vptooltransform.h"
#include "viewport/vptooltransformmath.h"

namespace orvo {

using namespace xfmath;

namespace {

// Draws the gizmo each frame from the target's current frame, the tool's handle mask and its drag
// state. drawSceneOverlay first asks gizmoHidden, then has loadGizmoResources fetch images and
// build ring meshes on the first draw that has a device. Axes, cubes, discs and rings are laid out
// in the gizmo's own frame under a pushed model matrix; the view ring follows in screen space once
// that matrix is popped. Images, icons and meshes sit in process-wide caches shared by the tools,
// which releaseTransformToolResources empties and later lookups refill.
const Vector4 kAxisColour[3] = {{1, 10 / 255.0f, 10 / 255.0f, 1}, {10 / 255.0f, 175 / 255.0f, 10 / 255.0f, 1},
                                {15 / 255.0f, 15 / 255.0f, 1, 1}};
// Indexed like the plane handles: XY, XZ, YZ, for 10-12 as well as 13-15.
const Vector4 kPlaneColour[3] = {{221 / 255.0f, 221 / 255.0f, 64 / 255.0f, 1}, {1, 96 / 255.0f, 1, 1},
                                 {96 / 255.0f, 1, 1, 1}};
const Vector4 kHighlight{1, 1, 0, 1};
const Vector4 kGrey{0.25f, 0.25f, 0.25f, 1};
const Vector4 kWhite{1, 1, 1, 1};
// The kAxisColour values as bytes, since ring meshes store their colour per vertex. Change both
// tables together, or the rings stop matching the axes.
const uint8_t kAxisBytes[3][3] = {{255, 10, 10}, {10, 175, 10}, {15, 15, 255}};

// Images stay cached for the process once any tool loaded them.
std::map<std::string, SmartReference<TextureResource>>& imageCache() {
  static std::map<std::string, SmartReference<TextureResource>> s_images;
  return s_images;
}

// A std::map reference stays valid while other entries are added, so the slot can be filled in
// place. A load that gave null leaves the slot null, and the next call tries again.
SmartReference<TextureResource> viewportImage(const char* p_file) {
  const std::string path = std::string("data/gui/viewport/") + p_file;
  SmartReference<TextureResource>& slot = imageCache()[path];
  if (!slot) {
    cpr::TextureDesc desc;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
    slot = getTextureResource(path.c_str(), desc, 0, true);
  }
  return slot;
}

// One LineRender and the meshes keyed by an FNV-1 hash of their vertices and texture name, so
// every tool shares identical meshes. Emptied at exit.
struct MeshCache {
  std::unique_ptr<LineRender> render;
  std::map<uint64_t, SmartReference<LineRender::Mesh>> meshes;
  // Meshes go before the LineRender that created them; releaseTransformToolResources keeps the
  // same order.
  ~MeshCache() {
    meshes.clear();
    render.reset();
  }
};

MeshCache& meshCache() {
  static MeshCache s_cache;
  return s_cache;
}

// Created on first use, and again on the first use after a release has reset it.
LineRender& lineRender() {
  MeshCache& cache = meshCache();
  if (!cache.render) cache.render = std::make_unique<LineRender>();
  return *cache.render;
}

SmartReference<LineRender::Mesh> cachedMesh(const LineVertexList& p_vertices, const SmartReference<TextureResource>& p_texture,
                                            const std::string& p_textureName) {
  if (p_vertices.vertices.empty() || !p_texture) return nullptr;
  // The key covers the raw vertex bytes and then the texture name, so equal geometry with another
  // texture gets its own mesh.
  uint64_t key = fnv1Continue(kFnv1OffsetBasis, p_vertices.vertices.data(), p_vertices.vertices.size() * sizeof(LineVertex));
  key = fnv1Continue(key, p_textureName.data(), p_textureName.size());
  SmartReference<LineRender::Mesh>& slot = meshCache().meshes[key];
  if (!slot) slot = lineRender().createMesh(p_vertices, p_texture, false);
  return slot;
}

// Draws the 12 edges as four parallel lines per axis. The two low bits of k pick the signs on the
// other two axes: axis 0 with k = 1 runs from (-h, h, -h) to (h, h, -h).
void wireCube(QuickDraw& r_draw, const Vector3& p_centre, float p_edge) {
  const float h = p_edge * 0.5f;
  r_draw.begin(QuickDraw::Lines);
  for (int axis = 0; axis < 3; ++axis)
    for (int k = 0; k < 4; ++k) {
      float a[3], b[3];
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      a[axis] = -h;
      b[axis] = h;
      a[u] = b[u] = (k & 1) ? h : -h;
      a[v] = b[v] = (k & 2) ? h : -h;
      r_draw.addVertex(p_centre.x + a[0], p_centre.y + a[1], p_centre.z + a[2]);
      r_draw.addVertex(p_centre.x + b[0], p_centre.y + b[1], p_centre.z + b[2]);
    }
  r_draw.end();
}

std::map<std::string, SmartReference<TextureResource>>& iconCache() {
  static std::map<std::string, SmartReference<TextureResource>> s_icons;
  return s_icons;
}

}  // namespace

void releaseTransformToolResources() {
  imageCache().clear();
  iconCache().clear();
  meshCache().meshes.clear();
  meshCache().render.reset();
}

void VPToolTransform::loadIcon(const char* p_file) {
  // One reference per class name, kept for the process.
  if (!cpr::Render::isInitialized()) return;
  // Keyed by the bare file name, so tools that share an icon file share one texture.
  SmartReference<TextureResource>& slot = iconCache()[p_file];
  if (!slot) slot = loadControlImageClamped(p_file);
  icon = slot;
}

void VPToolTransform::loadGizmoResources() {
  // Without a GPU device (command-line edits) nothing is drawn; the first draw loads them.
  if (!cpr::Render::isInitialized() || ringImage) return;
  // Chosen by handleMask, not effectiveMask, so pivot editing does not change the axis image. Mask
  // 0xE7 has both bits and takes the short axis, 0x124 the scale image, 0x51 the plain axis.
  const bool translate = handleMask & 0x01, scaleAxes = handleMask & 0x04;
  axisImage = viewportImage(translate && scaleAxes ? "handleaxisshort.tga"
                                                   : (!translate && scaleAxes ? "handlescale.tga" : "handleaxis.tga"));
  centreImage = viewportImage("handleplanartranslate.tga");
  pivotImage = viewportImage("handlepivottranslate.tga");
  emptyRectImage = viewportImage("handleemptyrect.tga");
  // Doubles as the "already loaded" mark tested at the top. If it stays null, cachedMesh returns
  // no rings either and the next draw repeats the whole load.
  ringImage = viewportImage("handlerotation.tga");
  for (int i = 0; i < 3; ++i) {
    LineVertexList list;
    // Ring i lies in the plane of the other two axes, so it circles axis i: i = 0 gives a circle
    // in YZ.
    const int u = (i + 1) % 3, v = (i + 2) % 3;
    for (int k = 0; k < 64; ++k) {
      LineVertex a, b;
      // 64 chords of a circle of radius 0.5. For ring 0 the first runs from (0, 0.5, 0) to about
      // (0, 0.4976, 0.0490). The gizmo size is left out, so one mesh serves every size.
      const float t0 = float(k) * 6.2831853f / 64.0f, t1 = float(k + 1) * 6.2831853f / 64.0f;
      a.position[u] = 0.5f * std::cos(t0);
      a.position[v] = 0.5f * std::sin(t0);
      b.position[u] = 0.5f * std::cos(t1);
      b.position[v] = 0.5f * std::sin(t1);
      // Both ends carry the chord's direction, unnormalised, about 0.049 long.
      for (int c = 0; c < 3; ++c) a.tangent[c] = b.tangent[c] = b.position[c] - a.position[c];
      a.offset = b.offset = 0.01171875f;
      for (int c = 0; c < 3; ++c) a.color[c] = b.color[c] = kAxisBytes[i][c];
      a.color[3] = b.color[3] = 255;
      list.addSegment(a, b);
    }
    handleMeshes[4 + i] = cachedMesh(list, ringImage, "handlerotation.tga");
  }
}

bool VPToolTransform::gizmoHidden(const SceneRenderOptions& p_options) {
  if (!target || target->isEmpty()) return true;
  // An orthographic view's eye stands pulled back behind its camera, so the places below differ
  // there: the view being drawn says whose camera it is.
  if (selectionIsViewer(viewportLink().drawingViewport)) return true;
  Scene* scene = viewportScene();
  if (scene && scene->selection.size() == 1) {
    // The camera the view looks through is the only selection: its gizmo would sit in the eye.
    auto* camera = dynamic_cast<CameraSceneObject*>(scene->selection[0].get());
    if (camera) {
      const matrix world = camera->getWorldTransform();
      bool same = true;
      // Compares origins only, within 1e-4 per coordinate; the camera's rotation plays no part.
      for (int i = 12; i < 15 && same; ++i) same = std::fabs(world.m[i] - p_options.cameraMatrix[i]) < 1e-4f;
      if (same) return true;
    }
  }
  return false;
}

void VPToolTransform::drawSceneOverlay(const SceneRenderOptions& p_options) {
  if (gizmoHidden(p_options)) return;
  loadGizmoResources();
  const ViewBlock view = ViewBlock::fromCamera(p_options);
  matrix frame;
  // The frame is fetched on every draw, so the gizmo follows the target during a drag and reacts
  // at once to the world-space setting.
  target->getTransform(frame, settings().worldSpace != 0);
  const Vector3 pivot = row(frame, 3);
  const float s = gizmoSize(view, pivot);
  const uint32_t mask = effectiveMask();
  auto colourOf = [this](int32_t p_handle, const Vector4& p_colour) {
    // Handle numbers start at 1, so the idle value 0 in activeHandle or hoveredHandle matches no
    // handle.
    return (p_handle == activeHandle || p_handle == hoveredHandle) ? kHighlight : p_colour;
  };

  // The caller's matrix mode is saved here and put back after the read-out. Everything up to that
  // pop takes coordinates in the gizmo frame, with the pivot at (0, 0, 0).
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::push();
  cpr::Mat::postMultiply(frame.m);
  {
    QuickDraw draw(QuickDraw::World);
    draw.depthMode = 0;
    // Axes.
    if (mask & 0x05) {
      draw.texture = axisImage;
      draw.size = 10.0f;
      // With both axis kinds in the mask the lines belong to the translate handles, and hovering a
      // scale handle lights only its cube. In a scale-only tool line and cube light together.
      const int first = (mask & 0x01) ? 1 : 7;
      for (int i = 0; i < 3; ++i) {
        if (!isHandleEnabled(first + i)) continue;
        draw.setColor(colourOf(first + i, kAxisColour[i]));
        draw.begin(QuickDraw::Lines);
        draw.addVertex(0, 0, 0);
        draw.addVertex(i == 0 ? s : 0, i == 1 ? s : 0, i == 2 ? s : 0);
        draw.end();
      }
      // Texture and line size persist on the QuickDraw, so both are reset before the wire cubes
      // below.
      draw.texture = nullptr;
      draw.size = 2.0f;
    }
    // Centre and uniform scale images.
    if ((mask & 0x40) && isHandleEnabled(16)) {
      draw.setColor(colourOf(16, kWhite));
      draw.drawImage({0, 0, 0, 1}, pivotEditing ? pivotImage : centreImage, false, 0.0f, 1.0f);
    }
    if ((mask & 0x20) && isHandleEnabled(18)) {
      draw.setColor(colourOf(18, kWhite));
      // When the centre image already occupies the pivot, uniform scale is drawn as a rectangle
      // image there; otherwise it gets a cube 0.1 * s wide, 16 pixels at the pivot.
      if (mask & 0x40)
        draw.drawImage({0, 0, 0, 1}, emptyRectImage, false, 0.0f, 1.0f);
      else
        wireCube(draw, {0, 0, 0}, 0.1f * s);
    }
    // Scale cubes.
    if (mask & 0x04)
      for (int i = 0; i < 3; ++i) {
        if (!isHandleEnabled(7 + i)) continue;
        draw.setColor(colourOf(7 + i, kAxisColour[i]));
        wireCube(draw, {i == 0 ? s : 0, i == 1 ? s : 0, i == 2 ? s : 0}, 0.06f * s);
      }
    // Plane discs.
    if (mask & 0x110) {
      draw.size = 2.0f;
      // Translation wins if a mask holds both plane bits; the two sets share the same places.
      const int first = (mask & 0x010) ? 10 : 13;
      const Vector3 centres[3] = {{0.65f, 0.65f, 0}, {0.65f, 0, 0.65f}, {0, 0.65f, 0.65f}};
      const Vector3 us[3] = {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, vs[3] = {{0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
      for (int j = 0; j < 3; ++j) {
        if (!isHandleEnabled(first + j)) continue;
        draw.setColor(colourOf(first + j, kPlaneColour[j]));
        draw.drawCircle(centres[j] * s, us[j] * (0.04f * s), vs[j] * (0.04f * s), 32, true);
        draw.drawCircle(centres[j] * s, us[j] * (0.04f * s), vs[j] * (0.04f * s), 32, false);
      }
    }
  }
  // Rings.
  if (mask & 0x02) {
    LineRender& render = lineRender();
    cpr::Mat::push();
    // Turns the meshes' radius of 0.5 into 0.5 * s, 80 pixels at the pivot.
    cpr::Mat::scale(s, s, s);
    render.begin(false);
    const bool locked = target->isLocked();
    // The line program widens a ribbon by its distance from the eye under a perspective and by
    // nothing under an orthographic projection, where a ring's width of 0.0117 scene units came
    // out a tenth of a pixel at a Front view's height of 45 (dotted, all but unseen). An
    // orthographic view widens it as a perspective one would at the distance that shows as
    // much height, so that the rings are as wide on the screen in both.
    float ribbon = 1.0f;
    if (view.orthographic) {
      const float t = std::tan(view.fieldOfView * 0.5f * float(kDegreesToRadians));
      // A perspective view shows a height of 2 * d * t at distance d; this solves for d. Height 45
      // with a 45 degree field gives 45 / (2 * 0.4142), about 54.3. Unusable values leave the
      // ribbon at 1.
      if (t > 0.0f && std::isfinite(t) && view.orthoHeight > 0.0f) ribbon = view.orthoHeight / (2.0f * t);
    }
    for (int i = 0; i < 3; ++i) {
      if (!isHandleEnabled(4 + i) || !handleMeshes[4 + i]) continue;
      const Vector4 colour = locked ? kGrey : kHighlight;
      // Passing no colour keeps the axis colour stored in the vertices. A locked target overrides
      // even the highlight, so its rings stay grey under the cursor.
      const bool own = !locked && activeHandle != 4 + i && hoveredHandle != 4 + i;
      render.drawMesh(handleMeshes[4 + i], ribbon, own ? nullptr : &colour.x);
    }
    render.end();
    cpr::Mat::pop();
  }
  // Angle read-out.
  const bool rotating = (activeHandle >= 4 && activeHandle <= 6) || activeHandle == 17;
  if (rotating) {
    // Camera directions are in world space while the drawing happens in the gizmo frame, so they
    // go through the inverse frame first.
    matrix inverse = frame;
    invertAffineMatrix(inverse);
    const Vector3 axis = activeHandle == 17 ? normalized(transformDirection(inverse, view.forward))
                                            : Vector3{activeHandle == 4 ? 1.0f : 0, activeHandle == 5 ? 1.0f : 0,
                                                      activeHandle == 6 ? 1.0f : 0};
    const Vector3 right = normalized(transformDirection(inverse, view.right));
    const Vector3 up = normalized(transformDirection(inverse, view.up));
    // Matches the ring being turned: 0.5 * s for the axis rings, and 0.6 * s, or 96 pixels, just
    // inside the view ring's 97.
    const float r = (activeHandle == 17 ? 0.6f : 0.5f) * s;
    Vector3 start = cross(axis, right);
    if (length(start) < 0.1f)
      start = normalized(right - axis * dot(right, axis));
    else
      start = normalized(start);
    // Makes the zero direction point up the screen. With an identity frame, axis (0, 0, -1) and
    // right (1, 0, 0), the cross product is (0, -1, 0) and is flipped to (0, 1, 0).
    if (dot(start, up) < 0.0f) start = start * -1.0f;
    const Vector3 side = cross(axis, start);
    auto at = [&](float p_degrees) {
      const float a = p_degrees * float(kDegreesToRadians);
      return (start * std::cos(a) + side * std::sin(a)) * r;
    };
    // The sector stops at one full turn while the text prints the whole angle: 450 degrees fills
    // the disc and reads 450.00.
    const float sweep = std::fabs(appliedAngle) > 360.0f ? (appliedAngle > 0 ? 360.0f : -360.0f) : appliedAngle;
    QuickDraw draw(QuickDraw::World);
    draw.depthMode = 0;
    draw.size = 2.0f;
    draw.setColor(kHighlight);
    const Vector3 end = at(sweep);
    draw.begin(QuickDraw::Lines);
    draw.addVertex(0, 0, 0);
    draw.addVertex(start.x * r, start.y * r, start.z * r);
    draw.addVertex(0, 0, 0);
    draw.addVertex(end.x, end.y, end.z);
    draw.end();
    draw.setColor(0.125f, 0.125f, 0.0f, 0.5f);
    draw.begin(QuickDraw::TriangleFan);
    draw.addVertex(0, 0, 0);
    // 33 rim points make 32 triangles; a 90 degree sweep advances 2.8125 degrees per step, and a
    // negative one runs the other way.
    for (int k = 0; k <= 32; ++k) {
      const Vector3 p = at(sweep * float(k) / 32.0f);
      draw.addVertex(p.x, p.y, p.z);
    }
    draw.end();
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", appliedAngle);
    draw.setColor(0, 0, 0, 1);
    // The black copy is drawn first so that the highlighted text lands on top of it as a shadowed
    // label.
    draw.drawText({end.x, end.y, end.z, 1}, text, 1.0f, -1.0f);
    draw.setColor(kHighlight);
    draw.drawText({end.x, end.y, end.z, 1}, text, 0.0f, 0.0f);
  }
  // The pop has to act on the model stack, where the matching push was made.
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
  // View ring, in viewport pixels.
  if ((mask & 0x80) && isHandleEnabled(17)) {
    const float point[3] = {pivot.x, pivot.y, pivot.z};
    float screen[4];
    worldToScreen(p_options, point, screen);
    // worldToScreen's result is divided by the resolution scale, so the ring keeps a radius of 97
    // at any scale; a scale of 0 or less counts as 1.
    const float scale = p_options.resolutionScale > 0.0f ? p_options.resolutionScale : 1.0f;
    QuickDraw draw(QuickDraw::Screen);
    draw.depthMode = 0;
    draw.setColor(colourOf(17, kGrey));
    draw.begin(QuickDraw::LineStrip);
    for (int i = 0; i < 64; ++i) {
      // Dividing by 63 brings the last of the 64 points to 6.28, almost a full turn, which closes
      // the strip to within about 0.3 units.
      const float a = float(i) * 6.28f / 63.0f;
      draw.addVertex(screen[0] / scale + 97.0f * std::cos(a), screen[1] / scale + 97.0f * std::sin(a), 0.0f);
    }
    draw.end();
  }
  // Reserved for a tool without handles; effectiveMask is 0 only then.
  if (mask == 0 && selector) selector->draw(p_options);
}

}  // namespace orvo
