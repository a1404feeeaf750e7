// ViewerExport: the package writer, its metadata and page, cameras, lights, fog, meshes, the
// shadow floor and the light, catcher and camera-name services the sections share.
#include "export/viewerexport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <set>

#include "anim/animationdeformerskeleton.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"
#include "core/matrix.h"
#include "core/memorystream.h"
#include "core/path.h"
#include "core/preferences.h"
#include "core/safefilewriter.h"
#include "export/animatedsceneglobalindex.h"
#include "export/archiveentry.h"
#include "layers/layerproject.h"
#include "material/materialresource.h"
#include "material/matfield.h"
#include "mesh/mesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "render/light.h"
#include "render/posteffect.h"
#include "resource/skyboxresource.h"
#include "scene/camerasceneobject.h"
#include "scene/fogsceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "scene/shadowcatchersceneobject.h"
#include "scene/skyboxsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

constexpr float kDegrees = 57.295776f;
const char* const kUnsignedNote = "viewer package written unsigned: no signing key";

// The array reference of five chars takes only a four-letter literal with its terminator, so a
// code of another length fails to compile. A null object is of no type, which lets callers test a
// lookup result directly.
bool isType(const SceneObject* p_object, const char (&p_code)[5]) { return p_object && p_object->getTypeCode() == fourCC(p_code); }

bool hiddenFlag(SceneObject* p_object) { return p_object->isEffectivelyHidden(); }

void array3(JSONWriter& r_json, const char* p_key, float p_a, float p_b, float p_c) {
  const float v[3] = {p_a, p_b, p_c};
  r_json.arrayValue(p_key, v, 3);
}

// The code point of the well-formed UTF-8 sequence at p_text[r_at] (advancing r_at past it),
// or -1 for a byte that starts none (r_at advanced by one).
int32_t nextCodePoint(const std::string& p_text, size_t& r_at) {
  // Reading past the end gives 0, which is no continuation byte (10xxxxxx), so a sequence cut off
  // by the end of the text fails in the loop below and never reads outside the string.
  const auto byte = [&](size_t p_i) { return p_i < p_text.size() ? uint8_t(p_text[p_i]) : uint8_t(0); };
  const uint8_t lead = byte(r_at);
  const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  // The lead byte's payload bits start the code and each continuation byte adds six. For E2 82 AC:
  // 0x2, then 0x2 shifted by 6 with 0x02 gives 0x82, then 0x82 shifted by 6 with 0x2C gives
  // 0x20AC.
  int32_t code = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
  bool ok = length > 0;
  for (int k = 1; ok && k < length; ++k) {
    const uint8_t next = byte(r_at + size_t(k));
    ok = (next & 0xC0) == 0x80;
    code = code << 6 | (next & 0x3F);
  }
  // The smallest code that needs this many bytes. A longer form than necessary is refused: E0 80
  // AF decodes to 0x2F, which is below 0x800. Surrogate halves and codes past 0x10FFFF are no
  // characters either.
  const int32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
  ok = ok && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  // After a bad sequence only its first byte is passed, so the next call tries the following byte
  // as a start and a good character right behind a broken one is kept. The position moves on in
  // both cases, which ends the loop in htmlEscaped.
  r_at += ok ? size_t(length) : 1;
  return ok ? code : -1;
}

// Safe as HTML text and attribute values, and plain ASCII: the page names no character set
// (and servers seldom give one), so a browser could read UTF-8 bytes as another encoding;
// other characters go in as numeric references, bytes that are not UTF-8 as U+FFFD.
std::string htmlEscaped(const std::string& p_text) {
  std::string out;
  for (size_t at = 0; at < p_text.size();) {
    const char c = p_text[at];
    if (uint8_t(c) >= 0x80) {
      // This call has already moved the position past the sequence, so the loop must continue
      // before the increment below, which is for ASCII bytes only.
      const int32_t code = nextCodePoint(p_text, at);
      out += "&#" + std::to_string(code < 0 ? 0xFFFD : code) + ";";
      continue;
    }
    ++at;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Safe between single quotes of a script inside an HTML page.
std::string scriptEscaped(const std::string& p_text) {
  std::string out;
  for (const char c : p_text) {
    const auto u = uint8_t(c);
    // Quotes and the backslash could end or alter the string literal; angle brackets and the
    // ampersand are escaped because the HTML parser sees the text first and would end the script
    // at a closing tag inside the string. Bytes from 0x80 up pass unchanged; pageText hands in
    // text that addressEscaped has already made ASCII.
    if (c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' || u < 0x20 || u == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof(code), "\\u%04x", unsigned(u));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// A file name as a relative address: every byte a path segment does not take as it is ('%', '#',
// '?', blanks, ':' that would read as a scheme, '\\' that browsers read as '/', non-ASCII) as %XX.
std::string addressEscaped(const std::string& p_name) {
  static const char* const kKept = "-._~!$&'()*+,;=@";
  std::string out;
  for (const char c : p_name) {
    const auto u = uint8_t(c);
    // The test for a zero byte comes first because strchr also finds the terminator of kKept and
    // would keep the byte. A percent sign is not in the list, so a name that already looks escaped
    // stays literal: "a b%20" becomes "a%20b%2520".
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u && std::strchr(kKept, c))) {
      out += c;
    } else {
      char code[4];
      std::snprintf(code, sizeof(code), "%%%02X", unsigned(u));
      out += code;
    }
  }
  return out;
}

// Walks parents before children, in child order. A false from p_enter skips the object's whole
// subtree but not its siblings, which is how the collectors below leave out shadow catchers.
void visit(SceneObject* p_object, const std::function<bool(SceneObject*)>& p_enter) {
  if (!p_object) return;
  if (!p_enter(p_object)) return;
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) visit(child.get(), p_enter);
}

// Visible, or hidden while its visibility is animated and animations are exported. With the
// animations, a part hidden only by its animation at the current frame (scaled to zero) is kept.
bool shownOrAnimated(SceneObject* p_object, bool p_exportAnimations) {
  // Without animations the effective state decides. With them only the user's own hiding counts,
  // and even an object hidden that way stays when its visibility has keys, since it may appear
  // during playback.
  if (p_exportAnimations ? !p_object->isHiddenByUser() : !hiddenFlag(p_object)) return true;
  const SceneObjectAnimator* animator = p_object->getAnimator();
  return p_exportAnimations && animator && animator->hasVisibilityAnimation();
}

std::string printableName(const char* p_name) {
  // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores, and different names
  // can end up equal; labelMaterials resolves that. A null name gives the empty string.
  std::string name = p_name ? p_name : "";
  for (char& c : name)
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E || c == '"' || c == '\\') c = '_';
  return name;
}

// The name under which scene.json refers to a material. A material without a label, or null, falls
// back to its plain printable name, so the labels must be filled by labelMaterials before the
// first name is written.
std::string materialLabel(const ViewerExportContext& p_context, MaterialResource* p_material) {
  const auto found = p_context.materialLabels.find(p_material);
  if (found != p_context.materialLabels.end()) return found->second;
  return printableName(p_material ? p_material->name() : nullptr);
}

// The materials' printable names in name order; a name already taken gets "_N" (first free N).
void labelMaterials(ViewerExportContext& r_context) {
  std::set<std::string> taken;
  for (const auto& [name, material] : r_context.materials) {
    const std::string base = printableName(name.c_str());
    std::string label = base;
    for (int32_t n = 1; taken.count(label); ++n) label = base + "_" + std::to_string(n);
    taken.insert(label);
    r_context.materialLabels[material] = label;
  }
}

}  // namespace

// The factor that brings the coordinate farthest from zero to 10. It goes by distance from the
// origin, not by the box's size: a box from (-2, 0, -1) to (4, 5, 1) has 5 as its largest value
// and gives 2, while a small object out at x = 1000 gives about 0.01. Lengths and positions
// written by the sections below are multiplied by it.
float ViewerExport::computeSceneScale(const Bounds& p_box) {
  const float v[6] = {p_box.minimum.x, p_box.minimum.y, p_box.minimum.z, p_box.maximum.x, p_box.maximum.y, p_box.maximum.z};
  float m = 0.0f;
  for (const float x : v)
    if (std::isfinite(x)) m = std::max(m, std::fabs(x));
  // Coordinates that are not finite were skipped above, so an empty box of infinities, like one
  // that is all zeros, arrives here as 0 and keeps scale 1 instead of dividing by zero.
  if (!(m > 0.0f)) return 1.0f;
  // A scene smaller than 10 / FLT_MAX (about 3e-38) has no scale a float can hold: every length
  // would become infinite and every vertex not a number. Such a scene keeps its own size.
  const double scale = 10.0 / double(m);
  if (scale > double(std::numeric_limits<float>::max())) {
    logWarning("ViewerExport::computeSceneScale - scene of size %g too small to scale, exported as it is", double(m));
    return 1.0f;
  }
  return float(scale);
}

