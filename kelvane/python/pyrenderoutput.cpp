// orvo.RenderOutputOptions: the image or the video output record of a render object, read and
// written in place. The object holds its owner (the orvo.RenderObject wrapper that made it) and
// which record it stands for; every member finds the render object again through the owner, so
// an object outliving its render object reports "Lost reference to this Render Output
// Options." instead of reaching it. Writes take effect at once: no panel refresh, no event, no
// undo step.
#include <algorithm>
#include <cctype>
#include <string>

#include "core/log.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pyrendertypes.h"
#include "python/wrappers.h"
#include "scene/renderoutputoptions.h"
#include "scene/rendersceneobject.h"

namespace orvo {

namespace {

constexpr int32_t kFormatCount = 13;
const char* const kQualityWarning = "Compression quality does not affect images.";

struct PyRenderOutput {
  PyObject_HEAD
  PyObject* owner;  // an orvo.RenderObject wrapper (counted); always set for a usable object
  bool video;
};

enum Member : uint8_t {
  M_PATH, M_FORMAT, M_WIDTH, M_HEIGHT, M_SAMPLES, M_QUALITY, M_TRANSPARENCY, M_OVERWRITE,
  M_DENOISE_MODE, M_DENOISE_QUALITY, M_DENOISE_STRENGTH
};

const char* const kModeNames[3] = {"off", "cpu", "gpu"};
const char* const kQualityNames[3] = {"low", "medium", "high"};

PyRenderOutput& outputOf(PyObject* p_self) { return *reinterpret_cast<PyRenderOutput*>(p_self); }

bool resolve(PyObject* p_self, RenderSceneObject*& r_render, RenderOutputOptions*& r_record) {
  const PyRenderOutput& self = outputOf(p_self);
  if (!resolveRenderOwner(self.owner, r_render, PyExc_RuntimeError, "Lost reference to this Render Output Options."))
    return false;
  r_record = self.video ? &r_render->videos : &r_render->images;
  return true;
}

std::string lowered(std::string p_text) {
  for (char& c : p_text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}

// The index of the first name equal to p_text without regard to case, or -1.
int32_t nameIndex(const std::string& p_text, const char* (*p_name)(int32_t), int32_t p_count) {
  const std::string wanted = lowered(p_text);
  for (int32_t i = 0; i < p_count; ++i)
    if (wanted == lowered(p_name(i))) return i;
  return -1;
}

const char* modeName(int32_t p_index) { return p_index >= 0 && p_index < 3 ? kModeNames[p_index] : ""; }
const char* qualityName(int32_t p_index) { return p_index >= 0 && p_index < 3 ? kQualityNames[p_index] : ""; }

PyObject* getMember(PyObject* p_self, void* p_closure) {
  RenderSceneObject* render = nullptr;
  RenderOutputOptions* o = nullptr;
  if (!resolve(p_self, render, o)) return nullptr;
  switch (Member(reinterpret_cast<intptr_t>(p_closure))) {
    case M_PATH: return pyFromString(o->outputPath);
    case M_FORMAT: return pyFromString(renderOutputFormatName(o->format));
    case M_WIDTH: return PyLong_FromUnsignedLong(o->width);
    case M_HEIGHT: return PyLong_FromUnsignedLong(o->height);
    case M_SAMPLES: return pyFromInt(o->samples);
    case M_QUALITY: return pyFromInt(o->compressionQuality);
    case M_TRANSPARENCY: return pyFromBool(o->transparency);
    case M_OVERWRITE: return pyFromBool(o->overwrite);
    case M_DENOISE_MODE: return pyFromString(modeName(o->denoise.mode));
    case M_DENOISE_QUALITY: return pyFromString(qualityName(o->denoise.quality));
    case M_DENOISE_STRENGTH: return pyFromFloat(o->denoise.strength);
  }
  Py_RETURN_NONE;
}

// An int of at least 1 (smaller ones are stored as 1).
bool positiveInt(PyObject* p_value, int32_t& r_value) {
  int32_t value = 0;
  if (!attrToInt(p_value, value)) return false;
  r_value = value < 1 ? 1 : value;
  return true;
}

int setMember(PyObject* p_self, PyObject* p_value, void* p_closure) {
  RenderSceneObject* render = nullptr;
  RenderOutputOptions* o = nullptr;
  if (!resolve(p_self, render, o)) return -1;
  const bool video = outputOf(p_self).video;
  bool ok = true;
  int32_t number = 0;
  std::string text;
  bool flag = false;
  float real = 0.0f;
  switch (Member(reinterpret_cast<intptr_t>(p_closure))) {
    case M_PATH:
      // As the output panel's path box: the extension names the format ("Auto" stays, as it
      // writes what the extension names anyway).
      if ((ok = attrToString(p_value, text))) {
        o->outputPath = text;
        if (o->format != RENDER_FORMAT_AUTO) o->setFormatFromPath(video);
      }
      break;
    case M_FORMAT:
      if ((ok = attrToString(p_value, text))) {
        const int32_t format = nameIndex(text, &renderOutputFormatName, kFormatCount);
        if (format >= 0) {
          o->format = format;
          o->matchPathToFormat(video);
        }
      }
      break;
    case M_WIDTH:
      if ((ok = positiveInt(p_value, number))) o->width = uint32_t(number);
      break;
    case M_HEIGHT:
      if ((ok = positiveInt(p_value, number))) o->height = uint32_t(number);
      break;
    case M_SAMPLES:
      // At most as many as the output panel takes.
      if ((ok = positiveInt(p_value, number)))
        o->samples = number < RenderOutputOptions::kMaxSamples ? number : RenderOutputOptions::kMaxSamples;
      break;
    case M_QUALITY:
      if (!(ok = positiveInt(p_value, number))) break;
      if (!video) {
        logWarning("%s", kQualityWarning);
        // Warnings turned into errors by the plugin's filters stop the write.
        if (PyErr_WarnEx(PyExc_UserWarning, kQualityWarning, 1) < 0) return -1;
        // The warning machinery may run plugin code; find the record again.
        if (!resolve(p_self, render, o)) return -1;
      }
      o->compressionQuality = number;
      break;
    case M_TRANSPARENCY:
      if ((ok = attrToBool(p_value, flag))) o->transparency = flag;
      break;
    case M_OVERWRITE:
      if ((ok = attrToBool(p_value, flag))) o->overwrite = flag;
      break;
    case M_DENOISE_MODE:
      if ((ok = attrToString(p_value, text)) && nameIndex(text, &modeName, 3) >= 0)
        o->denoise.mode = nameIndex(text, &modeName, 3);
      break;
    case M_DENOISE_QUALITY:
      if ((ok = attrToString(p_value, text)) && nameIndex(text, &qualityName, 3) >= 0)
        o->denoise.quality = nameIndex(text, &qualityName, 3);
      break;
    case M_DENOISE_STRENGTH:
      // The panel's 0 to 1, which a saved scene reads back (outside it, the default strength).
      if ((ok = attrToFiniteFloat(p_value, real))) o->denoise.strength = std::clamp(real, 0.0f, 1.0f);
      break;
  }
  if (!ok) {
    logPendingPythonError();
    return -1;
  }
  return 0;
}

PyObject* outputNew(PyTypeObject*, PyObject*, PyObject*) {
  raiseLogged(PyExc_TypeError, "RenderOutputOptions cannot be instantiated.");
  return nullptr;
}

void outputDealloc(PyObject* p_object) {
  Py_CLEAR(outputOf(p_object).owner);
  Py_TYPE(p_object)->tp_free(p_object);
}

void* closure(Member p_member) { return reinterpret_cast<void*>(intptr_t(p_member)); }

#define MEMBER(name, doc, member) {name, &getMember, &setMember, doc, closure(member)}

PyGetSetDef kAttributes[] = {
    MEMBER("outputPath", "outputPath: str\nThe output folder, or a file path whose extension names the format.",
           M_PATH),
    MEMBER("format", "format: str\nThe file format, such as \"PNG\", \"EXR (32-bit)\" or \"MPEG4\".", M_FORMAT),
    MEMBER("width", "width: int\nWidth in pixels (at least 1).", M_WIDTH),
    MEMBER("height", "height: int\nHeight in pixels (at least 1).", M_HEIGHT),
    MEMBER("samples", "samples: int\nSamples per pixel (at least 1).", M_SAMPLES),
    MEMBER("compressionQuality", "compressionQuality: int\nCompression quality of videos.", M_QUALITY),
    MEMBER("transparency", "transparency: bool\nWrite an alpha channel.", M_TRANSPARENCY),
    MEMBER("overwrite", "overwrite: bool\nReplace existing files instead of numbering new ones.", M_OVERWRITE),
    MEMBER("rayTraceDenoiseMode", "rayTraceDenoiseMode: str\n\"off\", \"cpu\" or \"gpu\".", M_DENOISE_MODE),
    MEMBER("rayTraceDenoiseQuality", "rayTraceDenoiseQuality: str\n\"low\", \"medium\" or \"high\".",
           M_DENOISE_QUALITY),
    MEMBER("rayTraceDenoiseStrength", "rayTraceDenoiseStrength: float\nBlend strength of the denoised image.",
           M_DENOISE_STRENGTH),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyObject* newRenderOutputOptions(PyObject* p_owner, bool p_video) {
  PyTypeObject* type = orvoType(T_RenderOutputOptions);
  auto* self = reinterpret_cast<PyRenderOutput*>(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  Py_INCREF(p_owner);
  self->owner = p_owner;
  self->video = p_video;
  return reinterpret_cast<PyObject*>(self);
}

void fillRenderOutputOptionsType(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyRenderOutput);
  r_type.tp_new = &outputNew;
  r_type.tp_dealloc = &outputDealloc;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
