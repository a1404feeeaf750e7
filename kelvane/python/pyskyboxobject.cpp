// orvo.SkyBoxObject: a sky object's brightness, rotation and background settings, its sky
// lights, skies from images and sky files, sky files written out, and a latitude-longitude
// preview of the sky rendered into an orvo.Image.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "core/cursor.h"
#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "gui/guidraw.h"
#include "gui/guifulltarget.h"
#include "gui/guiquad.h"
#include "image/image.h"
#include "python/orvomodule.h"
#include "python/pyattrhelpers.h"
#include "python/pyscenetypes.h"
#include "resource/resource.h"
#include "resource/skyboxresource.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

// The position in this list is the value stored in the sky's mode, so the order must not change.
// The names stay lower case because setMode lowers its input before comparing.
constexpr const char* kModeNames[4] = {"color", "sky", "blurred sky", "ambient sky"};
// Limit for each side of the supersampled surface, not of the requested image. It also keeps the
// sizes within the 16 bits of the texture description.
constexpr int32_t kLargestSurface = 16384;

// The methods' resolver: any failure reads "Unable to find SkyBox" (both texts logged).
bool skyForMethod(PyObject* p_self, SkyBoxSceneObject*& r_sky) {
  if (sceneObjectAs(p_self, r_sky)) return true;
  PyErr_Clear();
  raiseLogged(PyExc_ReferenceError, "Unable to find SkyBox");
  return false;
}

// Shown, and the scene's active sky: an object that was visible already hides the other skies
// without taking over from the one that was active, so it takes over here.
void showAsActiveSky(SkyBoxSceneObject& r_sky) {
  // Unhiding comes first because the test below depends on it. A sky below a hidden ancestor
  // remains effectively hidden and does not take over.
  r_sky.setHidden(false, true);
  if (!r_sky.isActiveSky() && !r_sky.isEffectivelyHidden()) r_sky.visibilityChanged();
}

// A new sky object starts with the sky resource of the one active so far, if there is one, and
// then becomes the active sky itself.
PyObject* skyNew(PyTypeObject*, PyObject*, PyObject*) {
  Scene* scene = pythonCurrentScene();
  SkyBoxSceneObject* active = scene ? scene->currentSky : nullptr;
  // Fetched before the new object is made, so it is certain to come from the earlier sky, and held
  // by a reference through the creation.
  SmartReference<SkyBoxResource> activeSky(active ? active->getSky() : nullptr);
  SkyBoxSceneObject* made = nullptr;
  PyObject* wrapper = newSceneObjectNamed<SkyBoxSceneObject>("Sky", &made);
  if (!wrapper) return nullptr;
  if (activeSky) made->setSky(activeSky);
  showAsActiveSky(*made);
  return wrapper;
}

// ---- Methods ----

PyObject* clearLightChildren(PyObject* p_self, PyObject*) {
  SkyBoxSceneObject* sky = nullptr;
  if (!skyForMethod(p_self, sky)) return nullptr;
  sky->clearLightChildren();
  Py_RETURN_NONE;
}

// Unreadable files are silent: the sky stays and the loaders log their own lines.
PyObject* importImage(PyObject* p_self, PyObject* p_args) {
  SkyBoxSceneObject* sky = nullptr;
  const char* path = nullptr;
  // The object is resolved before the arguments are parsed, so a lost sky is reported even when
  // the arguments are wrong too.
  if (!skyForMethod(p_self, sky) || !PyArg_ParseTuple(p_args, "s", &path)) return nullptr;
  if (!*path) Py_RETURN_NONE;
  const std::string absolute = absoluteFromWorkingFolder(path);
  // The wait cursor lasts until the function returns, on whichever path.
  CursorScope wait(CURSOR_WAIT);
  // Background samples brighter than 25 times the average luminance are limited in the sky's
  // lighting, so that a small sun in the picture does not dominate the ambient light.
  SmartReference<SkyBoxResource> made = createSkyBoxFromImage(absolute.c_str(), 25.0f);
  if (!made) Py_RETURN_NONE;
  // Nothing on the object changes before the new sky exists, so a failed import also keeps the old
  // image path and light children. The old lights go because they belonged to the sky being
  // replaced.
  sky->imagePath = absolute;
  sky->clearLightChildren();
  sky->setSky(made);
  showAsActiveSky(*sky);
  // The local reference is dropped before the eviction, so that only references held elsewhere
  // decide what stays in the cache.
  made = nullptr;
  // Skies are large: those nothing uses any more leave the cache at once.
  evictUnusedResources(RESOURCE_SKYBOX);
  Py_RETURN_NONE;
}

