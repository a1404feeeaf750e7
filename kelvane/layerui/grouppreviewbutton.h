// The folder button of a group row: a preview button that shows the group open or closed, each
// in its idle, hovered and pressed look. The six images are loaded once for all groups; where
// one is missing the button draws a plain folder shape instead.
#pragma once

#include "gui/previewbutton.h"

namespace orvo {

class GroupPreviewButton : public PreviewButton {
 public:
  static constexpr uint32_t kTypeCode = controlCode("GPBT");

  GroupPreviewButton() = default;
  uint32_t typeCode() const override { return kTypeCode; }
  void setOpen(bool p_open);
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void setHovered(bool p_hovered) override;
  // The image name for the current state ("layergroupopenhover.tga" and so on).
  const char* imageName() const;

  bool open = false;

 private:
  void pickImage();
};

}  // namespace orvo
