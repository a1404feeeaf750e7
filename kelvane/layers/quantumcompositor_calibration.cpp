// Calibration of the live compositor's channels: on 256 x 256 calibration key sets with the
// edited layer replaced by grey noise, the quantum pass is measured against the real stack to
// choose per channel linear interpolation (mode 0) or piecewise curves (mode 1), curves of four
// components within a budget, and the six base values of the curves.
#include <algorithm>
#include <cstring>

#include "gui/progresswindow.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"
#include "layers/quantumcompositor.h"
#include "layers/quantumtests.h"
#include "layers/quantumtuning.h"

namespace orvo {

namespace {

// Chooses, for each eligible channel, between linear interpolation and piecewise curves, and where
// the six base values of the curves lie. calibrate() picks the channels and lets
// chooseFourChannelCurves() measure both methods and spend the budget for four-component curves.
// It then repeats generateKeys() and adjustStep() on a channel until the search ends. The work
// happens on the calibration key sets, and the outcome is copied to the live ones. The measuring
// has to come first, because the later choice reads the linearBadness it leaves behind.
uint64_t packBaseValues(const uint8_t p_values[6]) {
  uint64_t key = 0;
  for (int i = 0; i < 6; ++i) key |= uint64_t(p_values[i]) << (8 * i);
  return key;
}

// Byte i of the key is value i, so 0x3300 unpacks to 0, 51 and four zeros.
void unpackBaseValues(uint64_t p_key, uint8_t r_values[6]) {
  for (int i = 0; i < 6; ++i) r_values[i] = uint8_t((p_key >> (8 * i)) & 0xFFu);
}

ErrorHistogram storedHistogram(const QuantumCompositor::KeySet& p_set) {
  ErrorHistogram histogram;
  std::memcpy(histogram.bins, p_set.errorHistogram, sizeof(histogram.bins));
  histogram.rms = p_set.rms;
  histogram.max = p_set.max;
  return histogram;
}

void storeHistogram(QuantumCompositor::KeySet& r_set, const ErrorHistogram& p_histogram) {
  std::memcpy(r_set.errorHistogram, p_histogram.bins, sizeof(r_set.errorHistogram));
  r_set.rms = p_histogram.rms;
  r_set.max = p_histogram.max;
}

void releaseSubKeys(QuantumCompositor::KeySet& r_set) {
  for (SmartReference<TextureResource>& entry : r_set.subKeyCache) entry = nullptr;
}

}  // namespace

// Splits the 256 error bins into seven ranges at the six base values and keeps the largest error
// of each range in m. A base value then moves towards its worse neighbour range when the two
// differ by more than a quarter. Value t lies between m[t] and m[t + 1].
bool QuantumCompositor::KeySet::adjustBaseValues(const ErrorHistogram& p_histogram) {
  float m[7] = {};
  int s = 0;
  for (int j = 0; j < 256; ++j) {
    if (s < 6 && j == baseValues[s]) ++s;
    m[s] = std::max(m[s], p_histogram.bins[j]);
  }
  int b[6];
  for (int i = 0; i < 6; ++i) b[i] = baseValues[i];
  for (int t = 0; t < 6; ++t) {
    const float L = m[t], R = m[t + 1];
    const float ratio = std::max(L, R) / std::max(0.1f, std::min(L, R));
    if (!(ratio > 1.25f)) continue;
    // The lower neighbour has been moved already and the upper one has not. The limits below keep
    // at least one level between neighbours, so ascending values stay ascending.
    const int lower = t == 0 ? 0 : b[t - 1];
    const int upper = t == 5 ? 255 : b[t + 1];
    // A ratio above 2 with room on both sides doubles the step. With neighbours at 0 and 102, a
    // value of 51 and errors of 6 below and 2 above, the ratio is 3 and the value goes to 49.
    const int big = (lower < b[t] - 2 && b[t] + 2 < upper && ratio > 2.0f) ? 1 : 0;
    if (R == 0.0f) b[t] += (lower - b[t]) / 2;
    const int low = t == 0 ? 0 : lower + big + 1;
    const int high = t == 5 ? 255 : upper - big - 1;
    if (L > R && b[t] > low) b[t] -= big + 1;
    else if (L < R && b[t] < high) b[t] += big + 1;
  }
  uint8_t next[6];
  for (int i = 0; i < 6; ++i) next[i] = uint8_t(std::clamp(b[i], 0, 255));
  const bool same = std::memcmp(next, baseValues, sizeof(next)) == 0;
  if (same || triedBaseValues.count(packBaseValues(next))) {
    converged = true;
    return false;
  }
  // The key is taken before setBaseValues() overwrites the values, since the badness belongs to
  // the set that was measured, not to the next one.
  const uint64_t previous = packBaseValues(baseValues);
  setBaseValues(next);
  triedBaseValues[previous] = p_histogram.badness();
  QuantumTuningValues& tuning = quantumTuning();
  for (int i = 0; i < 6; ++i) tuning.baseValues[i] = next[i];
  return true;
}

void QuantumCompositor::publishTuningValues() {
  QuantumTuningValues& tuning = quantumTuning();
  const int channel = tuning.channel >= 0 && tuning.channel < 24 ? tuning.channel : 2;
  const KeySet& set = calibrationKeySet(channel);
  for (int i = 0; i < 6; ++i) tuning.baseValues[i] = set.baseValues[i];
}

void QuantumCompositor::chooseFourChannelCurves(uint32_t p_mask, ProgressWindow* p_progress) {
  std::vector<int> channels;
  for (int d = 0; d < 24; ++d)
    if (p_mask & (1u << d)) channels.push_back(d);
  const size_t N = channels.size();
  int growth = 0, costs = 0;
  bool measured = false;
  for (size_t n = 0; n < N; ++n) {
    const int d = channels[n];
    if (p_progress) p_progress->setProgress(float(n) * 0.25f / float(N));
    KeySet& S = calibrationKeySet(d);
    if (S.converged) continue;
    keySets[d].channel = d;
    S.channel = d;
    const int components = channelBufferFormat(project->mapOptions.formats[d], 0).channelCount;
    S.mode = 0;
    generateKeys(S, true);
    ErrorHistogram histogram = measureChannelError(d, *this);
    S.linearBadness = histogram.badness();
    measured = true;
    growth += 2 * components;
    // Below 2 the piecewise measurements are skipped and the channel is charged for its keys only.
    if (S.linearBadness < 2.0f) {
      S.bestBadness = S.linearBadness;
      costs += components;
      continue;
    }
    const bool four = S.fourChannelCurves;
    S.fourChannelCurves = true;
    S.mode = 1;
    generateKeys(S, true);
    S.fourChannelBadness = measureChannelError(d, *this).badness();
    S.fourChannelCurves = four;
    // With the flag back at its old value, generateKeys() drops curves of the other format and
    // builds them again before this second measurement.
    generateKeys(S, true);
    histogram = measureChannelError(d, *this);
    S.piecewiseBadness = histogram.badness();
    S.initialBadness = S.piecewiseBadness;
    storeHistogram(S, histogram);
    costs += 2 * components;
  }
  // Every measured channel brings twice its components, with 12 as the floor, and pays one share
  // when linear or two when piecewise. A linear channel of 3 components and a piecewise one of 1
  // give max(12, 8) - 5 = 7 left for upgrades.
  int budget = measured ? std::max(12, growth) - costs : 12;
  for (float factor : {0.7f, 0.9f, 1.0f}) {
    for (int d : channels) {
      KeySet& S = calibrationKeySet(d);
      if (S.converged || S.mode != 1 || S.fourChannelCurves) continue;
      const int components = channelBufferFormat(project->mapOptions.formats[d], 0).channelCount;
      if (budget >= components && S.piecewiseBadness > S.fourChannelBadness * factor) {
        S.fourChannelCurves = true;
        S.initialBadness = -1.0f;
        // The stored histogram is of the three-curve mode; the search measures the new curves.
        S.rms = S.max = -1.0f;
        budget -= components;
      }
    }
  }
}

bool QuantumCompositor::adjustStep(int p_channel) {
  KeySet& S = calibrationKeySet(p_channel);
  if (S.converged || !S.isReady(*this)) return false;
  // A negative rms marks a histogram that has not been measured for the current curves.
  if (S.rms < 0.0f) {
    storeHistogram(S, measureChannelError(p_channel, *this));
    if (S.initialBadness == -1.0f) S.initialBadness = storedHistogram(S).badness();
  }
  const ErrorHistogram histogram = storedHistogram(S);
  const float b = histogram.badness();
  S.bestBadness = std::min(S.bestBadness, b);
  if (S.max < 1.0f) {
    S.converged = true;
    S.triedBaseValues[packBaseValues(S.baseValues)] = b;
  }
  // After more than ten recorded sets, a gain of less than a tenth on the initial badness ends the
  // search here, without finishSearch().
  if (S.triedBaseValues.size() > 10 && S.bestBadness > 0.9f * S.initialBadness) {
    S.converged = true;
    return false;
  }
  // New base values make the old curves stale. The sub-key cache is indexed by level, so only
  // levels not seen before are rendered.
  if (S.adjustBaseValues(histogram)) buildCurves(p_channel, S.curves, true);
  if (!S.converged && S.triedBaseValues.size() <= 250) return false;
  finishSearch(p_channel);
  return false;
}

void QuantumCompositor::finishSearch(int p_channel) {
  // The search is over: the best set tried goes to both key sets.
  KeySet& S = calibrationKeySet(p_channel);
  S.converged = true;
  float best = 10000.0f;
  uint8_t chosen[6];
  // The current values stand in when no recorded set has a badness below 10000.
  std::memcpy(chosen, S.baseValues, sizeof(chosen));
  for (const auto& entry : S.triedBaseValues)
    if (entry.second < best) {
      best = entry.second;
      unpackBaseValues(entry.first, chosen);
    }
  keySets[p_channel].setBaseValues(chosen);
  S.setBaseValues(chosen);
  S.bestBadness = best;
  buildCurves(p_channel, S.curves, true);
  // Released only now because buildCurves() reads the cache. The entries are nulled and not
  // erased, as the cache is indexed directly by level.
  releaseSubKeys(S);
}

bool QuantumCompositor::calibrate(ProgressWindow* p_progress) {
  if (!project || !quantumLayer()) return false;
  uint32_t eligible = 0;
  for (int c = 2; c < 24; ++c) {
    if (!(project->channelMask & (1u << c)) || (ignoredChannels & (1u << c)) || !(quantumChannelMask() & (1u << c)))
      continue;
    if (calibrationKeySet(c).converged) continue;
    eligible |= 1u << c;
  }
  if (!eligible) return false;
  chooseFourChannelCurves(eligible, p_progress);
  int N = 0;
  for (int c = 0; c < 24; ++c) N += (eligible >> c) & 1;
  bool result = false;
  int n = 0;
  for (int c = 2; c < 24; ++c) {
    if (!(eligible & (1u << c))) continue;
    if (p_progress) p_progress->setProgress(0.25f + 0.25f * float(n) / float(N));
    ++n;
    KeySet& S = calibrationKeySet(c);
    if (S.converged) continue;
    generateKeys(S, true);
    if (S.linearBadness < 1.5f) {
      S.mode = 0;
    } else {
      S.mode = 1;
      for (int step = 0; step < 250 && !S.converged; ++step) {
        generateKeys(S, true);
        adjustStep(c);
      }
      // 250 steps try at most 250 sets: the best of them is taken rather than the last.
      if (!S.converged) finishSearch(c);
      // The search may end worse than plain interpolation did, in which case the channel goes back
      // to mode 0.
      if (S.linearBadness < S.bestBadness) {
        S.bestBadness = S.linearBadness;
        S.mode = 0;
      }
    }
    // Linear interpolation runs between the keys of 0 and 255 (the pass reads the ends as 0
    // and 1), so a channel that ends in mode 0 keeps the default base values.
    if (S.mode == 0) {
      const uint8_t defaults[6] = {0, 51, 102, 153, 204, 255};
      if (std::memcmp(keySets[c].baseValues, defaults, sizeof(defaults)) != 0) keySets[c].setBaseValues(defaults);
    }
    keySets[c].mode = S.mode;
    keySets[c].fourChannelCurves = S.fourChannelCurves;
    S.converged = true;
    publishTuningValues();
    releaseSubKeys(S);
    result = true;
  }
  if (p_progress) p_progress->setProgress(0.5f);
  return result;
}

}  // namespace orvo
