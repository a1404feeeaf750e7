// Timeline: the scene's frame rate, length, current time and frame, selected range and loop.
//
// STAND-IN: the least the scene needs of the timeline until the timeline editor's own
// Timeline replaces it: the values, their defaults, moving to a frame and the "TimeData"
// block. Playback and the editor's operations come with the timeline editor.
#pragma once

#include <cstdint>

namespace orvo {

class Serializer;

class Timeline {
 public:
  virtual ~Timeline() = default;

  // 30 frames per second, 10 seconds, speed 1, 300 frames, time 0, frame 0, range 0 to 299,
  // looping, not playing.
  void resetToDefault();
  // frame / fps while time is frame-quantised (snap) or scrubbed, else the continuous time.
  float getCurrentTime() const;
  // Moves to a frame: the time follows at the frame rate.
  void setCurrentFrame(uint32_t p_frame);

  // Block "TimeData": loop, sldrdmin, sldrmax, fps, len, speed, frames, time, frame.
  virtual bool write(Serializer& p_serializer) const;
  // Missing fields keep their values; then the range is made consistent: a last frame past
  // the frame count becomes frames - 1, and a first frame not below the last becomes 0.
  virtual void read(Serializer& p_serializer);

  bool looping = true;
  bool playing = false;
  bool snap = false;       // frame-quantised time
  bool scrubbing = false;  // the user drags the time (not stored)
  bool changed = false;    // playback moved the time in this pass
  float framesPerSecond = 30.0f;
  float length = 10.0f;  // seconds
  float speed = 1.0f;
  uint32_t frameCount = 300;
  float time = 0.0f;  // seconds
  uint32_t currentFrame = 0;
  uint32_t rangeFirst = 0;
  uint32_t rangeLast = 299;
};

}  // namespace orvo
