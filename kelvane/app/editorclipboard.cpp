// The editor's scene-object clipboard: copy, paste and duplicate of objects with their
// subtrees, and copying one object's settings onto others of its kind.
//
// Payloads ("SceneObjects", "SceneObject-Deps", "SceneObject-Props") are serializer blocks:
//   SceneObjects      "Meta" {count}, then count object records as Scene::writeObject writes them
//   SceneObject-Deps  "Deps" {count}, then count "dep" {str, name, type}: a material's text, or
//                     a texture's reference text, with the resource's name and kind
//   SceneObject-Props "Meta" {type}, then the object's own blocks in the properties mode
// Objects are written with the copy mark on every object of the scene, so that they carry no
// uid and read back with fresh ones.
//
// A pasted payload may come from another process, or from anywhere: its bytes only ever reach
// the scene reader, which checks every size against the stream; a payload that does not read
// whole (a damaged record, fewer records than announced, an error of the reader) pastes nothing
// and drops the materials it made, and the copying process's folder joins the search folders
// only when it names an existing folder here.
#include <memory>
#include <string>
#include <vector>

#include "app/editor.h"
#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/missingfiles.h"
#include "core/serializer.h"
#include "core/uniquename.h"
#include "gui/clipboard.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/objectpayload.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/sceneposing.h"

namespace orvo {

namespace {

constexpr int kWaitCursor = 9;
constexpr const char* kObjectsPayload = "SceneObjects";
constexpr const char* kDependencyPayload = "SceneObject-Deps";
constexpr const char* kPropertiesPayload = "SceneObject-Props";

// A search-path scope for the length of one paste; the copying process's folder is searched
// too when it exists here.
class PasteSearchScope {
 public:
  PasteSearchScope() { enterSearchPathScope(nullptr); }
  ~PasteSearchScope() { popSearchPathScope(); }
  PasteSearchScope(const PasteSearchScope&) = delete;
  PasteSearchScope& operator=(const PasteSearchScope&) = delete;
  void addProjectFolder(const std::string& p_folder) {
    if (!p_folder.empty() && folderExists(p_folder.c_str())) addSearchPath(p_folder.c_str());
  }
};

bool copyable(const SceneObject* p_object) { return p_object && p_object->getParent() && !(p_object->flags & SOF_NO_COPY); }

int64_t childIndex(const SceneObject& p_parent, const SceneObject* p_child) {
  const auto& children = p_parent.getChildren();
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].get() == p_child) return int64_t(i);
  return -1;
}

// A copy goes right after its original, keeping its world placement; a copy of an object below an
// external model goes right after the model instead, since the model's next reload would replace
// everything below it by the objects of its file.
void placeCopy(SceneObject& r_copy, SceneObject& p_original) {
  SceneObject* after = ExternalSceneObject::outermostEnclosing(p_original.getParent());
  if (!after) after = &p_original;
  SceneObject* parent = after->getParent();
  parent->insertChild(SmartReference<SceneObject>(&r_copy), uint32_t(childIndex(*parent, after) + 1));
}

// The meshes below a pasted or duplicated object: tessellation and material modifiers; then
// the object and everything below it take the pose of the current time (the parts of an
// imported model follow its animation only once posed).
void refreshCopiedMeshes(Scene& r_scene, SceneObject* p_copy) {
  std::vector<SmartReference<SceneObject>> meshes;
  r_scene.collectObjectsOfType(meshes, fourCC("MSHO"), p_copy);
  for (const SmartReference<SceneObject>& object : meshes) {
    auto* mesh = static_cast<MeshSceneObject*>(object.get());
    mesh->refreshTessellation(true);
    mesh->refreshMaterialVertexModifiers();
    if (!hasMeshDeformation(*mesh)) updateSubMeshMaterialModifiers(&r_scene, mesh, mesh);
  }
  r_scene.applyTimeToSubtree(r_scene.timeline.getCurrentTime(), p_copy);
}

// A new sky becomes the visible one (showing it hides the others of its kind).
void showCopiedSky(SceneObject& r_object) {
  if (r_object.getTypeCode() != fourCC("SKYO")) return;
  r_object.setHidden(false, true);
  r_object.visibilityChanged();
}

