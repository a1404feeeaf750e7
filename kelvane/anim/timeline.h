// Timeline: the clock of a scene. Every Scene holds one by value; the timeline window, the
// curve editors, the scene's per-frame animation, the final renderer and scripts read and
// change it. It keeps the frame rate, the sequence length in seconds and in frames, the stored
// time and current frame, the selected range (the playback region), loop, speed and whether
// playback runs, stored in scene files as the block "TimeData".
//
// It animates nothing itself: once per main-loop pass the scene calls advance() while playing
// and poses its objects at getCurrentTime(). It keeps the numbers consistent, reports changes
// through `changed` (the timeline window clears it after refreshing) and names undo steps
// ("Change Frame") through the pending action name.
//
// Frame rounding (frameAtTime, roundFrame): 0 for a negative time; else x = t x fps, its
// integer part plus one when the fraction is strictly above 0.5 (2.5 frames round down to 2).
// A range [a, b] covers the time a / fps to (b + 1) / fps. All arithmetic is single precision.
//
// The range's end in time is (selectedEnd + 1) / fps, so the last frame plays a whole period.
// Kept always: 1 <= frameCount, selectedStart < selectedEnd < frameCount when frameCount > 1
// (a one-frame sequence holds the range [0, 0]), fps finite and above 0. Files that break
// these are repaired on read with one warning. `frame` is kept inside the sequence by the
// callers (setCurrentFrame does not check it).
//
// Main thread only, like its scene.
#pragma once

#include <cstdint>

namespace orvo {

class Serializer;

class Timeline {
 public:
  // The highest frame rate the frame-rate field and scripts take: a million frames a second.
  // Past it a sequence of a few seconds has more frames than a frame index counts, and its keys
  // would be crowded onto the last frames.
  static constexpr float kLargestFrameRate = 1000000.0f;
  // The most frames a sequence takes from a change of its frame rate: what the frame fields and
  // scripts count in a signed 32-bit number.
  static constexpr uint32_t kLargestFrameCount = 2147483647u;

  Timeline();
  virtual ~Timeline() = default;
  Timeline(const Timeline&) = default;
  Timeline& operator=(const Timeline&) = default;

  // Every field to its default (below), then setCurrentFrame(0). The scene calls it before
  // reading a scene and when it starts a new one.
  void reset();

  // Block "TimeData": loop, sldrdmin, sldrmax, fps, len, speed, frames, time, frame (33 data
  // bytes). The stored time is written, not the reported one.
  virtual bool write(Serializer& p_serializer) const;
  // Absent fields keep their values. Values it cannot use are repaired with the one warning
  // "timeline data repaired" (fps not finite or <= 0 -> 30, frames 0 -> 1, length not finite
  // or < 0 -> frames / fps, time not finite -> 0); then an end not below the frame count
  // becomes the last frame and a start not below the end becomes 0; `changed` is set.
  virtual void read(Serializer& p_serializer);

  // ---- Reading the clock ----
  // frame / fps while snapToFrame or lockToFrame is set, else the stored time.
  float getCurrentTime() const;
  // Frame rounding of t; clamped to the last frame with p_clampToLast.
  uint32_t frameAtTime(float p_seconds, bool p_clampToLast) const;
  // Frame rounding of t at a given rate (no clamp).
  static uint32_t roundFrame(float p_seconds, float p_fps);
  // Frame rounding of a fractional frame (a time already multiplied by the rate), in double,
  // the last frame index at most: frames past 16777216, which a float no longer counts one by
  // one, round to themselves.
  static uint32_t roundFramePosition(double p_frame);
  // The fractional frame that animation is evaluated at for a time: t x fps, where a product
  // within float rounding of a whole frame is that frame. A frame's time does not always
  // multiply back to the frame: 1/25 rounds down, so frame 5 of a 25 fps sequence comes back
  // as 4.9999995, and a step key at frame 5 would take effect one frame late.
  static float framePosition(float p_seconds, float p_fps);
  // The time of frame f: (1 / fps) x f.
  float frameTime(uint32_t p_frame) const { return (1.0f / usableFps()) * float(p_frame); }
  // fps, or 30 while the field holds a rate nothing can divide by (set directly, not through
  // the setters or a read, which keep it usable).
  float usableFps() const;

  // ---- Moving the current frame ----
  // Names the pending undo step "Change Frame" (unless one is named) when f differs; then
  // frame = f, time = f / fps, changed. No range check.
  void setCurrentFrame(uint32_t p_frame);
  // frame + delta kept inside the sequence, then wrapped (loop) or clamped into the range.
  void stepFrame(int32_t p_delta);
  // Only the stored time: wrapped into [0, length] with p_wrap, then clamped into it (a zero
  // length gives 0).
  void setTime(float p_seconds, bool p_wrap);

