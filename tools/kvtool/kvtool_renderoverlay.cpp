// kvtool render overlay SCRIPT -o OUT.png [--size WxH] [--scale S] [--clear R,G,B,A]
//     [--scene SCENE [--material NAME=FILE]...] [--look-at EX,EY,EZ,TX,TY,TZ] [--set NAME=V]...
//     [--validate]
// Runs a script of overlay-drawer operations on a W x H (default 128 x 128) BGRA8 sRGB target
// cleared to 0, 0, 0, 0 (or the --clear colour) and saves it to OUT.png. The cpr camera is the
// render options' (--set fields by name, --look-at an eye and a target point, up +y) at the
// target's size; --scale is the GUI scale the drawer reads. With --scene the scene (a scene
// file or scene script, kvtool_scenescript.h) is rendered first and the script draws into the
// frame's main output with the frame's camera pushed, as a viewport's overlay does; OUT.png is
// then that output.
//
// The script has one operation per line (blank lines and lines starting with '#' are skipped),
// the drawer's operations by name with their arguments in order:
//   drawer SPACE                      a new drawer (the first one is made in space 1)
//   size F | depthMode I | texture PATH|none | unscaled B | premultipliedAlpha B |
//   textAlignment I | scissorTest B | cullBackFaces B | colorProcessor NAME | texCoord U V
//   setColor R G B [A] | setColors R G B A R G B A | setColorPreset I A
//   begin MODE | addVertex X Y Z | end | pushTransform | popTransform | translate X Y | scale X Y
//   drawCircle CX CY CZ UX UY UZ VX VY VZ SEGMENTS FILLED | drawCircle2D X Y R
//   drawRect X Y W H [FILLED] | drawImage X Y Z PATH PREMULT ANGLE SCALE
//   drawText X Y Z XOFF YOFF TEXT...  (the rest of the line; "\n" is a line break)
//   setTextSize S | annotateImage PATH [srgb] | finishAnnotation OUT.png
// and for line meshes:
//   lineBegin DEPTH | segment AX AY AZ BX BY BZ TX TY TZ OFFSET R G B A (colour 0-1) |
//   lineReset | createMesh NAME [fade] (from the segments so far, which are then cleared) |
//   drawMesh NAME WIDTH [R G B A] | updateMesh NAME | lineEnd
// Queries print on standard output:
//   list                     "list type=T count=N batch=B", then "v X Y Z W DX DY DZ DW" per
//                            vertex of buildDrawList (position, then neighbour direction)
//   lineList                 "lv X Y Z OFFSET U V" per vertex of the segment list
//   toScreen X Y Z           "screen=X,Y,Z,W"
//   offsetByPixels OX OY OZ DX DY DZ P   "offset=X,Y,Z,W"
//   measureText TEXT...      "measure=W,H": the text's box in the drawer's text style
//   updateMesh NAME          "updated=0|1"
// The last line is "overlay=WxH". Log lines go to standard error.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/textlayout.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_lookat.h"
#include "kvtool_gpusession.h"
#include "kvtool_guitarget.h"
#include "kvtool_renderoptions.h"
#include "kvtool_renderverbs.h"
#include "render/linerender.h"
#include "render/scenerenderoptions.h"
#include "renderer/quickdraw.h"
#include "renderer/scenerender.h"
#include "image/imageops.h"
#include "kvtool_scenescript.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"

