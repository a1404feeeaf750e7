// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool paint: the paint tools' computations on files.
//   paint fill SIM.png --seed U,V --tolerance T [--seams SEAMS] [--island] [--mask-in PREV.png] -o MASK.png
//   paint propagate SIM.png SEAMS -o OUT.png
//   paint filter SCENE --image RGBA.png --seed U,V [--select MASK.png] [--cull-angle A] -o SIM.png
//   paint floodfill SCENE --image RGBA.png --seed U,V --tolerance T [--solid] [--no-aa] [--island]
//                   [--select MASK.png] [--color R,G,B] -o OUT.png
//   paint gradient2d --size N --from U,V --to U,V --mode 0..4 [--scale S] [--invert] [--intensity I]
//                    [--midpoint M] [--albedo] -o OUT.pfm
//
// Images are 8-bit one-channel (other files are converted to that). Texels are in texture order:
// row 0 (v = 0) is the bottom row of the file, and texel indices (seam maps) are y x width + x.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "cpr/pixelformat.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "kvtool_input.h"
#include "tools/paintpassshared.h"
#include "tools/painttooltarget.h"
#include "kvtool_painttoolproject.h"
#include "paint/layerpainter.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"
#include "gui/windowregistry.h"
#include "layerui/filleditor.h"
#include "paint/effectpaint.h"
#include "tools/gradienteditor.h"
#include "tools/scanlinefloodfill.h"
#include "tools/vptoolpaintfloodfill.h"
#include "tools/vptoolpaintgradient.h"
#include "mesh/uvseamstable.h"

// These stand outside the unnamed namespace on purpose: declared inside it they would have
// internal linkage and not match the definitions in the other files. runPaint calls them with the
// verb still at index 0.
int runPaintData(const kvtool::Args& p_args);  // kvtool_paintdata.cpp
int runPaintSupport(const kvtool::Args& p_args);  // kvtool_paintsupport.cpp
int runPaintGeometry(const kvtool::Args& p_args);  // kvtool_paintgeometry.cpp
int runPaintSparse(const kvtool::Args& p_args);    // kvtool_paintsparse.cpp
int runPaintLayer(const kvtool::Args& p_args);     // kvtool_paintlayer.cpp
int runPaintStamp(const kvtool::Args& p_args);        // kvtool_paintstamp.cpp
int runPaintPresetThumb(const kvtool::Args& p_args);  // kvtool_paintstamp.cpp
int runPaintMeshMask(const kvtool::Args& p_args);  // kvtool_paintmeshmask.cpp
int runPaintStroke(const kvtool::Args& p_args);    // kvtool_paintstroke.cpp
int runPaintExtras(const kvtool::Args& p_args);    // kvtool_paintextras.cpp

