// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The layer painter's input, lifecycle, keys, drawing and panels; the brush hit is in
// vptoollayerpainter_hit.cpp, straight strokes and adjustments in vptoollayerpainter_line.cpp.
#include "tools/vptoollayerpainter.h"

#include <algorithm>
#include <cmath>

#include "core/actionnames.h"
#include "core/stasislocker.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "gui/autowindow.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/popupdock.h"
#include "gui/uiframe.h"
#include "gui/windowstack.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"
#include "paint/layerpaintercursor.h"
#include "paint/layerpaintertarget.h"
#include "scene/fourcc.h"
#include "tools/brusheditor.h"
#include "tools/stencilpasses.h"
#include "tools/symmetryguides.h"
#include "tools/vptoollayereraser.h"
#include "viewport/canvasoverlaycontext.h"
#include "viewport/layerpaintersurface.h"
#include "viewport/toolicon.h"
#include "viewport/viewport.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace LP = LayerPainter;

namespace {

constexpr uint32_t kShift = 1, kCtrl = 2, kAlt = 4, kCmd = 8;
constexpr int32_t kKeyZ = Input::KEY_A + 25;

SmartReference<TextureResource>& painterIcon() {
  static SmartReference<TextureResource> s_icon;
  if (!s_icon) s_icon = loadToolIcon("toolbarbrush.tga");
  return s_icon;
}

SmartReference<TextureResource>& eraserIcon() {
  static SmartReference<TextureResource> s_icon;
  if (!s_icon) s_icon = loadToolIcon("toolbarerase.tga");
  return s_icon;
}

ViewportScene* asScene(Viewport* p_viewport) {
  return p_viewport && p_viewport->typeCode() == ViewportScene::kTypeCode ? static_cast<ViewportScene*>(p_viewport)
                                                                          : nullptr;
}

// A mouse gives no pen sample: it paints at full pressure.
LP::CanvasInputParams penParams(const PenSample& p_pen, float p_u, float p_v) {
  LP::CanvasInputParams params;
  params.buttons = 1;
  params.pressure = p_pen.kind == 0 ? 1.0f : p_pen.pressure;
  params.tiltX = p_pen.kind == 0 ? 0.0f : p_pen.tiltX;
  params.tiltY = p_pen.kind == 0 ? 0.0f : p_pen.tiltY;
  params.canvasU = p_u;
  params.canvasV = p_v;
  return params;
}

bool hasPaintTarget() { return LP::hasTarget() && !LP::targetHidden(); }

// The painter paints the selected layer's active paint effect of the current project, as the
// Layers window hands it on; without that window open the tool hands it on itself.
void followSelectedPaintLayer() {
  Effect* effect = currentProjectEffect();
  if (!effect || effect->typeTag() != effectTag("PINT") || !effect->owner) return;
  LayerProject* project = effect->owner->getProject();
  if (!project) return;
  const int channel = isMaskEffect(effect) ? 0 : project->activeChannelForSelection();
  const LayerPainterTarget& target = layerPainterTarget();
  if (target.effect.get() != effect || target.channel != channel) setPainterActiveEffect(effect, channel);
}

Vector3 toVector3(const Vector4& p_value) { return {p_value.x, p_value.y, p_value.z}; }

}  // namespace

LayerPainterInput& layerPainterInput() {
  static LayerPainterInput s_input;
  return s_input;
}

BrushEditorLink& brushEditorLink() {
  static BrushEditorLink s_link;
  return s_link;
}