// ---- Package ----

bool ViewerExport::writePackage(Stream& r_archive, const ViewerPackageRequest& p_request, std::string* r_error,
                                std::vector<std::string>* r_notes, bool* r_complete) {
  auto fail = [&](const std::string& p_reason) {
    if (r_error) *r_error = p_reason;
    return false;
  };
  // A cancelled export returns true but leaves this false, so a caller must test both before it
  // keeps the archive. It turns true only after scene.json has been written.
  if (r_complete) *r_complete = false;
  if (!p_request.scene) return fail("no scene");
  auto cancelled = [&] { return p_request.cancelled && p_request.cancelled(p_request.progressContext); };
  auto progress = [&](float p_fraction) {
    if (p_request.progress) p_request.progress(p_request.progressContext, p_fraction);
  };
  if (cancelled()) return true;
  progress(0.0f);

  ViewerExportContext context;
  context.request = &p_request;
  context.archive = &r_archive;
  context.scene = p_request.scene;
  Scene& scene = *p_request.scene;
  // An id of 0 means the scene's main camera. The type is checked below before the cast, because
  // the id may name an object of another kind.
  SceneObject* camera = p_request.cameraId ? scene.findObjectById(p_request.cameraId) : scene.mainCamera;
  if (!camera) return fail("no camera of uid " + std::to_string(p_request.cameraId));
  if (!isType(camera, "CAMO")) return fail("object " + camera->name + " is not a camera");
  context.mainCamera = static_cast<CameraSceneObject*>(camera);
  context.sceneScale = computeSceneScale(scene.computeMeshBounds());
  // The thumbnail and the material textures render the texture projects' maps: updates the
  // projects filed and the next frame would run (a scene just opened by a plugin, a layer just
  // changed) run first, so that the package shows what the scene shows, not empty maps.
  processLayerProjectUpdates();

  // The context keeps only a pointer to these keys, so they have to live in this function's scope
  // until the last entry is written.
  ArchiveSigningKeys keys;
  std::string keyError;
  // Missing keys do not stop the export: context.keys stays null and the caller gets a note. A
  // warning is logged only when a key was configured and could not be loaded, not for users who
  // never set one.
  if (loadArchiveSigningKeys(preferences().viewerSigningKey, keys, &keyError)) {
    context.keys = &keys;
  } else {
    context.notes.emplace_back();
    context.notes.back().assign(kUnsignedNote);
    if (!preferences().viewerSigningKey.empty()) logWarning("ViewerExport::writePackage - %s", keyError.c_str());
  }

  context.json.beginObject(nullptr, true);
  // Up to three section writers that run in order, then the fraction to report. A negative
  // fraction reports nothing and also skips the cancel test, so once the last group has run the
  // package goes on to be finished.
  struct Step {
    bool (*run[3])(ViewerExportContext&);
    float progress;
  };
  // The order matters beyond the layout of scene.json: writeMeshes fills the context's mesh list,
  // materials and labels, so a section that reads them has to come after it.
  const Step steps[] = {
      {{writeThumbnail, nullptr, nullptr}, 0.1f},
      {{writeMetaData, writeCameras, writeLights}, 0.2f},
      {{writeSky, nullptr, nullptr}, 0.4f},
      {{writeMeshes, nullptr, nullptr}, 0.6f},
      {{writeMaterials, nullptr, nullptr}, 0.7f},
      {{writeAnimation, nullptr, nullptr}, 0.9f},
      {{writeFog, writeShadowFloor, nullptr}, -1.0f},
  };
  for (const Step& step : steps) {
    // Null slots are skipped. A section reports failure by returning false with its reason in
    // context.error; the fixed text stands in when it left none.
    for (auto* run : step.run)
      if (run && !run(context)) return fail(context.error.empty() ? std::string("a section failed") : context.error);
    if (step.progress >= 0.0f) {
      progress(step.progress);
      // Leaves the JSON open and the archive without its scene.json. That is acceptable only
      // because r_complete is still false and writeViewerArchive then discards the file.
      if (cancelled()) return true;
    }
  }
  // Closes the root object. The entry is written last because every section adds to this one text,
  // while the mesh data went into the archive as it was made.
  context.json.end();
  if (context.json.nonFiniteCount())
    logWarning("ViewerExport::writePackage - %u numbers that are not finite written as 0", context.json.nonFiniteCount());
  ArchiveEntry entry;
  entry.name = "scene.json";
  entry.mimeType = "application/json";
  std::string error;
  const std::string& text = context.json.text();
  if (!writeArchiveEntry(entry, r_archive, text.data(), text.size(), false, context.keys, &error)) return fail(error);
  // A cancel that comes this late only suppresses the final report; the package is whole and
  // counts as complete.
  if (!cancelled()) progress(1.0f);
  if (r_notes) r_notes->insert(r_notes->end(), context.notes.begin(), context.notes.end());
  if (r_complete) *r_complete = true;
  return true;
}

bool ViewerExport::writeMetaData(ViewerExportContext& r_context) {
  JSONWriter& json = r_context.json;
  const ViewerExportSettings& s = r_context.request->settings;
  json.beginObject("metaData", false);
  // Title and author may hold any language, so the writer's ASCII restriction is lifted for these
  // two values. It must be back on afterwards: shownKey predicts camera names on the assumption
  // that other bytes are written as underscores.
  json.asciiOnly = false;
  json.value("title", s.title);
  json.value("author", s.author);
  json.asciiOnly = true;
  json.value("link", s.link);
  json.value("qxVersion", int32_t(4064));
  // The moment of export, so two exports of an unchanged scene do not give identical bytes.
  json.value("date", int64_t(std::time(nullptr)));
  json.end();
  return true;
}

// Puts the page beside the package under the same base name, so "out/bike.pkg" is joined by
// "out/bike.html". Nothing is inserted between folder and name, which relies on pathFolder ending
// with its separator.
std::string ViewerExport::pagePath(const std::string& p_packagePath) {
  return pathFolder(p_packagePath.c_str()) + pathStripExtension(pathFileName(p_packagePath.c_str()).c_str()) + ".html";
}

std::string ViewerExport::pageText(const ViewerExportSettings& p_settings, const std::string& p_packageName) {
  auto flag = [](bool p_on) { return p_on ? "true" : "false"; };
  // A size of 0 or below (a Python call's -1, an old document) would break the embed call; it
  // takes the default size instead.
  const ViewerExportSettings defaults;
  const int32_t width = p_settings.htmlWidth >= 1 ? p_settings.htmlWidth : defaults.htmlWidth;
  const int32_t height = p_settings.htmlHeight >= 1 ? p_settings.htmlHeight : defaults.htmlHeight;
  std::string t;
  t += "<!DOCTYPE html>\n";
  t += "<meta name=\"viewport\" content=\"user-scalable=0\"/>\n";
  t += "<html>\n<head>\n";
  t += "    <title>" + htmlEscaped(p_settings.title) + "</title>\n";
  t += "    <script src=\"" + htmlEscaped(preferences().viewerScriptAddressOrDefault()) + "\"></script>\n";
  t += "</head>\n<body>\n    <script>\n";
  t += "        pellivar.embed( '" + scriptEscaped(addressEscaped(p_packageName)) +
       "', { width: " + std::to_string(width) + ", height: " + std::to_string(height) +
       ", autoStart: " + flag(p_settings.htmlAutoPlay) + ", fullFrame: " + flag(p_settings.htmlFullFrame) +
       ", pagePreset: " + flag(p_settings.htmlUsePreset) + " } );\n";
  t += "    </script>\n</body>\n</html>\n";
  return t;
}

