#include "app/exporterwindow.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/editor.h"
#include "app/exportbutton.h"
#include "app/exportprogress.h"
#include "app/sceneaddcommands.h"
#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/path.h"
#include "export/sceneexportrequest.h"
#include "export/viewerexport.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/drawer.h"
#include "gui/editorservices.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/listbox.h"
#include "gui/scrollbox.h"
#include "gui/selectabletext.h"
#include "gui/shell.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "net/httpserver.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"

namespace orvo {

namespace {

// The controls a format may show, in the order of a capability row.
enum ExportControl : int {
  C_MODELS = 0, C_NORMALS, C_UVS, C_TANGENTS, C_VERTEX_COLORS, C_ANIMATIONS, C_MATERIALS, C_CAMERAS, C_LIGHTS,
  C_SKIES, C_OTHER, C_EMBED, C_TRIANGULATE, C_SUBDIVIDE, C_WELD, C_COUNT
};

// One row per format (USD, GLTF, Viewer, FBX, OBJ, Collada, Scene Bundle); the subdivision
// column also stands for "Apply Displacement".
const uint8_t kCapabilities[EXPORT_FORMAT_COUNT][C_COUNT] = {
    {1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1},
    {1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1}, {1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// The button names of the harness and tools, by format.
const char* const kButtonNames[EXPORT_FORMAT_COUNT] = {"exporter.USD", "exporter.GLTF", "exporter.Viewer",
                                                        "exporter.FBX", "exporter.OBJ", "exporter.Collada",
                                                        "exporter.SceneBundle"};

// A check box of the current settings: label, tooltip key and the flag it writes. The
// subdivision control is two boxes ("Apply Subdivisions", "Apply Displacement").
struct CheckRow {
  const char* label;
  const char* tooltip;
  bool ExportTargetSettings::*flag;
};
constexpr int kDisplacementBox = 100;  // the second box of C_SUBDIVIDE
CheckRow checkRow(int p_control) {
  switch (p_control) {
    case C_MODELS: return {"Models", "exporter_models", &ExportTargetSettings::models};
    case C_NORMALS: return {"Normals", "exporter_normals", &ExportTargetSettings::normals};
    case C_UVS: return {"UV Maps", "exporter_uvs", &ExportTargetSettings::uvs};
    case C_TANGENTS: return {"Tangents", "exporter_tangents", &ExportTargetSettings::tangents};
    case C_VERTEX_COLORS: return {"Vertex Colors", "exporter_vertexcolors", &ExportTargetSettings::vertexColors};
    case C_ANIMATIONS: return {"Animations", "exporter_animations", &ExportTargetSettings::animations};
    case C_MATERIALS: return {"Materials", "exporter_materials", &ExportTargetSettings::materials};
    case C_CAMERAS: return {"Cameras", "exporter_cameras", &ExportTargetSettings::cameras};
    case C_LIGHTS: return {"Lights", "exporter_lights", &ExportTargetSettings::lights};
    case C_SKIES: return {"Skies", "exporter_skies", &ExportTargetSettings::skies};
    case C_OTHER: return {"Other", "exporter_others", &ExportTargetSettings::others};
    case C_EMBED: return {"Embed Assets", "exporter_embedassets", &ExportTargetSettings::embedAssets};
    case C_TRIANGULATE: return {"Triangulate", "exporter_triangulate", &ExportTargetSettings::triangulate};
    case C_SUBDIVIDE: return {"Apply Subdivisions", "exporter_subdivisions", &ExportTargetSettings::subdivisions};
    case kDisplacementBox: return {"Apply Displacement", "exporter_displacement", &ExportTargetSettings::displacement};
    default: return {"Weld Vertices", "exporter_weldvertices", &ExportTargetSettings::weldVertices};
  }
}

SmartReference<Control> label(const char* p_text) { return SmartReference<Control>(new Text(p_text)); }

const std::string kPreviewFailed = "Failed to generate viewer preview file.";
// The local server could not listen (another program holds the port): the package is written
// but nothing shows it.
const std::string kPreviewNotServed =
    "Cannot show the viewer preview: the local server cannot listen on 127.0.0.1:8080 (the port is in use).";
// No per-user data folder (neither $XDG_DATA_HOME nor $HOME names one): nowhere to put the
// throw-away package, and the working folder is the user's, not ours.
const std::string kPreviewNoFolder =
    "Cannot write the viewer preview: the per-user data folder cannot be found (set HOME or XDG_DATA_HOME).";

// The preview package of the scene seen through the camera, with its page beside it: the page
// fills the browser and starts at once, and the animations come along when they are checked.
// The preview package, written under its progress window "Exporting..."; r_cancelled is set
// when the window's Cancel stopped it (no package then, and nothing to show).
bool writeViewerPreview(Scene& r_scene, CameraSceneObject& r_camera, const std::string& p_package,
                        const ViewerExportSettings& p_settings, bool p_animations, bool& r_cancelled) {
  r_cancelled = false;
  if (!r_scene.document) return false;
  ExportProgress progress("Exporting...");
  ViewerPackageRequest request;
  request.progress = ExportProgress::report;
  request.progressContext = &progress;
  request.cancelled = ExportProgress::cancelled;
  request.settings = p_settings;
  request.settings.writeHtml = true;
  request.settings.htmlAutoPlay = true;
  request.settings.htmlFullFrame = true;
  request.exportAnimations = p_animations;
  request.outputPath = p_package;
  request.scene = &r_scene;
  request.cameraId = r_camera.uid;
  bool complete = false;
  const bool ok = writeViewerArchive(request, nullptr, nullptr, &complete);
  r_cancelled = ok && !complete;
  return ok && complete;
}

}  // namespace

int32_t exportFormatByName(const std::string& p_name) {
  for (int32_t i = 0; i < EXPORT_FORMAT_COUNT; ++i)
    if (p_name == exportFormatName(i)) return i;
  return -1;
}

ExporterWindow::ExporterWindow() : AutoWindow("Export Settings") {
  setMinWidth(484.0f);
  setPreferredWidth(484.0f);
  setPreferredHeight(572.0f);
  // Its frame follows the content, which changes with the format.
  fixed = false;
  hidden = true;
  loadSettings();
}

Scene* ExporterWindow::scene() const { return Editor::Main ? Editor::Main->getScene() : nullptr; }

void ExporterWindow::onShow() { rebuildShown(); }

void ExporterWindow::rebuildShown() {
  m_showingOutcome = !m_pendingAlerts.empty();
  rebuild();
  m_showingOutcome = false;
  // The outcome of the last export is shown once, at the next show (the rebuild empties the
  // list). The viewer format lists what the viewer cannot show of the scene.
  if (formatIndex == EXPORT_VIEWER && activeViewportCamera() && scene()) collectExportAlerts(alerts, *scene(), false);
  alerts.insert(alerts.end(), m_pendingAlerts.begin(), m_pendingAlerts.end());
  refresh();
}

void ExporterWindow::onHide() { m_pendingAlerts.clear(); }

void ExporterWindow::handleEvent(Event* p_event) {
  if (!dynamic_cast<EventSceneChange*>(p_event)) return;
  Scene* s = scene();
  if (!s || !s->document || s->contents == m_sceneContents) return;
  // Another scene's contents: its settings, its cameras; the last scene's outcome and camera go.
  exportCameraId = 0;
  m_pendingAlerts.clear();
  if (UIFrame::isWindowVisible("exporterwindow")) rebuildShown();
  else loadSettings();
}

void ExporterWindow::loadSettings() {
  Scene* s = scene();
  if (!s || !s->document) return;
  DocumentSceneObject& d = *s->document;
  m_sceneContents = s->contents;
  const bool selectedOnly = current.selectedOnly;
  ExportTargetSettings fixed = d.exportTargets[formatIndex];
  fixed.normalizePath(formatIndex);
  current = fixed;
  current.selectedOnly = selectedOnly;
  if (formatIndex == EXPORT_VIEWER) current.animations = false;
  usdFileReferences = d.usdFileReferences ? 1 : 0;
  usdExistingTextures = d.usdTextureCopy;
  viewer = d.viewerExport;
  gltfMetalnessThreshold = d.gltfMetalnessThreshold;
  gltfTextureQuality = d.gltfTextureQuality;
}

void ExporterWindow::storeSettings() {
  Scene* s = scene();
  if (!s || !s->document) return;
  DocumentSceneObject& d = *s->document;
  ExportTargetSettings stored = current;
  stored.selectedOnly = false;
  d.exportTargets[formatIndex] = stored;
  d.usdFileReferences = usdFileReferences != 0;
  d.usdTextureCopy = uint8_t(usdExistingTextures >= 0 && usdExistingTextures <= 2 ? usdExistingTextures : 0);
  d.viewerExport = viewer;
  d.gltfMetalnessThreshold = gltfMetalnessThreshold;
  d.gltfTextureQuality = gltfTextureQuality;
  setPendingActionNameIfNone("Change Export Settings");
  const EditorServices& services = editorServices();
  if (services.commitHistory) services.commitHistory(false, false);
}

void ExporterWindow::refresh() {
  loadSettings();
  showAlerts();
}

void ExporterWindow::showAlerts() {
  alertText.clear();
  for (const ExportAlert& alert : alerts) alertText += "> " + alert.text + "\n";
  if (!alerts.empty()) alertText += "\n";
  if (m_alertText) {
    m_alertText->setText(alertText.c_str());
    m_alertText->selStart = m_alertText->selEnd = 0;
  }
  layout();
  if (m_alertScroll) {
    // The lines wrap inside the list, left of its scroll bar; the newest alert shows at the bottom.
    const float wrap = std::max(1.0f, m_alertScroll->getQuad().width() - m_alertScroll->gutterWidth() - 8.0f);
    m_alertText->getTextStyle().boxWidth = wrap;
    m_alertText->setFixedWidth(wrap);
    m_alertPanel->layout();
    m_alertScroll->requestLayout();
    m_alertScroll->scrollToBottom();
  }
}

void ExporterWindow::selectFormat(int32_t p_format) {
  if (p_format < 0 || p_format >= EXPORT_FORMAT_COUNT) return;
  storeSettings();
  formatIndex = p_format;
  rebuild();
  if (formatIndex == EXPORT_VIEWER && activeViewportCamera() && scene()) collectExportAlerts(alerts, *scene(), false);
  refresh();
}

void ExporterWindow::browseOutputPath() {
  std::string chosen = current.path;
  FileTypeSet types;
  const std::string extension = exportFormatExtension(formatIndex);
  addFileTypeByExtension(types, extension.c_str() + 1);
  if (formatIndex == EXPORT_USD) addFileTypeByExtension(types, "usda");
  // The dialog opens on the file Export would write, in its folder while that exists, and not in
  // the program's working folder (its own folder) with no name.
  const std::string target = resolveExportPath(current, formatIndex, std::string());
  const std::string folder = pathFolder(target.c_str());
  const bool inFolder = isAbsolutePath(target.c_str()) && folderExists(folder.c_str());
  const std::string name = pathFileName(target.c_str());
  if (!showSaveFileDialog(chosen, types, name.c_str(), inFolder ? folder.c_str() : nullptr)) return;
  current.path = chosen;
  current.normalizePath(formatIndex);
  // The path box shows the bound path as it is; the other controls, the chosen camera and the
  // alerts stay as they are.
  storeSettings();
}

uint64_t ExporterWindow::fallbackCameraId() const {
  if (CameraSceneObject* active = activeViewportCamera()) return active->uid;
  Scene* s = scene();
  return s && s->mainCamera ? s->mainCamera->uid : 0;
}

SmartReference<AutoWindow> ExporterWindow::checkColumns(const std::vector<int>& p_controls) {
  SmartReference<AutoWindow> panel(new AutoWindow());
  for (size_t i = 0; i < p_controls.size(); ++i) {
    const CheckRow row = checkRow(p_controls[i]);
    SmartReference<CheckBox> box(new CheckBox(row.label));
    box->bindBool(&(current.*row.flag));
    box->setTooltip(row.tooltip, false);
    box->setStretch(true, false);
    // Displacement is read from the subdivided mesh: the two boxes move together.
    if (p_controls[i] == C_SUBDIVIDE)
      box->clickCallback = [this](Control*) {
        if (!current.subdivisions) current.displacement = false;
      };
    if (p_controls[i] == kDisplacementBox)
      box->clickCallback = [this](Control*) {
        if (current.displacement) current.subdivisions = true;
      };
    panel->add(SmartReference<Control>(box.get()));
    checkLabels.push_back(row.label);
    if (i % 2 == 1) panel->add(nullptr);
  }
  if (p_controls.size() % 2 == 1) {
    // The right column ends short: an invisible box keeps the columns aligned.
    SmartReference<CheckBox> placeholder(new CheckBox());
    placeholder->setUncheckedColor(0, 0, 0, 0);
    placeholder->setCheckedColor(0, 0, 0, 0);
    for (SmartReference<TextureResource>& skin : placeholder->skins) skin = nullptr;
    placeholder->setEnabled(false);
    placeholder->setStretch(true, false);
    panel->add(SmartReference<Control>(placeholder.get()));
    checkLabels.push_back("");
    panel->add(nullptr);
  }
  return panel;
}

void ExporterWindow::addDrawer(const char* p_title, SmartReference<AutoWindow> p_content) {
  SmartReference<Drawer> drawer(new Drawer(p_title));
  drawer->setContent(std::move(p_content));
  drawer->setOpen(true);
  drawer->setStretch(true, false);
  add(SmartReference<Control>(drawer.get()));
  add(nullptr);
  drawerTitles.push_back(p_title);
}

void ExporterWindow::addAlertList() {
  SmartReference<AutoWindow> alertPanel(new AutoWindow());
  m_alertScroll = new ScrollBox();
  m_alertText = new SelectableText("");
  m_alertPanel = new AutoWindow();
  m_alertPanel->add(SmartReference<Control>(m_alertText.get()));
  m_alertScroll->setContent(SmartReference<Control>(m_alertPanel.get()));
  m_alertScroll->setQuad(GUIQuad::rect(0.0f, 0.0f, 200.0f, 100.0f));
  m_alertScroll->setStretch(true, false);
  alertPanel->add(SmartReference<Control>(m_alertScroll.get()));
  namedControls.emplace_back("exporter.alerts", m_alertScroll.get());
  addDrawer("Alerts", alertPanel);
}

void ExporterWindow::addCameraList(AutoWindow& r_panel) {
  Scene* s = scene();
  if (exportCameraId == 0) exportCameraId = fallbackCameraId();
  SmartReference<ListBox> list(new ListBox("Camera"));
  list->setTooltip("viewerExport_camera", false);
  cameraIds.clear();
  cameraNames.clear();
  // Depth first from the root, an object before its children.
  std::vector<SceneObject*> stack;
  if (s && s->root) stack.push_back(s->root.get());
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    if (object->getTypeCode() == fourCC("CAMO")) {
      const size_t index = cameraIds.size();
      cameraIds.push_back(object->uid);
      cameraNames.push_back(object->name);
      list->addItem(object->name.c_str(), [this, index](Control*) {
        Scene* sc = scene();
        const uint64_t uid = index < cameraIds.size() ? cameraIds[index] : 0;
        exportCameraId = sc && sc->findObjectById(uid) ? uid : (sc && sc->mainCamera ? sc->mainCamera->uid : 0);
      });
    }
    const auto& children = object->getChildren();
    for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i].get());
  }
  if (!cameraIds.empty()) list->selectIndex(int(cameraIds.size() - 1), true);
  r_panel.add(SmartReference<Control>(list.get()));
  r_panel.add(nullptr);
}

