#include "layers/paintersceneobject.h"

#include <algorithm>
#include <cstdio>

#include "core/actionnames.h"
#include "core/preferences.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerprojectevents.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/meshdrawrecord.h"
#include "scene/sceneevents.h"
#include "scene/scene.h"
#include "scene/scenepack.h"
#include "scene/vptool.h"

namespace orvo {

namespace {

// The Normal/Bump-dependent slots whose change re-renders: AO, Curvature, Normal, Height, Bump.
constexpr uint32_t kNormalBumpSlots = 0x102007;

PainterToolMaker g_toolMaker = nullptr;
EffectToolMaker g_effectToolMaker = nullptr;

}  // namespace

void setPainterToolMaker(PainterToolMaker p_make) { g_toolMaker = p_make; }
void setEffectToolMaker(EffectToolMaker p_make) { g_effectToolMaker = p_make; }

namespace {

struct LostCurrentProject {
  uint64_t uid = 0;
  uint64_t contents = 0;
};

LostCurrentProject& lostCurrentProject() {
  static LostCurrentProject lost;
  return lost;
}

bool inScene(const SceneObject& p_object) {
  const Scene* scene = p_object.getScene();
  const SceneObject* root = scene ? scene->getRoot() : nullptr;
  for (const SceneObject* at = &p_object; at; at = at->getParent())
    if (at == root) return true;
  return false;
}

}  // namespace

uint64_t lostCurrentProjectObject(const Scene& p_scene) {
  const LostCurrentProject& lost = lostCurrentProject();
  return lost.contents == p_scene.contents ? lost.uid : 0;
}

void setLostCurrentProjectObject(const Scene& p_scene, uint64_t p_uid) {
  lostCurrentProject() = LostCurrentProject{p_uid, p_uid ? p_scene.contents : 0};
}

PainterPanelHooks& painterPanelHooks() {
  static PainterPanelHooks hooks;
  return hooks;
}

namespace {

void refreshPanelPart(PainterSceneObject& r_object, int p_part) {
  if (painterPanelHooks().refresh) painterPanelHooks().refresh(r_object, p_part);
}

}  // namespace

PainterSceneObject::PainterSceneObject(Scene* p_scene, bool p_createProject) : SceneObject(p_scene) {
  if (!p_createProject) return;
  SmartReference<LayerProject> project(new LayerProject());
  setProject(project);
  project->clearChannelList();
  for (int channel : {2, 5, 6, 1, 12, 7}) project->enableChannel(channel);
  project->finalizeChannelList();
  project->setActiveChannel(2);
}

PainterSceneObject::~PainterSceneObject() {
  if (painterPanelHooks().release) painterPanelHooks().release(*this, false);
  if (m_project && currentProject() == m_project.get()) setCurrentProject(nullptr);
  if (m_project) {
    // A project that outlives its object paints no meshes of the scene it leaves.
    m_project->owner = nullptr;
    m_project->linkedMeshes = LayerProject::LinkedMeshes();
  }
}

void PainterSceneObject::setProject(const SmartReference<LayerProject>& p_project) {
  if (m_project && m_project->owner == this) {
    m_project->owner = nullptr;
    m_project->linkedMeshes = LayerProject::LinkedMeshes();
  }
  m_project = p_project;
  if (m_project) {
    m_project->owner = this;
    m_project->ownerObjectId = uid;
  }
}

void PainterSceneObject::applyScale(float p_factor, bool) {
  // The object has no placement of its own that matters; the world-unit settings of the
  // project's effects follow the scene's scale.
  if (p_factor == 1.0f || !m_project || !m_project->root) return;
  m_project->root->scaleWorldUnits(p_factor);
}

void PainterSceneObject::setSelected(bool p_selected) {
  if (!p_selected) {
    // A deletion deselects the object once it has left the scene; a deselection in the scene
    // means the user let go of the project.
    if (!inScene(*this)) {
      if (m_project && currentProject() == m_project.get() && getScene())
        lostCurrentProject() = LostCurrentProject{uid, getScene()->contents};
    } else {
      lostCurrentProject() = LostCurrentProject();
    }
  }
  if (!p_selected && painterPanelHooks().release) painterPanelHooks().release(*this, true);
  if (!p_selected && m_project && currentProject() == m_project.get()) setCurrentProject(nullptr);
}

bool PainterSceneObject::getBounds(Bounds& r_box) {
  if (!m_project || currentProject() != m_project.get()) return false;
  const LayerProject::LinkedMeshes& linked = m_project->linkedMeshes;
  if (linked.meshes.empty() || linked.boundsMin[0] > linked.boundsMax[0]) return false;
  r_box.minimum = {linked.boundsMin[0], linked.boundsMin[1], linked.boundsMin[2]};
  r_box.maximum = {linked.boundsMax[0], linked.boundsMax[1], linked.boundsMax[2]};
  return true;
}

void PainterSceneObject::handleEvent(Event& p_event) {
  if (!m_project) return;
  LayerProject& project = *m_project;
  auto* materialChange = dynamic_cast<EventMaterialChange*>(&p_event);
  if (materialChange || dynamic_cast<EventResourceChange*>(&p_event)) {
    // Effects that draw from materials or textures refresh what they keep of them.
    if (project.root) project.root->broadcastEvent(p_event);
    project.requestUpdate(0x4, "Resource auto reload");
  }
  if (materialChange) {
    handleMaterialChange(*materialChange);
    refreshPanelPart(*this, PAINTER_PANEL_LINKED_MATERIALS);
  }
  if (auto* request = dynamic_cast<EventLayerProjectRequest*>(&p_event)) {
    if (!request->project || request->project == m_project.get())
      project.requestUpdate(request->updateFlags(), "EventLayerProjectRequest:  ");
  }
  if (auto* sceneChange = dynamic_cast<EventSceneChange*>(&p_event)) {
    // No paint-mesh rebuilds or paint padding lookups exist before the painting engine, so a
    // scene change refreshes the linked meshes only (twice after a load, as paint effects
    // recompute their padding in between).
    if (sceneChange->loaded) project.refreshLinkedMeshes();
    project.refreshLinkedMeshes();
  }
  if (auto* meshChange = dynamic_cast<EventMeshChange*>(&p_event)) {
    if (project.root && project.root->dependsOnGeometry()) {
      if (meshChange->rebuilt) project.refreshLinkedMeshes();
      SceneObject* changed = scene ? scene->findObjectById(uint64_t(meshChange->uid)) : nullptr;
      if (changed && changed->getTypeCode() == fourCC("SMHO") && project.linkedMeshIndex(changed) >= 0) {
        // Nothing is cached per texture-project object before the painting engine keeps its
        // paint surfaces, so a geometry change has no cache to drop here.
        project.updateLinkedMeshesHash();
        project.requestUpdate(0x4, "Linked mesh changed");
      }
    }
  }
  if (auto* changed = dynamic_cast<EventLayerProjectInputMapChanged*>(&p_event)) {
    if (changed->slot >= 0 && changed->slot <= 20 && (kNormalBumpSlots & (1u << changed->slot)))
      project.requestUpdate(0x4, "Normal/Bump input map changed");
  }
  if (dynamic_cast<EventStasisGather*>(&p_event)) project.storeStasis();
  refreshPanelPart(*this, PAINTER_PANEL_SETTINGS);
}

void PainterSceneObject::handleMaterialChange(EventMaterialChange& p_change) {
  LayerProject& project = *m_project;
  // The event's material as long as it is still in the resource cache.
  MaterialResource* material = nullptr;
  if (p_change.material && isResourceRegistered(p_change.material.get()) &&
      p_change.material->typeCode() == RESOURCE_MATERIAL)
    material = p_change.material.get();
  if (!p_change.deleted) {
    if (p_change.nameChanged && project.usesMaterialName(p_change.oldName)) {
      // Renamed: the old name no longer resolves; the material is listed under its new one.
      project.pruneMaterials();
      project.linkMaterial(material, 2);
    }
    if (material && material->name() && project.usesMaterial(material)) {
      if (p_change.subroutineReplaced)
        project.relinkMaterial(material, true);
      else if (p_change.relinkRequested)
        project.relinkMaterial(material, false);
    }
    const SceneObject* assigned = p_change.assignedObject;
    if (assigned) {
      project.refreshLinkedMeshes();
      project.requestUpdate(project.linkedMeshIndex(assigned) >= 0 ? 0x1 : 0, "Material assigned to linked mesh");
    }
    if ((p_change.linkedProject == &project || p_change.unlinkedProject == &project) && !project.pendingUpdate.queued)
      project.requestUpdate(0, "Material assigned to project");
  }
  // The layer tree saw the event with the resource changes above (its fills and paint effects
  // refresh their material surfaces, a deleted material included).
  if (p_change.deleted) project.pruneMaterials();
  // A material paints into one project: the one that linked it last keeps it.
  if (p_change.linkedProject && p_change.linkedProject != &project && p_change.material &&
      !project.linkedSince(p_change.material.get(), p_change.linkOrder))
    project.unlinkMaterial(p_change.material.get(), false);
}

Effect* PainterSceneObject::toolEffect() const {
  Layer* selected = m_project ? m_project->firstSelected() : nullptr;
  if (!selected) return nullptr;
  return selected->maskMode ? selected->maskBaseEffect.get() : selected->contentEffect.get();
}

void PainterSceneObject::addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) {
  r_tools.clear();
  if (!m_project) return;
  Layer* selected = m_project->firstSelected();
  if (!selected) return;
  // An effect that places something in the scene (a projector, a custom direction) offers its
  // tools through the viewports' maker, its paint-selection tools after them.
  Effect* effect = toolEffect();
  if (effect && g_effectToolMaker) {
    std::vector<EffectToolRequest> requests;
    effect->collectTools(requests);
    bool placing = false;
    for (const EffectToolRequest& request : requests)
      placing = placing || request.projector || request.direction;
    if (placing) {
      g_effectToolMaker(requests, r_tools);
      return;
    }
  }
  if (!g_toolMaker) return;
  std::vector<uint32_t> codes;
  if (effect) {
    std::vector<EffectToolRequest> requests;
    effect->collectTools(requests);
    for (const EffectToolRequest& request : requests)
      if (std::find(codes.begin(), codes.end(), request.code) == codes.end()) codes.push_back(request.code);
  } else {
    selected->collectDefaultTools(codes);
  }
  for (uint32_t code : codes)
    if (VPTool* tool = g_toolMaker(code)) r_tools.emplace_back(tool);
}

