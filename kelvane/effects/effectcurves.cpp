/*
 * Evaluates a set of five splines per channel into the colour table that the base class builds and
 * renders. The splines are the only state of its own that is stored: the editors work on them
 * directly, the hash and the file blocks read them, and lutValue samples them. After a load or a
 * restore the tables are built again from the splines. Entry order is the same throughout, with
 * master at 0, the colour components at 1 to 3 and opacity at 4.
 */
#include "effects/effectcurves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/serializer.h"
#include "gui/autoframe.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/splineeditor.h"
#include "layers/layerhash.h"

namespace orvo {

namespace {

// One row per curve, in entry order, so the row index is the same k that selects the spline.
constexpr float kEditorColors[EffectColorLUT::kEntries][3] = {
    {0.85f, 0.85f, 0.85f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.25f, 1.0f}, {1.0f, 1.0f, 0.0f}};

// NaN (a curve through points far outside the unit square) gives 0.
float clamp01(float p_value) { return p_value > 0.0f ? std::min(p_value, 1.0f) : 0.0f; }

}  // namespace

// The curves need their points before buildAllLUTs samples them. At this stage virtual calls reach
// this class's lutValue, which they could not do from a base constructor.
EffectCurves::EffectCurves() {
  for (auto& channel : curves)
    for (Spline& curve : channel) curve.resetToIdentity();
  channelBits &= ~2u;
  registerParameter("spline", EffectParameterKind::Curves, typeid(Spline[kEffectChannels][kEntries]), curves);
  buildAllLUTs();
}

std::array<float, 4> EffectCurves::lutValue(int p_channel, float p_x) const {
  if (p_channel < 0 || p_channel >= kEffectChannels) return {p_x, p_x, p_x, p_x};
  const Spline* c = curves[p_channel];
  return {clamp01(c[0].evaluate(c[1].evaluate(p_x))), clamp01(c[0].evaluate(c[2].evaluate(p_x))),
          clamp01(c[0].evaluate(c[3].evaluate(p_x))), clamp01(c[4].evaluate(p_x))};
}

AutoWindow* EffectCurves::placeChannelSettings(AutoWindow* p_parent, int p_channel) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return nullptr;
  // These references keep the new editors alive until the frame takes them as children, since the
  // editors table holds plain pointers. The table is filled before the base builds its panel, so a
  // selection made during that call finds the new editors.
  SmartReference<SplineEditor> made[kEntries];
  for (int k = 0; k < kEntries; ++k) {
    made[k] = SmartReference<SplineEditor>(new SplineEditor);
    editors[p_channel][k] = made[k].get();
  }
  AutoWindow* window = EffectColorLUT::placeChannelSettings(p_parent, p_channel);
  AutoFrame* frame = panels[p_channel].histogramFrame;
  EffectCurves* self = this;
  const int c = p_channel;
  for (int k = 0; k < kEntries; ++k) {
    SplineEditor* editor = made[k].get();
    editor->setColor(kEditorColors[k][0], kEditorColors[k][1], kEditorColors[k][2], 1.0f);
    if (frame) editor->setQuad(frame->getQuad());
    // All five editors share the frame's quad, so only the selected one may be visible.
    editor->setHidden(k != selectedEntry(c));
    editor->setEnabled(true);
    editor->setSpline(&curves[c][k]);
    editor->changeCallback = Function<void()>([self, c]() { self->settingsChanged(c); });
    if (frame) frame->addChild(SmartReference<Control>(editor));
  }
  SplineEditor* master = made[0].get();
  // The master editor shows the three component curves behind its own. Opacity is left out because
  // it does not pass through the master curve.
  master->backgroundSplines = {&curves[c][1], &curves[c][2], &curves[c][3]};
  master->backgroundColors = {{0.2f, 0.0f, 0.0f, 0.2f}, {0.0f, 0.15f, 0.0f, 0.2f}, {0.0f, 0.05f, 0.3f, 0.3f}};
  return window;
}

void EffectCurves::selectLUTChannel(int p_entry, int p_channel) {
  // The base runs first so that selectedEntry below returns the new choice.
  EffectColorLUT::selectLUTChannel(p_entry, p_channel);
  if (p_channel < 0 || p_channel >= kEffectChannels) return;
  const int shown = selectedEntry(p_channel);
  for (int k = 0; k < kEntries; ++k)
    if (editors[p_channel][k]) editors[p_channel][k]->setHidden(k != shown);
  LUTPanel& panel = panels[p_channel];
  if (panel.resetButton) panel.resetButton->setTooltip("painteffect_curves_reset", false);
  if (panel.resetAllButton) panel.resetAllButton->setTooltip("painteffect_curves_reset_all", false);
}

void EffectCurves::resetLUTChannel(int p_entry, int p_channel) {
  // The curve itself, whether or not a panel was ever built.
  if (p_channel < 0 || p_channel >= kEffectChannels || p_entry < 0 || p_entry >= kEntries) return;
  curves[p_channel][p_entry].resetToIdentity();
}

