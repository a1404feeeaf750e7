#include "python/storeitems.h"

#include "python/wrappers.h"

namespace orvo {

namespace {

constexpr int kMaxDepth = 32;
constexpr const char* kRefused = "The store keeps only str, bytes, int, float, bool, list, tuple and dict values";

// False with no error set for a refused value; false with the interpreter's error for a failed
// conversion.
bool copyValue(PyObject* p_object, int p_depth, StoreItems::Value& r_value) {
  using Value = StoreItems::Value;
  if (p_depth > kMaxDepth) return false;
  // Inside a list, tuple or dict (a None given as the value itself stores nothing, and never
  // comes here): settings kept as {"folder": None} are as common as any other.
  if (p_object == Py_None) {
    r_value.kind = Value::NONE;
    return true;
  }
  if (PyBool_Check(p_object)) {
    r_value.kind = Value::BOOL;
    r_value.flag = p_object == Py_True;
    return true;
  }
  if (PyLong_Check(p_object)) {
    PyObject* digits = PyLong_Type.tp_repr(p_object);
    const char* text = digits ? PyUnicode_AsUTF8(digits) : nullptr;
    if (!text) {
      Py_XDECREF(digits);
      return false;
    }
    r_value.kind = Value::INT;
    r_value.text = text;
    Py_DECREF(digits);
    return true;
  }
  if (PyFloat_Check(p_object)) {
    r_value.kind = Value::FLOAT;
    r_value.number = PyFloat_AsDouble(p_object);
    return true;
  }
  if (PyUnicode_Check(p_object)) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(p_object, &size);
    if (!text) return false;
    r_value.kind = Value::STR;
    r_value.text.assign(text, size_t(size));
    return true;
  }
  if (PyBytes_Check(p_object)) {
    r_value.kind = Value::BYTES;
    r_value.text.assign(PyBytes_AS_STRING(p_object), size_t(PyBytes_GET_SIZE(p_object)));
    return true;
  }
  if (PyList_Check(p_object) || PyTuple_Check(p_object)) {
    const bool list = PyList_Check(p_object);
    r_value.kind = list ? Value::LIST : Value::TUPLE;
    const Py_ssize_t count = list ? PyList_GET_SIZE(p_object) : PyTuple_GET_SIZE(p_object);
    r_value.items.resize(size_t(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* item = list ? PyList_GET_ITEM(p_object, i) : PyTuple_GET_ITEM(p_object, i);
      if (!copyValue(item, p_depth + 1, r_value.items[size_t(i)])) return false;
    }
    return true;
  }
  if (PyDict_Check(p_object)) {
    r_value.kind = Value::DICT;
    PyObject* key = nullptr;
    PyObject* item = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(p_object, &position, &key, &item)) {
      r_value.items.emplace_back();
      if (!copyValue(key, p_depth + 1, r_value.items.back())) return false;
      r_value.items.emplace_back();
      if (!copyValue(item, p_depth + 1, r_value.items.back())) return false;
    }
    return true;
  }
  return false;
}

PyObject* rebuild(const StoreItems::Value& p_value) {
  using Value = StoreItems::Value;
  switch (p_value.kind) {
    case Value::STR: return pyFromString(p_value.text);
    case Value::BYTES: return PyBytes_FromStringAndSize(p_value.text.data(), Py_ssize_t(p_value.text.size()));
    case Value::INT: return PyLong_FromString(p_value.text.c_str(), nullptr, 10);
    case Value::FLOAT: return PyFloat_FromDouble(p_value.number);
    case Value::BOOL: return pyFromBool(p_value.flag);
    case Value::NONE: Py_RETURN_NONE;
    case Value::LIST:
    case Value::TUPLE: {
      const Py_ssize_t count = Py_ssize_t(p_value.items.size());
      PyObject* sequence = p_value.kind == Value::LIST ? PyList_New(count) : PyTuple_New(count);
      if (!sequence) return nullptr;
      for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = rebuild(p_value.items[size_t(i)]);
        if (!item) {
          Py_DECREF(sequence);
          return nullptr;
        }
        if (p_value.kind == Value::LIST)
          PyList_SET_ITEM(sequence, i, item);
        else
          PyTuple_SET_ITEM(sequence, i, item);
      }
      return sequence;
    }
    case Value::DICT: {
      PyObject* dict = PyDict_New();
      if (!dict) return nullptr;
      for (size_t i = 0; i + 1 < p_value.items.size(); i += 2) {
        PyObject* key = rebuild(p_value.items[i]);
        PyObject* item = key ? rebuild(p_value.items[i + 1]) : nullptr;
        const bool ok = item && PyDict_SetItem(dict, key, item) == 0;
        Py_XDECREF(key);
        Py_XDECREF(item);
        if (!ok) {
          Py_DECREF(dict);
          return nullptr;
        }
      }
      return dict;
    }
  }
  Py_RETURN_NONE;
}

}  // namespace

StoreItems& StoreItems::instance() {
  static StoreItems s_store;
  return s_store;
}

void StoreItems::reset() { m_items.clear(); }

bool StoreItems::set(const std::string& p_key, PyObject* p_value) {
  Value copy;
  if (!copyValue(p_value, 0, copy)) {
    if (!PyErr_Occurred()) raiseLogged(PyExc_TypeError, kRefused);
    return false;
  }
  m_items[p_key] = std::move(copy);
  return true;
}

PyObject* StoreItems::get(const std::string& p_key) const {
  const auto found = p_key.empty() ? m_items.end() : m_items.find(p_key);
  if (found == m_items.end()) Py_RETURN_NONE;
  return rebuild(found->second);
}

}  // namespace orvo
