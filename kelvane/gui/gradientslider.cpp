/*
 * Turns presses, drags and menu actions on a bar of knobs into edits of a GradientData the slider
 * does not own, and shows the outcome in a preview. Knobs are looked up by a name made from the
 * stop's uid, so the selection and the callbacks outlast a change of order. The stop knobs and the
 * colour link also hold raw pointers into the gradient's handle list, so a change that moves, adds
 * or removes elements has to be followed by rebuildHandles. Colour edits and knob drags run
 * through the same order: weights from positions, then the texture, then the preview, then
 * onChange.
 */
#include "gui/gradientslider.h"

#include <algorithm>
#include <cstdio>

#include "core/actionnames.h"
#include "core/log.h"
#include "gui/contextmenu.h"
#include "gui/gradientsliderhandle.h"
#include "gui/guidraw.h"
#include "gui/pickerwindow.h"
#include "image/srgb.h"

namespace orvo {

namespace {

// The kind is 'H' for a stop and 'W' for a weight, and the uid is padded to five digits: stop 42
// gets "H00042" and the weight before it "W00042". Lookups rebuild the same string, so the format
// may change only here.
std::string knobName(char p_kind, int32_t p_uid) {
  char name[32];
  std::snprintf(name, sizeof(name), "%c%.5i", p_kind, p_uid);
  return name;
}

}  // namespace

// The callbacks capture a raw pointer: the slider owns both controls, and a counted reference in
// them would form a cycle that keeps all three alive.
GradientSlider::GradientSlider(GradientData* p_gradient)
    : strip(new MultiSlider()), preview(new ImageBox(false)), colorLink(new ColorPicker()), gradient(p_gradient) {
  GradientSlider* self = this;
  colorLink->changeCallback = [self](Control*) { self->onStopsEdited(); };
  strip->dragCallback = [self](Control*) { self->onStopsEdited(); };
}

GradientSlider::~GradientSlider() {
  // A picker still editing a stop of this slider lets go of it first.
  PickerWindow::closeIfActive(colorLink.get());
  // The knobs' press callbacks hold this slider's raw pointer, and the strip is reference counted
  // and could outlive it, so the knobs are taken off here.
  strip->removeAllKnobs();
}

// False in one case: grey stops whose sample source is not linear. Those stops hold sRGB-encoded
// greys.
bool GradientSlider::stopsLinear() const { return !grayMode || colorLink->getSampleSource().linearGray; }

// With the default heights a result y of 0 to 16 is the strip, 16 to 36 the preview, and a
// negative y lies below the bar, which is where a stop gets deleted.
void GradientSlider::localPoint(float& r_x, float& r_y) const {
  toParentLocal(r_x, r_y);
  r_x -= quad.left();
  r_y -= quad.bottom();
}

// Null for an index past the end or a knob not built yet. The cast holds because rebuildHandles
// puts nothing but GradientSliderHandle knobs on the strip.
GradientSliderHandle* GradientSlider::stopHandle(size_t p_index) const {
  if (!gradient || p_index >= gradient->handles.size()) return nullptr;
  return static_cast<GradientSliderHandle*>(strip->findKnob(knobName('H', gradient->handles[p_index].uid).c_str()));
}

// Weight i lies between stops i - 1 and i and carries the uid of the right-hand stop, so index 0
// has none.
GradientSliderHandle* GradientSlider::weightHandle(size_t p_index) const {
  if (!gradient || p_index == 0 || p_index >= gradient->handles.size()) return nullptr;
  return weightHandleOfUid(gradient->handles[p_index].uid);
}

GradientSliderHandle* GradientSlider::weightHandleOfUid(int32_t p_uid) const {
  return static_cast<GradientSliderHandle*>(strip->findKnob(knobName('W', p_uid).c_str()));
}

// r_index may be null, and is left untouched when no stop is dragging.
GradientSliderHandle* GradientSlider::draggingStopHandle(size_t* r_index) const {
  for (size_t i = 0; gradient && i < gradient->handles.size(); ++i) {
    GradientSliderHandle* h = stopHandle(i);
    if (h && h->isDragging()) {
      if (r_index) *r_index = i;
      return h;
    }
  }
  return nullptr;
}

void GradientSlider::notifySelect() { onSelectHandle.invokeWithSender(this, this); }

// The strip takes the full width while the preview is inset by 8 units on both sides. onMouseDown
// uses the same 8 to turn a click on the preview into a ramp position, so the two must change
// together.
void GradientSlider::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  strip->setQuad(GUIQuad::rect(quad.left(), quad.bottom(), quad.right(), quad.bottom() + stripHeight));
  preview->setQuad(GUIQuad::rect(quad.left() + 8.0f, quad.bottom() + stripHeight, quad.right() - 8.0f,
                                 quad.bottom() + stripHeight + previewHeight));
}

