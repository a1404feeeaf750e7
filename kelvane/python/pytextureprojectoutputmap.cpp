// orvo.TextureProjectOutputMap and the output-map methods of orvo.TextureProjectObject.
//
// An output-map wrapper keeps its owner (the project wrapper) and a copy of the map as it last
// saw it. Getters read the copy; setters find the project's first map equal to the copy and
// overwrite it, so a wrapper whose map was changed elsewhere or removed changes nothing.
// Exports go through the texture-project panel's export, the same one its buttons run.
#include <cstdint>
#include <string>

#include "app/editor.h"
#include "core/log.h"
#include "core/smartreference.h"
#include "image/image.h"
#include "layers/layerproject.h"
#include "layers/outputmapdef.h"
#include "layers/paintersceneobject.h"
#include "layers/projectchannels.h"
#include "layerui/textureprojectpanel.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pytextureproject.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

// The position of a name is the value stored in OutputMapDef::type, so the order must match the
// OUTPUT_MAP_ constants and the columns of the kAfter tables below. Names stand in lower case
// because layoutIndex lowers its input first: "R+G+B" becomes "r+g+b" and gives 3.
constexpr const char* kLayoutNames[6] = {"rgb", "rgb+a", "rgba", "r+g+b", "r+g+b+a", "grayscale"};

// CPython allocates this struct as raw memory and runs no C++ constructor or destructor on it. It
// therefore holds only plain pointers, filled by newOutputMap and released by outputMapDealloc; a
// std::string placed here directly would never be constructed.
struct PyOutputMap {
  PyObject_HEAD
  PyObject* owner;        // the orvo.TextureProjectObject it came from (counted), or null
  OutputMapDef* record;   // owned: the map as the wrapper last saw it
};

// The cast checks nothing, so the caller must know the type. For getters and setters the attribute
// descriptor has checked it; removeOutputMapMethod tests it itself.
PyOutputMap& mapOf(PyObject* p_self) { return *reinterpret_cast<PyOutputMap*>(p_self); }

// Maps carry no identity of their own, so equal settings are what ties a wrapper to its map. Every
// setting that setField can change is compared, and all four slots count whatever the layout is. A
// new settable field has to be compared here too, or a wrapper could match the wrong map.
bool sameMap(const OutputMapDef& p_a, const OutputMapDef& p_b) {
  if (p_a.suffix != p_b.suffix || p_a.format != p_b.format || p_a.sRGB != p_b.sRGB ||
      p_a.bitrate16 != p_b.bitrate16 || p_a.type != p_b.type)
    return false;
  for (int k = 0; k < 4; ++k)
    if (p_a.channels[k] != p_b.channels[k]) return false;
  return true;
}

// Layout 0-5 of a name compared in lower case; -1 when none.
int layoutIndex(const std::string& p_name) {
  const std::string wanted = lowered(p_name);
  for (int i = 0; i < 6; ++i)
    if (wanted == kLayoutNames[i]) return i;
  return -1;
}

// Expects lower case: "PNG" would be refused, so both callers lower the text first.
bool knownFormat(const std::string& p_format) {
  return p_format == "png" || p_format == "tga" || p_format == "jpg" || p_format == "psd";
}

PyObject* slotName(int32_t p_channel) {
  // An empty slot holds a value outside the channel range, such as the -1 written by the type
  // setter. It reads as "none" and never reaches projectChannelName.
  if (p_channel < 0 || p_channel >= kProjectChannels) return pyFromString("none");
  return pyFromString(lowered(projectChannelName(p_channel)));
}

// A warning both in the log and to Python; false when the plugin turned warnings into errors.
bool warn(const char* p_text) {
  logWarning("%s", p_text);
  // With a filter that raises, PyErr_WarnEx returns -1 and leaves the exception set, so a caller
  // that gets false must return its own error value without raising again.
  return PyErr_WarnEx(PyExc_Warning, p_text, 1) == 0;
}

// ---- The type ----

