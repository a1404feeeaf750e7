// AnimatedSceneExport: consolidation of the scene into one clip, the type names, the hierarchy
// check and the re-targeted skeleton rigs.
#include "export/animatedsceneexport.h"

#include <algorithm>
#include <memory>

#include "anim/animatedpropertyset.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimation.h"
#include "anim/importedobjectanimation.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"
#include "material/materialresource.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// An empty property set with the root group object animations use.
void resetElementProperties(ImportedObjectAnimation& r_animation) {
  // The channel pointers are cleared before the set is replaced, so none is left pointing into the
  // old one.
  for (auto*& channel : r_animation.localTransform.channels) channel = nullptr;
  r_animation.properties = new AnimatedPropertySet();
  r_animation.properties->addPropertyGroup("ImportedAnimationData", nullptr);
}

}  // namespace

// The scale is only stored here and is applied to the lights during the bake. False means that no
// camera was found.
bool AnimatedSceneExport::init(Scene& r_scene, double p_brightnessScale, SceneObject* p_activeCamera) {
  brightnessScale = p_brightnessScale;
  return consolidateScene(r_scene, p_activeCamera);
}

uint32_t AnimatedSceneExport::objectCount() const {
  const ImportedAnimation* clip = getAnimation(0);
  return clip ? clip->getObjectCount() : 0;
}

// Gives null without a clip or for a number past its end, so callers with an unchecked number must
// test the result.
ImportedObjectAnimation* AnimatedSceneExport::element(uint32_t p_number) const {
  const ImportedAnimation* clip = getAnimation(0);
  return clip && p_number < clip->getObjectCount() ? clip->getObjectAnimation(p_number) : nullptr;
}

// The order matters: the index numbers the elements, the clip is allocated to that count, and it
// is appended before buildRecords, which reaches its elements through clip 0. The hierarchy check
// needs the parents that buildRecords sets.
bool AnimatedSceneExport::consolidateScene(Scene& r_scene, SceneObject* p_activeCamera) {
  scene = &r_scene;
  index.build(r_scene);
  const uint32_t n = index.elementCount();
  auto clip = std::make_unique<ImportedAnimation>();
  clip->allocateObjectAnimations(n);
  const Timeline& timeline = r_scene.timeline;
  const float fps = timeline.usableFps();
  clip->start = 0.0f;
  clip->fps = fps;
  // The last selected frame is included: frames 0 to 29 at 30 fps last (29 + 1) / 30 = 1 second.
  clip->len = float(timeline.selectedEnd + 1) / fps - float(timeline.selectedStart) / fps;
  clip->name = "Scene";
  appendAnimation(std::move(clip));

  // Headless runs have no viewport: the scene's main camera stands in for the active one.
  activeCamera = p_activeCamera ? p_activeCamera : static_cast<SceneObject*>(r_scene.mainCamera);
  // Without a camera the method stops with the clip already appended but its records not filled
  // in.
  if (!activeCamera) return false;
  buildRecords(n);
  checkRecursiveHierarchy();
  retargetRigs();
  return true;
}

