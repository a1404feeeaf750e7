// orvo.LevelData: one levels record (project map and colour) of a levels effect, edited in place.
#include <cstddef>
#include <string>

#include "effects/effectlevels.h"
#include "python/pyattrhelpers.h"
#include "python/pylayer.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

constexpr const char* kLost = "Lost reference to this Level Data.";

EffectLevels::LevelData* levelOf(PyObject* p_self) {
  return static_cast<EffectLevels::LevelData*>(layerDataValue(p_self, kLost));
}

// The colour argument names the record's colour; each object already stands for one, so the
// text is only checked.
bool colorArgument(PyObject* p_value) {
  std::string text;
  if (attrToString(p_value, text)) return true;
  PyErr_Clear();
  raiseLogged(PyExc_TypeError, "invalid argument, conversion failed");
  return false;
}

// The record's channel gets its colour table again, so the next composite shows the edit.
void touched(PyObject* p_self) {
  const PyLayerData* record = reinterpret_cast<PyLayerData*>(p_self);
  auto* levels = dynamic_cast<EffectLevels*>(record->effect);
  if (!levels) return;
  const auto* level = static_cast<const EffectLevels::LevelData*>(record->data);
  const std::ptrdiff_t at = level - &levels->levels[0][0];
  if (at < 0 || at >= std::ptrdiff_t(kEffectChannels * EffectLevels::kEntries)) return;
  const int channel = int(at / EffectLevels::kEntries);
  levels->buildLUT(channel);
  levels->bumpRevision(channel);
}

PyObject* setLevel(PyObject* p_self, PyObject* p_args) {
  PyObject* color = nullptr;
  float black = 0, gamma = 0, white = 0, outBlack = 0, outWhite = 0;
  if (!PyArg_ParseTuple(p_args, "Offfff:setLevel", &color, &black, &gamma, &white, &outBlack, &outWhite))
    return nullptr;
  EffectLevels::LevelData* level = levelOf(p_self);
  if (!level || !colorArgument(color) || !finiteArguments({black, gamma, white, outBlack, outWhite})) return nullptr;
  level->black = black;
  level->gamma = gamma;
  // The panel's gamma knob sits where this gamma belongs, so it shows the new value and a drag
  // starts from it rather than from the old place.
  level->gammaT = EffectLevels::handleFromGamma(gamma);
  level->white = white;
  level->outBlack = outBlack;
  level->outWhite = outWhite;
  touched(p_self);
  Py_RETURN_NONE;
}

PyObject* getHandle(PyObject* p_self, PyObject* p_args) {
  PyObject* color = nullptr;
  if (!PyArg_ParseTuple(p_args, "O:getHandle", &color)) return nullptr;
  EffectLevels::LevelData* level = levelOf(p_self);
  if (!level || !colorArgument(color)) return nullptr;
  const float values[5] = {level->black, level->gamma, level->white, level->outBlack, level->outWhite};
  return pyFromFloats(values, 5);
}

PyObject* reset(PyObject* p_self, PyObject*) {
  EffectLevels::LevelData* level = levelOf(p_self);
  if (!level) return nullptr;
  *level = EffectLevels::LevelData();
  touched(p_self);
  Py_RETURN_NONE;
}

PyMethodDef kMethods[] = {
    {"setLevel", &setLevel, METH_VARARGS,
     "setLevel(color: str, black: float, gamma: float, white: float, outputBlack: float, outputWhite: float)\n"
     "Sets the input black, gamma and white and the output range (stored as given)."},
    {"getHandle", &getHandle, METH_VARARGS,
     "getHandle(color: str) -> List[float]\nBlack, gamma, white, output black and output white."},
    {"reset", &reset, METH_NOARGS, "reset()\nBack to black 0, gamma 1, white 1 and the output range 0 to 1."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void fillLevelDataType(PyTypeObject& r_type) {
  layerDataTraverseClearDealloc(r_type);
  r_type.tp_methods = kMethods;
}

}  // namespace orvo
