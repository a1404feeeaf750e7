// kvtool export model, export pack and export fbx-stream: the model-file writers, Pack
// Objects and the FBX writer's stream adapter.
//   export model SCENE OUT [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,...]]
//                [--units SCENE,IMPORT] [--embed 0|1] [--texture-folder DIR]
//     model=0|1 writer=fbx|obj|dae|none textureFolder=PATH        (exit 1 when not written)
//   export pack SCENE OUT.qxscene [--material NAME=FILE]...
//     packed KIND SRC -> DST  per copy;  kept PATH  per texture of the open scene afterwards;
//     pack=0|1                                                    (exit 1 when 0)
//   export fbx-stream FILE OP...   OP: state | seek OFFSET begin|current|end | pos |
//                                  read-string MAX 0|1
//     state=empty|closed  pos=N  string=HEX|null                  one line per OP
#include <cstdio>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/filetype.h"
#include "core/path.h"
#include "export/fbxstreamtranslator.h"
#include "export/modelexportoptions.h"
#include "export/modelwriter.h"
#include "export/sceneexportmap.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"

namespace kvtool {

int runExportPack(const Args& p_args);  // kvtool_exportpack.cpp

namespace {

const char* const kModelUsage =
    "usage: export model SCENE OUT [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,...]] "
    "[--units SCENE,IMPORT] [--embed 0|1] [--texture-folder DIR]";
const char* const kStreamUsage =
    "usage: export fbx-stream FILE OP...  (OP: state | seek OFFSET begin|current|end | pos | read-string MAX 0|1)";

// Maps an --opt name to the matching byte in r_options and returns its address, or null for an
// unknown name. runModel relies on both results: null rejects a bad name while arguments are
// checked, and the pointer is written through once the real options exist. The pointer is only
// good while r_options lives.
uint8_t* modelFlag(orvo::ModelExportOptions& r_options, const std::string& p_name) {
  if (p_name == "models") return &r_options.models;
  if (p_name == "lights") return &r_options.lights;
  if (p_name == "cameras") return &r_options.cameras;
  if (p_name == "materials") return &r_options.materials;
  if (p_name == "uvs") return &r_options.uvs;
  if (p_name == "includeHidden") return &r_options.includeHidden;
  if (p_name == "selectedOnly") return &r_options.selectedOnly;
  if (p_name == "triangulate") return &r_options.triangulate;
  if (p_name == "subdivisions") return &r_options.subdivisions;
  if (p_name == "displacement") return &r_options.displacement;
  if (p_name == "weldVertices") return &r_options.weldVertices;
  return nullptr;
}

// Replaces the scene's selection with the objects in a comma-separated list. Each name is looked
// up as a path first and as a plain object name second. The first miss stops with false and leaves
// the names before it selected, so the caller must not export after a failure.
bool selectByNames(orvo::Scene& r_scene, const std::string& p_names) {
  r_scene.selection.clear();
  size_t start = 0;
  // start can equal the length but not pass it: "A," finds its comma at 1, sets start to 2 and
  // looks up one last empty name.
  while (start <= p_names.size()) {
    const size_t comma = p_names.find(',', start);
    const std::string name = p_names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    orvo::SceneObject* object = r_scene.findObjectByPath(name);
    if (!object) object = r_scene.findObjectByName(name);
    // fail's result serves as an exit status elsewhere; comparing it with 0 turns a non-zero
    // status into the false this function returns.
    if (!object) return fail("export model: the scene has no object " + name) == 0;
    r_scene.selection.push_back(orvo::SmartReference<orvo::SceneObject>(object));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// Derives the writer= label from the path's file type alone. It neither picks the writer nor shows
// that a file was written: a failed export to an .obj path still prints writer=obj beside model=0.
const char* writerOf(const std::string& p_path) {
  using orvo::FileTypeSet;
  if (orvo::pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(orvo::FILE_TYPE_FBX)))) return "fbx";
  if (orvo::pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(orvo::FILE_TYPE_OBJ)))) return "obj";
  if (orvo::pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(orvo::FILE_TYPE_DAE)))) return "dae";
  return "none";
}

