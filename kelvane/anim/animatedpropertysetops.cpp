// The set-wide keyframe operations of AnimatedPropertySet: playback, keying, retiming,
// cropping, copying between sets and property paths.
#include <cmath>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"

namespace orvo {

namespace {

// How many properties before p_property in the list share its name and display name.
uint32_t occurrenceIndex(const AnimatedPropertySet& p_set, const AnimatedProperty* p_property) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < p_set.getAnimatedPropertyCount(); ++i) {
    const AnimatedProperty* other = p_set.getAnimatedProperty(i);
    if (other == p_property) break;
    if (other->name == p_property->name && other->displayName == p_property->displayName) ++count;
  }
  return count;
}

int64_t matchIndex(const AnimatedPropertySet& p_in, const AnimatedPropertySet& p_of, const AnimatedProperty* p_property) {
  uint32_t wanted = occurrenceIndex(p_of, p_property);
  for (uint32_t i = 0; i < p_in.getAnimatedPropertyCount(); ++i) {
    const AnimatedProperty* candidate = p_in.getAnimatedProperty(i);
    if (candidate->name == p_property->name && candidate->displayName == p_property->displayName) {
      if (wanted == 0) return i;
      --wanted;
    }
  }
  return -1;
}

}  // namespace

AnimatedProperty* AnimatedPropertySet::findMatch(const AnimatedPropertySet& p_set,
                                                 const AnimatedProperty* p_property) const {
  int64_t index = matchIndex(*this, p_set, p_property);
  return index < 0 ? nullptr : m_properties[size_t(index)];
}

bool AnimatedPropertySet::applyAtFrame(float p_frame) {
  bool any = false;
  for (AnimatedProperty* property : m_properties) any = property->applyAtFrame(p_frame) || any;
  return any;
}

void AnimatedPropertySet::storeLastValues() {
  for (AnimatedProperty* property : m_properties) property->storeLastValue();
}

bool AnimatedPropertySet::setKeysAtFrame(uint32_t p_frame, bool p_force) {
  bool any = false;
  for (AnimatedProperty* property : m_properties) any = property->keyIfChanged(p_frame, p_force) || any;
  return any;
}

bool AnimatedPropertySet::updateKeysAtFrame(uint32_t p_frame) {
  bool any = false;
  for (AnimatedProperty* property : m_properties) any = property->updateKeyAtFrame(p_frame) || any;
  return any;
}

bool AnimatedPropertySet::clearAllKeys() {
  for (AnimatedProperty* property : m_properties) property->keys.clear();
  return true;
}

uint32_t AnimatedPropertySet::retimedFrame(uint32_t p_frame, float p_frameRate, double p_scale) {
  if (!(p_frameRate > 0.0f) || !std::isfinite(p_frameRate)) return 0;
  // The key's time (frame / fps) x scale taken back at fps is frame x scale. Worked in double on
  // the frame itself: in float, frames past 2^24 fell on their even neighbours (two keys a frame
  // apart became one), and the time's rounding moved an exact half up.
  const double v = double(p_frame) * p_scale;
  if (!(v >= 0.0)) return 0;  // negative, or no number at all
  if (!(v < 4294967296.0)) return 0xFFFFFFFFu;  // saturate instead of wrapping
  const double whole = std::floor(v);
  uint32_t frame = uint32_t(whole);
  if (v - whole > 0.5f && frame != 0xFFFFFFFFu) ++frame;
  return frame;
}

bool AnimatedPropertySet::checkRetimeCollisions(float p_frameRate, double p_scale, uint32_t& r_count) const {
  r_count = 0;
  for (const AnimatedProperty* property : m_properties) {
    const KeyFrame* keys = property->keys.keys();
    for (uint32_t i = 1; i < property->keys.getKeyFrameCount(); ++i) {
      if (retimedFrame(keys[i - 1].frame, p_frameRate, p_scale) == retimedFrame(keys[i].frame, p_frameRate, p_scale)) {
        ++r_count;
      }
    }
  }
  return r_count > 0;
}

