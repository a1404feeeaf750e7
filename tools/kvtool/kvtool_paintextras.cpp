// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool paint cursor | frame-brush: the layer painter's brush cursor and Frame Brush.
//   paint cursor MESH --size WxH (--at U,V)... [BRUSH OPTIONS] [--end-stroke] -o DIR
//       per position "footprint I rendered=0|1", writing DIR/footprint-I.png (16-bit grey, top
//       row = v 1) when rendered; --end-stroke paints and ends a stroke at the position before
//       the last one (a stroke's end forgets the footprint). DIR/overlay.png is the brush
//       overlay of the last position over the meshes on a flat canvas of the project's size
//       (RGBA, black where nothing is drawn, top row = v 1).
//   paint frame-brush MESH --camera EX,EY,EZ TX,TY,TZ --at U,V
//       "framed distance=D dir=X,Y,Z" (the camera's distance to the surface point at U,V and its
//       unit view direction after Frame Brush).
// MESH is an OBJ; BRUSH OPTIONS as for paint stroke (--brush PRESET.json, --set PATH=V).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/stasislocker.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_objscene.h"
#include "resource/textureresource.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/sparsetexturearray.h"
#include "paint/brushpreview.h"
#include "paint/compensationmap.h"
#include "paint/effectpaint.h"
#include "paintsupport/layerpaintsupport.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "paint/layerpaintercursor.h"
#include "paint/paintsurfacecontext.h"
#include "paint/polygonlasso.h"
#include "paint/surfacesample.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

int runPaintExtras(const kvtool::Args& p_args);  // called by kvtool_paint.cpp
// Declared outside the unnamed namespace below: inside it the name would get internal linkage and
// would no longer refer to the function defined in the other source file.
bool applyKvtoolBrushOptions(const kvtool::Args& p_args, size_t p_first, orvo::BrushSettings& r_brush,
                             std::vector<std::string>& r_rest, std::string& r_error);  // kvtool_brush.cpp

namespace {

using orvo::SmartReference;
namespace LP = orvo::LayerPainter;

// Splits the text at commas and succeeds if each part is a finite number and the parts number
// exactly p_count: "0.5,0.25" passes for 2 and fails for 3. The vector is cleared first, so a
// repeated option replaces its earlier value, and after a failure it may hold the parts read so
// far.
bool extrasFloats(const std::string& p_text, std::vector<float>& r_values, size_t p_count) {
  r_values.clear();
  std::string part;
  std::istringstream in(p_text);
  while (std::getline(in, part, ',')) {
    double value = 0.0;
    if (!kvtool::parseDouble(part, value) || !std::isfinite(value)) return false;
    r_values.push_back(float(value));
  }
  return r_values.size() == p_count;
}

// The brush options (--brush is the preset the --set values change); the rest comes back.
bool extrasBrush(const kvtool::Args& p_args, size_t p_first, const std::string& p_verb, orvo::BrushSettings& r_brush,
                 std::vector<std::string>& r_rest, std::string& r_error) {
  // Flags without a value are taken out first (the brush options read a value after every
  // long option they pass over).
  static const char* const kFlags[] = {"--end-stroke", "--twice", "--freehand", "--print-dabs"};
  // Flags are looked for from p_first on, so the arguments before it keep their indices and
  // p_first stays valid for the shortened list. With "--brush a.json --end-stroke --at 0,0" the
  // flag goes to r_rest at once, and args keeps "--brush a.json --at 0,0". Flags therefore come
  // first in r_rest, whatever their place on the command line, so callers must not give their
  // position a meaning.
  kvtool::Args args;
  for (size_t i = 0; i < p_args.size(); ++i) {
    bool flag = false;
    for (const char* name : kFlags) flag = flag || (i >= p_first && p_args[i] == name);
    if (flag) r_rest.push_back(p_args[i]);
    else args.push_back(p_args[i]);
  }
  // The shared brush options know the preset as --json, so --brush is renamed to it. A --json
  // typed by the user is refused first, which leaves --brush as the one spelling for these verbs.
  // The renamed entry is not mistaken for a typed one, because the loop has already moved past it.
  // A trailing --brush without a value is not renamed.
  for (size_t i = p_first; i < args.size(); ++i) {
    if (args[i] == "--json") {
      r_error = p_verb + ": unknown option '--json'";
      return false;
    }
    if (args[i] == "--brush" && i + 1 < args.size()) args[i] = "--json";
  }
  if (!applyKvtoolBrushOptions(args, p_first, r_brush, r_rest, r_error)) {
    r_error = p_verb + ": " + r_error;
    return false;
  }
  return true;
}

// A scene with the OBJ's objects, a W x H project with one paint layer holding the brush, and the
// painter set up on it with its resources allocated.
struct ExtrasPainter {
  std::vector<kvtool::ObjObject> objects;
  SmartReference<orvo::Scene> scene{new orvo::Scene(false)};
  std::vector<orvo::SubMeshSceneObject*> subMeshes;
  SmartReference<orvo::LayerProject> project;
  // Not owned: it points at the content effect of the layer that openProject() inserts into the
  // project, so it is valid no longer than project is.
  orvo::EffectPaint* paint = nullptr;

