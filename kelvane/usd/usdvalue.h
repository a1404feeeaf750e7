// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// UsdValue: one value of a USD layer, as either reader delivers it.
//
// Numbers are kept as doubles whatever their declared type (arrays made for writing may keep
// floats or ints, see below) (the declared type name stays
// with the property): a scalar, a tuple (a vector, quaternion or flattened matrix) or an
// array of tuples of `width` components each, flat. Text values (string, token, asset path,
// prim path) and arrays of them keep their kind. Dictionaries hold keys beside values.
// "None" in a layer is a blocked value.
//
// The typed getters answer false, leaving the destination unchanged, when the value is not
// of a fitting shape. Plain data; no thread ties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::usd {

enum class ValueKind : uint8_t {
  Empty,       // no value
  Blocked,     // "None"
  Bool,
  Number,      // numbers[0]
  Tuple,       // numbers, width components
  NumberArray, // numbers, width components per element
  String,
  Token,
  Asset,
  Path,
  TextArray,   // texts; textKind says of which kind
  Dictionary,  // keys[i] names items[i]
  ValueArray,  // items (mixed lists of metadata)
};

struct UsdValue {
  ValueKind kind = ValueKind::Empty;
  ValueKind textKind = ValueKind::String;  // for TextArray
  uint32_t width = 1;
  std::vector<double> numbers;
  // An array built for writing may hold its elements as a file stores them instead, `floats`
  // for the float-based types or `ints` for the int types, with `numbers` empty; the readers
  // fill `numbers`. numberCount and numberAt read whichever is in use.
  std::vector<float> floats;
  std::vector<int32_t> ints;
  std::string text;
  std::vector<std::string> texts;
  std::vector<std::string> keys;
  std::vector<UsdValue> items;

  size_t numberCount() const { return !numbers.empty() ? numbers.size() : !floats.empty() ? floats.size() : ints.size(); }
  double numberAt(size_t p_index) const {
    return !numbers.empty() ? numbers[p_index] : !floats.empty() ? double(floats[p_index]) : double(ints[p_index]);
  }
  bool empty() const { return kind == ValueKind::Empty || kind == ValueKind::Blocked; }
  bool isText() const {
    return kind == ValueKind::String || kind == ValueKind::Token || kind == ValueKind::Asset || kind == ValueKind::Path;
  }
  // Bools and numbers; a tuple or array of one element too.
  bool getDouble(double& r_value) const;
  bool getFloat(float& r_value) const;
  bool getInt(int64_t& r_value) const;
  bool getBool(bool& r_value) const;
  // A tuple (or single-element array) of exactly p_count components.
  bool getTuple(float* r_values, uint32_t p_count) const;
  bool getTupleD(double* r_values, uint32_t p_count) const;
  // String, token, asset or path text.
  bool getText(std::string& r_text) const;
  // An array whose elements have p_width components (a scalar array for 1).
  bool getFloatArray(std::vector<float>& r_values, uint32_t p_width) const;
  bool getIntArray(std::vector<int64_t>& r_values) const;
  bool getTextArray(std::vector<std::string>& r_texts) const;
  // The dictionary item of that key, or null.
  const UsdValue* find(const std::string& p_key) const;
  // Sets or replaces a dictionary item.
  void set(const std::string& p_key, UsdValue p_value);

  static UsdValue makeBool(bool p_value);
  static UsdValue makeNumber(double p_value);
  static UsdValue makeText(ValueKind p_kind, std::string p_text);
};

}  // namespace orvo::usd
