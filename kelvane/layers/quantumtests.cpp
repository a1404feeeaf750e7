/*
 * Measures how far the quantum compositor's output lies from directly rendered references, and
 * draws the results as pictures. One route measures noise error for a channel, another compares
 * rendered channels and a final material preview, and a third sweeps 128 constant inputs through a
 * channel's keys. The sweep leaves its images and errors in a process-wide state that the curve
 * plot reads, so the sweep has to succeed before anything can be plotted. Pictures reach disk only
 * after an output folder has been set, and the preview comparison needs a registered preview
 * renderer.
 */
#include "layers/quantumtests.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/log.h"
#include "core/path.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "image/imageedit.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "layers/fullcompositor.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerstackevaluation.h"
#include "layers/projectchannels.h"
#include "layers/quantumcompositor.h"
#include "layers/quantumtuning.h"
#include "layers/texturecompare.h"
#include "material/materialresource.h"
#include "paintsupport/layerpaintsupport.h"
#include "renderer/quickdraw.h"

namespace orvo {

namespace {

constexpr const char* kNoCompositorWarning =
    "Quantum Compositor is not currently allocated (set Live Compositor to \"Quantum\").";

QuantumTestState* g_testState = nullptr;
std::string* g_outputFolder = nullptr;
// Created by the first measurement and reused by later ones; releaseQuantumTestResources destroys
// its contents but keeps the object, so the pointer stays valid.
cpr::Buffer* g_measureBuffer = nullptr;
MaterialPreviewRenderer* g_previewRenderer = nullptr;

// An empty result means no output folder is set, which callers take as "do not write".
std::string outputPath(const char* p_name) {
  if (!g_outputFolder || g_outputFolder->empty()) return "";
  return *g_outputFolder + "/" + p_name;
}

// A failed save is only logged, so the test that made the picture still returns its result.
void writePicture(const ImageHandle& p_image, const char* p_name) {
  const std::string path = outputPath(p_name);
  if (path.empty() || !hasLevels(p_image)) return;
  std::string error;
  if (!saveImageFile(p_image, path.c_str(), &error)) logError("cannot write %s: %s", path.c_str(), error.c_str());
}

// The stack's result as a texture at the renderer's size (a constant result gets one).
SmartReference<TextureResource> stackTexture(LayerRenderer& r_renderer, const SmartReference<BufferPool::Buffer>& p_buffer) {
  if (!p_buffer) return nullptr;
  // A buffer without a GPU texture has nothing to compare, so it is given one here, and the
  // caller's buffer is changed by that.
  if (!p_buffer->hasGpuTexture()) p_buffer->allocate(r_renderer.width, r_renderer.height);
  return p_buffer->texture;
}

// A read-back as BGRA8 (other formats through one 8-bit component).
ImageHandle sweepImage(const SmartReference<TextureResource>& p_texture) {
  if (!p_texture) return nullptr;
  ImageHandle image = LayerPaintSupport::textureToImage(p_texture.get(), true);
  if (!hasLevels(image)) return nullptr;
  image->setSRGB(false);
  if (image->format() != cpr::BGRA8) {
    image = convertImageFormat(image, cpr::R8);
    if (hasLevels(image)) image = convertImageFormat(image, cpr::BGRA8);
  }
  // The sweep reads 65536 four-byte pixels from each image without checking bounds, so any other
  // size is refused here.
  return hasLevels(image) && image->width() == 256 && image->height() == 256 ? image : nullptr;
}

}  // namespace

QuantumTestState& quantumTestState() {
  if (!g_testState) g_testState = new QuantumTestState;  // process lifetime
  return *g_testState;
}

void setQuantumTestOutputFolder(const std::string& p_folder) {
  if (!g_outputFolder) g_outputFolder = new std::string;  // process lifetime
  *g_outputFolder = p_folder;
}

void setMaterialPreviewRenderer(MaterialPreviewRenderer p_renderer) {
  if (!g_previewRenderer) g_previewRenderer = new MaterialPreviewRenderer;  // process lifetime
  *g_previewRenderer = std::move(p_renderer);
}

// The state is overwritten in place rather than deleted, so references handed out by
// quantumTestState stay valid and simply see an empty sweep.
void releaseQuantumTestResources() {
  if (g_measureBuffer) g_measureBuffer->destroy();
  if (g_testState) *g_testState = QuantumTestState();
}

// Compares the channel's first noise reference with the same noise rebuilt from its calibration
// keys. A channel outside 0 to 23, keys that are not ready or a null texture give a default
// histogram, so the caller gets no separate failure signal.
ErrorHistogram measureChannelError(int p_channel, QuantumCompositor& r_compositor) {
  ErrorHistogram result;
  if (p_channel < 0 || p_channel >= 24) return result;
  if (!g_measureBuffer) g_measureBuffer = new cpr::Buffer;  // kept to the end of the run
  QuantumCompositor::KeySet& set = r_compositor.calibrationKeySet(p_channel);
  if (!set.isReady(r_compositor) || !set.noiseReferences[0]) return result;
  SmartReference<TextureResource> reconstruction = r_compositor.renderNoiseQuantum(p_channel);
  TextureResource* level = QuantumCompositor::noiseTexture(1);
  if (!reconstruction || !level) return result;
  return computeErrorHistogram(&set.noiseReferences[0]->texture(), &reconstruction->texture(), &level->texture(),
                               *g_measureBuffer, true);
}

// Plots the histogram as a white curve over the channel's six base values and prints the summary
// numbers. Returns null if the image cannot be created or drawn on; the picture is also written
// when an output folder is set.
ImageHandle drawStatistogram(const ErrorHistogram& p_histogram, int p_channel, QuantumCompositor& r_compositor) {
  ImageDesc desc;
  desc.width = desc.height = 512;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) return nullptr;
  ImageLevel& level = image->level(0, 0);
  // Byte 3 of every BGRA pixel is alpha; setting it to 255 makes the picture opaque.
  for (uint64_t i = 3; i < level.byteSize; i += 4) level.data[i] = 255;
  // The scale starts at 1, so an empty histogram cannot cause a division by zero. If the tallest
  // bin were 0.25, the scale would stay 1 and the bin would be drawn at 0.25 * 512 = 128.
  float a = 1.0f;
  for (int k = 0; k < 255; ++k) a = p_histogram.bins[k] > a ? p_histogram.bins[k] : a;
  // A channel outside 0 to 23 borrows the base values of channel 2, so a histogram that belongs to
  // no single channel can still be drawn.
  const QuantumCompositor::KeySet& set = r_compositor.calibrationKeySet(p_channel < 0 || p_channel > 23 ? 2 : p_channel);
  {
    // The inner scope ends the drawing object before the image is written to disk.
    QuickDraw draw(QuickDraw::Pixels);
    draw.annotateImage(image, false);
    if (!draw.isAnnotating()) return nullptr;
    draw.depthMode = 0;
    draw.size = 1.0f;
    draw.setColor(0.1f, 0.1f, 0.1f, 1.0f);
    draw.begin(QuickDraw::Lines);
    for (int k = 0; k < 6; ++k) {
      // Base values run on a 0 to 255 scale and are stretched to the 512 pixel width: 128 lands at
      // x = 257.
      const float x = std::floor(float(set.baseValues[k]) / 255.0f * 512.0f);
      draw.addVertex(x, 0.0f, 0.0f);
      draw.addVertex(x, 511.0f, 0.0f);
    }
    draw.end();
    draw.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    draw.begin(QuickDraw::LineStrip);
    for (int k = 0; k < 256; ++k)
      draw.addVertex(std::floor(float(k) * 2.0039215f), std::floor(p_histogram.bins[k] * 512.0f / a), 0.0f);
    draw.end();
    char text[160];
    std::snprintf(text, sizeof(text), "Statistogram:  rms:  %.3f   Max:  %.2f, Badness:  %.3f", double(p_histogram.rms),
                  double(p_histogram.max), double(p_histogram.badness()));
    draw.setTextSize(16.0f);
    draw.drawText(Vector4{12.0f, 480.0f, 0.0f, 1.0f}, text, 0.0f, 0.0f);
    draw.finishAnnotation();
  }
  writePicture(image, "statistogram.png");
  return image;
}

