// orvo.Timeline: the animation timeline of the current scene. The Python object holds nothing;
// every call reaches the timeline of the scene that is current at that moment, so one object
// stays valid across scene loads. Plugins get it from getTimeline; calling the type is refused.
//
// Frames come from times by the timeline's rounding (an exact half rounds down). Values the
// setters cannot use are ignored without an error, as the timeline window ignores them; values
// of the wrong type raise the converters' errors.
#include <cmath>
#include <string>

#include "anim/timeline.h"
#include "core/log.h"
#include "editor/sequenceretiming.h"
#include "editor/timelineeditor.h"
#include "gui/windowregistry.h"
#include "python/pyattrhelpers.h"
#include "python/pytimeline.h"
#include "python/wrappers.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr const char* kNotInstantiable = "Timeline cannot be instantiated.";
constexpr const char* kInvalidParameter = "invalid parameter";
constexpr const char* kNegativeTime = "supplied time must be > 0";
constexpr const char* kPastLength = "time must be set less than the sequence length";
constexpr const char* kBadFrameRate = "supplied frame rate must be > 0";
constexpr const char* kTooManyFrames = "supplied frame rate would give the sequence more than 2147483647 frames";
constexpr const char* kNoScene = "There is no scene";

// The current scene's timeline; null with RuntimeError when there is no scene.
Timeline* timeline() {
  Scene* scene = pythonCurrentScene();
  if (!scene) {
    raiseLogged(PyExc_RuntimeError, kNoScene);
    return nullptr;
  }
  return &scene->timeline;
}

void refreshTimelineWindow() {
  if (auto* editor = dynamic_cast<TimelineEditor*>(WindowRegistry::findWindow("timeline"))) editor->refresh();
}

PyObject* timelineNew(PyTypeObject*, PyObject*, PyObject*) {
  raiseLogged(PyExc_TypeError, kNotInstantiable);
  return nullptr;
}

// One number argument; "invalid parameter" (replacing the interpreter's own error) for anything
// else, NaN included.
bool numberArgument(PyObject* p_args, float& r_value) {
  float value = 0.0f;
  if (!PyArg_ParseTuple(p_args, "f", &value) || std::isnan(value)) {
    PyErr_Clear();
    raiseLogged(PyExc_ValueError, kInvalidParameter);
    return false;
  }
  r_value = value;
  return true;
}

// ---- Methods ----

PyObject* getTimePy(PyObject*, PyObject*) {
  Timeline* t = timeline();
  return t ? PyFloat_FromDouble(double(t->getCurrentTime())) : nullptr;
}

PyObject* setTimePy(PyObject*, PyObject* p_args) {
  float seconds = 0.0f;
  if (!numberArgument(p_args, seconds)) return nullptr;
  Timeline* t = timeline();
  if (!t) return nullptr;
  if (seconds < 0.0f) {
    raiseLogged(PyExc_ValueError, kNegativeTime);
    return nullptr;
  }
  if (seconds > t->length) {
    raiseLogged(PyExc_ValueError, kPastLength);
    return nullptr;
  }
  // The scene follows on the editor's next update.
  t->setCurrentFrame(Timeline::roundFrame(seconds, t->usableFps()));
  Py_RETURN_NONE;
}

PyObject* getFrameRatePy(PyObject*, PyObject*) {
  Timeline* t = timeline();
  return t ? PyFloat_FromDouble(double(t->fps)) : nullptr;
}

// Through the timeline window's frame-rate change without its questions: keys are rescaled, keys
// that land on one frame become one key there (the later key's value), the range follows its
// times. Kept apart, such keys would be pushed onto the frames after them, so an animation keyed
// on every frame would play slower and run past the end of the sequence.
PyObject* resamplePy(PyObject*, PyObject* p_args) {
  float rate = 0.0f;
  if (!numberArgument(p_args, rate)) return nullptr;
  if (!(rate > 0.0f) || rate > Timeline::kLargestFrameRate) {
    raiseLogged(PyExc_ValueError, kBadFrameRate);
    return nullptr;
  }
  Scene* scene = pythonCurrentScene();
  if (!scene) {
    raiseLogged(PyExc_RuntimeError, kNoScene);
    return nullptr;
  }
  // totalFrames gives the count back as a 32-bit number: a rate that would pass it is refused
  // before anything changes.
  if (rate != scene->timeline.fps && scene->timeline.frameCountAtRate(rate) >= double(Timeline::kLargestFrameCount) + 1.0) {
    raiseLogged(PyExc_ValueError, kTooManyFrames);
    return nullptr;
  }
  if (changeFrameRate(*scene, rate, true)) refreshTimelineWindow();
  Py_RETURN_NONE;
}

PyObject* playPy(PyObject*, PyObject*) {
  Timeline* t = timeline();
  if (!t) return nullptr;
  t->setPlaying(true);
  refreshTimelineWindow();
  Py_RETURN_NONE;
}

PyObject* pausePy(PyObject*, PyObject*) {
  Timeline* t = timeline();
  if (!t) return nullptr;
  t->setPlaying(false);
  refreshTimelineWindow();
  Py_RETURN_NONE;
}

// ---- Attributes ----

