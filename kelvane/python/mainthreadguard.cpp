/*
 * Puts a thread check in front of the C functions that Python reaches through method tables,
 * attribute tables and type slots. The guard functions save each original pointer, then write a
 * wrapper into the same row or slot; the wrapper asks requirePythonMainThread and either forwards
 * the arguments or returns the failure value. Methods find their original by a compile-time index,
 * attributes by their closure, constructors and comparisons by a walk up the type's bases. Until a
 * main thread is recorded, the check lets each call through.
 */
#include "python/mainthreadguard.h"

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/log.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

// The flag publishes g_mainThread: the id is written first and the flag stored after it, so a
// thread that loads true also sees the finished id. With the two writes swapped, a thread could
// compare itself with an empty id.
std::atomic<bool> g_recorded{false};
std::thread::id g_mainThread;

// Functions every thread may call: they only write to the log.
constexpr const char* kAnyThreadFunctions[] = {"log", "err"};

// A guarded method: the original function, its calling convention and its name for the error.
// A method's row cannot carry data of its own, so each guarded method takes one numbered
// trampoline of a fixed pool, which finds its original here.
struct MethodSlot {
  PyCFunction original = nullptr;
  std::string name;
};

// More than the module's methods and functions together.
constexpr size_t kMethodSlots = 512;
std::array<MethodSlot, kMethodSlots> g_methodSlots;
size_t g_methodSlotsUsed = 0;

// Also serves METH_NOARGS and METH_O rows: they share the two-argument C signature, and p_args,
// null or the single object, passes through as it came.
template <size_t N>
PyObject* guardedMethod(PyObject* p_self, PyObject* p_args) {
  const MethodSlot& slot = g_methodSlots[N];
  if (!requirePythonMainThread(slot.name.c_str())) return nullptr;
  return slot.original(p_self, p_args);
}

template <size_t N>
PyObject* guardedKeywordMethod(PyObject* p_self, PyObject* p_args, PyObject* p_keywords) {
  const MethodSlot& slot = g_methodSlots[N];
  if (!requirePythonMainThread(slot.name.c_str())) return nullptr;
  return reinterpret_cast<PyCFunctionWithKeywords>(reinterpret_cast<void (*)()>(slot.original))(p_self, p_args,
                                                                                                 p_keywords);
}

template <size_t... I>
constexpr std::array<PyCFunction, sizeof...(I)> methodTrampolines(std::index_sequence<I...>) {
  return {&guardedMethod<I>...};
}

template <size_t... I>
constexpr std::array<PyCFunctionWithKeywords, sizeof...(I)> keywordTrampolines(std::index_sequence<I...>) {
  return {&guardedKeywordMethod<I>...};
}

constexpr auto kMethodTrampolines = methodTrampolines(std::make_index_sequence<kMethodSlots>());
constexpr auto kKeywordTrampolines = keywordTrampolines(std::make_index_sequence<kMethodSlots>());

// A guarded attribute: the row's own getter, setter and closure (the row's closure points here).
struct AttributeSlot {
  getter get = nullptr;
  setter set = nullptr;
  void* closure = nullptr;
  std::string name;
};

// A deque, because push_back leaves the existing elements where they are; the rows' closures hold
// their addresses, which a growing vector would invalidate.
std::deque<AttributeSlot>& attributeSlots() {
  static std::deque<AttributeSlot> s_slots;  // lives as long as the type objects
  return s_slots;
}

PyObject* guardedGet(PyObject* p_self, void* p_closure) {
  const AttributeSlot& slot = *static_cast<const AttributeSlot*>(p_closure);
  if (!requirePythonMainThread(slot.name.c_str())) return nullptr;
  return slot.get(p_self, slot.closure);
}

int guardedSet(PyObject* p_self, PyObject* p_value, void* p_closure) {
  const AttributeSlot& slot = *static_cast<const AttributeSlot*>(p_closure);
  if (!requirePythonMainThread(slot.name.c_str())) return -1;
  return slot.set(p_self, p_value, slot.closure);
}

// The constructors guarded, by type; a subclass made in Python reaches its orvo base's.
std::unordered_map<const PyTypeObject*, newfunc>& guardedConstructors() {
  static std::unordered_map<const PyTypeObject*, newfunc> s_constructors;
  return s_constructors;
}

// p_type is the class being created, which may be a Python subclass without an entry of its own.
// For class Foo(orvo.Mesh) the walk misses Foo, finds orvo.Mesh and calls the constructor saved
// for it, still passing Foo so that the subclass is what gets created.
PyObject* guardedNew(PyTypeObject* p_type, PyObject* p_args, PyObject* p_keywords) {
  const std::unordered_map<const PyTypeObject*, newfunc>& constructors = guardedConstructors();
  for (const PyTypeObject* t = p_type; t; t = t->tp_base) {
    auto found = constructors.find(t);
    if (found == constructors.end()) continue;
    if (!requirePythonMainThread(t->tp_name)) return nullptr;
    return found->second(p_type, p_args, p_keywords);
  }
  PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", p_type->tp_name);
  return nullptr;
}

