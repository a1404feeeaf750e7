// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintgradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "layers/layerrenderpass.h"
#include "layers/projectchannels.h"
#include "core/actionnames.h"
#include "core/log.h"
#include "core/matrix.h"
#include "cpr/render.h"
#include "gui/input.h"
#include "mesh/meshbuffer.h"
#include "scene/meshdrawrecord.h"
#include "scene/submeshsceneobject.h"
#include "renderer/quickdraw.h"
#include "paint/effectpaint.h"
#include "tools/gradienteditor.h"
#include "tools/paintpassscope.h"
#include "tools/paintpassshared.h"
#include "tools/painttooltarget.h"
#include "tools/symmetryguides.h"
#include "viewport/cameraviewops.h"
#include "viewport/canvasoverlaycontext.h"
#include "viewport/canvastoolinput.h"
#include "viewport/toolinput.h"
#include "viewport/viewport.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// Bit masks tested against the input's modifiers, so a combination such as Shift with Alt (5)
// matches both.
constexpr uint32_t kShift = 1, kAlt = 4;
// The paint effect's tool slot the gradient works in.
constexpr int32_t kGradientSlot = 1;

// Generator state for the dither seed, shared by the instances of the tool and advanced once per
// repaint.
uint32_t s_ditherState = 0;

std::unique_ptr<VPToolTypeSettings> makeSettings() { return std::make_unique<GradientSettings>(); }

// The gradient editor's settings and the channel's two gradient tables for the 2D and 3D passes.
// A colour channel takes the table blended in sRGB space, the others the plain one; a channel
// keeping encoded values (p_encoded) has the shader encode the colour before it meets the
// stored texels.
void bindGradientToolTables(GradientEditor& r_editor, EffectPaint& r_effect, int32_t p_channel, bool p_encoded,
                            bool p_blendExistingAlphas) {
  cpr::Render::setInt("uInvertEffect", r_effect.invertGradient ? 1 : 0);
  cpr::Render::setInt("uGradientMode", r_editor.projectorMode);
  const float tile[2] = {r_editor.scale, r_editor.scale};
  cpr::Render::setVec2Array("uTileValues", tile, 1);
  cpr::Render::setFloat("uContrast", r_editor.intensity);
  cpr::Render::setInt("uBlendExistingAlphas", p_blendExistingAlphas ? 1 : 0);
  GradientData& color = r_effect.colourGradients.gradients[p_channel];
  GradientData& alpha = r_effect.alphaGradients.gradients[p_channel];
  // Both tables are brought up to date before their textures are read below; taking the texture
  // first could bind the state from before the last gradient edit.
  color.updateTexture();
  alpha.updateTexture();
  // Only the colour table depends on the kind of channel; alpha uses the linear table in both
  // cases. A table that has no texture is bound as null.
  const SmartReference<TextureResource>& colorLookup =
      isColorChannel(p_channel) ? color.srgbTexture : color.linearTexture;
  cpr::Render::setTexture("tTextureColorGradient", colorLookup ? &colorLookup->texture() : nullptr);
  cpr::Render::setInt("uEncodeColor", p_encoded ? 1 : 0);
  cpr::Render::setTexture("tTextureAlphaGradient", alpha.linearTexture ? &alpha.linearTexture->texture() : nullptr);
}

// The fourth component tells positions from directions: ray origins are stored with 1, ray
// directions with 0.
void copy4(const Vector3& p_v, float p_w, float* r_out) {
  r_out[0] = p_v.x;
  r_out[1] = p_v.y;
  r_out[2] = p_v.z;
  r_out[3] = p_w;
}

}  // namespace

VPToolPaintGradient::VPToolPaintGradient() { bindTypeSettings(); }
VPToolPaintGradient::~VPToolPaintGradient() = default;

void VPToolPaintGradient::bindTypeSettings() { typeSettings = toolTypeSettings(getTypeCode(), makeSettings); }

// Binds the settings on first use if nothing has done so yet, which lets the drawing and painting
// code call it without checking typeSettings.
GradientSettings& VPToolPaintGradient::settings() {
  if (!typeSettings) bindTypeSettings();
  return *static_cast<GradientSettings*>(typeSettings);
}

// Clears what a previous gesture may have left behind, so a release that never arrived cannot
// block the next press. The cursor push and pop are paired through p_on, so activation and
// deactivation must alternate. The editor is synchronised last, after the slot for the selected
// layer has been chosen.
void VPToolPaintGradient::setActive(bool p_on) {
  releaseGuard = 0;
  gestureFinished = false;
  stencilAdjust = 0;
  toggleArmed = 0;
  VPToolPaintBase::setActive(p_on);
  if (p_on) {
    pushArrowCursor();
    useSelectedLayerSlot(kGradientSlot);
  } else {
    popArrowCursor();
    dragging = 0;
  }
  if (GradientEditor* editor = GradientEditor::find()) editor->syncFromEffect();
}

