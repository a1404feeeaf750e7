// kvtool lib main|kind|tiles|subfolders|load|import|thumb (see kvtool_libassets.h).
//   main ASSET                   main=PATH|none (macro form)
//   kind NAME...                 kind name=NAME ext=K importable=0|1 category=K per name
//   tiles NAME...                tiles name=NAME n=N per name
//   subfolders KIND              subfolders=A,B
//   load ASSET [--scene SCENE] [--project OBJECT] [--select N] [--save OUT]
//     On the headless editor: SCENE opened, OBJECT's texture project made current with its
//     layer N (0 first, in tree order) selected, the entry loaded; then one line per sky
//     object in tree order "sky name=NAME hidden=0|1 sky=PATH|none", "materials=A,B", with a
//     project "layers=N top=NAME", last "load result=0|1 kind=K".
//   import FILE [--type CATEGORY] ...  last "import kind=K result=0|1|-1 path=REL|none"
//   thumb material|texture|sky|panorama FILE W H -o OUT.png   "thumb wrote=OUT size=WxH" or
//     "thumb none"
#include "kvtool_libassets.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/libraryassetkinds.h"
#include "app/libraryimport.h"
#include "app/libraryload.h"
#include "app/librarythumbnails.h"
#include "core/eventqueue.h"
#include "core/filesystem.h"
#include "core/logconsole.h"
#include "core/path.h"
#include "core/preferences.h"
#include "gui/shell.h"
#include "headlessdesktop/headlessdesktop.h"
#include "imagefile/imagefile.h"
#include "kvtool_editordesktop.h"
#include "kvtool_gpusession.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "library/librarynode.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "resource/skyboxresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/skyboxsceneobject.h"

namespace kvtool {

namespace {

using orvo::Library;

// The default is empty unless the caller names one, so most callers treat a missing option and an
// empty value alike.
std::string optionOf(const std::map<std::string, std::string>& p_options, const char* p_name,
                     const std::string& p_default = std::string()) {
  auto it = p_options.find(p_name);
  return it == p_options.end() ? p_default : it->second;
}

// Nothing is escaped: an item that contains a comma can't be told from two items. An empty list
// gives an empty text.
std::string joined(const std::vector<std::string>& p_items) {
  std::string text;
  for (size_t i = 0; i < p_items.size(); ++i) text += (i ? "," : "") + p_items[i];
  return text;
}

// The editor on the headless desktop with its own library over the same folders.
class LibEditorSession {
 public:
  // The editor is opened only once the GPU session is open. If either fails m_editor stays null,
  // which callers must check through editor() before doing anything else.
  explicit LibEditorSession(const Args& p_args) : m_gpu(p_args) {
    if (m_gpu.isOpen()) m_editor = openEditorOnDesktop(m_desktop);
    if (m_editor) {
      // This library is a different object from the one runLib set up, with its own nodes and its
      // own settings. Entries for the editor have to be looked up here and not in the other
      // library.
      m_editor->library = std::make_unique<Library>();
      m_editor->library->refreshIndex();
    }
  }
  // The body runs before the members are destroyed, so the editor closes while the desktop and the
  // GPU session still exist. It is also called with a null editor when opening failed.
  ~LibEditorSession() { closeEditorOnDesktop(m_editor); }
  // A copy would close the same editor a second time.
  LibEditorSession(const LibEditorSession&) = delete;
  LibEditorSession& operator=(const LibEditorSession&) = delete;
  orvo::Editor* editor() const { return m_editor; }
  // Runs whole rounds of the editor's loop, update before events. Does nothing without an editor.
  void passes(int p_count) {
    for (int i = 0; i < p_count && m_editor; ++i) {
      m_editor->update();
      m_editor->dispatchEvents();
    }
  }

