// AnimatedSceneGlobalIndex: building the lists, the lookups by number, parents, names, ranges
// and the material export-name table.
#include "export/animatedsceneglobalindex.h"

#include <string>

#include "anim/animatedpropertyset.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/animationset.h"
#include "anim/importedanimation.h"
#include "anim/importedanimationset.h"
#include "anim/importedobjectanimation.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Material property paths (group names below the root, the holding group again, the display
// name) and the names the web viewer knows them by.
const char* const kExportNames[63][2] = {
    {"GlossGlossGloss", "Gloss"},
    {"GlossGlossHorizon Smoothing", "GlossHorizonSmoothing"},
    {"AlbedoColorColorR", "AlbedoR"},
    {"AlbedoColorColorG", "AlbedoG"},
    {"AlbedoColorColorB", "AlbedoB"},
    {"Subsurface ScatterSubsurface ScatterScatter Depth (mm)", "SubsurfaceScatterDepth"},
    {"Subsurface ScatterScatter ColorScatter ColorR", "SubsurfaceScatterR"},
    {"Subsurface ScatterScatter ColorScatter ColorG", "SubsurfaceScatterG"},
    {"Subsurface ScatterScatter ColorScatter ColorB", "SubsurfaceScatterB"},
    {"Subsurface ScatterSubsurface ScatterTranslucency", "SubsurfaceScatterTranslucency"},
    {"Subsurface ScatterTranslucency ColorTranslucency ColorR", "SubsurfaceScatterTranslucencyR"},
    {"Subsurface ScatterTranslucency ColorTranslucency ColorG", "SubsurfaceScatterTranslucencyG"},
    {"Subsurface ScatterTranslucency ColorTranslucency ColorB", "SubsurfaceScatterTranslucencyB"},
    {"Subsurface ScatterSubsurface ScatterTranslucency Depth (mm)", "SubsurfaceScatterTranslucencyDepth"},
    {"Subsurface ScatterSubsurface ScatterTranslucency Scatter", "SubsurfaceScatterTranslucencyScatter"},
    {"Subsurface ScatterSubsurface ScatterFuzz", "SubsurfaceScatterFuzz"},
    // Each channel of a colour has a name of its own ending in its letter.
    {"Subsurface ScatterFuzz ColorFuzz ColorR", "SubsurfaceScatterFuzzR"},
    {"Subsurface ScatterFuzz ColorFuzz ColorG", "SubsurfaceScatterFuzzG"},
    {"Subsurface ScatterFuzz ColorFuzz ColorB", "SubsurfaceScatterFuzzB"},
    {"SpecularSpecularIntensity", "SpecularIntensity"},
    {"SpecularColorColorR", "SpecularR"},
    {"SpecularColorColorG", "SpecularG"},
    {"SpecularColorColorB", "SpecularB"},
    {"SpecularSpecularFresnel", "SpecularFresnel"},
    {"SpecularFresnel ColorFresnel ColorR", "SpecularFresnelR"},
    {"SpecularFresnel ColorFresnel ColorG", "SpecularFresnelG"},
    {"SpecularFresnel ColorFresnel ColorB", "SpecularFresnelB"},
    {"EmissiveColorColorR", "EmissiveR"},
    {"EmissiveColorColorG", "EmissiveG"},
    {"EmissiveColorColorB", "EmissiveB"},
    {"EmissiveEmissiveIntensity", "EmissiveIntensity"},
    {"EmissiveGlowGlowR", "EmissiveGlowR"},
    {"EmissiveGlowGlowG", "EmissiveGlowG"},
    {"EmissiveGlowGlowB", "EmissiveGlowB"},
    {"DitherDitherUse Albedo Alpha", "DitherUseAlbedoAlpha"},
    {"DitherDitherAlpha", "DitherAlpha"},
    {"MainMainTexture Tiling", "TextureTiling"},
    {"MainMainTile U", "TileU"},
    {"MainMainOffset U", "OffsetU"},
    {"MainMainTile V", "TileV"},
    {"MainMainOffset V", "OffsetV"},
    {"MainMainFilter", "MainFilter"},
    {"CutoutCutoutUse Albedo Alpha", "CutoutUseAlbedoAlpha"},
    {"CutoutCutoutAlpha", "CutoutAlpha"},
    {"CutoutCutoutThreshold", "CutoutThreshold"},
    {"GGXGGXSecondary Gloss", "GGXSecondaryGloss"},
    {"GGXGGXSecondary Intensity", "GGXSecondaryIntensity"},
    {"GGXSecondary Intensity ColorSecondary Intensity ColorR", "GGXSecondaryIntensityR"},
    {"GGXSecondary Intensity ColorSecondary Intensity ColorG", "GGXSecondaryIntensityG"},
    {"GGXSecondary Intensity ColorSecondary Intensity ColorB", "GGXSecondaryIntensityB"},
    {"GGXGGXSecondary Fresnel", "GGXSecondaryIntensityFresnel"},
    {"GGXSecondary Fresnel ColorSecondary Fresnel ColorR", "GGXSecondaryIntensityFresnelR"},
    {"GGXSecondary Fresnel ColorSecondary Fresnel ColorG", "GGXSecondaryIntensityFresnelG"},
    {"GGXSecondary Fresnel ColorSecondary Fresnel ColorB", "GGXSecondaryIntensityFresnelB"},
    {"AddAddUse Albedo Alpha", "AddUseAlbedoAlpha"},
    {"AddAddAlpha", "AddAlpha"},
    {"AddTintTintR", "AddTintR"},
    {"AddTintTintG", "AddTintG"},
    {"AddTintTintB", "AddTintB"},
    {"AddAddInclude Diffuse", "AddIncludeOffset"},
    {"OcclusionOcclusionOcclusion", "Occlusion"},
    {"OcclusionOcclusionDiffuse Cavity", "OcclusionDiffuseCavity"},
    {"OcclusionOcclusionSpecular Cavity", "OcclusionSpecularCavity"},
};

