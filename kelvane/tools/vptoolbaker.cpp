// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolbaker.h"

#include <cmath>

#include "bake/bakerdestinationsceneobject.h"
#include "core/log.h"
#include "core/matrix.h"
#include "mesh/meshquery.h"
#include "scene/fourcc.h"
#include "scene/meshdrawrecord.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "scene/xform.h"
#include "tools/vptoolbakeroffset.h"
#include "tools/vptoolbakerskew.h"
#include "tools/vpguidebaker.h"
#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

// Whether a sub-mesh belongs to the destination's cage: an ancestor below the destination is
// a cage object.
bool underCage(const SceneObject* p_subMesh, const SceneObject* p_destination) {
  // The walk starts at the parent and the nearest deciding ancestor wins: a cage object gives
  // true, while reaching the destination, another target group or the root gives false.
  for (const SceneObject* up = p_subMesh->getParent(); up && up != p_destination; up = up->getParent()) {
    if (up->getTypeCode() == fourCC("BKCO")) return true;
    if (up->getTypeCode() == fourCC("BKDO")) return false;
  }
  return false;
}

// Carries the world-space ray down the tree walk together with the nearest hit so far. The
// starting distance is infinity, so the first finite hit is accepted; subMesh stays null until
// then, which is how castBakerSurface recognises a miss.
struct CastState {
  const SceneObject* destination;
  Vector3 origin, direction;
  float best = __builtin_huge_valf();
  SubMeshSceneObject* subMesh = nullptr;
  float uv[2] = {0.0f, 0.0f};
};

// Tests one sub-mesh and updates the state only if its hit is nearer than the one held. Each early
// return leaves the earlier hit whole.
void castSubMesh(SubMeshSceneObject& r_subMesh, CastState& r_state) {
  if (underCage(&r_subMesh, r_state.destination)) return;
  SceneObject* parent = r_subMesh.getParent();
  if (!parent || parent->getTypeCode() != fourCC("MSHO")) {
    logWarning("SubMesh has somehow become the child of something other than a MeshObject");
    return;
  }
  auto* meshObject = static_cast<MeshSceneObject*>(parent);
  if (!meshObject->mesh) return;
  matrix inverse = meshObject->getWorldTransform();
  // A world matrix without an inverse, such as one with a zero scale, has no local space to cast
  // in, so the mesh is passed over.
  if (!invertAffineMatrix(inverse)) return;
  // The direction keeps its length, so the ray parameter is the same in both spaces and hits of
  // different meshes compare directly.
  const Vector3 o = transformPoint(inverse, r_state.origin);
  const Vector3 d = transformDirection(inverse, r_state.direction);
  const float origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
  const MeshDrawRecord* record = r_subMesh.drawItem.drawRecord;
  // Back faces count as hits unless the draw record culls them, so the brush lands on the surfaces
  // that are drawn. Without a record both sides count.
  const bool twoSided = !(record && record->cullBackFaces);
  const SubMeshRange& range = r_subMesh.drawItem.currentRange;
  MeshTriangleHit hit;
  intersectMeshTriangles(hit, meshObject->mesh, origin, direction, twoSided, range.indexStart, range.indexCount);
  // The negated comparison also turns away a NaN distance. On a tie the sub-mesh visited first
  // keeps the hit.
  if (!hit.hit || !(hit.distance < r_state.best)) return;
  const float* positions[3] = {};
  const float* texcoords[3] = {};
  // The hit's triangle counts from the start of the range, so the range's first triangle is added
  // to get the mesh's own index: indexStart 300 and triangle 7 give 300 / 3 + 7 = 107.
  if (!getMeshTrianglePointers(meshObject->mesh, range.indexStart / 3 + hit.triangle, positions, texcoords)) return;
  const float weights[3] = {hit.weight0, hit.weight1, hit.weight2};
  for (int k = 0; k < 2; ++k) {
    const float value = weights[0] * texcoords[0][k] + weights[1] * texcoords[1][k] + weights[2] * texcoords[2][k];
    // Tiled coordinates fold back towards the first tile: 2.25 becomes 0.25, -0.25 stays -0.25 and
    // exactly 1 becomes 0.
    r_state.uv[k] = std::fmod(value, 1.0f);
  }
  r_state.best = hit.distance;
  r_state.subMesh = &r_subMesh;
}