namespace kvtool {

namespace {

std::string num(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

// Reads the numbers of a command; false when one does not read.
bool numbers(const std::vector<std::string>& p_words, size_t p_first, size_t p_count, float* r_values) {
  if (p_words.size() < p_first + p_count) return false;
  for (size_t i = 0; i < p_count; ++i) {
    double value = 0.0;
    if (!parseDouble(p_words[p_first + i], value)) return false;
    r_values[i] = static_cast<float>(value);
  }
  return true;
}

bool readFlag(const std::string& p_word, bool& r_flag) {
  if (p_word == "1" || p_word == "true") return (r_flag = true), true;
  if (p_word == "0" || p_word == "false") return (r_flag = false), true;
  return false;
}

bool readInt(const std::string& p_word, int32_t& r_value) {
  long long value = 0;
  if (!parseInt(p_word, value)) return false;
  r_value = static_cast<int32_t>(value);
  return true;
}

// The text after the first p_skip words of the line, with "\n" turned into line breaks.
std::string restOfLine(const std::string& p_line, size_t p_skip) {
  size_t at = 0;
  for (size_t k = 0; k < p_skip; ++k) {
    at = p_line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return std::string();
    at = p_line.find_first_of(" \t", at);
    if (at == std::string::npos) return std::string();
  }
  if (at < p_line.size()) ++at;  // the one separating blank
  std::string text;
  for (size_t i = at; i < p_line.size(); ++i) {
    if (p_line[i] == '\\' && i + 1 < p_line.size() && p_line[i + 1] == 'n') {
      text += '\n';
      ++i;
    } else {
      text += p_line[i];
    }
  }
  return text;
}

// The offscreen target: BGRA8 sRGB colour and a depth buffer cleared to 1.
class OverlayTarget {
 public:
  bool create(uint32_t p_width, uint32_t p_height, const float* p_clear) {
    cpr::TextureDesc desc;
    desc.width = static_cast<uint16_t>(p_width);
    desc.height = static_cast<uint16_t>(p_height);
    desc.format = cpr::BGRA8;
    desc.sRGB = 1;
    desc.renderTarget = 1;
    if (!m_texture.create(desc, nullptr, 0)) return false;
    cpr::RenderBufferDesc depth;
    depth.width = desc.width;
    depth.height = desc.height;
    depth.pixelFormat = cpr::DEPTH32_FLOAT;
    if (!m_depth.create(depth)) return false;
    if (!m_output.createFromTexture(&m_texture, &m_depth)) return false;
    cpr::Render::setOutput(&m_output);
    cpr::Render::setScissor({0, 0, static_cast<int32_t>(p_width), static_cast<int32_t>(p_height)});
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, p_clear[0], p_clear[1], p_clear[2],
                       p_clear[3], 1.0f, 0);
    m_width = p_width;
    m_height = p_height;
    return true;
  }
  ~OverlayTarget() { cpr::Render::setOutput(nullptr); }

  bool save(const std::string& p_path) {
    cpr::Render::setOutput(&m_output);
    return saveBoundOutput(m_width, m_height, p_path);
  }


 private:
  uint32_t m_width = 0, m_height = 0;
  cpr::Texture m_texture;
  cpr::RenderBuffer m_depth;
  cpr::Output m_output;
};

// The script's state: one drawer at a time, one line renderer with its named meshes.
class OverlayScript {
 public:
  OverlayScript() : m_drawer(std::make_unique<orvo::QuickDraw>(orvo::QuickDraw::Screen)) {}

  bool run(const std::vector<std::string>& p_lines, std::string& r_error) {
    for (size_t i = 0; i < p_lines.size(); ++i) {
      const std::string& line = p_lines[i];
      std::vector<std::string> words;
      std::stringstream in(line);
      for (std::string word; in >> word;) words.push_back(word);
      if (words.empty() || words[0][0] == '#') continue;
      std::string problem;
      if (!step(words, line, problem)) {
        r_error = "line " + std::to_string(i + 1) + " (" + words[0] + "): " + problem;
        return false;
      }
    }
    return true;
  }

  void finish() {
    if (m_lineBegun) m_lines->end();
    m_meshes.clear();
    m_lines.reset();
    m_drawer.reset();
  }

 private:
  bool step(const std::vector<std::string>& w, const std::string& p_line, std::string& r_problem);
  bool field(const std::vector<std::string>& w, std::string& r_problem, bool& r_known);
  bool lineStep(const std::vector<std::string>& w, std::string& r_problem, bool& r_known);

  orvo::QuickDraw& d() { return *m_drawer; }