// The array reference of five chars accepts a four-letter literal with its terminator, so a code
// of another length fails to compile. A null object matches no type, which lets the kind tests
// pass lookup results straight in.
bool isType(const SceneObject* p_object, const char (&p_code)[5]) {
  return p_object && p_object->getTypeCode() == fourCC(p_code);
}

// Shown by the user, or its visibility changes within the playback range. A part the animation
// scales to zero at the current frame is exported: its frames scale it to zero there.
bool shownOrAnimated(SceneObject& r_object) {
  if (!r_object.isHiddenByUser()) return true;
  const SceneObjectAnimator* animator = r_object.getAnimator();
  // A hidden object without an animator has nothing that could show it later, so it counts as not
  // shown.
  return animator && animator->hasVisibilityAnimation();
}

}  // namespace

// Copies the static table into m_exportNames as string pairs, in table order, for
// exportNameForPath to search.
AnimatedSceneGlobalIndex::AnimatedSceneGlobalIndex() {
  m_exportNames.reserve(63);
  for (const auto& row : kExportNames) m_exportNames.emplace_back(row[0], row[1]);
}

AnimatedSceneGlobalIndex::~AnimatedSceneGlobalIndex() = default;

void AnimatedSceneGlobalIndex::clearLists() {
  // m_rigs and m_rigSets run in parallel, entry k of one belonging to entry k of the other, so
  // they have to be emptied together.
  m_rigs.clear();
  m_rigSets.clear();
  m_materials.clear();
  m_plain.clear();
  m_parts.clear();
  m_exportNames.clear();
}

// currentAnimation numbers the imported clips first, then leaves one value unused, then the custom
// ranges. With 2 imported clips, 0 and 1 are those clips, 2 gives null and 3 is the first custom
// range. Custom ranges are stretches of clip 0, so clip 0 is returned for them. A negative value
// or a set without clips gives null.
ImportedAnimation* AnimatedSceneGlobalIndex::currentClip(ExternalSceneObject& r_model) {
  AnimationSet& set = r_model.getAnimationSet();
  const uint32_t clips = set.importedSet.animationCount();
  const int32_t s = set.currentAnimation;
  if (clips == 0 || s < 0) return nullptr;
  if (uint32_t(s) < clips) return set.importedSet.getAnimation(uint32_t(s));
  if (uint32_t(s) > clips && !set.customAnimations.empty()) return set.importedSet.getAnimation(0);
  return nullptr;
}

