// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool paint stroke: brush strokes painted by the layer painter onto a paint layer.
//   paint stroke MESH --size WxH --strokes STROKES.txt [--brush PRESET.json] [--set PATH=V]...
//       [--color R,G,B,A] [--base C=R,G,B,A]... [--channels C,...] [--selection MASK.png]
//       [--undersample N] [--seed S] [--threads N] [--replay] [--undo] [--write SCENE]
//       [--tip TIP.png] [--object-scale S|SX,SY,SZ] [--add-layer TAG] [--print-dabs] [--profile] -o DIR
// MESH is an OBJ (each "o" a mesh object, each "usemtl" run a sub-mesh). A W x H project with
// 8-bit channels paints one paint layer; slot 0 holds the brush and a material surface without
// material whose channel colours are --color; --base fills a channel first; --seed is the
// global stroke's saved seed (default 1). STROKES.txt:
//   stroke [erase]                     begins a stroke
//   uv U V [PRESSURE]                  a 2D canvas point
//   camera EX,EY,EZ TX,TY,TZ FOV W H   a look-at camera (up +Y, vertical FOV in degrees)
//   px X Y [PRESSURE]                  a 3D view point under that camera
//   end                                ends the stroke
// Each point is one pointer event followed by one frame update. Writes DIR/channel-C.png per
// painted channel (top row = v 1); --tip sets the brush's tip texture; --object-scale scales
// every mesh object (S on every axis, or SX,SY,SZ; a negative one mirrors); --replay clears, replays and writes DIR/replay-channel-C.png;
// --undo undoes the last stroke before writing; --write SCENE saves the scene with the mesh and
// the painted project as "Texture Project 1", its materials linked; --add-layer puts a layer of
// the effect TAG (four letters, e.g. GRPJ) over the paint layer and selects it before writing. Prints per stroke
// "stroke I samples=S dabs=D splots=P recorded=0|1", with --print-dabs
// "dab I uv=U,V radius=R flow=F" (R in texels; sticker strokes, projection.mode=3, add
// "path=P solve=S": the radius in path units and the object-space half size the sticker was
// solved with), with --profile the painter's report, last
// "painted strokes=N dabs=D".
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_objscene.h"
#include "kvtool_scenescript.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layers/sparsetexturearray.h"
#include "material/materialcreate.h"
#include "mesh/meshnormals.h"
#include "mesh/objfixture.h"
#include "mesh/tangentgenerator.h"
#include "core/preferences.h"
#include "paint/effectpaint.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "paint/stickerpaint.h"
#include "paint/surfacesample.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/textureresource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

int runPaintStroke(const kvtool::Args& p_args);  // called by kvtool_paint.cpp
bool applyKvtoolBrushOptions(const kvtool::Args& p_args, size_t p_first, orvo::BrushSettings& r_brush,
                             std::vector<std::string>& r_rest, std::string& r_error);  // kvtool_brush.cpp
void setKvtoolBrushGpu(kvtool::GpuSession* p_session);  // kvtool_brush.cpp: texture fields load

namespace {

using orvo::ImageHandle;
using orvo::SmartReference;
namespace LP = orvo::LayerPainter;

using StrokeMeshObject = kvtool::ObjObject;

struct StrokeScene {
  SmartReference<orvo::Scene> scene{new orvo::Scene(false)};
  std::vector<orvo::SubMeshSceneObject*> subMeshes;