PyObject* newOutputMap(PyObject* p_owner, const OutputMapDef& p_record) {
  PyTypeObject* type = orvoType(T_TextureProjectOutputMap);
  // tp_alloc is called directly because tp_new of this type always raises. On failure it returns
  // null with MemoryError already set.
  auto* self = reinterpret_cast<PyOutputMap*>(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  self->record = new OutputMapDef(p_record);
  // The count keeps the project's wrapper alive, not the project, which can still be deleted. That
  // is why updateOutputMap resolves the owner again on each call.
  Py_XINCREF(p_owner);
  self->owner = p_owner;
  return reinterpret_cast<PyObject*>(self);
}

// Refusing construction from Python guarantees that each wrapper has a record, which the getters
// and setters dereference without a check.
PyObject* outputMapNew(PyTypeObject*, PyObject*, PyObject*) {
  raiseLogged(PyExc_Exception,
              "This class cannot be constructed, it can only be created by orvo.TextureProjectObject.getMap(i: int).");
  return nullptr;
}

void outputMapDealloc(PyObject* p_object) {
  PyOutputMap& self = mapOf(p_object);
  // Py_CLEAR empties the field before it drops the count, so code run by the owner's own release
  // can't reach a stale pointer through it.
  Py_CLEAR(self.owner);
  delete self.record;
  self.record = nullptr;
  Py_TYPE(p_object)->tp_free(p_object);
}

// The project's first map equal to the remembered one takes the new settings, and the wrapper
// remembers them; a later map that then equals them is reported as a twin.
int updateOutputMap(PyObject* p_self, const OutputMapDef& p_new) {
  PyOutputMap& self = mapOf(p_self);
  // Without an owner the assignment succeeds in Python but changes neither a map nor the record.
  if (!self.owner) return 0;
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(self.owner, object)) return -1;
  bool found = false;
  for (size_t i = 0; i < object->project()->exportPreset.maps.size(); ++i) {
    OutputMapDef& map = object->project()->exportPreset.maps[i];
    // The record changes during the walk, so later maps are compared with the new settings. With
    // maps X, Y, X and a wrapper for X that is set to equal Y, map 0 becomes Y, map 1 is reported
    // as the twin, and map 2 stays X and no longer matches.
    if (!sameMap(map, *self.record)) continue;
    if (found) {
      const std::string text = "Multiple ProjectOutputMaps have the same settings, check "
                               "TextureProjectObject.getOutputMap(" + std::to_string(i) + ").";
      // The first map has already been overwritten here, so when the warning becomes an exception
      // the assignment raises but its change stays.
      if (!warn(text.c_str())) return -1;
      // The warning machinery may run plugin code (a showwarning hook), which may change the
      // project's output maps or delete the project: find it again before the walk goes on.
      if (!resolveTextureProject(self.owner, object)) return -1;
      continue;
    }
    // Map and record must change together: with the old record left in place, the next setter on
    // this wrapper would no longer find its map.
    map = p_new;
    *self.record = p_new;
    found = true;
  }
  // Finding no match is no error. The record then keeps its old settings, so a getter still
  // returns the value from before the assignment.
  return 0;
}

// ---- Attributes ----

enum Field : int { F_SUFFIX, F_FORMAT, F_SRGB, F_BITRATE, F_TYPE, F_R, F_G, F_B, F_A, F_RGB };

// The field number travels inside the closure pointer of the attribute table and is never
// dereferenced. This lets one getter and one setter serve all the attributes.
int fieldOf(void* p_closure) { return int(reinterpret_cast<intptr_t>(p_closure)); }
void* closure(int p_field) { return reinterpret_cast<void*>(intptr_t(p_field)); }

