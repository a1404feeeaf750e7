// kvtool export: the scene export map, the export mesh records, one export by format and the
// model-file entry of scripts. SCENE is a scene file or a `scene run` script (its selection
// counts). Options: --opt NAME=0|1 sets a flag of the record by its field name, --set TAG=V a
// stored export field by its document key; every verb also takes --material NAME=FILE (the
// material text read into the scene's material NAME, as the render verbs take it).
//   export map SCENE [--opt NAME=0|1]...
//     node I parent=P exported=0|1 selected=0|1 index=E children=A,B,... exportChildren=C,...
//          type=CODE name=NAME                     per node, then
//     local I M0 ... M15                          per node (getLocalTransform, column-major)
//     map nodes=N exported=E                      (map init=0 and exit 1 on failure)
//   export mesh SCENE OBJ [--opt NAME=0|1]...
//     sizes S,...  fused F,...  sub K range=FIRST,COUNT polygons=FIRST,COUNT triangles=N
//     corners=C,...  positions X,Y,Z,... (the first vertexCount)
//     record result=0|1 vertexCount=V original=T subMeshes=K   (exit 1 for result=0)
//   export run SCENE --format usd|gltf|viewer|fbx|obj|collada|bundle -o PATH [--set TAG=V]...
//              [--selected NAME[,NAME...]] [--camera OBJ] [--thumbnail-frames N] [--fail-thumbnail]
//     thumbnail quality=Q bytes=B                 per encoding of the viewer thumbnail
//     (--thumbnail-frames lowers the thumbnail's accumulation from 128; --fail-thumbnail makes
//      its still render fail as out of memory; --save-scene FILE writes the scene afterwards)
//     alert severity=S text=TEXT                  per alert (line feeds as \n)
//     export format=NAME ok=0|1 path=ABS resources=ABS   (exit 1 when not ok)
//   export write-model SCENE -o PATH [--flags B0...B15]
//     write-model ok=0|1                          (exit 1 when not ok)
// Floats print as %.9g.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "export/sceneexportmap.h"
#include "export/sceneexportrequest.h"
#include "render/framebacking.h"
#include "kvtool.h"
#include "kvtool_exportgltf.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "scene/documentsceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"