  // ---- Playback ----
  // Starting from at or past the range's end restarts at its start; stopping snaps the stored
  // time to its rounded frame and names the held-back undo step "Change Frame".
  void setPlaying(bool p_on);
  // One playback step of dt seconds (nothing when stopped). True when playback stopped at a
  // range end in this step; the editor's deferred history commit is then requested.
  bool advance(float p_seconds);

  // ---- The selected range ----
  // Refused (warning, false) for an index not below the end.
  bool setSelectedStartFrameIndex(uint32_t p_index);
  // Refused (warning, false) for an index not below the frame count or not above the start.
  bool setSelectedEndFrameIndex(uint32_t p_index);
  // Moves the whole range by delta frames, kept inside the sequence.
  void shiftSelection(int32_t p_delta);
  // Widens the range by delta at each end (narrows for a negative delta, never below 2
  // frames), through the two setters. A delta of the frame count takes the whole sequence.
  void growSelection(int64_t p_delta);

  // ---- Sequence shape ----
  // frameCount = n (0 is taken as 1), length = n / fps; the range follows the new end.
  void setFrameCount(uint32_t p_frames);
  // length = seconds, frameCount = trunc(seconds x fps) (at least 1). Refused when the
  // length is negative or not finite. The range is not touched.
  bool setLength(float p_seconds);
  // Keeps the length, scales the frame count, the range and the frame by new / old rate.
  // Refused when the rate is not finite or not above 0, or when the frame count would pass
  // kLargestFrameCount. A range scaled below two frames becomes [0, min(1, frames - 1)].
  bool setFrameRate(float p_fps);
  // The frame count setFrameRate would give at the rate (before it is truncated and kept at 1 or
  // more).
  double frameCountAtRate(float p_fps) const;

  // ---- Flags ----
  void setSnapToFrame(bool p_on) { snapToFrame = p_on; }
  void setLockToFrame(bool p_on) { lockToFrame = p_on; }
  void setLoop(bool p_on) {
    loop = p_on;
    changed = true;
  }
  void setSpeed(float p_speed) {
    speed = p_speed;
    changed = true;
  }

  // Clears one of the two frame flags for the guard's lifetime, then restores it. The final
  // renderer clears both while evaluating sub-frame times, so that getCurrentTime returns the
  // stored fractional time.
  class ScopedSnapClear {
   public:
    explicit ScopedSnapClear(Timeline& r_timeline) : m_timeline(r_timeline), m_saved(r_timeline.snapToFrame) {
      r_timeline.snapToFrame = false;
    }
    ~ScopedSnapClear() { m_timeline.snapToFrame = m_saved; }
    ScopedSnapClear(const ScopedSnapClear&) = delete;
    ScopedSnapClear& operator=(const ScopedSnapClear&) = delete;

   private:
    Timeline& m_timeline;
    bool m_saved;
  };
  class ScopedLockClear {
   public:
    explicit ScopedLockClear(Timeline& r_timeline) : m_timeline(r_timeline), m_saved(r_timeline.lockToFrame) {
      r_timeline.lockToFrame = false;
    }
    ~ScopedLockClear() { m_timeline.lockToFrame = m_saved; }
    ScopedLockClear(const ScopedLockClear&) = delete;
    ScopedLockClear& operator=(const ScopedLockClear&) = delete;

   private:
    Timeline& m_timeline;
    bool m_saved;
  };

  // Fields, with their defaults.
  bool changed = true;       // set by every change; cleared by the timeline window
  bool loop = true;          // playback wraps at the range's ends instead of stopping
  bool playing = false;      // not stored
  bool snapToFrame = true;   // report the frame's time; rewritten by every playback step
  bool lockToFrame = false;  // the same effect; changed only through its setter
  float fps = 30.0f;         // frames per second
  float length = 10.0f;      // seconds
  float speed = 1.0f;        // playback rate factor; negative plays backwards
  uint32_t frameCount = 300;
  float time = 0.0f;  // stored current time, seconds
  uint32_t frame = 0;
  uint32_t selectedStart = 0;
  uint32_t selectedEnd = 299;  // inclusive

 private:
  // After a change of the frame count: the range made valid again.
  void clampRangeToSequence();

  // The time playback reached, in double precision, while `time` still holds it rounded: far
  // into a long sequence a step is finer than a float (at frame 10^7 at 30 fps a float time
  // moves in 1/32 s), and playback goes on from here instead of losing or stretching steps.
  double m_playedTime = 0.0;
};

}  // namespace orvo
