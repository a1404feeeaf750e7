// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoollightcontroller.h"

#include <algorithm>
#include <cmath>

#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/log.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/input.h"
#include "material/materialresource.h"
#include "material/srsurface.h"
#include "mesh/meshquery.h"
#include "render/light.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportpickhit.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

std::unique_ptr<VPToolTypeSettings> makeSettings() { return std::make_unique<LightControllerSettings>(); }

float length3(const float (&p_v)[3]) { return std::sqrt(p_v[0] * p_v[0] + p_v[1] * p_v[1] + p_v[2] * p_v[2]); }

void normalizeInPlace(float (&r_v)[3]) {
  const float length = length3(r_v);
  if (length > 0.0f)
    for (float& value : r_v) value /= length;
}

// A locked light is no more aimed, moved or brightened by this tool than by the gizmo.
bool isLocked(const LightSceneObject* p_light) { return p_light && (p_light->flags & SOF_LOCKED); }

bool isSceneViewport(const Viewport* p_viewport) {
  return p_viewport && p_viewport->typeCode() == ViewportScene::kTypeCode;
}

// The axis rows of p_world become the basis of p_direction (Z = p_direction).
void setAxes(matrix& r_world, const Vector4& p_direction) {
  const float n[3] = {p_direction.x, p_direction.y, p_direction.z};
  float t[3], b[3];
  orthonormalBasis(n, t, b);
  for (int k = 0; k < 3; ++k) {
    r_world.m[k] = t[k];
    r_world.m[4 + k] = b[k];
    r_world.m[8 + k] = n[k];
  }
  r_world.m[3] = r_world.m[7] = r_world.m[11] = 0.0f;
}

// A normal through the inverse transpose of p_m's axes, as the renderer shades it: under a
// non-uniform scale the axes themselves would tilt it away from the surface. The cofactors keep
// the sign of the determinant out (a mirrored object) and still give the one normal left when an
// axis is scaled to nothing.
void transformNormal(const float* p_m, const float (&p_n)[3], float (&r_n)[3]) {
  const float* a0 = p_m;
  const float* a1 = p_m + 4;
  const float* a2 = p_m + 8;
  const auto cross = [](const float* p_a, const float* p_b, float (&r_c)[3]) {
    r_c[0] = p_a[1] * p_b[2] - p_a[2] * p_b[1];
    r_c[1] = p_a[2] * p_b[0] - p_a[0] * p_b[2];
    r_c[2] = p_a[0] * p_b[1] - p_a[1] * p_b[0];
  };
  float c0[3], c1[3], c2[3];
  cross(a1, a2, c0);
  cross(a2, a0, c1);
  cross(a0, a1, c2);
  const float determinant = a0[0] * c0[0] + a0[1] * c0[1] + a0[2] * c0[2];
  const float sign = determinant < 0.0f ? -1.0f : 1.0f;
  for (int k = 0; k < 3; ++k) r_n[k] = sign * (p_n[0] * c0[k] + p_n[1] * c1[k] + p_n[2] * c2[k]);
}

}  // namespace

void orthonormalBasis(const float (&p_n)[3], float (&r_t)[3], float (&r_b)[3]) {
  const float s = std::copysign(1.0f, p_n[2]);
  const float a = -1.0f / (s + p_n[2]);
  const float b = p_n[0] * p_n[1] * a;
  r_t[0] = 1.0f + s * p_n[0] * p_n[0] * a;
  r_t[1] = s * b;
  r_t[2] = -s * p_n[0];
  r_b[0] = b;
  r_b[1] = s + p_n[1] * p_n[1] * a;
  r_b[2] = -p_n[1];
}

VPToolLightController::VPToolLightController(LightSceneObject* p_light) : light(p_light) {
  icon = loadToolIcon("toolbarlightcontroller.tga");
}

void VPToolLightController::bindTypeSettings() { typeSettings = toolTypeSettings(getTypeCode(), &makeSettings); }