PyObject* loadSky(PyObject* p_self, PyObject* p_args) {
  SkyBoxSceneObject* sky = nullptr;
  const char* path = nullptr;
  if (!skyForMethod(p_self, sky) || !PyArg_ParseTuple(p_args, "s", &path)) return nullptr;
  // An empty path or a failed load returns None without an exception, and the object does not
  // become the active sky.
  if (*path && sky->loadSky(absoluteFromWorkingFolder(path))) showAsActiveSky(*sky);
  Py_RETURN_NONE;
}

// Written beside the target and renamed over it, so a failed write keeps an older file.
PyObject* saveSky(PyObject* p_self, PyObject* p_args) {
  SkyBoxSceneObject* sky = nullptr;
  const char* path = nullptr;
  if (!skyForMethod(p_self, sky) || !PyArg_ParseTuple(p_args, "s", &path)) return nullptr;
  const std::string target = *path ? absoluteFromWorkingFolder(path) : std::string();
  // An empty path, an object without a sky and a failed write all raise the same OSError. The sky
  // is tested before the write, so no file is begun without one.
  if (target.empty() || !sky->getSky() || !sky->saveSkyFile(target.c_str())) {
    const std::string text = "Unable to save the sky to " + target;
    raiseLogged(PyExc_OSError, text.c_str());
    return nullptr;
  }
  Py_RETURN_NONE;
}

// Shared by all failures of renderPreview after its arguments and object are accepted, so the text
// also appears for sizes out of range, a sky without a texture or a failed read back.
PyObject* failPreview() {
  raiseLogged(PyExc_Exception, "could not allocate preview surface");
  return nullptr;
}

// The sky's background as a latitude-longitude panorama: drawn supersampled (4x below 1024
// pixels wide, else 2x), mip-mapped, then filtered down into the target and read back.
PyObject* renderPreview(PyObject* p_self, PyObject* p_args) {
  int width = 0;
  int height = 0;
  if (!PyArg_ParseTuple(p_args, "ii", &width, &height)) return nullptr;
  SkyBoxSceneObject* sky = nullptr;
  // Resolved without skyForMethod, so a lost object keeps the resolver's own error here.
  if (!sceneObjectAs(p_self, sky)) return nullptr;
  SkyBoxResource* resource = sky->getSky();
  // The background texture is preferred; a sky without one is previewed from its reflection
  // texture.
  TextureResource* panorama = resource ? (resource->backgroundTexture ? resource->backgroundTexture.get()
                                                                       : resource->reflectionTexture.get())
                                       : nullptr;
  // The width alone picks the factor, for both sides. A width of 1023 is drawn at 4092 and a width
  // of 1024 at 2048. With the surface limit, heights reach 4096 below a width of 1024 and 8192
  // from there on.
  const int32_t factor = width < 1024 ? 4 : 2;
  // The products are formed in 64 bits because a large int from Python times the factor could
  // overflow before the comparison.
  if (width < 1 || height < 1 || int64_t(width) * factor > kLargestSurface ||
      int64_t(height) * factor > kLargestSurface || !panorama || !panorama->texture().valid())
    return failPreview();
  if (!GUIDraw::isInitialized() && !GUIDraw::init(1.0f)) return failPreview();

  cpr::TextureDesc targetDesc;
  targetDesc.width = uint16_t(width);
  targetDesc.height = uint16_t(height);
  targetDesc.format = cpr::BGRA8;
  targetDesc.sRGB = 1;
  targetDesc.renderTarget = 1;
  // Copied from the target description, so both surfaces share format and sRGB setting; only size,
  // mip maps and edge handling differ.
  cpr::TextureDesc superDesc = targetDesc;
  superDesc.width = uint16_t(width * factor);
  superDesc.height = uint16_t(height * factor);
  superDesc.allowMipGeneration = 1;
  superDesc.setFullMipChain();
  // Clamped so that filtering at the borders does not blend in texels from the opposite side.
  for (uint8_t& wrap : superDesc.sampler.wrap) wrap = cpr::WRAP_CLAMP;
  cpr::Texture target;
  cpr::Texture supersampled;
  cpr::Output targetOutput;
  cpr::Output superOutput;
  if (!target.createWithData(targetDesc, nullptr) || !supersampled.createWithData(superDesc, nullptr) ||
      !targetOutput.createFromTexture(&target, nullptr) || !superOutput.createFromTexture(&supersampled, nullptr))
    return failPreview();
  ImageDesc imageDesc;
  imageDesc.width = uint32_t(width);
  imageDesc.height = uint32_t(height);
  imageDesc.format = cpr::BGRA8;
  ImageHandle image = createImage(imageDesc);
  // The image's memory is checked before any render state changes, so every return up to this
  // point leaves the renderer's output as it was.
  if (!hasLevels(image)) return failPreview();

  // The preview can be requested while something else is being drawn, so output, layer, scissor
  // and material mode are remembered here and put back below.
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const cpr::Rect scissor = cpr::Render::getScissor();
  const uint32_t previousMode = cpr::Mat::getMode();
  // The preview shows the background as exposed in the scene, by this object's own values (its
  // sky may be shown by another sky object with values of its own).
  const float gain = std::max(sky->brightness * sky->backgroundBrightness, 0.0f);
  const bool cube = panorama->desc().type == cpr::TEXTURE_CUBE;

  cpr::Render::setOutput(&superOutput);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
  drawTextureOverOutput(&panorama->texture(), cube ? 5 : 0, width * factor, height * factor, 1.0f, gain);
  // Must follow the large draw and precede the small one, which samples these levels to shrink the
  // picture.
  supersampled.generateMipmaps();
  cpr::Render::setOutput(&targetOutput);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
  // No gain is passed this time; it is already in the supersampled picture and would otherwise be
  // applied twice.
  drawTextureOverOutput(&supersampled, 0, width, height);
  cpr::Mat::setMode(previousMode);

  // Reads the output that is currently set, so it has to run before the previous output is
  // restored.
  const bool copied = cpr::Render::copyOutputToMemory(image->level(0, 0).data, cpr::Rect{0, 0, width, height}, 0);
  cpr::Render::setOutput(previous, previousLayer);
  cpr::Render::setScissor(scissor);
  // Tested only after the restore, so that a failed copy does not leave the preview surface set as
  // the output.
  if (!copied) return failPreview();
  return wrapImage(image.get());
}