// Checks every argument before the GPU session opens, then loads the scene, fills the export
// options and writes the model. Options go on in layers, later ones winning: document units and
// fixed defaults, then --units, --embed and --texture-folder, then --opt, and last the
// selectedOnly that --selected forces.
int runModel(const Args& p_args) {
  std::vector<std::string> positional, materials;
  std::vector<std::pair<std::string, std::string>> flags;
  std::string selected, units, embed, folder;
  bool hasFolder = false;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--material" || a == "--opt" || a == "--selected" || a == "--units" || a == "--embed" ||
        a == "--texture-folder") {
      if (i + 1 >= p_args.size()) return fail(a + " needs a value");
      // Stepping i here consumes the value, so a value that starts with '-' is not taken for an
      // option. --material and --opt accumulate, while a repeated --selected, --units, --embed or
      // --texture-folder keeps the last value.
      const std::string& value = p_args[++i];
      if (a == "--material") {
        materials.push_back(value);
      } else if (a == "--opt") {
        // Splits at the first '=': "lights=0" becomes the pair lights and 0. An empty name, as in
        // "=1", is refused.
        const size_t equals = value.find('=');
        if (equals == std::string::npos || equals == 0) return fail("--opt takes NAME=0|1: " + value);
        flags.emplace_back(value.substr(0, equals), value.substr(equals + 1));
      } else if (a == "--selected") {
        selected = value;
      } else if (a == "--units") {
        units = value;
      } else if (a == "--embed") {
        embed = value;
      } else {
        folder = value;
        hasFolder = true;
      }
      continue;
    }
    // A lone "-" passes this test and counts as a positional argument.
    if (a.size() > 1 && a[0] == '-') return fail("unknown option " + a);
    positional.push_back(a);
  }
  if (positional.size() != 2) return fail(kModelUsage);
  // A throwaway options object used to test the --opt names. After this loop every name in flags
  // is known, which is why the later loop can dereference modelFlag's result without a null check.
  orvo::ModelExportOptions probe;
  for (const auto& [name, value] : flags) {
    if (!modelFlag(probe, name)) return fail("export model: unknown option " + name);
    if (value != "0" && value != "1") return fail("--opt " + name + " takes 0 or 1, not '" + value + "'");
  }
  if (!embed.empty() && embed != "0" && embed != "1") return fail("--embed takes 0 or 1, not '" + embed + "'");
  // -1 means --units was not given. The parse below refuses negative numbers, so a user's value
  // can't be mistaken for it, and the upper limit keeps the later casts to int32_t exact.
  long long sceneUnit = -1, importUnit = -1;
  if (!units.empty()) {
    const size_t comma = units.find(',');
    if (comma == std::string::npos || !parseInt(units.substr(0, comma), sceneUnit) ||
        !parseInt(units.substr(comma + 1), importUnit) || sceneUnit < 0 || importUnit < 0 || sceneUnit > 1000000 ||
        importUnit > 1000000)
      return fail("--units takes SCENE,IMPORT unit indices (0 mm 1 cm 2 m 3 km 4 in 5 ft 6 yd 7 mi): " + units);
  }

  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 1;
  {
    // The enclosing block ends this reference to the scene before gpu.close() runs. A null scene
    // leaves result at 1.
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(positional[0], materials);
    if (scene && scene->document && scene->root) {
      orvo::ModelExportOptions options;
      options.scene = scene.get();
      options.root = scene->root;
      options.sceneUnit = scene->document->sceneUnits;
      options.importUnit = scene->document->importUnits;
      options.unitScale = scene->document->scale;
      options.includeHidden = 1;
      options.embedAssets = options.embedTextures = 0;
      // The comma operator keeps both assignments under the if, so the two units are overridden
      // together: "1,2" gives scene unit 1 and import unit 2.
      if (sceneUnit >= 0) options.sceneUnit = int32_t(sceneUnit), options.importUnit = int32_t(importUnit);
      if (!embed.empty()) options.embedAssets = options.embedTextures = embed == "1" ? 1 : 0;
      if (hasFolder) options.textureFolder = orvo::pathMakeAbsolute(folder.c_str(), orvo::getCurrentDirectory());
      // Runs after the defaults, so "--opt includeHidden=0" undoes the 1 set above.
      for (const auto& [name, value] : flags) *modelFlag(options, name) = value == "1" ? 1 : 0;
      bool ok = true;
      if (!selected.empty()) {
        ok = selectByNames(*scene, selected);
        // Set after the --opt loop, so --selected still limits the export when "--opt
        // selectedOnly=0" was passed too.
        options.selectedOnly = 1;
      }
      if (ok) {
        // Has to wait until the flags are applied, since --opt can switch displacement either way,
        // and has to come before writeFile.
        if (options.displacement) orvo::refreshDisplacementForExport(scene.get());
        const std::string path = orvo::pathMakeAbsolute(positional[1].c_str(), orvo::getCurrentDirectory());
        const bool written = orvo::ModelWriter::writeFile(path, options);
        std::printf("model=%d writer=%s textureFolder=%s\n", written ? 1 : 0, writerOf(path),
                    options.textureFolder.c_str());
        result = written ? 0 : 1;
      }
    } else if (scene) {
      fail("export model: the scene has no document");
    }
    std::fflush(stdout);
  }
  // A session that doesn't close properly makes the exit status 1 even when the model was written.
  if (!gpu.close()) result = 1;
  return result;
}

