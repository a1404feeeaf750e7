// orvo.RenderOptions: a detached copy of a render object's render settings and watermark.
//
// With an owner (made by RenderObject.options) every read refreshes the whole copy from the
// owner's render object and every write stores into the copy, then writes the whole copy back,
// so fields changed elsewhere since the last read return to this copy's values. Without an
// owner (made by the constructor) the copy is all there is: reads give it, writes change it,
// and assigning the object to RenderObject.options carries it into a render object.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstddef>
#include <new>
#include <string>

#include "core/log.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pyrendertypes.h"
#include "python/wrappers.h"
#include "render/scenerenderoptions.h"
#include "scene/rendersceneobject.h"

namespace orvo {

namespace {

// The defaults here are what a Python-constructed options object starts with. For one made from a
// render object, readFrom replaces them before the object is handed out.
struct Watermark {
  bool enabled = true;
  bool dark = false;
  bool colored = true;
  float position[2] = {1.0f, 0.0f};
  float size = 0.15f;
};

// Everything an attribute can reach lives in this one struct, so that a Field's address function
// needs nothing but a Copy to find its member.
struct Copy {
  SceneRenderOptions settings;
  Watermark watermark;
};

struct PyRenderOptions {
  PyObject_HEAD
  PyObject* owner;  // an orvo.RenderObject wrapper (counted), or null
  // Held by pointer because tp_alloc hands out zeroed memory and runs no C++ constructors;
  // optionsNew creates the Copy itself. It is non-null in every object optionsNew returns, and the
  // getter, the setter and copyRenderOptionsInto dereference it without a check.
  Copy* copy;       // owned
};

// The settings go across in one assignment, so members without a Python attribute are carried too.
// The watermark is spread over separate members of the render object, so a new watermark member
// needs a line here and one in writeTo, or it would be lost in one direction.
void readFrom(const RenderSceneObject& p_render, Copy& r_copy) {
  r_copy.settings = p_render.options;
  r_copy.watermark.enabled = p_render.watermarkEnabled;
  r_copy.watermark.dark = p_render.watermarkDark;
  r_copy.watermark.colored = p_render.watermarkColored;
  r_copy.watermark.position[0] = p_render.watermarkPosition[0];
  r_copy.watermark.position[1] = p_render.watermarkPosition[1];
  r_copy.watermark.size = p_render.watermarkSize;
}

// The mirror of readFrom. It replaces the whole settings record and all watermark members,
// whichever single attribute was assigned.
void writeTo(const Copy& p_copy, RenderSceneObject& r_render) {
  r_render.options = p_copy.settings;
  r_render.watermarkEnabled = p_copy.watermark.enabled;
  r_render.watermarkDark = p_copy.watermark.dark;
  r_render.watermarkColored = p_copy.watermark.colored;
  r_render.watermarkPosition[0] = p_copy.watermark.position[0];
  r_render.watermarkPosition[1] = p_copy.watermark.position[1];
  r_render.watermarkSize = p_copy.watermark.size;
}

// ---- The attribute table ----

enum Kind : uint8_t {
  K_BOOL,       // bool
  K_FLOAT,      // float
  K_INT,        // int32_t
  K_UINT,       // uint32_t, stored as the int given (bounded where noted)
  K_FLOATS,     // `count` floats
  K_NAMED_INT,  // int32_t 0-2 read and written by name
  K_NAMED_UINT  // uint32_t 0-2 read and written by name
};

// Describes one Python attribute. The address comes back as an untyped pointer and kind alone
// picks the cast in getField and storeField, so kind must match the member's real type; the
// compiler cannot notice a mismatch.
struct Field {
  Kind kind;
  uint8_t count;             // K_FLOATS: how many
  const char* const* names;  // named kinds: the three names in the form reads give
  // With 1, as for shadowQuality, a stored 7 reads as "High"; with -1, as for the denoise mode, a
  // stored 7 reads as an empty string. It affects reads only: the stored number stays as it is.
  int32_t outOfRange;        // named kinds: the name index a stored value outside 0-2 reads as, -1 for ""
  // The bounds are whole numbers even for K_FLOAT, and a value outside them is moved to the nearer
  // bound, not refused.
  int64_t low, high;         // K_UINT, K_INT, K_FLOAT: the accepted range (low > high: none)
  // A plain function pointer, taken from a lambda without captures, so one constant Field serves
  // every options object and is given the Copy to look into on each call.
  void* (*address)(Copy&);
};

// In these name tables the position is the stored number: "Low" is 0, "High" is 1, "Mega" is 2.
// Reordering a table would change what settings already stored mean. Reads give exactly this
// spelling, while writes ignore case.
const char* const kShadowNames[3] = {"Low", "High", "Mega"};
const char* const kOcclusionNames[3] = {"Disabled", "Screen", "Raytraced"};
const char* const kDenoiseModeNames[3] = {"off", "cpu", "gpu"};
const char* const kDenoiseQualityNames[3] = {"low", "medium", "high"};
const char* const kNormalSpaceNames[3] = {"Object", "Tangent", "View"};
const char* const kNormalizationNames[3] = {"Bounding Sphere", "Bounding Box", "Disabled"};

// The renderer turns the rays-per-pixel exponent into 2^n samples per pixel and the bounce
// counts into trace passes per frame: values beyond the panel's choices (16 rays, 64 bounces)
// would make a single frame run for hours, so they are kept to those ranges. So are the
// viewport's accumulated samples (1 to 65536, as the panel takes them: a negative count would
// be stored as four billion) and the caustics quality (its three choices). The denoise strength
// keeps to the panel's 0 to 1 and the denoise start frame to at least 1, the values a saved
// scene reads back: outside them a reopened scene had the default strength and frame 1.
constexpr int64_t kMaxRaysPerPixelLog2 = 4;
constexpr int64_t kMaxBounces = 64;
constexpr int64_t kMaxAccumulation = 65536;
constexpr int64_t kMaxCausticsQuality = 2;

// For an array member such as watermark.position this yields the address of the whole array, which
// is also the address of its first float, the type the K_FLOATS code casts to.
#define AT(expr) [](Copy& c) -> void* { return &(c.expr); }
// The 1, 0 pair is the empty range: low > high makes storeField skip its clamp. FLOATS and NAMED
// pass the same pair, though their kinds do not look at it.
#define PLAIN(kind, expr) Field{kind, 1, nullptr, -1, 1, 0, AT(expr)}
#define FLOATS(n, expr) Field{K_FLOATS, n, nullptr, -1, 1, 0, AT(expr)}
#define NAMED(kind, names, fallback, expr) Field{kind, 1, names, fallback, 1, 0, AT(expr)}
// Fixes the kind to K_UINT; a bounded float or signed int goes through BOUNDED_KIND.
#define BOUNDED(low, high, expr) Field{K_UINT, 1, nullptr, -1, low, high, AT(expr)}
#define BOUNDED_KIND(kind, low, high, expr) Field{kind, 1, nullptr, -1, low, high, AT(expr)}

// The attribute table keeps the addresses of these Field objects as closures, so they have to be
// objects of static lifetime, as here, and not temporaries.
const Field fDrawWireframe = PLAIN(K_BOOL, settings.wireframe);
const Field fWireframeColor = FLOATS(4, settings.wireframeColor);
const Field fWireframeCull = PLAIN(K_BOOL, settings.componentView.cullWireframe);
// The member is unsigned, hence K_NAMED_UINT.
const Field fShadowQuality = NAMED(K_NAMED_UINT, kShadowNames, 1, settings.shadowQuality);
const Field fUseShadowCascades = PLAIN(K_BOOL, settings.cascadedShadows);
const Field fShadowCascadeDistance = PLAIN(K_FLOAT, settings.cascadeDistance);
const Field fShadowBias = PLAIN(K_FLOAT, settings.shadowBias);
const Field fOcclusionMode = NAMED(K_NAMED_INT, kOcclusionNames, 1, settings.occlusionMode);
const Field fOccludeAmbient = PLAIN(K_BOOL, settings.occlusionCompositeAmbient);
const Field fOccludeDiffuse = PLAIN(K_BOOL, settings.occlusionCompositeDiffuse);
const Field fOccludeSpecular = PLAIN(K_BOOL, settings.occlusionCompositeSpecular);
const Field fOcclusionStrength = PLAIN(K_FLOAT, settings.occlusionStrength);
const Field fOcclusionSize = PLAIN(K_FLOAT, settings.occlusionSize);
const Field fOcclusionColor = FLOATS(3, settings.occlusionColor);
const Field fUseReflections = PLAIN(K_BOOL, settings.localReflections);
const Field fReflectionIntensity = PLAIN(K_FLOAT, settings.localReflectionBrightness);
const Field fReflectDiffuse = PLAIN(K_BOOL, settings.localDiffuse);
const Field fReflectionDiffuseIntensity = PLAIN(K_FLOAT, settings.localDiffuseBrightness);
const Field fReflectionDiffuseDistance = PLAIN(K_FLOAT, settings.localDiffuseDistance);
const Field fUseRayTracing = PLAIN(K_BOOL, settings.rayTracing);
// Assigning 7 stores 2 and assigning -3 stores 0, without a Python error.
const Field fRayTraceCaustics = BOUNDED(0, kMaxCausticsQuality, settings.causticsQuality);
const Field fRayTraceAdvancedSampling = PLAIN(K_BOOL, settings.advancedLightSampling);
const Field fRayTraceBounces = BOUNDED(0, kMaxBounces, settings.reflectionBounces);
const Field fRayTraceTransmissionBounces = BOUNDED(0, kMaxBounces, settings.transmissionBounces);
const Field fRayTraceDirectRadianceClamp = PLAIN(K_FLOAT, settings.directClamp);
const Field fRayTraceIndirectRadianceClamp = PLAIN(K_FLOAT, settings.indirectClamp);
const Field fRayTraceDiffuseIntensity = PLAIN(K_FLOAT, settings.diffuseIntensity);
const Field fRayTraceReflectionIntensity = PLAIN(K_FLOAT, settings.reflectionIntensity);
// The value is the exponent: 3 means 8 rays, and assigning 16 in the belief that it counts rays
// stores 4, which is 16 rays.
const Field fRayTraceSampleCount = BOUNDED(0, kMaxRaysPerPixelLog2, settings.raysPerPixelLog2);
const Field fRayTraceSampleAccumulation = BOUNDED(1, kMaxAccumulation, settings.accumulationCount);
const Field fRayTraceDenoiseMode = NAMED(K_NAMED_INT, kDenoiseModeNames, -1, settings.denoise.mode);
const Field fRayTraceDenoiseQuality = NAMED(K_NAMED_INT, kDenoiseQualityNames, -1, settings.denoise.quality);
const Field fRayTraceDenoiseStrength = BOUNDED_KIND(K_FLOAT, 0, 1, settings.denoise.strength);
const Field fRayTraceDenoiseRealTime = PLAIN(K_BOOL, settings.denoise.realTime);
const Field fRayTraceDenoiseFade = PLAIN(K_BOOL, settings.denoise.fade);
// The upper bound is the largest int32_t, so only the lower one has an effect: 0 and negative
// frames are stored as 1.
const Field fRayTraceDenoiseStartFrame = BOUNDED_KIND(K_INT, 1, INT32_MAX, settings.denoise.startAt);
const Field fNormalSpace = NAMED(K_NAMED_INT, kNormalSpaceNames, -1, settings.componentView.normalSpace);
// The three flip attributes each address one element of the same array, so they are single bools
// and not a list.
const Field fNormalFlipX = PLAIN(K_BOOL, settings.componentView.normalFlip[0]);
const Field fNormalFlipY = PLAIN(K_BOOL, settings.componentView.normalFlip[1]);
const Field fNormalFlipZ = PLAIN(K_BOOL, settings.componentView.normalFlip[2]);
const Field fPositionNormalization =
    NAMED(K_NAMED_INT, kNormalizationNames, -1, settings.componentView.positionNormalization);
const Field fDepthNormalization = NAMED(K_NAMED_INT, kNormalizationNames, -1, settings.componentView.depthNormalization);
const Field fDepthDither = PLAIN(K_BOOL, settings.componentView.depthDither);
const Field fPositionDither = PLAIN(K_BOOL, settings.componentView.positionDither);
const Field fAlbedoEnergyConservation = PLAIN(K_BOOL, settings.componentView.albedoEnergyConservation);
const Field fWatermarkEnabled = PLAIN(K_BOOL, watermark.enabled);
const Field fWatermarkDark = PLAIN(K_BOOL, watermark.dark);
const Field fWatermarkColored = PLAIN(K_BOOL, watermark.colored);
const Field fWatermarkSize = PLAIN(K_FLOAT, watermark.size);
const Field fWatermarkPosition = FLOATS(2, watermark.position);

// ---- Reading and writing one field ----

bool refresh(PyRenderOptions& r_self) {
  // A detached object has nothing to refresh from; its copy is the only record.
  if (!r_self.owner) return true;
  RenderSceneObject* render = nullptr;
  // The copy is left untouched on this path. getField then returns null, which Python accepts only
  // with an error set, so it relies on resolveRenderOwner to have set one.
  if (!resolveRenderOwner(r_self.owner, render)) return false;
  readFrom(*render, *r_self.copy);
  return true;
}

// The parameter is 64 bits wide so that int32_t and uint32_t members both arrive with their value
// intact: -1 stays negative and 4294967295 stays above 2, and both take the out-of-range path.
PyObject* readName(const Field& p_field, int64_t p_value) {
  if (p_value >= 0 && p_value < 3) return pyFromString(p_field.names[p_value]);
  return pyFromString(p_field.outOfRange >= 0 ? p_field.names[p_field.outOfRange] : "");
}

PyObject* getField(PyObject* p_self, void* p_closure) {
  auto& self = *reinterpret_cast<PyRenderOptions*>(p_self);
  const Field& field = *static_cast<const Field*>(p_closure);
  // The refresh has to come before the value is read, or the attribute would show what the render
  // object held at the previous access.
  if (!refresh(self)) return nullptr;
  void* at = field.address(*self.copy);
  switch (field.kind) {
    case K_BOOL: return pyFromBool(*static_cast<bool*>(at));
    case K_FLOAT: return pyFromFloat(*static_cast<float*>(at));
    case K_INT: return pyFromInt(*static_cast<int32_t*>(at));
    // Read as unsigned, so a number above the int32_t maximum does not come out negative.
    case K_UINT: return PyLong_FromUnsignedLong(*static_cast<uint32_t*>(at));
    case K_NAMED_INT: return readName(field, *static_cast<int32_t*>(at));
    case K_NAMED_UINT: return readName(field, *static_cast<uint32_t*>(at));
    case K_FLOATS: break;
  }
  // Reached for K_FLOATS alone; the other kinds return inside the switch. Here the pointer is the
  // first of count adjacent floats.
  return pyFromFloats(static_cast<float*>(at), field.count);
}

// Works on its by-value parameter, so the caller's text is unchanged. The cast to unsigned char is
// needed because std::tolower is undefined for negative values, which bytes of non-ASCII text have
// where char is signed.
std::string lowered(std::string p_text) {
  for (char& c : p_text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}

// Converts p_value into the copy's field; false with a Python error set. A list whose length is
// wrong changes nothing; one with a non-number item keeps the items converted before it.
bool storeField(const Field& p_field, PyObject* p_value, Copy& r_copy) {
  // Points into r_copy itself, so whatever is stored through it is in the copy at once, before
  // setField has looked at the owner.
  void* at = p_field.address(r_copy);
  switch (p_field.kind) {
    case K_BOOL: return attrToBool(p_value, *static_cast<bool*>(at));
    case K_FLOAT: {
      // Converted into a local first, so that a value that fails to convert leaves the setting as
      // it was.
      float value = 0.0f;
      if (!attrToFiniteFloat(p_value, value)) return false;
      // With the denoise strength's 0 to 1, 1.7 is stored as 1.0 and -0.2 as 0.0. An unbounded
      // field skips the clamp: std::clamp with low above high is undefined.
      if (p_field.low <= p_field.high) value = std::clamp(value, float(p_field.low), float(p_field.high));
      *static_cast<float*>(at) = value;
      return true;
    }
    case K_INT: {
      int32_t value = 0;
      if (!attrToInt(p_value, value)) return false;
      // Compared in 64 bits to match the type of the bounds. The cast back loses nothing as long
      // as a K_INT field's bounds themselves fit in an int32_t.
      if (p_field.low <= p_field.high) value = int32_t(std::clamp<int64_t>(value, p_field.low, p_field.high));
      *static_cast<int32_t*>(at) = value;
      return true;
    }
    case K_UINT: {
      int32_t value = 0;
      if (!attrToInt(p_value, value)) return false;
      // The sign is kept until the range has been applied: for a field bounded from 0, -1 becomes
      // 0 here, where converting it to uint32_t first would give 4294967295 and end up at the
      // upper bound.
      int64_t stored = value;
      if (p_field.low <= p_field.high) stored = stored < p_field.low ? p_field.low : stored > p_field.high ? p_field.high : stored;
      *static_cast<uint32_t*>(at) = uint32_t(stored);
      return true;
    }
    case K_NAMED_INT:
    case K_NAMED_UINT: {
      std::string text;
      if (!attrToString(p_value, text)) return false;
      // Both sides are lowered before comparing, so "RAYTRACED" matches "Raytraced" and stores 2.
      // The whole text has to match; "ray" or a trailing space does not.
      const std::string wanted = lowered(text);
      for (int32_t i = 0; i < 3; ++i) {
        if (wanted != lowered(p_field.names[i])) continue;
        if (p_field.kind == K_NAMED_INT)
          *static_cast<int32_t*>(at) = i;
        else
          *static_cast<uint32_t*>(at) = uint32_t(i);
        // Leaves the loop, not the switch; the shared return below follows.
        break;
      }
      // Because the result is true, setField still writes the whole copy to the owner and Python
      // sees no error.
      return true;  // a text that names nothing leaves the setting as it is
    }
    case K_FLOATS: break;
  }
  // Python calls a setter with a null value for a del statement. PyList_Check reads through its
  // argument, so null must be dealt with before the list test.
  if (!p_value) return attrToFloat(p_value, *static_cast<float*>(at));  // the deletion's error
  // A tuple is refused as well, and the length must be exact: wireframeColor needs four items, so
  // [1, 0, 0] raises the error. The check also has to precede the loop, since PyList_GET_ITEM does
  // no bounds check.
  if (!PyList_Check(p_value) || PyList_GET_SIZE(p_value) != p_field.count) {
    PyErr_Format(PyExc_TypeError, "The attribute value must be a list of %d floats", int(p_field.count));
    return false;
  }
  float* values = static_cast<float*>(at);
  for (uint8_t i = 0; i < p_field.count; ++i)
    if (!attrToFiniteFloat(PyList_GET_ITEM(p_value, i), values[i])) return false;
  return true;
}

int setField(PyObject* p_self, PyObject* p_value, void* p_closure) {
  auto& self = *reinterpret_cast<PyRenderOptions*>(p_self);
  const Field& field = *static_cast<const Field*>(p_closure);
  // A failed conversion returns before writeTo, so the render object is not changed. If a list
  // failed part way, the items already stored in the copy are replaced by the next read of an
  // owned object, but stay in a detached one.
  if (!storeField(field, p_value, *self.copy)) {
    logPendingPythonError();
    return -1;
  }
  if (!self.owner) return 0;
  RenderSceneObject* render = nullptr;
  // The copy already holds the new value here, but with its render object gone the assignment
  // still fails, and later reads fail in refresh in the same way.
  if (!resolveRenderOwner(self.owner, render)) return -1;
  writeTo(*self.copy, *render);
  // Has to follow writeTo, so that the render object is passed on with its new settings in place.
  reselectRenderObject(*render);
  return 0;
}

// ---- The type ----

PyObject* optionsNew(PyTypeObject* p_type, PyObject*, PyObject*) {
  // tp_alloc returns zeroed memory with one reference. The type's own tp_alloc is used, so a
  // Python subclass gets an object of its own size.
  auto* self = reinterpret_cast<PyRenderOptions*>(p_type->tp_alloc(p_type, 0));
  if (!self) return nullptr;
  self->owner = nullptr;
  // The nothrow form gives null when memory runs out, which is turned into a Python MemoryError
  // below; an exception must not travel through the interpreter's C frames.
  self->copy = new (std::nothrow) Copy();
  if (!self->copy) {
    // Dropping the only reference runs optionsDealloc, which copes with this half-built object:
    // Py_CLEAR ignores a null owner and delete ignores a null copy.
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(self);
}

void optionsDealloc(PyObject* p_object) {
  auto* self = reinterpret_cast<PyRenderOptions*>(p_object);
  // Gives back the reference taken in newOwnedRenderOptions. Py_CLEAR nulls the member before
  // releasing it, so code run by that release does not find a dangling owner.
  Py_CLEAR(self->owner);
  delete self->copy;
  self->copy = nullptr;
  // Comes last, as it releases the memory that holds both members.
  Py_TYPE(p_object)->tp_free(p_object);
}

// The const is cast away only because PyGetSetDef takes a plain void*; getField and setField turn
// it back into a const Field and do not write through it.
void* closure(const Field& p_field) { return const_cast<Field*>(&p_field); }

#define ATTR(name, doc, field) {name, &getField, &setField, doc, closure(field)}
// Builds the docstring by joining adjacent string literals, so name must be a literal and not a
// variable. Python shows the attribute's name in quotes followed by ": type", then the description
// on the next line.
#define ATTR_A(name, description, field) ATTR(name, "\"" name "\": type \n" description, field)

// The type's descriptors keep pointing into this array, so it must live as long as the type does.
// The all-null entry ends it: Python stops at the first null name, and a row added after it would
// not be seen. A new setting needs both a Field above and a row here.
PyGetSetDef kAttributes[] = {
    ATTR_A("drawWireframe", "Draw the wireframe over the render.", fDrawWireframe),
    ATTR("wireframeColor", "wireframeColor: List[float]\nThe wireframe's colour as [r, g, b, a].", fWireframeColor),
    ATTR("shadowQuality", "shadowQuality: str\n\"Low\", \"High\" or \"Mega\".", fShadowQuality),
    ATTR_A("useShadowCascades", "Cascaded shadow maps for directional lights.", fUseShadowCascades),
    ATTR_A("shadowCascadeDistance", "How far the shadow cascades reach.", fShadowCascadeDistance),
    ATTR_A("shadowBias", "The shadow offset.", fShadowBias),
    ATTR_A("occludeAmbient", "Occlusion darkens the ambient light.", fOccludeAmbient),
    ATTR_A("occludeDiffuse", "Occlusion darkens the diffuse light.", fOccludeDiffuse),
    ATTR_A("occludeSpecular", "Occlusion darkens the specular light.", fOccludeSpecular),
    ATTR_A("occlusionStrength", "Strength of the ambient occlusion.", fOcclusionStrength),
    ATTR_A("occlusionSize", "Radius of the ambient occlusion.", fOcclusionSize),
    ATTR("occlusionMode", "occlusionMode: str\n\"Disabled\", \"Screen\" or \"Raytraced\".", fOcclusionMode),
    ATTR("occlusionColor", "occlusionColor: List[float]\nThe occlusion's colour as [r, g, b].", fOcclusionColor),
    ATTR_A("useReflections", "Local (screen-space) reflections.", fUseReflections),
    ATTR_A("reflectDiffuse", "Local diffuse bounce light.", fReflectDiffuse),
    ATTR_A("reflectionIntensity", "Intensity of the local reflections.", fReflectionIntensity),
    ATTR_A("reflectionDiffuseIntensity", "Intensity of the local diffuse light.", fReflectionDiffuseIntensity),
    ATTR_A("reflectionDiffuseDistance", "Distance of the local diffuse light.", fReflectionDiffuseDistance),
    ATTR_A("useRayTracing", "Render with ray tracing.", fUseRayTracing),
    ATTR_A("rayTraceCaustics", "Caustics quality: 0 coarse, 1 medium, 2 fine.", fRayTraceCaustics),
    ATTR_A("rayTraceAdvancedSampling", "Advanced light sampling.", fRayTraceAdvancedSampling),
    ATTR_A("rayTraceBounces", "Reflection bounces (0 to 64).", fRayTraceBounces),
    ATTR_A("rayTraceTransmissionBounces", "Transmission bounces (0 to 64).", fRayTraceTransmissionBounces),
    ATTR_A("rayTraceDirectRadianceClamp", "Clamp of direct radiance.", fRayTraceDirectRadianceClamp),
    ATTR_A("rayTraceIndirectRadianceClamp", "Clamp of indirect radiance.", fRayTraceIndirectRadianceClamp),
    ATTR_A("rayTraceDiffuseIntensity", "Intensity of ray-traced diffuse light.", fRayTraceDiffuseIntensity),
    ATTR_A("rayTraceReflectionIntensity", "Intensity of ray-traced reflections.", fRayTraceReflectionIntensity),
    ATTR_A("rayTraceSampleAccumulation", "Samples the viewport accumulates.", fRayTraceSampleAccumulation),
    ATTR_A("rayTraceSampleCount", "Rays per pixel as a power of two: 0 (1 ray) to 4 (16 rays).",
           fRayTraceSampleCount),
    ATTR_A("rayTraceDenoiseRealTime", "Denoise while the viewport accumulates.", fRayTraceDenoiseRealTime),
    ATTR_A("rayTraceDenoiseFade", "Fade the denoised image in.", fRayTraceDenoiseFade),
    ATTR_A("rayTraceDenoiseStartFrame", "The sample at which real-time denoising starts.", fRayTraceDenoiseStartFrame),
    ATTR("rayTraceDenoiseMode", "rayTraceDenoiseMode: str\n\"off\", \"cpu\" or \"gpu\".", fRayTraceDenoiseMode),
    ATTR("rayTraceDenoiseQuality", "rayTraceDenoiseQuality: str\n\"low\", \"medium\" or \"high\".",
         fRayTraceDenoiseQuality),
    ATTR("rayTraceDenoiseStrength", "rayTraceDenoiseStrength: float\nBlend strength of the denoised image.",
         fRayTraceDenoiseStrength),
    ATTR_A("wireframeCull", "The wireframe view culls back faces.", fWireframeCull),
    ATTR_A("albedoEnergyConservation", "The albedo pass conserves energy.", fAlbedoEnergyConservation),
    ATTR_A("depthDither", "The depth pass is dithered.", fDepthDither),
    ATTR_A("positionDither", "The position pass is dithered.", fPositionDither),
    ATTR("normalSpace", "normalSpace: str\n\"Object\", \"Tangent\" or \"View\".", fNormalSpace),
    ATTR("normalFlipX", "normalFlipX: bool\nThe normals pass flips X.", fNormalFlipX),
    ATTR("normalFlipY", "normalFlipY: bool\nThe normals pass flips Y.", fNormalFlipY),
    ATTR("normalFlipZ", "normalFlipZ: bool\nThe normals pass flips Z.", fNormalFlipZ),
    ATTR("positionNormalization",
         "positionNormalization: str\n\"Bounding Sphere\", \"Bounding Box\" or \"Disabled\".", fPositionNormalization),
    ATTR("depthNormalization", "depthNormalization: str\n\"Bounding Sphere\", \"Bounding Box\" or \"Disabled\".",
         fDepthNormalization),
    ATTR_A("watermarkEnabled", "Draw the watermark on renders.", fWatermarkEnabled),
    ATTR_A("watermarkDark", "The dark watermark.", fWatermarkDark),
    ATTR_A("watermarkColored", "The coloured watermark.", fWatermarkColored),
    ATTR_A("watermarkSize", "Watermark size as a fraction of the render's shorter side.", fWatermarkSize),
    ATTR("watermarkPosition",
         "watermarkPosition: List[float]\nWatermark position: [0, 0] bottom left, [1, 1] top right (the default "
         "[1, 0] is the bottom right corner).",
         fWatermarkPosition),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// p_render must be the render object that p_owner resolves to. This first fill takes it directly,
// but later reads and writes go through the owner and would switch to whatever that one leads to.
PyObject* newOwnedRenderOptions(PyObject* p_owner, const RenderSceneObject& p_render) {
  PyObject* made = optionsNew(orvoType(T_RenderOptions), nullptr, nullptr);
  if (!made) return nullptr;
  auto* self = reinterpret_cast<PyRenderOptions*>(made);
  // The options object holds its own reference, so the wrapper stays alive while Python keeps only
  // the options.
  Py_INCREF(p_owner);
  self->owner = p_owner;
  readFrom(p_render, *self->copy);
  return made;
}

// Returns false for null or a value of another type without setting a Python error, so the caller
// has to raise one. Subclass instances are accepted.
bool copyRenderOptionsInto(PyObject* p_value, RenderSceneObject& r_render) {
  if (!p_value || !PyObject_TypeCheck(p_value, orvoType(T_RenderOptions))) return false;
  // Takes the copy as its last read or write left it. The source object's own render object, if it
  // has one, is not consulted again.
  writeTo(*reinterpret_cast<PyRenderOptions*>(p_value)->copy, r_render);
  return true;
}

// These slots must be filled before PyType_Ready is called on the type. tp_basicsize covers the
// whole struct including the object header; without it tp_alloc would leave no room for owner and
// copy.
void fillRenderOptionsType(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyRenderOptions);
  r_type.tp_new = &optionsNew;
  r_type.tp_dealloc = &optionsDealloc;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
