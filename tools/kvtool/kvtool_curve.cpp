// kvtool curve: one curve of the keyframe curve editor, on a property keyed with KEYS (as anim
// eval takes them), in a graph 1000 x 400 pixels over the timeline's whole range.
//   curve run KEYS [--frames N] [--kind float|bool|int] [--name NAME] [--locked] OP...
//     select:I,... (key indices)  move:DF  value:DV (pixels up)  mode:M  delete
//     scale:PIVOT:FACTOR (the selection's frames about PIVOT through the scaler box)
//     in:DX:DY  out:DX:DY (a tangent handle dragged by pixels)  zoom:Z
//     each prints op=OK|refused; fit prints fit=LO,HI view=LO,HI; label prints
//     label=TEXT color=R,G,B; the last line is keys=F:V:M:WIN:WOUT,... (%.9g)
//     --locked puts the curve on a locked object; --kind bool gives the range 0..1 step 1,
//     int the range -1000..1000 step 1, float (the default) an unbounded continuous value.
//   curve scalebox KEYS --select I,... --range S,E --width PX --fps F [--height PX]
//                  --drag HANDLE:DX:DY [--symmetric]
//     The scaler box around the selected keys (HANDLE left right top bottom tl tr bl br):
//     box=L,B,R,T (pixels from the graph's bottom-left, before the drag) or box=none, the
//     mapped keys=F:V,... and scalebox=1; with fewer than two keys box=none and scalebox=0.
//   curve spline read FILE: the splines of a spline text file as read (repaired where they
//     must be), one line spline=I points=X:Y:D2,... (%.6g) each, then splines=N.
//   curve spline write OUT X:Y,... [X:Y,...]...: up to four point lists (red, green, blue,
//     master) as a curve file, the second derivatives computed; the channels not given are the
//     identity line. Prints wrote OUT.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "anim/animatedproperty.h"
#include "anim/keyframesequence.h"
#include "anim/timeline.h"
#include "core/spline.h"
#include "core/stringparse.h"
#include "editor/curvewindow.h"
#include "editor/graphcurvedata.h"
#include "kvtool.h"
#include "kvtool_anim.h"
#include "kvtool_gpusession.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace kvtool {

