// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// STAND-IN for the camera, light, sky and scene-settings importers until they land in their
// own files: these prims yield no object (the walk skips their subtrees).
#include "import/usd/modelloaderusd.h"
#include "scene/sceneobject.h"
namespace orvo {
SmartReference<SceneObject> importUSDCamera(uint32_t, USDImportContext&) { return nullptr; }
SmartReference<SceneObject> importUSDSky(uint32_t, USDImportContext&) { return nullptr; }
SmartReference<SceneObject> importUSDLight(uint32_t, USDImportContext&) { return nullptr; }
SmartReference<SceneObject> importUSDShadowCatcher(uint32_t, USDImportContext&) { return nullptr; }
SmartReference<SceneObject> importUSDTurntable(uint32_t, USDImportContext&) { return nullptr; }
SmartReference<SceneObject> importUSDBackdrop(uint32_t, USDImportContext&) { return nullptr; }
SmartReference<SceneObject> importUSDFog(uint32_t, USDImportContext&) { return nullptr; }
}