// Visits the object before its children and goes on below sub-meshes too. Cage branches are walked
// as well; castSubMesh rejects their sub-meshes one by one.
void castTree(SceneObject& r_object, CastState& r_state) {
  if (r_object.getTypeCode() == fourCC("SMHO")) castSubMesh(static_cast<SubMeshSceneObject&>(r_object), r_state);
  for (const SmartReference<SceneObject>& child : r_object.getChildren())
    if (child) castTree(*child, r_state);
}

}  // namespace

// ---- The casts ----

BakerDestinationSceneObject* selectedBakerDestination(const Scene* p_scene) {
  // The size test comes first because front() on an empty selection is undefined. The static_cast
  // below relies on the type code check.
  if (!p_scene || p_scene->selection.size() != 1) return nullptr;
  SceneObject* object = p_scene->selection.front().get();
  if (!object || object->getTypeCode() != fourCC("BKDO")) return nullptr;
  return static_cast<BakerDestinationSceneObject*>(object);
}

bool castBakerSurface(BakerDestinationSceneObject* p_destination, const Vector3& p_origin,
                      const Vector3& p_direction, BakerSurfaceHit& r_hit) {
  // Cleared before anything can fail, so a caller that reuses its hit never sees the previous
  // result after a false return.
  r_hit = BakerSurfaceHit();
  if (!p_destination) return false;
  CastState state{p_destination, p_origin, p_direction};
  castTree(*p_destination, state);
  if (!state.subMesh) return false;
  r_hit.subMesh = state.subMesh;
  r_hit.uv[0] = state.uv[0];
  r_hit.uv[1] = state.uv[1];
  const float t = state.best;
  r_hit.point[0] = p_origin.x + t * p_direction.x;
  r_hit.point[1] = p_origin.y + t * p_direction.y;
  r_hit.point[2] = p_origin.z + t * p_direction.z;
  // The ray parameter counts in lengths of the direction, so it is scaled to a world distance:
  // with t = 3 and direction (0, 0, 2) the point lies 6 units away.
  r_hit.distance =
      t * std::sqrt(p_direction.x * p_direction.x + p_direction.y * p_direction.y + p_direction.z * p_direction.z);
  return true;
}

bool pickBakerSurfaceUV(const Scene* p_scene, const Vector3& p_origin, const Vector3& p_direction,
                        BakerSurfaceHit& r_hit) {
  return castBakerSurface(selectedBakerDestination(p_scene), p_origin, p_direction, r_hit);
}

bool pickBakerSurfacePoint(const Scene* p_scene, const Vector3& p_origin, const Vector3& p_direction,
                           BakerSurfaceHit& r_hit, float p_brushSize) {
  // On a miss the shared brush is left as it was; only r_hit is reset.
  if (!pickBakerSurfaceUV(p_scene, p_origin, p_direction, r_hit)) return false;
  for (int k = 0; k < 3; ++k) VPToolBaker::brushCenter[k] = r_hit.point[k];
  // The radius depends on the hit's world distance as well as the brush size, so it must be worked
  // out after the cast.
  VPToolBaker::brushRadius = bakerBrushRadiusAt(r_hit.distance, p_brushSize);
  return true;
}

// ---- The tool ----

float VPToolBaker::brushCenter[4] = {-1e20f, -1e20f, -1e20f, 1.0f};
float VPToolBaker::brushRadius = 1.0f;

void VPToolBaker::resetBrush() {
  // Only the three axes are moved away; the fourth component keeps its 1.
  brushCenter[0] = brushCenter[1] = brushCenter[2] = -1e20f;
  brushRadius = 1.0f;
}

