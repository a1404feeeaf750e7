/*
 * Brings outside files into the library as assets of the type chosen for them. importAsset picks
 * an importer by category name; the importer tries to load the file, refuses one that does not
 * load with a logged reason, and hands addImportedAsset a serialize callback and a thumbnail
 * callback. Skies and smart layers are loaded into temporary scenes, which leaves the open
 * document alone, and these have to be taken apart again on the way out. The library's result goes
 * back to the caller unchanged.
 */
#include "app/libraryimport.h"

#include <map>

#include "app/editor.h"
#include "app/libraryassetkinds.h"
#include "app/librarythumbnails.h"
#include "core/cursor.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "export/usdscenepreviewer.h"
#include "imagefile/imagefile.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layers/smartasset.h"
#include "layerui/smartassetpreview.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "material/matfieldtexture.h"
#include "material/materialtexturefields.h"
#include "paint/toolpreset.h"
#include "resource/resource.h"
#include "resource/skyboxresource.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

// The names the temporary objects of an import get.
constexpr const char* kImportMaterialName = "importassetmat";
constexpr const char* kImportSkyName = "importassetsky";
constexpr const char* kImportProjectName = "importsmartlayer";

// Shared last step of the importers. A missing library is logged here because the user has already
// confirmed the import and would otherwise see no reason for the failure.
Library::Result addImportedAsset(int32_t p_kind, const Library::SerializeFunction& p_serialize,
                         const Library::ThumbnailFunction& p_thumbnail, const Library::UserAssetDetails& p_details) {
  Library* library = editorLibrary();
  if (!library) {
    logError("asset %s is not imported: the library is not available", p_details.name.c_str());
    return Library::kResultFailed;
  }
  return library->addUserAsset(p_kind, p_serialize, p_thumbnail, p_details);
}

// The folder must end in a slash and the extension must carry its dot: "X/contents/", "Oak" and
// ".qxmat" give "X/contents/Oak.qxmat".
std::string importContentFile(const std::string& p_contents, const Library::UserAssetDetails& p_details,
                        const std::string& p_extension) {
  return p_contents + p_details.name + p_extension;
}

// A file name in the folder not taken yet: "NAME.ext", else "NAME 2.ext", "NAME 3.ext" ...
std::string freeDependencyName(const std::string& p_folder, const std::string& p_name) {
  // A folder of the same name counts as taken too, since a file could not be created over it.
  if (!isFileReadable((p_folder + p_name).c_str()) && !folderExists((p_folder + p_name).c_str())) return p_name;
  const std::string extension = pathExtension(p_name.c_str());
  const std::string stem = pathStripExtension(p_name.c_str());
  // With "wood.png" and "wood 2.png" present, n = 2 is taken and n = 3 returns "wood 3.png". The
  // name is not reserved, so the caller has to create the file before asking for another.
  for (uint32_t n = 2;; ++n) {
    const std::string candidate = stem + " " + std::to_string(n) + extension;
    if (!isFileReadable((p_folder + candidate).c_str()) && !folderExists((p_folder + candidate).c_str()))
      return candidate;
  }
}

}  // namespace

// Copies the material's texture files next to p_materialFile and points the fields at the copies.
// It changes the material it is given, so pass one that no open scene shares, and call it before
// the material is exported.
void copyMaterialDependencies(MaterialResource& r_material, const std::string& p_materialFile) {
  const std::string folder = pathFolder(p_materialFile.c_str());
  // Source file -> the copy made for it, so that a file used by several fields is copied once.
  std::map<std::string, std::string> copies;
  forEachTextureField(r_material, [&](MatFieldTexture& r_field) {
    // A texture still waiting to load would not be in the box yet, and its file would be left out
    // of the asset.
    if (r_field.hasPendingLoad()) r_field.finishLoad();
    TextureResource* texture = r_field.box().texture();
    const char* source = texture ? texture->name() : nullptr;
    // Fields with no texture, or with one that does not come from a readable file, keep what they
    // have.
    if (!source || !source[0] || !isFileReadable(source)) return;
    // Indexing inserts an empty string for a new source, so empty means "not copied yet". A second
    // field using the same source finds the path filled in and skips the copy.
    std::string& copy = copies[source];
    if (copy.empty()) {
      const std::string target = folder + freeDependencyName(folder, pathFileName(source));
      if (!copyFile(source, target.c_str())) {
        // Removes the placeholder, so a later field with the same source tries again. The
        // reference named copy is dead after this, hence the immediate return.
        copies.erase(source);
        return;
      }
      copy = target;
    }
    // Loaded with the field's own description and flags, so the copy is read the same way as the
    // source. This happens per field, as two fields may load one file differently.
    SmartReference<TextureResource> copied =
        getTextureResource(copy.c_str(), r_field.box().loadDesc(), r_field.box().loadFlags(), true);
    // If the copy does not load, the field keeps its source texture.
    if (copied) r_field.setTexture(copied, true);
  });
}

