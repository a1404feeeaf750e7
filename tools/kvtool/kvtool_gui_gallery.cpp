// kvtool gui draw OUT.png GALLERY [--scale S]: a built-in control tree drawn offscreen.
//   clip17    200 x 200 units: containers C1...C17 nested, Ck clipping its children to
//             (2k, 2k)-(200 - 2k, 200 - 2k) and drawing nothing; C15 holds, after C16, a
//             control drawing (0, 0)-(200, 200) in opaque red. With the frame's own scissor
//             entry, C16's is the 17th nested push: it overflows once, and the red control
//             must stay inside C15's rectangle.
//   controls  every control built so far, for people to look at
// The target is the one draw-text and draw-skin use (sRGB, cleared to 0, PNG rows from the top).
#include <cstdio>
#include <string>

#include "gui/button.h"
#include "gui/button.h"
#include "gui/control.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/tabs.h"
#include "gui/tabs.h"
#include "gui/text.h"
#include "gui/theme.h"
#include "gui/window.h"
#include "gui/windowdock.h"
#include "kvtool_gpusession.h"
#include "kvtool_gui.h"
#include "kvtool_guitarget.h"
#include "cpr/mat.h"

namespace {

using orvo::Control;
using orvo::SmartReference;

// A container clipping its children to its own rectangle.
class ClipBox : public Control {
 public:
  // Reports the rectangle in root space: the local origin (0, 0) goes through toRoot, while width
  // and height come straight from the quad. C3, whose quad starts 2 units inside C2, gives x = y =
  // 6 and a size of 188, so it ends at 194 = 200 - 2 * 3. The casts to unsigned drop fractions and
  // need a root position that is not negative.
  bool getClipRect(orvo::GUIRect& r_rect) override {
    float x = 0, y = 0;
    Control::toRoot(this, x, y);
    r_rect = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(quad.width()),
              static_cast<uint32_t>(quad.height())};
    return true;
  }
};

// Draws its quad in its vertex colours.
class Swatch : public Control {
 public:
  void drawSelf() override {
    orvo::GUIDraw::bindProgram(nullptr, 0);
    orvo::GUIDraw::addQuad(quad);
    orvo::GUIDraw::flush();
  }
};

// Takes ownership of a freshly allocated control and gives it a quad from two opposite corners,
// not from a corner and a size. The corners are relative to the parent the control is added to
// later, and y grows upward.
SmartReference<Control> placed(Control* p_control, float p_x0, float p_y0, float p_x1, float p_y1) {
  SmartReference<Control> control(p_control);
  orvo::GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  control->setQuad(q);
  return control;
}

// Builds the chain from the outside in, with parentX and parentY holding the root position of the
// current parent, so that the root-space corners can be turned into the parent's coordinates.
SmartReference<Control> buildClip17() {
  SmartReference<Control> root = placed(new Control, 0, 0, 200, 200);
  Control* parent = root.get();
  float parentX = 0, parentY = 0;
  for (int k = 1; k <= 17; ++k) {
    const float x = 2.0f * k, y = 2.0f * k;
    // Both corners lose the parent's offset. For k = 2 the parent starts at 2, so the quad is (2,
    // 2)-(194, 194) inside C1, which is (4, 4)-(196, 196) in the root.
    SmartReference<Control> box = placed(new ClipBox, x - parentX, y - parentY, 200 - x - parentX, 200 - y - parentY);
    parent->addChild(SmartReference<Control>(box));
    // parent still points at C15 here, because it moves on only at the end of the turn. Adding the
    // swatch after C16 makes it the later sibling.
    if (k == 16) {
      // C15's second child, drawn after C16 and everything inside it.
      SmartReference<Control> red = placed(new Swatch, 0, 0, 200, 200);
      red->getQuad().setColour(1, 0, 0, 1);
      parent->addChild(std::move(red));
    }
    // A plain pointer is enough: box goes out of scope with this turn, but the reference held by
    // its parent's child list keeps the control alive.
    parent = box.get();
    parentX = x;
    parentY = y;
  }
  return root;
}