// Wraps writePackage in a file that is either committed whole or discarded. There are three
// results: false with a reason in r_error, true with r_complete false after a cancel, and true
// with r_complete true once the file is in place.
bool writeViewerArchive(const ViewerPackageRequest& p_request, std::string* r_error, std::vector<std::string>* r_notes,
                        bool* r_complete) {
  if (r_complete) *r_complete = false;
  const std::string& path = p_request.outputPath;
  logInfo("exporting viewer archive to \"%s\"", path.c_str());
  SafeFileWriter file;
  if (path.empty() || !file.open(path.c_str(), FILE_OPEN_NO_MACROS)) {
    // An empty path never reaches open, so the writer has no error code to ask for. A zero code
    // from a failed open gets a fixed text, because strerror(0) would speak of success.
    const int code = path.empty() ? 0 : file.lastError();
    const std::string reason = path.empty() ? "no path" : code ? std::strerror(code) : "cannot open it";
    const std::string text = "cannot write viewer archive to \"" + path + "\": " + reason;
    logError("%s", text.c_str());
    if (r_error) *r_error = text;
    return false;
  }
  std::string error;
  bool complete = false;
  const bool ok = ViewerExport::writePackage(file, p_request, &error, r_notes, &complete);
  // Failure and cancel share the cleanup but not the report: a cancel is no error, so it is not
  // logged and r_error stays as it was. The system's error is read before discard, which could
  // replace it.
  if (!ok || !complete) {
    // A section that failed on the file's own write says why the system refused it (a full disk).
    if (!ok && file.failed() && file.lastError()) error += std::string(": ") + std::strerror(file.lastError());
    file.discard();
    if (!ok) {
      logError("cannot write viewer archive to \"%s\": %s", path.c_str(), error.c_str());
      if (r_error) *r_error = error;
    }
    return ok;
  }
  // Data can still fail to reach the disk here, so success is reported only after this call.
  if (!file.commit()) {
    const int code = file.lastError();
    error = code ? std::strerror(code) : "write failed";
    logError("cannot write viewer archive to \"%s\": %s", path.c_str(), error.c_str());
    if (r_error) *r_error = error;
    return false;
  }
  if (r_complete) *r_complete = true;
  if (r_notes)
    for (const std::string& note : *r_notes) logInfo("%s", note.c_str());
  // The page comes after the package is committed, so no page is written for a package that does
  // not exist. Its own failure is only logged: the package is good and the result stays true.
  if (p_request.settings.writeHtml) {
    const std::string page = ViewerExport::pagePath(path);
    const std::string text = ViewerExport::pageText(p_request.settings, pathFileName(path.c_str()));
    SafeFileWriter html;
    // A short write counts as a failure like a refused one, and the chain stops at the first step
    // that fails, so a partly written page is never committed.
    if (!html.open(page.c_str(), FILE_OPEN_NO_MACROS) || html.write(text.data(), int64_t(text.size())) != int64_t(text.size()) ||
        !html.commit()) {
      const int code = html.lastError();
      logError("cannot write %s: %s", page.c_str(), code ? std::strerror(code) : "write failed");
      html.discard();
    }
  }
  return true;
}

// ---- Cameras ----

namespace {

// Writes only the limits that are switched on; the "limits" object itself is present even when
// empty. Radii are lengths and take the scene scale, angles do not. Index 0 is x and index 1 is y,
// the same order as the pitch and yaw in writeView.
void writeLimits(ViewerExportContext& r_context, const CameraLimits& p_limits) {
  JSONWriter& json = r_context.json;
  const float s = r_context.sceneScale;
  json.beginObject("limits", true);
  if (p_limits.limAng[0] || p_limits.limAng[1]) {
    json.beginObject("angles", true);
    for (int axis = 0; axis < 2; ++axis) {
      if (!p_limits.limAng[axis]) continue;
      json.beginObject(axis == 0 ? "x" : "y", true);
      json.value("min", p_limits.limMinA[axis]);
      json.value("max", p_limits.limMaxA[axis]);
      json.value("offset", p_limits.limOffA[axis]);
      json.end();
    }
    json.end();
  }
  if (p_limits.limNear || p_limits.limFar) {
    json.beginObject("orbitRadius", true);
    if (p_limits.limNear) json.value("min", p_limits.limMinR * s);
    if (p_limits.limFar) json.value("max", p_limits.limMaxR * s);
    json.end();
  }
  // One locked axis is enough to write all three flags, so the unlocked ones appear as explicit
  // false values.
  if (p_limits.panAxisLock[0] || p_limits.panAxisLock[1] || p_limits.panAxisLock[2]) {
    json.beginObject("pan", true);
    json.value("x", p_limits.panAxisLock[0]);
    json.value("y", p_limits.panAxisLock[1]);
    json.value("z", p_limits.panAxisLock[2]);
    json.end();
  }
  json.end();
}

void writeView(ViewerExportContext& r_context, CameraSceneObject* p_camera) {
  JSONWriter& json = r_context.json;
  const float s = r_context.sceneScale;
  // A static export takes the angles the camera stores. With animations they are derived from the
  // world matrix instead, which also includes the turn of any parent.
  float pitch = p_camera->orbitAngles[0], yaw = p_camera->orbitAngles[1];
  matrix m = p_camera->getWorldTransform();
  if (r_context.request->exportAnimations) {
    matrix r = m;
    // Removes scale and shear first, so that the y part of the third axis really is a sine. A
    // scaled camera would otherwise give a wrong pitch or a value asin cannot take.
    orthonormalizeMatrix(r);
    const float h = r.m[9];
    double p, y;
    // Pitch comes from the height of the third axis and yaw from its direction in the ground
    // plane. An axis of (1, 0, 0) gives pitch 0 and yaw 90.
    if (std::fabs(h) < 1.0f) {
      p = std::asin(-h);
      y = std::atan2(r.m[8], r.m[10]);
    } else {
      // Looking straight up or down, the third axis has no direction in the ground plane, so yaw
      // would be noise; it is read from the first axis and pitch is fixed at a quarter turn. The
      // branch also takes a height that rounding pushed past 1, for which asin has no value.
      p = h < 0 ? M_PI / 2 : -M_PI / 2;
      y = h < 0 ? std::atan2(r.m[4], r.m[0]) : std::atan2(-r.m[4], r.m[0]);
    }
    if (p < 0) p += 2 * M_PI;
    if (y < 0) y += 2 * M_PI;
    // Adding 0.0 turns a negative zero into a plain 0.
    pitch = float(p + 0.0) * kDegrees;
    yaw = float(y + 0.0) * kDegrees;
    // Pitch goes back to a signed angle, yaw stays between 0 and 360. A third axis of height 0.5
    // gives -30, stored as 330 above and returned to -30 here, while a yaw of -90 is written as
    // 270.
    if (pitch > 180.0f) pitch -= 360.0f;
  }
  const float r = p_camera->orbitDistance;
  json.beginObject("view", true);
  const float angles[2] = {pitch, yaw};
  json.arrayValue("angles", angles, 2);
  json.value("orbitRadius", r * s);
  // The point the camera orbits: its position moved back along its third axis by the orbit
  // distance, then scaled. A camera at (0, 1, 5) with axis (0, 0, 1) and distance 5 has its pivot
  // at (0, 1, 0).
  array3(json, "pivot", (m.m[12] - r * m.m[8]) * s, (m.m[13] - r * m.m[9]) * s, (m.m[14] - r * m.m[10]) * s);
  json.value("fov", CameraView::heldFieldOfView(p_camera->view.fieldOfView));
  writeLimits(r_context, p_camera->limits);
  json.end();
}

void writePost(ViewerExportContext& r_context, const PostEffect& p_post) {
  JSONWriter& json = r_context.json;
  json.beginObject("post", true);
  json.value("toneMap", p_post.toneMap);
  json.arrayValue("brightness", p_post.brightness, 4);
  json.arrayValue("contrast", p_post.contrast, 4);
  json.arrayValue("bias", p_post.bias, 4);
  json.arrayValue("saturation", p_post.saturation, 4);
  json.value("sharpen", p_post.sharpen);
  json.value("sharpenLimit", p_post.sharpenLimit);
  json.arrayValue("bloomColor", p_post.bloomColor, 4);
  json.value("bloomSize", p_post.bloomSize);
  json.arrayValue("vignette", p_post.vignette, 4);
  json.value("vignetteCurve", p_post.vignetteCurve);
  json.value("grain", p_post.filmGrainMode != FILM_GRAIN_OFF ? 2.0f * p_post.filmGrainIntensity : 0.0f);
  json.value("grainSharpness", 0.0f);
  // Curves that change nothing are left out of the JSON altogether. Otherwise the table is the
  // first row of the image, cut to 256 entries, read as four floats per entry.
  if (!p_post.colorCurves.isIdentity()) {
    const ImageHandle lut = p_post.colorCurves.buildLUTImage(true);
    if (lut && lut->isAllocated()) {
      const ImageLevel& level = lut->level(0, 0);
      const std::vector<uint32_t> values =
          ViewerExport::colorLUTValues(reinterpret_cast<const float*>(level.data), std::min<size_t>(level.width, 256));
      json.arrayValue("colorLUT", values.data(), values.size());
    }
  }
  json.end();
}

void writeCamera(ViewerExportContext& r_context, CameraSceneObject* p_camera) {
  writeView(r_context, p_camera);
  writePost(r_context, p_camera->postEffect);
}

}  // namespace

