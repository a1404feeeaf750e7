// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/viewportcanvas.h"

#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "core/cursor.h"
#include "core/framelayout.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "layers/layerproject.h"
#include "layers/layerprojectevents.h"
#include "layers/projectchannels.h"
#include "paint/layerpainter.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/vptool.h"
#include "viewport/canvastooloverlaydrawer.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportpicktargets.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// The tool is looked up anew on each call and comes back as a null reference without a scene or a
// current tool, so callers test the result before using it.
SmartReference<VPTool> canvasTool() {
  Scene* scene = viewportScene();
  return scene ? scene->toolSlot.currentTool() : SmartReference<VPTool>();
}

// Channels in display order that the canvas offers: the project's enabled ones, Mask always.
std::vector<int> offeredChannels(const LayerProject& p_project) {
  std::vector<int> list;
  // Walking display positions instead of channel numbers puts the result in display order, which
  // nextViewMode and previousViewMode rely on when they stop at or keep a match.
  for (int p = 0; p < kProjectChannels; ++p) {
    const int c = channelAtDisplayPosition(p);
    // The range test comes before the shift, so a negative or too large channel never becomes a
    // shift count. With only bits 1 and 3 set in the mask, channels 0, 1 and 3 are listed, each at
    // its display position.
    if (c == 0 || (c > 0 && c < kProjectChannels && (p_project.channelMask & (1u << c)))) list.push_back(c);
  }
  return list;
}

}  // namespace

// The static is built on the first call and handed out by reference, so the program installs its
// action by assigning to the result. Until then it is empty, and callers must test it before the
// call.
std::function<void()>& ViewportCanvas::deselectAction() {
  static std::function<void()> action;
  return action;
}

bool ViewportCanvas::frameBusy() {
  if (UIFrame::isAnyFrameResizing()) return true;
  for (UIFrame* frame : UIFrame::getOpenFrames())
    if (frame->isMoving()) return true;
  return false;
}

ViewportCanvas::ViewportCanvas() {
  // The painter sees its stencil through the active view's matrices, this canvas's among them,
  // also where no scene view was ever made.
  installViewportPaintPicks();
  cameraButton->setEnabled(false);
  // Rows are built at opening time, so they show the objects, channels and check marks of that
  // moment.
  cameraList->beforeOpen = [this](Control*) { refreshCameraList(); };
  viewModeList->beforeOpen = [this](Control*) { refreshMapList(); };
  // The painter surface takes the base's plain input surface's place, first among the children
  // so that the canvas draws under the viewport's buttons and lists.
  painter = new LayerPainterSurface();
  // The old surface has to leave the children while inputSurface still refers to it; after the
  // next assignment that member names the painter and the old one could no longer be found through
  // it.
  removeChild(SmartReference<Control>(inputSurface.get()));
  inputSurface = SmartReference<InputSurface>(painter.get());
  painter->onDown = [this] { onPress(); };
  painter->onUp = [this] { onRelease(); };
  painter->onDrag = [this] { onDrag(); };
  painter->onMove = [this] { onHover(); };
  painter->onWheel = [this] { onSurfacePressBase(); };
  painter->onHoverEnter = [this] { onEnter(); };
  painter->onHoverLeave = [this] { onLeave(); };
  // Any change of the surface's view makes this canvas the active viewport, as a press does.
  painter->onViewChanged = [this](CanvasInputSurface*) { viewportLink().activeViewport = this; };
  Control::addChild(SmartReference<Control>(painter.get()));
  overlayDrawer = new CanvasToolOverlayDrawer(this);
  Control::addChild(SmartReference<Control>(overlayDrawer.get()));
  // The surface first, the tool overlay next, then the controls the Viewport added.
  if (children.size() >= 2) {
    // The two newest children move from the back to the front: with strip controls a and b, the
    // order a, b, surface, overlay becomes surface, overlay, a, b. The overlay goes in first
    // because the surface, inserted after it, must end up ahead of it. The local references keep
    // both alive while they are out of the list.
    SmartReference<Control> overlayChild = children.back();
    children.pop_back();
    SmartReference<Control> surfaceChild = children.back();
    children.pop_back();
    children.insert(children.begin(), overlayChild);
    children.insert(children.begin(), surfaceChild);
  }
  setLabel("Canvas");
  // refreshMapChoice is virtual, but a call from the constructor runs this class's version; an
  // override in a subclass takes effect only for later calls.
  refreshMapChoice(currentProject());
  setMinWidth(50.0f);
  setMinHeight(50.0f);
  setPreferredWidth(50.0f);
  setPreferredHeight(50.0f);
  movable = false;
  fixed = false;
}

