// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FBXReader's animation import: every animation stack sampled frame by frame into one clip of
// an ImportedAnimationSet.
//
// The reader evaluates the scene itself: a node's translation, rotation and scaling are its
// curves on the stack's first layer (or its values), and its global transform is the pivot
// formula over its parent's global at the same time. Each frame keys every node's local
// transform (its parent's global inverse times its own, decomposed) in file axes and units;
// record 0, the scene's root, carries the change to the program's axes, and the set's scale
// the change of units. Unanimated nodes are keyed at frame 0 only and every constant track
// collapses to one key.
//
// A local transform with shear (a node that inherits its parent's non-uniform scaling after its
// own rotation, as inherit types 0 and 2 do) cannot be keyed as translation, rotation and scale:
// such a node is keyed with its raw channels and pivots instead, and the set evaluates it with
// the same formula (an extended joint). Cameras whose lens follows the focal length get an
// animated "Focal Length" when it changes over the clip. Cameras and lights get an extra parent node ("…Aux") that carries
// their motion, while they keep the fixed turn from the file's looking direction to the
// program's.
#include <cfloat>
#include <cmath>
#include <vector>

#include "anim/animatedproperty.h"
#include "anim/importedanimation.h"
#include "anim/importedanimationset.h"
#include "anim/importedobjectanimation.h"
#include "core/log.h"
#include "import/fbx/fbxanimcurve.h"
#include "import/fbx/fbxreader.h"
#include "import/modelloadoptions.h"

