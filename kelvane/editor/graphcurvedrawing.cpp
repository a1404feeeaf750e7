// GraphCurveData's drawing inside the keyframe curve editor: the line sampled per pixel column,
// bool bands, held integer steps, the colour strip, keys, values, tangent handles, value
// markers, the previews of the time scaler and the scaler box, and the lock overlay.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/propertygroup.h"
#include "anim/timeline.h"
#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "editor/graphcurvedata.h"
#include "gui/control.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "resource/textstyle.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Falls back to p_fallback while no image is held, so that callers can still place and centre what
// they draw.
float widthOf(const SmartReference<TextureResource>& p_image, float p_fallback) {
  return p_image ? float(p_image->desc().width) : p_fallback;
}

float heightOf(const SmartReference<TextureResource>& p_image, float p_fallback) {
  return p_image ? float(p_image->desc().height) : p_fallback;
}

// Each call is a draw of its own: it binds, adds one quad and flushes. A caller with quads pending
// under another image must flush them first, as draw() does through endBatch(). Without p_color
// the quad is white; without an image only the colour is drawn.
void quadOf(TextureResource* p_image, float p_x0, float p_y0, float p_x1, float p_y1, const float* p_color = nullptr) {
  GUIDraw::bindProgram(p_image ? &p_image->texture() : nullptr, 0);
  GUIQuad q = GUIQuad::rect(p_x0, p_y0, p_x1, p_y1);
  if (p_color) q.setColour(p_color);
  else q.setColour(1.0f, 1.0f, 1.0f, 1.0f);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

void lineOf(float p_x0, float p_y0, float p_x1, float p_y1, float p_width, const float* p_color,
            TextureResource* p_image = nullptr) {
  GUIDraw::bindProgram(p_image ? &p_image->texture() : nullptr, 0);
  GUIDraw::addLine(p_x0, p_y0, p_x1, p_y1, p_width, p_color[0], p_color[1], p_color[2], p_color[3]);
  GUIDraw::flush();
}

// Whether a preview mark (a line from (p_xa, p_ya) to (p_xb, p_yb) with a key image of side
// p_side at its first end) can show inside p_clip (the editor's drawn area), and, when it can, whether one already went to
// the same pixels this draw: a dense curve then draws a mark a pixel, not a mark a key.
bool previewMarkIsNew(std::unordered_set<uint64_t>& r_drawn, const GUIQuad& p_clip, float p_xa, float p_ya,
                      float p_xb, float p_yb, float p_side) {
  // Half the key image plus one pixel of slack: a side of 7 widens the line's bounds by 4.5 on
  // each side, so a mark that only just touches the clip still counts as visible.
  const float h = p_side / 2.0f + 1.0f;
  if (std::max(p_xa, p_xb) + h < p_clip.left() || std::min(p_xa, p_xb) - h > p_clip.right() ||
      std::max(p_ya, p_yb) + h < p_clip.bottom() || std::min(p_ya, p_yb) - h > p_clip.top())
    return false;
  // Each coordinate is rounded to a whole pixel and kept in 16 bits, so that four of them fill one
  // 64-bit number; -1 becomes 65535.
  const auto pixel = [](float p_v) { return uint64_t(std::lround(p_v)) & 0xFFFFull; };
  // insert() reports false for a number already in the set. The check also records the mark, so it
  // must be asked once per mark and the mark drawn when it says true.
  return r_drawn.insert(pixel(p_xa) << 48 | pixel(p_ya) << 32 | pixel(p_xb) << 16 | pixel(p_yb)).second;
}

void textAt(const TextStyle& p_style, float p_x, float p_y, const char* p_text) {
  cpr::Mat::push();
  cpr::Mat::translate2D(p_x, p_y);
  drawFormattedText(p_style, "%s", p_text);
  cpr::Mat::pop();
}

// Moves each channel the share p_k of its way to 1: 0.2 with p_k 0.5 gives 0.6. Alpha is raised as
// well, so a caller that needs a set alpha writes it afterwards.
void lighten(const float* p_color, float p_k, float r_out[4]) {
  for (int i = 0; i < 4; ++i) r_out[i] = p_color[i] + (1.0f - p_color[i]) * p_k;
}

// Cuts a segment to the vertical band [p_y0, p_y1]; false when it lies wholly outside.
bool cutVertically(float& r_xa, float& r_ya, float& r_xb, float& r_yb, float p_y0, float p_y1) {
  // Only a segment with both ends on the same outer side is dropped. One that starts below the
  // band and ends above it crosses the band and has both ends cut.
  if ((r_ya < p_y0 && r_yb < p_y0) || (r_ya > p_y1 && r_yb > p_y1)) return false;
  auto cut = [&](float& r_x, float& r_y, float p_ox, float p_oy) {
    const float limit = r_y < p_y0 ? p_y0 : (r_y > p_y1 ? p_y1 : r_y);
    // The end slides along the segment, which keeps the slope. From (0, -10) to (10, 10) with the
    // band starting at 0, the first end moves to x = 0 + 10 * 10 / 20 = 5. The test for unequal
    // heights keeps the divisor from being zero.
    if (limit != r_y && p_oy != r_y) r_x = r_x + (p_ox - r_x) * (limit - r_y) / (p_oy - r_y);
    r_y = limit;
  };
  // The first end is saved before it moves, so that the second cut is still measured along the
  // whole segment.
  const float xa = r_xa, ya = r_ya;
  cut(r_xa, r_ya, r_xb, r_yb);
  cut(r_xb, r_yb, xa, ya);
  return true;
}

// Leaves a scissor pushed: the caller has to end its drawing with GUIDraw::popScissor(), on every
// path after this call.
void scissorOf(const Control& p_editor, const GUIQuad& p_rect) {
  float x = p_rect.left(), y = p_rect.bottom();
  // The rectangle is given in the coordinates of the editor's parent, so it is the parent that
  // converts it to root coordinates; without a parent it is taken as it is.
  if (Control* parent = p_editor.parentControl()) Control::toRoot(parent, x, y);
  GUIRect clip;
  // The fields are unsigned, and converting a negative float to an unsigned integer is undefined
  // in C++, so each number is raised to zero first.
  clip.x = uint32_t(std::max(0.0f, x));
  clip.y = uint32_t(std::max(0.0f, y));
  clip.width = uint32_t(std::max(0.0f, p_rect.width()));
  clip.height = uint32_t(std::max(0.0f, p_rect.height()));
  // Inside the editor's own clip (its inner area): zoomed in, a curve's rectangle reaches past
  // the editor, and the curve was drawn over the window's toolbar and caption.
  GUIDraw::pushScissor(clip, true);
}

}  // namespace

