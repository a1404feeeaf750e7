/*
 * Hand-run calibration tools for the current Quantum compositor. Inputs come from one process-wide
 * set of values and outcomes go to another, so the operations need no parameters or return values
 * to work together. Most single-channel work follows one path: fetch the channel's calibration
 * set, generate its keys, measure the error, then store the histogram in the set and its badness
 * in the results. Nothing reaches the live key sets until the calibrated base values are applied
 * to them. Key compression is separate: it replaces textures in the live sets directly and then
 * recomposites.
 */
#include "layers/quantumtuning.h"

#include <cstring>

#include "bc/blockcompression.h"
#include "core/log.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerstackevaluation.h"
#include "layers/quantumcompositor.h"
#include "layers/quantumtests.h"
#include "layers/texturecompare.h"
#include "paintsupport/layerpaintsupport.h"

namespace orvo {

namespace {

// The current Quantum compositor; the warning when there is none, then one more look.
QuantumCompositor* tuningCompositor() {
  if (QuantumCompositor* q = QuantumCompositor::current()) return q;
  logWarning("Quantum Compositor is not currently allocated (set Live Compositor to \"Quantum\").");
  return QuantumCompositor::current();
}

// An index outside 0-23 falls back to channel 2 without changing the stored value, so -1 and 24
// both tune channel 2. Callers index key sets and opacities with the result and therefore go
// through here instead of reading the field.
int tuningChannel() {
  const int c = quantumTuning().channel;
  return c >= 0 && c < 24 ? c : 2;
}

// The calibration set of the tuning channel, made when missing.
QuantumCompositor::KeySet& tuningSet(QuantumCompositor& r_q) {
  QuantumCompositor::KeySet& set = r_q.calibrationKeySet(tuningChannel());
  if (set.channel < 0) set.channel = tuningChannel();
  return set;
}

// The copy is sized by the set's array here and by the histogram's array in adjustTuningChannel,
// so the two arrays must keep the same size.
void storeMeasurement(QuantumCompositor::KeySet& r_set, const ErrorHistogram& p_histogram) {
  std::memcpy(r_set.errorHistogram, p_histogram.bins, sizeof(r_set.errorHistogram));
  r_set.rms = p_histogram.rms;
  r_set.max = p_histogram.max;
  quantumTuningResults().badness = p_histogram.badness();
}

// The order matters: measureChannelError gives back only a reset histogram when the calibration
// set is not ready, so the keys are generated first.
void measure(QuantumCompositor& r_q) {
  QuantumCompositor::KeySet& set = tuningSet(r_q);
  r_q.generateKeys(set, true);
  const ErrorHistogram histogram = measureChannelError(tuningChannel(), r_q);
  storeMeasurement(set, histogram);
  drawStatistogram(histogram, tuningChannel(), r_q);
}

// A render target of pixel format 0, 13 or 15 block-compressed on the CPU into a texture of
// the same description; false when the texture is not taken.
bool compressTexture(SmartReference<TextureResource>& r_texture) {
  if (!r_texture || !r_texture->texture().valid()) return false;
  const cpr::TextureDesc desc = r_texture->texture().getDesc();
  // A texture that was already compressed has renderTarget 0 and a BC format, so it is turned away
  // here and running the compression twice does not encode it again.
  if (!desc.renderTarget || (desc.format != cpr::BGRA8 && desc.format != cpr::R8 && desc.format != cpr::RG8))
    return false;
  ImageHandle image = LayerPaintSupport::textureToImage(r_texture.get(), true);
  if (!hasLevels(image)) return false;
  ImageHandle compressed = desc.format == cpr::R8    ? compressImageBC4(image)
                           : desc.format == cpr::RG8 ? compressImageBC5(image)
                                                     : compressImageBC7(image);
  if (!hasLevels(compressed)) return false;
  cpr::TextureDesc made = desc;
  made.format = desc.format == cpr::R8 ? uint8_t(cpr::BC4) : desc.format == cpr::RG8 ? uint8_t(cpr::BC5) : uint8_t(cpr::BC7);
  // Block-compressed formats cannot be rendered to or written by shaders, so both usages are
  // dropped from the copied description.
  made.renderTarget = 0;
  made.loadStore = 0;
  made.mipLevels = 1;
  made.allowMipGeneration = 0;
  SmartReference<TextureResource> texture = createTextureResource(made, compressed, TEXTURE_FLAG_SINGLE_LEVEL);
  if (!texture) return false;
  // The reference is replaced only once the new texture exists; every earlier exit leaves the
  // caller's original in place.
  r_texture = texture;
  return true;
}

}  // namespace

QuantumTuningValues& quantumTuning() {
  static QuantumTuningValues* s_values = new QuantumTuningValues;  // process lifetime
  return *s_values;
}

QuantumTuningResults& quantumTuningResults() {
  static QuantumTuningResults* s_results = new QuantumTuningResults;  // process lifetime
  return *s_results;
}

void regenerateKeys() {
  QuantumCompositor* q = tuningCompositor();
  if (!q || !q->project) return;
  q->markChannels(q->project->channelMask, true);
}

void clearTuningKeys() {
  if (QuantumCompositor* q = tuningCompositor()) q->clearKeys();
}

void requestProfiling() { quantumTuning().profilingRequest = true; }

void measureTuningChannel() {
  if (QuantumCompositor* q = tuningCompositor()) measure(*q);
}

// Starts from the stored measurement if there is one; a negative rms marks a set not measured yet.
// The histogram is rebuilt from the set because adjustBaseValues takes one. The closing measure
// runs whether or not the values changed, so the picture and badness are refreshed either way.
void adjustTuningChannel() {
  QuantumCompositor* q = tuningCompositor();
  if (!q) return;
  QuantumCompositor::KeySet& set = tuningSet(*q);
  if (set.rms < 0.0f) storeMeasurement(set, measureChannelError(tuningChannel(), *q));
  ErrorHistogram histogram;
  std::memcpy(histogram.bins, set.errorHistogram, sizeof(histogram.bins));
  histogram.rms = set.rms;
  histogram.max = set.max;
  if (set.adjustBaseValues(histogram)) {
    // The curves follow the new values before they are measured.
    q->generateKeys(set, true);
    storeMeasurement(set, measureChannelError(tuningChannel(), *q));
  }
  measure(*q);
}

void setTuningBaseValue(int p_index) {
  QuantumCompositor* q = tuningCompositor();
  if (!q || p_index < 0 || p_index > 5) return;
  int32_t* values = quantumTuning().baseValues;
  // The allowed range leaves a gap of at least one to each neighbour. With the default values,
  // index 2 lies between 66 and 166 and is held to 67-165: 200 becomes 165 and 50 becomes 67.
  const int32_t low = p_index == 0 ? 0 : values[p_index - 1] + 1;
  const int32_t high = p_index == 5 ? 255 : values[p_index + 1] - 1;
  if (values[p_index] > high) values[p_index] = high;
  // The lower bound is applied last, so it wins when the neighbours leave no room between them.
  if (values[p_index] < low) values[p_index] = low;
  uint8_t bytes[6];
  // Only the edited entry was held above; the other five may still lie outside a byte and would
  // wrap in the cast, 300 turning into 44 instead of 255.
  for (int i = 0; i < 6; ++i) bytes[i] = uint8_t(values[i] < 0 ? 0 : values[i] > 255 ? 255 : values[i]);
  QuantumCompositor::KeySet& set = tuningSet(*q);
  set.setBaseValues(bytes);
  set.reset(false);
  measure(*q);
}

// Takes the values from the calibration set, where adjusting or setting by hand left them, not
// from the array in quantumTuning().
void applyTuningBaseValues() {
  QuantumCompositor* q = tuningCompositor();
  if (!q) return;
  const QuantumCompositor::KeySet& set = tuningSet(*q);
  q->keySets[tuningChannel()].setBaseValues(set.baseValues);
}

void publishTuningValues() {
  if (QuantumCompositor* q = tuningCompositor()) q->publishTuningValues();
}

float testCurrent() {
  QuantumTuningResults& results = quantumTuningResults();
  // Cleared first, so that each early return leaves -1 and not the badness of an earlier run.
  results.badness = -1.0f;
  QuantumCompositor* q = tuningCompositor();
  if (!q || !q->project || !q->project->root) return -1.0f;
  Layer* L = q->quantumLayer();
  if (!L) return -1.0f;
  const int c = tuningChannel();
  LayerRenderer& calibration = q->calibrationRenderer;
  calibration.project = q->project;
  calibration.setSize(256, 256);
  calibration.resetState();
  // The reference side: the whole stack of this channel, rendered by the calibration renderer at
  // the 256 x 256 set above.
  SmartReference<BufferPool::Buffer> stack = renderLayerStack(calibration, *q->project->root, c, false);
  if (!stack) return -1.0f;
  if (!stack->hasGpuTexture()) stack->allocate(calibration.width, calibration.height);
  SmartReference<TextureResource> reference = stack->texture;
  QuantumCompositor::KeySet& set = tuningSet(*q);
  q->generateKeys(set, true);
  if (!reference || !set.isReady(*q) || !q->renderShader(set)) return -1.0f;
  // The target takes its size from the first key but its format and sRGB flag from the channel.
  cpr::TextureDesc desc = set.keys[0].texture->texture().getDesc();
  const ChannelFormat format = q->renderer.channelFormat(c);
  desc.format = uint8_t(format.toTextureFormat());
  desc.sRGB = format.sRGB ? 1 : 0;
  desc.renderTarget = 1;
  desc.mipLevels = 1;
  desc.allowMipGeneration = 0;
  SmartReference<TextureResource> target = createTextureResource(desc, nullptr, TEXTURE_FLAG_SINGLE_LEVEL);
  SmartReference<BufferPool::Buffer> interpolator = q->renderInterpolator(q->maskMode ? 0 : c, true);
  if (!target || !interpolator || !interpolator->hasGpuTexture()) return -1.0f;
  QuantumTuningValues& tuning = quantumTuning();
  const float watermark = tuning.watermark;
  // A watermark would be drawn into the quantum result alone and count as error. The user's value
  // is put back below before the drawn check, so a failed draw restores it too.
  tuning.watermark = 0.0f;
  bool drawn = false;
  {
    cpr::Output* previous = cpr::Render::getOutput();
    cpr::Output output;
    if (output.createFromTexture(&target->texture(), nullptr)) {
      cpr::Render::setOutput(&output);
      cpr::Render::clear(0x3FF, 0, 1, 1, 0, 1.0f, 0);
      float value[4] = {0, 0, 0, 0};
      drawn = q->drawQuantum(set, interpolator->gpuTexture(), L->channelOpacity[c] * L->opacityMultiplier, value, false);
    }
    // Runs even if the output could not be created, and before the local output goes out of scope,
    // so the renderer is not left pointing at it.
    cpr::Render::setOutput(previous);
  }
  tuning.watermark = watermark;
  if (!drawn) return -1.0f;
  cpr::Buffer buffer;
  // The result goes to the picture and the badness only; the rms and histogram stored in the
  // calibration set stay as they were.
  const ErrorHistogram histogram =
      computeErrorHistogram(&reference->texture(), &target->texture(), interpolator->gpuTexture(), buffer, true);
  buffer.destroy();
  calibration.recycleBuffer(interpolator);
  drawStatistogram(histogram, c, *q);
  results.badness = histogram.badness();
  return results.badness;
}

int compressKeys() {
  QuantumTuningResults& results = quantumTuningResults();
  results.compressed = 0;
  QuantumCompositor* q = tuningCompositor();
  if (!q) return 0;
  int count = 0;
  for (QuantumCompositor::KeySet& set : q->keySets) {
    for (int k = 0; k < 3; ++k) {
      // Each success counts as one texture: up to 6 for a set, or 12 when blue is split off.
      // Failures are skipped and the loop goes on.
      count += compressTexture(set.keys[k].texture) ? 1 : 0;
      count += compressTexture(set.curves[k]) ? 1 : 0;
      if (set.splitBlue) {
        count += compressTexture(set.keysBlue[k]) ? 1 : 0;
        count += compressTexture(set.curvesBlue[k]) ? 1 : 0;
      }
    }
  }
  if (q->project) q->project->recomposite(true, false, false);
  results.compressed = count;
  return count;
}

void runTuningTests() {
  QuantumCompositor* q = tuningCompositor();
  if (!q) return;
  QuantumTuningValues& tuning = quantumTuning();
  // The flag must cover the whole run, since it keeps RenderChannel on path B, and is cleared
  // straight after so that normal compositing is not held there.
  tuning.testRunActive = true;
  const ErrorHistogram result = runQuantumCompositorTests(tuning.testChannelMask, *q);
  tuning.testRunActive = false;
  quantumTuningResults().finalError = result.rms;
}

void sweepTuningChannel() {
  QuantumCompositor* q = tuningCompositor();
  if (!q) return;
  QuantumTuningResults& results = quantumTuningResults();
  // Reset first, so a sweep that cannot run reports -1 instead of old numbers. The curves are
  // plotted in both cases.
  results.sweepOverall = results.sweepMax = -1.0f;
  if (runInterpolatorSweep(tuningChannel(), *q)) {
    results.sweepOverall = quantumTestState().overallError;
    results.sweepMax = quantumTestState().maxSampleError;
  }
  plotInterpolatorCurves(tuningChannel(), *q);
}

void plotTuningChannel() {
  if (QuantumCompositor* q = tuningCompositor()) plotInterpolatorCurves(tuningChannel(), *q);
}

// The callables take no arguments and return nothing: the base value index is fixed per entry, and
// what testCurrent and compressKeys return is read from quantumTuningResults() instead.
const std::vector<QuantumTuningOperation>& quantumTuningOperations() {
  static const std::vector<QuantumTuningOperation>* s_operations = new std::vector<QuantumTuningOperation>{
      {"regenerateKeys", Function<void()>([] { regenerateKeys(); })},
      {"clearTuningKeys", Function<void()>([] { clearTuningKeys(); })},
      {"requestProfiling", Function<void()>([] { requestProfiling(); })},
      {"measureTuningChannel", Function<void()>([] { measureTuningChannel(); })},
      {"adjustTuningChannel", Function<void()>([] { adjustTuningChannel(); })},
      {"setTuningBaseValue0", Function<void()>([] { setTuningBaseValue(0); })},
      {"setTuningBaseValue1", Function<void()>([] { setTuningBaseValue(1); })},
      {"setTuningBaseValue2", Function<void()>([] { setTuningBaseValue(2); })},
      {"setTuningBaseValue3", Function<void()>([] { setTuningBaseValue(3); })},
      {"setTuningBaseValue4", Function<void()>([] { setTuningBaseValue(4); })},
      {"setTuningBaseValue5", Function<void()>([] { setTuningBaseValue(5); })},
      {"applyTuningBaseValues", Function<void()>([] { applyTuningBaseValues(); })},
      {"publishTuningValues", Function<void()>([] { publishTuningValues(); })},
      {"testCurrent", Function<void()>([] { testCurrent(); })},
      {"compressKeys", Function<void()>([] { compressKeys(); })},
      {"runTuningTests", Function<void()>([] { runTuningTests(); })},
      {"sweepTuningChannel", Function<void()>([] { sweepTuningChannel(); })},
      {"plotTuningChannel", Function<void()>([] { plotTuningChannel(); })},
  };
  return *s_operations;
}

}  // namespace orvo
