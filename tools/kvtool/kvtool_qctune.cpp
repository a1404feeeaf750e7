// kvtool qc compare | calibrate | tune: the measuring tools and the tuning operations of the
// live (Quantum) compositor.
//   qc compare A B [--mask M] [--level L] [--heat OUT.png] [--format N] [--gpu]
//       A and B (image files) become render-target textures in the files' pixel format (or
//       format N) and are compared on the CPU, or with --gpu by the GPU histogram (levels from
//       L, else A); prints "bin V=%.6f" per non-zero bin, last "rms=%.6f max=%.6f"; --heat
//       writes the heat image (row 0 at the top, as the inputs).
//   qc calibrate SCENE --edit PATH [--mask]
//       PATH selected, Quantum compositors, one preprocessing (with calibration); per
//       calibrated channel "channel C mode=0|1 four=0|1 base=B0,...,B5 linear=X best=X tried=N"
//       (the live key set's mode, curve width and base values), last "calibrated=N".
//   qc tune SCENE [--edit PATH] [--mask] [--channel C] [--out DIR] [--quality Q] [-o PREFIX]
//           --op OP...
//       the tuning operations in order (OP: regenerate, clear, profile, measure, adjust,
//       set-base=I:V, apply, publish, test-current, compress, run-tests, sweep, plot) on the
//       tuning channel C (default Albedo); after each "op NAME tuning=B0,...,B5" and its result;
//       DIR receives the pictures, -o PREFIX the channel's map after each op (PREFIX_C_I.pfm);
//       --quality Full keeps the standard compositors. Last "tuned=N".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "cpr/buffer.h"
#include "cpr/render.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "editor/materialpreviewer.h"
#include "material/materialresource.h"
#include "kvtool_gpusession.h"
#include "kvtool_qc.h"
#include "layers/layer.h"
#include "layers/quantumtests.h"
#include "layers/quantumtuning.h"
#include "layers/texturecompare.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace kvtool_qc {

namespace {

// The words of qc compare as parseCompare leaves them for runCompare. An empty mask, level or heat
// means the option was not given.
struct CompareOptions {
  std::string a, b, mask, level, heat;
  // -1 keeps each file's own format, because loadImage converts only for values from 0 up.
  long long format = -1;
  bool gpu = false;
};

// Reads the words after the verb in one pass. A repeated option overwrites its earlier value, and
// on failure r_options may already be partly filled, so callers use it only after a true return.
bool parseCompare(const Args& p_args, CompareOptions& r_options, std::string& r_error) {
  std::vector<std::string> files;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--gpu") {
      r_options.gpu = true;
    } else if (a == "--validate") {
      // Accepted here because the caller hands the same words to GpuSession; it changes nothing in
      // the options.
      continue;
    } else if (a == "--mask" || a == "--level" || a == "--heat" || a == "--format") {
      if (i + 1 >= p_args.size()) {
        r_error = a + " needs a value";
        return false;
      }
      // Stepping i consumes the value, so it is never tested as an option or a file: "--mask
      // --gpu" takes "--gpu" as the mask's path.
      const std::string& v = p_args[++i];
      if (a == "--mask") r_options.mask = v;
      else if (a == "--level") r_options.level = v;
      else if (a == "--heat") r_options.heat = v;
      else if (!kvtool::parseInt(v, r_options.format) || r_options.format < 0 ||
               r_options.format >= (long long)cpr::PIXEL_FORMAT_COUNT) {
        r_error = "--format wants a pixel format 0-25, not " + printable(v);
        return false;
      }
    } else if (!a.empty() && a[0] == '-') {
      r_error = "unknown option '" + printable(a) + "'";
      return false;
    } else {
      files.push_back(a);
    }
  }
  // Counted only after the whole pass, so files and options may come in any order; a third file is
  // refused just as a missing one is.
  if (files.size() != 2) {
    r_error = "two images A and B are needed";
    return false;
  }
  r_options.a = files[0];
  r_options.b = files[1];
  return true;
}

// PNG colour type 4 (grey and alpha); the reader expands such files to four components.
bool isGreyAlphaPng(const std::string& p_path) {
  std::FILE* file = std::fopen(p_path.c_str(), "rb");
  if (!file) return false;
  // 26 bytes are just enough: the signature (0-7), the chunk length (8-11), "IHDR" (12-15), width
  // and height (16-23), the bit depth (24) and the colour type (25). A shorter file fails the size
  // test below and counts as not grey and alpha.
  unsigned char header[26] = {};
  const size_t got = std::fread(header, 1, sizeof(header), file);
  std::fclose(file);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return got == sizeof(header) && std::memcmp(header, kSignature, 8) == 0 && std::memcmp(header + 12, "IHDR", 4) == 0 &&
         header[25] == 4;
}