  // Loads the mesh and then shares the rest with openProject(). The sub-meshes must be collected
  // first, because openProject() copies the list into the surface context.
  std::string open(const std::string& p_mesh, uint32_t p_width, uint32_t p_height, const orvo::BrushSettings& p_brush,
                   const std::string& p_verb) {
    std::string error;
    if (!kvtool::readObjObjects(p_mesh, objects, error)) return p_verb + ": " + error;
    for (kvtool::ObjObject& object : objects) kvtool::addObjObject(*scene, object, subMeshes);
    return openProject(p_width, p_height, p_brush, p_verb);
  }

  // Also used alone, by the preview verb, in which case the sub-mesh list is empty. The order
  // matters: the project gets its size and layer, the effect its brush, and the painter state its
  // flags, before the effect is made active and a frame is run.
  std::string openProject(uint32_t p_width, uint32_t p_height, const orvo::BrushSettings& p_brush,
                          const std::string& p_verb) {
    orvo::paintSurfaceContext().subMeshes = subMeshes;
    project = SmartReference<orvo::LayerProject>(new orvo::LayerProject());
    // The options are copied, changed and handed back through setMapOptions() as a whole, so the
    // fields other than width and height keep the project's own values.
    orvo::ProjectMapOptions options = project->mapOptions;
    options.projectWidth = int32_t(p_width);
    options.projectHeight = int32_t(p_height);
    project->setMapOptions(options);
    project->channelMask = 0xFFFFFFu;
    SmartReference<orvo::Layer> layer = project->newEffectLayer(orvo::effectTag("PINT"));
    if (!layer) return p_verb + ": the layer cannot be made";
    project->insertAndSelect(layer);
    paint = dynamic_cast<orvo::EffectPaint*>(layer->contentEffect.get());
    if (!paint) return p_verb + ": the paint effect is not available";
    // The brush goes into slot 0 and slot 0 is made active, so the brush options of the command
    // line are the ones painted with. The slot's channel mask, 1u << 2, is 4, a single bit that
    // lies inside the project's 0xFFFFFF mask.
    paint->tools.activeSlot = 0;
    paint->tools.slot(0).brush = p_brush;
    paint->tools.slot(0).channelMask = 1u << 2;
    LP::State& state = LP::state();
    LP::initialize();
    LP::Stroke& stroke = LP::globalStroke();
    // All three seeds are set to the fixed value 1, so a run does not start from a seed left in
    // the global stroke.
    stroke.startSeed = stroke.savedSeed = stroke.seed = 1;
    stroke.reset();
    // Both requests are raised before updateFrame(), and the outcome is read from
    // resourcesAllocated straight after it. Moving the check ahead of that frame would test a
    // state in which the painter has not yet run.
    state.paintingRequested = true;
    state.compositeWanted = true;
    LP::setActiveEffect(paint, 2);
    LP::updateFrame();
    if (!state.resourcesAllocated) return p_verb + ": the painting buffers cannot be made";
    return "";
  }