Library::Result importMaterialAsset(const ImportAssetData& p_data) {
  // The material is read unshared: it never enters the cache, so the open scene never sees it
  // and removing it records nothing.
  SmartReference<MaterialResource> material = loadMaterial(kImportMaterialName, p_data.path.c_str(), false);
  if (!material) {
    logError("unable to load material (%s)", p_data.path.c_str());
    return Library::kResultFailed;
  }
  const bool copy = p_data.copyDependencies;
  auto serialize = [material, copy](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                                    std::vector<std::string>&) {
    const std::string file = importContentFile(p_contents, p_details, ".qxmat");
    // Must come before the export: the file written below names whatever textures the fields hold
    // at that moment.
    if (copy) copyMaterialDependencies(*material, file);
    return exportMaterialFile(*material, file.c_str());
  };
  auto thumbnail = [material](uint32_t p_width, uint32_t p_height) {
    return renderMaterialThumbnail(material, p_width, p_height);
  };
  return addImportedAsset(kAssetMaterial, serialize, thumbnail, p_data.details);
}

Library::Result importTextureAsset(const ImportAssetData& p_data) {
  // A file that does not read as a picture (empty, cut short on its way) would become an asset
  // without a preview that nothing can load: it is refused, as a material or sky that does not
  // load is. One that cannot be read at all fails where it is copied, which says so.
  std::string why;
  // The decoded picture is only tested and then dropped; the asset itself is a plain copy of the
  // file.
  if (isFileReadable(p_data.path.c_str()) && !folderExists(p_data.path.c_str()) &&
      !loadImageFile(p_data.path.c_str(), true, &why)) {
    logError("unable to load texture: (%s) %s", p_data.path.c_str(), why.c_str());
    return Library::kResultFailed;
  }
  Library::UserAssetDetails details = p_data.details;
  // Set on a local copy because p_data is const. Textures have no fixed suffix, so the stored
  // extension both names the file written below and lets entryMainFile find it later.
  details.extension = pathExtension(p_data.path.c_str());
  const std::string source = p_data.path;
  auto serialize = [source](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                            std::vector<std::string>&) {
    if (copyFile(source.c_str(), importContentFile(p_contents, p_details, p_details.extension).c_str())) return true;
    logError("cannot copy texture file '%s'", source.c_str());
    return false;
  };
  auto thumbnail = [source](uint32_t p_width, uint32_t p_height) {
    return renderTextureThumbnail(source, p_width, p_height);
  };
  return addImportedAsset(kAssetTexture, serialize, thumbnail, details);
}