namespace {

// The fixed graph of curve run. layOut places the curve in it and dragTangent divides pixels by
// it, so both must use the same size; scalebox takes its size from its options instead.
constexpr float kGraphWidth = 1000.0f, kGraphHeight = 400.0f;

// Writes r_value only on success, so a caller's preset value survives a bad text.
bool parseNumber(const std::string& p_text, float& r_value) {
  double value = 0;
  if (!parseDouble(p_text, value)) return false;
  r_value = float(value);
  return true;
}

// The text is parsed as a wider signed integer and checked before the cast, so 4294967296 is
// refused instead of wrapping to 0, and -1 is refused too.
bool parseIndex(const std::string& p_text, uint32_t& r_value) {
  long long value = 0;
  if (!parseInt(p_text, value) || value < 0 || value > 0xFFFFFFFFll) return false;
  r_value = uint32_t(value);
  return true;
}

// Selects the keys at these indices (adding to the selection); false for an index past the keys.
bool selectKeys(orvo::GraphCurveData& r_curve, const std::string& p_list) {
  // Items are handled one at a time, so those before a bad one stay selected when this returns
  // false. Each index is turned into its key's frame, which is what setFrameSelected takes: index
  // 1 in keys at 0, 10 and 20 selects frame 10.
  for (const std::string& item : splitAt(p_list, ',')) {
    uint32_t index = 0;
    if (!parseIndex(item, index) || index >= r_curve.property->keys.getKeyFrameCount()) return false;
    r_curve.setFrameSelected(r_curve.property->keys.keys()[index].frame, true);
  }
  return true;
}

// p_full adds the interpolation mode and both weights to the frame and value. Nine significant
// digits are enough to tell two different floats apart, which the scale operation relies on when
// it compares this text before and after. With no keys the result is a bare 'keys='.
std::string keyList(const orvo::KeyFrameSequence& p_keys, bool p_full) {
  std::string line = "keys=";
  for (uint32_t i = 0; i < p_keys.getKeyFrameCount(); ++i) {
    const orvo::KeyFrame& key = p_keys.keys()[i];
    char item[160];
    if (p_full)
      std::snprintf(item, sizeof(item), "%s%u:%.9g:%d:%.9g:%.9g", i ? "," : "", key.frame, key.value, key.lerptype,
                    key.weighIn, key.weighOut);
    else
      std::snprintf(item, sizeof(item), "%s%u:%.9g", i ? "," : "", key.frame, key.value);
    line += item;
  }
  return line;
}

// The curve laid out in the tool's graph, fitted at the zoom.
void layOut(orvo::GraphCurveData& r_curve, bool p_fit, float p_zoom) {
  // One quad serves as both rectangles that setRects takes. The zoom is passed on every call, so
  // the caller has to keep it between operations.
  const orvo::GUIQuad graph = orvo::GUIQuad::rect(0.0f, 0.0f, kGraphWidth, kGraphHeight);
  r_curve.setRects(graph, p_fit, graph, false, false, p_zoom);
}

// The scaler box fitted to the selection and dragged so that its keys' frames map about the
// pivot by the factor; false when no box fits.
bool scaleAbout(orvo::GraphCurveData& r_curve, float p_pivot, float p_factor) {
  const orvo::Timeline& timeline = r_curve.timeline();
  orvo::KeyFrameScaler& box = r_curve.scaler;
  // The fit comes first because the fitted box, margin and frame range read below belong to it.
  if (!box.fitToSelection(r_curve, timeline, r_curve.graphRect, timeline.selectedStart, timeline.selectedEnd))
    return false;
  // The margin is taken off both sides, leaving the width that stands for minFrame to maxFrame.
  const float innerWidth = box.fittedBox.width() - 2.0f * box.margin;
  const float span = float(box.maxFrame - box.minFrame);
  // With keys from frame 10 to 30, pivot 10, factor 2 and an inner width of 200 pixels, newMin
  // stays 10 and newMax becomes 50. The left edge does not move, and the right edge moves by (50 -
  // 30) / 20 * 200 = 200 pixels.
  const float newMin = p_pivot + (float(box.minFrame) - p_pivot) * p_factor;
  const float newMax = p_pivot + (float(box.maxFrame) - p_pivot) * p_factor;
  const float left = box.fittedBox.left() + (newMin - float(box.minFrame)) / span * innerWidth;
  const float right = box.fittedBox.right() + (newMax - float(box.maxFrame)) / span * innerWidth;
  // Bottom and top stay those of the fitted box, so only the horizontal edges express a scale. The
  // box is reset only after the scaler has been applied.
  box.currentBox.setPositions(left, box.fittedBox.bottom(), right, box.fittedBox.top());
  r_curve.applyKeyFrameScaler();
  box.reset();
  return true;
}

// One tangent handle dragged by pixels from where it is drawn.
bool dragTangent(orvo::GraphCurveData& r_curve, bool p_in, float p_dx, float p_dy) {
  // computeHandles fills in the positions the drag starts from; when it returns false, nothing is
  // dragged and the active flags are left alone.
  if (!r_curve.computeHandles(r_curve.handles, false)) return false;
  // Exactly one side is active while dragHandle runs. Both flags are cleared afterwards, whether
  // or not the handle moved, so the next operation starts with neither set.
  r_curve.handles.inActive = p_in;
  r_curve.handles.outActive = !p_in;
  // Pixels become fractions of the graph: 100 pixels in x add 100 / 1000 = 0.1, and 100 pixels in
  // y add 100 / 400 = 0.25.
  const float x = (p_in ? r_curve.handles.inX : r_curve.handles.outX) + p_dx / kGraphWidth;
  const float y = (p_in ? r_curve.handles.inY : r_curve.handles.outY) + p_dy / kGraphHeight;
  const bool moved = r_curve.dragHandle(x, y);
  r_curve.handles.inActive = r_curve.handles.outActive = false;
  return moved;
}

// What the arguments of curve run can set, with the values used when an option is absent.
struct CurveSetup {
  std::string keys;
  uint32_t frames = 300;
  std::string kind = "float";
  std::string name = "Value";
  bool locked = false;
};

// The curve's property: a variable of the chosen kind with the kind's range.
struct CurveProperty {
  // The property points at the member of its kind, so the holder must stay where it was built:
  // moving it would leave the pointer aimed at the old object. Limits not set here keep the
  // property's defaults. Any other kind becomes float, so runCurveOps checks the text first.
  explicit CurveProperty(const std::string& p_kind) {
    if (p_kind == "bool") {
      property.reset(new orvo::AnimatedPropertyScalar<bool>(&boolValue));
      property->maximum = 1.0f;
      property->step = 1.0f;
    } else if (p_kind == "int") {
      property.reset(new orvo::AnimatedPropertyScalar<int32_t>(&intValue));
      property->minimum = -1000.0f;
      property->maximum = 1000.0f;
      property->step = 1.0f;
    } else {
      property.reset(new orvo::AnimatedPropertyScalar<float>(&floatValue));
    }
  }
  bool boolValue = false;
  int32_t intValue = 0;
  float floatValue = 0.0f;
  // Declared last so that it is destroyed before the variables it points to.
  std::unique_ptr<orvo::AnimatedProperty> property;
};

// Sorts the arguments into options and operations, then plays the operations in order on one
// curve, so selection, keys and zoom carry over from one to the next. Options may stand among the
// operations, since all arguments are read before the first operation runs.
int runCurveOps(const Args& p_args) {
  CurveSetup setup;
  std::vector<std::string> ops;
  if (p_args.size() < 2) return fail("curve run: use 'curve run KEYS [--frames N] [--kind K] [--name NAME] [--locked] OP...'");
  setup.keys = p_args[1];
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    // An option that needs a value but stands last falls through to the unknown-option message, so
    // p_args[++i] stays inside the list.
    const bool hasValue = i + 1 < p_args.size();
    if (arg == "--frames" && hasValue) {
      if (!parseIndex(p_args[++i], setup.frames) || setup.frames == 0) return fail("curve run: bad frame count");
    } else if (arg == "--kind" && hasValue) {
      setup.kind = p_args[++i];
      if (setup.kind != "float" && setup.kind != "bool" && setup.kind != "int")
        return fail("curve run: --kind takes float, bool or int");
    } else if (arg == "--name" && hasValue) {
      setup.name = p_args[++i];
    } else if (arg == "--locked") {
      setup.locked = true;
    } else if (arg == "--validate") {
    } else if (arg.compare(0, 2, "--") == 0) {
      return fail("curve run: unknown option '" + arg + "'");
    } else {
      ops.push_back(arg);
    }
  }
  // Built outside the block below so that the property outlives the curve that is given its
  // address.
  CurveProperty holder(setup.kind);
  orvo::AnimatedProperty& property = *holder.property;
  property.displayName = setup.name;
  std::string error;
  // The keys are parsed before the device is opened, so a bad list is reported without needing
  // one.
  if (!parseAnimKeys(setup.keys, property.keys, error)) return fail("curve run: " + error);