  void close() {
    // paint is still null if openProject() failed before the layer's effect was found; in that
    // case this project's effect was never made active and there is nothing to detach.
    if (paint) LP::setActiveEffect(nullptr, 2);
    orvo::paintSurfaceContext().subMeshes.clear();
  }
};

// Runs p_body inside a device session with the stasis locker open; errors exit 1.
template <class Body>
int extrasSession(const kvtool::Args& p_args, Body p_body) {
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  orvo::StasisLocker::open();
  std::string error = p_body();
  // The teardown runs for a failed body too, which is why the message is kept in a variable and
  // reported at the end.
  LP::shutdown();
  orvo::StasisLocker::close();
  orvo::releaseSparseTextureArrayResources();
  // A body's own error takes precedence over a failed close: the message is printed by fail()
  // below. If just the close failed, the exit code is 1 and nothing more is printed here.
  if (!session.close() && error.empty()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  return 0;
}

// A one-channel texture (8- or 16-bit) read back and written as grey of that depth. Texture-space
// targets (p_textureSpace) are written with v = 1 at the top, view-space ones as drawn (the
// view's top at the top).
std::string writeGrey(const cpr::Texture& p_texture, const std::string& p_path, bool p_textureSpace) {
  const uint32_t w = p_texture.getDesc().width, h = p_texture.getDesc().height;
  const bool wide = p_texture.getDesc().format == cpr::R16;
  if (!wide && p_texture.getDesc().format != cpr::R8) return "the texture is not one channel";
  const size_t bytes = wide ? 2 : 1;
  cpr::Output output;
  if (!output.createFromTexture(&p_texture, nullptr)) return "the texture cannot be read back";
  // Tightly packed rows: a 16-bit texture 3 texels wide takes 6 bytes a row. The copy loop below
  // uses the same stride for the image it fills.
  std::vector<uint8_t> rows(size_t(w) * h * bytes);
  bool copied = false;
  {
    // The output is bound inside a render state scope and unbound before the scope ends, so the
    // binding does not outlast the local cpr::Output it refers to.
    cpr::RenderStateScope scope(true);
    cpr::Render::setOutput(&output);
    copied = cpr::Render::copyOutputToMemory(rows.data(), {0, 0, int32_t(w), int32_t(h)}, 0);
    cpr::Render::setOutput(nullptr);
  }
  cpr::Render::finish(0);
  if (!copied) return "the texture cannot be read back";
  orvo::ImageDesc desc;
  desc.width = w;
  desc.height = h;
  desc.format = wide ? uint8_t(cpr::R16) : uint8_t(cpr::R8);
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!orvo::hasLevels(image)) return "the image cannot be made";
  uint8_t* out = image->level(0, 0).data;
  // Texture rows run v = 0 first where the platform flips its targets, v = 1 first elsewhere.
  const bool flip = p_textureSpace && cpr::Render::getPlatformInfo().flipVertical;
  const size_t stride = size_t(w) * bytes;
  for (uint32_t y = 0; y < h; ++y) {
    // With flip set and h = 4, file row 0 comes from texture row 3 and file row 3 from texture row
    // 0. Without it the rows are copied in order.
    const size_t from = size_t(flip ? h - 1 - y : y) * stride;
    std::copy(rows.begin() + std::ptrdiff_t(from), rows.begin() + std::ptrdiff_t(from + stride), out + size_t(y) * stride);
  }
  std::string reason;
  if (!orvo::saveImageFileConverted(image, p_path.c_str(), &reason))
    return "cannot write '" + kvtool::printable(p_path) + "': " + reason;
  return "";
}

// Puts the painter's cursor at a UV position and tells whether the mesh has surface there. After a
// miss the sample is set back to its initial state, so nothing half-filled by the lookup remains,
// but it still gets the UV. The cursor verb goes on after a miss, while frame-brush and compmap
// treat it as an error.
bool cursorAt(float p_u, float p_v) {
  orvo::PaintSample sample = orvo::initPaintSample();
  const orvo::Vector4 uv = {p_u, p_v, 0, 0};
  const bool hit = orvo::sampleAtUV(uv, sample, LP::getBrushSettings());
  if (!hit) sample = orvo::initPaintSample();
  sample.uv = uv;
  LP::setCursorSample(sample);
  return hit;
}

// Checks the options first, then renders a footprint for each position in turn within one session,
// so the painter's state carries over from one position to the next. The overlay comes last and
// shows the cursor where the final position left it.
int runCursor(const kvtool::Args& p_args) {
  const std::string verb = "paint cursor";
  if (p_args.size() < 2 || p_args[1].rfind("-", 0) == 0)
    return kvtool::fail("paint cursor: use 'paint cursor MESH --size WxH (--at U,V)... [BRUSH OPTIONS] [--end-stroke] -o DIR'");
  orvo::BrushSettings brush;
  std::vector<std::string> rest;
  std::string error;
  if (!extrasBrush(p_args, 2, verb, brush, rest, error)) return kvtool::fail(error);
  uint32_t width = 0, height = 0;
  std::vector<std::array<float, 2>> positions;
  std::string folder;
  bool endStroke = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (a == "--end-stroke") { endStroke = true; continue; }
    // Accepted and passed over here; extrasSession() gives the complete arguments to GpuSession.
    if (a == "-v" || a == "--validate") continue;
    if (i + 1 >= rest.size()) return kvtool::fail(verb + ": " + kvtool::printable(a) + " needs a value");
    const std::string& v = rest[++i];
    std::vector<float> values;
    if (a == "--size") {
      if (!kvtool::parseSize(v, 16384, width, height)) return kvtool::fail(verb + ": --size takes WxH with sides from 1 to 16384");
    } else if (a == "--at") {
      if (!extrasFloats(v, values, 2)) return kvtool::fail(verb + ": --at takes U,V");
      positions.push_back({values[0], values[1]});
    } else if (a == "-o") {
      folder = v;
    } else {
      return kvtool::fail(verb + ": unknown option '" + kvtool::printable(a) + "'");
    }
  }
  // Zero stands for "not given", since --size takes sides from 1 up.
  if (!width) return kvtool::fail(verb + ": --size WxH is required");
  if (positions.empty()) return kvtool::fail(verb + ": at least one --at U,V is required");
  if (folder.empty()) return kvtool::fail(verb + ": -o DIR is required");
  if (endStroke && positions.size() < 2) return kvtool::fail(verb + ": --end-stroke needs two positions or more");
  return extrasSession(p_args, [&]() -> std::string {
    ExtrasPainter painter;
    std::string failed = painter.open(p_args[1], width, height, brush, verb);
    if (!failed.empty()) return failed;
    for (size_t i = 0; i < positions.size(); ++i) {
      // Runs ahead of the last position. With three positions, index 2 first paints a dab at
      // position 1, ends that stroke, and then moves the cursor to position 2. The earlier check
      // for two positions keeps i - 1 in range. Press and release each get a frame of their own,
      // so the dab is processed before the stroke ends.
      if (endStroke && i + 1 == positions.size()) {
        // A dab painted at the previous position and the stroke ended.
        LP::CanvasInputParams params;
        params.canvasU = positions[i - 1][0];
        params.canvasV = positions[i - 1][1];
        LP::onCanvasPress(params);
        LP::updateFrame();
        LP::onRelease();
        LP::updateFrame();
      }
      cursorAt(positions[i][0], positions[i][1]);
      const bool rendered = LP::renderCursorFootprint();
      std::printf("footprint %zu rendered=%d\n", i, rendered ? 1 : 0);
      if (rendered) {
        const cpr::Texture* texture = LP::footprintTexture();
        if (!texture) return verb + ": no footprint texture";
        failed = writeGrey(*texture, folder + "/footprint-" + std::to_string(i) + ".png", true);
        if (!failed.empty()) return verb + ": " + failed;
      }
    }
    // The overlay of the last position on a flat canvas: UV 0..1 over the whole target.
    cpr::TextureDesc desc;
    // The cast to 16 bits loses nothing, because --size accepts sides up to 16384.
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = cpr::BGRA8;
    desc.renderTarget = 1;
    orvo::SmartReference<orvo::TextureResource> view(new orvo::TextureResource());
    cpr::Output output;
    if (!view->texture().create(desc, nullptr, 0) || !output.createFromTexture(&view->texture(), nullptr))
      return verb + ": the overlay target cannot be made";
    {
      cpr::RenderStateScope scope(true);
      cpr::Render::setOutput(&output);
      cpr::Render::setViewport({0, 0, int32_t(width), int32_t(height)});
      cpr::Render::setScissor({0, 0, int32_t(width), int32_t(height)});
      cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
      // Maps UV 0..1 to clip space -1..1: x = 2u - 1 and y = flip * (2v - 1). So u = 0.25 lands at
      // -0.5, and v = 1 lands at 1, or at -1 where the platform flips its targets. The scale in
      // m[5] and the offset in m[13] must change sign together, or the canvas would leave the
      // target.
      const float flip = cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f;
      orvo::matrix canvas = orvo::matrix::identity();
      canvas.m[0] = 2.0f;
      canvas.m[5] = 2.0f * flip;
      canvas.m[12] = -1.0f;
      canvas.m[13] = -flip;
      LP::drawBrushOverlay(false, canvas, 1.0f);
      cpr::Render::setOutput(nullptr);
    }
    orvo::ImageHandle back = orvo::LayerPaintSupport::textureToImage(view.get(), false);
    std::string reason;
    if (!orvo::hasLevels(back) || !orvo::saveImageFileConverted(back, (folder + "/overlay.png").c_str(), &reason))
      return verb + ": cannot write the overlay: " + reason;
    painter.close();
    return "";
  });
}

