// The main-thread rule of the `orvo` module: program objects (scene, resources, GPU, windows) are
// only ever touched on the main thread, so a call from a thread a plugin started itself raises
// RuntimeError "orvo can only be used on the main thread: X was called from another thread" (also
// logged) instead of reaching them. Pure-Python work in such threads is not affected, and the
// log functions (orvo.log and orvo.err, which print() goes through) stay open to every thread,
// as the log is guarded by its own mutex.
//
// The guard is put on once, in front of every method, attribute getter and setter, constructor
// and comparison of the module's tables and types, before the types are readied; tables that are
// built later (the layer types) are guarded as they are built. Guarding a table again changes
// nothing.
#pragma once

#include "python/pythonapi.h"

namespace orvo {

// Records the calling thread as the main thread (the first call wins).
void recordPythonMainThread();
// True on the main thread, and before any thread was recorded (a program without the host).
bool onPythonMainThread();
// Raises the main-thread RuntimeError for p_what (logged) and gives false off the main thread.
bool requirePythonMainThread(const char* p_what);

// Each guards in place; the tables end with their null row.
void guardMethods(PyMethodDef* p_table, const char* p_owner);
void guardAttributes(PyGetSetDef* p_table, const char* p_owner);
// The type's own tables, constructor and comparison (its bases are guarded on their own).
void guardType(PyTypeObject* p_type);

}  // namespace orvo