namespace kvtool {

// kvtool_exportusd.cpp
int runExportUsd(const Args& p_args);
int runExportUsdName(const Args& p_args);
int runExportPass(const Args& p_args);
// kvtool_exportviewer.cpp: -1 when the verb is not one of its own.
int runExportViewerVerb(const Args& p_args);
// Defined in kvtool_exportanim.cpp. It also answers -1 for a verb it does not own, so
// runExportArea can tell "not mine" from an exit code, which is 0 or more.
int runExportAnimVerb(const Args& p_args);
// kvtool_exportmodel.cpp: export model, export pack, export fbx-stream
int runExportModelVerb(const Args& p_args);
// kvtool_exportusdpreview.cpp
int runExportUsdPreview(const Args& p_args);

namespace {

using orvo::SceneObject;
using orvo::SmartReference;

// Covers only the four verbs that run in this file. runExportArea prints it for a missing or
// unknown verb and for a wrong number of positional arguments.
const char* const kUsage =
    "usage: export map SCENE [--opt NAME=0|1]... | export mesh SCENE OBJ [--opt NAME=0|1]... | "
    "export run SCENE --format usd|gltf|viewer|fbx|obj|collada|bundle -o PATH [--set TAG=V]... "
    "[--selected NAME[,NAME...]] [--camera OBJ] | export write-model SCENE -o PATH [--flags B0...B15]";

// Nine significant digits are enough to read a 32-bit float back exactly, at the price of showing
// its rounding: 0.1f prints as 0.100000001.
std::string num(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

// The comma goes before each value but the first, so there is no trailing one, and an empty vector
// gives an empty text: a leaf node prints "children=" with nothing behind it.
template <class T>
std::string joined(const std::vector<T>& p_values) {
  std::string text;
  for (size_t i = 0; i < p_values.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(p_values[i]);
  }
  return text;
}

// Alert texts may span several lines while the output promises one line per alert, so a reader can
// split the output at line feeds.
std::string escaped(const std::string& p_text) {
  std::string out;
  for (const char c : p_text) {
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// One record serves map, mesh, run and write-model. parseArgs fills it without looking at the
// verb, and each runner reads only the fields it knows, so an option of another verb is accepted
// and has no effect.
struct Parsed {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> opts;  // --opt and --set, split at '='
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::string> materials;  // --material NAME=FILE
  std::string format, output, selected, camera, flags;
  bool hasFlags = false;
  long long cancelAfter = -1;  // --cancel-after N: the export's cancel poll answers yes from poll N + 1 on
  long long thumbnailFrames = 128;  // --thumbnail-frames N: the viewer thumbnail's accumulation
  bool failThumbnail = false;       // --fail-thumbnail: every frame backing of the thumbnail fails
  std::string saveScene;            // --save-scene FILE: the scene as the export leaves it
};

// Splits at the first '=', so the value may hold more of them: "exTitle=a=b" gives "exTitle" and
// "a=b". An empty value passes, an empty name does not. Comparing fail's exit code with 0 turns it
// into this function's false.
bool splitSetting(const std::string& p_option, const std::string& p_text, std::pair<std::string, std::string>& r_pair) {
  const size_t equals = p_text.find('=');
  if (equals == std::string::npos || equals == 0) return fail(p_option + " takes NAME=VALUE: " + p_text) == 0;
  r_pair = {p_text.substr(0, equals), p_text.substr(equals + 1)};
  return true;
}

// Starts at 1 because p_args[0] is the verb. --opt, --set and --material collect in the order
// given; of the other options with a value the last one wins. A false return means the message is
// already out, so the caller just exits with 1.
bool parseArgs(const Args& p_args, Parsed& r_parsed) {
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool takesValue = a == "--opt" || a == "--set" || a == "--format" || a == "-o" || a == "--selected" ||
                            a == "--camera" || a == "--material" || a == "--cancel-after" || a == "--thumbnail-frames" ||
                            a == "--save-scene";
    // Accepted without effect here; GpuSession is given the whole argument list as well.
    if (a == "--validate") continue;
    if (a == "--fail-thumbnail") {
      r_parsed.failThumbnail = true;
      continue;
    }
    // Takes every following word up to one that begins with '-', so SCENE has to stand before
    // --flags or after another option. "--flags 0 1 1" and "--flags 011" both store "011". The
    // count and the digits are checked in runWriteModel; hasFlags makes a bare --flags fail there
    // instead of falling back to the defaults.
    if (a == "--flags") {
      r_parsed.hasFlags = true;
      // Sixteen digits in one word, or sixteen words of one digit.
      while (i + 1 < p_args.size() && p_args[i + 1].rfind("-", 0) != 0) r_parsed.flags += p_args[++i];
      continue;
    }
    if (takesValue) {
      if (i + 1 >= p_args.size()) return fail(a + " needs a value") == 0;
      // The next word is the value whatever it looks like, a leading '-' included.
      const std::string& value = p_args[++i];
      std::pair<std::string, std::string> pair;
      if (a == "--opt") {
        if (!splitSetting(a, value, pair)) return false;
        r_parsed.opts.push_back(pair);
      } else if (a == "--set") {
        if (!splitSetting(a, value, pair)) return false;
        r_parsed.sets.push_back(pair);
      } else if (a == "--format") r_parsed.format = value;
      else if (a == "-o") r_parsed.output = value;
      else if (a == "--selected") r_parsed.selected = value;
      else if (a == "--camera") r_parsed.camera = value;
      else if (a == "--material") r_parsed.materials.push_back(value);
      else if (a == "--save-scene") r_parsed.saveScene = value;
      else if (a == "--cancel-after" && (!parseInt(value, r_parsed.cancelAfter) || r_parsed.cancelAfter < 0))
        return fail("--cancel-after takes a count of polls from 0") == 0;
      else if (a == "--thumbnail-frames" &&
               (!parseInt(value, r_parsed.thumbnailFrames) || r_parsed.thumbnailFrames < 1 || r_parsed.thumbnailFrames > 4096))
        return fail("--thumbnail-frames takes 1 to 4096") == 0;
      continue;
    }
    // A lone "-" is not taken for an option and lands among the positional arguments.
    if (a.size() > 1 && a[0] == '-') return fail("unknown option " + a) == 0;
    r_parsed.positional.push_back(a);
  }
  return true;
}

// Accepts exactly "0" and "1", and leaves r_flag untouched when it refuses the text.
bool flagValue(const std::string& p_name, const std::string& p_value, uint8_t& r_flag) {
  if (p_value != "0" && p_value != "1") return fail("--opt " + p_name + " takes 0 or 1, not '" + p_value + "'") == 0;
  r_flag = p_value == "1" ? 1 : 0;
  return true;
}

// The flags go into map.options before init, so they are in place when the map is built. A name
// that options.field does not know ends the verb before any work on the scene.
int runMap(const Parsed& p_parsed, orvo::Scene& r_scene) {
  orvo::SceneExportMap map;
  for (const auto& [name, value] : p_parsed.opts) {
    uint8_t* flag = map.options.field(name.c_str());
    if (!flag) return fail("export map: unknown option " + name);
    if (!flagValue(name, value, *flag)) return 1;
  }
  // The failure is reported on standard output as a record line, so a caller reading the output
  // sees it beside the exit code.
  if (!map.init(r_scene.root)) {
    std::printf("map init=0\n");
    return 1;
  }
  const uint32_t n = uint32_t(map.nodes.size());
  for (uint32_t i = 0; i < n; ++i) {
    const orvo::ExportNode& node = map.nodes[i];
    std::printf("node %u parent=%u exported=%d selected=%d index=%u children=%s exportChildren=%s type=%s name=%s\n", i,
                node.parentIndex, node.exported ? 1 : 0, node.selected ? 1 : 0, node.exportIndex,
                joined(node.children).c_str(), joined(node.exportChildren).c_str(),
                orvo::fourCCText(node.object->getTypeCode()).c_str(), node.object->name.c_str());
  }
  // A second pass, so that all node lines come before the first matrix line.
  for (uint32_t i = 0; i < n; ++i) {
    const orvo::matrix local = map.getLocalTransform(i);
    std::printf("local %u", i);
    for (int k = 0; k < 16; ++k) std::printf(" %s", num(local.m[k]).c_str());
    std::printf("\n");
  }
  std::printf("map nodes=%u exported=%zu\n", n, map.exportIndices.size());
  return 0;
}

// positional[1] exists because runExportArea lets mesh through only with two positional arguments.
// The object is looked up as a path first and as a plain name only when that finds nothing.
int runMesh(const Parsed& p_parsed, orvo::Scene& r_scene) {
  SceneObject* object = r_scene.findObjectByPath(p_parsed.positional[1]);
  if (!object) object = r_scene.findObjectByName(p_parsed.positional[1]);
  if (!object) return fail("export mesh: the scene has no object " + p_parsed.positional[1]);
  // The type is checked before the object reaches getExportMeshData, so any other kind of object
  // ends with a message instead of a record.
  if (object->getTypeCode() != orvo::fourCC("MSHO")) return fail("export mesh: " + object->name + " is not a mesh object");
  orvo::ExportMeshData data;
  for (const auto& [name, value] : p_parsed.opts) {
    uint8_t* flag = data.options.field(name.c_str());
    if (!flag) return fail("export mesh: unknown option " + name);
    if (!flagValue(name, value, *flag)) return 1;
  }
  orvo::SceneExportMap map;
  // The result is only kept here and decides the exit code at the end. The arrays are printed
  // either way, so a failed extraction still shows what was filled in.
  const bool result = map.getExportMeshData(object, data);
  std::printf("sizes %s\n", joined(data.polygonSizes).c_str());
  // UINT32_MAX marks an entry without a fused index and prints as -1. The 64-bit type keeps every
  // other 32-bit index positive.
  std::vector<int64_t> fused;
  for (const uint32_t f : data.fusedIndexMap) fused.push_back(f == UINT32_MAX ? -1 : int64_t(f));
  std::printf("fused %s\n", joined(fused).c_str());
  for (size_t k = 0; k < data.subMeshes.size(); ++k) {
    // The range and polygon arrays may be shorter than subMeshes; a missing entry prints as 0,0.
    const orvo::ExportIndexRange range = k < data.indexRanges.size() ? data.indexRanges[k] : orvo::ExportIndexRange{};
    const uint32_t first = k < data.subMeshFirstPolygon.size() ? data.subMeshFirstPolygon[k] : 0;
    const uint32_t count = k < data.subMeshPolygonCount.size() ? data.subMeshPolygonCount[k] : 0;
    // The triangle list holds three corners per triangle, so 12 entries print as triangles=4.
    std::printf("sub %zu range=%u,%u polygons=%u,%u triangles=%zu corners=%s\n", k, range.first, range.count, first, count,
                data.subMeshTriangles[k].size() / 3, joined(data.subMeshPolygons[k]).c_str());
  }
  std::string positions;
  // positions can hold more vertices than vertexCount, and only the leading ones are listed. With
  // vertexCount 8 and 36 floats this prints 24 numbers, and the record line gives original=12.
  // Widening to size_t before the multiplication keeps a large count from wrapping at 32 bits.
  for (size_t i = 0; i < size_t(data.vertexCount) * 3 && i < data.positions.size(); ++i) {
    if (i) positions += ',';
    positions += num(data.positions[i]);
  }
  std::printf("positions %s\n", positions.c_str());
  std::printf("record result=%d vertexCount=%u original=%zu subMeshes=%zu\n", result ? 1 : 0, data.vertexCount,
              data.positions.size() / 3, data.subMeshes.size());
  return result ? 0 : 1;
}

// The position in this table is the format number that runExport compares with the EXPORT_
// constants and uses to index document.exportTargets, so the order must match theirs: "fbx" gives
// 3. Matching is case-sensitive, and -1 means unknown.
int formatOf(const std::string& p_name) {
  const char* const names[orvo::EXPORT_FORMAT_COUNT] = {"usd", "gltf", "viewer", "fbx", "obj", "collada", "bundle"};
  for (int i = 0; i < orvo::EXPORT_FORMAT_COUNT; ++i)
    if (p_name == names[i]) return i;
  return -1;
}

// A stored export field of the format's record or of the document by its key.
bool applySet(orvo::DocumentSceneObject& r_document, orvo::ExportTargetSettings& r_target, const std::string& p_tag,
              const std::string& p_value) {
  // Tags are tried in turn: the two paths, the flags of the format's own record, then the fields
  // of the document. The document fields are accepted for every format, so exTitle can be set in
  // an obj export too.
  if (p_tag == "exPath") {
    r_target.path = p_value;
    return true;
  }
  if (p_tag == "exResPth") {
    r_target.resourcePath = p_value;
    return true;
  }
  // Parsed once for all numeric fields, but isNumber is tested only in their branches. A text
  // field ignores it, so "exTitle=2024" is stored as text.
  long long number = 0;
  const bool isNumber = parseInt(p_value, number);
  // storedFlag gives a pointer into the record, or null when the tag is not one of its flags; null
  // passes the tag on to the document fields below.
  if (bool* flag = r_target.storedFlag(p_tag.c_str())) {
    if (!isNumber || (number != 0 && number != 1)) return fail("--set " + p_tag + " takes 0 or 1") == 0;
    *flag = number == 1;
    return true;
  }
  if (p_tag == "usdRefs") {
    if (!isNumber || (number != 0 && number != 1)) return fail("--set usdRefs takes 0 or 1") == 0;
    r_document.usdFileReferences = number == 1;
    return true;
  }
  if (p_tag == "usdTexCp") {
    // The range check comes before the narrowing to uint8_t, where 256 would otherwise become 0.
    if (!isNumber || number < 0 || number > 2) return fail("--set usdTexCp takes 0, 1 or 2") == 0;
    r_document.usdTextureCopy = uint8_t(number);
    return true;
  }
  // The viewer package's fields of the document.
  orvo::ViewerExportSettings& viewer = r_document.viewerExport;
  // texts and textTags are paired by position, so an entry added or moved in one needs the same
  // change in the other and in the loop bound.
  std::string* texts[] = {&viewer.title, &viewer.author, &viewer.link};
  const char* textTags[] = {"exTitle", "exAuthor", "exLink"};
  for (size_t i = 0; i < 3; ++i)
    if (p_tag == textTags[i]) {
      *texts[i] = p_value;
      return true;
    }
  // Paired by position with flagTags in the same way; the loop below counts seven pairs.
  bool* flags[] = {&viewer.writeHtml,          &viewer.htmlAutoPlay,       &viewer.htmlFullFrame, &viewer.htmlUsePreset,
                   &viewer.animationShowcase,  &viewer.autoPlayAnimations, &viewer.showPlaybackControls};
  const char* flagTags[] = {"exHTML", "exStart", "exBare", "exPreset", "exAnimSh", "exPlyAnm", "exPlyCtl"};
  for (size_t i = 0; i < 7; ++i)
    if (p_tag == flagTags[i]) {
      if (!isNumber || (number != 0 && number != 1)) return fail("--set " + p_tag + " takes 0 or 1") == 0;
      *flags[i] = number == 1;
      return true;
    }
  if (p_tag == "exHiThmb" || p_tag == "exHiNrm") {
    if (!isNumber || (number != 0 && number != 1)) return fail("--set " + p_tag + " takes 0 or 1") == 0;
    (p_tag == "exHiThmb" ? viewer.hiResThumbnail : viewer.losslessNormals) = number == 1;
    return true;
  }
  if (p_tag == "exTexQ") {
    if (!isNumber || number < 0 || number > 2) return fail("--set exTexQ takes 0, 1 or 2") == 0;
    viewer.textureQuality = int32_t(number);
    return true;
  }
  if (p_tag == "exWidth" || p_tag == "exHeight") {
    if (!isNumber || number < 1 || number > 100000) return fail("--set " + p_tag + " takes 1 to 100000") == 0;
    (p_tag == "exWidth" ? viewer.htmlWidth : viewer.htmlHeight) = int32_t(number);
    return true;
  }
  // Reached only when no branch took the tag, so a misspelt key stops the export instead of being
  // dropped.
  return fail("--set: unknown field " + p_tag) == 0;
}

// Stores -o and the --set values in the document's record for the format, copies that record into
// a request, runs the export, and writes the completed settings back. The argument checks come
// first, so a wrong format or a missing -o leaves the document unchanged.
int runExport(const Parsed& p_parsed, orvo::Scene& r_scene) {
  const int format = formatOf(p_parsed.format);
  if (format < 0) return fail("export run: --format takes usd|gltf|viewer|fbx|obj|collada|bundle");
  if (p_parsed.output.empty()) return fail("export run: -o PATH is required");
  if (!r_scene.document) return fail("export run: the scene has no document");
  orvo::DocumentSceneObject& document = *r_scene.document;
  orvo::ExportTargetSettings& target = document.exportTargets[format];
  // Set before the --set values are applied, so "--set exPath=..." overrides -o.
  target.path = p_parsed.output;
  for (const auto& [tag, value] : p_parsed.sets)
    if (!applySet(document, target, tag, value)) return 1;
  orvo::SceneExportRequest request;
  request.scene = &r_scene;
  request.format = format;
  // A copy, taken after the --set values so that it includes them. From here on, changes to the
  // request do not touch the document's record until the write-back after the export.
  request.settings = target;
  // The stored selectedOnly does not count for this run; only --selected turns it on.
  request.settings.selectedOnly = false;
  if (!p_parsed.selected.empty()) {
    // --selected replaces the selection the scene came with instead of adding to it.
    r_scene.selection.clear();
    size_t start = 0;
    // For "Box,Lamp" the first comma is at 3, giving "Box" and start 4; the second search finds
    // none, takes "Lamp" and leaves the loop. The <= lets the empty name after a trailing comma be
    // looked up like any other, rather than silently skipped.
    while (start <= p_parsed.selected.size()) {
      const size_t comma = p_parsed.selected.find(',', start);
      const std::string name = p_parsed.selected.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      SceneObject* object = r_scene.findObjectByPath(name);
      if (!object) object = r_scene.findObjectByName(name);
      if (!object) return fail("export run: the scene has no object " + name);
      r_scene.selection.push_back(SmartReference<SceneObject>(object));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    request.settings.selectedOnly = true;
  }
  if (!p_parsed.camera.empty()) {
    SceneObject* camera = r_scene.findObjectByPath(p_parsed.camera);
    if (!camera) camera = r_scene.findObjectByName(p_parsed.camera);
    // An object of another type is refused like a missing one, so cameraId is only ever set to a
    // camera's uid.
    if (!camera || camera->getTypeCode() != orvo::fourCC("CAMO")) return fail("export run: no camera " + p_parsed.camera);
    request.cameraId = camera->uid;
  }
  request.baseFolder = orvo::getCurrentDirectory();
  // A cancellation as the progress window's button gives it, after a number of polls.
  static long long polls = 0;
  // Set anew on each call because the counter is static. Without --cancel-after it is -1, and the
  // request gets no cancel callback.
  polls = p_parsed.cancelAfter;
  if (polls >= 0) {
    request.progressContext = &polls;
    // The lambda captures nothing and reaches the counter through the context pointer. With
    // --cancel-after 2 the counter reads 2, 1, 0 at successive polls, so the third is the first to
    // answer yes; later ones read negative values and keep answering yes.
    request.cancelled = [](void* p_polls) { return (*static_cast<long long*>(p_polls))-- <= 0; };
  }
  if (format == orvo::EXPORT_VIEWER) orvo::loadPreferences(orvo::preferences());
  request.thumbnailFrames = uint32_t(p_parsed.thumbnailFrames);
  // Called back during the export, so these lines come out before the alert and export lines.
  request.thumbnailAttempt = [](void*, float p_quality, size_t p_bytes) {
    std::printf("thumbnail quality=%.9g bytes=%zu\n", p_quality, p_bytes);
  };
  // The limit is not tied to the request and outlasts the export, so it must be lifted afterwards.
  // An early return added between here and that reset would leave later frame backings failing.
  if (p_parsed.failThumbnail) orvo::FrameBacking::setTestSizeLimit(1);
  std::vector<orvo::ExportAlert> alerts;
  // The viewer package's information lines (the render time, duplicate textures) go to
  // standard error too.
  const int32_t level = orvo::logConsoleLevel();
  // std::min only ever lowers the level, so a console already set below LOG_INFO keeps its
  // setting. The old level comes back right after the export.
  if (format == orvo::EXPORT_VIEWER) orvo::setLogConsoleLevel(std::min(level, int32_t(orvo::LOG_INFO)));
  const orvo::SceneExportOutcome outcome = orvo::runSceneExport(request, alerts);
  orvo::setLogConsoleLevel(level);
  orvo::FrameBacking::setTestSizeLimit(0);
  // What the window stores after an export: the completed record. A scene bundle reads the
  // scene back, so its document is looked up again.
  if (r_scene.document) {
    // The references document and target, taken before the export, must not be used from here on,
    // since the document they point into may have been replaced.
    orvo::ExportTargetSettings& stored = r_scene.document->exportTargets[format];
    // The request's selectedOnly only mirrors --selected, so the record keeps its own value.
    // Otherwise --save-scene would write the command-line choice into the scene.
    const bool selectedOnly = stored.selectedOnly;
    stored = request.settings;
    stored.selectedOnly = selectedOnly;
  }
  for (const orvo::ExportAlert& alert : alerts)
    std::printf("alert severity=%d text=%s\n", alert.severity, escaped(alert.text).c_str());
  bool ok = outcome == orvo::SCENE_EXPORT_SUCCEEDED;
  std::string saveError;
  // The scene is saved even when the export failed, which shows the state a failed export leaves
  // behind. It comes after the write-back so the file holds the completed settings. A failed save
  // turns ok to 0 even if the export succeeded.
  if (!p_parsed.saveScene.empty() && !saveSceneFile(r_scene, p_parsed.saveScene, saveError)) {
    std::fprintf(stderr, "export run: cannot save the scene to %s: %s\n", p_parsed.saveScene.c_str(), saveError.c_str());
    ok = false;
  }
  // Prints the paths from the request as the export left them, not the text given with -o.
  std::printf("export format=%s ok=%d path=%s resources=%s\n", p_parsed.format.c_str(), ok ? 1 : 0,
              request.settings.path.c_str(), request.settings.resourcePath.c_str());
  return ok ? 0 : 1;
}

// Starts from the default flag bytes and replaces all of them or none: --flags has to give every
// digit, so a partial list is refused.
int runWriteModel(const Parsed& p_parsed, orvo::Scene& r_scene) {
  if (p_parsed.output.empty()) return fail("export write-model: -o PATH is required");
  orvo::ExportMapOptions defaults;
  uint8_t flags[orvo::ExportMapOptions::kCount];
  std::memcpy(flags, defaults.bytes(), sizeof(flags));
  if (p_parsed.hasFlags) {
    if (p_parsed.flags.size() != orvo::ExportMapOptions::kCount)
      return fail("export write-model: --flags takes 16 digits 0 or 1 (B0 ... B15)");
    // Digit i of the text becomes flag byte i, so "01" followed by fourteen zeros sets only byte
    // 1. The characters are tested before conversion, so no other byte value than 0 or 1 comes
    // from the command line.
    for (size_t i = 0; i < sizeof(flags); ++i) {
      if (p_parsed.flags[i] != '0' && p_parsed.flags[i] != '1')
        return fail("export write-model: --flags takes 16 digits 0 or 1 (B0 ... B15)");
      flags[i] = p_parsed.flags[i] == '1' ? 1 : 0;
    }
  }
  // Tests the final flags, so a default of 1 counts as much as a digit from --flags. The refresh
  // has to come before writeModelFile, which would otherwise write the displacement as it stood.
  if (flags[14]) orvo::refreshDisplacementForExport(&r_scene);
  const std::string path = orvo::pathMakeAbsolute(p_parsed.output.c_str(), orvo::getCurrentDirectory());
  const bool ok = orvo::SceneExportMap::writeModelFile(&r_scene, path, flags);
  std::printf("write-model ok=%d\n", ok ? 1 : 0);
  return ok ? 0 : 1;
}

// Verbs with their own option parsing are handed over first, because parseArgs would refuse
// options it does not know, such as the --quality of gltf. The verbs left over share the parsing,
// the device and the scene loading below.
int runExportArea(const Args& p_args) {
  if (p_args.empty()) return fail(kUsage);
  const std::string& verb = p_args[0];
  if (verb == "usd") return runExportUsd(p_args);
  if (verb == "usd-name") return runExportUsdName(p_args);
  if (verb == "pass") return runExportPass(p_args);
  if (verb == "gltf") return runExportGLTFVerb(p_args);
  if (verb == "json") return runExportJSONVerb(p_args);
  // Any answer of 0 or more is the exit code of a verb that ran; -1 lets the search go on.
  if (const int viewer = runExportViewerVerb(p_args); viewer >= 0) return viewer;
  if (const int anim = runExportAnimVerb(p_args); anim >= 0) return anim;
  if (verb == "model" || verb == "pack" || verb == "fbx-stream") return runExportModelVerb(p_args);
  if (verb == "usd-preview") return runExportUsdPreview(p_args);
  Parsed parsed;
  if (!parseArgs(p_args, parsed)) return 1;
  // mesh takes SCENE and OBJ, the other three only SCENE.
  const size_t wanted = verb == "mesh" ? 2 : 1;
  if ((verb != "map" && verb != "mesh" && verb != "run" && verb != "write-model") || parsed.positional.size() != wanted)
    return fail(kUsage);
  // Opened only after the arguments have passed, so a usage error needs no Vulkan device.
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  // Stays 1 when the scene does not load, as no runner is called then.
  int result = 1;
  {
    // The inner block releases this scene reference before gpu.close(), so it does not outlive the
    // session.
    SmartReference<orvo::Scene> scene = loadRenderScene(parsed.positional[0], parsed.materials);
    if (scene) {
      if (verb == "map") result = runMap(parsed, *scene);
      else if (verb == "mesh") result = runMesh(parsed, *scene);
      else if (verb == "run") result = runExport(parsed, *scene);
      else result = runWriteModel(parsed, *scene);
    }
    std::fflush(stdout);
  }
  // A session that does not close properly fails the verb even when its runner succeeded.
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace

// Registers runExportArea under "export" with the help text for all its verbs. The four verbs of
// this file are described here and in kUsage, so a change to their options belongs in both.
KVTOOL_AREA("export",
            "export map SCENE [--opt NAME=0|1]...\n"
            "export mesh SCENE OBJ [--opt NAME=0|1]...\n"
            "export run SCENE --format usd|gltf|viewer|fbx|obj|collada|bundle -o PATH [--set TAG=V]... "
            "[--selected NAME[,NAME...]] [--camera OBJ] [--cancel-after N] [--thumbnail-frames N] [--fail-thumbnail] [--save-scene FILE]\n"
            "export write-model SCENE -o PATH [--flags B0...B15]\n"
            "export usd SCENE OUT [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,...]] "
            "[--refs keep|copy] [--existing overwrite|skip|unique] [--resources DIR] [--library]\n"
            "export usd-name TEXT...\n"
            "export pass normal IN OUT.png | export pass sky IN OUT.exr [--size WxH] [--cube]\n"
            "export gltf SCENE OUT.glb [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,NAME...]] "
            "[--quality Q] [--threshold T]\n"
            "export json SCRIPT\n"
            "export entry OUT --name N --mime M --data FILE [--compress] [--sign] [--append]\n"
            "export alerts SCENE [--set exAni=1]\n"
            "export bignum mod|modpow|mul|bytes A B [C]\n"
            "export preview SCENE [--camera OBJ] [--serve S]\n"
            "export model SCENE OUT [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,...]] "
            "[--units SCENE,IMPORT] [--embed 0|1] [--texture-folder DIR]\n"
            "export pack SCENE OUT.qxscene [--material NAME=FILE]...\n"
            "export fbx-stream FILE OP...\n"
            "export anim-index SCENE [--material NAME=FILE]...\n"
            "export anim-buffer [KEYS|-]...\n"
            "export usd-preview FILE -o OUT.png [--size WxH] [--frames N]",
            runExportArea);

}  // namespace kvtool
