/*
 * Shows a sky as a flat latitude-longitude picture on which the mouse places directional lights. A
 * mouse point becomes u and v, then a rotation whose Z axis encodes the place; drawing and picking
 * turn that axis back into u and v, so the two conversions must stay inverses of each other.
 * Placing or dragging a light also samples the sky's reflection cube along the axis to set its
 * colour and brightness. The lights are children of the sky object, and the dragged one is
 * remembered between mouse events. Dropped library assets and files load a new sky into the same
 * object.
 */
#include "editor/skyboxlighteditor.h"

#include <algorithm>
#include <cmath>

#include "core/actionnames.h"
#include "core/filetype.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlibrary.h"
#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "image/pixelaccess.h"
#include "render/light.h"
#include "resource/skyboxresource.h"
#include "resource/textureresource.h"
#include "scene/lightsceneobject.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kAssetSky = 3;

// Gives an empty handle when there is no sky object or it has no sky resource, so callers need no
// checks of their own.
ImageHandle reflectionOf(const SkyBoxSceneObject* p_sky) {
  SkyBoxResource* sky = p_sky ? p_sky->getSky() : nullptr;
  return sky ? sky->reflectionImage : ImageHandle();
}

}  // namespace

SkyBoxLightEditor::SkyBoxLightEditor() {
  icon = loadControlImageSRGB("lighticon.tga");
  if (icon) {
    // The icon's size in texels is both its drawn size and the base of the hit area in
    // pickSkyLight.
    iconWidth = static_cast<float>(icon->desc().width);
    iconHeight = static_cast<float>(icon->desc().height);
  }
  stretchX = true;
}

SkyBoxLightEditor::~SkyBoxLightEditor() = default;

// The height passed in is ignored: a quad 301 wide becomes 225 high, as 225.75 is rounded down.
void SkyBoxLightEditor::setQuad(const GUIQuad& p_quad) {
  GUIQuad q = p_quad;
  // Root space has y up: the top edge stays, the bottom edge follows the width.
  const float height = std::floor(0.75f * q.width());
  q.setPositions(q.left(), q.top() - height, q.right(), q.top());
  Control::setQuad(q);
}

void SkyBoxLightEditor::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = quad.width();
  r_height = quad.height();
  r_stretchX = true;
  r_stretchY = false;
}

// Clearing the drag keeps a light of the former sky from being moved under the new one. Clearing
// both images lets animateSelf fetch those of the new sky.
void SkyBoxLightEditor::setSkyObject(SkyBoxSceneObject* p_sky) {
  skyObject = p_sky;
  draggedLight = nullptr;
  cachedImage = nullptr;
  samplingImage = nullptr;
}

void SkyBoxLightEditor::animateSelf() {
  const ImageHandle current = reflectionOf(skyObject);
  // Compared by image identity, so a sky loaded into the same object is noticed here, while an
  // unchanged one costs no reassignment.
  if (current.get() != cachedImage.get()) cachedImage = samplingImage = current;
}

// In a quad of 400 by 300 the local point (100, 225) gives u = 0.25 and v = 0.25. Points outside
// the quad give values outside 0 to 1, and a quad without area gives 0.
void SkyBoxLightEditor::pointToUV(float p_x, float p_y, float& r_u, float& r_v) const {
  float x = p_x, y = p_y;
  toLocal(this, x, y);
  // Local space: origin at the bottom-left corner, y up; v runs down from the top.
  const float w = quad.width(), h = quad.height();
  r_u = w > 0.0f ? x / w : 0.0f;
  r_v = h > 0.0f ? (h - y) / h : 0.0f;
}