  // The session gets the whole argument list. The loop above lets --validate pass without acting
  // on it.
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    // The scene and the curve live in this block so that they are destroyed before gpu.close()
    // runs.
    orvo::SmartReference<orvo::Scene> scene(new orvo::Scene(false));
    scene->timeline.setFrameCount(setup.frames);
    scene->timeline.setSelectedStartFrameIndex(0);
    // Frame indices start at 0, so 300 frames select 0 to 299.
    scene->timeline.setSelectedEndFrameIndex(setup.frames > 1 ? setup.frames - 1 : 0);
    orvo::SceneObject* owner = scene->root.get();
    if (setup.locked) owner->flags |= orvo::SOF_LOCKED;
    orvo::GraphCurveData curve(*scene, *owner, &property);
    float zoom = 1.0f;
    layOut(curve, true, zoom);
    for (const std::string& op : ops) {
      const std::vector<std::string> parts = splitAt(op, ':');
      const std::string& name = parts[0];
      float a = 0.0f, b = 0.0f;
      int ok = -1;  // -1: not an operation
      // The name, the number of parts and the numbers are tested together. move:x therefore
      // matches no branch, leaves ok at -1 and ends the run as a bad operation, while a
      // well-formed operation that could not be done gives 0 and prints refused.
      if (name == "select" && parts.size() == 2) {
        ok = selectKeys(curve, parts[1]);
      } else if (name == "move" && parts.size() == 2 && parseNumber(parts[1], a)) {
        // The fraction is dropped, so move:2.7 shifts by 2 frames. The overlap test comes first,
        // and when it reports one the shift is not attempted.
        const int32_t delta = int32_t(a);
        ok = !curve.dragSelectionWouldOverlap(delta) && curve.shiftSelectionFrames(delta);
      } else if (name == "value" && parts.size() == 2 && parseNumber(parts[1], a)) {
        ok = curve.shiftSelectionValues(a);
      } else if (name == "mode" && parts.size() == 2 && parseNumber(parts[1], a)) {
        ok = curve.setInterpolation(int32_t(a));
      } else if (name == "delete" && parts.size() == 1) {
        // Success is read from the key count, so a delete that removes no key prints refused.
        const uint32_t before = property.keys.getKeyFrameCount();
        curve.deleteSelectedKeyFrames();
        ok = property.keys.getKeyFrameCount() != before;
      } else if (name == "scale" && parts.size() == 3 && parseNumber(parts[1], a) && parseNumber(parts[2], b)) {
        // A scale that leaves the printed keys unchanged counts as refused, even when a box was
        // fitted and applied.
        const std::string before = keyList(property.keys, true);
        ok = scaleAbout(curve, a, b) && keyList(property.keys, true) != before;
      } else if ((name == "in" || name == "out") && parts.size() == 3 && parseNumber(parts[1], a) &&
                 parseNumber(parts[2], b)) {
        ok = dragTangent(curve, name == "in", a, b);
      } else if (name == "zoom" && parts.size() == 2 && parseNumber(parts[1], a) && a > 0.0f) {
        // The zoom is kept so that a later fit uses it too. This layout passes false for the fit,
        // unlike the fit operation.
        zoom = a;
        layOut(curve, false, zoom);
        ok = 1;
      } else if (name == "fit" && parts.size() == 1) {
        layOut(curve, true, zoom);
        std::printf("fit=%.9g,%.9g view=%.9g,%.9g\n", double(curve.fittedMin), double(curve.fittedMax),
                    double(curve.displayMin), double(curve.displayMax));
        // Skips the op= line, since the operation has printed a line of its own; label does the
        // same.
        continue;
      } else if (name == "label" && parts.size() == 1) {
        std::printf("label=%s color=%.9g,%.9g,%.9g\n", curve.label.c_str(), double(curve.color[0]),
                    double(curve.color[1]), double(curve.color[2]));
        continue;
      }
      if (ok < 0) {
        // Leaves the loop instead of returning, because the device still has to be closed below.
        result = fail("curve run: bad operation '" + op + "'");
        break;
      }
      std::printf("op=%s\n", ok ? "OK" : "refused");
    }
    if (result == 0) std::printf("%s\n", keyList(property.keys, true).c_str());
  }
  // A failed close makes the result 1 even when every operation was carried out.
  if (!gpu.close()) result = 1;
  return result;
}

