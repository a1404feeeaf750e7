// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The sixteen material slots and the subroutine factories.
//
//   slot identifier            display name             labels = classes
//    0 SRDisplacement           Displacement             Height, Vector
//    1 SRSurface                Surface                  Normals, Detail Normals, Parallax
//    ...                                                 (the whole table is in the .cpp)
//   15 SRMerge                  Merge                    Merge
//
// Labels beginning with '_' are not offered by the editor's choice list; such subroutines come
// from material text only. Slots 8 to 10 (clearcoat) reuse the classes of slots 5 to 7.
//
// The factories construct the classes that exist in this build; a class of the table that is
// not built yet is unknown to them (null), like any other unknown name.
#pragma once

#include <cstdint>

#include "material/materialsubroutine.h"

namespace orvo {

constexpr uint32_t SUBROUTINE_CHOICES_PER_SLOT = 8;

// The slot's identifier ("SRSurface"), display name ("Surface"); null outside 0 to 15.
const char* slotIdentifier(int32_t p_slot);
const char* slotDisplayName(int32_t p_slot);
// The class and label of choice p_choice of the slot; null for an unused entry.
const char* slotChoiceClass(int32_t p_slot, uint32_t p_choice);
const char* slotChoiceLabel(int32_t p_slot, uint32_t p_choice);

// Makes a subroutine from a class name of material text, converting names of earlier
// versions (three of them move it to slot 4, written back into p_placement first; four log a
// warning). Null for an unknown or null name, a null material or a slot outside 0 to 15.
SmartReference<MaterialSubroutine> createSubroutineByClassName(SubroutinePlacement& p_placement,
                                                               const char* p_className);
// Makes the subroutine of one label of the placement's slot (exact match, that slot's row
// only). Null otherwise: "None", "" and null labels give null.
SmartReference<MaterialSubroutine> createSubroutineBySlot(const SubroutinePlacement& p_placement,
                                                          const char* p_label);

// Whether the factories can construct the class (tests and tools).
bool isSubroutineClassBuilt(const char* p_className);

}  // namespace orvo
