// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The viewport tool: the one object that gives pointer, keyboard and overlay drawing of the
// viewports their current meaning, and the scene's slot that holds it.
//
// The scene owns the slot and the renderer calls the current tool, so the base class lives
// beside the scene; the tools themselves, the factory (VPTool::AllocByType), the tool sets, the
// shortcuts and the Tool Settings window are the viewport library's. The argument records of
// the handlers (ToolInput, CanvasToolInput, the canvas overlay context) are the viewports' and
// are only named here.
//
// Settings that survive tool switches: one record per type code, made on the first activation
// of that code and kept for the process's life; every tool of one code shares it.
//
// Main thread only: the slot, the tools, the settings map and lastActivatedToolType are touched
// from GUI event handling, the per-pass update and drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/smartreference.h"
#include "scene/fourcc.h"

namespace orvo {

class AutoWindow;
class Input;
class TextureResource;
class ToolBar;
class ToolbarTools;
class Viewport;
struct CanvasOverlayContext;
struct CanvasToolInput;
struct SceneRenderOptions;
struct ToolInput;

// Type codes the scene's objects test when they adjust the toolbar's list.
enum VPToolCode : uint32_t {
  VPTOOL_TRANSFORM = fourCC("XFRM"),
  VPTOOL_SELECTION_ONLY = fourCC("SLCT"),
  VPTOOL_AREA_MARQUEE = fourCC("SASM"),
  VPTOOL_AREA_ELLIPSE = fourCC("SASE"),
  VPTOOL_AREA_LASSO = fourCC("LAPL"),
  VPTOOL_AREA_POLY = fourCC("LAPS"),
};

// A type code's settings record. The base record is one byte without meaning; tool families
// derive their own with their defaults.
struct VPToolTypeSettings {
  virtual ~VPToolTypeSettings() = default;
  uint8_t unused = 0;
};

class VPTool : public SmartReferenceObject {
 public:
  VPTool();
  VPTool(const VPTool&) = delete;
  VPTool& operator=(const VPTool&) = delete;
  // Releases the icon.
  ~VPTool() override;

  // ---- Virtual operations, in slot order ----
  virtual uint32_t getTypeCode() const = 0;
  virtual const char* getName() const = 0;
  // Binds typeSettings to the record of getTypeCode, creating the base record when there is
  // none. Families with settings override it with their own record and defaults.
  virtual void bindTypeSettings();
  // Scene viewport input. True from mouseDown makes the tool own the gesture: mouseUp then
  // follows only for a gesture it owns.
  virtual bool mouseDown(const ToolInput& p_input);
  virtual void mouseUp(const ToolInput& p_input);
  virtual void mouseDrag(const ToolInput& p_input);
  virtual void mouseMove(const ToolInput& p_input);
  // Once per pass, from the editor's active viewport.
  virtual void animate();
  // Cursor shape for a viewport point: an index of the platform cursor table (0 arrow).
  virtual int32_t getCursor(Viewport* p_viewport, float p_x, float p_y);
  virtual void hoverEnter(Viewport* p_viewport);
  virtual void hoverLeave(Viewport* p_viewport);
  // Texture canvas input; the canvas does not use canvasMouseDown's answer.
  virtual bool canvasMouseDown(const CanvasToolInput& p_input);
  virtual void canvasMouseUp(const CanvasToolInput& p_input);
  virtual void canvasMouseDrag(const CanvasToolInput& p_input);
  virtual void canvasMouseMove(const CanvasToolInput& p_input);
  // A viewport is going away: drop whatever is kept for it.
  virtual void viewportDestroyed(Viewport* p_viewport);
  virtual bool spareQueryTrue();
  virtual bool spareQueryFalse();
  // Asked before the focused viewport uses a key itself.
  virtual bool keyDown(const Input& p_input);
  // A gesture still under its held button ends here as its release would end it: an undo or
  // redo typed meanwhile must find its work recorded. True when it left a change to record,
  // under the pending action name; the rest of the drag then does nothing and the release
  // records nothing. The base has no such gesture.
  virtual bool finishGesture();
  // Every pass before the toolbar looks at its tool keys: stores the held Shift, Ctrl, Alt.
  virtual void handleShortcuts(const Input& p_input);
  // True makes the "Scene UI" pass draw the scene's depth first.
  virtual bool needsDepthPass(const SceneRenderOptions& p_options);
  // "Scene UI" pass, after every guide.
  virtual void drawSceneUI(const SceneRenderOptions& p_options);
  // "Scene UI Overlay" pass, after the guides' overlays, for views of a viewport only.
  virtual void drawSceneOverlay(const SceneRenderOptions& p_options);
  // The canvas's tool overlay, before the guides' tool overlays.
  virtual void drawCanvasOverlay(const CanvasOverlayContext& p_context);
  // Right after the toolbar activated the tool: the "toolsettings" window, then the toolbar's
  // tool-options strip.
  virtual void placeToolSettings(AutoWindow& r_window);
  virtual void placeToolbarOptions(AutoWindow& r_strip);
  // Activation by the toolbar and the temporary-tool operations: binds the settings, counts
  // the activation, records the type code and refreshes the hovered viewport's cursor.
  virtual void setActive(bool p_on);
  // Set aside (false) and resumed (true) around a temporary tool: the settings and state the
  // tool had are kept; no binding, no cursor refresh.
  virtual void setResumed(bool p_on);

