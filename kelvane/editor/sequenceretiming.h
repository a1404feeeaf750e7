// Sequence retiming: the four ways the timeline window changes the shape of the sequence that
// also move keys, with their questions, and the two scene-wide key passes they use.
//
//   length field  -> compress/expand? (Yes/No/Cancel) -> [overlaps? (Yes/No)] -> keys, frames
//   fps field     -> "Beware:" (Yes/No) -> [overlaps?] -> changeFrameRate
//   trim          -> keys cut to the range and moved to 0, sequence = the range
//   bake speed    -> [overlaps?] -> keys play at the current speed at speed 1
//
// Questions are orvo::messageBox boxes: headless runs answer Yes, scripts queue their answers
// (queueMessageBoxAnswer). The passes walk every scene object (depth first) and every cached
// material. A sequence always keeps at least one frame: a length of 0 gives one frame, a
// bake at a speed that is not above 0 is refused. Keys are never lost without the overlap
// question answered Yes. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvo {

class Scene;

// Every key of the scene and of every cached material to its frame rounding of
// (frame / fps) x ratio at the timeline's fps; then the retimed-keys listeners run (the
// keyframe window refreshes its curves' frame indices).
void resampleAllKeyframes(Scene& r_scene, double p_ratio, bool p_deleteOverlaps);
// Neighbouring key pairs of one property that the ratio would put on one frame; r_found when
// there is at least one.
uint32_t countOverlappingKeyframes(const Scene& p_scene, double p_ratio, bool& r_found);
// Called after every resampleAllKeyframes (set by the keyframe window; empty without one).
std::function<void()>& keyframesRetimedListener();

// The length field's commit: p_text read as "%f" over the current length. r_fieldText is what
// the field shows afterwards (empty: keep the typed text). True when the sequence changed.
// r_overlaps, when given, gets the overlap count the flow found (0 when it did not count).
bool commitSequenceLength(Scene& r_scene, const char* p_text, std::string& r_fieldText,
                          uint32_t* r_overlaps = nullptr);
// The frame-rate field's commit with its questions; r_fieldText as above.
bool commitFrameRate(Scene& r_scene, const char* p_text, std::string& r_fieldText, uint32_t* r_overlaps = nullptr);
// The frame-rate change after the questions (also the scripts' resample): the range and the
// current frame follow their old times. Nothing for the same rate or one not above 0.
bool changeFrameRate(Scene& r_scene, float p_fps, bool p_deleteOverlaps);
// The sequence shortened to the selected range, which moves to frame 0; the keys of every
// object and material are cut to it.
void trimSequenceToRange(Scene& r_scene);
// The keys retimed by 1 / speed and the speed set to 1; turntables spin at the new rate.
// r_speedText is what the speed field shows ("1.0"). False (nothing changed, logged) for a
// speed that is not above 0 or not finite.
bool bakePlaybackSpeed(Scene& r_scene, std::string& r_speedText, uint32_t* r_overlaps = nullptr);

}  // namespace orvo