ViewportCanvas::~ViewportCanvas() = default;  // the pick targets' type is complete here

void ViewportCanvas::setLabel(const std::string& p_label) {
  // cameraLabel remembers the text because refreshCameraList empties the list; animateSelf
  // compares against it and puts the label back once the menu has closed.
  cameraLabel = p_label;
  cameraList->clear();
  cameraList->addLabel(p_label.c_str());
  cameraList->selectIndex(0, false);
}

void ViewportCanvas::setQuad(const GUIQuad& p_quad) {
  // The base goes first because it lays out the strip, and the view-mode list's place is read from
  // that result below.
  Viewport::setQuad(p_quad);
  // The view-mode list 20 high at its place; the surface is the canvas's whole area.
  const GUIQuad& mode = viewModeList->getQuad();
  viewModeList->setHeight(20.0f);
  viewModeList->setQuad(GUIQuad::rect(mode.left(), mode.top() - 20.0f, mode.right(), mode.top()));
  // The surface is a child, so its rectangle starts at 0, 0 in the canvas's own coordinates and
  // not at p_quad's corner.
  painter->setQuad(GUIQuad::rect(0.0f, 0.0f, p_quad.width(), p_quad.height()));
}

void ViewportCanvas::animateSelf() {
  Viewport::animateSelf();
  // Both lists are rebuilt as they open and keep those rows behind; once a list closes, with a
  // choice or without one, its label comes back.
  SmartReference<Menu> modeMenu = viewModeList->menu();
  const bool modeOpen = modeMenu && modeMenu->isOpen();
  // The title test catches a change made anywhere else. The row test waits until the menu is
  // closed, since an open list holds the full set of rows and would never match the single label.
  // A list without a menu counts as closed.
  if (painter->getCanvasTitle() != modeLabel || (!modeOpen && viewModeList->selectedLabel() != modeLabel))
    refreshMapChoice(currentProject());
  SmartReference<Menu> cameraMenu = cameraList->menu();
  if (cameraMenu && !cameraMenu->isOpen() && cameraList->selectedLabel() != cameraLabel) setLabel(cameraLabel);
}

void ViewportCanvas::handleEvent(Event* p_event) {
  if (dynamic_cast<EventLayerProjectRequest*>(p_event)) refreshMapChoice(currentProject());
}

// ---- map choice

void ViewportCanvas::refreshMapChoice(LayerProject*) {
  // The title is read from the surface at this moment, so callers change the channel or the
  // composite flag first and call this afterwards. The project argument plays no part here.
  modeLabel = painter->getCanvasTitle();
  viewModeList->clear();
  viewModeList->addLabel(modeLabel.c_str());
  viewModeList->selectIndex(0, false);
}

