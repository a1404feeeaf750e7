// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The palette's exchanges with the outside: clipboard payloads, import, export, apply and the
// texture project made from a material.
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/eventqueue.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "core/missingfiles.h"
#include "core/serializer.h"
#include "core/uniquename.h"
#include "editor/materialpalette.h"
#include "editor/materialpaletteselection.h"
#include "gui/clipboard.h"
#include "gui/shell.h"
#include "layers/paintersceneobject.h"
#include "material/materialanimator.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "material/texturesetmaterial.h"
#include "material/valvematerialreader.h"
#include "material/wavefrontmaterialreader.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

constexpr int kWaitCursor = 9;
// The smallest "Mat" block a payload can hold: header and two empty string fields.
constexpr size_t kSmallestMatBlock = 24;

void writeMatBlock(Serializer& r_serializer, const MaterialResource& p_material, const std::string& p_name) {
  Serializer::WriteBlock block("Mat", r_serializer);
  block.addString("str", p_material.toString());
  block.addString("name", p_name);
  block.finish();
}

void verify(MaterialResource* p_material) {
  if (p_material && p_material->getAnimator()) p_material->getAnimator()->verifyActiveSubRoutines();
}

// The payload's folder joins the missing-file search while a paste reads its texture paths.
struct PasteFolderScope {
  explicit PasteFolderScope(const std::string& p_folder) : m_entered(!p_folder.empty()) {
    if (m_entered) enterSearchPathScope((p_folder + "/").c_str());
  }
  ~PasteFolderScope() {
    if (m_entered) popSearchPathScope();
  }
  bool m_entered;
};

}  // namespace

void copyMaterialToClipboard(MaterialResource* p_material) {
  if (!p_material) return;
  CopyPayload payload("Material");
  Serializer serializer(&payload.stream());
  writeMatBlock(serializer, *p_material, p_material->name() ? p_material->name() : "");
  clearClipboard();
  payload.copyToClipboard();
}

void MaterialPalette::GroupRef::copyToClipboard() const {
  CopyPayload payload("Material-Group");
  Serializer serializer(&payload.stream());
  {
    Serializer::WriteBlock meta("Meta", serializer);
    meta.addString("grpname", group ? group->name : std::string());
    meta.addI32("count", int32_t(entries.size()));
    meta.finish();
  }
  for (const SmartReference<MaterialRef>& entry : entries)
    if (entry->material) writeMatBlock(serializer, *entry->material, entry->name);
  clearClipboard();
  payload.copyToClipboard();
}

