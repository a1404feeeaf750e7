// kvtool backdrop: draws one backdrop with the backdrop renderer.
//   backdrop render IMAGE --mode M --size W,H [--alpha A] [--use-alpha 0|1] [--frame FX,FY]
//                   [--lens SX,SY,TX,TY] -o OUT.png [--validate]
//     A scene whose camera holds one backdrop of the picture (loaded as stored, no sRGB
//     decoding, so that output values equal the picture's) is drawn into a W x H output
//     cleared to black (0, 0, 0, 1), read back and written as 8-bit RGBA with its top row
//     first. Prints "covered=N" (pixels that are not the clear colour). Exit 1 with a message
//     for bad arguments, an unreadable picture or a validation message.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "render/scenerenderoptions.h"
#include "renderer/backdroprenderer.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

// "A,B,..." into exactly p_count numbers.
bool parseList(const std::string& p_text, size_t p_count, std::vector<double>& r_values) {
  // Each pass takes the text between two commas, and the loop ends after the part that has no
  // comma behind it. "640,480" gives "640" with start moving to 4, then "480" and the break. A
  // start equal to the text's length still enters the loop, so an empty text or a trailing comma
  // hands parseDouble an empty part instead of being skipped.
  r_values.clear();
  size_t start = 0;
  while (start <= p_text.size()) {
    const size_t comma = p_text.find(',', start);
    const std::string part = p_text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double value = 0.0;
    if (!parseDouble(part, value) || !std::isfinite(value)) return false;
    r_values.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The count is tested only after all parts have parsed, so "1,2,3" with a count of 2 fails here
  // with three values left in r_values.
  return r_values.size() == p_count;
}

// The initial values stand for options left off the command line; image, out, mode and the size
// have no optional form, and parseArgs fails without them.
struct RenderArgs {
  std::string image, out;
  int32_t mode = 0;
  uint32_t width = 0, height = 0;
  float alpha = 1.0f;
  bool useAlpha = true;
  orvo::SceneRenderOptions view;
};

// Returns false without printing anything; runBackdrop answers with the usage text. r may be
// partly filled by then, so it must not be used after a failure.
bool parseArgs(const Args& p_args, RenderArgs& r) {
  if (p_args.size() < 2 || p_args[0] != "render") return false;
  r.image = p_args[1];
  std::string text;
  std::vector<double> v;
  long long number = 0;
  // The range is tested on the long long, before the narrowing to int32_t.
  if (!option(p_args, "--mode", text) || !parseInt(text, number) || number < 0 || number > 3) return false;
  r.mode = int32_t(number);
  // These bounds make the later casts exact: whole numbers from 1 to 4096 fit both uint32_t and
  // the uint16_t fields of the texture description. A size such as 2.5,8 is refused, not rounded.
  if (!option(p_args, "--size", text) || !parseList(text, 2, v) || v[0] < 1 || v[1] < 1 || v[0] > 4096 ||
      v[1] > 4096 || v[0] != std::floor(v[0]) || v[1] != std::floor(v[1]))
    return false;
  r.width = uint32_t(v[0]);
  r.height = uint32_t(v[1]);
  if (!option(p_args, "-o", r.out)) return false;
  double value = 0.0;
  // Parsing and storing are separate steps so that a missing option keeps the default of 1. Any
  // finite alpha is accepted, also outside 0 to 1.
  if (option(p_args, "--alpha", text) && (!parseDouble(text, value) || !std::isfinite(value))) return false;
  if (option(p_args, "--alpha", text)) r.alpha = float(value);
  if (option(p_args, "--use-alpha", text)) {
    if (text != "0" && text != "1") return false;
    r.useAlpha = text == "1";
  }
  if (option(p_args, "--frame", text)) {
    if (!parseList(text, 2, v) || v[0] <= 0 || v[1] <= 0) return false;
    r.view.frameScaleX = float(v[0]);
    r.view.frameScaleY = float(v[1]);
  }
  if (option(p_args, "--lens", text)) {
    // Only the two scales are barred from being zero; they may be negative, and the two shifts may
    // be any finite number.
    if (!parseList(text, 4, v) || v[0] == 0 || v[1] == 0) return false;
    r.view.lensScale[0] = float(v[0]);
    r.view.lensScale[1] = float(v[1]);
    r.view.lensShift[0] = float(v[2]);
    r.view.lensShift[1] = float(v[3]);
  }
  // The view gets the same size as the render target and viewport made in drawBackdrops.
  r.view.width = r.width;
  r.view.height = r.height;
  return true;
}

// Draws the scene's backdrops into a float target; r_pixels gets the rows as read back.
bool drawBackdrops(const RenderArgs& p_args, orvo::Scene& p_scene, std::vector<float>& r_pixels) {
  cpr::TextureDesc colorDesc;
  colorDesc.width = uint16_t(p_args.width);
  colorDesc.height = uint16_t(p_args.height);
  // Float channels keep the drawn values unrounded until writePng, which also needs them for its
  // exact comparison with the clear colour.
  colorDesc.format = cpr::RGBA_FLOAT32;
  colorDesc.renderTarget = 1;
  cpr::Texture color;
  cpr::Output output;
  if (!color.create(colorDesc, nullptr, 0) || !output.createFromTexture(&color, nullptr)) {
    fail("backdrop render: cannot make the render target");
    return false;
  }
  cpr::RasterStateDesc rasterDesc;
  rasterDesc.cullMode = cpr::CULL_NONE;
  cpr::RasterState raster;
  if (!raster.create(rasterDesc)) {
    fail("backdrop render: cannot make the raster state");
    return false;
  }
  const cpr::Rect rect{0, 0, int32_t(p_args.width), int32_t(p_args.height)};
  cpr::Render::setOutput(&output);
  cpr::Render::setViewport(rect);
  // writePng counts covered pixels against this same colour, so the two must change together.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 1, 1.0f, 0);
  cpr::Render::setRasterState(&raster);
  {
    orvo::BackdropRenderer renderer;
    renderer.draw(p_args.view, p_scene);
  }
  r_pixels.assign(size_t(p_args.width) * p_args.height * 4, 0.0f);
  // The copy comes before the output is unbound. Its result is kept so that the unbinding below
  // also runs on failure: color, output and raster are locals, and the render state must not keep
  // pointers to them.
  const bool copied = cpr::Render::copyOutputToMemory(r_pixels.data(), rect, 0);
  cpr::Render::setShader(nullptr);
  cpr::Render::setRasterState(nullptr);
  cpr::Render::setOutput(nullptr);
  cpr::Render::finish(0);
  if (!copied) fail("backdrop render: cannot read the output back");
  return copied;
}

// Writes 8-bit RGBA with the top row first; the read-back rows run bottom-up.
bool writePng(const std::string& p_path, const std::vector<float>& p_pixels, uint32_t p_width, uint32_t p_height,
              uint32_t& r_covered) {
  orvo::ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::BGRA8;
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!image) return false;
  uint8_t* out = static_cast<uint8_t*>(image->level(0, 0).data);
  r_covered = 0;
  for (uint32_t y = 0; y < p_height; ++y) {
    // Flips the rows: with a height of 4, output row 0 reads source row 3 and output row 3 reads
    // source row 0.
    const float* row = p_pixels.data() + size_t(p_height - 1 - y) * p_width * 4;
    for (uint32_t x = 0; x < p_width; ++x) {
      const float* px = row + size_t(x) * 4;
      uint8_t* to = out + (size_t(y) * p_width + x) * 4;
      // Clamps to 0..1, then rounds to nearest: 0.5 gives 127.5 and so 128. A NaN becomes 0,
      // because fmax returns its other operand.
      auto byte = [](float v) { return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
      // The image is BGRA while the pixels read back are RGBA, so red and blue change places.
      to[0] = byte(px[2]);
      to[1] = byte(px[1]);
      to[2] = byte(px[0]);
      to[3] = byte(px[3]);
      // Compares the floats, not the bytes: a red of 0.001 is stored as 0 but still counts. A
      // drawn pixel that is exactly opaque black does not count.
      if (px[0] != 0.0f || px[1] != 0.0f || px[2] != 0.0f || px[3] != 1.0f) ++r_covered;
    }
  }
  return orvo::saveImageFile(image, p_path.c_str());
}

int runBackdrop(const Args& p_args) {
  RenderArgs args;
  if (!parseArgs(p_args, args))
    return fail("usage: backdrop render IMAGE --mode 0..3 --size W,H [--alpha A] [--use-alpha 0|1] "
                "[--frame FX,FY] [--lens SX,SY,TX,TY] -o OUT.png [--validate]");
  // Opened only once the arguments have parsed, so a usage error needs no device.
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  std::vector<float> pixels;
  bool drawn = false;
  {
    // This scope releases the scene, picture and objects before session.close() below.
    orvo::SmartReference<orvo::Scene> scene = new orvo::Scene(false);
    std::string error;
    // Clamped across as the backdrop panel loads pictures.
    cpr::TextureDesc desc;
    desc.sampler.wrap[0] = cpr::WRAP_CLAMP;
    orvo::SmartReference<orvo::TextureResource> image =
        orvo::getTextureResource(args.image.c_str(), desc, 0, false, &error);
    if (!image) return fail("backdrop render: cannot load " + args.image + (error.empty() ? "" : ": " + error));
    orvo::SmartReference<orvo::SceneObject> camera = new orvo::CameraSceneObject(scene.get());
    scene->root->addChild(camera, false);
    orvo::SmartReference<orvo::BackdropSceneObject> backdrop = new orvo::BackdropSceneObject(scene.get());
    backdrop->backdrop.mode = args.mode;
    backdrop->backdrop.image = image;
    backdrop->backdrop.alpha = args.alpha;
    backdrop->backdrop.alphaEnabled = args.useAlpha;
    camera->addChild(orvo::SmartReference<orvo::SceneObject>(backdrop.get()), false);
    // Runs after the backdrop is attached to the camera; drawBackdrops is given the scene alone,
    // not the camera.
    orvo::rebuildBackdropList(*scene, camera.get());
    drawn = drawBackdrops(args, *scene, pixels);
    scene->backdrops.clear();
  }
  // Closed before the drawn test, so the session ends the same way when drawing failed; that
  // failure has already printed its message.
  const bool clean = session.close();
  if (!drawn) return 1;
  uint32_t covered = 0;
  if (!writePng(args.out, pixels, args.width, args.height, covered)) return fail("cannot write " + args.out);
  // Tested after the write, so the picture exists even when validation fails, but the covered line
  // is not printed.
  if (!clean) return fail("backdrop render: the validation layer reported messages");
  std::printf("covered=%u\n", covered);
  return 0;
}

}  // namespace

KVTOOL_AREA("backdrop",
            "backdrop render IMAGE --mode M --size W,H [--alpha A] [--use-alpha 0|1] [--frame FX,FY] "
            "[--lens SX,SY,TX,TY] -o OUT.png [--validate]",
            runBackdrop);

}  // namespace kvtool
