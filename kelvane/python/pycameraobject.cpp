// orvo.CameraObject and its three detached settings types, orvo.CameraLens, orvo.CameraLimits
// and orvo.CameraPostEffect.
//
// A settings object holds its own copy of one group of a camera's settings and, when it was read
// from a camera, an owner (a counted reference to a camera wrapper). Every attribute read first
// refreshes the whole copy from the owner's camera; every write stores into the copy and then
// writes the whole copy back through the owner's attribute. An object without an owner changes
// only its copy until it is assigned to a camera.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <set>
#include <string>

#include "core/log.h"
#include "python/orvomodule.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pyscenetypes.h"
#include "render/posteffect.h"
#include "render/posteffectfile.h"
#include "scene/camerasceneobject.h"

namespace orvo {

namespace {

constexpr float kPi = 3.14159265358979f;
// Degrees in one radian, about 57.3: multiply by it to get degrees, divide by it to get radians.
constexpr float kDegrees = 180.0f / kPi;
// Signed, so that std::clamp can compare it with the signed sample count of the copy.
constexpr int32_t kMaxMotionBlurSamples = int32_t(CameraSceneObject::kMaxMotionBlurSamples);

const char* const kGone = "The Scene Object doesn't exist anymore";
const char* const kWrongCamera = "The Scene Object doesn't exist or is of incorrect type";
const char* const kLoadFailed = "Can't load post effect!";
const char* const kSaveFailed = "Can't save post effect!";
const char* const kPanNames = "panLimits need to be one of the following values: 'Off', 'YAxis', 'Locked'";
const char* const kToneNames =
    "toneMapping need to be one of the following values: 'linear', 'reinhard', 'hejl', or 'aces'.";

// Works on its by-value parameter, so the caller's text keeps its case: "YAxis" comes back as
// "yaxis". The cast to unsigned char is needed because std::tolower is undefined for negative
// values, which non-ASCII bytes can be where char is signed.
std::string lowered(std::string p_text) {
  for (char& c : p_text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}

// ---- The copies ----

struct LensCopy {
  // The defaults in these three structs show up only in an object that a script constructs itself.
  // An object read from a camera has its copy filled before Python sees it.
  bool safeFrameEnabled = false;
  float safeFrameOpacity = 0.75f;
  // Two attributes share this number: dofMode exposes it directly, and dofEnabled shows whether it
  // is above 0.
  int32_t dofMode = 0;
  float dofFocusDistance = 10.0f;
  float dofStop = 2.828427f;
  float dofAnamorphicRatio = 1.0f;
  std::string dofAperture;
  float dofApertureRotation = 0.0f;
  float distortionBarrel = 0.0f;
  float distortionChromaticAberration = 0.0f;
  // These three are the per-channel parts of the chromatic aberration; the overall strength is the
  // separate field above them.
  float distortionCARed = -1.0f;
  float distortionCAGreen = 0.0f;
  float distortionCABlue = 1.0f;
  float lensFlareStrength = 0.0f;
  float lensFlareCoating = 0.0f;
  float lensFlareSize = 0.0f;
  bool motionBlurEnable = false;
  bool motionBlurEnableLoopingAnimation = false;
  float motionBlurShutterSpeed = 0.0f;
  // Signed and not limited here, so an object without an owner can hold a number outside the
  // camera's range. writeLens clamps it on the way to the camera.
  int32_t motionBlurSamples = 0;
};

struct LimitsCopy {
  // Not a setting of one camera: it mirrors a static member of CameraSceneObject, so writing it
  // through one camera changes it for all of them.
  bool useLimitsInViewport = false;
  // Kept as the text the script gave. The name is checked in writeLimits, so an object without an
  // owner accepts an unknown name and the error appears when it is assigned to a camera.
  std::string panLimit = "Off";
  bool nearLimitEnabled = false;
  float nearLimit = 0.0f;
  bool farLimitEnabled = false;
  float farLimit = 0.0f;
  bool pitchLimitEnabled = false;
  float pitchLimitMin = -45.0f;
  float pitchLimitMax = 45.0f;
  bool yawLimitEnabled = false;
  float yawLimitMin = -90.0f;
  float yawLimitMax = 90.0f;
  float yawLimitOffset = 0.0f;
};

struct PostCopy {
  // Stored as text and checked in writePost, not when the attribute is set on an object without an
  // owner.
  std::string toneMappingMode = "linear";
  float exposure = 1.0f;
  float contrast = 1.0f;
  float contrastCenter = 0.5f;
  float saturation = 1.0f;
  float sharpen = 0.0f;
  float sharpenLimit = 0.23f;
  float bloomBrightness = 0.0f;
  float bloomSize = 0.0625f;
  float vignetteStrength = 0.0f;
  float vignetteSoftness = 0.0f;
  std::string filmGrainMode = "Off";
  bool filmGrainPreview = false;
  float filmGrainIntensity = 0.2f;
  std::string filmGrainTilingMode = "Fine";
  float filmGrainDirtIntensity = 0.0f;
  float filmGrainDirtDensity = 15.0f;
  float filmGrainDirtSize = 0.25f;
  float highlights = 0.0f;
  float shadows = 0.0f;
  float midtones = 0.0f;
  float clarity = 0.0f;
};

// Also used as a closure value for the camera attributes and as the p_group argument of
// fillCameraSettingsType, so the numbers travel through pointers and ints.
enum Group : uint8_t { GROUP_LENS, GROUP_LIMITS, GROUP_POST };

// One Python object of the three settings types; exactly one copy is set, by the group.
struct PySettings {
  PyObject_HEAD
  PyObject* owner;  // a camera wrapper (counted), or null
  // Chosen once in settingsNew from the Python type. It tells at() and writeSettings which of the
  // pointers below may be dereferenced.
  Group group;
  // This object owns its copy, and settingsDealloc deletes it; the other two pointers stay null.
  LensCopy* lens;
  LimitsCopy* limits;
  PostCopy* post;
};

// ---- Resolving the camera ----

bool resolveCamera(PyObject* p_wrapper, CameraSceneObject*& r_camera) {
  // Finds the camera anew from the wrapper's id at each access, and no settings object keeps a raw
  // camera pointer. If the camera is deleted while a script still holds its lens object, the next
  // access raises ReferenceError instead of touching freed memory.
  auto* wrapper = reinterpret_cast<PySceneObjectWrapper*>(p_wrapper);
  if (!wrapper->alive) {
    raiseLogged(PyExc_ReferenceError, kGone);
    return false;
  }
  Scene* scene = pythonCurrentScene();
  SceneObject* found = scene && wrapper->uid ? scene->findObjectById(wrapper->uid) : nullptr;
  // The type code is compared before the cast, so an id that belongs to another kind of scene
  // object gives null and the second message.
  r_camera = found && found->getTypeCode() == fourCC("CAMO") ? static_cast<CameraSceneObject*>(found) : nullptr;
  if (!r_camera) {
    raiseLogged(PyExc_ReferenceError, kWrongCamera);
    return false;
  }
  return true;
}

// ---- Camera to copy ----

void fillLens(const CameraSceneObject& p_camera, LensCopy& r_copy) {
  r_copy.safeFrameEnabled = p_camera.safeFrame;
  r_copy.safeFrameOpacity = p_camera.safeFrameOpacity;
  r_copy.dofMode = p_camera.dofMode;
  r_copy.dofFocusDistance = p_camera.focusDistance;
  r_copy.dofStop = p_camera.fStop;
  r_copy.dofAnamorphicRatio = p_camera.anamorphicRatio;
  r_copy.dofAperture = p_camera.apertureShape.path;
  r_copy.dofApertureRotation = p_camera.apertureShape.rotation;
  // Distortion and chromatic aberration are offered as lens attributes but stored in the camera's
  // post effect. Elements 0 to 2 of chromaticAberration are red, green and blue, and element 3 is
  // the strength.
  r_copy.distortionBarrel = p_camera.postEffect.barrel;
  r_copy.distortionChromaticAberration = p_camera.postEffect.chromaticAberration[3];
  r_copy.distortionCARed = p_camera.postEffect.chromaticAberration[0];
  r_copy.distortionCAGreen = p_camera.postEffect.chromaticAberration[1];
  r_copy.distortionCABlue = p_camera.postEffect.chromaticAberration[2];
  r_copy.lensFlareStrength = p_camera.flareStrength;
  r_copy.lensFlareCoating = p_camera.flareCoating;
  r_copy.lensFlareSize = p_camera.flareSize;
  r_copy.motionBlurEnable = p_camera.motionBlur;
  r_copy.motionBlurEnableLoopingAnimation = p_camera.motionBlurLoop;
  r_copy.motionBlurShutterSpeed = p_camera.shutterSpeed;
  r_copy.motionBlurSamples = int32_t(p_camera.motionBlurSamples);
}

void fillLimits(const CameraSceneObject& p_camera, LimitsCopy& r_copy) {
  const CameraLimits& l = p_camera.limits;
  // Read from the class, not from p_camera, because the switch is shared by all cameras.
  r_copy.useLimitsInViewport = CameraSceneObject::useLimits;
  // The pan flags: X and Z locked is a restriction to the Y axis, Y locked as well locks all.
  const bool panLimited = l.panAxisLock[0] || l.panAxisLock[2];
  const bool yAxis = l.panAxisLock[0] && l.panAxisLock[2];
  // Traced for locks on X, Y, Z: 1,0,1 gives "YAxis" and 1,1,1 gives "Locked". A lock on X alone,
  // on Z alone or on Y alone matches no named restriction and reads as "Off".
  r_copy.panLimit = !panLimited || !yAxis ? "Off" : l.panAxisLock[1] ? "Locked" : "YAxis";
  r_copy.nearLimitEnabled = l.limNear;
  r_copy.nearLimit = l.limMinR;
  r_copy.farLimitEnabled = l.limFar;
  r_copy.farLimit = l.limMaxR;
  // In the angle arrays index 0 is pitch and index 1 is yaw. Only yaw has an offset in the copy.
  // writeLimits uses the same indices, and the two functions have to stay in step.
  r_copy.pitchLimitEnabled = l.limAng[0];
  r_copy.pitchLimitMin = l.limMinA[0];
  r_copy.pitchLimitMax = l.limMaxA[0];
  r_copy.yawLimitEnabled = l.limAng[1];
  r_copy.yawLimitMin = l.limMinA[1];
  r_copy.yawLimitMax = l.limMaxA[1];
  r_copy.yawLimitOffset = l.limOffA[1];
}

const char* toneMappingName(int32_t p_toneMap) {
  // The order must follow the TONEMAP_ values, since the stored number is the index here while
  // writePost goes through the constants. Index 2 reads as "filmic", and writePost accepts that
  // name beside "hejl", so a value that was read can be written back. Numbers outside 0 to 3 never
  // index the table.
  static const char* const names[4] = {"linear", "reinhard", "filmic", "aces"};
  return p_toneMap >= 0 && p_toneMap < 4 ? names[p_toneMap] : "<unknown>";
}

void fillPost(const PostEffect& p_effect, PostCopy& r_copy) {
  r_copy.toneMappingMode = toneMappingName(p_effect.toneMap);
  // Exposure, contrast, contrast centre, saturation, bloom brightness and vignette strength each
  // sit in element 3 of an array. The copy has no fields for elements 0 to 2 of those arrays, so a
  // script does not see them here.
  r_copy.exposure = p_effect.brightness[3];
  r_copy.contrast = p_effect.contrast[3];
  r_copy.contrastCenter = p_effect.bias[3];
  r_copy.saturation = p_effect.saturation[3];
  r_copy.sharpen = p_effect.sharpen;
  r_copy.sharpenLimit = p_effect.sharpenLimit;
  r_copy.bloomBrightness = p_effect.bloomColor[3];
  r_copy.bloomSize = p_effect.bloomSize;
  r_copy.vignetteStrength = p_effect.vignette[3];
  r_copy.vignetteSoftness = p_effect.vignetteCurve;
  // The grain mode and the tiling mode are numbers in the effect and names in the copy. writePost
  // turns them back with the matching parse functions.
  r_copy.filmGrainMode = filmGrainModeName(p_effect.filmGrainMode);
  r_copy.filmGrainPreview = p_effect.filmGrainPreview;
  r_copy.filmGrainIntensity = p_effect.filmGrainIntensity;
  r_copy.filmGrainTilingMode = filmGrainScaleName(p_effect.filmGrainTilingMode);
  r_copy.filmGrainDirtIntensity = p_effect.filmGrainDirtIntensity;
  r_copy.filmGrainDirtDensity = p_effect.filmGrainDirtDensity;
  r_copy.filmGrainDirtSize = p_effect.filmGrainDirtSize;
  r_copy.highlights = p_effect.highlights;
  r_copy.shadows = p_effect.shadows;
  r_copy.midtones = p_effect.midtones;
  r_copy.clarity = p_effect.clarity;
}

// ---- Copy to camera ----

void writeLens(const LensCopy& p_copy, CameraSceneObject& r_camera) {
  // An empty path is the default shape; the texture reloads only when the path changed.
  r_camera.apertureShape.set(p_copy.dofAperture, true);
  r_camera.safeFrame = p_copy.safeFrameEnabled;
  r_camera.safeFrameOpacity = p_copy.safeFrameOpacity;
  r_camera.dofMode = p_copy.dofMode;
  r_camera.focusDistance = p_copy.dofFocusDistance;
  // The focus distance is stored twice so that both members agree after a script sets it. fillLens
  // reads back focusDistance only.
  r_camera.stickyFocusDistance = p_copy.dofFocusDistance;
  r_camera.fStop = p_copy.dofStop;
  r_camera.anamorphicRatio = p_copy.dofAnamorphicRatio;
  r_camera.apertureShape.rotation = p_copy.dofApertureRotation;
  // A reference into the camera, so just the distortion and aberration members change here and the
  // rest of the post effect stays as it is.
  PostEffect& post = r_camera.postEffect;
  post.barrel = p_copy.distortionBarrel;
  post.chromaticAberration[3] = p_copy.distortionChromaticAberration;
  post.chromaticAberration[0] = p_copy.distortionCARed;
  post.chromaticAberration[1] = p_copy.distortionCAGreen;
  post.chromaticAberration[2] = p_copy.distortionCABlue;
  r_camera.flareStrength = p_copy.lensFlareStrength;
  r_camera.flareCoating = p_copy.lensFlareCoating;
  r_camera.flareSize = p_copy.lensFlareSize;
  r_camera.motionBlur = p_copy.motionBlurEnable;
  r_camera.motionBlurLoop = p_copy.motionBlurEnableLoopingAnimation;
  r_camera.shutterSpeed = p_copy.motionBlurShutterSpeed;
  // As many samples as the lens panel takes: a final render makes samples + 1 instants, so a
  // negative count wrapped to four billion (none at all after the wrap) and two billion ran for
  // days.
  r_camera.motionBlurSamples = uint32_t(std::clamp(p_copy.motionBlurSamples, 0, kMaxMotionBlurSamples));
}

// The other limit fields are written before an unknown pan-limit name is refused; the pan
// restriction then keeps the camera's stored mode.
bool writeLimits(const LimitsCopy& p_copy, CameraSceneObject& r_camera) {
  CameraLimits& l = r_camera.limits;
  l.limNear = p_copy.nearLimitEnabled;
  l.limMinR = p_copy.nearLimit;
  l.limFar = p_copy.farLimitEnabled;
  l.limMaxR = p_copy.farLimit;
  l.limAng[0] = p_copy.pitchLimitEnabled;
  l.limAng[1] = p_copy.yawLimitEnabled;
  l.limMinA[0] = p_copy.pitchLimitMin;
  l.limMaxA[0] = p_copy.pitchLimitMax;
  l.limMinA[1] = p_copy.yawLimitMin;
  l.limMaxA[1] = p_copy.yawLimitMax;
  l.limOffA[1] = p_copy.yawLimitOffset;
  // Assigning limits to one camera therefore also sets the viewport switch for the others. It is
  // written before the pan name is checked, so a refused name does not hold it back.
  CameraSceneObject::useLimits = p_copy.useLimitsInViewport;
  // The comparison ignores case, so "yaxis", "YAxis" and "YAXIS" all select the same mode.
  const std::string pan = lowered(p_copy.panLimit);
  if (pan == "off" || pan == "yaxis" || pan == "locked") {
    // The stored mode is 0 for off, 1 for locked and 2 for the Y axis, which differs from the
    // order in which the error text lists the names.
    r_camera.limPanM = pan == "off" ? 0 : pan == "locked" ? 1 : 2;
    // fillLimits reads the panAxisLock flags and not limPanM, so what a script reads back as
    // panLimit depends on the flags after this call.
    r_camera.applyPanLimitMode();
    return true;
  }
  r_camera.applyPanLimitMode();
  raiseLogged(PyExc_NameError, kPanNames);
  return false;
}

bool writePost(const PostCopy& p_copy, CameraSceneObject& r_camera) {
  // Works on a copy of the camera's effect for two reasons. An unknown tone mapping name returns
  // before anything reaches the camera, and members that PostCopy lacks, such as barrel distortion
  // and the first three elements of the colour arrays, keep their values.
  PostEffect e = r_camera.postEffect;
  const std::string tone = lowered(p_copy.toneMappingMode);
  if (tone == "linear") e.toneMap = TONEMAP_LINEAR;
  else if (tone == "reinhard") e.toneMap = TONEMAP_REINHARD;
  else if (tone == "hejl" || tone == "filmic") e.toneMap = TONEMAP_HEJL;
  else if (tone == "aces") e.toneMap = TONEMAP_ACES;
  else {
    // The refusal is a NameError, as for an unknown pan limit, but here nothing of the copy has
    // been written yet.
    raiseLogged(PyExc_NameError, kToneNames);
    return false;
  }
  e.brightness[3] = p_copy.exposure;
  e.contrast[3] = p_copy.contrast;
  e.bias[3] = p_copy.contrastCenter;
  e.saturation[3] = p_copy.saturation;
  e.sharpen = p_copy.sharpen;
  e.sharpenLimit = p_copy.sharpenLimit;
  e.bloomColor[3] = p_copy.bloomBrightness;
  e.bloomSize = p_copy.bloomSize;
  e.vignette[3] = p_copy.vignetteStrength;
  e.vignetteCurve = p_copy.vignetteSoftness;
  e.filmGrainPreview = p_copy.filmGrainPreview;
  e.filmGrainIntensity = p_copy.filmGrainIntensity;
  e.filmGrainDirtIntensity = p_copy.filmGrainDirtIntensity;
  e.filmGrainDirtDensity = p_copy.filmGrainDirtDensity;
  e.filmGrainDirtSize = p_copy.filmGrainDirtSize;
  e.highlights = p_copy.highlights;
  e.shadows = p_copy.shadows;
  e.midtones = p_copy.midtones;
  e.clarity = p_copy.clarity;
  e.filmGrainMode = parseFilmGrainMode(p_copy.filmGrainMode);
  e.filmGrainTilingMode = parseFilmGrainScale(p_copy.filmGrainTilingMode);
  // The camera takes the whole effect in a single assignment once every field is set.
  r_camera.postEffect = e;
  return true;
}

// Writes a settings object into the camera behind p_wrapper, as the camera attribute of
// p_group does: a value of another type changes nothing and raises nothing.
bool writeSettings(PyObject* p_wrapper, Group p_group, PyObject* p_value) {
  CameraSceneObject* camera = nullptr;
  if (!resolveCamera(p_wrapper, camera)) return false;
  // The group decides which Python type is accepted. Since settingsNew derives the group from the
  // type too, a value that passes the check below has the matching copy set.
  const OrvoType wanted = p_group == GROUP_LENS ? T_CameraLens : p_group == GROUP_LIMITS ? T_CameraLimits
                                                                                         : T_CameraPostEffect;
  // PyObject_TypeCheck also lets subclasses through. The value may belong to another camera: its
  // copy is written as it stands, without a refresh, and its owner does not change, so after
  // b.lens = a.lens the object read from a still follows a.
  if (!p_value || !PyObject_TypeCheck(p_value, orvoType(wanted))) return true;
  const auto* settings = reinterpret_cast<PySettings*>(p_value);
  switch (p_group) {
    case GROUP_LENS: writeLens(*settings->lens, *camera); return true;
    case GROUP_LIMITS: return writeLimits(*settings->limits, *camera);
    default: return writePost(*settings->post, *camera);
  }
}

// ---- The settings types ----

PyObject* settingsNew(PyTypeObject* p_type, PyObject*, PyObject*) {
  // The shared constructor of the three types. Constructor arguments are ignored, and the object
  // starts without an owner.
  auto* self = reinterpret_cast<PySettings*>(p_type->tp_alloc(p_type, 0));
  if (!self) return nullptr;
  // The pointers are set to null before anything can fail, because the Py_DECREF on the error path
  // runs settingsDealloc, which releases all of them.
  self->owner = nullptr;
  self->lens = nullptr;
  self->limits = nullptr;
  self->post = nullptr;
  // A subtype test instead of an equality test, so a Python subclass of CameraLens gets the lens
  // group. Whatever is neither lens nor limits becomes a post effect.
  if (PyType_IsSubtype(p_type, orvoType(T_CameraLens))) {
    self->group = GROUP_LENS;
    // The nothrow form gives null on failure, which becomes a MemoryError below instead of a C++
    // exception passing through the interpreter.
    self->lens = new (std::nothrow) LensCopy();
  } else if (PyType_IsSubtype(p_type, orvoType(T_CameraLimits))) {
    self->group = GROUP_LIMITS;
    self->limits = new (std::nothrow) LimitsCopy();
  } else {
    self->group = GROUP_POST;
    self->post = new (std::nothrow) PostCopy();
  }
  if (!self->lens && !self->limits && !self->post) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(self);
}

void settingsDealloc(PyObject* p_object) {
  auto* self = reinterpret_cast<PySettings*>(p_object);
  // The owner may be null and two of the copies always are; Py_CLEAR and delete both accept that.
  // The copies have to go before tp_free releases the memory that holds their pointers.
  Py_CLEAR(self->owner);
  delete self->lens;
  delete self->limits;
  delete self->post;
  Py_TYPE(p_object)->tp_free(p_object);
}

// A new settings object of p_group owned by a new wrapper of p_camera, filled from it.
PyObject* newOwnedSettings(CameraSceneObject& p_camera, Group p_group) {
  const OrvoType type = p_group == GROUP_LENS ? T_CameraLens : p_group == GROUP_LIMITS ? T_CameraLimits
                                                                                       : T_CameraPostEffect;
  PyObject* made = settingsNew(orvoType(type), nullptr, nullptr);
  if (!made) return nullptr;
  auto* self = reinterpret_cast<PySettings*>(made);
  // The object holds its own reference to this wrapper, so it keeps working after the script drops
  // the camera variable.
  self->owner = wrapSceneObject(&p_camera);
  if (!self->owner) {
    // Dropping the only reference also frees the copy through settingsDealloc.
    Py_DECREF(made);
    return nullptr;
  }
  // The fill is needed even though reads refresh. In camera.lens.dofStop = 4.0 the new object is
  // written before it is read, and setField sends the whole copy back; without the fill the other
  // lens settings would fall to their defaults.
  if (self->lens) fillLens(p_camera, *self->lens);
  if (self->limits) fillLimits(p_camera, *self->limits);
  if (self->post) fillPost(p_camera.postEffect, *self->post);
  return made;
}

// Replaces the whole copy with the camera's present values. Without an owner there is nothing to
// fetch and the copy stands. False means that an exception is set and the caller must return null.
bool refresh(PySettings& r_self) {
  if (!r_self.owner) return true;
  CameraSceneObject* camera = nullptr;
  if (!resolveCamera(r_self.owner, camera)) return false;
  if (r_self.lens) fillLens(*camera, *r_self.lens);
  if (r_self.limits) fillLimits(*camera, *r_self.limits);
  if (r_self.post) fillPost(camera->postEffect, *r_self.post);
  return true;
}

// The first four kinds name the C++ type of the member: bool, float, int32_t and std::string.
// F_DOF_ENABLED is a bool view of the integer dofMode and is handled apart in the getter and the
// setter.
enum FieldKind : uint8_t { F_BOOL, F_FLOAT, F_INT, F_STR, F_DOF_ENABLED };

// One attribute of a settings type: where it lives in its group's copy and how it converts.
struct Field {
  // Says which struct the offset was taken from. The copy itself is picked by the group of the
  // Python object, so a table must hold fields of one group only.
  Group group;
  FieldKind kind;
  // Bytes from the start of the copy. Together with kind it must describe the real member, because
  // the access is a plain cast that nothing checks.
  size_t offset;
  float low;  // clamp bounds; low > high means none
  float high;
};

// The low bound of a field without clamping. The macros pair it with a high bound of 0.0, and
// since 1.0 is above 0.0 the test in setField comes out false.
constexpr float kNone = 1.0f;

// Gives a reference to the member that a field describes inside the object's copy. T has to be the
// member's exact type; the switch on kind in the callers sees to that.
template <class T>
T& at(PySettings& r_self, const Field& p_field) {
  char* base = r_self.group == GROUP_LENS     ? reinterpret_cast<char*>(r_self.lens)
               : r_self.group == GROUP_LIMITS ? reinterpret_cast<char*>(r_self.limits)
                                              : reinterpret_cast<char*>(r_self.post);
  return *reinterpret_cast<T*>(base + p_field.offset);
}

PyObject* getField(PyObject* p_self, void* p_closure) {
  auto& self = *reinterpret_cast<PySettings*>(p_self);
  const Field& field = *static_cast<const Field*>(p_closure);
  // Refreshing first means that a held object shows later changes of the camera, made by other
  // code or through another settings object. If the camera is gone, the read fails instead of
  // giving old values.
  if (!refresh(self)) return nullptr;
  switch (field.kind) {
    case F_BOOL: return pyFromBool(at<bool>(self, field));
    case F_FLOAT: return pyFromFloat(at<float>(self, field));
    case F_INT: return pyFromInt(at<int32_t>(self, field));
    case F_STR: return pyFromString(at<std::string>(self, field));
    default: return pyFromBool(self.lens->dofMode > 0);
  }
}

// Converts into a local variable first and stores only on success, so a value that cannot be
// converted leaves both the copy and the camera as they were.
int setField(PyObject* p_self, PyObject* p_value, void* p_closure) {
  auto& self = *reinterpret_cast<PySettings*>(p_self);
  const Field& field = *static_cast<const Field*>(p_closure);
  const bool clamps = field.low <= field.high;
  switch (field.kind) {
    case F_BOOL: {
      bool value = false;
      if (!attrToExactBool(p_value, value)) return -1;
      at<bool>(self, field) = value;
      break;
    }
    case F_FLOAT: {
      float value = 0.0f;
      if (!attrToFiniteFloat(p_value, value)) return -1;
      // A value out of range is moved to the nearest bound without an error: 1.7 for
      // filmGrainIntensity is stored as 1.0, and -0.2 as 0.0.
      if (clamps) value = std::fmin(std::fmax(value, field.low), field.high);
      at<float>(self, field) = value;
      break;
    }
    case F_INT: {
      int32_t value = 0;
      if (!attrToInt(p_value, value)) return -1;
      // The bounds are kept as floats and compared as integers. For dofMode, limited to 0 through
      // 2, a 5 becomes 2 and a -1 becomes 0.
      if (clamps) value = value < int32_t(field.low) ? int32_t(field.low) : value > int32_t(field.high) ? int32_t(field.high) : value;
      at<int32_t>(self, field) = value;
      break;
    }
    case F_STR: {
      std::string value;
      if (!attrToString(p_value, value)) return -1;
      at<std::string>(self, field) = value;
      break;
    }
    default: {
      bool value = false;
      if (!attrToExactBool(p_value, value)) return -1;
      int32_t& mode = self.lens->dofMode;
      // Switching on keeps a mode that is already active, so 2 stays 2, and turns 0 into 1.
      // Switching off stores 0 and forgets the mode: a camera at 2 that is switched off and on
      // again ends at 1.
      mode = value ? (mode == 0 ? 1 : mode) : 0;
      break;
    }
  }
  if (!self.owner) return 0;
  // The copy already holds the new value here. If the write is refused, as for an unknown
  // panLimit, the exception goes to the script and the copy keeps the refused text until the next
  // read refreshes it.
  return writeSettings(self.owner, self.group, p_self) ? 0 : -1;
}

// The macros tie each row to the struct of its group, so offsetof fails to compile for a member
// that the struct lacks. The kind is still given by hand and must fit the member.
#define LENS(member, kind) Field{GROUP_LENS, kind, offsetof(LensCopy, member), kNone, 0.0f}
#define LIMIT(member, kind) Field{GROUP_LIMITS, kind, offsetof(LimitsCopy, member), kNone, 0.0f}
#define POST(member, kind) Field{GROUP_POST, kind, offsetof(PostCopy, member), kNone, 0.0f}
#define POST_CLAMPED(member, low, high) Field{GROUP_POST, F_FLOAT, offsetof(PostCopy, member), low, high}

// The attribute table further down refers to these rows by number, so inserting or moving a row
// shifts every later attribute to the wrong member. Rows 2 and 3 both point at dofMode, first as
// the clamped number and then as the on/off view.
const Field kLens[] = {
    LENS(safeFrameEnabled, F_BOOL),
    LENS(safeFrameOpacity, F_FLOAT),
    Field{GROUP_LENS, F_INT, offsetof(LensCopy, dofMode), 0.0f, 2.0f},
    LENS(dofMode, F_DOF_ENABLED),
    LENS(dofFocusDistance, F_FLOAT),
    LENS(dofStop, F_FLOAT),
    LENS(dofAnamorphicRatio, F_FLOAT),
    LENS(dofAperture, F_STR),
    LENS(dofApertureRotation, F_FLOAT),
    LENS(distortionBarrel, F_FLOAT),
    LENS(distortionChromaticAberration, F_FLOAT),
    LENS(distortionCARed, F_FLOAT),
    LENS(distortionCAGreen, F_FLOAT),
    LENS(distortionCABlue, F_FLOAT),
    LENS(lensFlareStrength, F_FLOAT),
    LENS(lensFlareCoating, F_FLOAT),
    LENS(lensFlareSize, F_FLOAT),
    LENS(motionBlurEnable, F_BOOL),
    LENS(motionBlurEnableLoopingAnimation, F_BOOL),
    LENS(motionBlurShutterSpeed, F_FLOAT),
    LENS(motionBlurSamples, F_INT),
};

// Thirteen rows, numbered 0 to 12 in reading order, from left to right and then down.
// kLimitsAttributes depends on those numbers.
const Field kLimits[] = {
    LIMIT(useLimitsInViewport, F_BOOL), LIMIT(panLimit, F_STR),          LIMIT(nearLimitEnabled, F_BOOL),
    LIMIT(nearLimit, F_FLOAT),          LIMIT(farLimitEnabled, F_BOOL),  LIMIT(farLimit, F_FLOAT),
    LIMIT(pitchLimitEnabled, F_BOOL),   LIMIT(pitchLimitMin, F_FLOAT),   LIMIT(pitchLimitMax, F_FLOAT),
    LIMIT(yawLimitEnabled, F_BOOL),     LIMIT(yawLimitMin, F_FLOAT),     LIMIT(yawLimitMax, F_FLOAT),
    LIMIT(yawLimitOffset, F_FLOAT),
};

// Rows 0 to 21, referred to by number in kPostAttributes. The clamped rows carry the same ranges
// that the attribute help texts give to scripts, so change both together.
const Field kPost[] = {
    POST(toneMappingMode, F_STR),
    POST(exposure, F_FLOAT),
    POST(contrast, F_FLOAT),
    POST(contrastCenter, F_FLOAT),
    POST(saturation, F_FLOAT),
    POST(sharpen, F_FLOAT),
    POST(sharpenLimit, F_FLOAT),
    POST(bloomBrightness, F_FLOAT),
    POST(bloomSize, F_FLOAT),
    POST(vignetteStrength, F_FLOAT),
    POST(vignetteSoftness, F_FLOAT),
    POST(filmGrainMode, F_STR),
    POST(filmGrainPreview, F_BOOL),
    POST_CLAMPED(filmGrainIntensity, 0.0f, 1.0f),
    POST(filmGrainTilingMode, F_STR),
    POST_CLAMPED(filmGrainDirtIntensity, 0.0f, 1.0f),
    POST_CLAMPED(filmGrainDirtDensity, 0.0f, 50.0f),
    POST_CLAMPED(filmGrainDirtSize, 0.0f, 1.0f),
    POST_CLAMPED(highlights, -1.0f, 1.0f),
    POST_CLAMPED(shadows, -1.0f, 1.0f),
    POST_CLAMPED(midtones, -1.0f, 1.0f),
    POST_CLAMPED(clarity, -1.0f, 1.0f),
};

#undef LENS
#undef LIMIT
#undef POST
#undef POST_CLAMPED

// The closure is a plain void pointer, hence the const_cast. getField and setField cast it back to
// a const Field and do not write through it. The tables are static, so the pointers stay valid as
// long as the types use them.
#define ATTR(name, doc, table, index) \
  {name, &getField, &setField, doc, const_cast<Field*>(&table[index])}

// The last number in each entry is the row in kLens. A new attribute is easiest to add at the end
// of both tables, before the null row that ends this one.
PyGetSetDef kLensAttributes[] = {
    ATTR("safeFrameEnabled", "safeFrameEnabled: bool\nThe safe frame is shown.", kLens, 0),
    ATTR("safeFrameOpacity", "safeFrameOpacity: float\nOpacity of the safe frame.", kLens, 1),
    ATTR("dofMode", "dofMode: int\nDepth of field: 0 off, 1 post effect, 2 ray traced.", kLens, 2),
    ATTR("dofEnabled", "dofEnabled: bool\nDepth of field is on (mode above 0).", kLens, 3),
    ATTR("dofFocusDistance", "dofFocusDistance: float\nFocus distance.", kLens, 4),
    ATTR("dofStop", "dofStop: float\nThe f-stop.", kLens, 5),
    ATTR("dofAnamorphicRatio", "dofAnamorphicRatio: float\nAnamorphic ratio.", kLens, 6),
    ATTR("dofAperture", "dofAperture: str\nPath of the aperture shape texture; empty for the default.", kLens, 7),
    ATTR("dofApertureRotation", "dofApertureRotation: float\nRotation of the aperture shape, degrees.", kLens, 8),
    ATTR("distortionBarrel", "distortionBarrel: float\nBarrel distortion.", kLens, 9),
    ATTR("distortionChromaticAberration", "distortionChromaticAberration: float\nChromatic aberration strength.",
         kLens, 10),
    ATTR("distortionCARed", "distortionCARed: float\nChromatic aberration, red.", kLens, 11),
    ATTR("distortionCAGreen", "distortionCAGreen: float\nChromatic aberration, green.", kLens, 12),
    ATTR("distortionCABlue", "distortionCABlue: float\nChromatic aberration, blue.", kLens, 13),
    ATTR("lensFlareStrength", "lensFlareStrength: float\nLens flare strength.", kLens, 14),
    ATTR("lensFlareCoating", "lensFlareCoating: float\nLens flare coating.", kLens, 15),
    ATTR("lensFlareSize", "lensFlareSize: float\nLens flare size.", kLens, 16),
    ATTR("motionBlurEnable", "motionBlurEnable: bool\nMotion blur is on.", kLens, 17),
    ATTR("motionBlurEnableLoopingAnimation",
         "motionBlurEnableLoopingAnimation: bool\nThe last frame wraps to the first for accumulation.", kLens, 18),
    ATTR("motionBlurShutterSpeed", "motionBlurShutterSpeed: float\nShutter speed in seconds.", kLens, 19),
    ATTR("motionBlurSamples", "motionBlurSamples: unsigned int\nMotion blur samples.", kLens, 20),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The numbers follow kLimits, where panLimit is row 1 and yawLimitOffset is row 12.
PyGetSetDef kLimitsAttributes[] = {
    ATTR("useLimitsInViewport", "useLimitsInViewport: bool\nOrbiting clamps to the limits.", kLimits, 0),
    ATTR("panLimit", "panLimit: str\n'Off', 'YAxis' or 'Locked'.", kLimits, 1),
    ATTR("nearLimitEnabled", "nearLimitEnabled: bool\nNear orbit limit on.", kLimits, 2),
    ATTR("nearLimit", "nearLimit: float\nNear orbit distance.", kLimits, 3),
    ATTR("farLimitEnabled", "farLimitEnabled: bool\nFar orbit limit on.", kLimits, 4),
    ATTR("farLimit", "farLimit: float\nFar orbit distance.", kLimits, 5),
    ATTR("pitchLimitEnabled", "pitchLimitEnabled: bool\nPitch limit on.", kLimits, 6),
    ATTR("pitchLimitMin", "pitchLimitMin: float\nMinimum pitch, degrees.", kLimits, 7),
    ATTR("pitchLimitMax", "pitchLimitMax: float\nMaximum pitch, degrees.", kLimits, 8),
    ATTR("yawLimitEnabled", "yawLimitEnabled: bool\nYaw limit on.", kLimits, 9),
    ATTR("yawLimitMin", "yawLimitMin: float\nMinimum yaw, degrees.", kLimits, 10),
    ATTR("yawLimitMax", "yawLimitMax: float\nMaximum yaw, degrees.", kLimits, 11),
    ATTR("yawLimitOffset", "yawLimitOffset: float\nYaw offset, degrees.", kLimits, 12),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The numbers follow kPost. The order of entries here is free; only the row number links an entry
// to its member.
PyGetSetDef kPostAttributes[] = {
    ATTR("toneMappingMode", "toneMappingMode: str\n'linear', 'reinhard', 'filmic' (or 'hejl') or 'aces'.", kPost, 0),
    ATTR("exposure", "exposure: float\nExposure.", kPost, 1),
    ATTR("contrast", "contrast: float\nContrast.", kPost, 2),
    ATTR("contrastCenter", "contrastCenter: float\nContrast centre.", kPost, 3),
    ATTR("saturation", "saturation: float\nSaturation.", kPost, 4),
    ATTR("sharpen", "sharpen: float\nSharpen strength.", kPost, 5),
    ATTR("sharpenLimit", "sharpenLimit: float\nSharpen limit.", kPost, 6),
    ATTR("bloomBrightness", "bloomBrightness: float\nBloom brightness.", kPost, 7),
    ATTR("bloomSize", "bloomSize: float\nBloom size.", kPost, 8),
    ATTR("vignetteStrength", "vignetteStrength: float\nVignette strength.", kPost, 9),
    ATTR("vignetteSoftness", "vignetteSoftness: float\nVignette softness.", kPost, 10),
    ATTR("filmGrainMode", "filmGrainMode: str\n'Off', 'Film' or 'Digital'.", kPost, 11),
    ATTR("filmGrainPreview", "filmGrainPreview: bool\nAnimated grain preview.", kPost, 12),
    ATTR("filmGrainIntensity", "filmGrainIntensity: float\nGrain intensity, 0 to 1.", kPost, 13),
    ATTR("filmGrainTilingMode", "filmGrainTilingMode: str\n'Fine', 'Medium' or 'Coarse'.", kPost, 14),
    ATTR("filmGrainDirtIntensity", "filmGrainDirtIntensity: float\nDirt intensity, 0 to 1.", kPost, 15),
    ATTR("filmGrainDirtDensity", "filmGrainDirtDensity: float\nDirt density, 0 to 50.", kPost, 16),
    ATTR("filmGrainDirtSize", "filmGrainDirtSize: float\nDirt size, 0 to 1.", kPost, 17),
    ATTR("highlights", "highlights: float\nHighlights adjustment, -1 to 1.", kPost, 18),
    ATTR("shadows", "shadows: float\nShadows adjustment, -1 to 1.", kPost, 19),
    ATTR("midtones", "midtones: float\nMidtones adjustment, -1 to 1.", kPost, 20),
    ATTR("clarity", "clarity: float\nClarity adjustment, -1 to 1.", kPost, 21),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef ATTR

// ---- orvo.CameraObject ----

PyObject* cameraNew(PyTypeObject*, PyObject*, PyObject*) { return newSceneObjectNamed<CameraSceneObject>("Camera"); }

PyObject* getMode(PyObject* p_self, void*) {
  CameraSceneObject* camera = nullptr;
  if (!sceneObjectAs(p_self, camera)) return nullptr;
  // Any projection other than the orthographic one reads as "perspective".
  return pyFromString(camera->view.projection == PROJECTION_ORTHOGRAPHIC ? "orthographic" : "perspective");
}

int setMode(PyObject* p_self, PyObject* p_value, void*) {
  CameraSceneObject* camera = nullptr;
  std::string text;
  // The camera is resolved before the value is converted, so a dead wrapper is reported even when
  // the value is bad as well.
  if (!sceneObjectAs(p_self, camera) || !attrToString(p_value, text)) return -1;
  text = lowered(text);
  // The case of the word is ignored. A word other than these two leaves the projection as it is,
  // and the assignment still succeeds.
  if (text == "perspective") camera->view.projection = PROJECTION_PERSPECTIVE;
  if (text == "orthographic") camera->view.projection = PROJECTION_ORTHOGRAPHIC;
  return 0;
}

// Closure values for the float attributes; the near-plane scale is the default branch in both the
// getter and the setter.
enum CameraValue { VALUE_FOV, VALUE_ORTHO_SCALE, VALUE_FOCAL_LENGTH, VALUE_NEAR_SCALE };

PyObject* getCameraFloat(PyObject* p_self, void* p_closure) {
  CameraSceneObject* camera = nullptr;
  if (!sceneObjectAs(p_self, camera)) return nullptr;
  switch (reinterpret_cast<intptr_t>(p_closure)) {
    case VALUE_FOV: return pyFromFloat(camera->view.fieldOfView);
    case VALUE_ORTHO_SCALE: return pyFromFloat(camera->view.orthoHeight);
    case VALUE_FOCAL_LENGTH:
      // Worked out from the field of view, not read from the stored focalLength. With a frame 24
      // mm high, 90 degrees gives 24 / (2 * tan 45), which is 12 mm, and 45 degrees gives about 29
      // mm.
      return pyFromFloat(24.0f / (2.0f * std::tan(camera->view.fieldOfView * 0.5f / kDegrees)));
    default: return pyFromFloat(camera->view.nearScale);
  }
}

int setCameraFloat(PyObject* p_self, PyObject* p_value, void* p_closure) {
  CameraSceneObject* camera = nullptr;
  float value = 0.0f;
  if (!sceneObjectAs(p_self, camera) || !attrToFiniteFloat(p_value, value)) return -1;
  switch (reinterpret_cast<intptr_t>(p_closure)) {
    case VALUE_FOV:
      // The angle is stored before the camera is told, so fieldOfViewChanged finds the new value.
      camera->view.fieldOfView = value;
      camera->fieldOfViewChanged();
      break;
    case VALUE_ORTHO_SCALE: camera->view.orthoHeight = value; break;
    case VALUE_FOCAL_LENGTH: {
      // A focal length at or below 0 has no field of view; the lens range of the camera holds.
      const float fov = value > 0.0f ? 2.0f * std::atan(24.0f / (2.0f * value)) * kDegrees : 150.0f;
      // The angle is held between 0.1 and 150 degrees. 12 mm gives 90 degrees and passes. 1 mm
      // would give about 170.5 degrees, so the angle becomes 150 and the stored focal length is
      // worked out again from it, about 3.2 mm.
      camera->view.fieldOfView = std::fmin(std::fmax(fov, 0.1f), 150.0f);
      camera->focalLength = fov == camera->view.fieldOfView
                                ? value
                                : 24.0f / (2.0f * std::tan(camera->view.fieldOfView * 0.5f / kDegrees));
      break;
    }
    default: camera->view.nearScale = value; break;
  }
  return 0;
}

// Each read makes a new settings object, so two reads of camera.lens are different Python objects.
// Both are tied to the same camera, and a change through one shows in the next read of the other.
PyObject* getSettings(PyObject* p_self, void* p_closure) {
  CameraSceneObject* camera = nullptr;
  if (!resolveCamera(p_self, camera)) return nullptr;
  return newOwnedSettings(*camera, Group(reinterpret_cast<intptr_t>(p_closure)));
}

int setSettings(PyObject* p_self, PyObject* p_value, void* p_closure) {
  // The deletion has to be refused here, because writeSettings takes a null value for one of the
  // wrong type and reports success.
  if (!p_value) {
    PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
    return -1;
  }
  return writeSettings(p_self, Group(reinterpret_cast<intptr_t>(p_closure)), p_value) ? 0 : -1;
}

PyObject* loadPostEffect(PyObject* p_self, PyObject* p_args) {
  CameraSceneObject* camera = nullptr;
  const char* path = nullptr;
  // The arguments are parsed first, so a wrong call raises TypeError even if the camera is gone.
  // The path points into the Python string, which the argument tuple keeps alive during the call.
  if (!PyArg_ParseTuple(p_args, "s", &path) || !resolveCamera(p_self, camera)) return nullptr;
  // Read into a copy first: a file that fails leaves the camera's post effect as it was.
  PostEffect effect = camera->postEffect;
  // An empty path is refused before any file is touched. Each kind of read failure raises the same
  // FileNotFoundError, so the exception type does not tell an absent file from an unreadable one.
  if (!*path || !readPostEffectFile(absoluteFromWorkingFolder(path), effect)) {
    raiseLogged(PyExc_FileNotFoundError, kLoadFailed);
    return nullptr;
  }
  // Replaces the entire effect, including the distortion and chromatic aberration that scripts
  // reach through camera.lens.
  camera->postEffect = effect;
  Py_RETURN_NONE;
}

// Written beside the target and renamed over it, so a failed write keeps an older file.
PyObject* savePostEffect(PyObject* p_self, PyObject* p_args) {
  CameraSceneObject* camera = nullptr;
  const char* path = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &path) || !resolveCamera(p_self, camera)) return nullptr;
  // The effect is written straight from the camera, so settings held by an object without an owner
  // are not in the file until they are assigned. An empty path and a failed write raise the same
  // exception.
  if (!*path || !Stringable::writeToFile(camera->postEffect, absoluteFromWorkingFolder(path).c_str())) {
    raiseLogged(PyExc_FileNotFoundError, kSaveFailed);
    return nullptr;
  }
  Py_RETURN_NONE;
}

// Packs a small enum number into the closure pointer; the accessors cast it back through intptr_t
// and do not dereference it.
void* closure(intptr_t p_value) { return reinterpret_cast<void*>(p_value); }

PyMethodDef kCameraMethods[] = {
    {"loadPostEffect", &loadPostEffect, METH_VARARGS,
     "loadPostEffect(path: str)\nReads the camera's post effect from a post-effect file."},
    {"savePostEffect", &savePostEffect, METH_VARARGS,
     "savePostEffect(path: str)\nWrites the camera's post effect to a post-effect file."},
    {nullptr, nullptr, 0, nullptr},
};

// The closures come from two enums that both start at 0, so the number has a meaning only together
// with its accessor: 0 is VALUE_FOV for getCameraFloat and GROUP_LENS for getSettings.
PyGetSetDef kCameraAttributes[] = {
    {"mode", &getMode, &setMode, "mode: str\n\"perspective\" or \"orthographic\".", nullptr},
    {"fov", &getCameraFloat, &setCameraFloat, "fov: float\nVertical field of view in degrees.", closure(VALUE_FOV)},
    {"orthoScale", &getCameraFloat, &setCameraFloat, "orthoScale: float\nOrthographic scale in scene units.",
     closure(VALUE_ORTHO_SCALE)},
    {"focalLength", &getCameraFloat, &setCameraFloat, "focalLength: float\nFocal length in mm on a 24 mm frame.",
     closure(VALUE_FOCAL_LENGTH)},
    {"nearPlaneScale", &getCameraFloat, &setCameraFloat, "nearPlaneScale: float\nNear-plane scale.",
     closure(VALUE_NEAR_SCALE)},
    {"limits", &getSettings, &setSettings, "limits: orvo.CameraLimits\nThe camera's motion limits.",
     closure(GROUP_LIMITS)},
    {"lens", &getSettings, &setSettings, "lens: orvo.CameraLens\nThe camera's lens settings.", closure(GROUP_LENS)},
    {"postEffect", &getSettings, &setSettings, "postEffect: orvo.CameraPostEffect\nThe camera's post effect.",
     closure(GROUP_POST)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

void fillCameraObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &cameraNew;
  r_type.tp_methods = kCameraMethods;
  r_type.tp_getset = kCameraAttributes;
}

// Called with the group that belongs to r_type. The group stored in each object comes from its
// type in settingsNew and not from p_group, so a mismatch would pair an attribute table with a
// copy of another struct.
void fillCameraSettingsType(PyTypeObject& r_type, int p_group) {
  // The size must be that of PySettings, since settingsNew writes its members right after
  // tp_alloc.
  r_type.tp_basicsize = sizeof(PySettings);
  r_type.tp_new = &settingsNew;
  r_type.tp_dealloc = &settingsDealloc;
  r_type.tp_getset = p_group == GROUP_LENS ? kLensAttributes : p_group == GROUP_LIMITS ? kLimitsAttributes
                                                                                       : kPostAttributes;
}

}  // namespace orvo
