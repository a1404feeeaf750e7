// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Numbers of the material text that the foreign material readers write and read: "%f" and
// "%i" forms and strtof, always in the "C" locale whatever LC_NUMERIC says, so that a reader
// on a German desktop writes "0.500000" and reads "0.5" as a half, never "0,5".
#pragma once

#include <string>

namespace orvo {

// strtof of the text in the "C" locale: 0 when it starts with no number.
float cLocaleStrtof(const char* p_text);
// sscanf "%f" of the text in the "C" locale: false when it starts with no number.
bool cLocaleScanFloat(const char* p_text, float& r_value);
// "%f" of the value in the "C" locale.
std::string cLocaleFixed(double p_value);

// "NAME = %f\n"; "NAME = %i\n"; "NAME = %f %f %f\n".
void appendFloatLine(std::string& r_text, const char* p_name, double p_value);
void appendIntLine(std::string& r_text, const char* p_name, int p_value);
void appendVectorLine(std::string& r_text, const char* p_name, const float p_value[3]);

}  // namespace orvo