// Only the wrapper's record is read, so attributes stay readable after the project is gone.
PyObject* getField(PyObject* p_self, void* p_closure) {
  const OutputMapDef& m = *mapOf(p_self).record;
  // These two layouts keep one project map for all colours in slot 0, so r, g and b all read that
  // slot. An RGB+A map with slots 2 and 5 gives the name of channel 2 for r, g and b, and that of
  // channel 5 for a.
  const bool packedAlpha = m.type == OUTPUT_MAP_RGB_A || m.type == OUTPUT_MAP_RGBA;
  switch (fieldOf(p_closure)) {
    case F_SUFFIX: return pyFromString(m.suffix);
    case F_FORMAT: return pyFromString(m.format);
    case F_SRGB: return pyFromBool(m.sRGB);
    case F_BITRATE: return pyFromInt(m.bitrate16 ? 16 : 8);
    case F_TYPE: return pyFromString(outputMapTypeName(m.type));
    case F_R:
    case F_RGB: return slotName(m.channels[0]);
    case F_G: return slotName(m.channels[packedAlpha ? 0 : 1]);
    case F_B: return slotName(m.channels[packedAlpha ? 0 : 2]);
    // This is the a attribute: RGB+A keeps its alpha right behind the shared colour in slot 1, the
    // other layouts in slot 3.
    default: return slotName(m.channels[m.type == OUTPUT_MAP_RGB_A ? 1 : 3]);
  }
}

// The layout a slot setter leaves, by the old layout RGB, RGB+A, RGBA, R+G+B, R+G+B+A,
// Grayscale.
constexpr int32_t kAfterR[6] = {3, 4, 4, 3, 4, 5};
// Differs from kAfterR only for Grayscale: setting r keeps the map Grayscale (5), while setting g
// or b turns it into R+G+B (3).
constexpr int32_t kAfterGB[6] = {3, 4, 4, 3, 4, 3};
// Setting alpha turns RGB, RGB+A and RGBA into RGB+A (1), and R+G+B, R+G+B+A and Grayscale into
// R+G+B+A (4).
constexpr int32_t kAfterA[6] = {1, 1, 1, 4, 4, 4};
constexpr int32_t kAfterRGB[6] = {0, 1, 1, 1, 4, 0};

