// kvtool export gltf and export json.
//   export gltf SCENE OUT.glb [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,NAME...]]
//               [--quality Q] [--threshold T]
//     Runs GLTFExportSettings::write with the document's glTF settings, then the options:
//     --opt sets a flag of the format's settings by its field name (models normals tangents
//     lights cameras materials uvs vertexColors triangulate subdivisions displacement selectedOnly), --selected
//     selects those objects and sets selectedOnly, --quality the texture quality (clamped to
//     0..3 by the export), --threshold the metalness threshold. Last line
//       gltf=0|1 nodes=N meshes=M materials=K images=I cameras=C lights=L bytes=B
//     exit 1 when the export returned false, with its message on standard error.
//   export json SCRIPT
//     One JSONWriter over the script's lines, its text on standard output byte for byte:
//       object KEY|- 0|1    array KEY|- 0|1    end    ascii 0|1
//       value KEY|- bool|i32|u32|i64|f32|f64|str VALUE    element KIND VALUE
//     ("-" for no key; 1 multiline; str takes the C escapes \n \t \r \" \\ \xHH and runs to the
//     end of the line). A bad line prints "SCRIPT: line N: MESSAGE" on standard error, exit 1.
// Both verbs take the environment's locale first (their bytes must not depend on it).
#include "kvtool_exportgltf.h"

#include <cerrno>
#include <clocale>
#include <locale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/path.h"
#include "export/gltfexportsettings.h"
#include "export/jsonwriter.h"
#include "export/sceneexportmap.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

// Both verbs run under the environment's locale, as the program may: their output must not
// depend on it.
void adoptEnvironmentLocale() {
  std::setlocale(LC_ALL, "");
  try {
    std::locale::global(std::locale(""));
  } catch (const std::exception&) {
    // An unknown locale name: the classic one stays.
  }
}

const char* const kGLTFUsage =
    "usage: export gltf SCENE OUT.glb [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,NAME...]] "
    "[--quality Q] [--threshold T]";

bool* formatFlag(orvo::ExportTargetSettings& r_settings, const std::string& p_name) {
  if (p_name == "models") return &r_settings.models;
  if (p_name == "normals") return &r_settings.normals;
  if (p_name == "tangents") return &r_settings.tangents;
  if (p_name == "lights") return &r_settings.lights;
  if (p_name == "cameras") return &r_settings.cameras;
  if (p_name == "materials") return &r_settings.materials;
  if (p_name == "uvs") return &r_settings.uvs;
  if (p_name == "vertexColors") return &r_settings.vertexColors;
  if (p_name == "triangulate") return &r_settings.triangulate;
  if (p_name == "subdivisions") return &r_settings.subdivisions;
  if (p_name == "displacement") return &r_settings.displacement;
  if (p_name == "selectedOnly") return &r_settings.selectedOnly;
  return nullptr;
}