// Grey and alpha of an expanded image as a two-component one (value, alpha).
orvo::ImageHandle packGreyAlpha(const orvo::ImageHandle& p_image) {
  // Only the two four-component layouts handled below are packed; an image in another format goes
  // back unchanged, as the same handle.
  const bool wide = p_image->format() == cpr::RGBA16;
  if (!wide && p_image->format() != cpr::BGRA8) return p_image;
  orvo::ImageDesc desc = p_image->desc();
  // Only level 0 is copied below, so the new image must not announce further levels that nobody
  // fills.
  desc.mipCount = 1;
  desc.format = wide ? uint8_t(cpr::RG16) : uint8_t(cpr::RG8);
  orvo::ImageHandle packed = orvo::createImage(desc);
  if (!orvo::hasLevels(packed)) return nullptr;
  // Widened before the multiplication so a large image cannot overflow 32 bits. The loops take the
  // level as one run of texels with no padding between rows.
  const size_t texels = size_t(desc.width) * desc.height;
  if (wide) {
    const uint16_t* in = reinterpret_cast<const uint16_t*>(p_image->level(0, 0).data);
    uint16_t* out = reinterpret_cast<uint16_t*>(packed->level(0, 0).data);
    for (size_t t = 0; t < texels; ++t) out[t * 2] = in[t * 4], out[t * 2 + 1] = in[t * 4 + 3];
  } else {
    const uint8_t* in = p_image->level(0, 0).data;
    uint8_t* out = packed->level(0, 0).data;
    // In BGRA order byte 2 is red, which holds the grey value: the bytes 80,80,80,255 become
    // 80,255. The 16-bit branch takes component 0 instead, as RGBA has red first.
    for (size_t t = 0; t < texels; ++t) out[t * 2] = in[t * 4 + 2], out[t * 2 + 1] = in[t * 4 + 3];
  }
  return packed;
}

// Reads one image for the comparison, or returns null with the reason in r_error. The steps build
// on each other: load, pack grey and alpha, convert to p_format, clear the sRGB flag.
orvo::ImageHandle loadImage(const std::string& p_path, long long p_format, std::string& r_error) {
  std::string why;
  orvo::ImageHandle image = orvo::loadImageFile(p_path.c_str(), true, &why);
  if (!orvo::hasLevels(image)) {
    r_error = "cannot read the image " + printable(p_path) + (why.empty() ? "" : ": " + why);
    return nullptr;
  }
  // Must come before the conversion, so that the format test and the conversion below see the
  // two-component image and not the expanded one.
  if (isGreyAlphaPng(p_path)) image = packGreyAlpha(image);
  if (!orvo::hasLevels(image)) {
    r_error = "cannot read the image " + printable(p_path);
    return nullptr;
  }
  if (p_format >= 0 && image->format() != uint32_t(p_format)) {
    orvo::ImageHandle converted = orvo::convertImageFormat(image, uint32_t(p_format));
    if (!orvo::hasLevels(converted)) {
      r_error = "cannot convert " + printable(p_path) + " to pixel format " + std::to_string(p_format);
      return nullptr;
    }
    image = converted;
  }
  // Cleared last, on whichever image is returned, so that A and B carry the same flag whatever
  // their files said.
  image->setSRGB(false);
  return image;
}

// Makes a single-level render target from an image. Null stands for an image that is too large as
// well as for a failed creation; runCompare reports both with one message.
SmartReference<orvo::TextureResource> targetTexture(const orvo::ImageHandle& p_image) {
  // Tested before the sizes are narrowed to 16 bits below, where a width of 65537 would otherwise
  // wrap to 1.
  if (p_image->width() > 16384 || p_image->height() > 16384) return nullptr;
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_image->width());
  desc.height = uint16_t(p_image->height());
  desc.format = uint8_t(p_image->format());
  desc.renderTarget = 1;
  return orvo::createTextureResource(desc, p_image, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
}