// Rebuilds all keys, logs the error of each requested channel, then returns the error between two
// whole material previews. The returned histogram therefore describes the final picture, not the
// channels.
ErrorHistogram runQuantumCompositorTests(uint32_t p_channelMask, QuantumCompositor& r_compositor) {
  ErrorHistogram result;
  LayerProject* project = r_compositor.project;
  if (!project || !project->root) return result;
  if (project->mapOptions.projectWidth < 2 && project->mapOptions.projectHeight < 2) {
    logInfo("QuantumCompositor Tests: the project is %d x %d, too small to test", project->mapOptions.projectWidth,
            project->mapOptions.projectHeight);
    return result;
  }
  // The mask covers bits 1 to 23, so a project with only channel 0 enabled counts as having
  // nothing to test.
  if ((project->channelMask & 0xFFFFFEu) == 0) {
    logInfo("QuantumCompositor Tests: the project has no enabled channel");
    return result;
  }
  r_compositor.clearKeys();
  r_compositor.markChannels(project->channelMask, false);
  if (!r_compositor.quantumLayer()) return result;
  int calls = 0;
  bool busy = true;
  // preprocessLayer returns true while work remains. The limit of 1000 calls keeps a compositor
  // that never finishes from hanging the test; finishing on exactly the 1000th call still passes.
  while (busy && calls < 1000) {
    busy = r_compositor.preprocessLayer();
    ++calls;
  }
  if (busy) {
    logInfoRaw("Error while running QuantumCompositor Tests\n");
    return result;
  }
  logInfoRaw("QC Images generated\n");
  QuantumTuningValues& tuning = quantumTuning();
  // The tuning values are shared, so the watermark is saved, zeroed to keep it out of the compared
  // pictures, and put back after the previews. The code in between must not return early, or the
  // watermark would stay at zero.
  const float watermark = tuning.watermark;
  tuning.watermark = 0.0f;
  for (int i = 0; i < 24; ++i) {
    if (!(project->channelMask & (1u << i))) continue;
    // Every channel enabled in the project is rendered, even one outside p_channelMask; the mask
    // only decides which are compared and logged.
    if (!r_compositor.RenderChannel(i, nullptr) || !(p_channelMask & (1u << i))) continue;
    LayerRenderer& renderer = r_compositor.renderer;
    renderer.resetState();
    SmartReference<BufferPool::Buffer> stack = renderLayerStack(renderer, *project->root, i, false);
    SmartReference<BufferPool::Buffer> channel = r_compositor.channelBuffer(i);
    SmartReference<TextureResource> reference = stackTexture(renderer, stack);
    if (!reference || !channel || !channel->hasGpuTexture()) continue;
    // The reference goes into the channel map's storage the way the compositor copies it (a
    // plain conversion would encode emulated sRGB values a second time).
    if (!(stack->description.format == channel->description.format) ||
        reference->texture().getDesc().format != channel->texture->texture().getDesc().format) {
      SmartReference<BufferPool::Buffer> converted(new BufferPool::Buffer(channel->description, true));
      if (!converted->hasGpuTexture()) continue;
      renderer.copyBuffer(*converted, *stack);
      reference = converted->texture;
    }
    ErrorHistogram channelError = CompareTextures(reference, channel->texture, nullptr, nullptr, nullptr);
    logInfo("QC channel %s: rms %.3f max %.3f", projectChannelName(i), double(channelError.rms), double(channelError.max));
  }
  // The same preview is made twice, first through the full compositor and then through the quantum
  // one, so that the compositor is the only setting that differs.
  SmartReference<TextureResource> standard = renderProjectPreview(r_compositor, false);
  SmartReference<TextureResource> quantum = renderProjectPreview(r_compositor, true);
  SmartReference<TextureResource> heat;
  result = CompareTextures(standard, quantum, nullptr, &heat, nullptr);
  logInfo("Final error:  %.2f", double(result.rms));
  tuning.watermark = watermark;
  return result;
}

