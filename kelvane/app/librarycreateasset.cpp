/*
 * Turns parts of the open document (scene, objects, a sky, smart layers, a tool preset) into user
 * assets. Each saver passes createUserAsset a serialize callback and a thumbnail callback; the
 * maker installed here opens a modal window, whose save callback forwards both to addUserAsset
 * with the details the user entered. The callbacks therefore run after the saver has returned, so
 * they hold copies or counted references of what they need, or look up the open scene again. A
 * serialize callback writes into the contents folder, appends the library folders the asset
 * depends on and reports failure by returning false.
 */
#include "app/librarycreateasset.h"

#include <algorithm>
#include <memory>

#include "app/createassetwindow.h"
#include "app/editor.h"
#include "app/importassetwindow.h"
#include "app/librarywindow.h"
#include "app/libraryassetkinds.h"
#include "app/librarythumbnails.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "export/usdexport.h"
#include "gui/uiframe.h"
#include "layers/layer.h"
#include "layers/smartasset.h"
#include "layerui/savepresetwindow.h"
#include "layerui/smartassetmenu.h"
#include "layerui/smartassetpreview.h"
#include "material/materialresource.h"
#include "material/materialsurface.h"
#include "material/matfieldtexture.h"
#include "material/materialtexturefields.h"
#include "paint/brushsettings.h"
#include "paint/toolpreset.h"
#include "scenepanel/objectpanels.h"
#include "resource/skyboxresource.h"
#include "resource/textureresource.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

// p_panel is an extra panel shown inside the window. The tool preset saver passes its check boxes
// here; the other savers leave it out.
void openCreateAssetWindow(Library& r_library, int32_t p_kind, const std::string& p_name,
                           Library::SerializeFunction p_serialize, Library::ThumbnailFunction p_thumbnail,
                           SmartReference<AutoWindow> p_panel) {
  Editor* editor = Editor::Main;
  // Without an editor no window can open, and the request ends here with nothing stored.
  if (!editor) return;
  // One at a time: a window still open from an earlier command gives way.
  if (editor->findWindow("createasset")) editor->destroyWindow("createasset");
  std::vector<std::string> choices;
  listSubfolders(r_library.root(), p_kind, choices);
  SmartReference<CreateAssetWindow> window(new CreateAssetWindow(choices, p_panel));
  window->setName(p_name);
  // Objects start in the "Meshes" category; for the other kinds the window keeps its own initial
  // choice.
  if (p_kind == kAssetObject) window->selectCategory("Meshes");
  // The callback holds a plain pointer, so the library has to outlive the window.
  Library* library = &r_library;
  window->setSaveCallback([library, p_kind, p_serialize, p_thumbnail](const Library::UserAssetDetails& p_details) {
    const Library::Result result = library->addUserAsset(p_kind, p_serialize, p_thumbnail, p_details);
    // Only a completed save closes the window; after any other result it stays open and the user
    // can change the details and try again. The close is deferred because the window owns this
    // callback, which is still running.
    if (result == Library::kResultDone && Editor::Main) Editor::Main->destroyCreateAssetWindowLater();
    return result;
  });
  window->setText(createAssetWindowTitle(p_kind));
  // The name must match the one used by the check above and by findFrameOfWindow below, or a
  // second window would not replace the first.
  editor->registerWindow("createasset", SmartReference<Window>(window.get()));
  UIFrame::showWindowModal(SmartReference<Window>(window.get()));
  if (UIFrame* frame = UIFrame::findFrameOfWindow("createasset")) UIFrame::raiseFrame(frame);
}

// A scene saved as "/work/Robot.qxscene" gives "Robot". An unsaved scene or a missing editor gives
// an empty string, and each caller then falls back to a name of its own.
std::string sceneFileStem() {
  Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
  if (!scene || scene->filePath.empty()) return {};
  return pathStripExtension(pathFileName(scene->filePath.c_str()).c_str());
}