  std::unique_ptr<orvo::QuickDraw> m_drawer;
  std::unique_ptr<orvo::LineRender> m_lines;
  orvo::LineVertexList m_list;
  std::map<std::string, orvo::SmartReference<orvo::LineRender::Mesh>> m_meshes;
  bool m_lineBegun = false;
  orvo::ImageHandle m_annotated;
};

orvo::SmartReference<orvo::TextureResource> loadTexture(const std::string& p_path) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  return orvo::getTextureResource(p_path.c_str(), desc, 0, true);
}

bool OverlayScript::field(const std::vector<std::string>& w, std::string& r_problem, bool& r_known) {
  r_known = true;
  const std::string& c = w[0];
  if (c == "size" || c == "setTextSize") {
    float v = 0.0f;
    if (!numbers(w, 1, 1, &v)) return (r_problem = "takes a number"), false;
    if (c == "size")
      d().size = v;
    else
      d().setTextSize(v);
  } else if (c == "depthMode" || c == "textAlignment") {
    int32_t v = 0;
    if (w.size() < 2 || !readInt(w[1], v)) return (r_problem = "takes a whole number"), false;
    (c == "depthMode" ? d().depthMode : d().textAlignment) = v;
  } else if (c == "unscaled" || c == "premultipliedAlpha" || c == "scissorTest" || c == "cullBackFaces") {
    bool v = false;
    if (w.size() < 2 || !readFlag(w[1], v)) return (r_problem = "takes 0 or 1"), false;
    (c == "unscaled" ? d().unscaled : c == "premultipliedAlpha" ? d().premultipliedAlpha
                                    : c == "scissorTest"       ? d().scissorTest
                                                               : d().cullBackFaces) = v;
  } else if (c == "texture") {
    if (w.size() < 2) return (r_problem = "takes a path or none"), false;
    if (w[1] == "none") {
      d().texture = nullptr;
    } else {
      d().texture = loadTexture(w[1]);
      if (!d().texture) return (r_problem = "cannot load " + w[1]), false;
    }
  } else if (c == "colorProcessor") {
    d().colorProcessor = w.size() > 1 ? w[1] : std::string();
  } else if (c == "texCoord") {
    if (!numbers(w, 1, 2, d().texCoord)) return (r_problem = "takes U V"), false;
  } else {
    r_known = false;
  }
  return true;
}

bool OverlayScript::lineStep(const std::vector<std::string>& w, std::string& r_problem, bool& r_known) {
  r_known = true;
  const std::string& c = w[0];
  if (c == "lineBegin") {
    bool depth = false;
    if (w.size() < 2 || !readFlag(w[1], depth)) return (r_problem = "takes 0 or 1"), false;
    if (!m_lines) m_lines = std::make_unique<orvo::LineRender>();
    if (m_lineBegun) m_lines->end();
    m_lines->begin(depth);
    m_lineBegun = true;
  } else if (c == "lineEnd") {
    if (m_lineBegun) m_lines->end();
    m_lineBegun = false;
  } else if (c == "segment") {
    float v[14];
    if (!numbers(w, 1, 14, v)) return (r_problem = "takes AX AY AZ BX BY BZ TX TY TZ OFFSET R G B A"), false;
    orvo::LineVertex a, b;
    for (int k = 0; k < 3; ++k) {
      a.position[k] = v[k];
      b.position[k] = v[3 + k];
      a.tangent[k] = b.tangent[k] = v[6 + k];
    }
    a.offset = b.offset = v[9];
    for (int k = 0; k < 4; ++k)
      a.color[k] = b.color[k] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v[10 + k], 0.0f), 1.0f) * 255.0f));
    m_list.addSegment(a, b);
  } else if (c == "lineReset") {
    m_list.reset();
  } else if (c == "createMesh") {
    if (w.size() < 2) return (r_problem = "takes a name"), false;
    if (!m_lines) m_lines = std::make_unique<orvo::LineRender>();
    orvo::SmartReference<orvo::LineRender::Mesh> mesh = m_lines->createMesh(m_list, nullptr, w.size() > 2 && w[2] == "fade");
    if (!mesh) return (r_problem = "the mesh cannot be made"), false;
    m_meshes[w[1]] = mesh;
    m_list = orvo::LineVertexList();
  } else if (c == "drawMesh" || c == "updateMesh") {
    if (w.size() < 2 || !m_meshes.count(w[1])) return (r_problem = "takes the name of a mesh"), false;
    orvo::SmartReference<orvo::LineRender::Mesh> mesh = m_meshes[w[1]];
    if (c == "updateMesh") {
      std::printf("updated=%d\n", m_lines->updateMesh(*mesh, m_list) ? 1 : 0);
      return true;
    }
    float v[5];
    const bool coloured = w.size() >= 7;
    if (!numbers(w, 2, coloured ? 5 : 1, v)) return (r_problem = "takes NAME WIDTH [R G B A]"), false;
    if (!m_lineBegun) return (r_problem = "needs lineBegin first"), false;
    m_lines->drawMesh(mesh, v[0], coloured ? v + 1 : nullptr);
  } else if (c == "lineList") {
    for (const orvo::LineVertex& v : m_list.vertices)
      std::printf("lv %s %s %s %s %s %s\n", num(v.position[0]).c_str(), num(v.position[1]).c_str(),
                  num(v.position[2]).c_str(), num(v.offset).c_str(), num(v.texCoord[0]).c_str(),
                  num(v.texCoord[1]).c_str());
  } else {
    r_known = false;
  }
  return true;
}

