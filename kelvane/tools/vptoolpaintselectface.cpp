// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintselectface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/log.h"
#include "core/matrix.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/listbox.h"
#include "layers/layerproject.h"
#include "mesh/meshquery.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "renderer/quickdraw.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "viewport/canvasoverlaycontext.h"
#include "viewport/canvastoolinput.h"
#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewport.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportpickhit.h"

namespace orvo {

namespace {

// Selects faces by click or drag and turns them into a texture mask on release. A press in a scene
// viewport or canvas is resolved to a sub-mesh and a triangle, the click level chooses how far the
// pick spreads, and the triangles gather in markedTriangles. Releasing fills their texture
// coordinates into an image on the CPU, makes it the working selection and applies it; Escape
// during the press drops them instead. Picks without a press feed the hover, which the overlays
// draw together with the marks. m_gesture links these steps: 0 idle, 1 pressed, 2 dropped by
// Escape.
std::unique_ptr<VPToolTypeSettings> makeFaceSettings() { return std::make_unique<PaintSelectFaceSettings>(); }

// The sub-mesh's mesh object; a parent of another kind is warned about and counts as none.
MeshSceneObject* meshObjectOf(SubMeshSceneObject* p_subMesh) {
  if (!p_subMesh) return nullptr;
  MeshSceneObject* object = p_subMesh->getParentMesh();
  if (!object) logWarning("SubMesh has somehow become the child of something other than a MeshObject");
  return object;
}

// Fills the pixels of an R8 image whose centres lie in the texture-space triangle (edges
// included, either winding); u runs across the image, v from row 0.
void rasterTriangle(uint8_t* r_pixels, int32_t p_width, int32_t p_height, const float* p_uv[3]) {
  double x[3], y[3];
  for (int k = 0; k < 3; ++k) {
    // Texture coordinates become pixel positions: u 0.5 in an image 1024 wide is 512.
    x[k] = double(p_uv[k][0]) * p_width;
    y[k] = double(p_uv[k][1]) * p_height;
    if (!std::isfinite(x[k]) || !std::isfinite(y[k])) return;
  }
  // Twice the signed area. Its sign tells the winding, and multiplying the edge tests by it lets
  // mirrored texture coordinates fill as well.
  const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  // Without an area there is no inside; with three equal corners each edge test would give 0 and
  // the whole box would be filled.
  if (area == 0.0) return;
  const double sign = area > 0 ? 1.0 : -1.0;
  // The box is held to the image before it becomes integers: texture coordinates far outside
  // the tile still cover the pixels inside it.
  const auto column = [](double p_value, int32_t p_size) {
    return int32_t(std::clamp(p_value, 0.0, double(p_size - 1)));
  };
  const int32_t x0 = column(std::floor(std::min({x[0], x[1], x[2]})), p_width);
  const int32_t x1 = column(std::ceil(std::max({x[0], x[1], x[2]})), p_width);
  const int32_t y0 = column(std::floor(std::min({y[0], y[1], y[2]})), p_height);
  const int32_t y1 = column(std::ceil(std::max({y[0], y[1], y[2]})), p_height);
  // The clamped box of a triangle beside the image still covers border pixels: x from 5 to 6 in a
  // width of 4 becomes column 3. This test spares that walk.
  if (std::max({x[0], x[1], x[2]}) < 0.0 || std::min({x[0], x[1], x[2]}) > double(p_width) ||
      std::max({y[0], y[1], y[2]}) < 0.0 || std::min({y[0], y[1], y[2]}) > double(p_height))
    return;
  for (int32_t py = y0; py <= y1; ++py) {
    const double cy = py + 0.5;
    for (int32_t px = x0; px <= x1; ++px) {
      const double cx = px + 0.5;
      bool inside = true;
      for (int k = 0; k < 3 && inside; ++k) {
        const int n = (k + 1) % 3;
        // For corners (0,0), (4,0), (0,4) the pixel (1,2) has its centre at (1.5,2.5); the slanted
        // edge gives -10 + 10 = 0, so it counts as inside. Pixel (2,2) gives -10 + 6 = -4 and is
        // left out.
        inside = sign * ((x[n] - x[k]) * (cy - y[k]) - (y[n] - y[k]) * (cx - x[k])) >= 0.0;
      }
      // Rows are taken to follow each other with no padding, at one byte per pixel.
      if (inside) r_pixels[size_t(py) * size_t(p_width) + size_t(px)] = 255;
    }
  }
}

void addFaceCheckBox(AutoWindow& r_window, const char* p_label, const char* p_key, bool* p_value) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->bindBool(p_value);
  if (p_key) box->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(box.get()));
}

}  // namespace

