// The dirt generator's property panel: the channel gradients, the general settings and the
// Grunge, Direction, Crevice and Occlusion drawers, the grunge map in a texture box.
#include "core/log.h"
#include "effects/effectdirtgenerator.h"
#include "effects/effectgenerator.h"
#include "effects/materialproperties.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/drawer.h"
#include "gui/listbox.h"
#include "gui/text.h"
#include "gui/texturebox.h"
#include "gui/togglebutton.h"

namespace orvo {

namespace {

// File-scope, so all panels of this effect share one set of open states, and a rebuilt panel finds
// its drawers as they were left. addSettingsWindow gets their addresses; only Grunge starts open.
bool g_dirtPanelGrungeOpen = true, g_dirtPanelDirectionOpen = false, g_dirtPanelCreviceOpen = false,
     g_dirtPanelOcclusionOpen = false;

// A toggle flipping *p_value, the panel's invert buttons.
void addDirtToggle(AutoWindow& r_window, const char* p_tooltipKey, bool* p_value, const Function<void(Control*)>& p_changed) {
  // p_value is kept as a raw pointer inside the button's callback, so it must point at something
  // that outlives the button; the callers pass fields of the effect. The current value goes in by
  // copy and only sets the button's first state.
  addInvertToggle(r_window, p_tooltipKey, *p_value, Function<void(Button*)>([p_value, p_changed](Button* p_button) {
                    // The field is written before p_changed runs, so that whoever is notified
                    // already reads the new state. A button that is no ToggleButton leaves the
                    // field alone but still notifies.
                    if (auto* toggle = dynamic_cast<ToggleButton*>(p_button)) *p_value = toggle->isOn();
                    p_changed(p_button);
                  }));
}

}  // namespace

// Builds the controls straight onto the effect's fields: sliders and check boxes take field
// addresses, callbacks capture the raw this. The effect must therefore stay alive as long as the
// panel. A parent that is no AutoWindow gets nothing.
void EffectDirtGenerator::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  // Only channels that the caller passes and the effect has switched on count. With none left the
  // panel is still built in full, then disabled at the end.
  const uint32_t mask = p_channelMask & channelBits;
  const bool enabled = mask != 0;
  EffectDirtGenerator* self = this;
  auto changed = Function<void(Control*)>([self](Control*) { self->settingsChanged(); });
  SmartReference<AutoWindow> properties = placeMaterialProperties(gradients, outer, mask, changed);
  SmartReference<AutoWindow> settings = createSettingsWindow(outer, mask);
  addExponentSlider(*settings, "Intensity", "painteffect_dirt_intensity", &brightness, 0.0f, 4.0f, 2.0f, changed);
  addDirtToggle(*settings, "painteffect_dirt_invert", &invert, changed);
  settings->add(nullptr);
  addExponentSliderRow(*settings, "Contrast", "painteffect_dirt_contrast", &contrast, 0.0f, 4.0f, 2.0f, changed);
  // A sharpness typed past the slider's ends is held to them, as a save keeps it.
  addExponentSliderRow(*settings, "Sharpness", "painteffect_dirt_sharpness", &processor.sharpen, -1.0f, 1.0f, 1.0f,
                       Function<void(Control*)>([self, changed](Control* p_control) {
                         // The clamp comes before the notification: a typed 1.7 is already 1 when
                         // settingsChanged runs, so nothing is refreshed with a value outside the
                         // range.
                         self->holdSharpness();
                         changed(p_control);
                       }));