void GradientSlider::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = 96.0f;
  r_height = stripHeight + previewHeight;
  r_stretchX = true;
  r_stretchY = stretchY;
}

void GradientSlider::setEnabled(bool p_enabled) {
  enabled = p_enabled;
  preview->setEnabled(p_enabled);
  strip->setEnabled(p_enabled);
}

void GradientSlider::setHovered(bool p_hovered) {
  hovered = p_hovered;
  strip->setHovered(p_hovered);
}

// A disabled slider draws only the preview, in half-transparent grey, without the strip. The grey
// is written into the preview's own quad, so the saved quad has to be put back after the draw.
void GradientSlider::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  if (!enabled) {
    GUIQuad saved = preview->getQuad();
    preview->getQuad().setColour(0.5f, 0.5f, 0.5f, 0.5f);
    preview->drawSelf();
    preview->getQuad() = saved;
    return;
  }
  preview->drawSelf();
  strip->drawSelf();
}

// Knobs take the flag from the parameters because the colour link's source is updated only below.
// Knobs built later derive the same flag from that source in rebuildHandles. The preview is not
// touched here; updatePreview chooses its texture for the new mode.
void GradientSlider::setGrayMode(bool p_gray, bool p_linearGray) {
  grayMode = p_gray;
  for (size_t i = 0; i < strip->knobCount(); ++i)
    static_cast<GradientSliderHandle*>(strip->getKnobUnchecked(i))->grayStops = p_gray && !p_linearGray;
  ColorSampleSource source = colorLink->getSampleSource();
  source.linearGray = p_linearGray;
  colorLink->setSampleSource(source);
  colorLink->setGrayscale(p_gray);
}

// Replaces every knob, which also drops any drag in progress. For n stops it builds n stop knobs
// and n - 1 weight knobs, bound to the list as it is now.
void GradientSlider::rebuildHandles() {
  strip->removeAllKnobs();
  if (!gradient) return;
  const int selected = gradient->selectedIndex();
  for (size_t i = 0; i < gradient->handles.size(); ++i) {
    GradientHandle& stop = gradient->handles[i];
    // The callbacks keep the uid by value and look up the index when pressed, since a stop's index
    // can change during the knob's life and the loop's reference must not be kept.
    const int32_t uid = stop.uid;
    SmartReference<GradientSliderHandle> handle(new GradientSliderHandle(knobName('H', uid).c_str()));
    handle->stop = &stop;
    handle->grayStops = grayMode && !colorLink->getSampleSource().linearGray;
    handle->setKnobImages("gradienthandle.tga", "gradienthandlehover.tga");
    handle->knobOffsetY = 0.0f;
    handle->onPress = [this, uid](Control*) {
      const int at = gradient->indexOfUid(uid);
      if (at >= 0) selectHandle(at, true);
    };
    handle->onDoubleClick = [this, uid](Control*) { editStop(uid); };
    strip->addKnob(SmartReference<Slider>(handle.get()), stop.position);
    // The knob is tied to the float inside the stop, which is why the drag code never copies a
    // position back. The pointer holds only while the list keeps its elements in place.
    handle->bindFloat(&stop.position);
    if (i == 0) continue;
    SmartReference<GradientSliderHandle> weight(new GradientSliderHandle(knobName('W', uid).c_str()));
    weight->setKnobImages("gradienthandledot.tga", "gradienthandledothover.tga");
    weight->knobOffsetY = 8.0f;
    // Weights start hidden; the selectHandle call at the end shows the ones beside the selected
    // stop.
    weight->visible = false;
    weight->showStopColor = false;
    // The weight before stop 2 selects stop 1, the left end of its interval, while the callback
    // receives the stop at the right end, which stores the weight. The check covers both an
    // unknown uid (-1) and the first stop.
    weight->onPress = [this, uid](Control*) {
      const int at = gradient->indexOfUid(uid);
      if (at < 1) return;
      gradient->selected = gradient->handles[at - 1].uid;
      onSelectWeightHandle.invokeWithSender(this, this, &gradient->handles[at]);
    };
    strip->addKnob(SmartReference<Slider>(weight.get()), stop.weight);
    weight->bindFloat(&stop.weight);
  }
  strip->layoutKnobs();
  // Binds the colour link to the rebuilt list and restores images and weight visibility. It does
  // not notify, as callers that changed the selection do that themselves.
  selectHandle(selected, false);
}

