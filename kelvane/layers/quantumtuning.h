// The tuning interface of the live (Quantum) compositor: a few process-wide values and
// parameterless operations that regenerate, clear, measure and adjust one channel's
// calibration by hand, test against the standard path and compress the keys. They act on the
// current Quantum compositor; without one they log "Quantum Compositor is not currently
// allocated (set Live Compositor to "Quantum")." and do nothing (requestProfiling needs none).
// The application binds them to no menu or window; kvtool qc tune runs them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/function.h"

namespace orvo {

struct QuantumTuningValues {
  int32_t channel = 2;                             // the single-channel operations' channel (Albedo)
  int32_t baseValues[6] = {0, 66, 122, 166, 194, 255};  // edited by hand, kept ascending
  uint32_t testChannelMask = 0;                    // channels the test run compares
  float plotFraction = 0.1f;                       // share of texels the curve plot draws
  float watermark = 0.0f;                          // uWatermark of every quantum pass
  bool profilingRequest = false;                   // the next markChannels clears and times the keys
  bool testRunActive = false;                      // keeps RenderChannel on path B
};

QuantumTuningValues& quantumTuning();

// What the last operations measured, for the callers that report it.
struct QuantumTuningResults {
  float badness = -1.0f;       // measure, adjust, set-base, test-current
  int32_t compressed = 0;      // compress
  float finalError = -1.0f;    // run-tests
  float sweepOverall = -1.0f;  // sweep
  float sweepMax = -1.0f;
};
QuantumTuningResults& quantumTuningResults();

void regenerateKeys();
void clearTuningKeys();
void requestProfiling();
void measureTuningChannel();
void adjustTuningChannel();
// Holds tuning base value i (0-5) between its neighbours, gives the six values to the tuning
// channel's calibration set and measures it.
void setTuningBaseValue(int p_index);
void applyTuningBaseValues();
void publishTuningValues();
// The badness of the live path against the whole stack at 256 x 256 for the tuning channel;
// -1 when it cannot run.
float testCurrent();
// Block-compresses the key and curve render targets of every key set (BC4, BC5, BC7) and
// recomposites; the number of textures compressed.
int compressKeys();
void runTuningTests();
void sweepTuningChannel();
void plotTuningChannel();

struct QuantumTuningOperation {
  std::string name;
  Function<void()> run;
};
// The thirteen operations (setTuningBaseValue once per index) as callables.
const std::vector<QuantumTuningOperation>& quantumTuningOperations();

}  // namespace orvo