void GraphCurveData::drawClipped(const Control& p_editor, const GUIQuad& p_controlRect, const TextStyle& p_style,
                                 bool p_showValues, bool p_colorSet) {
  // A curve whose clip rectangle is wholly above or below the control returns here, before the
  // scissor is pushed, so push and pop stay paired.
  if (clipRect.bottom() > p_controlRect.top() || clipRect.top() < p_controlRect.bottom()) return;
  scissorOf(p_editor, clipRect);
  // draw() recolours the style for labels and values, so it gets a copy and the caller's style
  // stays as it was for the next curve.
  TextStyle style = p_style;
  draw(style, p_showValues, p_colorSet);
  GUIDraw::popScissor();
}

// The numbered steps run in paint order, each over the ones before it, so moving a step changes
// what covers what. graphRect, clipRect and the display range must be set before the call;
// graphRect places the curve, clipRect decides what is worth drawing.
void GraphCurveData::draw(TextStyle& r_style, bool p_showValues, bool p_colorSet) {
  loadImages();
  if (!property) return;
  const Timeline& t = timeline();
  const float x0 = graphRect.left(), y0 = graphRect.bottom(), W = graphRect.width(), H = graphRect.height();
  // nx() and ny() give fractions of graphRect, 0 at the left or bottom and 1 at the right or top.
  // Results outside 0 to 1 are normal when the view is zoomed in.
  auto X = [&](double p_frame) { return x0 + nx(p_frame) * W; };
  auto Y = [&](double p_value) { return y0 + ny(p_value) * H; };
  // 1.
  if (displayMax < displayMin)
    logWarning("PropertyCurveEditor::drawSelf - value range invalid %f %f", double(displayMin), double(displayMax));
  // 2. The label.
  {
    // The label sits at the left edge, at the height the curve has on the first selected frame. It
    // is left out when that value is outside the display range, as it would land off the curve's
    // rectangle.
    const double v = property->valueAt(float(t.selectedStart));
    const float n = ny(v);
    if (n >= 0.0f && n <= 1.0f) {
      r_style.setColor(color);
      textAt(r_style, x0, Y(v), label.c_str());
    }
  }
  // 3. The colour strip.
  if (p_colorSet) {
    // The strip is drawn with a blend state of its own, so blend mode 1 is set after it for the
    // curve and keys that follow.
    cpr::Render::setBlendState(&stripBlend);
    drawColorBlock(t.frameCount);
    GUIDraw::setBlendMode(1);
  }
  // 4. The curve line.
  const KeyFrameSequence& keys = property->keys;
  const uint32_t count = keys.getKeyFrameCount();
  // Index of the last frame. With no frames it is 0, because subtracting 1 from an unsigned zero
  // would wrap to 4294967295.
  const uint32_t last = t.frameCount > 0 ? t.frameCount - 1 : 0;
  if (isBoolProperty()) {
    // The bands lie side by side and their images are plain colours, so that neighbouring
    // bands of one state are drawn as one, those outside the clip not at all, and all the on
    // bands before all the off bands in shared draws: a bool keyed on each of a million frames
    // costs a few thousand draws, not one a key.
    std::vector<GUIQuad> bands[2];
    uint32_t pendingFrom = 0, pendingTo = 0;
    bool pendingOn = false, pending = false;
    auto emit = [&]() {
      if (!pending) return;
      pending = false;
      // This x0 hides the graph's left edge only inside emit(); X() still works with the outer
      // one. An on band reaches up to the height of value 1, an off band is only as high as its
      // image above the zero line.
      const float x0 = X(pendingFrom), x1 = X(pendingTo);
      if (x1 < clipRect.left() || x0 > clipRect.right()) return;
      const float top = pendingOn ? Y(1.0) : Y(0.0) + heightOf(images[IMAGE_BOOL_OFF], 4.0f);
      GUIQuad q = GUIQuad::rect(x0, Y(0.0), x1, top);
      q.setColour(1.0f, 1.0f, 1.0f, 1.0f);
      bands[pendingOn ? 0 : 1].push_back(q);
    };
    // Extends the pending band while the state is unchanged and the new piece starts where the
    // last one ended. Keys at 0 on, 10 on and 20 off with last frame 99 give two bands, 0 to 20
    // and 20 to 99. Keys must come in frame order, since an empty or backward piece is dropped.
    auto band = [&](uint32_t p_b, uint32_t p_c, bool p_on) {
      if (p_b >= p_c) return;
      if (pending && pendingOn == p_on && pendingTo == p_b) {
        pendingTo = p_c;
        return;
      }
      emit();
      pendingFrom = p_b, pendingTo = p_c, pendingOn = p_on, pending = true;
    };
    if (count == 0) {
      band(0, t.frameCount, property->get() != 0.0);
    } else {
      const KeyFrame* k = keys.keys();
      // Frames before the first key take that key's state, and frames after the last key keep the
      // last one's.
      if (k[0].frame != 0) band(0, k[0].frame, k[0].value != 0.0);
      for (uint32_t i = 0; i + 1 < count; ++i) band(k[i].frame, k[i + 1].frame, k[i].value != 0.0);
      if (k[count - 1].frame != last) band(k[count - 1].frame, last, k[count - 1].value != 0.0);
    }
    // band() stores a band only when a different one follows, so the final one is still pending
    // and needs this call.
    emit();
    for (int b = 0; b < 2; ++b) {
      if (bands[b].empty()) continue;
      TextureResource* image = images[b == 0 ? IMAGE_BOOL_ON : IMAGE_BOOL_OFF].get();
      GUIDraw::bindProgram(image ? &image->texture() : nullptr, 0);
      for (const GUIQuad& q : bands[b]) GUIDraw::addQuad(q);
      GUIDraw::flush();
    }
  } else {
    float lineColor[4];
    lighten(color, 0.5f, lineColor);
    if (count == 0) {
      const float y = Y(property->get());
      // Without keys the value is the same on each frame, so one flat line replaces the sampling.
      // Nothing else cuts it vertically here, hence the test against the clip.
      if (y >= clipRect.bottom() && y < clipRect.top()) lineOf(X(0.0), y, X(double(last)), y, 1.0f, lineColor);
    } else {
      const KeyFrame* k = keys.keys();
      // Each stretch between neighbouring keys is sampled by itself, so that samples fall on the
      // keys and corners stay sharp. Keys at 10 and 40 with last frame 99 give the blocks 0 to 10,
      // 10 to 40 and 40 to 99.
      if (k[0].frame != 0) drawSamplesBlock(0, k[0].frame, lineColor);
      for (uint32_t i = 0; i + 1 < count; ++i) drawSamplesBlock(k[i].frame, k[i + 1].frame, lineColor);
      if (k[count - 1].frame != last) drawSamplesBlock(k[count - 1].frame, last, lineColor);
    }
  }
  // 5. The keys. Runs of keys with one image share draw calls (their quads keep their order),
  // a key wholly outside the clip rectangle or on a pixel where the same image went draws no
  // quads: a curve of a million keys then
  // costs a few thousand draws instead of two a key.
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  TextureResource* batched = nullptr;
  bool batching = false;
  std::unordered_set<uint64_t> drawnSpots;
  // Sorted because the loop below looks up each key with a binary search; a plain search per key
  // would grow with keys times selected keys.
  const std::vector<uint32_t> selectedFrames = sortedSelectedFrames();
  // Sends the collected key quads. It has to run before anything else binds an image, and once
  // after the loop, or the last run of keys would not be sent by this step.
  auto endBatch = [&]() {
    if (batching) GUIDraw::flush();
    batching = false;
  };
  for (uint32_t i = 0; i < count; ++i) {
    const KeyFrame key = keys.getKeyFrame(i);
    const bool selected = std::binary_search(selectedFrames.begin(), selectedFrames.end(), key.frame);
    // The key on the timeline's current frame gets a highlighted image; together with the selected
    // state this picks one of four.
    const bool current = key.frame == t.frame;
    TextureResource* image = (current ? (selected ? images[IMAGE_KEY_SELECTED_HIGHLIGHTED] : images[IMAGE_KEY_HIGHLIGHTED])
                                      : (selected ? images[IMAGE_KEY_SELECTED] : images[IMAGE_KEY]))
                                 .get();
    const float side = image ? float(image->desc().width) : 7.0f;
    const float kx = X(double(key.frame)), ky = Y(key.value);
    const bool outside = kx + side / 2.0f < clipRect.left() || kx - side / 2.0f > clipRect.right() ||
                         ky + side / 2.0f < clipRect.bottom() || ky - side / 2.0f > clipRect.top();
    // A key drawn with the same image on a pixel already holding one adds nothing to see.
    // (Inside the clip rectangle both pixel numbers fit in 30 bits.)
    const uint64_t look = uint64_t(current) << 1 | uint64_t(selected);
    const auto pixel = [](float p_v) { return uint64_t(std::lround(p_v)) & 0x3FFFFFFFull; };
    const uint64_t spot = look << 60 | pixel(kx) << 30 | pixel(ky);
    // The test for outside comes first, so keys out of view are not entered in the set.
    if (!outside && drawnSpots.insert(spot).second) {
      if (!batching || image != batched) {
        endBatch();
        GUIDraw::bindProgram(image ? &image->texture() : nullptr, 0);
        batched = image;
        batching = true;
      }
      // Two quads go to the same place, first in the curve's colour and then in white. They share
      // one bind, and their order within the batch must stay.
      GUIQuad q = GUIQuad::rect(kx - side / 2.0f, ky - side / 2.0f, kx + side / 2.0f, ky + side / 2.0f);
      q.setColour(color);
      GUIDraw::addQuad(q);
      q.setColour(white);
      GUIDraw::addQuad(q);
    }
    // This is outside the spot test, so a selected key still gets its value when its quads were
    // skipped. The batch ends first because the icon and the text are drawn through other calls.
    if (p_showValues && selected) {
      endBatch();
      const uint32_t mode = uint32_t(key.lerptype);
      // The type is used as an offset from IMAGE_LINEAR_ICON, so the four icon images must follow
      // each other in the order of the lerp types. A type above 3 gets no icon.
      if (mode <= 3) {
        const float icon = widthOf(images[IMAGE_LINEAR_ICON], 8.0f);
        quadOf(images[IMAGE_LINEAR_ICON + mode].get(), kx - icon / 2.0f, ky - 16.0f - icon / 2.0f, kx + icon / 2.0f,
               ky - 16.0f + icon / 2.0f);
      }
      char text[64];
      std::snprintf(text, sizeof(text), "%.3f", key.value);
      r_style.setColor(color);
      textAt(r_style, kx + 8.0f, ky, text);
    }
  }
  endBatch();
  // 6. The current value.
  if (p_showValues) {
    const double v = property->get();
    // Only the position is clamped, the text still shows the true value. With the rectangle from 0
    // to 200, a value at or above the display maximum would sit at 200 and is held at 184, leaving
    // 16 pixels for the text.
    const float n = std::min(1.0f, std::max(0.0f, ny(v)));
    const float y = std::min(y0 + n * H, graphRect.top() - 16.0f);
    float textColor[4];
    lighten(color, 0.65f, textColor);
    textColor[3] = 1.0f;
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", v);
    r_style.setColor(textColor);
    textAt(r_style, X(double(t.frame)) + 8.0f, y, text);
  }
  // 7. The tangent handles.
  TangentHandleState shown = handles;
  // computeHandles() fills a copy, while the active flags below are read from the stored handles.
  // The positions come back as fractions of graphRect, like those of the keys.
  if (computeHandles(shown, true)) {
    const float in[2] = {x0 + W * shown.inX, y0 + H * shown.inY};
    const float out[2] = {x0 + W * shown.outX, y0 + H * shown.outY};
    const float knot[2] = {x0 + W * shown.knotX, y0 + H * shown.knotY};
    auto handle = [&](const float* p_at, bool p_active) {
      // A handle image is shown only when its centre is in the clip. Its line is cut separately
      // below, so the visible part of the line remains when the handle itself is out of view.
      if (!clipRect.contains(p_at[0], p_at[1])) return;
      const SmartReference<TextureResource>& image = p_active ? images[IMAGE_HANDLE_CLICKED] : images[IMAGE_HANDLE];
      const float w = widthOf(image, 7.0f), h = heightOf(image, 7.0f);
      quadOf(image.get(), p_at[0] - w / 2.0f, p_at[1] - h / 2.0f, p_at[0] + w / 2.0f, p_at[1] + h / 2.0f);
    };
    handle(in, handles.inActive);
    handle(out, handles.outActive);
    for (const float* end : {in, out}) {
      float xa = end[0], ya = end[1], xb = knot[0], yb = knot[1];
      if (cutVertically(xa, ya, xb, yb, clipRect.bottom(), clipRect.top()))
        lineOf(xa, ya, xb, yb, 2.0f, white, images[IMAGE_LINE_COLOR].get());
    }
  }
  // 8. The lock overlay.
  if (!isEditable()) quadOf(images[IMAGE_LOCK_OVERLAY].get(), x0, y0, graphRect.right(), graphRect.top());
}

