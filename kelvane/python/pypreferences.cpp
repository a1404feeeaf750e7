// orvo.Preferences: forty of the run's preferences as attributes. The object holds nothing;
// every read takes the program's value and every write changes it at once, in memory only. The
// preferences file is written by the program's own save paths (the quit command, closing the
// preferences window), so a plugin's changes reach it only then.
//
// Enumerated preferences are exchanged as their names, compared exactly; the two library folders
// also set their path macros and refresh the asset library and its windows.
#include <cmath>
#include <string>

#include "app/libraryload.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "python/orvotypes.h"
#include "python/pyapptypes.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

constexpr const char* kLineBreak = "The attribute value must not contain a line break";
constexpr const char* kReservedFolder = "Cannot save to reserved path.";

enum class Kind { Bool, Enum, String, LibraryPath, Magnitude, Count };

using NameOf = const char* (*)(int32_t);
using CodeOf = int32_t (*)(const char*);

struct Field {
  const char* name;
  Kind kind;
  const char* doc;
  bool Preferences::*b = nullptr;
  int32_t Preferences::*i = nullptr;
  float Preferences::*f = nullptr;
  std::string Preferences::*s = nullptr;
  NameOf nameOf = nullptr;
  CodeOf codeOf = nullptr;
  const char* unknown = nullptr;  // Enum: the ValueError text for a name outside the table
  const char* macro = nullptr;    // LibraryPath: the path macro the folder sets
};

Field boolField(const char* p_name, bool Preferences::*p_member, const char* p_doc) {
  Field f{p_name, Kind::Bool, p_doc};
  f.b = p_member;
  return f;
}
Field enumField(const char* p_name, int32_t Preferences::*p_member, NameOf p_nameOf, CodeOf p_codeOf,
                const char* p_unknown, const char* p_doc) {
  Field f{p_name, Kind::Enum, p_doc};
  f.i = p_member;
  f.nameOf = p_nameOf;
  f.codeOf = p_codeOf;
  f.unknown = p_unknown;
  return f;
}
Field stringField(const char* p_name, std::string Preferences::*p_member, const char* p_doc) {
  Field f{p_name, Kind::String, p_doc};
  f.s = p_member;
  return f;
}
Field libraryField(const char* p_name, std::string Preferences::*p_member, const char* p_macro, const char* p_doc) {
  Field f{p_name, Kind::LibraryPath, p_doc};
  f.s = p_member;
  f.macro = p_macro;
  return f;
}
Field magnitudeField(const char* p_name, float Preferences::*p_member, const char* p_doc) {
  Field f{p_name, Kind::Magnitude, p_doc};
  f.f = p_member;
  return f;
}
Field countField(const char* p_name, int32_t Preferences::*p_member, const char* p_doc) {
  Field f{p_name, Kind::Count, p_doc};
  f.i = p_member;
  return f;
}

using P = Preferences;