// The paint mode and the stroke's first argument number the maps in opposite ways: mode 1, the
// offset, passes 0 and mode 0, the skew, passes 1. Constructing a tool also resets the
// process-wide brush.
VPToolBaker::VPToolBaker(int32_t p_paintMode, BakerCagePainter* p_painter)
    : paintMode(p_paintMode), stroke(p_paintMode == 1 ? 0 : 1, p_painter) {
  icon = loadToolIcon(p_paintMode == 1 ? "toolbarbakeroffset.tga" : "toolbarbakerskew.tga");
  resetBrush();
}

// Casts the ray anew for each event, so the stroke always gets the surface as it stands now. On a
// miss the hit fields keep the defaults of BakerStrokeInput.
BakerStrokeInput VPToolBaker::strokeInput(const ToolInput& p_input) const {
  BakerStrokeInput input;
  input.button = p_input.button;
  // Modifier bits other than these three are dropped before the stroke sees them.
  input.modifiers = p_input.modifiers & (kBakerStrokeShift | kBakerStrokeCtrl | kBakerStrokeAlt);
  // The input surface's records: the earlier pen first, then the current one.
  input.pointerKind = p_input.pointerExtras[1].kind;
  input.pressure[0] = p_input.pointerExtras[0].pressure;
  input.pressure[1] = p_input.pointerExtras[1].pressure;
  BakerSurfaceHit hit;
  if (castBakerSurface(selectedBakerDestination(p_input.scene), p_input.rayOrigin, p_input.rayDirection, hit)) {
    input.hitSubMesh = hit.subMesh;
    input.uv[0] = hit.uv[0];
    input.uv[1] = hit.uv[1];
    for (int k = 0; k < 3; ++k) input.point[k] = hit.point[k];
    input.distance = hit.distance;
  }
  return input;
}

// Copies the stroke's brush into the statics. It has to follow the stroke call of the same event,
// or the guide would draw the brush of the event before.
void VPToolBaker::publishBrush() {
  for (int k = 0; k < 3; ++k) brushCenter[k] = stroke.brushCenter[k];
  brushRadius = stroke.brushRadius;
}

bool VPToolBaker::mouseDown(const ToolInput& p_input) {
  const bool taken = stroke.press(strokeInput(p_input), selectedBakerDestination(p_input.scene));
  publishBrush();
  return taken;
}

void VPToolBaker::mouseDrag(const ToolInput& p_input) {
  stroke.drag(strokeInput(p_input), selectedBakerDestination(p_input.scene));
  publishBrush();
}

void VPToolBaker::mouseUp(const ToolInput& p_input) {
  // A release does not publish, so the shared brush stays where the last press, drag or move put
  // it.
  stroke.release(strokeInput(p_input), selectedBakerDestination(p_input.scene));
}

void VPToolBaker::mouseMove(const ToolInput& p_input) {
  BakerDestinationSceneObject* destination = selectedBakerDestination(p_input.scene);
  // Without a single selected target group the stroke is not told of the move and the shared brush
  // is not touched.
  if (!destination) return;
  stroke.hover(strokeInput(p_input), destination);
  publishBrush();
}

void VPToolBaker::setActive(bool p_on) {
  VPTool::setActive(p_on);
  // No input event comes with activation, so the group is looked up in the viewport's scene; the
  // stroke may be handed null here.
  stroke.activate(p_on, selectedBakerDestination(viewportScene()));
}

void installBakerTools() {
  installBakerGuide();
  // The maker's index follows the stroke's numbering, not the paint mode's: 0 makes the offset
  // tool and other values the skew tool.
  setBakerCageToolMaker([](int p_which) -> VPTool* {
    return p_which == 0 ? static_cast<VPTool*>(new VPToolBakerOffset()) : new VPToolBakerSkew();
  });
}

}  // namespace orvo