void ViewportCanvas::refreshMapList() {
  viewModeList->clear();
  SmartReference<Menu> menu = viewModeList->menu();
  if (!menu) return;
  menu->setSelectMode(0);
  LayerProject* project = currentProject();
  if (!project) {
    // The scene's texture projects; choosing one selects its object.
    Scene* scene = viewportScene();
    if (!scene) return;
    std::vector<SmartReference<SceneObject>> objects;
    scene->collectObjectsOfType(objects, fourCC("PNTO"));
    for (const SmartReference<SceneObject>& object : objects) {
      // The copy captured by the row holds a reference, so the object outlives its removal from
      // the scene for as long as the row exists.
      SmartReference<SceneObject> keep(object);
      // Through the outline, so that the object panel and the windows that follow the
      // selection (the project panel makes its project current) hear of it.
      menu->addItem(object->name.c_str(), [keep](Control*) {
        // The scene is asked for again when the row is chosen, as the one that filled the list may
        // be gone by then.
        if (Scene* s = viewportScene()) SceneOutline(*s).selectObject(keep.get(), false, false);
      });
    }
    return;
  }
  LayerPainterSurface* surface = painter.get();
  // Makes one handler per row, with the channel captured by value so that each row keeps its own;
  // -1 stands for the project's current map.
  auto choose = [this, surface](int p_channel) {
    return [this, surface, p_channel](Control*) {
      surface->setChannel(p_channel);
      refreshMapChoice(currentProject());
    };
  };
  const int current = menu->addItem("Current Map", choose(-1));
  // Check marks are set only while the rows are built. The handlers need not update them, because
  // the next opening builds the rows again.
  if (Menu::MenuItem* item = menu->item(current)) item->checked = surface->getChannel() == -1;
  for (int c : offeredChannels(*project)) {
    const int row = menu->addItem(projectChannelName(c), choose(c));
    if (Menu::MenuItem* item = menu->item(row)) item->checked = surface->getChannel() == c;
  }
  menu->addSeparator();
  // This row and Composite are the two states of one flag and leave the channel alone, so either
  // can be combined with any channel row above.
  const int layer = menu->addItem("Selected Layer", [this, surface](Control*) {
    surface->setShowComposite(false);
    refreshMapChoice(currentProject());
  });
  const int composite = menu->addItem("Composite", [this, surface](Control*) {
    surface->setShowComposite(true);
    refreshMapChoice(currentProject());
  });
  if (Menu::MenuItem* item = menu->item(layer)) item->checked = !surface->getShowComposite();
  if (Menu::MenuItem* item = menu->item(composite)) item->checked = surface->getShowComposite();
}

void ViewportCanvas::nextViewMode() {
  LayerProject* project = currentProject();
  const int shown = painter->getChannel();
  if (!project || shown == LayerPainterSurface::kNoChannel) return;
  const std::vector<int> list = offeredChannels(*project);
  // Starting at -1 closes the circle: Current Map, the first offered channel, the others in
  // display order, then Current Map again when nothing follows the shown one.
  int next = -1;
  if (shown == -1) {
    next = list.empty() ? -1 : list.front();
  } else {
    // The next offered channel after the shown one's display position.
    int position = -1;
    // Display positions are compared instead of looking the shown channel up in the list, because
    // it may have been disabled since. With channels offered at positions 0, 2 and 5 and the shown
    // one at 3, the step goes to 5. A channel without a position keeps -1 and steps to the first
    // offered.
    for (int p = 0; p < kProjectChannels; ++p)
      if (channelAtDisplayPosition(p) == shown) position = p;
    for (int c : list) {
      int p = 0;
      while (p < kProjectChannels && channelAtDisplayPosition(p) != c) ++p;
      if (p > position) {
        next = c;
        break;
      }
    }
  }
  painter->setChannel(next);
  refreshMapChoice(project);
}

void ViewportCanvas::previousViewMode() {
  LayerProject* project = currentProject();
  const int shown = painter->getChannel();
  if (!project || shown == LayerPainterSurface::kNoChannel) return;
  const std::vector<int> list = offeredChannels(*project);
  int previous = -1;
  if (shown == -1) {
    // Channel 0 is Mask, which is offered whatever the project has enabled, so no look at the list
    // is needed.
    previous = 0;
  } else {
    // The start value lies past the last position, so a shown channel that has no position steps
    // to the last one offered.
    int position = kProjectChannels;
    for (int p = 0; p < kProjectChannels; ++p)
      if (channelAtDisplayPosition(p) == shown) position = p;
    for (int c : list) {
      int p = 0;
      while (p < kProjectChannels && channelAtDisplayPosition(p) != c) ++p;
      // There is no break on purpose of the order: each earlier channel overwrites the one before,
      // leaving the nearest. With positions 0, 2 and 5 offered and 5 shown, 0 is taken first and
      // then 2. When the first is shown, nothing matches and -1 returns to Current Map.
      if (p < position) previous = c;
    }
  }
  painter->setChannel(previous);
  refreshMapChoice(project);
}

void ViewportCanvas::resetViewMode() {
  LayerProject* project = currentProject();
  if (!project) return;
  // There is no test for kNoChannel as in the two steps above, so -1 is set from that state as
  // well.
  painter->setChannel(-1);
  refreshMapChoice(project);
}

// ---- saved state