// The comparisons' messages are information; they go to standard error with the rest of the log.
void showInformation() {
  // Only ever makes the console more talkative: a level already at or below LOG_INFO stays. KV_LOG
  // counts as soon as it exists, even with an empty value, and then the level is left alone.
  if (!std::getenv("KV_LOG") && orvo::logConsoleLevel() > orvo::LOG_INFO) orvo::setLogConsoleLevel(orvo::LOG_INFO);
}

// Bins are tested against exact zero, so one below 0.0000005 still gets a line, reading 0.000000.
// With all bins zero only the last line appears.
void printHistogram(const orvo::ErrorHistogram& p_histogram) {
  for (int v = 0; v < 256; ++v)
    if (p_histogram.bins[v] != 0.0f) std::printf("bin %d=%.6f\n", v, double(p_histogram.bins[v]));
  std::printf("rms=%.6f max=%.6f\n", double(p_histogram.rms), double(p_histogram.max));
}

// Shared by qc calibrate and qc tune; runCalibrate reads only scene, edit and mask and ignores the
// rest.
struct TuneOptions {
  std::string scene, edit, out, prefix, quality = "Fast";
  std::vector<std::string> ops;
  // -1 means no --channel was given. runTune needs to tell this from an explicit channel, because
  // only the latter also narrows the test channel mask.
  int channel = -1;
  bool mask = false;
};

// The scene has to be the first word after the verb; options follow in any order. Only --op
// collects its values, in the order given, while the other options keep the last one.
bool parseTune(const Args& p_args, TuneOptions& r_options, std::string& r_error) {
  if (p_args.size() < 2 || p_args[1].empty() || p_args[1][0] == '-') {
    r_error = "SCENE is needed";
    return false;
  }
  r_options.scene = p_args[1];
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--mask") {
      r_options.mask = true;
    } else if (a == "--validate") {
      continue;
    } else if (a == "--edit" || a == "--channel" || a == "--out" || a == "--op" || a == "--quality" || a == "-o") {
      if (i + 1 >= p_args.size()) {
        r_error = a + " needs a value";
        return false;
      }
      const std::string& v = p_args[++i];
      if (a == "--edit") r_options.edit = v;
      else if (a == "--out") r_options.out = v;
      else if (a == "--quality") r_options.quality = v;
      else if (a == "-o") r_options.prefix = v;
      else if (a == "--op") r_options.ops.push_back(v);
      else if (!parseChannel(v, r_options.channel)) {
        r_error = "--channel wants a channel 0-23 or its name, not " + printable(v);
        return false;
      }
    } else {
      r_error = "unknown option '" + printable(a) + "'";
      return false;
    }
  }
  return true;
}

// The edited layer (its first mask with p_mask) selected alone; an error text, empty on success.
std::string selectLayer(LayerProject& r_project, const std::string& p_path, bool p_mask) {
  // A project without a root layer is reported like a path that names nothing.
  Layer* layer = r_project.root ? findLayer(*r_project.root, p_path) : nullptr;
  if (!layer) return "no layer at " + printable(p_path);
  if (p_mask) {
    if (layer->masks.empty()) return "the layer " + printable(p_path) + " has no mask";
    // From here on the mask stands in for the layer, so it alone becomes the selection.
    layer = layer->masks.front().get();
  }
  r_project.clearSelection();
  r_project.selectLayer(layer);
  return "";
}

// Reads the shared tuning values at the moment of the call, so runTune calls it after an operation
// to show what that operation left there.
std::string tuningText() {
  std::string text;
  for (int i = 0; i < 6; ++i) text += (i ? "," : "") + std::to_string(orvo::quantumTuning().baseValues[i]);
  return text;
}

