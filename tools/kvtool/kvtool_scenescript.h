// The scene a render verb works on, given as SCENE: a scene file (".qxscene", read into a new
// main scene) or a `scene run` script (run on one; its prints go to standard output, a line
// that cannot run fails the load). Needs the verb's GPU session open (skies and materials are
// GPU resources).
//
// Then each --material NAME=FILE setting reads FILE's material text into the scene's material
// NAME (the shared material its sub-meshes hold; the scene must have it).
#pragma once

#include <string>
#include <vector>

#include "core/smartreference.h"
#include "scene/scene.h"

namespace kvtool {

// The loaded scene with the material texts read; null with the message printed when the
// file, the script or a material setting fails.
orvo::SmartReference<orvo::Scene> loadRenderScene(const std::string& p_path, const std::vector<std::string>& p_materials);

// Runs a `scene run` script on a scene already loaded; false with the message printed when the
// script cannot be read or a line cannot run.
bool runSceneScript(const orvo::SmartReference<orvo::Scene>& p_scene, const std::string& p_path);

// Writes the scene file as the script's "save" does (the old file replaced only once the new
// one is whole); false with the message in r_error.
bool saveSceneFile(orvo::Scene& r_scene, const std::string& p_path, std::string& r_error);

// One "scene run" command on the scene (a session of its own for the line); false with the
// message in r_error.
bool runSceneLineOn(orvo::SmartReference<orvo::Scene> p_scene, const std::vector<std::string>& p_tokens,
                    std::string& r_error);

}  // namespace kvtool