VPToolLayerPainter::VPToolLayerPainter() {
  icon = painterIcon();
  lazyMouse.sceneCallback = [this](const StrokePointerRecord& p_record, bool p_last) {
    ViewportScene* scene = dynamic_cast<ViewportScene*>(p_record.view);
    if (!scene) return;
    ToolInput input;
    scene->makeToolInputAt(input, p_record.windowX, p_record.windowY);
    input.button = 0;
    input.movementX = p_record.dx;
    input.movementY = p_record.dy;
    // The smoother carries the pen and the keys of the point it emitted before, which are the
    // press's: the pen goes in as the earlier sample, and the point itself takes the pen and
    // the modifier keys as the view has them now, so the pressure follows the pen through the
    // stroke and Shift pressed or let go during the drag locks or frees it.
    input.pointerExtras[0].kind = int32_t(p_record.pen[0]);
    input.pointerExtras[0].pressure = p_record.pen[1];
    input.pointerExtras[0].tiltX = p_record.pen[2];
    input.pointerExtras[0].tiltY = p_record.pen[3];
    strokeViewport(input, p_last);
  };
  lazyMouse.canvasCallback = [this](const StrokePointerRecord& p_record, bool p_last) {
    ViewportCanvas* canvas = dynamic_cast<ViewportCanvas*>(p_record.view);
    if (!canvas) return;
    CanvasToolInput input;
    canvas->makeToolInputAt(input, p_record.windowX, p_record.windowY);
    input.button = 0;
    input.dx = p_record.dx;
    input.dy = p_record.dy;
    // The modifier keys as the canvas has them now (the record keeps the press's).
    strokeCanvas(input, p_last);
  };
}

VPToolLayerPainter::~VPToolLayerPainter() {
  lazyMouse.sceneCallback = {};
  lazyMouse.canvasCallback = {};
  depthState.destroy();
  rasterState.destroy();
  blendState.destroy();
}

uint32_t VPToolLayerPainter::getTypeCode() const { return fourCC("LPNT"); }
const char* VPToolLayerPainter::getName() const { return "Paint"; }

VPToolLayerEraser::VPToolLayerEraser() {
  icon = eraserIcon();
  erase = true;
}
uint32_t VPToolLayerEraser::getTypeCode() const { return fourCC("LPER"); }
const char* VPToolLayerEraser::getName() const { return "Erase"; }

VPTool* makeLayerPainterTool(uint32_t p_code) {
  if (p_code == fourCC("LPNT")) return new VPToolLayerPainter();
  if (p_code == fourCC("LPER")) return new VPToolLayerEraser();
  return nullptr;
}

StrokeInputEvent VPToolLayerPainter::smootherEvent(Viewport* p_viewport, float p_x, float p_y, int32_t p_button,
                                                   const PenSample& p_pen, uint32_t p_modifiers) const {
  StrokeInputEvent event;
  event.view = p_viewport;
  event.x = p_x;
  event.y = p_y;
  // The right button neither begins nor ends a smoothed stroke.
  event.kind = p_button == 2 ? StrokeSmoother::kIgnoredKind : p_button;
  event.pen[0] = float(p_pen.kind);
  event.pen[1] = p_pen.pressure;
  event.pen[2] = p_pen.tiltX;
  event.pen[3] = p_pen.tiltY;
  event.flags = int32_t(p_modifiers);
  return event;
}

// ---- Scene viewport input ----

bool VPToolLayerPainter::mouseDown(const ToolInput& p_input) {
  LayerPainterInput& in = layerPainterInput();
  followSelectedPaintLayer();
  inputViewport = p_input.viewport;
  const BrushSettings brush = LP::getBrushSettings();
  if (stencilAdjustMode) {
    stencilAngle = brush.stencil.rotation;
    return true;
  }
  lazyMouse.settings = brush.lazy;
  lazyMouse.beginStroke(smootherEvent(p_input.viewport, p_input.cursorX, p_input.cursorY, p_input.button,
                                      p_input.pointerExtras[1], p_input.modifiers));
  setLineAnchor(p_input.modifiers & kShift, p_input.cursorX, p_input.cursorY);
  // A Ctrl + right drag adjusts the brush: the press is the tool's, so the view neither frames
  // its camera (Ctrl + Shift + right) nor opens its context menu.
  if (p_input.button == 2 && (p_input.modifiers & kCtrl) && !LP::state().strokeInProgress) return true;
  if (p_input.button != 0) return false;
  if (!updateSurfaceHit(p_input.viewport, p_input.cursorX, p_input.cursorY)) return false;
  Vector4 last;
  // The layer's end must be a world point: an undo can take the layer back to an end that a
  // canvas stroke left, which is no place in the scene.
  if (lineMode && in.hasLastPoint && in.lastStrokeViewport == p_input.viewport && lastStrokePoint(last) &&
      last.w != 0.0f) {
    strokeLine(last, in.hit.position, p_input.viewport);
  } else {
    LP::refreshPaintMeshes();
    const PaintSample hit = in.hit;
    LP::beginSurfaceStroke(penParams(p_input.pointerExtras[0], hit.uv.x, hit.uv.y), hit);
    if (LP::state().strokeInProgress) ++in.strokesBegun;
  }
  pressPainted = LP::state().strokeInProgress;
  leftSurface = false;
  setLastStrokePoint(in.hit.position);
  in.hasLastPoint = true;
  return true;
}

