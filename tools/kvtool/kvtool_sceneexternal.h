// kvtool scene run: the lines of external model objects (EXTO).
//   import PATH [PARENT]     a new external model under PARENT (the root when absent) loads
//                            PATH with the document's units; "external NAME ok=0|1 children=N"
//                            (a failed load adds nothing)
//   set EXT path|autoReload|replaceTransforms|importMeshes|importLights|importCameras|
//       importMaterials|fullScene|unitsChecked V    the panel's edit: a changed path or import
//                            switch reloads the file
//   set EXT customRange I NAME START END            custom animation range I (appended at the end)
//   get EXT FIELD            those fields, modificationTime and outOfDate (the value alone)
//   call reload EXT          "reloaded=0|1 children=N"
//   call reloadIfChanged EXT "reloaded=0|1"
//   call writeAnimSet EXT FILE   the model's animation set as the model writes it; "written"
#pragma once

#include <string>
#include <vector>

#include "kvtool_scenemesh.h"

namespace kvtool {

// As runSceneMeshLine: 0 when the line is not one of these, 1 when it ran, -1 with r_error.
int runSceneExternalLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error);

}  // namespace kvtool