// Composites the project with a temporary compositor and draws its first material into a 1024 x
// 1024 texture. Returns null without a project, a material, a target or a successful draw.
SmartReference<TextureResource> renderProjectPreview(QuantumCompositor& r_compositor, bool p_useQuantum) {
  LayerProject* project = r_compositor.project;
  if (!project) return nullptr;
  std::vector<SmartReference<MaterialResource>> materials = project->collectMaterials();
  if (materials.empty()) return nullptr;
  // Noted because a temporary compositor is about to be created and destroyed. It is made current
  // again after each of those steps, so the live compositor keeps its place; it may be null, which
  // only logs a warning.
  QuantumCompositor* noted = QuantumCompositor::current();
  if (!noted) logWarning("%s", kNoCompositorWarning);
  {
    SmartReference<Compositor> temporary;
    if (p_useQuantum) temporary = SmartReference<Compositor>(new QuantumCompositor(project));
    else temporary = SmartReference<Compositor>(new FullCompositor(project));
    QuantumCompositor::setCurrent(noted);
    // An undersample of 1 or less means full size. A width of 2048 at undersample 4 gives 512,
    // while 3 at 4 divides to 0 and is raised to 1 below.
    const int32_t under = project->mapOptions.viewportUndersample > 1 ? project->mapOptions.viewportUndersample : 1;
    const int32_t w = project->mapOptions.projectWidth / under, h = project->mapOptions.projectHeight / under;
    temporary->resize(uint32_t(w > 0 ? w : 1), uint32_t(h > 0 ? h : 1));
    for (int i = 0; i < 100; ++i) temporary->markChannels(project->channelMask, true);
    temporary->composite(nullptr);
    temporary = nullptr;
    QuantumCompositor::setCurrent(noted);
  }
  cpr::TextureDesc desc;
  desc.width = desc.height = 1024;
  desc.format = cpr::BGRA8;
  desc.renderTarget = 1;
  SmartReference<TextureResource> target = createTextureResource(desc, nullptr, TEXTURE_FLAG_SINGLE_LEVEL);
  if (!target) return nullptr;
  bool rendered = false;
  {
    // The previewer draws to the local output, which dies at the end of this scope, so the
    // previous one is set again before that.
    cpr::Output* previous = cpr::Render::getOutput();
    cpr::Output output;
    if (output.createFromTexture(&target->texture(), nullptr) && g_previewRenderer && *g_previewRenderer)
      rendered = (*g_previewRenderer)(materials.front().get(), &output);
    cpr::Render::setOutput(previous);
  }
  // Runs whether or not the preview was drawn, so the project is composited again after the
  // temporary compositor's work.
  project->recomposite(true, false, false);
  if (!rendered) logInfo("renderProjectPreview: no material previewer");
  return rendered ? target : nullptr;
}