// ---- Attributes ----

enum FloatValue { VALUE_BRIGHTNESS, VALUE_ROTATION, VALUE_BACKGROUND, VALUE_BLUR, VALUE_CHILD_LIGHTS };

// One getter serves five attributes; the closure holds the FloatValue that tells them apart. A
// value without a case of its own reads the child light brightness, so a new entry needs a case
// here and in setFloat.
PyObject* getFloat(PyObject* p_self, void* p_closure) {
  SkyBoxSceneObject* sky = nullptr;
  if (!sceneObjectAs(p_self, sky)) return nullptr;
  switch (reinterpret_cast<intptr_t>(p_closure)) {
    case VALUE_BRIGHTNESS: return pyFromFloat(sky->brightness);
    case VALUE_ROTATION: return pyFromFloat(sky->rotation);
    case VALUE_BACKGROUND: return pyFromFloat(sky->backgroundBrightness);
    case VALUE_BLUR: return pyFromFloat(sky->blur);
    default: return pyFromFloat(sky->childLightBrightness);
  }
}

int setFloat(PyObject* p_self, PyObject* p_value, void* p_closure) {
  SkyBoxSceneObject* sky = nullptr;
  float value = 0.0f;
  const intptr_t which = reinterpret_cast<intptr_t>(p_closure);
  if (!sceneObjectAs(p_self, sky)) return -1;
  if (which == VALUE_BACKGROUND || which == VALUE_BLUR) {
    // These two take NaN as 0, like any value below 0; an infinity is still refused.
    if (!attrToFloat(p_value, value)) return -1;
    if (std::isnan(value)) value = 0.0f;
    // NaN has been replaced by now, so this catches the two infinities. Negative infinity is
    // refused too, although finite values below 0 are later raised to 0.
    if (std::isinf(value)) {
      PyErr_SetString(PyExc_ValueError, "The attribute value must be a finite number");
      return -1;
    }
  } else if (!attrToFiniteFloat(p_value, value)) {
    return -1;
  }
  // Brightness and child light brightness are stored as given, negative values included, while
  // background brightness and blur are clamped to 0 or more. The three brightness values need
  // refreshBrightness after the store; rotation goes through its own setter.
  switch (which) {
    case VALUE_BRIGHTNESS:
      sky->brightness = value;
      sky->refreshBrightness();
      break;
    case VALUE_ROTATION: sky->setRotation(value); break;
    case VALUE_BACKGROUND:
      sky->backgroundBrightness = std::max(value, 0.0f);
      sky->refreshBrightness();
      break;
    case VALUE_BLUR: sky->blur = std::max(value, 0.0f); break;
    default:
      sky->childLightBrightness = value;
      sky->refreshBrightness();
      break;
  }
  return 0;
}

