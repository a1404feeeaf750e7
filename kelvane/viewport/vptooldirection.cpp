// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptooldirection.h"

#include "cpr/mat.h"
#include "gui/autowindow.h"
#include "gui/drawer.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "render/scenerenderoptions.h"
#include "renderer/quickdraw.h"

namespace orvo {

// Edits a target's direction angles through the inherited rotation gizmo and builds a drawer of
// matching number fields. The owner holds the angles and numericTransform mirrors them:
// syncFromDirection loads them on construction, on activation and before a new drag, and
// copyToDirection writes them back after a drag step or an applied numeric edit. The overlay adds
// a two-coloured line through the origin along one axis of the owner's frame.
VPToolDirection::VPToolDirection(SmartReference<ToolTargetDirection> p_target)
    : VPToolRotationOnly(SmartReference<Target>(p_target.get())) {
  syncFromDirection();
}

void VPToolDirection::syncFromDirection() {
  ToolTargetDirection* owner = directionTarget();
  // Starting from a fresh XForm drops whatever earlier edits left in it; without an owner or a
  // direction the default rotation stays.
  numericTransform = XForm();
  if (owner && owner->direction)
    for (int i = 0; i < 3; ++i) numericTransform.rotation[i] = owner->direction[i];
  numericTransform.updateMatrix();
  // The accumulated edit is set to the same matrix, so both describe the owner's angles when the
  // next edit begins.
  accumulatedEdit = numericTransform.getMatrix();
}

void VPToolDirection::copyToDirection() {
  ToolTargetDirection* owner = directionTarget();
  // A locked owner is never written; numericTransform may then differ from it until the next sync.
  if (!owner || owner->isLocked()) return;
  owner->setFromAngles(numericTransform.rotation[0], numericTransform.rotation[1], numericTransform.rotation[2]);
}

void VPToolDirection::applyUserTransform() {
  VPToolTransform::applyUserTransform();
  copyToDirection();
}

void VPToolDirection::dragHandle(const ViewBlock& p_view, const Vector3& p_previousOrigin, const Vector3& p_origin,
                                 const Vector3& p_previousDirection, const Vector3& p_direction) {
  VPToolTransform::dragHandle(p_view, p_previousOrigin, p_origin, p_previousDirection, p_direction);
  // Read after the base call, so a drag with no active handle leaves the owner's angles alone.
  if (activeHandle != 0) copyToDirection();
}

bool VPToolDirection::mouseDown(const ToolInput& p_input) {
  // The owner may have changed its angles since the last edit (its own fields, a reset, an
  // undo): a drag starts from what it holds now.
  if (activeHandle == 0) syncFromDirection();
  return VPToolRotationOnly::mouseDown(p_input);
}

void VPToolDirection::setActive(bool p_on) {
  VPToolRotationOnly::setActive(p_on);
  // Activation starts the transform tool's edit afresh; the numeric fields show the owner's.
  syncFromDirection();
}

void VPToolDirection::drawSceneOverlay(const SceneRenderOptions& p_options) {
  VPToolTransform::drawSceneOverlay(p_options);
  ToolTargetDirection* owner = directionTarget();
  if (!owner || owner->isEmpty()) return;
  matrix frame;
  owner->getTransform(frame, true);
  // Sized for the world origin, where the line is drawn, so it follows the gizmo's scale there.
  const float s = gizmoSize(ViewBlock::fromCamera(p_options), {0.0f, 0.0f, 0.0f});
  const Vector3 up{frame.m[4] * s, frame.m[5] * s, frame.m[6] * s};
  // The matrix mode is saved here and restored last, and the push is matched by the pop, so later
  // drawing finds the matrix state as it was.
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::push();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The vertices are already in world space, so the model matrix must add nothing.
  cpr::Mat::load(identity);
  QuickDraw draw(QuickDraw::World);
  draw.size = 20.0f;
  draw.texture = axisImage;
  draw.depthMode = 0;
  draw.begin(QuickDraw::Lines);
  draw.setColor(1.0f, 1.0f, 1.0f, 1.0f);
  // The coordinate runs from 0 at the origin to 1 at the tip, once for the white half along the
  // axis and once for the green half against it.
  draw.texCoord[0] = 0.0f;
  draw.addVertex(0.0f, 0.0f, 0.0f);
  draw.texCoord[0] = 1.0f;
  draw.addVertex(up.x, up.y, up.z);
  draw.setColor(0.0f, 1.0f, 0.0f, 1.0f);
  draw.texCoord[0] = 0.0f;
  draw.addVertex(0.0f, 0.0f, 0.0f);
  draw.texCoord[0] = 1.0f;
  draw.addVertex(-up.x, -up.y, -up.z);
  draw.end();
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
}

// Both controls of an axis bind to the same float, so p_angles must point to three floats that
// stay valid while the fields are in use. r_boxes may be null; otherwise it needs room for three
// and receives the text boxes, not the spinners.
SmartReference<Drawer> buildDirectionFields(const Function<void(Control*)>& p_changed, float* p_angles,
                                            SmartReference<Control>* r_boxes) {
  SmartReference<AutoWindow> window(new AutoWindow);
  SmartReference<Text> caption(new Text("Rotation"));
  caption->setFixedWidth(50.0f);
  window->add(SmartReference<Control>(caption.get()));
  window->addStretchSpace();
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  static const char* const kTips[3] = {"vptooldirection_rotation_x", "vptooldirection_rotation_y",
                                       "vptooldirection_rotation_z"};
  for (int i = 0; i < 3; ++i) {
    window->add(SmartReference<Control>(new Text(kAxes[i])));
    SmartReference<TextBox> box(new TextBox);
    box->bindFloat(&p_angles[i]);
    box->setTooltip(kTips[i], false);
    box->onChange = p_changed;
    window->add(SmartReference<Control>(box.get()));
    SmartReference<Spinner> spinner(new Spinner);
    spinner->bindFloat(&p_angles[i]);
    spinner->setDragScale(0.1f, false);
    spinner->setDragExponent(2.0f);
    spinner->setTooltip(kTips[i], false);
    spinner->changeCallback = p_changed;
    window->add(SmartReference<Control>(spinner.get()));
    if (r_boxes) r_boxes[i] = SmartReference<Control>(box.get());
    if (i < 2) window->addStretchSpace();
  }
  window->add(nullptr);
  window->layout();
  SmartReference<Drawer> drawer(new Drawer("Custom Direction"));
  drawer->setContent(std::move(window));
  return drawer;
}

}  // namespace orvo
