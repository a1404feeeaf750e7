// kvtool gui run: drag and drop.
//   add dragsource NAME W H [preview NAME,NAME...]   a drag source whose payload shows a preview
//                                   of the named controls (or none); its callbacks log
//                                   NAME.dropped and NAME.refused
//   add droptarget NAME W H [refuse]  accepts (or refuses) every payload; logs over, leave, drop
//   drop X Y FILE... | drop NAME FILE...   files dropped from the desktop at a main-frame point
//                                   (or a control's centre) through the platform's drop path;
//                                   the main root's drop callback logs root.file:PATH; one pass
//   print drag                      drag=null or {"frame", "preview": [w, h] or null,
//                                   "transparency"}
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "gui/control.h"
#include "gui/dragpayload.h"
#include "gui/dragstate.h"
#include "gui/guiroot.h"
#include "gui/imagebox.h"
#include "gui/popupdock.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "headlessdesktop/headlessframe.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::DragPayload;
using orvo::SmartReference;
using orvo::UIFrame;

// A fixed-size box of the script.
class ScriptDragBox : public Control {
 public:
  // The size goes both into the quad and into m_w and m_h: a layout may resize the quad, but
  // getLayoutSize keeps reporting the numbers from the script.
  ScriptDragBox(RunState& r_state, std::string p_name, float p_w, float p_h)
      : m_state(r_state), m_name(std::move(p_name)), m_w(p_w), m_h(p_h) {
    quad.setRect(0.0f, 0.0f, p_w, p_h);
  }
  // Reports the script's size and no stretch in either direction, so the box asks for the same
  // space however large its panel is.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override {
    r_width = m_w;
    r_height = m_h;
    r_stretchX = r_stretchY = false;
  }

 protected:
  // Logs under the control's script name, which is how a script tells several sources and targets
  // apart.
  void event(const std::string& p_event) { m_state.logEvent(m_name, p_event); }

  // A plain reference, so the run state has to outlive every box made with it.
  RunState& m_state;
  std::string m_name;

 private:
  float m_w, m_h;
};

// The payload kind the script's drag sources make.
class ScriptPayload : public DragPayload {};

// A box that offers a drag from any point. addDragSource fills previewNames after construction,
// and the list is read when a payload is made.
class ScriptDragSource : public ScriptDragBox {
 public:
  using ScriptDragBox::ScriptDragBox;

  bool isDragSource(float, float) override { return true; }
  SmartReference<DragPayload> createDragPayload(float, float) override {
    SmartReference<ScriptPayload> payload(new ScriptPayload);
    std::vector<Control*> shown;
    // Names are looked up when the payload is made, not when the source is added, so a preview can
    // show controls that the script adds later.
    for (const std::string& name : previewNames) shown.push_back(m_state.findControl(name));
    // With no names given, no preview is rendered at all; shown.data() is passed only for a list
    // with at least one entry.
    if (!shown.empty()) payload->renderPreview(shown.data(), static_cast<uint32_t>(shown.size()));
    // The callbacks capture the run state and a copy of the name, not the source itself, so they
    // can still log after the source control is gone.
    RunState* state = &m_state;
    const std::string name = m_name;
    payload->droppedCallback.set([state, name]() { state->logEvent(name, "dropped"); });
    payload->refusedCallback.set([state, name]() { state->logEvent(name, "refused"); });
    // The base-class reference is made from the raw pointer while the local one still holds the
    // payload, so the payload survives the return.
    return SmartReference<DragPayload>(payload.get());
  }

  std::vector<std::string> previewNames;
};

// A box that takes part in every drag over it. Refusing affects acceptsDrop and drop but not the
// over and leave events, which are logged either way.
class ScriptDropTarget : public ScriptDragBox {
 public:
  using ScriptDragBox::ScriptDragBox;

  bool acceptsDrop(float, float, SmartReference<DragPayload>) override { return !refuses; }
  // Tests refuses again, so a drop delivered to a refusing target returns false and leaves no
  // "drop" in the log.
  bool drop(float, float, SmartReference<DragPayload>) override {
    if (refuses) return false;
    event("drop");
    return true;
  }
  // One log entry for each call, with no merging of repeats: a drag that stays over the target can
  // log "over" several times.
  void onDragOver(float, float, SmartReference<DragPayload>) override { event("over"); }
  void onDragLeave(float, float, SmartReference<DragPayload>) override { event("leave"); }

  bool refuses = false;
};

