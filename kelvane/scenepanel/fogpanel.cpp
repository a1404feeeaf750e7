// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The fog's "Fog" drawer: falloff, colour, distance, maximum opacity and dispersion, with the
// nested "Illumination" drawer for how much the sky and the lights light the fog.
#include "gui/autowindow.h"
#include "gui/colorpicker.h"
#include "gui/listbox.h"
#include "scene/fogsceneobject.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

bool s_fogOpen = true;
bool s_fogIlluminationOpen = false;

}  // namespace

void placeFogPanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* object = dynamic_cast<FogSceneObject*>(&r_object);
  if (!object || !object->getFog()) return;
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Fog", &s_fogOpen, false);
  if (!window) return;
  SmartReference<SceneObject> held(object);
  Fog& fog = *object->getFog();

  SmartReference<ListBox> falloff(new ListBox("Falloff"));
  for (const char* label : {"Linear", "Inverse Square", "Exponential"}) falloff->addLabel(label);
  trackObjectInt(*falloff, held, &fog.falloff);
  falloff->setTooltip("scene_fog_type", false);
  window->add(SmartReference<Control>(falloff.get()));
  window->add(nullptr);

  SmartReference<ColorPicker> color(new ColorPicker("Color"));
  color->bindColor(fog.color);
  ColorSampleSource source;
  source.label = "Fog Color";
  color->setSampleSource(source);
  color->setTooltip("scene_fog_color", false);
  // The picker writes the fog's colour directly; its callback holds the object, so the colour
  // outlives the picker even when the object leaves the scene.
  color->changeCallback = [held](Control*) {};
  window->add(SmartReference<Control>(color.get()));
  window->add(nullptr);

  addSliderRow(*window, held, "Distance", &fog.distance, 0.0f, 100000.0f, 5.0f, "scene_fog_distance");
  addSliderRow(*window, held, "Max Opacity", &fog.opacity, 0.0f, 1.0f, 2.0f, "scene_fog_opacity");
  addSliderRow(*window, held, "Dispersion", &fog.dispersion, 0.0f, 1.0f, 1.0f, "scene_fog_dispersion");

  SmartReference<AutoWindow> illumination = window->addSettingsWindow("Illumination", &s_fogIlluminationOpen, true, 1);
  if (illumination) {
    addSliderRow(*illumination, held, "Ambient / Sky", &fog.skyIllumination, 0.0f, 1.0f, 1.0f, "scene_fog_illum_sky");
    addSliderRow(*illumination, held, "Lights", &fog.lightIllumination, 0.0f, 10.0f, 2.5f, "scene_fog_illum_light");
    illumination->layout();
  }
  window->layout();
}

}  // namespace orvo
