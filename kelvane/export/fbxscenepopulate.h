// The FBX and COLLADA scene content from the program's scene: units and axes, one node per
// exported map node with its local transform, meshes with their Phong materials and file
// textures, and lights. Shared by both kit-free writers of ModelWriter.
#pragma once

#include <string>

#include "core/smartreference.h"
#include "export/fbxexportscene.h"
#include "export/modelexportoptions.h"

namespace orvo {

class LightSceneObject;
class MaterialResource;
class MeshSceneObject;
class SceneObject;

// Centimetres per unit of a unit index (0 mm ... 7 mile); any other index counts as metre.
double fbxSystemUnit(int32_t p_unitIndex);
// Metres per unit of a unit index, with the same fallback.
double unitToMetres(int32_t p_unitIndex);

// Fills r_scene from p_options' scene under p_options.root; problems are logged warnings.
void populateFbxScene(FbxExportScene& r_scene, const ModelExportOptions& p_options);
// The light attribute of node p_node.
void createLightNode(FbxExportScene& r_scene, int32_t p_node, LightSceneObject& p_light);
// The mesh attribute of node p_node, with its materials; true.
bool createMeshNode(FbxExportScene& r_scene, int32_t p_node, MeshSceneObject& p_mesh,
                    const ModelExportOptions& p_options);
// A Phong material from the program's material, appended to the node's slots.
void createFbxMaterial(FbxExportScene& r_scene, int32_t p_node, SmartReference<MaterialResource> p_material,
                       const ModelExportOptions& p_options);
// A file texture named p_name for the file p_path (may be null); its index in r_scene.
int32_t createFbxTexture(FbxExportScene& r_scene, const char* p_path, const char* p_name,
                         const ModelExportOptions& p_options);

}  // namespace orvo
