// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "usd/usdvalue.h"

#include <cmath>
#include <limits>

namespace orvo::usd {

// Reads a loosely typed layer value as the C++ type a caller asks for, and builds or edits such
// values. The float, int and bool getters all go through getDouble, so a shape it refuses is
// refused by them too. The tuple getters read through numberCount and numberAt, which hide whether
// numbers, floats or ints holds the elements. Destinations are written only once the shape checks
// have passed.
bool UsdValue::getDouble(double& r_value) const {
  switch (kind) {
    case ValueKind::Bool:
    case ValueKind::Number: r_value = numbers.empty() ? 0.0 : numbers[0]; return true;
    case ValueKind::Tuple:
    case ValueKind::NumberArray:
      if (numberCount() != 1) return false;
      r_value = numberAt(0);
      return true;
    default: return false;
  }
}

bool UsdValue::getFloat(float& r_value) const {
  double value = 0.0;
  if (!getDouble(value)) return false;
  r_value = float(value);
  return true;
}

bool UsdValue::getInt(int64_t& r_value) const {
  double value = 0.0;
  // getDouble lets infinities and NaN through, and casting those to an integer is undefined.
  if (!getDouble(value) || !std::isfinite(value)) return false;
  // The bound sits just under 2^63 (about 9.223e18), so the cast below cannot overflow. It drops
  // the fraction: 2.9 gives 2, -2.9 gives -2.
  if (value >= 9.2e18 || value <= -9.2e18) return false;
  r_value = int64_t(value);
  return true;
}

bool UsdValue::getBool(bool& r_value) const {
  double value = 0.0;
  if (!getDouble(value)) return false;
  r_value = value != 0.0;
  return true;
}

bool UsdValue::getTupleD(double* r_values, uint32_t p_count) const {
  // A plain number passes as well, when p_count is 1.
  if (kind != ValueKind::Tuple && kind != ValueKind::NumberArray && kind != ValueKind::Number) return false;
  if (numberCount() != p_count) return false;
  for (uint32_t i = 0; i < p_count; ++i) r_values[i] = numberAt(i);
  return true;
}

bool UsdValue::getTuple(float* r_values, uint32_t p_count) const {
  if (kind != ValueKind::Tuple && kind != ValueKind::NumberArray && kind != ValueKind::Number) return false;
  if (numberCount() != p_count) return false;
  for (uint32_t i = 0; i < p_count; ++i) r_values[i] = float(numberAt(i));
  return true;
}

bool UsdValue::getText(std::string& r_text) const {
  if (!isText()) return false;
  r_text = text;
  return true;
}

bool UsdValue::getFloatArray(std::vector<float>& r_values, uint32_t p_width) const {
  const size_t count = numberCount();
  // An empty array fits any nonzero p_width; otherwise the widths must match, so triples asked for
  // as pairs are refused.
  if (kind != ValueKind::NumberArray || p_width == 0 || (width != p_width && count != 0)) return false;
  // Elements already held as floats are copied whole, without a detour through double.
  if (numbers.empty() && !floats.empty()) {
    r_values = floats;
    return true;
  }
  r_values.resize(count);
  for (size_t i = 0; i < count; ++i) r_values[i] = float(numberAt(i));
  return true;
}

bool UsdValue::getIntArray(std::vector<int64_t>& r_values) const {
  const size_t count = numberCount();
  if (kind != ValueKind::NumberArray || (width != 1 && count != 0)) return false;
  if (numbers.empty()) {
    r_values.resize(count);
    for (size_t i = 0; i < count; ++i) {
      if (floats.empty()) {
        r_values[i] = ints[i];
        continue;
      }
      const float f = floats[i];
      // NaN fails this comparison too, so it ends up as the minimum like a value too large to
      // cast.
      r_values[i] = std::fabs(f) < 9.2e18f ? int64_t(f) : std::numeric_limits<int64_t>::min();
    }
    return true;
  }
  r_values.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const double n = numbers[i];
    // Out of range or not a number: an index no array has.
    r_values[i] = (std::isfinite(n) && n < 9.2e18 && n > -9.2e18) ? int64_t(n) : std::numeric_limits<int64_t>::min();
  }
  return true;
}

bool UsdValue::getTextArray(std::vector<std::string>& r_texts) const {
  if (kind == ValueKind::TextArray) {
    r_texts = texts;
    return true;
  }
  if (isText()) {
    r_texts.assign(1, text);
    return true;
  }
  // With no elements to show their type, an empty number array also counts as an empty text list.
  if (kind == ValueKind::NumberArray && numberCount() == 0) {
    r_texts.clear();
    return true;
  }
  return false;
}

// Linear search. The pointer goes into items, so a later set() that appends a key can leave it
// dangling.
const UsdValue* UsdValue::find(const std::string& p_key) const {
  if (kind != ValueKind::Dictionary) return nullptr;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == p_key) return &items[i];
  }
  return nullptr;
}

void UsdValue::set(const std::string& p_key, UsdValue p_value) {
  // Any other kind is reset first, which drops its text, numbers and width.
  if (kind != ValueKind::Dictionary) {
    *this = UsdValue();
    kind = ValueKind::Dictionary;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == p_key) {
      items[i] = std::move(p_value);
      return;
    }
  }
  // Both vectors grow together, since a key finds its item by index.
  keys.push_back(p_key);
  items.push_back(std::move(p_value));
}

UsdValue UsdValue::makeBool(bool p_value) {
  UsdValue value;
  value.kind = ValueKind::Bool;
  value.numbers.assign(1, p_value ? 1.0 : 0.0);
  return value;
}

UsdValue UsdValue::makeNumber(double p_value) {
  UsdValue value;
  value.kind = ValueKind::Number;
  value.numbers.assign(1, p_value);
  return value;
}

UsdValue UsdValue::makeText(ValueKind p_kind, std::string p_text) {
  UsdValue value;
  value.kind = p_kind;
  value.text = std::move(p_text);
  return value;
}

}  // namespace orvo::usd