// Draws the curve from frame p_a to p_b as a chain of short segments. C holds the height at the
// end of the previous segment and K the height at the end of the new one, so each segment starts
// where the last one stopped.
void GraphCurveData::drawSamplesBlock(uint32_t p_a, uint32_t p_b, const float p_color[4]) {
  if (p_a >= p_b || !property) return;
  const Timeline& t = timeline();
  const float W = graphRect.width(), H = graphRect.height(), x0 = graphRect.left(), y0 = graphRect.bottom();
  // 1.
  const float h = nx(double(p_a)), o = nx(double(p_b)) - h;
  if (W * o < 0.0f) {
    logWarning("GraphCurveData::drawSamplesBlock - Invalid rect for graph curve - %f", double(W));
    return;
  }
  const float nf = std::trunc(W * o);
  // A block under two pixels wide draws nothing. One sample would make the divisor n - 1 below
  // zero, and the negated comparison also turns away a width that is not a number.
  if (!(nf > 1.0f)) return;
  // A block 300.7 pixels wide gets n = 300, so 299 segments a little over a pixel each. The cap
  // bounds the work when zoomed far in, where segments simply become longer, and keeps the float
  // within the integer's range.
  const uint32_t n = nf > 100000.0f ? 100000u : uint32_t(nf);
  // 3.
  const bool stepped = property->step == 1.0f;
  const float fps = t.usableFps();
  // Turns a position across the graph back into a frame: with 100 to 200 selected, 0.25 gives 125.
  // A block that starts left of the view has negative positions, which give frames before the
  // selected start.
  auto frameOf = [&](float p_position) {
    return fps * (float(t.selectedStart) / fps + p_position * (float(t.selectedEnd) - float(t.selectedStart)) / fps);
  };
  auto valueAt = [&](float p_position) { return ny(property->valueAt(frameOf(p_position))); };
  // Read at p_a itself, not through frameOf(), whose float rounding could land just before the key
  // and return the previous held value.
  float C = ny(property->valueAt(float(p_a)));
  bool previousUsed = true;
  float previousPosition = h;
  const float bottom = clipRect.bottom(), top = clipRect.top();
  for (uint32_t i = 1; i < n; ++i) {
    const float position = h + o * float(i) / float(n - 1);
    const float xa = x0 + previousPosition * W, xb = x0 + position * W;
    // Segments beside the clip are skipped before the property is evaluated, which keeps a long
    // block cheap when only a little of it is in view.
    const bool used = xb >= clipRect.left() && xa <= clipRect.right();
    if (used) {
      // The segment before was skipped, so C is out of date and is read again at this segment's
      // start.
      if (!previousUsed) C = valueAt(previousPosition);
      float K = valueAt(position);
      // The last sample lies on p_b, where the next key's value already applies. Keeping C holds
      // the line flat right up to the key.
      if (stepped && i == n - 1) K = C;
      float sxa = xa, sya = y0 + C * H, sxb = xb, syb = y0 + K * H;
      if (cutVertically(sxa, sya, sxb, syb, bottom, top)) lineOf(sxa, sya, sxb, syb, 1.0f, p_color);
      C = K;
    }
    // Updated for skipped segments too, so that the next visible one starts at its own column and
    // not where drawing last stopped.
    previousUsed = used;
    previousPosition = position;
  }
  // 5. The held value's jump at the block's end.
  if (stepped) {
    // With 2 held up to p_b and 5 from there on, the samples stay at 2 and this vertical piece
    // joins 2 to 5. Both ends share one x, so the cut changes only the heights.
    const float x = x0 + (h + o) * W;
    float ya = y0 + C * H, yb = y0 + ny(property->valueAt(float(p_b))) * H, xa = x, xb = x;
    if (cutVertically(xa, ya, xb, yb, bottom, top)) lineOf(xa, ya, xb, yb, 1.0f, p_color);
  }
}