// Renders 128 input values both directly and through the keys, then stores the error per pixel,
// per sample and overall. The old state is cleared first and dropped again if a sample fails, so a
// false return leaves no half-filled sweep for the plot.
bool runInterpolatorSweep(int p_channel, QuantumCompositor& r_compositor) {
  QuantumTestState& state = quantumTestState();
  state = QuantumTestState();
  LayerProject* project = r_compositor.project;
  if (!project) return false;
  if (p_channel < 1 || p_channel > 23 || !(project->channelMask & (1u << p_channel))) {
    logInfo("Interpolator sweep: channel %d is not enabled in the project", p_channel);
    return false;
  }
  r_compositor.calibrationRenderer.project = project;
  // Matches the 256 x 256 size that sweepImage insists on.
  r_compositor.calibrationRenderer.setSize(256, 256);
  // The sweep fills its own key set object and passes it to renderConstantQuantum, instead of
  // generating into the compositor's entry.
  QuantumCompositor::KeySet keys = r_compositor.calibrationKeySet(p_channel);
  keys.channel = p_channel;
  r_compositor.generateKeys(keys, true);
  if (!keys.isReady(r_compositor)) {
    logInfo("Interpolator sweep: the keys of channel %s cannot be made", projectChannelName(p_channel));
    return false;
  }
  state.quantumImages.resize(128);
  state.referenceImages.resize(128);
  for (int i = 0; i < 128; ++i) {
    const float b = float(i) / 127.0f;
    float value[4] = {b, b, b, 1.0f};
    if (p_channel == 1 && !r_compositor.maskMode) {
      // Channel 1 holds directions, so the sweep turns a vector in the x-z plane instead of
      // ramping grey. The factor 1.1 carries it 9 degrees past a half circle at both ends: b = 0
      // gives 189 degrees and b = 1 gives -9. Cosine and sine are then packed from -1..1 into
      // 0..1.
      const float theta = ((1.0f - 2.0f * b) * 0.5f * 1.1f + 0.5f) * 3.14159f;
      value[0] = std::cos(theta) * 0.5f + 0.5f;
      value[1] = 0.5f;
      value[2] = std::sin(theta) * 0.5f + 0.5f;
    }
    // In mask mode alpha follows the ramp too, and channel 1 is swept as plain grey like the
    // others.
    if (r_compositor.maskMode) value[3] = b;
    state.referenceImages[size_t(i)] = sweepImage(r_compositor.renderKey(p_channel, value, true));
    state.quantumImages[size_t(i)] = sweepImage(r_compositor.renderConstantQuantum(keys, value));
    if (!state.referenceImages[size_t(i)] || !state.quantumImages[size_t(i)]) {
      logInfo("Interpolator sweep: sample %d of channel %s could not be rendered", i, projectChannelName(p_channel));
      state = QuantumTestState();
      return false;
    }
  }
  state.errorMap.assign(65536, 0.0f);
  state.sampleErrors.assign(128, 0.0f);
  state.errorRecords.reserve(65536);
  double overall = 0.0;
  const bool normal = p_channel == 1;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const size_t t = size_t(y) * 256 + size_t(x);
      double total = 0.0;
      for (int k = 0; k < 128; ++k) {
        const uint8_t* q = state.quantumImages[size_t(k)]->level(0, 0).data + t * 4;
        const uint8_t* r = state.referenceImages[size_t(k)]->level(0, 0).data + t * 4;
        double term = 0.0;
        if (normal) {
          // BGRA bytes: red is byte 2.
          double u[3] = {q[2] - 127.5, q[1] - 127.5, q[0] - 127.5};
          // Subtracting 127.5 centres the byte range on zero, undoing the packing before both
          // vectors are brought to unit length.
          double v[3] = {r[2] - 127.5, r[1] - 127.5, r[0] - 127.5};
          for (double* n : {u, v}) {
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (len > 0.001)
              for (int c = 0; c < 3; ++c) n[c] /= len;
          }
          // The squared length of the cross product of two unit vectors is the squared sine of
          // their angle: 0 when they agree, 0.25 at 30 degrees.
          const double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2], cz = u[0] * v[1] - u[1] * v[0];
          term = cx * cx + cy * cy + cz * cz;
          // The factor 4 offsets the later division by four components, since a direction yields
          // one term per pixel. At 30 degrees this adds 4 * 255 * 0.25 = 255.
          total += 4.0 * 255.0 * std::fabs(term);
          overall += 255.0 * term;
          state.sampleErrors[size_t(k)] += float(term);
        } else {
          for (int c = 0; c < 4; ++c) {
            const double d = double(q[c]) - double(r[c]);
            total += d * d;
            overall += d * d;
            state.sampleErrors[size_t(k)] += float(d * d);
          }
        }
        (void)term;
      }
      // Root mean square over 128 samples and 4 components. A difference of 2 in every byte sums
      // to 2048, and 2048 / 512 = 4 gives an error of 2.
      const float error = float(std::sqrt(total / 128.0 / 4.0));
      state.errorMap[t] = error;
      state.errorRecords.push_back({x, y, error});
    }
  }
  // 2^25 is 65536 pixels times 128 samples times 4 components.
  state.overallError = float(std::sqrt(overall / double(1u << 25)));
  state.maxSampleError = 0.0f;
  for (float e : state.sampleErrors) state.maxSampleError = e > state.maxSampleError ? e : state.maxSampleError;
  // Fisher-Yates; indices drawn by rejection so that every one is equally likely.
  for (size_t i = state.errorRecords.size(); i > 1; --i) {
    const unsigned range = unsigned(i);
    const unsigned limit = unsigned(RAND_MAX) - unsigned(RAND_MAX) % range;
    unsigned draw;
    do draw = unsigned(std::rand());
    while (draw >= limit);
    // The shuffled order lets plotInterpolatorCurves take records from the front as a random
    // choice of pixels.
    std::swap(state.errorRecords[i - 1], state.errorRecords[draw % range]);
  }
  const std::string path = outputPath("errormap.pfm");
  if (!path.empty()) {
    ImageDesc desc;
    desc.width = desc.height = 256;
    desc.format = cpr::R_FLOAT32;
    ImageHandle map = createImage(desc);
    if (hasLevels(map)) {
      std::memcpy(map->level(0, 0).data, state.errorMap.data(), state.errorMap.size() * sizeof(float));
      writePicture(map, "errormap.pfm");
    }
  }
  return true;
}