namespace {

// A scene object that shows a part of its imported model other than the model's own root:
// objects the user put under a model, and the sub-meshes of its meshes, keep part 0.
bool followsModelPart(SceneObject& r_object) {
  const SceneObjectAnimator* animator = r_object.getAnimator();
  return animator && animator->hasModelAnimation && animator->partIndex != 0 && findExternalSceneObject(r_object);
}

}  // namespace

// Returns the animation the object follows in its model's current clip. The model object itself is
// let through beside the objects followsModelPart accepts, because that test refuses part 0. Null
// means no model, no animator, no current clip or a part number beyond the clip's parts; build
// uses this result to sort objects into the two lists.
ImportedObjectAnimation* AnimatedSceneGlobalIndex::importedObjectAnimation(SceneObject& r_object) {
  ExternalSceneObject* model = findExternalSceneObject(r_object);
  const SceneObjectAnimator* animator = r_object.getAnimator();
  if (!model || !animator || (model != &r_object && !followsModelPart(r_object))) return nullptr;
  ImportedAnimation* clip = currentClip(*model);
  return clip && animator->partIndex < clip->getObjectCount() ? clip->getObjectAnimation(animator->partIndex) : nullptr;
}

// Matches on the part number as well as the kind, so the result is the first skeleton deformer
// that acts on this object's own part. The model's own root never gets one, since followsModelPart
// refuses part 0.
AnimationDeformerSkeleton* AnimatedSceneGlobalIndex::findSkeleton(SceneObject& r_object) {
  ExternalSceneObject* model = findExternalSceneObject(r_object);
  const SceneObjectAnimator* animator = r_object.getAnimator();
  if (!model || !animator || !followsModelPart(r_object)) return nullptr;
  const ImportedAnimationSet& set = model->getAnimationSet().importedSet;
  for (uint32_t k = 0; k < set.deformerCount(); ++k) {
    AnimationDeformer* deformer = set.getAnimationDeformer(k);
    // The kind has to be checked before the static_cast below, which does no check of its own.
    if (deformer && deformer->objectIndex == animator->partIndex && deformer->kind == DEFORMER_SKELETON)
      return static_cast<AnimationDeformerSkeleton*>(deformer);
  }
  return nullptr;
}

// ---- Building ----

void AnimatedSceneGlobalIndex::build(Scene& r_scene) {
  // Kept because isSceneRoot and getAnimationCycle ask the scene for its root and timeline later.
  m_scene = &r_scene;
  std::vector<SceneObject*> collection;
  std::vector<SceneObject*> stack;
  if (r_scene.getRoot()) stack.push_back(r_scene.getRoot());
  // Depth-first walk with an explicit stack. Children are pushed in order and popped from the
  // back, so a root with children A and B is collected as root, B and its descendants, then A.
  // This order decides the numbers within each list.
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    collection.push_back(object);
    for (const SmartReference<SceneObject>& child : object->getChildren())
      if (child) stack.push_back(child.get());
  }
  // An object goes into exactly one of the two lists. The choice depends on the clip current at
  // this moment: a model whose current animation selects no clip has its objects listed as plain.
  for (SceneObject* object : collection) {
    if (importedObjectAnimation(*object)) m_parts.emplace_back(object);
    else m_plain.emplace_back(object);
  }
  buildNodes(collection);
  findSkinningRigs(collection);
  // Materials are found by a separate recursive walk that visits children in their stored order,
  // so their order does not follow the collection above.
  findUsedMaterials(r_scene.getRoot());

  const std::string dashes(57, '-');
  logInfo("%s", dashes.c_str());
  logInfo("Consolidating virtual scene for export..");
  logInfo("%i animation nodes", int(nodeCount()));
  logInfo("%i scene objects", int(plainCount() + partCount()));
  logInfo("%i used materials", int(materialCount()));
  logInfo("%i total elements", int(elementCount()));
  logInfo("%s", dashes.c_str());
}

