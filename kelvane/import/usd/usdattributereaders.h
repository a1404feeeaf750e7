// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Readers of single prim attributes for the USD importers. Each leaves its target as it was when
// the prim has no value of that name or the value has another shape, so an importer can read
// every attribute over the object's defaults.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "usd/usdstage.h"
#include "usd/usdvalue.h"

namespace orvo::usdattribute {

inline void readFloat(const usd::UsdPrim& p_prim, const char* p_name, float& r_value) {
  if (const usd::UsdValue* value = p_prim.value(p_name)) value->getFloat(r_value);
}

inline void readBool(const usd::UsdPrim& p_prim, const char* p_name, bool& r_value) {
  if (const usd::UsdValue* value = p_prim.value(p_name)) value->getBool(r_value);
}

template <class T>
void readInt(const usd::UsdPrim& p_prim, const char* p_name, T& r_value) {
  int64_t number = 0;
  if (const usd::UsdValue* value = p_prim.value(p_name)) {
    if (value->getInt(number)) r_value = T(number);
  }
}

// Up to four floats; all or none are written.
inline void readFloats(const usd::UsdPrim& p_prim, const char* p_name, float* r_values, uint32_t p_count) {
  float temporary[4];
  if (p_count > 4) return;
  if (const usd::UsdValue* value = p_prim.value(p_name)) {
    if (value->getTuple(temporary, p_count)) {
      for (uint32_t i = 0; i < p_count; ++i) r_values[i] = temporary[i];
    }
  }
}

// As readFloats, but a value with a component that is no number (NaN or an infinity) leaves the
// target as it was too: false then, so that the importer can name what it kept.
inline bool readFiniteFloats(const usd::UsdPrim& p_prim, const char* p_name, float* r_values, uint32_t p_count) {
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (p_count > 4) return true;
  for (uint32_t i = 0; i < p_count; ++i) values[i] = r_values[i];
  readFloats(p_prim, p_name, values, p_count);
  for (uint32_t i = 0; i < p_count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  for (uint32_t i = 0; i < p_count; ++i) r_values[i] = values[i];
  return true;
}

inline bool readText(const usd::UsdPrim& p_prim, const char* p_name, std::string& r_text) {
  const usd::UsdValue* value = p_prim.value(p_name);
  return value && value->getText(r_text);
}

}  // namespace orvo::usdattribute
