// The USD prims of the object kinds USD has no schema for: turntables, shadow catchers, fog,
// backdrops and external references. Each is an Xform (so the node's transform applies) with
// the object's settings as custom "orvo" attributes; a Bool named after the kind marks it
// ("orvoTurntable", "orvoShadowCatcher", "orvoFog", "orvoBackdrop"). An external reference
// is written with its file as "orvoExternalFile" when that file is readable.
#pragma once

#include <string>

namespace orvo {

class BackdropSceneObject;
class ExternalSceneObject;
class FogSceneObject;
class ShadowCatcherSceneObject;
class TurntableSceneObject;
class USDExportStage;

void exportUSDTurntable(TurntableSceneObject* p_object, const std::string& p_path, USDExportStage& r_stage);
void exportUSDShadowCatcher(ShadowCatcherSceneObject* p_object, const std::string& p_path, USDExportStage& r_stage);
void exportUSDFog(FogSceneObject* p_object, const std::string& p_path, USDExportStage& r_stage);
void exportUSDBackdrop(BackdropSceneObject* p_object, const std::string& p_path, USDExportStage& r_stage);
void exportUSDExternal(ExternalSceneObject* p_object, const std::string& p_path, USDExportStage& r_stage);

}  // namespace orvo