// Turns each entry's red, green and blue from sRGB to linear and stores the square root, scaled to
// a byte; alpha is dropped. An input of 0.5 is 0.214 linear, its root 0.4627, times 255.9 gives
// 118. An input of 1 gives 255.
std::vector<uint32_t> ViewerExport::colorLUTValues(const float* p_rgba, size_t p_entries) {
  std::vector<uint32_t> values;
  values.reserve(p_entries * 3);
  for (size_t i = 0; i < p_entries; ++i)
    for (int c = 0; c < 3; ++c) {
      double v = p_rgba[i * 4 + c];
      // Written as a negated test so that a NaN becomes 0 as well; converting it to an integer
      // would be undefined.
      if (!(v > 0.0)) v = 0.0;
      const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      values.push_back(uint32_t(std::sqrt(linear) * 255.9));
    }
  return values;
}

namespace {

// A name as scene.json shows it: the bytes the JSON writer turns into '_' compared as '_'.
std::string shownKey(const std::string& p_name) {
  // For comparison only; the name itself is written unchanged. "Käm" has two bytes for its second
  // letter and shows as "K__m", so it would collide with a camera really named "K__m".
  std::string key = p_name;
  for (char& c : key)
    if (uint8_t(c) >= 0x80 || (uint8_t(c) < 0x20 && c != '\n')) c = '_';
  return key;
}

}  // namespace

// A camera's own name, or "NAME_N" with N one more than the earlier cameras of that own name;
// N grows past a name already given (a camera named Camera_2, or one that shows as the same
// text), so every camera keys a member of its own.
void ViewerExport::collectCameraNames(const Scene& p_scene, std::vector<CameraSceneObject*>& r_cameras,
                                      std::vector<std::string>& r_names) {
  std::vector<SmartReference<SceneObject>> objects;
  p_scene.collectObjectsOfType(objects, fourCC("CAMO"));
  std::set<std::string> given;
  for (const SmartReference<SceneObject>& object : objects) {
    const std::string& own = object->name;
    uint32_t n = 0;
    // Counts by own name, not by the name given, so r_cameras must come in empty: cameras already
    // in it would be counted although their names are not in the set.
    for (CameraSceneObject* earlier : r_cameras) n += earlier->name == own ? 1 : 0;
    std::string name = n == 0 ? own : own + "_" + std::to_string(n + 1);
    // Three cameras named Camera, Camera_2 and Camera give Camera, Camera_2 and Camera_3: the
    // third first tries Camera_2, finds it taken and moves on. A first bearer of a name that only
    // shows like another starts at 2, as there is no "_1".
    for (uint32_t k = std::max(n + 1, 2u); given.count(shownKey(name)); ++k) name = own + "_" + std::to_string(k);
    given.insert(shownKey(name));
    r_cameras.push_back(static_cast<CameraSceneObject*>(object.get()));
    r_names.push_back(name);
  }
}

// The main camera is written under a fixed key, and the scene's cameras follow under their unique
// names, the main one among them when the scene's collection returns it. The viewer's keys depend
// on collectCameraNames, so other sections that refer to a camera by name must use it too.
bool ViewerExport::writeCameras(ViewerExportContext& r_context) {
  if (!r_context.mainCamera) {
    r_context.error = "no main camera";
    return false;
  }
  JSONWriter& json = r_context.json;
  json.beginObject("mainCamera", true);
  writeCamera(r_context, r_context.mainCamera);
  json.end();
  std::vector<CameraSceneObject*> cameras;
  std::vector<std::string> names;
  collectCameraNames(*r_context.scene, cameras, names);
  json.beginObject("Cameras", true);
  for (size_t i = 0; i < cameras.size(); ++i) {
    json.beginObject(names[i].c_str(), true);
    writeCamera(r_context, cameras[i]);
    json.end();
  }
  json.end();
  return true;
}

// ---- Lights and fog ----

std::vector<Light*> ViewerExport::sortLights(const Scene& p_scene) {
  std::vector<Light*> sorted;
  for (Light* light : p_scene.lights) {
    if (!light) continue;
    // Shadow lights that are not omni go to the front, each before the last, and the rest keep
    // their order: A (shadow), B (none), C (shadow) gives C, A, B. The shadow count in writeLights
    // therefore describes the leading entries. Everything that addresses lights by position has to
    // use this order.
    if (light->castShadows && light->type != LIGHT_OMNI) sorted.insert(sorted.begin(), light);
    else sorted.push_back(light);
  }
  return sorted;
}

void ViewerExport::getSortedLights(const Scene& p_scene, std::vector<LightSceneObject*>& r_objects) {
  std::vector<SmartReference<SceneObject>> objects;
  p_scene.collectObjectsOfType(objects, fourCC("LITO"));
  // Scene objects are matched to lights by the Light pointer and come out in the relative order of
  // the arrays in writeLights. A light that no object owns is reported and left out.
  for (Light* light : sortLights(p_scene)) {
    LightSceneObject* found = nullptr;
    for (const SmartReference<SceneObject>& object : objects) {
      auto* candidate = static_cast<LightSceneObject*>(object.get());
      if (candidate->getLight() == light) {
        found = candidate;
        break;
      }
    }
    if (found) r_objects.push_back(found);
    else logWarning("ViewerExport::getSortedLights - Exporting animated light data - no scene object?");
  }
}