bool PainterSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  {
    Serializer::WriteBlock block("PaintSO", p_serializer);
    block.addBool("hasProj", bool(m_project));
    ok = block.finish() && ok;
  }
  if (m_project) {
    m_project->ownerObjectId = uid;
    ok = m_project->write(p_serializer) && ok;
  }
  return ok;
}

bool PainterSceneObject::writeSubState(Serializer& p_serializer) {
  bool ok = SceneObject::writeSubState(p_serializer);
  if (m_project) ok = m_project->writeSubState(p_serializer) && ok;
  return ok;
}

void PainterSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  bool hasProject = false;
  {
    Serializer::ReadBlock block("PaintSO", p_serializer);
    if (block.found() && !block.readBlockBool("hasProj", &hasProject)) hasProject = false;
  }
  if (!hasProject) return;
  SmartReference<LayerProject> project(new LayerProject());
  if (p_serializer.context == STREAM_PROPERTIES && m_project) {
    // Pasted properties: the settings of the copied project, not its layers or inputs.
    project->read(p_serializer);
    project->restoreStasis();
    m_project->copySettingsFrom(*project);
    // The panel's controls and the program-wide edit copies still hold the settings from before
    // the paste: its next edit would push them back (the old size resamples the project).
    refreshPanelPart(*this, PAINTER_PANEL_ALL);
    return;
  }
  setProject(project);
  project->read(p_serializer);
  project->restoreStasis();
  refreshPanelPart(*this, PAINTER_PANEL_LINKED_MATERIALS);
}