// The comparisons guarded (scene objects compare by finding their objects), found as above.
std::unordered_map<const PyTypeObject*, richcmpfunc>& guardedComparisons() {
  static std::unordered_map<const PyTypeObject*, richcmpfunc> s_comparisons;
  return s_comparisons;
}

PyObject* guardedCompare(PyObject* p_left, PyObject* p_right, int p_op) {
  const std::unordered_map<const PyTypeObject*, richcmpfunc>& comparisons = guardedComparisons();
  for (const PyTypeObject* t = Py_TYPE(p_left); t; t = t->tp_base) {
    auto found = comparisons.find(t);
    if (found == comparisons.end()) continue;
    if (!requirePythonMainThread(t->tp_name)) return nullptr;
    return found->second(p_left, p_right, p_op);
  }
  Py_RETURN_NOTIMPLEMENTED;
}

std::unordered_set<const void*>& guardedRows() {
  static std::unordered_set<const void*> s_rows;
  return s_rows;
}

bool anyThreadFunction(const char* p_owner, const char* p_name) {
  if (std::strcmp(p_owner, "orvo") != 0) return false;
  for (const char* name : kAnyThreadFunctions)
    if (std::strcmp(name, p_name) == 0) return true;
  return false;
}

}  // namespace

void recordPythonMainThread() {
  if (g_recorded.load()) return;
  g_mainThread = std::this_thread::get_id();
  g_recorded.store(true);
}

bool onPythonMainThread() { return !g_recorded.load() || std::this_thread::get_id() == g_mainThread; }

bool requirePythonMainThread(const char* p_what) {
  if (onPythonMainThread()) return true;
  const std::string text =
      std::string("orvo can only be used on the main thread: ") + p_what + " was called from another thread";
  raiseLogged(PyExc_RuntimeError, text.c_str());
  return false;
}

void guardMethods(PyMethodDef* p_table, const char* p_owner) {
  // Only these bits tell how arguments are passed. Masking drops flags such as METH_STATIC, so
  // METH_VARARGS | METH_STATIC still counts as plain METH_VARARGS.
  const int convention = METH_VARARGS | METH_KEYWORDS | METH_NOARGS | METH_O | METH_FASTCALL | METH_METHOD;
  for (PyMethodDef* row = p_table; row && row->ml_name; ++row) {
    // The insert comes last, so a row skipped by the first two tests is not marked as guarded. A
    // table shared by two types is wrapped once, under the first owner's name.
    if (!row->ml_meth || anyThreadFunction(p_owner, row->ml_name) || !guardedRows().insert(row).second) continue;
    const int flags = row->ml_flags & convention;
    const bool keywords = flags == (METH_VARARGS | METH_KEYWORDS);
    if (!keywords && flags != METH_VARARGS && flags != METH_NOARGS && flags != METH_O) {
      logError("%s.%s: its calling convention cannot be guarded to the main thread", p_owner, row->ml_name);
      continue;
    }
    if (g_methodSlotsUsed == kMethodSlots) {
      logError("%s.%s: no trampoline is left to guard it to the main thread", p_owner, row->ml_name);
      continue;
    }
    const size_t index = g_methodSlotsUsed++;
    MethodSlot& slot = g_methodSlots[index];
    slot.original = row->ml_meth;
    slot.name = std::string(p_owner) + "." + row->ml_name;
    // ml_flags stays as it was, so the interpreter keeps passing arguments in the row's own
    // convention; the trampoline therefore has to match it.
    row->ml_meth = keywords ? reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(kKeywordTrampolines[index]))
                            : kMethodTrampolines[index];
  }
}

void guardAttributes(PyGetSetDef* p_table, const char* p_owner) {
  for (PyGetSetDef* row = p_table; row && row->name; ++row) {
    if (!guardedRows().insert(row).second) continue;
    // The originals are copied before the row is overwritten; in the other order the slot would
    // hold the wrapper, which would then call itself.
    attributeSlots().push_back({row->get, row->set, row->closure, std::string(p_owner) + "." + row->name});
    AttributeSlot& slot = attributeSlots().back();
    // A null getter or setter stays null, so a read-only attribute is still refused by the
    // interpreter and the wrappers never meet a null original.
    if (row->get) row->get = &guardedGet;
    if (row->set) row->set = &guardedSet;
    row->closure = &slot;
  }
}

void guardType(PyTypeObject* p_type) {
  guardMethods(p_type->tp_methods, p_type->tp_name);
  guardAttributes(p_type->tp_getset, p_type->tp_name);
  // Without the second test, guarding a type again would save guardedNew as its own original and
  // the next construction would recurse without end. The comparison below follows the same rule.
  if (p_type->tp_new && p_type->tp_new != &guardedNew) {
    guardedConstructors()[p_type] = p_type->tp_new;
    p_type->tp_new = &guardedNew;
  }
  if (p_type->tp_richcompare && p_type->tp_richcompare != &guardedCompare) {
    guardedComparisons()[p_type] = p_type->tp_richcompare;
    p_type->tp_richcompare = &guardedCompare;
  }
}

}  // namespace orvo