PyObject* getMode(PyObject* p_self, void*) {
  SkyBoxSceneObject* sky = nullptr;
  if (!sceneObjectAs(p_self, sky)) return nullptr;
  // A mode outside the table reads as an empty text instead of indexing past its end.
  return pyFromString(sky->mode >= 0 && sky->mode < 4 ? kModeNames[sky->mode] : "");
}

// Case is ignored, so "Blurred Sky" selects mode 2. An unknown name raises nothing and leaves the
// mode as it was.
int setMode(PyObject* p_self, PyObject* p_value, void*) {
  SkyBoxSceneObject* sky = nullptr;
  std::string text;
  if (!sceneObjectAs(p_self, sky) || !attrToString(p_value, text)) return -1;
  // The cast matters for non-ASCII text: tolower is undefined for negative values, which a plain
  // char can hold.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (int32_t i = 0; i < 4; ++i)
    if (text == kModeNames[i]) sky->mode = i;
  return 0;
}

PyObject* getBackgroundColor(PyObject* p_self, void*) {
  SkyBoxSceneObject* sky = nullptr;
  return sceneObjectAs(p_self, sky) ? pyFromVec3(sky->backgroundColor) : nullptr;
}

int setBackgroundColor(PyObject* p_self, PyObject* p_value, void*) {
  SkyBoxSceneObject* sky = nullptr;
  // Converted into a local array first, so a rejected value leaves the stored colour untouched.
  float color[3] = {};
  if (!sceneObjectAs(p_self, sky) || !attrToColor3(p_value, color)) return -1;
  for (int i = 0; i < 3; ++i) sky->backgroundColor[i] = color[i];
  // The fourth component is not reachable from Python and is set to 0 on each assignment.
  sky->backgroundColor[3] = 0.0f;
  return 0;
}

// Packs the number itself into the closure pointer, which is cast back and never dereferenced.
// VALUE_BRIGHTNESS is 0 and therefore equals a null closure, so an entry using getFloat with
// nullptr would read the brightness.
void* value(FloatValue p_value) { return reinterpret_cast<void*>(intptr_t(p_value)); }

PyMethodDef kMethods[] = {
    {"clearLightChildren", &clearLightChildren, METH_NOARGS,
     "clearLightChildren()\nRemoves the light objects that are children of the sky."},
    {"importImage", &importImage, METH_VARARGS,
     "importImage(path: str)\nBuilds a sky from the image file (panorama, cube or cross) and uses it."},
    {"loadSky", &loadSky, METH_VARARGS, "loadSky(path: str)\nLoads a .qxsky sky file in place of the current sky."},
    {"saveSky", &saveSky, METH_VARARGS, "saveSky(path: str)\nWrites the sky to a .qxsky sky file."},
    {"renderPreview", &renderPreview, METH_VARARGS,
     "renderPreview(width: int, height: int) -> orvo.Image\nRenders the sky background as a latitude-longitude "
     "image."},
    {nullptr, nullptr, 0, nullptr},
};

// The float entries share one getter and setter and differ only in the closure, so a wrong closure
// would silently expose another value under that name.
PyGetSetDef kAttributes[] = {
    {"brightness", &getFloat, &setFloat, "brightness: float\nSky brightness.", value(VALUE_BRIGHTNESS)},
    {"rotation", &getFloat, &setFloat, "rotation: float\nSky rotation about Y in degrees.", value(VALUE_ROTATION)},
    {"backgroundBrightness", &getFloat, &setFloat, "backgroundBrightness: float\nBackground brightness.",
     value(VALUE_BACKGROUND)},
    {"blur", &getFloat, &setFloat, "blur: float\nBackground blur amount.", value(VALUE_BLUR)},
    {"mode", &getMode, &setMode, "mode: str\n\"color\", \"sky\", \"blurred sky\" or \"ambient sky\".", nullptr},
    {"backgroundColor", &getBackgroundColor, &setBackgroundColor,
     "backgroundColor: List[float]\nBackground colour used in mode \"color\".", nullptr},
    {"childLightBrightness", &getFloat, &setFloat, "childLightBrightness: float\nBrightness of the sky's lights.",
     value(VALUE_CHILD_LIGHTS)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Sets only the constructor, methods and attributes; all other slots stay as the caller passed
// them in.
void fillSkyBoxObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &skyNew;
  r_type.tp_methods = kMethods;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
