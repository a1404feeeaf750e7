#include "core/preferences.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

#include "core/filestream.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/safefilewriter.h"
#include "core/stringparse.h"
#include "core/textreader.h"

namespace orvo {

namespace {

const char* const kTangentMethodNames[] = {"Pellivar", "Mikk", "Maya", "3DS Max"};
const char* const kHandednessNames[] = {"Right-Handed", "Left-Handed"};
const char* const kSceneUnitNames[] = {"mm", "cm", "m", "km", "in", "ft", "yd", "mi"};
const char* const kBakeSchedulingNames[] = {"High", "Moderate", "Responsive"};
const char* const kRayTraceBackendNames[] = {"Generic", "DXR"};
const char* const kTabletBackendNames[] = {"Windows Pointer", "WinTab"};
const char* const kSceneStartNames[] = {"Empty", "Last Opened", "Template"};
const char* const kNewSceneNames[] = {"Empty", "Template"};
const char* const kAutoSaveUnitsNames[] = {"MBs", "GBs"};
const char* const kDuplicateMaterialNames[] = {"Retain", "Replace", "Create Unique"};

template <size_t N>
const char* nameOf(const char* const (&p_table)[N], int32_t p_code) {
  return p_code >= 0 && size_t(p_code) < N ? p_table[p_code] : "";
}

template <size_t N>
int32_t codeOf(const char* const (&p_table)[N], const char* p_name) {
  for (size_t i = 0; p_name && i < N; ++i)
    if (std::strcmp(p_table[i], p_name) == 0) return int32_t(i);
  return int32_t(N);
}

enum class Kind { Bool, Int, Enum, UInt, Float, String, Swatches };

// One key of the file, in the file's order, with the member it names.
struct Field {
  const char* key;
  Kind kind;
  bool Preferences::*b = nullptr;
  int32_t Preferences::*i = nullptr;
  uint32_t Preferences::*u = nullptr;
  float Preferences::*f = nullptr;
  std::string Preferences::*s = nullptr;
  const char* const* names = nullptr;  // Enum: the value names, one per code
  int32_t count = 0;                   // Enum: codes 0..count-1; UInt: values below count
  bool optional = false;               // String: written only when not empty
  bool magnitude = false;              // Float: read without its sign, as the settings store it
};

Field boolField(const char* p_key, bool Preferences::*p_member) {
  Field f{p_key, Kind::Bool};
  f.b = p_member;
  return f;
}
Field intField(const char* p_key, int32_t Preferences::*p_member) {
  Field f{p_key, Kind::Int};
  f.i = p_member;
  return f;
}
template <size_t N>
Field enumField(const char* p_key, int32_t Preferences::*p_member, const char* const (&p_names)[N]) {
  Field f{p_key, Kind::Enum};
  f.i = p_member;
  f.names = p_names;
  f.count = int32_t(N);
  return f;
}
Field uintField(const char* p_key, uint32_t Preferences::*p_member, int32_t p_limit) {
  Field f{p_key, Kind::UInt};
  f.u = p_member;
  f.count = p_limit;
  return f;
}
Field floatField(const char* p_key, float Preferences::*p_member) {
  Field f{p_key, Kind::Float};
  f.f = p_member;
  return f;
}
// A float the settings keep without sign (the preferences window and scripts store the
// magnitude): a hand-edited "-5" reads as 5, as typing it into the window would give.
Field magnitudeField(const char* p_key, float Preferences::*p_member) {
  Field f = floatField(p_key, p_member);
  f.magnitude = true;
  return f;
}
Field stringField(const char* p_key, std::string Preferences::*p_member) {
  Field f{p_key, Kind::String};
  f.s = p_member;
  return f;
}
Field optionalStringField(const char* p_key, std::string Preferences::*p_member) {
  Field f = stringField(p_key, p_member);
  f.optional = true;
  return f;
}

using P = Preferences;

const std::vector<Field>& fields() {
  static const std::vector<Field> table = {
      boolField("unsavedChangesPrompts", &P::unsavedChangesPrompts),
      boolField("browseForMissingFiles", &P::browseForMissingFiles),
      boolField("browseForMissingMeshes", &P::browseForMissingMeshes),
      boolField("autoTextureReload", &P::autoTextureReload),
      boolField("updateCheck", &P::updateCheck),
      boolField("updateCheckAllowBeta", &P::updateCheckAllowBeta),
      boolField("displayTooltips", &P::displayTooltips),
      boolField("tabletCompatibilityMode", &P::tabletCompatibilityMode),
      boolField("defaultWatermark", &P::defaultWatermark),
      enumField("defaultTangentMethod", &P::defaultTangentMethod, kTangentMethodNames),
      enumField("defaultTangentHandedness", &P::defaultTangentHandedness, kHandednessNames),
      enumField("defaultSceneUnit", &P::defaultSceneUnit, kSceneUnitNames),
      enumField("bakeScheduling", &P::bakeScheduling, kBakeSchedulingNames),
      enumField("rayTraceBackend", &P::rayTraceBackend, kRayTraceBackendNames),
      enumField("tabletBackend", &P::tabletBackend, kTabletBackendNames),
      boolField("importModelsAsReferences", &P::importModelsAsReferences),
      boolField("autoModelReload", &P::autoModelReload),
      boolField("autoOpenRenders", &P::autoOpenRenders),
      intField("windowX", &P::windowX),
      intField("windowY", &P::windowY),
      intField("windowWidth", &P::windowWidth),
      intField("windowHeight", &P::windowHeight),
      boolField("rememberDimensions", &P::rememberDimensions),
      boolField("windowMaximized", &P::windowMaximized),
      intField("windowRestoreX", &P::windowRestoreX),
      intField("windowRestoreY", &P::windowRestoreY),
      intField("windowRestoreWidth", &P::windowRestoreWidth),
      intField("windowRestoreHeight", &P::windowRestoreHeight),
      enumField("sceneStartPref", &P::sceneStartPref, kSceneStartNames),
      enumField("newScenePref", &P::newScenePref, kNewSceneNames),
      stringField("outputDirectory", &P::outputDirectory),
      stringField("lastLoadedScene", &P::lastLoadedScene),
      stringField("activeWorkspace", &P::activeWorkspace),
      stringField("workspaceOrder", &P::workspaceOrder),
      boolField("workspaceBar", &P::workspaceBar),
      boolField("statusBar", &P::statusBar),
      boolField("undoVerificationCheck", &P::undoVerificationCheck),
      boolField("useAssetLibraryStagingServer", &P::useAssetLibraryStagingServer),
      stringField("libraryLocalPath", &P::libraryLocalPath),
      stringField("libraryUserPath", &P::libraryUserPath),
      boolField("libraryAutoUpdate", &P::libraryAutoUpdate),
      boolField("autoSaves", &P::autoSaves),
      magnitudeField("autoSaveDuration", &P::autoSaveDuration),
      stringField("autoSaveLocation", &P::autoSaveLocation),
      intField("autoSaveMaxCount", &P::autoSaveMaxCount),
      floatField("autoSaveFolderSize", &P::autoSaveFolderSize),
      enumField("autoSaveUnits", &P::autoSaveUnits, kAutoSaveUnitsNames),
      boolField("autoSaveRelativeToMaster", &P::autoSaveRelativeToMaster),
      boolField("enableVsyncOffRTAccumulation", &P::enableVsyncOffRTAccumulation),
      enumField("duplicateMaterialImport", &P::duplicateMaterialImport, kDuplicateMaterialNames),
      boolField("paint_hideStencilWhenPainting", &P::paint_hideStencilWhenPainting),
      floatField("paint_stencilOpacity", &P::paint_stencilOpacity),
      boolField("paint_profileByLayer", &P::paint_profileByLayer),
      boolField("paint_profileByChannel", &P::paint_profileByChannel),
      // The colour picker indexes its 4 × 5 swatch slots with these.
      uintField("pickerSwatchCoordX", &P::pickerSwatchCoordX, 4),
      uintField("pickerSwatchCoordY", &P::pickerSwatchCoordY, 5),
      Field{"pickerSwatchColors", Kind::Swatches},
      boolField("importAbcWithMaterials", &P::importAbcWithMaterials),
      boolField("importFbxWithMaterials", &P::importFbxWithMaterials),
      boolField("importObjWithMaterials", &P::importObjWithMaterials),
      boolField("importPlyWithMaterials", &P::importPlyWithMaterials),
      boolField("importStlWithMaterials", &P::importStlWithMaterials),
      boolField("importUsdWithMaterials", &P::importUsdWithMaterials),
      boolField("import8mlWithMaterials", &P::import8mlWithMaterials),
      // The asset-library servers follow the standard keys, and only once they are set: a file
      // without them is the standard file, and a missing key reads as no server.
      optionalStringField("libraryServer", &P::libraryServer),
      optionalStringField("libraryStagingServer", &P::libraryStagingServer),
      optionalStringField("viewerSigningKey", &P::viewerSigningKey),
      optionalStringField("viewerScriptAddress", &P::viewerScriptAddress),
  };
  return table;
}

const Field* findField(const std::string& p_key) {
  for (const Field& field : fields())
    if (p_key == field.key) return &field;
  return nullptr;
}

// The shortest text that reads back as the same float ("2", "0.5", "16777216"): the stream's
// default six digits would turn 16777216 into 16777200. Older reads take it as it is.
void writeExactFloat(std::ostream& r_output, float p_value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof(text), p_value);
  r_output.write(text, end.ptr - text);
}

// A text value is the rest of its line after the one blank that follows the key, as the bytes
// were written: a folder named " x" or "x " keeps its blanks.
void readValueLine(std::istream& r_input, std::string& r_text) {
  r_text.clear();
  const int first = r_input.peek();
  if (first == ' ' || first == '\t') r_input.get();
  for (;;) {
    const int c = r_input.get();
    if (c == std::char_traits<char>::eof() || c == '\n' || c == '\r') break;
    r_text.push_back(char(c));
  }
  // The end of the text is not a failed read: the next key is then empty and reading ends.
  if (r_input.eof()) r_input.clear(std::ios::eofbit);
}

// Reads the value of one key from the stream into the preferences. False when it cannot be
// read for the key's type (the stream is then failed); a coded value outside its table gives
// the default and still counts as read.
bool readField(const Field& p_field, std::istream& r_input, Preferences& r_prefs, const Preferences& p_defaults) {
  switch (p_field.kind) {
    case Kind::Bool: {
      bool value = false;
      if (!(r_input >> value)) return false;
      r_prefs.*p_field.b = value;
      return true;
    }
    case Kind::Int:
    case Kind::Enum: {
      int32_t value = 0;
      if (!(r_input >> value)) return false;
      if (p_field.kind == Kind::Enum && (value < 0 || value >= p_field.count)) value = p_defaults.*p_field.i;
      r_prefs.*p_field.i = value;
      return true;
    }
    case Kind::UInt: {
      // The unsigned extraction would take "-1" as 4294967295: read signed, then check.
      int64_t value = 0;
      if (!(r_input >> value)) return false;
      r_prefs.*p_field.u = value >= 0 && value < p_field.count ? uint32_t(value) : p_defaults.*p_field.u;
      return true;
    }
    case Kind::Float: {
      float value = 0.0f;
      if (!(r_input >> value)) return false;
      r_prefs.*p_field.f = p_field.magnitude ? std::fabs(value) : value;
      return true;
    }
    case Kind::String: readValueLine(r_input, r_prefs.*p_field.s); return true;
    case Kind::Swatches: readSwatchColors(r_input, r_prefs.pickerSwatchColors); return true;
  }
  return false;
}

bool hasLineBreak(const std::string& p_text) { return p_text.find_first_of("\r\n") != std::string::npos; }

std::string baseName(const std::string& p_path) {
  const size_t slash = p_path.rfind('/');
  return slash == std::string::npos ? p_path : p_path.substr(slash + 1);
}

}  // namespace

