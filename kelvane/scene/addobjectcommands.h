// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// STAND-INS for the shell's add commands until the shell lands: the object kinds built so far.
//
// Main thread only.
#pragma once

#include <string>

#include "core/smartreference.h"

namespace orvo {

class Scene;
class SceneObject;
class SceneOutline;

// The pattern with its "%i" replaced by 1, 2, ... until no object of the scene has that name.
std::string makeUniqueObjectName(const Scene& p_scene, const std::string& p_pattern);
// "Add Shadow Catcher": names the undo step, makes a catcher with its generated plane, names it
// "Shadow Catcher %i", adds it under the root and selects it through the outline (when given).
SmartReference<SceneObject> addShadowCatcherObject(Scene& r_scene, SceneOutline* p_outline);

}  // namespace orvo
