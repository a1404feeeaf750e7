// The prims of one USD export node: the dispatch by object kind and the mesh writer.
//
// Lights are UsdLux lights (usdlightexport.h); turntables, shadow catchers, fog, backdrops and
// external references Xforms with their settings (usdcustomprims.h); cameras UsdGeom cameras
// (usdcameraexport.h); skies dome lights with their sky file (usdskyexport.h). Each bound material is written once, as a preview-surface
// material at its path below "/World/Materials" (usdpreviewsurface.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/exportnode.h"
#include "export/usdexportsettings.h"
#include "usd/usdvalue.h"

namespace orvo {

class MeshSceneObject;
class USDExportStage;

// Creates the prim of the node at p_path; its spec index, -1 when nothing was made there.
int64_t generateSceneExportPrim(const ExportNode& p_node, const std::string& p_path, USDExportStage& r_stage,
                                const USDExportSettings& p_settings);
// Writes the mesh object as a Mesh prim with its sub-mesh subsets and bindings.
void exportUSDMesh(MeshSceneObject* p_mesh, const std::string& p_path, USDExportStage& r_stage,
                   const USDExportSettings& p_settings);
// True when the stage has no prim at default prim + "/Materials/" + the sanitised candidate.
bool isMaterialPrimNameFree(const USDExportStage& p_stage, const char* p_candidate);

// Copies into a value array: float triples, float pairs, integers, 3-float points. False and
// the target untouched for an empty source.
bool fillVtArray(const std::vector<float>& p_source, uint32_t p_width, usd::UsdValue& r_target);
bool fillVtArray(const std::vector<int32_t>& p_source, usd::UsdValue& r_target);
bool fillVtArray(const std::vector<uint32_t>& p_source, usd::UsdValue& r_target);
bool fillVtArray(const float (*p_points)[3], size_t p_count, usd::UsdValue& r_target);

// Element counts beyond this fail the export ("USD export: array too large").
constexpr size_t kMaxUsdArrayElements = 0x7FFFFFFF;

}  // namespace orvo