VPToolPaintSelectFace::VPToolPaintSelectFace() {
  icon = loadToolIcon("toolbarselectface.tga");
  edgeFindShader = getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/selection/edgefind.frag");
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_SRC_ALPHA;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  // The target's coverage stays where the outline is clear, as under the other overlays.
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE;
  // The larger alpha wins: a target at 1 under an outline at 0 stays 1.
  blend.blendOpAlpha = cpr::BLEND_OP_MAX;
  outlineBlend.create(blend);
}

VPToolPaintSelectFace::~VPToolPaintSelectFace() = default;

VPToolPaintSelect::SettingsMaker VPToolPaintSelectFace::settingsMaker() const { return &makeFaceSettings; }

PaintSelectFaceSettings& VPToolPaintSelectFace::faceSettings() { return settingsAs<PaintSelectFaceSettings>(); }

void VPToolPaintSelectFace::setActive(bool p_on) {
  VPToolPaintSelect::setActive(p_on);
  clearHover();
  m_gesture = m_escapeUsed = 0;
  // The region texture has the viewport's size, so it isn't kept while the tool is off;
  // drawRegionOutline makes it again when needed.
  if (!p_on) regionTexture = nullptr;
}

// ---- Picking ----

bool VPToolPaintSelectFace::pickScene(Viewport* p_viewport, float p_x, float p_y, SubMeshSceneObject*& r_subMesh,
                                      uint32_t& r_triangle) {
  ViewportPickHit hit;
  // A negative triangle means that no face was named, and it is refused before the cast, which
  // would turn -1 into 4294967295.
  if (!pickSurfaceAtPoint(p_viewport, p_x, p_y, hit, 0) || !hit.object || hit.triangle < 0) return false;
  r_subMesh = hit.object.get();
  r_triangle = uint32_t(hit.triangle);
  return true;
}

bool VPToolPaintSelectFace::pickCanvas(float p_u, float p_v, SubMeshSceneObject*& r_subMesh, uint32_t& r_triangle) {
  if (!std::isfinite(p_u) || !std::isfinite(p_v)) return false;
  const float uv[2] = {p_u, p_v};
  // The first sub-mesh with a hit wins, so where texture coordinates overlap between sub-meshes
  // the order of paintSubMeshes decides.
  for (SubMeshSceneObject* sub : paintSubMeshes()) {
    MeshSceneObject* object = sub ? sub->getParentMesh() : nullptr;
    if (!object || !object->mesh) continue;
    MeshTriangleHit hit;
    const SubMeshRange& range = sub->drawItem.currentRange;
    intersectMeshTrianglesUV(hit, object->mesh, uv, range.indexStart, range.indexCount);
    if (!hit.hit) continue;
    r_subMesh = sub;
    // The hit counts triangles from the start of the range, while the marks use numbers of the
    // whole mesh: indexStart 300 and hit 4 give 100 + 4 = 104.
    r_triangle = range.indexStart / 3 + hit.triangle;
    return true;
  }
  return false;
}

// ---- Gestures ----