void ExporterWindow::rebuild() {
  // 1.
  alerts.clear();
  clear();
  removeAllChildren();
  drawerTitles.clear();
  checkLabels.clear();
  cameraNames.clear();
  namedControls.clear();
  logoShown = false;
  m_alertText = nullptr;
  m_alertPanel = nullptr;
  m_alertScroll = nullptr;
  Scene* s = scene();
  if (!s || !s->document) return;
  const uint8_t* shows = kCapabilities[formatIndex];

  // 2. The format row.
  for (const int32_t format : {EXPORT_USD, EXPORT_VIEWER, EXPORT_SCENE_BUNDLE, EXPORT_GLTF, EXPORT_FBX, EXPORT_OBJ,
                               EXPORT_COLLADA}) {
    SmartReference<ExportButton> button(new ExportButton(*this, format));
    button->setTooltip(exportFormatName(format), true);
    add(SmartReference<Control>(button.get()));
    namedControls.emplace_back(kButtonNames[format], button.get());
  }
  addStretchSpace();
  add(nullptr);

  // 3. Output.
  {
    SmartReference<AutoWindow> output(new AutoWindow());
    SmartReference<TextBox> path(new TextBox());
    path->bindString(&current.path);
    path->setTooltip("exporter_path", false);
    path->setStretch(true, false);
    path->onChange = [this](Control*) { storeSettings(); };
    output->add(SmartReference<Control>(path.get()));
    SmartReference<Button> browse(new Button("..."));
    browse->setCompact(true);
    browse->setTooltip("exporter_path_browse", false);
    browse->clickCallback = [this](Button*) { browseOutputPath(); };
    output->add(SmartReference<Control>(browse.get()));
    namedControls.emplace_back("exporter.path", path.get());
    namedControls.emplace_back("exporter.browse", browse.get());
    addDrawer("Output", output);
  }

  // 4.-5. Scene and Geometry.
  std::vector<int> sceneBoxes, geometryBoxes;
  for (const int c : {C_MODELS, C_CAMERAS, C_LIGHTS, C_MATERIALS, C_SKIES, C_OTHER, C_EMBED})
    if (shows[c]) sceneBoxes.push_back(c);
  for (const int c : {C_NORMALS, C_TANGENTS, C_UVS, C_VERTEX_COLORS, C_ANIMATIONS, C_TRIANGULATE, C_SUBDIVIDE, C_WELD}) {
    if (!shows[c]) continue;
    geometryBoxes.push_back(c);
    if (c == C_SUBDIVIDE) geometryBoxes.push_back(kDisplacementBox);
  }
  const bool geometryDrawer = shows[C_NORMALS] || shows[C_UVS] || shows[C_TANGENTS] || shows[C_VERTEX_COLORS] ||
                              shows[C_ANIMATIONS] || shows[C_TRIANGULATE];
  if (!sceneBoxes.empty()) addDrawer("Scene", checkColumns(sceneBoxes));
  if (geometryDrawer && !geometryBoxes.empty()) addDrawer("Geometry", checkColumns(geometryBoxes));

  // 6.-7. The format's own drawer.
  if (formatIndex == EXPORT_USD) {
    SmartReference<AutoWindow> usd(new AutoWindow());
    SmartReference<ListBox> refs(new ListBox("File References"));
    refs->addLabel("Keep Paths");
    refs->addLabel("Include Copy");
    refs->bindInt(&usdFileReferences);
    refs->setTooltip("exporter_usd_filereferences", false);
    SmartReference<ListBox> textures(new ListBox("Existing Textures"));
    textures->addLabel("Overwrite");
    textures->addLabel("Skip");
    textures->addLabel("Create Unique");
    textures->bindInt(&usdExistingTextures);
    textures->setTooltip("exporter_usd_texturecopy", false);
    usd->add(SmartReference<Control>(refs.get()));
    usd->add(SmartReference<Control>(textures.get()));
    usd->add(nullptr);
    addDrawer("USD", usd);
  } else if (formatIndex == EXPORT_GLTF) {
    SmartReference<AutoWindow> gltf(new AutoWindow());
    SmartReference<ListBox> quality(new ListBox("Texture Quality"));
    for (const char* q : {"Low", "Medium", "High", "Full"}) quality->addLabel(q);
    quality->bindInt(&gltfTextureQuality);
    quality->setTooltip("gltfExport_texQuality", false);
    gltf->add(SmartReference<Control>(quality.get()));
    gltf->add(nullptr);
    SmartReference<Slider> slider(new Slider("Metalness Threshold"));
    slider->bindFloat(&gltfMetalnessThreshold);
    slider->setTooltip("gltfExport_metalnessThreshold", false);
    slider->setStretch(true, false);
    SmartReference<TextBox> number(new TextBox());
    number->bindFloat(&gltfMetalnessThreshold);
    number->setTooltip("gltfExport_metalnessThreshold", false);
    gltf->add(SmartReference<Control>(slider.get()));
    gltf->add(SmartReference<Control>(number.get()));
    gltf->add(nullptr);
    addDrawer("GLTF", gltf);
  } else if (formatIndex == EXPORT_VIEWER) {
    SmartReference<AutoWindow> package(new AutoWindow());
    auto text = [&](const char* p_label, const char* p_tooltip, std::string* p_value) {
      SmartReference<TextBox> box(new TextBox());
      box->bindString(p_value);
      box->setTooltip(p_tooltip, false);
      box->setStretch(true, false);
      package->add(label(p_label));
      package->add(SmartReference<Control>(box.get()));
      package->add(nullptr);
    };
    auto check = [&](AutoWindow& r_panel, const char* p_label, const char* p_tooltip, bool* p_value) {
      SmartReference<CheckBox> box(new CheckBox(p_label));
      box->bindBool(p_value);
      box->setTooltip(p_tooltip, false);
      r_panel.add(SmartReference<Control>(box.get()));
    };
    text("Title:\t\t", "viewerExport_package_title", &viewer.title);
    text("Author:\t", "viewerExport_package_author", &viewer.author);
    text("Link:\t\t", "viewerExport_package_link", &viewer.link);
    SmartReference<ListBox> quality(new ListBox("Textures"));
    for (const char* q : {"Low", "High", "Unreasonable"}) quality->addLabel(q);
    quality->bindInt(&viewer.textureQuality);
    quality->setTooltip("viewerExport_package_texQuality", false);
    package->add(SmartReference<Control>(quality.get()));
    check(*package, "Lossless Normals", "viewerExport_package_losslessNormals", &viewer.losslessNormals);
    package->add(nullptr);
    check(*package, "Export Animations", "viewerExport_package_exportAnimations", &current.animations);
    check(*package, "Hi-Res Thumbnail", "viewerExport_package_hiResThumbnail", &viewer.hiResThumbnail);
    package->add(nullptr);
    check(*package, "Animation Showcase", "viewerExport_package_modelShowcase", &viewer.animationShowcase);
    package->add(nullptr);
    check(*package, "Auto-Play", "viewerExport_package_autoPlayAnims", &viewer.autoPlayAnimations);
    check(*package, "Show Controls", "viewerExport_package_showPlaybackControls", &viewer.showPlaybackControls);
    package->add(nullptr);
    addCameraList(*package);
    addDrawer("Package", package);

    SmartReference<AutoWindow> html(new AutoWindow());
    check(*html, "Write HTML", "viewerExport_html_write", &viewer.writeHtml);
    html->add(nullptr);
    check(*html, "Page Layout Preset", "viewerExport_html_usePreset", &viewer.htmlUsePreset);
    check(*html, "Auto-Play", "viewerExport_html_autoPlay", &viewer.htmlAutoPlay);
    html->add(nullptr);
    for (const auto& [caption, tooltip, value, name] :
         {std::tuple<const char*, const char*, int32_t*, const char*>{"Width:", "viewerExport_html_width",
                                                                      &viewer.htmlWidth, "exporter.htmlWidth"},
          std::tuple<const char*, const char*, int32_t*, const char*>{" Height:", "viewerExport_html_height",
                                                                      &viewer.htmlHeight, "exporter.htmlHeight"}}) {
      // The page's embed call takes a size in pixels: 0 or below is refused and the box shows
      // the size it had.
      SmartReference<TextBox> box(new TextBox());
      int32_t* size = value;
      box->trackIntLambda([size]() { return *size; },
                          [size](int32_t p_size) {
                            if (p_size >= 1) *size = p_size;
                          });
      box->setTooltip(tooltip, false);
      namedControls.emplace_back(name, box.get());
      html->add(label(caption));
      html->add(SmartReference<Control>(box.get()));
    }
    check(*html, "Full Frame", "viewerExport_html_fullFrame", &viewer.htmlFullFrame);
    html->add(nullptr);
    addDrawer("HTML", html);

    // 8. Alerts and Preview.
    addAlertList();
    SmartReference<Button> previewButton(new Button("Preview"));
    previewButton->setTooltip("viewerExport_preview", false);
    previewButton->clickCallback = [this](Button*) { preview(); };
    add(SmartReference<Control>(previewButton.get()));
    add(nullptr);
  }

  // The other formats list alerts only to show the last export's outcome, once, at the show
  // after it: a failed OBJ, glTF or FBX export is seen there and not lost.
  if (formatIndex != EXPORT_VIEWER && m_showingOutcome) addAlertList();

  // 9. Our USD logo, at half its pixel size.
  if (formatIndex == EXPORT_USD) {
    SmartReference<ImageBox> logo(new ImageBox());
    SmartReference<TextureResource> texture = loadControlImageSRGB("exportusdlogo.tga");
    if (texture) {
      logo->fixedWidth = float(texture->desc().width) * 0.5f;
      logo->fixedHeight = float(texture->desc().height) * 0.5f;
    }
    logo->hideFrame();
    logo->disablePicking();
    logo->setTexture(std::move(texture));
    add(SmartReference<Control>(logo.get()));
    add(nullptr);
    logoShown = true;
  }

  // 10.
  addStretchSpace();
  SmartReference<Button> cancel(new Button("Cancel"));
  cancel->clickCallback = [this](Button*) {
    refresh();
    UIFrame::hideWindow("exporterwindow");
  };
  add(SmartReference<Control>(cancel.get()));
  SmartReference<Button> exportButton(new Button("Export"));
  exportButton->clickCallback = [this](Button*) { exportScene(); };
  add(SmartReference<Control>(exportButton.get()));
  add(nullptr);
  layout();
  sizeToContent(true, false);
}