// Places a camera by hand, puts the cursor on the surface, runs Frame Brush, and reports where the
// camera ended up relative to the surface point.
int runFrameBrush(const kvtool::Args& p_args) {
  const std::string verb = "paint frame-brush";
  if (p_args.size() < 2 || p_args[1].rfind("-", 0) == 0)
    return kvtool::fail("paint frame-brush: use 'paint frame-brush MESH --camera EX,EY,EZ TX,TY,TZ --at U,V'");
  std::vector<float> eye, target, at;
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "-v" || a == "--validate") continue;
    if (a == "--camera") {
      if (i + 2 >= p_args.size() || !extrasFloats(p_args[i + 1], eye, 3) || !extrasFloats(p_args[i + 2], target, 3))
        return kvtool::fail(verb + ": --camera takes EX,EY,EZ TX,TY,TZ");
      // Skips both vectors; the loop's own increment then steps past the option itself. A second
      // --camera replaces the first.
      i += 2;
    } else if (a == "--at") {
      if (i + 1 >= p_args.size() || !extrasFloats(p_args[++i], at, 2)) return kvtool::fail(verb + ": --at takes U,V");
    } else {
      return kvtool::fail(verb + ": unknown option '" + kvtool::printable(a) + "'");
    }
  }
  if (eye.size() != 3) return kvtool::fail(verb + ": --camera EX,EY,EZ TX,TY,TZ is required");
  if (at.size() != 2) return kvtool::fail(verb + ": --at U,V is required");
  float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  const float length = std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
  // Written as a negated comparison so that a NaN length is refused as well as zero. The body
  // divides by this length.
  if (!(length > 0.0f)) return kvtool::fail(verb + ": the camera's eye and target are the same point");
  return extrasSession(p_args, [&]() -> std::string {
    ExtrasPainter painter;
    // The project size does not appear in the output, so a small fixed one is used, along with a
    // default brush.
    std::string failed = painter.open(p_args[1], 64, 64, orvo::BrushSettings(), verb);
    if (!failed.empty()) return failed;
    if (!cursorAt(at[0], at[1])) return verb + ": no surface at " + std::to_string(at[0]) + "," + std::to_string(at[1]);
    // A look-at camera: rows right, up, back (the camera looks along -back), position.
    SmartReference<orvo::CameraSceneObject> camera(new orvo::CameraSceneObject(painter.scene.get()));
    painter.scene->root->addChild(camera, true);
    for (float& c : back) c /= length;
    float up[3] = {0, 1, 0};
    // The cross product of up and back vanishes when the camera looks almost straight up or down,
    // and right could then not be normalized. Such views take Z as the up hint: for an eye
    // straight above the target, back is (0,1,0) and right becomes (-1,0,0).
    if (std::fabs(back[1]) > 0.999f) up[0] = 0, up[1] = 0, up[2] = 1;
    float right[3] = {up[1] * back[2] - up[2] * back[1], up[2] * back[0] - up[0] * back[2], up[0] * back[1] - up[1] * back[0]};
    const float r = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
    for (float& c : right) c /= r;
    // back x right gives an up vector perpendicular to both. With the eye at (0,0,5) and the
    // target at the origin, back is (0,0,1), right (1,0,0) and this (0,1,0). Both inputs are unit
    // length and perpendicular, so the result needs no normalizing.
    const float trueUp[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                             back[0] * right[1] - back[1] * right[0]};
    orvo::matrix m = orvo::matrix::identity();
    for (int k = 0; k < 3; ++k) {
      m.m[k] = right[k];
      m.m[4 + k] = trueUp[k];
      m.m[8 + k] = back[k];
      m.m[12 + k] = eye[size_t(k)];
    }
    camera->setLocalTransform(m);
    camera->propagateTransformChanged();
    // The callback captures the local camera handle by reference and is stored in global state. It
    // has to be cleared before this body returns, and the line after frameBrush() does so ahead of
    // the first return that follows.
    LP::cursorState().activeCamera = [&camera]() { return camera.get(); };
    const bool moved = LP::frameBrush();
    LP::cursorState().activeCamera = nullptr;
    if (!moved) return verb + ": the camera did not move";
    const orvo::matrix w = camera->getWorldTransform();
    // The surface point that cursorAt() stored in the cursor sample. Elements 12 to 14 of the
    // world matrix are the camera's position, so the difference is the reported distance.
    const orvo::Vector4 p = LP::cursorState().sample.position;
    const double dx = double(p.x) - w.m[12], dy = double(p.y) - w.m[13], dz = double(p.z) - w.m[14];
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The camera looks along the negated third row. Dividing by that row's length takes out any
    // scale, so the printed direction has unit length.
    const double bl = std::sqrt(double(w.m[8]) * w.m[8] + double(w.m[9]) * w.m[9] + double(w.m[10]) * w.m[10]);
    std::printf("framed distance=%.6f dir=%.6f,%.6f,%.6f\n", distance, -w.m[8] / bl, -w.m[9] / bl, -w.m[10] / bl);
    painter.scene->root->removeChild(camera.get());
    painter.close();
    return "";
  });
}

