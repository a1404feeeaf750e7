// The render verbs' shared option setting: render option fields set by name (the scene a verb
// renders is loaded by kvtool_scenescript.h).
//
//   --set NAME=V       an option field by its name: the camera block's and the settings'
//                      ("fieldOfView", "rayTracing", "viewMode", ...), the nested records'
//                      as "denoise.X", "upscaler.X", "componentView.X" and
//                      "componentView.lightingFlags[I].albedo|scatter|refraction"; vectors
//                      comma-separated, booleans 0 or 1; "aperture" takes a path.
#pragma once

#include <string>
#include <vector>

namespace orvo {
class Scene;
struct SceneRenderOptions;
}

namespace kvtool {

// Sets one field from NAME=V; false with r_error for an unknown name or a value that does not
// read.
bool setRenderOption(orvo::SceneRenderOptions& r_options, const std::string& p_setting, std::string& r_error);

// Sets every field of p_settings in order, then fits the clip planes to the scene for the
// projection they leave (an orthographic fit also moves the camera back along its axis); a
// nearPlane or farPlane among the settings is set again over the fitted value. False with
// r_error at the first setting that does not apply.
bool setRenderOptionsFitted(orvo::Scene& r_scene, orvo::SceneRenderOptions& r_options,
                            const std::vector<std::string>& p_settings, std::string& r_error);

}  // namespace kvtool