// The folder of the first-party library asset a file of it lies in ("%RUDIDIDUVEV%/Cat/Name/"
// of "%RUDIDIDUVEV%/Cat/Name/contents/..."), added once.
void addLibraryAssetFolder(const char* p_path, std::vector<std::string>& r_folders) {
  // A null path is treated as an empty one. An empty result means the file belongs to no
  // first-party asset, so it creates no dependency.
  const std::string folder = Library::firstPartyAssetFolderOf(p_path ? p_path : "");
  if (folder.empty()) return;
  if (std::find(r_folders.begin(), r_folders.end(), folder) == r_folders.end()) r_folders.push_back(folder);
}

// The library assets a scene uses: the textures of its objects' materials and its skies.
void sceneLibraryFolders(SceneObject* p_object, std::vector<std::string>& r_folders) {
  if (!p_object) return;
  std::vector<SmartReference<MaterialResource>> materials;
  p_object->collectMaterials(materials);
  for (const SmartReference<MaterialResource>& material : materials) {
    if (!material) continue;
    forEachTextureField(*material, [&](MatFieldTexture& r_field) {
      // A field without a texture adds nothing. Several fields using files of one asset still add
      // its folder once, because addLibraryAssetFolder checks the list.
      if (const TextureResource* texture = r_field.box().texture()) addLibraryAssetFolder(texture->name(), r_folders);
    });
  }
  // Depth-first walk with an explicit stack, starting at p_object itself, so a sky at any depth is
  // found without recursion.
  std::vector<SceneObject*> stack{p_object};
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    // The type code is what makes the static_cast below valid; test it before any cast to the sky
    // class.
    if (object->getTypeCode() == fourCC("SKYO"))
      if (SkyBoxResource* sky = static_cast<SkyBoxSceneObject*>(object)->getSky()) addLibraryAssetFolder(sky->name(), r_folders);
    for (const SmartReference<SceneObject>& child : object->getChildren())
      if (child) stack.push_back(child.get());
  }
}

}  // namespace

bool saveSmartAssetToLibrary(LayerProject& r_project, bool p_isMask, const std::string& p_name) {
  Library* library = editorLibrary();
  if (!library) return false;
  // The layers as they are now: what the user edits while the window is open is not taken.
  SmartAssetPreview preview = buildSmartAssetPreview(r_project, p_isMask);
  // Checked before the library is asked, so no window opens when the selection has nothing to
  // save.
  if (!preview.valid || !preview.root) {
    logError("smart material not written: no selected layer qualifies");
    return false;
  }
  // The library's two sizes now (this composites the preview project the callbacks' copies
  // share); any other size asked for is rendered then.
  const SmartThumbnails thumbnails = renderSmartThumbnails(preview);
  library->createUserAsset(
      p_isMask ? kAssetSmartMask : kAssetSmartMaterial, p_name,
      [preview, p_isMask](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                          std::vector<std::string>& r_dependencies) {
        // The contents path can begin with a macro. It is expanded in a local copy because the
        // parameter is const and packSmartAsset is given a plain folder.
        std::string folder = p_contents;
        pathExpandMacros(folder);
        const SmartPackResult packed = packSmartAsset(*preview.root, p_isMask, folder, p_details.name);
        if (!packed.ok) {
          logError("smart material not written: %s", packed.error.c_str());
          return false;
        }
        r_dependencies.insert(r_dependencies.end(), packed.references.begin(), packed.references.end());
        return true;
      },
      [preview, thumbnails](uint32_t p_width, uint32_t p_height) mutable {
        // at() gives an empty image for a size not prepared in advance. The lambda is mutable so
        // that the render below can work on its own captured preview.
        if (ImageHandle image = thumbnails.at(p_width, p_height)) return image;
        return renderSmartThumbnail(preview, int(p_width), int(p_height), true);
      });
  // True means the request reached the library, not that an asset exists; the files are written
  // only when the window's Save runs the callback.
  return true;
}

