/*
 * Retimes keys by comparing two frame regions: the source, where the keys are now, and the target,
 * which the handles move. hoverTest, press and drag change the regions and flags but no keys. On
 * release applyTimeScale passes each key through mapFrame, writes the rounded frames back and
 * makes the source equal to the target. A frame of -1 means unset, and a placed region keeps its
 * start at or below its end.
 */
#include "editor/timescaler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "anim/animatedpropertyset.h"
#include "anim/timeline.h"
#include "core/log.h"
#include "editor/sceneanimatedsets.h"
#include "editor/textureimagesize.h"
#include "gui/guiquad.h"
#include "resource/textureresource.h"
#include "scene/scene.h"

namespace orvo {

namespace {

void drawImage(TextureResource* p_image, float p_x0, float p_y0, float p_x1, float p_y1) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::addQuad(GUIQuad::rect(p_x0, p_y0, p_x1, p_y1));
  GUIDraw::flush();
}

}  // namespace

TimeScaler::TimeScaler() { reset(); }

void TimeScaler::reset() {
  sourceStart = sourceEnd = targetStart = targetEnd = -1;
  hoverLeft = hoverRight = dragLeft = dragRight = false;
  firstKeyedFrame = 0;
}

bool TimeScaler::press(int32_t p_frame) {
  // 1.
  if (isDragging()) return false;
  // 2.
  dragLeft = hoverLeft;
  dragRight = hoverRight;
  if (dragLeft || dragRight) return true;
  // 3.
  int32_t s = targetStart, e = targetEnd;
  const int32_t a = p_frame;
  // After a reset the first press fills s and leaves e at -1, which step 4 turns into the region
  // [a, a]. Later presses move the nearer end: with 10 to 30 placed the midpoint is 20, so 15
  // becomes the start and 20 the end.
  if (s < 0) s = a;
  else if (e < 0) e = a;
  else if (a < s) s = a;
  else if (a > e) e = a;
  else if (a < (s + e) / 2) s = a;
  else e = a;
  // 4.
  if (s < 0 || e < 0) {
    sourceStart = sourceEnd = targetStart = targetEnd = a;
    dragRight = true;
  } else {
    sourceStart = targetStart = std::min(s, e);
    sourceEnd = targetEnd = std::max(s, e);
  }
  // 5.
  return targetStart >= 0;
}

// Measures from the x of the pointer's frame, not of the pointer. With frames 4 pixels apart and a
// radius of 6, one frame off a handle hits and two frames, 8 pixels, miss.
bool TimeScaler::hoverTest(const FrameX& p_frameX, int32_t p_frame) {
  if (targetEnd < 0 || !p_frameX) return false;
  const float x = p_frameX(p_frame);
  hoverLeft = std::fabs(x - p_frameX(targetStart)) < handleRadius;
  hoverRight = std::fabs(x - p_frameX(targetEnd)) < handleRadius;
  return hoverLeft || hoverRight;
}

bool TimeScaler::drag(int32_t p_frame) {
  if (targetStart < 0 || targetEnd < 0) return false;
  // Stopping at the other end keeps the target from turning over: with 10 to 30, a start dragged
  // to 40 stays at 30. The start goes first when both handles are grabbed.
  if (dragLeft) targetStart = std::min(p_frame, targetEnd);
  else if (dragRight) targetEnd = std::max(p_frame, targetStart);
  return true;
}

// Source 10 to 20 with target 10 to 30 sends 15 to 20, halfway in both, and 25 to 35 by the end's
// shift of 10, while 5 stays. On false r_position is not written.
bool TimeScaler::mapFrame(double p_frame, double& r_position) const {
  const double pre = double(targetStart) - double(sourceStart), post = double(targetEnd) - double(sourceEnd);
  if (p_frame < double(sourceStart)) {
    const double t = p_frame + pre;
    if (t < 0.0) return false;
    r_position = t;
  } else if (p_frame > double(sourceEnd)) {
    r_position = p_frame + post;
  } else if (sourceEnd == sourceStart) {
    // A region without width (the first click): its keys stay with the handle that did not
    // move, so a drag inserts or removes time beside them.
    r_position = double(pre == 0.0 ? targetStart : post == 0.0 ? targetEnd : targetStart);
  } else {
    r_position = (p_frame - double(sourceStart)) / (double(sourceEnd) - double(sourceStart)) *
                     (double(targetEnd) - double(targetStart)) +
                 double(targetStart);
  }
  return true;
}