void selectNew(Scene& r_scene, const std::vector<SmartReference<SceneObject>>& p_objects) {
  SceneOutline outline(r_scene);
  for (size_t i = 0; i < p_objects.size(); ++i) outline.selectObject(p_objects[i].get(), i > 0, false);
}

}  // namespace

uint32_t Editor::copySelectedObjects() {
  if (!scene || scene->selection.empty()) return 0;
  clearClipboard();
  std::vector<SmartReference<SceneObject>> taken;
  for (const SmartReference<SceneObject>& object : scene->selection)
    if (copyable(object.get())) taken.push_back(object);
  CopyPayload payload(kObjectsPayload);
  Serializer serializer(&payload.stream(), STREAM_SCENE_FILE);
  {
    Serializer::WriteBlock block("Meta", serializer);
    block.addU32("count", uint32_t(taken.size()));
    block.finish();
  }
  for (const SmartReference<SceneObject>& object : taken) writeMarkedObject(*scene, serializer, object.get());
  payload.copyToClipboard();
  if (std::unique_ptr<CopyPayload> deps = buildDependencyPayload(taken, kDependencyPayload)) deps->copyToClipboard();
  return uint32_t(taken.size());
}

std::unique_ptr<CopyPayload> Editor::buildDependencyPayload(const std::vector<SmartReference<SceneObject>>& p_objects,
                                                            const char* p_type) {
  auto payload = std::make_unique<CopyPayload>(p_type);
  std::vector<SmartReference<MaterialResource>> kept;
  for (const SmartReference<SceneObject>& object : p_objects) {
    std::vector<SmartReference<MaterialResource>> found;
    if (object) object->collectMaterials(found);
    for (SmartReference<MaterialResource>& material : found) {
      if (!material || !material->name() || !findResource(material->name())) continue;
      bool seen = false;
      for (const SmartReference<MaterialResource>& k : kept) seen = seen || k.get() == material.get();
      if (!seen) kept.push_back(material);
    }
  }
  Serializer serializer(&payload->stream(), STREAM_SCENE_FILE);
  {
    Serializer::WriteBlock block("Deps", serializer);
    block.addU32("count", uint32_t(kept.size()));
    block.finish();
  }
  for (const SmartReference<MaterialResource>& material : kept) {
    Serializer::WriteBlock block("dep", serializer);
    block.addString("str", material->toString());
    block.addString("name", material->name() ? material->name() : "");
    block.addU32("type", material->typeCode());
    block.finish();
  }
  return payload;
}

void Editor::copySelectedObjectProperties(SceneObject* p_object) {
  if (!scene || scene->selection.empty() || !p_object) return;
  clearClipboard();
  CopyPayload payload(kPropertiesPayload);
  Serializer serializer(&payload.stream(), STREAM_PROPERTIES);
  {
    Serializer::WriteBlock block("Meta", serializer);
    block.addU32("type", p_object->getTypeCode());
    block.finish();
  }
  p_object->write(serializer);
  payload.copyToClipboard();
}

std::vector<SmartReference<SceneObject>> Editor::pasteObjects(SceneObject* p_target) {
  std::vector<SmartReference<SceneObject>> pasted;
  if (!scene || !scene->root) return pasted;
  CursorScope wait(kWaitCursor);
  PasteSearchScope search;
  std::unique_ptr<PastePayload> deps = pasteFromClipboard(kDependencyPayload);
  if (deps) search.addProjectFolder(deps->projectFolder());
  std::unique_ptr<PastePayload> objects = pasteFromClipboard(kObjectsPayload);
  pasted = readObjectPayload(*scene, deps ? &deps->stream() : nullptr, objects ? &objects->stream() : nullptr, p_target);
  if (pasted.empty()) return pasted;
  // The step is named as the menu row that pastes; a paste of nothing names no step.
  setPendingActionNameIfNone(pasted.size() > 1 ? "Paste Objects" : "Paste Object");
  for (const SmartReference<SceneObject>& object : pasted) refreshCopiedMeshes(*scene, object.get());
  selectNew(*scene, pasted);
  for (const SmartReference<SceneObject>& object : pasted) showCopiedSky(*object);
  ++scene->generation;
  return pasted;
}

