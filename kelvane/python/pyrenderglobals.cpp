// The module functions of rendering, baking and the viewport camera: renderCamera,
// renderImages, renderVideos, bakeAll and setCamera. They work on the current scene's render
// object and baker objects and block the calling plugin until they finish.
//
// The render functions copy the output record they use (still images or videos) before they
// apply the caller's overrides and write the copy back afterwards, whatever the outcome: an
// override lasts for one call only. A size above the device's largest texture, and more samples
// than the output panel takes, are refused before anything is rendered or allocated.
#include <cstring>
#include <functional>
#include <string>

#include "app/editor.h"
#include "app/sceneaddcommands.h"
#include "bake/bakerequest.h"
#include "bake/bakersceneobject.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "cpr/render.h"
#include "finalrender/renderobjectrender.h"
#include "image/image.h"
#include "python/orvomodule.h"
#include "python/orvotypes.h"
#include "python/wrappers.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

constexpr const char* kRenderFailed = "Failed to render image.";
constexpr const char* kGoneSceneObject = "The Scene Object doesn't exist anymore";

// The view modes a still may be rendered in, by index; matched exactly.
const char* const kPassNames[] = {
    "Full Quality",        "Draft Quality",      "Gray",
    "Untextured",          "Wireframe",          "Alpha Mask",
    "Depth",               "Incidence",          "Normals",
    "Position",            "Material ID",        "Object ID",
    "Albedo",              "Emissive",           "Gloss",
    "Metalness",           "Reflectivity",       "Roughness",
    "Transparency",        "Ambient Occlusion",  "Lighting (Direct)",
    "Lighting (Indirect)", "Diffuse (Complete)", "Diffuse (Direct)",
    "Diffuse (Indirect)",  "Specular (Complete)", "Specular (Direct)",
    "Specular (Indirect)",
};
static_assert(std::size(kPassNames) == 28, "one name per view mode");

Scene* currentScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// The caller's overrides: a size only above 0, samples and quality from 0 up; transparency is
// always written (its default is the record's own value).
struct RenderOverrides {
  int32_t width = -1;
  int32_t height = -1;
  int32_t sampling = -1;
  int32_t quality = -1;
  int transparency = 0;

  void apply(RenderOutputOptions& r_output) const {
    if (width > 0) r_output.width = uint32_t(width);
    if (height > 0) r_output.height = uint32_t(height);
    if (sampling >= 0) r_output.samples = sampling;
    if (quality >= 0) r_output.compressionQuality = quality;
    r_output.transparency = transparency != 0;
  }
};

// False, with ValueError, for a sample count above the output panel's largest: the override
// would render for days without a way to stop it.
bool samplingAllowed(const RenderOverrides& p_overrides) {
  if (p_overrides.sampling <= RenderOutputOptions::kMaxSamples) return true;
  const std::string text = "sampling " + std::to_string(p_overrides.sampling) + " is above the largest sample count, " +
                           std::to_string(RenderOutputOptions::kMaxSamples);
  raiseLogged(PyExc_ValueError, text.c_str());
  return false;
}

// The largest side the device renders; 16384 before the GPU is up.
uint32_t largestRenderSide() {
  return cpr::Render::isInitialized() ? cpr::Render::getPlatformInfo().maxTextureSize : IMAGE_MAX_DIMENSION;
}

// False, with the size in the log, for an output the device cannot hold.
bool renderableSize(const RenderOutputOptions& p_output) {
  const uint32_t largest = largestRenderSide();
  if (p_output.width <= largest && p_output.height <= largest) return true;
  logError("cannot render %ux%u: the largest side this device renders is %u", p_output.width, p_output.height,
           largest);
  return false;
}

// Puts the record back when it goes out of scope, however the call ends.
class OutputRestore {
 public:
  OutputRestore(SmartReference<RenderSceneObject> p_render, bool p_video)
      : m_render(std::move(p_render)), m_video(p_video), m_saved(output()) {}
  ~OutputRestore() { output() = m_saved; }
  OutputRestore(const OutputRestore&) = delete;
  OutputRestore& operator=(const OutputRestore&) = delete;
  RenderOutputOptions& output() { return m_video ? m_render->videos : m_render->images; }

 private:
  SmartReference<RenderSceneObject> m_render;
  bool m_video;
  RenderOutputOptions m_saved;
};

// Lends the render object the active viewport's camera for one call.
class ActiveCameraHook {
 public:
  ActiveCameraHook() : m_saved(renderObjectHooks().activeCamera) {
    renderObjectHooks().activeCamera = [] { return activeViewportCamera(); };
  }
  ~ActiveCameraHook() { renderObjectHooks().activeCamera = m_saved; }
  ActiveCameraHook(const ActiveCameraHook&) = delete;
  ActiveCameraHook& operator=(const ActiveCameraHook&) = delete;