int32_t VPToolLightController::getCursor(Viewport* p_viewport, float, float) {
  return isSceneViewport(p_viewport) ? 2 : 0;
}

void VPToolLightController::handleShortcuts(const Input& p_input) {
  VPTool::handleShortcuts(p_input);
  brightnessDrag = ctrlHeld && p_input.mouse.buttons[0].down ? 1 : 0;
  spotAngleDrag = ctrlHeld && p_input.mouse.buttons[1].down ? 1 : 0;
  distanceDrag = ctrlHeld && p_input.mouse.buttons[2].down ? 1 : 0;
}

void VPToolLightController::pickLightDirection(const ToolInput& p_input, const ViewportPickHit& p_hit,
                                               bool p_useNormal) {
  if (!light || !p_hit.object) return;
  SubMeshSceneObject* sub = p_hit.object.get();
  SceneObject* parent = sub->getParent();
  if (!parent || parent->getTypeCode() != fourCC("MSHO")) {
    logWarning("SubMesh has somehow become the child of something other than a MeshObject");
    return;
  }
  auto* meshObject = static_cast<MeshSceneObject*>(parent);
  const SmartReference<Mesh>& mesh = meshObject->mesh;
  const uint32_t triangle = uint32_t(p_hit.triangle);
  const float* positions[3] = {};
  if (!getMeshTrianglePointers(mesh, triangle, positions, nullptr)) return;
  const float* texcoords[3] = {};
  const float* normals[3] = {};
  const bool hasUV = getMeshTrianglePointers(mesh, triangle, positions, texcoords);
  const bool hasNormals = getMeshTrianglePointers(mesh, triangle, positions, nullptr, normals);
  const float* w = p_hit.barycentric;
  float position[3] = {0, 0, 0}, uv[2] = {0, 0}, normal[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) position[k] += w[c] * positions[c][k];
  if (hasUV)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 2; ++k) uv[k] += w[c] * texcoords[c][k];
  if (hasNormals)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) normal[k] += w[c] * normals[c][k];
  if (!(length3(normal) > 0.0f)) {
    // No vertex normals: the face's own.
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = positions[1][k] - positions[0][k];
      e2[k] = positions[2][k] - positions[0][k];
    }
    normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
  }
  const matrix world = sub->getWorldTransform();
  const float* m = world.m;
  float P[3], N[3];
  for (int k = 0; k < 3; ++k)
    P[k] = position[0] * m[k] + position[1] * m[4 + k] + position[2] * m[8 + k] + m[12 + k];
  transformNormal(m, normal, N);
  normalizeInPlace(N);

  if (!typeSettings) bindTypeSettings();
  if (settings()->useNormalMap) {
    MaterialResource* material = sub->drawItem.effectiveMaterial();
    SmartReference<TextureResource> map;
    for (uint32_t slot = 0; material && slot < MATERIAL_SLOT_COUNT && !map; ++slot)
      if (auto* normalMap = dynamic_cast<SRSurfaceNormalMap*>(material->getSubroutine(int32_t(slot)).get()))
        map = normalMap->normalMapTexture();
    if (map) {
      float rgba[4];
      TextureResource::sampleColor(map, uv[0], uv[1], rgba);
      float T[3], B[3];
      orthonormalBasis(N, T, B);
      float refined[3];
      for (int k = 0; k < 3; ++k)
        refined[k] = T[k] * (2.0f * rgba[0] - 1.0f) + B[k] * (2.0f * rgba[1] - 1.0f) + N[k] * (2.0f * rgba[2] - 1.0f);
      // A read that failed (alpha 0) or a texel that is no usable direction (NaN, infinite, or
      // (0.5, 0.5, 0.5)) keeps the surface normal: the light would otherwise be placed at NaN.
      const float length = length3(refined);
      if (rgba[3] > 0.0f && std::isfinite(length) && length > 0.0f) std::copy(refined, refined + 3, N);
    }
  }
  normalizeInPlace(N);

  CameraSceneObject* camera =
      isSceneViewport(p_input.viewport) ? static_cast<ViewportScene*>(p_input.viewport)->getCamera() : nullptr;
  if (!camera) return;
  const matrix cameraWorld = camera->getWorldTransform();
  float V[3];
  if (camera->view.projection == PROJECTION_ORTHOGRAPHIC) {
    for (int k = 0; k < 3; ++k) V[k] = cameraWorld.m[8 + k];
  } else {
    for (int k = 0; k < 3; ++k) V[k] = cameraWorld.m[12 + k] - P[k];
  }
  normalizeInPlace(V);

  const matrix lightWorld = light->getWorldTransform();
  float L[3];
  for (int k = 0; k < 3; ++k) L[k] = lightWorld.m[12 + k] - P[k];
  const float measured = length3(L);
  normalizeInPlace(L);
  toLight = {L[0], L[1], L[2], 0.0f};
  // A light under a parent reads its place back through the parent's inverse, a few float steps
  // away from where this tool put it: that is no move by other means.
  const float placed[3] = {placedPosition.x, placedPosition.y, placedPosition.z};
  bool unmoved = true;
  for (int k = 0; k < 3; ++k) {
    const float slack = 1.0e-5f * std::max(1.0f, std::fabs(placed[k]));
    if (!(std::fabs(placed[k] - lightWorld.m[12 + k]) <= slack)) unmoved = false;
  }
  if (!unmoved || distance == 0.0f) distance = std::max(measured, kMinimumDistance);

  float D[3];
  if (p_useNormal) {
    std::copy(N, N + 3, D);
  } else {
    // The mirror of the direction towards the eye: -V - 2 (N . -V) N.
    const float dot = -(N[0] * V[0] + N[1] * V[1] + N[2] * V[2]);
    for (int k = 0; k < 3; ++k) D[k] = -V[k] - 2.0f * dot * N[k];
  }
  normalizeInPlace(D);
  lightDirection = {D[0], D[1], D[2], 0.0f};
  surfacePoint = {P[0], P[1], P[2], 1.0f};
  picked = 1;
}

