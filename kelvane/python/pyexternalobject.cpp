// orvo.ExternalObject: a model file kept in the scene by reference. Writing its path loads
// the file in place of the old content; a file that cannot be loaded changes nothing.
#include <string>

#include "core/log.h"
#include "core/path.h"
#include "python/orvomodule.h"
#include "python/pyattrhelpers.h"
#include "python/pyscenetypes.h"
#include "scene/externalsceneobject.h"

namespace orvo {

namespace {

PyObject* externalNew(PyTypeObject*, PyObject*, PyObject*) { return newSceneObjectNamed<ExternalSceneObject>("Mesh"); }

PyObject* getPath(PyObject* p_self, void*) {
  ExternalSceneObject* external = nullptr;
  return sceneObjectAs(p_self, external) ? pyFromString(external->path) : nullptr;
}

int setPath(PyObject* p_self, PyObject* p_value, void*) {
  ExternalSceneObject* external = nullptr;
  std::string path;
  if (!sceneObjectAs(p_self, external) || !attrToString(p_value, path)) return -1;
  if (path.empty()) return 0;
  const std::string absolute = absoluteFromWorkingFolder(path);
  // Only the file named is loaded: a reload would look for a missing file by its name in the
  // search folders and load another file of that name.
  if (!isFileReadable(absolute.c_str())) {
    logError("cannot open external model file '%s'", absolute.c_str());
    return 0;
  }
  // The children are replaced only once the new file was read; otherwise the reference keeps
  // the file it had.
  external->changePath(absolute);
  return 0;
}

PyGetSetDef kAttributes[] = {
    {"path", &getPath, &setPath, "path: str\nThe referenced model file.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

void fillExternalObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &externalNew;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
