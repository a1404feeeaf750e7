/*
 * Keeps the smoothing state consistent over a stroke. start clears the lists and seeds the
 * averaging window, curve and emitted path with the first position, takeInput swaps in later
 * samples, and resetToInput ends the stroke.
 */
#include "layers/strokesmoother.h"

namespace orvo {

void StrokeSmoother::beginStroke(const StrokeInput& p_input, const StrokeSmootherSettings& p_settings) {
  settings = p_settings;
  start(StrokeSample::fromSceneInput(p_input));
}

void StrokeSmoother::resetToInput(const StrokeInput& p_input) {
  const StrokeSample sample = StrokeSample::fromSceneInput(p_input);
  if (sample.button == 2) return;
  averaging.clear();
  curve.clear();
  active = false;
  current = sample;
  lastEmitted = sample;
}

bool StrokeSmoother::start(const StrokeSample& p_sample) {
  if (p_sample.button == 2) return false;
  ticks = 0;
  elapsed = 0.0f;
  newInput = false;
  averaging.clear();
  curve.clear();
  emitted.clear();
  rawInput.clear();
  current = p_sample;
  lastEmitted = p_sample;
  active = true;
  guided = SmoothedPoint{{p_sample.x, p_sample.y, 0.0f, 0.0f}};
  averaging.push_back(guided);
  curve.push_back(guided);
  emitted.push_back(guided);
  return true;
}

void StrokeSmoother::takeInput(const StrokeSample& p_sample) {
  // Positions are relative to their view, so averaging across a change would mix coordinate
  // systems; the emitted path is kept.
  if (p_sample.view != current.view || p_sample.button != current.button) {
    averaging.clear();
    curve.clear();
  }
  current = p_sample;
  newInput = true;
}

}  // namespace orvo