// Works in two passes: first a node is appended for each part of clip 0 of each model, then scene
// objects are linked to the nodes they show. The second pass needs the nodes of all models to be
// in place, whatever the order of the collection.
void AnimatedSceneGlobalIndex::buildNodes(const std::vector<SceneObject*>& p_collection) {
  // Marks where the nodes of this run begin, so the linking pass leaves nodes already in the list
  // alone.
  const size_t first = m_nodes.size();
  for (SceneObject* object : p_collection) {
    if (!isType(object, "EXTO")) continue;
    auto* model = static_cast<ExternalSceneObject*>(object);
    // Clip 0 sets the number of nodes even when another clip is current, so the numbering does not
    // change with the clip being played. A model without clips adds no nodes.
    const ImportedAnimation* clip = model->getAnimationSet().importedSet.getAnimation(0);
    if (!clip) continue;
    for (uint32_t j = 0; j < clip->getObjectCount(); ++j) {
      AnimationNode node;
      node.external = model;
      node.partIndex = j;
      m_nodes.push_back(node);
    }
  }
  // Part numbers repeat from model to model, so a node is matched by model and part together.
  // Nodes whose part no scene object shows keep an empty link, and if two objects follow the same
  // part, the later one in the collection is linked.
  for (SceneObject* object : p_collection) {
    ExternalSceneObject* model = findExternalSceneObject(*object);
    const SceneObjectAnimator* animator = object->getAnimator();
    if (!model || !animator || !followsModelPart(*object)) continue;
    for (size_t k = first; k < m_nodes.size(); ++k)
      if (m_nodes[k].external.get() == model && m_nodes[k].partIndex == animator->partIndex) m_nodes[k].linked = object;
  }
}

// Collects the skeletons that scene objects use, not those a model merely contains. A skeleton's
// position in m_rigs is its rig index, so the order of the collection decides it.
void AnimatedSceneGlobalIndex::findSkinningRigs(const std::vector<SceneObject*>& p_collection) {
  for (SceneObject* object : p_collection) {
    ExternalSceneObject* model = findExternalSceneObject(*object);
    const SceneObjectAnimator* animator = object->getAnimator();
    if (!model || !animator || !followsModelPart(*object)) continue;
    ImportedAnimationSet& set = model->getAnimationSet().importedSet;
    AnimationDeformerSkeleton* skeleton = findSkeleton(*object);
    if (skeleton) {
      // Objects can share a skeleton; the lookup keeps it to one entry and one rig index.
      if (findRigIndex(skeleton) < 0) addSkinningRig(skeleton, &set);
      continue;
    }
    // Reached when the part has no skeleton. A vertex cache adds no rig and gives a warning, once
    // per object because of the break. A part with both a skeleton and a cache is listed by its
    // skeleton without a warning.
    for (uint32_t k = 0; k < set.deformerCount(); ++k) {
      const AnimationDeformer* deformer = set.getAnimationDeformer(k);
      if (deformer && deformer->objectIndex == animator->partIndex && deformer->kind == DEFORMER_VERTEX_CACHE) {
        logWarning("AnimatedSceneGlobalIndex::findSkinningRigs - not baking vertex cache - only skeletal rigs");
        break;
      }
    }
  }
}

void AnimatedSceneGlobalIndex::findUsedMaterials(SceneObject* p_object) {
  // Ends the recursion for an empty child reference and covers a scene without a root.
  if (!p_object) return;
  // The test covers this sub-mesh alone: a hidden object adds no material, but its children are
  // still visited below and judged by their own visibility.
  if (isType(p_object, "SMHO") && shownOrAnimated(*p_object)) {
    SmartReference<MaterialResource> material = static_cast<SubMeshSceneObject*>(p_object)->getMaterial();
    // Materials with a null or empty name are left out, so findGlobalIndex returns false for them.
    if (material && material->name() && *material->name()) {
      bool listed = false;
      // Duplicates are recognised by pointer, so two materials with equal names get separate
      // entries and a material shared by several sub-meshes gets one.
      for (const SmartReference<MaterialResource>& known : m_materials) listed = listed || known.get() == material.get();
      if (!listed) m_materials.push_back(material);
    }
  }
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) findUsedMaterials(child.get());
}

// ---- Lookups ----

bool AnimatedSceneGlobalIndex::findGlobalSceneIndex(SceneObject* p_object, uint32_t& r_number) const {
  for (uint32_t k = 0; k < m_plain.size(); ++k)
    if (m_plain[k].get() == p_object) {
      r_number = nodeCount() + k;
      return true;
    }
  for (uint32_t k = 0; k < m_parts.size(); ++k)
    if (m_parts[k].get() == p_object) {
      r_number = nodeCount() + plainCount() + k;
      return true;
    }
  logWarning("!AnimatedSceneGlobalIndex::findGlobalSceneIndex for object %s", p_object ? p_object->name.c_str() : "(none)");
  return false;
}