namespace orvo {

namespace {

const char* const kTransformProperties[3] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
const char* const kChannels[3] = {"d|X", "d|Y", "d|Z"};

// The frames of all nodes of all clips a set may bake: a clip that would pass it (a damaged or
// absurd span) is imported as its first frame, so the import neither runs for hours nor fills
// the memory.
constexpr uint64_t kMaxSamples = ImportedAnimationSet::kMaxBakedFrames;

AffineMatrixD programAxes(const FBXScene& p_scene) {
  double axes[9];
  p_scene.axes().toProgram(axes);
  AffineMatrixD m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[4 * c + r] = axes[3 * r + c];
  return m;
}

// Finite, and inside the float range the scene's transforms are kept in.
bool finiteMatrix(const AffineMatrixD& p_m) {
  for (double v : p_m.m)
    if (!(std::fabs(v) <= double(FLT_MAX))) return false;
  return true;
}

}  // namespace

const FBXAnimCurve* FBXReader::curve(uint32_t p_object) const {
  if (p_object == FBXScene::kNone) return nullptr;
  auto found = m_curves.find(p_object);
  if (found != m_curves.end()) return found->second.get();
  auto loaded = std::make_unique<FBXAnimCurve>();
  if (!loaded->load(m_scene, p_object)) loaded.reset();
  const FBXAnimCurve* result = loaded.get();
  m_curves.emplace(p_object, std::move(loaded));
  return result;
}

double FBXReader::evaluateProperty(uint32_t p_object, const char* p_name, const char* p_channel, double p_seconds,
                                   double p_default) const {
  const uint32_t node = m_scene.propertyCurveNode(p_object, p_name, m_inLayer);
  const FBXAnimCurve* c = node == FBXScene::kNone ? nullptr : curve(m_scene.curveOfNode(node, p_channel));
  return c ? c->evaluate(p_seconds, p_default) : p_default;
}

void FBXReader::evaluateProperty3(uint32_t p_object, const char* p_name, double p_seconds, double r_value[3]) const {
  m_scene.vector3(p_object, p_name, r_value);
  const uint32_t node = m_scene.propertyCurveNode(p_object, p_name, m_inLayer);
  if (node == FBXScene::kNone) return;
  for (int i = 0; i < 3; ++i)
    if (const FBXAnimCurve* c = curve(m_scene.curveOfNode(node, kChannels[i]))) r_value[i] = c->evaluate(p_seconds, r_value[i]);
}

uint32_t FBXReader::frameCountOf(double p_duration) const {
  const double span = p_duration * originalFrameRate;
  if (!(span > 0.0) || !std::isfinite(span)) return 1;
  // Key times are whole ticks: a span a hair below a whole number of frames is that number.
  // Writers time the NTSC and film modes by 30000/1001 and 24000/1001 frames a second, up to a
  // millionth slower than the rates the modes stand for, so the hair grows with the span.
  const double frames = std::floor(span + 1e-6 + span * 2e-6) + 1.0;
  return frames < double(kMaxSamples) ? uint32_t(frames) : uint32_t(kMaxSamples);
}

bool FBXReader::setCurrentAnimation(int32_t p_index) {
  currentAnimation = p_index;
  m_inLayer.assign(m_scene.objectCount(), 0);
  const std::vector<uint32_t> stacks = m_scene.animationStacks();
  if (p_index < 0 || size_t(p_index) >= stacks.size()) {
    animDuration = 0.0;
    currentAnimation = -1;
    return false;
  }
  const FBXScene::Object& stack = m_scene.object(stacks[size_t(p_index)]);
  // The stack's first layer and the curve nodes in it.
  for (uint32_t child : stack.children) {
    if (m_scene.object(child).kind != "AnimationLayer") continue;
    for (uint32_t node : m_scene.object(child).children) m_inLayer[node] = 1;
    break;
  }
  // The span: the take of that name, else the stack's own, else the default timeline.
  double start = 0.0, stop = 0.0;
  if (!m_scene.takeSpan(stack.name, start, stop)) {
    const uint32_t s = stacks[size_t(p_index)];
    const double defaultStart = m_scene.globalNumber("TimeSpanStart", 0.0);
    const double defaultStop = m_scene.globalNumber("TimeSpanStop", 0.0);
    start = m_scene.number(s, "LocalStart", defaultStart) / FBXScene::kTicksPerSecond;
    stop = m_scene.number(s, "LocalStop", defaultStop) / FBXScene::kTicksPerSecond;
  }
  if (!std::isfinite(start) || !std::isfinite(stop)) start = stop = 0.0;
  animStartSeconds = start;
  animStopSeconds = stop;
  animDuration = stop > start ? stop - start : 0.0;
  return true;
}

bool FBXReader::nodeHasCurves(uint32_t p_index) const {
  if (p_index == 0 || p_index >= m_scene.nodes().size()) return false;
  const uint32_t o = m_scene.nodes()[p_index].object;
  for (const char* property : kTransformProperties) {
    const uint32_t node = m_scene.propertyCurveNode(o, property, m_inLayer);
    if (node == FBXScene::kNone) continue;
    for (const char* channel : kChannels) {
      const FBXAnimCurve* c = curve(m_scene.curveOfNode(node, channel));
      if (c && c->keyCount() > 0) return true;
    }
  }
  return false;
}

uint32_t FBXReader::recordOfModel(uint32_t p_object) const {
  return p_object < m_recordOfObject.size() ? m_recordOfObject[p_object] : FBXScene::kNone;
}

bool FBXReader::initAnimationSet(ImportedAnimationSet& r_set) {
  const size_t stacks = animationStackCount();
  if (stacks == 0) {
    logWarning("FBXReader::initAnimationSet - no animations in fbx file");
    return false;
  }
  originalFrameRate = m_scene.frameRate();
  const uint32_t records = nodeCount();
  logInfo("%i animations", int(stacks));
  logInfo("%i objects", int(records));
  logInfo("%f original fps", originalFrameRate);
  m_recordOfObject.assign(m_scene.objectCount(), FBXScene::kNone);
  for (uint32_t i = 1; i < records; ++i) m_recordOfObject[m_scene.nodes()[i].object] = i;

  r_set.clear();
  if (!r_set.addAnimations(uint32_t(stacks))) return false;
  uint64_t budget = kMaxSamples;
  uint64_t objects = records;  // and the extra node of every camera and light
  for (uint32_t i = 1; i < records; ++i)
    objects += nodeType(i) == FBXScene::NodeType::Camera || nodeType(i) == FBXScene::NodeType::Light ? 1 : 0;
  for (uint32_t a = 0; a < stacks; ++a) {
    ImportedAnimation* clip = r_set.getAnimation(a);
    if (!clip) continue;
    setCurrentAnimation(int32_t(a));
    uint32_t frames = frameCountOf(animDuration);
    if (uint64_t(frames) * objects > budget) {
      logWarning("FBX animation %s has %u frames over %u nodes, more than an imported set holds: only its first frame "
                 "is imported",
                 m_scene.object(m_scene.animationStacks()[a]).name.c_str(), frames, records);
      frames = 1;
      animDuration = 0.0;
    }
    budget -= std::min(budget, uint64_t(frames) * objects);
    clip->name = m_scene.object(m_scene.animationStacks()[a]).name;
    clip->setTiming(0.0f, float(animDuration), float(originalFrameRate));
    if (frames <= 1) logInfo("Animation (Pose) %i - %s - (1 frame)", int(a), clip->name.c_str());
    else logInfo("Animation %i - %s - %i frames", int(a), clip->name.c_str(), int(frames));
    clip->allocateObjectAnimations(records);
    for (uint32_t i = 0; i < records; ++i) {
      ImportedObjectAnimation* object = clip->getObjectAnimation(i);
      object->partName = nodeName(i);
      object->start = float(animStartSeconds);
      object->end = float(animStopSeconds);
      object->len = float(animDuration);
      object->fps = float(originalFrameRate);
      object->frameCount = frames;
      object->nodeIndex = i;
      object->targetIndex = i;
      object->parentIndex = m_records[i]->parentIndex;
      const FBXScene::NodeType type = nodeType(i);
      object->nodeKind = type == FBXScene::NodeType::Mesh     ? "Mesh"
                         : type == FBXScene::NodeType::Light  ? "Light"
                         : type == FBXScene::NodeType::Camera ? "Camera"
                                                              : "Node";
      if (i == 0) continue;
      const NodePivotTransform inputs = transformInputs(i);
      object->scaleInheritance = inputs.inheritType;
      object->rotationOrder = inputs.rotationOrder;
      const double* pivots[6] = {inputs.preRotation,  inputs.postRotation,   inputs.scalingOffset,
                                 inputs.scalingPivot, inputs.rotationOffset, inputs.rotationPivot};
      float* stored[6] = {object->preRotation,  object->postRotation,   object->scalingOffset,
                          object->scalingPivot, object->rotationOffset, object->rotationPivot};
      for (int k = 0; k < 6; ++k) {
        for (int c = 0; c < 3; ++c) stored[k][c] = float(pivots[k][c]);
        stored[k][3] = 1.0f;
      }
    }
  }
  // Deformers of the skinned and blend-shaped meshes.
  for (uint32_t i = 1; i < records; ++i) {
    const SharedBufferData& data = m_records[i]->meshData;
    if (nodeType(i) == FBXScene::NodeType::Mesh && data.mesh && (data.flags[1] || data.flags[3])) setupDeformers(r_set, i);
  }
  return true;
}

void FBXReader::findComplexJoints() {
  const uint32_t records = nodeCount();
  for (auto& record : m_records) record->complexPivots = false;
  for (uint32_t a = 0; a < animationStackCount(); ++a) {
    if (!setCurrentAnimation(int32_t(a))) continue;
    for (uint32_t i = 1; i < records; ++i) {
      FBXNodeRecord& record = *m_records[i];
      const uint32_t parent = record.parentIndex;
      const bool hasParent = parent != 0 && parent < i;
      const AffineMatrixD parentGlobal = hasParent ? m_records[parent]->frameGlobal : AffineMatrixD();
      record.frameGlobal = computeNodeGlobalTransform(transformInputsAt(i, animStartSeconds, true, parentGlobal));
      const FBXScene::NodeType type = nodeType(i);
      if (record.complexPivots || type == FBXScene::NodeType::Camera || type == FBXScene::NodeType::Light) continue;
      const AffineMatrixD local =
          hasParent ? multiplyMatrixDouble(parentGlobal.inverse(), record.frameGlobal) : record.frameGlobal;
      if (finiteMatrix(local) && !isMatrixTRS(local)) record.complexPivots = true;
    }
  }
}

void FBXReader::sampleAnimation(ImportedAnimationSet& r_set, uint32_t p_stack) {
  ImportedAnimation* clip = r_set.getAnimation(p_stack);
  if (!clip || !setCurrentAnimation(int32_t(p_stack))) return;
  const uint32_t records = nodeCount();
  for (uint32_t i = 1; i < records; ++i) {
    FBXNodeRecord& record = *m_records[i];
    record.hasCurves = nodeHasCurves(i);
    const uint32_t parent = record.parentIndex;
    record.animatedOrAncestor = record.animatedOrAncestor || record.hasCurves ||
                                (parent != 0 && parent < i && m_records[parent]->animatedOrAncestor);
  }
  const ImportedObjectAnimation* first = clip->getObjectAnimation(0);
  const uint32_t frames = first ? first->frameCount : 1;
  // The root carries the change to the program's axes.
  clip->getObjectAnimation(0)->localTransform.setKeysFromMatrix(0, programAxes(m_scene));
  bool reportedNaN = false;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const double time = animStartSeconds + double(frame) / originalFrameRate;
    for (uint32_t i = 1; i < records; ++i) {
      FBXNodeRecord& record = *m_records[i];
      if (frame != 0 && !record.animatedOrAncestor) continue;
      const uint32_t parent = record.parentIndex;
      const bool hasParent = parent != 0 && parent < i;
      const AffineMatrixD parentGlobal = hasParent ? m_records[parent]->frameGlobal : AffineMatrixD();
      const NodePivotTransform inputs = transformInputsAt(i, time, true, parentGlobal);
      record.frameGlobal = computeNodeGlobalTransform(inputs);
      ImportedObjectAnimation* object = clip->getObjectAnimation(i);
      if (record.complexPivots) {
        object->extendedJoint = true;
        object->localTransform.setKeysFromTRS(frame, inputs.translation, inputs.rotation, inputs.scaling);
        continue;
      }
      const AffineMatrixD local =
          hasParent ? multiplyMatrixDouble(parentGlobal.inverse(), record.frameGlobal) : record.frameGlobal;
      if (!finiteMatrix(local) || !finiteMatrix(record.frameGlobal)) {
        if (!reportedNaN) logWarning("Animation data contains NaNs!");
        reportedNaN = true;
        continue;
      }
      object->localTransform.setKeysFromMatrix(frame, local);
    }
  }
  // Cameras whose lens follows the focal length: the focal length over the clip, when it changes.
  for (uint32_t i = 1; i < records; ++i) {
    const uint32_t camera = m_scene.nodes()[i].attribute;
    if (nodeType(i) != FBXScene::NodeType::Camera || m_scene.integer(camera, "ApertureMode", 0) != 3) continue;
    const double still = m_scene.number(camera, "FocalLength", 0.0);
    std::vector<double> values(frames);
    bool changes = false;
    for (uint32_t frame = 0; frame < frames; ++frame) {
      values[frame] = evaluateProperty(camera, "FocalLength", "d|FocalLength",
                                       animStartSeconds + double(frame) / originalFrameRate, still);
      changes = changes || values[frame] != still;
    }
    if (!changes) continue;
    AnimatedProperty* focal = clip->getObjectAnimation(i)->addFocalLengthProperty();
    if (!focal) {
      logWarning("Error adding custom animated property \"Focal Length\"");
      continue;
    }
    for (uint32_t frame = 0; frame < frames; ++frame)
      if (std::isfinite(values[frame])) focal->keys.setKeyFrame(values[frame], frame, 1);
  }
  for (uint32_t i = 0; i < clip->getObjectCount(); ++i) clip->getObjectAnimation(i)->localTransform.collapseConstantChannels();
}

