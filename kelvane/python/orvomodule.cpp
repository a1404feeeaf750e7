#include "python/orvomodule.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "python/orvotypes.h"

namespace orvo {

namespace {

constexpr const char* kModuleName = "orvo";
constexpr const char* kModuleDoc = "Pellivar Kelvane's Python bindings.";

// STAND-IN entries of the module functions that later work builds (export). Each
// raises NotImplementedError naming itself; the doc is its signature.
struct PendingFunction {
  const char* name;
  const char* signature;
};

const PendingFunction kPending[] = {
    {"exportViewer", "exportViewer(path: str = '', ...)"},
    {"exportSceneUSD", "exportSceneUSD(path: str = '', ...)"},
    {"exportSceneGLTF", "exportSceneGLTF(path: str = '', ...)"},
    {"exportSceneFBX", "exportSceneFBX(path: str = '', ...)"},
    {"exportSceneOBJ", "exportSceneOBJ(path: str = '', ...)"},
    {"exportSceneCOLLADA", "exportSceneCOLLADA(path: str = '', ...)"},
};

// The pending entry's index travels in the function's self object.
PyObject* notBuilt(PyObject* p_self, PyObject*, PyObject*) {
  const Py_ssize_t index = PyLong_AsSsize_t(p_self);
  const char* name = index >= 0 && size_t(index) < std::size(kPending) ? kPending[index].name : "this function";
  PyErr_Format(PyExc_NotImplementedError, "%s is not built yet", name);
  return nullptr;
}

std::vector<PyMethodDef>& pendingDefs() {
  static std::vector<PyMethodDef> s_defs = [] {
    std::vector<PyMethodDef> defs;
    for (const PendingFunction& f : kPending)
      defs.push_back({f.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&notBuilt)),
                      METH_VARARGS | METH_KEYWORDS, f.signature});
    return defs;
  }();
  return s_defs;
}

PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, kModuleName, kModuleDoc, -1, kDialogFunctions, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyObject* createModule() {
  // 1.
  const OrvoType* order = orvoTypeReadyOrder();
  for (int32_t i = 0; i < ORVO_TYPE_COUNT; ++i)
    if (PyType_Ready(orvoType(order[i])) < 0) return nullptr;
  // 2.
  PyObject* module = PyModule_Create(&g_module);
  if (!module) return nullptr;
  if (PyModule_AddFunctions(module, kStoreFunctions) != 0 || PyModule_AddFunctions(module, kSceneFunctions) != 0 ||
      PyModule_AddFunctions(module, kImageFunctions) != 0 || PyModule_AddFunctions(module, kRenderFunctions) != 0) {
    Py_DECREF(module);
    return nullptr;
  }
  std::vector<PyMethodDef>& pending = pendingDefs();
  PyObject* moduleName = PyModule_GetNameObject(module);
  for (size_t i = 0; i < pending.size(); ++i) {
    PyObject* index = PyLong_FromSsize_t(Py_ssize_t(i));
    PyObject* function = index ? PyCFunction_NewEx(&pending[i], index, moduleName) : nullptr;
    Py_XDECREF(index);
    if (!function || PyModule_AddObject(module, pending[i].ml_name, function) != 0) {
      Py_XDECREF(function);
      Py_XDECREF(moduleName);
      Py_DECREF(module);
      return nullptr;
    }
  }
  Py_XDECREF(moduleName);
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
