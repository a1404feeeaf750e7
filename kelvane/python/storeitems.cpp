#include "python/storeitems.h"

#include <algorithm>

#include "python/wrappers.h"

namespace orvo {

namespace {

using Value = StoreItems::Value;
using ValueRef = std::shared_ptr<const Value>;

constexpr int kMaxDepth = 32;
constexpr const char* kRefused = "The store keeps only str, bytes, int, float, bool, list, tuple and dict values";

// The copies made so far in one set(), by the object they copy. Nothing runs plugin code while
// a value is copied, so every object stays alive and unchanged until the copy is done. Only
// containers and long texts are kept: a number or a short text copied once per reference costs
// no more than the reference itself, and a list of a million numbers needs no table of them.
using CopyMemo = std::unordered_map<PyObject*, ValueRef>;
constexpr Py_ssize_t kSharedTextSize = 256;

bool worthSharing(PyObject* p_object) {
  if (PyList_Check(p_object) || PyTuple_Check(p_object) || PyDict_Check(p_object)) return true;
  if (PyBytes_Check(p_object)) return PyBytes_GET_SIZE(p_object) >= kSharedTextSize;
  return PyUnicode_Check(p_object) && PyUnicode_GET_LENGTH(p_object) >= kSharedTextSize / 4;
}

// Null with no error set for a refused value; null with the interpreter's error for a failed
// conversion. p_depth: the nesting the object sits at inside the stored value.
ValueRef copyValue(PyObject* p_object, int p_depth, CopyMemo& r_memo) {
  if (p_depth > kMaxDepth) return nullptr;
  const auto known = worthSharing(p_object) ? r_memo.find(p_object) : r_memo.end();
  if (known != r_memo.end()) return p_depth + known->second->height <= kMaxDepth ? known->second : nullptr;
  auto value = std::make_shared<Value>();
  // Inside a list, tuple or dict (a None given as the value itself stores nothing, and never
  // comes here): settings kept as {"folder": None} are as common as any other.
  if (p_object == Py_None) {
    value->kind = Value::NONE;
  } else if (PyBool_Check(p_object)) {
    value->kind = Value::BOOL;
    value->flag = p_object == Py_True;
  } else if (PyLong_Check(p_object)) {
    PyObject* digits = PyLong_Type.tp_repr(p_object);
    const char* text = digits ? PyUnicode_AsUTF8(digits) : nullptr;
    if (!text) {
      Py_XDECREF(digits);
      return nullptr;
    }
    value->kind = Value::INT;
    value->text = text;
    Py_DECREF(digits);
  } else if (PyFloat_Check(p_object)) {
    value->kind = Value::FLOAT;
    value->number = PyFloat_AsDouble(p_object);
  } else if (PyUnicode_Check(p_object)) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(p_object, &size);
    if (!text) return nullptr;
    value->kind = Value::STR;
    value->text.assign(text, size_t(size));
  } else if (PyBytes_Check(p_object)) {
    value->kind = Value::BYTES;
    value->text.assign(PyBytes_AS_STRING(p_object), size_t(PyBytes_GET_SIZE(p_object)));
  } else if (PyList_Check(p_object) || PyTuple_Check(p_object) || PyDict_Check(p_object)) {
    const auto add = [&](PyObject* p_item) {
      ValueRef item = copyValue(p_item, p_depth + 1, r_memo);
      if (!item) return false;
      value->height = uint8_t(std::max<int>(value->height, item->height + 1));
      value->items.push_back(std::move(item));
      return true;
    };
    if (PyDict_Check(p_object)) {
      value->kind = Value::DICT;
      PyObject* key = nullptr;
      PyObject* item = nullptr;
      Py_ssize_t position = 0;
      while (PyDict_Next(p_object, &position, &key, &item))
        if (!add(key) || !add(item)) return nullptr;
    } else {
      const bool list = PyList_Check(p_object);
      value->kind = list ? Value::LIST : Value::TUPLE;
      const Py_ssize_t count = list ? PyList_GET_SIZE(p_object) : PyTuple_GET_SIZE(p_object);
      value->items.reserve(size_t(count));
      for (Py_ssize_t i = 0; i < count; ++i)
        if (!add(list ? PyList_GET_ITEM(p_object, i) : PyTuple_GET_ITEM(p_object, i))) return nullptr;
    }
  } else {
    return nullptr;
  }
  if (worthSharing(p_object)) r_memo.emplace(p_object, value);
  return value;
}

// The objects rebuilt so far in one get(), each with a reference held, by the copy they came
// from; only copies the stored value holds more than once are kept.
class RebuildMemo {
 public:
  RebuildMemo() = default;
  RebuildMemo(const RebuildMemo&) = delete;
  RebuildMemo& operator=(const RebuildMemo&) = delete;
  ~RebuildMemo() {
    for (const auto& entry : m_built) Py_DECREF(entry.second);
  }
  // A new reference to the object rebuilt from p_value, or null.
  PyObject* find(const Value* p_value) const {
    const auto found = m_built.find(p_value);
    if (found == m_built.end()) return nullptr;
    Py_INCREF(found->second);
    return found->second;
  }
  void add(const Value* p_value, PyObject* p_object) {
    Py_INCREF(p_object);
    m_built.emplace(p_value, p_object);
  }

