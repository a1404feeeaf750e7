// The Export Settings and Output Maps drawers of the texture-project panel: the output folder and
// base name, the export size, "Export All", and one card per output map.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/guidraw.h"
#include "gui/listbox.h"
#include "gui/shell.h"
#include "gui/sizeeditor.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/theme.h"
#include "layers/layerproject.h"
#include "layers/outputmapdef.h"
#include "layers/outputmappreview.h"
#include "layers/paintersceneobject.h"
#include "layers/projectchannels.h"
#include "layerui/channelwindow.h"
#include "layerui/layoutwindow.h"
#include "layerui/textureprojectpanel.h"
#include "layerui/tintedcontrol.h"
#include "scene/scene.h"

namespace orvo {

namespace {

const char* const kFormats[4] = {"png", "tga", "jpg", "psd"};

// The cast to unsigned char is needed because std::tolower is undefined for a negative char, which
// a byte above 127 becomes where char is signed. The text is taken by value, so the caller's
// string is left as it was.
std::string lower(std::string p_text) {
  for (char& c : p_text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}


SmartReference<Button> cardIconButton(const char* p_icon, const char* p_key) {
  SmartReference<Button> button(new Button());
  button->setIcon(loadControlImageSRGB(p_icon));
  button->setCompact(true);
  button->setIconMargins(-3.0f, -3.0f, 0.0f, 0.0f);
  button->setTooltip(p_key, false);
  return button;
}

// One map written; a TGA asked for at 16 bits is written at 8 (the format has no wider form).
bool writeMap(LayerProject& r_project, int p_index) {
  // p_index is used unchecked, so the caller must have tested it against the list. The reference
  // points into the project's own preset, which means that a change made through it changes the
  // project and not a scratch copy.
  OutputMapDef& map = r_project.exportPreset.maps[size_t(p_index)];
  const bool wide = map.bitrate16;
  // The flag is lowered only for the length of the export call. A map set to "tga" with bitrate16
  // true goes out with the flag false and gets true back afterwards, so a later switch to "png"
  // still finds the 16-bit choice.
  if (wide && formatIs8BitOnly(map.format)) {
    map.bitrate16 = false;
    logWarning("%s%s.%s: %s is 8-bit; written at 8 bits", r_project.exportBaseName.c_str(), map.suffix.c_str(),
            map.format.c_str(), lower(map.format) == "tga" ? "TGA" : "JPG");
  }
  const bool ok = r_project.exportOutputMap(p_index);
  // Runs whether or not the export succeeded, and before the return, so a failed write can't leave
  // the map at 8 bits. The entry is looked up by index again, so the restore doesn't depend on the
  // reference above outliving the export call.
  r_project.exportPreset.maps[size_t(p_index)].bitrate16 = wide;
  return ok;
}

// Both export functions pass through this test before any buffers are set up. It creates nothing:
// an empty or absent folder is logged and gives false, and the caller then stops.
bool folderReady(LayerProject& r_project) {
  const std::string folder = r_project.outputFolder();
  // No folder is no place the user would look: the program's working folder is the one it is
  // installed in.
  if (folder.empty()) {
    logError("no export folder is set");
    return false;
  }
  if (folderExists(folder.c_str())) return true;
  // Only the logged text loses its trailing slash: "maps/" is shown as "maps". The length test
  // keeps a lone "/" from turning into an empty name.
  std::string shown = folder;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  logError("export folder %s does not exist", shown.c_str());
  return false;
}

// A window that draws nothing of its own (its controls only).
void clearBackground(Window& r_window) {
  r_window.frameImage = nullptr;
  r_window.backgroundImage = nullptr;
}

// The cards' frame images, loaded once for the run: the header's and the preview's.
TextureResource* cardFrameImage(int p_which) {
  // The array is allocated once, on the first call, and never deleted, so the references in it
  // hold both images until the program ends and no destructor releases them during shutdown. The
  // caller gets a plain pointer that it doesn't own.
  static auto* images = new SmartReference<TextureResource>[2]{loadControlImageSRGB("windowframefull.tga"),
                                                                loadControlImageSRGB("windowframefull2.tga")};
  return images[p_which == 1 ? 1 : 0].get();
}

}  // namespace

// Used both by the export, which drops such a map to 8 bits, and by the card's depth list, which
// is disabled for it. A format added here changes the two together.
bool formatIs8BitOnly(const std::string& p_format) {
  return p_format == "jpg" || p_format == "tga" || p_format == "JPG" || p_format == "TGA";
}

bool exportOneOutputMap(PainterSceneObject& r_object, int p_index) {
  LayerProject* project = r_object.project();
  // The sign is tested before the cast to size_t; a negative index cast first would become a huge
  // number. This check is also what allows writeMap to index the list without one.
  if (!project || p_index < 0 || size_t(p_index) >= project->exportPreset.maps.size()) return false;
  if (!folderReady(*project)) return false;
  // Comes after the index and folder checks, so a request that can't be carried out returns before
  // the channel buffers are touched, and before writeMap, which does the export. Unlike the export
  // of all maps, this path neither runs the reload hook nor requests an update.
  project->ensureGpuChannelBuffers();
  return writeMap(*project, p_index);
}

bool exportAllOutputMaps(PainterSceneObject& r_object) {
  LayerProject* project = r_object.project();
  if (!project) return false;
  if (!folderReady(*project)) return false;
  project->ensureGpuChannelBuffers();
  bool ok = true;
  // A map whose file was already taken by an earlier one is skipped and counts as a failure. The
  // old ok stands last in the && chain on purpose: placed first, one failure would short-circuit
  // the remaining writes. With three maps where the second fails, ok goes true, false, and the
  // third is still written before false && keeps the result false.
  for (size_t i = 0; i < project->exportPreset.maps.size(); ++i)
    ok = !project->outputMapFileTakenEarlier(int(i)) && writeMap(*project, int(i)) && ok;
  // A texture the scene shows from a file just written shows the new file.
  if (reloadModifiedTexturesHook()) reloadModifiedTexturesHook()();
  // Reached even when some maps failed, since others may have been written; only the return value
  // tells the two cases apart.
  project->requestUpdate(32, "Export Finished");
  return ok;
}

// Returns a reference to a function pointer, so the same call serves to install a hook by
// assignment and to read it. It starts out null, so test it before calling; calling the hook
// itself takes a second pair of parentheses.
void (*&reloadModifiedTexturesHook())() {
  static void (*hook)() = nullptr;
  return hook;
}

// Splits one typed path into the folder and base name that the export settings keep apart. The
// path box shows the two joined with no separator between them, so the folder has to carry its own
// trailing slash. Both fields are set in the edit copy before applyExportSettings is called, so
// they are applied as a pair.
void setExportPathText(PainterSceneObject& r_object, const std::string& p_text) {
  std::string text = p_text;
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string folder = pathFolder(text.c_str());
  // The base name is one path component: the text after the last "/" followed by something.
  std::string file = text;
  while (!file.empty() && file.back() == '/') file.pop_back();
  // With trailing slashes already removed, "maps/wood/" has become "maps/wood" and yields "wood";
  // without that step the text after the last slash would be empty. Text with no slash at all is
  // taken whole.
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos) file = file.substr(slash + 1);
  std::string base = pathStripExtension(file.c_str());
  // Neither of these can serve as a file's name. Clearing them lets the next line treat them like
  // empty input and keep the base name already set.
  if (base == "." || base == "..") base.clear();
  if (base.empty()) base = exportSettingsEditCopy().outputPathBaseName;
  std::string sceneFolder;
  if (r_object.getScene() && !r_object.getScene()->filePath.empty())
    sceneFolder = pathFolder(r_object.getScene()->filePath.c_str());
  // Skipped when either side is empty: an empty folder stays empty, and in a scene that has never
  // been saved there is nothing to be relative to, so the folder stays as typed.
  if (!folder.empty() && !sceneFolder.empty()) folder = pathMakeRelative(folder.c_str(), sceneFolder.c_str());
  ProjectExportSettings& exports = exportSettingsEditCopy();
  exports.outputPath = folder;
  exports.outputPathBaseName = base;
  applyExportSettings(r_object);
}

// Follows the order used by the edits here: change the edit copy, apply it to the object's
// project, then rebuild the cards. The suffix is requested before the new map joins the list, so
// the new entry isn't among the maps that newMapSuffix sees.
void addOutputMap(PainterSceneObject& r_object) {
  ProjectExportSettings& exports = exportSettingsEditCopy();
  OutputMapDef map;
  map.suffix = exports.preset.newMapSuffix();
  map.format = "tga";
  exports.preset.maps.push_back(map);
  applyExportSettings(r_object);
  refreshOutputMapGUI(r_object);
}

void removeOutputMap(PainterSceneObject& r_object, int p_index) {
  ProjectExportSettings& exports = exportSettingsEditCopy();
  // An index from a card that no longer matches the list ends here without an apply or a rebuild.
  // Removing an entry shifts the later ones down by one, and since card callbacks hold indices,
  // the rebuild below is what brings them back in step.
  if (p_index < 0 || size_t(p_index) >= exports.preset.maps.size()) return;
  exports.preset.maps.erase(exports.preset.maps.begin() + p_index);
  applyExportSettings(r_object);
  refreshOutputMapGUI(r_object);
}

// Lists the channels a card may offer for one colour slot. The result depends on the map's type
// and on the project's channel mask and formats, so it has to be asked for again when any of them
// changes. Without a project it is empty, leaving the list with just "None".
std::vector<int> outputSlotChannels(const PainterSceneObject& r_object, int32_t p_type, int p_slot) {
  std::vector<int> channels;
  const LayerProject* project = r_object.project();
  if (!project) return channels;
  // Only slot 0 of these three types can take a whole colour. The alpha slot of an
  // OUTPUT_MAP_RGB_A map is slot 1 or later and so accepts single-component channels only.
  const bool wide = p_slot == 0 && (p_type == OUTPUT_MAP_RGB || p_type == OUTPUT_MAP_RGB_A || p_type == OUTPUT_MAP_RGBA);
  // Starts at 1, so channel 0 is never offered. With a channelMask of binary 1011, bits 0, 1 and 3
  // are set, and channels 1 and 3 go on to the component test.
  for (int c = 1; c < kProjectChannels; ++c) {
    if (!((project->channelMask >> c) & 1u)) continue;
    // A format with bit 4 set counts as one component, any other as three. A wide slot therefore
    // accepts both kinds (1 <= 3 and 3 <= 3), while a narrow slot refuses the three-component ones
    // (3 <= 1 fails).
    const int components = (project->mapOptions.formats[c] & 4) ? 1 : 3;
    if (components <= (wide ? 3 : 1)) channels.push_back(c);
  }
  return channels;
}

void placeExportSettingsDrawer(PainterSceneObject& r_object, AutoWindow& r_panel) {
  // The callbacks below can run long after this function has returned, so they capture this
  // reference and not r_object. Each asks it for the object again and does nothing when it gives
  // null.
  const PanelObjectRef held(&r_object);
  ProjectExportSettings& exports = exportSettingsEditCopy();
  SmartReference<Drawer> drawer(new Drawer("Export Settings"));
  drawer->open = textureProjectDrawerOpen(DRAWER_EXPORT_SETTINGS);
  // The open state lives outside the drawer, in the flag textureProjectDrawerOpen returns by
  // reference. A drawer built later reads it on creation, so it comes back open or closed as the
  // user left it.
  drawer->onToggle = []() {
    textureProjectDrawerOpen(DRAWER_EXPORT_SETTINGS) = !textureProjectDrawerOpen(DRAWER_EXPORT_SETTINGS);
  };
  SmartReference<AutoWindow> content(new AutoWindow());

  SmartReference<TextBox> path(new TextBox());
  path->setStretch(true, false);
  path->setTooltip("textureproject_directory", false);
  path->trackStringLambda(
      []() -> std::string {
        const ProjectExportSettings& now = exportSettingsEditCopy();
        return now.outputPath + now.outputPathBaseName;
      },
      [held](std::string p_text) { if (PainterSceneObject* o = held.get()) setExportPathText(*o, p_text); });
  // A plain pointer for the browse callback. The box and the button go into the same content
  // window, which holds the box for as long as the button can be clicked there.
  TextBox* box = path.get();
  content->add(SmartReference<Control>(path.get()));
  SmartReference<Button> browse(new Button("..."));
  browse->setCompact(true);
  browse->setTooltip("export_output_path", false);
  browse->clickCallback = [held, box](Button*) {
    PainterSceneObject* o = held.get();
    if (!o) return;
    std::string chosen;
    // A cancelled dialog leaves the settings untouched, because nothing has been written to the
    // edit copy yet.
    if (!showSaveFileDialog(chosen, imageFileTypes(), nullptr, nullptr)) return;
    ProjectExportSettings& now = exportSettingsEditCopy();
    // Relative to the scene file's folder, as a typed path is and as the export finds it; an
    // unsaved scene keeps the folder as chosen.
    std::string folder = chosen;
    if (o->getScene() && !o->getScene()->filePath.empty())
      folder = pathMakeRelative(chosen.c_str(), pathFolder(o->getScene()->filePath.c_str()).c_str());
    now.outputPath = pathFolder(folder.c_str());
    // Taken from the path as chosen, since making it relative concerns only the folder. Choosing
    // "C:/work/maps/wood.png" for a scene in "C:/work" gives the base name "wood" and a folder
    // below the scene's.
    now.outputPathBaseName = pathStripExtension(pathFileName(chosen.c_str()).c_str());
    applyExportSettings(*o);
    box->requestLayout();
  };
  content->add(SmartReference<Control>(browse.get()));
  content->add(nullptr);

  content->addNew<Text>("Size:");
  SmartReference<SizeEditor> size(new SizeEditor());
  size->setTooltip("textureproject_size", false);
  // The boxes keep the addresses of these two fields, so the edit copy has to stay in place while
  // they exist. That works for plain members of the preset; the entries of its map list can move,
  // and the cards reach them by index.
  size->widthBox->bindInt(&exports.preset.outputWidth);
  size->heightBox->bindInt(&exports.preset.outputHeight);
  // Locked once bound, so the lock holds the export size's own ratio. A typed side reaches the
  // settings through the editor's own handler, which moves the locked side with it first.
  size->setMaxSize(16384, 16384);
  size->setLocked(true);
  size->sizeChangedCallback = [held]() { if (PainterSceneObject* o = held.get()) applyExportSettings(*o); };
  size->layout();
  size->sizeToContent(false, false);
  content->add(SmartReference<Control>(size.get()));
  content->addStretchSpace();
  SmartReference<Button> all(new Button("Export All"));
  all->setTooltip("textureproject_export_all", false);
  all->clickCallback = [held](Button*) { if (PainterSceneObject* o = held.get()) exportAllOutputMaps(*o); };
  content->add(SmartReference<Control>(all.get()));
  content->layout();
  drawer->setContent(std::move(content));
  r_panel.add(SmartReference<Control>(drawer.get()));
  r_panel.add(nullptr);
}

void refreshOutputMapGUI(PainterSceneObject& r_object) {
  TextureProjectPanel* state = textureProjectPanel(r_object);
  // Without a panel, an output map drawer or a project there is nothing to fill, so callers may
  // call this without checking first.
  if (!state || !state->outputMaps || !r_object.project()) return;
  const PanelObjectRef held(&r_object);
  ProjectExportSettings& exports = exportSettingsEditCopy();
  // The new content is built completely apart from the panel and swapped in at the end, so the old
  // cards stay in place until then. The loop keeps references into the edit copy's map list, so
  // nothing inside it may add or remove maps.
  SmartReference<LayoutWindow> content(new LayoutWindow());
  for (size_t i = 0; i < exports.preset.maps.size(); ++i) {
    const int index = int(i);
    OutputMapDef& map = exports.preset.maps[i];
    const std::vector<std::string> slots = outputMapComponentNames(map.type);
    // At most four slots get a row. The same count sets the card's height, so three slots give 82
    // + 3 * 30 = 172.
    const size_t slotCount = std::min<size_t>(slots.size(), 4);

    // The card: a header (preview and settings) above one channel row per colour slot. Its text
    // names it for tools that list the panel; a window without a title draws none.
    SmartReference<AutoWindow> card(new AutoWindow());
    clearBackground(*card);
    card->setSpacing(1.0f, 0.0f, 0.0f, 0.0f);
    card->setText(map.suffix.c_str());
    card->setQuad(GUIQuad::rect(0.0f, 0.0f, 300.0f, 82.0f + 30.0f * float(slotCount)));

    SmartReference<AutoWindow> header(new AutoWindow());
    header->setSpacing(1.0f, 1.0f, 0.0f, 0.0f);
    header->setFrameImage(SmartReference<TextureResource>(cardFrameImage(0)));
    header->setQuad(GUIQuad::rect(0.0f, 0.0f, 296.0f, 82.0f));

    SmartReference<Window> frame(new Window());
    frame->setFrameImage(SmartReference<TextureResource>(cardFrameImage(1)));
    frame->setQuad(GUIQuad::rect(0.0f, 0.0f, 82.0f, 82.0f));
    SmartReference<Control> preview;
    // The factory may have no create function, or may return nothing for this map. The frame is
    // then added empty and the pointer kept for the slot callbacks is null, which they test.
    if (outputMapPreviewFactory().create) preview = outputMapPreviewFactory().create(map);
    if (preview) {
      preview->setQuad(GUIQuad::rect(1.0f, 1.0f, 81.0f, 81.0f));
      frame->addChild(SmartReference<Control>(preview.get()));
    }
    header->add(SmartReference<Control>(frame.get()));
    Control* shownPreview = preview.get();

    SmartReference<AutoWindow> column(new AutoWindow());
    clearBackground(*column);
    column->setStretch(true, true);
    SmartReference<Text> suffixLabel(new Text("Suffix:"));
    suffixLabel->setFixedWidth(35.0f);
    column->add(SmartReference<Control>(suffixLabel.get()));
    SmartReference<TextBox> suffix(new TextBox());
    suffix->setStretch(true, false);
    // By index, not by address: the edit copy's list is replaced when it follows the project
    // (a resize, a plugin's maps), which would leave an address into the old list behind.
    suffix->trackStringLambda(
        [index]() -> std::string {
          const ProjectExportSettings& now = exportSettingsEditCopy();
          return size_t(index) < now.preset.maps.size() ? now.preset.maps[size_t(index)].suffix : std::string();
        },
        // A box bound through a setter reports no change of its own when the typed text is
        // committed, so the setter takes the text into the project itself (as the path box does).
        [held, index](std::string p_text) {
          ProjectExportSettings& now = exportSettingsEditCopy();
          // Text equal to the stored suffix returns early, so committing an unchanged box doesn't
          // apply the settings again. The bounds test comes first because the list may have become
          // shorter since the card was built.
          if (size_t(index) >= now.preset.maps.size() || now.preset.maps[size_t(index)].suffix == p_text) return;
          now.preset.maps[size_t(index)].suffix = std::move(p_text);
          if (PainterSceneObject* o = held.get()) applyExportSettings(*o);
        });
    suffix->setTooltip("textureproject_suffix", false);
    column->add(SmartReference<Control>(suffix.get()));
    SmartReference<Button> write = cardIconButton("materialexport.tga", "textureproject_export");
    write->clickCallback = [held, index](Button*) {
      if (PainterSceneObject* o = held.get()) exportOneOutputMap(*o, index);
    };
    SmartReference<Button> remove = cardIconButton("textureboxclear.tga", "textureproject_x_remove_output_map");
    remove->clickCallback = [held, index](Button*) {
      if (PainterSceneObject* o = held.get()) removeOutputMap(*o, index);
    };
    column->add(SmartReference<Control>(write.get()));
    column->add(SmartReference<Control>(remove.get()));
    column->add(nullptr);

    SmartReference<ListBox> type(new ListBox("Type:"));
    // Labels are added in type order, so a row's index is the type's value. The handler below
    // relies on this when it stores selectedIndex() as the type, and its 0 to 5 check matches
    // these six rows.
    for (int t = 0; t < 6; ++t) type->addLabel(outputMapTypeName(t));
    type->selectIndex(map.type, false);
    type->setStretch(true, false);
    type->setTooltip("textureproject_output_type", false);
    ListBox* typeList = type.get();
    type->onChange = [held, index, typeList](Control*) {
      PainterSceneObject* o = held.get();
      if (!o) return;
      ProjectExportSettings& now = exportSettingsEditCopy();
      const int chosen = typeList->selectedIndex();
      if (size_t(index) >= now.preset.maps.size() || chosen < 0 || chosen > 5) return;
      now.preset.maps[size_t(index)].type = chosen;
      applyExportSettings(*o);
      // A new type can change the number of slots and the channels they accept, so the cards are
      // rebuilt. This stays the last step: it replaces the very list whose handler is running, and
      // nothing captured should be used after it.
      refreshOutputMapGUI(*o);
    };
    column->add(SmartReference<Control>(type.get()));
    column->add(nullptr);

    SmartReference<ListBox> format(new ListBox());
    format->setStretch(true, false);
    format->setTooltip("textureproject_output_format", false);
    for (int n = 0; n < 4; ++n) {
      std::string label = kFormats[n];
      for (char& c : label) c = char(std::toupper(static_cast<unsigned char>(c)));
      format->addItem(label.c_str(), [held, index, n](Control*) {
        PainterSceneObject* o = held.get();
        if (!o) return;
        ProjectExportSettings& now = exportSettingsEditCopy();
        if (size_t(index) >= now.preset.maps.size()) return;
        // The label is in upper case, but the stored value is the lower-case entry: picking "TGA"
        // stores "tga". The rebuild that follows lets the depth list switch between its 8-bit and
        // 16-bit forms.
        now.preset.maps[size_t(index)].format = kFormats[n];
        applyExportSettings(*o);
        refreshOutputMapGUI(*o);
      });
    }
    std::string upper = map.format;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Compared in upper case, so a stored "tga" finds the row "TGA". A format that matches no row
    // becomes "png" in the edit copy, and this happens before the depth list is built, so that
    // list goes by the replacement.
    if (format->selectName(upper.c_str(), false) < 0) map.format = "png";
    column->add(SmartReference<Control>(format.get()));
    column->add(nullptr);

    SmartReference<ListBox> depth(new ListBox());
    depth->setStretch(true, false);
    depth->setTooltip("textureproject_output_bitdepth", false);
    depth->addLabel("8-Bit");
    const bool narrow = formatIs8BitOnly(map.format);
    // For an 8-bit format both rows read "8-Bit" and the list is disabled, but the stored
    // bitrate16 isn't cleared. A 16-bit "png" switched to "tga" thus shows 8-Bit, and shows 16-Bit
    // again once it is switched back.
    depth->addLabel(narrow ? "8-Bit" : "16-Bit");
    depth->trackBoolLambda(
        [index]() {
          const ProjectExportSettings& now = exportSettingsEditCopy();
          return size_t(index) < now.preset.maps.size() && now.preset.maps[size_t(index)].bitrate16;
        },
        [index](bool p_wide) {
          ProjectExportSettings& now = exportSettingsEditCopy();
          if (size_t(index) < now.preset.maps.size()) now.preset.maps[size_t(index)].bitrate16 = p_wide;
        });
    if (narrow) depth->setEnabled(false);
    // The setter above changes the edit copy alone; this handler is what takes the new depth on to
    // the project.
    depth->onChange = [held](Control*) { if (PainterSceneObject* o = held.get()) applyExportSettings(*o); };
    column->add(SmartReference<Control>(depth.get()));
    column->add(nullptr);
    header->add(SmartReference<Control>(column.get()));
    header->layout();
    card->add(SmartReference<Control>(header.get()));
    card->add(nullptr);

    // A slot's choice goes into the edit copy and the project, and the preview takes the map anew.
    auto chooseSlot = [held, index, shownPreview](int p_slot, int p_channel) {
      PainterSceneObject* o = held.get();
      if (!o) return;
      ProjectExportSettings& now = exportSettingsEditCopy();
      if (size_t(index) >= now.preset.maps.size()) return;
      now.preset.maps[size_t(index)].channels[p_slot] = p_channel;
      if (applyExportSettings(*o)) return;  // rebuilt: this card's preview is gone
      LayerProject* project = o->project();
      if (shownPreview && project && size_t(index) < project->exportPreset.maps.size() &&
          outputMapPreviewFactory().assign)
        outputMapPreviewFactory().assign(*shownPreview, project->exportPreset.maps[size_t(index)]);
    };
    for (size_t s = 0; s < slotCount; ++s) {
      const int slot = int(s);
      // The first row is one unit taller than the rest: four slots take 30 + 3 * 29 = 117, within
      // the 4 * 30 = 120 that the card's height allows for.
      const float rowHeight = s == 0 ? 30.0f : 29.0f;
      SmartReference<ChannelWindow> row(new ChannelWindow());
      clearBackground(*row);
      SmartReference<TintedControl> plate(new TintedControl());
      const ThemeColor& gray = themeColorGray4D();
      plate->color[0] = gray.r;
      plate->color[1] = gray.g;
      plate->color[2] = gray.b;
      plate->color[3] = gray.a;
      plate->setQuad(GUIQuad::rect(1.0f, 1.0f, 83.0f, 29.0f));
      SmartReference<Text> name(new Text(slots[s].c_str()));
      name->setQuad(GUIQuad::rect(6.0f, 5.0f, 76.0f, 21.0f));
      plate->addChild(SmartReference<Control>(name.get()));
      row->addChild(SmartReference<Control>(plate.get()));

      SmartReference<ListBox> channel(new ListBox());
      channel->setStretch(true, false);
      channel->setTooltip("textureproject_output_channels", false);
      ListBox* list = channel.get();
      channel->addItem("None", [chooseSlot, slot, list](Control*) {
        // The list is updated before chooseSlot runs, because applying the settings may rebuild
        // the cards and take this list with them. The channel rows below keep the same order for
        // the same reason.
        list->selectName("None", false);
        chooseSlot(slot, -1);
      });
      // "None" is the starting choice, and it stands when the stored channel is negative, the
      // value that row writes. A stored channel of 0 or more then selects its own row by name.
      channel->selectIndex(0, false);
      for (int c : outputSlotChannels(r_object, map.type, slot)) {
        channel->addItem(projectChannelName(c), [chooseSlot, slot, c, list](Control*) {
          list->selectName(projectChannelName(c), false);
          chooseSlot(slot, c);
        });
      }
      if (map.channels[s] >= 0) channel->selectName(projectChannelName(map.channels[s]), false);
      channel->setQuad(GUIQuad::rect(87.0f, 5.0f, 120.0f, 25.0f));
      row->addChild(SmartReference<Control>(channel.get()));
      row->setQuad(GUIQuad::rect(0.0f, 0.0f, 296.0f, rowHeight));
      card->add(SmartReference<Control>(row.get()));
      card->add(nullptr);
    }
    card->layout();
    content->add(SmartReference<Control>(card.get()));
    content->add(nullptr);
  }
  SmartReference<Button> add(new Button("Add New"));
  add->setStretch(true, false);
  add->setTooltip("textureproject_output_add_new_output_map", false);
  add->clickCallback = [held](Button*) { if (PainterSceneObject* o = held.get()) addOutputMap(*o); };
  content->add(SmartReference<Control>(add.get()));
  content->layout();
  // From here the new cards replace the old ones, and pointers into the old cards must no longer
  // be used. The layout request follows because the number and height of the cards may have
  // changed.
  state->outputMaps->setContent(SmartReference<AutoWindow>(content.get()));
  state->outputMaps->requestLayout();
}

}  // namespace orvo