// Runs one operation; its result text, or an error in r_error.
std::string runOperation(const std::string& p_op, std::string& r_error) {
  // A reference to the shared results: the operations write into it and the texts below are built
  // from it afterwards.
  orvo::QuantumTuningResults& results = orvo::quantumTuningResults();
  // Large enough for the longest text, the sweep's: a float printed with %.6f takes at most 47
  // characters, so two of them with their labels need 114.
  char text[160];
  auto badness = [&]() {
    std::snprintf(text, sizeof(text), " badness=%.6f", double(results.badness));
    return std::string(text);
  };
  // These operations have no figure to report; they fall through to the empty text at the end, and
  // the printed line stops after the tuning values.
  if (p_op == "regenerate") orvo::regenerateKeys();
  else if (p_op == "clear") orvo::clearTuningKeys();
  else if (p_op == "profile") orvo::requestProfiling();
  else if (p_op == "apply") orvo::applyTuningBaseValues();
  else if (p_op == "publish") orvo::publishTuningValues();
  else if (p_op == "plot") orvo::plotTuningChannel();
  else if (p_op == "measure" || p_op == "adjust") {
    // Reset first, so that an operation that stores no badness prints -1.000000 and not the figure
    // of an earlier one. run-tests and sweep do the same with their own fields.
    results.badness = -1.0f;
    if (p_op == "measure") orvo::measureTuningChannel();
    else orvo::adjustTuningChannel();
    return badness();
  } else if (p_op == "test-current") {
    orvo::testCurrent();
    return badness();
  } else if (p_op == "compress") {
    std::snprintf(text, sizeof(text), " compressed=%d", orvo::compressKeys());
    return text;
  } else if (p_op == "run-tests") {
    results.finalError = -1.0f;
    orvo::runTuningTests();
    std::snprintf(text, sizeof(text), " final=%.6f", double(results.finalError));
    return text;
  } else if (p_op == "sweep") {
    results.sweepOverall = results.sweepMax = -1.0f;
    orvo::sweepTuningChannel();
    std::snprintf(text, sizeof(text), " sweep overall=%.6f max=%.6f", double(results.sweepOverall), double(results.sweepMax));
    return text;
  } else if (p_op.rfind("set-base=", 0) == 0) {
    // 9 is the length of "set-base=". For "set-base=2:128" rest is "2:128", the colon is at 1, the
    // index is 2 and the value 128.
    const std::string rest = p_op.substr(9);
    const size_t colon = rest.find(':');
    // Both numbers are parsed and range-checked before use; the limit of 5 keeps the index inside
    // the six base values.
    long long index = -1, value = -1;
    if (colon == std::string::npos || !kvtool::parseInt(rest.substr(0, colon), index) ||
        !kvtool::parseInt(rest.substr(colon + 1), value) || index < 0 || index > 5 || value < 0 || value > 255) {
      r_error = "set-base wants I:V with I 0-5 and V 0-255, not " + printable(rest);
      return "";
    }
    // The value is stored first, since setTuningBaseValue is given only the index.
    orvo::quantumTuning().baseValues[index] = int32_t(value);
    results.badness = -1.0f;
    orvo::setTuningBaseValue(int(index));
    return badness();
  } else {
    // The caller detects failure by r_error, not by the returned text, which is empty for
    // successful plain operations too.
    r_error = "unknown operation " + printable(p_op);
  }
  return "";
}

// The previewer of the editor renders the test run's project previews.
void installPreviewer() {
  orvo::setMaterialPreviewRenderer(orvo::MaterialPreviewRenderer([](orvo::MaterialResource* p_material, cpr::Output* p_output) {
    // One previewer serves all calls. The static pointer holds an empty reference until the first
    // call fills it, and it is never deleted, so the previewer stays when the callback is removed
    // and is used again if it is reinstalled.
    static SmartReference<orvo::MaterialPreviewer>* s_previewer = new SmartReference<orvo::MaterialPreviewer>;
    if (!*s_previewer) *s_previewer = SmartReference<orvo::MaterialPreviewer>(new orvo::MaterialPreviewer);
    // False tells the caller that nothing was rendered.
    if (!p_material || !p_output) return false;
    (*s_previewer)->render(SmartReference<orvo::MaterialResource>(p_material), p_output, false);
    return true;
  }));
}

// Removes only the callback; the previewer it created lives on.
void releasePreviewer() { orvo::setMaterialPreviewRenderer(nullptr); }

}  // namespace