PyObject* getCurrentFrame(PyObject*, void*) {
  Timeline* t = timeline();
  return t ? PyLong_FromUnsignedLong(t->frame) : nullptr;
}

// A frame up to the frame count (that one included) moves the scene there at once.
int setCurrentFrame(PyObject*, PyObject* p_value, void*) {
  int32_t value = 0;
  if (!attrToInt(p_value, value)) return -1;
  Scene* scene = pythonCurrentScene();
  if (!scene || value < 0 || uint32_t(value) > scene->timeline.frameCount) return 0;
  scene->timeline.setCurrentFrame(uint32_t(value));
  scene->animateToCurrentFrame();
  return 0;
}

PyObject* getTotalFrames(PyObject*, void*) {
  Timeline* t = timeline();
  return t ? PyLong_FromUnsignedLong(t->frameCount) : nullptr;
}

// A range past the new end starts over as the whole sequence; one that reached the old end
// reaches the new one.
int setTotalFrames(PyObject*, PyObject* p_value, void*) {
  int32_t value = 0;
  if (!attrToInt(p_value, value)) return -1;
  Scene* scene = pythonCurrentScene();
  if (!scene || value <= 0) return 0;
  scene->timeline.setFrameCount(uint32_t(value));
  return 0;
}

PyObject* getSelectionStart(PyObject*, void*) {
  Timeline* t = timeline();
  return t ? PyLong_FromUnsignedLong(t->selectedStart) : nullptr;
}

PyObject* getSelectionEnd(PyObject*, void*) {
  Timeline* t = timeline();
  return t ? PyLong_FromUnsignedLong(t->selectedEnd) : nullptr;
}

void warnRange(const Timeline& p_timeline, int32_t p_value) {
  logWarning("Timeline::setSelectedEndFrameIndex index %i exceeds min %i max %i", int(p_value),
             int(p_timeline.selectedStart), int(p_timeline.frameCount));
}

int setSelectionStart(PyObject*, PyObject* p_value, void*) {
  int32_t value = 0;
  if (!attrToInt(p_value, value)) return -1;
  Scene* scene = pythonCurrentScene();
  if (!scene || value < 0 || uint32_t(value) >= scene->timeline.frameCount) return 0;
  Timeline& t = scene->timeline;
  if (uint32_t(value) >= t.selectedEnd) {
    warnRange(t, value);
    return 0;
  }
  t.setSelectedStartFrameIndex(uint32_t(value));
  return 0;
}

int setSelectionEnd(PyObject*, PyObject* p_value, void*) {
  int32_t value = 0;
  if (!attrToInt(p_value, value)) return -1;
  Scene* scene = pythonCurrentScene();
  if (!scene || value < 0 || uint32_t(value) >= scene->timeline.frameCount) return 0;
  Timeline& t = scene->timeline;
  if (uint32_t(value) <= t.selectedStart) {
    warnRange(t, value);
    return 0;
  }
  t.setSelectedEndFrameIndex(uint32_t(value));
  return 0;
}

PyObject* getPlaybackSpeed(PyObject*, void*) {
  Timeline* t = timeline();
  return t ? pyFromFloat(t->speed) : nullptr;
}

// Finite only: playback multiplies its step by the speed, and NaN or an infinity would leave
// no frame to show.
int setPlaybackSpeed(PyObject*, PyObject* p_value, void*) {
  float value = 0.0f;
  if (!attrToFiniteFloat(p_value, value)) return -1;
  if (Scene* scene = pythonCurrentScene()) scene->timeline.setSpeed(value);
  return 0;
}

PyMethodDef kMethods[] = {
    {"getTime", &getTimePy, METH_NOARGS, "getTime() -> float\nThe current time in seconds."},
    {"setTime", &setTimePy, METH_VARARGS, "setTime(time: float)\nMoves to the frame of the time, in seconds."},
    {"getFrameRate", &getFrameRatePy, METH_NOARGS, "getFrameRate() -> int\nFrames per second."},
    {"resample", &resamplePy, METH_VARARGS,
     "resample(frameRate: int)\nChanges the frame rate, rescaling the frames, the keyframes and the range."},
    {"play", &playPy, METH_NOARGS, "play()\nStarts playback."},
    {"pause", &pausePy, METH_NOARGS, "pause()\nStops playback on the nearest frame."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kAttributes[] = {
    {"currentFrame", &getCurrentFrame, &setCurrentFrame, "currentFrame: int\nThe current frame.", nullptr},
    {"totalFrames", &getTotalFrames, &setTotalFrames, "totalFrames: int\nThe number of frames.", nullptr},
    {"selectionStart", &getSelectionStart, &setSelectionStart,
     "selectionStart: int\nFirst frame of the selected range.", nullptr},
    {"selectionEnd", &getSelectionEnd, &setSelectionEnd, "selectionEnd: int\nLast frame of the selected range.",
     nullptr},
    {"playbackSpeed", &getPlaybackSpeed, &setPlaybackSpeed, "playbackSpeed: float\nThe speed of playback.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

void fillTimelineType(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyObject);
  r_type.tp_new = &timelineNew;
  r_type.tp_methods = kMethods;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