void GraphCurveData::drawColorBlock(uint32_t p_frameCount) {
  AnimatedPropertySet* set = getPropertySet();
  PropertyGroup* group = set && property ? set->findGroupOfProperty(property) : nullptr;
  if (!group) return;
  AnimatedProperty* channels[3] = {};
  const char* const shortNames[3] = {"R", "G", "B"};
  const char* const longNames[3] = {"Red", "Green", "Blue"};
  // Each channel is looked up by its short name and then by its long one, so a group may mix both.
  // If one of the three is not found, no strip is drawn.
  for (int c = 0; c < 3; ++c) {
    channels[c] = group->findProperty(shortNames[c], false, true);
    if (!channels[c]) channels[c] = group->findProperty(longNames[c], false, true);
    if (!channels[c]) return;
  }
  const float x0 = graphRect.left(), W = graphRect.width();
  const float bottom = graphRect.bottom(), top = graphRect.top();
  // With no keys on this curve's own property, one quad in the channels' present values covers the
  // frames and nothing is sampled.
  if (property->keys.getKeyFrameCount() == 0) {
    const float c[4] = {float(channels[0]->get()), float(channels[1]->get()), float(channels[2]->get()), colorStripAlpha};
    const uint32_t last = p_frameCount > 0 ? p_frameCount - 1 : 0;
    quadOf(nullptr, x0 + nx(0.0) * W, bottom, x0 + nx(double(last)) * W, top, c);
    return;
  }
  const float a = nx(0.0), span = nx(double(p_frameCount)) - a;
  if (W * span < 0.0f) {
    logWarning("GraphCurveData::drawColorBlock - Invalid rect for graph curve - %f", double(W));
    return;
  }
  const float nf = std::trunc(W * span);
  if (!(nf > 1.0f)) return;
  const uint32_t n = nf > 100000.0f ? 100000u : uint32_t(nf);
  const Timeline& t = timeline();
  const float fps = t.usableFps();
  float previous = x0 + a * W;
  // Each quad reaches from the previous column to this one and takes the colour at its right edge.
  // n is at least 2 here, so the division is defined.
  for (uint32_t i = 1; i < n; ++i) {
    const float position = a + span * float(i) / float(n - 1);
    const float x = x0 + position * W;
    if (x >= clipRect.left() && previous <= clipRect.right()) {
      const float frame =
          fps * (float(t.selectedStart) / fps + position * (float(t.selectedEnd) - float(t.selectedStart)) / fps);
      const float c[4] = {float(channels[0]->valueAt(frame)), float(channels[1]->valueAt(frame)),
                          float(channels[2]->valueAt(frame)), colorStripAlpha};
      quadOf(nullptr, previous, bottom, x, top, c);
    }
    previous = x;
  }
}

