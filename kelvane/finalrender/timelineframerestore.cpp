/*
 * Reads the current frame when built; on destruction sets it back first, then animates the scene
 * to it.
 */
#include "finalrender/timelineframerestore.h"

#include "scene/scene.h"

namespace orvo {

TimelineFrameRestore::TimelineFrameRestore(Scene& r_scene) : m_scene(r_scene), m_frame(r_scene.timeline.frame) {}

TimelineFrameRestore::~TimelineFrameRestore() {
  m_scene.timeline.setCurrentFrame(m_frame);
  m_scene.animateToCurrentFrame();
}

}  // namespace orvo