bool FBXReader::importAnimationData(ImportedAnimationSet& r_set) {
  if (!initAnimationSet(r_set)) return false;
  for (auto& record : m_records) record->animatedOrAncestor = false;
  findComplexJoints();
  for (uint32_t a = 0; a < r_set.animationCount(); ++a) sampleAnimation(r_set, a);
  // Cameras and lights: their motion moves to a new parent node, and they keep the turn from
  // the file's looking direction to the program's.
  const uint32_t records = nodeCount();
  for (uint32_t i = 1; i < records; ++i) {
    const FBXScene::NodeType type = nodeType(i);
    if (type != FBXScene::NodeType::Camera && type != FBXScene::NodeType::Light) continue;
    r_set.insertExtraTransformNodeInAll(i);
    const double zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
    const double cameraTurn[3] = {0, -90, 0}, lightTurn[3] = {-90, 0, 0};
    for (uint32_t a = 0; a < r_set.animationCount(); ++a) {
      ImportedObjectAnimation* object = r_set.getObjectAnimation(a, i);
      if (!object) continue;
      object->localTransform.setKeysFromTRS(0, zero, type == FBXScene::NodeType::Camera ? cameraTurn : lightTurn, one);
    }
  }
  setCurrentAnimation(0);
  r_set.cacheAllWorldTransforms();
  r_set.setScale(importScale);
  return true;
}

bool FBXReader::loadAnimationFile(const char* p_path, const ModelLoadOptions& p_options, ImportedAnimationSet& r_set) {
  FBXReader reader;
  if (!reader.importFile(p_path)) {
    logError("AnimationSet::loadAnimationData !loaded data from %s", p_path ? p_path : "(null)");
    return false;
  }
  reader.importScale = reader.computeImportScale(p_options);
  reader.collectNodes();
  return reader.importAnimationData(r_set);
}

}  // namespace orvo