// The index is clamped, so with 3 stops an index of 5 selects stop 2 and -1 selects stop 0. An
// empty or null gradient unbinds the colour link and uses uid 0.
void GradientSlider::selectHandle(int p_index, bool p_notify) {
  const int n = gradient ? static_cast<int>(gradient->handles.size()) : 0;
  const int32_t uid = n > 0 ? gradient->handles[std::clamp(p_index, 0, n - 1)].uid : 0;
  // A picker open on one stop lets go of it, keeping its edits, before the link moves to another
  // stop (one added, another selected, the stop deleted): it would go on editing the new stop
  // and put the first stop's start colour into it on Cancel, keeping the cancelled edits.
  if (uid != linkedUid) PickerWindow::closeIfActive(colorLink.get());
  linkedUid = uid;
  if (n > 0) {
    p_index = std::clamp(p_index, 0, n - 1);
    gradient->selected = gradient->handles[p_index].uid;
    // This binds the array inside the handle itself, so a picker edit lands in the gradient
    // directly. The pointer goes stale once the list moves its elements, and so must be bound
    // again after such a change.
    colorLink->bindColor(gradient->handles[p_index].color);
    colorLink->setTooltip("gradientslider_edit_color_handle", false);
  } else {
    if (gradient) gradient->selected = 0;
    colorLink->bindColor(nullptr);
  }
  for (int i = 0; i < n; ++i) {
    if (GradientSliderHandle* h = stopHandle(static_cast<size_t>(i))) {
      if (i == p_index) {
        h->setKnobImages("gradientselectedhandle.tga", "gradientselectedhandlehover.tga");
      } else {
        h->setKnobImages("gradienthandle.tga", "gradienthandlehover.tga");
      }
    }
    // With stop 1 of 4 selected, weights 1 and 2 show, one on either side of it; the first and
    // last stops have just one neighbouring weight.
    if (GradientSliderHandle* w = weightHandle(static_cast<size_t>(i)))
      w->visible = n > 0 && (i == p_index || i == p_index + 1);
  }
  if (p_notify) notifySelect();
}

// Renders nothing: it hands over the texture the gradient holds now, so onStopsEdited calls
// updateTexture first. Linear stops are shown through the sRGB texture without decoding; encoded
// greys use the other texture with gamma decoding on.
void GradientSlider::updatePreview() {
  if (!gradient) return;
  const bool linear = stopsLinear();
  SmartReference<TextureResource> shown = linear ? gradient->srgbTexture : gradient->linearTexture;
  preview->setTexture(std::move(shown));
  preview->setDecodeGamma(!linear);
}

// Brings the weights back in line with the positions; the selection itself is not changed here.
// While a knob is dragged, updateWeights handles it and is told whether a weight or a stop moved.
// With no drag, as after a colour edit, the loop at the end recomputes each weight from its
// fraction.
void GradientSlider::validateSelectedHandle() {
  if (!gradient) return;
  const int n = static_cast<int>(gradient->handles.size());
  int index = -1;
  bool fromWeight = false;
  for (int i = 0; i < n; ++i) {
    const int32_t uid = gradient->handles[i].uid;
    Slider* knob = strip->findKnob(knobName('H', uid).c_str());
    if (!knob) {
      logWarning("GradientSlider::validateSelectedHandle - missing handle %i of %i", i, n);
      continue;
    }
    if (knob->isDragging()) {
      // The press on a stop knob has already selected it, so the selected index stands for the
      // dragged stop.
      index = gradient->selectedIndex();
      break;
    }
    if (i >= 1) {
      Slider* weight = strip->findKnob(knobName('W', uid).c_str());
      if (weight && weight->isDragging()) {
        index = i;
        fromWeight = true;
        break;
      }
    }
  }
  if (index >= 0) {
    gradient->updateWeights(index, fromWeight);
    return;
  }
  for (int i = 1; i < n; ++i) {
    GradientHandle& s = gradient->handles[i];
    const float from = gradient->handles[i - 1].position;
    // Stops at 0.2 and 0.6 with a fraction of 0.25 give 0.2 + 0.4 * 0.25 = 0.3.
    s.weight = from + (s.position - from) * s.weightFraction;
  }
}