// Builds parallel arrays with a fixed number of values per light (four for a position, three for a
// colour, and so on), so each light must append to every array, with filler values where something
// does not apply.
bool ViewerExport::writeLights(ViewerExportContext& r_context) {
  Scene& scene = *r_context.scene;
  JSONWriter& json = r_context.json;
  const float s = r_context.sceneScale;
  const int32_t unit = scene.document ? scene.document->sceneUnits : 2;
  // Scene units per metre, 100 for a scene in centimetres. Together with the scene scale it turns
  // metres into package lengths.
  const float u = float(1.0 / unitMetres(unit));
  const std::vector<Light*> lights = sortLights(scene);
  std::vector<SmartReference<SceneObject>> owners;
  scene.collectObjectsOfType(owners, fourCC("LITO"));

  uint32_t shadows = 0;
  for (const Light* light : lights) shadows += light->castShadows && light->type != LIGHT_OMNI ? 1 : 0;
  std::vector<float> positions, directions, colors, sizes, parameters, spot;
  std::vector<uint32_t> weights;
  for (const Light* light : lights) {
    const float* m = light->transform.m;
    const bool directional = light->type == LIGHT_DIRECTIONAL;
    // A directional light has no place, so its third axis stands in the position. The fourth value
    // tells the two apart: in an affine matrix m[11] is 0 and m[15] is 1. Only a real position is
    // scaled.
    if (directional) positions.insert(positions.end(), {m[8], m[9], m[10], m[11]});
    else positions.insert(positions.end(), {m[12] * s, m[13] * s, m[14] * s, m[15]});
    directions.insert(directions.end(), {m[8], m[9], m[10]});
    float rgb[3] = {light->color[0], light->color[1], light->color[2]};
    if (light->useTemperature) {
      float k[3];
      kelvinToRgb(light->temperature, k);
      for (int c = 0; c < 3; ++c) rgb[c] *= k[c];
    }
    // Keeps the inverse-square falloff right after scaling: a distance in metres grows by u * s,
    // so the strength must grow by its square. With u = 100 and s = 0.05 the factor is 25.
    // Directional light does not fall off and takes its brightness as it is.
    const float factor = directional ? light->brightness : (u * s) * (u * s) * light->brightness;
    colors.insert(colors.end(), {rgb[0] * factor, rgb[1] * factor, rgb[2] * factor});
    const bool rect = light->shape == LIGHT_SHAPE_RECTANGLE;
    const float radius = 0.5f * light->size;
    // Width and height for a rectangle, radius for any other shape, with the unused ones at 0.
    // Sizes under 0.0001 count as none. The radius is half the light's size, so a size of 0.4 at
    // scale 2 gives 0, 0, 0.4.
    sizes.insert(sizes.end(), {(rect && light->lengthX >= 0.0001f ? light->lengthX : 0.0f) * s,
                               (rect && light->lengthY >= 0.0001f ? light->lengthY : 0.0f) * s,
                               (!rect && radius >= 0.0001f ? radius : 0.0f) * s});
    // The third value is one over the distance at which brightness over distance squared falls to
    // 0.06, in package lengths. A brightness of 6 reaches 10 metres; with u * s = 5 that is 50, so
    // 0.02 is written. A directional light has no reach and gets 0.
    parameters.insert(parameters.end(),
                      {-2.0f, 1.0f, directional ? 0.0f : 1.0f / (u * std::sqrt(light->brightness / 0.06f) * s)});
    if (light->type == LIGHT_SPOT) {
      // The stored angle is the full cone in degrees, so dividing by 360 rather than 180 gives
      // half of it in radians. An angle of 90 with sharpness 0.5 gives 0.5 / 0.5 = 1 as the third
      // value.
      const double half = double(light->spotAngle) * M_PI / 360.0;
      const double sine = std::sin(half);
      spot.insert(spot.end(), {light->spotAngle, light->spotSharpness, float(light->spotSharpness / (sine * sine))});
    } else {
      spot.insert(spot.end(), {-1.0f, 1.0f, 0.0f});
    }
    SceneObject* owner = nullptr;
    for (const SmartReference<SceneObject>& object : owners)
      if (static_cast<LightSceneObject*>(object.get())->getLight() == light) {
        owner = object.get();
        break;
      }
    bool underSky = false, underCamera = false;
    // Climbs from the owner's parent to the root, so a light at any depth below the sky or the
    // camera is found. Without an owner both flags stay false and the weight is 0.
    for (SceneObject* p = owner ? owner->getParent() : nullptr; p; p = p->getParent()) {
      underSky = underSky || p == static_cast<SceneObject*>(scene.currentSky);
      underCamera = underCamera || p == static_cast<SceneObject*>(r_context.mainCamera);
    }
    // 1 marks a light that hangs under the sky, 2 one under the main camera, 0 one that follows
    // neither. With animations a light under the camera gets 0 even if the sky is also above it;
    // otherwise the sky wins over the camera.
    weights.push_back(underCamera && r_context.request->exportAnimations ? 0 : underSky ? 1 : underCamera ? 2 : 0);
  }
  // The sky's first axis, flattened and measured from +x.
  const SkyBoxResource* sky = scene.currentSkyResource.get();
  double x = sky ? sky->skyToWorld[0] : 1.0, z = sky ? sky->skyToWorld[2] : 0.0;
  double length = std::sqrt(x * x + z * z);
  // A first axis that points straight up has no direction once flattened, and a broken one has no
  // usable length. Both fall back to +x, as does a scene with no sky.
  if (!(length > 0.0) || !std::isfinite(length)) x = 1.0, z = 0.0, length = 1.0;
  double theta = std::acos(std::clamp(x / length, -1.0, 1.0));
  // acos covers only half a turn, and the sign of z chooses the half: (0, 0, -1) gives 90 degrees
  // and (0, 0, 1) gives 270. Exactly +x comes out as 360 rather than 0. The clamp above keeps
  // rounding from pushing the cosine outside acos's range.
  if (z / length >= 0.0) theta = 2 * M_PI - theta;

  json.beginObject("lights", true);
  json.value("count", uint32_t(lights.size()));
  json.value("shadowCount", shadows);
  json.value("rotation", float(theta) * kDegrees);
  json.arrayValue("positions", positions.data(), positions.size());
  json.arrayValue("directions", directions.data(), directions.size());
  json.value("useNewAttenuation", true);
  json.arrayValue("colors", colors.data(), colors.size());
  json.arrayValue("sizes", sizes.data(), sizes.size());
  json.arrayValue("parameters", parameters.data(), parameters.size());
  json.arrayValue("spot", spot.data(), spot.size());
  json.arrayValue("matrixWeights", weights.data(), weights.size());
  json.end();
  return true;
}

bool ViewerExport::writeFog(ViewerExportContext& r_context) {
  std::vector<SmartReference<SceneObject>> fogs;
  r_context.scene->collectObjectsOfType(fogs, fourCC("FOGO"));
  for (const SmartReference<SceneObject>& object : fogs) {
    // The first visible fog that has data is written and the search ends there; further ones are
    // ignored. With none the "fog" member is simply absent, which is not an error.
    if (hiddenFlag(object.get())) continue;
    const Fog* fog = static_cast<FogSceneObject*>(object.get())->getFog();
    if (!fog) continue;
    JSONWriter& json = r_context.json;
    json.beginObject("fog", false);
    json.value("newAttenuation", true);
    json.value("opacity", fog->opacity);
    json.value("distance", fog->distance * r_context.sceneScale);
    json.value("dispersion", fog->dispersion);
    json.value("type", fog->falloff);
    json.value("skyIllum", fog->skyIllumination);
    json.value("lightIllum", fog->lightIllumination);
    json.arrayValue("color", fog->color, 3);
    json.end();
    break;
  }
  return true;
}

// ---- Meshes ----

