// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Number parsing for the text model readers: in place, without allocation or locale.
#pragma once

#include <cstdint>

namespace orvo {

// One decimal number from p_text: characters before the first digit, '-' or a '.' that begins
// a fraction are skipped (so "+1" reads 1), then the number with an optional exponent. The
// text ends at p_end or at a 0 byte. r_next is set behind the number (at the end when there
// was none, which reads 0). Out-of-range values become infinite or 0.
double parseNumber(const char* p_text, const char* p_end, const char** r_next);

// The number that is the whole word [p_begin, p_end), read as parseNumber reads it but never
// past the word; the words "nan", "inf" and "infinity" (signed, in any case), which C printf
// writes for the values that are no finite number, read as those values.
double parseNumberWord(const char* p_begin, const char* p_end);

}  // namespace orvo