// Leaves out the lift that applyTimeScale adds: with the start moved back by 5, frame 3 fails
// here, yet on release a lift of 2 brings it to 0.
bool TimeScaler::scaleFrame(int32_t p_frame, double& r_frame) const {
  if (!mapFrame(double(p_frame), r_frame)) {
    logWarning("TimeScaler::scaleFrame bad negative shift should not get this far");
    return false;
  }
  return true;
}

bool TimeScaler::applyTimeScale(Scene& r_scene) {
  // 1.
  if (!isDragging()) return false;
  dragLeft = dragRight = false;
  // 2.
  const int32_t pre = targetStart - sourceStart, post = targetEnd - sourceEnd;
  if (pre == 0 && post == 0) return false;
  Timeline& timeline = r_scene.timeline;
  // 3.
  uint32_t first = 0, last = 0;
  const bool keyed = r_scene.getKeyFrameRange(first, last);
  firstKeyedFrame = int32_t(std::min<uint32_t>(first, 0x7FFFFFFF));
  lastKeyedFrame = last;
  // 4.
  if (!keyed) {
    // The end's shift adds time and the start's takes it away: 100 frames with the end moved 5
    // later, or the start 5 earlier, become 105.
    const int64_t n = int64_t(timeline.frameCount) + post - pre;
    if (n < 0) {
      logWarning("TimeScaler::applyTimeScale pre/post shift %i/%i results in %i frames", pre, post, int(n));
    } else {
      timeline.setFrameCount(uint32_t(std::min<int64_t>(n, 0xFFFFFFFFll)));  // 0 keeps one frame
      sourceStart = targetStart;
      sourceEnd = targetEnd;
    }
    return true;
  }
  // 5.
  const int32_t lift = pre + firstKeyedFrame < 0 ? -pre - firstKeyedFrame : 0;
  // The frame rounding of a new position (t x fps, taken in double: in float a key past frame
  // 16777216 moved by a frame when nothing moved it).
  const auto rounded = [](double p_position) { return Timeline::roundFramePosition(p_position); };
  // 6. Materials' keys move with the objects' in the pass below, so they count here too: a
  //    material key the sequence did not grow for would be pressed onto its last frames. So
  //    does the lift, which moves the keys after the region later by as much.
  if (targetEnd != sourceEnd || lift > 0) {
    // The sequence has to grow before keys are written, since step 7 clamps to its last frame. The
    // last key stands for its property, as the mapping keeps the order. A largest position of 120
    // needs 121 frames, because frames count from 0.
    int64_t largest = -1;
    for (AnimatedPropertySet* set : allAnimatedSets(r_scene)) {
      for (uint32_t i = 0; i < set->getAnimatedPropertyCount(); ++i) {
        const AnimatedProperty* property = set->getAnimatedProperty(i);
        const uint32_t count = property ? property->keys.getKeyFrameCount() : 0;
        if (!count) continue;
        const int64_t h = int64_t(property->keys.keys()[count - 1].frame) + lift;
        if (h < sourceStart) continue;
        double position = 0.0;
        if (!mapFrame(double(h), position)) continue;
        largest = std::max<int64_t>(largest, rounded(position));
      }
    }
    if (largest >= int64_t(timeline.frameCount)) timeline.setFrameCount(uint32_t(std::min<int64_t>(largest + 1, 0xFFFFFFFFll)));
  }
  // 7.
  for (AnimatedPropertySet* set : allAnimatedSets(r_scene)) {
    for (uint32_t i = 0; i < set->getAnimatedPropertyCount(); ++i) {
      AnimatedProperty* property = set->getAnimatedProperty(i);
      if (!property) continue;
      KeyFrameSequence& keys = property->keys;
      uint32_t previous = 0;
      for (uint32_t k = 0; k < keys.getKeyFrameCount(); ++k) {
        KeyFrame key = keys.keys()[k];
        // The lift goes in before the mapping: with the first key at 3 and the start dragged from
        // 10 to 5 it is 2, so 3 is mapped as 5 and lands on 0 instead of -2.
        const int64_t b = int64_t(key.frame) + lift;
        double position = 0.0;
        if (!mapFrame(double(b), position)) {
          logWarning("TimeScaler::scaleFrame bad negative shift should not get this far");
          previous = uint32_t(std::min<int64_t>(b, 0xFFFFFFFFll));
          continue;
        }
        uint32_t frame = rounded(position);
        if (frame > timeline.frameCount - 1) frame = timeline.frameCount - 1;
        // Keys squeezed onto one frame are spread out again: with source 10 to 20 shrunk to 10 to
        // 10, keys at 12 and 15 both map to 10 and the second is written at 11.
        if (k > 0 && previous >= frame) frame = previous == 0xFFFFFFFFu ? previous : previous + 1;
        previous = frame;
        key.frame = frame;
        keys.overwriteKeyFrame(k, key);
      }
    }
  }
  // 8.
  r_scene.getKeyFrameRange(first, last);
  firstKeyedFrame = int32_t(std::min<uint32_t>(first, 0x7FFFFFFF));
  lastKeyedFrame = last;
  // Without this the next release would apply the same shift to the moved keys again.
  sourceStart = targetStart;
  sourceEnd = targetEnd;
  return true;
}