void VPToolLayerPainter::mouseDrag(const ToolInput& p_input) {
  if (p_input.button == 1 || p_input.button == 2 || stencilAdjustMode) {
    strokeViewport(p_input, false);
    return;
  }
  if (p_input.button == 0 && lazyMouse.isActive())
    lazyMouse.moveTo(smootherEvent(p_input.viewport, p_input.cursorX, p_input.cursorY, p_input.button,
                                   p_input.pointerExtras[1], p_input.modifiers));
}

void VPToolLayerPainter::mouseUp(const ToolInput& p_input) {
  LayerPainterInput& in = layerPainterInput();
  if (p_input.button != 2)
    lazyMouse.endStroke(smootherEvent(p_input.viewport, p_input.cursorX, p_input.cursorY, p_input.button,
                                      p_input.pointerExtras[1], p_input.modifiers));
  setLineAnchor(p_input.modifiers & kShift, p_input.cursorX, p_input.cursorY);
  if (p_input.button != 0) return;
  pressPainted = false;
  leftSurface = false;
  const bool stroking = LP::state().strokeInProgress;
  in.lastStrokeViewport = p_input.viewport;
  // The end point is part of the layer's state: remembered before the stroke becomes an undo
  // step, it belongs to that step (after it, the release would record a second step).
  if (stroking) setLastStrokePoint(in.hit.position);
  LP::onRelease();
  in.hasLastPoint = true;
}

void VPToolLayerPainter::mouseMove(const ToolInput& p_input) {
  inputViewport = p_input.viewport;
  setLineAnchor(p_input.modifiers & kShift, p_input.cursorX, p_input.cursorY);
  lastMoveInput = p_input;
  updateSurfaceHit(p_input.viewport, p_input.cursorX, p_input.cursorY);
  Viewport::refreshHoveredCursor();
}

void VPToolLayerPainter::hoverEnter(Viewport* p_viewport) {
  ViewportScene* scene = asScene(p_viewport);
  if (!scene) return;
  ToolInput input;
  scene->makeToolInput(input);
  updateSurfaceHit(p_viewport, input.cursorX, input.cursorY);
}

void VPToolLayerPainter::strokeViewport(ToolInput p_input, bool p_last) {
  LayerPainterInput& in = layerPainterInput();
  inputViewport = p_input.viewport;
  lastMoveInput.modifiers = p_input.modifiers;
  setLineAnchor(p_input.modifiers & kShift, p_input.cursorX, p_input.cursorY);
  if (adjustByDrag(p_input.viewport, p_input.button, p_input.movementX, p_input.movementY, p_input.modifiers)) return;
  ViewportScene* scene = asScene(p_input.viewport);
  if (!scene) return;
  if (lineMode) {
    float x = p_input.cursorX, y = p_input.cursorY;
    snapToLine(x, y);
    float rx = x, ry = y;
    Control::toRoot(scene, rx, ry);
    p_input.cursorX = x;
    p_input.cursorY = y;
    p_input.rayOrigin = toVector3(scene->getViewRayOrigin(rx, ry));
    p_input.lensRayDirection = toVector3(scene->getViewRayDirection(rx, ry, true));
  }
  if (p_input.button != 0) return;
  lastMoveInput = p_input;
  const bool onSurface = updateSurfaceHit(p_input.viewport, p_input.cursorX, p_input.cursorY);
  if (!LP::state().strokeInProgress) return;
  if (!onSurface) leftSurface = true;
  if (onSurface && leftSurface) {
    resumeStrokeAfterGap(p_input.pointerExtras[1]);
    return;
  }
  if (onSurface || p_last) {
    const PaintSample hit = in.hit;
    LP::onSurfaceDrag(penParams(p_input.pointerExtras[1], hit.uv.x, hit.uv.y), hit, !p_last);
    ++in.pointsAdded;
  }
}

