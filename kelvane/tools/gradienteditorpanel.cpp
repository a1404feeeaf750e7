// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/gradienteditorpanel.h"

#include <memory>
#include <vector>

#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/drawer.h"
#include "gui/gradientslider.h"
#include "gui/listbox.h"
#include "gui/text.h"
#include "tools/falloffwidget.h"

namespace orvo {

const char* const GradientEditorPanel::kModeNames[5] = {"Linear", "Radial", "Reflected", "Diamond", "Knurled"};

// Takes the tool settings window's width.
GradientEditorPanel::GradientEditorPanel() { setStretch(true, true); }
GradientEditorPanel::~GradientEditorPanel() = default;

void GradientEditorPanel::build(GradientEditor& r_editor, int32_t p_channel, BrushStencilSettings* p_stencil,
                                const Function<void()>& p_repaint) {
  removeAllChildren();
  clear();
  m_stencil = p_stencil;
  const Function<void(Control*)> changed = [p_repaint](Control*) {
    if (!p_repaint.empty()) p_repaint();
  };
  SmartReference<ListBox> mode(new ListBox("Mode: "));
  for (const char* name : kModeNames) mode->addLabel(name);
  mode->bindInt(&r_editor.mode);
  mode->setTooltip("gradienteditor_mode", false);
  mode->onChange = changed;
  add(SmartReference<Control>(mode.get()));
  addStretchSpace();
  SmartReference<CheckBox> invert(new CheckBox("Invert Gradient"));
  invert->bindBool(&r_editor.invert);
  invert->setTooltip("gradienteditor_invert", false);
  invert->clickCallback = changed;
  add(SmartReference<Control>(invert.get()));
  add(nullptr);
  FalloffWidget::addSliderPair(*this, "Scale", "gradienteditor_scale", &r_editor.scale, 0.01f, 10.0f, 2.0f, changed);
  FalloffWidget::addSliderPair(*this, "Intensity", "gradienteditor_intensity", &r_editor.intensity, 0.0f, 1.0f, 1.0f,
                               changed);
  if (p_channel >= 0 && uint32_t(p_channel) < GradientEditor::kChannels) {
    struct Row {
      const char* label;
      const char* key;
      GradientData* gradient;
    };
    for (const Row& row : {Row{"Color", "gradienteditor_color", &r_editor.colorGradients[p_channel]},
                           Row{"Alpha", "gradienteditor_alpha", &r_editor.alphaGradients[p_channel]}}) {
      add(SmartReference<Control>(new Text(row.label)));
      add(nullptr);
      SmartReference<GradientSlider> slider(new GradientSlider(row.gradient));
      slider->setTooltip(row.key, false);
      slider->onChange = changed;
      row.gradient->updateTexture();
      slider->rebuildHandles();
      slider->updatePreview();
      add(SmartReference<Control>(slider.get()));
      add(nullptr);
    }
  }
  if (p_stencil) {
    stencilPanel = new StencilWidget();
    stencilPanel->settingsProvider = [this]() -> const BrushStencilSettings* { return m_stencil; };
    stencilPanel->onChanged = [this, p_repaint](StencilWidget* p_widget) {
      if (m_stencil) *m_stencil = p_widget->settings();
      if (!p_repaint.empty()) p_repaint();
    };
    stencilPanel->onLayout = [this]() { layout(); };
    SmartReference<Drawer> drawer(new Drawer("Stencil"));
    drawer->setContent(SmartReference<AutoWindow>(stencilPanel.get()));
    add(SmartReference<Control>(drawer.get()));
    add(nullptr);
    stencilPanel->refresh();
  }
  SmartReference<AutoWindow> culling(new AutoWindow);
  SmartReference<FalloffWidget> falloff(new FalloffWidget);
  falloff->onChange = changed;
  falloff->bindValues(&r_editor.backfaceFalloff, &r_editor.backfaceCullingAngle);
  culling->add(SmartReference<Control>(falloff.get()));
  culling->add(nullptr);
  SmartReference<CheckBox> normalMap(new CheckBox("Use Normal Map for Culling"));
  normalMap->bindBool(&r_editor.useNormalMapForCulling);
  normalMap->setTooltip("painttool_use_normal_map_for_culling", false);
  normalMap->clickCallback = changed;
  culling->add(SmartReference<Control>(normalMap.get()));
  culling->add(nullptr);
  culling->layout();
  SmartReference<Drawer> cullingDrawer(new Drawer("Culling"));
  cullingDrawer->setContent(std::move(culling));
  add(SmartReference<Control>(cullingDrawer.get()));
  add(nullptr);
  layout();
}

void GradientEditorPanel::refresh() {
  if (stencilPanel) stencilPanel->refresh();
  layout();
}

void GradientEditorPanel::placeToolbarStrip(GradientEditor& r_editor, AutoWindow& r_strip,
                                            const Function<void()>& p_repaint) {
  auto buttons = std::make_shared<std::vector<Button*>>();
  GradientEditor* editor = &r_editor;
  for (int32_t i = 0; i < 5; ++i) {
    SmartReference<Button> button(new Button(kModeNames[i]));
    button->setTooltip("gradienteditor_mode", false);
    button->setHighlighted(r_editor.mode == i);
    button->clickCallback = [editor, buttons, i, p_repaint](Button*) {
      editor->mode = i;
      for (size_t k = 0; k < buttons->size(); ++k) (*buttons)[k]->setHighlighted(int32_t(k) == i);
      if (!p_repaint.empty()) p_repaint();
    };
    buttons->push_back(button.get());
    r_strip.add(SmartReference<Control>(button.get()));
  }
  const Function<void(Control*)> changed = [p_repaint](Control*) {
    if (!p_repaint.empty()) p_repaint();
  };
  FalloffWidget::addSliderPair(r_strip, "Backface Culling", "painttool_backface_culling", &r_editor.backfaceCullingAngle,
                               0.01f, 180.0f, 1.0f, changed, true);
  FalloffWidget::addSliderPair(r_strip, "Backface Falloff", "painttool_backface_falloff", &r_editor.backfaceFalloff, 0.0f,
                               1.0f, 1.0f, changed, true);
  r_strip.addStretchSpace();
  r_strip.layout();
}

}  // namespace orvo
