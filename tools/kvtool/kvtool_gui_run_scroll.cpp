// kvtool gui run: scroll boxes, separators, input surfaces, lockable controls, auto-image
// boxes, disclosure panels and double-click texts.
//   add scrollbox NAME W H ... end      the control added in between is the content
//   add separator NAME MIN              between the item added before and the next one
//   print scroll NAME                   scroll={"offset", "thumb", "content"}
//   add surface NAME W H [nowheel]      events down up drag move wheel enter leave
//   pen KIND PRESSURE ROTATION TILTX TILTY, print surface NAME
//   add lockable NAME ... end, lock NAME 0|1
//   add autoimage NAME [aspect A], print image NAME   image=[w, h] or null
//   add disclose NAME [closed] ... end  the first control in between is the header, the
//                                       second the content (open NAME 0|1 opens it)
//   add dctext NAME TEXT                events first release editend
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>

#include "cpr/output.h"
#include "cpr/render.h"
#include "gui/autoimagebox.h"
#include "gui/autowindow.h"
#include "gui/discloseable.h"
#include "gui/inputsurface.h"
#include "gui/lockablecontrol.h"
#include "gui/scrollbox.h"
#include "headlessdesktop/headlessdesktop.h"
#include "kvtool_gui_run.h"

namespace kvtool {

namespace {

using orvo::AutoWindow;
using orvo::Control;
using orvo::SmartReference;

// Separators waiting for the control below them: the separator and its panel.
struct ScrollRun {
  // The panel is kept by its name, not by a pointer: attachPendingSeparators looks it up anew each
  // time, and an entry whose panel is not found just stays in the list.
  std::vector<std::pair<SmartReference<orvo::Separator>, std::string>> pendingSeparators;
};

ScrollRun& run(RunState& r_state) { return r_state.ext<ScrollRun>(); }

// Opens a block: later adds go to a collecting panel until "end", which hands its items to
// p_close.
void openBlock(RunState& r_state, const std::string& p_name,
               std::function<std::string(RunState&, std::vector<SmartReference<Control>>&)> p_close) {
  // Callers add their container to the current panel before they call this. Once r_state.panel
  // changes below, an add would go to the collector, and the container would end up among its own
  // contents.
  SmartReference<AutoWindow> collector(new AutoWindow);
  // The suffix keeps the collector's name apart from the control's own: a control "box" collects
  // in the panel "box#block".
  const std::string panel = p_name + "#block";
  r_state.panels[panel] = collector;
  RunState::Block block;
  block.panel = panel;
  // The panel that was current is remembered in the block, so that blocks can nest: each one knows
  // the panel it was opened from.
  block.outer = r_state.panel;
  // The closure holds its own reference to the collector, which therefore survives the erase from
  // r_run.panels below.
  block.close = [panel, collector, p_close](RunState& r_run) -> std::string {
    std::vector<SmartReference<Control>> items;
    // Null items are row breaks, such as addSeparator puts in, not controls. Dropping them lets
    // p_close count and index real controls: [a, null, b] arrives as [a, b].
    for (const SmartReference<Control>& item : collector->items)
      if (item) items.push_back(item);
    // The copy above must come first, as its references keep the controls alive while the
    // collector lets go of them. They also have to leave the collector before p_close gives them
    // to their new container.
    collector->clear();
    collector->removeAllChildren();
    r_run.panels.erase(panel);
    return p_close(r_run, items);
  };
  r_state.blocks.push_back(std::move(block));
  r_state.panel = panel;
}

// The panel lays out again after a block filled a container.
void relayoutPanel(RunState& r_state) {
  // This uses the panel that is current when the block's close function runs; if there is none of
  // that name, nothing is laid out.
  if (AutoWindow* window = r_state.panelWindow(r_state.panel)) window->layout();
}

// As in the other handlers here, a returned text is the error or the usage line and an empty one
// means success. The tokens include the command words, so NAME is p_t[2] in "add scrollbox view
// 200 100".
std::string addScrollbox(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  // The count is tested first, so the later tests never read a token that is not there.
  if (p_t.size() != 5 || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || w <= 0.0f || h <= 0.0f)
    return "add scrollbox NAME W H";
  SmartReference<orvo::ScrollBox> box(new orvo::ScrollBox);
  // The script gives the box its size: it does not stretch in the panel.
  box->setStretch(false, false);
  box->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, w, h));
  const std::string problem = r_state.addToPanel(p_t[2], SmartReference<Control>(box.get()));
  if (!problem.empty()) return problem;
  // The number of content controls is known only at "end", so an error about it comes from that
  // line and not from this one. An empty block is allowed and leaves the box without content.
  openBlock(r_state, p_t[2], [box](RunState& r_run, std::vector<SmartReference<Control>>& r_items) -> std::string {
    if (r_items.size() > 1) return "a scroll box takes one content control";
    if (!r_items.empty()) {
      // The content keeps its size but moves to the origin, as its place in the collecting panel
      // means nothing inside the box.
      r_items[0]->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, r_items[0]->getQuad().width(), r_items[0]->getQuad().height()));
      box->setContent(r_items[0]);
      // The box got this quad while it was still empty; it is set again, unchanged, now that the
      // content is in place.
      box->setQuad(box->getQuad());
    }
    relayoutPanel(r_run);
    return "";
  });
  return "";
}

