// The stroke smoother's state and its set-up over whole samples: the initial state, the start
// of a stroke with new settings, a new input sample, and the reset to the pointer. Emission
// along the smoothed path and the on-screen guide belong to the painting engine.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "layers/strokesample.h"

namespace orvo {

// Handed over whole (16 bytes) when a stroke starts.
struct StrokeSmootherSettings {
  int32_t averageCount = 5;    // recent guided positions averaged; 1 or less averages nothing
  int32_t lazyRadius = 10;     // view pixels
  int32_t curvePercent = 100;  // 0: straight segments
  int32_t spacing = 10;        // view pixels between emitted positions
};
static_assert(sizeof(StrokeSmootherSettings) == 16, "the settings are four i32");

struct SmoothedPoint {
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class StrokeSmoother {
 public:
  StrokeSmoother() = default;

  // Takes the settings, then starts with a sample of the input (refused for button 2).
  void beginStroke(const StrokeInput& p_input, const StrokeSmootherSettings& p_settings);
  // Ends the stroke and parks both samples at the pointer; button 2 changes nothing.
  void resetToInput(const StrokeInput& p_input);
  // False (nothing changed) for button 2.
  bool start(const StrokeSample& p_sample);
  // A sample from another view or with another button empties the averaging window and the
  // curve first; then it becomes current.
  void takeInput(const StrokeSample& p_sample);

  std::function<void(const StrokeInput&, bool)> sceneReceiver;
  std::function<void(const StrokeInput&, bool)> canvasReceiver;
  uint32_t ticks = 0;
  float elapsed = 0.0f;
  StrokeSample current;
  StrokeSample lastEmitted;
  std::vector<SmoothedPoint> averaging;
  std::vector<SmoothedPoint> curve;
  std::vector<SmoothedPoint> emitted;
  std::vector<SmoothedPoint> rawInput;
  StrokeSmootherSettings settings;
  SmoothedPoint guided;
  bool active = false;
  bool newInput = false;
};

}  // namespace orvo
