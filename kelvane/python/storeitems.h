// StoreItems: the key/value store all plugins share, for the whole process. It keeps copies,
// never objects of an interpreter that may end: str, bytes, int, float, bool, and list, tuple
// and dict of these and of None (nested at most 32 deep), rebuilt in the reader's interpreter.
// Keys are byte strings compared byte for byte.
//
// An object met more than once in a value (a list holding one sub-list twice, a long string
// repeated) is copied once, and comes back as one object in the reader's copy, as deepcopy
// gives it: a copy is as large as the value's objects, not as the paths through them, which for
// a = [a, a] nested 30 times would be a billion copies.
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
    uint8_t height = 0;   // levels of nesting inside: 0 for a scalar or an empty container
    std::string text;     // STR (UTF-8), BYTES, INT (decimal digits)
    double number = 0.0;  // FLOAT
    bool flag = false;    // BOOL
    // LIST, TUPLE; DICT: key, value, key, value... Shared where the stored value shared them.
    std::vector<std::shared_ptr<const Value>> items;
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
  std::unordered_map<std::string, std::shared_ptr<const Value>> m_items;
};

}  // namespace orvo
