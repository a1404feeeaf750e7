// Free names for copies: a copy of "Mesh" becomes "Mesh 1", a further one "Mesh 2".
// Used for scene objects, layers, materials and library entries.
#pragma once

#include <cstdint>

#include "core/function.h"

namespace orvo {

// Writes into r_buffer (p_size bytes, cut and terminated) the first name p_isFree accepts:
// the name itself, then a base followed by a counting number. With p_stripNumber the trailing
// digits of the name are its number and its padding width ("Mesh 07" tries "Mesh 08", "Layer
// 9" tries "Layer 10", "42" tries "43"); without it the whole name is the base and counting
// starts at 1 ("Mesh2" gives "Mesh2 1"). A space separates base and number unless the base is
// empty or already ends in one. At most 1001 candidates are tried; when every one is refused
// the last is written. The predicate is taken over and destroyed here.
void makeUniqueName(const char* p_name, char* r_buffer, int32_t p_size, Function<bool(const char*)> p_isFree,
                    bool p_stripNumber);

}  // namespace orvo
