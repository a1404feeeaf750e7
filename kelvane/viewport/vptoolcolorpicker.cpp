// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolcolorpicker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "gui/input.h"
#include "material/materialresource.h"
#include "material/srmerge.h"
#include "mesh/meshquery.h"
#include "paint/meshhit.h"
#include "paint/paintsample.h"
#include "paint/surfacesample.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "viewport/tooltargetcolorpicker.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportpicking.h"

namespace orvo {

namespace {

// Reads a texture's colour at the model point under the cursor while the tool is armed. A press
// goes from a scene ray pick to a sub-mesh, to a triangle hit in that sub-mesh's local space, to a
// paint sample, to wrapped and tiled map coordinates, and ends in sampledColor before the pick
// callback runs. m_pressInput lends the press to the sampling methods and is set only for that
// time. The map has to be set before a press can sample, and disarm drops it.
constexpr int32_t kMergeSlot = 15;

// A texture coordinate's fraction in [0, 1), exact at any distance from the unit square (a whole
// number added first would round its low bits away, and leave values below -1000 negative). A small
// negative value whose fraction rounds up to 1 gets the float below 1, the last texel it lies in.
float wrapUnit(float p_value) {
  // For -0.25 the floor is -1 and the fraction 0.75. For -1e-9 the subtraction rounds to exactly
  // 1, which the next line turns into the float just below 1.
  const float fraction = p_value - std::floor(p_value);
  return fraction < 1.0f ? fraction : std::nextafter(1.0f, 0.0f);
}

}  // namespace

VPToolColorPicker::VPToolColorPicker()
    : VPToolSelectionOnly(SmartReference<Target>(new ToolTargetColorPicker())) {
  bindTypeSettings();
}

bool VPToolColorPicker::setTextureMap(SmartReference<TextureResource> p_texture) {
  if (!p_texture) {
    logWarning("VPToolColorPicker::setTextureMap - !t");
    return false;
  }
  textureMap = std::move(p_texture);
  return true;
}

bool VPToolColorPicker::arm() {
  Scene* scene = viewportScene();
  armed = scene && scene->toolSlot.pushTemporaryTool(SmartReference<VPTool>(this));
  return armed;
}

void VPToolColorPicker::disarm() {
  SmartReference<VPToolColorPicker> self(this);  // the slot may hold the last other reference
  if (Scene* scene = viewportScene()) {
    ToolSlot& slot = scene->toolSlot;
    // Armed over an empty slot nothing was set aside to resume: the slot is left empty again.
    if (slot.currentTool().get() == this && !slot.popTemporaryTool()) {
      setActive(false);
      slot.current.release();
    }
  }
  // Runs even when there is no scene or another tool is current, so the picker never stays armed
  // after this call.
  armed = false;
  textureMap.release();
}

bool VPToolColorPicker::needsDepthPass(const SceneRenderOptions&) { return armed && layerProject && textureMap; }

SubMeshSceneObject* VPToolColorPicker::pickSubMesh(const ToolInput& p_input) {
  Scene* scene = p_input.scene ? p_input.scene : viewportScene();
  SceneObject* root = scene ? scene->getRoot() : nullptr;
  if (!root) return nullptr;
  SmartReference<SceneObject> hit;
  float distance = std::numeric_limits<float>::infinity();
  const bool perspective = p_input.camera.projection != PROJECTION_ORTHOGRAPHIC;
  root->pick(hit, p_input.rayOrigin, p_input.rayDirection, distance, !p_input.showGuides,
             perspective ? p_input.camera.fieldOfView : p_input.camera.orthoHeight, perspective);
  // The type code test guards the cast below; a hit on another kind of object counts as no
  // sub-mesh.
  if (!hit || hit->getTypeCode() != fourCC("SMHO")) return nullptr;
  return static_cast<SubMeshSceneObject*>(hit.get());
}

namespace {

// The paint sample of the sub-mesh where the context's view ray meets it; false when it misses.
bool pickerSurfaceAlongRay(const ToolInput& p_input, SubMeshSceneObject* p_subMesh, PaintSample& r_sample) {
  MeshSceneObject* meshObject = p_subMesh->getParentMesh();
  if (!meshObject || !meshObject->mesh) return false;
  // The ray is taken into the sub-mesh's local space, where the triangles are tested. A transform
  // that cannot be inverted, such as one with a zero scale, gives no sample.
  matrix inverse = p_subMesh->getWorldTransform();
  if (!invertAffineMatrix(inverse)) return false;
  const Vector3 o = transformPoint(inverse, p_input.rayOrigin);
  Vector3 d = transformDirection(inverse, p_input.rayDirection);
  // A scaled transform changes the direction's length, so it is made a unit vector again before
  // the triangle test.
  d.setLength(1.0f);
  const float origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
  const SubMeshRange& range = p_subMesh->drawItem.currentRange;
  // Keeps the draw range inside the index buffer. With 300 indices, a range starting at 270 with
  // 60 indices is cut to 30, and one starting at 400 becomes first 300, count 0. Clamping first
  // before count also keeps the unsigned subtraction from wrapping.
  const uint32_t first = std::min(range.indexStart, meshObject->mesh->numIndices());
  const uint32_t count = std::min(range.indexCount, meshObject->mesh->numIndices() - first);
  MeshTriangleHit hit;
  intersectMeshTriangles(hit, meshObject->mesh, origin, direction, true, first, count);
  // A ray that misses the sub-mesh it was picked on (a pixel on its silhouette) samples nothing.
  if (!hit.hit) return false;
  MeshHit meshHit;
  meshHit.hit = true;
  meshHit.distance = hit.distance;
  meshHit.weights[0] = hit.weight0;
  meshHit.weights[1] = hit.weight1;
  meshHit.weights[2] = hit.weight2;
  // When the start was not clamped, first equals indexStart and the two quotients cancel: 270 / 3
  // - 270 / 3 adds nothing.
  meshHit.triangle = hit.triangle + first / 3 - range.indexStart / 3;
  r_sample = getSurfaceData(p_subMesh, meshHit);
  return r_sample.triangle >= 0;
}

// The sample's texture coordinate wrapped into [0, 1), then through the material's tiling.
void pickerMapUV(SubMeshSceneObject* p_subMesh, const PaintSample& p_sample, float& r_u, float& r_v) {
  r_u = wrapUnit(p_sample.uv.x);
  r_v = wrapUnit(p_sample.uv.y);
  if (MaterialResource* material = p_subMesh->drawItem.effectiveMaterial())
    if (auto* merge = dynamic_cast<SRMerge*>(material->getSubroutine(kMergeSlot).get())) {
      // With tiling 2, tileU 3, offsetU 0.1 and a wrapped coordinate of 0.4 the sum is 2.5, which
      // wraps to 0.5. The earlier wrap matters for tilings that are not whole: 1.2 at tiling 0.5
      // gives 0.1 and not 0.6. Without a merge subroutine the first wrap is the result.
      r_u = wrapUnit(merge->tiling * merge->tileU * r_u + merge->offsetU);
      r_v = wrapUnit(merge->tiling * merge->tileV * r_v + merge->offsetV);
    }
}

}  // namespace

bool VPToolColorPicker::sampleSurface(SubMeshSceneObject* p_subMesh, PaintSample& r_sample) {
  if (!p_subMesh) {
    logError("VPToolColorPicker::sampleSurface - !smo");
    return false;
  }
  // Outside a press m_pressInput is null and this returns false, leaving r_sample untouched.
  return m_pressInput && pickerSurfaceAlongRay(*m_pressInput, p_subMesh, r_sample);
}

bool VPToolColorPicker::sampleUV(SubMeshSceneObject* p_subMesh, float& r_u, float& r_v) {
  if (!p_subMesh) {
    logWarning("VPToolColorPicker::sampleUV - !smo");
    return false;
  }
  PaintSample sample;
  if (!sampleSurface(p_subMesh, sample)) return false;
  pickerMapUV(p_subMesh, sample, r_u, r_v);
  return true;
}

bool VPToolColorPicker::sampleUV(const ToolInput& p_input, SubMeshSceneObject* p_subMesh, float& r_u, float& r_v) {
  if (!p_subMesh) {
    logWarning("VPToolColorPicker::sampleUV - !smo");
    return false;
  }
  PaintSample sample;
  // Uses the caller's ray and not m_pressInput, so it works with no press in progress. On a miss
  // r_u and r_v keep their values.
  if (!pickerSurfaceAlongRay(p_input, p_subMesh, sample)) return false;
  pickerMapUV(p_subMesh, sample, r_u, r_v);
  return true;
}

bool VPToolColorPicker::mouseDown(const ToolInput& p_input) {
  if (p_input.button != 0) return false;
  // A left press on an unarmed picker is still reported as handled, with no pick and no callback.
  if (!armed) return true;
  // Keeps the picker alive to the end of the method, since the callback may drop the last other
  // reference.
  SmartReference<VPToolColorPicker> self(this);
  ToolInput input = p_input;
  m_pressInput = &input;
  SubMeshSceneObject* subMesh = pickSubMesh(input);
  float u = 0.0f, v = 0.0f;
  if (subMesh && textureMap && sampleUV(subMesh, u, v)) TextureResource::sampleColor(textureMap, u, v, sampledColor);
  // The pointer is to a local copy, so it has to be cleared before this method returns. It is
  // already null in the callback, where sampleSurface and the sampleUV that relies on it fail.
  m_pressInput = nullptr;
  if (pickCallback) pickCallback(this);
  return true;
}

void VPToolColorPicker::mouseUp(const ToolInput& p_input) {
  if (!armed || altHeld || (p_input.modifiers & 4u)) return;
  SmartReference<VPToolColorPicker> self(this);
  // Disarming comes first, so the done callback sees armed false and the map released. With
  // disarmOnRelease cleared, the callback still runs on each release that gets this far.
  if (disarmOnRelease) disarm();
  if (doneCallback) doneCallback();
}

void VPToolColorPicker::handleShortcuts(const Input& p_input) {
  VPToolSelectionOnly::handleShortcuts(p_input);
  if (!armed || !p_input.key(Input::KEY_ESCAPE).pressed) return;
  SmartReference<VPToolColorPicker> self(this);
  disarm();
  if (doneCallback) doneCallback();
}

SmartReference<VPToolColorPicker> requestColorPicker(SmartReference<TextureResource> p_texture,
                                                     Function<void(VPToolColorPicker*)> p_pick,
                                                     Function<void()> p_done) {
  Scene* scene = viewportScene();
  if (!scene) return SmartReference<VPToolColorPicker>();
  SmartReference<VPTool> current = scene->toolSlot.currentTool();
  if (current && current->getTypeCode() == fourCC("PCLR")) {
    SmartReference<VPToolColorPicker> picker(static_cast<VPToolColorPicker*>(current.get()));
    // The reused picker is already the current tool and is not armed again. Its former callbacks
    // are replaced without being called.
    picker->pickCallback = std::move(p_pick);
    picker->doneCallback = std::move(p_done);
    // A null texture is refused here and the reused picker keeps its earlier map; for a new
    // picker, below, the same refusal makes the request return null.
    picker->setTextureMap(std::move(p_texture));
    return picker;
  }
  SmartReference<VPToolColorPicker> picker(new VPToolColorPicker());
  picker->pickCallback = std::move(p_pick);
  picker->doneCallback = std::move(p_done);
  // The map is set before arming, so a null texture never reaches the tool slot.
  if (!picker->setTextureMap(std::move(p_texture)) || !picker->arm()) return SmartReference<VPToolColorPicker>();
  return picker;
}

}  // namespace orvo
