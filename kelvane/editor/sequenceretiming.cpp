#include "editor/sequenceretiming.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "anim/timeline.h"
#include "scene/fourcc.h"
#include "core/numbertext.h"
#include "core/log.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/graphcurvedata.h"
#include "editor/propertycurveeditor.h"
#include "editor/sceneanimatedsets.h"
#include "gui/windowregistry.h"
#include "gui/shell.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/turntablesceneobject.h"

namespace orvo {

namespace {

std::string fixed(float p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", double(p_value));
  return text;
}

// The overlap question: Yes deletes the extra keys.
bool askDeleteOverlaps(uint32_t p_count) {
  char text[512];
  std::snprintf(text, sizeof(text),
                "WARNING: Found %i overlapping keyframes at this framerate - Ok to delete intermediate keyframes?\n"
                "Click \"Yes\" to delete extra keyframes, \"No\" to save clusters.",
                int(p_count));
  return messageBox(MESSAGE_BOX_YES_NO, text, "Delete extra keyframes?") == 1;
}

// Asks the overlap question only when the ratio puts keys on one frame; false otherwise.
bool deleteOverlapsFor(const Scene& p_scene, double p_ratio, uint32_t* r_overlaps) {
  bool found = false;
  const uint32_t count = countOverlappingKeyframes(p_scene, p_ratio, found);
  if (r_overlaps) *r_overlaps = count;
  return found && askDeleteOverlaps(count);
}

bool coversWholeSequence(const Timeline& p_timeline) {
  return p_timeline.selectedStart == 0 && uint64_t(p_timeline.selectedEnd) + 1 == p_timeline.frameCount;
}

// trunc(p_value) as a frame count, at least 1.
uint32_t frameCountOf(double p_value) {
  if (!(p_value >= 1.0)) return 1;
  if (p_value >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(p_value);
}

// The frames of a length in frames worked out from float factors, taken whole where they fall
// within the factors' float error of a whole number: 4.2 s at 25 fps are 105 frames, where the
// float product 104.99999 made them 104.
uint32_t wholeFrameCount(double p_frames) {
  const double nearest = std::round(p_frames);
  if (std::fabs(p_frames - nearest) <= 1e-5 * std::max(1.0, nearest)) p_frames = nearest;
  return frameCountOf(p_frames);
}

// The sequence's length in seconds as the retiming works with it: the frame count over the rate
// in double when the stored length is that number taken in float (as every length snapped to
// whole frames is, also by the float division of earlier versions), else the stored length.
// Past 2^24 frames the float length is off by whole frames.
double exactLength(const Timeline& p_timeline) {
  const double counted = double(p_timeline.frameCount) / double(p_timeline.fps);
  const bool snapped = float(counted) == p_timeline.length ||
                       float(p_timeline.frameCount) / p_timeline.fps == p_timeline.length;
  return snapped ? counted : double(p_timeline.length);
}

// The range set through the timeline's setters in an order both can accept.
void setRange(Timeline& r_timeline, uint32_t p_start, uint32_t p_end) {
  if (p_start < r_timeline.selectedEnd) {
    r_timeline.setSelectedStartFrameIndex(p_start);
    r_timeline.setSelectedEndFrameIndex(p_end);
  } else {
    r_timeline.setSelectedEndFrameIndex(p_end);
    r_timeline.setSelectedStartFrameIndex(p_start);
  }
}

// The range and the current frame made valid after the frame count was set directly.
void keepIndicesInside(Timeline& r_timeline) {
  const uint32_t last = r_timeline.frameCount - 1;
  if (r_timeline.selectedStart >= r_timeline.frameCount) {
    r_timeline.selectedStart = 0;
    r_timeline.selectedEnd = last;
  } else if (r_timeline.selectedEnd >= last) {
    r_timeline.selectedEnd = last;
  }
  if (r_timeline.selectedStart >= r_timeline.selectedEnd) {
    r_timeline.selectedStart = 0;
    r_timeline.selectedEnd = std::min<uint32_t>(1, last);
  }
}

void setFrameInside(Timeline& r_timeline, uint32_t p_frame) {
  r_timeline.setCurrentFrame(std::min(p_frame, r_timeline.frameCount - 1));
}

}  // namespace

std::function<void()>& keyframesRetimedListener() {
  static std::function<void()> s_listener;
  return s_listener;
}

void resampleAllKeyframes(Scene& r_scene, double p_ratio, bool p_deleteOverlaps) {
  const float fps = r_scene.timeline.fps;
  // The curves of the Keyframes window keep their selected keys: by index where the retiming
  // kept every key, else by where the selected frames went (merged keys are one key now).
  auto* window = dynamic_cast<AnimatedPropertyEditor*>(WindowRegistry::findWindow("animprops"));
  PropertyCurveEditor* editor = window ? window->getCurveEditor() : nullptr;
  std::vector<uint32_t> counts;
  for (uint32_t c = 0; editor && c < editor->curveCount(); ++c) {
    const GraphCurveData* curve = editor->getCurve(c);
    counts.push_back(curve && curve->property ? curve->property->keys.getKeyFrameCount() : 0);
  }
  for (AnimatedPropertySet* set : allAnimatedSets(r_scene)) set->resampleKeyFrames(fps, p_ratio, p_deleteOverlaps);
  for (uint32_t c = 0; editor && c < editor->curveCount() && c < counts.size(); ++c) {
    GraphCurveData* curve = editor->getCurve(c);
    if (!curve || !curve->property || curve->frameIndices.empty()) continue;
    if (curve->property->keys.getKeyFrameCount() == counts[c] && curve->keyframeIndices.size() == curve->frameIndices.size()) {
      curve->refreshFrameIndices();
      continue;
    }
    std::vector<uint32_t> frames;
    for (uint32_t frame : curve->frameIndices) {
      const uint32_t moved = AnimatedPropertySet::retimedFrame(frame, fps, p_ratio);
      if (std::find(frames.begin(), frames.end(), moved) != frames.end()) continue;
      for (uint32_t k = 0; k < curve->property->keys.getKeyFrameCount(); ++k)
        if (curve->property->keys.keys()[k].frame == moved) {
          frames.push_back(moved);
          break;
        }
    }
    curve->frameIndices = frames;
    curve->refreshKeyFrameIndices();
  }
  if (keyframesRetimedListener()) keyframesRetimedListener()();
}

uint32_t countOverlappingKeyframes(const Scene& p_scene, double p_ratio, bool& r_found) {
  const float fps = p_scene.timeline.fps;
  uint32_t total = 0;
  for (const AnimatedPropertySet* set : allAnimatedSets(p_scene)) {
    uint32_t count = 0;
    set->checkRetimeCollisions(fps, p_ratio, count);
    total += count;
  }
  r_found = total > 0;
  return total;
}

bool commitSequenceLength(Scene& r_scene, const char* p_text, std::string& r_fieldText, uint32_t* r_overlaps) {
  if (r_overlaps) *r_overlaps = 0;
  Timeline& timeline = r_scene.timeline;
  r_fieldText.clear();
  const float oldLength = timeline.length;
  const double oldExact = exactLength(timeline);
  double typed = oldLength;
  if (!p_text || !readTypedNumber(p_text, typed)) typed = oldLength;
  // 1. A length longer than the frame count can hold (1e39 or inf typed) is refused with its
  //    own limit: "must be >= 0" would tell the user a huge length is negative.
  const double longest = double(0xFFFFFFFFu) / double(timeline.fps);
  if (typed > longest) {
    messageBox(MESSAGE_BOX_OK, ("Sequence length must be at most " + fixed(float(longest))).c_str(),
               "Invalid Sequence Length");
    r_fieldText = fixed(oldLength);
    return false;
  }
  if (!std::isfinite(typed) || typed < 0.0) {
    messageBox(MESSAGE_BOX_OK, "Sequence length must be >= 0", "Invalid Sequence Length");
    r_fieldText = fixed(oldLength);
    return false;
  }
  const float value = float(typed);
  if (value == oldLength) return false;
  // 2.
  const bool shorter = value < oldLength;
  const int answer =
      shorter ? messageBox(MESSAGE_BOX_YES_NO_CANCEL,
                           "The new time is shorter. Do you want to compress keyframe times to fit within the new "
                           "sequence length? (The entire sequence will be accessible). Otherwise, click No to modify "
                           "the sequence length without changing keyframe data (extra keyframes will be inaccessible "
                           "until the length is increased again.)",
                           "Compress Keyframe Times?")
              : messageBox(MESSAGE_BOX_YES_NO_CANCEL,
                           "The new time is longer. Do you want to expand keyframe times to fit within the new "
                           "sequence length? Otherwise, click No to modify the sequence length without changing "
                           "keyframe data.",
                           "Expand Keyframe Times?");
  if (answer != 1 && answer != 0) return false;
  // 3.
  const bool whole = coversWholeSequence(timeline);
  // 4.
  // The frames of the length as typed.
  const uint32_t frames = wholeFrameCount(double(timeline.fps) * typed);
  timeline.length = value;
  timeline.frameCount = frames;
  timeline.changed = true;
  // 5.
  if (answer == 1) {
    const double ratio = oldLength > 0.0f ? typed / oldExact : 1.0;
    const bool deleteOverlaps = shorter && deleteOverlapsFor(r_scene, ratio, r_overlaps);
    resampleAllKeyframes(r_scene, ratio, deleteOverlaps);
  }
  // 6. The length snaps to whole frames.
  timeline.frameCount = frames;
  timeline.length = float(double(timeline.frameCount) / double(timeline.fps));
  // 7.
  keepIndicesInside(timeline);
  // 8.
  if (whole) setRange(timeline, 0, timeline.frameCount - 1);
  if (timeline.frame >= timeline.frameCount) setFrameInside(timeline, timeline.frame);
  // The keys moved under the current frame, which keeps its time: the scene shows their values
  // there now (the next update poses it only when the time changed).
  if (answer == 1) r_scene.animateToCurrentFrame();
  return true;
}

bool changeFrameRate(Scene& r_scene, float p_fps, bool p_deleteOverlaps) {
  Timeline& timeline = r_scene.timeline;
  // 1.
  if (p_fps == timeline.fps || !std::isfinite(p_fps) || !(p_fps > 0.0f) || p_fps > Timeline::kLargestFrameRate)
    return false;
  // 2.
  const float t = timeline.getCurrentTime();
  const bool whole = coversWholeSequence(timeline);
  const uint32_t oldStart = timeline.selectedStart, oldEnd = timeline.selectedEnd;
  const float oldFps = timeline.fps;
  // The ratios of the retiming are worked in double: in float a key past frame 2^24 moved by
  // whole frames.
  const double ratio = double(p_fps) / double(oldFps);
  // 3.
  if (!timeline.setFrameRate(p_fps)) return false;
  resampleAllKeyframes(r_scene, ratio, p_deleteOverlaps);
  // 4.
  if (whole) {
    setRange(timeline, 0, timeline.frameCount - 1);
  } else {
    const uint32_t start = Timeline::roundFramePosition(double(oldStart) * ratio);
    const uint32_t endEdge = Timeline::roundFramePosition((double(oldEnd) + 1.0) * ratio);
    setRange(timeline, start, endEdge > 0 ? endEdge - 1 : 0);
  }
  // 5.
  setFrameInside(timeline, Timeline::roundFrame(t, p_fps));
  r_scene.animateToCurrentFrame();
  return true;
}

bool commitFrameRate(Scene& r_scene, const char* p_text, std::string& r_fieldText, uint32_t* r_overlaps) {
  if (r_overlaps) *r_overlaps = 0;
  Timeline& timeline = r_scene.timeline;
  r_fieldText.clear();
  double typed = 0.0;
  if (!p_text || !readTypedNumber(p_text, typed) || std::isnan(typed)) typed = 0.0;
  // 1. A rate past the largest one (3e9, 1e30, inf) is refused as one below 0 is: taken, it
  //    would give the sequence more frames than an index counts and crowd its keys at the end.
  if (typed > double(Timeline::kLargestFrameRate)) {
    messageBox(MESSAGE_BOX_OK, "Frame rate must be at most 1000000", "Invalid FPS");
    r_fieldText = fixed(timeline.fps);
    return false;
  }
  const float value = float(typed);
  if (value == timeline.fps) return false;
  if (!(value > 0.0f)) {
    messageBox(MESSAGE_BOX_OK, "Frame rate must be greater than 0", "Invalid FPS");
    r_fieldText = fixed(timeline.fps);
    return false;
  }
  // A long sequence at a high rate would count more frames than the frame fields hold.
  if (timeline.frameCountAtRate(value) >= double(Timeline::kLargestFrameCount) + 1.0) {
    messageBox(MESSAGE_BOX_OK, "This frame rate would give the sequence more than 2147483647 frames", "Invalid FPS");
    r_fieldText = fixed(timeline.fps);
    return false;
  }
  // 2.
  if (messageBox(MESSAGE_BOX_YES_NO,
                 "Keyframe times will be automatically aligned to the nearest frame interval. This cannot be "
                 "undone.\nProceed?",
                 "Beware:") != 1) {
    r_fieldText = fixed(timeline.fps);
    return false;
  }
  // 3.
  const bool deleteOverlaps =
      value < timeline.fps && deleteOverlapsFor(r_scene, double(value) / double(timeline.fps), r_overlaps);
  // 4.
  const bool changed = changeFrameRate(r_scene, value, deleteOverlaps);
  r_fieldText = fixed(timeline.fps);
  return changed;
}

void trimSequenceToRange(Scene& r_scene) {
  Timeline& timeline = r_scene.timeline;
  const uint32_t start = timeline.selectedStart, end = timeline.selectedEnd;
  // 1. The objects' animation and the materials': a material left as it was would play the
  //    frames before the range over the trimmed sequence, and its keys in the range would lie
  //    past the sequence's end.
  for (AnimatedPropertySet* set : allAnimatedSets(r_scene)) set->cropToRange(start, end);
  // 2.
  const float t = timeline.getCurrentTime();
  const float startTime = float(start) / timeline.fps;
  // The range's frames, counted: the length's seconds taken back into frames in float fell
  // short of a whole number for a quarter of the ranges (1 to 125 at 30 fps gave 124 frames), so
  // the trimmed sequence lost its last frame and the key the trim set there lay past its end.
  const uint32_t frames = end >= start ? end - start + 1 : 1;
  timeline.length = float(double(frames) / double(timeline.fps));
  timeline.frameCount = frames;
  timeline.changed = true;
  keepIndicesInside(timeline);
  // 3.
  setFrameInside(timeline, Timeline::roundFrame(t - startTime, timeline.fps));
  // 4.
  setRange(timeline, 0, timeline.frameCount - 1);
  // Cutting the keys posed everything at the range's last frame: a trim that kept the current
  // frame (a range from frame 0) would show that pose until the frame changed.
  r_scene.animateToCurrentFrame();
}

bool bakePlaybackSpeed(Scene& r_scene, std::string& r_speedText, uint32_t* r_overlaps) {
  if (r_overlaps) *r_overlaps = 0;
  Timeline& timeline = r_scene.timeline;
  r_speedText.clear();
  // 1.
  const float t = timeline.getCurrentTime();
  const bool whole = coversWholeSequence(timeline);
  const double e = 1.0 / double(timeline.speed);
  if (!std::isfinite(timeline.speed) || !(timeline.speed > 0.0f) || !std::isfinite(e) || !(e > 0.0)) {
    // The keys would have to run backwards or stand still: nothing changes, and the user is told.
    messageBox(MESSAGE_BOX_OK, "Playback speed must be greater than 0 to bake it into the keys", "Invalid Speed");
    return false;
  }
  // A speed so low that the baked sequence would be longer than the frame count can hold is
  // refused as the length field refuses such a length: the keys would be crushed against the
  // last frame and the length would no longer match the frames.
  const double longest = double(0xFFFFFFFFu) / double(timeline.fps);
  const double length = exactLength(timeline);
  if (length * e > longest) {
    messageBox(MESSAGE_BOX_OK, ("Sequence length must be at most " + fixed(float(longest))).c_str(),
               "Invalid Speed");
    return false;
  }
  // 2.
  const bool deleteOverlaps = e < 1.0 && deleteOverlapsFor(r_scene, e, r_overlaps);
  // 3.
  resampleAllKeyframes(r_scene, e, deleteOverlaps);
  // 4.
  // 300 frames at speed 0.3 are 1000 (999 in float, and the sequence lost its last frame).
  const uint32_t frames = wholeFrameCount(length * e * double(timeline.fps));
  timeline.length = float(length * e);
  timeline.frameCount = frames;
  timeline.speed = 1.0f;
  timeline.changed = true;
  r_speedText = "1.0";
  // 5.
  std::vector<SmartReference<SceneObject>> turntables;
  r_scene.collectObjectsOfType(turntables, fourCC("TTBL"));
  for (SmartReference<SceneObject>& object : turntables) {
    auto& turntable = static_cast<TurntableSceneObject&>(*object);
    turntable.setSpinRate(float(double(turntable.spinRate) / e));
  }
  // 6.
  keepIndicesInside(timeline);
  if (whole) setRange(timeline, 0, timeline.frameCount - 1);
  // 7.
  setFrameInside(timeline, Timeline::roundFrame(float(e * double(t)), timeline.fps));
  r_scene.animateToCurrentFrame();
  return true;
}

}  // namespace orvo