// Takes the first row whose bound is above the span, so the rows must stay in rising order. A span
// of 0.8 with base 0.234 takes step 0.1 and one decimal, and starts at floor(2.34 + 0.5) / 10 =
// 0.2.
void GraphCurveData::valueMarkerStep(float p_span, float p_base, float& r_step, int& r_decimals, float& r_start) {
  static const struct {
    float below;
    int decimals;
    float step;
    float scale;  // 0: floor(o + 0.5); -1: floor(o); else floor(scale * o + 0.5) / scale
  } kSteps[] = {{1.5e-7f, 8, 1e-8f, 0.0f},    {1.5e-6f, 7, 1e-7f, 0.0f},    {1.5e-5f, 6, 1e-6f, 0.0f},
                {0.00015f, 5, 1e-5f, 0.0f},   {0.0015f, 4, 0.0001f, 10000.0f}, {0.015f, 3, 0.001f, 1000.0f},
                {0.15f, 2, 0.01f, 100.0f},    {1.5f, 1, 0.1f, 10.0f},       {15.0f, 0, 1.0f, -1.0f},
                {150.0f, 0, 10.0f, -1.0f},    {1500.0f, 0, 100.0f, -1.0f},  {15000.0f, 0, 1000.0f, -1.0f},
                {150000.0f, 0, 10000.0f, -1.0f}, {1500000.0f, 0, 100000.0f, -1.0f}};
  // Set before the search, so that a span too large for the table, or one that is not a number,
  // leaves the step at 0, which the caller takes as no markers.
  r_step = 0.0f;
  r_decimals = 0;
  r_start = 0.0f;
  for (const auto& row : kSteps) {
    if (!(p_span < row.below)) continue;
    r_step = row.step;
    r_decimals = row.decimals;
    if (row.scale == 0.0f) r_start = std::floor(p_base + 0.5f);
    else if (row.scale < 0.0f) r_start = std::floor(p_base);
    else r_start = std::floor(row.scale * p_base + 0.5f) / row.scale;
    return;
  }
}

