// orvo.Spline: one curve (project map and colour) of a curves effect, edited in place. An edit
// marks the curve's second derivatives out of date; they are solved once when something reads
// the curve (getHandle, the composite's colour table, the panel), so a script adding a million
// points one call at a time does not solve the whole curve a million times.
#include <algorithm>
#include <cstddef>

#include "core/spline.h"
#include "effects/effectcurves.h"
#include "python/pyattrhelpers.h"
#include "python/pylayer.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

constexpr const char* kLost = "Lost reference to this Spline.";

Spline* splineOf(PyObject* p_self) { return static_cast<Spline*>(layerDataValue(p_self, kLost)); }

// The curve's channel drops its colour table, which the next composite builds again with the
// edit: building it costs a pass over every point for each of its entries, so a script adding
// thousands of points would otherwise spend minutes on tables nothing reads in between.
void touched(PyObject* p_self) {
  const PyLayerData* record = reinterpret_cast<PyLayerData*>(p_self);
  auto* curves = dynamic_cast<EffectCurves*>(record->effect);
  if (!curves) return;
  const std::ptrdiff_t at = static_cast<const Spline*>(record->data) - &curves->curves[0][0];
  if (at < 0 || at >= std::ptrdiff_t(kEffectChannels * EffectCurves::kEntries)) return;
  const int channel = int(at / EffectCurves::kEntries);
  curves->invalidateLUT(channel);
  curves->bumpRevision(channel);
}

PyObject* addHandle(PyObject* p_self, PyObject* p_args) {
  float x = 0, y = 0;
  if (!PyArg_ParseTuple(p_args, "ff:addHandle", &x, &y) || !finiteArguments({x, y})) return nullptr;
  Spline* spline = splineOf(p_self);
  if (!spline) return nullptr;
  spline->points.push_back({std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f), 0.0f});
  spline->invalidateDerivatives();
  touched(p_self);
  Py_RETURN_NONE;
}

PyObject* setHandle(PyObject* p_self, PyObject* p_args) {
  int index = 0;
  float x = 0, y = 0;
  if (!PyArg_ParseTuple(p_args, "iff:setHandle", &index, &x, &y) || !finiteArguments({x, y})) return nullptr;
  Spline* spline = splineOf(p_self);
  if (!spline) return nullptr;
  if (index < 0 || index >= int(spline->points.size())) Py_RETURN_NONE;
  spline->points[size_t(index)].x = x;
  spline->points[size_t(index)].y = y;
  spline->invalidateDerivatives();
  touched(p_self);
  Py_RETURN_NONE;
}

PyObject* getHandle(PyObject* p_self, PyObject* p_args) {
  int index = 0;
  if (!PyArg_ParseTuple(p_args, "i:getHandle", &index)) return nullptr;
  Spline* spline = splineOf(p_self);
  if (!spline) return nullptr;
  if (index < 0 || index >= int(spline->points.size())) Py_RETURN_NONE;
  spline->ensureDerivatives();
  const Spline::Point& point = spline->points[size_t(index)];
  const float values[3] = {point.x, point.y, point.d2};
  return pyFromVec3(values);
}

PyObject* getHandleCount(PyObject* p_self, PyObject*) {
  Spline* spline = splineOf(p_self);
  return spline ? pyFromInt(int32_t(spline->points.size())) : nullptr;
}

PyObject* reset(PyObject* p_self, PyObject*) {
  Spline* spline = splineOf(p_self);
  if (!spline) return nullptr;
  spline->points.clear();
  spline->points.push_back({0.0f, 0.0f, 0.0f});
  spline->points.push_back({1.0f, 1.0f, 0.0f});
  spline->computeDerivatives();
  touched(p_self);
  Py_RETURN_NONE;
}

PyMethodDef kMethods[] = {
    {"addHandle", &addHandle, METH_VARARGS,
     "addHandle(x: float, y: float)\nAppends a point (x and y clamped to 0..1) at the end of the list."},
    {"setHandle", &setHandle, METH_VARARGS, "setHandle(index: int, x: float, y: float)\nMoves point index."},
    {"getHandle", &getHandle, METH_VARARGS,
     "getHandle(index: int) -> List[float]\nPoint index's x, y and second derivative; None past the ends."},
    {"getHandleCount", &getHandleCount, METH_NOARGS, "getHandleCount() -> int\nThe number of points."},
    {"reset", &reset, METH_NOARGS, "reset()\nThe straight line through (0, 0) and (1, 1)."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void fillSplineType(PyTypeObject& r_type) {
  layerDataTraverseClearDealloc(r_type);
  r_type.tp_methods = kMethods;
}

}  // namespace orvo
