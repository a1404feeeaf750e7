// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Stand-ins of the material-editing services that materials post to and belong to, until the
// material editor (palette, groups, material window) is built: the change event and the
// palette group, with the fields and operations materials use.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/smartreference.h"

namespace orvo {

class MaterialResource;
class SceneObject;
class LayerProject;

// A material changed. Stand-in: the fields the material code fills.
class EventMaterialChange : public Event {
 public:
  explicit EventMaterialChange(MaterialResource* p_material);
  ~EventMaterialChange() override;

  SmartReference<MaterialResource> material;
  uint32_t slotMask = 0;         // bit i: material slot i changed
  bool live = false;             // a slider is being dragged: deformed buffers are not finished
  bool subroutineReplaced = false;
  bool fieldChanged = false;
  void* object = nullptr;
  std::string fieldName;
  // The palette deleted the material (it has left the resource cache).
  bool deleted = false;
  // The palette renamed the material; oldName is the name it had.
  bool nameChanged = false;
  std::string oldName;
  // Projects that link the material relink its fields without refreshing them.
  bool relinkRequested = false;
  // The sub-mesh the material was just assigned to, or none (compared, never dereferenced: the
  // object may be gone by the time the event is handled).
  SceneObject* assignedObject = nullptr;
  // The texture project the material was just linked to or unlinked from, or none (compared,
  // never dereferenced).
  const LayerProject* linkedProject = nullptr;
  const LayerProject* unlinkedProject = nullptr;
  // Where the link to linkedProject stands in the run's links of materials to projects (1, 2,
  // ...; 0 without one): a project that linked the material later keeps it.
  uint64_t linkOrder = 0;
};

// Posts an EventMaterialChange for the material with the mask and flags.
void postMaterialChange(MaterialResource* p_material, uint32_t p_slotMask, bool p_live, bool p_subroutineReplaced,
                        bool p_fieldChanged);

// Posts the change of a material just assigned to a sub-mesh (whoever assigned it: the palette,
// a script, a bake or a delete that put a default material back), so texture projects that link
// the material refresh their meshes.
void postMaterialAssigned(MaterialResource* p_material, SceneObject* p_subMesh);

// A palette group of materials. Stand-in: the name, the collapsed flag and the members (not
// counted: a material leaves its group when it is destroyed).
class MaterialGroup : public SmartReferenceObject {
 public:
  explicit MaterialGroup(std::string p_name = std::string()) : name(std::move(p_name)) {}

  // Appends the material unless it is a member already.
  void addMember(MaterialResource* p_material);
  // Removes the material; whether it was a member.
  bool removeMember(MaterialResource* p_material);
  const std::vector<MaterialResource*>& members() const { return m_members; }

  std::string name;
  bool collapsed = false;

 private:
  std::vector<MaterialResource*> m_members;
};

}  // namespace orvo
