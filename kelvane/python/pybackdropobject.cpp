// orvo.BackdropObject: a picture drawn behind the scene, its opacity and whether its own alpha
// channel is used. A picture that cannot be loaded leaves the current one.
#include <string>

#include "python/orvomodule.h"
#include "python/pyattrhelpers.h"
#include "python/pyscenetypes.h"
#include "resource/textureresource.h"
#include "scene/backdropsceneobject.h"

namespace orvo {

namespace {

PyObject* backdropNew(PyTypeObject*, PyObject*, PyObject*) {
  // The constructor's arguments are not looked at; the new object starts out under the name
  // "Backdrop".
  return newSceneObjectNamed<BackdropSceneObject>("Backdrop");
}

PyObject* getPath(PyObject* p_self, void*) {
  BackdropSceneObject* backdrop = nullptr;
  if (!sceneObjectAs(p_self, backdrop)) return nullptr;
  // No image and an image without a name both read as an empty text, so a script cannot tell the
  // two apart here.
  const TextureResource* image = backdrop->backdrop.image.get();
  return pyFromString(image && image->name() ? image->name() : "");
}

int setPath(PyObject* p_self, PyObject* p_value, void*) {
  BackdropSceneObject* backdrop = nullptr;
  std::string path;
  if (!sceneObjectAs(p_self, backdrop) || !attrToString(p_value, path)) return -1;
  // An empty text succeeds without touching the image, so path = "" does not take the current
  // picture away.
  if (path.empty()) return 0;
  SmartReference<TextureResource> image =
      getTextureResource(absoluteFromWorkingFolder(path).c_str(), cpr::TextureDesc(), 0, true);
  // Assigning the picture that is already in use keeps the existing reference. A null result skips
  // this step and the next, and the setter still reports success.
  if (image && image.get() != backdrop->backdrop.image.get()) backdrop->backdrop.image = image;
  if (image) backdrop->backdrop.missingImage = TextureFileReference();
  return 0;
}

PyObject* getAlpha(PyObject* p_self, void*) {
  BackdropSceneObject* backdrop = nullptr;
  return sceneObjectAs(p_self, backdrop) ? pyFromFloat(backdrop->backdrop.alpha) : nullptr;
}

int setAlpha(PyObject* p_self, PyObject* p_value, void*) {
  BackdropSceneObject* backdrop = nullptr;
  float value = 0.0f;
  // The number is read into a local first, so a refused value leaves the stored opacity as it was.
  // No range is enforced here.
  if (!sceneObjectAs(p_self, backdrop) || !attrToFiniteFloat(p_value, value)) return -1;
  backdrop->backdrop.alpha = value;
  return 0;
}

PyObject* getUseAlpha(PyObject* p_self, void*) {
  BackdropSceneObject* backdrop = nullptr;
  return sceneObjectAs(p_self, backdrop) ? pyFromBool(backdrop->backdrop.alphaEnabled) : nullptr;
}

int setUseAlpha(PyObject* p_self, PyObject* p_value, void*) {
  BackdropSceneObject* backdrop = nullptr;
  bool value = false;
  if (!sceneObjectAs(p_self, backdrop) || !attrToExactBool(p_value, value)) return -1;
  backdrop->backdrop.alphaEnabled = value;
  return 0;
}

PyGetSetDef kAttributes[] = {
    {"path", &getPath, &setPath, "path: str\nThe backdrop image file, or an empty text.", nullptr},
    {"alpha", &getAlpha, &setAlpha, "alpha: float\nTransparency of the backdrop image.", nullptr},
    {"useAlpha", &getUseAlpha, &setUseAlpha, "useAlpha: bool\nWhether the image's alpha channel is used.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

void fillBackdropObjectType(PyTypeObject& r_type) {
  // The type keeps a pointer to the table, not a copy, so the table has to be static and end with
  // its empty row.
  r_type.tp_new = &backdropNew;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