void VPToolPaintGradient::placeToolSettings(AutoWindow& r_window) {
  GradientEditor* editor = GradientEditor::find();
  if (!editor) return;
  editor->placeSettings(*editor);
  editor->host = SmartReference<AutoWindow>(&r_window);
  r_window.add(SmartReference<Control>(editor));
  r_window.add(nullptr);
  r_window.layout();
}

void VPToolPaintGradient::placeToolbarOptions(AutoWindow& r_strip) {
  if (GradientEditor* editor = GradientEditor::find()) editor->placeToolBar(r_strip);
}

// Ends a drag while the button is still down. The repaint runs with dragging still set, so
// repaintGradient leaves the composite refresh to the call made here. gestureFinished then makes
// the remaining drags do nothing until button 0 is released or the tool is switched. Returns false
// when there was no drag to end.
bool VPToolPaintGradient::finishGesture() {
  if (!dragging) return false;
  repaintGradient();
  if (PaintToolTarget* project = PaintToolTarget::active()) project->refreshComposites(true);
  dragging = 0;
  gestureFinished = true;
  return true;
}

void VPToolPaintGradient::animate() {
  // mouseUp sets the guard to 2 and mouseDown swallows left presses while it is above zero, so a
  // new gradient can start once two animate calls have passed (2, 1, 0).
  if (releaseGuard > 0) --releaseGuard;
}

void VPToolPaintGradient::handleShortcuts(const Input& p_input) {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!validTarget(project)) return;
  // The toggle changes the stencil stored in the tool slot, so the editor has to be synchronised
  // to show the new state.
  if (handleStencilToggle(p_input, project->toolSlot(kGradientSlot).brush.stencil))
    if (GradientEditor* editor = GradientEditor::find()) editor->syncFromEffect();
  Viewport::refreshHoveredCursor();
  VPToolPaintBase::handleShortcuts(p_input);
}

// Snaps the end to a horizontal, vertical or 45 degree line through the start. If one distance is
// more than twice the other, the smaller becomes 0; otherwise both take the smaller. From (0, 0),
// a cursor at (100, 40) gives (100, 0) because 100 > 80, while (100, 60) gives (60, 60).
void VPToolPaintGradient::constrainEnd(float p_sx, float p_sy, float p_cx, float p_cy, float& r_ex, float& r_ey) {
  float g = std::fabs(p_sx - p_cx), h = std::fabs(p_sy - p_cy);
  if (g > 2.0f * h)
    h = 0.0f;
  else if (g > h)
    g = h;
  else if (h > 2.0f * g)
    g = 0.0f;
  else if (g < h)
    h = g;
  // The distances above are absolute, so the side of the start on which the cursor lies is put
  // back here.
  r_ex = p_cx < p_sx ? p_sx - g : p_sx + g;
  r_ey = p_cy < p_sy ? p_sy - h : p_sy + h;
}

// The canvas form of constrainEnd. The UV distances alone choose the case, and the canvas point
// follows the same case, so the drawn line and the painted gradient agree. Start (0.2, 0.2) with
// the cursor at (0.6, 0.5) has distances 0.4 and 0.3; neither is over twice the other, so both
// become 0.3 and the end is (0.5, 0.5).
void VPToolPaintGradient::constrainCanvasEnd(const float* p_startUV, const float* p_cursorUV,
                                             const float* p_startPoint, const float* p_cursorPoint, float* r_endUV,
                                             float* r_endPoint) {
  float h = std::fabs(p_startUV[0] - p_cursorUV[0]), l = std::fabs(p_startUV[1] - p_cursorUV[1]);
  float m = std::fabs(p_startPoint[0] - p_cursorPoint[0]), o = std::fabs(p_startPoint[1] - p_cursorPoint[1]);
  if (h > 2.0f * l) {
    l = o = 0.0f;
  } else if (h > l) {
    h = l;
    m = o;
  } else if (l > 2.0f * h) {
    h = m = 0.0f;
  } else if (h < l) {
    l = h;
    o = m;
  }
  // The direction is read from UV and applied to the canvas point too, which relies on canvas x
  // growing with u and canvas y growing with v.
  const bool left = p_cursorUV[0] < p_startUV[0], down = p_cursorUV[1] < p_startUV[1];
  r_endUV[0] = left ? p_startUV[0] - h : p_startUV[0] + h;
  r_endUV[1] = down ? p_startUV[1] - l : p_startUV[1] + l;
  r_endPoint[0] = left ? p_startPoint[0] - m : p_startPoint[0] + m;
  r_endPoint[1] = down ? p_startPoint[1] - o : p_startPoint[1] + o;
}

