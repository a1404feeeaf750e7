// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The backdrop's "Backdrop" drawer (a backdrop has no Transform drawer): its picture, whether
// the picture's alpha is used, how the picture is fitted to the camera frame, and its opacity.
#include "cpr/texturedesc.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/texturebox.h"
#include "scene/backdropsceneobject.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

bool s_backdropOpen = true;

}  // namespace

void placeBackdropPanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* backdrop = dynamic_cast<BackdropSceneObject*>(&r_object);
  if (!backdrop) return;
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Backdrop", &s_backdropOpen, false);
  if (!window) return;
  SmartReference<SceneObject> held(backdrop);
  BackdropRecord& record = backdrop->backdrop;

  SmartReference<TextureBox> image(new TextureBox("Image"));
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = cpr::WRAP_CLAMP;
  image->missingFile = record.missingImage.shownPath();
  image->bindTexture(&record.image, desc, 4);
  image->setTooltip("scene_backdrop_image", false);
  // The box writes the object's slot directly: its callback holds the object, so the slot
  // outlives the box even when the object leaves the scene.
  TextureBox* self = image.get();
  image->onChange = [held, self]() {
    // A picture put in or a cleared box ends the file that was not found.
    if (self->missingFile.empty()) static_cast<BackdropSceneObject*>(held.get())->backdrop.missingImage = {};
  };
  window->add(SmartReference<Control>(image.get()));

  SmartReference<CheckBox> useAlpha(new CheckBox("Use Alpha"));
  trackObjectBool(*useAlpha, held, &record.alphaEnabled);
  useAlpha->setTooltip("scene_backdrop_useAlpha", false);
  window->add(SmartReference<Control>(useAlpha.get()));
  window->add(nullptr);

  SmartReference<ListBox> mode(new ListBox("Mode"));
  for (const char* label : {"Stretch", "Fill", "Fit", "Center"}) mode->addLabel(label);
  trackObjectInt(*mode, held, &record.mode);
  mode->setTooltip("scene_backdrop_mode", false);
  window->add(SmartReference<Control>(mode.get()));
  window->addSpacer(38.0f);

  SmartReference<Slider> opacity(new Slider("Opacity"));
  trackObjectFloat(*opacity, held, &record.alpha);
  opacity->setTooltip("scene_backdrop_opacity", false);
  window->add(SmartReference<Control>(opacity.get()));
  SmartReference<TextBox> box(new TextBox());
  trackObjectFloat(*box, held, &record.alpha);
  box->setTooltip("scene_backdrop_opacity", false);
  window->add(SmartReference<Control>(box.get()));
  window->add(nullptr);
  window->layout();
}

}  // namespace orvo