void ExporterWindow::exportScene() {
  Scene* s = scene();
  if (!s || !s->document) return;
  SceneExportRequest request;
  request.scene = s;
  request.format = formatIndex;
  request.settings = current;
  // The chosen camera, while the scene still holds it: one deleted since it was chosen (the list
  // still names it) gives way to the camera the list falls back on.
  SceneObject* chosen = exportCameraId ? s->findObjectById(exportCameraId) : nullptr;
  request.cameraId = chosen && chosen->getTypeCode() == fourCC("CAMO") ? exportCameraId : fallbackCameraId();
  // What the window shows is what the export uses; the document takes it afterwards.
  SceneExportRecords records;
  records.viewer = viewer;
  records.gltfMetalnessThreshold = gltfMetalnessThreshold;
  records.gltfTextureQuality = gltfTextureQuality;
  records.usdFileReferences = usdFileReferences != 0;
  records.usdTextureCopy = uint8_t(usdExistingTextures >= 0 && usdExistingTextures <= 2 ? usdExistingTextures : 0);
  request.records = &records;
  std::unique_ptr<ExportProgress> progress;
  if (formatIndex == EXPORT_FBX || formatIndex == EXPORT_OBJ || formatIndex == EXPORT_COLLADA ||
      formatIndex == EXPORT_VIEWER) {
    progress.reset(new ExportProgress());
    request.progress = ExportProgress::report;
    request.progressContext = progress.get();
    request.cancelled = ExportProgress::cancelled;
  }
  SceneExportOutcome outcome;
  std::vector<ExportAlert> outcomeAlerts;
  {
    CursorScope wait(9);
    outcome = runSceneExport(request, outcomeAlerts);
  }
  progress.reset();
  // The bundle reads the open scene back from its copy in memory: everything that points into
  // the scene learns of the new objects.
  if (formatIndex == EXPORT_SCENE_BUNDLE && outcome != SCENE_EXPORT_NOT_RUN && Editor::Main &&
      Editor::Main->getScene() == s)
    Editor::Main->notifySceneChanged(true);
  if (outcome == SCENE_EXPORT_NOT_RUN) {
    // The export did not start (the resources folder could not be made): the window stays open
    // with the reason in its alert list, shown now, and the settings as the user left them, to
    // correct the path and export again.
    if (!outcomeAlerts.empty()) {
      m_pendingAlerts = outcomeAlerts;
      m_showingOutcome = true;
      rebuild();
      m_showingOutcome = false;
      if (formatIndex == EXPORT_VIEWER && activeViewportCamera() && scene()) collectExportAlerts(alerts, *scene(), false);
      alerts.insert(alerts.end(), outcomeAlerts.begin(), outcomeAlerts.end());
    }
    showAlerts();
    return;
  }
  alerts.insert(alerts.end(), outcomeAlerts.begin(), outcomeAlerts.end());
  const bool selectedOnly = current.selectedOnly;
  current = request.settings;
  current.selectedOnly = selectedOnly;
  storeSettings();
  // The bundle read the scene back as new contents: still this scene, whose settings were just
  // stored, so its outcome stays for the next show.
  m_sceneContents = s->contents;
  UIFrame::hideWindow("exporterwindow");
  m_pendingAlerts = outcomeAlerts;
}