namespace {

// The box grown by the object's world boxes over the playback range.
void growByPlayback(Scene& r_scene, MeshSceneObject& r_object, Bounds& r_box) {
  const Timeline& timeline = r_scene.timeline;
  const float step = 1.0f / timeline.usableFps();
  const uint32_t first = timeline.selectedStart;
  // An end before the start is raised to the start, so at least one frame is looked at: start 10
  // and end 5 sample frame 10 only. The range is also held to 65535 frames, with the sum in 64
  // bits so that a late start cannot wrap it.
  const uint32_t last = std::min<uint64_t>(std::max(timeline.selectedEnd, first), uint64_t(first) + 65534);
  const Bounds& local = r_object.getLocalBounds();
  for (uint32_t f = first; f <= last; ++f) {
    // Moves the local box as a whole, once per frame; the result encloses the box at whole frames,
    // and a position reached only between two frames is not seen.
    const Bounds moved = transformBounds(local, getWorldTransformAtTime(r_object, step * float(f)));
    r_box.minimum = {std::min(r_box.minimum.x, moved.minimum.x), std::min(r_box.minimum.y, moved.minimum.y),
                     std::min(r_box.minimum.z, moved.minimum.z)};
    r_box.maximum = {std::max(r_box.maximum.x, moved.maximum.x), std::max(r_box.maximum.y, moved.maximum.y),
                     std::max(r_box.maximum.z, moved.maximum.z)};
  }
}

// The skin rig whose rest pose the mesh's vertices are written in: a skeleton that is not rigid
// and holds rest arrays for every vertex; null otherwise (a rig of another vertex count is
// logged and not used).
const SkinRig* restPoseRig(MeshSceneObject& r_object, uint32_t p_vertices) {
  const auto* rig = static_cast<const AnimationDeformerSkeleton*>(AnimatedSceneGlobalIndex::findSkeleton(r_object));
  if (!rig || rig->rigid) return nullptr;
  // Three floats per vertex in each of the four arrays. The vertex loop in writeMeshes indexes
  // them without further checks, so this test is what keeps it inside them.
  const size_t n = size_t(p_vertices) * 3;
  if (rig->restPositions.size() < n || rig->restNormals.size() < n || rig->restTangents.size() < n ||
      rig->restBitangents.size() < n) {
    logWarning("ViewerExport::writeMeshes - skin rig of %s holds no rest pose for its %u vertices", r_object.name.c_str(),
               p_vertices);
    return nullptr;
  }
  return rig;
}

// Per-axis vertex scale of an animated mesh: the scene scale, times the world axis lengths when
// the mesh is alone in its subtree (no other mesh, camera or light) and its scale is not animated.
void localVertexScale(const Scene& p_scene, MeshSceneObject& r_object, float p_sceneScale, float (&r_scale)[3]) {
  std::vector<SmartReference<SceneObject>> meshes, cameras, lights;
  p_scene.collectObjectsOfType(meshes, fourCC("MSHO"), &r_object);
  p_scene.collectObjectsOfType(cameras, fourCC("CAMO"), &r_object);
  p_scene.collectObjectsOfType(lights, fourCC("LITO"), &r_object);
  // On this and the next early return r_scale is left alone, so the caller must have filled it
  // with the plain scene scale. The collected meshes include the object itself, hence the
  // comparison with 1.
  if (meshes.size() != 1 || !cameras.empty() || !lights.empty()) return;
  const AnimatedPropertySet* set = r_object.getPropertySet();
  for (const char* name : {"Scale X", "Scale Y", "Scale Z"}) {
    const AnimatedProperty* property = set ? set->findAnimatedProperty(name, nullptr, true) : nullptr;
    // A single key is a constant, so only two or more make the scale animated. An animated scale
    // has to stay in the keys and must not be applied to the vertices too.
    if (property && property->keys.getKeyFrameCount() > 1) return;
  }
  const matrix world = r_object.getWorldTransform();
  // The length of each world axis is the scale along it. An object scaled by (2, 1, 1) in a scene
  // of scale 0.5 gives (1, 0.5, 0.5).
  for (int a = 0; a < 3; ++a) {
    const float* v = world.m + 4 * a;
    // In double: the squares of an axis longer than 1.8e19 would overflow a float.
    const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    r_scale[a] = float(double(p_sceneScale) * length);
  }
}

// A skinned subdivided object, exported with animations, is written as its base mesh: its skin
// rig's per-vertex maps and rest pose cover the base mesh's vertices only, so the viewer could
// not skin the subdivided ones. True when that applies (r_mesh the base mesh then).
bool skinnedBaseMesh(MeshSceneObject& r_object, SmartReference<Mesh>& r_mesh) {
  const MeshSubdivisionDescriptor* sd = r_object.subdivision.get();
  const SmartReference<Mesh> base = sd ? sd->baseMesh : SmartReference<Mesh>();
  // When false is returned r_mesh keeps the mesh the caller put in, so writeMeshes can go on with
  // it. A base mesh that is already the current mesh needs no exchange.
  if (!base || base.get() == r_object.getMesh().get()) return false;
  const auto* rig = static_cast<const AnimationDeformerSkeleton*>(AnimatedSceneGlobalIndex::findSkeleton(r_object));
  if (!rig || rig->rigid) return false;
  r_mesh = base;
  return true;
}

}  // namespace

bool ViewerExport::isExportableMesh(SceneObject* p_object, bool p_exportAnimations) {
  if (!isType(p_object, "MSHO") || !shownOrAnimated(p_object, p_exportAnimations)) return false;
  return bool(static_cast<MeshSceneObject*>(p_object)->getMesh());
}

void ViewerExport::collectMeshes(SceneObject* p_object, ViewerExportContext& r_context) {
  const bool animations = r_context.request->exportAnimations;
  visit(p_object, [&](SceneObject* o) {
    // A shadow catcher's subtree is left out here and in collectMaterials; writeShadowFloor
    // describes it instead. An object's place in the resulting list becomes its number in the
    // "meshN.dat" entry name.
    if (isType(o, "SCAO")) return false;
    if (isExportableMesh(o, animations)) r_context.meshes.push_back(static_cast<MeshSceneObject*>(o));
    return true;
  });
}

void ViewerExport::collectMaterials(SceneObject* p_object, ViewerExportContext& r_context) {
  visit(p_object, [&](SceneObject* o) {
    if (isType(o, "SCAO")) return false;
    if (isType(o, "SMHO") && shownOrAnimated(o, r_context.request->exportAnimations)) {
      MaterialResource* material = static_cast<SubMeshSceneObject*>(o)->getMaterial().get();
      // Keyed by name, so of several materials with one name the last found stays. Materials
      // without a name are not filed.
      if (material && material->name() && *material->name()) r_context.materials[material->name()] = material;
    }
    return true;
  });
}

// Packs a direction into two words: x and y mapped from -1..1 to 0..32767, and the sign of z in
// the top bit of the second word. A reader gets the size of z back from the unit length. The +z
// axis gives 16383, 16383 and the -z axis gives 16383, 49151. The vector need not be normalised.
void ViewerExport::packDirection(const float* p_vector, uint16_t r_words[2]) {
  const double x = p_vector[0], y = p_vector[1], z = p_vector[2];
  const double length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0.0) || !std::isfinite(length)) {
    // No direction: the +z axis.
    r_words[0] = 16383;
    r_words[1] = 16383;
    return;
  }
  // The factor keeps the largest result, for a component of 1, at 32767, so the top bit stays free
  // for the sign of z.
  r_words[0] = uint16_t(int64_t(std::floor((x / length * 0.5 + 0.5) * 32767.4)));
  r_words[1] = uint16_t(int64_t(std::floor((y / length * 0.5 + 0.5) * 32767.4)));
  if (z / length < 0.0) r_words[1] = uint16_t(r_words[1] + 0x8000);
}

void ViewerExport::packVertexColor(const float* p_components, uint32_t p_count, uint8_t r_rgba[4]) {
  for (uint32_t k = 0; k < 4; ++k) {
    // Components the mesh does not have become 255, so a three-component colour is opaque.
    if (k >= p_count) {
      r_rgba[k] = 255;
      continue;
    }
    // Held to the byte's range: a value a little above 1 (or below 0) must not wrap around.
    const float scaled = p_components[k] * 255.5f;
    // The negated test sends a NaN to 0 with the negative values. 0.5 gives 127.75 and is cut to
    // 127.
    r_rgba[k] = !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : uint8_t(scaled);
  }
}

