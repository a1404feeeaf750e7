/*
 * Fills the settings window with controls for six kinds of bake pass. Each function takes a base
 * pass pointer, casts it to the concrete pass and adds nothing when the cast fails or there is no
 * window, so a mismatched pass is harmless. The controls are bound directly to fields of that
 * pass, with no intermediate copy here, and are then handed to the window in display order. Two
 * small helpers cover the repeated work of a slider with a response exponent and a check box with
 * a tooltip.
 */
#include "bake/bakerpasssettings.h"

#include "bake/bakerpasscurvature.h"
#include "bake/bakerpassheightids.h"
#include "bake/bakerpassuv.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/listbox.h"
#include "gui/slider.h"

namespace orvo {

namespace {

// A slider and number box row whose slider responds with p_exponent.
void sliderRow(AutoWindow& r_window, const char* p_label, const char* p_key, float* p_value, float p_minimum,
               float p_maximum, float p_exponent) {
  // The exponent is set by reaching back into the window's items, so nothing may be added between
  // this call and the lookup. If the window holds 12 items afterwards, the slider is item 9, the
  // number box 10 and the row break 11. Should the item not be a Slider, its response is left as
  // it was.
  r_window.addSliderField(p_label, p_key, p_value, p_minimum, p_maximum, 0.01f, Function<void(Control*)>());
  // The row is slider, number box, row break.
  if (auto* slider = dynamic_cast<Slider*>(r_window.items[r_window.items.size() - 3].get()))
    slider->setExponent(p_exponent);
}

// Hands back an owning reference, so the box stays alive while the caller binds it and until the
// window has been given its own reference.
SmartReference<CheckBox> checkBox(const char* p_label, const char* p_key) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->setTooltip(p_key, false);
  return box;
}

}  // namespace

// The cast accepts the same class as placePositionSettings, so it cannot tell a height map from a
// position map; the caller has to choose the matching function.
void placeHeightSettings(BakerPass* p_pass, AutoWindow* p_window) {
  auto* pass = dynamic_cast<BakerPassHeightPosition*>(p_pass);
  if (!pass || !p_window) return;
  sliderRow(*p_window, "Inner Distance", "baker_height_innerDist", &pass->innerDistance, -100.0f, 100.0f, 2.0f);
  sliderRow(*p_window, "Outer Distance", "baker_height_outerDist", &pass->outerDistance, -100.0f, 100.0f, 2.0f);
  p_window->addStretchSpace();
  SmartReference<CheckBox> dither = checkBox("Dither", "baker_dither");
  dither->bindBool(&pass->dither);
  p_window->add(SmartReference<Control>(dither.get()));
  p_window->add(nullptr);
}

void placePositionSettings(BakerPass* p_pass, AutoWindow* p_window) {
  auto* pass = dynamic_cast<BakerPassHeightPosition*>(p_pass);
  if (!pass || !p_window) return;
  SmartReference<ListBox> list(new ListBox("Normalization"));
  // The list is bound to an unsigned field, so the order of these labels matters: moving one would
  // change which normalization a choice stands for.
  for (const char* label : {"Bounding Box", "Bounding Sphere", "Disabled"}) list->addLabel(label);
  list->bindUnsigned(&pass->positionNormalization);
  list->setTooltip("baker_position_normalization", false);
  p_window->add(SmartReference<Control>(list.get()));
  p_window->add(nullptr);
}

void placeCurvatureSettings(BakerPass* p_pass, AutoWindow* p_window) {
  auto* pass = dynamic_cast<BakerPassCurvature*>(p_pass);
  if (!pass || !p_window) return;
  sliderRow(*p_window, "Strength", "baker_curve_strength", &pass->strength, 0.0f, 4.0f, 2.0f);
  SmartReference<CheckBox> dither = checkBox("Dither", "baker_dither");
  dither->bindBool(&pass->dither);
  p_window->add(SmartReference<Control>(dither.get()));
  p_window->add(nullptr);
}

void placeUvIslandSettings(BakerPass* p_pass, AutoWindow* p_window) {
  auto* pass = dynamic_cast<BakerPassUVIsland*>(p_pass);
  if (!pass || !p_window) return;
  SmartReference<CheckBox> svg = checkBox("Enable SVG UV Island", "baker_uvisland_svg");
  // BakerPassUVIsland::finishBake reads this flag, so it decides at the end of a bake whether the
  // outlines are written beside the map.
  svg->bindBool(&pass->exportSvg);
  p_window->add(SmartReference<Control>(svg.get()));
  p_window->addStretchSpace();
  p_window->add(nullptr);
}

void placeVertexColorSettings(BakerPass* p_pass, AutoWindow* p_window) {
  auto* pass = dynamic_cast<BakerPassVertexColor*>(p_pass);
  if (!pass || !p_window) return;
  SmartReference<CheckBox> gamma = checkBox("Gamma Curve", "baker_vcolor_gamma");
  gamma->bindBool(&pass->gammaCurve);
  p_window->add(SmartReference<Control>(gamma.get()));
  p_window->addStretchSpace();
  // "Use Alpha" is the pass's 8-bit fill mode: checked 1, unchecked 0.
  SmartReference<CheckBox> alpha = checkBox("Use Alpha", "baker_vcolor_alpha");
  alpha->bindUnsignedChar(&pass->fillMode);
  p_window->add(SmartReference<Control>(alpha.get()));
  p_window->add(nullptr);
}

void placeWireframeSettings(BakerPass* p_pass, AutoWindow* p_window) {
  auto* pass = dynamic_cast<BakerPassWireframe*>(p_pass);
  if (!pass || !p_window) return;
  // Added directly rather than through sliderRow, so both wireframe sliders keep their default
  // response.
  p_window->addSliderField("Wireframe Thickness", "baker_wireframe_thickness", &pass->wireThickness, 1.0f, 16.0f, 0.01f,
                           Function<void(Control*)>());
  p_window->addSliderField("Vertex Radius", "baker_wireframe_vertex", &pass->vertexRadius, 1.0f, 16.0f, 0.01f,
                           Function<void(Control*)>());
  SmartReference<ColorPicker> color(new ColorPicker("Wire Color"));
  color->bindColor(pass->wireColor);
  color->setName("Wireframe Color");
  color->setTooltip("baker_wireframe_color", false);
  p_window->add(SmartReference<Control>(color.get()));
  p_window->add(nullptr);
}

}  // namespace orvo