// A separator is attached in two steps. Here only the control above it exists, so it is attached
// with no lower neighbour and queued; attachPendingSeparators completes it when a later line has
// added one.
std::string addSeparator(RunState& r_state, const Tokens& p_t) {
  float minimum = 0.0f;
  if (p_t.size() != 4 || !runFloat(p_t[3], minimum) || minimum < 0.0f) return "add separator NAME MIN";
  AutoWindow* panel = r_state.panelWindow(r_state.panel);
  if (!panel) return "no panel '" + r_state.panel + "'";
  SmartReference<Control> above;
  // The search runs backwards and passes over row breaks: with items [a, null] it finds a. It has
  // to run before the separator itself is added, or it would find that.
  for (auto it = panel->items.rbegin(); it != panel->items.rend() && !above; ++it) above = *it;
  if (!above) return "add separator: no control above it";
  SmartReference<orvo::Separator> separator(new orvo::Separator);
  separator->attach(above, nullptr, minimum);
  separator->setLayoutWindow(panel);
  // The bar has a row of its own between the stacked controls.
  panel->add(nullptr);
  const std::string problem = r_state.addToPanel(p_t[2], SmartReference<Control>(separator.get()));
  if (!problem.empty()) return problem;
  panel->add(nullptr);
  ScrollRun& s = run(r_state);
  // Queued only after the add has succeeded, so a refused separator is never waited for.
  s.pendingSeparators.push_back({separator, r_state.panel});
  return "";
}

// After each line: a separator waiting for its lower neighbour takes the next item of its panel.
void attachPendingSeparators(RunState& r_state) {
  ScrollRun& s = run(r_state);
  // The loop header has no increment: an entry is either stepped over or erased, and erase already
  // returns the next one.
  for (auto it = s.pendingSeparators.begin(); it != s.pendingSeparators.end();) {
    AutoWindow* panel = r_state.panelWindow(it->second);
    SmartReference<Control> below;
    bool after = false;
    if (panel) {
      for (const SmartReference<Control>& item : panel->items) {
        // The first non-null item after the separator is the lower neighbour. With [a, null, sep,
        // null, b], sep sets the flag, the null is skipped and b is taken.
        if (item.get() == it->first.get()) {
          after = true;
        } else if (after && item) {
          below = item;
          break;
        }
      }
    }
    // This also covers a panel that was not found, since below is then null too. The code after it
    // relies on that when it uses panel without a test.
    if (!below) {
      ++it;
      continue;
    }
    orvo::Separator* separator = it->first.get();
    // The upper neighbour is looked up again from the items as they are now: the last non-null one
    // before the separator, a in the example above.
    SmartReference<Control> above;
    for (const SmartReference<Control>& item : panel->items) {
      if (item.get() == separator) break;
      if (item) above = item;
    }
    // The minimum from the script's line is not in the queue, so it is read back from the
    // separator.
    separator->attach(above, below, separator->minimumSize());
    it = s.pendingSeparators.erase(it);
  }
}