// Writes each byte up to the terminating zero as two lowercase hex digits, high half first: "Az"
// gives 417a. Control characters and line breaks in the text therefore can't split the output
// line.
std::string hexOf(const char* p_text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char* c = p_text; *c; ++c) {
    out.push_back(kDigits[(static_cast<unsigned char>(*c) >> 4) & 15]);
    out.push_back(kDigits[static_cast<unsigned char>(*c) & 15]);
  }
  return out;
}

// Runs the operations from left to right on one stream, so each starts at the position the
// previous one left. Arguments are checked as they are reached: a malformed operation ends the run
// after the earlier ones have already printed.
int runStream(const Args& p_args) {
  if (p_args.size() < 3) return fail(kStreamUsage);
  orvo::FileStream file;
  if (!file.open(p_args[1].c_str(), orvo::FILE_MODE_READ)) return fail("export fbx-stream: cannot open " + p_args[1]);
  // Holds a pointer to file, which is declared first and so is destroyed after the stream.
  orvo::fbxout::FBXStreamTranslator stream(&file);
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& op = p_args[i];
    if (op == "state") {
      std::printf("state=%s\n", stream.getState() == orvo::fbxout::FBXStreamTranslator::Empty ? "empty" : "closed");
    } else if (op == "pos") {
      std::printf("pos=%lld\n", static_cast<long long>(stream.getPosition()));
    } else if (op == "seek") {
      long long offset = 0;
      // Both operands must exist: in "FILE seek 10 begin" i is 2, i + 2 is 4 and the size is 5.
      // The i += 2 below skips them, and the loop's own step moves to the next operation.
      if (i + 2 >= p_args.size() || !parseInt(p_args[i + 1], offset)) return fail(kStreamUsage);
      const std::string& origin = p_args[i + 2];
      const int code = origin == "begin" ? 0 : origin == "current" ? 1 : origin == "end" ? 2 : -1;
      if (code < 0) return fail("seek takes begin, current or end, not '" + origin + "'");
      // Prints nothing; a following pos shows where the seek ended.
      stream.seek(offset, code);
      i += 2;
    } else if (op == "read-string") {
      long long maximum = 0;
      if (i + 2 >= p_args.size() || !parseInt(p_args[i + 1], maximum) || maximum > (1 << 20) ||
          (p_args[i + 2] != "0" && p_args[i + 2] != "1"))
        return fail("read-string takes MAX (up to 1048576) and 0|1");
      // Allocates one byte more than MAX, and at least two: MAX 16 gives 17 bytes, MAX 0 gives 2.
      // The zero fill leaves the buffer terminated wherever nothing is written.
      std::vector<char> buffer(size_t(maximum > 0 ? maximum : 1) + 1, 0);
      const char* text = stream.readString(buffer.data(), int(maximum), p_args[i + 2] == "1");
      // Keeps a null result apart from an empty string, which prints as "string=" with nothing
      // after it.
      if (text) std::printf("string=%s\n", hexOf(text).c_str());
      else std::printf("string=null\n");
      i += 2;
    } else {
      return fail(kStreamUsage);
    }
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

// Expects the verb in p_args[0], so p_args must not be empty. Any verb other than model or pack is
// handled as fbx-stream.
int runExportModelVerb(const Args& p_args) {
  if (p_args[0] == "model") return runModel(p_args);
  if (p_args[0] == "pack") return runExportPack(p_args);
  return runStream(p_args);
}

}  // namespace kvtool
