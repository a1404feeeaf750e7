// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scenepanel/componentviewsettingswindow.h"

#include <string>
#include <utility>

#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/listbox.h"
#include "gui/popupdock.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "render/scenerenderoptions.h"
#include "scene/rendersceneobject.h"
#include "scene/sceneobject.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

// Fills one shared pop-up with the controls of a chosen render pass and binds them straight to
// fields of the caller's render options. The window lives in the registry under the name below, so
// showing, placing and closing all look it up by that name, and registration has to come before
// the first show. Showing empties the window, takes hold of the new owner, refills it and only
// then sizes and places it. The bindings are raw pointers, so the held owner keeps their target
// alive, and closing drops the controls before it lets the owner go.
constexpr const char* kWindowName = "componentviewsettings";

// Binds by pointer, so p_value must outlive the check box. Like the other add helpers it leaves
// the row open: the caller ends it with add(nullptr) or continues it with addStretchSpace().
void addCheck(AutoWindow& r_window, const char* p_label, bool* p_value, const char* p_key) {
  CheckBox* check = r_window.addNew<CheckBox>(p_label);
  check->bindBool(p_value);
  check->setTooltip(p_key, false);
}

// Adds two controls on the same float, a slider and a text box. The range from 0 to p_maximum and
// the exponent are set on the slider alone.
void addSlider(AutoWindow& r_window, const char* p_label, float* p_value, float p_maximum, float p_exponent,
               const char* p_key) {
  Slider* slider = r_window.addNew<Slider>(p_label);
  slider->setRange(0.0f, p_maximum);
  slider->setExponent(p_exponent);
  slider->bindFloat(p_value);
  slider->setTooltip(p_key, false);
  TextBox* box = r_window.addNew<TextBox>();
  box->bindFloat(p_value);
  box->setTooltip(p_key, false);
}

// The array reference fixes the count at three: a list with another number of labels does not
// compile until this signature changes.
void addList(AutoWindow& r_window, const char* p_label, const char* const (&p_items)[3], int32_t* p_value,
             const char* p_key) {
  ListBox* list = r_window.addNew<ListBox>(p_label);
  for (const char* item : p_items) list->addLabel(item);
  list->bindInt(p_value);
  list->setTooltip(p_key, false);
}

// The wireframe rows of the full-quality and wireframe passes: the strength is the colour's
// alpha.
void addWireframe(AutoWindow& r_window, SceneRenderOptions& r_options) {
  addSlider(r_window, "Wireframe", &r_options.wireframeColor[3], 1.0f, 1.75f, "render_scene_wireframestrength");
  ColorPicker* color = r_window.addNew<ColorPicker>("Wireframe Color");
  color->bindColor(r_options.wireframeColor);
  color->setTooltip("render_scene_wireframecolor", false);
}

constexpr const char* kNormalization[3] = {"Bounding Sphere", "Bounding Box", "Disabled"};
constexpr const char* kNormalSpaces[3] = {"Object Space", "Tangent Space", "View Space"};