uint32_t Editor::pasteObjectProperties() {
  if (!scene) return 0;
  std::unique_ptr<PastePayload> payload = pasteFromClipboard(kPropertiesPayload);
  if (!payload) return 0;
  PasteSearchScope search;
  search.addProjectFolder(payload->projectFolder());
  Stream& stream = payload->stream();
  Serializer serializer(&stream, STREAM_PROPERTIES);
  uint32_t type = 0;
  {
    Serializer::ReadBlock block("Meta", serializer);
    if (!block.found() || !block.readBlockU32("type", &type)) return 0;
  }
  const int64_t start = stream.tell();
  uint32_t changed = 0;
  const std::vector<SmartReference<SceneObject>> selected = scene->selection;
  for (const SmartReference<SceneObject>& object : selected) {
    stream.seek(start);
    if (!object || object->getTypeCode() != type) continue;
    // Named first: a read may run steps of its own (a reference loading the pasted file).
    setPendingActionNameIfNone("Paste Object Settings");
    object->read(serializer);
    ++changed;
  }
  if (changed) ++scene->generation;
  return changed;
}

std::vector<SmartReference<SceneObject>> Editor::duplicateSelectedObjects() {
  std::vector<SmartReference<SceneObject>> copies;
  if (!scene) return copies;
  CursorScope wait(kWaitCursor);
  // Only what the scene holds is copied: a viewport's own camera, selected through its camera
  // button, lives in the viewports' camera scene, where a copy would be out of the user's reach.
  std::vector<SmartReference<SceneObject>> selected;
  for (const SmartReference<SceneObject>& object : scene->selection)
    if (scene->containsObject(object.get())) selected.push_back(object);
  if (selected.size() == 1) setPendingActionNameIfNone("Duplicate Object " + selected[0]->name);
  else if (selected.size() > 1) setPendingActionNameIfNone("Duplicate Objects");
  for (const SmartReference<SceneObject>& original : selected) {
    if (!copyable(original.get())) continue;
    MemoryWriteStream memory(0x10000, 0x800000);
    Serializer writer(&memory, STREAM_SCENE_FILE);
    if (!writeMarkedObject(*scene, writer, original.get())) continue;
    MemoryReadStream input(memory.data(), memory.size());
    Serializer reader(&input, STREAM_SCENE_FILE);
    SmartReference<SceneObject> parent(original->getParent());
    SmartReference<SceneObject> copy = scene->readObject(reader, parent, false);
    if (!copy) continue;
    makeObjectNameUnique(*scene, *copy);
    placeCopy(*copy, *original);
    copies.push_back(copy);
  }
  for (const SmartReference<SceneObject>& copy : copies) refreshCopiedMeshes(*scene, copy.get());
  selectNew(*scene, copies);
  for (const SmartReference<SceneObject>& copy : copies) {
    showCopiedSky(*copy);
    copy->duplicated();
  }
  if (!copies.empty()) ++scene->generation;
  return copies;
}

SmartReference<SceneObject> Editor::duplicateObject(SceneObject* p_object) {
  if (!scene || !copyable(p_object)) return nullptr;
  MemoryWriteStream memory(0x10000, 0x800000);
  Serializer writer(&memory, STREAM_SCENE_FILE);
  if (!writeMarkedObject(*scene, writer, p_object)) return nullptr;
  MemoryReadStream input(memory.data(), memory.size());
  Serializer reader(&input, STREAM_SCENE_FILE);
  SmartReference<SceneObject> parent(p_object->getParent());
  SmartReference<SceneObject> copy = scene->readObject(reader, parent, false);
  if (!copy) return nullptr;
  copy->name = p_object->name + " Copy";
  placeCopy(*copy, *p_object);
  // As a duplicate made in the window: the copy's meshes are refreshed and every part of the
  // copy (an imported model's skinned meshes among them) takes the pose of the current time.
  refreshCopiedMeshes(*scene, copy.get());
  copy->duplicated();
  ++scene->generation;
  return copy;
}

}  // namespace orvo