// Renders a brush preview and saves it. There is no mesh argument, so the brush options start at
// index 1 instead of 2.
int runPreview(const kvtool::Args& p_args) {
  const std::string verb = "paint preview";
  orvo::BrushSettings brush;
  std::vector<std::string> rest;
  std::string error;
  if (!extrasBrush(p_args, 1, verb, brush, rest, error)) return kvtool::fail(error);
  // Negative means that --kind was not given; the option itself sets 0 or 1.
  int32_t kind = -1;
  uint32_t width = 0, height = 0;
  bool twice = false;
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (a == "--twice") { twice = true; continue; }
    if (a == "-v" || a == "--validate") continue;
    if (i + 1 >= rest.size()) return kvtool::fail(verb + ": " + kvtool::printable(a) + " needs a value");
    const std::string& v = rest[++i];
    if (a == "--kind") {
      if (v != "0" && v != "1") return kvtool::fail(verb + ": --kind takes 0 or 1");
      kind = v == "0" ? 0 : 1;
    } else if (a == "--texture") {
      if (!kvtool::parseSize(v, 4096, width, height)) return kvtool::fail(verb + ": --texture takes WxH with sides from 1 to 4096");
    } else if (a == "-o") {
      out = v;
    } else {
      return kvtool::fail(verb + ": unknown option '" + kvtool::printable(a) + "'");
    }
  }
  if (kind < 0) return kvtool::fail(verb + ": --kind 0|1 is required");
  if (out.empty()) return kvtool::fail(verb + ": -o OUT.png is required");
  return extrasSession(p_args, [&]() -> std::string {
    // A paint target without meshes: the preview needs a project, not a surface.
    ExtrasPainter painter;
    std::string failed = painter.openProject(64, 64, brush, verb);
    if (!failed.empty()) return failed;
    orvo::SmartReference<orvo::TextureResource> texture;
    // Without --texture the handle goes in as null and the render call may fill it. With it, a
    // target of the chosen size is passed in.
    if (width) {
      cpr::TextureDesc desc;
      desc.width = uint16_t(width);
      desc.height = uint16_t(height);
      desc.format = cpr::RGBA_FLOAT16;
      desc.renderTarget = 1;
      texture = orvo::SmartReference<orvo::TextureResource>(new orvo::TextureResource());
      if (!texture->texture().create(desc, nullptr, 0)) return verb + ": the texture cannot be made";
    }
    // The key and the texture live outside the loop, so with --twice the second call gets the same
    // objects the first one worked with, and its line shows how the call answers for an unchanged
    // brush.
    uint64_t key = 0;
    const float size = LP::previewBrushSize(brush.tip.param(orvo::BRUSH_SIZE).value, kind);
    for (int call = 0; call < (twice ? 2 : 1); ++call) {
      const bool rendered = LP::renderBrushPreview(brush, kind, texture, key);
      // The size is read after the call, so it describes the texture as the call left it; a handle
      // that is still null prints as 0x0.
      const uint32_t w = texture ? texture->texture().getDesc().width : 0, h = texture ? texture->texture().getDesc().height : 0;
      std::printf("preview %ux%u size=%g rendered=%d\n", w, h, double(size), rendered ? 1 : 0);
    }
    if (!texture) return verb + ": nothing was rendered";
    orvo::ImageHandle back = orvo::LayerPaintSupport::textureToImage(texture.get(), false);
    if (!orvo::hasLevels(back)) return verb + ": the preview cannot be read back";
    std::string reason;
    if (!orvo::saveImageFileConverted(back, out.c_str(), &reason))
      return verb + ": cannot write '" + kvtool::printable(out) + "': " + reason;
    painter.close();
    return "";
  });
}

