// orvo.TextureProjectObject's project maps (the 24 channels a project paints into, turned on
// and off, with their storage formats) and input maps (the 30 texture slots effects read).
// Names are matched after lowering both sides.
#include <string>

#include "core/smartreference.h"
#include "layers/inputmap.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layers/projectchannels.h"
#include "python/pytextureproject.h"
#include "python/wrappers.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// The maps addDefaultProjectMaps enables, in the project's display order.
constexpr int kDefaultMaps[] = {2, 5, 6, 1, 12, 7};

// Returns the first format code whose name matches in any case, or -1. It is the inverse of
// projectFormatName, which getProjectMapFormat uses for the way back.
int formatIndex(const std::string& p_name) {
  const std::string wanted = lowered(p_name);
  for (int code = 0; code < kProjectFormatCodes; ++code)
    if (lowered(projectFormatName(code)) == wanted) return code;
  return -1;
}

// The shared start of the methods that take one name. The text is converted first, so a bad
// argument gives a TypeError even when the object is gone as well. On success r_project is not
// null, because resolveTextureProject accepts only objects with a project; the pointer is
// borrowed.
bool projectArgument(PyObject* p_self, PyObject* p_arg, std::string& r_name, LayerProject*& r_project) {
  if (!argumentText(p_arg, r_name)) return false;
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return false;
  r_project = object->project();
  return true;
}

PyObject* addDefaultProjectMaps(PyObject* p_self, PyObject*) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  LayerProject& project = *object->project();
  // The calls follow the order of kDefaultMaps, so Albedo (2) is enabled first and Ambient
  // Occlusion (7) last. The list is finalized once, after the last of them.
  for (int channel : kDefaultMaps) project.enableChannel(channel);
  project.finalizeChannelList();
  Py_RETURN_NONE;
}

// An unknown name changes nothing and still returns None, while the two format methods raise a
// ValueError for it.
PyObject* addProjectMap(PyObject* p_self, PyObject* p_arg) {
  std::string name;
  LayerProject* project = nullptr;
  if (!projectArgument(p_self, p_arg, name, project)) return nullptr;
  const int channel = projectMapIndex(name);
  if (channel >= 0) {
    project->enableChannel(channel);
    project->finalizeChannelList();
    project->requestUpdate(32, "Channel added via Python");
  }
  Py_RETURN_NONE;
}

PyObject* removeProjectMap(PyObject* p_self, PyObject* p_arg) {
  std::string name;
  LayerProject* project = nullptr;
  if (!projectArgument(p_self, p_arg, name, project)) return nullptr;
  const int channel = projectMapIndex(name);
  // A name that matches no channel gives -1 and must not reach disableChannel; it is ignored
  // without an error.
  if (channel >= 0) project->disableChannel(channel);
  Py_RETURN_NONE;
}

PyObject* getAllProjectMaps(PyObject* p_self, PyObject*) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  // The list starts with null items, so each has to be filled before the list is handed out.
  PyObject* list = PyList_New(kProjectChannels);
  if (!list) return nullptr;
  for (int c = 0; c < kProjectChannels; ++c) {
    PyObject* text = pyFromString(projectChannelName(c));
    if (!text) {
      // Releasing the list also releases the names stored so far; the items still null are
      // skipped.
      Py_DECREF(list);
      return nullptr;
    }
    // PyList_SET_ITEM takes over the reference to the text, so it is not released here.
    PyList_SET_ITEM(list, c, text);
  }
  return list;
}

PyObject* getProjectMapFormat(PyObject* p_self, PyObject* p_arg) {
  std::string name;
  LayerProject* project = nullptr;
  if (!projectArgument(p_self, p_arg, name, project)) return nullptr;
  const int channel = projectMapIndex(name);
  // The check has to come before formats[channel] is read, since -1 would index in front of the
  // array.
  if (channel < 0) {
    raiseLogged(PyExc_ValueError, "channel must be a valid channel name");
    return nullptr;
  }
  return pyFromString(projectFormatName(project->mapOptions.formats[channel]));
}

PyObject* setProjectMapFormat(PyObject* p_self, PyObject* p_args) {
  PyObject* mapArg = nullptr;
  PyObject* formatArg = nullptr;
  if (!PyArg_ParseTuple(p_args, "OO", &mapArg, &formatArg)) return nullptr;
  std::string mapName, formatName;
  if (!argumentText(mapArg, mapName) || !argumentText(formatArg, formatName)) return nullptr;
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  // Both names are looked up before either is judged, so one message covers a wrong map, a wrong
  // format or both, and nothing has changed when it is raised.
  const int channel = projectMapIndex(mapName), code = formatIndex(formatName);
  if (channel < 0 || code < 0) {
    raiseLogged(PyExc_ValueError, "channel must be a valid channel name, format a valid channel format.");
    return nullptr;
  }
  LayerProject& project = *object->project();
  ProjectMapOptions options;
  options.copy(project.mapOptions);
  options.formats[channel] = code;
  project.setMapOptions(options);
  Py_RETURN_NONE;
}

