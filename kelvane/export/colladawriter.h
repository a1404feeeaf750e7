// The COLLADA 1.4.1 form of an FbxExportScene: the unit and Y up, images, Phong effects and
// materials, one geometry per mesh (positions, normals and texture coordinates as sources, one
// polylist per material slot), lights, and a visual scene of nodes with translate, rotate Z, Y,
// X and scale, instancing their geometry (materials bound) or light.
#pragma once

#include <string>

#include "export/fbxexportscene.h"

namespace orvo {

// The document's text.
std::string encodeCollada(const FbxExportScene& p_scene);

}  // namespace orvo