// Checks all options, builds a curve on a timeline with the given range, fits the scaler box to
// the selected keys and drags one handle. The options and keys are checked before the device is
// opened; the selection is checked later, because it needs the curve.
int runScaleBox(const Args& p_args) {
  std::string selectText, rangeText, widthText, fpsText, heightText = "400", dragText, error;
  if (p_args.size() < 2 || !option(p_args, "--select", selectText) || !option(p_args, "--range", rangeText) ||
      !option(p_args, "--width", widthText) || !option(p_args, "--fps", fpsText) || !option(p_args, "--drag", dragText))
    return fail("curve scalebox: use 'curve scalebox KEYS --select I,... --range S,E --width PX --fps F [--height PX] "
                "--drag HANDLE:DX:DY [--symmetric]'");
  // The height is optional, so the call's result is ignored and the text starts as 400.
  option(p_args, "--height", heightText);
  bool symmetric = false;
  for (const std::string& arg : p_args)
    if (arg == "--symmetric") symmetric = true;
  const std::vector<std::string> range = splitAt(rangeText, ',');
  uint32_t start = 0, end = 0;
  float width = 0.0f, height = 0.0f, fps = 0.0f, dx = 0.0f, dy = 0.0f;
  // The size test protects range[0] and range[1]. The range must span at least two frames, so 5,5
  // is refused.
  if (range.size() != 2 || !parseIndex(range[0], start) || !parseIndex(range[1], end) || start >= end)
    return fail("curve scalebox: bad range '" + rangeText + "'");
  // Written as !(x > 0) so that a NaN is refused along with zero and negative sizes.
  if (!parseNumber(widthText, width) || !(width > 0.0f) || !parseNumber(heightText, height) || !(height > 0.0f))
    return fail("curve scalebox: bad graph size");
  if (!parseNumber(fpsText, fps) || !(fps > 0.0f)) return fail("curve scalebox: bad frame rate '" + fpsText + "'");
  const std::vector<std::string> drag = splitAt(dragText, ':');
  static const char* const kHandles[] = {"left", "right", "top", "bottom", "tl", "tr", "bl", "br"};
  bool knownHandle = false;
  // The emptiness test guards drag[0], because the check for three parts only follows after the
  // loop.
  for (const char* handle : kHandles) knownHandle = knownHandle || (!drag.empty() && drag[0] == handle);
  if (drag.size() != 3 || !knownHandle || !parseNumber(drag[1], dx) || !parseNumber(drag[2], dy))
    return fail("curve scalebox: bad drag '" + dragText + "' (HANDLE:DX:DY)");

  // bound is given the address of value, and the curve that of bound, so both are declared ahead
  // of the block and outlive the curve.
  float value = 0.0f;
  orvo::AnimatedPropertyScalar<float> bound(&value);
  bound.displayName = "Value";
  if (!parseAnimKeys(p_args[1], bound.keys, error)) return fail("curve scalebox: " + error);

  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::SmartReference<orvo::Scene> scene(new orvo::Scene(false));
    orvo::Timeline& timeline = scene->timeline;
    timeline.setFrameRate(fps);
    // The count is raised when needed but not lowered: a range ending at frame 500 needs 501
    // frames.
    timeline.setFrameCount(std::max<uint32_t>(end + 1, timeline.frameCount));
    // The start is first put at 0, then the end is set, then the start takes its real value. In
    // this order the requested start is not set against an old end that may lie before it.
    timeline.setSelectedStartFrameIndex(0);
    timeline.setSelectedEndFrameIndex(end);
    timeline.setSelectedStartFrameIndex(start);
    orvo::GraphCurveData curve(*scene, *scene->root, &bound);
    const orvo::GUIQuad graph = orvo::GUIQuad::rect(0.0f, 0.0f, width, height);
    curve.setRects(graph, true, graph, false, false, 1.0f);
    if (!selectKeys(curve, selectText)) {
      result = fail("curve scalebox: bad selection '" + selectText + "'");
    } else if (!curve.scaler.fitToSelection(curve, timeline, graph, start, end)) {
      std::printf("box=none\n%s\nscalebox=0\n", keyList(bound.keys, false).c_str());
    } else {
      orvo::KeyFrameScaler& box = curve.scaler;
      // A copy, because the drag comes later: the printed box and the point to grab both use the
      // edges as fitted.
      const orvo::GUIQuad fitted = box.fittedBox;
      std::printf("box=%.9g,%.9g,%.9g,%.9g\n", double(fitted.left()), double(fitted.bottom()), double(fitted.right()),
                  double(fitted.top()));
      const std::string& h = drag[0];
      const float cx = (fitted.left() + fitted.right()) * 0.5f, cy = (fitted.bottom() + fitted.top()) * 0.5f;
      // Picks the point where the handle sits; an axis the handle does not name uses the box's
      // middle. For a box with left 100, bottom 50, right 300 and top 150, tl gives (100, 150) and
      // top gives (200, 150).
      const float x = h == "left" || h == "tl" || h == "bl" ? fitted.left()
                      : h == "right" || h == "tr" || h == "br" ? fitted.right()
                                                               : cx;
      const float y = h == "top" || h == "tl" || h == "tr" ? fitted.top()
                      : h == "bottom" || h == "bl" || h == "br" ? fitted.bottom()
                                                                 : cy;
      // The steps follow a pointer's course: hit test, press, drag, then apply to the keys. The
      // offsets are negated for drag, so right:10:0 passes -10 and 0.
      box.hitTest(x, y);
      box.beginDrag(x, y);
      box.drag(-dx, -dy, symmetric);
      curve.applyKeyFrameScaler();
      std::printf("%s\nscalebox=1\n", keyList(bound.keys, false).c_str());
    }
  }
  if (!gpu.close()) result = 1;
  return result;
}