bool selectNamed(orvo::Scene& r_scene, const std::string& p_names) {
  r_scene.selection.clear();
  size_t start = 0;
  while (start <= p_names.size()) {
    const size_t comma = p_names.find(',', start);
    const std::string name = p_names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    orvo::SceneObject* object = r_scene.findObjectByPath(name);
    if (!object) object = r_scene.findObjectByName(name);
    if (!object) return fail("export gltf: the scene has no object " + name) == 0;
    r_scene.selection.push_back(orvo::SmartReference<orvo::SceneObject>(object));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace

int runExportGLTFVerb(const Args& p_args) {
  std::vector<std::string> positional, materials;
  std::vector<std::pair<std::string, std::string>> flags;
  std::string selected, quality, threshold;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--validate") continue;
    if (a == "--material" || a == "--opt" || a == "--selected" || a == "--quality" || a == "--threshold") {
      if (i + 1 >= p_args.size()) return fail(a + " needs a value");
      const std::string& value = p_args[++i];
      if (a == "--material") {
        materials.push_back(value);
      } else if (a == "--opt") {
        const size_t equals = value.find('=');
        if (equals == std::string::npos || equals == 0) return fail("--opt takes NAME=0|1: " + value);
        flags.emplace_back(value.substr(0, equals), value.substr(equals + 1));
      } else if (a == "--selected") {
        selected = value;
      } else if (a == "--quality") {
        quality = value;
      } else {
        threshold = value;
      }
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return fail("unknown option " + a);
    positional.push_back(a);
  }
  if (positional.size() != 2) return fail(kGLTFUsage);
  adoptEnvironmentLocale();

  orvo::GLTFExportSettings request;
  orvo::ExportTargetSettings format;
  for (const auto& [name, value] : flags) {
    bool* flag = formatFlag(format, name);
    if (!flag) return fail("export gltf: unknown option " + name);
    if (value != "0" && value != "1") return fail("--opt " + name + " takes 0 or 1, not '" + value + "'");
  }
  long long qualityValue = 0;
  if (!quality.empty() && !parseInt(quality, qualityValue)) return fail("--quality takes a whole number: " + quality);
  double thresholdValue = 0;
  if (!threshold.empty() && (!parseDouble(threshold, thresholdValue) || !std::isfinite(thresholdValue)))
    return fail("--threshold takes a number: " + threshold);

  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 1;
  {
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(positional[0], materials);
    if (scene && scene->document) {
      orvo::DocumentSceneObject& document = *scene->document;
      request.scene = scene.get();
      request.metalnessThreshold = document.gltfMetalnessThreshold;
      request.textureQuality = document.gltfTextureQuality;
      request.format = document.exportTargets[orvo::EXPORT_GLTF];
      request.format.selectedOnly = false;
      for (const auto& [name, value] : flags) *formatFlag(request.format, name) = value == "1";
      bool ok = true;
      if (!selected.empty()) {
        ok = selectNamed(*scene, selected);
        request.format.selectedOnly = true;
      }
      if (!quality.empty()) request.textureQuality = int32_t(std::max(-1000000LL, std::min(qualityValue, 1000000LL)));
      if (!threshold.empty()) request.metalnessThreshold = float(thresholdValue);
      request.format.path = orvo::pathMakeAbsolute(positional[1].c_str(), orvo::getCurrentDirectory());
      if (ok) {
        if (request.format.displacement) orvo::refreshDisplacementForExport(scene.get());
        std::string error;
        orvo::GLTFExportSummary summary;
        const bool written = request.write(&error, &summary);
        std::printf("gltf=%d nodes=%u meshes=%u materials=%u images=%u cameras=%u lights=%u bytes=%llu\n",
                    written ? 1 : 0, summary.nodes, summary.meshes, summary.materials, summary.images, summary.cameras,
                    summary.lights, static_cast<unsigned long long>(summary.bytes));
        result = written ? 0 : 1;
      }
    } else if (scene) {
      fail("export gltf: the scene has no document");
    }
    std::fflush(stdout);
  }
  if (!gpu.close()) result = 1;
  return result;
}

namespace {

// A str value's C escapes; false with r_error for a bad escape.
bool unescape(const std::string& p_text, std::string& r_out, std::string& r_error) {
  r_out.clear();
  for (size_t i = 0; i < p_text.size(); ++i) {
    const char c = p_text[i];
    if (c != '\\') {
      r_out += c;
      continue;
    }
    if (++i >= p_text.size()) return (r_error = "a backslash ends the text", false);
    const char e = p_text[i];
    if (e == 'n') r_out += '\n';
    else if (e == 't') r_out += '\t';
    else if (e == 'r') r_out += '\r';
    else if (e == '"') r_out += '"';
    else if (e == '\\') r_out += '\\';
    else if (e == 'x') {
      auto hex = [](char h) -> int {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        return -1;
      };
      const int hi = i + 1 < p_text.size() ? hex(p_text[i + 1]) : -1;
      const int lo = i + 2 < p_text.size() ? hex(p_text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return (r_error = "\\x takes two hex digits", false);
      r_out += char(hi * 16 + lo);
      i += 2;
    } else {
      return (r_error = std::string("unknown escape \\") + e, false);
    }
  }
  return true;
}

// Whole-text number parses (C locale); false for trailing text.
bool wholeLongLong(const std::string& p_text, long long& r_value) { return parseInt(p_text, r_value); }

bool wholeUnsigned(const std::string& p_text, unsigned long long& r_value) {
  if (p_text.empty() || p_text[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  r_value = std::strtoull(p_text.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

bool wholeDouble(const std::string& p_text, double& r_value) {
  if (p_text.empty()) return false;
  std::istringstream stream(p_text);
  stream.imbue(std::locale::classic());
  // istream does not read "nan" and "inf": strtod does, and its locale only matters for a
  // decimal point, which these spellings have none of.
  if (p_text.find_first_of("nNiI") != std::string::npos) {
    char* end = nullptr;
    r_value = std::strtod(p_text.c_str(), &end);
    return end && *end == '\0';
  }
  stream >> r_value;
  return !stream.fail() && stream.peek() == std::char_traits<char>::eof();
}

// Writes one value of a kind; false with r_error.
bool writeValue(orvo::JSONWriter& r_writer, const char* p_key, const std::string& p_kind, const std::string& p_value,
                std::string& r_error) {
  if (p_kind == "bool") {
    if (p_value != "0" && p_value != "1" && p_value != "true" && p_value != "false")
      return (r_error = "bool takes 0, 1, true or false", false);
    r_writer.value(p_key, p_value == "1" || p_value == "true");
    return true;
  }
  if (p_kind == "i32" || p_kind == "i64") {
    long long v = 0;
    if (!wholeLongLong(p_value, v)) return (r_error = p_kind + " takes a whole number: " + p_value, false);
    if (p_kind == "i32" && (v < INT32_MIN || v > INT32_MAX)) return (r_error = "i32 out of range: " + p_value, false);
    if (p_kind == "i32") r_writer.value(p_key, int32_t(v));
    else r_writer.value(p_key, int64_t(v));
    return true;
  }
  if (p_kind == "u32") {
    unsigned long long v = 0;
    if (!wholeUnsigned(p_value, v) || v > UINT32_MAX) return (r_error = "u32 takes 0 to 4294967295: " + p_value, false);
    r_writer.value(p_key, uint32_t(v));
    return true;
  }
  if (p_kind == "f32" || p_kind == "f64") {
    double v = 0;
    if (!wholeDouble(p_value, v)) return (r_error = p_kind + " takes a number: " + p_value, false);
    if (p_kind == "f32") r_writer.value(p_key, float(v));
    else r_writer.value(p_key, v);
    return true;
  }
  if (p_kind == "str") {
    std::string text;
    if (!unescape(p_value, text, r_error)) return false;
    r_writer.value(p_key, text.data(), text.size());
    return true;
  }
  return (r_error = "unknown kind " + p_kind + " (bool i32 u32 i64 f32 f64 str)", false);
}

// The first blank-separated word of p_text from r_at on.
std::string word(const std::string& p_text, size_t& r_at) {
  while (r_at < p_text.size() && (p_text[r_at] == ' ' || p_text[r_at] == '\t')) ++r_at;
  const size_t start = r_at;
  while (r_at < p_text.size() && p_text[r_at] != ' ' && p_text[r_at] != '\t') ++r_at;
  return p_text.substr(start, r_at - start);
}

bool runJSONLine(orvo::JSONWriter& r_writer, const std::string& p_line, std::string& r_error) {
  size_t at = 0;
  const std::string command = word(p_line, at);
  if (command == "end") {
    if (!word(p_line, at).empty()) return (r_error = "end takes nothing", false);
    r_writer.end();
    return true;
  }
  if (command == "object" || command == "array") {
    const std::string key = word(p_line, at), multiline = word(p_line, at);
    if (key.empty() || (multiline != "0" && multiline != "1") || !word(p_line, at).empty())
      return (r_error = command + " takes KEY|- 0|1", false);
    const char* k = key == "-" ? nullptr : key.c_str();
    if (command == "object") r_writer.beginObject(k, multiline == "1");
    else r_writer.beginArray(k, multiline == "1");
    return true;
  }
  if (command == "ascii") {
    const std::string flag = word(p_line, at);
    if ((flag != "0" && flag != "1") || !word(p_line, at).empty()) return (r_error = "ascii takes 0|1", false);
    r_writer.asciiOnly = flag == "1";
    return true;
  }
  if (command == "value" || command == "element") {
    std::string key = "-";
    if (command == "value") key = word(p_line, at);
    const std::string kind = word(p_line, at);
    if (key.empty() || kind.empty()) return (r_error = command + " takes " + (command == "value" ? "KEY|- " : "") + "KIND VALUE", false);
    // The value: one word, or for str the rest of the line after one blank.
    std::string value;
    if (kind == "str") {
      if (at < p_line.size()) value = p_line.substr(at + 1);
    } else {
      value = word(p_line, at);
      if (!word(p_line, at).empty()) return (r_error = "one value only", false);
    }
    std::string unescapedKey = key;
    if (key != "-" && !unescape(key, unescapedKey, r_error)) return false;
    return writeValue(r_writer, key == "-" ? nullptr : unescapedKey.c_str(), kind, value, r_error);
  }
  return (r_error = "unknown command '" + command + "' (object array end ascii value element)", false);
}

}  // namespace

int runExportJSONVerb(const Args& p_args) {
  if (p_args.size() != 2) return fail("usage: export json SCRIPT");
  adoptEnvironmentLocale();
  const std::string& path = p_args[1];
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("export json: cannot read " + path + ": " + std::strerror(errno));
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();
  orvo::JSONWriter writer;
  size_t start = 0;
  uint32_t lineNumber = 0;
  while (start < text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string line = text.substr(start, stop - start);
    start = stop + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t at = 0;
    const std::string first = word(line, at);
    if (first.empty() || first[0] == '#') continue;
    std::string error;
    if (!runJSONLine(writer, line, error)) {
      printErrorLine(path + ": line " + std::to_string(lineNumber) + ": " + error);
      return 1;
    }
  }
  const std::string& out = writer.text();
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    return fail("export json: cannot write standard output");
  return 0;
}

}  // namespace kvtool