bool ViewerExport::writeMeshes(ViewerExportContext& r_context) {
  // All three calls come before the first mesh is written: the labels need the complete set of
  // materials, and the loop below writes them into the submeshes.
  collectMeshes(r_context.scene->getRoot(), r_context);
  collectMaterials(r_context.scene->getRoot(), r_context);
  labelMaterials(r_context);
  JSONWriter& json = r_context.json;
  const float s = r_context.sceneScale;
  json.beginArray("meshes", true);
  for (size_t i = 0; i < r_context.meshes.size(); ++i) {
    MeshSceneObject* object = r_context.meshes[i];
    SmartReference<Mesh> mesh = object->getMesh();
    const bool baseMesh = r_context.request->exportAnimations && skinnedBaseMesh(*object, mesh);
    const Mesh& M = *mesh;
    const uint32_t nv = M.numVertices(), ni = M.numIndices(), nw = M.numWireframeIndices();
    // Two-byte indices serve up to 65534 vertices, where the highest index is 65533. The choice is
    // announced as indexTypeSize and must match what writeIndices puts into the body.
    const bool wide = nv >= 65535;
    // These two flags decide both the JSON members and the layout of the vertex record, so they
    // are set once here. A record has 32 bytes, 8 more with second texture coordinates and 4 more
    // with colours.
    const bool hasColor = M.components(MESH_ATTR_COLOR) > 0 && M.attribute(MESH_ATTR_COLOR);
    const bool hasUv1 = M.components(MESH_ATTR_TEXCOORD1) > 0 && M.attribute(MESH_ATTR_TEXCOORD1);
    const MeshDrawRecord& record = object->drawRecord;
    Bounds box;
    const bool hasBox = object->getBounds(box);
    const bool animated = r_context.request->exportAnimations;
    // The bounds then cover the mesh wherever its keys take it, not only where it stands now.
    if (hasBox && animated) growByPlayback(*r_context.scene, *object, box);
    const std::string file = "mesh" + std::to_string(i) + ".dat";

    json.beginObject(nullptr, true);
    json.value("name", object->name);
    json.value("indexCount", ni);
    json.value("indexTypeSize", uint32_t(wide ? 4 : 2));
    json.value("wireCount", nw);
    json.value("vertexCount", nv);
    if (hasColor) json.value("vertexColor", int32_t(1));
    if (hasUv1) json.value("secondaryTexCoord", int32_t(1));
    if (hasMeshDeformation(*object)) json.value("isDynamicMesh", true);
    json.value("cullBackFaces", record.cullBackFaces);
    json.value("castShadows", record.castShadows);
    if (hasBox) {
      array3(json, "minBound", box.minimum.x * s, box.minimum.y * s, box.minimum.z * s);
      array3(json, "maxBound", box.maximum.x * s, box.maximum.y * s, box.maximum.z * s);
    }
    json.beginArray("subMeshes", true);
    for (const SmartReference<SceneObject>& child : object->getChildren()) {
      // The same test as in collectMaterials. A hidden part only loses its range entry: its
      // triangles stay in the index data, so the ranges of the other parts need no shift.
      if (!isType(child.get(), "SMHO") || !shownOrAnimated(child.get(), r_context.request->exportAnimations)) continue;
      auto* sub = static_cast<SubMeshSceneObject*>(child.get());
      // The ranges in the mesh written: a subdivided object's mesh is its subdivided one, whose
      // triangles the current ranges cover (the saved ranges are the base mesh's).
      const SubMeshRange& range = baseMesh ? sub->savedRange : sub->drawItem.currentRange;
      json.beginObject(nullptr, false);
      json.value("material", materialLabel(r_context, sub->getMaterial().get()));
      json.value("firstIndex", range.indexStart);
      json.value("indexCount", range.indexCount);
      json.value("firstWireIndex", range.lineStart);
      json.value("wireIndexCount", range.lineCount);
      json.end();
    }
    json.end();
    matrix scale = matrix::identity();
    scale.m[0] = scale.m[5] = scale.m[10] = s;
    const matrix transform = multiplyMatrix(scale, record.world);
    json.arrayValue("transform", transform.m, 16);
    json.value("file", file);
    json.end();

    // The entry: indices, wireframe indices, then the vertex records.
    MemoryWriteStream body(16u << 20, 16u << 20);
    const matrix world = record.world;
    // A static export bakes the world matrix into the vertices; one that mirrors (a negative
    // scale) turns every triangle's winding around, so its front faces would face away from
    // their normals and the viewer would cull them. Their corners are written the other way.
    const float* wm = world.m;
    const double det = double(wm[0]) * (double(wm[5]) * wm[10] - double(wm[9]) * wm[6]) -
                       double(wm[4]) * (double(wm[1]) * wm[10] - double(wm[9]) * wm[2]) +
                       double(wm[8]) * (double(wm[1]) * wm[6] - double(wm[5]) * wm[2]);
    // An animated mesh stays in its own space here, so its winding is left alone. A scale of (-1,
    // 1, 1) has determinant -1 and counts as mirrored.
    const bool mirrored = !animated && det < 0.0;
    auto writeIndices = [&](const uint32_t* p_indices, uint32_t p_count, bool p_reversed) {
      if (!p_indices || !p_count) return;
      if (wide && !p_reversed) {
        body.write(p_indices, int64_t(p_count) * 4);
        return;
      }
      // For the corners 5, 6, 7 this gives 5, 7, 6. A remainder of one or two indices at the end
      // is no whole triangle and keeps its order.
      auto at = [&](uint32_t k) {
        // The second and third corner of each whole triangle trade places.
        if (p_reversed && k - k % 3 + 2 < p_count && k % 3) return p_indices[k + (k % 3 == 1 ? 1 : -1)];
        return p_indices[k];
      };
      if (wide) {
        std::vector<uint32_t> words(p_count);
        for (uint32_t k = 0; k < p_count; ++k) words[k] = at(k);
        body.write(words.data(), int64_t(p_count) * 4);
        return;
      }
      std::vector<uint16_t> shorts(p_count);
      // Nothing is lost as long as each index is below the vertex count, since this branch is
      // taken only for fewer than 65535 vertices.
      for (uint32_t k = 0; k < p_count; ++k) shorts[k] = uint16_t(at(k));
      body.write(shorts.data(), int64_t(p_count) * 2);
    };
    writeIndices(M.indices(), ni, mirrored);
    // Lines have no front side, so they are never reversed.
    writeIndices(M.wireframeIndices(), nw, false);
    matrix normalMatrix = world;
    // Directions must not be shifted, so the translation goes before the inversion. A matrix
    // flattened along an axis has no inverse; normals then keep their object direction.
    normalMatrix.m[12] = normalMatrix.m[13] = normalMatrix.m[14] = 0.0f;
    if (!invertMatrix(normalMatrix)) normalMatrix = matrix::identity();
    // Fills in 0 for an attribute or component the mesh does not have. Missing texture coordinates
    // become (0, 0), and a missing normal becomes a zero vector, which packDirection writes as +z.
    auto attribute = [&](uint32_t p_slot, uint32_t p_vertex, uint32_t p_count, float* r_out) {
      const float* a = M.attribute(p_slot);
      const uint32_t c = M.components(p_slot);
      for (uint32_t k = 0; k < p_count; ++k) r_out[k] = a && k < c ? a[size_t(p_vertex) * c + k] : 0.0f;
    };
    // Normals by the inverse transpose of the upper 3x3, n' = (W^-1)^T n; tangents and
    // bitangents lie in the surface and move with it, t' = W t, so that under a non-uniform
    // scale the frame stays tangent to the surface and at right angles to the normal.
    // The attribute's direction turned by the upper 3x3 of p_matrix, or by its transpose.
    auto writeDirection = [&](uint32_t p_slot, uint32_t p_vertex, const float* p_matrix, bool p_transposed) {
      float d[3];
      attribute(p_slot, p_vertex, 3, d);
      float out[3];
      for (int r = 0; r < 3; ++r) {
        // Matrices store their columns one after another, so a row is read in steps of 4 and a row
        // of the transpose in steps of 1.
        const int i = p_transposed ? 4 * r : r, step = p_transposed ? 1 : 4;
        out[r] = p_matrix[i] * d[0] + p_matrix[i + step] * d[1] + p_matrix[i + 2 * step] * d[2];
      }
      uint16_t words[2];
      packDirection(out, words);
      body.write(words, 4);
    };
    auto normalDirection = [&](uint32_t p_slot, uint32_t p_vertex) { writeDirection(p_slot, p_vertex, normalMatrix.m, true); };
    auto surfaceDirection = [&](uint32_t p_slot, uint32_t p_vertex) { writeDirection(p_slot, p_vertex, world.m, false); };
    // Animated export: the keys carry the transform, so vertices stay in the object's space
    // (a skinned mesh in its rig's rest pose); only the scene scale, and for a lone mesh with a
    // constant scale its world scale, is applied.
    const SkinRig* rest = animated ? restPoseRig(*object, nv) : nullptr;
    float axisScale[3] = {s, s, s};
    if (animated && !rest) localVertexScale(*r_context.scene, *object, s, axisScale);
    // The frame follows a per-axis scale that the positions take: tangents and bitangents by the
    // scale, normals by its cofactors (the inverse up to a positive factor, also for a zero axis).
    // Only the ratios matter (the packing normalises), so a tiny scene scale does not underflow.
    const double largest = std::max({double(axisScale[0]), double(axisScale[1]), double(axisScale[2])});
    double surfaceScale[3] = {1, 1, 1}, normalScale[3] = {1, 1, 1};
    if (largest > 0.0 && std::isfinite(largest)) {
      for (int k = 0; k < 3; ++k) surfaceScale[k] = axisScale[k] / largest;
      // Each normal factor is the product of the other two scales. Axis scales of (2, 1, 1) give
      // surface factors (1, 0.5, 0.5) and normal factors (0.25, 0.5, 0.5), which is the ratio of
      // the inverse (0.5, 1, 1), with no division that a zero axis could break.
      for (int k = 0; k < 3; ++k) normalScale[k] = surfaceScale[(k + 1) % 3] * surfaceScale[(k + 2) % 3];
    }
    auto stored = [&](uint32_t p_slot, uint32_t p_vertex) {
      float d[3];
      attribute(p_slot, p_vertex, 3, d);
      const double* factor = p_slot == MESH_ATTR_NORMAL ? normalScale : surfaceScale;
      for (int k = 0; k < 3; ++k) d[k] = float(d[k] * factor[k]);
      uint16_t words[2];
      packDirection(d, words);
      body.write(words, 4);
    };
    auto restDirection = [&](const std::vector<float>& p_values, uint32_t p_vertex) {
      const float* d = p_values.data() + size_t(p_vertex) * 3;
      uint16_t words[2];
      packDirection(d, words);
      body.write(words, 4);
    };
    const float* w = world.m;
    for (uint32_t v = 0; v < nv; ++v) {
      float p[3];
      attribute(MESH_ATTR_POSITION, v, 3, p);
      // The static position: the world transform first, the scene scale after it, so the
      // translation is scaled too. The two cases below replace it in an animated export.
      float out[3] = {s * (w[0] * p[0] + w[4] * p[1] + w[8] * p[2] + w[12]),
                      s * (w[1] * p[0] + w[5] * p[1] + w[9] * p[2] + w[13]),
                      s * (w[2] * p[0] + w[6] * p[1] + w[10] * p[2] + w[14])};
      if (rest) {
        for (int k = 0; k < 3; ++k) out[k] = rest->restPositions[size_t(v) * 3 + k];
      } else if (animated) {
        for (int k = 0; k < 3; ++k) out[k] = p[k] * axisScale[k];
      }
      body.write(out, 12);
      float uv[2];
      attribute(MESH_ATTR_TEXCOORD0, v, 2, uv);
      body.write(uv, 8);
      if (hasUv1) {
        attribute(MESH_ATTR_TEXCOORD1, v, 2, uv);
        body.write(uv, 8);
      }
      // In all three cases the frame is written as tangent, bitangent, normal, and each direction
      // takes four bytes. The record's layout is the same whichever source is used, so a change in
      // one branch has to be made in the others.
      if (rest) {
        restDirection(rest->restTangents, v);
        restDirection(rest->restBitangents, v);
        restDirection(rest->restNormals, v);
      } else if (animated) {
        stored(MESH_ATTR_TANGENT, v);
        stored(MESH_ATTR_BITANGENT, v);
        stored(MESH_ATTR_NORMAL, v);
      } else {
        surfaceDirection(MESH_ATTR_TANGENT, v);
        surfaceDirection(MESH_ATTR_BITANGENT, v);
        normalDirection(MESH_ATTR_NORMAL, v);
      }
      if (hasColor) {
        uint8_t rgba[4];
        packVertexColor(M.attribute(MESH_ATTR_COLOR) + size_t(v) * M.components(MESH_ATTR_COLOR),
                        M.components(MESH_ATTR_COLOR), rgba);
        body.write(rgba, 4);
      }
    }
    // Each mesh's data is written before the next is built, so only one body is held in memory at
    // a time. On failure the reason goes into the context, from which writePackage reports it.
    ArchiveEntry entry;
    entry.name = file;
    entry.mimeType = "model/orvo";
    std::string error;
    if (!writeArchiveEntry(entry, *r_context.archive, body.data(), uint64_t(body.size()), true, nullptr, &error)) {
      r_context.error = error;
      return false;
    }
  }
  json.end();
  return true;
}