void VPToolPaintSelectFace::press(int32_t p_level, SubMeshSceneObject* p_subMesh, uint32_t p_triangle) {
  markedTriangles.clear();
  // Set even when nothing was hit: a press on empty space can still be dropped by Escape, since
  // keyDown looks for this value.
  m_gesture = 1;
  if (!p_subMesh) return;
  if (p_level == ClickCounter::TRIPLE)
    onTripleClick(p_subMesh, p_triangle);
  else if (p_level == ClickCounter::DOUBLE)
    onDoubleClick(p_subMesh, p_triangle);
  else
    onSingleClick(p_subMesh, p_triangle);
}

bool VPToolPaintSelectFace::mouseDown(const ToolInput& p_input) {
  if (p_input.button != 0) return false;
  // A modifier found in the event raises the flag; one that is absent leaves the flag as it was.
  shiftHeld = (p_input.modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_input.modifiers & 2) ? 1 : ctrlHeld;
  // The click level is taken before the pick, so a press that misses the meshes still reaches the
  // click counter.
  const int32_t level = clicks.press(p_input.time);
  SubMeshSceneObject* sub = nullptr;
  uint32_t triangle = 0;
  const bool hit = pickScene(p_input.viewport, p_input.cursorX, p_input.cursorY, sub, triangle);
  press(level, hit ? sub : nullptr, triangle);
  return true;
}

bool VPToolPaintSelectFace::canvasMouseDown(const CanvasToolInput& p_input) {
  shiftHeld = (p_input.modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_input.modifiers & 2) ? 1 : ctrlHeld;
  // Another button than the left one counts as a single click and leaves the timing alone.
  const int32_t level = p_input.button == 0 ? clicks.press(currentPressTime()) : int32_t(ClickCounter::SINGLE);
  SubMeshSceneObject* sub = nullptr;
  uint32_t triangle = 0;
  const bool hit = pickCanvas(p_input.u, p_input.v, sub, triangle);
  press(level, hit ? sub : nullptr, triangle);
  return true;
}

void VPToolPaintSelectFace::mouseUp(const ToolInput& p_input) {
  shiftHeld = (p_input.modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_input.modifiers & 2) ? 1 : ctrlHeld;
  endPress();
}

void VPToolPaintSelectFace::canvasMouseUp(const CanvasToolInput& p_input) {
  shiftHeld = (p_input.modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_input.modifiers & 2) ? 1 : ctrlHeld;
  endPress();
}

void VPToolPaintSelectFace::endPress() {
  // A dropped press commits nothing. Otherwise the commit runs even with no marks, and then no
  // triangle is drawn into the mask.
  if (m_gesture == 2)
    markedTriangles.clear();
  else
    commitMarkedTriangles();
  m_gesture = 0;
}

bool VPToolPaintSelectFace::keyDown(const Input& p_input) {
  // Escape is taken only while a press is under way. m_escapeUsed remembers it for
  // handleShortcuts, which may see the same key press and would otherwise pass it on to the base
  // tool.
  if (m_gesture != 1 || !p_input.key(Input::KEY_ESCAPE).pressed) return false;
  markedTriangles.clear();
  m_gesture = 2;
  m_escapeUsed = 1;
  return true;
}

void VPToolPaintSelectFace::handleShortcuts(const Input& p_input) {
  if (p_input.key(Input::KEY_ESCAPE).pressed && (m_escapeUsed || m_gesture == 1)) {
    // The key belongs to the press: no deselect, only the held modifiers.
    markedTriangles.clear();
    // Covers the case in which keyDown didn't take the key: the press is dropped here, and the
    // release will then commit nothing.
    if (m_gesture == 1) m_gesture = 2;
    m_escapeUsed = 0;
    VPTool::handleShortcuts(p_input);
    return;
  }
  // Clears a flag left from an earlier Escape, so the next Escape outside a press reaches the base
  // tool again.
  m_escapeUsed = 0;
  VPToolPaintSelect::handleShortcuts(p_input);
}

