// Free names for copies: a copy of "Mesh" becomes "Mesh 1", a further one "Mesh 2".
// Used for scene objects, layers, materials and library entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// makeUniqueName's name (p_size bytes at most) when p_isFree accepts it; past its 1001
// candidates, p_name, p_separator and the next number after r_next (1000 when zero) that
// p_isFree accepts, so that any count of copies of one name gets names of their own. r_next
// keeps where the count stopped: later calls for the same name go on from there.
std::string makeUniqueNameCountingOn(const std::string& p_name, int32_t p_size,
                                     const std::function<bool(const std::string&)>& p_isFree, bool p_stripNumber,
                                     const std::string& p_separator, uint64_t& r_next);

}  // namespace orvo
