// Percent-encoding of text placed in web addresses.
#pragma once

#include <string>

namespace orvo {

// A copy of p_text in which ASCII letters, digits, "-", "." and "_" stay and every other byte
// becomes "%" and its value as two upper-case hex digits ("a b/~" gives "a%20b%2F%7E").
std::string urlEncode(const std::string& p_text);

}  // namespace orvo