void PainterSceneObject::readSubState(Serializer& p_serializer) {
  SceneObject::readSubState(p_serializer);
  if (m_project) m_project->readSubState(p_serializer);
}

void PainterSceneObject::collectMaterials(std::vector<SmartReference<MaterialResource>>& r_materials) {
  if (m_project) {
    for (const SmartReference<MaterialResource>& material : m_project->collectMaterials())
      if (std::find(r_materials.begin(), r_materials.end(), material) == r_materials.end()) r_materials.push_back(material);
    // The materials the layers fill with are the object's as well: the Materials window keeps
    // what this lists when it clears unused materials, and copies of the object carry them.
    if (m_project->root) m_project->root->collectMaterials(r_materials);
  }
  SceneObject::collectMaterials(r_materials);
}

void PainterSceneObject::linkMaterial(MaterialResource* p_material, uint32_t p_flags) {
  if (!m_project) return;
  setPendingActionNameIfNone("Link Material To Texture Project");
  m_project->linkMaterial(p_material, p_flags | 1);
  refreshPanelPart(*this, PAINTER_PANEL_LINKED_MATERIALS);
  if (p_flags & 2) refreshPanelPart(*this, PAINTER_PANEL_INPUT_MAPS);
  m_project->requestUpdate(0x21, "Linked New Material");
}

namespace {

SceneObject* makeWithoutProject(Scene* p_scene) { return new PainterSceneObject(p_scene, false); }

}  // namespace

void registerLayerObjectKinds() {
  Scene::registerObjectKind(fourCC("PNTO"), makeWithoutProject);
  // Pack Objects copies the textures a project uses (its input maps and layers).
  registerPackTextureCollector(fourCC("PNTO"), [](SceneObject& r_object, std::vector<SmartReference<TextureResource>>& r_list) {
    if (LayerProject* project = static_cast<PainterSceneObject&>(r_object).project()) project->collectTextures(r_list);
  });
}

SmartReference<PainterSceneObject> makeTextureProjectObject(Scene& r_scene) {
  SmartReference<PainterSceneObject> object(new PainterSceneObject(&r_scene, true));
  char name[64];
  for (int n = 1;; ++n) {
    std::snprintf(name, sizeof(name), "Texture Project %d", n);
    if (!r_scene.findObjectByName(name)) break;
  }
  object->name = name;
  // A new project takes the tangent orientation the preferences name for new projects.
  if (LayerProject* project = object->project())
    project->mapOptions.tangentHandedness = preferences().defaultTangentHandedness == 1 ? 1 : 0;
  return object;
}

}  // namespace orvo