void GraphCurveData::drawValueMarkers(const Control& p_editor, const GUIQuad& p_view, const TextStyle& p_style) {
  loadImages();
  if (!property) return;
  scissorOf(p_editor, clipRect);
  TextStyle style = p_style;
  style.setColor(color[0], color[1], color[2], 0.5f);
  const float h = p_view.height();
  if (isBoolProperty()) {
    textAt(style, p_view.left(), p_view.bottom(), "OFF");
    textAt(style, p_view.left(), p_view.top() - 20.0f, "ON");
  } else if (h > 0.0f && graphRect.height() > 0.0f) {
    // The span of values seen in the view, and below it the value at the view's bottom. A view 100
    // high in a graph 400 high with display span 8 shows a span of 2. If the graph starts 200
    // pixels below the view and displayMin is 0, the view's bottom is at 4.
    const float u = float(double(h) / double(graphRect.height()) * displaySpan());
    const float o = displayMin - (graphRect.bottom() - p_view.bottom()) / h * u;
    float step = 0.0f, start = 0.0f;
    int decimals = 0;
    valueMarkerStep(u, o, step, decimals, start);
    // Checked before the division by step and the conversion to an integer, which is undefined for
    // infinity and for a value that is not a number.
    if (step > 0.0f && std::isfinite(u) && std::isfinite(o)) {
      char format[16];
      std::snprintf(format, sizeof(format), "%%.%if", decimals);
      const float mh = heightOf(images[IMAGE_HORIZONTAL_MARKER], 1.0f);
      // One step more than fits, because the start can lie below the view's bottom. Span 8 from
      // 2.5 starts at 2 and tries 2 to 11; 11 is at or above the top and is skipped.
      const int64_t n = int64_t(std::trunc(u / step)) + 1;
      for (int64_t i = 0; i <= n && i < 100000; ++i) {
        // Worked out from the index and not by adding the step again and again, so rounding errors
        // do not build up towards the top.
        const float m = start + float(i) * step;
        const float F = (m - o) / u;
        if (!(F < 1.0f)) continue;
        const float y = p_view.bottom() + F * h;
        quadOf(images[IMAGE_HORIZONTAL_MARKER].get(), p_view.left(), y - mh / 2.0f, p_view.right(), y + mh / 2.0f);
        char text[64];
        std::snprintf(text, sizeof(text), format, double(m));
        textAt(style, p_view.left() + 2.0f, y, text);
      }
    }
  }
  GUIDraw::popScissor();
}