bool VPToolPaintGradient::mouseDown(const ToolInput& p_input) {
  // The button of a gesture that finishGesture ended may still be held; until its release the
  // press is consumed without starting a gradient.
  if (gestureFinished) return true;
  PaintToolTarget* project = PaintToolTarget::active();
  if (stencilAdjust) {
    // A press during a stencil adjustment loads the present rotation as the starting value, so the
    // drag continues from the current angle.
    if (project) accumulatedStencilAngle = project->toolSlot(kGradientSlot).brush.stencil.rotation;
    return true;
  }
  if (p_input.button != 0) return false;
  if (releaseGuard > 0) return true;
  if (p_input.modifiers & kAlt) return false;
  if (p_input.viewport && p_input.viewport->typeCode() == controlCode("VPSC")) {
    // The matrix is captured once per press and used by the repaints of the whole drag, so the
    // stencil and the symmetry copies stay projected as they were at the press. It is projection
    // times view, in that order.
    const matrix vp = multiplyMatrix(p_input.viewport->getProjectionMatrix(), p_input.viewport->getViewMatrix());
    std::memcpy(viewProjectionAtPress, vp.m, sizeof(viewProjectionAtPress));
  }
  // Start and end begin equal, so the first repaint works with a line of zero length. The
  // direction code in the render passes has to cope with that.
  copy4(p_input.rayDirection, 0.0f, startRayDirection);
  copy4(p_input.rayDirection, 0.0f, endRayDirection);
  copy4(p_input.rayOrigin, 1.0f, startRayOrigin);
  copy4(p_input.rayOrigin, 1.0f, endRayOrigin);
  startPoint[0] = endPoint[0] = p_input.cursorX;
  startPoint[1] = endPoint[1] = p_input.cursorY;
  // Exactly one of the two flags is set by a press. They select the render pass in
  // finalizeGradient and decide which kind of view shows the line.
  is2D = 0;
  is3D = 1;
  dragging = 1;
  projectionKind = int32_t(p_input.camera.projection);
  // Elements 8 to 10 are the third column of the camera matrix, its z axis. renderGradient3D turns
  // it by the symmetry copies to get the reference normals for backface culling.
  for (int i = 0; i < 3; ++i) viewAxis[i] = p_input.camera.cameraMatrix[8 + i];
  viewAxis[3] = 0.0f;
  // Makes the current channels the state the gradient starts from. It has to precede the first
  // repaint, since repaints during the drag start again from that state.
  if (project) project->refreshComposites(true);
  repaintGradient();
  return true;
}

void VPToolPaintGradient::mouseDrag(const ToolInput& p_input) {
  if (gestureFinished) return;
  if (stencilDrag(p_input.movementX, p_input.movementY, p_input.button, p_input.modifiers, p_input.viewport)) return;
  if (!dragging || p_input.button != 0 || (p_input.modifiers & kAlt)) return;
  // The end ray first follows the cursor. With Shift held in a scene view it is then replaced by
  // the ray through the constrained point.
  copy4(p_input.rayDirection, 0.0f, endRayDirection);
  copy4(p_input.rayOrigin, 1.0f, endRayOrigin);
  if (p_input.modifiers & kShift) {
    constrainEnd(startPoint[0], startPoint[1], p_input.cursorX, p_input.cursorY, endPoint[0], endPoint[1]);
    if (p_input.viewport && p_input.viewport->typeCode() == controlCode("VPSC")) {
      // The end ray through the constrained point, in render pixels from the bottom-left.
      float ray[3];
      unproject(p_input.camera, endPoint[0] * p_input.pixelScale, endPoint[1] * p_input.pixelScale, ray);
      // The unprojected result is used differently per projection. An orthographic view has
      // parallel rays, so the result becomes the origin and the direction is the negated camera z
      // axis. In perspective the origin stays that of the input and the result becomes the
      // direction.
      if (p_input.camera.projection == PROJECTION_ORTHOGRAPHIC) {
        for (int i = 0; i < 3; ++i) {
          endRayOrigin[i] = ray[i];
          endRayDirection[i] = -p_input.camera.cameraMatrix[8 + i];
        }
      } else {
        for (int i = 0; i < 3; ++i) endRayDirection[i] = ray[i];
      }
    }
  } else {
    endPoint[0] = p_input.cursorX;
    endPoint[1] = p_input.cursorY;
  }
  repaintGradient();
}

void VPToolPaintGradient::mouseUp(const ToolInput& p_input) {
  if (gestureFinished) {
    // Releasing another button keeps the block in place; releasing button 0 lifts it, and the next
    // press paints again.
    gestureFinished = p_input.button != 0;
    return;
  }
  if (p_input.button == 0 && !(p_input.modifiers & kAlt)) {
    // dragging is still set here, so repaintGradient does not refresh the composites itself and
    // the call below does it once.
    repaintGradient();
    if (PaintToolTarget* project = PaintToolTarget::active()) project->refreshComposites(true);
  }
  dragging = 0;
  releaseGuard = 2;
}