void ViewportCanvas::saveViewState(ViewportNodeState& r_state) {
  const CanvasViewState view = painter->getViewState();
  r_state.isCanvas = true;
  r_state.channelID = painter->getChannel();
  r_state.showComposite = painter->getShowComposite();
  r_state.canvasPanX = view.panX;
  r_state.canvasPanY = view.panY;
  r_state.canvasZoom = view.zoom;
  r_state.wireframe = view.showUVOverlay;
  r_state.wireframeR = view.uvWireColor[0];
  r_state.wireframeG = view.uvWireColor[1];
  r_state.wireframeB = view.uvWireColor[2];
  r_state.wireframeA = view.uvWireColor[3];
}

void ViewportCanvas::loadViewState(const ViewportNodeState& p_state) {
  // The saved number may not fit; -1 and the valid channel numbers are taken, and anything else
  // leaves the surface's channel as it is.
  if (p_state.channelID >= -1 && p_state.channelID < kProjectChannels) painter->setChannel(p_state.channelID);
  painter->setShowComposite(p_state.showComposite);
  // Non-finite values keep the current ones (the surface's setters ignore them).
  const CanvasViewState before = painter->getViewState();
  // Pan is set as a pair, so a bad coordinate is replaced by the current one and the good one
  // still counts: a saved NaN, 40 over a current 10, 20 gives 10, 40.
  painter->setPan(std::isfinite(p_state.canvasPanX) ? p_state.canvasPanX : before.panX,
                  std::isfinite(p_state.canvasPanY) ? p_state.canvasPanY : before.panY);
  painter->setZoom(p_state.canvasZoom);
  // This is a reference to the surface's own state, unlike the copy above, so the writes below
  // take effect directly. Each colour component is tested alone, and a non-finite one keeps only
  // its own old value.
  CanvasViewState& view = painter->viewState();
  view.showUVOverlay = p_state.wireframe;
  const float colour[4] = {p_state.wireframeR, p_state.wireframeG, p_state.wireframeB, p_state.wireframeA};
  for (int i = 0; i < 4; ++i)
    if (std::isfinite(colour[i])) view.uvWireColor[i] = colour[i];
  setLabel("Canvas");
  // Comes last because the title depends on the channel and composite flag restored above.
  refreshMapChoice(currentProject());
}

void ViewportCanvas::frameSelection() { painter->frameView(); }

void ViewportCanvas::frameAll() { painter->resetView(); }

uint64_t ViewportCanvas::hashView() {
  // FNV-1 over the view state's seven floats and its shown flag (one byte, three zero bytes),
  // then the canvas's width and height.
  const CanvasViewState view = painter->getViewState();
  uint64_t hash = 0xcbf29ce484222325ull;
  // Hashes raw bytes, so 0.0 and -0.0 count as different views. The multiplication wraps modulo 2
  // to the 64th, as FNV expects.
  auto mix = [&hash](const void* p_data, size_t p_size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(p_data);
    for (size_t i = 0; i < p_size; ++i) hash = (hash * 0x100000001b3ull) ^ bytes[i];
  };
  // The values are copied into a plain array so that padding bytes inside the state struct cannot
  // enter the hash. Channel and composite flag are left out, so switching maps does not change the
  // key.
  const float values[7] = {view.panX,           view.panY,           view.zoom,         view.uvWireColor[0],
                           view.uvWireColor[1], view.uvWireColor[2], view.uvWireColor[3]};
  mix(values, sizeof(values));
  const uint8_t shown[4] = {uint8_t(view.showUVOverlay ? 1 : 0), 0, 0, 0};
  mix(shown, sizeof(shown));
  const float w = quad.width(), h = quad.height();
  mix(&w, sizeof(float));
  mix(&h, sizeof(float));
  return hash;
}

// ---- settings panel