void VPToolPaintSelectFace::mouseDrag(const ToolInput& p_input) {
  const float cx = p_input.cursorX, cy = p_input.cursorY;
  const float px = cx - p_input.movementX, py = cy - p_input.movementY;
  const float length = std::sqrt(p_input.movementX * p_input.movementX + p_input.movementY * p_input.movementY);
  // None once Escape dropped the press.
  const int32_t n =
      m_gesture == 2 ? 0 : std::max(1, int32_t(std::isfinite(length) ? std::min(length, 4096.0f) : 1.0f));
  for (int32_t i = 1; i <= n; ++i) {
    // A movement of (3,4) is 5 pixels long and gives 5 samples at t 0.2 to 1, the last on the
    // cursor; the start is left out. This catches faces that a fast drag would jump over. Longer
    // movements than 4096 pixels are sampled more thinly, which bounds the number of picks per
    // event.
    const float t = float(i) / float(n);
    SubMeshSceneObject* sub = nullptr;
    uint32_t triangle = 0;
    if (pickScene(p_input.viewport, px + (cx - px) * t, py + (cy - py) * t, sub, triangle)) onDragOver(sub, triangle);
  }
  mouseMove(p_input);
}

void VPToolPaintSelectFace::canvasMouseDrag(const CanvasToolInput& p_input) {
  canvasMouseMove(p_input);
  // Points from the cursor back towards the previous one, one per pixel of movement.
  const float length = std::sqrt(p_input.dx * p_input.dx + p_input.dy * p_input.dy);
  // None once Escape dropped the press.
  const int32_t n =
      m_gesture == 2 ? 0 : std::max(1, int32_t(std::isfinite(length) ? std::min(length, 4096.0f) : 1.0f));
  for (int32_t i = 1; i <= n; ++i) {
    // The pixel movement sets the number of samples, the texture movement their spacing: 8 pixels
    // with du 0.04 step u by 0.005.
    const float t = float(i) / float(n);
    SubMeshSceneObject* sub = nullptr;
    uint32_t triangle = 0;
    if (pickCanvas(p_input.u - p_input.du * t, p_input.v - p_input.dv * t, sub, triangle)) onDragOver(sub, triangle);
  }
}

void VPToolPaintSelectFace::hover(bool p_hit, SubMeshSceneObject* p_subMesh, uint32_t p_triangle) {
  if (p_hit)
    setHover(p_subMesh, p_triangle);
  else
    clearHover();
  // getCursor depends on hoveredMesh, so the cursor has to be asked for again after each change.
  Viewport::refreshHoveredCursor();
}

void VPToolPaintSelectFace::mouseMove(const ToolInput& p_input) {
  SubMeshSceneObject* sub = nullptr;
  uint32_t triangle = 0;
  const bool hit = pickScene(p_input.viewport, p_input.cursorX, p_input.cursorY, sub, triangle);
  hover(hit, sub, triangle);
}

void VPToolPaintSelectFace::canvasMouseMove(const CanvasToolInput& p_input) {
  SubMeshSceneObject* sub = nullptr;
  uint32_t triangle = 0;
  const bool hit = pickCanvas(p_input.u, p_input.v, sub, triangle);
  hover(hit, sub, triangle);
}

int32_t VPToolPaintSelectFace::getCursor(Viewport*, float, float) { return hoveredMesh ? 2 : 0; }

// ---- The picks ----

void VPToolPaintSelectFace::onSingleClick(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) {
  selectPolygon(p_subMesh, p_triangle);
}

void VPToolPaintSelectFace::onDoubleClick(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) {
  selectByMode(faceSettings().doubleClickAction, p_subMesh, p_triangle);
}

void VPToolPaintSelectFace::onTripleClick(SubMeshSceneObject* p_subMesh, uint32_t) { selectWholeMesh(p_subMesh); }

// The numbers match the order of the labels in addDoubleClickList: 0 spreads across connected
// texture coordinates, 1 across the connected mesh, 2 takes the whole object. Another value marks
// nothing.
void VPToolPaintSelectFace::selectByMode(int32_t p_mode, SubMeshSceneObject* p_subMesh, uint32_t p_triangle) {
  if (p_mode == 0)
    floodSelect(p_subMesh, p_triangle, true);
  else if (p_mode == 1)
    floodSelect(p_subMesh, p_triangle, false);
  else if (p_mode == 2)
    selectWholeMesh(p_subMesh);
}

