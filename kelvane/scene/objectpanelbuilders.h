// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Builders of scene objects' property panels, by type code. The scene library builds no
// controls: the object panels' library registers one builder per kind when a program or tool
// starts its GUI, and SceneObject::placeGUIDrawer calls the one registered for its kind.
// Transform objects whose kind has no builder of its own get the "Transform" drawer's builder
// (kTransformPanelCode). Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "scene/fourcc.h"

namespace orvo {

class AutoWindow;
class SceneObject;

using ObjectPanelBuilder = Function<void(SceneObject&, AutoWindow&)>;

// The key of the "Transform" drawer's builder (no object kind has this code).
constexpr uint32_t kTransformPanelCode = fourCC("XFPN");

// Replaces the builder of the type code; an empty builder removes it.
void registerObjectPanelBuilder(uint32_t p_typeCode, const ObjectPanelBuilder& p_builder);
// The builder of the type code, or null.
const ObjectPanelBuilder* findObjectPanelBuilder(uint32_t p_typeCode);

}  // namespace orvo