// Gives the same numbers as findGlobalSceneIndex and differs in the warning logged on a miss.
// parentIndex relies on it to turn a parent object into a number.
bool AnimatedSceneGlobalIndex::findGlobalIndex(SceneObject* p_object, uint32_t& r_number) const {
  for (uint32_t k = 0; k < m_plain.size(); ++k)
    if (m_plain[k].get() == p_object) {
      r_number = nodeCount() + k;
      return true;
    }
  for (uint32_t k = 0; k < m_parts.size(); ++k)
    if (m_parts[k].get() == p_object) {
      r_number = nodeCount() + plainCount() + k;
      return true;
    }
  logWarning("AnimatedSceneGlobalIndex::findGlobalIndex - Can't findGlobalIndex for so %s out of %i",
             p_object ? p_object->name.c_str() : "(none)", int(plainCount()));
  return false;
}

// Reverse lookup from an object animation to its node, by pointer. Every clip has to be searched
// because a node stands for a part in all clips of its model: the animation of part 4 in clip 0
// and that of part 4 in clip 2 lead to the same node. A miss is not logged here, which leaves that
// to the caller.
bool AnimatedSceneGlobalIndex::findNodeOf(const ImportedObjectAnimation* p_animation, uint32_t& r_number) const {
  if (!p_animation) return false;
  for (uint32_t k = 0; k < m_nodes.size(); ++k) {
    const AnimationNode& node = m_nodes[k];
    if (!node.external) continue;
    const ImportedAnimationSet& set = node.external->getAnimationSet().importedSet;
    for (uint32_t c = 0; c < set.animationCount(); ++c) {
      const ImportedAnimation* clip = set.getAnimation(c);
      // The part number is checked against this clip's own count first, since nodes are numbered
      // from clip 0 and another clip may hold fewer parts.
      if (clip && node.partIndex < clip->getObjectCount() && clip->getObjectAnimation(node.partIndex) == p_animation) {
        r_number = k;
        return true;
      }
    }
  }
  return false;
}

bool AnimatedSceneGlobalIndex::findGlobalSceneIndex(const ImportedObjectAnimation* p_animation, uint32_t& r_number) const {
  if (!p_animation) return false;
  if (findNodeOf(p_animation, r_number)) return true;
  logWarning("!AnimatedSceneGlobalIndex::findGlobalSceneIndex for object animation %s", p_animation->partName.c_str());
  return false;
}

// Materials are numbered after all objects, so list position k becomes objectCount() + k. A
// material that is not listed returns false without a log line and leaves r_number unchanged.
bool AnimatedSceneGlobalIndex::findGlobalIndex(const MaterialResource* p_material, uint32_t& r_number) const {
  for (uint32_t k = 0; k < m_materials.size(); ++k)
    if (m_materials[k].get() == p_material) {
      r_number = objectCount() + k;
      return true;
    }
  return false;
}

ImportedAnimation* AnimatedSceneGlobalIndex::getNodeCurrentClip(uint32_t p_number) const {
  const AnimationNode* n = node(p_number);
  return n && n->external ? currentClip(*n->external) : nullptr;
}

// The node's animation in the clip now selected, which is where its animated values come from. No
// current clip gives null without a warning.
ImportedObjectAnimation* AnimatedSceneGlobalIndex::getNodeObjectAnimation(uint32_t p_number) const {
  const AnimationNode* n = node(p_number);
  ImportedAnimation* clip = getNodeCurrentClip(p_number);
  if (!n || !clip) return nullptr;
  // Nodes come from clip 0, so the current clip can be shorter: with 10 parts in clip 0 and 8 in
  // this one, parts 8 and 9 end here with a warning and null.
  if (n->partIndex >= clip->getObjectCount()) {
    logWarning("ImportedAnimation::getObjectAnimation %i exceeds %i", int(n->partIndex), int(clip->getObjectCount()));
    return nullptr;
  }
  return clip->getObjectAnimation(n->partIndex);
}