// Renders the compensation map for one dab at the cursor and writes its first three channels as a
// PFM file, so that the float values are stored without conversion.
int runCompMap(const kvtool::Args& p_args) {
  const std::string verb = "paint compmap";
  if (p_args.size() < 2 || p_args[1].rfind("-", 0) == 0)
    return kvtool::fail("paint compmap: use 'paint compmap MESH --size WxH --at U,V [BRUSH OPTIONS] -o MAP.pfm'");
  orvo::BrushSettings brush;
  std::vector<std::string> rest;
  std::string error;
  if (!extrasBrush(p_args, 2, verb, brush, rest, error)) return kvtool::fail(error);
  uint32_t width = 0, height = 0;
  std::vector<float> at;
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (a == "-v" || a == "--validate") continue;
    if (i + 1 >= rest.size()) return kvtool::fail(verb + ": " + kvtool::printable(a) + " needs a value");
    const std::string& v = rest[++i];
    if (a == "--size") {
      if (!kvtool::parseSize(v, 16384, width, height)) return kvtool::fail(verb + ": --size takes WxH with sides from 1 to 16384");
    } else if (a == "--at") {
      if (!extrasFloats(v, at, 2)) return kvtool::fail(verb + ": --at takes U,V");
    } else if (a == "-o") {
      out = v;
    } else {
      return kvtool::fail(verb + ": unknown option '" + kvtool::printable(a) + "'");
    }
  }
  if (!width) return kvtool::fail(verb + ": --size WxH is required");
  if (at.size() != 2) return kvtool::fail(verb + ": --at U,V is required");
  if (out.empty()) return kvtool::fail(verb + ": -o MAP.pfm is required");
  return extrasSession(p_args, [&]() -> std::string {
    ExtrasPainter painter;
    std::string failed = painter.open(p_args[1], width, height, brush, verb);
    if (!failed.empty()) return failed;
    if (!cursorAt(at[0], at[1])) return verb + ": no surface at " + std::to_string(at[0]) + "," + std::to_string(at[1]);
    // The splot of a dab placed at the cursor, as the stroke pass would draw it.
    LP::Stroke stroke;
    stroke.brush = LP::getBrushSettings();
    stroke.newDabs.push_back(LP::makeCursorDab());
    // The last argument is the width to height ratio of the project: a size of 2048x1024 gives 2.
    // The division is done in floats, as integers would turn 1024x2048 into 0.
    const std::vector<LP::Splot> splots = LP::buildSplots(stroke, true, float(width) / float(height));
    if (splots.empty()) return verb + ": no splot at the cursor";
    // The first splot is the one rendered. Its sub-mesh is passed on if the brush is limited to
    // contiguous surface; otherwise null names no particular sub-mesh.
    orvo::SmartReference<orvo::TextureResource> map = LP::renderCompensationMap(
        splots.front(), stroke.brush, stroke.brush.projection.contiguousOnly ? splots.front().subMesh : nullptr);
    if (!map) return verb + ": the compensation map cannot be rendered";
    const uint32_t size = LP::kCompensationMapSize;
    // Four floats a texel are read back, and three of them are kept below.
    std::vector<float> texels(size_t(size) * size * 4);
    cpr::Output output;
    bool copied = false;
    if (output.createFromTexture(&map->texture(), nullptr)) {
      cpr::RenderStateScope scope(true);
      cpr::Render::setOutput(&output);
      copied = cpr::Render::copyOutputToMemory(texels.data(), {0, 0, int32_t(size), int32_t(size)}, 0);
      cpr::Render::setOutput(nullptr);
    }
    if (!copied) return verb + ": the compensation map cannot be read back";
    // PFM keeps the bottom row first: footprint y = -1 first, x = -1 at the left.
    const bool flip = cpr::Render::getPlatformInfo().flipVertical;
    // "PF" announces three channels, and the negative scale tells readers that the floats are
    // little-endian. The pixel data follows the last line break directly, with 12 bytes for each
    // texel.
    std::string bytes = "PF\n" + std::to_string(size) + " " + std::to_string(size) + "\n-1.0\n";
    std::vector<float> rgb(size_t(size) * size * 3);
    size_t covered = 0;
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x) {
        // Output row 0 has to be the bottom one. Where the platform flips its targets that is
        // texture row 0 already; elsewhere it is the last row, size - 1 - y.
        const float* t = &texels[(size_t(flip ? y : size - 1 - y) * size + x) * 4];
        float* o = &rgb[(size_t(y) * size + x) * 3];
        o[0] = t[0];
        o[1] = t[1];
        o[2] = t[2];
        // The third channel serves as the coverage test: a texel counts as covered above 0.5.
        if (t[2] > 0.5f) ++covered;
      }
    bytes.append(reinterpret_cast<const char*>(rgb.data()), rgb.size() * sizeof(float));
    if (!kvtool::writeOutput(out, bytes.data(), bytes.size())) return verb + ": cannot write '" + kvtool::printable(out) + "'";
    std::printf("compmap %ux%u covered=%zu\n", size, size, covered);
    painter.close();
    return "";
  });
}