bool MaterialPalette::paste(bool p_settingsOnly) {
  // 1.
  std::unique_ptr<PastePayload> payload = pasteFromClipboard("Material");
  const bool group = !payload;
  if (!payload) payload = pasteFromClipboard("Material-Group");
  if (!payload) return false;
  Serializer serializer(&payload->stream());
  // 3. The count and the texts must fit the payload's bytes: a damaged or hand-made payload is
  // refused before anything is added.
  int32_t count = 1;
  std::string groupName;
  if (group) {
    serializer.rewindOnMiss = true;
    Serializer::ReadBlock meta("Meta", serializer);
    if (meta.found()) {
      meta.readBlockI32("count", &count);
      meta.readBlockString("grpname", &groupName);
    }
    const size_t room = payload->bytes().size();
    if (count < 0 || size_t(count) > room / kSmallestMatBlock + 1) {
      logError("clipboard data is not a material group");
      return false;
    }
  }
  // Every block is read before anything is made, so that a cut or damaged payload adds nothing.
  std::vector<std::pair<std::string, std::string>> blocks;
  for (int32_t i = 0; i < count; ++i) {
    Serializer::ReadBlock block("Mat", serializer);
    if (block.refused()) {
      logError(group ? "clipboard data is not a material group" : "clipboard data is not a material");
      return false;
    }
    if (!block.found()) break;
    std::string text, name;
    const bool textRead = !block.findField("str") || block.readBlockString("str", &text);
    const bool nameRead = !block.findField("name") || block.readBlockString("name", &name);
    if (!textRead || !nameRead) {
      logError(group ? "clipboard data is not a material group" : "clipboard data is not a material");
      return false;
    }
    if (!text.empty()) blocks.emplace_back(std::move(text), std::move(name));
  }
  Scene* s = scene();
  // 2.
  PasteFolderScope folder(payload->projectFolder());
  if (p_settingsOnly) {
    SmartReference<MaterialResource> selected = getSelectedMaterial();
    if (!selected || blocks.empty()) return false;
    // A text that does not read into a whole material (it has no merge section) leaves the
    // selected material as it was.
    const std::string before = selected->toString();
    if (!selected->fromString(blocks.front().first.c_str())) {
      selected->fromString(before.c_str());
      logError("clipboard material cannot be pasted: it has no merge section");
      return false;
    }
    refreshThumbnail(*materials[size_t(selectedMaterial)]);
    showSelection();
    postMaterialChange(selected.get(), 0xffffu, false, true, false);
    setPendingActionNameIfNone("Paste Material");
    return true;
  }
  // 4. The materials are made first: when blocks were there but none reads into a whole
  // material (none has a merge section), nothing is pasted, not even their group.
  std::vector<SmartReference<MaterialResource>> made;
  for (const auto& [text, name] : blocks) {
    char unique[256];
    makeUniqueName(name.empty() ? "Material" : name.c_str(), unique, sizeof(unique),
                   [](const char* p_name) { return findResource(p_name) == nullptr; }, false);
    if (SmartReference<MaterialResource> material = createMaterial(unique, text.c_str(), true)) made.push_back(material);
  }
  if (!blocks.empty() && made.empty()) {
    logError(group ? "clipboard material group cannot be pasted: no material in it reads"
                   : "clipboard material cannot be pasted: it has no merge section");
    return false;
  }
  // 3.
  SmartReference<MaterialGroup> target;
  if (group && !groupName.empty() && s) {
    setPendingActionNameIfNone("Paste Material Group");
    char unique[256];
    makeUniqueName(groupName.c_str(), unique, sizeof(unique), [s](const char* p_name) {
      for (const SmartReference<MaterialGroup>& g : s->materialGroups)
        if (g->name == p_name) return false;
      return true;
    }, false);
    target = makeReference<MaterialGroup>(unique);
    s->materialGroups.push_back(target);
  }
  for (const SmartReference<MaterialResource>& material : made) material->setMaterialGroup(target.get());
  // 5.
  rebuild();
  setPendingActionNameIfNone("Paste Material");
  return !made.empty() || target;
}

void MaterialPalette::pasteSlotSettings(int32_t p_slot) {
  if (p_slot < 0 || p_slot > 15) return;
  static const char* const kLabels[16] = {"Displacement", "Surface", "Albedo", "Diffusion", "Transmission",
                                          "Reflection", "Microsurface", "Reflectivity", "Clearcoat Reflection",
                                          "Clearcoat Microsurface", "Clearcoat Reflectivity", "Emission",
                                          "Occlusion", "Transparency", "Extra", "Texture"};
  SmartReference<MaterialResource> selected = getSelectedMaterial();
  if (!selected) return;
  std::unique_ptr<PastePayload> payload = pasteFromClipboard("Material");
  PasteFolderScope folder(payload ? payload->projectFolder() : std::string());
  if (!materialPalettePasteSlot(selected.get(), p_slot)) return;
  refreshThumbnail(*materials[size_t(selectedMaterial)]);
  showSelection();
  setPendingActionNameIfNone(std::string("Paste ") + kLabels[p_slot] + " Settings");
}