bool AnimatedPropertySet::retimeKeyFrames(float p_frameRate, double p_scale, bool p_normalize) {
  for (AnimatedProperty* property : m_properties) {
    KeyFrameSequence& keys = property->keys;
    if (p_normalize) {
      std::vector<KeyFrame> copy(keys.keys(), keys.keys() + keys.getKeyFrameCount());
      keys.clear();
      for (const KeyFrame& key : copy) keys.setKeyFrame(key.value, key.frame, key.lerptype);
      continue;
    }
    // A key landing on or before the previous one goes on the frame after it. Keys pushed past
    // the last frame index a key can have are then lined up below it, each on a frame of its
    // own, so that a huge ratio keeps every key and their order.
    const uint32_t n = keys.getKeyFrameCount();
    std::vector<uint64_t> frames(n);
    for (uint32_t i = 0; i < n; ++i) {
      frames[i] = retimedFrame(keys.keys()[i].frame, p_frameRate, p_scale);
      if (i > 0 && frames[i] <= frames[i - 1]) frames[i] = frames[i - 1] + 1;
    }
    uint64_t ceiling = 0xFFFFFFFFull;
    for (uint32_t i = n; i-- > 0;) {
      if (frames[i] > ceiling) frames[i] = ceiling;
      ceiling = frames[i] > 0 ? frames[i] - 1 : 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
      KeyFrame key = keys.keys()[i];
      key.frame = uint32_t(frames[i]);
      keys.overwriteKeyFrame(i, key);
    }
  }
  return true;
}

bool AnimatedPropertySet::resampleKeyFrames(float p_frameRate, double p_ratio, bool p_deleteOverlaps) {
  if (!p_deleteOverlaps) return retimeKeyFrames(p_frameRate, p_ratio, false);
  for (AnimatedProperty* property : m_properties) {
    KeyFrameSequence& keys = property->keys;
    if (keys.getKeyFrameCount() == 0) continue;
    const std::vector<KeyFrame> copy(keys.keys(), keys.keys() + keys.getKeyFrameCount());
    keys.clear();
    for (const KeyFrame& key : copy) {
      const uint32_t frame = retimedFrame(key.frame, p_frameRate, p_ratio);
      const uint32_t before = keys.getKeyFrameCount();
      // The keys set so far are in order, so a key landing on the last one's frame merges into
      // it as setKeyFrame would, without its scan from the first key.
      if (before > 0 && keys.keys()[before - 1].frame == frame) {
        KeyFrame merged = keys.keys()[before - 1];
        if (merged.value == key.value) continue;
        merged.value = key.value;
        keys.overwriteKeyFrame(before - 1, merged);
        continue;
      }
      keys.setKeyFrame(key.value, frame, key.lerptype);
      if (keys.getKeyFrameCount() == before) continue;  // merged: the key already there keeps its tangents
      // A key of its own keeps its tangent weights: the retiming moves it, it does not reshape it.
      // Retimed frames never decrease, so the new key is found at the end at once.
      for (uint32_t i = keys.getKeyFrameCount(); i-- > 0;) {
        if (keys.keys()[i].frame != frame) continue;
        KeyFrame moved = key;
        moved.frame = frame;
        keys.overwriteKeyFrame(i, moved);
        break;
      }
    }
  }
  return true;
}