// "[a, b, ...]" with "%g" numbers.
std::string numberList(std::initializer_list<double> p_values) {
  // A text longer than the opening bracket already has a number in it and needs a comma: {1, 0.5}
  // gives "[1, 0.5]" and no values give "[]".
  std::string text = "[";
  for (double value : p_values) {
    if (text.size() > 1) text += ", ";
    text += runNum(value);
  }
  text += "]";
  return text;
}

std::string printScroll(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print scroll NAME";
  Control* control = r_state.findControl(p_t[2]);
  // The exact type code is what makes the static_cast below valid.
  if (!control || control->typeCode() != orvo::ScrollBox::kTypeCode) return "no scroll box '" + p_t[2] + "'";
  auto* box = static_cast<orvo::ScrollBox*>(control);
  std::string line = "scroll={\"offset\": " + runNum(box->getScrollOffset()) + ", \"thumb\": ";
  float position = 0.0f, size = 0.0f;
  // When thumbRect returns false there is no thumb to report, and null is printed in place of
  // position and size.
  line += box->thumbRect(position, size) ? numberList({position, size}) : std::string("null");
  line += ", \"content\": ";
  if (SmartReference<Control> content = box->getContent()) {
    // The four numbers are edges in the order left, bottom, right, top, not a position and a size.
    const orvo::GUIQuad& q = content->getQuad();
    line += numberList({q.left(), q.bottom(), q.right(), q.top()});
  } else {
    line += "null";
  }
  r_state.print(line + "}");
  return "";
}

std::string addSurface(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  // A sixth token other than "nowheel" leaves this false, and the count test below then refuses
  // the line.
  const bool noWheel = p_t.size() == 6 && p_t[5] == "nowheel";
  if ((p_t.size() != 5 && !noWheel) || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || w <= 0.0f || h <= 0.0f)
    return "add surface NAME W H [nowheel]";
  SmartReference<orvo::InputSurface> surface(new orvo::InputSurface);
  surface->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, w, h));
  const std::string name = p_t[2];
  // The callbacks keep a plain pointer to the run state, which must outlive them, and their own
  // copy of the name, as the line's tokens may be gone when an event comes.
  RunState* state = &r_state;
  // Only the pointer to the event's name is captured, so callers must pass string literals or
  // other text that lasts as long as the surface.
  auto logger = [state, name](const char* p_event) {
    return [state, name, p_event]() { state->logEvent(name, p_event); };
  };
  surface->onDown = logger("down");
  surface->onUp = logger("up");
  surface->onDrag = logger("drag");
  surface->onMove = logger("move");
  // With "nowheel" the callback stays unset, which is not the same as one that logs nothing.
  if (!noWheel) surface->onWheel = logger("wheel");
  surface->onHoverEnter = logger("enter");
  surface->onHoverLeave = logger("leave");
  return r_state.addToPanel(name, SmartReference<Control>(surface.get()));
}

std::string runPen(RunState& r_state, const Tokens& p_t) {
  // The sample is stored in the headless desktop, so without one the command can only be refused.
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  orvo::PenSample sample;
  int kind = 0;
  if (p_t.size() != 6 || !runInt(p_t[1], kind) || !runFloat(p_t[2], sample.pressure) ||
      !runFloat(p_t[3], sample.rotation) || !runFloat(p_t[4], sample.tiltX) || !runFloat(p_t[5], sample.tiltY))
    return "pen KIND PRESSURE ROTATION TILTX TILTY";
  sample.kind = kind;
  // Reached only when all five values were read, so a malformed line leaves the desktop's earlier
  // sample as it was.
  r_state.desktop->setPenSample(sample);
  return "";
}

std::string penList(const orvo::PenSample& p_pen) {
  // The cast is required: an integer in a braced list of doubles would be a narrowing conversion.
  // The float fields widen without one.
  return numberList({double(p_pen.kind), p_pen.pressure, p_pen.rotation, p_pen.tiltX, p_pen.tiltY});
}

