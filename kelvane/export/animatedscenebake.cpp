// AnimatedSceneExport baking: plain keys at integer frames from 0 for every element of clip 0.
// Imported parts are sampled from their baked world matrices (or through the model's clip
// switching), scene objects and materials are resampled over the playback range, and
// turntables, lights and lone meshes get their fix-ups. Every key written here is a spline key.
#include <algorithm>
#include <cmath>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/animatedtransform.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/animationset.h"
#include "anim/importedanimation.h"
#include "anim/importedobjectanimation.h"
#include "anim/sceneobjectanimator.h"
#include "core/angle.h"
#include "core/log.h"
#include "export/animatedsceneexport.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "render/light.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr int32_t kMode = KEYFRAME_SPLINE;

// A null set gives a null property, so callers can pass getPropertySet() straight in and check
// only the result.
AnimatedProperty* findProperty(AnimatedPropertySet* p_set, const char* p_name) {
  return p_set ? p_set->findAnimatedProperty(p_name, nullptr, true) : nullptr;
}

// Brings decomposed angles next to the rotation keyed on the frame before: each angle moves by
// whole turns to within 180 degrees of its previous value, and of the two angle triples that
// give one rotation (x, y, z and x + 180, 180 - y, z + 180) the nearer one is taken. A part
// turning past 180 degrees then keys a continuous curve, which the viewer can interpolate
// between frames, instead of jumping by a turn.
void continueRotation(AnimatedPropertySet& r_set, uint32_t p_frame, double* r_degrees) {
  // Frame 0 has no frame before it to follow, so its decomposed angles stand as they are.
  if (p_frame == 0) return;
  double previous[3];
  for (int i = 0; i < 3; ++i) {
    // The three rotation channels follow the three position channels in kChannelNames, hence the
    // offset of 3.
    const AnimatedProperty* property = findProperty(&r_set, AnimatedTransform::kChannelNames[3 + i]);
    const uint32_t count = property ? property->keys.getKeyFrameCount() : 0;
    // The last key counts as the previous rotation only when it lies before this frame. Without
    // keys, or when frames are keyed out of order, the angles are left alone.
    if (count == 0 || property->keys.keys()[count - 1].frame >= p_frame) return;
    previous[i] = property->keys.keys()[count - 1].value;
  }
  const double a[3] = {r_degrees[0], r_degrees[1], r_degrees[2]};
  const double b[3] = {r_degrees[0] + 180.0, 180.0 - r_degrees[1], r_degrees[2] + 180.0};
  // With 179 keyed on the frame before, a decomposed -179 becomes 181 when the other two angles
  // are unchanged: a step of 2 degrees instead of one of 358.
  nearerEulerTriple(a, b, previous, r_degrees);
}

// Key f of the nine transform properties from a matrix; frames are keyed in increasing order.
void setTransformKeys(AnimatedPropertySet& r_set, uint32_t p_frame, const matrix& p_matrix) {
  // The nine values stand in channel order: position in 0 to 2, rotation in degrees in 3 to 5,
  // scale in 6 to 8.
  double values[9];
  decomposeMatrixDouble(p_matrix, values, values + 3, values + 6);
  // This has to come before the loop below, because it reads the last key of each rotation channel
  // as the previous frame.
  continueRotation(r_set, p_frame, values + 3);
  for (int c = 0; c < AnimatedTransform::kChannelCount; ++c)
    if (AnimatedProperty* property = findProperty(&r_set, AnimatedTransform::kChannelNames[c]))
      property->keys.setKeyFrame(values[c], p_frame, kMode);
}

// Keys the rest pose at one frame: no offset, no rotation, unit scale. bakeClipSwitching uses it
// where no clip can be sampled.
void setRestKeys(AnimatedPropertySet& r_set, uint32_t p_frame) {
  static const double values[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
  for (int c = 0; c < AnimatedTransform::kChannelCount; ++c)
    if (AnimatedProperty* property = findProperty(&r_set, AnimatedTransform::kChannelNames[c]))
      property->keys.setKeyFrame(values[c], p_frame, kMode);
}

// Meant to run once all frames of an element are keyed, since only then is it known whether a
// channel stays constant. normalizeConstantScale acts only on scale channels that hold a single
// key.
void collapseTransform(AnimatedPropertySet& r_set) {
  for (const char* name : AnimatedTransform::kChannelNames)
    if (AnimatedProperty* property = findProperty(&r_set, name)) property->keys.collapseIfConstant();
}

// The cache stores four columns of three floats, while the matrix has columns of four. Floats 9 to
// 11, for example, land in m[12] to m[14], and the last row keeps its identity values. A null
// pointer, meaning no cached frame, gives the identity.
matrix matrixFromCache(const float* p_twelve) {
  if (!p_twelve) return matrix::identity();
  matrix m = matrix::identity();
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 3; ++row) m.m[column * 4 + row] = p_twelve[column * 3 + row];
  return m;
}

