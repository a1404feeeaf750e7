// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The light's panel: the Transform drawer, then "Light" (type, colour, brightness on its log
// scale, colour temperature with presets, lens flare, shadows), "Area / Shape" (the emitting
// shape and its sizes, shown for the shape chosen), "Spot" and "Gel" (the projected image; its
// tiling and vignette are enabled only while an image is set).
#include <algorithm>
#include <memory>

#include "cpr/render.h"
#include "cpr/texturedesc.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/guidraw.h"
#include "gui/listbox.h"
#include "gui/menubutton.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/texturebox.h"
#include "render/light.h"
#include "resource/textureresource.h"
#include "scene/lightsceneobject.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

bool s_lightOpen = true;
bool s_shapeOpen = true;
bool s_spotOpen = true;
bool s_gelOpen = true;

struct TemperaturePreset {
  const char* label;
  float kelvin;
};
constexpr TemperaturePreset kPresets[] = {{"Candle", 1900.0f},     {"Incandescent", 2500.0f}, {"Halogen", 3000.0f},
                                          {"Direct Sun", 4800.0f}, {"Cloudy Sky", 6700.0f},   {"Blue Sky", 10000.0f}};

SmartReference<CheckBox> checkRow(AutoWindow& r_window, SmartReference<SceneObject> p_object, const char* p_label,
                                  bool* p_value, const char* p_key, const char* p_undo) {
  SmartReference<CheckBox> check(new CheckBox(p_label));
  trackObjectBool(*check, p_object, p_value);
  check->setTooltip(p_key, false);
  if (p_undo) check->setUndoLabel(p_undo);
  r_window.add(SmartReference<Control>(check.get()));
  r_window.add(nullptr);
  return check;
}

// The controls the shape and type rules show and hide, by raw pointer: they live in the same
// panel as the lists whose callbacks use them.
struct ShapeRows {
  AutoWindow* window = nullptr;
  Control* twoSided = nullptr;
  Control* diameter[2] = {nullptr, nullptr};
  Control* lengths[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Slider and box of the last slider row of the window.
void lastSliderRow(AutoWindow& r_window, Control** r_pair) {
  const size_t n = r_window.items.size();  // ..., slider, box, row break
  r_pair[0] = n >= 3 ? r_window.items[n - 3].get() : nullptr;
  r_pair[1] = n >= 2 ? r_window.items[n - 2].get() : nullptr;
}

void applyShapeRules(const ShapeRows& p_rows, const Light& p_light) {
  const bool sphere = p_light.shape == LIGHT_SHAPE_SPHERE;
  for (Control* control : p_rows.diameter)
    if (control) control->setHidden(!sphere);
  for (Control* control : p_rows.lengths)
    if (control) control->setHidden(sphere);
  if (p_rows.twoSided)
    p_rows.twoSided->setHidden(!(p_light.shape == LIGHT_SHAPE_RECTANGLE && p_light.type == LIGHT_OMNI));
  if (p_rows.window) p_rows.window->layout();
}

}  // namespace

void placeLightPanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* object = dynamic_cast<LightSceneObject*>(&r_object);
  if (!object || !object->getLight()) return;
  placeTransformDrawer(r_object, r_panel);
  SmartReference<SceneObject> held(object);
  Light& light = *object->getLight();
  auto rows = std::make_shared<ShapeRows>();

  // ---- Light ----
  SmartReference<AutoWindow> main = r_panel.addSettingsWindow("Light", &s_lightOpen, false);
  if (!main) return;
  SmartReference<ListBox> type(new ListBox("Type"));
  for (const char* label : {"Directional", "Spot", "Omni"}) type->addLabel(label);
  type->trackIntLambda([held, &light]() { return objectInScene(*held) ? light.type : -1; },
                       [held, object, &light, rows](int32_t p_type) {
                         if (!objectInScene(*held) || p_type < 0) return;
                         object->changeType(p_type);
                         applyShapeRules(*rows, light);
                       });
  type->setTooltip("scene_light_type", false);
  main->add(SmartReference<Control>(type.get()));
  main->add(nullptr);

