// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialevents.h"

#include <algorithm>

#include "core/eventqueue.h"
#include "material/materialresource.h"

namespace orvo {

// Builds and posts material change events and keeps the member list of a material group. An event
// holds a counted reference to its material, so the material outlives the wait in the queue,
// whereas a group stores plain pointers and must be told when a member goes away.
EventMaterialChange::EventMaterialChange(MaterialResource* p_material) : material(p_material) {}

EventMaterialChange::~EventMaterialChange() = default;

void postMaterialChange(MaterialResource* p_material, uint32_t p_slotMask, bool p_live, bool p_subroutineReplaced,
                        bool p_fieldChanged) {
  SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(p_material);
  event->slotMask = p_slotMask;
  event->live = p_live;
  event->subroutineReplaced = p_subroutineReplaced;
  event->fieldChanged = p_fieldChanged;
  postEvent(std::move(event));
}

void postMaterialAssigned(MaterialResource* p_material, SceneObject* p_subMesh) {
  SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(p_material);
  // The slot mask stays 0 here, as an assignment changes no slot.
  event->object = p_subMesh;
  event->assignedObject = p_subMesh;
  postEvent(std::move(event));
}

void MaterialGroup::addMember(MaterialResource* p_material) {
  // Refusing duplicates lets removeMember stop at the first match.
  if (p_material && std::find(m_members.begin(), m_members.end(), p_material) == m_members.end())
    m_members.push_back(p_material);
}

bool MaterialGroup::removeMember(MaterialResource* p_material) {
  auto it = std::find(m_members.begin(), m_members.end(), p_material);
  if (it == m_members.end()) return false;
  m_members.erase(it);
  return true;
}

}  // namespace orvo