// Reads clip 0 whatever is selected, so part names and parents stay available when the model has
// no current clip. Use getNodeObjectAnimation for the values being played.
ImportedObjectAnimation* AnimatedSceneGlobalIndex::getNodeFirstClipObjectAnimation(uint32_t p_number) const {
  const AnimationNode* n = node(p_number);
  ImportedAnimation* clip = n && n->external ? n->external->getAnimationSet().importedSet.getAnimation(0) : nullptr;
  if (!clip) return nullptr;
  if (n->partIndex >= clip->getObjectCount()) {
    logWarning("ImportedAnimation::getObjectAnimation %i exceeds %i", int(n->partIndex), int(clip->getObjectCount()));
    return nullptr;
  }
  return clip->getObjectAnimation(n->partIndex);
}

// Null for a number that is no node and also for a node whose part no scene object shows, so
// callers have to expect null for valid nodes.
SceneObject* AnimatedSceneGlobalIndex::getNodeSceneObject(uint32_t p_number) const {
  const AnimationNode* n = node(p_number);
  return n ? n->linked.get() : nullptr;
}

ExternalSceneObject* AnimatedSceneGlobalIndex::getNodeExternalObject(uint32_t p_number) const {
  const AnimationNode* n = node(p_number);
  return n ? n->external.get() : nullptr;
}

SceneObject* AnimatedSceneGlobalIndex::getPlainObject(uint32_t p_number) const {
  // The range test has to come before the subtraction: the numbers are unsigned, and one below
  // nodeCount() would wrap to a huge list position.
  return isPlain(p_number) ? m_plain[p_number - nodeCount()].get() : nullptr;
}

SceneObject* AnimatedSceneGlobalIndex::getImportedPartObject(uint32_t p_number) const {
  return isImportedPart(p_number) ? m_parts[p_number - nodeCount() - plainCount()].get() : nullptr;
}

// Covers the three object ranges. A material number or one past the end falls through to
// getImportedPartObject, whose own range test turns it into null.
SceneObject* AnimatedSceneGlobalIndex::getSceneObject(uint32_t p_number) const {
  if (isNode(p_number)) return getNodeSceneObject(p_number);
  if (isPlain(p_number)) return getPlainObject(p_number);
  return getImportedPartObject(p_number);
}

MaterialResource* AnimatedSceneGlobalIndex::getMaterial(uint32_t p_number) const {
  return isMaterialElement(p_number) ? m_materials[p_number - objectCount()].get() : nullptr;
}

// The properties of a node belong to its animation in the current clip, so the set returned
// changes when the model switches clips.
AnimatedPropertySet* AnimatedSceneGlobalIndex::getNodePropertySet(uint32_t p_number) const {
  ImportedObjectAnimation* animation = isNode(p_number) ? getNodeObjectAnimation(p_number) : nullptr;
  return animation ? animation->getPropertySet() : nullptr;
}

AnimatedPropertySet* AnimatedSceneGlobalIndex::getSceneObjectPropertySet(uint32_t p_number) const {
  // A node number gives null here even when a scene object is linked to the node;
  // getNodePropertySet serves the nodes.
  SceneObject* object = isPlain(p_number) ? getPlainObject(p_number) : getImportedPartObject(p_number);
  return object ? object->getPropertySet() : nullptr;
}

AnimatedPropertySet* AnimatedSceneGlobalIndex::getMaterialPropertySet(uint32_t p_number) const {
  MaterialResource* material = getMaterial(p_number);
  // A material without an animator has no property set, which is reported as null.
  MaterialAnimator* animator = material ? material->getAnimator() : nullptr;
  return animator ? animator->getPropertySet() : nullptr;
}

// ---- Kinds ----

bool AnimatedSceneGlobalIndex::objectIs(uint32_t p_number, const char (&p_code)[5]) const {
  return isType(getSceneObject(p_number), p_code);
}

// Answers yes in the plain range alone; nodes and imported parts are no even if their object has
// the type.
bool AnimatedSceneGlobalIndex::plainIs(uint32_t p_number, const char (&p_code)[5]) const {
  return isType(getPlainObject(p_number), p_code);
}

