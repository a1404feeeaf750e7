#include "anim/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/actionnames.h"
#include "core/log.h"
#include "core/serializer.h"

namespace orvo {

namespace {

constexpr const char* kChangeFrame = "Change Frame";

// trunc(p_value), kept inside [0, 2^32 - 1] (NaN gives 0).
uint32_t truncatedIndex(double p_value) {
  if (!(p_value > 0.0)) return 0;
  if (p_value >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(p_value);
}

// trunc((p_index + 1) x p_newFps / p_oldFps) - 1, never below 0. Worked in double, multiplied
// before it is divided: in float, indices past 2^24 moved by whole frames, and a ratio taken
// first (10 / 30) put a whole product (100) just below itself.
uint32_t scaledIndex(uint32_t p_index, float p_newFps, float p_oldFps) {
  const uint32_t scaled = truncatedIndex((double(p_index) + 1.0) * double(p_newFps) / double(p_oldFps));
  return scaled > 0 ? scaled - 1 : 0;
}

// The gap from a float time to the next float away from 0.
double floatResolution(float p_time) {
  const float a = std::fabs(p_time);
  return double(std::nextafter(a, std::numeric_limits<float>::infinity())) - double(a);
}

// Frame rounding of a time in double precision.
uint32_t roundPlayedFrame(double p_seconds, float p_fps) {
  const double x = p_seconds * double(p_fps);
  if (!(x >= 0.0)) return 0;
  if (x >= 4294967295.0) return 0xFFFFFFFFu;
  const double whole = std::floor(x);
  return uint32_t(whole) + (x - whole > 0.5 ? 1u : 0u);
}

}  // namespace

Timeline::Timeline() { reset(); }

float Timeline::usableFps() const { return std::isfinite(fps) && fps > 0.0f ? fps : 30.0f; }

void Timeline::reset() {
  changed = true;
  loop = true;
  playing = false;
  snapToFrame = true;
  lockToFrame = false;
  fps = 30.0f;
  length = 10.0f;
  speed = 1.0f;
  frameCount = 300;
  time = 0.0f;
  frame = 0;
  selectedStart = 0;
  selectedEnd = 299;
  setCurrentFrame(0);
}

uint32_t Timeline::roundFrame(float p_seconds, float p_fps) {
  if (!(p_seconds >= 0.0f)) return 0;  // negative, or no number
  const float x = p_seconds * p_fps;
  if (!(x >= 0.0f)) return 0;
  if (x >= 4294967295.0f) return 0xFFFFFFFFu;
  const float whole = std::floor(x);
  uint32_t result = uint32_t(whole);
  if (x - whole > 0.5f) ++result;
  return result;
}

uint32_t Timeline::roundFramePosition(double p_frame) {
  if (!(p_frame >= 0.0)) return 0;  // negative, or no number
  if (p_frame >= 4294967295.0) return 0xFFFFFFFFu;
  const double whole = std::floor(p_frame);
  uint32_t result = uint32_t(whole);
  if (p_frame - whole > 0.5) ++result;
  return result;
}

float Timeline::framePosition(float p_seconds, float p_fps) {
  const float x = p_seconds * p_fps;
  const float whole = std::nearbyint(x);
  // (1 / fps) x f x fps lies within about one float step of f (relative); four leave room,
  // and are far below any sub-frame time that playback or motion blur asks for.
  if (std::fabs(x - whole) <= 4.0f * std::numeric_limits<float>::epsilon() * std::fabs(whole)) return whole;
  return x;
}

uint32_t Timeline::frameAtTime(float p_seconds, bool p_clampToLast) const {
  const uint32_t result = roundFrame(p_seconds, fps);
  if (p_clampToLast && result >= frameCount) return frameCount - 1;
  return result;
}

float Timeline::getCurrentTime() const {
  if (snapToFrame || lockToFrame) return (1.0f / usableFps()) * float(frame);
  return time;
}

void Timeline::setCurrentFrame(uint32_t p_frame) {
  if (p_frame != frame) setDefaultActionNameIfNone(kChangeFrame);
  frame = p_frame;
  time = (1.0f / usableFps()) * float(p_frame);
  m_playedTime = double(p_frame) / double(usableFps());
  changed = true;
}

void Timeline::stepFrame(int32_t p_delta) {
  int64_t n = int64_t(frame) + int64_t(p_delta);
  if (n < 0) n = 0;
  if (n >= int64_t(frameCount)) n = int64_t(frameCount) - 1;
  if (loop) {
    if (n < int64_t(selectedStart)) n = selectedEnd;
    else if (n > int64_t(selectedEnd)) n = selectedStart;
  } else {
    n = std::clamp<int64_t>(n, selectedStart, selectedEnd);
  }
  setCurrentFrame(uint32_t(n));
}

void Timeline::setTime(float p_seconds, bool p_wrap) {
  float t = p_seconds;
  if (std::isnan(t)) t = 0.0f;
  const float span = std::isfinite(length) && length > 0.0f ? length : 0.0f;
  if (p_wrap && span > 0.0f && std::isfinite(t)) {
    // The remainder in one step (a loop of additions would run for ever on a huge t).
    if (t > span) {
      const float r = std::fmod(t, span);
      t = r == 0.0f ? span : r;
    } else if (t < 0.0f) {
      const float r = std::fmod(t, span);
      t = r == 0.0f ? 0.0f : r + span;
    }
  }
  time = std::clamp(t, 0.0f, span);
}

void Timeline::setPlaying(bool p_on) {
  if (playing && !p_on) setDefaultActionNameIfNone(kChangeFrame);
  playing = p_on;
  if (p_on) {
    if (frame >= selectedEnd) setCurrentFrame(selectedStart);
  } else {
    // Where float times are coarser than a quarter frame, the frame playback showed.
    const bool coarse = floatResolution(time) * double(usableFps()) > 0.25;
    const bool followed = std::fabs(m_playedTime - double(time)) <= floatResolution(time);
    setCurrentFrame(coarse && followed ? roundPlayedFrame(m_playedTime, usableFps()) : roundFrame(time, usableFps()));
  }
}

bool Timeline::advance(float p_seconds) {
  if (!playing) return false;
  const float dt = std::isfinite(p_seconds) ? p_seconds : 0.0f;
  const float rate = usableFps();
  const float period = 1.0f / rate;
  float t = time + speed * dt;
  // The step in double precision from where playback got to (or the frame it was put on), unless
  // the stored time was moved since by more than its own resolution. Where the float sum is off
  // by more than a quarter of the step (only far into a long sequence) that time is taken
  // instead, and the frame comes from it.
  const double stored = double(time);
  const double base = std::fabs(m_playedTime - stored) <= floatResolution(time) ? m_playedTime : stored;
  const double played = base + double(speed) * double(dt);
  const bool precise = std::fabs(double(t) - played) > 0.25 * std::fabs(double(speed) * double(dt));
  if (precise) t = float(played);
  // Divided rather than multiplied by the period, so that the end of 300 frames at 30 fps is
  // 10 s exactly.
  const float startT = float(selectedStart) / rate;
  const float endT = float(double(selectedEnd) + 1.0) / rate;
  bool stopped = false;
  if (speed > 0.0f && t > endT) {
    if (loop) {
      t = startT;
    } else {
      playing = false;
      stopped = true;
      t = endT;
    }
  } else if (speed < 0.0f && t < startT) {
    if (loop) {
      t = endT;
    } else {
      playing = false;
      stopped = true;
      t = startT;
    }
  }
  // A display faster than the animation plays continuous times; a slower one, or going
  // backwards, whole frames.
  // (A wrap or a stop at the range's end put t on an end instead.)
  const bool exact = precise && t == float(played);
  const float step = t - time;
  snapToFrame = !(step > 0.0f && step < period);
  time = t;
  m_playedTime = exact ? played : double(t);
  frame = exact ? roundPlayedFrame(played, rate) : roundFrame(t, rate);
  changed = true;
  if (stopped) requestDeferredHistoryCommit();
  return stopped;
}

bool Timeline::setSelectedStartFrameIndex(uint32_t p_index) {
  if (p_index >= selectedEnd) {
    logWarning("Timeline::setSelectedStartFrameIndex index %i exceeds start %i max %i", int(p_index),
               int(selectedStart), int(frameCount));
    return false;
  }
  if (selectedStart != p_index) changed = true;
  selectedStart = p_index;
  return true;
}

bool Timeline::setSelectedEndFrameIndex(uint32_t p_index) {
  if (p_index >= frameCount || p_index <= selectedStart) {
    logWarning("Timeline::setSelectedEndFrameIndex index %i exceeds min %i max %i", int(p_index), int(selectedStart),
               int(frameCount));
    return false;
  }
  if (selectedEnd != p_index) changed = true;
  selectedEnd = p_index;
  return true;
}

void Timeline::shiftSelection(int32_t p_delta) {
  int64_t s = int64_t(selectedStart) + p_delta;
  int64_t e = int64_t(selectedEnd) + p_delta;
  if (s < 0) {
    s = 0;
    e = int64_t(selectedEnd) - int64_t(selectedStart);
  }
  const int64_t last = int64_t(frameCount) - 1;
  if (e > last) {
    const int64_t excess = e - last;
    s -= excess;
    e -= excess;
    if (s < 0) s = 0;  // a range longer than the sequence
  }
  if (uint32_t(s) != selectedStart || uint32_t(e) != selectedEnd) changed = true;
  selectedStart = uint32_t(s);
  selectedEnd = uint32_t(e);
}

void Timeline::growSelection(int64_t p_delta) {
  int64_t s = int64_t(selectedStart) - p_delta;
  int64_t e = int64_t(selectedEnd) + p_delta;
  if (s >= e) {
    s = (s + e) / 2;
    e = s + 1;
  }
  if (s < 0) s = 0;
  if (e > int64_t(frameCount) - 1) e = int64_t(frameCount) - 1;
  // The start first, as a user widening at both ends would; an end left of the old start is
  // then still accepted.
  setSelectedStartFrameIndex(uint32_t(std::min<int64_t>(s, 0xFFFFFFFFll)));
  setSelectedEndFrameIndex(uint32_t(std::max<int64_t>(e, 0)));
}

void Timeline::clampRangeToSequence() {
  if (frameCount == 0) frameCount = 1;
  const uint32_t last = frameCount - 1;
  if (selectedEnd > last) selectedEnd = last;
  if (selectedStart >= selectedEnd) {
    selectedStart = 0;
    if (selectedEnd == 0) selectedEnd = std::min<uint32_t>(1, last);
  }
  if (frame > last) {
    frame = last;
    time = (1.0f / usableFps()) * float(frame);
  }
}

void Timeline::setFrameCount(uint32_t p_frames) {
  const uint32_t n = std::max<uint32_t>(p_frames, 1);
  const uint32_t oldLast = frameCount - 1;
  frameCount = n;
  changed = true;
  length = float(n) / usableFps();
  if (selectedStart >= n) {
    selectedStart = 0;
    selectedEnd = n - 1;
  } else if (selectedEnd >= oldLast || selectedEnd >= n) {
    selectedEnd = n - 1;
  }
  clampRangeToSequence();
}

bool Timeline::setLength(float p_seconds) {
  if (!std::isfinite(p_seconds) || p_seconds < 0.0f) {
    logWarning("Timeline::setLength refused length %g", double(p_seconds));
    return false;
  }
  length = p_seconds;
  changed = true;
  frameCount = truncatedIndex(p_seconds * fps);
  clampRangeToSequence();
  return true;
}

double Timeline::frameCountAtRate(float p_fps) const {
  const float oldFps = usableFps();
  // A sequence held at one frame because its length is shorter than one frame at this rate
  // takes its frame count from its length again: scaling the one frame kept would make it
  // that many times longer.
  const bool heldAtOneFrame = frameCount == 1 && std::isfinite(length) && length > 0.0f && length * oldFps < 1.0f;
  return heldAtOneFrame ? double(length * p_fps) : double(frameCount) * double(p_fps) / double(oldFps);
}

bool Timeline::setFrameRate(float p_fps) {
  if (!std::isfinite(p_fps) || !(p_fps > 0.0f)) {
    logWarning("Timeline::setFrameRate refused frame rate %g", double(p_fps));
    return false;
  }
  if (p_fps == fps) return true;
  // A count past the largest would be cut there, so that a change back no longer gave the
  // sequence it had (and keys past the cut piled up on its last frame).
  const double scaledCount = frameCountAtRate(p_fps);
  if (scaledCount >= double(kLargestFrameCount) + 1.0) {
    logWarning("Timeline::setFrameRate refused frame rate %g: %u frames would become more than %u", double(p_fps),
               frameCount, kLargestFrameCount);
    return false;
  }
  changed = true;
  const float oldFps = usableFps();
  fps = p_fps;
  selectedStart = scaledIndex(selectedStart, p_fps, oldFps);
  selectedEnd = scaledIndex(selectedEnd, p_fps, oldFps);
  frame = scaledIndex(frame, p_fps, oldFps);
  frameCount = std::max<uint32_t>(truncatedIndex(scaledCount), 1);
  if (selectedEnd >= frameCount) selectedEnd = frameCount - 1;
  if (selectedStart >= selectedEnd) {
    selectedStart = 0;
    selectedEnd = std::min<uint32_t>(1, frameCount - 1);
  }
  if (frame >= frameCount) frame = frameCount - 1;
  return true;
}

bool Timeline::write(Serializer& p_serializer) const {
  Serializer::WriteBlock block("TimeData", p_serializer);
  block.addBool("loop", loop);
  block.addU32("sldrdmin", selectedStart);
  block.addU32("sldrmax", selectedEnd);
  block.addFloat("fps", fps);
  block.addFloat("len", length);
  block.addFloat("speed", speed);
  block.addU32("frames", frameCount);
  block.addFloat("time", time);
  block.addU32("frame", frame);
  return block.finish();
}

void Timeline::read(Serializer& p_serializer) {
  Serializer::ReadBlock block("TimeData", p_serializer);
  if (!block.found()) return;
  bool loopValue = loop;
  block.readBlockBool("loop", &loopValue);
  loop = loopValue;
  block.readBlockU32("sldrdmin", &selectedStart);
  block.readBlockU32("sldrmax", &selectedEnd);
  block.readBlockFloat("fps", &fps);
  block.readBlockFloat("len", &length);
  block.readBlockFloat("speed", &speed);
  block.readBlockU32("frames", &frameCount);
  block.readBlockFloat("time", &time);
  block.readBlockU32("frame", &frame);

  // Values nothing downstream can work with; each would divide by zero or wrap an index.
  bool repaired = false;
  if (!std::isfinite(fps) || !(fps > 0.0f)) {
    fps = 30.0f;
    repaired = true;
  }
  if (frameCount == 0) {
    frameCount = 1;
    repaired = true;
  }
  if (!std::isfinite(length) || length < 0.0f) {
    length = float(frameCount) / fps;
    repaired = true;
  }
  if (!std::isfinite(time)) {
    time = 0.0f;
    repaired = true;
  }
  if (!std::isfinite(speed)) {
    speed = 1.0f;
    repaired = true;
  }
  if (repaired) logWarning("timeline data repaired");

  if (selectedEnd >= frameCount) selectedEnd = frameCount - 1;
  if (selectedStart >= selectedEnd) selectedStart = 0;
  // A current frame past the sequence (a file cut or edited by hand) is its last frame, as every
  // other way of setting the frame keeps it.
  if (frame >= frameCount) {
    frame = frameCount - 1;
    time = (1.0f / usableFps()) * float(frame);
  }
  changed = true;
}

}  // namespace orvo