int setField(PyObject* p_self, PyObject* p_value, void* p_closure) {
  // All edits go to this copy, and updateOutputMap is the one place that commits it. A value
  // refused on the way leaves both the project's map and the wrapper as they were.
  OutputMapDef next = *mapOf(p_self).record;
  const int field = fieldOf(p_closure);
  // The layout indexes the six-entry kAfter tables, so a stored type outside 0 to 5 counts as RGB
  // here instead of reading past their ends.
  const int32_t old = next.type >= 0 && next.type < 6 ? next.type : 0;
  if (field == F_SRGB) {
    if (!attrToExactBool(p_value, next.sRGB)) return -1;
    return updateOutputMap(p_self, next);
  }
  if (field == F_BITRATE) {
    int32_t bits = 0;
    if (!attrToInt(p_value, bits)) return -1;
    // A wrong number, such as 12, gives a warning and the assignment then counts as done with
    // nothing changed. It fails only when the plugin turned warnings into errors.
    if (bits != 8 && bits != 16) return warn("TextureProjectOutputMap.bitrate must be either a 8 or 16.") ? 0 : -1;
    next.bitrate16 = bits == 16;
    return updateOutputMap(p_self, next);
  }
  std::string text;
  if (!attrToString(p_value, text)) return -1;
  switch (field) {
    case F_SUFFIX: next.suffix = text; break;
    case F_FORMAT:
      // The lowered text is also what gets stored, so "PNG" is kept, and read back, as "png".
      text = lowered(text);
      if (!knownFormat(text))
        return warn("TextureProjectOutputMap.format must be either a 'tga', 'psd', 'jpg', or 'png'.") ? 0 : -1;
      next.format = text;
      break;
    case F_TYPE: {
      const int layout = layoutIndex(text);
      // An unknown layout name is ignored without a warning, unlike a wrong format or bitrate.
      if (layout < 0) return 0;
      const int32_t s0 = next.channels[0], s1 = next.channels[1];
      if (old == OUTPUT_MAP_RGB || old == OUTPUT_MAP_RGB_A || old == OUTPUT_MAP_GRAYSCALE) {
        // The single colour spreads over the three colour slots and alpha is emptied. Changing an
        // RGB map with channel 4 in slot 0 to R+G+B leaves 4, 4, 4, -1, so r, g and b all still
        // name channel 4.
        const int32_t slots[4] = {s0, s0, s0, -1};
        for (int k = 0; k < 4; ++k) next.channels[k] = slots[k];
      } else if (old == OUTPUT_MAP_RGBA) {
        const int32_t slots[4] = {s0, s1, s1, s1};
        for (int k = 0; k < 4; ++k) next.channels[k] = slots[k];
      }
      // Maps that were R+G+B or R+G+B+A arrive here with their slots untouched; only the layout
      // changes.
      next.type = layout;
      break;
    }
    default: {
      const int channel = projectMapIndex(text);
      // A negative index leaves the map unchanged, again without a warning.
      if (channel < 0) return 0;
      int slot = 0;
      if (field == F_R) {
        next.type = kAfterR[old];
      } else if (field == F_G || field == F_B) {
        // Setting one colour splits a shared layout. On an RGB map, g with channel 6 gives
        // kAfterGB[0], which is R+G+B, and puts 6 in slot 1; the other slots keep what they held.
        next.type = kAfterGB[old];
        slot = field == F_G ? 1 : 2;
      } else if (field == F_A) {
        next.type = kAfterA[old];
        // The slot follows the new layout, so the type must be set first. Alpha on an RGB map
        // gives RGB+A and slot 1, on an R+G+B map R+G+B+A and slot 3, the same slots getField
        // reads.
        slot = next.type == OUTPUT_MAP_RGB_A ? 1 : 3;
      } else {
        next.type = kAfterRGB[old];
      }
      next.channels[slot] = channel;
      break;
    }
  }
  return updateOutputMap(p_self, next);
}