void VPToolPaintSelectFace::selectPolygon(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) {
  MeshSceneObject* object = meshObjectOf(p_subMesh);
  if (!object) return;
  std::set<uint32_t>& marked = markedTriangles[object];
  // A repeated pick of a marked face ends here, before the polygon is looked up.
  if (marked.count(p_triangle)) return;
  const PolygonRange polygon = findPolygon(polygonRangesOf(*object), p_triangle);
  // A polygon is a run of triangles: a quad that starts at triangle 10 has count 2 and marks 10
  // and 11.
  for (uint32_t t = 0; t < polygon.count; ++t) marked.insert(polygon.firstTriangle + t);
}

void VPToolPaintSelectFace::floodSelect(SubMeshSceneObject* p_subMesh, uint32_t p_triangle,
                                        bool p_byTextureCoordinates) {
  MeshSceneObject* object = meshObjectOf(p_subMesh);
  if (!object) return;
  std::set<uint32_t>& marked = markedTriangles[object];
  if (marked.count(p_triangle)) return;
  floodSelectTriangles(object->getMesh(), p_triangle, p_byTextureCoordinates, marked);
  // This assigns a new map to markedTriangles, so the reference marked must not be used after it.
  restrictToProject();
}

void VPToolPaintSelectFace::selectSubMesh(SubMeshSceneObject* p_subMesh) {
  MeshSceneObject* object = meshObjectOf(p_subMesh);
  if (!object) return;
  std::set<uint32_t>& marked = markedTriangles[object];
  marked.clear();
  const SubMeshRange& range = p_subMesh->drawItem.currentRange;
  // Index numbers divided by three give triangle numbers: start 30 with 12 indices marks triangles
  // 10 to 13.
  for (uint32_t t = range.indexStart / 3; t < range.indexStart / 3 + range.indexCount / 3; ++t) marked.insert(t);
}

void VPToolPaintSelectFace::selectWholeMesh(SubMeshSceneObject* p_subMesh) {
  MeshSceneObject* object = meshObjectOf(p_subMesh);
  if (!object) return;
  std::set<uint32_t>& marked = markedTriangles[object];
  marked.clear();
  const SmartReference<Mesh> mesh = object->getMesh();
  const uint32_t triangles = mesh ? mesh->numIndices() / 3 : 0;
  // The numbers rise, so the end is the right hint and each insert takes constant time instead of
  // a search.
  for (uint32_t t = 0; t < triangles; ++t) marked.insert(marked.end(), t);
  restrictToProject();
}

void VPToolPaintSelectFace::restrictToProject() {
  // The painter's meshes: the sub-meshes linked to the project it paints.
  std::vector<SmartReference<SubMeshSceneObject>> subMeshes;
  // Without a target project the list stays empty and is passed on that way.
  if (LayerPainter::getTargetProject())
    for (SubMeshSceneObject* sub : paintSubMeshes()) subMeshes.emplace_back(sub);
  markedTriangles = restrictToSubMeshes(markedTriangles, subMeshes);
}

void VPToolPaintSelectFace::setHover(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) {
  hoveredMesh = p_subMesh ? p_subMesh->getParentMesh() : nullptr;
  // A single triangle is enough here: with one or two, drawOverlay looks up the outline of the
  // polygon around it.
  hoveredTriangles = {p_triangle};
}

void VPToolPaintSelectFace::clearHover() {
  hoveredMesh = nullptr;
  hoveredTriangles.clear();
}

// ---- Commit ----