// The start frame of the custom range the model's choice names, else 0.
uint32_t customRangeOffset(const AnimationSet& p_set) {
  const uint32_t clips = p_set.importedSet.animationCount();
  const int32_t s = p_set.currentAnimation;
  // Choices up to the clip count name no custom range; those start one past it. With 3 imported
  // clips a choice of 4 gives customAnimations[0], while 3 or a negative choice gives the offset
  // 0.
  if (s >= 0 && uint32_t(s) > clips && uint32_t(s) - clips - 1 < p_set.customAnimations.size())
    return p_set.customAnimations[uint32_t(s) - clips - 1].startFrame;
  return 0;
}

// The whole part of a frame count, within 0 .. 2^32 - 2.
uint32_t wholeFrames(double p_frames) {
  // Written as a negated comparison so that NaN gives 0 as well as zero and negative counts.
  if (!(p_frames > 0.0)) return 0;
  // The cap is one below the largest uint32_t, so the callers can add 1 for the closing frame
  // without wrapping to 0.
  return uint32_t(std::min(std::floor(p_frames), 4294967294.0));
}

}  // namespace

// Empties the elements' keys at the start of a bake, so that keys from an earlier bake cannot mix
// with the new ones.
void AnimatedSceneExport::clearAllKeys() {
  for (uint32_t i = 0; i < objectCount(); ++i)
    if (AnimatedPropertySet* set = element(i)->getPropertySet()) set->clearAllKeys();
}

// Bakes each element by one of two routes, then applies the fix-ups that need its finished keys:
// the scale of lone meshes, then the frame limit. The light colours come last, once every element
// has its keys.
bool AnimatedSceneExport::bakeAnimations(uint32_t p_start, uint32_t p_frames, float p_maxDuration) {
  clearAllKeys();
  for (uint32_t i = 0; i < objectCount(); ++i) {
    ExternalSceneObject* model = index.getNodeExternalObject(i);
    const AnimatedProperty* switching =
        model && index.getNodeObjectAnimation(i) ? findProperty(model->getPropertySet(), "CurrentAnimation") : nullptr;
    // More than one key on CurrentAnimation means that the model may change clip during playback,
    // so the clip has to be chosen again at each frame. A range that does not start at 0 takes the
    // same route; elements without an imported node or a switching property fall back from there
    // to bakeElement with the same start.
    if (switching && switching->keys.getKeyFrameCount() > 1) bakeClipSwitching(i, p_start, p_frames, p_maxDuration);
    else if (p_start != 0) bakeClipSwitching(i, p_start, p_frames, p_maxDuration);
    else bakeElement(i, 0, p_frames, p_maxDuration);

    ImportedObjectAnimation& target = *element(i);
    SceneObject* object = index.isPlain(i) || index.isImportedPart(i) ? index.getSceneObject(i) : nullptr;
    if (object && target.nodeKind == "MeshSO") {
      const AnimationDeformerSkeleton* skeleton = AnimatedSceneGlobalIndex::findSkeleton(*object);
      // A mesh deformed by a non-rigid skeleton is left out, and so keeps its scale keys as baked.
      if (!skeleton || skeleton->rigid) {
        std::vector<SmartReference<SceneObject>> meshes, cameras, lights;
        scene->collectObjectsOfType(meshes, fourCC("MSHO"), object);
        scene->collectObjectsOfType(cameras, fourCC("CAMO"), object);
        scene->collectObjectsOfType(lights, fourCC("LITO"), object);
        // The scale of an object also reaches the objects below it, so it is changed only where
        // the search finds one mesh and no camera or light.
        if (meshes.size() == 1 && cameras.empty() && lights.empty()) normalizeConstantScale(i);
      }
    }
    if (AnimatedPropertySet* set = target.getPropertySet()) limitFrames(*set, target.partName);
  }
  addConstantLightColorKeys();
  return true;
}