// One line of the event script. Coordinates and time keep their zero defaults for the kinds that
// carry none.
struct LassoEvent {
  enum Kind { PRESS, DRAG, RELEASE, CURSOR, ENTER, ESCAPE } kind = PRESS;
  float x = 0, y = 0;
  double t = 0;
};

// Turns the script into events, one per line, and stops at the first line it cannot read. A line
// needs the exact number of words for its kind, so "press 10 20 0.5" is read while "press 10 20"
// is refused. The events before a bad line stay in r_events, but the caller drops them on failure.
bool parseLassoEvents(const std::string& p_path, std::vector<LassoEvent>& r_events, std::string& r_error) {
  std::string text;
  if (!kvtool::checkInputFile(p_path, r_error) || !kvtool::readInputText(p_path, text)) {
    // Keeps the reason given by checkInputFile() if there is one; the general message covers a
    // read that failed without a reason.
    if (r_error.empty()) r_error = "cannot read '" + kvtool::printable(p_path) + "'";
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before blank and # lines are skipped, so the number in an error message matches the
    // line in the file.
    ++number;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') continue;
    LassoEvent event;
    double x = 0, y = 0, t = 0;
    bool ok = false;
    if (w[0] == "press" && w.size() == 4) {
      event.kind = LassoEvent::PRESS;
      ok = kvtool::parseDouble(w[1], x) && kvtool::parseDouble(w[2], y) && kvtool::parseDouble(w[3], t);
    } else if ((w[0] == "drag" || w[0] == "cursor") && w.size() == 3) {
      event.kind = w[0] == "drag" ? LassoEvent::DRAG : LassoEvent::CURSOR;
      ok = kvtool::parseDouble(w[1], x) && kvtool::parseDouble(w[2], y);
    } else if (w[0] == "release" && w.size() == 1) {
      event.kind = LassoEvent::RELEASE;
      ok = true;
    } else if (w[0] == "key" && w.size() == 2 && (w[1] == "enter" || w[1] == "escape")) {
      event.kind = w[1] == "enter" ? LassoEvent::ENTER : LassoEvent::ESCAPE;
      ok = true;
    }
    // One test covers malformed and non-finite input for all kinds. Lines without numbers pass the
    // finite checks because x, y and t start at 0.
    if (!ok || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(t)) {
      r_error = "'" + kvtool::printable(p_path) + "' line " + std::to_string(number) +
                ": use 'press X Y T', 'drag X Y', 'release', 'cursor X Y' or 'key enter|escape' with finite numbers";
      return false;
    }
    event.x = float(x);
    event.y = float(y);
    event.t = t;
    r_events.push_back(event);
  }
  return true;
}