// Loads or builds the sky in a temporary scene, stores it through the library, then dismantles the
// scene and evicts the sky from the resource cache.
Library::Result importSkyAsset(const ImportAssetData& p_data) {
  SmartReference<Scene> scene(new Scene(false));
  SmartReference<SkyBoxSceneObject> skyObject(new SkyBoxSceneObject(scene.get()));
  skyObject->name = kImportSkyName;
  if (scene->root) scene->root->addChild(SmartReference<SceneObject>(skyObject.get()), false);
  // The extension decides here, not the chosen type: a ".qxsky" file is loaded as it is, anything
  // else is treated as an image to build a sky from.
  const bool skyFile = assetKindFromExtension(p_data.path) == kAssetSky;
  SmartReference<SkyBoxResource> sky = skyFile ? getSkyBoxResource(p_data.path.c_str())
                                               : createSkyBoxFromImage(p_data.path.c_str(), 25.0f);
  if (!sky) {
    logError("unable to create skybox (%s)", p_data.path.c_str());
    if (scene->root) scene->root->removeChild(skyObject.get());
    return Library::kResultFailed;
  }
  skyObject->setSky(sky);
  // If the temporary scene has a different object as its current sky, that object gets the
  // imported sky too, so the scene does not show another one.
  if (scene->currentSky && scene->currentSky != skyObject.get()) scene->currentSky->setSky(sky);
  Library::Result result = Library::kResultFailed;
  // result starts as failed and changes only if the object really holds a sky, so the clean-up
  // below runs in both cases.
  if (skyObject->getSky()) {
    auto serialize = [skyObject](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                                 std::vector<std::string>&) {
      const std::string file = importContentFile(p_contents, p_details, ".qxsky");
      // Shows the wait cursor until the callback returns, on the failing path as well.
      CursorScope wait(CURSOR_WAIT);
      if (!skyObject->getSky()->saveFile(file.c_str())) {
        logError("cannot write to sky file '%s'", file.c_str());
        return false;
      }
      return true;
    };
    const std::string source = p_data.path;
    auto thumbnail = [skyObject, source, skyFile](uint32_t p_width, uint32_t p_height) {
      // A sky file is drawn through the sky object; an image is drawn directly from the source
      // file, which therefore has to stay in place until then.
      return skyFile ? renderSkyObjectThumbnail(skyObject.get(), p_width, p_height)
                     : renderPanoramaThumbnail(source, p_width, p_height);
    };
    result = addImportedAsset(kAssetSky, serialize, thumbnail, p_data.details);
  }
  if (scene->root) scene->root->removeChild(skyObject.get());
  // The sky read for the import leaves the cache with its temporary scene.
  sky = SmartReference<SkyBoxResource>();
  // The order matters: eviction frees only unused resources, so the references held here have to
  // go first. The local callbacks, which also hold skyObject, ended with the block above.
  skyObject = SmartReference<SkyBoxSceneObject>();
  scene = SmartReference<Scene>();
  evictUnusedResources(RESOURCE_SKYBOX);
  return result;
}

// Loads the smart asset into a temporary layer project, selects it there and then follows the same
// route as saving a selection: preview, thumbnails, pack.
Library::Result importSmartLayerAsset(const ImportAssetData& p_data) {
  SmartReference<Scene> scene(new Scene(false));
  SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
  painter->name = kImportProjectName;
  if (scene->root) scene->root->addChild(SmartReference<SceneObject>(painter.get()), false);
  // Takes the painter object out of the temporary scene. Every return from here on has to call it
  // first.
  auto leave = [&scene, &painter] {
    if (scene->root) scene->root->removeChild(painter.get());
  };
  LayerProject* project = painter->project();
  if (!project || !project->root) {
    logError("unable to create texture project");
    leave();
    return Library::kResultFailed;
  }
  project->enableChannel(13);
  project->finalizeChannelList();
  // The chosen type only selects the loader. Any type other than the two smart kinds leaves layer
  // null and ends in the error below.
  const AssetKind kind = assetKindFromCategoryName(p_data.type);
  SmartReference<Layer> layer;
  if (kind == kAssetSmartMaterial) layer = openSmartMaterial(p_data.path);
  else if (kind == kAssetSmartMask) layer = openSmartMask(p_data.path, nullptr);
  if (!layer) {
    logError("unable to create smart layer (%s)", p_data.path.c_str());
    leave();
    return Library::kResultFailed;
  }
  // Put in directly: the project's own adders name an undo step of the open document.
  project->root->insertChild(layer, nullptr);
  // The collectors and the preview below work from the selection, so it must hold the loaded layer
  // and nothing else.
  project->clearSelection();
  project->selectLayer(layer.get());
  // Material or mask follows from the loaded layers, not from the chosen type.
  const bool material = !collectSmartMaterialLayers(*project).empty();
  const bool mask = !collectSmartMaskLayers(*project).empty();
  if (!material && !mask) {
    logError("unable to create smart layer (%s)", p_data.path.c_str());
    leave();
    return Library::kResultFailed;
  }
  // Material wins when the layers qualify as both: a file imported as a mask is then stored as a
  // smart material.
  const bool isMask = !material && mask;
  SmartAssetPreview preview = buildSmartAssetPreview(*project, isMask);
  // The library's two sizes now (this composites the preview project the callbacks' copies
  // share); any other size asked for is rendered then.
  const SmartThumbnails thumbnails = preview.valid ? renderSmartThumbnails(preview) : SmartThumbnails();
  // Held separately so that the serialize callback keeps the layers alive without the whole
  // preview. It can be null, which the callback answers with false.
  SmartReference<Layer> root = preview.root;
  auto serialize = [root, isMask](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                                  std::vector<std::string>& r_dependencies) {
    if (!root) return false;
    const SmartPackResult packed = packSmartAsset(*root, isMask, p_contents, p_details.name);
    if (!packed.ok) logError("smart material not written: %s", packed.error.c_str());
    r_dependencies.insert(r_dependencies.end(), packed.references.begin(), packed.references.end());
    return packed.ok;
  };
  auto thumbnail = [preview, thumbnails](uint32_t p_width, uint32_t p_height) mutable {
    if (ImageHandle image = thumbnails.at(p_width, p_height)) return image;
    return renderSmartThumbnail(preview, int(p_width), int(p_height), true);
  };
  // The result is kept in a variable so that the temporary object can still be removed before
  // returning.
  const Library::Result result =
      addImportedAsset(isMask ? kAssetSmartMask : kAssetSmartMaterial, serialize, thumbnail, p_data.details);
  leave();
  return result;
}