// Fills in the element's timing and then takes one of three routes: a material is resampled into a
// fresh property set, an imported node is sampled from its clip, and any other scene object is
// resampled from its own properties and then corrected by applyObjectRules.
void AnimatedSceneExport::bakeElement(uint32_t p_number, uint32_t p_start, uint32_t p_frames, float p_maxDuration) {
  ImportedObjectAnimation* target = element(p_number);
  if (!target) {
    logWarning("ImportedAnimation::getObjectAnimation %i exceeds %i", int(p_number), int(objectCount()));
    return;
  }
  const Timeline& timeline = scene->timeline;
  // A start at or past the selected end gives a span of 0 instead of wrapping. With a selected end
  // of 30 and a start of 0 the count below is 32: frames 0 to 30 and one more.
  const uint32_t span = timeline.selectedEnd > p_start ? timeline.selectedEnd - p_start : 0;
  // One frame past the range is resampled too; no property holds more than the buffer's count.
  const uint32_t count = std::min<uint32_t>(span + 2, kMaxFrames);
  uint32_t startFrame = 0, endFrame = 0;
  float startTime = 0, endTime = 0, rate = 0;
  index.getAnimationCycle(p_number, startFrame, endFrame, startTime, endTime, rate);
  target->len = endTime - startTime;
  target->start = 0;
  target->end = target->len;
  // Both end frames count, so a cycle from 0 to 30 has 31 frames. A reversed cycle counts as one
  // frame.
  target->frameCount = endFrame >= startFrame ? endFrame - startFrame + 1 : 1;
  target->fps = rate;

  if (index.isMaterialElement(p_number)) {
    AnimatedPropertySet* source = index.getMaterialPropertySet(p_number);
    // buildRecords leaves the set of a material element empty, so its properties are mirrored
    // here, before the copy that fills them with keys.
    target->properties = new AnimatedPropertySet();
    target->properties->addPropertyGroup("ImportedAnimationData", nullptr);
    if (source) {
      source->mirrorPropertiesInto(*target->properties);
      source->copyAllPropertiesOverRange(*target->properties, p_start, count, nullptr);
      std::vector<std::string> paths;
      source->collectPropertyPaths(*target->properties, paths);
      // Path k belongs to property k. The loop ends at the shorter of the two lists, so neither is
      // read past its end.
      for (uint32_t k = 0; k < target->properties->getAnimatedPropertyCount() && k < paths.size(); ++k)
        target->properties->getAnimatedProperty(k)->name = index.exportNameForPath(paths[k]);
    }
    target->end = target->len;
    return;
  }
  if (index.isNode(p_number)) {
    sampleNodeFromClip(p_number, *target, p_start, p_maxDuration);
    // The sampling may have changed len for the playback speed or the longest duration, so the end
    // is taken from it again.
    target->end = target->len;
    return;
  }
  SceneObject* object = index.getSceneObject(p_number);
  AnimatedPropertySet* source = object ? object->getPropertySet() : nullptr;
  if (source && target->getPropertySet())
    source->copyAllPropertiesOverRange(*target->properties, p_start, count, object->getAnimator());
  applyObjectRules(p_number, *target, p_start, p_frames);
}