void ExporterWindow::preview() {
  CameraSceneObject* camera = activeViewportCamera();
  if (!camera) return;
  const size_t alertsBefore = alerts.size();
  std::string folder;
  if (!getKnownFolderPath(KNOWN_FOLDER_LOCAL_APPDATA, folder, "Pellivar Kelvane 4/preview/")) {
    logError("%s", kPreviewNoFolder.c_str());
    alerts.emplace_back();
    alerts.back().severity = 1;
    alerts.back().text.assign(kPreviewNoFolder);
    showAlerts();
    return;
  }
  createDirectories(folder.c_str());
  const std::string package = folder + "preview.qview";
  Scene* s = scene();
  bool cancelled = false;
  const bool ok = s && writeViewerPreview(*s, *camera, package, viewer, current.animations, cancelled);
  if (cancelled) return;
  if (ok && !(shellCanOpen(package.c_str()) && openWithShell(package.c_str()))) {
    // No program opens packages: the page beside it, through the local server. (The desktop's
    // open starts without waiting, so whether it has a program is asked first.)
    if (startHttpServer(folder.c_str(), kHttpServerPort)) {
      openWebPage("http://127.0.0.1:8080/preview.html");
    } else {
      alerts.emplace_back();
      alerts.back().severity = 1;
      alerts.back().text.assign(kPreviewNotServed);
    }
  }
  if (!ok) {
    alerts.emplace_back();
    alerts.back().severity = 1;
    alerts.back().text.assign(kPreviewFailed);
  }
  // A preview that could not be written or shown says so in the list at once; the window stays
  // open with its settings as they are.
  if (alerts.size() != alertsBefore) showAlerts();
}

void showExporterWindow(bool p_selectedOnly) {
  auto* window = dynamic_cast<ExporterWindow*>(WindowRegistry::findWindow("exporterwindow"));
  if (!window) return;
  window->refresh();
  window->current.selectedOnly = p_selectedOnly;
  UIFrame::showWindow(SmartReference<Window>(window));
}

}  // namespace orvo