void Preferences::reset() {
  unsavedChangesPrompts = true;
  browseForMissingFiles = true;
  browseForMissingMeshes = false;
  autoTextureReload = true;
  updateCheck = true;
  updateCheckAllowBeta = false;
  displayTooltips = true;
  tabletCompatibilityMode = false;
  defaultWatermark = false;
  defaultTangentMethod = 1;
  defaultTangentHandedness = 0;
  defaultSceneUnit = 1;
  bakeScheduling = 0;
  rayTraceBackend = 1;
  importModelsAsReferences = true;
  autoModelReload = true;
  autoOpenRenders = true;
  getKnownFolderPath(KNOWN_FOLDER_DESKTOP, outputDirectory);
  lastLoadedScene.clear();
  sceneStartPref = 0;
  newScenePref = 0;
  windowX = windowY = 100;
  windowWidth = windowHeight = 0;
  rememberDimensions = true;
  windowMaximized = false;
  windowRestoreX = windowRestoreY = 0;
  windowRestoreWidth = 1024;
  windowRestoreHeight = 768;
  activeWorkspace.clear();
  workspaceOrder.clear();
  workspaceBar = true;
  statusBar = true;
  undoVerificationCheck = false;
  tabletBackend = 1;
  useAssetLibraryStagingServer = false;
  libraryLocalPath.clear();
  libraryUserPath.clear();
  libraryAutoUpdate = false;
  libraryServer.clear();
  libraryStagingServer.clear();
  viewerSigningKey.clear();
  viewerScriptAddress.clear();
  autoSaves = true;
  autoSaveDuration = 2.0f;
  autoSaveMaxCount = 10;
  autoSaveFolderSize = 4.0f;
  autoSaveUnits = 1;
  autoSaveLocation.clear();
  autoSaveRelativeToMaster = false;
  enableVsyncOffRTAccumulation = false;
  duplicateMaterialImport = 0;
  paint_hideStencilWhenPainting = true;
  paint_stencilOpacity = 0.5f;
  paint_profileByLayer = false;
  paint_profileByChannel = true;
  for (SwatchColor& color : pickerSwatchColors) color = SwatchColor();
  pickerSwatchCoordX = 0;
  pickerSwatchCoordY = 0;
  importAbcWithMaterials = false;
  importFbxWithMaterials = false;
  importObjWithMaterials = false;
  importPlyWithMaterials = false;
  importStlWithMaterials = false;
  importUsdWithMaterials = true;
  import8mlWithMaterials = false;
  stopLine = 0;
  stopKey.clear();
}

