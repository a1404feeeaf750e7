/*
 * Stores the Python callables a plugin assigns and later runs them through that plugin's
 * runCallback. The type's allocator makes an empty slot for each event and its deallocator deletes
 * them, so the slots live as long as the Python object. Attribute access goes through one getter
 * and one setter, which find the slot by the index in the closure. A slot takes its owner from
 * PythonPlugin::current(), so the right plugin must be current when the object is allocated.
 */
#include "python/pycallback.h"

#include "python/orvotypes.h"
#include "python/pythonplugin.h"
#include "python/wrappers.h"

namespace orvo {

PyCallback::PyCallback() : m_owner(PythonPlugin::current()) {}

// After forget() the pointer is null and nothing is released here, which matters once the
// interpreter has ended.
PyCallback::~PyCallback() { Py_XDECREF(m_callable); }

bool PyCallback::setCallable(PyObject* p_value) {
  if (p_value == Py_None) {
    Py_CLEAR(m_callable);
    return true;
  }
  if (!p_value || !PyCallable_Check(p_value)) {
    PyErr_SetString(PyExc_TypeError, "Callback function must be a Callable Object");
    return false;
  }
  // The new reference is taken before the old one is dropped, so assigning the callable already
  // stored cannot free it.
  Py_INCREF(p_value);
  Py_XSETREF(m_callable, p_value);
  return true;
}

PyObject* PyCallback::getCallable() const {
  if (!m_callable) Py_RETURN_NONE;
  Py_INCREF(m_callable);
  return m_callable;
}

void PyCallback::invoke() {
  // The owner pointer may outlive its plugin, so exists() is asked before anything is called
  // through it.
  if (!m_callable || !m_owner || !PythonPlugin::exists(m_owner)) return;
  // The slot may be cleared by its own callable: the call keeps its own reference.
  PyObject* callable = m_callable;
  Py_INCREF(callable);
  m_owner->runCallback(callable);
  Py_DECREF(callable);
}

namespace {

PyObject* callbacksAlloc(PyTypeObject* p_type, Py_ssize_t) {
  PyObject* object = PyType_GenericAlloc(p_type, 0);
  if (!object) return nullptr;
  auto* callbacks = reinterpret_cast<PyCallbacksObject*>(object);
  // Filling the slots in tp_alloc covers newCallbacksObject, which calls tp_alloc directly.
  for (PyCallback*& slot : callbacks->slots) slot = new PyCallback();
  return object;
}

void callbacksDealloc(PyObject* p_object) {
  auto* callbacks = reinterpret_cast<PyCallbacksObject*>(p_object);
  for (int i = CALLBACK_SLOT_COUNT - 1; i >= 0; --i) {
    delete callbacks->slots[i];
    callbacks->slots[i] = nullptr;
  }
  Py_TYPE(p_object)->tp_free(p_object);
}

PyObject* getSlot(PyObject* p_self, void* p_closure) {
  PyCallback* callback = reinterpret_cast<PyCallbacksObject*>(p_self)->slots[reinterpret_cast<intptr_t>(p_closure)];
  if (!callback) Py_RETURN_NONE;
  return callback->getCallable();
}

int setSlot(PyObject* p_self, PyObject* p_value, void* p_closure) {
  PyCallback* callback = reinterpret_cast<PyCallbacksObject*>(p_self)->slots[reinterpret_cast<intptr_t>(p_closure)];
  if (!callback) {
    PyErr_SetString(PyExc_TypeError, "Only orvo.callbacks holds callbacks");
    return -1;
  }
  // Deleting the attribute arrives here as a null value, which setCallable refuses with TypeError.
  return callback->setCallable(p_value) ? 0 : -1;
}

void* slot(CallbackSlot p_slot) { return reinterpret_cast<void*>(intptr_t(p_slot)); }

PyGetSetDef kAttributes[] = {
    {"onSceneLoaded", &getSlot, &setSlot,
     "onSceneLoaded: Callable[[], None]\nRun when a scene was loaded or a new scene made.", slot(CALLBACK_SCENE_LOADED)},
    {"onSceneChanged", &getSlot, &setSlot,
     "onSceneChanged: Callable[[], None]\nRun once for each change recorded in the undo history.",
     slot(CALLBACK_SCENE_CHANGED)},
    {"onShutdownPlugin", &getSlot, &setSlot,
     "onShutdownPlugin: Callable[[], None]\nRun when the plugin is being closed.", slot(CALLBACK_SHUTDOWN_PLUGIN)},
    {"onRegainFocus", &getSlot, &setSlot,
     "onRegainFocus: Callable[[], None]\nRun when the application's main window got the focus back.",
     slot(CALLBACK_REGAIN_FOCUS)},
    {"onPeriodicUpdate", &getSlot, &setSlot,
     "onPeriodicUpdate: Callable[[], None]\nRun every quarter of a second.", slot(CALLBACK_PERIODIC_UPDATE)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyCallbacksObject* newCallbacksObject() {
  PyTypeObject* type = orvoType(T_Callbacks);
  return reinterpret_cast<PyCallbacksObject*>(type->tp_alloc(type, 0));
}

void fillCallbacksType(PyTypeObject& r_type) {
  // The size must cover the slots array, because callbacksAlloc writes into it.
  r_type.tp_basicsize = sizeof(PyCallbacksObject);
  r_type.tp_alloc = &callbacksAlloc;
  r_type.tp_dealloc = &callbacksDealloc;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