  SmartReference<AutoWindow> grunge = settings->addSettingsWindow("Grunge", &g_dirtPanelGrungeOpen, true);
  if (grunge) {
    // The box edits a slot of the effect's own (one box per panel shows and sets this effect's
    // grunge map).
    m_grungeBoxSlot = grungeTexture();
    SmartReference<TextureBox> box(new TextureBox("Grunge Map"));
    // The box keeps the slot's address after this function returns, which is why the slot is a
    // member and not a local. It is filled from grungeTexture() first, so the box opens showing
    // the current map.
    box->bindTexture(&m_grungeBoxSlot, cpr::TextureDesc(), TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH);
    box->setTooltip("painteffect_dirt_grungemap_texture", false);
    box->Control::setTooltip("painteffect_dirt_grungemap_texture", false);
    if (CheckBox* check = box->getEnableCheckBox()) check->setChecked(grungeEnabled);
    // Kept equal to the check box because the callbacks below report held->enabled. If it differed
    // from grungeEnabled, merely choosing a texture would also switch the grunge on or off.
    box->enabled = grungeEnabled;
    // The callbacks are stored in the box itself, so they hold it by plain pointer; a counted
    // reference there would keep the box alive through its own members.
    TextureBox* held = box.get();
    auto textureChanged = Function<void()>([self, held]() {
      self->onGrungeTextureChanged(self->m_grungeBoxSlot, held->enabled);
    });
    box->onTextureSet = textureChanged;
    box->onClear = textureChanged;
    // A file that cannot be read empties the box with neither of those: the effect lets its map
    // go as the box does. A set or a toggle has left the two alike by then.
    box->onChange = Function<void()>([self, held, textureChanged]() {
      // The pointer comparison keeps an ordinary set or clear from being reported twice, since
      // onTextureSet or onClear has already passed that texture on.
      if (held->getTexture().get() != self->grungeTexture().get()) textureChanged();
    });
    // Passes the flag alone, so switching the grunge off and on again does not go through the
    // texture callback.
    box->onEnableToggle = Function<void()>([self, held]() { self->onGrungeEnableChanged(held->enabled); });
    grunge->add(SmartReference<Control>(box.get()));
    grunge->addStretchSpace();
    SmartReference<CheckBox> triPlanar(new CheckBox("Tri-Planar"));
    triPlanar->bindBool(&triPlanarGrunge);
    triPlanar->setTooltip("painteffect_dirt_grungemap_triplanar", false);
    triPlanar->clickCallback = changed;
    grunge->add(SmartReference<Control>(triPlanar.get()));
    grunge->add(nullptr);
    grunge->add(SmartReference<Control>(new Text("Grunge Blend Mode")));
    SmartReference<ListBox> modes(new ListBox);
    bool warned = false;
    for (int32_t i = 0; i < 6; ++i) {
      modes->addLabel(kGrungeModeNames[i]);
      // grungeMode is the authority and the list index follows it. Mode 10 stored with index 2
      // matches at i = 4, so the index becomes 4 and the list shows "Color Dodge". A mode missing
      // from the table leaves the index as it was.
      if (kGrungeModes[i] == grungeMode && i != grungeListIndex) {
        if (!warned) logWarning("EffectDirtGenerator::placeGUI - mGrungeModeSelection not matching selectedmode");
        warned = true;
        grungeListIndex = i;
      }
    }
    // Bound after the loop, so the list starts from the corrected index.
    modes->bindInt(&grungeListIndex);
    modes->setTooltip("painteffect_dirt_grungemap_blendmode", false);
    ListBox* list = modes.get();
    modes->onChange = Function<void(Control*)>([self, list](Control* p_control) {
      const std::string label = list->selectedLabel();
      // The list position is not the mode number: the third entry, "Multiply", has index 2 but
      // mode 5. The label is looked up in the same table that filled the list, so the names must
      // stay distinct and in step with kGrungeModes.
      for (int32_t i = 0; i < 6; ++i)
        if (label == kGrungeModeNames[i]) self->grungeMode = kGrungeModes[i];
      self->settingsChanged();
      (void)p_control;
    });
    grunge->add(SmartReference<Control>(modes.get()));
    grunge->add(nullptr);
    addExponentSlider(*grunge, "Grunge Intensity", "painteffect_dirt_grunge_intensity", &grungeIntensity, 0.0f, 4.0f,
                      2.0f, changed);
    addDirtToggle(*grunge, "painteffect_dirt_grunge_invert", &grungeInvert, changed);
    grunge->add(nullptr);
    addExponentSliderRow(*grunge, "Grunge Contrast", "painteffect_dirt_grunge_contrast", &grungeContrast, 0.0f, 4.0f,
                         2.0f, changed);
    addExponentSliderRow(*grunge, "Grunge Scale", "painteffect_dirt_grunge_scale", &grungeScale, 0.0f, 8.0f, 1.0f,
                         changed);
    addExponentSliderRow(*grunge, "Grunge Rotation", "painteffect_dirt_grunge_rotation", &grungeRotation, -360.0f,
                         360.0f, 1.0f, changed);
  }
  settings->add(nullptr);
  SmartReference<AutoWindow> direction = settings->addSettingsWindow("Direction", &g_dirtPanelDirectionOpen, true);
  if (direction) {
    addExponentSlider(*direction, "Direction Intensity", "painteffect_dirt_direction_intensity", &directionIntensity,
                      0.0f, 4.0f, 2.0f, changed);
    addDirtToggle(*direction, "painteffect_dirt_direction_invert", &directionInvert, changed);
    direction->add(nullptr);
    addExponentSliderRow(*direction, "Direction Contrast", "painteffect_dirt_direction_contrast", &directionContrast,
                         0.0f, 4.0f, 2.0f, changed);
    direction->requestLayout();
  }
  settings->add(nullptr);
  SmartReference<AutoWindow> crevice = settings->addSettingsWindow("Crevice", &g_dirtPanelCreviceOpen, true);
  if (crevice) {
    // creviceThickness and creviceInvert have no control in this drawer, nor has occlusionInvert
    // in the next; they keep the values they were loaded or reset with.
    addExponentSliderRow(*crevice, "Crevice Intensity", "painteffect_dirt_crevice_intensity", &creviceIntensity, 0.0f,
                         4.0f, 2.0f, changed);
    addExponentSliderRow(*crevice, "Crevice Contrast", "painteffect_dirt_crevice_contrast", &creviceContrast, 0.0f,
                         4.0f, 2.0f, changed);
  }
  settings->add(nullptr);
  SmartReference<AutoWindow> occlusion = settings->addSettingsWindow("Occlusion", &g_dirtPanelOcclusionOpen, true);
  if (occlusion) {
    addExponentSliderRow(*occlusion, "Occlusion Intensity", "painteffect_dirt_occlusion_intensity",
                         &occlusionIntensity, 0.0f, 4.0f, 2.0f, changed);
    addExponentSliderRow(*occlusion, "Occlusion Contrast", "painteffect_dirt_occlusion_contrast", &occlusionContrast,
                         0.0f, 4.0f, 2.0f, changed);
  }
  settings->add(nullptr);
  // Passing true makes the reset do its own notifying, so changed is not called here.
  addResetDefaultsButton(*settings, "painteffect_dirt_reset_defaults",
                         Function<void(Button*)>([self](Button*) { self->resetDefaults(true); }));
  // Runs once the controls have been added, so that they are covered too. A drawer that was not
  // created is null and is skipped.
  for (AutoWindow* window : {settings.get(), grunge.get(), direction.get(), crevice.get(), occlusion.get()}) {
    if (!window) continue;
    window->setItemsEnabled(enabled);
    window->setEnabled(enabled);
  }
  if (properties) {
    properties->setItemsEnabled(enabled);
    properties->setEnabled(enabled);
  }
  settings->requestLayout();
  outer->requestLayout();
}

}  // namespace orvo