  void add(StrokeMeshObject& r_object, const float (&p_scale)[3]) {
    orvo::MeshSceneObject* object = kvtool::addObjObject(*scene, r_object, subMeshes);
    if (object && (p_scale[0] != 1.0f || p_scale[1] != 1.0f || p_scale[2] != 1.0f)) {
      orvo::matrix m = orvo::matrix::identity();
      m.m[0] = p_scale[0];
      m.m[5] = p_scale[1];
      m.m[10] = p_scale[2];
      object->setLocalTransform(m);
      object->propagateTransformChanged();
    }
  }
};

bool parseFloats(const std::string& p_text, char p_separator, std::vector<float>& r_values, size_t p_count) {
  r_values.clear();
  std::string part;
  std::istringstream in(p_text);
  while (std::getline(in, part, p_separator)) {
    double value = 0.0;
    if (!kvtool::parseDouble(part, value) || !std::isfinite(value)) return false;
    r_values.push_back(float(value));
  }
  return r_values.size() == p_count;
}

struct Camera {
  float eye[3] = {0, 0, 1}, target[3] = {0, 0, 0};
  float fov = 45.0f;
  float width = 512, height = 512;
  bool set = false;
};

struct Event {
  enum Kind { BEGIN, UV, PX, END } kind = UV;
  bool erase = false;
  float x = 0, y = 0, pressure = 1.0f;
  Camera camera;
};

bool parseStrokes(const std::string& p_path, std::vector<Event>& r_events, std::string& r_error) {
  std::string text;
  if (!kvtool::checkInputFile(p_path, r_error) || !kvtool::readInputText(p_path, text)) {
    if (r_error.empty()) r_error = "cannot read '" + kvtool::printable(p_path) + "'";
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  Camera camera;
  bool open = false;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') continue;
    auto bad = [&](const std::string& p_why) {
      std::string message = "'";
      message += kvtool::printable(p_path);
      message += "' line ";
      message += std::to_string(number);
      message += ": ";
      message += p_why;
      r_error = message;
      return false;
    };
    Event event;
    if (w[0] == "stroke") {
      if (w.size() > 2 || (w.size() == 2 && w[1] != "erase")) return bad("use 'stroke [erase]'");
      event.kind = Event::BEGIN;
      event.erase = w.size() == 2;
      open = true;
    } else if (w[0] == "end") {
      if (!open) return bad("'end' without a stroke");
      event.kind = Event::END;
      open = false;
    } else if (w[0] == "uv" || w[0] == "px") {
      if (!open) return bad("a point outside a stroke");
      if (w.size() < 3 || w.size() > 4) return bad("use '" + w[0] + " X Y [PRESSURE]'");
      double x = 0, y = 0, p = 1;
      // A value that does not read as a number is an error; a non-finite one is kept and the
      // painter drops the point.
      if (!kvtool::parseDouble(w[1], x) || !kvtool::parseDouble(w[2], y) || (w.size() == 4 && !kvtool::parseDouble(w[3], p)))
        return bad(std::string(1, '\'').append(kvtool::printable(line)).append("' does not hold numbers"));
      event.kind = w[0] == "uv" ? Event::UV : Event::PX;
      if (event.kind == Event::PX && !camera.set) return bad("'px' needs a camera line first");
      event.x = float(x);
      event.y = float(y);
      event.pressure = float(p);
      event.camera = camera;
    } else if (w[0] == "camera") {
      std::vector<float> eye, target;
      double fov = 0, width = 0, height = 0;
      if (w.size() != 6 || !parseFloats(w[1], ',', eye, 3) || !parseFloats(w[2], ',', target, 3) ||
          !kvtool::parseDouble(w[3], fov) || !kvtool::parseDouble(w[4], width) || !kvtool::parseDouble(w[5], height) ||
          !(fov > 0.0 && fov < 180.0) || !(width >= 1.0 && width <= 65536.0) || !(height >= 1.0 && height <= 65536.0))
        return bad("use 'camera EX,EY,EZ TX,TY,TZ FOV W H' with 0 < FOV < 180 and a size of 1 to 65536");
      std::copy(eye.begin(), eye.end(), camera.eye);
      std::copy(target.begin(), target.end(), camera.target);
      camera.fov = float(fov);
      camera.width = float(width);
      camera.height = float(height);
      camera.set = true;
      continue;
    } else {
      return bad("unknown line '" + kvtool::printable(w[0]) + "'");
    }
    r_events.push_back(event);
  }
  if (open) {
    Event end;
    end.kind = Event::END;
    r_events.push_back(end);
  }
  return true;
}

// The view ray of a pixel (pixel centres at +0.5, y down) under a look-at camera.
void pixelRay(const Camera& p_camera, float p_x, float p_y, orvo::Vector4& r_origin, orvo::Vector4& r_direction) {
  float f[3] = {p_camera.target[0] - p_camera.eye[0], p_camera.target[1] - p_camera.eye[1], p_camera.target[2] - p_camera.eye[2]};
  auto normalize = [](float* v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
  };
  normalize(f);
  float up[3] = {0, 1, 0};
  if (std::fabs(f[1]) > 0.999f) up[0] = 0, up[1] = 0, up[2] = -1;
  float r[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
  normalize(r);
  const float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  const float t = std::tan(p_camera.fov * 3.14159265f / 360.0f);
  const float aspect = p_camera.width / p_camera.height;
  const float sx = (2.0f * (p_x + 0.5f) / p_camera.width - 1.0f) * t * aspect;
  const float sy = (1.0f - 2.0f * (p_y + 0.5f) / p_camera.height) * t;
  r_origin = {p_camera.eye[0], p_camera.eye[1], p_camera.eye[2], 1};
  // Long enough to reach any surface of the scene (the pick follows origin + direction).
  const float reach = 1000.0f;
  r_direction = {(f[0] + sx * r[0] + sy * u[0]) * reach, (f[1] + sx * r[1] + sy * u[1]) * reach,
                 (f[2] + sx * r[2] + sy * u[2]) * reach, 0};
}

// The view and projection matrices of a look-at camera (column-major, points on the right, the
// view looking down -z, depth 0.01..1000), as a scene view hands them to the painter.
void cameraMatrices(const Camera& p_camera, orvo::matrix& r_view, orvo::matrix& r_projection) {
  float f[3] = {p_camera.target[0] - p_camera.eye[0], p_camera.target[1] - p_camera.eye[1], p_camera.target[2] - p_camera.eye[2]};
  auto normalize = [](float* v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
  };
  normalize(f);
  float up[3] = {0, 1, 0};
  if (std::fabs(f[1]) > 0.999f) up[0] = 0, up[1] = 0, up[2] = -1;
  float r[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
  normalize(r);
  const float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  const float* e = p_camera.eye;
  r_view = orvo::matrix::identity();
  for (int k = 0; k < 3; ++k) {
    r_view.m[4 * k] = r[k];
    r_view.m[4 * k + 1] = u[k];
    r_view.m[4 * k + 2] = -f[k];
  }
  r_view.m[12] = -(r[0] * e[0] + r[1] * e[1] + r[2] * e[2]);
  r_view.m[13] = -(u[0] * e[0] + u[1] * e[1] + u[2] * e[2]);
  r_view.m[14] = f[0] * e[0] + f[1] * e[1] + f[2] * e[2];
  const float t = std::tan(p_camera.fov * 3.14159265f / 360.0f);
  const float aspect = p_camera.width / p_camera.height;
  const float zNear = 0.01f, zFar = 1000.0f;
  r_projection = orvo::matrix::identity();
  r_projection.m[0] = 1.0f / (t * aspect);
  r_projection.m[5] = 1.0f / t;
  r_projection.m[10] = (zFar + zNear) / (zNear - zFar);
  r_projection.m[11] = -1.0f;
  r_projection.m[14] = 2.0f * zFar * zNear / (zNear - zFar);
  r_projection.m[15] = 0.0f;
}

std::string exportChannels(orvo::EffectPaint& r_paint, uint32_t p_mask, const std::string& p_folder,
                           const std::string& p_prefix) {
  for (int c = 0; c < 24; ++c) {
    if (!(p_mask & (1u << c))) continue;
    SmartReference<orvo::TextureResource> texture = r_paint.contentTexture(c);
    if (!texture) return "paint stroke: channel " + std::to_string(c) + " holds nothing to write";
    ImageHandle back = orvo::LayerPaintSupport::textureToImage(texture.get(), false);
    // The read-back holds the rows top row first as files keep them (v = 1 at the top).
    if (!orvo::hasLevels(back)) return "paint stroke: channel " + std::to_string(c) + " cannot be read back";
    std::string reason;
    const std::string path = p_folder + "/" + p_prefix + std::to_string(c) + ".png";
    if (!orvo::saveImageFileConverted(back, path.c_str(), &reason))
      return "paint stroke: cannot write '" + kvtool::printable(path) + "': " + reason;
  }
  return "";
}

struct Options {
  std::string mesh, strokes, folder, selection, scenePath, tip, addLayer;
  uint32_t width = 0, height = 0;
  float color[4] = {1, 1, 1, 1};
  std::vector<std::pair<int, std::array<float, 4>>> bases;
  uint32_t channels = 1u << 2;
  int32_t undersample = 1;
  uint32_t seed = 1;
  int32_t threads = 1;
  float objectScale[3] = {1.0f, 1.0f, 1.0f};
  bool replay = false, undo = false, printDabs = false, profile = false;
  // The slot material's channel textures and its projection (0: as made).
  std::vector<std::pair<int, std::string>> textures;
  int32_t projection = 0;
  orvo::BrushSettings brush;
};

std::string parseOptions(const kvtool::Args& p_args, Options& r_options) {
  std::vector<std::string> rest;
  std::string error;
  // The switches without a value come out first: the brush options read every other option
  // as taking one, wherever the switches stand.
  kvtool::Args args(p_args.begin(), p_args.begin() + std::ptrdiff_t(std::min<size_t>(2, p_args.size())));
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--replay") r_options.replay = true;
    else if (a == "--undo") r_options.undo = true;
    else if (a == "--print-dabs") r_options.printDabs = true;
    else if (a == "--profile") r_options.profile = true;
    else if (a == "-v") continue;
    else if (a == "--validate") args.push_back(a);
    else {
      args.push_back(a);
      if (!a.empty() && a[0] == '-' && i + 1 < p_args.size()) args.push_back(p_args[++i]);
    }
  }
  // --brush is the preset the --set values then change.
  for (size_t i = 2; i + 1 < args.size(); ++i)
    if (args[i] == "--brush") args[i] = "--json";
    else if (args[i] == "--json") return "paint stroke: unknown option '--json'";
  if (!applyKvtoolBrushOptions(args, 2, r_options.brush, rest, error)) return "paint stroke: " + error;
  r_options.mesh = p_args[1];
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (i + 1 >= rest.size()) return "paint stroke: " + kvtool::printable(a) + " needs a value";
    const std::string& v = rest[++i];
    long long n = 0;
    std::vector<float> values;
    if (a == "--size") {
      if (!kvtool::parseSize(v, 16384, r_options.width, r_options.height))
        return "paint stroke: --size takes WxH with sides from 1 to 16384";
    } else if (a == "--strokes") {
      r_options.strokes = v;
    } else if (a == "-o") {
      r_options.folder = v;
    } else if (a == "--color") {
      if (!parseFloats(v, ',', values, 4)) return "paint stroke: --color takes R,G,B,A";
      std::copy(values.begin(), values.end(), r_options.color);
    } else if (a == "--base") {
      const size_t eq = v.find('=');
      if (eq == std::string::npos || !kvtool::parseInt(v.substr(0, eq), n) || n < 0 || n > 23 ||
          !parseFloats(v.substr(eq + 1), ',', values, 4))
        return "paint stroke: --base takes C=R,G,B,A with C from 0 to 23";
      r_options.bases.push_back({int(n), {values[0], values[1], values[2], values[3]}});
    } else if (a == "--channels") {
      r_options.channels = 0;
      std::istringstream in(v);
      for (std::string part; std::getline(in, part, ',');) {
        if (!kvtool::parseInt(part, n) || n < 0 || n > 23) return "paint stroke: --channels takes channel numbers 0 to 23";
        r_options.channels |= 1u << n;
      }
      if (!r_options.channels) return "paint stroke: --channels names no channel";
    } else if (a == "--projection") {
      static const std::pair<const char*, int32_t> kModes[] = {
          {"uv", orvo::PROJECTOR_UV}, {"triplanar", 2}, {"3d", 4}, {"fit", orvo::PROJECTOR_FIT_TO_BRUSH}, {"planar", 16}};
      r_options.projection = -1;
      for (const auto& [name, mode] : kModes)
        if (v == name) r_options.projection = mode;
      if (r_options.projection < 0) return "paint stroke: --projection takes uv, triplanar, 3d, fit or planar";
    } else if (a == "--texture") {
      const size_t eq = v.find('=');
      if (eq == std::string::npos || !kvtool::parseInt(v.substr(0, eq), n) || n < 0 || n > 23 || eq + 1 >= v.size())
        return "paint stroke: --texture takes C=IMAGE with C from 0 to 23";
      r_options.textures.push_back({int(n), v.substr(eq + 1)});
    } else if (a == "--selection") {
      r_options.selection = v;
    } else if (a == "--undersample") {
      if (!kvtool::parseInt(v, n) || n < 1 || n > 16) return "paint stroke: --undersample takes 1 to 16";
      r_options.undersample = int32_t(n);
    } else if (a == "--seed") {
      if (!kvtool::parseInt(v, n) || n < 0 || n > 0xFFFFFFFFll) return "paint stroke: --seed takes 0 to 4294967295";
      r_options.seed = uint32_t(n);
    } else if (a == "--threads") {
      if (!kvtool::parseInt(v, n) || n < 1 || n > 256) return "paint stroke: --threads takes 1 to 256";
      r_options.threads = int32_t(n);
    } else if (a == "--write") {
      r_options.scenePath = v;
    } else if (a == "--tip") {
      r_options.tip = v;
    } else if (a == "--add-layer") {
      if (v.size() != 4) return "paint stroke: --add-layer takes an effect's four-letter tag";
      r_options.addLayer = v;
    } else if (a == "--object-scale") {
      std::vector<float> scale;
      if (!parseFloats(v, ',', scale, 1) && !parseFloats(v, ',', scale, 3))
        return "paint stroke: --object-scale takes S or SX,SY,SZ, each 0.001 to 1000 across (negative mirrors)";
      for (float f : scale)
        if (!(std::fabs(f) >= 0.001f && std::fabs(f) <= 1000.0f))
          return "paint stroke: --object-scale takes S or SX,SY,SZ, each 0.001 to 1000 across (negative mirrors)";
      for (int k = 0; k < 3; ++k) r_options.objectScale[k] = scale[scale.size() == 3 ? size_t(k) : 0];
    } else {
      return "paint stroke: unknown option '" + kvtool::printable(a) + "'";
    }
  }
  if (!r_options.width) return "paint stroke: --size WxH is required";
  if (r_options.strokes.empty()) return "paint stroke: --strokes STROKES.txt is required";
  if (r_options.folder.empty()) return "paint stroke: -o DIR is required";
  return "";
}

std::string run(const Options& p_options, const std::vector<Event>& p_events,
                std::vector<StrokeMeshObject>& r_objects) {
  StrokeScene scene;
  for (StrokeMeshObject& object : r_objects) scene.add(object, p_options.objectScale);
  orvo::PaintSurfaceContext& context = orvo::paintSurfaceContext();
  context.subMeshes = scene.subMeshes;

  SmartReference<orvo::LayerProject> project(new orvo::LayerProject());
  orvo::ProjectMapOptions options = project->mapOptions;
  options.projectWidth = int32_t(p_options.width);
  options.projectHeight = int32_t(p_options.height);
  options.previewUndersample = p_options.undersample;
  project->setMapOptions(options);
  project->channelMask = 0xFFFFFFu;
  SmartReference<orvo::Layer> layer = project->newEffectLayer(orvo::effectTag("PINT"));
  if (!layer) return "paint stroke: the layer cannot be made";
  project->insertAndSelect(layer);
  auto* paint = dynamic_cast<orvo::EffectPaint*>(layer->contentEffect.get());
  if (!paint) return "paint stroke: the paint effect is not available";
  orvo::PaintToolSettings& slot = paint->tools.slot(0);
  paint->tools.activeSlot = 0;
  slot.brush = p_options.brush;
  if (!p_options.tip.empty()) {
    std::string reason;
    if (!kvtool::checkInputFile(p_options.tip, reason)) return "paint stroke: --tip: " + reason;
    slot.brush.tip.tipTexture =
        orvo::getTextureResource(p_options.tip.c_str(), cpr::TextureDesc(), orvo::TEXTURE_FLAG_SINGLE_LEVEL, false, &reason);
    if (!slot.brush.tip.tipTexture)
      return "paint stroke: cannot load the tip '" + kvtool::printable(p_options.tip) + "': " + reason;
  }
  slot.channelMask = p_options.channels;
  for (int c = 0; c < 24; ++c)
    if (p_options.channels & (1u << c)) slot.material.setChannelColor(c, p_options.color[0], p_options.color[1], p_options.color[2]);
  for (const auto& [channel, path] : p_options.textures) {
    std::string reason;
    if (!kvtool::checkInputFile(path, reason)) return "paint stroke: " + reason;
    SmartReference<orvo::TextureResource> texture =
        orvo::getTextureResource(path.c_str(), cpr::TextureDesc(), 0, true, &reason);
    if (!texture) return "paint stroke: cannot load '" + kvtool::printable(path) + "': " + reason;
    slot.material.setChannelTexture(channel, texture);
  }
  if (p_options.projection) slot.material.projector.surfaceMode = p_options.projection;

  LP::State& state = LP::state();
  state.threads = p_options.threads;
  state.profiling = p_options.profile;
  LP::initialize();
  LP::Stroke& stroke = LP::globalStroke();
  stroke.startSeed = stroke.savedSeed = stroke.seed = p_options.seed;
  stroke.reset();
  state.paintingRequested = true;
  state.compositeWanted = true;
  LP::setActiveEffect(paint, 2);
  LP::updateFrame();
  if (!state.resourcesAllocated) return "paint stroke: the painting buffers cannot be made";

  // Bases: each channel cleared to its colour before anything is painted.
  for (const auto& [channel, rgba] : p_options.bases) {
    SmartReference<orvo::TextureResource> texture = paint->getChannelTexture(channel);
    if (!texture) {
      const orvo::BufferPool::Description d = project->channelBufferDesc(channel, 2);
      cpr::TextureDesc desc = d.format.makeTextureDesc(uint32_t(d.width), uint32_t(d.height), false, cpr::SamplerDesc());
      desc.sRGB = 0;
      paint->createChannelTexture(channel, desc);
      texture = paint->getChannelTexture(channel);
    }
    if (!texture) return "paint stroke: channel " + std::to_string(channel) + " cannot hold a base";
    cpr::RenderStateScope scope(true);
    cpr::Output output;
    if (!output.createFromTexture(&texture->texture(), nullptr)) return "paint stroke: the base cannot be drawn";
    cpr::Render::setOutput(&output);
    // A two-channel channel holds value and alpha.
    const bool two = cpr::isTwoChannelFormat(texture->texture().getDesc().format);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, rgba[0], two ? rgba[3] : rgba[1], rgba[2], rgba[3], 1.0f, 0);
    cpr::Render::setOutput(nullptr);
    paint->markChannelChanged(channel);
  }
  orvo::LayerPaintComposite::refresh(true);