namespace {

bool isSplineMode(int32_t p_mode) { return p_mode == KEYFRAME_SPLINE || p_mode == KEYFRAME_SPLINE_BREAK; }

// A spline key's tangents come from its neighbours, so cutting keys away bends the curve at the
// keys next to the cuts. Those keys get the slopes the curve had there before (p_original,
// whose frames are p_offset later): spline keys as split tangents, a linear or stepped key
// that ends a spline stretch through its incoming weight.
void keepCurveAtCuts(KeyFrameSequence& r_keys, const KeyFrameSequence& p_original, uint32_t p_offset) {
  const uint32_t n = r_keys.getKeyFrameCount();
  if (n < 2) return;
  const uint32_t candidates[4] = {0, 1, n - 2, n - 1};
  // Every slope is read before any key changes: a key's new weights change its neighbours'.
  struct Fix {
    uint32_t index;
    double in, out, nowIn, nowOut;
  };
  std::vector<Fix> fixes;
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t i = candidates[c];
    if (!fixes.empty() && i <= fixes.back().index) continue;
    const double frame = double(r_keys.keys()[i].frame);
    fixes.push_back({i, p_original.slopeAt(frame + p_offset, true), p_original.slopeAt(frame + p_offset, false),
                     r_keys.slopeAt(frame, true), r_keys.slopeAt(frame, false)});
  }
  const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * (1.0 + std::fabs(b)); };
  for (const Fix& fix : fixes) {
    const uint32_t i = fix.index;
    KeyFrame key = r_keys.keys()[i];
    const bool hasIn = i > 0 && isSplineMode(r_keys.keys()[i - 1].lerptype);
    const bool hasOut = i + 1 < n && isSplineMode(key.lerptype);
    if ((!hasIn || same(fix.nowIn, fix.in)) && (!hasOut || same(fix.nowOut, fix.out))) continue;
    const double inLength = i > 0 ? double(key.frame) - double(r_keys.keys()[i - 1].frame) : 0.0;
    const double outLength = i + 1 < n ? double(r_keys.keys()[i + 1].frame) - double(key.frame) : 0.0;
    if (isSplineMode(key.lerptype) || i + 1 == n) {
      // The last key starts no stretch, so its mode only chooses how its tangent is read.
      key.lerptype = KEYFRAME_SPLINE_BREAK;
      if (hasIn) key.weighIn = fix.in * inLength;
      if (hasOut) key.weighOut = fix.out * outLength;
      if (!hasIn) key.weighIn = key.weighOut;
      if (!hasOut) key.weighOut = key.weighIn;
    } else if (hasIn) {
      // The incoming tangent is the neighbours' difference scaled by the weight.
      const KeyFrame& previous = r_keys.keys()[i - 1];
      const double f3 = i + 1 < n ? double(r_keys.keys()[i + 1].frame) : double(key.frame) + 1.0;
      const double v3 = i + 1 < n ? r_keys.keys()[i + 1].value : previous.value;
      const double difference = v3 - previous.value;
      if (difference == 0.0) continue;
      const double weight = fix.in * (f3 - double(previous.frame)) / difference;
      if (!std::isfinite(weight)) continue;
      key.weighIn = weight;
    }
    if (std::isfinite(key.weighIn) && std::isfinite(key.weighOut)) r_keys.overwriteKeyFrame(i, key);
  }
}

}  // namespace

bool AnimatedPropertySet::cropToRange(uint32_t p_first, uint32_t p_last) {
  if (p_first > p_last) {
    logWarning("AnimatedPropertySet::cropToRange - first frame %u is after last frame %u", p_first, p_last);
    return false;
  }
  for (AnimatedProperty* property : m_properties) {
    KeyFrameSequence& keys = property->keys;
    if (keys.getKeyFrameCount() == 0) continue;
    // Both end values come from the animation as it was: a key set at the first frame would
    // otherwise reshape the curve the last frame's value is read from.
    const uint32_t ends[2] = {p_first, p_last};
    double values[2];
    for (int e = 0; e < 2; ++e) {
      property->applyAtFrame(float(ends[e]));
      values[e] = property->get();
    }
    const KeyFrameSequence original = keys;
    if (!property->locked) {
      for (int e = 0; e < 2; ++e) {
        // A key put inside a linear or stepped stretch takes that stretch's mode, so the
        // stretch it starts stays what it was.
        int32_t mode = property->defaultKeyMode;
        for (uint32_t i = 1; i < original.getKeyFrameCount(); ++i) {
          const KeyFrame& left = original.keys()[i - 1];
          if (left.frame < ends[e] && ends[e] < original.keys()[i].frame) {
            if (left.lerptype == KEYFRAME_LINEAR || left.lerptype == KEYFRAME_STEP) mode = left.lerptype;
            break;
          }
        }
        keys.setKeyFrame(values[e], ends[e], mode);
      }
    }
    // The keys inside the range move down over the others in one pass, their frames counted
    // from the first frame; the rest is cut off the end.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < keys.getKeyFrameCount(); ++i) {
      KeyFrame key = keys.keys()[i];
      if (key.frame < p_first || key.frame > p_last) continue;
      key.frame -= p_first;
      keys.overwriteKeyFrame(kept++, key);
    }
    keys.removeKeyFrames(kept, keys.getKeyFrameCount() - kept);
    keepCurveAtCuts(keys, original, p_first);
  }
  return true;
}

