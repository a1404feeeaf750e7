// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialtextnumbers.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace orvo {

namespace {

// Formats and parses numbers in the "C" locale through one locale object, created on first use and
// kept. strtof_l takes that object directly; sscanf and snprintf run inside a CLocaleScope, which
// switches only the calling thread and switches back on leaving its block. The append functions
// get their float text from cLocaleFixed.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

// Switches this thread to the "C" locale for one formatting or scanning call.
class CLocaleScope {
 public:
  // If newlocale gave no locale, m_previous stays null, nothing is switched or restored, and the
  // call runs in the thread's current locale.
  CLocaleScope() : m_previous(cLocale() ? uselocale(cLocale()) : locale_t(0)) {}
  ~CLocaleScope() {
    if (m_previous) uselocale(m_previous);
  }

 private:
  locale_t m_previous;
};

}  // namespace

float cLocaleStrtof(const char* p_text) {
  if (!p_text) return 0.0f;
  if (cLocale()) return strtof_l(p_text, nullptr, cLocale());
  return std::strtof(p_text, nullptr);
}

bool cLocaleScanFloat(const char* p_text, float& r_value) {
  if (!p_text) return false;
  CLocaleScope scope;
  return std::sscanf(p_text, "%f", &r_value) == 1;
}

std::string cLocaleFixed(double p_value) {
  // The longest finite double needs a sign, 309 digits, a point and 6 decimals: 317 characters
  // plus the terminator.
  char text[512];
  {
    CLocaleScope scope;
    std::snprintf(text, sizeof(text), "%f", p_value);
  }
  return text;
}

void appendFloatLine(std::string& r_text, const char* p_name, double p_value) {
  r_text += p_name;
  r_text += " = " + cLocaleFixed(p_value) + "\n";
}

void appendIntLine(std::string& r_text, const char* p_name, int p_value) {
  r_text += p_name;
  r_text += " = " + std::to_string(p_value) + "\n";
}

void appendVectorLine(std::string& r_text, const char* p_name, const float p_value[3]) {
  r_text += p_name;
  r_text += " = " + cLocaleFixed(p_value[0]) + " " + cLocaleFixed(p_value[1]) + " " + cLocaleFixed(p_value[2]) + "\n";
}

}  // namespace orvo