// The type keeps a pointer to this table, so it needs static storage, and the row of nulls marks
// its end. Each row's closure must name its own field, since nothing else tells getField and
// setField which attribute is meant.
PyGetSetDef kOutputMapAttributes[] = {
    {"suffix", &getField, &setField, "suffix: str\nAppended to the base name to form the file name.",
     closure(F_SUFFIX)},
    {"format", &getField, &setField, "format: str\nThe file format: \"png\", \"tga\", \"jpg\" or \"psd\".",
     closure(F_FORMAT)},
    {"sRGB", &getField, &setField, "sRGB: bool\nWhether the map is written with sRGB encoding.", closure(F_SRGB)},
    {"bitrate", &getField, &setField, "bitrate: int\nBits per channel: 8 or 16.", closure(F_BITRATE)},
    {"type", &getField, &setField,
     "type: str\nThe channel layout: \"RGB\", \"RGB+A\", \"RGBA\", \"R+G+B\", \"R+G+B+A\" or \"Grayscale\".",
     closure(F_TYPE)},
    {"r", &getField, &setField, "r: str\nThe project map of the red channel.", closure(F_R)},
    {"g", &getField, &setField, "g: str\nThe project map of the green channel.", closure(F_G)},
    {"b", &getField, &setField, "b: str\nThe project map of the blue channel.", closure(F_B)},
    {"a", &getField, &setField, "a: str\nThe project map of the alpha channel.", closure(F_A)},
    {"rgb", &getField, &setField, "rgb: str\nThe project map of the colour channels.", closure(F_RGB)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Methods of orvo.TextureProjectObject ----

constexpr const char* kBadRemoveIndex =
    "Index must be greater or equal to 0 and less than orvo.TextureProjectObject.getMapCount(), or a valid output map.";
constexpr const char* kBadExportIndex =
    "Index must be greater or equal to 0 and less than orvo.TextureProjectObject.getMapCount()";

PyObject* getOutputMapCount(PyObject* p_self, PyObject*) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  return PyLong_FromSize_t(object->project()->exportPreset.maps.size());
}

// The wrapper gets a copy of the map and does not remember the index. Adding or removing other
// maps later therefore doesn't make it stand for a different one.
PyObject* getOutputMap(PyObject* p_self, PyObject* p_args) {
  int index = 0;
  if (!PyArg_ParseTuple(p_args, "i", &index)) return nullptr;
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  const std::vector<OutputMapDef>& maps = object->project()->exportPreset.maps;
  if (index < 0 || size_t(index) >= maps.size()) {
    raiseLogged(PyExc_ValueError,
                "getMap(index: int) requires argument 'index' be between 0 and "
                "orvo.TextureProjectObject.getMapCount().");
    return nullptr;
  }
  return newOutputMap(p_self, maps[size_t(index)]);
}

PyObject* addOutputMapMethod(PyObject* p_self, PyObject* p_args, PyObject* p_keywords) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  // These names pair by position with the letters of the format string below: one required string,
  // then two strings, an int and five strings. A new keyword needs its letter at the same place in
  // both.
  static const char* keywords[] = {"suffix", "type", "format", "bitrate", "rgb", "r", "g", "b", "a", nullptr};
  const char* suffixArg = "";
  const char* typeArg = "RGB+A";
  const char* formatArg = "PNG";
  int bitrate = 8;
  const char* rgbArg = "None";
  const char* rArg = "None";
  const char* gArg = "None";
  const char* bArg = "None";
  const char* aArg = "None";
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "s|ssisssss", const_cast<char**>(keywords), &suffixArg,
                                   &typeArg, &formatArg, &bitrate, &rgbArg, &rArg, &gArg, &bArg, &aArg))
    return nullptr;
  // Converting the bitrate (an object's __index__) runs plugin code, which may delete the project.
  if (!resolveTextureProject(p_self, object)) return nullptr;
  // Type, format and channel names are lowered so that they compare without regard to case, which
  // also turns the default "None" into the "none" tested below. The suffix keeps its case because
  // it becomes part of the file name.
  const std::string suffix = suffixArg, type = lowered(typeArg), format = lowered(formatArg);
  const std::string rgb = lowered(rgbArg), r = lowered(rArg), g = lowered(gArg), b = lowered(bArg),
                    a = lowered(aArg);
  // Type and format have defaults, so they are empty only when the caller passes an empty string.
  if (suffix.empty() || type.empty() || format.empty()) {
    raiseLogged(PyExc_ValueError, "addOutputMap requires a `suffix` str, `type` str, and `format`.");
    return nullptr;
  }
  // The map is built and checked as a local and appended last, so a call that raises leaves the
  // project's list unchanged.
  OutputMapDef map;
  map.suffix = suffix;
  map.type = layoutIndex(type);
  if (map.type < 0) {
    raiseLogged(PyExc_ValueError,
                "`type` keyword must be one of the following: 'RGB', 'RGB+A', 'RGBA', 'R+G+B', 'R+G+B+A', or "
                "'Grayscale'");
    return nullptr;
  }
  if (!knownFormat(format)) {
    raiseLogged(PyExc_ValueError, "`format` keyword must be one of the following: 'PNG', 'TGA', 'JPG', 'PSD'");
    return nullptr;
  }
  map.format = format;
  if (bitrate != 8 && bitrate != 16) {
    raiseLogged(PyExc_ValueError, "`bitrate` keyword must be one of the following: 8, 16");
    return nullptr;
  }
  map.bitrate16 = bitrate == 16;
  // Alpha follows the colours: slot 1 after a single rgb channel, slot 3 after separate r, g and
  // b.
  int alphaSlot = 1;
  // A given rgb wins, and r, g and b are then ignored. Without it all three are needed, so a call
  // with nothing but a suffix raises.
  if (rgb == "none") {
    if (r == "none" || g == "none" || b == "none") {
      raiseLogged(PyExc_ValueError,
                  "`r`, `g`, and `b` keywords must be used together and set to existing channels in your project.");
      return nullptr;
    }
    map.channels[0] = outputMapChannelIndex(r);
    map.channels[1] = outputMapChannelIndex(g);
    map.channels[2] = outputMapChannelIndex(b);
    alphaSlot = 3;
  } else {
    map.channels[0] = outputMapChannelIndex(rgb);
  }
  if (map.type == OUTPUT_MAP_RGB_A || map.type == OUTPUT_MAP_RGBA || map.type == OUTPUT_MAP_R_G_B_A)
    map.channels[alphaSlot] = outputMapChannelIndex(a);
  object->project()->exportPreset.maps.push_back(map);
  return newOutputMap(p_self, map);
}