bool Preferences::toString(std::string& r_text) const {
  StringParse out;
  for (const Field& field : fields()) {
    if (field.optional && (this->*field.s).empty()) continue;
    out << field.key << ' ';
    switch (field.kind) {
      case Kind::Bool: out << (this->*field.b ? 1 : 0); break;
      case Kind::Int:
      case Kind::Enum: out << this->*field.i; break;
      case Kind::UInt: out << this->*field.u; break;
      case Kind::Float: {
        // The reader takes no "inf" or "nan" (the key stops it and every later key is lost):
        // an infinite value is written as the largest finite one of its sign, a NaN as the
        // key's default.
        static const Preferences defaults;
        float value = this->*field.f;
        if (std::isnan(value)) value = defaults.*field.f;
        if (std::isinf(value)) value = std::copysign(std::numeric_limits<float>::max(), value);
        writeExactFloat(out, value);
        break;
      }
      case Kind::String:
        if (hasLineBreak(this->*field.s))
          logWarning("WARNING: the preference %s holds a line break and is stored empty", field.key);
        else
          out << this->*field.s;
        break;
      case Kind::Swatches: writeSwatchColors(out, pickerSwatchColors); break;
    }
    out << "\r\n";
  }
  r_text = out.str();
  return true;
}

bool Preferences::fromString(const std::string& p_text) {
  reset();
  static const Preferences defaults;
  StringParse in(p_text);
  while (!in.eof()) {
    std::string key;
    in >> key;
    if (key.empty()) break;
    const Field* field = findField(key);
    if (!field) continue;
    // The line the key stands on, for the report of a value that does not read.
    const std::streamoff end = in.tellg();
    if (!readField(*field, in, *this, defaults)) {
      const size_t at = end < 0 ? p_text.size() : size_t(end);
      stopLine = uint32_t(1 + std::count(p_text.begin(), p_text.begin() + std::ptrdiff_t(at), '\n'));
      stopKey = key;
      break;
    }
  }
  return true;
}

