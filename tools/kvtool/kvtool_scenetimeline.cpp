/*
 * Prints the timeline, runs the editor's retiming flows and lists or samples the keys of an
 * animated property. The retiming flows ask their questions through message boxes, so retime
 * queues the answers before it starts a flow, in the order in which the questions come. That queue
 * is shared state and is cleared on both sides of a flow. Errors found here return -1 with r_error
 * instead of throwing, but the object lookup may still throw.
 */
#include "kvtool_scenetimeline.h"

#include <cstdio>

#include "anim/animatedpropertyset.h"
#include "editor/sequenceretiming.h"
#include "gui/shell.h"
#include "kvtool.h"
#include "kvtool_time.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace kvtool {

namespace {

// "merge yes|no" at p_at, or nothing; false for anything else.
bool mergeAnswer(const std::vector<std::string>& p_tokens, size_t p_at, int& r_answer) {
  // Leaving the answer out counts as yes. With p_at 3, "retime fps 30" has three tokens and gives
  // 1, "retime fps 30 merge no" has five and gives 0, and a lone "merge" is refused.
  r_answer = 1;
  if (p_tokens.size() == p_at) return true;
  if (p_tokens.size() != p_at + 2 || p_tokens[p_at] != "merge") return false;
  if (p_tokens[p_at + 1] == "yes") return true;
  if (p_tokens[p_at + 1] == "no") {
    r_answer = 0;
    return true;
  }
  return false;
}

int retime(orvo::Scene& r_scene, const std::vector<std::string>& p_tokens, std::string& r_error) {
  const std::string what = p_tokens.size() > 1 ? p_tokens[1] : std::string();
  uint32_t overlaps = 0;
  std::string shown;
  int merge = 1;
  // Drops answers left by earlier work, which would otherwise be taken for this flow's first
  // question.
  orvo::clearMessageBoxAnswers();
  if (what == "length" && p_tokens.size() == 4 && (p_tokens[3] == "yes" || p_tokens[3] == "no")) {
    orvo::queueMessageBoxAnswer(p_tokens[3] == "yes" ? 1 : 0);
    orvo::queueMessageBoxAnswer(1);  // the overlap question, when it comes
    orvo::commitSequenceLength(r_scene, p_tokens[2].c_str(), shown, &overlaps);
  } else if (what == "fps" && p_tokens.size() >= 3 && mergeAnswer(p_tokens, 3, merge)) {
    orvo::queueMessageBoxAnswer(1);
    orvo::queueMessageBoxAnswer(merge);
    orvo::commitFrameRate(r_scene, p_tokens[2].c_str(), shown, &overlaps);
  } else if (what == "trim" && p_tokens.size() == 2) {
    orvo::trimSequenceToRange(r_scene);
  } else if (what == "bake-speed" && mergeAnswer(p_tokens, 2, merge)) {
    orvo::queueMessageBoxAnswer(merge);
    orvo::bakePlaybackSpeed(r_scene, shown, &overlaps);
  } else {
    r_error = "use retime length S yes|no | retime fps R [merge yes|no] | retime trim | retime bake-speed [merge yes|no]";
    return -1;
  }
  // A flow that found no overlap leaves its merge answer unused; it must not reach a later message
  // box.
  orvo::clearMessageBoxAnswers();
  std::printf("retime overlaps=%u\n", overlaps);
  return 1;
}

}  // namespace

int runSceneTimelineLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error) {
  if (p_tokens.empty()) return 0;
  const std::string& command = p_tokens[0];
  if (command == "timeline" && p_tokens.size() == 2 && p_tokens[1] == "print") {
    std::printf("%s\n", timelineStateLine(r_context.scene.timeline).c_str());
    return 1;
  }
  if (command == "retime") return retime(r_context.scene, p_tokens, r_error);
  if (command == "keys" || command == "curve") {
    // curve OBJ PROPERTY FROM TO STEP: the property's keys evaluated at FROM, FROM + STEP ... TO.
    const bool curve = command == "curve";
    double from = 0.0, to = 0.0, step = 0.0;
    // The negated comparisons also refuse NaN, which fails every ordering test. The last test
    // bounds the length of the printed line.
    if (curve && (p_tokens.size() != 6 || !parseDouble(p_tokens[3], from) || !parseDouble(p_tokens[4], to) ||
                  !parseDouble(p_tokens[5], step) || !(step > 0.0) || !(to >= from) || (to - from) / step > 1e6)) {
      r_error = "use curve OBJ PROPERTY FROM TO STEP (STEP above 0, at most a million samples)";
      return -1;
    }
    if (!curve && p_tokens.size() != 3) {
      r_error = "use keys OBJ PROPERTY";
      return -1;
    }
    orvo::SceneObject* object = r_context.object(p_tokens[1]);
    orvo::AnimatedPropertySet* set = object->getPropertySet();
    orvo::AnimatedProperty* property = set ? set->findAnimatedProperty(p_tokens[2].c_str(), nullptr, true) : nullptr;
    if (!property) {
      r_error = "no property " + p_tokens[2];
      return -1;
    }
    if (curve) {
      std::string line = "curve=";
      // The small addition keeps the end sample when the division lands just under a whole number.
      // From 0 to 0.3 by 0.1 divides to 2.9999999999999996, which would cut to 2; with it the
      // count is 3 + 1 = 4 samples.
      const uint64_t count = uint64_t((to - from) / step + 1e-9) + 1;
      for (uint64_t i = 0; i < count; ++i) {
        double value = 0.0;
        // Each time is computed from the start, so rounding errors do not add up over many steps.
        property->keys.evaluate(float(from + double(i) * step), value);
        char item[40];
        std::snprintf(item, sizeof(item), "%s%.9g", i ? "," : "", value);
        line += item;
      }
      std::printf("%s\n", line.c_str());
      return 1;
    }
    std::string line = "keys=";
    for (uint32_t i = 0; i < property->keys.getKeyFrameCount(); ++i) {
      const orvo::KeyFrame& key = property->keys.keys()[i];
      char item[80];
      std::snprintf(item, sizeof(item), "%s%u:%.9g", i ? "," : "", key.frame, key.value);
      line += item;
    }
    std::printf("%s\n", line.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kvtool