// Prepares the elements in two passes: first the property sets, mirrored from the imported node or
// else from the scene object, then parents, names, rigs and kinds. A material's set stays empty
// until bakeElement fills it.
void AnimatedSceneExport::buildRecords(uint32_t p_count) {
  const float fps = scene->timeline.usableFps();
  for (uint32_t i = 0; i < p_count; ++i) {
    ImportedObjectAnimation& target = *element(i);
    AnimatedPropertySet* source = index.getNodePropertySet(i);
    if (!source) source = index.getSceneObjectPropertySet(i);
    const bool material = index.hasMaterialPropertySet(i);
    resetElementProperties(target);
    if (source && !material) source->mirrorPropertiesInto(*target.properties);
  }
  for (uint32_t i = 0; i < p_count; ++i) {
    ImportedObjectAnimation& target = *element(i);
    const bool material = index.hasMaterialPropertySet(i);
    // An element that is its own parent is a root. That is the starting value, which the index
    // replaces where it knows a parent.
    target.parentIndex = i;
    if (!material) index.parentIndex(i, target.parentIndex);
    target.nodeIndex = i;
    target.targetIndex = i;
    target.fps = fps;
    target.partName = index.getOriginalPartName(i);
    // -1 means no rig. An EXTO object keeps it, since only other objects are searched for a
    // skeleton.
    target.deformer = -1;
    SceneObject* object = index.getSceneObject(i);
    if (object && object->getTypeCode() != fourCC("EXTO"))
      if (const AnimationDeformerSkeleton* skeleton = AnimatedSceneGlobalIndex::findSkeleton(*object))
        target.deformer = index.findRigIndex(skeleton);

    // The first match decides, so the order of the tests is part of the result. The last two kinds
    // depend on the parent set above: an element with a parent is a Node, one without is an
    // ImportedModelRoot.
    std::string type;
    if (index.isMesh(i)) type = "Mesh";
    else if (index.isSubMesh(i)) type = "SubMesh";
    else if (index.isLight(i)) type = "Light";
    else if (index.isCamera(i)) type = "Camera";
    else if (index.isBackdrop(i)) type = "Backdrop";
    else if (index.isFog(i)) type = "Fog";
    else if (index.isGroup(i)) type = "Group";
    else if (index.isRenderSettings(i)) type = "RenderSettings";
    else if (index.isSkyBox(i)) type = "SkyBox";
    else if (index.isTurnTable(i)) type = "TurnTable";
    else if (material) type = "Material";
    else if (index.isExternalRoot(i)) type = "AnimatedModelRoot";
    else if (index.isSceneRoot(i)) type = "SceneRoot";
    else if (target.parentIndex != i) type = "Node";
    else type = "ImportedModelRoot";
    // The SO ending marks an object that can be seen: one not hidden, one whose visibility is
    // animated, or the active camera even if hidden. The bake compares whole names, so a hidden
    // mesh without visibility animation stays \"Mesh\" and misses the scale fix-up for \"MeshSO\".
    if ((index.isPlain(i) || index.isImportedPart(i)) && object) {
      const SceneObjectAnimator* animator = object->getAnimator();
      if (!object->isHiddenByUser() || (animator && animator->hasVisibilityAnimation()) || object == activeCamera)
        type += "SO";
    }
    target.nodeKind = type;
  }
}

void AnimatedSceneExport::reset() {
  clear();
  index.clearLists();
}

// ---- Hierarchy ----

bool AnimatedSceneExport::checkRecursiveHierarchyCircular(const ImportedObjectAnimation& p_animation,
                                                          uint32_t p_objectCount) {
  // Follows the parents upwards and returns false as soon as one turns up a second time. Reaching
  // a root or a parent number outside the clip ends the walk with true.
  if (p_animation.parentIndex == p_animation.nodeIndex) return true;
  const ImportedAnimation* clip = getAnimation(0);
  std::vector<uint32_t> recorded{p_animation.nodeIndex};
  const ImportedObjectAnimation* current = &p_animation;
  for (uint32_t step = 0; step < p_objectCount; ++step) {
    const uint32_t p = current->parentIndex;
    // With parents 1 to 2, 2 to 3 and 3 to 2, the walk from 1 records 1, 2 and 3 and then meets 2
    // again. Object 1 therefore fails although it is not part of the loop itself.
    if (std::find(recorded.begin(), recorded.end(), p) != recorded.end()) {
      logWarning("AnimatedSceneExport::checkRecursiveHierarchyCircular hierarchy found for object %i %s",
                 int(p_animation.nodeIndex), p_animation.partName.c_str());
      for (const uint32_t k : recorded) logWarning("%i leads to:", int(k));
      logWarning("%i", int(p));
      return false;
    }
    const ImportedObjectAnimation* parent = clip && p < clip->getObjectCount() ? clip->getObjectAnimation(p) : nullptr;
    if (!parent || parent->parentIndex == parent->nodeIndex) return true;
    recorded.push_back(p);
    current = parent;
  }
  return true;
}

