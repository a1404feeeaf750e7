// Searches of the scene tree and the fitting of camera clip planes to the scene's content.
#include <cstring>
#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/meshdrawrecord.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// Depth first, parents before children, children in order; stops when p_visit answers true.
template <class Visit>
SceneObject* walk(SceneObject* p_object, const Visit& p_visit) {
  // This guard covers a scene without a root as well as an empty child reference; both simply find
  // nothing.
  if (!p_object) return nullptr;
  if (p_visit(p_object)) return p_object;
  for (const SmartReference<SceneObject>& child : p_object->getChildren())
    if (SceneObject* found = walk(child.get(), p_visit)) return found;
  return nullptr;
}

// The child count is read again on each turn, so children the visitor appends to an object are
// reached in the same pass. The caller must keep r_object alive, as visitSceneObjects does with
// its own reference to the root.
void visitSubtree(SceneObject& r_object, const std::function<void(SceneObject&)>& p_visit) {
  p_visit(r_object);
  for (size_t i = 0; i < r_object.getChildCount(); ++i) {
    // The visitor may change the tree: the child stays alive while its subtree is walked.
    SmartReference<SceneObject> child = r_object.getChild(uint32_t(i));
    if (child) visitSubtree(*child, p_visit);
  }
}

// Splits at either slash without producing empty names. "a/b/" gives "a" and "b"; "/a/b" gives
// "/a" and "b", because a leading separator joins the name; "a//b" gives "a" and "/b".
std::vector<std::string> splitPath(const std::string& p_path) {
  std::vector<std::string> names;
  std::string current;
  for (char c : p_path) {
    const bool separator = c == '/' || c == '\\';
    if (separator && !current.empty()) {
      names.push_back(current);
      current.clear();
    } else {
      // A separator met while the name is still empty starts the name.
      current.push_back(c);
    }
  }
  if (!current.empty()) names.push_back(current);
  return names;
}

// Matches the names from p_index on, one tree level for each name, with "*" fitting any name. An
// object that fits neither the current name nor the first one ends its branch, so a path is
// anchored at the start object. p_names must not be empty, or last wraps around. For "a/b" on a
// chain a, a, b the second a fails as "b", then counts as the first name again and its child b is
// found.
SceneObject* matchPath(SceneObject* p_object, const std::vector<std::string>& p_names, size_t p_index) {
  const size_t last = p_names.size() - 1;
  if (p_object->name == p_names[p_index] || p_names[p_index] == "*") {
    if (p_index == last) return p_object;
    for (const SmartReference<SceneObject>& child : p_object->getChildren())
      if (SceneObject* found = matchPath(child.get(), p_names, p_index + 1)) return found;
  }
  // A partial match that failed may start again at any object named like the first name.
  if (p_object->name == p_names[0] || p_names[0] == "*") {
    if (p_names.size() == 1) return p_object;
    for (const SmartReference<SceneObject>& child : p_object->getChildren())
      if (SceneObject* found = matchPath(child.get(), p_names, 1)) return found;
  }
  return nullptr;
}

}  // namespace

SceneObject* Scene::findObjectById(uint64_t p_uid, SceneObject* p_start) const {
  // Zero finds nothing, even if an object carries it as its uid.
  if (p_uid == 0) return nullptr;
  return walk(p_start ? p_start : root.get(), [p_uid](SceneObject* p_object) { return p_object->uid == p_uid; });
}

SceneObject* Scene::findObjectByName(const std::string& p_name, SceneObject* p_start) const {
  return walk(p_start ? p_start : root.get(), [&p_name](SceneObject* p_object) { return p_object->name == p_name; });
}

SceneObject* Scene::findObjectByPath(const std::string& p_path, SceneObject* p_start) const {
  // Bounded work: a text over 64 KiB or a path of more than 256 names finds nothing.
  constexpr size_t kMaxPathBytes = 64 * 1024;
  constexpr size_t kMaxPathNames = 256;
  // The length is tested before the split, so an oversized text is not copied into names first.
  if (p_path.size() > kMaxPathBytes) return nullptr;
  const std::vector<std::string> names = splitPath(p_path);
  if (names.empty() || names.size() > kMaxPathNames) return nullptr;
  // A single name is looked for at any depth, while a longer path has to begin at the start
  // object. With root r holding a, and a holding b, "b" and "r/a/b" are found but "a/b" is not.
  if (names.size() == 1) return findObjectByName(names[0], p_start);
  SceneObject* start = p_start ? p_start : root.get();
  return start ? matchPath(start, names, 0) : nullptr;
}

SceneObject* Scene::findObjectOfType(uint32_t p_code, SceneObject* p_start) const {
  return walk(p_start ? p_start : root.get(),
              [p_code](SceneObject* p_object) { return p_object->getTypeCode() == p_code; });
}