bool OverlayScript::step(const std::vector<std::string>& w, const std::string& p_line, std::string& r_problem) {
  const std::string& c = w[0];
  bool known = false;
  if (!field(w, r_problem, known)) return false;
  if (known) return true;
  if (!lineStep(w, r_problem, known)) return false;
  if (known) return true;
  float v[16];
  if (c == "drawer") {
    int32_t space = 0;
    if (w.size() < 2 || !readInt(w[1], space)) return (r_problem = "takes a space 0-4"), false;
    m_drawer.reset();
    m_drawer = std::make_unique<orvo::QuickDraw>(space);
  } else if (c == "setColor") {
    const bool alpha = w.size() >= 5;
    if (!numbers(w, 1, alpha ? 4 : 3, v)) return (r_problem = "takes R G B [A]"), false;
    d().setColor(v[0], v[1], v[2], alpha ? v[3] : 1.0f);
  } else if (c == "setColors") {
    if (!numbers(w, 1, 8, v)) return (r_problem = "takes R G B A R G B A"), false;
    d().setColors({v[0], v[1], v[2], v[3]}, {v[4], v[5], v[6], v[7]});
  } else if (c == "setColorPreset") {
    int32_t index = 0;
    if (w.size() < 3 || !readInt(w[1], index) || !numbers(w, 2, 1, v)) return (r_problem = "takes I A"), false;
    d().setColorPreset(index, v[0]);
  } else if (c == "begin") {
    int32_t mode = 0;
    if (w.size() < 2 || !readInt(w[1], mode)) return (r_problem = "takes a primitive mode"), false;
    d().begin(mode);
  } else if (c == "addVertex") {
    if (!numbers(w, 1, 3, v)) return (r_problem = "takes X Y Z"), false;
    d().addVertex(v[0], v[1], v[2]);
  } else if (c == "end") {
    d().end();
  } else if (c == "pushTransform") {
    d().pushTransform();
  } else if (c == "popTransform") {
    d().popTransform();
  } else if (c == "translate" || c == "scale") {
    if (!numbers(w, 1, 2, v)) return (r_problem = "takes X Y"), false;
    if (c == "translate")
      d().translate(v[0], v[1]);
    else
      d().scale(v[0], v[1]);
  } else if (c == "drawCircle") {
    if (!numbers(w, 1, 10, v) || w.size() < 12) return (r_problem = "takes C U V (3 each) SEGMENTS FILLED"), false;
    bool filled = false;
    if (!readFlag(w[11], filled)) return (r_problem = "FILLED is 0 or 1"), false;
    d().drawCircle({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}, static_cast<int32_t>(v[9]), filled);
  } else if (c == "drawCircle2D") {
    if (!numbers(w, 1, 3, v)) return (r_problem = "takes X Y R"), false;
    d().drawCircle2D(v[0], v[1], v[2]);
  } else if (c == "drawRect") {
    bool filled = true;
    if (!numbers(w, 1, 4, v) || (w.size() > 5 && !readFlag(w[5], filled)))
      return (r_problem = "takes X Y W H [FILLED]"), false;
    d().drawRect(v[0], v[1], v[2], v[3], filled);
  } else if (c == "drawImage") {
    bool premultiplied = false;
    if (w.size() < 8 || !numbers(w, 1, 3, v) || !readFlag(w[5], premultiplied) || !numbers(w, 6, 2, v + 3))
      return (r_problem = "takes X Y Z PATH PREMULT ANGLE SCALE"), false;
    orvo::SmartReference<orvo::TextureResource> image = loadTexture(w[4]);
    if (!image) return (r_problem = "cannot load " + w[4]), false;
    d().drawImage({v[0], v[1], v[2], 1.0f}, image, premultiplied, v[3], v[4]);
  } else if (c == "drawText") {
    if (!numbers(w, 1, 5, v)) return (r_problem = "takes X Y Z XOFF YOFF TEXT"), false;
    d().drawText({v[0], v[1], v[2], 1.0f}, restOfLine(p_line, 6), v[3], v[4]);
  } else if (c == "annotateImage") {
    if (w.size() < 2) return (r_problem = "takes a path"), false;
    std::string error;
    m_annotated = orvo::loadImageFile(w[1].c_str(), true, &error);
    if (!orvo::hasLevels(m_annotated)) return (r_problem = "cannot read " + w[1] + ": " + error), false;
    d().annotateImage(m_annotated, w.size() > 2 && w[2] == "srgb");
  } else if (c == "finishAnnotation") {
    if (w.size() < 2) return (r_problem = "takes an output path"), false;
    d().finishAnnotation();
    if (!orvo::hasLevels(m_annotated)) return (r_problem = "no image was read for annotation"), false;
    std::string error;
    if (!orvo::saveImageFile(m_annotated, w[1].c_str(), &error)) return (r_problem = "cannot write " + w[1] + ": " + error), false;
  } else if (c == "list") {
    const orvo::QuickDrawList list = d().buildDrawList();
    std::printf("list type=%d count=%zu batch=%zu\n", list.type, list.vertices.size(), d().vertices.size());
    for (const orvo::QuickDrawVertex& x : list.vertices)
      std::printf("v %s %s %s %s %s %s %s %s\n", num(x.position[0]).c_str(), num(x.position[1]).c_str(),
                  num(x.position[2]).c_str(), num(x.w).c_str(), num(x.neighbourDirection[0]).c_str(),
                  num(x.neighbourDirection[1]).c_str(), num(x.neighbourDirection[2]).c_str(),
                  num(x.neighbourDirection[3]).c_str());
  } else if (c == "toScreen") {
    if (!numbers(w, 1, 3, v)) return (r_problem = "takes X Y Z"), false;
    const orvo::Vector4 s = d().toScreen({v[0], v[1], v[2], 1.0f});
    std::printf("screen=%s,%s,%s,%s\n", num(s.x).c_str(), num(s.y).c_str(), num(s.z).c_str(), num(s.w).c_str());
  } else if (c == "measureText") {
    float width = 0.0f, height = 0.0f;
    orvo::measureText(d().textStyle, width, height, restOfLine(p_line, 1).c_str());
    std::printf("measure=%s,%s\n", num(width).c_str(), num(height).c_str());
  } else if (c == "offsetByPixels") {
    if (!numbers(w, 1, 7, v)) return (r_problem = "takes OX OY OZ DX DY DZ P"), false;
    const orvo::Vector4 s = d().offsetByPixels({v[0], v[1], v[2], 1.0f}, {v[3], v[4], v[5], 0.0f}, v[6]);
    std::printf("offset=%s,%s,%s,%s\n", num(s.x).c_str(), num(s.y).c_str(), num(s.z).c_str(), num(s.w).c_str());
  } else {
    r_problem = "unknown operation";
    return false;
  }
  return true;
}


