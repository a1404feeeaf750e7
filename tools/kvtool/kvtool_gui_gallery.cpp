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

SmartReference<Control> placed(Control* p_control, float p_x0, float p_y0, float p_x1, float p_y1) {
  SmartReference<Control> control(p_control);
  orvo::GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  control->setQuad(q);
  return control;
}

SmartReference<Control> buildClip17() {
  SmartReference<Control> root = placed(new Control, 0, 0, 200, 200);
  Control* parent = root.get();
  float parentX = 0, parentY = 0;
  for (int k = 1; k <= 17; ++k) {
    const float x = 2.0f * k, y = 2.0f * k;
    SmartReference<Control> box = placed(new ClipBox, x - parentX, y - parentY, 200 - x - parentX, 200 - y - parentY);
    parent->addChild(SmartReference<Control>(box));
    if (k == 16) {
      // C15's second child, drawn after C16 and everything inside it.
      SmartReference<Control> red = placed(new Swatch, 0, 0, 200, 200);
      red->getQuad().setColour(1, 0, 0, 1);
      parent->addChild(std::move(red));
    }
    parent = box.get();
    parentX = x;
    parentY = y;
  }
  return root;
}

SmartReference<Control> buildControls() {
  SmartReference<Control> root = placed(new Control, 0, 0, 480, 320);
  SmartReference<Control> window = placed(new orvo::Window("Controls"), 8, 8, 232, 312);
  SmartReference<Control> background = placed(new orvo::Window(), 248, 8, 472, 312);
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
    button->getLayoutSize(w, h, sx, sy);
    orvo::GUIQuad q;
    q.setRect(8, b.y, 8 + w, b.y + h);
    button->setQuad(q);
    background->addChild(SmartReference<Control>(button.get()));
  }
  SmartReference<orvo::TabBar> bar(new orvo::TabBar);
  for (const char* label : {"Scene", "Material", "Layers"}) bar->addTab(label, label);
  bar->selectTabByName("Material");
  orvo::GUIQuad q;
  q.setRect(8, 272, 216, 296);
  bar->setQuad(q);
  background->addChild(SmartReference<Control>(bar.get()));
  return root;
}

}  // namespace

namespace kvtool {

int runGuiDraw(const Args& p_args) {
  if (p_args.size() < 3) return fail("gui: usage: kvtool gui draw OUT.png clip17|controls [--scale S]");
  const std::string out = p_args[1], gallery = p_args[2];
  float scale = 1.0f;
  for (size_t i = 3; i < p_args.size(); ++i) {
    if (p_args[i] == "--scale" && i + 1 < p_args.size()) {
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
    root = nullptr;
    orvo::GUIDraw::shutdown();
  }
  if (!(orvo::clearFontSheetCache(), session.close()) || !ok) return fail("gui: draw: the tree could not be drawn and saved");
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace kvtool
