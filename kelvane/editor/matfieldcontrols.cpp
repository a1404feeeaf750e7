// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "editor/matfieldcontrols.h"

#include "gui/autowindow.h"
#include "material/matfield.h"
#include "material/matfieldtexture.h"

namespace orvo {

namespace {

template <class T>
void detach(SmartReference<T>& r_control) {
  r_control = nullptr;
}

// A field without a tooltip key leaves the control without a tooltip instead of giving it an empty
// one.
void setKey(Control& r_control, const std::string& p_key) {
  if (!p_key.empty()) r_control.setTooltip(p_key.c_str(), false);
}

// Only these kinds have a branch in matFieldControls and placeMatField. A new kind must be added
// in all three places, or it gets no controls.
bool hasControls(uint32_t p_kind) {
  return p_kind == MATFIELD_FLOAT || p_kind == MATFIELD_INT || p_kind == MATFIELD_BOOL || p_kind == MATFIELD_ENUM ||
         p_kind == MATFIELD_COLOR || p_kind == MATFIELD_TEXTURE;
}

}  // namespace

MatFieldControls::~MatFieldControls() {
  // The window may keep a control after the field went: nothing it fires may reach the field.
  if (slider) slider->onChange = nullptr, slider->onRelease = nullptr;
  if (box) box->onChange = nullptr;
  if (check) check->clickCallback = nullptr;
  if (list) list->onChange = nullptr;
  if (picker) picker->changeCallback = nullptr;
  // The texture callbacks hold a reference to the box or to the field, so all four have to go
  // before either of them does.
  if (texture) {
    texture->onChange = nullptr;
    texture->onTextureSet = nullptr;
    texture->onViewportPreview = nullptr;
    texture->onEnableToggle = nullptr;
  }
}

// Builds the controls once and keeps them on the field, so a panel that is rebuilt finds the same
// sliders and boxes again. Values are bound by address: the controls read and write the field's
// own storage, and the field is told of an edit only through the callbacks set in placeMatField.
MatFieldControls* matFieldControls(MatField& r_field) {
  const uint32_t kind = r_field.getTypeCode();
  // The dummy integer field is refused by its class, since its type code alone does not tell it
  // from a field that can be edited.
  if (!hasControls(kind) || dynamic_cast<MatFieldDummyInt*>(&r_field)) return nullptr;
  if (auto* controls = dynamic_cast<MatFieldControls*>(r_field.guiState())) return controls;
  SmartReference<MatFieldControls> controls(new MatFieldControls);
  const std::string caption = r_field.getCaption();
  if (kind == MATFIELD_FLOAT) {
    auto& f = static_cast<MatFieldFloat&>(r_field);
    controls->slider = new Slider(caption.c_str());
    // The range and the exponent shape the slider only. The number box is bound to the same value,
    // so either control shows what the other one set.
    controls->slider->setRange(f.minimum(), f.maximum());
    controls->slider->setExponent(f.exponent());
    controls->slider->bindFloat(f.value());
    controls->box = new TextBox();
    controls->box->bindFloat(f.value());
    setKey(*controls->slider, f.getTooltipKey());
    setKey(*controls->box, f.getTooltipKey());
  } else if (kind == MATFIELD_INT) {
    auto& f = static_cast<MatFieldInt&>(r_field);
    controls->slider = new Slider(caption.c_str());
    controls->slider->setRange(float(f.minimum()), float(f.maximum()));
    controls->slider->bindInt(f.value());
    controls->box = new TextBox();
    controls->box->bindInt(f.value());
  } else if (kind == MATFIELD_BOOL) {
    controls->check = new CheckBox(caption.c_str());
  } else if (kind == MATFIELD_ENUM) {
    controls->list = new ListBox(caption.c_str());
  } else if (kind == MATFIELD_TEXTURE) {
    auto& f = static_cast<MatFieldTexture&>(r_field);
    // The box is bound to the subroutine's slot itself and writes there directly, which is why
    // placeMatField has to bring the field's missing file and enabled state into line afterwards.
    controls->texture = new TextureBox(caption.c_str());
    // The sampler settings are edited in the box only where the text may carry them.
    controls->texture->showSamplerOptions = f.box().samplerSettings();
    controls->texture->missingFile = f.box().missingTexture().shownPath();
    controls->texture->bindTexture(f.box().slot(), f.box().loadDesc(), int32_t(f.box().loadFlags()));
    setKey(*controls->texture, f.getTooltipKey());
  }
  // The field now holds the reference that keeps the controls alive. The returned plain pointer is
  // valid as long as this GUI state stays on the field.
  r_field.setGuiState(SmartReference<SmartReferenceObject>(controls.get()));
  return controls.get();
}

// Runs on every rebuild of a panel. The callbacks are assigned, not added, so placing a field
// twice does not make an edit commit twice. They capture the plain field pointer, which the
// destructor of MatFieldControls makes harmless.
void placeMatField(MatField& r_field, AutoWindow& r_window) {
  MatFieldControls* c = matFieldControls(r_field);
  if (!c) return;
  MatField* field = &r_field;
  const uint32_t kind = r_field.getTypeCode();
  const std::string key = r_field.getTooltipKey();
  if (kind == MATFIELD_FLOAT) {
    // Typing in the box commits at once. Dragging the slider reports live changes, and the commit
    // comes once, when it is let go.
    c->box->onChange = [field](Control*) { field->commit(); };
    c->slider->onRelease = [field](Control*) { field->commit(); };
    c->slider->onChange = [field](Control*) { field->liveChange(); };
    r_window.add(SmartReference<Control>(c->slider.get()));
    r_window.add(SmartReference<Control>(c->box.get()));
    if (r_field.rowBreak()) r_window.addRowBreaks(1);
  } else if (kind == MATFIELD_INT) {
    // Unlike a float slider, an integer slider commits on every change, so it needs no release
    // callback.
    c->slider->onChange = [field](Control*) { field->commit(); };
    c->box->onChange = [field](Control*) { field->commit(); };
    r_window.add(SmartReference<Control>(c->slider.get()));
    r_window.add(SmartReference<Control>(c->box.get()));
    if (r_field.rowBreak()) r_window.addRowBreaks(1);
  } else if (kind == MATFIELD_BOOL) {
    c->check->bindBool(static_cast<MatFieldBool&>(r_field).value());
    setKey(*c->check, key);
    c->check->clickCallback = [field](Control*) { field->commit(); };
    r_window.add(SmartReference<Control>(c->check.get()));
    if (r_field.rowBreak())
      r_window.addRowBreaks(1);
    else
      r_window.addStretchSpace();
  } else if (kind == MATFIELD_ENUM) {
    auto& f = static_cast<MatFieldEnum&>(r_field);
    // Rebuilding the rows must not reach the field as an edit.
    c->list->onChange = nullptr;
    // Read before the rows are cleared and bound again, so that the choice survives the rebuild
    // whatever the list does to the bound value meanwhile.
    const int32_t current = *f.value();
    c->list->clear();
    for (const std::string& label : f.choices()) c->list->addLabel(label.c_str());
    c->list->bindInt(f.value());
    setKey(*c->list, key);
    // Puts the choice back before the callback is set again, so this does not count as an edit.
    c->list->selectIndex(current, false);
    c->list->onChange = [field](Control*) { field->commit(); };
    r_window.add(SmartReference<Control>(c->list.get()));
    r_window.addStretchSpace();
    if (r_field.rowBreak()) r_window.addRowBreaks(1);
  } else if (kind == MATFIELD_COLOR) {
    auto& f = static_cast<MatFieldColor&>(r_field);
    // The old picker may still sit in a panel or be open, so it is cut off from the field before a
    // new one takes its place.
    if (c->picker) c->picker->changeCallback = nullptr;
    const std::string caption = r_field.getCaption();
    c->picker = new ColorPicker(r_field.noLabel() ? nullptr : caption.c_str());
    c->picker->bindColor(f.value());
    setKey(*c->picker, key);
    // The source is read, changed and written back, so that settings not named here keep their
    // values.
    ColorSampleSource source = c->picker->getSampleSource();
    source.channel = f.channelIndex();
    source.sampleSurface = true;
    source.showMapList = true;
    c->picker->setSampleSource(source);
    c->picker->changeCallback = [field](Control*) { field->commit(); };
    r_window.add(SmartReference<Control>(c->picker.get()));
    if (r_field.rowBreak())
      r_window.addRowBreaks(1);
    else
      r_window.addStretchSpace();
  } else if (kind == MATFIELD_TEXTURE) {
    auto& f = static_cast<MatFieldTexture&>(r_field);
    TextureBox& box = *c->texture;
    box.displayName = f.box().label();
    // The box writes the slot itself: a texture put in or a clear there ends the missing file.
    box.onChange = [field, &f, &box]() {
      // The missing file is forgotten only once the box has dropped its path. Until then the field
      // keeps naming the file, though the commit runs either way.
      if (box.missingFile.empty()) f.box().forgetMissingTexture();
      field->commit();
    };
    box.onViewportPreview = [field, &box]() { field->preview(&box); };
    // The field's stored state follows the box's toggle, so the text and the hash see it.
    box.onEnableToggle = [&f, &box]() {
      // Both sides may already agree, for instance when the toggle is reported twice; nothing is
      // stashed again then.
      if (f.box().isTextureEnabled() == box.enabled) return;
      // The box has already moved its texture between slot and stash; the field's stash takes
      // the same texture so that the text keeps naming it while the toggle is off.
      SmartReference<TextureResource> stashed = box.getStashedTexture();
      f.box().setTextureEnabled(box.enabled, false);
      if (!box.enabled && stashed) f.box().setTexture(stashed, false);
    };
    r_window.add(SmartReference<Control>(c->texture.get()));
    if (r_field.rowBreak()) r_window.addRowBreaks(1);
    if (r_field.stretchAfter()) r_window.addStretchSpace();
  }
}

void enableMatField(MatField& r_field, bool p_enabled) {
  // Looks at the GUI state directly and does not build it, so a field that has not been placed
  // stays without controls.
  auto* c = dynamic_cast<MatFieldControls*>(r_field.guiState());
  if (!c) return;
  const uint32_t kind = r_field.getTypeCode();
  if (kind == MATFIELD_FLOAT || kind == MATFIELD_INT) {
    for (Control* control : {static_cast<Control*>(c->slider.get()), static_cast<Control*>(c->box.get())}) {
      // The hit test is switched along with the look, so that a disabled slider or box does not
      // take the pointer.
      control->setEnabled(p_enabled);
      control->setHitTestable(p_enabled);
    }
  } else if (kind == MATFIELD_ENUM) {
    c->list->setEnabled(p_enabled);
  } else if (kind == MATFIELD_TEXTURE) {
    c->texture->setEnabled(p_enabled);
  }
}

}  // namespace orvo