void ViewportCanvas::placeSettingsGUI(AutoWindow& r_panel) {
  // The controls below bind to addresses inside the surface's live state. A copy from getViewState
  // would leave them pointing at a local that ends with this function.
  CanvasViewState& view = painter->viewState();
  SmartReference<AutoWindow> visibility(new AutoWindow(nullptr));
  SmartReference<CheckBox> shown(new CheckBox("Wireframe"));
  shown->bindBool(&view.showUVOverlay);
  shown->setTooltip("render_scene_wireframe", false);
  visibility->add(SmartReference<Control>(shown.get()));
  SmartReference<Slider> strength(new Slider("Wireframe"));
  strength->setRange(0.0f, 1.0f);
  strength->setExponent(1.75f);
  strength->bindFloat(&view.uvWireColor[3]);
  strength->setTooltip("render_scene_wireframestrength", false);
  visibility->add(SmartReference<Control>(strength.get()));
  SmartReference<TextBox> strengthBox(new TextBox());
  // The box and the slider share the fourth component of the wire colour, the same array the
  // colour picker is bound to, so strength and alpha are one value.
  strengthBox->bindFloat(&view.uvWireColor[3]);
  strengthBox->setTooltip("render_scene_wireframestrength", false);
  visibility->add(SmartReference<Control>(strengthBox.get()));
  SmartReference<ColorPicker> colour(new ColorPicker("Wireframe Color"));
  colour->bindColor(view.uvWireColor);
  colour->setTooltip("render_scene_wireframecolor", false);
  visibility->add(SmartReference<Control>(colour.get()));
  visibility->add(nullptr);
  visibility->add(nullptr);
  SmartReference<Drawer> drawer(new Drawer("Visibility"));
  // The reference is moved away here, so every control must have been added to visibility before
  // this line.
  drawer->setContent(std::move(visibility));
  drawer->setOpen(true);
  r_panel.add(SmartReference<Control>(drawer.get()));
  r_panel.add(nullptr);
}

// ---- keys

bool ViewportCanvas::onKeyDown(const Input& p_input) {
  // A tool that returns true keeps the key from the canvas, Escape and Delete included. It is
  // asked before the project test, so tools receive keys even when no project is current.
  if (SmartReference<VPTool> tool = canvasTool())
    if (tool->keyDown(p_input)) return true;
  LayerProject* project = currentProject();
  if (!project) return false;
  if (p_input.isKeyComboPressed(Input::KEY_ESCAPE, 0)) {
    // Escape counts as handled even when no action has been installed.
    if (deselectAction()) deselectAction()();
    return true;
  }
  if (p_input.isKeyComboPressed(Input::KEY_DELETE, 0)) {
    // The channel being edited; none (an automatic choice with nothing enabled) erases nothing.
    const int channel = project->activeChannelForEditing();
    if (channel >= 0 && channel < kProjectChannels) LayerPainter::eraseSelection(1u << channel);
    return true;
  }
  return false;
}

// ---- tool input

void ViewportCanvas::makeToolInput(CanvasToolInput& r_input) {
  const CanvasInputSurface::CanvasInputParams params = painter->getCanvasInputParams();
  r_input.viewport = this;
  r_input.view = painter->getViewState();
  r_input.scene = viewportScene();
  r_input.previousPen = painter->previousPen;
  r_input.currentPen = painter->currentPen;
  r_input.button = int32_t(painter->button);
  // The quad is in the parent's coordinates, so its bottom-left corner is converted from the
  // parent to the root. The pointer is in root coordinates, and subtracting the corner gives the
  // position inside the canvas: a pointer at 350, 150 with the corner at 310, 120 becomes 40, 30.
  float ox = quad.left(), oy = quad.bottom();
  Control::toRoot(parent, ox, oy);
  r_input.x0 = ox;
  r_input.y0 = oy;
  r_input.x = painter->x - ox;
  r_input.y = painter->y - oy;
  r_input.dx = painter->dx;
  r_input.dy = painter->dy;
  r_input.u = params.x;
  r_input.v = params.y;
  r_input.du = params.dx;
  r_input.dv = params.dy;
  r_input.modifiers = painter->modifiers;
}

void ViewportCanvas::makeToolInputAt(CanvasToolInput& r_input, float p_rootX, float p_rootY) {
  // The full record is filled first because x0 and y0 are needed below; pens, button and modifiers
  // therefore stay those of the surface's latest event.
  makeToolInput(r_input);
  const CanvasInputSurface::CanvasInputParams params = painter->getCanvasInputParamsAt(p_rootX, p_rootY);
  r_input.x = p_rootX - r_input.x0;
  r_input.y = p_rootY - r_input.y0;
  // A given point has no previous one to measure from, so both movements are zeroed instead of
  // keeping those of the latest event.
  r_input.dx = r_input.dy = 0.0f;
  r_input.u = params.x;
  r_input.v = params.y;
  r_input.du = r_input.dv = 0.0f;
}