// Keys an imported node from the world matrices cached for its clip, one key per frame. Without a
// source animation, a model or a property set, the element is left without keys.
void AnimatedSceneExport::sampleNodeFromClip(uint32_t p_number, ImportedObjectAnimation& r_target, uint32_t p_start,
                                             float p_maxDuration) {
  ImportedObjectAnimation* source = index.getNodeObjectAnimation(p_number);
  ExternalSceneObject* model = index.getNodeExternalObject(p_number);
  if (!source || !model || !r_target.getPropertySet()) return;
  const AnimationSet& set = model->getAnimationSet();
  const float speed = set.playbackSpeed;
  const uint32_t offset = customRangeOffset(set);
  // A speed other than 1 changes the rate and the length in opposite directions: at speed 2, a
  // clip of 2 seconds at 30 fps becomes 1 second at 60 fps.
  if (speed != 1.0f) {
    r_target.fps *= speed;
    if (speed > 1.0f) r_target.frameCount = wholeFrames(double(r_target.frameCount) * speed) + 1;
    r_target.len /= speed;
  } else if (r_target.len > p_maxDuration) {
    // At normal speed the clip is cut to the longest duration. A limit of 10 seconds at 30 fps
    // leaves 301 frames, the first and the last included.
    r_target.len = p_maxDuration;
    r_target.frameCount = wholeFrames(double(p_maxDuration) * r_target.fps) + 1;
  }
  // The keys hold world matrices, which already contain the motion of the node's parents. Keeping
  // the former parent would apply that motion twice.
  r_target.parentIndex = 0;
  const uint32_t frames = std::min(r_target.frameCount, kMaxFrames);
  if (frames < r_target.frameCount)
    logWarning("animated property Transform of %s cut to %u frames", r_target.partName.c_str(), kMaxFrames);
  for (uint32_t f = 0; f < frames; ++f) {
    // The source frame is shifted by the range start and the custom range, while the key goes to
    // frame f: with a start of 0 and a custom range from 40, key 5 reads frame 45. The sum is made
    // in 64 bits so that it cannot wrap.
    const int64_t at = int64_t(p_start) + offset + f;
    setTransformKeys(*r_target.properties, f, matrixFromCache(source->worldTransform.getRuntimeFrameCache(at)));
  }
  collapseTransform(*r_target.properties);
}

// For each frame, evaluates which clip the model is to play, asks the animation set for the clip
// and the time within it, and keys the node's world matrix from that clip.
void AnimatedSceneExport::bakeClipSwitching(uint32_t p_number, uint32_t p_start, uint32_t p_frames, float p_maxDuration) {
  ImportedObjectAnimation* target = element(p_number);
  // The first clip's animation only supplies the node number by which the same node is looked up
  // in the other clips.
  ImportedObjectAnimation* first = index.isNode(p_number) ? index.getNodeFirstClipObjectAnimation(p_number) : nullptr;
  ExternalSceneObject* model = index.getNodeExternalObject(p_number);
  AnimatedProperty* switching = model ? findProperty(model->getPropertySet(), "CurrentAnimation") : nullptr;
  if (!target || !first || !switching || !target->getPropertySet()) {
    bakeElement(p_number, p_start, p_frames, p_maxDuration);
    return;
  }
  const float fps = scene->timeline.usableFps();
  uint32_t startFrame = 0, endFrame = 0;
  float startTime = 0, endTime = 0, rate = 0;
  index.getAnimationCycle(p_number, startFrame, endFrame, startTime, endTime, rate);
  const uint32_t frames = std::min(p_frames, kMaxFrames);
  target->len = float(frames) / fps;
  target->start = 0;
  target->end = target->len;
  target->frameCount = frames + 1;
  target->fps = rate;
  target->parentIndex = 0;
  AnimationSet& set = model->getAnimationSet();
  // The reference is held for the whole loop, which hands the animator to every time lookup.
  SmartReference<SceneObjectAnimator> animator(model->getAnimator());
  for (uint32_t f = 0; f < frames; ++f) {
    const float frame = float(p_start + f);
    const double choice = switching->valueAt(frame);
    // Converting NaN or a value outside the int32_t range to an integer is undefined, so a
    // non-finite choice reads as 0 and the others are clamped before the cast.
    const int32_t requested = std::isfinite(choice) ? int32_t(std::clamp(choice, -2147483648.0, 2147483647.0)) : 0;
    int32_t clipIndex = -1;
    float clipTime = 0.0f;
    const ImportedObjectAnimation* sampled = nullptr;
    // A failed lookup, a clip index still at -1 and a clip without this node all leave the pointer
    // null.
    if (set.getAnimationTime(animator, frame / fps, clipIndex, clipTime, requested) && clipIndex != -1)
      sampled = set.importedSet.getObjectAnimation(uint32_t(clipIndex), first->nodeIndex);
    if (sampled) {
      // The clip time is in seconds and is turned into frames at the clip's own rate, not the
      // timeline's: 0.5 seconds of a 24 fps clip is frame 12.
      setTransformKeys(*target->properties, f, sampled->worldTransform.getMatrixAtFrame(clipTime * sampled->fps, true));
    } else {
      // A frame without a clip still gets keys, so the track has no gap that would be interpolated
      // between its neighbours.
      setRestKeys(*target->properties, f);
    }
  }
  collapseTransform(*target->properties);
}