// The attributes in the type's order. Built on first use: the type objects are filled while the
// program's statics are still being initialised.
const Field* fields() {
  static const Field table[] = {
    boolField("unsavedChangesPrompts", &P::unsavedChangesPrompts,
              "\"unsavedChangesPrompts\": bool\nAsk to save unsaved work when closing a scene."),
    boolField("browseForMissingFiles", &P::browseForMissingFiles,
              "\"browseForMissingFiles\": bool\nPrompt for missing external files such as textures and animations "
              "while loading."),
    boolField("browseForMissingMeshes", &P::browseForMissingMeshes,
              "\"browseForMissingMeshes\": bool\nPrompt for missing external meshes while loading."),
    boolField("autoTextureReload", &P::autoTextureReload,
              "\"autoTextureReload\": bool\nReload changed textures when the application regains focus."),
    boolField("updateCheck", &P::updateCheck, "\"updateCheck\": bool\nCheck for new versions at every start."),
    boolField("updateCheckAllowBeta", &P::updateCheckAllowBeta,
              "\"updateCheckAllowBeta\": bool\nInclude beta builds in the update check (after a restart)."),
    boolField("displayTooltips", &P::displayTooltips, "\"displayTooltips\": bool\nShow tooltips."),
    boolField("tabletCompatibilityMode", &P::tabletCompatibilityMode,
              "\"tabletCompatibilityMode\": bool\nEnhanced tablet compatibility, disabling some mouse features."),
    boolField("defaultWatermark", &P::defaultWatermark,
              "\"defaultWatermark\": bool\nThe watermark setting of the render object of new scenes."),
    enumField("defaultTangentMethod", &P::defaultTangentMethod, &P::tangentMethodName, &P::tangentMethodFromName,
              "Unknown tangent method.",
              "defaultTangentMethod: str\nThe tangent generator of imported meshes: 'Pellivar', 'Mikk', 'Maya' or "
              "'3DS Max'."),
    enumField("defaultTangentHandedness", &P::defaultTangentHandedness, &P::tangentHandednessName,
              &P::tangentHandednessFromName, "Unknown handedness.",
              "defaultTangentHandedness: str\nThe tangent handedness of new bake and texture projects: 'Right-Handed' "
              "or 'Left-Handed'."),
    enumField("defaultSceneUnit", &P::defaultSceneUnit, &P::sceneUnitName, &P::sceneUnitFromName, "Unknown unit.",
              "defaultSceneUnit: str\nThe unit of new scenes: 'mm', 'cm', 'm', 'km', 'in', 'ft', 'yd' or 'mi'."),
    enumField("bakeScheduling", &P::bakeScheduling, &P::bakeSchedulingName, &P::bakeSchedulingFromName,
              "Unknown bake scheduling.",
              "bakeScheduling: str\nThe GPU priority while baking: 'High', 'Moderate' or 'Responsive'."),
    enumField("rayTraceBackend", &P::rayTraceBackend, &P::rayTraceBackendName, &P::rayTraceBackendFromName,
              "Unknown trace backend.",
              "rayTraceBackend: str\nThe ray-trace backend chosen at the next start: 'Generic' or 'DXR'."),
    boolField("importModelsAsReferences", &P::importModelsAsReferences,
              "\"importModelsAsReferences\": bool\nImport model files as file references instead of plain groups."),
    boolField("importAbcWithMaterials", &P::importAbcWithMaterials,
              "\"importAbcWithMaterials\": bool\nImport the materials of Alembic files with the model."),
    boolField("importFbxWithMaterials", &P::importFbxWithMaterials,
              "\"importFbxWithMaterials\": bool\nImport the materials of FBX files with the model."),
    boolField("importObjWithMaterials", &P::importObjWithMaterials,
              "\"importObjWithMaterials\": bool\nImport the materials of OBJ files with the model."),
    boolField("importPlyWithMaterials", &P::importPlyWithMaterials,
              "\"importPlyWithMaterials\": bool\nImport the materials of PLY files with the model."),
    boolField("importStlWithMaterials", &P::importStlWithMaterials,
              "\"importStlWithMaterials\": bool\nImport the materials of STL files with the model."),
    boolField("importUsdWithMaterials", &P::importUsdWithMaterials,
              "\"importUsdWithMaterials\": bool\nImport the materials of USD files with the model."),
    boolField("import8mlWithMaterials", &P::import8mlWithMaterials,
              "\"import8mlWithMaterials\": bool\nImport the materials of 8ml files with the model."),
    boolField("autoModelReload", &P::autoModelReload,
              "\"autoModelReload\": bool\nReload changed external model references when the application regains "
              "focus."),
    stringField("outputDirectory", &P::outputDirectory,
                "\"outputDirectory\": str\nThe default folder for rendered images of new scenes."),
    enumField("sceneStartPref", &P::sceneStartPref, &P::sceneStartName, &P::sceneStartFromName,
              "Unknwon start scene preference.",
              "sceneStartPref: str\nThe scene opened at start-up: 'Empty', 'Last Opened' or 'Template'."),
    enumField("newScenePref", &P::newScenePref, &P::newSceneName, &P::newSceneFromName,
              "Unknown new scene preference.",
              "newScenePref: str\nWhether new scenes start from the template scene: 'Empty' or 'Template'."),
    boolField("rememberDimensions", &P::rememberDimensions,
              "\"rememberDimensions\": bool\nRestore the window's position and size."),
    boolField("undoVerificationCheck", &P::undoVerificationCheck,
              "\"undoVerificationCheck\": bool\nAn extra scene integrity check on undo and redo."),
    enumField("tabletBackend", &P::tabletBackend, &P::tabletBackendName, &P::tabletBackendFromName,
              "Unknown tablet mode.", "tabletBackend: str\nThe pen input backend: 'Windows Pointer' or 'WinTab'."),
    libraryField("libraryLocalPath", &P::libraryLocalPath, "RUDIDIDUVEV",
                 "libraryLocalPath: str\nThe folder of first-party library content."),
    libraryField("libraryUserPath", &P::libraryUserPath, "ORVOUSERLIBRARY",
                 "libraryUserPath: str\nThe folder of the user's own library content."),
    boolField("libraryAutoUpdate", &P::libraryAutoUpdate,
              "\"libraryAutoUpdate\": bool\nUpdate library assets when a new version is available."),
    boolField("autoSaves", &P::autoSaves, "\"autoSaves\": bool\nSave a backup of the scene at the autosave interval."),
    magnitudeField("autoSaveDuration", &P::autoSaveDuration,
                   "autoSaveDuration: float\nThe autosave interval in minutes (stored without sign)."),
    countField("autoSaveMaxCount", &P::autoSaveMaxCount,
               "\"autoSaveMaxCount\": int\nThe most autosaves kept per scene (0 keeps all)."),
    magnitudeField("autoSaveFolderSize", &P::autoSaveFolderSize,
                   "autoSaveFolderSize: float\nThe largest size of the autosave folder, in autoSaveUnits."),
    enumField("autoSaveUnits", &P::autoSaveUnits, &P::autoSaveUnitsName, &P::autoSaveUnitsFromName,
              "Unknown auto save unit.", "autoSaveUnits: str\nThe unit of autoSaveFolderSize: 'MBs' or 'GBs'."),
    stringField("autoSaveLocation", &P::autoSaveLocation, "\"autoSaveLocation\": str\nThe autosave folder."),
    boolField("autoSaveRelativeToMaster", &P::autoSaveRelativeToMaster,
              "\"autoSaveRelativeToMaster\": bool\nWrite autosaves next to the current scene (the count and size "
              "limits then do not apply)."),
    boolField("enableVsyncOffRTAccumulation", &P::enableVsyncOffRTAccumulation,
              "\"enableVsyncOffRTAccumulation\": bool\nTurn monitor synchronisation off during viewport ray-trace "
              "accumulation."),
  };
  static_assert(sizeof(table) / sizeof(table[0]) == 40, "forty preferences");
  return table;
}
constexpr size_t kFieldCount = 40;