void VPToolLightController::updateLight() {
  if (!picked || !light || !light->getLight()) return;
  placedPosition = {surfacePoint.x + distance * lightDirection.x, surfacePoint.y + distance * lightDirection.y,
                    surfacePoint.z + distance * lightDirection.z, 1.0f};
  if (!typeSettings) bindTypeSettings();
  matrix M = light->getWorldTransform();
  const int32_t type = light->getLight()->type;
  if (type == LIGHT_DIRECTIONAL) {
    setAxes(M, lightDirection);
  } else if (type == LIGHT_SPOT || type == LIGHT_OMNI) {
    if (settings()->repositionLight) {
      setAxes(M, lightDirection);
      M.m[12] = placedPosition.x;
      M.m[13] = placedPosition.y;
      M.m[14] = placedPosition.z;
    } else {
      setAxes(M, toLight);
    }
  } else {
    return;
  }
  M.m[15] = 1.0f;
  light->setWorldTransform(M);
}

bool VPToolLightController::pickAt(const ToolInput& p_input, uint32_t p_flags) {
  float x = p_input.cursorX, y = p_input.cursorY;
  Control::toRoot(p_input.viewport, x, y);
  ViewportPickHit hit;
  p_input.viewport->pick(hit, x, y, p_flags);
  if (!hit.object) return false;
  if (!typeSettings) bindTypeSettings();
  pickLightDirection(p_input, hit, !settings()->matchHighlight);
  if (Scene* scene = viewportScene()) ++scene->generation;
  setPendingActionNameIfNone("Light Direction Selection");
  return true;
}