int runOnScene(const std::string& p_scene, const std::vector<std::string>& p_materials,
               orvo::SceneRenderOptions p_view, const std::vector<std::string>& p_settings, float p_scale,
               const std::vector<std::string>& p_lines, const std::string& p_out) {
  orvo::SmartReference<orvo::Scene> scene = loadRenderScene(p_scene, p_materials);
  if (!scene) return 1;
  // As the scene verb: the settings, then the clip planes fitted to the scene.
  std::string settingError;
  if (!setRenderOptionsFitted(*scene, p_view, p_settings, settingError)) return fail(settingError);
  orvo::rebuildBackdropList(*scene, scene->mainCamera);
  if (!orvo::GUIDraw::init(p_scale)) return fail("the GUI drawer cannot be made");
  orvo::GUIDraw::setScale(p_scale);
  int result = 0;
  {
    orvo::SmartReference<orvo::SceneRender> holder(new orvo::SceneRender(0));
    orvo::SceneRender& renderer = *holder;
    renderer.renderFrame(p_view, *scene);
    cpr::Output& output = renderer.frameBacking.mainOutput;
    if ((renderer.failureFlags & orvo::SCENE_RENDER_FAILED_FRAME_BACKING) || !output.valid())
      return fail("the scene's frame could not be rendered");
    cpr::Render::setOutput(&output);
    renderer.pushCamera(p_view, 0.0f, false);
    std::string error;
    OverlayScript run;
    if (!run.run(p_lines, error)) result = fail(error);
    run.finish();
    renderer.popCamera();
    if (result == 0 && !saveMainColor(renderer.frameBacking, p_out)) result = 1;
    cpr::Render::setOutput(nullptr);
    cpr::Render::finish(0);
  }
  return result;
}

}  // namespace

