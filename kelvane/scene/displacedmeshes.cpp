// Switching the meshes a displacement material deforms to dynamic vertex buffers: the
// displacement pass writes their vertices every time its values change.
#include <vector>

#include "material/materialresource.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Whether a sub-mesh directly below the mesh object uses a material with a displacement
// subroutine.
bool hasDisplacedSubMesh(const SceneObject& p_meshObject) {
  for (const SmartReference<SceneObject>& child : p_meshObject.getChildren()) {
    if (!child || child->getTypeCode() != fourCC("SMHO")) continue;
    SmartReference<MaterialResource> material = static_cast<SubMeshSceneObject&>(*child).getMaterial();
    if (material && material->getSubroutine(0)) return true;
  }
  return false;
}

}  // namespace

void makeDisplacedMeshesDynamic(Scene& p_scene) {
  if (!p_scene.getRoot()) return;
  // Depth first from the root, parents before their children.
  std::vector<SceneObject*> stack{p_scene.getRoot()};
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    if (object->getTypeCode() == fourCC("MSHO")) {
      auto* meshObject = static_cast<MeshSceneObject*>(object);
      if (meshObject->mesh && !meshObject->mesh->isDynamic() && hasDisplacedSubMesh(*meshObject))
        meshObject->makeDynamic();
    }
    const auto& children = object->getChildren();
    for (size_t i = children.size(); i-- > 0;)
      if (children[i]) stack.push_back(children[i].get());
  }
}

}  // namespace orvo