void VPToolPaintGradient::drawSceneUI(const SceneRenderOptions&) {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!validTarget(project)) return;
  Viewport* viewport = viewportLink().drawingViewport;
  const bool scene = viewport && viewport->typeCode() == controlCode("VPSC");
  // Turning the guides off in a scene view also hides the selection outline, because this returns
  // before both are drawn. Other kinds of view get the outline without symmetry guides.
  if (scene && !static_cast<ViewportScene*>(viewport)->showGuides) return;
  const BrushSymmetrySettings symmetry = project->toolSlot(kGradientSlot).brush.symmetry;
  if (symmetry.enabled && scene) drawSymmetryGuides(symmetry, 0.125f);
  drawSelectionOutline(viewport);
}

void VPToolPaintGradient::drawSceneOverlay(const SceneRenderOptions&) {
  drawGradientOverlay(viewportLink().drawingViewport, is3D != 0);
}

void VPToolPaintGradient::drawCanvasOverlay(const CanvasOverlayContext& p_context) {
  drawGradientOverlay(p_context.viewport, is2D != 0);
}

void VPToolPaintGradient::drawGradientOverlay(Viewport* p_viewport, bool p_ownGradient) {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!p_viewport || !validTarget(project)) return;
  // Other views than the one under the pointer show a gradient only while it is dragged in
  // their own kind of view.
  if (p_viewport != viewportLink().hoveredViewport && !(dragging && p_ownGradient)) return;
  const bool moved = endPoint[0] != startPoint[0] || endPoint[1] != startPoint[1];
  // After the drag the line stays only if the setting asks for it, the last gradient was made in
  // this kind of view, and the end differs from the start; a plain click leaves no marker behind.
  if (dragging || (settings().keepLine && p_ownGradient && moved)) drawGradientLine();
  drawStencilUnlessPainting(p_viewport, project->toolSlot(kGradientSlot).brush.stencil, dragging != 0);
}

void VPToolPaintGradient::drawGradientLine() {
  QuickDraw draw(QuickDraw::Screen);
  draw.size = 2.0f;
  draw.setColor(0.5f, 0.5f, 0.5f, 1.0f);
  draw.begin(QuickDraw::Lines);
  draw.addVertex(startPoint[0], startPoint[1], 0.0f);
  draw.addVertex(endPoint[0], endPoint[1], 0.0f);
  draw.end();
  const float dx = endPoint[0] - startPoint[0], dy = endPoint[1] - startPoint[1];
  const float length = std::sqrt(dx * dx + dy * dy);
  // Half arms of the cross drawn at both ends: a runs along the line and b across it, each 5 units
  // long. For dx = 3 and dy = 4 the length is 5, which gives a = (3, 4) and b = (4, -3). The
  // initial values serve a line of zero length, where the division is impossible.
  float a[2] = {5.0f, 0.0f}, b[2] = {0.0f, 5.0f};
  if (length > 0.0f) {
    a[0] = dx / length * 5.0f;
    a[1] = dy / length * 5.0f;
    b[0] = dy / length * 5.0f;
    b[1] = -dx / length * 5.0f;
  }
  draw.setColor(0.25f, 0.25f, 0.25f, 1.0f);
  draw.begin(QuickDraw::Lines);
  for (const float* p : {startPoint, endPoint}) {
    draw.addVertex(p[0] - a[0], p[1] - a[1], 0.0f);
    draw.addVertex(p[0] + a[0], p[1] + a[1], 0.0f);
    draw.addVertex(p[0] - b[0], p[1] - b[1], 0.0f);
    draw.addVertex(p[0] + b[0], p[1] + b[1], 0.0f);
  }
  draw.end();
}

bool VPToolPaintGradient::canvasMouseDown(const CanvasToolInput& p_input) {
  if (gestureFinished) return true;
  PaintToolTarget* project = PaintToolTarget::active();
  if (stencilAdjust) {
    if (project) accumulatedStencilAngle = project->toolSlot(kGradientSlot).brush.stencil.rotation;
    return true;
  }
  // Unlike mouseDown, which returns false here, the canvas reports other buttons and Alt presses
  // as handled without starting a gradient.
  if (p_input.button != 0 || (p_input.modifiers & kAlt)) return true;
  // In a canvas view the canvas-to-clip matrix takes the place of the camera's view projection, so
  // the stencil code can use one stored matrix for both kinds of view.
  if (p_input.viewport && p_input.viewport->typeCode() == ViewportCanvas::kTypeCode)
    static_cast<ViewportCanvas*>(p_input.viewport)->surface().getCanvasToClipMatrix(viewProjectionAtPress);
  is2D = 1;
  is3D = 0;
  dragging = 1;
  startUV[0] = endUV[0] = p_input.u;
  startUV[1] = endUV[1] = p_input.v;
  startPoint[0] = endPoint[0] = p_input.x;
  startPoint[1] = endPoint[1] = p_input.y;
  if (project) project->refreshComposites(true);
  repaintGradient();
  return true;
}

