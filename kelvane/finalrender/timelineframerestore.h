// TimelineFrameRestore: remembers the timeline's current frame and, on destruction, moves the
// timeline back to it and poses the scene there again.
#pragma once

#include <cstdint>

namespace orvo {

class Scene;

class TimelineFrameRestore {
 public:
  explicit TimelineFrameRestore(Scene& r_scene);
  ~TimelineFrameRestore();
  TimelineFrameRestore(const TimelineFrameRestore&) = delete;
  TimelineFrameRestore& operator=(const TimelineFrameRestore&) = delete;

 private:
  Scene& m_scene;
  uint32_t m_frame;
};

}  // namespace orvo