void VPToolPaintSelectFace::commitMarkedTriangles() {
  const cpr::TextureDesc desc = selectionMaskDesc(settings().antiAliased);
  ImageDesc imageDesc;
  imageDesc.width = std::max<uint32_t>(1u, desc.width);
  imageDesc.height = std::max<uint32_t>(1u, desc.height);
  imageDesc.format = cpr::R8;
  ImageHandle raster = createImage(imageDesc);
  // Without pixel storage there is nothing to fill; the marks are dropped so that they don't stay
  // on screen after the release.
  if (!hasLevels(raster)) {
    markedTriangles.clear();
    return;
  }
  uint8_t* pixels = raster->level(0, 0).data;
  for (const auto& entry : markedTriangles) {
    const SmartReference<Mesh> mesh = entry.first ? entry.first->getMesh() : SmartReference<Mesh>();
    if (!mesh) continue;
    for (uint32_t t : entry.second) {
      // The product is made in 64 bits: in 32 bits triangle 1431655765 would wrap round to 2 and
      // pass as a valid index.
      if (uint64_t(t) * 3 + 3 > mesh->numIndices()) continue;
      const float* positions[3];
      const float* texcoords[3];
      if (!getMeshTrianglePointers(mesh, t, positions, texcoords)) continue;
      // Positions are not needed for the mask; the texture coordinates alone say which pixels a
      // face covers.
      rasterTriangle(pixels, int32_t(imageDesc.width), int32_t(imageDesc.height), texcoords);
    }
  }
  workingSelection = createTextureResource(desc, raster, TEXTURE_FLAG_SINGLE_LEVEL);
  const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (workingSelection) apply(none);
  markedTriangles.clear();
}

// ---- Overlays ----

void VPToolPaintSelectFace::drawOverlay(Viewport* p_viewport, bool p_canvas) {
  if (!p_viewport) return;
  // A canvas pass needs the canvas's own mapping, so a viewport of another kind draws nothing.
  ViewportCanvas* canvas = p_canvas ? dynamic_cast<ViewportCanvas*>(p_viewport) : nullptr;
  if (p_canvas && !canvas) return;
  // canvas is null in a scene pass, which is why this is called just where p_canvas is true.
  auto toCanvas = [canvas](float p_u, float p_v) {
    float xy[4];
    canvas->surface().canvasToControl(p_u, p_v, xy);
    return Vector4{xy[0], xy[1], 0.0f, 1.0f};
  };
  auto worldPoint = [](const matrix& p_world, const float* p_p) {
    const float* m = p_world.m;
    // The matrix is stored by columns with the translation in elements 12 to 14: no rotation and a
    // translation of (10,0,0) take (1,2,3) to (11,2,3).
    return Vector4{m[0] * p_p[0] + m[4] * p_p[1] + m[8] * p_p[2] + m[12],
                   m[1] * p_p[0] + m[5] * p_p[1] + m[9] * p_p[2] + m[13],
                   m[2] * p_p[0] + m[6] * p_p[1] + m[10] * p_p[2] + m[14], 1.0f};
  };
  // The hovered piece: the polygon's outline for one or two triangles, the region's otherwise.
  if (hoveredMesh && hoveredTriangles.size() > 2) {
    drawRegionOutline(p_canvas, p_viewport);
  } else if (hoveredMesh && !hoveredTriangles.empty()) {
    // The first triangle stands for the piece, as polygonOutline finds the loop from it. On a
    // canvas the loop's x and y are texture coordinates, which toCanvas converts.
    const std::vector<Vector4> loop = polygonOutline(*hoveredMesh, *hoveredTriangles.begin(), p_canvas);
    if (!loop.empty()) {
      QuickDraw draw(p_canvas ? QuickDraw::Screen : QuickDraw::World);
      draw.size = 3.0f;
      draw.setColor(1.0f, 1.0f, 1.0f, 0.5f);
      const matrix world = hoveredMesh->getWorldTransform();
      draw.begin(QuickDraw::LineLoop);
      for (const Vector4& point : loop) {
        const float p[3] = {point.x, point.y, point.z};
        const Vector4 at = p_canvas ? toCanvas(point.x, point.y) : worldPoint(world, p);
        draw.addVertex(at.x, at.y, at.z);
      }
      draw.end();
    }
  }
  // The marked triangles, filled.
  for (const auto& entry : markedTriangles) {
    const SmartReference<Mesh> mesh = entry.first ? entry.first->getMesh() : SmartReference<Mesh>();
    if (!mesh || entry.second.empty()) continue;
    const matrix world = entry.first->getWorldTransform();
    QuickDraw draw(p_canvas ? QuickDraw::Screen : QuickDraw::World);
    draw.setColor(1.0f, 0.25f, 0.125f, 0.25f);
    draw.begin(QuickDraw::Triangles);
    for (uint32_t t : entry.second) {
      if (uint64_t(t) * 3 + 3 > mesh->numIndices()) continue;
      const float* positions[3];
      const float* texcoords[3];
      if (!getMeshTrianglePointers(mesh, t, positions, texcoords)) continue;
      for (int k = 0; k < 3; ++k) {
        const Vector4 at = p_canvas ? toCanvas(texcoords[k][0], texcoords[k][1]) : worldPoint(world, positions[k]);
        draw.addVertex(at.x, at.y, at.z);
      }
    }
    draw.end();
  }
}