void ViewportCanvas::pointToUV(float p_rootX, float p_rootY, float& r_u, float& r_v) {
  const CanvasInputSurface::CanvasInputParams params = painter->getCanvasInputParamsAt(p_rootX, p_rootY);
  r_u = params.x;
  r_v = params.y;
}

void ViewportCanvas::onPress() {
  // Set before the tool runs, so a tool that asks for the active viewport during the press finds
  // this canvas.
  viewportLink().activeViewport = this;
  // The reference lives through the whole block, so the tool survives even if its own handler
  // makes the scene switch to another.
  if (SmartReference<VPTool> tool = canvasTool()) {
    CanvasToolInput input;
    makeToolInput(input);
    tool->canvasMouseDown(input);
  }
}

void ViewportCanvas::onRelease() {
  // Unlike onDrag, there is no frameBusy test: a tool that was pressed must receive its release
  // even when the drags between were skipped.
  if (SmartReference<VPTool> tool = canvasTool()) {
    CanvasToolInput input;
    makeToolInput(input);
    tool->canvasMouseUp(input);
  }
}

void ViewportCanvas::onDrag() {
  viewportLink().activeViewport = this;
  if (frameBusy()) return;
  if (SmartReference<VPTool> tool = canvasTool()) {
    CanvasToolInput input;
    makeToolInput(input);
    tool->canvasMouseDrag(input);
  }
}

void ViewportCanvas::onHover() {
  // Hovering leaves the active viewport alone; only presses, drags, the wheel and view changes
  // move it here.
  if (SmartReference<VPTool> tool = canvasTool()) {
    CanvasToolInput input;
    makeToolInput(input);
    tool->canvasMouseMove(input);
  }
}

void ViewportCanvas::onEnter() { onSurfaceEnter(); }

void ViewportCanvas::onLeave() { onSurfaceLeave(); }

// ---- camera list

ViewportScene* ViewportCanvas::ensureSceneViewport() {
  // Kept until the host has put it in this canvas's place (the host's request is posted).
  replacement = SmartReference<ViewportScene>(new ViewportScene());
  if (replaceViewport) replaceViewport(replacement.get());
  return replacement.get();
}

void ViewportCanvas::refreshCameraList() {
  cameraList->clear();
  SmartReference<Menu> menu = cameraList->menu();
  if (!menu) return;
  menu->setSelectMode(0);
  Scene* scene = viewportScene();
  std::vector<SmartReference<SceneObject>> cameras, lights;
  // Without a scene both lists stay empty: the Cameras submenu then offers only New Camera, and
  // Lights is left out.
  if (scene) {
    scene->collectObjectsOfType(cameras, fourCC("CAMO"));
    scene->collectObjectsOfType(lights, fourCC("LITO"));
  }
  Menu* cameraMenu = menu->addSubmenu("Cameras");
  for (const SmartReference<SceneObject>& object : cameras) {
    SmartReference<SceneObject> keep(object);
    cameraMenu->addItem(object->name.c_str(), [this, keep](Control*) {
      ViewportScene* view = ensureSceneViewport();
      // The cast is unchecked and relies on the type filter used to collect this list.
      view->setCamera(static_cast<CameraSceneObject*>(keep.get()));
      setLabel(keep->name);
    });
  }
  cameraMenu->addSeparator();
  cameraMenu->addItem("New Camera", [this](Control*) { ensureSceneViewport()->addNewCamera(); });
  if (!lights.empty()) {
    Menu* lightMenu = menu->addSubmenu("Lights");
    for (const SmartReference<SceneObject>& light : lights) {
      SmartReference<SceneObject> keep(light);
      lightMenu->addItem(light->name.c_str(), [this, keep](Control*) {
        ensureSceneViewport()->lookThrough(keep.get());
        setLabel(keep->name);
      });
    }
  }
  // The canvas's own entry changes nothing.
  menu->addItem("Canvas", [this](Control*) { setLabel("Canvas"); });
  menu->addItem("Perspective", [this](Control*) { ensureSceneViewport()->setStandardView(0, true); });
  // The braces give the order of the rows, and each row takes its name and its view from the same
  // index, captured by value.
  for (int index : {5, 6, 4, 3, 1, 2})
    menu->addItem(ViewportScene::standardViewName(index),
                  [this, index](Control*) { ensureSceneViewport()->setStandardView(index, true); });
}

}  // namespace orvo