// With p_all, p_visible applies to every weight. Without it, only the weights beside the selected
// stop can show and the rest are hidden: (true, false) with stop 0 selected shows weight 1 alone.
void GradientSlider::showWeightHandles(bool p_visible, bool p_all) {
  if (!gradient) return;
  const int n = static_cast<int>(gradient->handles.size());
  const int selected = p_all || n == 0 ? -1 : gradient->selectedIndex();
  for (int i = 1; i < n; ++i)
    if (GradientSliderHandle* w = weightHandle(static_cast<size_t>(i)))
      w->visible = p_all ? p_visible : (p_visible && (i == selected || i == selected + 1));
}

// Sorting moves stops to other slots under the knobs' pointers, so the knobs are built again right
// after it.
void GradientSlider::resortIfNeeded() {
  if (!gradient || gradient->isSorted()) return;
  gradient->sortHandles();
  rebuildHandles();
}

void GradientSlider::onStopsEdited() {
  if (!gradient) return;
  // A listener of onChange may release the last outside reference to the slider; this one keeps it
  // alive until the call returns.
  SmartReference<Control> keep(this);
  validateSelectedHandle();
  gradient->updateTexture();
  updatePreview();
  onChange.invokeWithSender(this, this);
}

// Offers the press to the knobs first, at each index the weight before the stop. A press that hits
// none of them, unless it is a right press, adds a stop at that place and selects it.
void GradientSlider::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (!enabled || !gradient) return;
  SmartReference<Control> keep(this);
  float x = p_x, y = p_y;
  localPoint(x, y);
  bool taken = false;
  for (size_t i = 0; i < gradient->handles.size() && !taken; ++i) {
    for (int k = 0; k < 2 && !taken; ++k) {
      // The counted reference keeps the knob alive through its own callbacks, which may remove it
      // from the strip.
      SmartReference<GradientSliderHandle> h(k == 0 ? weightHandle(i) : stopHandle(i));
      if (!h) continue;
      h->onMouseDown(p_button, x, y, p_input);
      // The handle's callbacks may have rebuilt the handles: stop looking then.
      if (!gradient || i >= gradient->handles.size()) return;
      // A right press starts no drag, so the hover state left by onMouseMove also counts as a hit.
      taken = h->isDragging() || (h->isVisible() && h->isKnobHovered());
    }
  }
  if (taken || p_button == RIGHT) return;
  // On a slider 216 wide, a click on the preview at x = 58 gives (58 - 8) / 200 = 0.25; on the
  // strip, which has no margin, x = 54 gives 54 / 216 = 0.25.
  const float w = quad.width();
  const float m = y > stripHeight ? 8.0f : 0.0f;
  const float t = (x - m) / (w - 2.0f * m);
  // The new handle takes the colour the ramp shows there (blended in sRGB space for linear
  // handles, as the preview shows them).
  std::vector<GradientHandle> samples;
  gradient->buildSampleList(samples);
  const bool linear = stopsLinear();
  // Only the sampled copies are encoded; the gradient's stops stay linear, and the blended colour
  // is converted back before it is stored.
  if (linear)
    for (GradientHandle& s : samples) linearToSrgb(s.color, s.color);
  double value[4];
  GradientData::evaluate(t, samples, value);
  float colour[4] = {float(value[0]), float(value[1]), float(value[2]), float(value[3])};
  if (linear) srgbToLinear(colour, colour);
  gradient->addHandle(t, 0.0f, colour, true);
  // back() is the new stop only until the sort, so the fraction is set first. The value 0.5 means
  // half-way: for a stop at 0.4 after one at 0.2 the weight belongs at 0.3.
  gradient->handles.back().weightFraction = 0.5f;
  GradientData::sortAndUpdateWeights(gradient->handles, true);
  gradient->updateTexture();
  rebuildHandles();
  updatePreview();
  // The sort may have moved the new stop, so its index is found again by uid. The rebuild selected
  // silently; this call also notifies.
  selectHandle(std::max(0, gradient->indexOfUid(gradient->selected)), true);
}