 private:
  std::unordered_map<const Value*, PyObject*> m_built;
};

PyObject* rebuild(const ValueRef& p_value, RebuildMemo& r_memo);

PyObject* rebuildContainer(const Value& p_value, RebuildMemo& r_memo) {
  const Py_ssize_t count = Py_ssize_t(p_value.items.size());
  if (p_value.kind == Value::DICT) {
    PyObject* dict = PyDict_New();
    if (!dict) return nullptr;
    for (size_t i = 0; i + 1 < p_value.items.size(); i += 2) {
      PyObject* key = rebuild(p_value.items[i], r_memo);
      PyObject* item = key ? rebuild(p_value.items[i + 1], r_memo) : nullptr;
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
  const bool list = p_value.kind == Value::LIST;
  PyObject* sequence = list ? PyList_New(count) : PyTuple_New(count);
  if (!sequence) return nullptr;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = rebuild(p_value.items[size_t(i)], r_memo);
    if (!item) {
      Py_DECREF(sequence);
      return nullptr;
    }
    if (list)
      PyList_SET_ITEM(sequence, i, item);
    else
      PyTuple_SET_ITEM(sequence, i, item);
  }
  return sequence;
}

PyObject* rebuild(const ValueRef& p_value, RebuildMemo& r_memo) {
  // Held by more than one container (or key) of the stored value: rebuilt once.
  const bool shared = p_value.use_count() > 1;
  if (shared)
    if (PyObject* built = r_memo.find(p_value.get())) return built;
  PyObject* object = nullptr;
  switch (p_value->kind) {
    case Value::STR: object = pyFromString(p_value->text); break;
    case Value::BYTES: object = PyBytes_FromStringAndSize(p_value->text.data(), Py_ssize_t(p_value->text.size())); break;
    case Value::INT: object = PyLong_FromString(p_value->text.c_str(), nullptr, 10); break;
    case Value::FLOAT: object = PyFloat_FromDouble(p_value->number); break;
    case Value::BOOL: object = pyFromBool(p_value->flag); break;
    case Value::NONE:
      Py_INCREF(Py_None);
      object = Py_None;
      break;
    case Value::LIST:
    case Value::TUPLE:
    case Value::DICT: object = rebuildContainer(*p_value, r_memo); break;
  }
  if (object && shared) r_memo.add(p_value.get(), object);
  return object;
}

}  // namespace

StoreItems& StoreItems::instance() {
  static StoreItems s_store;
  return s_store;
}

void StoreItems::reset() { m_items.clear(); }

bool StoreItems::set(const std::string& p_key, PyObject* p_value) {
  ValueRef copy;
  {
    CopyMemo memo;
    copy = copyValue(p_value, 0, memo);
  }
  if (!copy) {
    if (!PyErr_Occurred()) raiseLogged(PyExc_TypeError, kRefused);
    return false;
  }
  m_items[p_key] = std::move(copy);
  return true;
}

PyObject* StoreItems::get(const std::string& p_key) const {
  const auto found = p_key.empty() ? m_items.end() : m_items.find(p_key);
  if (found == m_items.end()) Py_RETURN_NONE;
  RebuildMemo memo;
  return rebuild(found->second, memo);
}

}  // namespace orvo