int runRenderOverlay(const Args& p_args) {
  const std::string usage =
      "usage: render overlay SCRIPT -o OUT.png [--size WxH] [--scale S] [--clear R,G,B,A] "
      "[--scene SCENE [--material NAME=FILE]...] [--look-at EX,EY,EZ,TX,TY,TZ] [--set NAME=V]... [--validate]";
  std::string script, out, scenePath;
  std::vector<std::string> materials, settings;
  uint32_t width = 128, height = 128;
  float scale = 1.0f, clear[4] = {0, 0, 0, 0};
  orvo::SceneRenderOptions view;
  std::string error;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool hasNext = i + 1 < p_args.size();
    const std::string next = hasNext ? p_args[i + 1] : std::string();
    if (a == "--validate") continue;
    if ((a == "-o" || a == "--size" || a == "--scale" || a == "--clear" || a == "--look-at" || a == "--set" ||
         a == "--scene" || a == "--material") &&
        !hasNext)
      return fail(a + " takes a value; " + usage);
    if (a == "-o") {
      out = next;
    } else if (a == "--size") {
      if (!parseSize(next, 4096, width, height)) return fail("--size takes WxH (1 to 4096 each)");
    } else if (a == "--scale") {
      double s = 0.0;
      if (!parseDouble(next, s) || !(s > 0.0) || s > 8.0) return fail("--scale takes a number above 0 (at most 8)");
      scale = static_cast<float>(s);
    } else if (a == "--clear") {
      std::vector<std::string> parts;
      std::stringstream in(next);
      for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
      if (parts.size() != 4 || !numbers(parts, 0, 4, clear)) return fail("--clear takes R,G,B,A");
    } else if (a == "--look-at") {
      float eye[3], target[3];
      std::string error;
      if (!parseLookAt(next, eye, target, error)) return fail(error);
      lookAtCamera(eye, target, view.cameraMatrix);
    } else if (a == "--scene") {
      scenePath = next;
    } else if (a == "--material") {
      materials.push_back(next);
    } else if (a == "--set") {
      if (!setRenderOption(view, next, error)) return fail(error);
      settings.push_back(next);
    } else if (script.empty() && a.compare(0, 1, "-") != 0) {
      script = a;
      continue;
    } else {
      return fail("unknown render overlay argument " + a + "; " + usage);
    }
    ++i;
  }
  if (script.empty() || out.empty()) return fail(usage);
  std::ifstream file(script);
  if (!file) return fail("cannot read " + script);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  view.width = width;
  view.height = height;

  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  if (!scenePath.empty()) {
    result = runOnScene(scenePath, materials, view, settings, scale, lines, out);
  } else {
    OverlayTarget target;
    if (!orvo::GUIDraw::init(scale) || !target.create(width, height, clear)) {
      result = fail("the overlay target cannot be made");
    } else {
      orvo::GUIDraw::setScale(scale);
      view.pushProjection(0.0f, 0.0f, 0.0f);
      view.pushView();
      OverlayScript run;
      if (!run.run(lines, error)) result = fail(error);
      run.finish();
      if (result == 0 && !target.save(out)) result = fail("cannot write " + out);
      for (uint32_t mode : {uint32_t(cpr::Mat::PROJECTION), uint32_t(cpr::Mat::VIEW)}) {
        cpr::Mat::setMode(mode);
        cpr::Mat::pop();
      }
      cpr::Mat::setMode(cpr::Mat::MODEL);
    }
  }
  orvo::QuickDraw::releaseSharedObjects();
  orvo::GUIDraw::shutdown();
  orvo::clearFontSheetCache();
  if (!gpu.close()) result = 1;
  if (result == 0) std::printf("overlay=%ux%u\n", width, height);
  return result;
}

}  // namespace kvtool
