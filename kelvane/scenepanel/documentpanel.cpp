// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The document object's "Scale & Units" drawer: the scene's and the imports' length units and
// the scene scale. Changing a unit or the scale rescales the scene through the document's
// change operations, so the scene keeps its physical size while its numbers change.
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "scene/documentsceneobject.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

bool s_documentOpen = true;

SmartReference<ListBox> unitList(const char* p_caption, const char* p_key) {
  SmartReference<ListBox> list(new ListBox(p_caption));
  for (int32_t unit = 0; unit < kUnitCount; ++unit) list->addLabel(unitLabel(unit));
  list->setTooltip(p_key, false);
  return list;
}

}  // namespace

void placeDocumentPanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* document = dynamic_cast<DocumentSceneObject*>(&r_object);
  if (!document) return;
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Scale & Units", &s_documentOpen, false);
  if (!window) return;
  SmartReference<SceneObject> held(document);

  SmartReference<ListBox> scene = unitList("Scene", "scene_document_sceneUnits");
  scene->trackIntLambda([held, document]() { return objectInScene(*held) ? document->sceneUnits : -1; },
                        [held, document](int32_t p_unit) {
                          if (objectInScene(*held) && p_unit >= 0) document->changeSceneUnits(p_unit);
                        });
  window->add(SmartReference<Control>(scene.get()));
  window->addStretchSpace();
  window->add(SmartReference<Control>(panelText("Scale:").get()));
  SmartReference<TextBox> scale(new TextBox());
  // A refused scale (0, not a number, beyond 1e30) falls back to 1, which the box then shows.
  trackObjectFloat(*scale, held, &document->scaleEdit, [](SceneObject& r_document, float* r_value, float p_new) {
    *r_value = p_new;
    static_cast<DocumentSceneObject&>(r_document).changeScale();
  });
  scale->setTooltip("scene_document_scale", false);
  window->add(SmartReference<Control>(scale.get()));
  window->add(nullptr);

  SmartReference<ListBox> imported = unitList("Imported", "scene_document_importUnits");
  imported->trackIntLambda([held, document]() { return objectInScene(*held) ? document->importUnits : -1; },
                           [held, document](int32_t p_unit) {
                             if (objectInScene(*held) && p_unit >= 0) document->changeImportUnits(p_unit);
                           });
  window->add(SmartReference<Control>(imported.get()));
  window->addStretchSpace();
  SmartReference<CheckBox> fileUnits(new CheckBox("Use File Units"));
  trackObjectBool(*fileUnits, held, &document->useFileUnits);
  fileUnits->setTooltip("scene_document_useFileUnits", false);
  window->add(SmartReference<Control>(fileUnits.get()));
  window->add(nullptr);
  window->layout();
}

}  // namespace orvo