bool Preferences::setValue(const std::string& p_key, const std::string& p_value) {
  const Field* field = findField(p_key);
  if (!field) return false;
  if (field->kind == Kind::String) {
    if (hasLineBreak(p_value)) return false;
    this->*field->s = p_value;
    return true;
  }
  if (field->kind == Kind::Enum) {
    for (int32_t code = 0; code < field->count; ++code) {
      if (p_value == field->names[code]) {
        this->*field->i = code;
        return true;
      }
    }
  }
  // The value as the file holds it, read through a copy so that nothing changes on failure.
  Preferences copy = *this;
  StringParse in(p_value);
  static const Preferences defaults;
  if (!readField(*field, in, copy, defaults)) return false;
  std::string rest;
  in >> rest;
  if (!rest.empty() && field->kind != Kind::Swatches) return false;
  // A code outside the table is refused here rather than turned into the default.
  if (field->kind == Kind::Enum && copy.*field->i != int32_t(std::strtol(p_value.c_str(), nullptr, 10))) return false;
  if (field->kind == Kind::UInt && copy.*field->u != uint32_t(std::strtoul(p_value.c_str(), nullptr, 10))) return false;
  *this = copy;
  stopLine = 0;
  stopKey.clear();
  return true;
}

const char* Preferences::tangentMethodName(int32_t p_code) { return nameOf(kTangentMethodNames, p_code); }
int32_t Preferences::tangentMethodFromName(const char* p_name) { return codeOf(kTangentMethodNames, p_name); }
const char* Preferences::tangentHandednessName(int32_t p_code) { return nameOf(kHandednessNames, p_code); }
int32_t Preferences::tangentHandednessFromName(const char* p_name) { return codeOf(kHandednessNames, p_name); }
const char* Preferences::sceneUnitName(int32_t p_code) { return nameOf(kSceneUnitNames, p_code); }
int32_t Preferences::sceneUnitFromName(const char* p_name) { return codeOf(kSceneUnitNames, p_name); }
const char* Preferences::bakeSchedulingName(int32_t p_code) { return nameOf(kBakeSchedulingNames, p_code); }
int32_t Preferences::bakeSchedulingFromName(const char* p_name) { return codeOf(kBakeSchedulingNames, p_name); }
const char* Preferences::rayTraceBackendName(int32_t p_code) { return nameOf(kRayTraceBackendNames, p_code); }
int32_t Preferences::rayTraceBackendFromName(const char* p_name) { return codeOf(kRayTraceBackendNames, p_name); }
const char* Preferences::tabletBackendName(int32_t p_code) { return nameOf(kTabletBackendNames, p_code); }
int32_t Preferences::tabletBackendFromName(const char* p_name) { return codeOf(kTabletBackendNames, p_name); }
const char* Preferences::sceneStartName(int32_t p_code) { return nameOf(kSceneStartNames, p_code); }
int32_t Preferences::sceneStartFromName(const char* p_name) { return codeOf(kSceneStartNames, p_name); }
const char* Preferences::newSceneName(int32_t p_code) { return nameOf(kNewSceneNames, p_code); }
int32_t Preferences::newSceneFromName(const char* p_name) { return codeOf(kNewSceneNames, p_name); }
const char* Preferences::autoSaveUnitsName(int32_t p_code) { return nameOf(kAutoSaveUnitsNames, p_code); }
int32_t Preferences::autoSaveUnitsFromName(const char* p_name) { return codeOf(kAutoSaveUnitsNames, p_name); }
const char* Preferences::duplicateMaterialImportName(int32_t p_code) { return nameOf(kDuplicateMaterialNames, p_code); }
int32_t Preferences::duplicateMaterialImportFromName(const char* p_name) {
  return codeOf(kDuplicateMaterialNames, p_name);
}

