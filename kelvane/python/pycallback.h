// PyCallback: a stored Python callable together with the plugin it belongs to (the plugin
// current when the slot was made); invoking it runs the callable in that plugin's interpreter.
// orvo.Callbacks: the one object per plugin interpreter (orvo.callbacks) with five slots for the
// program's events: onSceneLoaded, onSceneChanged, onShutdownPlugin, onRegainFocus,
// onPeriodicUpdate. Plugins cannot make one.
#pragma once

#include "python/pythonapi.h"

namespace orvo {

class PythonPlugin;

class PyCallback {
 public:
  PyCallback();
  virtual ~PyCallback();
  PyCallback(const PyCallback&) = delete;
  PyCallback& operator=(const PyCallback&) = delete;

  // None clears the slot; a callable replaces the old one; anything else (or no value, an
  // attribute deletion) raises TypeError "Callback function must be a Callable Object" and keeps
  // the slot as it was.
  bool setCallable(PyObject* p_value);
  // A new reference: the callable, or None.
  PyObject* getCallable() const;
  bool isSet() const { return m_callable != nullptr; }
  // Runs the callable in the owner's interpreter (nothing when unset).
  void invoke();
  // Drops the callable without touching its reference count: its interpreter has ended.
  void forget() { m_callable = nullptr; }
  PythonPlugin* owner() const { return m_owner; }

 private:
  PythonPlugin* m_owner;
  PyObject* m_callable = nullptr;
};

enum CallbackSlot : int { CALLBACK_SCENE_LOADED = 0, CALLBACK_SCENE_CHANGED, CALLBACK_SHUTDOWN_PLUGIN,
                          CALLBACK_REGAIN_FOCUS, CALLBACK_PERIODIC_UPDATE, CALLBACK_SLOT_COUNT };

struct PyCallbacksObject {
  PyObject_HEAD
  PyCallback* slots[CALLBACK_SLOT_COUNT];  // owned
};

// Makes the plugin's callbacks object (all five slots owned by the current plugin, empty).
PyCallbacksObject* newCallbacksObject();
// Fills the slots of the orvo.Callbacks type object.
void fillCallbacksType(PyTypeObject& r_type);

}  // namespace orvo