void Scene::collectObjectsOfType(std::vector<SmartReference<SceneObject>>& r_objects, uint32_t p_code,
                                 SceneObject* p_start) const {
  // The visitor answers false for every object, so the walk covers the whole subtree, start
  // included. The list holds references, which keep the objects alive if the tree changes later.
  walk(p_start ? p_start : root.get(), [&](SceneObject* p_object) {
    if (p_object->getTypeCode() == p_code) r_objects.emplace_back(p_object);
    return false;
  });
}

bool Scene::containsObject(SceneObject* p_object, SceneObject* p_start) const {
  SceneObject* start = p_start ? p_start : root.get();
  if (!p_object || !start) return false;
  // The start object counts as contained in itself.
  return p_object == start || start->isAncestorOf(p_object);
}

void Scene::visitSceneObjects(const std::function<void(SceneObject&)>& p_visit) const {
  SmartReference<SceneObject> start = root;
  if (start) visitSubtree(*start, p_visit);
}

Bounds Scene::computeMeshBounds() const {
  if (subMeshDrawList.empty()) return Bounds{{0, 0, 0}, {0, 0, 0}};
  const float inf = std::numeric_limits<float>::infinity();
  // The box starts inside out, so the first item replaces both corners whatever its position.
  // Starting from zeros would pull the world origin into every result.
  Bounds box{{inf, inf, inf}, {-inf, -inf, -inf}};
  for (const SubMeshDrawItem* item : subMeshDrawList) {
    const Bounds b = item->worldBounds();
    box.minimum = {std::min(box.minimum.x, b.minimum.x), std::min(box.minimum.y, b.minimum.y),
                   std::min(box.minimum.z, b.minimum.z)};
    box.maximum = {std::max(box.maximum.x, b.maximum.x), std::max(box.maximum.y, b.maximum.y),
                   std::max(box.maximum.z, b.maximum.z)};
  }
  return box;
}

namespace {

float dot3(const Vector3& p_a, const Vector3& p_b) { return p_a.x * p_b.x + p_a.y * p_b.y + p_a.z * p_b.z; }
// Rows 0 to 2 are the axes and row 3 is the position; the fourth element of the row is dropped.
Vector3 row(const matrix& p_m, int p_row) { return {p_m.m[4 * p_row], p_m.m[4 * p_row + 1], p_m.m[4 * p_row + 2]}; }
float distance3(const Vector3& p_a, const Vector3& p_b) {
  return Vector3{p_a.x - p_b.x, p_a.y - p_b.y, p_a.z - p_b.z}.length();
}

}  // namespace

