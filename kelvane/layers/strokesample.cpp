/*
 * Copies an input record into a stroke sample; scene and canvas input share one conversion, which
 * drops the view type and leaves reserved at 0.
 */
#include "layers/strokesample.h"

namespace orvo {

namespace {

StrokeSample fromInput(const StrokeInput& p_input) {
  StrokeSample sample;
  sample.view = p_input.view;
  sample.x = p_input.cursorX;
  sample.y = p_input.cursorY;
  sample.button = p_input.button;
  sample.pointer = p_input.pointer;
  return sample;
}

}  // namespace

StrokeSample StrokeSample::fromSceneInput(const StrokeInput& p_input) { return fromInput(p_input); }
StrokeSample StrokeSample::fromCanvasInput(const StrokeInput& p_input) { return fromInput(p_input); }

}  // namespace orvo
