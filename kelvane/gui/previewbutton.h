// PreviewButton: a button whose face is a picture drawn aspect-correct inside it. Resting the
// mouse on it for more than a second opens a PopupImagePreview (the previewSource's texture or
// the button's own picture), which closes as soon as the mouse moves. Single, double (a
// second left press within 0.333 s), middle and Shift clicks each have their own callback.
#pragma once

#include "core/function.h"
#include "gui/button.h"
#include "gui/ownedcallback.h"
#include "gui/popupimagepreview.h"

namespace orvo {

class PreviewButton : public Button {
 public:
  static constexpr uint32_t kTypeCode = controlCode("PBTN");
  static constexpr float kHoverTime = 1.0f;
  static constexpr double kDoubleClickTime = 0.333;

  PreviewButton();
  ~PreviewButton() override;
  uint32_t typeCode() const override { return kTypeCode; }
  void animateSelf() override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;

  void closePopup();
  // Where the picture goes in the button's parent space: fitted and centred in the button.
  GUIQuad pictureQuad() const;

  Function<void(Button*)> onClick;
  Function<void(Button*)> onDoubleClick;
  Function<void(Button*)> onMiddleClick;
  Function<void(Button*)> onShiftClick;
  // A right press; when set it is the press's only callback.
  Function<void(Button*)> onRightPress;
  OwnedCallback<SmartReference<TextureResource>()> previewSource;
  SmartReference<PopupImagePreview> popup;
  bool whiteBackground = false;
  bool fullImage = false;
  bool popupEnabled = false;
  float hoverTime = 0.0f;
  float outlineColor[4];
  double lastPressTime = 0.0;
};

// The shared white texture of the preview buttons, loaded by the first one; tools that close
// the GPU device within the process release it first.
void releasePreviewButtonTextures();

}  // namespace orvo