// Checks the words first, so that a usage error is reported without opening a GPU session. Then it
// selects the layer, composites once and prints the calibration results which that pass left in
// the live compositor.
int runCalibrate(const Args& p_args) {
  TuneOptions options;
  std::string error;
  if (!parseTune(p_args, options, error)) return fail("qc calibrate: " + error);
  if (options.edit.empty()) return fail("qc calibrate: --edit PATH is needed");
  kvtool::GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  showInformation();
  int result = 0;
  {
    // The scene lives in an inner block that ends before gpu.close(), so its destructor releases
    // the resources while the session is still open.
    Scene scene;
    if (!scene.open(options.scene)) {
      result = fail("qc calibrate: " + scene.error);
    } else if (!(error = selectLayer(*scene.project, options.edit, options.mask)).empty()) {
      result = fail("qc calibrate: " + error);
    } else {
      LayerProject& project = *scene.project;
      QuantumCompositor* live = makeLive(project);
      if (!live) {
        result = fail("qc calibrate: no Quantum compositor");
      } else {
        // The channels have to be marked before the composite; the loop below reads the key sets
        // found after it.
        live->markChannels(project.channelMask, true);
        live->composite(nullptr);
        int calibrated = 0;
        for (auto& entry : live->calibrationKeySets) {
          const int c = int(entry.first);
          const QuantumCompositor::KeySet& set = entry.second;
          // Sets that did not converge are neither printed nor counted, and the range check
          // precedes the use of c as an index into keySets.
          if (!set.converged || c < 2 || c > 23) continue;
          // The line joins two records: mode, curve width and base values come from the live key
          // set, the badness figures and the number of tries from the calibration's own set.
          const QuantumCompositor::KeySet& keys = live->keySets[c];
          std::string base;
          for (int i = 0; i < 6; ++i) base += (i ? "," : "") + std::to_string(keys.baseValues[i]);
          std::printf("channel %d mode=%d four=%d base=%s linear=%.6f best=%.6f tried=%zu\n", c, keys.mode,
                      keys.fourChannelCurves ? 1 : 0, base.c_str(), double(set.linearBadness), double(set.bestBadness),
                      set.triedBaseValues.size());
          ++calibrated;
        }
        // Printed even for 0, which is not an error.
        std::printf("calibrated=%d\n", calibrated);
      }
    }
  }
  // A failed close turns a successful run into exit code 1; an earlier failure stays a failure.
  if (!gpu.close()) result = 1;
  return result;
}

// Sets up the compositor and the shared tuning values, then runs the operations in order and stops
// at the first that fails. Tuning values carry over from one operation to the next, so their order
// matters.
int runTune(const Args& p_args) {
  TuneOptions options;
  std::string error;
  if (!parseTune(p_args, options, error)) return fail("qc tune: " + error);
  if (options.ops.empty()) return fail("qc tune: --op OP is needed");
  if (!options.out.empty() && !orvo::folderExists(options.out.c_str()))
    return fail("qc tune: the folder " + printable(options.out) + " does not exist");
  kvtool::GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  showInformation();
  int result = 0;
  {
    Scene scene;
    if (!scene.open(options.scene)) {
      result = fail("qc tune: " + scene.error);
    } else if (!options.edit.empty() && !(error = selectLayer(*scene.project, options.edit, options.mask)).empty()) {
      result = fail("qc tune: " + error);
    } else {
      LayerProject& project = *scene.project;
      // Without --edit, a selection that came with the scene must not influence the run.
      if (options.edit.empty()) project.clearSelection();
      QuantumCompositor* live = nullptr;
      project.setCompositorType(options.quality);
      project.cancelUpdates();
      // The type is read back from the project, not taken from the option. For any type but "Fast"
      // live stays null: the operations still run, but the composites and the -o maps are skipped.
      if (project.compositorType() == "Fast") live = makeLive(project);
      const int channel = options.channel >= 0 ? options.channel : 2;
      // Starts from default values. The assignment replaces the whole record, so the channel and
      // the mask have to be set after it.
      orvo::quantumTuning() = orvo::QuantumTuningValues();
      orvo::quantumTuning().channel = channel;
      // Without --channel the default mask stays. Channel 5 gives 32, and the highest channel, 23,
      // still fits in 32 bits.
      if (options.channel >= 0) orvo::quantumTuning().testChannelMask = 1u << channel;
      orvo::setQuantumTestOutputFolder(options.out);
      // Has to be in place before the operations, as run-tests renders previews through it.
      installPreviewer();
      if (live) {
        live->markChannels(project.channelMask, true);
        live->composite(nullptr);
        // One project update settles what the first one computes (the linked meshes' hash),
        // so that the keys made here are the ones the operations see.
        project.recomposite(true, false, false);
        // The operations act on the compositor whose maps are read back here.
        QuantumCompositor::setCurrent(live);
      }
      int done = 0;
      for (const std::string& op : options.ops) {
        // The project's other compositor may have become the current one in a recomposite.
        if (live) QuantumCompositor::setCurrent(live);
        // error is empty on entry to each round, because every failure leaves the loop; a text in
        // it afterwards therefore belongs to this operation.
        const std::string outcome = runOperation(op, error);
        if (!error.empty()) {
          result = fail("qc tune: " + error);
          break;
        }
        std::printf("op %s tuning=%s%s\n", op.c_str(), tuningText().c_str(), outcome.c_str());
        // Counted before the file name is built, so the maps are numbered from 1.
        ++done;
        if (!options.prefix.empty() && live) {
          // Marked and composited again so that the map written below reflects what the operation
          // changed.
          live->markChannels(project.channelMask, false);
          live->composite(nullptr);
          // With the prefix "out/t", channel 2 and the second operation this gives
          // "out/t_2_2.pfm".
          const std::string path = options.prefix + "_" + std::to_string(channel) + "_" + std::to_string(done) + ".pfm";
          if (!writePfm(live->channelBuffer(channel), path, srgbChannel(project, channel), error)) {
            result = fail("qc tune: cannot write " + path + ": " + error);
            break;
          }
        }
      }
      // Left out after a failure, though the lines of the operations that succeeded have been
      // printed by then.
      if (result == 0) std::printf("tuned=%d\n", done);
      // Reached after a failed operation too, since the loop is left with break and not return;
      // the callback and the output folder never outlast the scene.
      releasePreviewer();
      orvo::setQuantumTestOutputFolder("");
    }
  }
  if (!gpu.close()) result = 1;
  return result;
}