Library::Result importBrushAsset(const ImportAssetData& p_data) {
  std::string why;
  // An unreadable file or one that is no preset comes back as an invalid node, with the reason in
  // why.
  JSONNode preset = loadToolPresetFile(p_data.path, &why);
  // A file that is not a preset is not imported; the log says why, as for the other kinds (the
  // Import Assets window closes either way, so the log is all the user has).
  if (!preset.isValid()) {
    logError("%s; it is not imported", why.c_str());
    return Library::kResultFailed;
  }
  const std::string source = p_data.path;
  auto serialize = [preset, source](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                                    std::vector<std::string>& r_dependencies) {
    // The preset's relative references are meant from its original folder, so that folder is set
    // while the files are gathered. The guard sits inside the callback because it must be active
    // during the write, not while the callback is made.
    ResourceFolderGuard folder(pathFolder(source.c_str()));
    // As the library save of a tool preset: the library assets it names become the asset's
    // dependencies (downloaded with it), not a refs.txt among its contents.
    std::string contents = p_contents;
    pathExpandMacros(contents);
    return writePresetFile(preset, contents, "", p_details.name, false, false, r_dependencies);
  };
  auto thumbnail = [source](uint32_t p_width, uint32_t p_height) {
    return renderPresetThumbnail(source, int(p_width), int(p_height));
  };
  return addImportedAsset(kAssetBrush, serialize, thumbnail, p_data.details);
}

Library::Result importObjectAsset(const ImportAssetData& p_data) {
  Library::UserAssetDetails details = p_data.details;
  details.extension = pathExtension(p_data.path.c_str());
  SmartReference<USDScenePreviewer> previewer(
      new USDScenePreviewer(Editor::Main ? Editor::Main->getScene() : nullptr));
  // Loading serves twice: it refuses files that do not open as USD, and the loaded previewer is
  // kept by the thumbnail callback for rendering.
  if (!previewer->load(p_data.path.c_str())) {
    logError("Invalid USD file, unable to open.");
    return Library::kResultFailed;
  }
  const std::string source = p_data.path;
  // The source file is copied unchanged under the asset's name, not exported again from the
  // previewer.
  auto serialize = [source](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                            std::vector<std::string>&) {
    if (copyFile(source.c_str(), importContentFile(p_contents, p_details, p_details.extension).c_str())) return true;
    logError("cannot copy texture file '%s'", source.c_str());
    return false;
  };
  auto thumbnail = [previewer](uint32_t p_width, uint32_t p_height) { return previewer->render(p_width, p_height); };
  return addImportedAsset(kAssetObject, serialize, thumbnail, details);
}

// Dispatches on the category chosen for the file, not on its extension, because one extension can
// serve several kinds: an image may become a texture or a sky.
Library::Result importAsset(const ImportAssetData& p_data) {
  switch (assetKindFromCategoryName(p_data.type)) {
    case kAssetMaterial: return importMaterialAsset(p_data);
    case kAssetSky: return importSkyAsset(p_data);
    case kAssetTexture: return importTextureAsset(p_data);
    // Both smart kinds share one importer, which settles by itself which of the two is stored.
    case kAssetSmartMaterial:
    case kAssetSmartMask: return importSmartLayerAsset(p_data);
    case kAssetBrush: return importBrushAsset(p_data);
    case kAssetObject: return importObjectAsset(p_data);
    // "Scenes" and unknown names end up here, since assetKindFromCategoryName gives them kind 9;
    // nothing is imported for them.
    default: return Library::kResultFailed;
  }
}

}  // namespace orvo