// Shows where keys would go if the range p_s0 to p_s1 were stretched onto p_d0 to p_d1; the keys
// themselves are not changed. A negative p_d0 means there is nothing to show.
void GraphCurveData::drawTimeScalePreview(int32_t p_s0, int32_t p_s1, int32_t p_d0, int32_t p_d1,
                                          const GUIQuad& p_visible) {
  loadImages();
  if (!property || p_d0 < 0) return;
  const float x0 = graphRect.left(), y0 = graphRect.bottom(), W = graphRect.width(), H = graphRect.height();
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float side = widthOf(images[IMAGE_TIME_SCALED_PREVIEW], 7.0f);
  std::unordered_set<uint64_t> drawn;
  for (uint32_t i = 0; i < property->keys.getKeyFrameCount(); ++i) {
    const KeyFrame key = property->keys.getKeyFrame(i);
    const int64_t f = int64_t(key.frame);
    int64_t g = f;
    // Keys outside the range shift along with its nearer end. Stretching 10 to 20 onto 10 to 40
    // moves frame 15 to 25 and frame 25 to 45, while frame 5 stays and gets no mark.
    if (f < p_s0) g = f - (p_s0 - p_d0);
    else if (f > p_s1) g = f - (p_s1 - p_d1);
    else if (p_s1 != p_s0)
      g = int64_t(Timeline::roundFramePosition(double(f - p_s0) / double(p_s1 - p_s0) * double(p_d1 - p_d0) + double(p_d0)));
    if (g == f) continue;
    const float y = y0 + ny(key.value) * H;
    const float xg = x0 + nx(double(g)) * W, xf = x0 + nx(double(f)) * W;
    if (!previewMarkIsNew(drawn, p_visible, xg, y, xf, y, side)) continue;
    lineOf(xg, y, xf, y, 2.0f, white, images[IMAGE_TIME_SCALE_LINE_COLOR].get());
    quadOf(images[IMAGE_TIME_SCALED_PREVIEW].get(), xg - side / 2.0f, y - side / 2.0f, xg + side / 2.0f, y + side / 2.0f, color);
    quadOf(images[IMAGE_TIME_SCALED_PREVIEW].get(), xg - side / 2.0f, y - side / 2.0f, xg + side / 2.0f, y + side / 2.0f, white);
  }
}