PyObject* removeOutputMapMethod(PyObject* p_self, PyObject* p_args) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  // Without an argument the value stays None, which is neither a map nor an int, so the call ends
  // in the ValueError below.
  PyObject* value = Py_None;
  // The "O" format converts nothing and runs no plugin code, so the project found above needs no
  // second lookup, unlike in addOutputMapMethod.
  if (!PyArg_ParseTuple(p_args, "|O", &value)) return nullptr;
  std::vector<OutputMapDef>& maps = object->project()->exportPreset.maps;
  if (PyObject_TypeCheck(value, orvoType(T_TextureProjectOutputMap))) {
    const OutputMapDef& remembered = *mapOf(value).record;
    for (size_t i = 0; i < maps.size(); ++i) {
      // Only settings are compared, not the wrapper's owner. When no map matches, the call still
      // returns None without an error.
      if (sameMap(maps[i], remembered)) {
        maps.erase(maps.begin() + ptrdiff_t(i));
        break;
      }
    }
    Py_RETURN_NONE;
  }
  // A Python bool is an int too, so True removes the map at index 1.
  if (PyLong_Check(value)) {
    int overflow = 0;
    // A number too large for long long sets the overflow flag instead of raising, and so ends in
    // the same ValueError as any other index out of range.
    const long long index = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0 && index >= 0 && size_t(index) < maps.size()) {
      maps.erase(maps.begin() + ptrdiff_t(index));
      Py_RETURN_NONE;
    }
  }
  raiseLogged(PyExc_ValueError, kBadRemoveIndex);
  return nullptr;
}

// Files changed on disk reach the textures that show them.
void reloadChangedFiles() {
  if (Editor::Main) Editor::Main->reloadUserExternals();
}

bool exportRaised(int p_index) {
  const std::string text = "unable to export output map " + std::to_string(p_index);
  raiseLogged(PyExc_RuntimeError, text.c_str());
  return false;
}