void TimeScaler::draw(const GUIRect& p_area, float p_x0, float p_x1) {
  if (targetStart < 0) return;
  // backgroundImage is loaded last and doubles as the loaded flag; while it is null, the next draw
  // tries again.
  if (!backgroundImage) {
    leftHandleImage = loadControlImageClamped("timestretchlefthandle.tga");
    rightHandleImage = loadControlImageClamped("timestretchrighthandle.tga");
    leftHandleClickedImage = loadControlImageClamped("timestretchlefthandleclicked.tga");
    rightHandleClickedImage = loadControlImageClamped("timestretchrighthandleclicked.tga");
    backgroundImage = loadControlImageClamped("timestretchbackground.tga");
  }
  const float bottom = float(p_area.y), height = float(p_area.height), top = bottom + height;
  // 1.
  if (targetEnd < 0) {
    drawImage(backgroundImage.get(), p_x0 - 1.0f, bottom, p_x0 + 1.0f, top);
    return;
  }
  // 2.
  const float centre = bottom + height * 0.5f;
  if (hoverLeft) {
    const SmartReference<TextureResource>& image = dragLeft ? leftHandleClickedImage : leftHandleImage;
    const float w = imageWidth(image), h = imageHeight(image);
    drawImage(image.get(), p_x0 - w, centre - h * 0.5f, p_x0, centre + h * 0.5f);
  }
  if (hoverRight) {
    const SmartReference<TextureResource>& image = dragRight ? rightHandleClickedImage : rightHandleImage;
    const float w = imageWidth(image), h = imageHeight(image);
    drawImage(image.get(), p_x1, centre - h * 0.5f, p_x1 + w, centre + h * 0.5f);
  }
  // 3.
  drawImage(backgroundImage.get(), p_x0, bottom, p_x1, top);
  // A second layer over the first and last 2 pixels marks the edges and keeps a region without
  // width visible, as a strip 4 pixels wide.
  drawImage(backgroundImage.get(), p_x0, bottom, p_x0 + 2.0f, top);
  drawImage(backgroundImage.get(), p_x1 - 2.0f, bottom, p_x1, top);
}

}  // namespace orvo
