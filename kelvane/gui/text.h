// Text: a static label drawing its text in its style, hanging from its top edge: left-aligned,
// right-aligned, or as lines wrapped to its width less 4 and centred.
#pragma once

#include <string>

#include "gui/control.h"

namespace orvo {

class Text : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("TEXT");
  enum Alignment : int32_t { ALIGN_LEFT = 0, ALIGN_CENTRED = 1, ALIGN_RIGHT = 2 };

  explicit Text(const char* p_text = nullptr);

  uint32_t typeCode() const override { return kTypeCode; }
  // The measured (wrapped) text; a fixed width replaces the width and stops horizontal
  // stretching.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;

  void setFixedWidth(float p_width) { fixedWidth = p_width; }
  float getFixedWidth() const { return fixedWidth; }
  void setCentred() { alignment = ALIGN_CENTRED; }

  float fixedWidth = 0.0f;
  int32_t alignment = ALIGN_LEFT;
  // While disabled, drawn in the theme's disabled-text colour.
  bool greyWhenDisabled = false;

 protected:
  // The text wrapped and measured for the style's layout values, made again only when the text
  // or one of them changed: a layout asks for the size several times and every frame draws it,
  // and a long text (the console's log) is wrapped once while nothing changed.
  const std::string& wrappedFor(const TextStyle& p_style);

 private:
  struct Measured {
    bool valid = false;
    std::string text;
    std::string wrapped;
    const void* font = nullptr;
    const void* sheet = nullptr;
    float boxWidth = 0.0f, size = 0.0f, widthScale = 0.0f, lineSpacing = 0.0f, letterSpacing = 0.0f;
    uint32_t characterLimit = 0;
    float width = 0.0f, height = 0.0f;
  };
  Measured m_measured;
};

}  // namespace orvo