// The event log holds only the names of events; their values are read here, from the surface's
// fields as they stand when the line runs.
std::string printSurface(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print surface NAME";
  Control* control = r_state.findControl(p_t[2]);
  if (!control || control->typeCode() != orvo::InputSurface::kTypeCode) return "no surface '" + p_t[2] + "'";
  auto* s = static_cast<orvo::InputSurface*>(control);
  std::string line = "surface={\"button\": " + std::to_string(int(s->button));
  line += ", \"x\": " + runNum(s->x);
  line += ", \"y\": " + runNum(s->y);
  line += ", \"dx\": " + runNum(s->dx);
  line += ", \"dy\": " + runNum(s->dy);
  line += ", \"wheel\": " + runNum(s->wheel);
  line += ", \"modifiers\": " + std::to_string(s->modifiers);
  line += ", \"pen\": " + penList(s->currentPen);
  line += ", \"prevPen\": " + penList(s->previousPen);
  r_state.print(line + "}");
  return "";
}

std::string addLockable(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "add lockable NAME";
  SmartReference<orvo::LockableControl> lockable(new orvo::LockableControl);
  const std::string problem = r_state.addToPanel(p_t[2], SmartReference<Control>(lockable.get()));
  if (!problem.empty()) return problem;
  openBlock(r_state, p_t[2], [lockable](RunState& r_run, std::vector<SmartReference<Control>>& r_items) -> std::string {
    if (r_items.size() > 1) return "a lockable control takes one content control";
    if (!r_items.empty()) {
      // Here the container takes its size from its content, unlike a scroll box. Content of 80 by
      // 20 placed at 5, 5 gives both controls a quad at the origin, 80 by 20. Each new rectangle
      // is complete before setQuad stores it, so reading q while replacing the item's quad does no
      // harm.
      const orvo::GUIQuad& q = r_items[0]->getQuad();
      lockable->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, q.width(), q.height()));
      r_items[0]->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, q.width(), q.height()));
      lockable->setContent(r_items[0]);
    }
    relayoutPanel(r_run);
    return "";
  });
  return "";
}

std::string runLock(RunState& r_state, const Tokens& p_t) {
  // Only the exact texts 0 and 1 pass, so the comparison with "1" below decides between just two
  // cases. NAME is p_t[1] here, as there is no "add" before it.
  if (p_t.size() != 3 || (p_t[2] != "0" && p_t[2] != "1")) return "lock NAME 0|1";
  Control* control = r_state.findControl(p_t[1]);
  if (!control || control->typeCode() != orvo::LockableControl::kTypeCode) return "no lockable control '" + p_t[1] + "'";
  static_cast<orvo::LockableControl*>(control)->setLocked(p_t[2] == "1");
  return "";
}

std::string addAutoimage(RunState& r_state, const Tokens& p_t) {
  // The value stays -1 when no aspect is given; otherwise runFloat fills it in as part of the test
  // below.
  float aspect = -1.0f;
  if (!(p_t.size() == 3 || (p_t.size() == 5 && p_t[3] == "aspect" && runFloat(p_t[4], aspect))))
    return "add autoimage NAME [aspect A]";
  SmartReference<orvo::AutoImageBox> box(new orvo::AutoImageBox);
  box->aspect = aspect;
  box->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 100.0f, 100.0f));
  // The box owns this callback, so the callback takes a plain pointer. A counted reference to the
  // box would form a cycle and keep it alive for good.
  orvo::AutoImageBox* raw = box.get();
  // The render fills the box's texture with opaque grey.
  box->render.set([raw]() {
    // Without an image, or if no output can be made from its texture, the render draws nothing.
    // The output has to be set before the clear, which acts on the current one.
    SmartReference<orvo::TextureResource> image = raw->getImage();
    if (!image) return;
    cpr::Output output;
    if (!output.createFromTexture(&image->texture(), nullptr)) return;
    cpr::Render::setOutput(&output);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0);
  });
  return r_state.addToPanel(p_t[2], SmartReference<Control>(box.get()));
}