void VPToolLayerPainter::resumeStrokeAfterGap(const PenSample& p_pen) {
  // The cursor left the model and came back: the stroke's path is broken there, so the paint
  // follows the cursor instead of a line across the model between where it left and where it
  // came back. The part before the gap is laid without an undo step of its own: the drag stays
  // one step, recorded at its release.
  leftSurface = false;
  LayerPainterInput& in = layerPainterInput();
  LP::State& s = LP::state();
  const auto hook = s.commitHook;
  const std::string undoName = s.pendingUndoName;
  s.commitHook = nullptr;
  LP::onRelease();
  s.commitHook = hook;
  s.pendingUndoName = undoName;
  const PaintSample hit = in.hit;
  LP::beginSurfaceStroke(penParams(p_pen, hit.uv.x, hit.uv.y), hit);
  if (LP::state().strokeInProgress) ++in.pointsAdded;
}

// ---- Canvas input ----

bool VPToolLayerPainter::canvasMouseDown(const CanvasToolInput& p_input) {
  LayerPainterInput& in = layerPainterInput();
  followSelectedPaintLayer();
  m_lastCanvasInput = p_input;
  inputViewport = p_input.viewport;
  if (stencilAdjustMode) {
    stencilAngle = LP::getBrushSettings().stencil.rotation;
    return true;
  }
  if (p_input.button != 0) return false;
  lazyMouse.settings = LP::getBrushSettings().lazy;
  lazyMouse.beginStroke(smootherEvent(p_input.viewport, p_input.x, p_input.y, p_input.button, p_input.currentPen,
                                      p_input.modifiers));
  setLineAnchor(p_input.modifiers & kShift, p_input.x, p_input.y);
  Vector4 last;
  const Vector4 here = {p_input.u, p_input.v, 0, 0};
  if (lineMode && in.hasLastPoint && inputViewport == in.lastStrokeViewport && in.lastStrokeViewport &&
      lastStrokePoint(last) && last.w == 0.0f) {
    strokeLine(last, here, p_input.viewport);
  } else {
    LP::onCanvasPress(penParams(p_input.currentPen, p_input.u, p_input.v));
    if (LP::state().strokeInProgress) ++in.strokesBegun;
    in.hitFrom3D = false;
  }
  pressPainted = LP::state().strokeInProgress;
  setLastStrokePoint(here);
  in.hasLastPoint = true;
  return true;
}

void VPToolLayerPainter::canvasMouseDrag(const CanvasToolInput& p_input) {
  m_lastCanvasInput = p_input;
  if (p_input.button == 1 || p_input.button == 2 || stencilAdjustMode) {
    strokeCanvas(p_input, false);
    return;
  }
  // On the canvas the smoother is fed whether or not it is active.
  lazyMouse.moveTo(smootherEvent(p_input.viewport, p_input.x, p_input.y, p_input.button, p_input.currentPen,
                                      p_input.modifiers));
}

void VPToolLayerPainter::canvasMouseUp(const CanvasToolInput& p_input) {
  LayerPainterInput& in = layerPainterInput();
  if (p_input.button != 2)
    lazyMouse.endStroke(smootherEvent(p_input.viewport, p_input.x, p_input.y, p_input.button, p_input.currentPen,
                                      p_input.modifiers));
  if (p_input.button != 0) return;
  pressPainted = false;
  setLineAnchor(p_input.modifiers & kShift, p_input.x, p_input.y);
  in.lastStrokeViewport = p_input.viewport;
  setLastStrokePoint({p_input.u, p_input.v, 0, 0});
  in.hasLastPoint = true;
  in.hitFrom3D = false;
  if (LP::state().initialized) LP::onRelease();
}

