/*
 * Turns a scene time into the clip index and clip time at which the imported model is sampled, and
 * stores that playback state. A query resolves the index first. The time then comes from the
 * progress value when that property has keys, else from the playback speed and the time since the
 * latest animation key. Custom ranges own no motion: they are stretches of clip 0, so their times
 * are offset by its start and checked against its end. The time queries read fields that the
 * property set also has bound, which is why keyed values take effect here without being passed in.
 */
#include "anim/animationset.h"

#include <cmath>

#include "anim/deformerblocks.h"
#include "anim/importedanimation.h"
#include "anim/importedobjectanimation.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"
#include "core/serializer.h"
#include "core/stream.h"

namespace orvo {

namespace {

// v minus v truncated toward zero through a 64-bit integer whose low 32 bits are taken as an
// unsigned number: the fractional part for 0 <= v < 2^32. Values the integer cannot hold
// (not finite, 2^63 and beyond) give 0 instead of an undefined conversion.
float fractionOf(float p_value) {
  // The limit lies just under 2^63, about 9.22e18, so the cast to int64_t below stays defined. A
  // value of 2.75 gives whole = 2 and returns 0.75.
  if (!std::isfinite(p_value) || std::fabs(p_value) >= 9.2e18f) return 0.0f;
  const float whole = float(uint32_t(uint64_t(int64_t(p_value))));
  return p_value - whole;
}

// u mod d for d > 0 as u − q d with q = u / d truncated like fractionOf; quotients past 2^32
// (where the 32-bit truncation would no longer wrap) use fmod, and values that are not finite
// give 0.
float remainderOf(float p_value, float p_span) {
  const float quotient = p_value / p_span;
  if (!std::isfinite(quotient)) return 0.0f;
  if (std::fabs(quotient) >= 4294967296.0f) return std::fmod(p_value, p_span);
  // With u = 7 and d = 3 the quotient 2.33 truncates to 2, leaving 7 − 2 · 3 = 1.
  return p_value - float(uint32_t(uint64_t(int64_t(quotient)))) * p_span;
}

// Plays u forwards from a, or backwards from a + d, wrapping around the span d when it loops;
// otherwise the time stops at the span's far end and holds it (u not a number holds the start).
// A loop reaches the far end before it wraps: u = d, 2d, ... give the last frame, not the first
// again, so a clip's last frame is shown at its own time.
float wrapped(float p_start, float p_span, float p_u, bool p_forwards, bool p_loop) {
  float r = p_loop ? remainderOf(p_u, p_span) : (p_u > 0.0f ? std::fmin(p_u, p_span) : 0.0f);
  // With start 2, span 4 and u = 5, r is 1: forwards gives 3, backwards 5. At u = 4 the remainder
  // 0 becomes 4, so forwards shows 6 and backwards 2. The u > 0 test keeps the very first instant
  // at the start of the motion instead of its end.
  if (p_loop && r == 0.0f && p_u > 0.0f && std::isfinite(p_u)) r = p_span;
  return p_forwards ? p_start + r : p_start + p_span - r;
}

}  // namespace

void CustomAnimation::updateLength(float p_framesPerSecond) {
  // The order test comes before the subtraction because both frames are unsigned: an end below the
  // start would wrap to a huge count. Frames 10 to 40 at 30 frames per second give 1 second.
  length = p_framesPerSecond != 0.0f && startFrame < endFrame ? float(endFrame - startFrame) / p_framesPerSecond : 0.0f;
}

// A new set starts with one custom range over frames 0 to 5. read() replaces it when the stream
// holds a count of custom ranges.
AnimationSet::AnimationSet() { customAnimations.emplace_back("Custom #1", 5); }

AnimationSet::~AnimationSet() = default;

// The property set receives the addresses of this object's fields, so the set has to stay in place
// while those properties are in use. The owner is assigned first because the range update at the
// end returns early without one.
void AnimationSet::registerModelProperties(SceneObjectAnimator& r_modelAnimator) {
  owner = &r_modelAnimator;
  AnimatedPropertySet& set = *r_modelAnimator.propertySet;
  PropertyGroup* root = set.getRootGroup();
  set.registerAnimatedProperty("CurrentAnimation", &currentAnimation, root, "Current Animation", 0);
  set.registerAnimatedProperty("AnimationProgress", &progress, root, "Animation Progress", 0.0f, 1.0f);
  set.registerAnimatedProperty("PlaybackSpeed", &playbackSpeed, root, "Playback Speed", 0.0f, 0.0f);
  const struct {
    // The animation index is keyed in steps because a value blended between two keys would name
    // unrelated clips on the way; progress and speed can be interpolated.
    const char* name;
    int32_t mode;
  } modes[] = {{"CurrentAnimation", KEYFRAME_STEP}, {"AnimationProgress", KEYFRAME_SPLINE}, {"PlaybackSpeed", KEYFRAME_SPLINE}};
  for (const auto& m : modes) {
    if (AnimatedProperty* property = set.findAnimatedProperty(m.name, nullptr, true)) property->defaultKeyMode = m.mode;
  }
  updateCurrentAnimationRange();
}

bool AnimationSet::matchPartByName(const std::string& p_name, uint32_t& r_partIndex) const {
  if (!fromAlembic) return true;
  const ImportedAnimation* clip = importedSet.getAnimation(0);
  if (!clip) return false;
  for (uint32_t i = 0; i < clip->getObjectCount(); ++i) {
    const ImportedObjectAnimation* object = clip->getObjectAnimation(i);
    if (object && object->partName == p_name) {
      r_partIndex = i;
      return true;
    }
  }
  return false;
}

int32_t AnimationSet::getSampledAnimationIndex(int32_t p_index) const {
  const int32_t n = int32_t(importedSet.animationCount());
  if (n == 0) return -1;
  // With 3 clips, indices 0 to 2 and the base pose 3 pass through unchanged, while 4 and above
  // sample clip 0, where the custom ranges live. Negative indices pass through too.
  if (p_index <= n) return p_index;
  return customAnimations.empty() ? -1 : 0;
}

bool AnimationSet::firstClip(float& r_start, float& r_length, float& r_fps) const {
  const ImportedAnimation* clip = importedSet.getAnimation(0);
  if (!clip) return false;
  r_start = clip->start;
  r_length = clip->len;
  r_fps = clip->fps;
  return true;
}

const CustomAnimation* AnimationSet::customRange(int32_t p_index) const {
  // The arithmetic is 64-bit so that no 32-bit index can overflow it. With 3 clips, index 4 gives
  // 0, the first range, and index 3 gives −1 and so null. The pointer refers into the vector and
  // is invalid once ranges are added or removed.
  const int64_t h = int64_t(p_index) - int64_t(importedSet.animationCount()) - 1;
  return h >= 0 && h < int64_t(customAnimations.size()) ? &customAnimations[size_t(h)] : nullptr;
}

bool AnimationSet::getAnimationTime(SmartReference<SceneObjectAnimator> p_model, float p_sceneTime,
                                    int32_t& r_sampledIndex, float& r_clipTime, int32_t p_requestedIndex) {
  const int32_t index = p_requestedIndex == -1 ? currentAnimation : p_requestedIndex;
  r_sampledIndex = getSampledAnimationIndex(index);
  AnimatedPropertySet* properties = p_model ? p_model->propertySet.get() : nullptr;
  const AnimatedProperty* progressProperty =
      properties ? properties->findAnimatedProperty("AnimationProgress", nullptr, true) : nullptr;
  // A single key on the progress property is enough to take over: scene time, playback speed and
  // looping then play no part in the result.
  if (progressProperty && progressProperty->keys.getKeyFrameCount() > 0) {
    r_clipTime = getAnimationTimeAtPercent(index, fractionOf(progress));
    return true;
  }
  float local = p_sceneTime > 0.0f ? p_sceneTime : 0.0f;  // not-a-number starts at 0 too
  const AnimatedProperty* current =
      properties ? properties->findAnimatedProperty("CurrentAnimation", nullptr, true) : nullptr;
  if (current && sceneFrameRate > 0.0f) {
    const float frame = sceneFrameRate * local;
    // The search runs from the last key to the first and relies on keys being in frame order. It
    // finds the latest key strictly before the current frame and restarts the local time there. At
    // 30 frames per second, scene time 3 s is frame 90; a key at frame 60 leaves 3 − 2 = 1 s. With
    // no earlier key, the scene time is used as it is.
    for (uint32_t k = current->keys.getKeyFrameCount(); k-- > 0;) {
      const uint32_t keyFrame = current->keys.keys()[k].frame;
      if (frame > float(keyFrame)) {
        local -= float(keyFrame) / sceneFrameRate;
        break;
      }
    }
  }
  r_clipTime = getLoopedAnimationTime(index, local);
  return true;
}

float AnimationSet::getLoopedAnimationTime(int32_t p_index, float p_localTime) {
  const float speed = playbackSpeed;
  float u = speed * p_localTime;
  // The distance played is made positive and the direction kept apart in forwards, as wrapped()
  // expects. Speed −2 at 1.5 s gives u = 3 backwards, so a clip from 0 with length 4 is sampled at
  // 4 − 3 = 1.
  if (!(speed > 0.0f)) u = -u;
  const bool forwards = speed >= 0.0f;
  const int32_t n = int32_t(importedSet.animationCount());
  if (n == 0) return 0.0f;
  if (p_index >= 0 && p_index < n) {
    const ImportedAnimation& clip = *importedSet.getAnimation(uint32_t(p_index));
    // A clip without length shows its start.
    if (!(clip.len > 0.0f)) return clip.start;
    return wrapped(clip.start, clip.len, u, forwards, loop);
  }
  if (p_index == n) return 0.0f;
  float a0 = 0, d0 = 0, fps = 0;
  if (!firstClip(a0, d0, fps) || customAnimations.empty()) return 0.0f;
  const CustomAnimation* range = customRange(p_index);
  if (!range) {
    logWarning("AnimationSet::getLoopedAnimationTime - Bad custom animation index %i", int(p_index));
    return 0.0f;
  }
  if (!(fps > 0.0f) || !std::isfinite(fps)) return 0.0f;
  // Range frames become seconds at the first clip's own rate, not the scene's. Frames 30 to 90 at
  // 30 frames per second give cs = 1 and span = 2; u = 2.5 then wraps to 0.5, and the time is a0 +
  // 1.5.
  const float cs = float(range->startFrame) / fps;
  const float span = float(range->endFrame) / fps - cs;
  if (!(span > 0.0f)) return 0.0f;
  const float t = a0 + wrapped(cs, span, u, forwards, loop);
  // A range may reach past the end of clip 0. Only the times beyond that end fall back to 0; the
  // earlier part of such a range still plays.
  if (t > a0 + d0) {
    logWarning("AnimationSet::getLoopedAnimationTime - looped custom anim time exceeds anim0 %f %f", double(t),
               double(a0 + d0));
    return 0.0f;
  }
  return t;
}

// Despite the name, p_fraction runs from 0 to 1: 0.25 in a clip with start 1 and length 4 gives 2.
// Index cases are the same as in getLoopedAnimationTime, but speed and loop are not consulted.
float AnimationSet::getAnimationTimeAtPercent(int32_t p_index, float p_fraction) {
  const int32_t n = int32_t(importedSet.animationCount());
  if (n == 0) return 0.0f;
  if (p_index >= 0 && p_index < n) {
    const ImportedAnimation& clip = *importedSet.getAnimation(uint32_t(p_index));
    return clip.len > 0.0f ? clip.start + p_fraction * clip.len : clip.start;
  }
  if (p_index == n) return 0.0f;
  float a0 = 0, d0 = 0, fps = 0;
  if (!firstClip(a0, d0, fps) || customAnimations.empty()) return 0.0f;
  const CustomAnimation* range = customRange(p_index);
  if (!range) {
    logWarning("AnimationSet::getAnimationTimeAtPercent - Bad custom animation index?");
    return 0.0f;
  }
  if (!(fps > 0.0f) || !std::isfinite(fps)) return 0.0f;
  const float cs = float(range->startFrame) / fps;
  const float span = float(range->endFrame) / fps - cs;
  if (!(span > 0.0f)) {
    logWarning("AnimationSet::getAnimationTimeAtPercent - got negative length for custom anim");
    return 0.0f;
  }
  const float t = a0 + cs + span * p_fraction;
  if (t > a0 + d0) {
    logWarning("AnimationSet::getAnimationTimeAtPercent - custom anim time exceeds anim0 at percent %f",
               double(p_fraction));
    return 0.0f;
  }
  return t;
}

// Lengths are at normal speed: a custom range is measured at clip 0's rate, so frames 30 to 90 at
// 30 give 2 s. CustomAnimation::length differs, since updateCustomLengths uses the scene rate
// times the playback speed.
float AnimationSet::getAnimationLength(int32_t p_index) {
  const int32_t n = int32_t(importedSet.animationCount());
  if (n == 0) return 0.0f;
  if (p_index >= 0 && p_index < n) return importedSet.getAnimation(uint32_t(p_index))->len;
  if (p_index == n) return 0.0f;
  float a0 = 0, d0 = 0, fps = 0;
  if (!firstClip(a0, d0, fps) || customAnimations.empty()) return 0.0f;
  const CustomAnimation* range = customRange(p_index);
  if (!range) {
    logWarning("AnimationSet::getAnimationLength - Bad custom animation index?");
    return 0.0f;
  }
  if (!(fps > 0.0f) || !std::isfinite(fps)) return 0.0f;
  return float(range->endFrame) / fps - float(range->startFrame) / fps;
}

// Both ends are inclusive, so a clip whose first object has 10 frames yields 0 to 9. The base pose
// and indices that name nothing yield 0 and 0. Custom ranges return their stored frames unchanged.
void AnimationSet::getAnimationFrameRange(int32_t p_index, uint32_t& r_first, uint32_t& r_last) const {
  r_first = r_last = 0;
  const int32_t n = int32_t(importedSet.animationCount());
  if (p_index >= 0 && p_index < n) {
    const ImportedAnimation& clip = *importedSet.getAnimation(uint32_t(p_index));
    const ImportedObjectAnimation* first = clip.getObjectCount() ? clip.getObjectAnimation(0) : nullptr;
    // A clip without frames spans frame 0 alone.
    if (first && first->frameCount > 0) r_last = first->frameCount - 1;
    return;
  }
  if (const CustomAnimation* range = p_index > n ? customRange(p_index) : nullptr) {
    r_first = range->startFrame;
    r_last = range->endFrame;
  }
}

void AnimationSet::updateCurrentAnimationRange() {
  if (!hasImportedAnimations() || !owner || !owner->propertySet) return;
  AnimatedProperty* property = owner->propertySet->findAnimatedProperty("CurrentAnimation", nullptr, true);
  if (!property) return;
  property->minimum = 0.0f;
  // The top index is clips plus ranges because the base pose takes one place between them: 2 clips
  // and 1 range allow 0 to 3. Call this again whenever either count changes, or the property keeps
  // its old limit.
  property->maximum = float(importedSet.animationCount() + customAnimations.size());
}

void AnimationSet::updateCustomLengths() {
  // Backwards playback lasts as long as forwards, hence the absolute value. At scene rate 30 and
  // speed −2, a range of 60 frames lasts 1 s; at speed 0 its length becomes 0.
  const float rate = std::fabs(sceneFrameRate * playbackSpeed);
  for (CustomAnimation& range : customAnimations) range.updateLength(rate);
}

// The order is fixed: the main block, then the custom ranges, then the imported data. read() walks
// the stream in the same order and uses the two counts in the main block to know what follows.
bool AnimationSet::write(Serializer& p_serializer) {
  bool ok;
  {
    Serializer::WriteBlock block("AnimSet", p_serializer);
    block.addI32("anmndx", currentAnimation);
    block.addFloat("anmspeed", playbackSpeed);
    block.addBool("wraploop", loop);
    block.addU32("bkdanims", importedSet.animationCount());
    block.addU32("cstanims", uint32_t(customAnimations.size()));
    block.addFloat("anmscale", importedSet.scale);
    ok = block.finish();
  }
  for (const CustomAnimation& range : customAnimations) {
    Serializer::WriteBlock block("CustAnim", p_serializer);
    block.addString("name", range.name);
    block.addU32("startF", range.startFrame);
    block.addU32("endF", range.endFrame);
    // finish() stands first so that it runs for this block even after an earlier one has failed.
    ok = block.finish() && ok;
  }
  if (hasImportedAnimations()) importedSet.write(p_serializer);
  return ok;
}

bool AnimationSet::read(Serializer& p_serializer, uint64_t p_stasisKey) {
  // These defaults apply when the block or an entry is absent: index and speed are then reset,
  // whereas loop is read straight into its field and keeps its present value.
  int32_t index = 0;
  float speed = 1.0f, storedScale = 1.0f;
  uint32_t clips = 0, customs = 0;
  bool hasClips = false, hasCustoms = false;
  {
    Serializer::ReadBlock block("AnimSet", p_serializer);
    if (block.found()) {
      block.readBlockI32("anmndx", &index);
      block.readBlockFloat("anmspeed", &speed);
      block.readBlockBool("wraploop", &loop);
      hasClips = block.readBlockU32("bkdanims", &clips);
      hasCustoms = block.readBlockU32("cstanims", &customs);
      block.readBlockFloat("anmscale", &storedScale);
    }
  }
  currentAnimation = index;
  playbackSpeed = speed;
  if (hasCustoms) {
    customAnimations.clear();
    // Ranges are taken while their blocks follow: a count past them keeps what was read.
    for (uint32_t i = 0; i < customs && nextBlockIs(p_serializer, "CustAnim"); ++i) {
      CustomAnimation range("DefaultName", 0);
      Serializer::ReadBlock block("CustAnim", p_serializer);
      block.readBlockString("name", &range.name);
      block.readBlockU32("startF", &range.startFrame);
      block.readBlockU32("endF", &range.endFrame);
      customAnimations.push_back(std::move(range));
    }
    if (customAnimations.size() < customs) {
      logWarning("AnimationSet::read - %u of %u custom animations found", unsigned(customAnimations.size()), customs);
    }
  }
  bool ok = true;
  if (hasClips && clips != 0) {
    if (importedSet.retrieveFromStasis(p_stasisKey)) {
      importedSet.scale = storedScale;
      Stream* stream = p_serializer.stream;
      // The stored data must be accounted for even though the clips came from the store. Differs
      // discards the retrieved set and reads the stream's; NotPacked steps over serializedSize
      // bytes, so that later reads start behind them.
      const ImportedAnimationSet::StoredMatch match = importedSet.matchStoredData(p_serializer);
      if (match == ImportedAnimationSet::StoredMatch::Differs) {
        // The parked set is not this stream's (the model's file was reloaded since): the
        // stream's own set is read.
        importedSet.clear();
        importedSet.packedCopy.clear();
        ok = importedSet.read(p_serializer);
        importedSet.scale = storedScale;
      } else if (match == ImportedAnimationSet::StoredMatch::NotPacked &&
                 (!stream || !stream->skip(int64_t(importedSet.serializedSize)))) {
        logWarning("AnimationSet::read - cannot skip %llu bytes of imported animation",
                   (unsigned long long)importedSet.serializedSize);
        ok = false;
      }
    } else {
      ok = importedSet.read(p_serializer);
    }
  }
  // This waits until both the ranges and the clips are settled, because the property's maximum is
  // the sum of their counts.
  updateCurrentAnimationRange();
  return ok;
}

}  // namespace orvo