// Offers a drag to the stencil adjustment first. True means the stencil took the movement and the
// caller must not move the gradient's end. Without an active target the armed toggle is dropped
// and the drag is left to the caller. A missing viewport is passed on as height 0.
bool VPToolPaintGradient::stencilDrag(float p_dx, float p_dy, int32_t p_button, uint32_t p_modifiers,
                                      Viewport* p_viewport) {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!project) {
    toggleArmed = 0;
    return false;
  }
  const float height = p_viewport ? p_viewport->getQuad().height() : 0.0f;
  if (!adjustStencil(p_dx, p_dy, p_button, p_modifiers, height, dragging != 0,
                     project->toolSlot(kGradientSlot).brush.stencil))
    return false;
  if (GradientEditor* editor = GradientEditor::find()) editor->syncFromEffect();
  return true;
}

void VPToolPaintGradient::canvasMouseDrag(const CanvasToolInput& p_input) {
  if (gestureFinished) return;
  if (stencilDrag(p_input.dx, p_input.dy, p_input.button, p_input.modifiers, p_input.viewport)) return;
  if (p_input.button != 0 || (p_input.modifiers & kAlt)) return;
  if (p_input.modifiers & kShift) {
    const float cursorUV[2] = {p_input.u, p_input.v}, cursorPoint[2] = {p_input.x, p_input.y};
    constrainCanvasEnd(startUV, cursorUV, startPoint, cursorPoint, endUV, endPoint);
  } else {
    endUV[0] = p_input.u;
    endUV[1] = p_input.v;
    endPoint[0] = p_input.x;
    endPoint[1] = p_input.y;
  }
  repaintGradient();
}

void VPToolPaintGradient::canvasMouseUp(const CanvasToolInput& p_input) {
  // As in a scene view, the finished gradient becomes the state the next tool starts from (a
  // flood fill would otherwise composite over the channels as they were before it); the canvas
  // starts no release guard.
  if (gestureFinished) {
    gestureFinished = p_input.button != 0;
    return;
  }
  if (p_input.button == 0 && !(p_input.modifiers & kAlt)) {
    repaintGradient();
    if (PaintToolTarget* project = PaintToolTarget::active()) project->refreshComposites(true);
  }
  dragging = 0;
}

// Renders the whole gradient again for the channels enabled in the slot. It starts from the state
// before the gradient rather than from the last result, so calling it for each mouse movement does
// not build up paint.
void VPToolPaintGradient::repaintGradient() {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!project) return;
  setPendingActionNameIfNone("Paint Gradient");
  // Advances the generator by one step and takes the top byte as the seed; from state 0 the first
  // two seeds are 0 and 30. The channels painted below share one seed. The missing-target return
  // lies before the push, so push and pop stay balanced.
  s_ditherState = s_ditherState * 214013u + 2531011u;
  pushDitherSeed(uint8_t(s_ditherState >> 24));
  project->useSlot(kGradientSlot);
  const uint32_t channels = project->slotChannels(kGradientSlot);
  bool painted = false;
  // The call stands left of the || on purpose: with the operands swapped, the first painted
  // channel would short-circuit the rest and leave them unpainted.
  for (int32_t channel = 0; channel < int32_t(PaintToolTarget::kChannels); ++channel)
    if (channels & (1u << channel)) painted = finalizeGradient(channel) || painted;
  // A repaint outside a drag is final: it becomes the state the next one starts from.
  if (painted && !dragging) project->refreshComposites(true);
  popDitherSeed();
}

// Chooses the pass by the kind of view the gradient was started in and reports the channel as
// painted only if something was rendered. A canvas gradient leaves the normal channel alone,
// silently, since that is a normal case and not an invalid target. Before the first press neither
// flag need be set, and the result is then false.
bool VPToolPaintGradient::finalizeGradient(int32_t p_channel) {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!project) return false;
  bool rendered = false;
  if (is2D) {
    if (p_channel == PaintToolTarget::CHANNEL_NORMAL) return false;
    if (!validTarget(project)) {
      logWarning("VPToolPaintGradient::finalizeGradient - !valid target");
      return false;
    }
    rendered = renderGradient2D(p_channel);
  } else if (is3D) {
    if (!validTarget(project)) {
      logWarning("VPToolPaintGradient::finalizeGradient - !valid target");
      return false;
    }
    rendered = renderGradient3D(p_channel);
  }
  if (rendered) project->channelPainted(p_channel);
  return rendered;
}