// Splits at commas and drops empty parts: "a,,b," gives "a" and "b", and an empty text gives an
// empty list.
std::vector<std::string> splitCommas(const std::string& p_text) {
  std::vector<std::string> parts;
  std::stringstream in(p_text);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string addDragSource(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  // The size test comes first, since the && chain then reads tokens 3 and 4. Token 0 is "add",
  // token 1 the kind and token 2 the name. Negative sizes fail, and so does NaN, because it
  // compares false with >= 0.
  const bool sized = p_t.size() >= 5 && runFloat(p_t[3], w) && runFloat(p_t[4], h) && w >= 0.0f && h >= 0.0f;
  // Five tokens are the plain form and seven the preview form; a "preview" without its list has
  // six and gets the usage text.
  if (!sized || (p_t.size() != 5 && !(p_t.size() == 7 && p_t[5] == "preview")))
    return "add dragsource NAME W H [preview NAME,NAME...]";
  SmartReference<ScriptDragSource> source(new ScriptDragSource(r_state, p_t[2], w, h));
  if (p_t.size() == 7) source->previewNames = splitCommas(p_t[6]);
  // Whatever text addToPanel gives back becomes the command's own result, where an empty text
  // means success.
  return r_state.addToPanel(p_t[2], SmartReference<Control>(source.get()));
}

std::string addDropTarget(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  const bool sized = p_t.size() >= 5 && runFloat(p_t[3], w) && runFloat(p_t[4], h) && w >= 0.0f && h >= 0.0f;
  if (!sized || (p_t.size() != 5 && !(p_t.size() == 6 && p_t[5] == "refuse")))
    return "add droptarget NAME W H [refuse]";
  SmartReference<ScriptDropTarget> target(new ScriptDropTarget(r_state, p_t[2], w, h));
  // The check above lets six tokens through only when the last is "refuse", so the count alone
  // decides.
  target->refuses = p_t.size() == 6;
  return r_state.addToPanel(p_t[2], SmartReference<Control>(target.get()));
}

// Turns either form into a frame and a point in root coordinates, then a screen pixel, and queues
// the files there on the headless desktop.
std::string runDrop(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  const char* usage = "drop X Y FILE... | drop NAME FILE...";
  UIFrame* main = UIFrame::getMainFrame();
  if (!main || !main->getRoot()) return "no main frame yet";
  UIFrame* frame = main;
  float x = 0.0f, y = 0.0f;
  size_t first = 3;
  // The point form is tried first: "drop 10 20 a.png" has two numbers, so its files start at token
  // 3. "drop box a.png" falls to the name form, with files from token 2. Both size tests leave at
  // least one file.
  if (p_t.size() >= 4 && runFloat(p_t[1], x) && runFloat(p_t[2], y)) {
    first = 3;
  } else if (p_t.size() >= 3) {
    Control* control = r_state.findControl(p_t[1]);
    if (!control) return "unknown control '" + p_t[1] + "'";
    frame = orvo::frameOfControl(control);
    if (!frame) return "'" + p_t[1] + "' is in no frame";
    const orvo::GUIQuad& q = control->getQuad();
    x = q.centreX();
    y = q.centreY();
    // The quad's centre is in the parent's coordinates, so it is carried up from the parent, not
    // from the control. A control without a parent needs no conversion.
    if (Control* parent = control->parentControl()) Control::toRoot(parent, x, y);
    first = 2;
  } else {
    return usage;
  }
  orvo::GUIRoot* root = main->getRoot();
  // Installed on the first drop and kept for later ones; a callback that is already set is left in
  // place.
  if (!root->dropCallback) {
    RunState* state = &r_state;
    root->dropCallback.set([state](const char* p_path) { state->logEvent("root", std::string("file:") + p_path); });
  }
  int32_t sx = 0, sy = 0;
  screenPixel(frame, x, y, sx, sy);
  const std::vector<std::string> files(p_t.begin() + static_cast<std::ptrdiff_t>(first), p_t.end());
  r_state.desktop->queueFileDrop(sx, sy, files);
  // The queued drop is handled in a pass, so one is run here and the next script line can already
  // see the result.
  r_state.pass();
  return "";
}

std::string printDrag(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print drag";
  UIFrame* frame = orvo::getDragFrame();
  if (!frame) {
    r_state.print("drag=null");
    return "";
  }
  std::string preview = "null";
  SmartReference<DragPayload> payload = orvo::getDragPayload();
  // The type code is compared before the static_cast, so a preview of another kind, or an image
  // box without a texture, prints as null.
  if (payload && payload->preview && payload->preview->typeCode() == orvo::ImageBox::kTypeCode) {
    const auto* box = static_cast<const orvo::ImageBox*>(payload->preview.get());
    if (box->texture) {
      // Two 32-bit numbers of ten digits need 24 characters with brackets and separator, plus the
      // terminator, so 48 is enough.
      char text[48];
      std::snprintf(text, sizeof(text), "[%u, %u]", static_cast<unsigned>(box->texture->desc().width),
                    static_cast<unsigned>(box->texture->desc().height));
      preview = text;
    }
  }
  // Transparency is known only for headless frames; a frame of another type prints 0.
  const auto* headless = dynamic_cast<platform::HeadlessFrame*>(frame);
  const int transparency = headless ? headless->transparency() : 0;
  std::string line = "drag={\"frame\": ";
  line += guiJsonString(r_state.frameName(frame));
  line += ", \"preview\": ";
  line += preview;
  line += ", \"transparency\": ";
  line += std::to_string(transparency);
  line += "}";
  r_state.print(line);
  return "";
}

}  // namespace

// For "add" and "print" handlers the token list includes that first word, so the arguments start
// at token 2; a plain command such as "drop" has its arguments from token 1.
KVTOOL_GUI_RUN_ADD("dragsource", addDragSource);
KVTOOL_GUI_RUN_ADD("droptarget", addDropTarget);
KVTOOL_GUI_RUN_COMMAND("drop", runDrop);
KVTOOL_GUI_RUN_PRINT("drag", printDrag);

}  // namespace kvtool