bool AnimatedSceneGlobalIndex::isMesh(uint32_t p_number) const { return objectIs(p_number, "MSHO"); }
bool AnimatedSceneGlobalIndex::isSubMesh(uint32_t p_number) const { return objectIs(p_number, "SMHO"); }
bool AnimatedSceneGlobalIndex::isLight(uint32_t p_number) const { return objectIs(p_number, "LITO"); }
bool AnimatedSceneGlobalIndex::isCamera(uint32_t p_number) const { return objectIs(p_number, "CAMO"); }
bool AnimatedSceneGlobalIndex::isBackdrop(uint32_t p_number) const { return plainIs(p_number, "BDRO"); }
bool AnimatedSceneGlobalIndex::isFog(uint32_t p_number) const { return plainIs(p_number, "FOGO"); }
bool AnimatedSceneGlobalIndex::isGroup(uint32_t p_number) const { return plainIs(p_number, "GRPO"); }
bool AnimatedSceneGlobalIndex::isRenderSettings(uint32_t p_number) const { return plainIs(p_number, "RNDO"); }
bool AnimatedSceneGlobalIndex::isSkyBox(uint32_t p_number) const { return plainIs(p_number, "SKYO"); }
bool AnimatedSceneGlobalIndex::isTurnTable(uint32_t p_number) const { return plainIs(p_number, "TTBL"); }

bool AnimatedSceneGlobalIndex::isExternalRoot(uint32_t p_number) const {
  SceneObject* object = getSceneObject(p_number);
  // An object is the root of an imported model when the search for its model ends at the object
  // itself.
  return object && findExternalSceneObject(*object) == object;
}

bool AnimatedSceneGlobalIndex::isSceneRoot(uint32_t p_number) const {
  SceneObject* object = getSceneObject(p_number);
  return object && m_scene && object == m_scene->getRoot();
}

// ---- Rigs ----

int32_t AnimatedSceneGlobalIndex::findRigIndex(const AnimationDeformerSkeleton* p_rig) const {
  for (size_t k = 0; k < m_rigs.size(); ++k)
    if (m_rigs[k] == p_rig) return int32_t(k);
  return -1;
}

// Adds to both rig lists in one step, which keeps them parallel. False means the rig is null or
// already listed. The pointers are not owned, so the models have to outlive their use here.
bool AnimatedSceneGlobalIndex::addSkinningRig(AnimationDeformerSkeleton* p_rig, ImportedAnimationSet* p_set) {
  if (!p_rig || findRigIndex(p_rig) >= 0) return false;
  m_rigs.push_back(p_rig);
  m_rigSets.push_back(p_set);
  return true;
}

// ---- Per element ----

bool AnimatedSceneGlobalIndex::parentIndex(uint32_t p_number, uint32_t& r_parent) const {
  // Parents of nodes are read from clip 0, the clip the nodes were numbered from. A node without
  // an animation there goes on to the scene object branch with its linked object.
  if (const ImportedObjectAnimation* own = isNode(p_number) ? getNodeFirstClipObjectAnimation(p_number) : nullptr) {
    const ImportedAnimation* clip = getNodeExternalObject(p_number)->getAnimationSet().importedSet.getAnimation(0);
    const uint32_t p = own->parentIndex;
    if (p >= clip->getObjectCount()) {
      logWarning("ImportedAnimation::getObjectAnimation %i exceeds %i", int(p), int(clip->getObjectCount()));
      return true;
    }
    const ImportedObjectAnimation* parent = clip->getObjectAnimation(p);
    uint32_t number = 0;
    // A part that is its own parent is the root of its model.
    if (parent != own && findNodeOf(parent, number)) {
      r_parent = number;
      // A part normally carries its own position in the clip as nodeIndex. A difference is just
      // logged; the number found by pointer is kept.
      if (parent->nodeIndex != p)
        logWarning("AnimatedSceneGlobalIndex::parentIndexparent - global index %i original %i-%i?", int(number), int(p),
                   int(parent->nodeIndex));
    }
    return true;
  }
  SceneObject* object = getSceneObject(p_number);
  if (!object) {
    logWarning("AnimatedSceneGlobalIndex::parentIndex - Can't get parentIndex for object %i?", int(p_number));
    return false;
  }
  if (!object->getParent()) {
    r_parent = p_number;
    return false;
  }
  // The parent of a scene object is itself a plain object or an imported part, never a node
  // number. If the parent is not listed, the result is false and r_parent is unchanged.
  return findGlobalIndex(object->getParent(), r_parent);
}