  SmartReference<ColorPicker> color(new ColorPicker("Color"));
  color->bindColor(light.color);
  ColorSampleSource source;
  source.label = "Light Color";
  color->setSampleSource(source);
  color->setTooltip("scene_light_color", false);
  // The picker writes the light's colour directly; its callback holds the object, so the
  // colour outlives the picker even when the object leaves the scene.
  color->changeCallback = [held](Control*) {};
  main->add(SmartReference<Control>(color.get()));
  main->add(nullptr);

  addSliderRow(*main, held, "Brightness", &light.brightness, 0.0f, 15.0f, 1.0f,
                                    "scene_light_brightness", [](SceneObject& r_light, float*, float p_value) {
                                      static_cast<LightSceneObject&>(r_light).setBrightnessSliderValue(p_value);
                                    });
  // The pair shows the log scale: rebind both readers to the slider value.
  Control* brightnessPair[2];
  lastSliderRow(*main, brightnessPair);
  for (Control* control : brightnessPair) {
    auto* tracker = static_cast<ValueTracker*>(control);
    tracker->trackFloatLambda(
        [held, object]() { return objectInScene(*held) ? object->getBrightnessSliderValue() : 0.0f; },
        [held, object, control](float p_value) {
          if (!objectInScene(*held)) return;
          // The pair is bound through a getter and setter: the edit names its own undo step.
          if (object->getBrightnessSliderValue() != p_value) control->recordUndoLabel();
          object->setBrightnessSliderValue(p_value);
        });
    control->setUndoLabel("Light Brightness");
  }

  checkRow(*main, held, "Temperature", &light.useTemperature, "scene_light_use_temperature", nullptr);
  SmartReference<Slider> kelvin(new Slider("Kelvin"));
  kelvin->setRange(1000.0f, 10000.0f);
  kelvin->setExponent(1.5f);
  trackObjectFloat(*kelvin, held, &light.temperature);
  kelvin->setTooltip("scene_light_temperature", false);
  main->add(SmartReference<Control>(panelText("\xC2\xB0").get()));
  main->add(SmartReference<Control>(kelvin.get()));
  SmartReference<TextBox> kelvinBox(new TextBox());
  trackObjectFloat(*kelvinBox, held, &light.temperature);
  kelvinBox->setTooltip("scene_light_temperature", false);
  main->add(SmartReference<Control>(kelvinBox.get()));
  SmartReference<MenuButton> presets(new MenuButton());
  presets->setIcon(loadControlImageClamped("listboxmenu.tga"));
  presets->setMarkSelected(false);
  for (const TemperaturePreset& preset : kPresets) presets->addItem(preset.label);
  presets->setTooltip("scene_light_temperature_presets", false);
  MenuButton* presetButton = presets.get();
  presets->selectionCallback = [held, &light, presetButton](Control*) {
    const int index = presetButton->getSelectedIndex();
    if (!objectInScene(*held) || index < 0 || index >= int(sizeof(kPresets) / sizeof(kPresets[0]))) return;
    light.temperature = kPresets[index].kelvin;
  };
  main->add(SmartReference<Control>(presets.get()));
  main->add(nullptr);

  checkRow(*main, held, "Lens Flare", &light.lensFlare, "scene_light_castlensflare", "Toggle Lens Flare");
  addSliderRow(*main, held, "Flare Strength", &light.lensFlareStrength, 0.0f, 2.0f, 1.0f,
                               "scene_light_lensflarestrength");
  Control* flarePair[2];
  lastSliderRow(*main, flarePair);
  for (Control* control : flarePair) control->setUndoLabel("Light Lens Flare Strength");
  checkRow(*main, held, "Cast Shadows", &light.castShadows, "scene_light_castshadows", "Toggle Shadows");
  main->layout();