bool VPToolLightController::mouseDown(const ToolInput& p_input) {
  const bool ctrl = ctrlHeld || (p_input.modifiers & 2u);
  if (!light || isLocked(light) || !isSceneViewport(p_input.viewport)) return false;
  // Ctrl with the middle button begins the spot angle drag: the press is taken, or the viewport
  // would read it as a focus click and the drag's step would move the camera's focus too, under
  // "Set Camera Focus". Ctrl with the other buttons has no meaning to the viewport.
  if (ctrl) return p_input.button == 1;
  if (!pickAt(p_input, 0)) return false;
  updateLight();
  return true;
}

void VPToolLightController::mouseDrag(const ToolInput& p_input) {
  if (!light || !light->getLight() || isLocked(light)) return;
  Light& record = *light->getLight();
  const float dx = p_input.movementX, dy = p_input.movementY;
  // In the program's window the shortcut pass that sets the drag flags runs when keys go down or
  // up, not while the pointer moves: a press made after Ctrl went down is read from the drag.
  const bool ctrl = ctrlHeld || (p_input.modifiers & 2u);
  const bool brightness = brightnessDrag || (ctrl && p_input.button == 0);
  const bool spotAngle = spotAngleDrag || (ctrl && p_input.button == 1);
  const bool distanceChange = distanceDrag || (ctrl && p_input.button == 2);
  if (brightness) {
    const float v = std::clamp(std::log10(std::max(record.brightness, 1.0e-30f)) + 6.0f + dx / 50.0f + dy / 50.0f,
                               0.0f, 15.0f);
    record.brightness = std::pow(10.0f, v - 6.0f);
    setPendingActionNameIfNone("Light Update Brightness");
  }
  if (spotAngle) {
    // A cone is between 0 and 180 degrees wide; past those ends the lighting and the cone's
    // outline would fold back on themselves.
    record.spotAngle = std::clamp(record.spotAngle + dx / 10.0f + dy / 10.0f, 0.0f, 180.0f);
    setPendingActionNameIfNone("Light Update Spot Angle");
  }
  if (distanceChange && picked) distance = std::max(distance + dy / 10.0f - dx / 10.0f, kMinimumDistance);
  if (!isSceneViewport(p_input.viewport)) return;
  if (!ctrl) pickAt(p_input, 1);
  updateLight();
}

void VPToolLightController::placeBoxes(AutoWindow& r_window, bool p_toolbar) {
  if (!typeSettings) bindTypeSettings();
  LightControllerSettings* s = settings();
  const auto box = [&r_window](const char* p_label, const char* p_tooltip, uint8_t* p_value) {
    SmartReference<CheckBox> check(new CheckBox(p_label));
    check->bindUnsignedChar(p_value);
    check->setTooltip(p_tooltip, false);
    r_window.add(SmartReference<Control>(check.get()));
  };
  box("Match Highlight", "vptoollightcontroller_matchHighlight", &s->matchHighlight);
  if (!p_toolbar) r_window.addStretchSpace();
  box("Reposition Light", "vptoollightcontroller_repositionLight", &s->repositionLight);
  if (!p_toolbar) r_window.addRowBreaks(1);
  box("Use Normal Map", "vptoollightcontroller_useNormalMap", &s->useNormalMap);
  r_window.addRowBreaks(p_toolbar ? 1 : 2);
  r_window.layout();
}

void VPToolLightController::placeToolSettings(AutoWindow& r_window) { placeBoxes(r_window, false); }

void VPToolLightController::placeToolbarOptions(AutoWindow& r_strip) { placeBoxes(r_strip, true); }

void VPToolLightController::setActive(bool p_on) {
  if (p_on) {
    VPTool::setActive(true);
  } else {
    VPTool::setActive(false);
    if (cursorKind() == 2) setCursor(0);
  }
  if (!p_on || cursorKind() != 0) return;
  Viewport* hovered = viewportLink().hoveredViewport;
  if (hovered && hovered->isHovered(true)) setCursor(2);
}

}  // namespace orvo