// A dock of two columns: two rows on the left (the lower one with two stacks side by side),
// the auto stack on the right.
SmartReference<Control> buildDock() {
  // The dock is 464 x 264 units, and the sizes below must add up to that with 3 units left free
  // between neighbours: the columns take 200 + 3 + 261 = 464.
  SmartReference<orvo::WindowDock> dock(new orvo::WindowDock(1.0f));
  orvo::GUIQuad q;
  q.setRect(8, 8, 472, 272);
  dock->setQuad(q);
  // Builds one stack with a window for each name, used as both title and registry-style name. The
  // quad is relative to the row, so it starts at y = 0 and p_h should equal the height of the row.
  auto makeStack = [](std::initializer_list<const char*> p_names, float p_x, float p_w, float p_h, bool p_auto) {
    SmartReference<orvo::WindowStack> stack(new orvo::WindowStack);
    for (const char* name : p_names) {
      SmartReference<orvo::Window> w(new orvo::Window(name));
      w->setName(name);
      stack->addWindow(w);
    }
    stack->setAuto(p_auto);
    orvo::GUIQuad r;
    r.setRect(p_x, 0, p_x + p_w, p_h);
    stack->setQuad(r);
    return stack;
  };
  // p_y is the row's offset from the bottom of its column, which is why the lower row starts at 0.
  auto makeRow = [](float p_y, float p_w, float p_h) {
    SmartReference<orvo::WindowRow> row(new orvo::WindowRow(1.0f));
    orvo::GUIQuad r;
    r.setRect(0, p_y, p_w, p_y + p_h);
    row->setQuad(r);
    return row;
  };
  SmartReference<orvo::WindowColumn> left(new orvo::WindowColumn(1.0f));
  // The column gets its offset and width here, so unlike rows and stacks it has no quad set by
  // hand.
  dock->addColumn(left, 0, 200);
  // The left column's rows fill the height as 130 + 3 + 131 = 264, and the two stacks in this row
  // fill the width as 98 + 3 + 99 = 200.
  SmartReference<orvo::WindowRow> lower = makeRow(0, 200, 130);
  lower->addStack(makeStack({"Layers"}, 0, 98, 130, false));
  lower->addStack(makeStack({"Brush"}, 101, 99, 130, false));
  left->addRow(lower);
  SmartReference<orvo::WindowRow> upper = makeRow(133, 200, 131);
  upper->addStack(makeStack({"Scene", "Material"}, 0, 200, 131, false));
  left->addRow(upper);
  SmartReference<orvo::WindowColumn> right(new orvo::WindowColumn(1.0f));
  dock->addColumn(right, 203, 261);
  SmartReference<orvo::WindowRow> main = makeRow(0, 261, 264);
  main->addStack(makeStack({"Viewport"}, 0, 261, 264, true));
  right->addRow(main);
  // Dividers and separators are built once the rows and stacks are in place. A row or stack added
  // below this point would need the rebuild again.
  for (orvo::WindowColumn* c : {left.get(), right.get()}) {
    c->rebuildRowDividers();
    for (const SmartReference<orvo::WindowRow>& r : c->getRows()) r->buildSeparators();
  }
  dock->rebuildSeparators();
  // Makes a second reference to the same object under its base type before the local one goes.
  // This relies on the reference count living in the object itself.
  return SmartReference<Control>(dock.get());
}