// Passes the movement to the knob that is dragging and ignores drags that began elsewhere. Stops
// may pass each other meanwhile; they are sorted on release.
void GradientSlider::onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy,
                                 const Input& p_input) {
  if (!enabled || !gradient) return;
  SmartReference<Control> keep(this);
  float x = p_x, y = p_y;
  localPoint(x, y);
  GradientSliderHandle* taken = nullptr;
  bool isStop = false;
  for (size_t i = 0; i < gradient->handles.size() && !taken; ++i) {
    if (GradientSliderHandle* h = stopHandle(i); h && h->isDragging()) {
      taken = h;
      isStop = true;
    } else if (GradientSliderHandle* w = weightHandle(i); w && w->isDragging()) {
      taken = w;
    }
  }
  if (!taken) return;
  SmartReference<GradientSliderHandle> handle(taken);
  handle->onMouseDrag(p_button, x, y, p_dx, p_dy, p_input);
  if (isStop) {
    // At y = -10 the stop is armed, at -9.9 it is not. Images and weights are switched only when
    // this state changes, and moving back up undoes it.
    const bool nowArmed = y <= kDeleteDepth;
    if (nowArmed != armed) {
      armed = nowArmed;
      if (armed) {
        handle->setKnobImages("textureboxclear.tga", "textureboxclear.tga");
        handle->showStopColor = false;
        showWeightHandles(false, true);
      } else {
        handle->setKnobImages("gradientselectedhandle.tga", "gradientselectedhandlehover.tga");
        handle->showStopColor = true;
        showWeightHandles(true, false);
      }
    }
    // Set before updateTexture, so the ramp already shows the gradient without the armed stop.
    gradient->setHideSelected(armed);
  }
  validateSelectedHandle();
  gradient->updateTexture();
  updatePreview();
  onChange.invokeWithSender(this, this);
}

// Not gated by enabled, unlike the press and the drag, so a slider disabled in mid-drag still
// handles the release.
void GradientSlider::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (!gradient) return;
  SmartReference<Control> keep(this);
  float x = p_x, y = p_y;
  localPoint(x, y);
  gradient->setHideSelected(false);
  armed = false;
  // Deletion depends on where the button is released, and only for a stop: a weight dragged as low
  // is kept. The test has to come before the knobs receive the release, while the drag can still
  // be seen.
  if (draggingStopHandle(nullptr) && y <= kDeleteDepth) {
    // The dragged stop is the selected one.
    gradient->deleteSelected();
    rebuildHandles();
    updatePreview();
    notifySelect();
  }
  // A copy of the list, because a knob's callbacks may rebuild the strip during the loop; its
  // references also keep the knobs alive.
  std::vector<SmartReference<Slider>> knobs = strip->knobs;
  for (const SmartReference<Slider>& k : knobs) k->onMouseUp(p_button, x, y, p_input);
  // Sorting waits for the release so that the dragged knob keeps its slot: a first stop moved from
  // 0.2 to 0.7, past one at 0.5, changes places only now.
  if (!gradient->isSorted()) {
    gradient->sortHandles();
    rebuildHandles();
    notifySelect();
  }
  if (!undoLabel.empty()) {
    setDefaultActionNameIfNone(undoLabel);
  } else if (parent) {
    parent->recordUndoLabel();
  }
}

// Takes back what onMouseDrag did on arming, and returns at once if nothing is armed or hidden.
// The hide flag is cleared before updateTexture so that the stop returns to the ramp. No onChange
// is sent.
void GradientSlider::onLeaveTree() {
  if (!gradient || (!armed && !gradient->hideSelected())) return;
  if (GradientSliderHandle* handle = draggingStopHandle(nullptr)) {
    handle->setKnobImages("gradientselectedhandle.tga", "gradientselectedhandlehover.tga");
    handle->showStopColor = true;
  }
  armed = false;
  gradient->setHideSelected(false);
  showWeightHandles(true, false);
  gradient->updateTexture();
  updatePreview();
}

// Gives the knobs their hover state, which getContextMenu and onMouseDown rely on to tell what
// lies under the pointer.
void GradientSlider::onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) {
  if (!enabled || !gradient) return;
  float x = p_x, y = p_y;
  localPoint(x, y);
  std::vector<SmartReference<Slider>> knobs = strip->knobs;
  for (const SmartReference<Slider>& k : knobs) k->onMouseMove(x, y, p_dx, p_dy, p_input);
}