  if (!p_options.selection.empty()) {
    std::string error;
    if (!kvtool::checkInputFile(p_options.selection, error)) return "paint stroke: " + error;
    std::string reason;
    ImageHandle image = orvo::loadImageFile(p_options.selection.c_str(), true, &reason);
    if (!orvo::hasLevels(image)) return "paint stroke: cannot load '" + kvtool::printable(p_options.selection) + "': " + reason;
    if (image->format() != cpr::R8) image = orvo::convertImageFormat(image, cpr::R8);
    if (!orvo::hasLevels(image)) return "paint stroke: the selection must be a grey image";
    if (!LP::setSelectionImage(image, &error) && !error.empty()) return error;
  }

  size_t index = 0, totalDabs = 0, recorded = 0;
  // The state before the stroke being painted: the painted channels and the stroke count.
  std::vector<std::unique_ptr<cpr::Texture>> beforeLast(24);
  size_t strokesBefore = 0;
  bool haveBeforeLast = false;
  for (const Event& event : p_events) {
    LP::CanvasInputParams params;
    if (event.kind == Event::BEGIN) {
      haveBeforeLast = true;
      strokesBefore = paint->strokes.size();
      for (int c = 0; c < 24; ++c) {
        beforeLast[size_t(c)].reset();
        SmartReference<orvo::TextureResource> texture = paint->getChannelTexture(c);
        if (!(p_options.channels & (1u << c)) || !texture) continue;
        beforeLast[size_t(c)].reset(new cpr::Texture());
        if (!beforeLast[size_t(c)]->create(texture->desc(), nullptr, 0) || !beforeLast[size_t(c)]->copyFrom(texture->texture()))
          return "paint stroke: the undo copy of channel " + std::to_string(c) + " cannot be made";
      }
      state.eraser = event.erase;
      state.view3D = false;
      continue;
    }
    if (event.kind == Event::END) {
      LP::onRelease();
      LP::updateFrame();
      const auto& last = state.lastStroke;
      std::printf("stroke %zu samples=%zu dabs=%zu splots=%zu recorded=%d\n", index, last.samples, last.dabs,
                  last.splots, last.recorded ? 1 : 0);
      if (p_options.printDabs) {
        for (size_t i = 0; i < last.dabList.size(); ++i) {
          const orvo::PaintDab& dab = last.dabList[i];
          // Path units to texels: the size unit without pixel mode's texel-sized unit, which
          // belongs to the dab's size itself (a pixel-mode Size is a width in texels).
          float unit = LP::sizeUnit();
          if (p_options.brush.tip.pixelMode) unit *= float(p_options.height) / 1000.0f;
          // A path on the texture (UV alignment) is measured in its height, a surface path by the
          // texture's mean side.
          const float side = p_options.brush.projection.mode == orvo::PROJECTION_UV
                                 ? float(p_options.height)
                                 : std::sqrt(float(p_options.width) * float(p_options.height));
          const float texels = dab.radius * side * 0.001f / std::max(1e-12f, unit);
          std::printf("dab %zu uv=%.6f,%.6f radius=%.4f flow=%.6f", i, double(dab.uv.x), double(dab.uv.y),
                      double(texels), double(dab.flow));
          const std::vector<float>& solved = LP::stickerSolveRadii();
          if (p_options.brush.projection.mode == orvo::PROJECTION_STICKER && i < solved.size())
            std::printf(" path=%.6f solve=%.6f", double(dab.radius), double(solved[i]));
          std::printf("\n");
        }
      }
      if (p_options.profile)
        for (const std::string& line : state.profileReport) std::printf("%s\n", line.c_str());
      totalDabs += last.dabs;
      recorded += last.recorded ? 1 : 0;
      state.lastStroke = LP::State::LastStroke();
      ++index;
      state.eraser = false;
      continue;
    }
    params.pressure = event.pressure;
    if (event.kind == Event::UV) {
      state.view = state.projection = orvo::matrix::identity();
      params.canvasU = event.x;
      params.canvasV = event.y;
      if (!state.strokeInProgress) LP::onCanvasPress(params);
      else LP::onCanvasDrag(params, false);
    } else {
      orvo::Vector4 origin, direction;
      pixelRay(event.camera, event.x, event.y, origin, direction);
      if (!std::isfinite(event.x) || !std::isfinite(event.y)) {
        LP::updateFrame();
        continue;
      }
      // The view the point is painted from, as the frame update captures it from a scene view.
      cameraMatrices(event.camera, state.view, state.projection);
      const orvo::PaintSample hit = orvo::sampleNearRay(scene.subMeshes, origin, direction);
      params.canvasU = hit.uv.x;
      params.canvasV = hit.uv.y;
      if (hit.subMesh) {
        if (!state.strokeInProgress) LP::beginSurfaceStroke(params, hit);
        else LP::onSurfaceDrag(params, hit, false);
      }
    }
    LP::updateFrame();
  }
  if (p_options.undo && haveBeforeLast) {
    // Undo: the channels and the stroke list as they were before the last stroke.
    for (int c = 0; c < 24; ++c) {
      SmartReference<orvo::TextureResource> texture = paint->getChannelTexture(c);
      if (!texture || !(p_options.channels & (1u << c))) continue;
      if (beforeLast[size_t(c)]) texture->texture().copyFrom(*beforeLast[size_t(c)]);
      else paint->clearChannelTexture(c, false);
      paint->markChannelChanged(c);
    }
    paint->strokes.resize(std::min(paint->strokes.size(), strokesBefore));
    orvo::LayerPaintComposite::refresh(true);
  }
  paint->syncImages();
  std::string error = exportChannels(*paint, p_options.channels, p_options.folder, "channel-");
  if (!error.empty()) return error;
  if (p_options.replay) {
    paint->reconstituteChannels();
    orvo::LayerPaintComposite::refresh(true);
    LP::replayStrokes();
    paint->syncImages();
    error = exportChannels(*paint, p_options.channels, p_options.folder, "replay-channel-");
    if (!error.empty()) return error;
  }
  if (!p_options.addLayer.empty()) {
    SmartReference<orvo::Layer> added = project->newEffectLayer(orvo::effectTag(p_options.addLayer.c_str()));
    if (!added || !added->contentEffect)
      return "paint stroke: --add-layer: no effect of tag '" + kvtool::printable(p_options.addLayer) + "'";
    project->clearSelection();
    project->insertAndSelect(added);
  }
  if (!p_options.scenePath.empty()) {
    // The project goes into the scene under its own object, linked to every sub-mesh's material.
    SmartReference<orvo::PainterSceneObject> holder(new orvo::PainterSceneObject(scene.scene.get(), false));
    holder->name = "Texture Project 1";
    holder->setProject(project);
    scene.scene->root->addChild(holder, true);
    for (orvo::SubMeshSceneObject* sub : scene.subMeshes)
      if (SmartReference<orvo::MaterialResource> material = sub->getMaterial()) holder->linkMaterial(material.get(), 0);
    if (!kvtool::saveSceneFile(*scene.scene, p_options.scenePath, error))
      return "paint stroke: cannot write '" + kvtool::printable(p_options.scenePath) + "': " + error;
  }
  std::printf("painted strokes=%zu dabs=%zu\n", recorded, totalDabs);
  LP::setActiveEffect(nullptr, 2);
  context.subMeshes.clear();
  return "";
}

}  // namespace

