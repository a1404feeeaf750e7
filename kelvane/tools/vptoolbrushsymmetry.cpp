// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolbrushsymmetry.h"

#include <memory>

#include "core/cursor.h"
#include "gui/input.h"
#include "resource/shaderresource.h"
#include "scene/scene.h"
#include "tools/targetsymmetry.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

std::unique_ptr<VPToolTypeSettings> makeSymmetrySettings() { return std::make_unique<VPToolBrushSymmetrySettings>(); }

}  // namespace

// The target is built without a tool and linked back to this one in the body, since the base class
// needs it before this object is complete.
VPToolBrushSymmetry::VPToolBrushSymmetry(int32_t p_kind)
    : VPToolTransform(SmartReference<Target>(new TargetSymmetry(nullptr)), 0x13), kind(p_kind) {
  static_cast<TargetSymmetry*>(target.get())->tool = this;
  // The record is bound at once: the tool is pushed, not activated by the toolbar, and its
  // presses that hit no handle never select objects.
  bindTypeSettings();
  // This writes to the record kept under the type code, not to a copy owned by this tool.
  symmetrySettings().enableSelection = 0;
  pressedObject = hoveredObject = 0;
  m_overlayShader =
      getShaderResource("data/shader/editor/symmetryoverlay.vert", "data/shader/editor/symmetryoverlay.frag");

  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  // Source colours are expected to be premultiplied by alpha: a source of 0.25 with alpha 0.5 over
  // 0.8 gives 0.25 + 0.8 * 0.5 = 0.65.
  blend.srcColor = cpr::BLEND_ONE;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  m_blend.create(blend);
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 1;
  // The overlay is tested against the scene's depth but leaves it unchanged, so its translucent
  // surfaces do not hide what is drawn later.
  depth.depthWrite = 0;
  m_depth.create(depth);
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  m_raster.create(raster);
}

VPToolBrushSymmetry::~VPToolBrushSymmetry() {
  // The target is reference counted and may outlive the tool, so its plain back pointer is cleared
  // here.
  if (target) static_cast<TargetSymmetry*>(target.get())->tool = nullptr;
  m_overlayShader.release();
}

const char* VPToolBrushSymmetry::kindName(int32_t p_kind) {
  switch (p_kind) {
    case KIND_FINE_TUNE: return "Fine-Tune";
    case KIND_OBJECT: return "Object...";
    case KIND_ALIGN: return "Align";
    default: return "";
  }
}

void VPToolBrushSymmetry::bindTypeSettings() { typeSettings = toolTypeSettings(kTypeCode, &makeSymmetrySettings); }

// Looks the record up by type code on each call. The dynamic_cast guards against a record of
// another class, and the fallback is one static object, so changes made to it persist between
// calls.
VPToolBrushSymmetrySettings& VPToolBrushSymmetry::symmetryRecord() {
  auto* record = dynamic_cast<VPToolBrushSymmetrySettings*>(toolTypeSettings(kTypeCode, &makeSymmetrySettings));
  if (!record) {
    // A record of another shape under this code (never made here): defaults.
    static VPToolBrushSymmetrySettings s_defaults;
    return s_defaults;
  }
  return *record;
}

VPToolBrushSymmetrySettings& VPToolBrushSymmetry::symmetrySettings() {
  if (!typeSettings) bindTypeSettings();
  return symmetryRecord();
}

// One static instance shared by all tools that have no settings source, so edits made through one
// are seen by the others.
BrushSymmetrySettings& VPToolBrushSymmetry::defaultSettings() {
  static BrushSymmetrySettings s_settings;
  return s_settings;
}

BrushSymmetrySettings& VPToolBrushSymmetry::getSettings() {
  // The source is asked on every call and the pointer is not kept, so its owner may switch
  // settings between calls. A null answer falls back to the defaults.
  if (!settingsSource.empty())
    if (BrushSymmetrySettings* settings = settingsSource()) return *settings;
  return defaultSettings();
}

// Handles 1 to 6 are on in every mode, 12 in every mode but radial; any other number is refused.
bool VPToolBrushSymmetry::isHandleEnabled(int32_t p_handle) {
  if (p_handle >= 1 && p_handle <= 6) return true;
  if (p_handle == 12) return getSettings().mode != SYMMETRY_RADIAL;
  return false;
}

// Safe to call repeatedly: it does nothing once the tool is inactive or has ended, or when another
// tool holds the slot.
void VPToolBrushSymmetry::end() {
  if (!active || m_ended) return;
  Scene* scene = viewportScene();
  if (!scene) return;
  // The slot may hold the last reference, and giving it up would destroy this object in the middle
  // of the call; this reference keeps it alive until the return.
  SmartReference<VPTool> self(this);
  if (scene->toolSlot.current.get() != this) return;
  if (!scene->toolSlot.popTemporaryTool()) {
    // Pushed over no tool: nothing is set aside to come back, the slot is simply left empty.
    setActive(false);
    scene->toolSlot.current.release();
  }
}

// Returns an empty reference when there is no scene, a temporary tool is already running or the
// slot refuses the tool, so callers must test the result.
SmartReference<VPToolBrushSymmetry> VPToolBrushSymmetry::push(int32_t p_kind,
                                                             Function<BrushSymmetrySettings*()> p_source) {
  Scene* scene = viewportScene();
  if (!scene || scene->toolSlot.temporaryRunning()) return SmartReference<VPToolBrushSymmetry>();
  SmartReference<VPToolBrushSymmetry> tool(new VPToolBrushSymmetry(p_kind));
  // Set before the push, so the tool already reads the caller's settings when the slot takes it.
  tool->settingsSource = std::move(p_source);
  if (!scene->toolSlot.pushTemporaryTool(SmartReference<VPTool>(tool.get()))) return SmartReference<VPToolBrushSymmetry>();
  return tool;
}