void VPToolLayerPainter::canvasMoveHit(const CanvasToolInput& p_input) {
  LayerPainterInput& in = layerPainterInput();
  in.hit.uv = {p_input.u, p_input.v, 0, 0};
  in.hitFrom3D = false;
  if (LP::state().initialized) {
    LP::pickAtCursor(penParams(p_input.currentPen, p_input.u, p_input.v), nullptr);
    const LP::State& s = LP::state();
    const bool hit = s.pickedSubMesh != nullptr;
    if (hit) in.hit = s.cursorSample;
    in.hit.uv = {p_input.u, p_input.v, 0, 0};
    if (!hit) in.hit.subMesh = nullptr;
    if (LP::getBrushSettings().projection.mode != PROJECTION_UV) in.hitValid = hit;
    LP::setCursorSample(in.hit);
  }
}

void VPToolLayerPainter::canvasMouseMove(const CanvasToolInput& p_input) {
  inputViewport = p_input.viewport;
  m_lastCanvasInput = p_input;
  setLineAnchor(p_input.modifiers & kShift, p_input.x, p_input.y);
  canvasMoveHit(p_input);
  Viewport::refreshHoveredCursor();
}

void VPToolLayerPainter::strokeCanvas(CanvasToolInput p_input, bool p_last) {
  LayerPainterInput& in = layerPainterInput();
  setLineAnchor(p_input.modifiers & kShift, p_input.x, p_input.y);
  if (adjustByDrag(p_input.viewport, p_input.button, p_input.dx, p_input.dy, p_input.modifiers)) return;
  if (lineMode) {
    // The direction is chosen and kept; the canvas stroke goes on with the event as it came.
    float x = p_input.x, y = p_input.y;
    snapToLine(x, y);
  }
  if (p_input.button != 0 || !LP::state().strokeInProgress) return;
  LP::onCanvasDrag(penParams(p_input.currentPen, p_input.u, p_input.v), !p_last);
  ++in.pointsAdded;
}

// ---- Frame, cursor, keys ----

void VPToolLayerPainter::animate() {
  followSelectedPaintLayer();
  if (!hasPaintTarget()) return;
  LP::state().eraser = erase;
  if (hoverViewport) recheckHover(hoverViewport, hoverX, hoverY);
  lazyMouse.tick(guiFrameTime());
}

int32_t VPToolLayerPainter::getCursor(Viewport*, float, float) {
  if (!stencilAdjustMode) return layerPainterInput().hit.subMesh ? 2 : 0;
  if (lastMoveInput.button == 1 || (lineMode && (lastMoveInput.modifiers & kCtrl))) return 12;
  if (lastMoveInput.button == 2) return 8;
  return 0;
}

void VPToolLayerPainter::viewportDestroyed(Viewport* p_viewport) {
  if (p_viewport == hoverViewport) hoverViewport = nullptr;
  if (p_viewport == inputViewport) inputViewport = nullptr;
  LayerPainterInput& in = layerPainterInput();
  if (p_viewport == in.lastStrokeViewport) {
    in.lastStrokeViewport = nullptr;
    in.hasLastPoint = false;
  }
}

