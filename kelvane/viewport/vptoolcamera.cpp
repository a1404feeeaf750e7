// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolcamera.h"

#include <cmath>

#include "core/actionnames.h"
#include "core/matrix.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "render/scenerenderoptions.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// Lets the user edit the orbit limits of the one selected camera and draws them in the scene view.
// Pointer events carry rays that the camera itself tests against its handles; the hovered handle,
// the active handle and the symmetric mode are stored on the camera, and the overlay takes its
// highlights from there. Drawing goes through a Painter, which stretches one prepared segment mesh
// into each line of the spheres and squares, while the frustum has a mesh of its own. Both meshes
// are built on the first draw that finds the renderer initialized.
constexpr float kPi = 3.14159265358979f;
const float kHandleColour[4] = {0.075f, 1.0f, 0.15f, 1.0f};
const float kHoverColour[4] = {0.75f, 1.0f, 0.75f, 1.0f};
const float kHighlightColour[4] = {0.5f, 1.0f, 0.5f, 1.0f};
const float kLimitColour[4] = {0.5f, 0.5f, 0.5f, 0.35f};
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

struct Point {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

Point add(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point scaled(const Point& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float distance(const Point& a, const Point& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

void setVertex(LineVertex& r_vertex, const Point& p_at, const Point& p_direction, float p_width, uint32_t p_rgba) {
  r_vertex.position[0] = p_at.x;
  r_vertex.position[1] = p_at.y;
  r_vertex.position[2] = p_at.z;
  r_vertex.tangent[0] = p_direction.x;
  r_vertex.tangent[1] = p_direction.y;
  r_vertex.tangent[2] = p_direction.z;
  r_vertex.offset = p_width;
  // The colour is unpacked from the low byte up, so component 0 is the lowest byte; 0x1F1F1F1F
  // gives 31 in all four.
  for (int c = 0; c < 4; ++c) r_vertex.color[c] = uint8_t((p_rgba >> (8 * c)) & 0xFFu);
}

void addSegment(LineVertexList& r_list, const Point& p_a, const Point& p_b, const Point& p_direction, float p_width,
                uint32_t p_rgba) {
  LineVertex a, b;
  setVertex(a, p_a, p_direction, p_width, p_rgba);
  setVertex(b, p_b, p_direction, p_width, p_rgba);
  r_list.addSegment(a, b);
}

// What one draw of the tool needs: the renderer, the segment mesh and the view's right and up.
struct Painter {
  LineRender& lines;
  SmartReference<LineRender::Mesh> segment;
  Point right, up;
  float scale = 1.0f;  // the handle scale: every line's width

  // A line from A to B (model space of the current matrix) in the colour, w times as wide.
  void line(const Point& p_a, const Point& p_b, const float* p_rgba, float p_width) {
    // The segment mesh runs from (0, 0, 0) to (1, 1, 1), so scaling by B - A and moving by A puts
    // its ends on A and B. For A = (1, 2, 3) and B = (4, 2, 3) the scale is (3, 0, 0) and the far
    // end lands on (4, 2, 3). A zero scale is expected here: it means the line does not move along
    // that axis.
    const float m[16] = {p_b.x - p_a.x, 0, 0, 0, 0, p_b.y - p_a.y, 0, 0, 0, 0, p_b.z - p_a.z, 0, p_a.x, p_a.y, p_a.z, 1};
    cpr::Mat::push();
    cpr::Mat::postMultiply(m);
    lines.drawMesh(segment, p_width * scale, p_rgba);
    cpr::Mat::pop();
  }

  // The screen-aligned square of half-size h around P.
  void square(const Point& p_centre, float p_half, const float* p_rgba, float p_width) {
    // right and up come from the eye matrix, so the square faces the view. The corners go round
    // the edge, and the modulo below joins the last to the first.
    const Point r = scaled(right, p_half), u = scaled(up, p_half);
    const Point corners[4] = {add(add(p_centre, scaled(r, -1)), scaled(u, -1)), add(add(p_centre, scaled(r, -1)), u),
                              add(add(p_centre, r), u), add(add(p_centre, r), scaled(u, -1))};
    for (int i = 0; i < 4; ++i) line(corners[i], corners[(i + 1) % 4], p_rgba, p_width);
  }
};

// The sphere's lit lines (main kind only).
struct SphereLights {
  bool minPitch = false, maxPitch = false, minYaw = false, maxYaw = false, centre = false, pairedCentre = false;
};

SphereLights sphereLights(const CameraSceneObject& p_camera) {
  SphereLights lit;
  const CameraLimits& l = p_camera.limits;
  // With limits in use the lines light up by where the camera stands, not by the mouse: a limit
  // lights when the offset-corrected angle is less than 10 degrees from it. With limits of -30 and
  // 30 and an angle of 25 only the upper one lights, being 5 degrees away against 55.
  if (CameraSceneObject::useLimits) {
    const float p = p_camera.orbitAngles[0] - l.limOffA[0];
    lit.minPitch = std::fabs(p - l.limMinA[0]) < 10.0f;
    lit.maxPitch = std::fabs(l.limMaxA[0] - p) < std::fabs(p - l.limMinA[0]) && std::fabs(l.limMaxA[0] - p) < 10.0f;
    const float y = p_camera.orbitAngles[1] - l.limOffA[1];
    lit.minYaw = std::fabs(y - l.limMinA[1]) < 10.0f;
    lit.maxYaw = std::fabs(l.limMaxA[1] - y) < std::fabs(y - l.limMinA[1]) && std::fabs(l.limMaxA[1] - y) < 10.0f;
    lit.centre = p_camera.isWellInsideLimits();
    return lit;
  }
  // Otherwise the hovered handle decides: 1 is the centre, 2 and 3 are the lower and upper pitch
  // limit, 4 and 5 the lower and upper yaw limit. In symmetric mode the partner lights too.
  const int h = p_camera.hoveredLimitHandle;
  const bool paired = p_camera.symmetricLimitDrag;
  lit.minPitch = h == 2 || (paired && h == 3);
  lit.maxPitch = h == 3 || (paired && h == 2);
  lit.minYaw = h == 4 || (paired && h == 5);
  lit.maxYaw = h == 5 || (paired && h == 4);
  lit.centre = h == 1 && !paired;
  lit.pairedCentre = h == 1 && paired;
  return lit;
}

// One limit sphere of radius r around the current origin: latitudes at the pitch limits and
// the middle pitch, meridians at the yaw limits and at the quarter points of the yaw range.
void drawLimitSphere(Painter& r_paint, const CameraSceneObject& p_camera, float p_radius, bool p_main,
                     const float* p_colour) {
  const CameraLimits& l = p_camera.limits;
  if (!l.limNear && !l.limFar && !l.limAng[0] && !l.limAng[1]) return;
  const float* d = p_colour ? p_colour : kHandleColour;
  const float faint[4] = {d[0], d[1], d[2], 0.125f};
  const SphereLights lit = p_main ? sphereLights(p_camera) : SphereLights();
  const bool pitchLimited = l.limAng[0], yawLimited = l.limAng[1];
  // The factor is negative, so angles change sign on the way to radians: a pitch limit of -30
  // becomes about +0.52 and lies above the equator. An axis without a limit takes its full range,
  // which is 90 to -90 degrees of pitch after the change, or a whole turn of yaw.
  const float toRadians = -2.0f * kPi / 360.0f;
  const float p1 = (pitchLimited ? l.limMinA[0] + l.limOffA[0] : -90.0f) * toRadians;
  const float p2 = (pitchLimited ? l.limMaxA[0] + l.limOffA[0] : 90.0f) * toRadians;
  // The added quarter turn makes yaw 0 point along +Z, since at() gives (0, 0, r) for pitch 0 and
  // an angle of pi/2. Yaw 90 then falls on +X.
  const float y1 = (yawLimited ? l.limMinA[1] + l.limOffA[1] : 0.0f) * toRadians + kPi * 0.5f;
  const float y2 = (yawLimited ? l.limMaxA[1] + l.limOffA[1] : 360.0f) * toRadians + kPi * 0.5f;
  const float r = p_radius;
  auto at = [r](float p_pitch, float p_yaw) {
    return Point{std::cos(p_pitch) * std::cos(p_yaw) * r, std::sin(p_pitch) * r, std::cos(p_pitch) * std::sin(p_yaw) * r};
  };
  auto piece = [&](const Point& p_a, const Point& p_b, bool p_lit, const float* p_plain) {
    r_paint.line(p_a, p_b, p_lit ? kHighlightColour : p_plain, p_lit ? 2.0f : 1.0f);
  };
  const float middlePitch = (p1 + p2) * 0.5f;
  // Arcs are drawn as 50 straight pieces; over a whole turn each spans 7.2 degrees. The lines
  // advance together in this loop: ya and yb step along the latitudes, pa and pb along the
  // meridians.
  for (int i = 1; i <= 50; ++i) {
    const float u0 = float(i - 1) / 50.0f, u1 = float(i) / 50.0f;
    const float ya = y1 + (y2 - y1) * u0, yb = y1 + (y2 - y1) * u1;
    const float pa = p1 + (p2 - p1) * u0, pb = p1 + (p2 - p1) * u1;
    if (pitchLimited) {
      piece(at(p1, ya), at(p1, yb), lit.minPitch, d);
      piece(at(p2, ya), at(p2, yb), lit.maxPitch, d);
    }
    if (p_main || !pitchLimited) piece(at(middlePitch, ya), at(middlePitch, yb), lit.centre, faint);
    if (yawLimited) {
      piece(at(pa, y1), at(pb, y1), lit.minYaw, d);
      piece(at(pa, y2), at(pb, y2), lit.maxYaw, d);
    }
    if (p_main || !yawLimited) {
      for (float quarter : {0.25f, 0.5f, 0.75f}) {
        const float yaw = y1 + (y2 - y1) * quarter;
        piece(at(pa, yaw), at(pb, yaw), lit.pairedCentre, faint);
      }
      if (p_main && !pitchLimited) {
        const float yaw = (y1 + y2) * 0.5f;
        piece(at(pa, yaw), at(pb, yaw), lit.pairedCentre, faint);
      }
    }
    // An unlimited yaw runs from 90 to -270 degrees, so the quarter meridians above lie on +X, -Z
    // and -X. Turning the middle one half way round the vertical axis adds +Z, which gives the
    // sphere four evenly spaced meridians.
    if (!yawLimited) {
      const float yaw = (y1 + y2) * 0.5f;
      Point a = at(pa, yaw), b = at(pb, yaw);
      a.x = -a.x;
      a.z = -a.z;
      b.x = -b.x;
      b.z = -b.z;
      piece(a, b, lit.pairedCentre, faint);
    }
  }
}

// The limit sphere's radius at an orbit distance, as the camera's handle sphere is sized at its
// own distance; -1 (drawn mirrored) without orbit style or distance.
float limitSphereRadius(const CameraSceneObject& p_camera, float p_distance) {
  if (!p_camera.orbitStyle || p_distance <= 0.0f) return -1.0f;
  // At a field of view of 45 the radius is a quarter of the distance, but no less than 0.175; a
  // distance below limMinR scales it up by limMinR / distance. Distance 10 gives 2.5 with limMinR
  // at 2, and 2.5 * 2 = 5 with limMinR at 20.
  return std::fmax(0.175f, p_camera.view.fieldOfView * 0.25f / 45.0f * p_distance) *
         std::fmax(1.0f, p_camera.limits.limMinR / p_distance);
}

}  // namespace

VPToolCamera::VPToolCamera(CameraSceneObject* p_camera) : camera(p_camera) {
  icon = loadToolIcon("toolbarcameralimits.tga");
}

VPToolCamera::~VPToolCamera() {
  m_segment.release();
  m_frustum.release();
  m_lines.reset();
}

CameraSceneObject* VPToolCamera::subjectCamera(const ToolInput* p_input) {
  Scene* scene = p_input && p_input->scene ? p_input->scene : viewportScene();
  if (!scene || scene->selection.size() != 1 || !scene->selection[0]) return nullptr;
  SceneObject* object = scene->selection[0].get();
  return object->getTypeCode() == fourCC("CAMO") ? static_cast<CameraSceneObject*>(object) : nullptr;
}

bool VPToolCamera::mouseDown(const ToolInput& p_input) {
  CameraSceneObject* subject = subjectCamera(&p_input);
  if (!subject || p_input.button != 0) return false;
  if (p_input.modifiers & 0xAu) subject->symmetricLimitDrag = true;
  const float origin[3] = {p_input.rayOrigin.x, p_input.rayOrigin.y, p_input.rayOrigin.z};
  const float direction[3] = {p_input.rayDirection.x, p_input.rayDirection.y, p_input.rayDirection.z};
  const int handle = subject->pickLimitHandle(origin, direction);
  // Handle 0 means that the ray met none; the press is then reported as not taken and no drag of a
  // limit begins.
  if (handle == 0) return false;
  subject->activeLimitHandle = handle;
  subject->limitHandleJustPressed = true;
  return true;
}

void VPToolCamera::mouseMove(const ToolInput& p_input) {
  CameraSceneObject* subject = subjectCamera(&p_input);
  if (!subject) return;
  const float origin[3] = {p_input.rayOrigin.x, p_input.rayOrigin.y, p_input.rayOrigin.z};
  const float direction[3] = {p_input.rayDirection.x, p_input.rayDirection.y, p_input.rayDirection.z};
  subject->hoveredLimitHandle = subject->pickLimitHandle(origin, direction);
  subject->symmetricLimitDrag = (p_input.modifiers & 0xAu) != 0;
}

void VPToolCamera::mouseDrag(const ToolInput& p_input) {
  CameraSceneObject* subject = subjectCamera(&p_input);
  if (!subject) return;
  subject->symmetricLimitDrag = (p_input.modifiers & 0xAu) != 0;
  // The active handle is set by a press that hit one and cleared on release, so a drag that began
  // elsewhere changes no limit.
  if (subject->activeLimitHandle == 0) return;
  matrix view;
  for (int i = 0; i < 16; ++i) view.m[i] = p_input.camera.cameraMatrix[i];
  const float previousOrigin[3] = {p_input.previousRayOrigin.x, p_input.previousRayOrigin.y, p_input.previousRayOrigin.z};
  const float previousDirection[3] = {p_input.previousRayDirection.x, p_input.previousRayDirection.y,
                                      p_input.previousRayDirection.z};
  const float origin[3] = {p_input.rayOrigin.x, p_input.rayOrigin.y, p_input.rayOrigin.z};
  const float direction[3] = {p_input.rayDirection.x, p_input.rayDirection.y, p_input.rayDirection.z};
  subject->dragLimitHandle(view, previousOrigin, previousDirection, origin, direction);
  // The drag's limits become one step, named as the user sees it in the history.
  setPendingActionNameIfNone("Modify Camera Limits");
}

void VPToolCamera::mouseUp(const ToolInput& p_input) {
  if (CameraSceneObject* subject = subjectCamera(&p_input)) {
    subject->activeLimitHandle = 0;
    subject->limitHandleJustPressed = false;
  }
}

bool VPToolCamera::prepare() {
  if (m_prepared) return m_segment && m_frustum;
  if (!cpr::Render::isInitialized()) return false;
  // Set before the meshes are built, so a failed build is not repeated on each draw. A renderer
  // that is not initialized yet returns above this line, and the next draw tries again.
  m_prepared = true;
  m_lines = std::make_unique<LineRender>();
  SmartReference<TextureResource> texture =
      getTextureResource("data/gui/viewport/handlerotation.tga", cpr::TextureDesc(), 0, true);
  LineVertexList segment;
  // The diagonal of the unit cube has an extent of 1 on each axis, which lets Painter::line scale
  // the axes separately; a segment along X alone could not be stretched in Y or Z.
  addSegment(segment, Point{0, 0, 0}, Point{1, 1, 1}, Point{1, 1, 1}, 0.01171875f, 0xFFFFFFFFu);
  m_segment = m_lines->createMesh(segment, texture, false);
  LineVertexList frustum;
  // The frustum is kept as a plain pyramid opening towards -Z with its apex at the origin; the
  // overlay's matrix gives it the camera's aspect, opening angle and size.
  const Point corners[4] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
  for (const Point& corner : corners) {
    const float length = std::sqrt(corner.x * corner.x + corner.y * corner.y + corner.z * corner.z);
    addSegment(frustum, Point{0, 0, 0}, corner, scaled(corner, 1.0f / length), 0.00390625f, 0x1F1F1F1Fu);
  }
  for (int i = 0; i < 4; ++i) {
    const Point& a = corners[i];
    const Point& b = corners[(i + 1) % 4];
    const Point along = a.y == b.y ? Point{1, 0, 0} : Point{0, 1, 0};
    addSegment(frustum, a, b, along, 0.00390625f, 0x1F1F1F1Fu);
  }
  m_frustum = m_lines->createMesh(frustum, texture, false);
  // The frustum's width is a length in the scene, already scaled with the distance (as its size
  // is): widened by the distance once more in the line program, a frustum four times as far
  // drew its lines four times as wide on the screen.
  if (m_frustum) m_frustum->worldWidths = true;
  return m_segment && m_frustum;
}

void VPToolCamera::drawSceneOverlay(const SceneRenderOptions& p_options) {
  CameraSceneObject* q = subjectCamera(nullptr);
  Viewport* drawing = viewportLink().drawingViewport;
  if (!q || !drawing || drawing->typeCode() != ViewportScene::kTypeCode) return;
  CameraSceneObject* viewCamera = static_cast<ViewportScene*>(drawing)->getCamera();
  if (!viewCamera || !prepare()) return;
  Scene* scene = viewportScene();
  const bool orthographic = p_options.projection == PROJECTION_ORTHOGRAPHIC;
  const float* eyeMatrix = p_options.cameraMatrix;
  const Point eye{eyeMatrix[12], eyeMatrix[13], eyeMatrix[14]};
  Painter paint{*m_lines, m_segment, Point{eyeMatrix[0], eyeMatrix[1], eyeMatrix[2]},
                Point{eyeMatrix[4], eyeMatrix[5], eyeMatrix[6]}};

  // There is no early return from here on: the mode saved here and the begin below are paired with
  // the last two lines of the method.
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  m_lines->begin(true);

  // The frustum, at a size that stays the same on screen.
  const matrix world = q->getWorldTransform();
  const Point position{world.m[12], world.m[13], world.m[14]};
  const float t = std::tan(q->view.fieldOfView * kPi / 180.0f * 0.5f);
  float a = 1.0f;
  if (scene && scene->render && scene->render->images.height > 0)
    a = float(scene->render->images.width) / float(scene->render->images.height);
  // A perspective view shrinks things with distance and an orthographic one does not, so there the
  // view's height takes the place of the distance.
  const float s = orthographic ? p_options.orthoHeight : distance(eye, position);
  const float frustumScale = s * 0.2f;
  float frame[16] = {};
  for (int k = 0; k < 3; ++k) {
    // t is the half height at distance 1. For an unscaled camera with a field of view of 90
    // degrees, aspect 2 and s = 10, t is 1 and frustumScale is 2, so the end rectangle is 8 wide
    // and 4 high and lies 2 units in front of the camera.
    frame[k] = world.m[k] * t * a * frustumScale;
    frame[4 + k] = world.m[4 + k] * t * frustumScale;
    frame[8 + k] = world.m[8 + k] * frustumScale;
    frame[12 + k] = world.m[12 + k];
  }
  frame[15] = 1.0f;
  cpr::Mat::push();
  cpr::Mat::postMultiply(frame);
  m_lines->drawMesh(m_frustum, frustumScale, nullptr);
  cpr::Mat::pop();

  // The handle scale: the width of the sphere's lines and of the handles' outlines.
  float centreValues[4];
  q->getOrbitCenter(centreValues);
  const Point centre{centreValues[0], centreValues[1], centreValues[2]};
  const float viewFov = p_options.fieldOfView * kPi / 180.0f;
  if (q->orbitStyle) paint.scale = p_options.fieldOfView * 0.002f * distance(eye, centre);
  else paint.scale = orthographic ? p_options.orthoHeight * 0.2f : 2.0f * std::tan(viewFov);
  // In orbit style the scale follows the distance to the orbit centre, so the line widths are
  // scene lengths already and are not widened by the distance again (a far limit sphere drew
  // as a blob); without it they are a fixed width the line program keeps on the screen.
  if (m_segment) m_segment->worldWidths = q->orbitStyle;

  cpr::Mat::push();
  // Only a translation, without the camera's rotation: the sphere and the handle offsets are
  // placed around the orbit centre and do not turn with the camera's own axes.
  cpr::Mat::translate(centre.x, centre.y, centre.z);
  const CameraLimits& l = q->limits;
  drawLimitSphere(paint, *q, q->limitHandleSphereRadius(), true, nullptr);
  if (l.limNear) drawLimitSphere(paint, *q, limitSphereRadius(*q, l.limMinR), false, kLimitColour);
  if (l.limFar) drawLimitSphere(paint, *q, limitSphereRadius(*q, l.limMaxR), false, kLimitColour);
  // The handles, sized as the camera's hit test sizes them.
  if (l.limAng[0] || l.limAng[1]) {
    for (int handle = 1; handle <= 5; ++handle) {
      // Handle 1 passes both tests, so the centre handle is drawn as soon as one axis is limited.
      if ((handle == 2 || handle == 3) && !l.limAng[0]) continue;
      if ((handle == 4 || handle == 5) && !l.limAng[1]) continue;
      float offset[4];
      q->limitHandleOffset(handle, offset);
      const float half = q->limitHandlePickRadius(handle) * 0.5f;
      paint.square(Point{offset[0], offset[1], offset[2]}, half,
                   q->isLimitHandleHighlighted(handle) ? kHoverColour : kHandleColour, 1.0f);
    }
  }
  // The orbit centre gets a small white square, except when the view looks through this same
  // camera.
  if (q != viewCamera) paint.square(Point{0, 0, 0}, 0.025f, kWhite, 1.0f);
  cpr::Mat::pop();

  m_lines->end();
  cpr::Mat::setMode(mode);
}

}  // namespace orvo
