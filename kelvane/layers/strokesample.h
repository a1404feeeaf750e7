// One pointer position of a painting stroke as the stroke smoothing sees it: the view it came
// from, the cursor position in that view, the mouse button and the pointer state. A plain
// 48-byte value.
//
// Paint views hand their input over as a StrokeInput: the view (its type code "VPSC" for the
// 3D scene view, "VPCV" for the texture canvas), the cursor position relative to the view's
// origin, the button and the current pointer state.
#pragma once

#include <cstdint>

namespace orvo {

// The pointer state of an input record: 20 bytes copied whole; the three further values are
// carried along unread.
struct PointerSample {
  uint32_t pointerKind = 1;  // 0: a device without pressure
  float pressure = 1.0f;
  uint32_t further[3] = {0, 0, 0};
};
static_assert(sizeof(PointerSample) == 20, "a pointer sample is 20 bytes");

struct StrokeInput {
  const void* view = nullptr;  // not owned
  uint32_t viewType = 0;       // "VPSC" or "VPCV" as a four-character tag
  float cursorX = 0.0f;
  float cursorY = 0.0f;
  uint32_t button = 0;
  PointerSample pointer;
};

struct StrokeSample {
  const void* view = nullptr;  // the view the input came from; not owned, not counted
  float x = 0.0f;
  float y = 0.0f;
  uint64_t reserved = 0;  // always 0
  // 0 the primary button; 2 marks input that neither starts nor resets the smoothing.
  uint32_t button = 0;
  PointerSample pointer;

  static StrokeSample fromSceneInput(const StrokeInput& p_input);
  static StrokeSample fromCanvasInput(const StrokeInput& p_input);
};
static_assert(sizeof(StrokeSample) == 48, "a stroke sample is 48 bytes");

}  // namespace orvo