// The heading of the Z axis gives u and its height gives v: Z = (1, 0, 0) lands at (0.5, 0.5), Z =
// (0, 0, 1) at (0.75, 0.5). An upward Z has v = 1, the bottom edge of the picture.
void SkyBoxLightEditor::directionToUV(const matrix& p_local, float& r_u, float& r_v) {
  const float dx = p_local[8], dy = p_local[9], dz = p_local[10];
  float hx = dx, hz = dz;
  float length = std::sqrt(hx * hx + hz * hz);
  if (!(length > 1e-4f * std::sqrt(dx * dx + dy * dy + dz * dz))) {
    // At a pole the heading of Z is rounding noise (it put a light dropped on the top edge
    // half a picture away from where it was dropped). Z = (sin a, 0, cos a) cos b - sin b Y
    // and X = (cos a, 0, -sin a) for the matrix of uvToMatrix, so X gives the heading.
    hx = -p_local[2];
    hz = p_local[0];
    length = std::sqrt(hx * hx + hz * hz);
  }
  if (length > 0.0f) {
    hx /= length;
    hz /= length;
  }
  r_u = (std::atan2(hz, hx) + kPi) / (2.0f * kPi);
  // Rounding can leave dy just past 1, where asin would return NaN, hence the clamp. The height is
  // not divided by the axis length, so the axis is expected to have unit length.
  r_v = std::asin(std::clamp(dy, -1.0f, 1.0f)) / kPi + 0.5f;
}

// The inverse of directionToUV: (0.5, 0.5) turns by -270 degrees about Y and 0 about X, which
// points Z along (1, 0, 0). The heading must be applied before the tilt, because the pole case
// above relies on X staying horizontal.
matrix SkyBoxLightEditor::uvToMatrix(float p_u, float p_v) {
  matrix m = matrix::identity();
  rotateMatrix(m, -(p_u * 360.0f + 90.0f), Vector3{0.0f, 1.0f, 0.0f});
  rotateMatrix(m, -(p_v * 180.0f - 90.0f), Vector3{1.0f, 0.0f, 0.0f});
  return m;
}

// The component with the largest magnitude picks the face, and the other two divided by it give s
// and t in 0 to 1. For (0.5, 0, 1) that is face 4 with s = 0.75 and t = 0.5. On false r_rgb is
// left unwritten.
bool SkyBoxLightEditor::sampleCube(const ImageHandle& p_cube, float p_x, float p_y, float p_z, float* r_rgb) {
  if (!p_cube || p_cube->layerCount() < 6) return false;
  const float ax = std::fabs(p_x), ay = std::fabs(p_y), az = std::fabs(p_z);
  uint32_t face = 0;
  float s = 0.0f, t = 0.0f;
  if (ax >= ay && ax >= az) {
    // X wins ties, so a zero here means that all three components are zero and there is no
    // direction to sample.
    if (ax == 0.0f) return false;
    face = p_x >= 0.0f ? 0 : 1;
    s = p_x >= 0.0f ? (1.0f - p_z / ax) * 0.5f : (1.0f + p_z / ax) * 0.5f;
    t = (1.0f - p_y / ax) * 0.5f;
  } else if (ay >= az) {
    face = p_y >= 0.0f ? 2 : 3;
    s = (1.0f + p_x / ay) * 0.5f;
    t = p_y >= 0.0f ? (1.0f + p_z / ay) * 0.5f : (1.0f - p_z / ay) * 0.5f;
  } else {
    face = p_z >= 0.0f ? 4 : 5;
    s = p_z >= 0.0f ? (1.0f + p_x / az) * 0.5f : (1.0f - p_x / az) * 0.5f;
    t = (1.0f - p_y / az) * 0.5f;
  }
  const CubeImageAccessor faces(p_cube);
  // The accessor array is indexed one above the face number: +X is entry 1 and -Z is entry 6.
  const ImagePixelAccessor& accessor = faces.faces[face + 1];
  if (!accessor.reader) return false;
  const RGBAFloat sample = accessor.sampleBilinear(s, t);
  r_rgb[0] = sample[0];
  r_rgb[1] = sample[1];
  r_rgb[2] = sample[2];
  return true;
}

// Splits a sample into a colour whose largest channel is 1 and a brightness. A sample of (16, 8,
// 4) gives the colour (1, 0.5, 0.25) and twice the child brightness, since the fourth root of 16
// is 2. Peaks up to 1 scale the brightness directly.
void SkyBoxLightEditor::lightFromSample(const float* p_rgb, float p_childBrightness, float* r_colour,
                                        float& r_brightness) {
  // A texel that is not finite would spread NaN into the light: it keeps its colour.
  if (!std::isfinite(p_rgb[0]) || !std::isfinite(p_rgb[1]) || !std::isfinite(p_rgb[2])) {
    r_brightness = p_childBrightness;
    return;
  }
  float m = std::max({p_rgb[0], p_rgb[1], p_rgb[2]});
  // A black sample would divide by zero; with 1 it gives a black colour at the full child
  // brightness.
  if (m == 0.0f) m = 1.0f;
  for (int i = 0; i < 3; ++i) r_colour[i] = p_rgb[i] / m;
  if (m > 1.0f) m = std::pow(m, 0.25f);
  r_brightness = m * p_childBrightness;
}