SmartReference<MaterialResource> MaterialPalette::importMaterial(const char* p_path, const char* p_name) {
  if (!p_path || !p_path[0]) return nullptr;
  // A library asset's path starts with its folder's macro (a drag from the Library window, a
  // drop on the scene outline); the material readers open plain paths.
  const std::string given = p_path;
  std::string expanded = p_path;
  pathExpandMacros(expanded);
  p_path = expanded.c_str();
  // 1.
  // A given name that another resource holds is numbered as a derived one is (Wood2, Wood3 ...):
  // the material-file reader would hand back the material of that name instead of reading the
  // file, and the Valve reader would push it out of the cache while sub-meshes still use it.
  const std::string base = p_name ? std::string(p_name) : pathFileName(pathStripExtension(p_path).c_str());
  std::string name = base;
  for (uint32_t n = 2; findResource(name.c_str()); ++n) name = base + std::to_string(n);
  // 2.
  SmartReference<MaterialResource> material;
  if (pathHasFileType(p_path, FileTypeSet(FILE_TYPE_VMT))) {
    logInfo("importing valve material %s", p_path);
    material = readValveMaterial(name.c_str(), p_path);
  } else if (pathHasFileType(p_path, FileTypeSet(FILE_TYPE_MTL))) {
    logInfo("importing wavefront material %s", p_path);
    std::vector<SmartReference<MaterialResource>> read = readWavefrontMaterials(p_path, true);
    if (read.empty()) {
      logError("cannot import material from %s", p_path);
      return nullptr;
    }
    SmartReference<MaterialGroup> group = getSelectedGroup();
    for (const SmartReference<MaterialResource>& m : read)
      if (group) m->setMaterialGroup(group.get());
    if (group) group->collapsed = false;
    rebuild();
    if (read.front()->name()) selectMaterialByName(read.front()->name());
    verify(read.front().get());
    return read.front();
  } else if (pathHasFileType(p_path, imageFileTypes())) {
    logInfo("importing material from texture %s", p_path);
    material = materialFromTextureSet(p_name, p_path);
  } else {
    logInfo("importing kelvane material %s", p_path);
    // Our own reader takes the macro: read under it, a library material names its textures by
    // the macro as well, and a saved scene finds them after the library folder moved.
    material = loadMaterial(name.c_str(), given.c_str(), true);
  }
  // 3.
  if (!material) {
    logError("cannot import material from %s", p_path);
    return nullptr;
  }
  if (SmartReference<MaterialGroup> group = getSelectedGroup()) {
    material->setMaterialGroup(group.get());
    group->collapsed = false;
  }
  setPendingActionNameIfNone(std::string("Import Material (") + (material->name() ? material->name() : "") + ")");
  rebuild();
  selectMaterialByName(material->name() ? material->name() : name.c_str());
  verify(material.get());
  return material;
}

void MaterialPalette::importWithDialog() {
  std::vector<std::string> paths;
  if (!showOpenFileDialog(materialFileTypes(), true, paths) || paths.empty()) return;
  CursorScope wait(kWaitCursor);
  for (const std::string& path : paths) importMaterial(path.c_str(), nullptr);
}

bool exportMaterialFile(SmartReference<MaterialResource> p_material, const char* p_path) {
  if (!p_material || !p_path) return false;
  return exportMaterialFile(*p_material, p_path);
}

void MaterialPalette::exportSelected() {
  SmartReference<MaterialResource> material = getSelectedMaterial();
  if (!material) return;
  std::string path;
  if (!showSaveFileDialog(path, FileTypeSet(FILE_TYPE_QXMAT), getSelectedMaterialName(), nullptr) || path.empty())
    return;
  CursorScope wait(kWaitCursor);
  exportMaterialFile(material, path.c_str());
}

void applyMaterialToObject(SceneObject* p_object, MaterialResource* p_material) {
  if (!p_object) return;
  if (p_object->getTypeCode() == fourCC("SMHO") && !(p_object->flags & SOF_LOCKED)) {
    static_cast<SubMeshSceneObject*>(p_object)->setMaterial(SmartReference<MaterialResource>(p_material));
    postMaterialAssigned(p_material, p_object);
  }
  const std::vector<SmartReference<SceneObject>> children = p_object->getChildren();
  for (const SmartReference<SceneObject>& child : children) applyMaterialToObject(child.get(), p_material);
}

void MaterialPalette::applyToSelection() {
  Scene* s = scene();
  if (!s) return;
  const std::vector<SmartReference<SceneObject>> selection = s->selection;
  for (const SmartReference<SceneObject>& object : selection) applyMaterial(object.get());
}

void MaterialPalette::applyMaterial(SceneObject* p_object) {
  setPendingActionNameIfNone("Apply Material");
  if (SmartReference<MaterialResource> material = getSelectedMaterial()) applyMaterialToObject(p_object, material.get());
}

void MaterialPalette::createTextureProjectFromMaterial() {
  Scene* s = scene();
  if (!s || !s->getRoot()) return;
  // 1.
  setPendingActionNameIfNone("Create Texture Project From Material");
  // 2.
  SmartReference<PainterSceneObject> project(new PainterSceneObject(s, true));
  project->uid = s->newUid();
  // 3.
  char name[256];
  for (int n = 1;; ++n) {
    std::snprintf(name, sizeof(name), "Texture Project %i", n);
    if (!s->findObjectByName(name)) break;
  }
  project->name = name;
  // 4.
  s->getRoot()->addChild(SmartReference<SceneObject>(project.get()), false);
  SceneOutline(*s).selectObject(project.get(), false, false);
  // 5.
  if (project->project())
    if (SmartReference<MaterialResource> material = getSelectedMaterial()) project->linkMaterial(material.get(), 3);
}

}  // namespace orvo