bool saveToolPresetToLibrary(const JSONNode& p_options, const MaterialSurface& p_surface, const BrushSettings& p_brush,
                             uint32_t p_activeMaps, const std::string& p_name) {
  Library* library = editorLibrary();
  if (!library) return false;
  // The options as check boxes inside the asset window; its Save writes the groups left ticked
  // from copies of the settings as they were when the command ran.
  SmartReference<SavePresetWindow> options(new SavePresetWindow(false));
  options->setMask(p_options);
  // Shared copies: both callbacks use the same snapshot, and the caller's surface and brush may
  // change or go away while the window is open.
  auto surface = std::make_shared<MaterialSurface>(p_surface);
  auto brush = std::make_shared<BrushSettings>(p_brush);
  // The panel shown in the window and the object captured by the callbacks are the same, which is
  // how ticks made there reach both of them.
  SavePresetWindow* window = options.get();
  library->createUserAsset(
      kAssetBrush, p_name,
      [options, surface, brush, p_activeMaps](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                                              std::vector<std::string>& r_dependencies) {
        std::string folder = p_contents;
        pathExpandMacros(folder);
        // The mask is read when the callback runs, so it reflects the boxes as ticked at Save. The
        // duplicate keeps the writer from working on the window's own node.
        return savePresetWithOptions(options->mask.duplicate(), *surface, *brush, p_activeMaps, folder, "",
                                     p_details.name, false, false, r_dependencies);
      },
      [options, surface, brush, p_activeMaps](uint32_t p_width, uint32_t p_height) {
        // Reads the mask afresh as well, so the thumbnail matches the groups being saved.
        return renderToolPresetThumbnail(options->mask.duplicate(), *surface, *brush, p_activeMaps, int(p_width),
                                         int(p_height));
      },
      SmartReference<AutoWindow>(window));
  return true;
}

// Connects the library, the sky panel, the Layers window and the tool preset code to the functions
// here. The sky saver is wrapped in a lambda because its hook passes a reference while
// saveSkyToLibrary takes a pointer.
void installUserAssetWindowMaker() {
  Library::setUserAssetWindowMaker(openCreateAssetWindow);
  setSkyLibrarySaver([](SkyBoxSceneObject& r_sky) { saveSkyToLibrary(&r_sky); });
  setSmartAssetLibrarySaver(saveSmartAssetToLibrary);
  setToolPresetLibrarySaver(saveToolPresetToLibrary);
  // The sky panel's "Library...": a further library window at the skies.
  setSkyLibraryBrowser([]() {
    LibraryWindow* window = openFurtherLibraryWindow();
    if (!window || !Editor::Main) return;
    window->showSkies();
    Editor::Main->showWindow(window->getName());
  });
}

// Copies the document's USD choices, overrides those an asset needs, creates the Resources folder,
// exports, then merges the library folders the export reported. It runs at Save, so it exports the
// scene and selection of that moment.
bool writeObjectsAsset(bool p_selectedOnly, const std::string& p_contentsFolder, const Library::UserAssetDetails& p_details,
                       std::vector<std::string>& r_dependencies) {
  Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
  if (!scene || !scene->document) return false;
  // The document's USD export choices, with the asset's own path, copies and selection.
  const ExportTargetSettings& usd = scene->document->exportTargets[EXPORT_USD];
  // A separate settings object, so the overrides below never reach the document's own export
  // choices.
  USDExportSettings settings;
  settings.normals = usd.normals;
  settings.tangents = usd.tangents;
  settings.uvs = usd.uvs;
  settings.vertexColors = usd.vertexColors;
  settings.animations = usd.animations;
  settings.materials = usd.materials;
  settings.models = usd.models;
  settings.cameras = usd.cameras;
  settings.lights = usd.lights;
  settings.skies = usd.skies;
  settings.others = usd.others;
  settings.triangulate = usd.triangulate;
  settings.subdivisions = usd.subdivisions;
  settings.displacement = usd.displacement;
  settings.weldVertices = usd.weldVertices;
  settings.existingTextures = 0;
  // The folder must end in a slash because the name is appended directly: "X/contents/" and
  // "Chair" give "X/contents/Chair.usdc".
  std::string output = p_contentsFolder + p_details.name + ".usdc";
  pathExpandMacros(output);
  // Shared state: saveSelectedObjectsToLibrary clears it when the command starts, and it is filled
  // here before the export runs, so it names the target even if writing fails.
  lastObjectsExportPath() = output;
  std::string resources = p_contentsFolder + "Resources";
  pathExpandMacros(resources);
  // A folder that already exists is accepted; only a failed creation stops the export.
  if (!folderExists(resources.c_str()) && !createDirectories(resources.c_str())) {
    logError("Invalid file path, unable to create resources folder for assets.");
    return false;
  }
  settings.outputPath = output;
  settings.resourcesPath = resources;
  settings.fileReferences = 1;
  settings.libraryAsset = 1;
  settings.selectedOnly = p_selectedOnly ? 1 : 0;
  settings.scene = scene;
  USDExportResult result;
  if (!USDExport::write(settings, &result)) {
    logError("cannot write to usd file '%s'", output.c_str());
    return false;
  }
  // Textures of first-party library assets stayed references to them: the asset needs those.
  for (const std::string& folder : result.libraryFolders)
    if (std::find(r_dependencies.begin(), r_dependencies.end(), folder) == r_dependencies.end())
      r_dependencies.push_back(folder);
  return true;
}