// Replays the scripted events on a lasso and saves the mask of the outline. If several outlines
// are completed, the last one provides the mask and the printed counts; if none is, the outline
// still open at the end is used.
int runLasso(const kvtool::Args& p_args) {
  const std::string verb = "paint lasso";
  if (p_args.size() < 2 || p_args[1].rfind("-", 0) == 0)
    return kvtool::fail("paint lasso: use 'paint lasso EVENTS.txt --view WxH [--freehand] [--feather F] -o MASK.png'");
  uint32_t width = 0, height = 0;
  bool freehand = false;
  double feather = 0.0;
  std::string out;
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--freehand") { freehand = true; continue; }
    if (a == "-v" || a == "--validate") continue;
    if (i + 1 >= p_args.size()) return kvtool::fail(verb + ": " + kvtool::printable(a) + " needs a value");
    const std::string& v = p_args[++i];
    if (a == "--view") {
      if (!kvtool::parseSize(v, 16384, width, height)) return kvtool::fail(verb + ": --view takes WxH with sides from 1 to 16384");
    } else if (a == "--feather") {
      if (!kvtool::parseDouble(v, feather) || !std::isfinite(feather) || feather < 0.0)
        return kvtool::fail(verb + ": --feather takes a number of 0 or more");
    } else if (a == "-o") {
      out = v;
    } else {
      return kvtool::fail(verb + ": unknown option '" + kvtool::printable(a) + "'");
    }
  }
  if (!width) return kvtool::fail(verb + ": --view WxH is required");
  if (out.empty()) return kvtool::fail(verb + ": -o MASK.png is required");
  std::vector<LassoEvent> events;
  std::string error;
  if (!parseLassoEvents(p_args[1], events, error)) return kvtool::fail(verb + ": " + error);
  return extrasSession(p_args, [&]() -> std::string {
    orvo::PolygonLasso lasso;
    lasso.freehand = freehand ? 1 : 0;
    orvo::LassoView view;
    view.width = float(width);
    view.height = float(height);
    cpr::TextureDesc desc;
    desc.format = cpr::R8;
    orvo::SmartReference<orvo::TextureResource> mask;
    size_t lastPoints = 0, lastTriangles = 0;
    // completed stays set for the whole run and decides whether the open outline is rendered at
    // the end. justCompleted concerns one event and is cleared after each.
    bool completed = false, justCompleted = false;
    // What the owning tool does on completion: render the mask, then reset the outline.
    lasso.onComplete = [&]() {
      completed = justCompleted = true;
      lastPoints = lasso.points.size();
      // The fill is a flat list with three entries to a triangle, so 6 entries count as 2.
      lastTriangles = lasso.fillTriangles().size() / 3;
      std::printf("complete=1 points=%zu\n", lastPoints);
      mask = lasso.renderMask(view, float(feather), desc);
    };
    for (const LassoEvent& event : events) {
      switch (event.kind) {
        case LassoEvent::PRESS: lasso.press(event.x, event.y, event.t); break;
        case LassoEvent::DRAG: lasso.drag(event.x, event.y); break;
        case LassoEvent::RELEASE: lasso.release(); break;
        case LassoEvent::CURSOR: lasso.setCursor(event.x, event.y); break;
        case LassoEvent::ENTER: lasso.handleKeys(true, false); break;
        case LassoEvent::ESCAPE: lasso.handleKeys(false, true); break;
      }
      // The reset waits until the event call has returned, so the outline is not emptied
      // underneath the lasso method that reported the completion.
      if (justCompleted) lasso.reset();
      justCompleted = false;
    }
    // Nothing was completed, so the counts and the mask are taken here in the same way as in the
    // callback, and the line printed says complete=0.
    if (!completed) {
      // The outline as it stands (an Escape leaves it empty).
      lastPoints = lasso.points.size();
      lastTriangles = lasso.fillTriangles().size() / 3;
      std::printf("complete=0 points=%zu\n", lastPoints);
      mask = lasso.renderMask(view, float(feather), desc);
    }
    if (!mask) return verb + ": the mask cannot be made";
    // The mask is in view space, so its rows are written as drawn, without the flip that
    // texture-space targets may need.
    std::string failed = writeGrey(mask->texture(), out, false);
    if (!failed.empty()) return verb + ": " + failed;
    std::printf("lasso points=%zu triangles=%zu\n", lastPoints, lastTriangles);
    return "";
  });
}

}  // namespace

// Expects the verb at index 0 and passes the arguments on unshortened, which is why the verbs look
// for their first operand at index 1.
int runPaintExtras(const kvtool::Args& p_args) {
  const std::string& verb = p_args[0];
  if (verb == "cursor") return runCursor(p_args);
  if (verb == "frame-brush") return runFrameBrush(p_args);
  if (verb == "lasso") return runLasso(p_args);
  if (verb == "preview") return runPreview(p_args);
  if (verb == "compmap") return runCompMap(p_args);
  return kvtool::fail("paint: unknown verb '" + kvtool::printable(verb) + "'");
}