void VPToolPaintSelectFace::drawRegionOutline(bool p_inCanvas, Viewport* p_viewport) {
  if (!hoveredMesh || hoveredTriangles.empty() || !edgeFindShader || !p_viewport) return;
  ViewportCanvas* canvas = p_inCanvas ? dynamic_cast<ViewportCanvas*>(p_viewport) : nullptr;
  if (p_inCanvas && !canvas) return;
  const SmartReference<Mesh> mesh = hoveredMesh->getMesh();
  if (!mesh) return;
  // The hovered triangles filled into a texture of the viewport's size in GUI pixels.
  const cpr::Rect rect = cpr::Render::getViewport();
  const float scale = GUIDraw::getScale() > 0.0f ? GUIDraw::getScale() : 1.0f;
  // A viewport 1600 wide at a GUI scale of 2 gives 800. The upper limit also keeps the value
  // within the 16 bits of the descriptor.
  const int32_t width = std::clamp(int32_t(float(rect.width) / scale), 1, 16384);
  const int32_t height = std::clamp(int32_t(float(rect.height) / scale), 1, 16384);
  cpr::TextureDesc desc;
  desc.width = uint16_t(width);
  desc.height = uint16_t(height);
  desc.format = cpr::R8;
  desc.renderTarget = 1;
  // Kept between frames while the viewport's size stays.
  if (!regionTexture || regionTexture->desc().width != desc.width || regionTexture->desc().height != desc.height)
    regionTexture = createTextureResource(desc, ImageHandle(), TEXTURE_FLAG_SINGLE_LEVEL);
  const SmartReference<TextureResource> region = regionTexture;
  if (!region) return;
  {
    // The block ends the region's use as an output before the edge pass samples it as a texture;
    // reading a target while drawing to it is undefined.
    cpr::Output output;
    if (!output.createFromTexture(&region->texture(), nullptr)) return;
    cpr::RenderStateScope scope(true);
    cpr::Render::setOutput(&output);
    const cpr::Rect whole{0, 0, width, height};
    cpr::Render::setViewport(whole);
    cpr::Render::setScissor(whole);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0.0f, 0.0f,
                       0.0f, 0.0f, 1.0f, 0);
    // On the canvas in the canvas's GUI pixels (the texture has the viewport's size in them),
    // in a scene viewport through its camera.
    QuickDraw draw(p_inCanvas ? QuickDraw::Screen : QuickDraw::World);
    draw.unscaled = true;
    if (p_inCanvas)
      draw.setColor(1.0f, 0.25f, 0.125f, 0.25f);
    else
      draw.setColor(1.0f, 0.0f, 0.0f, 1.0f);
    const matrix world = hoveredMesh->getWorldTransform();
    const float* m = world.m;
    draw.begin(QuickDraw::Triangles);
    for (uint32_t t : hoveredTriangles) {
      if (uint64_t(t) * 3 + 3 > mesh->numIndices()) continue;
      const float* positions[3];
      const float* texcoords[3];
      if (!getMeshTrianglePointers(mesh, t, positions, texcoords)) continue;
      for (int k = 0; k < 3; ++k) {
        if (p_inCanvas) {
          float xy[4];
          canvas->surface().canvasToControl(texcoords[k][0], texcoords[k][1], xy);
          draw.addVertex(xy[0], xy[1], 0.0f);
        } else {
          const float* p = positions[k];
          draw.addVertex(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                         m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                         m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
        }
      }
    }
    draw.end();
  }
  // Its border drawn over the viewport by the edge-find pass.
  if (!edgeFindShader->waitForShader()) return;
  cpr::Render::setViewport(rect);
  cpr::Render::pushBlendState(&outlineBlend);
  // The push and pop around this pass cover the blend state alone, so the shader in use is noted
  // and set again at the end.
  cpr::Shader* previous = cpr::Render::getShader();
  cpr::Render::setShader(&edgeFindShader->shader());
  cpr::Render::setTexture("tTex", &region->texture());
  const int32_t size[2] = {width, height};
  cpr::Render::setInt2Array("uBufferSize", size, 1);
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  cpr::Render::setVec4Array("uLineColor", white, 1);
  // The shader places the viewport by fragment positions, which count rows from the top.
  const int32_t outputHeight = cpr::Render::getOutputRect().height;
  // The row from the top is the output height minus the viewport's y and height: 1000 - 100 - 300
  // = 600.
  const float place[4] = {float(rect.x), float(outputHeight - rect.y - rect.height), float(rect.width),
                          float(rect.height)};
  cpr::Render::setVec4Array("uViewportRect", place, 1);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(0);
  // With no vertex layout bound, the vertex shader has to place the six vertices by itself.
  cpr::Render::draw(6);
  cpr::Render::setShader(previous);
  cpr::Render::popBlendState();
}