// ---- Shadow floor ----

std::vector<SceneObject*> ViewerExport::collectCatcherMeshes(SceneObject* p_catcher, bool p_exportAnimations) {
  std::vector<SceneObject*> meshes;
  // Unlike collectMeshes this goes through the whole subtree, nested catchers included, as the
  // starting object is itself a catcher and would otherwise end the walk at once.
  visit(p_catcher, [&](SceneObject* o) {
    if (isExportableMesh(o, p_exportAnimations)) meshes.push_back(o);
    return true;
  });
  return meshes;
}

std::vector<SceneObject*> ViewerExport::collectShadowCatchers(const Scene& p_scene, bool p_exportAnimations) {
  std::vector<SceneObject*> catchers;
  visit(p_scene.getRoot(), [&](SceneObject* o) {
    // A hidden catcher does not count even in an animated export, nor does one with no mesh to
    // show. The walk goes on below a catcher, so nested ones are listed too, in scene order.
    if (isType(o, "SCAO") && !hiddenFlag(o) && !collectCatcherMeshes(o, p_exportAnimations).empty()) catchers.push_back(o);
    return true;
  });
  return catchers;
}

bool ViewerExport::writeShadowFloor(ViewerExportContext& r_context) {
  Scene& scene = *r_context.scene;
  uint32_t shadows = 0;
  // The floor only shows shadows, so without a light that writeLights counts as casting them it is
  // left out. That and the other early returns below are successes with no "shadowFloor" member.
  for (const Light* light : sortLights(scene)) shadows += light->castShadows && light->type != LIGHT_OMNI ? 1 : 0;
  if (shadows == 0) return true;
  const std::vector<SceneObject*> catchers = collectShadowCatchers(scene, r_context.request->exportAnimations);
  if (catchers.empty()) return true;
  // The list is in scene order and only its first catcher becomes the floor.
  auto* catcher = static_cast<ShadowCatcherSceneObject*>(catchers[0]);
  const float inf = INFINITY;
  // An inside-out box, so that the first real bounds replace every side. If nothing adds to it the
  // test below finds the minimum above the maximum and writes no floor; a NaN fails that test too.
  Bounds box{{inf, inf, inf}, {-inf, -inf, -inf}};
  Bounds own;
  if (catcher->getBounds(own)) {
    box.minimum = {std::min(box.minimum.x, own.minimum.x), std::min(box.minimum.y, own.minimum.y), std::min(box.minimum.z, own.minimum.z)};
    box.maximum = {std::max(box.maximum.x, own.maximum.x), std::max(box.maximum.y, own.maximum.y), std::max(box.maximum.z, own.maximum.z)};
  }
  for (const SmartReference<SceneObject>& child : catcher->getChildren()) child->accumulateBounds(box, false, false);
  if (!(box.maximum.x >= box.minimum.x && box.maximum.y >= box.minimum.y && box.maximum.z >= box.minimum.z)) return true;
  float alpha = 1.0f;
  bool fade = true;
  if (MaterialResource* material = catcher->material.get()) {
    // Every slot is searched and a later slot's field replaces an earlier one's. The type code is
    // checked before the cast because a field of the same name could hold another type. With no
    // such field the floor is opaque and fades at its edge.
    for (uint32_t slot = 0; slot < MATERIAL_SLOT_COUNT; ++slot) {
      const SmartReference<MaterialSubroutine> sub = material->getSubroutine(int32_t(slot));
      if (!sub) continue;
      if (SmartReference<MatField> f = sub->findField("Alpha"); f && f->getTypeCode() == MATFIELD_FLOAT)
        alpha = *static_cast<MatFieldFloat*>(f.get())->value();
      if (SmartReference<MatField> f = sub->findField("Fadeout"); f && f->getTypeCode() == MATFIELD_BOOL)
        fade = *static_cast<MatFieldBool*>(f.get())->value();
    }
  }
  const float s = r_context.sceneScale;
  float t[16] = {0};
  // Half the extent in x and z, with the box's centre as translation, so a square from -1 to 1
  // covers the footprint at the box's lowest height. For x from -2 to 4, z from 0 to 2, lowest y
  // 0.5 and scale 2, the half sizes are 6 and 2 and the centre is (2, 1, 2).
  t[0] = (box.maximum.x - box.minimum.x) / 2 * s;
  t[5] = s;
  t[10] = (box.maximum.z - box.minimum.z) / 2 * s;
  t[15] = 1.0f;
  t[12] = s * (box.minimum.x + box.maximum.x) / 2;
  t[13] = s * box.minimum.y;
  t[14] = s * (box.minimum.z + box.maximum.z) / 2;
  JSONWriter& json = r_context.json;
  json.beginObject("shadowFloor", false);
  json.value("alpha", alpha);
  json.value("edgeFade", fade);
  json.arrayValue("transform", t, 16);
  json.end();
  return true;
}

}  // namespace orvo