// Paints the canvas gradient in UV space. The early returns come before the blend and raster
// states are pushed, so a failed pass leaves those stacks balanced; new exits should keep to that.
bool VPToolPaintGradient::renderGradient2D(int32_t p_channel) {
  PaintToolTarget* project = PaintToolTarget::active();
  PaintToolTarget::Channel target;
  if (!project || !project->channel(p_channel, target)) return false;
  const PaintToolTarget::Channel* channel = &target;
  PaintPassShared& shared = PaintPassShared::get();
  ShaderResource* shader = shared.gradient2DShader.get();
  if (!shader || !channel->output->valid()) return false;
  PaintPassScope scope;
  scope.target(channel->output, project->width(), project->height());
  if (!shader->waitForShader()) return false;
  cpr::Render::setShader(&shader->shader());
  cpr::Render::pushBlendState(&shared.opaqueBlend);
  cpr::Render::pushRasterState(&shared.noCulling);
  const bool flip = cpr::Render::getPlatformInfo().flipVertical;
  // Maps 0..1 to the clip range -1..1 as value * scale + bias. For v = 0.25 this gives -0.5, or
  // 0.5 on platforms that need the vertical flip.
  const float scaleBias[4] = {2.0f, flip ? -2.0f : 2.0f, -1.0f, flip ? 1.0f : -1.0f};
  cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
  const float range[4] = {startUV[0], startUV[1], endUV[0], endUV[1]};
  cpr::Render::setVec4Array("uUVRange", range, 1);
  GradientEditor* editor = GradientEditor::find();
  EffectPaint* effect = project->effect();
  // p_channel indexes the gradient arrays inside the call, so its range is checked before the
  // tables are touched.
  if (editor && effect && p_channel >= 0 && p_channel < GradientEditor::kChannels) {
    bindGradientToolTables(*editor, *effect, p_channel, project->isSRGBChannel(p_channel),
                           settings().blendExistingAlphas);
  }
  // The shader reads the earlier texels from the snapshot and does the mixing itself, which is why
  // blending is set to opaque.
  cpr::Render::setTexture("tTextureOriginalSrc", channel->snapshot);
  const cpr::Texture* white = shared.white ? &shared.white->texture() : nullptr;
  // Without a selection a white texture stands in for the mask, so the shader needs no separate
  // case.
  cpr::Render::setTexture("tTextureSelectionMask", project->selectionMask() ? project->selectionMask() : white);
  const BrushStencilSettings stencil = project->toolSlot(kGradientSlot).brush.stencil;
  // White is bound before the stencil sets its own values; in the other order it would replace a
  // texture bound by the stencil.
  cpr::Render::setTexture("tStencilTex", white);
  stencil.bindShader(stencilAspect(viewProjectionAtPress));
  cpr::Render::setMatrix("uViewProjectionMatrix", viewProjectionAtPress);
  const float dx = endUV[0] - startUV[0], dy = endUV[1] - startUV[1];
  const float length = std::sqrt(dx * dx + dy * dy);
  cpr::Render::setFloat("uRadialRange", length);
  // A press without a drag has no direction: the parameter is then 0 everywhere.
  const float directions[4] = {length > 0.0f ? dx / length : 0.0f, length > 0.0f ? dy / length : 0.0f,
                               length > 0.0f ? dy / length : 0.0f, length > 0.0f ? -dx / length : 0.0f};
  cpr::Render::setVec4Array("uUVDirections", directions, 1);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(0);
  cpr::Render::draw(6);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  return true;
}