std::string printImage(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print image NAME";
  // The cast gives null both for an unknown name and for a control of another type, so one message
  // serves both.
  auto* box = dynamic_cast<orvo::AutoImageBox*>(r_state.findControl(p_t[2]));
  if (!box) return "no auto-image box '" + p_t[2] + "'";
  SmartReference<orvo::TextureResource> image = box->getImage();
  r_state.print("image=" + (image ? numberList({double(image->desc().width), double(image->desc().height)})
                                  : std::string("null")));
  return "";
}

std::string addDisclose(RunState& r_state, const Tokens& p_t) {
  // Four tokens are accepted only when the last is "closed"; anything else there gets the usage
  // line.
  const bool closed = p_t.size() == 4 && p_t[3] == "closed";
  if (p_t.size() != 3 && !closed) return "add disclose NAME [closed]";
  SmartReference<orvo::Discloseable> panel(new orvo::Discloseable);
  const std::string name = p_t[2];
  RunState* state = &r_state;
  panel->toggleCallback = [state, name]() { state->logEvent(name, "toggle"); };
  const std::string problem = r_state.addToPanel(name, SmartReference<Control>(panel.get()));
  if (!problem.empty()) return problem;
  openBlock(r_state, name, [panel, closed](RunState& r_run, std::vector<SmartReference<Control>>& r_items) -> std::string {
    // Tested before anything is set, so a block with too many controls leaves the panel without
    // header and content.
    if (r_items.size() > 2) return "a disclosure panel takes a header and a content control";
    // The order of the adds decides the roles. One control alone becomes the header, and an empty
    // block leaves both unset.
    if (!r_items.empty()) panel->setHeader(r_items[0]);
    if (r_items.size() > 1) panel->setContent(r_items[1]);
    // Opening comes after the header and content are in place. With "closed" the state the panel
    // was made with is left alone.
    if (!closed) panel->setOpen(true);
    relayoutPanel(r_run);
    return "";
  });
  return "";
}

std::string addDctext(RunState& r_state, const Tokens& p_t) {
  // TEXT has to arrive as a single token; further words would change the count and be refused.
  if (p_t.size() != 4) return "add dctext NAME TEXT";
  SmartReference<orvo::DoubleClickText> text(new orvo::DoubleClickText);
  text->value = p_t[3];
  // The value is assigned straight to the field, so the control is told to take it up; called
  // before the assignment, this would use the old value.
  text->refreshFromValue();
  const std::string name = p_t[2];
  RunState* state = &r_state;
  text->firstClickCallback = [state, name]() { state->logEvent(name, "first"); };
  text->releaseCallback = [state, name]() { state->logEvent(name, "release"); };
  text->editEndCallback = [state, name]() { state->logEvent(name, "editend"); };
  return r_state.addToPanel(name, SmartReference<Control>(text.get()));
}

}  // namespace

KVTOOL_GUI_RUN_ADD("surface", addSurface);
KVTOOL_GUI_RUN_COMMAND("pen", runPen);
KVTOOL_GUI_RUN_PRINT("surface", printSurface);
KVTOOL_GUI_RUN_ADD("lockable", addLockable);
KVTOOL_GUI_RUN_COMMAND("lock", runLock);
KVTOOL_GUI_RUN_ADD("autoimage", addAutoimage);
KVTOOL_GUI_RUN_PRINT("image", printImage);
KVTOOL_GUI_RUN_ADD("disclose", addDisclose);
KVTOOL_GUI_RUN_ADD("dctext", addDctext);
KVTOOL_GUI_RUN_ADD("scrollbox", addScrollbox);
KVTOOL_GUI_RUN_ADD("separator", addSeparator);
KVTOOL_GUI_RUN_PRINT("scroll", printScroll);
// No script line completes a separator. This hook tries the waiting ones again on each call until
// their lower neighbour exists, and does nothing while the list is empty.
KVTOOL_GUI_RUN_PASS_HOOK(attachPendingSeparators);

}  // namespace kvtool
