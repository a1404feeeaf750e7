#include "anim/timeline.h"

#include <cmath>

#include "core/serializer.h"

namespace orvo {

void Timeline::resetToDefault() { *this = Timeline(); }

float Timeline::getCurrentTime() const {
  if (!(snap || scrubbing)) return time;
  return std::isfinite(framesPerSecond) && framesPerSecond > 0.0f ? float(currentFrame) / framesPerSecond
                                                                  : float(currentFrame) / 30.0f;
}

void Timeline::setCurrentFrame(uint32_t p_frame) {
  currentFrame = p_frame;
  time = std::isfinite(framesPerSecond) && framesPerSecond > 0.0f ? float(p_frame) / framesPerSecond : float(p_frame) / 30.0f;
}

bool Timeline::write(Serializer& p_serializer) const {
  Serializer::WriteBlock block("TimeData", p_serializer);
  block.addBool("loop", looping);
  block.addU32("sldrdmin", rangeFirst);
  block.addU32("sldrmax", rangeLast);
  block.addFloat("fps", framesPerSecond);
  block.addFloat("len", length);
  block.addFloat("speed", speed);
  block.addU32("frames", frameCount);
  block.addFloat("time", time);
  block.addU32("frame", currentFrame);
  return block.finish();
}

void Timeline::read(Serializer& p_serializer) {
  Serializer::ReadBlock block("TimeData", p_serializer);
  if (!block.found()) return;
  block.readBlockBool("loop", &looping);
  block.readBlockU32("sldrdmin", &rangeFirst);
  block.readBlockU32("sldrmax", &rangeLast);
  block.readBlockFloat("fps", &framesPerSecond);
  block.readBlockFloat("len", &length);
  block.readBlockFloat("speed", &speed);
  block.readBlockU32("frames", &frameCount);
  block.readBlockFloat("time", &time);
  block.readBlockU32("frame", &currentFrame);
  if (frameCount < rangeLast) rangeLast = frameCount > 0 ? frameCount - 1 : 0;
  if (rangeFirst >= rangeLast) rangeFirst = 0;
}

}  // namespace orvo