// Paints the scene gradient by drawing the submeshes into the channel. The gradient is bounded by
// two planes through the start and end rays and two side planes, and is repeated for the symmetry
// copies. As in the 2D pass, the failure exits come before the states are pushed.
bool VPToolPaintGradient::renderGradient3D(int32_t p_channel) {
  PaintToolTarget* project = PaintToolTarget::active();
  PaintToolTarget::Channel target;
  const std::vector<SubMeshSceneObject*> subMeshes = project ? project->subMeshes() : std::vector<SubMeshSceneObject*>();
  if (!project || !project->channel(p_channel, target) || subMeshes.empty()) return false;
  const PaintToolTarget::Channel* channel = &target;
  const BrushSymmetrySettings symmetry = project->toolSlot(kGradientSlot).brush.symmetry;
  // The matrix and normal arrays hold 16 entries, so further copies are left out rather than
  // written past the end.
  const int32_t count = std::min(symmetry.copyCount(), 16);
  float symmetryMats[16 * 16], symmetryVPMats[16 * 16], refNormals[16 * 4] = {};
  const matrix pressVP = [&] {
    matrix m;
    std::memcpy(m.m, viewProjectionAtPress, sizeof(m.m));
    return m;
  }();
  // The full 16 entries are filled because the arrays are uploaded whole; the unused ones get
  // identity matrices and zero normals.
  for (int32_t i = 0; i < 16; ++i) {
    matrix sym = matrix::identity();
    if (i < count) sym = symmetry.copyTransform(i);
    std::memcpy(symmetryMats + 16 * i, sym.m, sizeof(sym.m));
    matrix vp = pressVP;
    if (i < count) {
      // A point on a symmetry copy is first carried back by the inverse transform and then
      // projected with the matrix of the press, so the copies see the same stencil placement. If
      // the transform cannot be inverted, the press matrix is used unchanged.
      matrix inverse = sym;
      if (invertMatrix(inverse)) vp = multiplyMatrix(pressVP, inverse);
      // Turns the view axis by the upper 3x3 part, leaving out the translation because this is a
      // direction. A mirror in x takes (0.6, 0, 0.8) to (-0.6, 0, 0.8).
      for (int r = 0; r < 3; ++r)
        refNormals[4 * i + r] = sym.m[r] * viewAxis[0] + sym.m[4 + r] * viewAxis[1] + sym.m[8 + r] * viewAxis[2];
    } else {
      vp = matrix::identity();
    }
    std::memcpy(symmetryVPMats + 16 * i, vp.m, sizeof(vp.m));
  }
  PaintPassShared& shared = PaintPassShared::get();
  ShaderResource* shader = shared.gradient3DShader.get();
  if (!shader || !channel->output->valid()) return false;
  PaintPassScope scope;
  scope.target(channel->output, project->width(), project->height());
  if (!shader->waitForShader()) return false;
  // The composite texture is the state before the gradient: the output starts from it.
  project->restoreChannel(p_channel);
  cpr::Render::setShader(&shader->shader());
  cpr::Render::pushBlendState(&shared.opaqueBlend);
  cpr::Render::pushRasterState(&shared.noCulling);
  cpr::Render::setVec4Array("uPlanePos1", startRayOrigin, 1);
  cpr::Render::setVec4Array("uPlanePos2", endRayOrigin, 1);
  cpr::Render::setInt("uSymmetryCount", count);
  const cpr::Texture* white = shared.white ? &shared.white->texture() : nullptr;
  cpr::Render::setTexture("tStencilTex", white);
  project->toolSlot(kGradientSlot).brush.stencil.bindShader(stencilAspect(viewProjectionAtPress));
  cpr::Render::setMatrixArray("uSymmetryMats", symmetryMats, 16);
  cpr::Render::setMatrixArray("uSymmetryVPMats", symmetryVPMats, 16);
  const float* d1 = startRayDirection;
  const float* d2 = endRayDirection;
  auto cross = [](const float* a, const float* b, float* r) {
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
  };
  // A zero vector is left as it is, which covers a press without a drag.
  auto normalise = [](float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f)
      for (int k = 0; k < 3; ++k) v[k] /= length;
  };
  const bool ortho = projectionKind == 1;
  float planeDir1[4] = {0, 0, 0, 0}, planeDir2[4] = {0, 0, 0, 0};
  // With parallel rays the two planes face each other along the line. Origins (0, 0, 5) and (4, 0,
  // 5) give the directions (1, 0, 0) and (-1, 0, 0).
  if (ortho) {
    for (int k = 0; k < 3; ++k) planeDir1[k] = endRayOrigin[k] - startRayOrigin[k];
    normalise(planeDir1);
    for (int k = 0; k < 3; ++k) planeDir2[k] = -planeDir1[k];
    planeDir1[3] = startRayOrigin[3];
    planeDir2[3] = endRayOrigin[3];
  } else {
    float n[3];
    // n is perpendicular to both rays. Each plane then contains its own ray and faces the other
    // one: d1 = (0, 0, -1) and d2 = (1, 0, -1) give n = (0, -1, 0), planeDir1 = (1, 0, 0) and
    // planeDir2 = (-1, 0, -1). These are not normalised, and equal rays make them zero.
    cross(d1, d2, n);
    cross(n, d1, planeDir1);
    cross(d2, n, planeDir2);
  }
  cpr::Render::setVec4Array("uPlaneDir1", planeDir1, 1);
  cpr::Render::setVec4Array("uPlaneDir2", planeDir2, 1);
  GradientEditor* editor = GradientEditor::find();
  EffectPaint* effect = project->effect();
  if (editor && effect && p_channel >= 0 && p_channel < GradientEditor::kChannels) {
    bindGradientToolTables(*editor, *effect, p_channel, project->isSRGBChannel(p_channel),
                           settings().blendExistingAlphas);
    cpr::Render::setFloat("uFalloffAmount", editor->backfaceFalloff);
    // The limit is passed as a cosine, so a larger angle gives a smaller number: 60 degrees
    // becomes about 0.5 and 90 degrees about 0.
    cpr::Render::setFloat("uMaxAngle", std::cos(editor->backfaceCulling * 3.14159f / 180.0f));
    cpr::Render::setVec4Array("uRefNormals", refNormals, 16);
    const cpr::Texture* normalMap = project->normalInputMap();
    cpr::Render::setTexture("tTSNormalMap", normalMap && editor->useNormalMapForCulling
                                                ? normalMap
                                                : (shared.flatNormal ? &shared.flatNormal->texture() : nullptr));
  }
  cpr::Render::setTexture("tTextureOriginalSrc", channel->snapshot);
  cpr::Render::setTexture("tTextureSelectionMask", project->selectionMask() ? project->selectionMask() : white);
  // The side planes across the line.
  float sidePos1[4] = {0, 0, 0, 0}, sidePos2[4] = {0, 0, 0, 0}, sideDir1[4] = {0, 0, 0, 0}, sideDir2[4] = {0, 0, 0, 0};
  if (ortho) {
    float m[4], d[3], s[3];
    for (int k = 0; k < 4; ++k) m[k] = (d1[k] + d2[k]) * 0.5f;
    for (int k = 0; k < 3; ++k) d[k] = startRayOrigin[k] - endRayOrigin[k];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // s is the unit direction across the line, perpendicular to both the view direction and the
    // line. For d1 = (0, 0, -1) and d = (-2, 0, 0) it is (0, 1, 0). The side planes face each
    // other along it.
    cross(d1, d, s);
    normalise(s);
    for (int k = 0; k < 3; ++k) {
      sidePos1[k] = m[k] - s[k] * length * 0.5f;
      sidePos2[k] = m[k] + s[k] * length * 0.5f;
      sideDir1[k] = s[k];
      sideDir2[k] = -s[k];
    }
    sidePos1[3] = sidePos2[3] = m[3];
    cpr::Render::setFloat("uRadialRange", length);
  } else {
    float m[3], e[3], s[3], a[3], b[3], c[3];
    for (int k = 0; k < 3; ++k) {
      m[k] = (d1[k] + d2[k]) * 0.5f;
      e[k] = d1[k] - d2[k];
    }
    const float k2 = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    // Builds two directions half a line length to either side of the middle ray. For d1 = (-1, 0,
    // -2) and d2 = (1, 0, -2), m is (0, 0, -2), k2 is 2 and s is (0, 1, 0), so a = (0, -1, -2) and
    // b = (0, 1, -2).
    cross(m, e, s);
    normalise(s);
    for (int k = 0; k < 3; ++k) {
      a[k] = m[k] - s[k] * k2 * 0.5f;
      b[k] = m[k] + s[k] * k2 * 0.5f;
    }
    cross(a, b, c);
    std::memcpy(sidePos1, startRayOrigin, sizeof(sidePos1));
    std::memcpy(sidePos2, endRayOrigin, sizeof(sidePos2));
    // By the same cross product scheme as planeDir1 and planeDir2, each side plane contains its
    // own direction and faces the other.
    cross(c, a, sideDir1);
    cross(b, c, sideDir2);
  }
  cpr::Render::setVec4Array("uSidePlanePos1", sidePos1, 1);
  cpr::Render::setVec4Array("uSidePlanePos2", sidePos2, 1);
  cpr::Render::setVec4Array("uSidePlaneDir1", sideDir1, 1);
  cpr::Render::setVec4Array("uSidePlaneDir2", sideDir2, 1);
  cpr::Render::setVec4Array("uFrontDir1", startRayDirection, 1);
  cpr::Render::setVec4Array("uFrontDir2", endRayDirection, 1);
  cpr::Render::setInt("uOrthoMode", ortho ? 1 : 0);
  const bool flip = cpr::Render::getPlatformInfo().flipVertical;
  cpr::Render::setFloat("uFlip", flip ? -1.0f : 1.0f);
  for (SubMeshSceneObject* subMesh : subMeshes) {
    const MeshDrawRecord* record = subMesh->drawItem.drawRecord;
    if (!record || !record->meshBuffer) continue;
    matrix normalMatrix = record->world;
    // A world matrix without an inverse, such as one with a zero scale, has no normal matrix, so
    // that submesh is skipped and the others are still drawn.
    if (!invertMatrix(normalMatrix)) continue;
    // Normals need the transposed inverse to stay perpendicular to the surface under uneven
    // scaling: a scale of 2 in x scales the normal's x by 0.5.
    matrix transposed;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) transposed.m[4 * c + r] = normalMatrix.m[4 * r + c];
    cpr::Render::setMatrix("uModelMatrix", record->world.m);
    cpr::Render::setMatrix("uNormalMatrix", transposed.m);
    record->meshBuffer->bind();
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    // Draws just this submesh's index range from the bound mesh buffer, not the whole buffer.
    cpr::Render::drawIndexedFrom(subMesh->drawItem.currentRange.indexCount, subMesh->drawItem.currentRange.indexStart);
  }
  // Drops the vertex layout left by the last mesh buffer before the states are popped, so it does
  // not carry over into later draws.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  return true;
}

}  // namespace orvo