// Finds the objects whose parent chain never ends and breaks the loops. The result tells whether
// the hierarchy was sound as found, so it is false even after the repair.
bool AnimatedSceneExport::checkRecursiveHierarchy() {
  ImportedAnimation* clip = getAnimation(0);
  if (!clip) return true;
  const uint32_t n = clip->getObjectCount();
  std::vector<uint32_t> failing;
  for (uint32_t i = 0; i < n; ++i) {
    if (!checkRecursiveHierarchyCircular(*clip->getObjectAnimation(i), n)) {
      logWarning("AnimatedSceneExport::checkRecursiveHierarchy - Recursive hierarchy for object %i", int(i));
      failing.push_back(i);
    }
  }
  // The members of a loop become roots; objects that only lead into one keep their parent,
  // whose chain now ends.
  std::vector<uint32_t> members;
  for (const uint32_t i : failing) {
    uint32_t at = i;
    // An object belongs to a loop when its own parents lead back to it. In the example 2 to 3 to
    // 2, objects 2 and 3 do, while 1 never meets itself and stops after n steps.
    for (uint32_t step = 0; step < n; ++step) {
      const uint32_t p = clip->getObjectAnimation(at)->parentIndex;
      if (p >= n) break;
      if (p == i) {
        members.push_back(i);
        break;
      }
      at = p;
    }
  }
  // Parents change only after all members are known. Making 2 a root earlier would end the walk
  // from 3 before it came back to 3, and 3 would not be recognised.
  for (const uint32_t i : members) clip->getObjectAnimation(i)->parentIndex = clip->getObjectAnimation(i)->nodeIndex;
  return failing.empty();
}

// ---- Rigs ----