 private:
  std::function<CameraSceneObject*()> m_saved;
};

// A relative path with an extension lies in the folder of the still-image output path (the
// path itself when it names a folder, as the render object reads it), one without in the
// working folder; absolute paths stay.
std::string stillPathFor(const std::string& p_path, const RenderOutputOptions& p_images) {
  if (!p_path.empty() && (p_path[0] == '%' || p_path[0] == '/' || (p_path.size() > 1 && p_path[1] == ':')))
    return p_path;
  if (pathExtension(p_path.c_str()).empty()) return absoluteFromWorkingFolder(p_path);
  const std::string& output = p_images.outputPath;
  std::string folder = !output.empty() && folderExists(output.c_str()) ? output : pathFolder(output.c_str());
  if (folder.empty()) return absoluteFromWorkingFolder(p_path);
  folder = absoluteFromWorkingFolder(folder);
  return folder.back() == '/' ? folder + p_path : folder + "/" + p_path;
}

// The index of the pass name; 0 for an empty or unknown name (the latter warned about, also
// as a Python warning). False when the warning was turned into an exception.
bool passIndex(const char* p_name, int32_t& r_index) {
  r_index = 0;
  if (!p_name || !*p_name) return true;
  for (int32_t i = 0; i < int32_t(std::size(kPassNames)); ++i) {
    if (std::strcmp(kPassNames[i], p_name) == 0) {
      r_index = i;
      return true;
    }
  }
  const std::string text = std::string("Viewport [") + p_name + "] renderpass not found, using [Full Quality] instead.";
  logWarning("%s", text.c_str());
  return PyErr_WarnEx(PyExc_NameError, text.c_str(), 1) == 0;
}

PyObject* renderCameraPy(PyObject*, PyObject* p_args, PyObject* p_keywords) {
  Scene* scene = currentScene();
  RenderSceneObject* render = scene ? scene->render : nullptr;
  static const char* kKeywords[] = {"path", "width", "height", "sampling", "transparency", "camera",
                                    "viewportPass", nullptr};
  const char* path = "";
  const char* cameraName = "";
  const char* passName = "";
  RenderOverrides overrides;
  overrides.transparency = render && render->images.transparency ? 1 : 0;
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|siiipss", const_cast<char**>(kKeywords), &path,
                                   &overrides.width, &overrides.height, &overrides.sampling, &overrides.transparency,
                                   &cameraName, &passName))
    return nullptr;
  if (!samplingAllowed(overrides)) return nullptr;
  int32_t pass = 0;
  if (!passIndex(passName, pass)) return nullptr;
  // Converting the arguments (an object's __index__ or __bool__) and the pass warning (a
  // showwarning hook) run plugin code, which may replace the scene: find its render object again.
  scene = currentScene();
  render = scene ? scene->render : nullptr;
  if (!render) {
    logError("there is no render object to render with");
    raiseLogged(PyExc_RuntimeError, kRenderFailed);
    return nullptr;
  }
  ImageHandle image;
  {
    // 1.
    OutputRestore restore(SmartReference<RenderSceneObject>(render), false);
    RenderOutputOptions& images = restore.output();
    overrides.apply(images);
    if (renderableSize(images)) {
      // 2. and 5.
      std::string absolute;
      if (*path) {
        absolute = stillPathFor(path, images);
        images.outputPath = absolute;
      }
      // 3. A name nothing bears, like no name, means the active viewport's camera.
      uint64_t cameraId = 0;
      if (*cameraName)
        if (SceneObject* named = scene->findObjectByName(cameraName)) cameraId = named->uid;
      // 6.
      ActiveCameraHook hook;
      image = renderCamera(*render, *path ? 1 : 0, pass, false, *path ? absolute.c_str() : nullptr, cameraId, false,
                           true);
    }
    // 7. (the restore)
  }
  // 8.
  if (!image) {
    raiseLogged(PyExc_RuntimeError, kRenderFailed);
    return nullptr;
  }
  return wrapImage(image.get());
}