  // ---- Factory and shortcuts (the viewport library) ----
  // A new tool of a code the factory makes (count 0, to be held by the caller), else null and
  // "VPToolType XXXX not accounted for in AllocByType" in the log.
  static VPTool* AllocByType(uint32_t p_code);
  // The code a tool shortcut pressed in this pass switches to (cycling through the codes of the
  // key that the toolbar holds), or 0.
  static uint32_t toolTypeForShortcut(const Input& p_input, const ToolbarTools& p_toolbar);
  // The same for the toolbar control.
  static uint32_t shortcutToolType(const Input& p_input, const ToolBar& p_toolbar);

  // ---- Fields ----
  SmartReference<TextureResource> icon;  // toolbar image, loaded by the subclass
  bool active = false;
  int32_t activationCount = 0;
  VPToolTypeSettings* typeSettings = nullptr;  // the record of getTypeCode; not owned
  uint8_t shiftHeld = 0;
  uint8_t ctrlHeld = 0;
  uint8_t altHeld = 0;
};

// The settings record of a code, or null when none was made yet.
VPToolTypeSettings* findToolTypeSettings(uint32_t p_code);
// The record of a code, made by p_make (the base record when p_make is null) when absent.
VPToolTypeSettings* toolTypeSettings(uint32_t p_code, std::unique_ptr<VPToolTypeSettings> (*p_make)() = nullptr);

// The type code most recently activated by setActive (true) or setResumed (true); 0 before.
uint32_t lastActivatedToolType();

// Keeps only the selection tools (the area shapes and selection only) among the list's entries
// up to its first empty one, in order; the entries from the first empty one on stay as they were.
void keepSelectionTools(std::vector<SmartReference<VPTool>>& r_tools);

// Seams to the layers above the scene: how the held modifiers are read from an Input (the
// GUI's key table) and how the hovered viewport's cursor is refreshed. Unset, the held keys
// stay as they are and no cursor is refreshed.
using HeldModifierReader = void (*)(const Input& p_input, uint8_t& r_shift, uint8_t& r_ctrl, uint8_t& r_alt);
void setHeldModifierReader(HeldModifierReader p_reader);
void setHoveredCursorRefresh(void (*p_refresh)());

// The scene's tool slot: the current tool and, while a temporary tool runs, the tool set aside.
// The slot holds one reference on each. Callers into the current tool take their own reference
// for the call (currentTool), so a tool may pop itself from inside a handler.
class ToolSlot {
 public:
  // Makes p_tool current for a while (an empty reference leaves no tool). False while a
  // temporary tool already runs: the given reference is released and nothing changes.
  bool pushTemporaryTool(SmartReference<VPTool>&& p_tool);
  // Ends the temporary tool and resumes the one set aside; false when none runs.
  bool popTemporaryTool();
  // A new reference to the current tool, possibly empty.
  SmartReference<VPTool> currentTool() const { return current; }
  bool temporaryRunning() const { return bool(saved); }

  SmartReference<VPTool> current;
  SmartReference<VPTool> saved;
};

}  // namespace orvo