  // ---- Area / Shape ----
  SmartReference<AutoWindow> area = r_panel.addSettingsWindow("Area / Shape", &s_shapeOpen, false);
  if (area) {
    rows->window = area.get();
    SmartReference<ListBox> shape(new ListBox("Shape"));
    for (const char* label : {"Sphere", "Rectangle"}) shape->addLabel(label);
    shape->trackIntLambda([held, &light]() { return objectInScene(*held) ? light.shape : -1; },
                          [held, &light, rows](int32_t p_shape) {
                            if (!objectInScene(*held) || p_shape < 0) return;
                            light.shape = p_shape;
                            applyShapeRules(*rows, light);
                          });
    shape->setTooltip("scene_light_shape_type", false);
    shape->setUndoLabel("Set Light Shape");
    area->add(SmartReference<Control>(shape.get()));
    area->add(nullptr);
    rows->twoSided = checkRow(*area, held, "Two Sided", &light.twoSided, "scene_light_shape_twosided", nullptr).get();
    addSliderRow(*area, held, "Diameter", &light.size, 0.0f, 500.0f, 3.0f, "scene_light_shape_width");
    lastSliderRow(*area, rows->diameter);
    addSliderRow(*area, held, "Width (X)", &light.lengthX, 0.0f, 1000.0f, 4.0f, "scene_light_shape_length_x");
    lastSliderRow(*area, rows->lengths);
    addSliderRow(*area, held, "Height (Y)", &light.lengthY, 0.0f, 1000.0f, 4.0f, "scene_light_shape_length_y");
    lastSliderRow(*area, rows->lengths + 2);
    checkRow(*area, held, "Normalize Brightness", &light.normalizeBrightness, "scene_light_normalize", nullptr);
    checkRow(*area, held, "Visible Shape", &light.visibleShape, "scene_light_visible", nullptr);
    applyShapeRules(*rows, light);
  }

  // ---- Spot ----
  SmartReference<AutoWindow> spot = r_panel.addSettingsWindow("Spot", &s_spotOpen, false);
  if (spot) {
    // A typed cone keeps to 0 .. 180 degrees, as the light controller's drag does: past 180 the
    // raster cone (the cosine of the half angle) and the traced one (its sine) part ways.
    addSliderRow(*spot, held, "Spot Angle", &light.spotAngle, 0.0f, 120.0f, 1.0f, "scene_light_spot_angle",
                 [](SceneObject&, float* r_value, float p_new) { *r_value = std::clamp(p_new, 0.0f, 180.0f); });
    addSliderRow(*spot, held, "Spot Sharpness", &light.spotSharpness, 1.0f, 100.0f, 2.0f, "scene_light_spot_sharpness");
    spot->layout();
  }

  // ---- Gel ----
  SmartReference<AutoWindow> gel = r_panel.addSettingsWindow("Gel", &s_gelOpen, false);
  if (gel) {
    SmartReference<TextureBox> image(new TextureBox("Image"));
    cpr::TextureDesc desc;
    // The ray tracer indexes gels through the global texture table, where the device has one.
    desc.global = cpr::Render::getPlatformInfo().globalBindingSupport ? 1 : 0;
    image->missingFile = light.missingGel.shownPath();
    image->bindTexture(&light.gelTexture, desc, 4);
    image->setTooltip("scene_light_gel", false);
    gel->add(SmartReference<Control>(image.get()));
    gel->add(nullptr);
    addSliderRow(*gel, held, "Gel Tiling", &light.gelTiling, 0.0f, 10.0f, 2.0f, "scene_light_geltiling");
    Control* tiling[2];
    lastSliderRow(*gel, tiling);
    addSliderRow(*gel, held, "Spot Vignette", &light.spotVignette, 0.0f, 1.0f, 1.0f, "scene_light_spot_vignette");
    Control* vignette[2];
    lastSliderRow(*gel, vignette);
    Control* gated[4] = {tiling[0], tiling[1], vignette[0], vignette[1]};
    auto enableGelRows = [held, &light, gated]() {
      for (Control* control : gated)
        if (control) control->setEnabled(light.gelTexture.get() != nullptr);
    };
    enableGelRows();
    // The callback holds the object, so the slot the box writes outlives the box.
    TextureBox* self = image.get();
    image->onChange = [enableGelRows, &light, self]() {
      // A gel put in or a cleared box ends the file that was not found.
      if (self->missingFile.empty()) light.missingGel = TextureFileReference();
      enableGelRows();
    };
    image->onClear = enableGelRows;
    gel->layout();
  }
}

}  // namespace orvo
