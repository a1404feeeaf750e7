// AutoFrame ("FRAM"): a frame whose layout size follows limits or the parent's width (at a
// given aspect), and which stretches its children over itself inside its margins. Panels use it
// to keep a histogram and the curve editors over it square at any panel width.
#pragma once

#include "gui/control.h"

namespace orvo {

class AutoFrame : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("FRAM");

  AutoFrame() = default;
  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void setQuad(const GUIQuad& p_quad) override;

  float aspect = 1.0f;  // height per unit of width with followWidth
  float minWidth = -1.0f, maxWidth = -1.0f, minHeight = -1.0f, maxHeight = -1.0f;  // -1: none
  bool stretchX = false, stretchY = false;
  bool followWidth = false;
  float marginLeft = 0.0f, marginRight = 0.0f, marginBottom = 0.0f, marginTop = 0.0f;
  bool fillX = true, fillY = true;

 private:
  float m_placedWidth = 0.0f;  // the width of the last placement
};

}  // namespace orvo