// Corrects turntables and lights after their properties have been copied. It changes only the
// exported element, never the scene object.
void AnimatedSceneExport::applyObjectRules(uint32_t p_number, ImportedObjectAnimation& r_target, uint32_t p_start,
                                           uint32_t p_frames) {
  SceneObject* object = index.getSceneObject(p_number);
  AnimatedPropertySet* target = r_target.getPropertySet();
  if (!object || !target) return;
  const Timeline& timeline = scene->timeline;
  const float fps = timeline.usableFps();
  // The kind has the SO ending only where buildRecords found the object to be shown, so a hidden
  // turntable without visibility animation is passed over.
  if (r_target.nodeKind == "TurnTableSO" && object->getTypeCode() == fourCC("TTBL")) {
    AnimatedProperty* enable = findProperty(target, "Enable Spin");
    AnimatedProperty* rate = findProperty(target, "Spin Rate");
    AnimatedProperty* source = findProperty(object->getPropertySet(), "Rotation Y");
    AnimatedProperty* rotation = findProperty(target, "Rotation Y");
    if (enable && rate && source && rotation) {
      // When the switch, the rate or the object's own rotation is animated, one constant rate
      // cannot describe the motion. The turn is then written out as a Rotation Y key per frame and
      // the element becomes a plain node.
      if (enable->keys.getKeyFrameCount() > 1 || rate->keys.getKeyFrameCount() > 1 || source->keys.getKeyFrameCount() > 1) {
        // The copied spin keys start at the range's first frame: they are read at frame f.
        r_target.nodeKind = "NodeSO";
        rotation->keys.clear();
        const uint32_t frames = std::min(p_frames, kMaxFrames);
        for (uint32_t f = 0; f < frames; ++f) {
          double enabled = 0, spin = 0;
          // evaluate reports failure when it has no key to read, and the property's constant value
          // is used instead.
          if (!enable->keys.evaluate(float(f), enabled)) enabled = enable->get();
          if (!rate->keys.evaluate(float(f), spin)) spin = rate->get();
          // The rotation is read from the scene object, whose keys are still in scene frames,
          // hence p_start + f here while the result is keyed at f.
          double value = source->valueAt(float(p_start + f));
          // With a constant spin of 90 degrees a second at 30 fps, scene frame 15 adds 15 / 30 x
          // 90 = 45 degrees.
          if (enabled != 0.0) value += double(p_start + f) / fps * spin;
          rotation->keys.setKeyFrame(value, f, kMode);
        }
      } else if (rotation->keys.getKeyFrameCount() > 0) {
        double spin = 0;
        if (!rate->keys.evaluate(0.0f, spin)) spin = rate->get();
        KeyFrame key = rotation->keys.getKeyFrame(0);
        // Takes the turn made between the start of the selected range and the current time off the
        // first key. With a range from frame 0, a current time of 2 seconds and a spin of 90, the
        // key drops by 180 degrees.
        key.value -= (double(timeline.getCurrentTime()) - double(timeline.selectedStart) / fps) * spin;
        rotation->keys.overwriteKeyFrame(0, key);
      }
    }
  }
  if (object->getTypeCode() == fourCC("LITO")) {
    const Light* light = static_cast<LightSceneObject*>(object)->getLight();
    AnimatedProperty* brightness = findProperty(target, "Brightness");
    // Directional lights keep their brightness; the other types have it multiplied by the scale
    // given to init.
    if (light && light->type != LIGHT_DIRECTIONAL && brightness) {
      // Without keys there is nothing to scale, so the constant brightness, from the property or
      // else from the light itself, becomes a single key at frame 0.
      if (brightness->keys.getKeyFrameCount() == 0) {
        const AnimatedProperty* own = findProperty(object->getPropertySet(), "Brightness");
        const double value = own ? own->get() : double(light->brightness);
        brightness->keys.setKeyFrame(value * brightnessScale, 0, kMode);
      } else {
        for (uint32_t k = 0; k < brightness->keys.getKeyFrameCount(); ++k) {
          // The key is a copy, so the scaled value takes effect only when it is written back.
          KeyFrame key = brightness->keys.getKeyFrame(k);
          key.value *= brightnessScale;
          brightness->keys.overwriteKeyFrame(k, key);
        }
      }
    }
  }
}