std::string AnimatedSceneGlobalIndex::getOriginalPartName(uint32_t p_number) const {
  // Node names come from clip 0, so they do not change with the selected clip. A node without an
  // animation there takes the warning and "ERROR" at the end, as does a number past the last
  // element.
  if (isNode(p_number)) {
    if (const ImportedObjectAnimation* own = getNodeFirstClipObjectAnimation(p_number)) return own->partName;
  } else if (SceneObject* object = isPlain(p_number) ? getPlainObject(p_number) : getImportedPartObject(p_number)) {
    return object->name;
  } else if (isMaterialElement(p_number)) {
    return "Material";
  }
  logWarning("AnimatedSceneGlobalIndex::getOriginalPartName No object %i?", int(p_number));
  return "ERROR";
}

bool AnimatedSceneGlobalIndex::getAnimationCycle(uint32_t p_number, uint32_t& r_startFrame, uint32_t& r_endFrame,
                                                 float& r_startTime, float& r_endTime, float& r_frameRate) const {
  const ImportedAnimation* clip = isNode(p_number) ? getNodeCurrentClip(p_number) : nullptr;
  const AnimationNode* n = node(p_number);
  // A clip was found only if the number is a node with a model, so n needs no null test once clip
  // is set.
  if (clip && n->partIndex < clip->getObjectCount()) {
    const AnimationSet& set = n->external->getAnimationSet();
    const uint32_t clips = set.importedSet.animationCount();
    const int32_t s = set.currentAnimation;
    const float f = clip->fps;
    uint32_t start = 0, end = 0;
    if (s >= 0 && uint32_t(s) < clips) {
      // Part 0 stands for the length of the whole clip. Frames are counted from 0, so 30 frames
      // end at frame 29, and an empty or absent part gives 0 rather than an unsigned wrap.
      const ImportedObjectAnimation* first = set.importedSet.getObjectAnimation(uint32_t(s), 0);
      end = first && first->frameCount > 0 ? first->frameCount - 1 : 0;
    } else if (s >= 0 && uint32_t(s) > clips && uint32_t(s) - clips - 1 < set.customAnimations.size()) {
      // Undoes the numbering described at currentClip: with 2 imported clips, animation 4 is
      // custom range 4 - 2 - 1 = 1. A number past the last range leaves start and end at 0.
      const CustomAnimation& range = set.customAnimations[uint32_t(s) - clips - 1];
      start = range.startFrame;
      end = range.endFrame;
    }
    r_startFrame = start;
    r_endFrame = end;
    // A clip without a positive frame rate gets times of 0 instead of a division by zero; its rate
    // is still passed on unchanged.
    r_startTime = f > 0.0f ? float(start) / f : 0.0f;
    r_endTime = f > 0.0f ? float(end) / f : 0.0f;
    r_frameRate = f;
    return true;
  }
  // Elements without a current clip, among them scene objects and materials, take the range
  // selected on the scene's timeline. Before build there is no scene, and frame 0 at 30 frames per
  // second stands in.
  const Timeline* timeline = m_scene ? &m_scene->timeline : nullptr;
  const float fps = timeline ? timeline->usableFps() : 30.0f;
  r_startFrame = timeline ? timeline->selectedStart : 0;
  r_endFrame = timeline ? timeline->selectedEnd : 0;
  r_startTime = float(r_startFrame) / fps;
  // The last selected frame counts in full: frames 0 to 29 at 30 frames per second end at 1.0
  // seconds.
  r_endTime = float(r_endFrame + 1) / fps;
  r_frameRate = fps;
  return true;
}

// Compares the whole path exactly, case and spaces included, and takes the first match:
// "AlbedoColorColorR" becomes "AlbedoR". A path without a row comes back unchanged, so properties
// unknown to the table keep their full path as name.
std::string AnimatedSceneGlobalIndex::exportNameForPath(const std::string& p_path) const {
  for (const auto& row : m_exportNames)
    if (row.first == p_path) return row.second;
  return p_path;
}

}  // namespace orvo