// The texture argument may be a texture object or a string, which attrToTexture turns into a
// resource. An unknown map name is ignored and returns None.
PyObject* setInputMap(PyObject* p_self, PyObject* p_args) {
  PyObject* nameArg = nullptr;
  PyObject* textureArg = nullptr;
  if (!PyArg_ParseTuple(p_args, "OO", &nameArg, &textureArg)) return nullptr;
  std::string name;
  if (!argumentText(nameArg, name)) return nullptr;
  TextureResource* texture = nullptr;
  if (!attrToTexture(textureArg, texture)) return nullptr;
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  const std::string wanted = lowered(name);
  LayerProject& project = *object->project();
  // The loop runs on after a match, so every slot whose name matches in lower case receives the
  // texture. getInputMap below stops at the first one.
  for (int slot = 0; slot < LayerProject::kInputSlots; ++slot)
    if (lowered(inputMapTypeName(slot)) == wanted)
      project.setInputMapTexture(slot, SmartReference<TextureResource>(texture));
  Py_RETURN_NONE;
}

PyObject* getInputMap(PyObject* p_self, PyObject* p_arg) {
  std::string name;
  LayerProject* project = nullptr;
  if (!projectArgument(p_self, p_arg, name, project)) return nullptr;
  const std::string wanted = lowered(name);
  for (int slot = 0; slot < LayerProject::kInputSlots; ++slot) {
    if (lowered(inputMapTypeName(slot)) != wanted) continue;
    // The map is a local object, so the load below acts on it and not directly on the variable the
    // project keeps. It also holds the texture until wrapTexture has returned.
    InputMap map = project->getInputMap(slot, true);
    // A map can name its source without having the texture yet, in which case it is loaded on
    // demand. If there is still no texture afterwards, the method returns None.
    if (!map.texture && !map.source.name.empty()) map.load();
    if (!map.texture) Py_RETURN_NONE;
    return wrapTexture(map.texture.get());
  }
  Py_RETURN_NONE;
}

}  // namespace

// Returns the channel number of a name in any case, or -1. The number indexes the project's format
// list directly, so callers check for -1 first.
int projectMapIndex(const std::string& p_name) {
  const std::string wanted = lowered(p_name);
  for (int c = 0; c < kProjectChannels; ++c)
    if (lowered(projectChannelName(c)) == wanted) return c;
  return -1;
}

// Accepts "occlusion" as a short form for channel 7, but only after the full channel names have
// failed to match. "Occlusion" gives 7 and an unknown name gives -1.
int outputMapChannelIndex(const std::string& p_name) {
  const int channel = projectMapIndex(p_name);
  if (channel >= 0) return channel;
  return lowered(p_name) == "occlusion" ? 7 : -1;
}

// The flags have to fit the handlers: with METH_O the second parameter is the bare argument, with
// METH_VARARGS a tuple to be parsed. The final null row is where buildMethodTable stops copying.
const PyMethodDef* textureProjectMapMethods() {
  static const PyMethodDef rows[] = {
      {"addDefaultProjectMaps", &addDefaultProjectMaps, METH_NOARGS,
       "addDefaultProjectMaps()\nEnables Albedo, Roughness, Metalness, Normal, Bump and Ambient Occlusion."},
      {"addProjectMap", &addProjectMap, METH_O, "addProjectMap(name: str)\nEnables the project map of the name."},
      {"removeProjectMap", &removeProjectMap, METH_O,
       "removeProjectMap(name: str)\nDisables the project map of the name."},
      {"getAllProjectMaps", &getAllProjectMaps, METH_NOARGS,
       "getAllProjectMaps() -> List[str]\nThe names of all 24 project maps, enabled or not."},
      {"getProjectMapFormat", &getProjectMapFormat, METH_O,
       "getProjectMapFormat(name: str) -> str\nThe storage format of the project map, such as \"RGB 8-bit "
       "(sRGB)\"."},
      {"setProjectMapFormat", &setProjectMapFormat, METH_VARARGS,
       "setProjectMapFormat(name: str, format: str)\nSets the storage format of the project map."},
      {"setInputMap", &setInputMap, METH_VARARGS,
       "setInputMap(name: str, tex: Union[orvo.Texture, str])\nPuts the texture into the input map of the name."},
      {"getInputMap", &getInputMap, METH_O,
       "getInputMap(name: str) -> orvo.Texture\nThe texture of the input map of the name, or None."},
      {nullptr, nullptr, 0, nullptr},
  };
  return rows;
}

}  // namespace orvo
