// orvo::Preferences: the user's preferences, one object for the whole run (preferences()), read
// and changed directly by every area that honours one, kept in the per-user file "prefs.txt".
//
// The file holds one line per key in a fixed order, "KEY VALUE\r\n": bools as 0 or 1, integers
// in decimal, floats as the shortest text that reads back as the same value ("2", "0.5",
// "16777216"), strings as their raw bytes (the value is everything after the one blank that
// follows the key, blanks at either end included), the swatches as "r;g;b;" twenty times. Numbers are read and written in the "C" locale whatever
// the user's locale is.
//
// Reading resets every key first, then takes "KEY VALUE" pairs: unknown tokens are skipped one
// by one, the last of repeated keys wins, and a value that cannot be read for its key's type
// stops the reading (later keys keep their defaults). Such a stop is remembered (stopLine,
// stopKey) so that loadPreferences can keep the file and report it. A coded value outside its
// table takes the key's default.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/stringable.h"

namespace orvo {

constexpr uint32_t kSwatchCount = 20;

struct SwatchColor {
  float r = 0.5f, g = 0.5f, b = 0.5f, a = 1.0f;
};

struct Preferences : public Stringable {
  Preferences() { reset(); }

  // Every key back to its default; outputDirectory becomes the desktop folder (unchanged when
  // there is none).
  void reset();
  // The 64 lines, then the set ones of the optional keys (the library servers). A string holding a CR or LF is written empty (and logged): it would break
  // the file into further keys. Always true.
  bool toString(std::string& r_text) const override;
  // Resets, then reads the pairs as described above. Always true.
  bool fromString(const std::string& p_text) override;

  // One key from the text of its value, as the file holds it; an enumerated key also takes its
  // value's name ("Left-Handed", "Maya"). False, changing nothing, for an unknown key, a value
  // that does not read or one outside the key's table.
  bool setValue(const std::string& p_key, const std::string& p_value);

  // Name tables of the enumerated keys: an index outside the table gives ""; a name not in
  // the table gives the table's size.
  static const char* tangentMethodName(int32_t p_code);
  static int32_t tangentMethodFromName(const char* p_name);
  static const char* tangentHandednessName(int32_t p_code);
  static int32_t tangentHandednessFromName(const char* p_name);
  static const char* sceneUnitName(int32_t p_code);
  static int32_t sceneUnitFromName(const char* p_name);
  static const char* bakeSchedulingName(int32_t p_code);
  static int32_t bakeSchedulingFromName(const char* p_name);
  static const char* rayTraceBackendName(int32_t p_code);
  static int32_t rayTraceBackendFromName(const char* p_name);
  static const char* tabletBackendName(int32_t p_code);
  static int32_t tabletBackendFromName(const char* p_name);
  static const char* sceneStartName(int32_t p_code);
  static int32_t sceneStartFromName(const char* p_name);
  static const char* newSceneName(int32_t p_code);
  static int32_t newSceneFromName(const char* p_name);
  static const char* autoSaveUnitsName(int32_t p_code);
  static int32_t autoSaveUnitsFromName(const char* p_name);
  static const char* duplicateMaterialImportName(int32_t p_code);
  static int32_t duplicateMaterialImportFromName(const char* p_name);