// Draws how individual pixels respond across the stored sweep, once for the references and once
// for the quantum results. p_channel must be the channel that was swept: the curves come from the
// stored images, but the component count and base values come from this argument.
void plotInterpolatorCurves(int p_channel, QuantumCompositor& r_compositor) {
  QuantumTestState& state = quantumTestState();
  if (state.errorRecords.empty() || !r_compositor.project || p_channel < 0 || p_channel > 23) return;
  const QuantumCompositor::KeySet& set = r_compositor.calibrationKeySet(p_channel);
  const float fraction = quantumTuning().plotFraction;
  // The fraction acts as a percentage of the pixels. 0.5 gives every = 200 and 65536 / 200 = 327
  // pixels, 100 gives all of them, and zero or less leaves a single one.
  long long every = fraction > 0.0f ? (long long)(std::floor(1.0 / double(fraction) * 100.0)) : 65536;
  if (every < 1) every = 1;
  if (every > 65536) every = 65536;
  size_t count = size_t(65536 / every);
  if (count > state.errorRecords.size()) count = state.errorRecords.size();
  const int components = r_compositor.renderer.channelFormat(p_channel).channelCount;
  ImageDesc desc;
  desc.width = desc.height = 512;
  desc.format = cpr::BGRA8;
  const char* names[2] = {"plot_reference.png", "plot_quantum.png"};
  for (int picture = 0; picture < 2; ++picture) {
    ImageHandle image = createImage(desc);
    if (!hasLevels(image)) return;
    ImageLevel& level = image->level(0, 0);
    for (uint64_t i = 3; i < level.byteSize; i += 4) level.data[i] = 255;
    const std::vector<ImageHandle>& images = picture == 0 ? state.referenceImages : state.quantumImages;
    int curve = 0;
    for (size_t n = 0; n < count; ++n) {
      const QuantumTestState::Record& record = state.errorRecords[n];
      const size_t t = size_t(record.y) * 256 + size_t(record.x);
      for (int o = 0; o < components && o < 4; ++o) {
        // Every second curve is shifted by one pixel, so curves with equal values do not fully
        // cover each other.
        const int jitter = curve++ & 1;
        // The colour is in red, green, blue order while o counts BGRA bytes, so byte 0 is drawn
        // blue and byte 2 red. Byte 3 matches none and is drawn black.
        const float color[4] = {o == 2 ? 1.0f : 0.0f, o == 1 ? 1.0f : 0.0f, o == 0 ? 1.0f : 0.0f, 0.5f};
        int px = 0, py = 0;
        for (int k = 0; k < 128; ++k) {
          const float value = float(images[size_t(k)]->level(0, 0).data[t * 4 + size_t(o)]);
          const int x = int(std::floor(float(k) / 127.0f * 512.0f));
          int y = int(std::floor(value / 255.0f * 512.0f)) + jitter;
          // A value of 255 maps to 512, one past the last row, and the shift can add another.
          y = y > 511 ? 511 : y;
          if (k > 0) drawImageLine(image, px, py, x, y, color, false, true);
          px = x;
          py = y;
        }
      }
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int px = 0, py = 0;
    for (int k = 0; k < 128; ++k) {
      const int x = int(std::floor(float(k) / 127.0f * 512.0f));
      // The white curve shows each sample's summed error, scaled so that the worst sample reaches
      // 511. It is the same in both pictures, and a sweep without error gives a flat line at 0.
      const float e = state.maxSampleError > 0.0f ? state.sampleErrors[size_t(k)] * 511.0f / state.maxSampleError : 0.0f;
      const int y = int(e);
      if (k > 0) drawImageLine(image, px, py, x, y, white, false, true);
      px = x;
      py = y;
    }
    const float faint[4] = {1.0f, 1.0f, 1.0f, 0.1f};
    for (int b = 0; b < 6; ++b) {
      // The faint vertical lines mark the base values on the same horizontal scale as the swept
      // input, so errors can be read against them.
      const int x = int(std::floor(float(set.baseValues[b]) / 255.0f * 512.0f));
      drawImageLine(image, x, 0, x, 511, faint, false, false);
    }
    writePicture(image, names[picture]);
  }
}

}  // namespace orvo