// Finds the target by hover state, not by the coordinates. A hovered weight ends the search but
// offers no Edit or Delete; a menuStopUid of 0 means no knob was hit.
ContextMenu* GradientSlider::getContextMenu(float, float, const Input&) {
  if (!gradient) return nullptr;
  menuStopUid = 0;
  bool stopMenu = false;
  for (size_t i = 0; i < gradient->handles.size() && !menuStopUid; ++i) {
    GradientSliderHandle* w = weightHandle(i);
    if (w && w->isVisible() && w->isKnobHovered()) {
      menuStopUid = gradient->handles[i].uid;
      break;
    }
    GradientSliderHandle* h = stopHandle(i);
    if (h && h->isVisible() && h->isKnobHovered()) {
      menuStopUid = gradient->handles[i].uid;
      stopMenu = true;
    }
  }
  ContextMenu* menu = new ContextMenu;
  // Each item holds a counted reference, so the slider lives as long as the menu's callbacks do.
  SmartReference<GradientSlider> self(this);
  const int32_t uid = menuStopUid;
  if (stopMenu) {
    menu->addItem("Edit", [self, uid](Control*) { self->editStop(uid); });
    menu->addItem("Delete", [self, uid](Control*) { self->deleteStop(uid); });
  }
  menu->addItem("Normalize", [self](Control*) { self->normalize(); });
  menu->addItem("Reset Gradient", [self](Control*) { self->resetGradient(); });
  menu->addItem("Copy Gradient", [self](Control*) { self->copyGradient(); });
  menu->addItem("Paste Gradient", [self](Control*) { self->pasteGradient(); });
  return menu;
}

void GradientSlider::editStop(int32_t p_uid) {
  if (!gradient) return;
  const int i = gradient->indexOfUid(p_uid);
  // No stop (an emptied gradient): there is nothing to edit.
  if (i < 0) return;
  SmartReference<Control> keep(this);
  selectHandle(i, true);
  colorLink->setGrayscale(gradient->gray);
  // Closing first makes the toggle start from a closed picker. The stop was selected above, so the
  // colour link is already bound to it.
  PickerWindow::closePickers();
  PickerWindow::togglePicker(colorLink.get());
  colorLink->clickCallback.invokeWithSender(colorLink.get(), colorLink.get());
}

// Deletes any stop by uid while keeping the user's selection where possible. deleteSelected works
// on the selected stop, so the target is made the selection for that call.
void GradientSlider::deleteStop(int32_t p_uid) {
  if (!gradient) return;
  const int i = gradient->indexOfUid(p_uid);
  if (i < 0) return;
  SmartReference<Control> keep(this);
  int s = gradient->indexOfUid(gradient->selected);
  if (s < 0) s = 0;
  gradient->selected = p_uid;
  // With A, B, C, D and C selected (s = 2): deleting A gives 1, still C; deleting C gives 1, its
  // left neighbour B; deleting D leaves 2. Deleting a selected first stop keeps 0, the stop that
  // moves up.
  if (i < s || (i == s && i > 0)) --s;
  // The colour link points into the list that is about to change; the rebuild binds it again.
  colorLink->bindColor(nullptr);
  gradient->deleteSelected();
  if (!gradient->handles.empty())
    gradient->selected = gradient->handles[std::min<size_t>(static_cast<size_t>(s), gradient->handles.size() - 1)].uid;
  rebuildHandles();
  updatePreview();
  notifySelect();
}

void GradientSlider::normalize() {
  if (!gradient) return;
  gradient->distributeEvenly();
  gradient->updateTexture();
  updatePreview();
  notifySelect();
}

void GradientSlider::resetGradient() {
  if (!gradient) return;
  // The list is about to be replaced, so the link lets go of its pointer; rebuildHandles binds it
  // again.
  colorLink->bindColor(nullptr);
  gradient->resetToDefault();
  // In this mode the ramp's first stop becomes opaque white, before updateTexture so that the
  // texture includes it. front() relies on resetToDefault leaving at least one stop.
  if (alphaMode) {
    float* c = gradient->handles.front().color;
    c[0] = c[1] = c[2] = c[3] = 1.0f;
  }
  gradient->updateTexture();
  rebuildHandles();
  updatePreview();
  notifySelect();
}

void GradientSlider::copyGradient() {
  if (gradient) gradientClipboard().copyFrom(*gradient);
}

// An empty clipboard leaves the gradient as it is, so pasting before any copy does nothing.
void GradientSlider::pasteGradient() {
  if (!gradient || gradientClipboard().handles.empty()) return;
  colorLink->bindColor(nullptr);
  gradient->copyFrom(gradientClipboard());
  gradient->updateTexture();
  rebuildHandles();
  updatePreview();
  // The copied stops can be out of order, for instance when taken from an unsorted gradient;
  // sorting them makes the knobs just built point at the wrong stops.
  if (!gradient->isSorted()) {
    gradient->sortHandles();
    rebuildHandles();
  }
  notifySelect();
}

}  // namespace orvo
