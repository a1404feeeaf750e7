// kvtool gui run: the "Timeline" window.
//   timeline window         makes and registers the window over the run's scene ("show
//                           timeline" then shows it)
//   print timeline          timeline={"fps", "frames", "frame", "time", "range": [s, e],
//                           "playing", "loop", "speed", "fields": {"start", "end", "frame",
//                           "fps", "length"} (the texts shown; "frame" is the frame count),
//                           "keyedFrames": [f...], "buttons": {name: enabled}}
//   print timelineview      timelineview={"x0", "x1", "tickStep", "secondStep", "label"}: the
//                           strip's ends relative to its centre, as "move timeline.view DX 0"
//                           takes them, and the steps and label of the shown span
// Controls: timeline.view, timeline.range, timeline.play, timeline.first|prev|next|last|
// prevKey|nextKey|loop|autokey|zoom|trim|bake, fields timeline.start|end|frame|fps|length|speed.
#include <string>

#include "anim/timeline.h"
#include "editor/timelineeditor.h"
#include "editor/timelineview.h"
#include "gui/windowregistry.h"
#include "kvtool_guitarget.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

// printTimeline walks this list in order for its "buttons" object. It uses the result of control()
// directly, so a name added here must be one the window has.
const char* const kButtons[] = {"play", "first", "prev", "next", "last", "prevKey", "nextKey"};
// Script name first, the window's own control name second. The two differ only for "frame":
// "timeline.frame" reaches the control "frames", which holds the frame count and not the current
// frame.
const std::pair<const char*, const char*> kNames[] = {
    {"view", "view"},   {"range", "range"}, {"play", "play"},       {"first", "first"},     {"prev", "prev"},
    {"next", "next"},   {"last", "last"},   {"prevKey", "prevKey"}, {"nextKey", "nextKey"}, {"loop", "loop"},
    {"autokey", "autokey"}, {"zoom", "zoom"}, {"trim", "trim"},     {"bake", "bake"},       {"start", "start"},
    {"end", "end"},     {"frame", "frames"}, {"fps", "fps"},        {"length", "length"},   {"speed", "speed"}};

// Plain pointer that owns nothing; SceneState in kvtool_gui_run_viewports.cpp holds the reference.
// It is static so that the window's scene callback can read it without a capture.
orvo::Scene* s_scene = nullptr;

// Null both when nothing is registered under the name and when a window of another type holds it,
// so callers need just one test.
orvo::TimelineEditor* timelineWindow() {
  return dynamic_cast<orvo::TimelineEditor*>(orvo::WindowRegistry::findWindow("timeline"));
}

// Runs once when the window is made, so the names work before the next pass, and again as a pass
// hook, which points them at the controls the window has by then. A control the window lacks is
// skipped, and an entry already stored under its name stays.
void nameTimelineControls(RunState& r_state) {
  orvo::TimelineEditor* w = timelineWindow();
  if (!w) return;
  for (const auto& [name, control] : kNames)
    if (orvo::Control* c = w->control(control)) r_state.controls[std::string("timeline.") + name] = SmartReference<orvo::Control>(c);
}

std::string runTimeline(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2 || p_t[1] != "window") return "timeline window";
  // Repeating the command succeeds and changes nothing; it is an error only when a window of
  // another type has the name.
  if (orvo::WindowRegistry::findWindow("timeline")) return timelineWindow() ? "" : "the name 'timeline' is taken";
  // Set before the window is built, because the callback given to its constructor returns this
  // pointer. runScene makes the scene if the run has none yet.
  s_scene = &runScene(r_state);
  SmartReference<orvo::TimelineEditor> w(new orvo::TimelineEditor([]() { return s_scene; }));
  w->setName("timeline");
  // The local reference ends with this function; the registry's one keeps the window alive.
  orvo::WindowRegistry::registerWindow("timeline", SmartReference<orvo::Window>(w.get()));
  nameTimelineControls(r_state);
  return "";
}

std::string printTimeline(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print timeline";
  orvo::TimelineEditor* w = timelineWindow();
  if (!w || !w->scene()) return "no timeline window (timeline window)";
  const orvo::Timeline& t = w->scene()->timeline;
  std::string keyed, buttons;
  // The separator depends on the text so far being empty: frames 0 and 12 give "0, 12", and no
  // keys give an empty list.
  for (uint32_t f : w->getView()->keyedFrames) keyed += std::string(keyed.empty() ? "" : ", ") + std::to_string(f);
  for (const char* name : kButtons)
    buttons += std::string(buttons.empty() ? "" : ", ") + guiJsonString(name) + ": " + runBool(w->control(name)->isEnabled());
  // Reads the text in the control, not the Timeline value, so "fields" can differ from the numbers
  // printed before it.
  auto text = [&](const char* p_name) { return guiJsonString(w->control(p_name)->getText()); };
  r_state.print("timeline={\"fps\": " + runNum(t.fps) + ", \"frames\": " + std::to_string(t.frameCount) +
                ", \"frame\": " + std::to_string(t.frame) + ", \"time\": " + runNum(t.getCurrentTime()) +
                ", \"range\": [" + std::to_string(t.selectedStart) + ", " + std::to_string(t.selectedEnd) +
                "], \"playing\": " + runBool(t.playing) + ", \"loop\": " + runBool(t.loop) + ", \"speed\": " +
                runNum(t.speed) + ", \"fields\": {\"start\": " + text("start") + ", \"end\": " + text("end") +
                ", \"frame\": " + text("frames") + ", \"fps\": " + text("fps") + ", \"length\": " + text("length") +
                "}, \"keyedFrames\": [" + keyed + "], \"buttons\": {" + buttons + "}}");
  return "";
}

std::string printTimelineView(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print timelineview";
  orvo::TimelineEditor* w = timelineWindow();
  if (!w || !w->scene()) return "no timeline window (timeline window)";
  orvo::TimelineView* v = w->getView();
  const float width = v->getQuad().width();
  const orvo::Timeline& t = w->scene()->timeline;
  // Both are unsigned and the span is end - first, so end must not be below first or the
  // difference wraps. With first 10, end 70 and a usable rate of 30, tickStep gets 60 frames and
  // secondStep gets 2 seconds.
  const uint32_t first = v->firstFrame(), end = v->endFrame();
  // The ends are measured from the centre: a width of 400 prints -200 and 200, while both step
  // calculations get 398.
  r_state.print("timelineview={\"x0\": " + runNum(-width / 2.0f) + ", \"x1\": " + runNum(width / 2.0f) +
                ", \"tickStep\": " + std::to_string(orvo::TimelineView::tickStep(width - 2.0f, end - first)) +
                ", \"secondStep\": " + runNum(orvo::TimelineView::secondStep(width - 2.0f, float(end - first) / t.usableFps())) +
                ", \"label\": " + guiJsonString(orvo::TimelineView::timeLabel(t)) + "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("timeline", runTimeline);
KVTOOL_GUI_RUN_PRINT("timeline", printTimeline);
KVTOOL_GUI_RUN_PRINT("timelineview", printTimelineView);
// Called on every pass, and returns at once while there is no timeline window.
KVTOOL_GUI_RUN_PASS_HOOK(nameTimelineControls);

}  // namespace kvtool
