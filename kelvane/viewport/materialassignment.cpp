// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/materialassignment.h"

#include <utility>

#include "material/materialresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

std::vector<std::string>& calls() {
  static std::vector<std::string> s_calls;
  return s_calls;
}

std::string pathOf(const SceneObject* p_object) {
  std::string path;
  for (const SceneObject* o = p_object; o && o->getParent(); o = o->getParent())
    path = path.empty() ? o->name : o->name + "/" + path;
  return path;
}

}  // namespace

bool MaterialAssignment::dragDrop(const ToolInput&, MaterialResource* p_material, SceneObject*, SceneObject* p_object,
                                  bool) {
  calls().push_back("dragDrop:" + pathOf(p_object) + ":" + (p_material && p_material->name() ? std::string(p_material->name()) : std::string()));
  return true;
}

bool MaterialAssignment::dropLibraryAsset(const ToolInput&, const SmartReference<DragPayload>&, SceneObject* p_object) {
  calls().push_back("dropLibraryAsset:" + pathOf(p_object));
  return true;
}

bool MaterialAssignment::dropLayers(const ToolInput&, const SmartReference<DragPayload>&, SceneObject* p_object) {
  calls().push_back("dropLayers:" + pathOf(p_object));
  return true;
}

void MaterialAssignment::updateDragGuide(const SmartReference<DragPayload>&) {}

std::vector<std::string> MaterialAssignment::takeCalls() { return std::exchange(calls(), {}); }

}  // namespace orvo
