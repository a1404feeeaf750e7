// Pack Objects: a self-contained copy of the open scene (a scene file and an "Assets" folder of
// the textures, materials, external meshes and skies it uses), and the texture copier the FBX
// and COLLADA material export shares.
#pragma once

#include <string>

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;
class Scene;
class SceneObject;

// Copies the files of the material's textures into p_folder (ends with '/'). On a name taken by
// another file: with p_rename the copy gets "stem_N.ext" (first free N from 1), without it the
// texture is left alone. With p_update the texture resource is renamed to its copy. A texture
// already at its destination, from the online library or without a file is skipped; failures
// are logged ("Unable to copy Texture from: %s" / "to: %s") and the next texture follows.
// Returns the number of copies made.
int packMaterialTextures(SmartReference<MaterialResource> p_material, const std::string& p_folder, bool p_rename,
                         bool p_update);

// One name component from a material or sky name: separators, "." and ".." and control
// characters become '_', so the file stays inside its folder.
std::string safeFileComponent(const std::string& p_name);

}  // namespace orvo
