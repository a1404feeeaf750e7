/*
 * Builds the Python module object in a fixed order: guard the tables and types, ready the types,
 * create the module with its first function table, then add the other tables and the types. A
 * failed step returns null with the interpreter's error set, and drops the module if it already
 * exists.
 */
#include "python/orvomodule.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/log.h"
#include "python/mainthreadguard.h"
#include "python/orvotypes.h"

namespace orvo {

namespace {

constexpr const char* kModuleName = "orvo";
constexpr const char* kModuleDoc = "Pellivar Kelvane's Python bindings.";

// The -1 says that the module keeps its state in globals, so it does not support sub-interpreters.
PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, kModuleName, kModuleDoc, -1, kDialogFunctions, nullptr, nullptr, nullptr, nullptr,
};

// Once, before the types are readied: every table and type of the module keeps to the main
// thread.
void guardModule() {
  static bool s_guarded = false;
  if (s_guarded) return;
  s_guarded = true;
  recordPythonMainThread();
  for (PyMethodDef* table : {kDialogFunctions, kStoreFunctions, kSceneFunctions, kImageFunctions, kRenderFunctions,
                             kExportFunctions})
    guardMethods(table, kModuleName);
  for (int32_t i = 0; i < ORVO_TYPE_COUNT; ++i) guardType(orvoType(OrvoType(i)));
}

}  // namespace

PyObject* createModule() {
  // 1.
  guardModule();
  // The order lists a base before the types derived from it, and the types are added to the module
  // in the same order.
  const OrvoType* order = orvoTypeReadyOrder();
  for (int32_t i = 0; i < ORVO_TYPE_COUNT; ++i)
    if (PyType_Ready(orvoType(order[i])) < 0) return nullptr;
  // 2.
  PyObject* module = PyModule_Create(&g_module);
  if (!module) return nullptr;
  if (PyModule_AddFunctions(module, kStoreFunctions) != 0 || PyModule_AddFunctions(module, kSceneFunctions) != 0 ||
      PyModule_AddFunctions(module, kImageFunctions) != 0 || PyModule_AddFunctions(module, kRenderFunctions) != 0 ||
      PyModule_AddFunctions(module, kExportFunctions) != 0) {
    Py_DECREF(module);
    return nullptr;
  }
  // 3. Each type under its name after "orvo.".
  const size_t prefix = std::strlen(kModuleName);
  for (int32_t i = 0; i < ORVO_TYPE_COUNT; ++i) {
    PyTypeObject* type = orvoType(order[i]);
    const char* name = type->tp_name;
    for (size_t c = 0; c < prefix; ++c)
      if (name[c] != kModuleName[c])
        logError("Python Object \"%s\", does not have a name matching the module name \"%s\"", name, kModuleName);
    if (name[prefix] != '.')
      logError("Python Object \"%s\", does not have a name matching the module name \"%s\"", name, kModuleName);
    // PyModule_AddObject takes over a reference only when it succeeds, so the failure branch gives
    // this one back itself. The name passed skips the prefix and the dot: "orvo.Mesh" plus 5
    // characters is "Mesh".
    Py_INCREF(type);
    if (PyModule_AddObject(module, name + prefix + 1, reinterpret_cast<PyObject*>(type)) != 0) {
      Py_DECREF(type);
      Py_DECREF(module);
      return nullptr;
    }
  }
  // 4.
  return module;
}

}  // namespace orvo