// Lays out a 480 x 600 sheet: the two windows share the band from y = 288 to 592, and the dock
// sits below them from 8 to 272. Children of a window use that window's own coordinates, so both
// groups start again near 0.
SmartReference<Control> buildControls() {
  SmartReference<Control> root = placed(new Control, 0, 0, 480, 600);
  SmartReference<Control> window = placed(new orvo::Window("Controls"), 8, 288, 232, 592);
  SmartReference<Control> background = placed(new orvo::Window(), 248, 288, 472, 592);
  static_cast<orvo::Window*>(background.get())->setDrawFrame(false);
  root->addChild(SmartReference<Control>(window));
  root->addChild(SmartReference<Control>(background));

  SmartReference<Control> left = placed(new orvo::Text("Left-aligned label"), 8, 260, 216, 284);
  SmartReference<Control> right = placed(new orvo::Text("Right-aligned"), 8, 236, 216, 260);
  static_cast<orvo::Text*>(right.get())->alignment = orvo::Text::ALIGN_RIGHT;
  SmartReference<Control> centred =
      placed(new orvo::Text("Centred lines wrapped to the label's width less four units"), 8, 180, 216, 236);
  static_cast<orvo::Text*>(centred.get())->setCentred();
  SmartReference<Control> grey = placed(new orvo::Text("Disabled, greyed"), 8, 156, 216, 180);
  static_cast<orvo::Text*>(grey.get())->greyWhenDisabled = true;
  // Needed together with greyWhenDisabled: the flag chooses the look for the disabled state, and
  // this puts the label into it.
  grey->setEnabled(false);
  for (SmartReference<Control>* c : {&left, &right, &centred, &grey}) window->addChild(SmartReference<Control>(*c));

  SmartReference<Control> image = placed(new orvo::ImageBox(false), 8, 8, 104, 104);
  static_cast<orvo::ImageBox*>(image.get())->setTexture(orvo::loadControlImageSRGB("colorpickerhue.tga"));
  SmartReference<Control> well = placed(new orvo::ImageBox(true), 120, 8, 216, 104);
  const orvo::ThemeColor& accent = orvo::themeColorAccent();
  well->getQuad().setColour(accent.r, accent.g, accent.b, 1);
  window->addChild(std::move(image));
  window->addChild(std::move(well));

  struct ButtonSpec {
    const char* label;
    float y;
    bool highlighted, enabled, icon;
  };
  for (const ButtonSpec& b : {ButtonSpec{"Button", 240, false, true, false}, ButtonSpec{"Checked", 208, true, true, false},
                              ButtonSpec{"Disabled", 176, false, false, false}, ButtonSpec{"", 144, false, true, true}}) {
    SmartReference<orvo::Button> button(new orvo::Button(b.label));
    button->setHighlighted(b.highlighted);
    button->setEnabled(b.enabled);
    if (b.icon) button->setIcon(orvo::loadControlImageClamped("scrolltabright.tga"));
    float w = 0, h = 0;
    bool sx = false, sy = false;
    // Asked for after the label, state and icon are set, so that the size reflects the finished
    // button. The two flags are required by the call but play no part in the placing.
    button->getLayoutSize(w, h, sx, sy);
    orvo::GUIQuad q;
    q.setRect(8, b.y, 8 + w, b.y + h);
    button->setQuad(q);
    background->addChild(SmartReference<Control>(button.get()));
  }
  SmartReference<orvo::TabBar> bar(new orvo::TabBar);
  for (const char* label : {"Scene", "Material", "Layers"}) bar->addTab(label, label);
  // Selects by name, so the tabs must exist first. Each was added with its label doubling as its
  // name.
  bar->selectTabByName("Material");
  orvo::GUIQuad q;
  q.setRect(8, 272, 216, 296);
  bar->setQuad(q);
  background->addChild(SmartReference<Control>(bar.get()));
  root->addChild(buildDock());
  return root;
}

}  // namespace

namespace kvtool {

// Checks the arguments first, so that a typing mistake is reported without opening a GPU device.
int runGuiDraw(const Args& p_args) {
  if (p_args.size() < 3) return fail("gui: usage: kvtool gui draw OUT.png clip17|controls [--scale S]");
  const std::string out = p_args[1], gallery = p_args[2];
  float scale = 1.0f;
  for (size_t i = 3; i < p_args.size(); ++i) {
    if (p_args[i] == "--scale" && i + 1 < p_args.size()) {
      // Written as a negated comparison so that NaN is refused as well, since NaN > 0 is false. A
      // --scale with no value after it falls through to the unexpected-argument error.
      if (!parseGuiFloat(p_args[++i], scale) || !(scale > 0.0f)) return fail("gui: draw: --scale takes a number above 0");
    } else if (p_args[i] != "--validate") {
      return fail("gui: draw: unexpected argument '" + p_args[i] + "'");
    }
  }
  if (gallery != "clip17" && gallery != "controls") return fail("gui: draw: unknown gallery '" + gallery + "'");

  GpuSession session(p_args);
  if (!session.isOpen()) return fail("gui: draw: no usable Vulkan device");
  bool ok = false;
  {
    // The font scale is set before the tree is built, because building it already asks buttons for
    // their layout size.
    orvo::setGuiFontScale(scale);
    SmartReference<Control> root = gallery == "clip17" ? buildClip17() : buildControls();
    GuiTarget target;
    if (orvo::GUIDraw::init(scale) && target.create(root->getQuad().width(), root->getQuad().height(), scale)) {
      orvo::GUIDraw::setScale(scale);
      orvo::GUIDraw::begin(false);
      Control::drawTree(root.get());
      orvo::GUIDraw::end();
      ok = target.save(out);
    }
    // The tree is released before GUIDraw shuts down. The target follows at the end of the block,
    // so neither outlives the session.
    root = nullptr;
    orvo::GUIDraw::shutdown();
  }
  // The comma operator empties the font sheet cache first and then yields the result of close().
  // Standing on the left of ||, both run even when drawing or saving has failed.
  if (!(orvo::clearFontSheetCache(), session.close()) || !ok) return fail("gui: draw: the tree could not be drawn and saved");
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace kvtool
