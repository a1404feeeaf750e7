// StoreItems: the key/value store all plugins share, for the whole process. It keeps copies,
// never objects of an interpreter that may end: str, bytes, int, float, bool, and list, tuple
// and dict of these and of None (nested at most 32 deep), rebuilt in the reader's interpreter.
// Keys are byte strings compared byte for byte.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "python/pythonapi.h"

namespace orvo {

class StoreItems {
 public:
  // A copied value.
  struct Value {
    enum Kind : uint8_t { STR, BYTES, INT, FLOAT, BOOL, LIST, TUPLE, DICT, NONE } kind = STR;
    std::string text;     // STR (UTF-8), BYTES, INT (decimal digits)
    double number = 0.0;  // FLOAT
    bool flag = false;    // BOOL
    std::vector<Value> items;  // LIST, TUPLE; DICT: key, value, key, value...
  };

  static StoreItems& instance();
  // Empties the store (interpreter start).
  void reset();
  // Copies the value under the key. A value of another type raises TypeError "The store keeps
  // only str, bytes, int, float, bool, list, tuple and dict values" (also logged); false then.
  bool set(const std::string& p_key, PyObject* p_value);
  // A new object rebuilt from the copy, or None for an empty or unknown key; null with a Python
  // error when it cannot be rebuilt.
  PyObject* get(const std::string& p_key) const;

 private:
  std::unordered_map<std::string, Value> m_items;
};

}  // namespace orvo