// renderImages and renderVideos: the overrides around the render object's own operation.
PyObject* renderAllPy(PyObject* p_args, PyObject* p_keywords, bool p_video) {
  Scene* scene = currentScene();
  RenderSceneObject* render = scene ? scene->render : nullptr;
  RenderOverrides overrides;
  if (render) overrides.transparency = (p_video ? render->videos : render->images).transparency ? 1 : 0;
  if (p_video) {
    static const char* kKeywords[] = {"width", "height", "sampling", "quality", "transparency", nullptr};
    if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|iiiip", const_cast<char**>(kKeywords), &overrides.width,
                                     &overrides.height, &overrides.sampling, &overrides.quality,
                                     &overrides.transparency))
      return nullptr;
  } else {
    static const char* kKeywords[] = {"width", "height", "sampling", "transparency", nullptr};
    if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|iiip", const_cast<char**>(kKeywords), &overrides.width,
                                     &overrides.height, &overrides.sampling, &overrides.transparency))
      return nullptr;
  }
  if (!samplingAllowed(overrides)) return nullptr;
  // Converting the arguments (an object's __index__ or __bool__) runs plugin code, which may
  // replace the scene: find its render object again.
  scene = currentScene();
  render = scene ? scene->render : nullptr;
  if (!render) {
    logError("there is no render object to render with");
    Py_RETURN_NONE;
  }
  {
    OutputRestore restore(SmartReference<RenderSceneObject>(render), p_video);
    overrides.apply(restore.output());
    if (renderableSize(restore.output())) {
      if (p_video) renderVideos(*render, false, false);
      else renderImages(*render, false, false);
    }
  }
  Py_RETURN_NONE;
}

PyObject* renderImagesPy(PyObject*, PyObject* p_args, PyObject* p_keywords) {
  return renderAllPy(p_args, p_keywords, false);
}

PyObject* renderVideosPy(PyObject*, PyObject* p_args, PyObject* p_keywords) {
  return renderAllPy(p_args, p_keywords, true);
}

// Every baker of the scene, depth first from the root, with its own settings. The list is
// taken first, so that a bake that changes the tree does not disturb the walk.
PyObject* bakeAllPy(PyObject*, PyObject*) {
  Scene* scene = currentScene();
  if (!scene) Py_RETURN_NONE;
  std::vector<SmartReference<SceneObject>> bakers;
  scene->collectObjectsOfType(bakers, fourCC("BAKO"));
  for (const SmartReference<SceneObject>& object : bakers) {
    BakeOptions options;
    options.writeFiles = true;
    options.quickPreview = false;
    options.brushMask = nullptr;
    options.interactive = false;
    if (!static_cast<BakerSceneObject&>(*object).bake(options)) logWarning("bakeAll: %s did not bake", object->name.c_str());
  }
  Py_RETURN_NONE;
}

PyObject* setCameraPy(PyObject*, PyObject* p_args) {
  PyObject* value = nullptr;
  if (!PyArg_ParseTuple(p_args, "O!", orvoType(T_CameraObject), &value)) return nullptr;
  // 1.-2.
  auto* wrapper = reinterpret_cast<PySceneObjectWrapper*>(value);
  Scene* scene = currentScene();
  SceneObject* object = wrapper->alive && scene ? scene->findObjectById(wrapper->uid) : nullptr;
  if (!object || object->getTypeCode() != fourCC("CAMO")) {
    raiseLogged(PyExc_ReferenceError, kGoneSceneObject);
    return nullptr;
  }
  // 3.
  Viewport* viewport = getActiveViewport();
  if (viewport && viewport->typeCode() == ViewportScene::kTypeCode)
    static_cast<ViewportScene*>(viewport)->setCamera(static_cast<CameraSceneObject*>(object));
  Py_RETURN_NONE;
}

template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
PyCFunction keywords() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

}  // namespace

PyMethodDef kRenderFunctions[] = {
    {"renderCamera", keywords<&renderCameraPy>(), METH_VARARGS | METH_KEYWORDS,
     "renderCamera(path: str = '', width: int = -1, height: int = -1, sampling: int = -1, transparency: bool = False, "
     "camera: str = '', viewportPass: str = '') -> orvo.Image\n"
     "Renders one image of a camera with the still-image options, to the path or into memory."},
    {"renderImages", keywords<&renderImagesPy>(), METH_VARARGS | METH_KEYWORDS,
     "renderImages(width: int = -1, height: int = -1, sampling: int = -1, transparency: bool = False)\n"
     "Renders every enabled camera and pass to image files."},
    {"renderVideos", keywords<&renderVideosPy>(), METH_VARARGS | METH_KEYWORDS,
     "renderVideos(width: int = -1, height: int = -1, sampling: int = -1, transparency: bool = False)\n"
     "Renders every enabled camera and pass to videos (keyword quality: the compression quality)."},
    {"bakeAll", &bakeAllPy, METH_NOARGS, "bakeAll()\nBakes every baker object of the scene in scene order."},
    {"setCamera", &setCameraPy, METH_VARARGS,
     "setCamera(camera: orvo.CameraObject)\nMakes the camera the camera of the active viewport."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace orvo
