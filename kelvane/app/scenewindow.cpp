#include "app/scenewindow.h"

#include <cmath>

#include "app/editor.h"
#include "app/mainmenu.h"
#include "app/mainmenucommands.h"
#include "editor/propertieswindow.h"
#include "app/sceneaddcommands.h"
#include "app/sceneoutlinecontrol.h"
#include "gui/button.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/lockablecontrol.h"
#include "gui/scrollbox.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"

namespace orvo {

namespace {

constexpr float kMinimumHeight = 210.0f;
constexpr float kEpsilon = 1.0f / 8388608.0f;  // 2^-23

// The window whose tree follows the selection; the last one made.
SceneWindow* s_current = nullptr;

void setHeight(Control& r_control, float p_height) {
  GUIQuad q = r_control.getQuad();
  q.setPositions(q.left(), q.bottom(), q.right(), q.bottom() + p_height);
  r_control.setQuad(q);
}

}  // namespace

SceneWindow::SceneWindow(Editor& r_editor) : AutoWindow("Scene"), m_editor(r_editor) {
  setMinWidth(300.0f);
  setMinHeight(kMinimumHeight);
  setPreferredWidth(300.0f);
  setPreferredHeight(410.0f);
  setSpacing(3.0f, 3.0f, 4.0f, 4.0f);

  // 1. The button row.
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  Editor* editor = &m_editor;
  const auto button = [&](const char* p_icon, const char* p_tooltip, Function<void(Button*)> p_action) {
    SmartReference<Button> b(new Button());
    b->setCompact(true);
    b->setIcon(loadControlImage(p_icon, desc));
    b->setTooltip(p_tooltip, false);
    b->clickCallback = std::move(p_action);
    add(SmartReference<Control>(b.get()));
    return b.get();
  };
  button("scenenewmodel.tga", "outline_newmodel", [](Button*) {
    if (MainMenu* menu = mainMenu()) importModelsCommand(*menu);
  });
  button("scenenewlight.tga", "outline_newlight", [editor](Button*) { addLightObject(*editor, 1); });
  button("scenenewcamera.tga", "outline_newcamera", [editor](Button*) { addCameraObject(*editor); });
  button("scenenewfog.tga", "outline_newfog", [editor](Button*) { addFogObject(*editor); });
  button("scenenewbaker.tga", "outline_newbaker", [editor](Button*) { addBakerObject(*editor); });
  button("scenenewpaintproject.tga", "outline_newpaintproject",
         [editor](Button*) { addTextureProjectObject(*editor); });
  addStretchSpace();
  button("scenegroup.tga", "outline_group", [editor](Button*) { addGroupObject(*editor); });
  button("sceneduplicate.tga", "outline_duplicate", [editor](Button*) { editor->duplicateSelectedObjects(); });
  button("delete.tga", "outline_delete", [this](Button*) { tree->deleteSelection(); });
  addRowBreaks(1);

  // 2. The object panel inside the lock veil.
  properties = new PropertiesWindow();
  veil = new LockableControl();
  veil->setTooltip("object_locked_control", false);
  veil->setContent(SmartReference<Control>(properties.get()));
  propertiesBox = new ScrollBox();
  propertiesBox->setContent(SmartReference<Control>(veil.get()));

  // 3. The tree.
  tree = new SceneOutlineControl([editor]() { return editor->scene.get(); }, properties.get(), veil.get());
  tree->editor = editor;
  treeBox = new ScrollBox();
  treeBox->setQuad(GUIQuad::rect(0.0f, 0.0f, 300.0f, 256.0f));
  treeBox->setContent(SmartReference<Control>(tree.get()));
  tree->dragCallback.set([this](float p_x, float p_y) { updateScrollSpeed(p_x, p_y); });
  tree->releaseCallback.set([this](float, float) { scrollSpeed = 0.0f; });

  // 4.
  separator = new Separator();
  add(SmartReference<Control>(treeBox.get()));
  addRowBreaks(1);
  add(SmartReference<Control>(separator.get()));
  addRowBreaks(1);
  add(SmartReference<Control>(propertiesBox.get()));
  separator->attach(SmartReference<Control>(treeBox.get()), SmartReference<Control>(propertiesBox.get()), 32.0f);
  separator->setLayoutWindow(this);
  layout();

  s_current = this;
  SceneOutline::dependantsHook = [](Scene& r_scene, bool p_propertiesOnly) {
    if (!s_current || s_current->tree->scene() != &r_scene) return;
    if (p_propertiesOnly) s_current->tree->showSelectedProperties();
    else s_current->tree->selectionChanged();
  };
  tree->selectionChanged();
}

SceneWindow::~SceneWindow() {
  if (s_current == this) {
    s_current = nullptr;
    SceneOutline::dependantsHook = nullptr;
  }
  if (tree) {
    tree->dragCallback.reset();
    tree->releaseCallback.reset();
  }
}

void SceneWindow::setQuad(const GUIQuad& p_quad) {
  float h0 = quad.height();
  // 1.
  AutoWindow::setQuad(p_quad);
  if (!treeBox || !propertiesBox || !separator) return;
  const float newHeight = p_quad.height();
  // 2. The first layout: the height of 4 the layout leaves a new window at, or the first
  // height a window gets that was made without one (a new window is 1 high).
  const bool first = std::fabs(h0 - 4.0f) <= kEpsilon || (!m_firstLayoutDone && newHeight >= kMinimumHeight);
  // A window that passed through heights below the minimum (undocked and docked again when a
  // workspace moves it to another stack) still has its boxes fitted to the height it had
  // before: the change is shared from that height, or the boxes would keep their old sizes in
  // the new stack, and a tree that was small there would stay small for good.
  if (!first && h0 < kMinimumHeight && newHeight >= kMinimumHeight && m_fittedHeight >= kMinimumHeight)
    h0 = m_fittedHeight;
  if (!first && !(h0 >= kMinimumHeight && newHeight >= kMinimumHeight)) return;
  if (newHeight >= kMinimumHeight) m_firstLayoutDone = true;
  // 3.
  float current = quad.height();
  bool tall = propertiesBox->getQuad().height() > current;
  if (first) {
    setHeight(*treeBox, current * 0.5f);
    tall = true;
  }
  // 4.
  setHeight(*propertiesBox, newHeight - 41.0f - treeBox->getQuad().height());
  layout();
  const float h = quad.height();
  const float t = treeBox->getQuad().height();
  // 5.
  if (t + 71.0f > h) {
    separator->dragBy(std::ceil(std::fabs((h - t - 71.0f) * 0.5f)) + std::ceil((h0 - h) * 0.5f));
  } else if (!tall) {
    separator->dragBy(std::ceil((h0 - h) * 0.5f));
  }
  m_fittedHeight = quad.height();
}

void SceneWindow::updateScrollSpeed(float p_x, float p_y) {
  float x = p_x, y = p_y;
  toLocal(this, x, y);
  const GUIQuad& box = treeBox->getQuad();
  scrollSpeed = 0.0f;
  if (x < box.left() || x > box.right()) return;
  if (y >= box.top() - 5.0f) scrollSpeed = -15.0f;
  else if (y <= box.bottom() + 5.0f) scrollSpeed = 15.0f;
}

void SceneWindow::animateSelf() {
  AutoWindow::animateSelf();
  if (std::fabs(scrollSpeed) > kEpsilon) treeBox->scrollBy(scrollSpeed);
}

void SceneWindow::deleteOnKey() {
  m_pressAnswered = true;
  tree->deleteSelection();
}

bool SceneWindow::onKeyDown(const Input& p_input) {
  const bool held = p_input.key(Input::KEY_DELETE).down || p_input.key(Input::KEY_BACKSPACE).down;
  if (!held || !p_input.noModifierDown()) return false;
  // A press the per-frame handler deleted for already is handled without a second delete.
  if (!m_pressAnswered) deleteOnKey();
  return true;
}

void SceneWindow::processKeyboard(const Input& p_input) {
  AutoWindow::processKeyboard(p_input);
  const bool pressed = p_input.key(Input::KEY_DELETE).pressed || p_input.key(Input::KEY_BACKSPACE).pressed;
  m_deleteArmed = false;
  if (!pressed) {
    m_pressAnswered = false;
    return;
  }
  // A Delete or Backspace typed into a text box (the tree's rename box, a field of the object
  // panel) edits its text and leaves the selection alone.
  m_deleteArmed = p_input.noModifierDown() && !focusTakesTypedKeys();
}

void SceneWindow::handleShortcut(const Input& p_input) {
  AutoWindow::handleShortcut(p_input);
  const bool pressed = p_input.key(Input::KEY_DELETE).pressed || p_input.key(Input::KEY_BACKSPACE).pressed;
  const bool armed = m_deleteArmed;
  m_deleteArmed = false;
  if (armed && pressed && !m_pressAnswered) deleteOnKey();
}

void SceneWindow::rememberSelection() {
  savedProjectUid = 0;
  if (Scene* scene = tree->scene()) {
    for (const SmartReference<SceneObject>& object : scene->selection) savedUids.push_back(object->uid);
    const LayerProject* current = currentProject();
    savedProjectUid = current && current->owner ? current->ownerObjectId : lostCurrentProjectObject(*scene);
  }
}

void SceneWindow::restoreSelection() {
  // The panel of the objects selected again stays scrolled where the user left it: an undo of
  // an edit far down the panel leaves that edit in view.
  const float offset = propertiesBox->getScrollOffset();
  tree->selectObject(nullptr, false, false);
  bool reselected = false;
  if (Scene* scene = tree->scene()) {
    for (uint64_t uid : savedUids)
      if (SceneObject* object = scene->findObjectById(uid)) {
        tree->selectObject(object, true, false);
        reselected = true;
      }
  }
  savedUids.clear();
  // An undo or redo that brings back the texture project being edited (its deletion undone)
  // makes it current again, with its layers in the Layers window; one that takes it away keeps
  // it in mind for the step that brings it back.
  if (Scene* scene = tree->scene(); scene && savedProjectUid && !reselected && !currentProject()) {
    SceneObject* object = scene->findObjectById(savedProjectUid);
    if (object && object->getTypeCode() == fourCC("PNTO")) tree->selectObject(object, false, false);
    else if (!object) setLostCurrentProjectObject(*scene, savedProjectUid);
  }
  savedProjectUid = 0;
  if (reselected) propertiesBox->setScrollOffset(offset);
}

}  // namespace orvo