 private:
  // The order of these members matters: the GPU session is created first and destroyed last, after
  // the desktop.
  GpuSession m_gpu;
  platform::HeadlessDesktop m_desktop;
  orvo::Editor* m_editor = nullptr;
};

// Prints the sky objects at and below p_object, parents first. Null is accepted, so a scene
// without a root prints nothing.
void printSkies(orvo::SceneObject* p_object) {
  if (!p_object) return;
  // The type code is what makes the static_cast valid; there is no run-time check after it.
  if (p_object->getTypeCode() == orvo::fourCC("SKYO")) {
    auto* sky = static_cast<orvo::SkyBoxSceneObject*>(p_object);
    // An object without a sky, a sky without a name and an empty name all print as "none".
    const char* path = sky->getSky() ? sky->getSky()->name() : nullptr;
    std::printf("sky name=%s hidden=%d sky=%s\n", sky->name.c_str(), (sky->flags & orvo::SOF_HIDDEN) ? 1 : 0,
                path && path[0] ? path : "none");
  }
  for (const orvo::SmartReference<orvo::SceneObject>& child : p_object->getChildren()) printSkies(child.get());
}

// Lists the named materials in the resource cache. Sorting makes the printed line independent of
// the order in which the cache is walked.
std::vector<std::string> cachedMaterialNames() {
  std::vector<std::string> names;
  orvo::SmartReference<orvo::ResourceCacheIterator> iterator;
  const char* name = nullptr;
  while (orvo::Resource* resource = orvo::nextResource(iterator, &name))
    if (resource->typeCode() == orvo::RESOURCE_MATERIAL && name) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// Appends the layers below p_layer, each one before its own children, without p_layer itself. This
// order defines the --select numbers: with A holding A1, followed by B, A is 0, A1 is 1 and B is
// 2.
void collectLayers(orvo::Layer* p_layer, std::vector<orvo::Layer*>& r_layers) {
  for (const orvo::SmartReference<orvo::Layer>& child : p_layer->children) {
    r_layers.push_back(child.get());
    collectLayers(child.get(), r_layers);
  }
}

// Brings the editor into the wanted state, loads one entry and prints what became of the scene.
// The state has to be complete before the load, because loadLibraryEntry is given the entry and
// nothing else.
int runLoad(const Args& p_args, const std::vector<std::string>& p_words,
            const std::map<std::string, std::string>& p_options) {
  if (p_words.size() != 1) return fail("lib load: one ASSET");
  LibEditorSession session(p_args);
  orvo::Editor* editor = session.editor();
  if (!editor) return fail("lib load: no usable Vulkan device or GUI");
  const std::string scene = optionOf(p_options, "--scene");
  // The scene comes first because the project's object is searched by name in the editor's current
  // scene. Without --scene that is the scene the editor opened with.
  if (!scene.empty() && !editor->loadScene(scene, orvo::SCENE_OPEN_NORMAL, false, true))
    return fail("lib load: cannot open scene " + scene);
  orvo::LayerProject* project = nullptr;
  const std::string projectObject = optionOf(p_options, "--project");
  if (!projectObject.empty()) {
    orvo::SceneObject* object = editor->getScene()->findObjectByName(projectObject);
    // Only an object with this type code is cast. A missing object, one of another type and one
    // without a project all end in the same message.
    auto* painter = object && object->getTypeCode() == orvo::fourCC("PNTO") ? static_cast<orvo::PainterSceneObject*>(object)
                                                                             : nullptr;
    project = painter ? painter->project() : nullptr;
    if (!project) return fail("lib load: " + projectObject + " holds no texture project");
    orvo::setCurrentProject(project);
    // -1 means no choice. A negative number given by the user has the same effect and leaves the
    // selection as it is.
    long long select = -1;
    if (p_options.count("--select") && !parseInt(optionOf(p_options, "--select"), select))
      return fail("lib load: bad --select");
    if (select >= 0 && project->root) {
      std::vector<orvo::Layer*> layers;
      collectLayers(project->root.get(), layers);
      // With three layers 0 to 2 are accepted and 3 is refused. The cast is sound because negative
      // numbers don't get here.
      if (size_t(select) >= layers.size()) return fail("lib load: no layer " + std::to_string(select));
      // Cleared first, so that the chosen layer is the only one selected when the entry is loaded.
      project->clearSelection();
      project->selectLayer(layers[size_t(select)]);
    }
  }
  Library::Node* entry = editor->library->findAsset(p_words[0]);
  if (!entry) return fail("lib load: no asset " + p_words[0]);
  // findAsset returns a bare pointer. The reference keeps the node alive so that its kind can
  // still be read after the load, even if the tree drops it.
  orvo::SmartReference<Library::Node> keep(entry);
  const bool result = orvo::loadLibraryEntry(entry);
  const int32_t kind = entry->kind;
  // Gives the editor two rounds to carry out what the load left to its loop before the state is
  // printed and saved.
  session.passes(2);
  printSkies(editor->getScene()->root.get());
  std::printf("materials=%s\n", joined(cachedMaterialNames()).c_str());
  if (project && project->root) {
    std::vector<orvo::Layer*> layers;
    collectLayers(project->root.get(), layers);
    // The top layer is the last of the root's direct children, while the number counts nested
    // layers too: A holding A1, followed by B, prints layers=3 top=B.
    const std::string top = project->root->children.empty() ? "none" : project->root->children.back()->name;
    std::printf("layers=%zu top=%s\n", layers.size(), top.c_str());
  }
  const std::string save = optionOf(p_options, "--save");
  // Comes before the result line, so a failed save ends the output without "load result". A failed
  // load, in contrast, is printed as result=0 with exit code 0.
  if (!save.empty() && !editor->saveScene(save, orvo::SCENE_SAVE_NORMAL, true))
    return fail("lib load: cannot save " + save);
  std::printf("load result=%d kind=%d\n", result ? 1 : 0, kind);
  return 0;
}

// The user asset the import made: the first user entry of that name in the kind's category
// (smart materials and masks: either category).
Library::Node* findImported(Library::Node* p_node, const std::string& p_name, int32_t p_kind) {
  if (!p_node) return nullptr;
  for (const orvo::SmartReference<Library::Node>& child : p_node->children) {
    // For a smart material or mask either of the two kinds is accepted, so the entry found may
    // have a kind other than p_kind.
    const bool smart = p_kind == orvo::kAssetSmartMaterial || p_kind == orvo::kAssetSmartMask;
    const bool kindMatches = child->kind == p_kind ||
                             (smart && (child->kind == orvo::kAssetSmartMaterial || child->kind == orvo::kAssetSmartMask));
    if (!child->isFolder() && child->isUser && child->name == p_name && kindMatches) return child.get();
    if (Library::Node* found = findImported(child.get(), p_name, p_kind)) return found;
  }
  return nullptr;
}

// All options are checked and the type is settled before the session is opened, so a wrong call
// fails without needing a GPU or an editor.
int runImport(const Args& p_args, const std::vector<std::string>& p_words,
              const std::map<std::string, std::string>& p_options) {
  if (p_words.size() != 1) return fail("lib import: one FILE");
  const std::string file = p_words[0];
  const std::string answer = optionOf(p_options, "--answer", "yes");
  const std::string copy = optionOf(p_options, "--copy-deps", "1");
  if (answer != "yes" && answer != "no") return fail("lib import: --answer yes|no");
  if (copy != "0" && copy != "1") return fail("lib import: --copy-deps 0|1");
  orvo::ImportAssetData data;
  data.path = file;
  data.label = orvo::pathFileName(file.c_str());
  // Without --type the category comes from the file's extension. It is a name in both cases and is
  // turned back into a kind below, so a guessed type and a given one pass the same check.
  data.type = optionOf(p_options, "--type", orvo::importCategoryName(orvo::assetKindFromExtension(data.label)));
  data.copyDependencies = copy == "1";
  // The default name is the file name without folder and extension: "maps/wood.png" gives "wood".
  // findImported later searches for this same name.
  data.details.name = optionOf(p_options, "--name", orvo::pathStripExtension(data.label.c_str()));
  data.details.subfolder = optionOf(p_options, "--subfolder");
  data.details.author = optionOf(p_options, "--author");
  data.details.tags = optionOf(p_options, "--tags");
  const int32_t kind = orvo::assetKindFromCategoryName(data.type);
  if (kind == orvo::kAssetUnknown) return fail("lib import: no importable type for " + file + " ('" + data.type + "')");
  LibEditorSession session(p_args);
  orvo::Editor* editor = session.editor();
  if (!editor) return fail("lib import: no usable Vulkan device or GUI");
  // Done after the editor is open, so a message box during its start can't use up the answer meant
  // for the import.
  orvo::clearMessageBoxAnswers();
  orvo::queueMessageBoxAnswer(answer == "yes" ? 1 : 0);
  const Library::Result result = orvo::importAsset(data);
  // The result code doesn't name the new asset, so it is searched in the editor's library, and
  // only when the import was done.
  Library::Node* made = result == Library::kResultDone ? findImported(editor->library->root(), data.details.name, kind)
                                                       : nullptr;
  session.passes(1);
  std::printf("import kind=%d result=%d path=%s\n", made ? made->kind : kind, int(result),
              made ? made->relativePath().c_str() : "none");
  return 0;
}

int runThumb(const Args& p_args, const std::vector<std::string>& p_words,
             const std::map<std::string, std::string>& p_options) {
  long long width = 0, height = 0;
  const std::string out = optionOf(p_options, "-o");
  // The word count is tested first, which is what makes reading words 2 and 3 valid. The bounds
  // also ensure that both sizes fit the 32-bit values made from them below.
  if (p_words.size() != 4 || out.empty() || !parseInt(p_words[2], width) || !parseInt(p_words[3], height) ||
      width < 1 || height < 1 || width > 8192 || height > 8192)
    return fail("lib thumb: material|texture|sky|panorama FILE W H -o OUT.png (sizes 1 to 8192)");
  const std::string& what = p_words[0];
  const std::string& file = p_words[1];
  if (what != "material" && what != "texture" && what != "sky" && what != "panorama")
    return fail("lib thumb: material|texture|sky|panorama, not '" + what + "'");
  LibEditorSession session(p_args);
  if (!session.editor()) return fail("lib thumb: no usable Vulkan device or GUI");
  orvo::ImageHandle image;
  const uint32_t w = uint32_t(width), h = uint32_t(height);
  if (what == "material") {
    // A material that can't be loaded leaves the image empty and ends in "thumb none", like a
    // failed rendering.
    if (orvo::SmartReference<orvo::MaterialResource> material = orvo::loadMaterial("thumbnail", file.c_str(), false))
      image = orvo::renderMaterialThumbnail(material, w, h);
  } else if (what == "texture") {
    image = orvo::renderTextureThumbnail(file, w, h);
  } else if (what == "panorama") {
    image = orvo::renderPanoramaThumbnail(file, w, h);
  } else {
    // The sky is shown in a scene of its own, so the editor's scene stays untouched. The scene is
    // declared before the object made for it and is therefore released after it.
    orvo::SmartReference<orvo::Scene> scene(new orvo::Scene(false));
    orvo::SmartReference<orvo::SkyBoxSceneObject> sky(new orvo::SkyBoxSceneObject(scene.get()));
    if (orvo::SmartReference<orvo::SkyBoxResource> resource = orvo::getSkyBoxResource(file.c_str())) {
      sky->setSky(resource);
      image = orvo::renderSkyObjectThumbnail(sky.get(), w, h);
    }
  }
  // No picture is a valid answer with exit code 0; only a failure to write the file counts as an
  // error.
  if (!image) {
    std::printf("thumb none\n");
    return 0;
  }
  std::string error;
  if (!orvo::saveImageFileConverted(image, out.c_str(), &error)) return fail("lib thumb: cannot write " + out + ": " + error);
  // The size is read from the image itself and may differ from the W and H asked for.
  std::printf("thumb wrote=%s size=%ux%u\n", out.c_str(), image->desc().width, image->desc().height);
  return 0;
}

}  // namespace

// Runs the verb if it is one of this file's and returns its exit code, or -1 to let the caller try
// its own verbs. A handled verb must therefore never return a negative number. The small queries
// work on r_library or on names alone; load, import and thumb open an editor session with a
// library of its own.
int runLibAssetVerb(const Args& p_args, const std::string& p_verb, const std::vector<std::string>& p_words,
                    const std::map<std::string, std::string>& p_options, Library& r_library) {
  if (p_verb == "main") {
    if (p_words.size() != 1) return fail("lib main: one ASSET");
    std::string path;
    Library::Node* entry = r_library.findAsset(p_words[0]);
    // path is read only after entryMainFile returned true; a missing asset skips the call and
    // prints "none".
    std::printf("main=%s\n", entry && orvo::entryMainFile(entry, path) ? path.c_str() : "none");
    return 0;
  }
  if (p_verb == "kind") {
    if (p_words.empty()) return fail("lib kind: NAME...");
    // Each NAME is tried both as a file name and as a category name, so one line answers both
    // questions.
    for (const std::string& name : p_words)
      std::printf("kind name=%s ext=%d importable=%d category=%d\n", name.c_str(), int(orvo::assetKindFromExtension(name)),
                  orvo::isImportableAssetFile(name) ? 1 : 0, int(orvo::assetKindFromCategoryName(name)));
    return 0;
  }
  if (p_verb == "tiles") {
    if (p_words.empty()) return fail("lib tiles: NAME...");
    for (const std::string& name : p_words)
      std::printf("tiles name=%s n=%d\n", name.c_str(), orvo::textureTileCount(name));
    return 0;
  }
  if (p_verb == "subfolders") {
    long long kind = 0;
    // Any whole number is taken as a kind; it isn't checked against the known ones.
    if (p_words.size() != 1 || !parseInt(p_words[0], kind)) return fail("lib subfolders: KIND (a number)");
    std::vector<std::string> folders;
    orvo::listSubfolders(r_library.root(), int32_t(kind), folders);
    std::printf("subfolders=%s\n", joined(folders).c_str());
    return 0;
  }
  if (p_verb == "load") return runLoad(p_args, p_words, p_options);
  if (p_verb == "import") return runImport(p_args, p_words, p_options);
  if (p_verb == "thumb") return runThumb(p_args, p_words, p_options);
  return -1;
}

}  // namespace kvtool
