// Pack Objects: a self-contained copy of the open scene (a scene file and an "Assets" folder of
// the textures, materials, external meshes and skies it uses), and the texture copier the FBX
// and COLLADA material export shares.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;
class Scene;
class SceneObject;
class TextureResource;

// One file Pack Objects copied or wrote: kind "texture", "material", "mesh" or "sky".
struct PackCopy {
  std::string kind;
  std::string source;
  std::string destination;
};

// Writes the scene to p_path (a ".qxscene" file) and every file it depends on into the
// "Assets" folder beside it (Textures/, Materials/, Meshes/, Skies/), the packed scene's
// references pointing at the copies. The open scene is saved to memory first and read back on
// every path, so afterwards it refers to its original files again. The bundle is written into a
// hidden folder beside p_path first and replaces the files of an older bundle there only when
// the scene file and every copy whose source could be read were written; otherwise nothing in
// the folder changes. A texture whose bytes are there already under its name (or a numbered
// one) is not copied again. True when the packed scene was put in place and the open scene was
// read back. r_copies (when given) lists what was copied.
bool packSceneObjects(Scene& r_scene, const std::string& p_path, std::vector<PackCopy>* r_copies = nullptr);

// Copies the files of the material's textures into p_folder (ends with '/'). On a name taken by
// another file: with p_rename the copy gets "stem_N.ext" (first free N from 1; a file of these
// names with the texture's bytes is used as it is), without it the texture is left alone. With p_update the texture resource is renamed to its copy. A texture
// already at its destination, from the online library or without a file is skipped; failures
// are logged ("Unable to copy Texture from: %s" / "to: %s") and the next texture follows.
// Returns the number of copies made; r_failures (when given) counts the copies that could not be
// written.
int packMaterialTextures(SmartReference<MaterialResource> p_material, const std::string& p_folder, bool p_rename,
                         bool p_update, std::vector<PackCopy>* r_copies = nullptr, int* r_failures = nullptr);

// The textures an object of a kind holds of its own (the texture projects, whose area lies
// above this one, register theirs at start-up). Pack Objects copies them into Assets/Textures/
// (clashing names numbered) and renames each texture to its copy.
using PackTextureCollector = std::function<void(SceneObject&, std::vector<SmartReference<TextureResource>>&)>;
void registerPackTextureCollector(uint32_t p_typeCode, PackTextureCollector p_collector);

// One name component from a material or sky name: separators, "." and ".." and control
// characters become '_', so the file stays inside its folder; a name longer than 200 bytes is cut
// there (at a character boundary), so that the file name stays within the system's limit.
std::string safeFileComponent(const std::string& p_name);

}  // namespace orvo