LightSceneObject* SkyBoxLightEditor::pickSkyLight(float p_x, float p_y) {
  if (!skyObject) return nullptr;
  float u = 0.0f, v = 0.0f;
  pointToUV(p_x, p_y, u, v);
  const float w = quad.width(), h = quad.height();
  if (w <= 0.0f || h <= 0.0f) return nullptr;
  for (LightSceneObject* light = skyObject->nextSkyLight(nullptr); light; light = skyObject->nextSkyLight(light)) {
    float lu = 0.0f, lv = 0.0f;
    directionToUV(light->getLocalTransform(), lu, lv);
    // The hit area reaches 0.4 of the icon to each side, so the outer tenth at each edge does not
    // count. Where icons overlap, the first light in the walk is taken.
    if (std::fabs(u - lu) < 0.4f * iconWidth / w && std::fabs(v - lv) < 0.4f * iconHeight / h) return light;
  }
  return nullptr;
}

// Needs a sky object, which the mouse handlers check before calling.
void SkyBoxLightEditor::moveLight(LightSceneObject* p_light, float p_x, float p_y) {
  setPendingActionNameIfNone("Move Sky Light");
  float u = 0.0f, v = 0.0f;
  pointToUV(p_x, p_y, u, v);
  // A drag may leave the control; the light then stops at the picture's edge.
  u = std::clamp(u, 0.0f, 1.0f);
  v = std::clamp(v, 0.0f, 1.0f);
  const matrix m = uvToMatrix(u, v);
  p_light->setLocalTransform(m);
  Light* light = p_light->getLight();
  float rgb[3];
  // Before animateSelf has fetched an image the sky's own is used. If sampling fails, the light
  // still moves and keeps its colour and brightness.
  if (light && sampleCube(samplingImage ? samplingImage : reflectionOf(skyObject), m[8], m[9], m[10], rgb))
    lightFromSample(rgb, skyObject->childLightBrightness, light->color, light->brightness);
}

void SkyBoxLightEditor::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (!skyObject) return;
  if (p_button == LEFT) {
    draggedLight = pickSkyLight(p_x, p_y);
    // Pressing on an existing light starts a drag without moving it, so its colour is not
    // resampled by a mere click.
    if (draggedLight) return;
    // Set ahead of moveLight, which offers its own name only if none is pending.
    setPendingActionNameIfNone("Add Sky Light");
    SmartReference<LightSceneObject> light(new LightSceneObject(skyObject->getScene()));
    // Takes the lowest free number: with 1 and 3 in use the new light is number 2.
    for (int i = 1;; ++i) {
      const std::string name = "Sky Light " + std::to_string(i);
      if (!skyObject->findChild(name)) {
        light->name = name;
        break;
      }
    }
    if (Light* l = light->getLight()) {
      l->type = LIGHT_DIRECTIONAL;
      l->castShadows = true;
    }
    skyObject->addChild(SmartReference<SceneObject>(light.get()), false);
    draggedLight = light.get();
    moveLight(draggedLight, p_x, p_y);
  } else if (p_button == RIGHT) {
    if (LightSceneObject* light = pickSkyLight(p_x, p_y)) {
      // Cleared before the removal, so a drag still in progress cannot reach the removed light.
      if (draggedLight == light) draggedLight = nullptr;
      skyObject->removeChild(light);
      setPendingActionNameIfNone("Remove Sky Light");
    }
  }
}

void SkyBoxLightEditor::onMouseUp(MouseButton p_button, float, float, const Input&) {
  if (p_button == LEFT) draggedLight = nullptr;
}

void SkyBoxLightEditor::onMouseDrag(MouseButton p_button, float p_x, float p_y, float, float, const Input&) {
  if (p_button == LEFT && draggedLight && skyObject) moveLight(draggedLight, p_x, p_y);
}