// Runs a copy of each selected key through the scaler and joins its new place to the old one,
// leaving the property's keys untouched until the scaling is applied elsewhere.
void GraphCurveData::drawScalerPreview(const GUIQuad& p_visible) {
  loadImages();
  if (!property || !scaler.isScaled()) return;
  const float x0 = graphRect.left(), y0 = graphRect.bottom(), W = graphRect.width(), H = graphRect.height();
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float side = widthOf(images[IMAGE_TIME_SCALED_PREVIEW], 7.0f);
  std::unordered_set<uint64_t> drawn;
  for (uint32_t i = 0; i < selectionCount(); ++i) {
    uint32_t index = 0;
    // A selection entry for which no key index is found is passed over.
    if (!selectedKnotKeyFrameIndex(i, index)) continue;
    const KeyFrame key = property->keys.getKeyFrame(index);
    KeyFrame moved = key;
    double frame = double(key.frame);
    if (!scaler.scaleKeyFrame(moved, frame)) continue;
    // The double position is rounded here because moved.frame has already lost its fraction in
    // scaleKeyFrame().
    const uint32_t rounded = Timeline::roundFramePosition(frame);
    const float xn = x0 + nx(double(rounded)) * W, yn = y0 + ny(moved.value) * H;
    const float xo = x0 + nx(double(key.frame)) * W, yo = y0 + ny(key.value) * H;
    if (!previewMarkIsNew(drawn, p_visible, xn, yn, xo, yo, side)) continue;
    lineOf(xn, yn, xo, yo, 2.0f, white, images[IMAGE_TIME_SCALE_LINE_COLOR].get());
    quadOf(images[IMAGE_TIME_SCALED_PREVIEW].get(), xn - side / 2.0f, yn - side / 2.0f, xn + side / 2.0f, yn + side / 2.0f, color);
    quadOf(images[IMAGE_TIME_SCALED_PREVIEW].get(), xn - side / 2.0f, yn - side / 2.0f, xn + side / 2.0f, yn + side / 2.0f, white);
  }
}

}  // namespace orvo