// The converter's error (already set) written to the log too; -1 for the setter.
int failLogged() {
  logPendingPythonError();
  return -1;
}

int refuse(PyObject* p_type, const char* p_text) {
  raiseLogged(p_type, p_text);
  return -1;
}

// A library folder written: the macros and the library follow the new folders. An empty folder
// is kept empty for this run (the library's own start fills in the default), its macro names no
// folder and the library keeps the folders it had.
void applyLibraryFolder(const Field& p_field) {
  const std::string& folder = preferences().*p_field.s;
  if (folder.empty()) {
    if (!setPathMacro(p_field.macro, "")) registerPathMacro(p_field.macro, "");
    refreshLibraryWindows();
    return;
  }
  // Both folders are set again together; an empty one of the other side is left as it is.
  Preferences& prefs = preferences();
  const std::string local = prefs.libraryLocalPath, user = prefs.libraryUserPath;
  applyLibraryFolders();
  if (local.empty()) {
    prefs.libraryLocalPath.clear();
    setPathMacro("RUDIDIDUVEV", "");
  }
  if (user.empty()) {
    prefs.libraryUserPath.clear();
    setPathMacro("ORVOUSERLIBRARY", "");
  }
}

// The library's two folders and the autosave folder are three different folders, as the
// preferences window keeps them: the reset of the downloaded library deletes its folder's
// contents, and with the user library in the same folder the user's own assets went with them.
bool reservedByAnother(const Field& p_field, const std::string& p_folder) {
  const Preferences& prefs = preferences();
  for (std::string Preferences::*other : {&P::libraryLocalPath, &P::libraryUserPath, &P::autoSaveLocation})
    if (other != p_field.s && isSameFolder(p_folder, prefs.*other)) return true;
  return false;
}