void AnimatedSceneExport::retargetRigs() {
  // Works on a copy of each rig, because the original belongs to the model and its clusters use
  // the model's own object and matrix numbers. The copy gets the numbers of the export.
  for (uint32_t k = 0; k < index.rigCount(); ++k) {
    const AnimationDeformerSkeleton* rig = index.rig(k);
    const ImportedAnimationSet* set = index.rigSet(k);
    if (!rig || !set) continue;
    auto* copy = new AnimationDeformerSkeleton();
    copy->allocateClusters(rig->clusterCount());
    copy->vertexCount = rig->vertexCount;
    copy->linkCount = rig->linkCount;
    copy->objectIndex = rig->objectIndex;
    copy->rigid = rig->rigid;
    copy->tan = rig->tan;
    // Skin data is taken over only for a rig that deforms vertices and has link counts stored; a
    // rigid one needs none.
    if (rig->vertexCount != 0 && !rig->rigid && !rig->linkCounts.empty()) {
      // Counts larger than the stored arrays keep the stored part only.
      const uint32_t vertices = uint32_t(std::min<size_t>(rig->vertexCount, rig->linkCounts.size()));
      const uint32_t links = uint32_t(std::min({size_t(rig->linkCount), rig->linkClusters.size(), rig->linkWeights.size()}));
      // If a rig claims 100 vertices but stores 80 link counts, 80 are kept. Links are likewise
      // cut to the shorter of the cluster and weight arrays, so the copies below stay within their
      // sources.
      if (vertices != rig->vertexCount || links != rig->linkCount) {
        const ImportedObjectAnimation* part = set->getObjectAnimation(0, rig->objectIndex);
        logWarning("skin rig %u of %s is inconsistent", k, part ? part->partName.c_str() : "(unknown part)");
      }
      copy->vertexCount = vertices;
      copy->linkCount = links;
      copy->linkCounts.assign(rig->linkCounts.begin(), rig->linkCounts.begin() + vertices);
      copy->linkClusters.assign(rig->linkClusters.begin(), rig->linkClusters.begin() + links);
      copy->linkWeights.assign(rig->linkWeights.begin(), rig->linkWeights.begin() + links);
      copy->restPositions = rig->restPositions;
      copy->restNormals = rig->restNormals;
      copy->restTangents = rig->restTangents;
      copy->restBitangents = rig->restBitangents;
    } else if (!rig->rigid && rig->vertexCount != 0) {
      const ImportedObjectAnimation* part = set->getObjectAnimation(0, rig->objectIndex);
      logWarning("skin rig %u of %s is inconsistent", k, part ? part->partName.c_str() : "(unknown part)");
      // The rig claims vertices but stores no link counts. Zero counts keep the numbers in step
      // with the copy's empty arrays.
      copy->vertexCount = 0;
      copy->linkCount = 0;
    }
    const ImportedAnimation* clip = set->getAnimation(0);
    // Turns a model's object number into an element number by way of the object animation in the
    // model's first clip. Anything that cannot be matched becomes element 0, with a warning.
    auto retarget = [&](uint32_t p_object) -> uint32_t {
      const uint32_t count = clip ? clip->getObjectCount() : 0;
      if (p_object >= count) {
        logWarning("ImportedAnimation::getObjectAnimation %i exceeds %i", int(p_object), int(count));
        return 0;
      }
      const ImportedObjectAnimation* animation = clip->getObjectAnimation(p_object);
      uint32_t number = 0;
      if (!index.findNodeOf(animation, number)) {
        logWarning("AnimatedSceneExport::findGlobalIndex - No match for oa %s", animation->partName.c_str());
        return 0;
      }
      return number;
    };
    // Adds the matrix to the export's own table and returns its number there, as the model's
    // numbers mean nothing outside its own set.
    auto matrixIndex = [&](uint32_t p_index) -> uint32_t {
      if (p_index < set->matrixCount()) return addMatrix(set->getMatrix(p_index));
      // An index past the model's table would send the viewer past ours: the identity.
      logWarning("AnimatedSceneExport - matrix %u of skin rig %u exceeds %u", p_index, k, set->matrixCount());
      return 0;
    };
    for (uint32_t c = 0; c < rig->clusterCount(); ++c) {
      const AnimationDeformerSkeleton::Cluster& from = *rig->getCluster(c);
      AnimationDeformerSkeleton::Cluster& to = *copy->getCluster(c);
      to.vertexCount = from.vertexCount;
      to.linkMode = from.linkMode;
      to.name = from.name;
      // The link and the associate are objects and go through retarget; the three matrices below
      // go through matrixIndex. Mixing the two would still give valid-looking numbers.
      to.linkIndex = retarget(from.linkIndex);
      to.associateIndex = retarget(from.associateIndex);
      to.worldMatrixIndex = matrixIndex(from.worldMatrixIndex);
      to.baseMatrixIndex = matrixIndex(from.baseMatrixIndex);
      to.associateMatrixIndex = matrixIndex(from.associateMatrixIndex);
    }
    addAnimationDeformer(copy);
  }
}

// ---- Lookups with the export's own messages ----

bool AnimatedSceneExport::findGlobalIndex(SceneObject* p_object, uint32_t& r_number) const {
  // r_number is to be used only when the result is true. This and the two lookups below differ
  // from the index's own in the warning they log on a miss.
  if (index.findGlobalSceneIndex(p_object, r_number)) return true;
  logWarning("AnimatedSceneExport::findGlobalIndex - No match for so %s", p_object ? p_object->name.c_str() : "(none)");
  return false;
}

bool AnimatedSceneExport::findGlobalIndex(const ImportedObjectAnimation* p_animation, uint32_t& r_number) const {
  if (index.findNodeOf(p_animation, r_number)) return true;
  logWarning("AnimatedSceneExport::findGlobalIndex - No match for oa %s", p_animation ? p_animation->partName.c_str() : "(none)");
  return false;
}

bool AnimatedSceneExport::findGlobalIndex(const MaterialResource* p_material, uint32_t& r_number) const {
  if (index.findGlobalIndex(p_material, r_number)) return true;
  logWarning("AnimatedSceneExport::findGlobalIndex - No match for material");
  return false;
}

}  // namespace orvo