void VPToolPaintSelectFace::drawSceneOverlay(const SceneRenderOptions&) {
  drawOverlay(viewportLink().drawingViewport, false);
}

void VPToolPaintSelectFace::drawCanvasOverlay(const CanvasOverlayContext& p_context) {
  drawOverlay(p_context.viewport, true);
}

// ---- Panels ----

void VPToolPaintSelectFace::addDoubleClickList(AutoWindow& r_window) {
  SmartReference<ListBox> list(new ListBox("Double Click:"));
  list->addLabel("UV Island");
  list->addLabel("Mesh Chunk");
  list->addLabel("Mesh");
  PaintSelectFaceSettings& s = faceSettings();
  // A stored value outside 0 to 2 has no row, so it is corrected in the settings before the list
  // selects and binds it.
  s.doubleClickAction = std::clamp(s.doubleClickAction, 0, 2);
  list->selectIndex(s.doubleClickAction, false);
  list->bindInt(&s.doubleClickAction);
  r_window.add(SmartReference<Control>(list.get()));
}

// selectEntireMesh lives in the face settings, but the rows built in this class don't show it; the
// mesh tool adds it through this method.
void VPToolPaintSelectFace::addEntireMeshCheckBox(AutoWindow& r_window) {
  addFaceCheckBox(r_window, "Select Entire Mesh", "painttool_select_face_chunk", &faceSettings().selectEntireMesh);
}

void VPToolPaintSelectFace::placeToolbarOptions(AutoWindow& r_strip) {
  addToolbarSelectionOptions(r_strip, true);
  r_strip.addSpacer(4.0f);
  addDoubleClickList(r_strip);
  addIsolationRows(r_strip, true);
  r_strip.layout();
}

void VPToolPaintSelectFace::addSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing) {
  VPToolPaintSelect::addSelectionOptions(r_window, p_withAntiAliasing);
  addDoubleClickList(r_window);
  r_window.add(nullptr);
  r_window.layout();
}

}  // namespace orvo