// With p_apply false this only tests the kind of payload, so a drop can be accepted and still fail
// to load. Of several files only the first is considered.
bool SkyBoxLightEditor::loadPayload(DragPayload* p_payload, bool p_apply) {
  if (!skyObject || !p_payload) return false;
  if (auto* library = dynamic_cast<DragPayloadLibrary*>(p_payload)) {
    if (library->assetKind != kAssetSky) return false;
    return !p_apply || skyObject->loadSky(library->path);
  }
  if (auto* files = dynamic_cast<DragPayloadFiles*>(p_payload)) {
    if (files->files.empty()) return false;
    const std::string& path = files->files.front();
    if (pathHasFileType(path.c_str(), imageFileTypes())) return !p_apply || skyObject->importImage(path);
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    // Lower case makes the comparison below accept the extension in any case.
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (extension == "qxsky") return !p_apply || skyObject->loadSky(path);
  }
  return false;
}

bool SkyBoxLightEditor::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  return loadPayload(p_payload.get(), false);
}

bool SkyBoxLightEditor::drop(float, float, SmartReference<DragPayload> p_payload) {
  if (!loadPayload(p_payload.get(), true)) return false;
  // The sky taken is named as the panel's own sky load around this editor names it.
  recordUndoLabel();
  return true;
}

void SkyBoxLightEditor::drawCaption() {
  // The caption, then its shadow one unit left and up in translucent grey.
  TextStyle style = textStyle;
  for (int pass = 0; pass < 2; ++pass) {
    // The style is a local copy, so the grey does not carry over into the next draw.
    if (pass == 1) style.setColor(0.3f, 0.3f, 0.3f, 0.5f);
    cpr::Mat::push();
    cpr::Mat::translate2D(quad.left() + 2.0f - float(pass), quad.top() - style.size + float(pass));
    drawFormattedText(style, "%s", "Light Editor");
    cpr::Mat::pop();
  }
}

void SkyBoxLightEditor::drawSelf() {
  // Drawing happens in the parent's space, where the quad lies.
  const float x0 = quad.left(), y0 = quad.bottom();
  const float w = quad.width(), h = quad.height();
  // The sky as a latitude-longitude picture, tinted by its brightness.
  SkyBoxResource* sky = skyObject ? skyObject->getSky() : nullptr;
  const float b = sky ? skyObject->brightness : 1.0f;
  GUIQuad picture = GUIQuad::rect(x0, y0, x0 + w, y0 + h);
  picture.setColour(b, b, b, 1.0f);
  GUIDraw::bindProgram(sky && sky->reflectionTexture ? &sky->reflectionTexture->texture() : nullptr, 5);
  GUIDraw::addQuad(picture);
  // Drawn now so that the caption and the icons land on top of the picture.
  GUIDraw::flush();
  drawCaption();
  if (!skyObject || !icon) return;
  // One icon per light, tinted by its colour times brightness, in batches of 16.
  GUIDraw::bindProgram(&icon->texture(), 0);
  int queued = 0;
  for (LightSceneObject* light = skyObject->nextSkyLight(nullptr); light; light = skyObject->nextSkyLight(light)) {
    float u = 0.0f, v = 0.0f;
    directionToUV(light->getLocalTransform(), u, v);
    // v runs down while this space has y up, hence 1 - v: at height 300, v = 0.25 lies 225 above
    // the bottom.
    const float cx = x0 + w * u, cy = y0 + h * (1.0f - v);
    GUIQuad q = GUIQuad::rect(cx - iconWidth * 0.5f, cy - iconHeight * 0.5f, cx + iconWidth * 0.5f, cy + iconHeight * 0.5f);
    float c[3] = {1.0f, 1.0f, 1.0f};
    float brightness = 1.0f;
    if (Light* l = light->getLight()) {
      l->getColor(c);
      brightness = l->brightness;
    }
    q.setColour(c[0] * brightness, c[1] * brightness, c[2] * brightness, 1.0f);
    GUIDraw::addQuad(q);
    if (++queued == 16) {
      GUIDraw::flush();
      queued = 0;
    }
  }
  // Draws the last partial batch: 40 lights are flushed as 16, 16 and 8.
  GUIDraw::flush();
}

}  // namespace orvo
