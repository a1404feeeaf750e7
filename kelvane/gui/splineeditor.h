// SplineEditor: the curve control of curve windows and of the effect and colour curves. One
// natural cubic spline, owned elsewhere, is edited inside the control's rectangle (x = 0 at the
// left edge, 1 at the right; y = 0 at the bottom, 1 at the top): a left press picks a point or
// inserts one between its neighbours and drags it, dragging an interior point past a neighbour
// or out of the top or bottom removes it, a right press removes an interior point. Reference
// curves may be drawn behind the edited one. The owner is told after every change.
#pragma once

#include <array>
#include <vector>

#include "core/function.h"
#include "core/spline.h"
#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class SplineEditor : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("SPLN");
  // Curves are drawn as this many straight segments.
  static constexpr int kSegments = 128;

  SplineEditor();
  ~SplineEditor() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;

  // Another curve ends a drag under way: the point being dragged was a point of the old one.
  void setSpline(Spline* p_spline) {
    if (p_spline != spline) selectedPoint = -1;
    spline = p_spline;
  }
  Spline* getSpline() const { return spline; }
  void setColor(float p_r, float p_g, float p_b, float p_a);
  const float* getColor() const { return color; }
  int getSelectedPoint() const { return selectedPoint; }

  // Told after every change of the edited spline.
  Function<void()> changeCallback;
  // Reference curves (not owned) and their colours, parallel lists.
  std::vector<const Spline*> backgroundSplines;
  std::vector<std::array<float, 4>> backgroundColors;
  bool drawGrid = true;
  bool drawFrame = true;

 private:
  // The picking tolerance in units: the handle image's size (a fixed size without the image).
  void handleSize(float& r_width, float& r_height) const;
  void drawCurve(const Spline& p_spline, const float* p_color) const;
  void changed();

  Spline* spline = nullptr;
  float color[4] = {1, 1, 1, 0};
  SmartReference<TextureResource> frameSkin;
  SmartReference<TextureResource> handleSkin;
  SmartReference<TextureResource> lineSkin;
  int selectedPoint = -1;
};

}  // namespace orvo
