// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MaterialAssignment: what a drop onto a scene object hands its payload to.
//
// STAND-IN until material editing lands: each call is recorded as one line naming the call, the
// hit object (its path below the scene root) and, for materials, the material's name; nothing
// is assigned. Material editing's assignment replaces this class and its records. Main thread
// only.
#pragma once

#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class DragPayload;
class MaterialResource;
class SceneObject;
struct ToolInput;

class MaterialAssignment {
 public:
  // A material dropped on an object; true when the drop was taken.
  static bool dragDrop(const ToolInput& p_input, MaterialResource* p_material, SceneObject* p_target,
                       SceneObject* p_object, bool p_preview);
  static bool dropLibraryAsset(const ToolInput& p_input, const SmartReference<DragPayload>& p_payload,
                               SceneObject* p_object);
  static bool dropLayers(const ToolInput& p_input, const SmartReference<DragPayload>& p_payload, SceneObject* p_object);
  // The material-drag preview follows the payload; null ends it.
  static void updateDragGuide(const SmartReference<DragPayload>& p_payload);

  // The calls recorded since the last takeCalls (updateDragGuide is not recorded).
  static std::vector<std::string> takeCalls();
};

}  // namespace orvo