// Works on text files alone, so neither verb opens a GpuSession or builds a scene.
int runSpline(const Args& p_args) {
  if (p_args.size() < 2) return fail("curve spline: missing verb (read or write)");
  if (p_args[1] == "read") {
    if (p_args.size() != 3) return fail("curve spline read: expected FILE");
    std::ifstream file(p_args[2], std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) return fail("cannot read curve file " + p_args[2]);
    if (!file.is_open()) return fail("cannot read curve file " + p_args[2]);
    orvo::StringParse in(text);
    int count = 0;
    for (;;) {
      orvo::Spline spline;
      // A failure short of the end of the text is cleared so that the next spline can still be
      // read. At the end the state is left as it is, and the loop stops when readSplineText
      // returns false.
      if (in.fail() && !in.eof()) in.clear();
      if (!orvo::readSplineText(in, spline)) break;
      std::string line = "spline=" + std::to_string(count) + " points=";
      char number[96];
      for (size_t i = 0; i < spline.points.size(); ++i) {
        const orvo::Spline::Point& p = spline.points[i];
        std::snprintf(number, sizeof(number), "%s%.6g:%.6g:%.6g", i ? "," : "", p.x, p.y, p.d2);
        line += number;
      }
      std::printf("%s\n", line.c_str());
      ++count;
    }
    std::printf("splines=%d\n", count);
    return 0;
  }
  if (p_args[1] == "write") {
    // The count includes spline, write and OUT, so 4 to 7 arguments mean one to four lists.
    if (p_args.size() < 4 || p_args.size() > 7) return fail("curve spline write: expected OUT and one to four X:Y,... lists");
    orvo::Spline curves[4];
    // All four curves start as the identity line, which a channel without a list keeps. A listed
    // channel drops those points before its own are added.
    for (orvo::Spline& curve : curves) curve.resetToIdentity();
    for (size_t list = 3; list < p_args.size(); ++list) {
      orvo::Spline& curve = curves[list - 3];
      curve.points.clear();
      size_t at = 0;
      const std::string& text = p_args[list];
      // For '0:0,1:1' the items end at 3 and 7, and at then becomes 8, past the size of 7. An
      // empty list or a trailing comma still yields one empty item, which is refused.
      while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(at, end - at);
        float x = 0.0f, y = 0.0f;
        char extra = 0;
        // Exactly two conversions must succeed. In 1:2x the %c takes the x and the result is 3, so
        // text after the second number is refused.
        if (std::sscanf(item.c_str(), "%f:%f%c", &x, &y, &extra) != 2)
          return fail("curve spline write: bad point '" + item + "' (expected X:Y)");
        curve.points.push_back({x, y, 0.0f});
        at = end + 1;
      }
      // Runs once the whole list is in, replacing the zeros pushed as second derivatives.
      curve.computeDerivatives();
    }
    const orvo::Spline* const out[4] = {&curves[0], &curves[1], &curves[2], &curves[3]};
    if (!orvo::writeCurveFile(p_args[2].c_str(), out)) return fail("cannot write curve file " + p_args[2]);
    std::printf("wrote %s\n", p_args[2].c_str());
    return 0;
  }
  return fail("curve spline: unknown verb '" + p_args[1] + "'");
}

// The log's console goes to standard error before any verb runs, which keeps it apart from the
// results printed on standard output.
int runCurve(const Args& p_args) {
  logToStandardError();
  if (p_args.empty()) return fail("curve: missing verb");
  if (p_args[0] == "run") return runCurveOps(p_args);
  if (p_args[0] == "scalebox") return runScaleBox(p_args);
  if (p_args[0] == "spline") return runSpline(p_args);
  return fail("curve: unknown verb '" + p_args[0] + "'");
}

}  // namespace

KVTOOL_AREA("curve",
            "kvtool curve run KEYS [--frames N] [--kind float|bool|int] [--name NAME] [--locked] OP...\n"
            "kvtool curve scalebox KEYS --select I,... --range S,E --width PX --fps F [--height PX] "
            "--drag HANDLE:DX:DY [--symmetric]\n"
            "kvtool curve spline read FILE\n"
            "kvtool curve spline write OUT X:Y,... [X:Y,...]...",
            runCurve);

}  // namespace kvtool
