/*
 * Builds the preferences panel over one shared Preferences object. Most controls are bound
 * straight to its fields, so an edit counts at once, while onHide saves the whole. build works
 * from the inside out: small helpers make the controls, panels take them in rows, drawers wrap the
 * panels and one scroll box holds them all. Values that need limits or a side effect, such as the
 * autosave timer, go through callbacks. A browsed storage folder passes through
 * chooseDistinctFolder, which refuses one that another storage setting already uses.
 */
#include "app/preferenceswindow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "app/autosave.h"
#include "app/autosavetimer.h"
#include "app/editor.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/preferences.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/drawer.h"
#include "gui/listbox.h"
#include "gui/scrollbox.h"
#include "gui/shell.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/framegui.h"

namespace orvo {

namespace {

constexpr const char* kReservedPathError = "Error: Cannot save to reserved path.";

// Takes the new control into a reference at once, so the helpers need no delete of their own.
// p_key is null where no tooltip is wanted.
template <class T>
SmartReference<T> keyed(T* p_control, const char* p_key) {
  SmartReference<T> control(p_control);
  if (p_key) control->setTooltip(p_key, false);
  return control;
}

SmartReference<CheckBox> check(const char* p_label, bool* p_value, const char* p_key) {
  SmartReference<CheckBox> box = keyed(new CheckBox(p_label), p_key);
  box->bindBool(p_value);
  return box;
}

// The bound integer is the position of the chosen label, counted from 0, so the order of p_items
// gives the stored value its meaning: in {"Empty", "Last Opened", "Template"} a 2 is "Template",
// and moving a label would change what saved preferences say. p_caption may be null, as for the MB
// and GB list.
SmartReference<ListBox> list(const char* p_caption, const std::vector<std::string>& p_items, int32_t* p_value,
                             const char* p_key) {
  SmartReference<ListBox> box = keyed(new ListBox(p_caption), p_key);
  for (const std::string& item : p_items) box->addLabel(item.c_str());
  box->bindInt(p_value);
  return box;
}

SmartReference<Text> greyText(const char* p_text) {
  SmartReference<Text> text(new Text(p_text));
  text->getTextStyle().setColor(0.2f, 0.2f, 0.2f, 1.0f);
  return text;
}

SmartReference<Text> plainText(const char* p_text, const char* p_key = nullptr) { return keyed(new Text(p_text), p_key); }

// With p_editable false the box only shows the path, and the browse button beside it changes it;
// typed text thus cannot bypass the comparison in chooseDistinctFolder.
SmartReference<TextBox> pathBox(std::string* p_value, bool p_editable, const char* p_key) {
  SmartReference<TextBox> box = keyed(new TextBox(), p_key);
  box->bindString(p_value);
  box->setStretch(true, false);
  box->setEnabled(p_editable);
  return box;
}

SmartReference<Button> compactButton(const char* p_label, const char* p_key) {
  SmartReference<Button> button = keyed(new Button(p_label), p_key);
  button->setCompact(true);
  return button;
}

SmartReference<Drawer> drawer(const char* p_title, SmartReference<AutoWindow> p_content) {
  SmartReference<Drawer> d(new Drawer(p_title));
  d->setMinor(true);
  d->setContent(std::move(p_content));
  d->setOpen(true);
  return d;
}

SmartReference<AutoWindow> panel() { return SmartReference<AutoWindow>(new AutoWindow()); }

void addAll(AutoWindow& r_panel, std::initializer_list<SmartReference<Control>> p_items) {
  for (const SmartReference<Control>& item : p_items) r_panel.add(item);
}

// Tests by opening the file for reading, so a template that exists but cannot be read counts as
// missing. The file is closed again at once, since the menus use this as an item check and may ask
// often.
bool templateSceneExists() {
  const std::string path = getTemplateScenePath();
  if (path.empty()) return false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Drops the sign and caps at 99: -5 gives 5, 250 gives 99. The parameter is 64 bits wide, so
// negating a negative 32-bit value cannot overflow.
int32_t clampSaveCount(int64_t p_value) {
  // The most negative integer has no absolute value in 32 bits: it counts as 0.
  if (p_value == INT32_MIN) return 0;
  return static_cast<int32_t>(std::min<int64_t>(p_value < 0 ? -p_value : p_value, 99));
}

}  // namespace

// r_preferences is kept by reference and its fields are bound to controls, so it must outlive the
// window. build comes before the final setQuad, which can size the scroll box only once it exists.
PreferencesWindow::PreferencesWindow(Preferences& r_preferences)
    : AutoWindow("Preferences"), m_preferences(r_preferences) {
  setMinWidth(300.0f);
  setMinHeight(665.0f);
  setPreferredWidth(300.0f);
  setPreferredHeight(665.0f);
  setSpacing(0.0f, 0.0f, 0.0f, 0.0f);
  build();
  gpuTimeout = readTdrDelay();
  measureUsage();
  setQuad(GUIQuad::rect(0.0f, 0.0f, 300.0f, 665.0f));
  sizeToContent(true, false);
  // Applies the stored choice at the start; a later change of the check box takes effect in
  // onHide.
  setTooltipsEnabled(m_preferences.displayTooltips);
}

// The callbacks made here run long after the call, so they capture this and reach the preferences
// through m_preferences, not through the local p.
void PreferencesWindow::build() {
  Preferences& p = m_preferences;
  m_sections = panel();
  m_sections->setSpacing(3.0f, 3.0f, 4.0f, 4.0f);
  // Made before the sections, whose rows include them. StorageFolder indexes the array, so an
  // error appears in the row of the folder it concerns.
  for (SmartReference<Text>& error : m_reservedError) {
    error = new Text(kReservedPathError);
    error->setHidden(true);
  }

  // ---- App ----
  SmartReference<AutoWindow> app = panel();
  SmartReference<CheckBox> updates = check("Check for Updates", &p.updateCheck, "preferences_app_updates");
  m_betaUpdates = check("Beta Updates", &p.updateCheckAllowBeta, "preferences_app_updates_beta");
  m_betaUpdates->setEnabled(p.updateCheck);
  // Reads the preference rather than the box, so it relies on the click having stored the new
  // value first. The line above sets the same state for the value found at the start.
  updates->clickCallback = [this](Control*) { m_betaUpdates->setEnabled(m_preferences.updateCheck); };
  app->add(SmartReference<Control>(updates.get()));
  app->addStretchSpace();
  addAll(*app, {m_betaUpdates, nullptr,
                check("Remember Window Position", &p.rememberDimensions, "preferences_app_windowposition"), nullptr,
                check("Tablet-Friendly Input", &p.tabletCompatibilityMode, "preferences_app_tabletfriendly"), nullptr,
                check("Prompt for Unsaved Changes", &p.unsavedChangesPrompts, "preferences_app_promptunsaved"), nullptr,
                check("Display Tooltips", &p.displayTooltips, "preferences_app_tooltips"), nullptr});
  SmartReference<ListBox> startup =
      list("Startup Scene", {"Empty", "Last Opened", "Template"}, &p.sceneStartPref, "preferences_app_openpref");
  // Item 2 is "Template" here, item 1 in the list of new scenes. The check ties that item to the
  // template file being present, and its index must follow any change in the order of the labels.
  startup->menu()->setItemEnabledCheck(2, [](int) { return templateSceneExists(); });
  SmartReference<ListBox> newScenes = list("New Scenes", {"Empty", "Template"}, &p.newScenePref, "preferences_app_newscenepref");
  newScenes->menu()->setItemEnabledCheck(1, [](int) { return templateSceneExists(); });
  addAll(*app, {startup, nullptr, newScenes, nullptr,
                list("Tablet Backend", {"Windows Pointer", "WinTab"}, &p.tabletBackend, "preferences_app_tabletbackend"),
                nullptr, greyText("Tablet backend change requires restart.")});
  m_sections->add(SmartReference<Control>(drawer("App", app).get()));
  m_sections->add(nullptr);

  // ---- Content ----
  SmartReference<AutoWindow> content = panel();
  addAll(*content,
         {check("Browse for Missing Files", &p.browseForMissingFiles, "preferences_content_browsemissing"), nullptr,
          check("Browse for Missing Meshes", &p.browseForMissingMeshes, "preferences_content_browsemissingmeshes"),
          nullptr, check("Auto-Reload Textures", &p.autoTextureReload, "preferences_content_autoreloadtext"), nullptr,
          check("Auto-Reload Model References", &p.autoModelReload, "preferences_content_autoreloadmodels"), nullptr,
          check("Import Models As References", &p.importModelsAsReferences, "preferences_content_importmodelsasrefs"),
          nullptr, plainText("Import Materials With Models"), nullptr});
  // Pairs each label with its flag. The array ends with build, but the boxes are bound to the
  // fields of the Preferences object, not to the array.
  const struct {
    const char* label;
    bool* value;
  } imports[] = {{"8ZU", &p.import8mlWithMaterials}, {"ABC", &p.importAbcWithMaterials},
                 {"FBX", &p.importFbxWithMaterials}, {"OBJ", &p.importObjWithMaterials},
                 {"PLY", &p.importPlyWithMaterials}, {"STL", &p.importStlWithMaterials},
                 {"USD", &p.importUsdWithMaterials}};
  for (size_t i = 0; i < std::size(imports); ++i) {
    if (i) content->addStretchSpace();
    content->add(SmartReference<Control>(
        check(imports[i].label, imports[i].value, "preferences_content_importmodelmaterials").get()));
  }
  content->add(nullptr);
  std::vector<std::string> tangents, units;
  // The names are fetched in index order, so position i in the list stands for value i of the
  // preference. The counts 4 and 8 fix how many can be chosen.
  for (int32_t i = 0; i < 4; ++i) tangents.push_back(Preferences::tangentMethodName(i));
  for (int32_t i = 0; i < 8; ++i) units.push_back(Preferences::sceneUnitName(i));
  addAll(*content, {list("Existing Materials", {"Retain", "Replace", "Create Unique"}, &p.duplicateMaterialImport,
                         "preferences_content_existingmaterials"),
                    nullptr,
                    list("Default Tangent Space", tangents, &p.defaultTangentMethod, "preferences_content_tangentspace"),
                    nullptr,
                    list("Default Tangent Orientation", {"Right-Handed", "Left-Handed"}, &p.defaultTangentHandedness,
                         "preferences_content_tangentorientation"),
                    nullptr, list("Default Units", units, &p.defaultSceneUnit, "preferences_content_units"), nullptr});

  // ---- Autosave (inside Content) ----
  SmartReference<AutoWindow> autosave = panel();
  autosave->add(nullptr);
  SmartReference<CheckBox> relative =
      check("Save Relative to Scene", &p.autoSaveRelativeToMaster, "preferences_autosave_relative");
  relative->clickCallback = [this](Control*) { layout(); };
  autosave->add(SmartReference<Control>(check("Autosave Scenes", &p.autoSaves, "preferences_autosave").get()));
  autosave->addStretchSpace();
  addAll(*autosave, {relative, nullptr});
  SmartReference<Button> autosaveBrowse = compactButton("...", "preferences_autosave_path");
  // The result can be ignored: on a clash chooseDistinctFolder has already shown the error row and
  // left the path as it was.
  autosaveBrowse->clickCallback = [this](Button*) { chooseDistinctFolder(FOLDER_AUTOSAVE); };
  addAll(*autosave, {pathBox(&p.autoSaveLocation, false, "preferences_autosave_path"), autosaveBrowse, nullptr,
                     m_reservedError[FOLDER_AUTOSAVE], nullptr});
  // Timer and Max Saves.
  SmartReference<Spinner> timer = keyed(new Spinner(), "preferences_autosave_duration");
  timer->setStep(0.5f);
  // The spinner and the box beside it edit the same value. bindFloat stores it unfiltered, so the
  // callback removes the sign afterwards: -5 becomes 5 minutes. Both ways end in
  // rearmAutosaveTimer, without which the timer would not be told of the new duration.
  timer->bindFloat(&p.autoSaveDuration);
  timer->changeCallback = [this](Control*) {
    m_preferences.autoSaveDuration = std::fabs(m_preferences.autoSaveDuration);
    rearmAutosaveTimer();
  };
  SmartReference<TextBox> timerBox = keyed(new TextBox(), "preferences_autosave_duration");
  timerBox->trackFloatLambda([this] { return m_preferences.autoSaveDuration; },
                             [this](float p_value) {
                               m_preferences.autoSaveDuration = std::fabs(p_value);
                               rearmAutosaveTimer();
                             });
  SmartReference<Spinner> maxSaves = keyed(new Spinner(), "preferences_autosave_maxcount");
  maxSaves->setStep(1.0f);
  maxSaves->trackFloatLambda([this] { return static_cast<float>(m_preferences.autoSaveMaxCount); },
                             [this](float p_value) {
                               // Capped before the cast, because converting a value beyond the
                               // int32_t range is undefined. The fraction is cut off: 7.9 gives 7,
                               // and -120 gives 99.
                               const double v = std::fabs(static_cast<double>(p_value));
                               m_preferences.autoSaveMaxCount = static_cast<int32_t>(std::min(v, 99.0));
                             });
  SmartReference<TextBox> maxSavesBox = keyed(new TextBox(), "preferences_autosave_maxcount");
  maxSavesBox->trackIntLambda([this] { return m_preferences.autoSaveMaxCount; },
                              [this](int32_t p_value) { m_preferences.autoSaveMaxCount = clampSaveCount(p_value); });
  addAll(*autosave, {plainText("Timer (mins)", "preferences_autosave_duration"), timer, timerBox});
  autosave->addStretchSpace();
  addAll(*autosave, {plainText("Max Saves", "preferences_autosave_maxcount"), maxSaves, maxSavesBox, nullptr});
  // Folder size and its unit.
  SmartReference<Spinner> size = keyed(new Spinner(), "preferences_autosave_maxsize");
  size->setStep(1.0f);
  size->setDragScale(0.05f, true);
  size->bindFloat(&p.autoSaveFolderSize);
  // A drag below zero stops at 0, while the box beside it drops the sign of a typed number, so -5
  // there means 5.
  size->changeCallback = [this](Control*) {
    if (m_preferences.autoSaveFolderSize <= 0.0f) m_preferences.autoSaveFolderSize = 0.0f;
  };
  SmartReference<TextBox> sizeBox = keyed(new TextBox(), "preferences_autosave_maxsize");
  sizeBox->trackFloatLambda([this] { return m_preferences.autoSaveFolderSize; },
                            [this](float p_value) { m_preferences.autoSaveFolderSize = std::fabs(p_value); });
  sizeBox->setStretch(true, false);
  SmartReference<ListBox> unit = list(nullptr, {"MB", "GB"}, &p.autoSaveUnits, "preferences_autosave_maxsize_units");
  // The stored size is a number in the chosen unit, so a switch of unit converts it to keep the
  // limit the same: 512 MB becomes 0.5 GB, and 1.5 GB becomes 1536 MB. Only megabytes are rounded.
  // The previous index is tested too, so choosing the same entry again changes nothing.
  unit->onSelect.set([this](int p_previous, int p_new) {
    float& limit = m_preferences.autoSaveFolderSize;
    if (p_previous == 0 && p_new == 1) {
      limit = limit / 1024.0f;
    } else if (p_previous == 1 && p_new == 0) {
      // A size beyond the float range in megabytes stays the largest one, not infinity.
      limit = std::min(std::round(limit * 1024.0f), std::numeric_limits<float>::max());
    }
  });
  addAll(*autosave, {plainText("Max Autosave Folder Size", "preferences_autosave_maxsize"), size, sizeBox, unit, nullptr});
  // Usage.
  SmartReference<Text> usageLabel = greyText("Usage");
  usageLabel->setTooltip("preferences_autosave_foldersize", false);
  SmartReference<TextBox> usageBox = keyed(new TextBox(), "preferences_autosave_foldersize");
  // usage is in megabytes. Dividing by 102.4 gives tenths of a gigabyte, which are rounded and
  // then divided by 10: 1536 MB gives 15, then 1.5; 40 MB gives 0. The empty setter discards
  // input, as this figure is measured and not set.
  usageBox->trackFloatLambda([this] { return std::round(usage / 102.4f) / 10.0f; }, [](float) {});
  usageBox->setEnabled(false);
  usageBox->setStretch(true, false);
  SmartReference<Text> gb = greyText("GB");
  gb->setTooltip("preferences_autosave_foldersize", false);
  SmartReference<Button> clear = compactButton("Clear", "preferences_autosave_clear");
  clear->clickCallback = [this](Button*) { clearBackups(); };
  SmartReference<Button> open = compactButton("Open Folder", "preferences_autosave_open");
  open->clickCallback = [](Button*) {
    // The folder is asked for at the click, not when the button is made; an empty one opens
    // nothing.
    if (!autosaveFolder().empty()) openWithShell(autosaveFolder().c_str());
  };
  addAll(*autosave, {usageLabel, usageBox, gb});
  autosave->addSpacer(12.0f);
  addAll(*autosave, {clear, open});
  content->add(SmartReference<Control>(drawer("Autosave", autosave).get()));
  m_sections->add(SmartReference<Control>(drawer("Content", content).get()));
  m_sections->add(nullptr);

  // ---- Library ----
  SmartReference<AutoWindow> library = panel();
  SmartReference<Button> downloadsBrowse = compactButton("...", "preferences_library_local_path");
  downloadsBrowse->clickCallback = [this](Button*) { chooseDistinctFolder(FOLDER_DOWNLOADS); };
  SmartReference<Button> userBrowse = compactButton("...", "preferences_library_user_path");
  userBrowse->clickCallback = [this](Button*) { chooseDistinctFolder(FOLDER_USER_FILES); };
  addAll(*library, {check("Automatic Updates", &p.libraryAutoUpdate, "preferences_library_auto_update"), nullptr,
                    plainText("Downloads", "preferences_library_local_path"),
                    pathBox(&p.libraryLocalPath, false, "preferences_library_local_path"), downloadsBrowse, nullptr,
                    m_reservedError[FOLDER_DOWNLOADS], nullptr, plainText("User Files", "preferences_library_user_path")});
  library->addSpacer(5.0f);
  addAll(*library, {pathBox(&p.libraryUserPath, false, "preferences_library_user_path"), userBrowse, nullptr,
                    m_reservedError[FOLDER_USER_FILES], nullptr, plainText("Server", "preferences_library_server"),
                    pathBox(&p.libraryServer, true, "preferences_library_server")});
  m_sections->add(SmartReference<Control>(drawer("Library", library).get()));
  m_sections->add(nullptr);

  // ---- GPU ----
  SmartReference<AutoWindow> gpu = panel();
  SmartReference<TextBox> timeout = keyed(new TextBox(), "preferences_gpu_tdr");
  // Bound to the window's own copy, not to a preference: a number typed here is replaced when
  // onShow reads the value again.
  timeout->bindInt(&gpuTimeout);
  timeout->setStretch(true, false);
  // No helper program changes the GPU time-out on this platform: nothing is started.
  SmartReference<Button> apply = compactButton("Apply", "preferences_gpu_tdr");
  apply->setEnabled(false);
  SmartReference<Button> revert = compactButton("Revert", "preferences_gpu_tdr_reset");
  revert->setEnabled(false);
  addAll(*gpu, {plainText("GPU Timeout (secs):", "preferences_gpu_tdr"), timeout, apply, revert, nullptr,
                list("Baker Priority", {"High", "Moderate", "Responsive"}, &p.bakeScheduling, "preferences_gpu_bakerschedule"),
                nullptr,
                list("Ray Tracing", {"Generic", "Accelerated / RTX"}, &p.rayTraceBackend, "preferences_gpu_rayengine"),
                nullptr, greyText("Ray Tracing change requires restart."), nullptr,
                check("Selective VSync", &p.enableVsyncOffRTAccumulation, "preferences_gpu_raytracing_vsyncoff")});
  m_sections->add(SmartReference<Control>(drawer("GPU", gpu).get()));
  m_sections->add(nullptr);

  // ---- Output ----
  SmartReference<AutoWindow> output = panel();
  SmartReference<Button> outputBrowse = compactButton("...", "preferences_output_defaultdir");
  outputBrowse->clickCallback = [this](Button*) {
    std::string folder;
    // Unlike the storage folders, the output folder is not compared with the others. Cancelling
    // keeps the old path, since only a true result stores the new one.
    if (showFolderDialog(folder, "Select a folder for image output", m_preferences.outputDirectory.c_str()))
      m_preferences.outputDirectory = folder;
  };
  addAll(*output, {pathBox(&p.outputDirectory, true, "preferences_output_defaultdir"), outputBrowse, nullptr,
                   check("Show Watermark by Default", &p.defaultWatermark, "preferences_output_watermark")});
  m_sections->add(SmartReference<Control>(drawer("Output", output).get()));
  m_sections->add(nullptr);
  m_sections->addStretchSpace();

  m_scroll = new ScrollBox();
  m_scroll->setStretch(true, false);
  m_scroll->setContent(SmartReference<Control>(m_sections.get()));
  add(SmartReference<Control>(m_scroll.get()));
}

// m_scroll is null until build has made it, and a quad set before then reaches only the base
// class. The box's quad starts at 0, 0 because it is relative to the window.
void PreferencesWindow::setQuad(const GUIQuad& p_quad) {
  // The scroll box fills the window; the flow layout stretches it across.
  if (m_scroll) m_scroll->setQuad(GUIQuad::rect(0.0f, 0.0f, p_quad.width(), p_quad.height()));
  AutoWindow::setQuad(p_quad);
}

void PreferencesWindow::onShow() { gpuTimeout = readTdrDelay(); }

// Edits live only in memory until this saves them. The tooltip switch is applied here as well, so
// a change of its check box shows once the window is hidden.
void PreferencesWindow::onHide() {
  measureUsage();
  savePreferences(m_preferences);
  setTooltipsEnabled(m_preferences.displayTooltips);
}

void PreferencesWindow::drawSelf() {
  AutoWindow::drawSelf();
  measureUsage();
}

void PreferencesWindow::measureUsage() { usage = static_cast<float>(getAutosaveFolderSizeMB()); }

// Does nothing where there is no editor or no timer; the new duration is then just kept in the
// preferences.
void PreferencesWindow::rearmAutosaveTimer() {
  if (Editor::Main && Editor::Main->autosaveTimer) Editor::Main->autosaveTimer->reschedule(false);
}

// Returns a reference into the preferences, so chooseDistinctFolder can both compare and assign
// through it. FOLDER_AUTOSAVE takes the default branch.
std::string& PreferencesWindow::folderValue(StorageFolder p_folder) {
  switch (p_folder) {
    case FOLDER_DOWNLOADS: return m_preferences.libraryLocalPath;
    case FOLDER_USER_FILES: return m_preferences.libraryUserPath;
    default: return m_preferences.autoSaveLocation;
  }
}

// Returns true only when a new path was stored. Cancelling changes nothing, not even an error
// already shown; a clash shows the error in that folder's row and keeps the old path. For example,
// with User Files at D:/lib, picking D:/lib/ for Downloads loses its slash, matches and is
// refused.
bool PreferencesWindow::chooseDistinctFolder(StorageFolder p_folder) {
  // Indexed by StorageFolder, as m_reservedError is, so the order of the titles must follow that
  // enum.
  static const char* const titles[3] = {"Pellivar Library Folder", "User Library Folder", "Pellivar Auto Save Folder"};
  std::string& value = folderValue(p_folder);
  // 1-2.
  std::string chosen;
  if (!showFolderDialog(chosen, titles[p_folder], value.c_str())) return false;
  // 3.
  if (!chosen.empty() && (chosen.back() == '/' || chosen.back() == '\\')) chosen.pop_back();
  // 4.
  for (int other = 0; other < 3; ++other) {
    // The folder's own present value is skipped, so choosing it again is accepted. The comparison
    // is by exact text, which is why a trailing slash has to go first.
    if (other == p_folder || chosen != folderValue(static_cast<StorageFolder>(other))) continue;
    m_reservedError[p_folder]->setHidden(false);
    // Showing or hiding the error changes the rows, so the window is laid out again on both
    // outcomes.
    layout();
    return false;
  }
  // 5.
  m_reservedError[p_folder]->setHidden(true);
  layout();
  value = chosen;
  return true;
}

void PreferencesWindow::clearBackups() {
  if (messageBox(MESSAGE_BOX_YES_NO, "Are you sure you want to clear all backups?", "Clear Backups") != 1) return;
  // Only the folder's autosaves go (files named as autosaves are, NAME_NUMBER.qxscene): a
  // user's own scenes and other files kept there stay, and so do folders and links (deleteFile
  // removes a link itself, never what it points to).
  // A cleared location is the default folder, never the working folder.
  const std::string folder = autosaveFolder();
  if (folder.empty()) return;
  std::vector<std::string> entries;
  // The list is complete before the first deletion, so removing files cannot disturb the listing.
  listFolder(folder.c_str(), FileTypeSet(), entries);
  for (const std::string& entry : entries) {
    const size_t slash = entry.find_last_of('/');
    const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    // The last underscore parts name and number, since a scene's name can hold underscores itself:
    // a_b_3.qxscene gives a_b, which goes to autosaveNumber with the full name. A negative result
    // means the file is not an autosave, and it is skipped.
    const size_t underscore = name.find_last_of('_');
    if (underscore == std::string::npos || autosaveNumber(name, name.substr(0, underscore)) < 0) continue;
    // A folder can bear a name of that form too, so the name alone does not decide.
    if (folderExists(entry.c_str())) continue;
    deleteFile(entry.c_str());
  }
  measureUsage();
}

}  // namespace orvo