void VPToolLayerPainter::handleShortcuts(const Input& p_input) {
  const bool ctrl = p_input.key(Input::KEY_CTRL).down;
  lastMoveInput.modifiers = ctrl ? (lastMoveInput.modifiers | kCtrl) : (lastMoveInput.modifiers & ~kCtrl);
  setLineAnchor(p_input.key(Input::KEY_SHIFT).down, lineAnchor[0], lineAnchor[1]);
  const KeyState& z = p_input.key(kKeyZ);
  stencilAdjustMode = z.down;
  if (z.pressed) {
    pendingStencilToggle =
        !ctrl && !p_input.key(Input::KEY_ALT).down && !p_input.key(Input::KEY_CMD).down && !lineMode;
  } else if (z.released) {
    BrushEditorLink& link = brushEditorLink();
    BrushSettings* brush = link.edited ? link.edited() : nullptr;
    if (pendingStencilToggle && brush && brush->stencil.texture) {
      setPendingActionNameIfNone("Toggle Stencil");
      brush->stencil.enabled = !brush->stencil.enabled;
      if (link.refreshStencil) link.refreshStencil();
      if (link.applySettings) link.applySettings();
    }
    pendingStencilToggle = false;
  }
  if (p_input.key(Input::KEY_ESCAPE).pressed) layerPainterInput().hasLastPoint = false;
  Viewport::refreshHoveredCursor();
  // Escape alone deselects (with a current project), then the held modifiers are kept.
  VPToolPaintBase::handleShortcuts(p_input);
}

void VPToolLayerPainter::setActive(bool p_on) {
  hoverViewport = nullptr;
  stencilAdjustMode = false;
  pendingStencilToggle = false;
  pressPainted = false;
  if (!p_on && !StasisLocker::isActive()) layerPainterInput().hasLastPoint = false;
  // The settings window lets the editor go at the switch; it holds no host past that.
  if (!p_on)
    if (BrushEditor* editor = BrushEditor::find()) editor->hostWindow = nullptr;
  VPToolPaintBase::setActive(p_on);
  if (p_on) {
    followSelectedPaintLayer();
    // The paint effect's brush slot is the one the painter paints with.
    if (Effect* effect = currentProjectEffect())
      if (effect->typeTag() == effectTag("PINT")) static_cast<EffectPaint*>(effect)->tools.activeSlot = 0;
    if (!m_statesMade) {
      cpr::BlendStateDesc blend;
      blend.blendEnable = 1;
      blend.srcColor = blend.srcAlpha = cpr::BLEND_SRC_ALPHA;
      blend.dstColor = blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
      blend.blendOpColor = blend.blendOpAlpha = cpr::BLEND_OP_ADD;
      cpr::RasterStateDesc raster;
      raster.cullMode = cpr::CULL_NONE;
      cpr::DepthStencilStateDesc depth;
      depth.depthWrite = 0;
      depth.depthTest = 1;
      m_statesMade = !cpr::Render::isInitialized() ||
                     (blendState.create(blend) && rasterState.create(raster) && depthState.create(depth));
    }
  }
  lazyMouse.emitted.clear();
  lazyMouse.raw.clear();
  lazyMouse.clearWindows();
}

// ---- Drawing ----

void VPToolLayerPainter::drawSceneUI(const SceneRenderOptions&) {
  Viewport* viewport = viewportLink().drawingViewport;
  const LayerPainterInput& in = layerPainterInput();
  const bool target = hasPaintTarget();
  const bool stroking = LP::state().strokeInProgress;
  if (target && in.hit.subMesh) {
    if (!stencilAdjustMode || stroking) {
      drawLinePreview(viewport);
      drawSymmetry(viewport, false);
    }
    if (viewport && viewport == inputViewport && (!stencilAdjustMode || stroking) && in.hitFrom3D) {
      LP::refreshPaintMeshes();
      LP::setCursorSample(in.hit);
      LP::renderCursorFootprint();
      const float width = viewport->getQuad().width();
      cpr::Output* output = cpr::Render::getOutput();
      const float scale = output && width > 0.0f ? float(output->getWidth()) / width : 1.0f;
      matrix viewProjection;
      std::copy(cpr::Mat::getViewProjection(), cpr::Mat::getViewProjection() + 16, viewProjection.m);
      if (m_statesMade && blendState.valid()) {
        cpr::Render::pushBlendState(&blendState);
        cpr::Render::pushRasterState(&rasterState);
        cpr::Render::pushDepthStencilState(&depthState);
      }
      LP::drawBrushOverlay(true, viewProjection, scale);
      if (m_statesMade && blendState.valid()) {
        cpr::Render::popDepthStencilState();
        cpr::Render::popRasterState();
        cpr::Render::popBlendState();
      }
    }
  } else if (target) {
    drawSymmetry(viewport, false);
  }
  drawSelectionOutline(viewport);
}