std::string defaultObjectsAssetName() {
  Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
  // Exactly one selected object lends its name. With two selected in "Yard.qxscene" the proposal
  // is "Yard".
  if (scene && scene->selection.size() == 1 && scene->selection.front()) return scene->selection.front()->name;
  const std::string stem = sceneFileStem();
  return stem.empty() ? "Object" : stem;
}

void saveSelectedObjectsToLibrary(bool p_selectedOnly) {
  Library* library = editorLibrary();
  if (!library) return;
  // Clears the path of an earlier export, so that it cannot be taken for the result of this one.
  lastObjectsExportPath().clear();
  library->createUserAsset(
      kAssetObject, defaultObjectsAssetName(),
      [p_selectedOnly](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                       std::vector<std::string>& r_dependencies) {
        return writeObjectsAsset(p_selectedOnly, p_contents, p_details, r_dependencies);
      },
      renderObjectsThumbnail);
}

void saveSceneToLibrary() {
  Library* library = editorLibrary();
  if (!library) return;
  const std::string stem = sceneFileStem();
  library->createUserAsset(
      kAssetScene, stem.empty() ? "Scene" : stem,
      [](const std::string& p_contents, const Library::UserAssetDetails& p_details, std::vector<std::string>& r_dependencies) {
        // Looked up at Save rather than captured, so no pointer to a scene closed in the meantime
        // is used.
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        if (!scene) return false;
        std::string path = p_contents + p_details.name + ".qxscene";
        pathExpandMacros(path);
        // Written aside and renamed; the open scene keeps its own file and state.
        SafeFileWriter file(path.c_str());
        if (!file.isOpen()) {
          logError("cannot write scene file '%s'", path.c_str());
          return false;
        }
        // While the scene is written, relative references resolve against the asset's folder. The
        // guard restores the previous folder on the failing returns too.
        ResourceFolderGuard folder(pathFolder(path.c_str()));
        Serializer serializer(&file, STREAM_SCENE_FILE);
        scene->previousPath.clear();
        // commit runs only after a complete write; if either step fails, the partial file is
        // discarded.
        if (!scene->write(serializer) || !file.commit()) {
          file.discard();
          logError("error while writing scene file '%s'", path.c_str());
          return false;
        }
        // Collected after the commit, so a failed save adds no dependencies.
        sceneLibraryFolders(scene->root.get(), r_dependencies);
        return true;
      },
      renderSceneThumbnail);
}

void saveSkyToLibrary(SkyBoxSceneObject* p_sky) {
  Library* library = editorLibrary();
  if (!library || !p_sky || !p_sky->getSky()) return;
  // The counted reference keeps the object alive for both callbacks, even if it is removed from
  // the scene before Save. The object is shared, not copied, so the sky is written as it is at
  // that moment.
  SmartReference<SkyBoxSceneObject> sky(p_sky);
  library->createUserAsset(
      kAssetSky, p_sky->name,
      [sky](const std::string& p_contents, const Library::UserAssetDetails& p_details, std::vector<std::string>&) {
        std::string path = p_contents + p_details.name + ".qxsky";
        pathExpandMacros(path);
        if (!sky->saveSkyFile(path.c_str())) {
          logError("cannot write to sky file '%s'", path.c_str());
          return false;
        }
        return true;
      },
      [sky](uint32_t p_width, uint32_t p_height) { return renderSkyObjectThumbnail(sky.get(), p_width, p_height); });
}

}  // namespace orvo
