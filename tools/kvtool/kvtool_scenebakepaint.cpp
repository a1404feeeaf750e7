/*
 * Drives the baker's map paint window from script lines and writes painted maps out as PNG files.
 * The window is made at the first editor line and kept in a file-wide reference, so brush
 * settings, the open map and the dab count carry over from one line to the next. A stroke parses
 * and paints its points one by one, reads the result back and prints a commit line. Points in 3D
 * are first matched to the nearest sub-mesh of the destination. Closing the session releases the
 * window.
 */
#include "kvtool_scenebakepaint.h"
#include "kvtool_scenetokens.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintwindow.h"
#include "core/actionnames.h"
#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "gui/fontsheets.h"
#include "imagefile/pngfile.h"
#include "mesh/mesh.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "viewport/vptoolfactory.h"

namespace kvtool {

namespace {

using orvo::BakerDestinationSceneObject;
using orvo::BakerPaintWindow;
using orvo::SceneObject;
using orvo::SmartReference;
using scenetokens::Failure;
using scenetokens::arg;
using scenetokens::num;
using scenetokens::number;

// The one editor of the run: made at the first editor line, shown as the frame manager would,
// its tool requests going to the tool bar's pending tool.
SmartReference<BakerPaintWindow> s_window;

// Tests the registered window and not s_window, so a window registered elsewhere is used as it is
// and s_window stays empty. For a window made here, s_window holds the reference that keeps it
// alive while it is registered by plain pointer.
BakerPaintWindow& editorWindow() {
  if (!orvo::getBakerPaintWindow()) {
    s_window = new BakerPaintWindow();
    orvo::setBakerPaintWindow(s_window.get());
    orvo::BakerPaintWindowHooks hooks;
    hooks.requestTool = [](uint32_t p_code) { orvo::setPendingToolType(p_code); };
    orvo::setBakerPaintWindowHooks(hooks);
  }
  return *orvo::getBakerPaintWindow();
}

BakerDestinationSceneObject* destinationOf(SceneObject* p_object) {
  if (p_object->getTypeCode() != orvo::fourCC("BKDO"))
    throw Failure{"\"" + p_object->name + "\" is not a BKDO object"};
  return static_cast<BakerDestinationSceneObject*>(p_object);
}

// "A,B[,C]" into p_count numbers.
void parseTuple(const std::string& p_text, float* r_values, int p_count) {
  // Each value but the last ends at a comma, and the last takes the whole rest of the text. For
  // "0.25,0.5" and a count of 2, the comma is at 4, "0.25" is parsed, at moves to 5 and "0.5" is
  // left.
  size_t at = 0;
  for (int i = 0; i < p_count; ++i) {
    const size_t comma = i + 1 < p_count ? p_text.find(',', at) : std::string::npos;
    if (i + 1 < p_count && comma == std::string::npos) throw Failure{"not " + std::to_string(p_count) + " values: " + p_text};
    double value = 0.0;
    if (!parseDouble(p_text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), value))
      throw Failure{"not a number in " + p_text};
    r_values[i] = float(value);
    at = comma + 1;
  }
}

void printCommit(BakerPaintWindow& r_window, bool p_readBack) {
  // Looked up by id each time rather than kept as a pointer. With no such object in the scene, or
  // one that is not a BKDO, both bake flags print as 0.
  const BakerDestinationSceneObject* destination = nullptr;
  if (r_window.scene && r_window.objectId) {
    SceneObject* object = r_window.scene->findObjectById(r_window.objectId);
    if (object && object->getTypeCode() == orvo::fourCC("BKDO"))
      destination = static_cast<const BakerDestinationSceneObject*>(object);
  }
  std::printf("commit readback=%d autobake=%d bake=%d\n", p_readBack ? 1 : 0,
              destination && destination->lastAutoBakeRan ? 1 : 0, destination && destination->lastAutoBakeDone ? 1 : 0);
}

// The squared distance from p to the triangle (a, b, c): to its plane where p projects inside
// it, else to the nearest corner.
float distanceToTriangle(const orvo::Vector3& p_p, const orvo::Vector3 p_t[3]) {
  auto sub = [](const orvo::Vector3& a, const orvo::Vector3& b) { return orvo::Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto dot = [](const orvo::Vector3& a, const orvo::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto cross = [](const orvo::Vector3& a, const orvo::Vector3& b) {
    return orvo::Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  float best = FLT_MAX;
  for (int k = 0; k < 3; ++k) best = std::min(best, dot(sub(p_p, p_t[k]), sub(p_p, p_t[k])));
  // The normal is not normalized; its squared length nn is divided out later. A triangle with no
  // area has nn 0 and falls back to the nearest corner, which avoids a division by zero.
  const orvo::Vector3 n = cross(sub(p_t[1], p_t[0]), sub(p_t[2], p_t[0]));
  const float nn = dot(n, n);
  if (!(nn > 0.0f)) return best;
  const float d = dot(sub(p_p, p_t[0]), n);
  const orvo::Vector3 q{p_p.x - n.x * d / nn, p_p.y - n.y * d / nn, p_p.z - n.z * d / nn};
  // For each edge, the cross product with the projected point must not point against the normal.
  // Both follow the corner order, so the test works for either winding.
  for (int k = 0; k < 3; ++k)
    if (dot(cross(sub(p_t[(k + 1) % 3], p_t[k]), sub(q, p_t[k])), n) < 0.0f) return best;
  // d carries a factor of the normal's length, so d * d / nn is the squared distance. For corners
  // (0,0,0), (2,0,0), (0,2,0) and the point (0.5,0.5,2), n is (0,0,4), nn is 16, d is 8 and the
  // result is 64 / 16 = 4, below the nearest corner's 4.5.
  return std::min(best, d * d / nn);
}

// Walks the object and its children for the closest triangle. r_best is a squared distance and
// both input and output: the caller starts it at the limit it accepts, and r_hit is left alone
// when nothing is nearer. On a tie the first one found stays.
void nearestSubMesh(SceneObject* p_object, const orvo::Vector3& p_point, float& r_best,
                    orvo::SubMeshSceneObject*& r_hit) {
  if (p_object->getTypeCode() == orvo::fourCC("SMHO")) {
    auto* subMesh = static_cast<orvo::SubMeshSceneObject*>(p_object);
    orvo::MeshSceneObject* meshObject = subMesh->getParentMesh();
    const orvo::Mesh* mesh = meshObject ? meshObject->mesh.get() : nullptr;
    if (mesh && mesh->components(orvo::MESH_ATTR_POSITION) >= 3) {
      const orvo::matrix m = meshObject->getWorldTransform();
      const float* positions = mesh->attribute(orvo::MESH_ATTR_POSITION);
      const uint32_t pc = mesh->components(orvo::MESH_ATTR_POSITION);
      const orvo::SubMeshRange& range = subMesh->drawItem.currentRange;
      // Keeps the range inside the index buffer, while the i + 2 test drops an incomplete last
      // triangle: from start 10 with 7 indices, end is 17, triangles begin at 10 and 13, and index
      // 16 is left out.
      const uint32_t end = std::min(range.indexStart + range.indexCount, mesh->numIndices());
      for (uint32_t i = range.indexStart; i + 2 < end; i += 3) {
        orvo::Vector3 t[3];
        bool valid = true;
        for (int k = 0; k < 3 && valid; ++k) {
          const uint32_t index = mesh->indices()[i + uint32_t(k)];
          valid = index < mesh->numVertices();
          if (!valid) break;
          const float* q = positions + size_t(index) * pc;
          // Brings the corner into world space, where the point is compared with it. The matrix is
          // stored by columns, with the translation in elements 12 to 14.
          t[k] = {m.m[0] * q[0] + m.m[4] * q[1] + m.m[8] * q[2] + m.m[12],
                  m.m[1] * q[0] + m.m[5] * q[1] + m.m[9] * q[2] + m.m[13],
                  m.m[2] * q[0] + m.m[6] * q[1] + m.m[10] * q[2] + m.m[14]};
        }
        if (!valid) continue;
        const float d = distanceToTriangle(p_point, t);
        if (d < r_best) {
          r_best = d;
          r_hit = subMesh;
        }
      }
    }
  }
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) nearestSubMesh(child.get(), p_point, r_best, r_hit);
}

// The tools' choice of entry for a hit sub-mesh: the first whose material is the sub-mesh's
// or that has none (-1: the current target); -2 when none matches.
int entryFor(const BakerPaintWindow& p_window, const orvo::SubMeshSceneObject* p_hit) {
  for (size_t i = 0; i < p_window.entries.size(); ++i) {
    const orvo::BakerPaintEntry& entry = p_window.entries[i];
    // An entry without a material ends the search at once, so a later entry with a matching
    // material is not reached.
    if (!entry.material) return -1;
    if (p_hit && entry.material == p_hit->getMaterial()) return int(i);
  }
  return -2;
}

void writePng(const orvo::ImageHandle& p_image, const std::string& p_path) {
  if (!orvo::hasLevels(p_image)) throw Failure{"nothing to write to " + p_path};
  orvo::SafeFileWriter out(p_path.c_str(), orvo::FILE_OPEN_NO_MACROS);
  if (!out.isOpen()) throw Failure{"cannot open '" + p_path + "'"};
  // The commit is reached only when the encoding succeeded, so a failed image is not committed to
  // the path.
  if (!orvo::writePNG(p_image, out, false) || !out.commit()) throw Failure{"writing '" + p_path + "' failed"};
}

void brush(BakerPaintWindow& r_window, const std::vector<std::string>& p_tokens) {
  for (size_t i = 2; i < p_tokens.size(); ++i) {
    const std::string& token = p_tokens[i];
    const size_t equals = token.find('=');
    if (equals == std::string::npos) throw Failure{"not FIELD=VALUE: " + token};
    const std::string field = token.substr(0, equals), text = token.substr(equals + 1);
    if (field == "mode") {
      if (text != "uv" && text != "3d") throw Failure{"uv or 3d, not " + text};
      r_window.viewportBrushMode = text == "uv" ? 0 : 1;
      continue;
    }
    double value = 0.0;
    // Infinity and NaN are refused before the limits below, because std::clamp and std::max would
    // let a NaN through.
    if (!parseDouble(text, value) || !std::isfinite(value)) throw Failure{"not a number: " + text};
    const float v = float(value);
    if (field == "size") r_window.brushSize = std::max(v, 0.0f);
    else if (field == "flow") r_window.brushFlow = std::clamp(v, 0.0f, 1.0f);
    else if (field == "sharpness") r_window.brushSharpness = std::clamp(v, 0.0f, 1.0f);
    else if (field == "value") r_window.setBrushColor(v, v, v);
    else if (field == "radius") r_window.brushRadius = std::max(v, 0.0f);
    else throw Failure{"no brush field " + field};
  }
  // The cursor holds its own copies of size and sharpness, so it is updated at its present
  // position after the fields change.
  if (r_window.paintCursor) r_window.updatePaintCursor(r_window.paintCursor[0], r_window.paintCursor[1]);
}

void editor(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  BakerPaintWindow& window = editorWindow();
  const std::string& verb = arg(p_tokens, 1);
  if (verb == "open") {
    BakerDestinationSceneObject* destination = destinationOf(r_context.object(arg(p_tokens, 2)));
    const std::string& which = arg(p_tokens, 3);
    if (which != "offset" && which != "skew") throw Failure{"offset or skew, not " + which};
    if (!orvo::isBakerPaintWindowVisible()) orvo::showBakerPaintWindow();
    destination->openMapEditor(which == "offset" ? 0 : 1);
  } else if (verb == "brush") {
    brush(window, p_tokens);
  } else if (verb == "stroke") {
    if (p_tokens.size() < 3) throw Failure{"editor stroke needs a point"};
    window.dabCount = 0;
    float last[2] = {0.0f, 0.0f};
    for (size_t i = 2; i < p_tokens.size(); ++i) {
      float at[2];
      parseTuple(p_tokens[i], at, 2);
      // The first point has no predecessor and gets a zero step; later ones get the difference to
      // the point before. "0.1,0.2 0.4,0.2" paints first with a step of (0, 0) and then with about
      // (0.3, 0).
      const float du = i == 2 ? 0.0f : at[0] - last[0], dv = i == 2 ? 0.0f : at[1] - last[1];
      window.paintStroke2D(at[0], at[1], du, dv, 1.0f, 1.0f, 0, -1);
      window.updatePaintCursor(at[0], at[1]);
      last[0] = at[0];
      last[1] = at[1];
    }
    const bool readBack = window.readBack();
    if (window.changeCallback) window.changeCallback();
    orvo::setPendingActionNameIfNone("Editing Baker Map");
    printCommit(window, readBack);
  } else if (verb == "stroke3d") {
    if (p_tokens.size() < 3) throw Failure{"editor stroke3d needs a point"};
    window.dabCount = 0;
    SceneObject* destination = window.scene && window.objectId ? window.scene->findObjectById(window.objectId) : nullptr;
    for (size_t i = 2; i < p_tokens.size(); ++i) {
      float at[3];
      parseTuple(p_tokens[i], at, 3);
      if (!destination) continue;
      // A point farther from the surface than the brush radius misses, as a pick ray would.
      float best = window.brushRadius * window.brushRadius;
      orvo::SubMeshSceneObject* hit = nullptr;
      // best goes in as the squared radius: with a radius of 0.5 it starts at 0.25, so a surface
      // 0.4 away (0.16) is hit and one 0.6 away (0.36) is not.
      nearestSubMesh(destination, {at[0], at[1], at[2]}, best, hit);
      if (!hit) continue;
      const int entry = entryFor(window, hit);
      if (entry < -1) continue;
      std::copy(at, at + 3, window.brushCenter);
      if (window.paintCursor) {
        window.paintCursor[0] = window.paintCursor[1] = -1.0f;
        window.paintCursor[2] = window.brushSize;
        window.paintCursor[3] = window.brushSharpness;
      }
      window.paintStroke3D(1.0f, 0, entry);
    }
    // The tools' release: read back, then the destination's auto-bake.
    const bool readBack = window.readBack();
    // Runs before the commit line is printed, because that line reports the auto-bake flags of the
    // destination.
    if (destination) static_cast<BakerDestinationSceneObject*>(destination)->autoBake();
    printCommit(window, readBack);
  } else if (verb == "clear") {
    const bool done = window.clearCanvas();
    printCommit(window, done);
  } else if (verb == "resize") {
    const double width = number(p_tokens, 2), height = number(p_tokens, 3);
    // Written as negated comparisons so that a NaN is refused too. The cap of 1e9 below keeps the
    // value within uint32_t, since casting a double beyond its range is undefined.
    if (!(width >= 0) || !(height >= 0)) throw Failure{"not a map size: " + p_tokens[2] + " " + p_tokens[3]};
    window.mapWidth = uint32_t(std::min(width, 1e9));
    window.mapHeight = uint32_t(std::min(height, 1e9));
    const bool done = window.resizeMap();
    printCommit(window, done);
  } else if (verb == "pick") {
    window.pickColor(number<float>(p_tokens, 2), number<float>(p_tokens, 3));
    std::printf("pick=%s\n", num(window.brushColor[0]).c_str());
  } else if (verb == "mask") {
    std::printf("mask=%d dabs=%u\n", window.getStrokeMask() ? 1 : 0, window.dabCount);
  } else if (verb == "canvas") {
    writePng(window.drawCanvas(window.mapWidth, window.mapHeight), r_context.writePath(arg(p_tokens, 2)));
  } else if (verb == "tool") {
    if (p_tokens.size() > 2) {
      if (p_tokens[2] == "offset") orvo::requestBakerOffsetTool();
      else if (p_tokens[2] == "skew") orvo::requestBakerSkewTool();
      else throw Failure{"offset or skew, not " + p_tokens[2]};
    }
    const uint32_t code = orvo::lastRequestedBakerTool();
    std::printf("tool=%s\n", code ? orvo::fourCCText(code).c_str() : "none");
  } else {
    throw Failure{"no editor verb " + verb};
  }
}

// Writes the map image stored in the set, where the canvas verb writes what the window draws. A
// missing map is an error here and is not created.
void mapPixels(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  BakerDestinationSceneObject* destination = destinationOf(r_context.object(arg(p_tokens, 2)));
  const double set = number(p_tokens, 3);
  if (!(set >= 0) || set >= double(destination->textureSets.size()))
    throw Failure{"no texture set " + p_tokens[3] + " on \"" + destination->name + "\""};
  const std::string& which = arg(p_tokens, 4);
  if (which != "offset" && which != "skew") throw Failure{"offset or skew, not " + which};
  const orvo::BakerTextureSetMaps& maps = destination->textureSets[size_t(set)];
  const SmartReference<orvo::BakerPaintImageRef>& map = which == "offset" ? maps.offsetImage : maps.skewImage;
  if (!map || !orvo::hasLevels(map->image)) throw Failure{"set " + p_tokens[3] + " has no " + which + " map"};
  writePng(map->image, r_context.writePath(arg(p_tokens, 5)));
}

}  // namespace

// Does nothing when no window was made here, so a second call is harmless. A window registered by
// other code stays registered.
void closeSceneBakePaint() {
  if (!s_window) return;
  s_window->clear();
  if (orvo::getBakerPaintWindow() == s_window.get()) orvo::setBakerPaintWindow(nullptr);
  // The window's controls hold skin textures and font sheets.
  s_window = nullptr;
  orvo::clearFontSheetCache();
}

// Takes editor lines and the one call mapPixels, and returns 0 for the rest. After a -1, dabs
// painted before a malformed point are not undone here.
int runSceneBakePaintLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error) {
  try {
    if (p_tokens[0] == "editor" && p_tokens.size() > 1) {
      editor(r_context, p_tokens);
      return 1;
    }
    if (p_tokens[0] == "call" && p_tokens.size() > 1 && p_tokens[1] == "mapPixels") {
      mapPixels(r_context, p_tokens);
      return 1;
    }
    return 0;
  } catch (const Failure& failure) {
    r_error = failure.message;
    return -1;
  }
}

}  // namespace kvtool
