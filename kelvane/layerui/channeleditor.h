// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// One row of the material surface editor: a section titled with a channel's name editing that
// channel of the surface: the switch between the channel's own settings and the reference
// material, its texture slot, and the colour, grey value, contrast, invert and normal
// handedness controls the channel's kind calls for. The row rebuilds its controls when the
// reference material, the mode, "Material:" or the project's channel formats change. Main
// thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "gui/drawer.h"
#include "resource/textureresource.h"

namespace orvo {

class Button;
class CheckBox;
class ColorPicker;
class MaterialSurface;
class MaterialSurfaceEditor;
class Slider;
class TextBox;

class ChannelEditor : public Drawer {
 public:
  static constexpr uint32_t kTypeCode = controlCode("CHED");
  ChannelEditor(uint32_t p_channel, MaterialSurface* p_surface, MaterialSurfaceEditor* p_editor);
  ~ChannelEditor() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void animateSelf() override;
  void buildRow();

  void setModeClicked();
  bool acceptTexture(SmartReference<TextureResource> p_texture);
  void textureChanged();
  void toggleInvert();
  void toggleLeftHanded();
  void resetClicked();
  // The grey value's setter: the red component, green and blue kept from the row's build.
  void setGray(float p_value);

  uint32_t channel() const { return m_channel; }
  // The texture the row's own slot holds (mode 0; the material slot renders its own).
  const SmartReference<TextureResource>& slotTexture() const { return m_rowTexture; }
  bool rebuildRequested = true;

  // The row's controls of the last build (null when the channel's kind has none).
  CheckBox* modeBox = nullptr;
  Control* textureSlot = nullptr;
  ColorPicker* colorPicker = nullptr;
  Slider* graySlider = nullptr;
  Slider* contrastSlider = nullptr;
  TextBox* grayBox = nullptr;
  TextBox* contrastBox = nullptr;
  Button* invertButton = nullptr;
  Button* leftyButton = nullptr;
  Button* resetButton = nullptr;

 private:
  void rowChanged();

  SmartReference<AutoWindow> m_content;
  uint32_t m_channel;
  MaterialSurface* m_surface;
  SmartReference<TextureResource> m_rowTexture;
  MaterialSurfaceEditor* m_editor;
  uint64_t m_rowKey = 0;
  float m_builtColor[3] = {0, 0, 0};
};

}  // namespace orvo
