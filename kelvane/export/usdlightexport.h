// The USD prim of a light object: a UsdLux light of one of four schemas (distant, rect, disk,
// sphere) with its intensity from the brightness through fixed per-type factors, spot cones as
// shaping inputs (the ShapingAPI applied), and the settings UsdLux has no place for as custom
// attributes so that the importer can rebuild the light. The size, intensity and colour values
// are written a second time as plain custom attributes ("width", "intensity", "color" ...) for
// readers of older files.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

class LightSceneObject;
class SceneObject;
class USDExportStage;

// The unit index of the document at the top of the object's tree (centimetres without one).
int32_t usdDocumentUnit(const SceneObject* p_object);

void exportUSDLight(LightSceneObject* p_light, const std::string& p_path, USDExportStage& r_stage);

}  // namespace orvo