// Sets the near and far planes from the meshes, lights and cameras of the scene; an orthographic
// view is also moved along its own axis. With neither meshes nor lights the planes stay as they
// are.
void Scene::fitCameraClipPlanes(CameraView& r_view) {
  if (!subMeshDrawList.empty() || !lights.empty()) {
    std::vector<SmartReference<SceneObject>> cameras;
    collectObjectsOfType(cameras, fourCC("CAMO"));
    matrix c;
    std::memcpy(c.m, r_view.cameraMatrix, sizeof(c.m));
    const Vector3 p = row(c, 3);
    if (r_view.projection != PROJECTION_PERSPECTIVE) {
      const Bounds box = computeMeshBounds();
      const bool empty = box.minimum.x > box.maximum.x || box.minimum.y > box.maximum.y || box.minimum.z > box.maximum.z;
      const Vector3 centre{(box.minimum.x + box.maximum.x) * 0.5f, (box.minimum.y + box.maximum.y) * 0.5f,
                           (box.minimum.z + box.maximum.z) * 0.5f};
      // r grows into the radius of a sphere around the box centre that also takes in the lights
      // and camera objects. Without meshes the box is all zeros, so the sphere starts as a point
      // at the origin.
      float r = empty ? 0.0f : distance3(box.minimum, box.maximum) * 0.5f;
      for (Light* light : lights) {
        LightClipShape shape;
        if (lightClipShape(light, shape))
          r = std::max(r, distance3(shape.position, centre) + std::max({0.5f, shape.lengthX, shape.lengthY}) + shape.size);
      }
      for (SmartReference<SceneObject>& object : cameras) {
        const matrix view = object->getWorldTransform();
        r = std::max(r, distance3(row(view, 3), centre) + 0.5f);
      }
      // A sphere of radius d around the world origin holds all of the content. With the centre at
      // (3, 4, 0) and r = 2, d is 7: placed 7 along its axis, the camera sees content at depths 0
      // to 14, inside the far plane at 24.5.
      const float d = centre.length() + r;
      r_view.nearPlane = 0.0f;
      r_view.farPlane = 3.5f * d;
      const Vector3 c0 = row(c, 0), c1 = row(c, 1), c2 = row(c, 2);
      const float a = dot3(p, c0), b = dot3(p, c1);
      // Sideways offsets a and b are kept and only the depth along c2 becomes d, so the
      // orthographic picture does not shift. The distance moved is added to eyePullBack, which has
      // to happen while p still gives the old position.
      r_view.eyePullBack += d - dot3(p, c2);
      r_view.cameraMatrix[12] = a * c0.x + b * c1.x + d * c2.x;
      r_view.cameraMatrix[13] = a * c0.y + b * c1.y + d * c2.y;
      r_view.cameraMatrix[14] = a * c0.z + b * c1.z + d * c2.z;
    } else {
      Vector3 v = row(c, 2);
      v = {-v.x, -v.y, -v.z};
      v.setLength(1.0f);
      // The camera looks along its negative third axis. For a point x, dot3(v, x) + g is its
      // distance ahead of the camera, negative when behind.
      const float g = -dot3(v, p);
      float nearMin = std::numeric_limits<float>::infinity();
      float farMax = -std::numeric_limits<float>::infinity();
      // The nearest distance of a box lying wholly in front of the camera.
      float nearFront = std::numeric_limits<float>::infinity();
      for (const SubMeshDrawItem* item : subMeshDrawList) {
        const Bounds b = item->worldBounds();
        const float vs[3] = {v.x, v.y, v.z};
        const float mins[3] = {b.minimum.x, b.minimum.y, b.minimum.z};
        const float maxs[3] = {b.maximum.x, b.maximum.y, b.maximum.z};
        // Picking the smaller and larger product on each axis gives the extent of the box along v
        // without visiting eight corners. With v = (0, 0, -1) and z from -5 to -2, lo is 2 and hi
        // is 5; a camera at z = 1 has g = 1, so the depths are 3 to 6.
        float lo = 0.0f, hi = 0.0f;
        for (int k = 0; k < 3; ++k) {
          lo += std::min(vs[k] * mins[k], vs[k] * maxs[k]);
          hi += std::max(vs[k] * mins[k], vs[k] * maxs[k]);
        }
        farMax = std::max(farMax, hi);
        nearMin = std::min(nearMin, lo);
        if (lo + g > 0.0f) nearFront = std::min(nearFront, lo + g);
      }
      for (Light* light : lights) {
        LightClipShape shape;
        if (!lightClipShape(light, shape)) continue;
        const float o = (std::max(shape.lengthX, shape.lengthY) + shape.size) * 0.5f;
        const float u = dot3(v, shape.position);
        // A light can pull the near plane closer when some of its extent lies ahead of the camera,
        // but it does not move the far plane.
        if ((u - o + g > 0.0f || u + o + g > 0.0f) && u - o < nearMin) nearMin = u - o;
      }
      for (SmartReference<SceneObject>& object : cameras) {
        const matrix view = object->getWorldTransform();
        bool differs = false;
        // A camera object whose matrix equals the view's exactly is taken as the one being looked
        // through and must not pull the near plane onto itself.
        for (int i = 0; i < 16; ++i) differs = differs || view.m[i] != c.m[i];
        if (!differs) continue;
        const float e = dot3(v, row(view, 3));
        if (e + g > 0.0f) nearMin = std::min(nearMin, e);
      }
      farMax += g;
      // With lights but no meshes farMax is still minus infinity, so the planes stay unchanged, as
      // they do when all meshes lie behind the camera.
      if (farMax > 0.0f) {
        r_view.farPlane = farMax;
        // Half the nearest distance is used, but at least a hundredth of the far plane. With far
        // 100 and nearest 10 this gives 4.995. With far 1000 and a box around the camera the floor
        // gives 10; an object 2 ahead then lowers it to 0.999 below. Without a box wholly in front
        // nearFront is infinite and the step is skipped.
        r_view.nearPlane = std::max((nearMin + g) * 0.999f * 0.5f, farMax * 0.01f);
        // The depth range's floor never cuts an object in front of the camera: a small object
        // framed on a large floor (whose box holds the camera) kept a near plane of a hundredth
        // of the floor's far side and vanished.
        if (nearFront < farMax)
          r_view.nearPlane = std::min(r_view.nearPlane, std::max(nearFront * 0.999f * 0.5f, farMax * 1e-5f));
      }
    }
  }
  // Runs for an empty scene too, so the height cannot stay at zero or below.
  r_view.orthoHeight = std::max(r_view.orthoHeight, 0.0001f);
}

}  // namespace orvo