// Each case leaves its last row open for the shared row break at the end. The flags pointer is
// fetched for whatever pass comes in but used only by the direct, diffuse and specular cases; a
// new case that uses it needs flagsOf to return flags for its pass.
void fillPass(AutoWindow& w, SceneRenderOptions& o, int32_t p_pass) {
  ComponentViewSettings& c = o.componentView;
  LightingViewFlags* flags = c.flagsOf(uint32_t(p_pass));
  switch (p_pass) {
    case VIEW_FULL_QUALITY:
      addCheck(w, "Wireframe", &o.wireframe, "render_scene_wireframe");
      addWireframe(w, o);
      break;
    case VIEW_WIREFRAME:
      addWireframe(w, o);
      w.add(nullptr);
      addCheck(w, "Cull Wireframe", &c.cullWireframe, "render_componentview_cullwireframe");
      break;
    // Both passes share this layout, and p_pass picks the field: the depth pass edits
    // depthNormalization and depthDither, the position pass its own pair. Only the dither tooltip
    // key is common to both.
    case VIEW_DEPTH:
    case VIEW_POSITION:
      addList(w, "Normalization", kNormalization,
              p_pass == VIEW_DEPTH ? &c.depthNormalization : &c.positionNormalization,
              p_pass == VIEW_DEPTH ? "render_componentview_depthnormalization"
                                   : "render_componentview_positionnormalization");
      w.add(nullptr);
      addCheck(w, "Dither", p_pass == VIEW_DEPTH ? &c.depthDither : &c.positionDither, "render_componentview_dither");
      break;
    case VIEW_NORMALS: {
      addList(w, "Mode", kNormalSpaces, &c.normalSpace, "render_componentview_normalmode");
      w.add(nullptr);
      const char* labels[3] = {"Flip X", "Flip Y", "Flip Z"};
      const char* keys[3] = {"render_componentview_flipx", "render_componentview_flipy", "render_componentview_flipz"};
      // The index ties label, key and field together, so the three must keep the same order: k = 1
      // puts "Flip Y" on normalFlip[1].
      for (int k = 0; k < 3; ++k) {
        addCheck(w, labels[k], &c.normalFlip[k], keys[k]);
        w.addStretchSpace();
      }
      break;
    }
    case VIEW_ALBEDO:
      addCheck(w, "Energy Conservation", &c.albedoEnergyConservation, "render_componentview_albedoenergy");
      break;
    case VIEW_AMBIENT_OCCLUSION:
      addSlider(w, "Occlusion Strength", &c.occlusionStrength, 32.0f, 3.0f, "render_lighting_aostrength");
      w.add(nullptr);
      addCheck(w, "Ray Traced Distance", &c.occlusionUseRayDistance, "render_lighting_ao_use_ray_dist");
      w.add(nullptr);
      addSlider(w, "Ray Distance", &c.occlusionRayDistance, 10000.0f, 5.0f, "render_lighting_ao_ray_dist");
      break;
    case VIEW_LIGHTING_DIRECT:
    case VIEW_DIFFUSE_DIRECT:
      addCheck(w, "Albedo", &flags->albedo, "render_componentview_lighting_albedo");
      w.addStretchSpace();
      addCheck(w, "Scattering", &flags->scatter, "render_componentview_lighting_scatter");
      // Only the diffuse pass gets this second row; the add(nullptr) ends the row of Albedo and
      // Scattering first.
      if (p_pass == VIEW_DIFFUSE_DIRECT) {
        w.add(nullptr);
        addCheck(w, "Refraction Invisible to Camera", &flags->refraction,
                 "render_componentview_lighting_hide_refraction");
      }
      break;
    case VIEW_DIFFUSE_COMPLETE:
      addCheck(w, "Albedo", &flags->albedo, "render_componentview_lighting_albedo");
      w.add(nullptr);
      addCheck(w, "Refraction Invisible to Camera", &flags->refraction, "render_componentview_lighting_hide_refraction");
      break;
    case VIEW_DIFFUSE_INDIRECT:
      addCheck(w, "Refraction Invisible to Camera", &flags->refraction, "render_componentview_lighting_hide_refraction");
      break;
    // Edits the same refraction member as the diffuse cases, under another label and tooltip.
    case VIEW_SPECULAR_COMPLETE:
    case VIEW_SPECULAR_INDIRECT:
      addCheck(w, "Refraction", &flags->refraction, "render_componentview_lighting_refraction");
      break;
    // A pass without settings gets no controls, yet the window still opens under its title.
    default:
      break;
  }
  w.add(nullptr);
}

}  // namespace