// ---- Input ----

bool VPToolBrushSymmetry::mouseDown(const ToolInput& p_input) {
  if (p_input.button != 0) return false;
  lastInput = p_input;
  const uint8_t alignment = symmetrySettings().alignment;
  // Align with alignment 0 presses on an object as the object kind does; the other alignments
  // place the plane at once. The press is taken only if there was something to hit.
  if (kind == KIND_OBJECT || (kind == KIND_ALIGN && alignment == 0)) {
    pressedObject = hoveredObject;
    m_pressed = pressedObject != 0;
    return m_pressed;
  }
  if (kind == KIND_ALIGN) {
    m_pressed = placeAtCursor(p_input.viewport, p_input.cursorX, p_input.cursorY, false);
    return m_pressed;
  }
  // Fine-tune: a handle, or nothing (the record refuses object selection).
  return VPToolTransform::mouseDown(p_input);
}

void VPToolBrushSymmetry::mouseUp(const ToolInput& p_input) {
  lastInput = p_input;
  if (kind == KIND_OBJECT) {
    // Attaching needs press and release over the same object: pressing on 7 and letting go over 9
    // changes nothing and leaves the tool running.
    const bool attach = pressedObject != 0 && pressedObject == hoveredObject;
    if (attach) {
      BrushSymmetrySettings& settings = getSettings();
      settings.attachment = ATTACH_OBJECT;
      settings.objectId = pressedObject;
    }
    // The press is cleared before the callbacks run, so they find the tool at rest. end() comes
    // last because the tool may be gone once it returns.
    pressedObject = 0;
    m_pressed = false;
    if (attach) {
      if (!onSettingsChanged.empty()) onSettingsChanged();
      end();
    }
    return;
  }
  if (kind == KIND_FINE_TUNE) {
    VPToolTransform::mouseUp(p_input);
    // The base class finishes the drag first; the accumulated edit then returns to identity so
    // that the next drag starts from nothing.
    accumulatedEdit = matrix::identity();
    return;
  }
  m_pressed = false;
  pressedObject = 0;
  // Places once more at the release position. If that fails, no callback runs and the tool stays
  // active for another try.
  if (placeAtCursor(p_input.viewport, p_input.cursorX, p_input.cursorY, false)) {
    if (!onSettingsChanged.empty()) onSettingsChanged();
    if (!onPlaced.empty()) onPlaced();
    end();
  }
}

void VPToolBrushSymmetry::mouseDrag(const ToolInput& p_input) {
  if (kind == KIND_OBJECT) {
    hoveredObject = objectUnderCursor(p_input);
  } else if (kind == KIND_ALIGN) {
    hoveredObject = objectUnderCursor(p_input);
    lastInput = p_input;
    // Unlike hovering, dragging writes the placement on each event, so the plane follows the
    // cursor while the button is held.
    placeAtCursor(p_input.viewport, p_input.cursorX, p_input.cursorY, false);
  } else {
    VPToolTransform::mouseDrag(p_input);
  }
  lastInput = p_input;
}

void VPToolBrushSymmetry::mouseMove(const ToolInput& p_input) {
  // The fourth component is 1 for the origin and 0 for the direction, so a matrix translation
  // moves the point but not the direction.
  lastRayOrigin = {p_input.rayOrigin.x, p_input.rayOrigin.y, p_input.rayOrigin.z, 1.0f};
  lastRayDirection = {p_input.rayDirection.x, p_input.rayDirection.y, p_input.rayDirection.z, 0.0f};
  if (kind == KIND_OBJECT) {
    hoveredObject = objectUnderCursor(p_input);
  } else if (kind == KIND_ALIGN) {
    // Hovering only previews (the overlay pass draws what a click would place): the plane the
    // user had stays until a press, so Escape leaves it as it was.
    hoveredObject = objectUnderCursor(p_input);
  } else if (activeHandle == 0) {
    // Handles are tested only while none is held, so a drag cannot jump to another one.
    hitTest(p_input, false);
  }
  lastInput = p_input;
}

void VPToolBrushSymmetry::animate() {
  // Ends the tool when symmetry is switched off elsewhere while it is running.
  if (active && !getSettings().enabled) end();
}

// The stored input refers to a viewport, so it is reset rather than kept past that viewport's
// life.
void VPToolBrushSymmetry::viewportDestroyed(Viewport*) { lastInput = ToolInput(); }

void VPToolBrushSymmetry::handleShortcuts(const Input& p_input) {
  VPTool::handleShortcuts(p_input);
  if (active && p_input.key(Input::KEY_ESCAPE).pressed) end();
}

// The state before the base call is kept so that onEnded runs only on a change from active to
// inactive, not on repeated deactivation.
void VPToolBrushSymmetry::setActive(bool p_on) {
  const bool wasActive = active;
  if (p_on) m_ended = false;
  VPToolTransform::setActive(p_on);
  if (wasActive && !p_on) {
    // The tool can end in the middle of a drag, when no release will come to unlock the cursor.
    if (capturedCursor) {
      setCursorLocked(false);
      capturedCursor = false;
    }
    // Set before the callback, so an end() called from onEnded returns at once.
    m_ended = true;
    if (!onEnded.empty()) onEnded();
  }
}

}  // namespace orvo