void VPToolLayerPainter::drawSceneOverlay(const SceneRenderOptions&) {
  Viewport* viewport = viewportLink().drawingViewport;
  // The brush's stencil over the hovered view, fading in where it starts to show.
  if (viewport && viewport == viewportLink().hoveredViewport && hasPaintTarget())
    drawStencilOverlay(viewport, LP::getBrushSettings().stencil);
  if (!stencilAdjustMode || LP::state().strokeInProgress) lazyMouse.drawGuide(viewport);
}

void VPToolLayerPainter::drawCanvasOverlay(const CanvasOverlayContext& p_context) {
  if (p_context.viewport && p_context.viewport == viewportLink().hoveredViewport && hasPaintTarget())
    drawStencilOverlay(p_context.viewport, LP::getBrushSettings().stencil);
  if (stencilAdjustMode && !LP::state().strokeInProgress) return;
  // The canvas's painter surface draws the brush cursor itself while this tool is current.
  drawLinePreview(p_context.viewport);
  lazyMouse.drawGuide(p_context.viewport);
}

void VPToolLayerPainter::drawSymmetry(Viewport* p_viewport, bool p_overlayPass) {
  if (p_overlayPass || !asScene(p_viewport) || !hasPaintTarget()) return;
  const BrushSettings brush = LP::getBrushSettings();
  if (!brush.symmetry.enabled || !static_cast<ViewportScene*>(p_viewport)->showGuides) return;
  drawSymmetryGuides(brush.symmetry, 0.125f);
}

// ---- Panels ----

namespace {

// The brush editor leaves whatever holds it, so that one parent alone shows it. A dock's stack
// (an older workspace may still dock it as a tab, or the user tore it off into a frame) gives
// up the tab and shows the tab that was selected, or its first one when the editor's was; a
// stack the editor was the only shown window of is hidden first, which closes its gap or hides its frame.
void layerPainterDetachEditor(BrushEditor& r_editor) {
  SmartReference<Control> parent = r_editor.getParent();
  if (!parent) return;
  if (auto* stack = dynamic_cast<WindowStack*>(parent.get())) {
    SmartReference<WindowStack> keepStack(stack);
    const std::string name = r_editor.getName();
    if (stack->hasWindow(name, true) && stack->countWindows(true) == 1) UIFrame::hideWindow(name);
    const std::string selected = stack->selectedName();
    stack->tabBar->selectTabByName(name);
    stack->tabBar->removeSelectedTab();
    stack->releaseWindow(&r_editor);
    if (stack->countWindows(true) > 0) {
      const bool keep = selected != name && stack->hasWindow(selected, true);
      stack->showWindow(keep ? selected : stack->selectedName());
    }
    stack->setQuad(GUIQuad(stack->getQuad()));
  }
  if (r_editor.parentControl() == parent.get()) parent->removeChild(SmartReference<Control>(&r_editor));
}

}  // namespace

void VPToolLayerPainter::placeToolSettings(AutoWindow& r_window) {
  BrushEditor* editor = BrushEditor::find();
  if (!editor) return;
  // An editor the user keeps in a frame of its own stays there while the settings window is on
  // no frame: moving it would take it off the screen.
  if (editor->parentControl() != &r_window && frameOfControl(editor) && !frameOfControl(&r_window)) return;
  if (editor->parentControl() != &r_window) layerPainterDetachEditor(*editor);
  r_window.remove(SmartReference<Control>(editor));
  editor->setHidden(false);
  r_window.add(SmartReference<Control>(editor));
  editor->hostWindow = &r_window;
  r_window.layout();
}

void VPToolLayerPainter::placeToolbarOptions(AutoWindow& r_strip) {
  // The brush's quick controls: size, opacity, flow, culling, lazy mouse, a mask's value and the
  // compact symmetry controls.
  if (BrushEditor* editor = BrushEditor::find()) editor->buildQuickSettings(r_strip);
}

}  // namespace orvo