int runPaintStroke(const kvtool::Args& p_args) {
  if (p_args.size() < 2 || p_args[1].rfind("-", 0) == 0)
    return kvtool::fail(
        "paint stroke: use 'paint stroke MESH --size WxH --strokes STROKES.txt [--brush PRESET.json] [--set PATH=V]... "
        "[--color R,G,B,A] [--base C=R,G,B,A]... [--channels C,...] [--selection MASK.png] [--undersample N] "
        "[--seed S] [--threads N] [--texture C=IMAGE]... [--projection uv|triplanar|3d|fit|planar] [--replay] [--undo] [--write SCENE] "
        "[--tip TIP.png] [--object-scale S|SX,SY,SZ] [--add-layer TAG] [--print-dabs] [--profile] -o DIR'");
  // The device first: brush fields may load textures (tip, stencil).
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  setKvtoolBrushGpu(&session);
  std::string error;
  bool ran = false;
  {
    // The brush and its textures go before the device does.
    Options options;
    error = parseOptions(p_args, options);
    setKvtoolBrushGpu(nullptr);
    std::vector<StrokeMeshObject> objects;
    std::vector<Event> events;
    if (error.empty() && !kvtool::readObjObjects(options.mesh, objects, error)) error = "paint stroke: " + error;
    if (error.empty() && !parseStrokes(options.strokes, events, error)) error = "paint stroke: " + error;
    if (error.empty()) {
      orvo::StasisLocker::open();
      ran = true;
      error = run(options, events, objects);
    }
  }
  if (!ran) {
    session.close();
    return kvtool::fail(error);
  }
  LP::shutdown();
  orvo::StasisLocker::close();
  orvo::releaseSparseTextureArrayResources();
  if (!session.close() && error.empty()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  return 0;
}