uint64_t EffectCurves::settingsHash(int p_channel) const {
  uint64_t hash = EffectColorLUT::settingsHash(p_channel);
  if (p_channel < 0 || p_channel >= kEffectChannels) return hash;
  for (const Spline& curve : curves[p_channel]) {
    // The second derivatives are part of the hash, so they must be current; otherwise equal curves
    // could hash differently depending on whether they had been evaluated yet.
    curve.ensureDerivatives();
    // The count marks where each curve ends: without it, curves of 2 and 3 points could hash like
    // curves of 3 and 2 with the same points in sequence.
    hash = layerHashByte(hash, uint8_t(curve.points.size() & 0xFF));
    for (const Spline::Point& point : curve.points) {
      hash = layerHashBytes(hash, &point.d2, 4);
      hash = layerHashBytes(hash, &point.x, 4);
      hash = layerHashBytes(hash, &point.y, 4);
    }
  }
  return hash;
}

bool EffectCurves::serialize(Serializer& r_serializer) const {
  bool ok = EffectColorLUT::serialize(r_serializer);
  {
    Serializer::WriteBlock block("EfCurve", r_serializer);
    // One bit per channel; all 24 are set because the loop below writes every channel. The curve
    // blocks carry no index, so the reader relies on this channel-then-entry order.
    block.addU32("channels", 0xFFFFFFu);
    ok = block.finish() && ok;
  }
  std::vector<float> run;
  for (int c = 0; c < kEffectChannels; ++c)
    for (int k = 0; k < kEntries; ++k) {
      const Spline& curve = curves[c][k];
      Serializer::WriteBlock block("EfCurvEd", r_serializer);
      const uint32_t n = uint32_t(curve.points.size());
      block.addU32("hcount", n);
      if (n > 0) {
        run.clear();
        for (const Spline::Point& point : curve.points) run.push_back(point.x), run.push_back(point.y);
        // Each point takes 8 bytes, x then y, so 3 points give 24. The second derivative is not
        // stored, and loading computes it again.
        block.addBytes("hbuff", run.data(), n * 8);
      }
      ok = block.finish() && ok;
    }
  return ok;
}

bool EffectCurves::deserialize(Serializer& r_serializer) {
  const bool found = EffectColorLUT::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // A missing block then leaves the stream where it was for the next reader. The previous setting
  // is put back before returning.
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock head("EfCurve", r_serializer);
  if (head.found()) {
    uint32_t channels = 0;
    head.readBlockU32("channels", &channels);
    channels &= 0xFFFFFFu;
    for (int c = 0; c < kEffectChannels; ++c) {
      // A channel whose bit is clear has no blocks to read and keeps its curves. With a mask of 5,
      // the first five blocks belong to channel 0 and the next five to channel 2.
      if (!((channels >> c) & 1u)) continue;
      for (int k = 0; k < kEntries; ++k) {
        Serializer::ReadBlock block("EfCurvEd", r_serializer);
        if (!block.found()) continue;
        Spline& curve = curves[c][k];
        uint32_t n = 0;
        block.readBlockU32("hcount", &n);
        const Serializer::FieldHeader* field = n > 0 ? block.findField("hbuff") : nullptr;
        // A size mismatch is logged but does not stop the load: a count of 4 with 24 stored bytes
        // yields min(4, 3) = 3 points.
        if (field && uint64_t(field->size) != uint64_t(n) * 8)
          logError("ReadBlock read size error, field '%s' expected %llu bytes, read %u. Check that this is a valid "
                   "file, and that types are not mis-matched.",
                   "hbuff", static_cast<unsigned long long>(uint64_t(n) * 8), unsigned(field->size));
        // As many points as both the count and the stored bytes give; fewer than two (or none
        // stored) give the diagonal.
        const uint32_t points = field ? std::min<uint32_t>(n, field->size / 8) : 0;
        if (points < 2) {
          curve.resetToIdentity();
          continue;
        }
        const char* data = block.fieldData(*field);
        curve.points.clear();
        for (uint32_t i = 0; i < points; ++i) {
          Spline::Point point{0.0f, 0.0f, 0.0f};
          std::memcpy(&point.x, data + i * 8, 4);
          std::memcpy(&point.y, data + i * 8 + 4, 4);
          // A point that is no finite number is damage and is left out.
          if (std::isfinite(point.x) && std::isfinite(point.y)) curve.points.push_back(point);
        }
        // Dropping damaged points can leave too few, so the minimum of two is tested again: 3
        // stored points with 2 damaged ones give the diagonal.
        if (curve.points.size() < 2) {
          curve.resetToIdentity();
          continue;
        }
        curve.computeDerivatives();
      }
    }
  }
  r_serializer.rewindOnMiss = rewind;
  // Runs even when no curve block was found, so the tables match whatever the curves now hold. The
  // return value reports only the base's block.
  buildAllLUTs();
  return found;
}

}  // namespace orvo