// Loads the images, turns them into textures and compares these on the GPU or the CPU. Each stage
// runs only if the one before it succeeded, while the release at the end runs in every case.
int runCompare(const Args& p_args) {
  CompareOptions options;
  std::string error;
  if (!parseCompare(p_args, options, error)) return fail("qc compare: " + error);
  kvtool::GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  showInformation();
  int result = 0;
  {
    // A failed A skips the other three loads, and a failed B skips the mask and the level, so the
    // message names the image that failed first. The level image takes the --format conversion as
    // A and B do; the mask keeps its own format.
    orvo::ImageHandle a = loadImage(options.a, options.format, error);
    orvo::ImageHandle b = a ? loadImage(options.b, options.format, error) : nullptr;
    orvo::ImageHandle mask = b && !options.mask.empty() ? loadImage(options.mask, -1, error) : nullptr;
    orvo::ImageHandle level = b && !options.level.empty() ? loadImage(options.level, options.format, error) : nullptr;
    SmartReference<orvo::TextureResource> ta, tb, tm, tl;
    // The text decides, not the handles: a null mask or level may just mean that the option was
    // not given.
    if (!error.empty()) {
      result = fail("qc compare: " + error);
    } else {
      ta = targetTexture(a);
      tb = targetTexture(b);
      if (mask) tm = targetTexture(mask);
      if (level) tl = targetTexture(level);
      if (!ta || !tb || (mask && !tm) || (level && !tl)) result = fail("qc compare: the images cannot be made textures");
    }
    if (result == 0) {
      orvo::ErrorHistogram histogram;
      if (options.gpu) {
        cpr::Buffer buffer;
        histogram = orvo::computeErrorHistogram(&ta->texture(), &tb->texture(), tl ? &tl->texture() : nullptr, buffer);
        buffer.destroy();
      } else {
        // The level image goes in read-back order, as the textures' read-backs are.
        orvo::ImageHandle levelRows = level ? orvo::duplicateImage(level) : nullptr;
        // The flip works in place, so it is done on a duplicate and the loaded level image keeps
        // its rows.
        if (levelRows) orvo::flipImageVertical(levelRows);
        SmartReference<orvo::TextureResource> heat;
        // The heat image is requested only with --heat; a null heat afterwards then means that the
        // comparison failed.
        histogram = orvo::CompareTextures(ta, tb, tm, options.heat.empty() ? nullptr : &heat, levelRows);
        if (!options.heat.empty()) {
          if (!heat) {
            result = fail("qc compare: no heat image (the comparison failed)");
          } else if (!orvo::LayerPaintSupport::saveTexture(options.heat, heat.get(), &error)) {
            result = fail("qc compare: cannot write " + printable(options.heat) + ": " + error);
          }
        }
      }
      // The figures are held back until the heat image is written, so a failed run prints none.
      if (result == 0) printHistogram(histogram);
    }
    cpr::Render::finish(0);
    // The references are dropped before the resources are released, and both happen before the
    // session closes.
    ta = tb = tm = tl = nullptr;
    orvo::releaseAllResources();
  }
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool_qc