// Divides a constant scale by the length of the object's world axes. It returns false, with
// nothing changed, unless each of the three scale channels holds exactly one key.
bool AnimatedSceneExport::normalizeConstantScale(uint32_t p_number) {
  ImportedObjectAnimation* target = element(p_number);
  SceneObject* object = index.isPlain(p_number) || index.isImportedPart(p_number) ? index.getSceneObject(p_number) : nullptr;
  if (!target || !object) return false;
  AnimatedProperty* axes[3] = {findProperty(target->getPropertySet(), "Scale X"),
                               findProperty(target->getPropertySet(), "Scale Y"),
                               findProperty(target->getPropertySet(), "Scale Z")};
  // All three axes are checked before one is written, so a mesh is never left with only some of
  // them changed.
  for (const AnimatedProperty* axis : axes)
    if (!axis || axis->keys.getKeyFrameCount() != 1) return false;
  const matrix world = object->getWorldTransform();
  for (int a = 0; a < 3; ++a) {
    // Each axis is the first three floats of a group of four in the matrix. An axis of (0, 3, 4)
    // has length 5, so a scale key of 5 becomes 1.
    const float* v = world.m + 4 * a;
    const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    KeyFrame key = axes[a]->keys.getKeyFrame(0);
    // An axis of zero or non-finite length would make the key infinite or NaN, so its value is
    // then left as it is.
    if (length > 0.0 && std::isfinite(length)) key.value /= length;
    key.lerptype = kMode;
    axes[a]->keys.overwriteKeyFrame(0, key);
  }
  return true;
}

// Gives a light with animated brightness a key for each colour channel that has none. Plain
// objects are numbered directly after the imported nodes, which is why the loop starts at
// nodeCount().
void AnimatedSceneExport::addConstantLightColorKeys() {
  for (uint32_t i = index.nodeCount(); i < index.nodeCount() + index.plainCount(); ++i) {
    SceneObject* object = index.getPlainObject(i);
    if (!object || object->getTypeCode() != fourCC("LITO")) continue;
    const Light* light = static_cast<LightSceneObject*>(object)->getLight();
    AnimatedPropertySet* own = object->getPropertySet();
    const AnimatedProperty* brightness = findProperty(own, "Brightness");
    if (!light || !brightness || brightness->keys.getKeyFrameCount() <= 1) continue;
    const char* names[3] = {"Red", "Green", "Blue"};
    const AnimatedProperty* channels[3] = {findProperty(own, names[0]), findProperty(own, names[1]), findProperty(own, names[2])};
    if (!channels[0] || !channels[1] || !channels[2]) continue;
    for (int c = 0; c < 3; ++c) {
      // A channel with keys of its own is animated and keeps what the bake copied for it.
      if (channels[c]->keys.getKeyFrameCount() != 0) continue;
      AnimatedProperty* target = findProperty(element(i)->getPropertySet(), names[c]);
      if (!target) continue;
      // Whatever the resampling left is removed first, so the light's colour at frame 0 is the
      // only key.
      target->keys.clear();
      target->keys.setKeyFrame(light->color[c], 0, kMode);
    }
  }
}

// Cuts a property at the frame limit, both by number of keys and by distance from its first key,
// so that a few widely spaced keys cannot stretch over more frames than the buffer can hold.
void AnimatedSceneExport::limitFrames(AnimatedPropertySet& r_set, const std::string& p_part) {
  for (uint32_t k = 0; k < r_set.getAnimatedPropertyCount(); ++k) {
    AnimatedProperty* property = r_set.getAnimatedProperty(k);
    KeyFrameSequence& keys = property->keys;
    const uint32_t n = keys.getKeyFrameCount();
    if (n == 0) continue;
    const uint64_t first = keys.keys()[0].frame;
    uint32_t keep = 0;
    while (keep < n && keep < kMaxFrames && uint64_t(keys.keys()[keep].frame) - first < kMaxFrames) ++keep;
    if (keep == n) continue;
    // Keys stand in frame order, so what exceeds the limit is always the tail.
    keys.removeKeyFrames(keep, n - keep);
    logWarning("animated property %s of %s cut to %u frames", property->name.c_str(), p_part.c_str(), kMaxFrames);
  }
}

}  // namespace orvo