Preferences& preferences() {
  static Preferences s_preferences;
  return s_preferences;
}

std::string getPreferencesPath() {
  const std::string folder = userDataFolder();
  return folder.empty() ? folder : folder + "/prefs.txt";
}

std::string getTemplateScenePath() {
  const std::string folder = userDataFolder();
  return folder.empty() ? folder : folder + "/default.qxscene";
}

constexpr int64_t kLargestPreferencesFile = int64_t(16) << 20;

bool loadPreferences(Preferences& r_preferences, const char* p_path) {
  const std::string path = p_path ? p_path : getPreferencesPath();
  FileStream file(path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) return false;
  // The file is a few kilobytes; one far larger (damaged, or something else under the name) is
  // not read into memory: it moves aside as ".bad", as an unreadable file is kept, and the
  // defaults stay.
  if (file.size() > kLargestPreferencesFile) {
    file.close();
    const std::string bad = path + ".bad";
    const bool kept = std::rename(path.c_str(), bad.c_str()) == 0;
    if (kept)
      logWarning("WARNING: %s is larger than any preferences file and is not read; it is kept as '%s'",
                 baseName(path).c_str(), bad.c_str());
    else
      logWarning("WARNING: %s is larger than any preferences file and is not read", baseName(path).c_str());
    return true;
  }
  std::string bytes(size_t(file.size()), '\0');
  bytes.resize(size_t(std::max<int64_t>(0, file.read(bytes.data(), int64_t(bytes.size())))));
  file.close();
  // The text ends at the first NUL, as every text file of the program does.
  std::string text = bytes.c_str();
  const size_t mark = dropByteOrderMark(text) ? 3 : 0;
  r_preferences.fromString(text);
  // Keys after a NUL byte (a damaged file) are not read either: they are lost at the next save
  // unless the file is kept. NUL padding at the end loses nothing.
  const bool cutAtNul =
      mark + text.size() < bytes.size() && bytes.find_first_not_of('\0', mark + text.size()) != std::string::npos;
  if (r_preferences.stopLine != 0 || cutAtNul) {
    // Keep what was read before the next write replaces it.
    const std::string bad = path + ".bad";
    if (!writeFileSafely(bad.c_str(), bytes.data(), int64_t(bytes.size()), FILE_OPEN_NO_MACROS))
      logWarning("WARNING: cannot keep the unreadable preferences as '%s'", bad.c_str());
    if (r_preferences.stopLine != 0) {
      logWarning("WARNING: %s line %u: cannot read %s; later keys keep their defaults", baseName(path).c_str(),
                 r_preferences.stopLine, r_preferences.stopKey.c_str());
    } else {
      const uint32_t line = uint32_t(1 + std::count(text.begin(), text.end(), '\n'));
      logWarning("WARNING: %s line %u: the text stops at a NUL byte; later keys keep their defaults",
                 baseName(path).c_str(), line);
    }
  }
  return true;
}

