// ExportButton: one format button of the Export Settings window: no label, its format's icon
// centred, and "exportselected.tga" drawn over it while it is pressed or its format is the
// window's current one. A click selects its format.
#pragma once

#include <cstdint>

#include "gui/button.h"

namespace orvo {

class ExporterWindow;

class ExportButton : public Button {
 public:
  ExportButton(ExporterWindow& r_window, int32_t p_format);

  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;

  int32_t format() const { return m_format; }
  // Whether the selection image shows (pressed, or the current format).
  bool showsSelection() const;

 private:
  ExporterWindow& m_window;
  int32_t m_format;
  SmartReference<TextureResource> m_selected;
};

}  // namespace orvo