bool AnimatedPropertySet::copyKeyFramesFromDuplicate(const AnimatedPropertySet* p_source) {
  if (!p_source) return false;
  const uint32_t count = p_source->getAnimatedPropertyCount();
  if (count != getAnimatedPropertyCount()) {
    logWarning("AnimatedPropertySet::copyKeyFramesFromDuplicate expected %i properties, dst has %i", int(count),
               int(getAnimatedPropertyCount()));
    return false;
  }
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    const AnimatedProperty* source = p_source->m_properties[i];
    AnimatedProperty* destination = m_properties[i];
    if (source->name != destination->name) {
      logWarning("AnimatedPropertySet::copyKeyFramesFromDuplicate name mismatch for prop %i of %i", int(i), int(count));
      logWarning("Expected \"%s\", got \"%s\"", source->name.c_str(), destination->name.c_str());
      return false;
    }
    for (uint32_t k = 0; k < source->keys.getKeyFrameCount(); ++k) {
      if (!destination->keys.appendKeyFrame(source->keys.keys()[k])) {
        logWarning("INTERNAL ERROR: AnimatedPropertySet::copyKeyFramesFromDuplicate append keyframes failed");
        ok = false;
      }
    }
  }
  return ok;
}

bool AnimatedPropertySet::mirrorPropertiesInto(AnimatedPropertySet& r_destination) const {
  for (const AnimatedProperty* property : m_properties) {
    AnimatedProperty* match = r_destination.findMatch(*this, property);
    if (!match) {
      match = new AnimatedPropertyScalar<float>(&r_destination.m_mirrorScratch);
      r_destination.adoptProperty(match);
    }
    AnimatedProperty::copySettings(*match, *property);
  }
  return true;
}

bool AnimatedPropertySet::copyAllPropertiesOverRange(AnimatedPropertySet& r_destination, uint32_t p_first,
                                                     uint32_t p_count, const SceneObjectAnimator* p_animator) {
  for (AnimatedProperty* source : m_properties) {
    AnimatedProperty* destination = r_destination.findMatch(*this, source);
    if (!destination) {
      logWarning("AnimatedPropertySet::copyAllPropertiesOverRange expected dstProp matching %s, none found - verify "
                 "matching set",
                 source->name.c_str());
      return false;
    }
    if (source->keys.getKeyFrameCount() != 0) {
      source->keys.resampleRange(destination->keys, p_first, p_count);
    } else if (!(source->name == "Visible" && p_animator && p_animator->hasVisibilityAnimation())) {
      destination->keys.setKeyFrame(source->get(), 0, KEYFRAME_SPLINE);
    }
  }
  return true;
}

bool AnimatedPropertySet::getPropertyPath(const AnimatedProperty* p_property, std::string& r_path) const {
  if (!m_root) return false;
  PropertyGroup* group = findGroupOfProperty(p_property);
  if (!group) return false;
  // The holding group's name appears twice and the root's never: the exporter's names
  // depend on exactly this form.
  r_path = std::string(group->name) + p_property->displayName;
  for (PropertyGroup* current = group; current->parent; current = current->parent) {
    r_path = std::string(current->name) + r_path;
  }
  return true;
}

bool AnimatedPropertySet::collectPropertyPaths(const AnimatedPropertySet& p_other,
                                               std::vector<std::string>& r_paths) const {
  const size_t base = r_paths.size();
  for (const AnimatedProperty* property : p_other.m_properties) r_paths.push_back(property->name);
  for (const AnimatedProperty* property : m_properties) {
    int64_t index = matchIndex(p_other, *this, property);
    if (index < 0) continue;
    std::string path;
    if (getPropertyPath(property, path)) r_paths[base + size_t(index)] = path;
  }
  return true;
}

}  // namespace orvo