bool isStorageFolder(const Field& p_field) {
  return p_field.s == &P::libraryLocalPath || p_field.s == &P::libraryUserPath || p_field.s == &P::autoSaveLocation;
}

PyObject* getField(PyObject*, void* p_closure) {
  const Field& field = fields()[reinterpret_cast<uintptr_t>(p_closure)];
  const Preferences& prefs = preferences();
  switch (field.kind) {
    case Kind::Bool:
      return pyFromBool(prefs.*field.b);
    case Kind::Enum:
      return pyFromString(field.nameOf(prefs.*field.i));
    case Kind::String:
    case Kind::LibraryPath:
      return pyFromString(prefs.*field.s);
    case Kind::Magnitude:
      return pyFromFloat(prefs.*field.f);
    case Kind::Count:
      return pyFromInt(prefs.*field.i);
  }
  Py_RETURN_NONE;
}

int setField(PyObject*, PyObject* p_value, void* p_closure) {
  const Field& field = fields()[reinterpret_cast<uintptr_t>(p_closure)];
  if (!p_value) return refuse(PyExc_TypeError, "Cannot delete the attribute");
  Preferences& prefs = preferences();
  switch (field.kind) {
    case Kind::Bool: {
      bool value = false;
      if (!attrToBool(p_value, value)) return failLogged();
      prefs.*field.b = value;
      return 0;
    }
    case Kind::Enum: {
      std::string name;
      if (!attrToString(p_value, name)) return failLogged();
      const int32_t code = field.codeOf(name.c_str());
      // A name not in the table gives the table's size, which has no name.
      if (name.find('\0') != std::string::npos || field.nameOf(code)[0] == '\0')
        return refuse(PyExc_ValueError, field.unknown);
      prefs.*field.i = code;
      return 0;
    }
    case Kind::String:
    case Kind::LibraryPath: {
      std::string text;
      if (!attrToString(p_value, text)) return failLogged();
      // The file keeps one "KEY VALUE" line per key: a line break would lose the value.
      if (text.find_first_of("\r\n") != std::string::npos) return refuse(PyExc_ValueError, kLineBreak);
      if (isStorageFolder(field) && reservedByAnother(field, text)) return refuse(PyExc_ValueError, kReservedFolder);
      prefs.*field.s = text;
      if (field.kind == Kind::LibraryPath) applyLibraryFolder(field);
      return 0;
    }
    case Kind::Magnitude: {
      float value = 0.0f;
      if (!attrToFloat(p_value, value)) return failLogged();
      // NaN or an infinity would turn the autosave interval into one second and the folder limit
      // into none at all.
      if (!std::isfinite(value)) return refuse(PyExc_ValueError, "The attribute value must be a finite number");
      prefs.*field.f = std::fabs(value);
      return 0;
    }
    case Kind::Count: {
      int32_t value = 0;
      if (!attrToInt(p_value, value)) return failLogged();
      prefs.*field.i = value;
      return 0;
    }
  }
  return 0;
}

PyGetSetDef* attributeTable() {
  static PyGetSetDef table[kFieldCount + 1] = {};
  for (size_t i = 0; i < kFieldCount; ++i)
    table[i] = PyGetSetDef{fields()[i].name, &getField, &setField, fields()[i].doc,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(i))};
  return table;
}

PyObject* preferencesNew(PyTypeObject*, PyObject*, PyObject*) {
  raiseLogged(PyExc_TypeError, "The Preferences cannot be instantiated.");
  return nullptr;
}

}  // namespace

void fillPreferencesType(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyObject);
  r_type.tp_getset = attributeTable();
  r_type.tp_new = &preferencesNew;
}

}  // namespace orvo