ComponentViewSettingsWindow::ComponentViewSettingsWindow() : AutoWindow("Render Pass Settings") {
  setMinWidth(225.0f);
  setMinHeight(20.0f);
  setPreferredWidth(225.0f);
  setPreferredHeight(250.0f);
  // A floating pop-up: neither movable into docks, fixed nor dockable.
  clearDockingFlags();
}

ComponentViewSettingsWindow::~ComponentViewSettingsWindow() = default;

void ComponentViewSettingsWindow::showPassSettings(SceneRenderOptions& r_options, AutoWindow* p_drawer,
                                                   int32_t p_pass, SceneObject* p_owner) {
  // The cast gives null both when nothing is registered and when the name belongs to a window of
  // another class, so one test covers both.
  Window* found = WindowRegistry::findWindow(kWindowName);
  auto* window = dynamic_cast<ComponentViewSettingsWindow*>(found);
  if (!window) return;
  const std::string title =
      p_pass == 0 ? std::string("Final Composite Settings") : std::string(renderPassKindName(p_pass)) + " Pass Settings";
  window->setText(title.c_str());
  window->setUndoLabel("Modify Render Passes Settings");
  UIFrame::showWindow(SmartReference<Window>(window));
  // The old controls go before m_owner is replaced, because that assignment may release the last
  // hold on the object whose options they point into.
  window->clear();
  // With a null p_owner nothing is held and animateSelf never closes the window, so the caller
  // must keep r_options alive while the controls exist.
  window->m_owner = SmartReference<SceneObject>(p_owner);
  fillPass(*window, r_options, p_pass);
  window->layout();
  // As wide as its widest row asks (the wireframe row of the final composite needs more than
  // the default width), so that no control of a row lies over another.
  window->sizeToContent(true, false);
  // Just right of the panel, placed once the frame has its final size so that it is kept
  // inside the work area whole.
  if (UIFrame* frame = UIFrame::findFrameOfWindow(kWindowName); frame && p_drawer) {
    // The point starts 4 units right of the drawer's top right corner, so a right edge at 300
    // gives x = 304. It is then taken from the parent's coordinates to the root's and on to the
    // screen's. A drawer without a frame leaves the window unmoved.
    float x = p_drawer->getQuad().right() + 4.0f, y = p_drawer->getQuad().top();
    if (Control* parent = p_drawer->parentControl()) Control::toRoot(parent, x, y);
    if (UIFrame* drawerFrame = frameOfControl(p_drawer)) {
      drawerFrame->guiToScreen(x, y);
      moveFrameTo(frame, x, y, p_drawer);
    }
  }
}

void ComponentViewSettingsWindow::animateSelf() {
  AutoWindow::animateSelf();
  // The render object was replaced (an undo or redo read the scene again) while something still
  // holds the old one, so its destructor has not closed the window: its controls would edit
  // settings no render uses.
  if (m_owner && !objectInScene(*m_owner)) closeComponentViewSettingsWindow();
}

// Calling this again is harmless: a window already under the name is kept, whatever its class.
void registerComponentViewSettingsWindow() {
  if (WindowRegistry::findWindow(kWindowName)) return;
  SmartReference<Window> window(new ComponentViewSettingsWindow());
  window->setName(kWindowName);
  WindowRegistry::registerWindow(kWindowName, window);
}

}  // namespace orvo

namespace orvo {

// The frame is hidden by name even if the registered window is of another class; only this class
// has controls and an owner to drop.
void closeComponentViewSettingsWindow() {
  UIFrame::hideWindow(kWindowName);
  auto* window = dynamic_cast<ComponentViewSettingsWindow*>(WindowRegistry::findWindow(kWindowName));
  if (!window) return;
  // Controls go while the owner is still held, so their pointers stay valid until they are gone.
  // Moving the owner into a local empties m_owner first, so a nested call from the object's
  // destructor finds nothing left to release.
  window->clear();
  // Let go of the object last: its destructor may close the window again.
  SmartReference<SceneObject> owner = std::move(window->m_owner);
}

}  // namespace orvo