bool savePreferences(const Preferences& p_preferences, const char* p_path) {
  const std::string path = p_path ? p_path : getPreferencesPath();
  std::string text;
  p_preferences.toString(text);
  int error = 0;
  if (path.empty() ||
      !writeFileSafely(path.c_str(), text.data(), int64_t(text.size()), FILE_OPEN_NO_MACROS, &error)) {
    logWarning("WARNING: cannot write the preferences to '%s': %s", path.c_str(),
               error ? std::strerror(error) : "no per-user folder");
    return false;
  }
  return true;
}

std::istream& readSwatchColors(std::istream& r_input, SwatchColor* r_colors) {
  std::string token;
  r_input >> token;
  uint32_t index = 0;
  size_t start = 0;
  while (start <= token.size()) {
    size_t end = token.find(';', start);
    if (end == std::string::npos) end = token.size();
    if (end > start) {
      if (index >= kSwatchCount * 3) {
        logInfo("Swatch color index exceeded swatch count");
        break;
      }
      double value = 0.0;
      const char* first = token.data() + start;
      // from_chars reads in the "C" form whatever the locale; a leading '+' is accepted as
      // the C library's conversion would.
      if (*first == '+') ++first;
      // A piece that is not a number keeps its place but not a value: the component keeps
      // its default rather than turning black. So does one that reads as no finite float
      // (nan, inf, past the float range), which a picked swatch would hand on to its field.
      if (std::from_chars(first, token.data() + end, value).ec == std::errc() && std::isfinite(float(value))) {
        SwatchColor& color = r_colors[index / 3];
        (index % 3 == 0 ? color.r : index % 3 == 1 ? color.g : color.b) = float(value);
      }
      ++index;
    }
    start = end + 1;
  }
  return r_input;
}

std::ostream& writeSwatchColors(std::ostream& r_output, const SwatchColor* p_colors) {
  for (uint32_t i = 0; i < kSwatchCount; ++i) {
    for (const float component : {p_colors[i].r, p_colors[i].g, p_colors[i].b}) {
      writeExactFloat(r_output, component);
      r_output << ';';
    }
  }
  return r_output;
}

int32_t readTdrDelay() { return 2; }

}  // namespace orvo