  bool unsavedChangesPrompts;
  bool browseForMissingFiles;
  bool browseForMissingMeshes;
  bool autoTextureReload;
  bool updateCheck;
  bool updateCheckAllowBeta;
  bool displayTooltips;
  bool tabletCompatibilityMode;
  bool defaultWatermark;
  int32_t defaultTangentMethod;      // 0 "Pellivar", 1 "Mikk", 2 "Maya", 3 "3DS Max"
  int32_t defaultTangentHandedness;  // 0 "Right-Handed", 1 "Left-Handed"
  int32_t defaultSceneUnit;          // 0 mm, 1 cm, 2 m, 3 km, 4 in, 5 ft, 6 yd, 7 mi
  int32_t bakeScheduling;            // 0 "High", 1 "Moderate", 2 "Responsive"
  int32_t rayTraceBackend;           // 0 "Generic", 1 "DXR"
  bool importModelsAsReferences;
  bool autoModelReload;
  bool autoOpenRenders;
  std::string outputDirectory;
  std::string lastLoadedScene;
  int32_t sceneStartPref;  // 0 "Empty", 1 "Last Opened", 2 "Template"
  int32_t newScenePref;    // 0 "Empty", 1 "Template"
  int32_t windowX, windowY;
  int32_t windowWidth, windowHeight;
  bool rememberDimensions;
  bool windowMaximized;
  int32_t windowRestoreX, windowRestoreY;
  int32_t windowRestoreWidth, windowRestoreHeight;
  std::string activeWorkspace;
  std::string workspaceOrder;  // workspace names, each followed by ";"
  bool workspaceBar;
  bool statusBar;
  bool undoVerificationCheck;
  int32_t tabletBackend;  // 0 "Windows Pointer", 1 "WinTab"
  bool useAssetLibraryStagingServer;
  std::string libraryLocalPath;
  std::string libraryUserPath;
  bool libraryAutoUpdate;
  // The asset-library server, "host[:port]" or empty for none (the library then works offline);
  // the staging one is used when useAssetLibraryStagingServer is set.
  std::string libraryServer;
  std::string libraryStagingServer;
  // The web-viewer package export: the file holding the two signing key pairs (empty: packages
  // are written unsigned) and the address of the viewer script its pages load (empty: the
  // default, viewerScriptAddressOrDefault()).
  std::string viewerSigningKey;
  std::string viewerScriptAddress;
  const char* viewerScriptAddressOrDefault() const {
    return viewerScriptAddress.empty() ? "/main/pellivar.js" : viewerScriptAddress.c_str();
  }
  bool autoSaves;
  float autoSaveDuration;  // minutes
  int32_t autoSaveMaxCount;
  float autoSaveFolderSize;
  int32_t autoSaveUnits;  // 0 "MBs", 1 "GBs"
  std::string autoSaveLocation;
  bool autoSaveRelativeToMaster;
  bool enableVsyncOffRTAccumulation;
  int32_t duplicateMaterialImport;  // 0 "Retain", 1 "Replace", 2 "Create Unique"
  bool paint_hideStencilWhenPainting;
  float paint_stencilOpacity;
  bool paint_profileByLayer;
  bool paint_profileByChannel;
  SwatchColor pickerSwatchColors[kSwatchCount];  // index = column + 4 × row
  uint32_t pickerSwatchCoordX;                   // 0-3
  uint32_t pickerSwatchCoordY;                   // 0-4
  bool importAbcWithMaterials;
  bool importFbxWithMaterials;
  bool importObjWithMaterials;
  bool importPlyWithMaterials;
  bool importStlWithMaterials;
  bool importUsdWithMaterials;
  bool import8mlWithMaterials;

  // Where the last fromString stopped at a value it could not read: the 1-based line and the
  // key; 0 and "" when it read to the end.
  uint32_t stopLine = 0;
  std::string stopKey;
};

// The run's one preferences object, built with the defaults before first use.
Preferences& preferences();

// The per-user data folder + "/prefs.txt" and + "/default.qxscene" (empty when no folder is
// known).
std::string getPreferencesPath();
std::string getTemplateScenePath();

// Reads the preferences from the file (getPreferencesPath() when p_path is null). A missing or
// unreadable file leaves the defaults. When the reading stopped at an unreadable value, the
// file's bytes are first kept as the file's name + ".bad" (so the next write does not lose
// them) and "NAME line N: cannot read KEY; later keys keep their defaults" is logged. False
// when the file could not be read.
bool loadPreferences(Preferences& r_preferences, const char* p_path = nullptr);
// Writes the whole file crash-safely; a failed write keeps the old file and is logged.
bool savePreferences(const Preferences& p_preferences, const char* p_path = nullptr);

// The swatches as the file holds them: each colour's red, green and blue, each followed by
// ";". Reading takes one whitespace-delimited token, skips empty pieces, leaves the component of
// a piece that is not a number as it was, logs "Swatch color index exceeded swatch count" once
// past 60 pieces and leaves swatches without a value as they were.
std::istream& readSwatchColors(std::istream& r_input, SwatchColor* r_colors);
std::ostream& writeSwatchColors(std::ostream& r_output, const SwatchColor* p_colors);

// The GPU time-out in seconds. This desktop has no such setting to read: 2, the documented
// default.
int32_t readTdrDelay();

}  // namespace orvo