PyObject* exportOutputMap(PyObject* p_self, PyObject* p_args) {
  int index = 0;
  if (!PyArg_ParseTuple(p_args, "i", &index)) return nullptr;
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  if (index < 0 || size_t(index) >= object->project()->exportPreset.maps.size()) {
    raiseLogged(PyExc_ValueError, kBadExportIndex);
    return nullptr;
  }
  // Held until the method returns, so that the object outlives the export and the reload even if
  // the scene lets go of it meanwhile.
  SmartReference<SceneObject> held(object);
  const bool ok = exportOneOutputMap(*object, index);
  // Runs before the result is looked at, so textures are refreshed after a failed export as well.
  reloadChangedFiles();
  if (!ok) {
    exportRaised(index);
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* exportAllMethod(PyObject* p_self, PyObject*) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  SmartReference<SceneObject> held(object);
  int failed = -1;
  const size_t count = object->project()->exportPreset.maps.size();
  // The count is taken once, so maps added during the exports are not written, and the second test
  // stops the loop if the list shrinks. A map whose file an earlier one has taken is skipped and
  // counts as failed. The test of failed comes last, so a failure doesn't stop later exports: if
  // maps 1 and 3 fail, 1 is reported.
  for (size_t i = 0; i < count && i < object->project()->exportPreset.maps.size(); ++i)
    if ((object->project()->outputMapFileTakenEarlier(int(i)) || !exportOneOutputMap(*object, int(i))) && failed < 0)
      failed = int(i);
  reloadChangedFiles();
  // The first map that could not be written is reported; the others were still written.
  if (failed >= 0) {
    exportRaised(failed);
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* generateExportAssetFromIndex(PyObject* p_self, PyObject* p_args) {
  int index = 0;
  if (!PyArg_ParseTuple(p_args, "i", &index)) return nullptr;
  PainterSceneObject* object = findTextureProject(p_self);
  if (!object) {
    raiseLogged(PyExc_RuntimeError, "Invalid TextureProjectObject/LayerProject.");
    return nullptr;
  }
  SmartReference<SceneObject> held(object);
  LayerProject& project = *object->project();
  // An index out of range leaves this image empty, so it raises the same RuntimeError as a failed
  // render, not the ValueError of getOutputMap and exportOutputMap.
  ImageHandle image;
  if (index >= 0 && size_t(index) < project.exportPreset.maps.size()) {
    // A copy: the map list may change while the map renders.
    const OutputMapDef map = project.exportPreset.maps[size_t(index)];
    image = project.generateOutputMap(map);
  }
  if (!hasLevels(image)) {
    raiseLogged(PyExc_RuntimeError, "Failed to generate asset image.");
    return nullptr;
  }
  return wrapImage(image.get());
}

}  // namespace

// Python's method objects keep pointing at these rows, so they are static. The cast on
// addOutputMap is needed because a function with keywords takes three arguments; METH_KEYWORDS
// makes the interpreter call it that way.
const PyMethodDef* textureProjectOutputMapMethods() {
  static const PyMethodDef rows[] = {
      {"getOutputMapCount", &getOutputMapCount, METH_NOARGS,
       "getOutputMapCount() -> int\nThe number of output maps of the project."},
      {"getOutputMap", &getOutputMap, METH_VARARGS,
       "getOutputMap(index: int) -> orvo.TextureProjectOutputMap\nThe output map at the index."},
      {"addOutputMap", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&addOutputMapMethod)),
       METH_VARARGS | METH_KEYWORDS,
       "addOutputMap(suffix: str, type: str, format: str, bitrate: int, rgb: str, a: str) -> "
       "orvo.TextureProjectOutputMap\nAppends an output map; type \"RGB+A\", format \"PNG\" and bitrate 8 unless "
       "given, r, g and b together when rgb is not given."},
      {"removeOutputMap", &removeOutputMapMethod, METH_VARARGS,
       "removeOutputMap(index: Union[int, orvo.TextureProjectOutputMap])\nRemoves the output map at the index, or "
       "the first one equal to the given map."},
      {"exportOutputMap", &exportOutputMap, METH_VARARGS,
       "exportOutputMap(index: int)\nWrites the output map into the output folder as base name, suffix and "
       "format."},
      {"exportAllOutputMaps", &exportAllMethod, METH_NOARGS,
       "exportAllOutputMaps()\nWrites every output map into the output folder."},
      {"generateExportAssetFromIndex", &generateExportAssetFromIndex, METH_VARARGS,
       "generateExportAssetFromIndex(index: int) -> orvo.Image\nRenders the output map at the index into an image "
       "without writing a file."},
      {nullptr, nullptr, 0, nullptr},
  };
  return rows;
}

void fillTextureProjectOutputMapType(PyTypeObject& r_type) {
  // tp_alloc takes the size of an object from here, so it must cover the whole PyOutputMap and not
  // just the Python header.
  r_type.tp_basicsize = sizeof(PyOutputMap);
  r_type.tp_new = &outputMapNew;
  r_type.tp_dealloc = &outputMapDealloc;
  r_type.tp_getset = kOutputMapAttributes;
}

}  // namespace orvo