namespace {

using orvo::ImageHandle;

// The named windows the fill and gradient passes read, made as the editor makes them.
orvo::GradientEditor& paintToolWindows() {
  // Each window is registered only when it cannot be found, so repeated calls keep the existing
  // windows and their settings. The final dereference relies on find seeing the window just
  // registered.
  if (!orvo::FillEditor::find())
    orvo::WindowRegistry::registerWindow("filleditor", orvo::SmartReference<orvo::Window>(new orvo::FillEditor()));
  if (!orvo::GradientEditor::find())
    orvo::WindowRegistry::registerWindow("gradienteditor", orvo::SmartReference<orvo::Window>(new orvo::GradientEditor()));
  return *orvo::GradientEditor::find();
}

// Flags without a value; every other "--name" takes the next argument.
bool isFlag(const std::string& p_arg) {
  return p_arg == "--island" || p_arg == "--solid" || p_arg == "--no-aa" || p_arg == "--invert";
}

// The arguments that are not options or option values.
std::vector<std::string> positionals(const kvtool::Args& p_args) {
  std::vector<std::string> out;
  for (size_t i = 1; i < p_args.size(); ++i) {
    // A dash followed by a digit is a value, so "-1" is a positional, and so is a lone "-"; "-.5"
    // counts as an option. For "fill SIM.png --seed 0.5,0.5 --island -o M.png" only "SIM.png" is
    // returned: --seed and -o skip their values, --island skips nothing.
    if (p_args[i].size() > 1 && p_args[i][0] == '-' && !(p_args[i][1] >= '0' && p_args[i][1] <= '9')) {
      if (!isFlag(p_args[i])) ++i;
      continue;
    }
    out.push_back(p_args[i]);
  }
  return out;
}

bool hasFlag(const kvtool::Args& p_args, const char* p_flag) {
  for (const std::string& arg : p_args)
    if (arg == p_flag) return true;
  return false;
}

// A finite number: "nan" and "inf" would pass every range check below and reach the passes.
bool parseNumber(const std::string& p_text, double& r_value) {
  // Parses into a local, so r_value keeps the caller's default when the text is refused.
  double value = 0;
  if (!kvtool::parseDouble(p_text, value) || !std::isfinite(value)) return false;
  r_value = value;
  return true;
}

// "A,B" as two numbers.
bool parsePair(const std::string& p_text, double& r_a, double& r_b) {
  // Splits at the first comma and hands the rest to the second number whole. r_a may already be
  // changed when the second half fails, so the pair counts only after true.
  const size_t comma = p_text.find(',');
  return comma != std::string::npos && parseNumber(p_text.substr(0, comma), r_a) &&
         parseNumber(p_text.substr(comma + 1), r_b);
}

// Checks the file, loads it and brings it to one 8-bit channel. On failure r_error holds the
// complete message with the verb in it, so callers pass it to fail unchanged.
ImageHandle loadGrey(const std::string& p_verb, const std::string& p_path, std::string& r_error) {
  if (!kvtool::checkInputFile(p_path, r_error)) {
    r_error = "paint " + p_verb + ": " + r_error;
    return ImageHandle();
  }
  kvtool::HeldLogErrors held;
  std::string reason;
  ImageHandle image = orvo::loadImageFile(p_path.c_str(), true, &reason);
  if (!orvo::hasLevels(image)) {
    held.reported();
    r_error = "paint " + p_verb + ": cannot load '" + p_path + "': " + reason;
    return ImageHandle();
  }
  // An image already in R8 is used as loaded; the level test is repeated after this because the
  // conversion can fail as well.
  if (image->format() != cpr::R8) image = orvo::convertImageFormat(image, cpr::R8);
  if (!orvo::hasLevels(image)) {
    held.reported();
    r_error = "paint " + p_verb + ": '" + p_path + "' cannot be read as one 8-bit channel";
  }
  return image;
}

ImageHandle newGrey(uint32_t p_width, uint32_t p_height) {
  orvo::ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::R8;
  return orvo::createImage(desc);
}

// r_error is written only on failure. The GPU verbs rely on this: they ignore the return value and
// test their error string after the teardown.
bool saveImage(const ImageHandle& p_image, const std::string& p_path, const std::string& p_verb,
               std::string& r_error) {
  std::string reason;
  if (orvo::saveImageFileConverted(p_image, p_path.c_str(), &reason)) return true;
  r_error = "paint " + p_verb + ": cannot write '" + p_path + "': " + reason;
  return false;
}

// Floods from the seed over the similarity image into a mask of the same size, then saves the mask
// and counts its set texels. The fill works on the images' level memory directly and needs no GPU
// session.
int runFill(const kvtool::Args& p_args) {
  const char* use =
      "paint fill: use 'paint fill SIM.png --seed U,V --tolerance T [--seams SEAMS] [--island] [--mask-in PREV.png] "
      "-o MASK.png'";
  const std::vector<std::string> files = positionals(p_args);
  std::string seedText, toleranceText, output, seamsPath, maskInPath;
  if (files.size() != 1 || !kvtool::option(p_args, "--seed", seedText) ||
      !kvtool::option(p_args, "--tolerance", toleranceText) || !kvtool::option(p_args, "-o", output))
    return kvtool::fail(use);
  double u = 0, v = 0, tolerance = 0;
  if (!parsePair(seedText, u, v)) return kvtool::fail("paint fill: --seed takes U,V");
  if (!parseNumber(toleranceText, tolerance) || tolerance < 0 || tolerance > 1)
    return kvtool::fail("paint fill: --tolerance takes a number from 0 to 1");
  std::string error;
  ImageHandle source = loadGrey("fill", files[0], error);
  if (!source) return kvtool::fail(error);
  const uint32_t w = source->width(), h = source->height();
  ImageHandle mask;
  // The earlier mask becomes the buffer that is filled, so the result builds on it, and its set
  // texels are part of the count printed at the end.
  if (kvtool::option(p_args, "--mask-in", maskInPath)) {
    mask = loadGrey("fill", maskInPath, error);
    if (!mask) return kvtool::fail(error);
    // Both buffers go to the fill with a single width and height, so a mask of another size would
    // be indexed with the wrong row length.
    if (mask->width() != w || mask->height() != h)
      return kvtool::fail("paint fill: --mask-in is " + std::to_string(mask->width()) + "x" +
                          std::to_string(mask->height()) + ", not the similarity's " + std::to_string(w) + "x" +
                          std::to_string(h));
  } else {
    mask = newGrey(w, h);
  }
  orvo::UVSeamsTable seams;
  const bool withSeams = kvtool::option(p_args, "--seams", seamsPath);
  // The seams file is read even when --island makes the fill ignore it, so an unreadable one still
  // fails the run.
  if (withSeams && !seams.read(seamsPath, error)) return kvtool::fail("paint fill: " + error);
  const bool island = hasFlag(p_args, "--island");
  const float t = float(tolerance);
  // Passing no seams table is what keeps the fill from crossing seams: that happens without
  // --seams and also with --island, which overrides it.
  const bool filled = orvo::scanlineFloodFill(source->level(0, 0).data, mask->level(0, 0).data, int32_t(w),
                                              int32_t(h), float(u), float(v), t,
                                              withSeams && !island ? &seams : nullptr);
  // Stays 0 when the fill reports false, even if --mask-in brought set texels; the mask is saved
  // in that case too.
  size_t texels = 0;
  const uint8_t* bytes = mask->level(0, 0).data;
  if (filled)
    for (size_t i = 0; i < size_t(w) * h; ++i) texels += bytes[i] != 0;
  if (!saveImage(mask, output, "fill", error)) return kvtool::fail(error);
  std::printf("threshold=%u filled=%d texels=%zu\n", unsigned(orvo::floodFillThreshold(t)), filled ? 1 : 0, texels);
  return 0;
}

// The seam links are applied to the loaded image in place, and that same image is saved. The
// printed number is the count of links in the table, not of texels that changed.
int runPropagate(const kvtool::Args& p_args) {
  const std::vector<std::string> files = positionals(p_args);
  std::string output;
  if (files.size() != 2 || !kvtool::option(p_args, "-o", output))
    return kvtool::fail("paint propagate: use 'paint propagate SIM.png SEAMS -o OUT.png'");
  std::string error;
  ImageHandle source = loadGrey("propagate", files[0], error);
  if (!source) return kvtool::fail(error);
  orvo::UVSeamsTable seams;
  if (!seams.read(files[1], error)) return kvtool::fail("paint propagate: " + error);
  // The texel count goes along with the data because the table addresses texels by y x width + x:
  // a 1024x512 image has 524288 of them, the last at index 524287.
  const size_t count = size_t(source->width()) * source->height();
  seams.propagate(source->level(0, 0).data, count);
  if (!saveImage(source, output, "propagate", error)) return kvtool::fail(error);
  std::printf("pairs=%zu\n", seams.linkCount());
  return 0;
}

// The 2D gradient pass of the gradient tool over a black, opaque composite of a data channel
// (plain lookups) with the editor's stops black to white and alpha 1; OUT holds the composite
// output (row 0 at v = 0). --albedo paints Albedo in 8-bit sRGB storage instead (the sRGB-blended
// ramp), OUT holding its stored values.
int runGradient2D(const kvtool::Args& p_args) {
  const char* use =
      "paint gradient2d: use 'paint gradient2d --size N --from U,V --to U,V --mode 0..4 [--scale S] [--invert] "
      "[--intensity I] [--midpoint M] [--albedo] -o OUT.pfm'";
  std::string sizeText, fromText, toText, modeText, scaleText = "1", intensityText = "1", midpointText, output;
  if (!positionals(p_args).empty() || !kvtool::option(p_args, "--size", sizeText) ||
      !kvtool::option(p_args, "--from", fromText) || !kvtool::option(p_args, "--to", toText) ||
      !kvtool::option(p_args, "--mode", modeText) || !kvtool::option(p_args, "-o", output))
    return kvtool::fail(use);
  // These options may be missing: scale and intensity start as "1" and so still parse below, while
  // an empty midpoint text means the default 0.5 stays.
  kvtool::option(p_args, "--scale", scaleText);
  kvtool::option(p_args, "--intensity", intensityText);
  kvtool::option(p_args, "--midpoint", midpointText);
  double midpoint = 0.5;
  if (!midpointText.empty() && (!parseNumber(midpointText, midpoint) || !(midpoint >= 0.0 && midpoint <= 1.0)))
    return kvtool::fail("paint gradient2d: --midpoint takes a number from 0 to 1");
  long long size = 0, mode = 0;
  // Left without initial values because a failed parse returns before they are used.
  double u0, v0, u1, v1, scale, intensity;
  if (!kvtool::parseInt(sizeText, size) || size < 1 || size > 4096)
    return kvtool::fail("paint gradient2d: --size takes a number from 1 to 4096");
  if (!parsePair(fromText, u0, v0) || !parsePair(toText, u1, v1))
    return kvtool::fail("paint gradient2d: --from and --to take U,V");
  if (!kvtool::parseInt(modeText, mode) || mode < 0 || mode > 4)
    return kvtool::fail("paint gradient2d: --mode takes 0 (linear) to 4 (knurled)");
  if (!parseNumber(scaleText, scale) || !parseNumber(intensityText, intensity))
    return kvtool::fail("paint gradient2d: --scale and --intensity take numbers");
  // The device is opened only after the arguments passed, so a wrong command is reported without
  // one.
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  // From here on failures are stored instead of returned, so the releases below the block run on
  // the failing paths too. The first message is kept, since later steps run only while this is
  // empty.
  std::string error;
  {
    // A data channel in 16-bit linear storage: the plain lookups, fine enough for the check; or
    // Albedo in 8-bit sRGB storage.
    const bool albedo = hasFlag(p_args, "--albedo");
    // The channel number also gives the mask of channels to make: 5 becomes 1 << 5 = 32, and 2
    // becomes 4. The second number of the pair selects the storage, 3 for the data channel and 0
    // for Albedo.
    const int32_t kChannel = albedo ? 2 : 5;
    kvtool::PaintToolProject target;
    // An empty string means the project was made; otherwise it is the reason, which gets the verb
    // in front. The fill with black is tried only after that succeeded.
    std::string made = target.make(uint32_t(size), uint32_t(size), {}, 1u << kChannel, {{kChannel, albedo ? 0 : 3}});
    const float black[4] = {0, 0, 0, 1};
    if (!made.empty()) error = "paint gradient2d: " + made;
    else if (!target.fill(kChannel, black)) error = "paint gradient2d: cannot make the composite textures";
    // Mode, scale and intensity reach the gradient pass through this window and not through the
    // tool, so they must be set before repaintGradient.
    orvo::GradientEditor& editor = paintToolWindows();
    editor.projectorMode = int32_t(mode);
    editor.scale = float(scale);
    editor.intensity = float(intensity);
    // The paint layer can be missing when the project was not made, hence the test.
    if (target.paint) {
      target.paint->invertGradient = hasFlag(p_args, "--invert");
      // The paint layer's own ramp: black to white, its midpoint where --midpoint puts it.
      orvo::GradientData& ramp = target.paint->colourGradients.gradients[kChannel];
      // Handle 1 is the ramp's end stop. The midpoint is stored as its fraction, and the weights
      // have to be updated afterwards for the ramp to follow it. A ramp without a second handle is
      // left alone.
      if (orvo::GradientHandle* end = ramp.getHandle(1)) {
        end->weightFraction = float(midpoint);
        orvo::GradientData::sortAndUpdateWeights(ramp.handles, true);
      }
    }
    orvo::SmartReference<orvo::VPToolPaintGradient> tool(new orvo::VPToolPaintGradient());
    // Selects the 2D gradient, which runs between two UV points. The start and end must be set
    // before the repaint below.
    tool->is2D = 1;
    tool->startUV[0] = float(u0);
    tool->startUV[1] = float(v0);
    tool->endUV[0] = float(u1);
    tool->endUV[1] = float(v1);
    ImageHandle back;
    if (error.empty()) {
      // Paints into the active target, which is then asked for again to read the channel back;
      // without one, the empty handle ends in the read-back error.
      tool->repaintGradient();
      orvo::PaintToolTarget* painted = orvo::PaintToolTarget::active();
      back = painted ? painted->readChannel(kChannel) : ImageHandle();
      // Converted to float for the PFM file. The second level test covers both a failed read-back
      // and a failed conversion.
      if (orvo::hasLevels(back)) back = orvo::convertImageFormat(back, cpr::RGBA_FLOAT32);
      if (!orvo::hasLevels(back)) error = "paint gradient2d: the composite cannot be read back";
    }
    // The tool goes before the target it painted on. The image read back is held by its own handle
    // and is saved after both are released.
    tool.reset();
    target.release();
    if (error.empty()) {
      orvo::ImageDesc desc;
      desc.width = desc.height = uint32_t(size);
      desc.format = cpr::RGBA_FLOAT32;
      saveImage(back, output, "gradient2d", error);
    }
  }
  // Order matters: the block above has ended, so its tool, target and images are gone before the
  // shared passes and the painter are released, and the session that owns the device closes last.
  orvo::PaintPassShared::releaseShared();
  orvo::LayerPainter::shutdown();
  if (!session.close()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  std::printf("size=%lld mode=%lld\n", size, mode);
  return 0;
}

// The flood fill's passes over a scene's meshes: the project is the image's size with the image
// as its colour channel's composite, the meshes those of the scene, the reference normal the face
// at the seed's UV. SCENE is a ".qxscene" file or a scene run script.
int runSceneFill(const kvtool::Args& p_args, bool p_whole) {
  // Both verbs share the set-up and the similarity pass. filter stops there and writes that
  // one-channel image; floodfill goes on to fill, composite and write colour.
  const std::string verb = p_whole ? "floodfill" : "filter";
  const std::string use =
      p_whole ? "paint floodfill: use 'paint floodfill SCENE --image RGBA.png --seed U,V --tolerance T [--solid] "
                "[--no-aa] [--island] [--select MASK.png] [--color R,G,B] -o OUT.png'"
              : "paint filter: use 'paint filter SCENE --image RGBA.png --seed U,V [--select MASK.png] "
                "[--cull-angle A] -o SIM.png'";
  const std::vector<std::string> files = positionals(p_args);
  std::string imagePath, seedText, output, toleranceText = "0.05", selectPath, cullText = "180", colorText;
  // --tolerance is required for floodfill only. For filter the short circuit keeps the option from
  // being read, so the value stays 0.05.
  if (files.size() != 1 || !kvtool::option(p_args, "--image", imagePath) ||
      !kvtool::option(p_args, "--seed", seedText) || !kvtool::option(p_args, "-o", output) ||
      (p_whole && !kvtool::option(p_args, "--tolerance", toleranceText)))
    return kvtool::fail(use);
  double u = 0, v = 0, tolerance = 0, cull = 180;
  if (!parsePair(seedText, u, v)) return kvtool::fail("paint " + verb + ": --seed takes U,V");
  if (!parseNumber(toleranceText, tolerance) || tolerance < 0 || tolerance > 1)
    return kvtool::fail("paint " + verb + ": --tolerance takes a number from 0 to 1");
  kvtool::option(p_args, "--cull-angle", cullText);
  // The default of 180 is also the upper limit, so leaving the option out passes the check.
  if (!parseNumber(cullText, cull) || cull < 0.01 || cull > 180)
    return kvtool::fail("paint " + verb + ": --cull-angle takes degrees from 0.01 to 180");
  float color[4] = {1, 1, 1, 1};
  if (kvtool::option(p_args, "--color", colorText)) {
    double rgb[3];
    // Without a first comma the second search starts at 0 and finds none either; the test below
    // then refuses the text before the substrings are cut.
    const size_t first = colorText.find(','), second = colorText.find(',', first == std::string::npos ? 0 : first + 1);
    // In "1,0.5,0" the commas are at 1 and 5, so the middle part is 5 - 1 - 1 = 3 characters from
    // index 2: "0.5".
    if (first == std::string::npos || second == std::string::npos ||
        !parseNumber(colorText.substr(0, first), rgb[0]) ||
        !parseNumber(colorText.substr(first + 1, second - first - 1), rgb[1]) ||
        !parseNumber(colorText.substr(second + 1), rgb[2]))
      return kvtool::fail("paint " + verb + ": --color takes R,G,B from 0 to 1");
    // Finite values outside the range are clamped, not refused: 1.5 becomes 1 and -0.2 becomes 0.
    for (int c = 0; c < 3; ++c) color[c] = float(std::min(std::max(rgb[c], 0.0), 1.0));
  }
  std::string error;
  // The image path and the selection mask are checked before the device is opened, so a wrong file
  // name fails early with a plain return.
  if (!kvtool::checkInputFile(imagePath, error)) return kvtool::fail("paint " + verb + ": " + error);
  ImageHandle select;
  if (kvtool::option(p_args, "--select", selectPath)) {
    select = loadGrey(verb, selectPath, error);
    if (!select) return kvtool::fail(error);
  }
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  // Kept outside the block because the image they are taken from is gone when the size is printed.
  uint32_t width = 0, height = 0;
  {
    ImageHandle image;
    {
      // The inner braces limit the held log errors to the loading of this image; the scene load
      // further down runs without them.
      kvtool::HeldLogErrors held;
      std::string reason;
      image = orvo::loadImageFile(imagePath.c_str(), true, &reason);
      // The colour channel is loaded from BGRA8, so other formats are converted first, and one
      // test then catches a failed load as well as a failed conversion.
      if (orvo::hasLevels(image) && image->format() != cpr::BGRA8) image = orvo::convertImageFormat(image, cpr::BGRA8);
      if (!orvo::hasLevels(image)) {
        held.reported();
        error = "paint " + verb + ": cannot load '" + imagePath + "' as colour: " + reason;
      }
    }
    // The image is looked at only while error is empty, which means it has levels. The sizes must
    // agree because the mask is later handed over as bare bytes without its dimensions.
    if (error.empty() && select && (select->width() != image->width() || select->height() != image->height()))
      error = "paint " + verb + ": --select is not the image's size";
    // Declared before the target, so it is destroyed after it: the target is made from raw
    // pointers to this scene's sub-meshes.
    orvo::SmartReference<orvo::Scene> scene;
    if (error.empty()) {
      scene = kvtool::loadRenderScene(files[0], {});
      if (!scene) error = "paint " + verb + ": cannot load the scene '" + kvtool::printable(files[0]) + "'";
    }
    constexpr int32_t kChannel = orvo::PaintToolTarget::CHANNEL_COLOR;
    kvtool::PaintToolProject target;
    std::vector<uint8_t> bytes;
    ImageHandle back;
    if (error.empty()) {
      std::vector<orvo::SubMeshSceneObject*> subMeshes;
      scene->visitSceneObjects([&](orvo::SceneObject& r_object) {
        // The type code is what justifies the static_cast; objects of other types are passed over.
        if (r_object.getTypeCode() == orvo::fourCC("SMHO")) subMeshes.push_back(static_cast<orvo::SubMeshSceneObject*>(&r_object));
      });
      const std::string made = target.make(image->width(), image->height(), subMeshes, 1u << kChannel);
      if (!made.empty()) error = "paint " + verb + ": " + made;
      else if (!target.load(kChannel, image)) error = "paint " + verb + ": cannot make the composite textures";
    }
    // The active target is asked for only after the project was made and its channel loaded.
    orvo::PaintToolTarget* project = error.empty() ? orvo::PaintToolTarget::active() : nullptr;
    if (error.empty() && !project) error = "paint " + verb + ": the paint target is not available";
    if (error.empty()) {
      // The fill's slot lays the --color over the channel.
      project->toolSlot(2).material.setChannelColor(kChannel, color[0], color[1], color[2]);
      if (select) {
        const uint8_t* mask = select->level(0, 0).data;
        // Copies width x height bytes, one per texel, into a vector handed to the project, so the
        // loaded mask image is not shared with it.
        project->setSelectionMask(std::vector<uint8_t>(mask, mask + size_t(select->width()) * select->height()));
      }
      // Called for its effect: the fill's passes read these windows, so they must exist before the
      // tool runs. The returned editor is not needed.
      paintToolWindows();
      orvo::SmartReference<orvo::VPToolPaintFloodFill> tool(new orvo::VPToolPaintFloodFill());
      orvo::FloodFillSettings& settings = tool->settings();
      settings.tolerance = float(tolerance);
      settings.backfaceCullingAngle = float(cull);
      settings.solid = hasFlag(p_args, "--solid");
      settings.antiAliased = !hasFlag(p_args, "--no-aa");
      // 1 limits the fill to the seed's island, 0 leaves it unrestricted.
      settings.applyTo = hasFlag(p_args, "--island") ? 1 : 0;
      tool->referenceUV[0] = float(u);
      tool->referenceUV[1] = float(v);
      tool->scenePress = 1;
      // The same slot number as the one given the colour above; with another one the fill would
      // not lay that colour down.
      project->useSlot(2);
      // Filled in only when a face is found at the seed's UV. For a seed outside the faces they
      // stay unset and unused, and the tool keeps the frame it has.
      float normal[3], tangent[3], bitangent[3];
      if (project->findSurfaceAtUV(float(u), float(v), normal, tangent, bitangent))
        tool->setReferenceFrame(normal, tangent, bitangent);
      tool->fillInProgress = 1;
      // Makes the similarity image in the tool's sourceCopy, which filter reads next;
      // reapplyFloodFill runs only after this succeeded.
      if (!tool->refreshSourceCopy(kChannel)) error = "paint " + verb + ": the similarity pass failed";
      if (error.empty() && !p_whole) {
        const orvo::ImageHandle& source = tool->sourceCopy;
        // Copies the bytes out because the tool, and its hold on the image, ends with this block
        // while the file is written further down.
        bytes.assign(source->level(0, 0).data, source->level(0, 0).data + source->level(0, 0).byteSize);
      } else if (error.empty()) {
        tool->reapplyFloodFill();
        back = project->readChannel(kChannel);
        if (orvo::hasLevels(back) && back->format() != cpr::BGRA8) back = orvo::convertImageFormat(back, cpr::BGRA8);
        if (!orvo::hasLevels(back)) error = "paint floodfill: the composite cannot be read back";
      }
    }
    // Runs on the failing paths too, while the scene and the image still exist.
    target.release();
    if (error.empty()) {
      orvo::ImageDesc desc;
      desc.width = image->width();
      desc.height = image->height();
      desc.format = uint8_t(p_whole ? cpr::BGRA8 : cpr::R8);
      // floodfill saves the image read back as it is; only filter needs a new one, a one-channel
      // image for the copied bytes.
      ImageHandle out = p_whole ? back : orvo::createImage(desc);
      if (!p_whole)
        std::memcpy(out->level(0, 0).data, bytes.data(), std::min<size_t>(bytes.size(), out->level(0, 0).byteSize));
      // The result is ignored here because a failed write sets error, which is tested after the
      // teardown.
      saveImage(out, output, verb, error);
      width = desc.width;
      height = desc.height;
    }
  }
  // The same order as in the gradient verb: shared passes and painter first, then the session with
  // the device.
  orvo::PaintPassShared::releaseShared();
  orvo::LayerPainter::shutdown();
  if (!session.close()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  std::printf("size=%ux%u\n", width, height);
  return 0;
}

// Picks the verb's function by the first argument and hands the arguments on unchanged. The verbs
// of the other files are tried first; their branches test for an empty list themselves, since the
// general check for one comes after them.
int runPaint(const kvtool::Args& p_args) {
  if (!p_args.empty() && (p_args[0] == "palette" || p_args[0] == "strokes" || p_args[0] == "libfilter"))
    return runPaintData(p_args);
  if (!p_args.empty() && (p_args[0] == "convert" || p_args[0] == "readback" || p_args[0] == "pad"))
    return runPaintSupport(p_args);
  if (!p_args.empty() && (p_args[0] == "crawler" || p_args[0] == "uvtriangles" || p_args[0] == "gbuffer"))
    return runPaintGeometry(p_args);
  if (!p_args.empty() && (p_args[0] == "coverage" || p_args[0] == "chunk-keys" || p_args[0] == "sparse-array"))
    return runPaintSparse(p_args);
  if (!p_args.empty() && p_args[0] == "layer") return runPaintLayer(p_args);
  if (!p_args.empty() && p_args[0] == "stamp") return runPaintStamp(p_args);
  if (!p_args.empty() && p_args[0] == "preset-thumb") return runPaintPresetThumb(p_args);
  if (!p_args.empty() && p_args[0] == "mesh-mask") return runPaintMeshMask(p_args);
  if (!p_args.empty() && p_args[0] == "stroke") return runPaintStroke(p_args);
  if (!p_args.empty() && (p_args[0] == "cursor" || p_args[0] == "frame-brush" || p_args[0] == "compmap" ||
                          p_args[0] == "preview" || p_args[0] == "lasso"))
    return runPaintExtras(p_args);
  if (p_args.empty()) return kvtool::fail("paint: use 'paint fill|propagate ...'");
  // Indexing is possible from here on because the line before returned for an empty list.
  const std::string& verb = p_args[0];
  if (verb == "fill") return runFill(p_args);
  if (verb == "propagate") return runPropagate(p_args);
  if (verb == "gradient2d") return runGradient2D(p_args);
  // filter and floodfill are one function; the flag says whether to go on past the similarity
  // pass.
  if (verb == "filter") return runSceneFill(p_args, false);
  if (verb == "floodfill") return runSceneFill(p_args, true);
  return kvtool::fail("paint: unknown verb '" + kvtool::printable(verb) + "'");
}

}  // namespace

// Ties the area name to its usage text and to runPaint. The text also lists the verbs defined in
// the other files, so a new verb needs a branch in runPaint and a line here.
KVTOOL_AREA("paint",
            "paint fill SIM.png --seed U,V --tolerance T [--seams SEAMS] [--island] [--mask-in PREV.png] -o MASK.png\n"
            "paint propagate SIM.png SEAMS -o OUT.png\n"
            "paint filter SCENE --image RGBA.png --seed U,V [--select MASK.png] [--cull-angle A] -o SIM.png\n"
            "paint floodfill SCENE --image RGBA.png --seed U,V --tolerance T [--solid] [--no-aa] [--island] "
            "[--select MASK.png] [--color R,G,B] -o OUT.png\n"
            "paint gradient2d --size N --from U,V --to U,V --mode 0..4 [--scale S] [--invert] [--intensity I]\n"
            "                 [--midpoint M] [--albedo] -o OUT.pfm\n"
            "paint palette write SPEC.json OUT.blk\n"
            "paint crawler MESH [--range FIRST,COUNT]... -o DIR\n"
            "paint uvtriangles MESH --size WxH -o MAP.pfm\n"
            "paint gbuffer MESH --size WxH [--padding P] [--evict-cycle] -o DIR\n"
            "paint palette read IN.blk [--active N]\n"
            "paint strokes read IN.blk\n"
            "paint libfilter NAME... ('-' a null entry)\n"
            "paint convert IN.png --format F [--rt-source] -o OUT\n"
            "paint readback IN.png --format F [--keep] [--rt 0|1] [--cube] -o OUT.png\n"
            "paint pad MESH --size N --smear K --image PAINT.png -o OUT.png [--lut LUT.png] [--dst-plain]\n"
            "paint coverage MAP [--key K] [--intersect MAP2 [--key2 K2]]\n"
            "paint chunk-keys W H D X,Y,ID...\n"
            "paint sparse-array IMAGE.png (--coverage MAP|--keys KEYS.bin) [--format 26|13|9] [--branch 0|1] -o OUT.png\n"
            "paint layer new|IN.blk --size WxH [--channel C=IMAGE.png]... [--mask] [--project-channels HEX] "
            "[--preset PRESET.json] [--sparsify] [--reconstitute] [--stasis-cycle] [--write OUT.blk] "
            "[--export C=OUT.png]... [-v]\n"
            "paint mesh-mask MESH.obj MAP [--padding P]\n"
            "paint stroke MESH --size WxH --strokes STROKES.txt [--brush PRESET.json] [--set PATH=V]... "
            "[--color R,G,B,A] [--base C=R,G,B,A]... [--channels C,...] [--selection MASK.png] [--undersample N] "
            "[--seed S] [--threads N] [--texture C=IMAGE]... [--projection uv|triplanar|3d|fit|planar] [--replay] [--undo] "
            "[--write SCENE] [--tip TIP.png] [--object-scale S|SX,SY,SZ] [--print-dabs] [--profile] -o DIR\n"
            "paint stamp FOLDER OUT.qxtool [--files FOLDER]\n"
            "paint preset-thumb FILE.qxtool W H -o OUT.png\n"
            "paint cursor MESH --size WxH (--at U,V)... [BRUSH OPTIONS] [--end-stroke] -o DIR\n"
            "paint frame-brush MESH --camera EX,EY,EZ TX,TY,TZ --at U,V\n"
            "paint compmap MESH --size WxH --at U,V [BRUSH OPTIONS] -o MAP.pfm\n"
            "paint preview [BRUSH OPTIONS] --kind 0|1 [--texture WxH] [--twice] -o OUT.png\n"
            "paint lasso EVENTS.txt --view WxH [--freehand] [--feather F] -o MASK.png   (lines: press X Y T | drag X Y | "
            "release | cursor X Y | key enter|escape; view pixels, y up)",
            runPaint);
