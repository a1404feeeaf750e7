// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool brush: the brush model on the command line: its fields, dynamics and hash, its stored
// forms, the lazy-mouse smoother, the outline triangulation and the symmetry and stencil
// geometry. Every verb takes the brush options, applied in this order to a default brush:
//   --json PRESET.json   (fromJSON)   --chunks IN.blk   (readChunks)
//   --set PATH=V ...     (a field)     --validate        (validate)
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "core/json.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "paint/brushrandom.h"
#include "paint/brushsettings.h"
#include "paint/polygontriangulation.h"
#include "paint/strokesmoother.h"
#include "resource/texturereference.h"
#include "resource/textureresource.h"

namespace {

using orvo::BrushParam;
using orvo::BrushSettings;

// Nine significant digits are enough to tell any two float values apart, so a printed float field
// can be given back to --set without loss; 0.1f, for example, prints as 0.100000001. The parameter
// is a double because floats widen to it exactly.
std::string number(double p_value) {
  char text[64];
  // No "-0": a zero prints as 0 whatever its sign.
  std::snprintf(text, sizeof(text), "%.9g", p_value == 0.0 ? 0.0 : p_value);
  return text;
}

// Reads a whole file into memory, for text and block files alike. Binary mode keeps the bytes as
// stored, with no newline translation, which the block data depends on.
bool readFile(const std::string& p_path, std::string& r_bytes) {
  std::ifstream in(p_path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  r_bytes = out.str();
  // Tests bad() alone, so reaching the end is not an error and an empty file succeeds with an
  // empty string. Callers that need content find out when they parse it.
  return !in.bad();
}

// ---- Fields by path ------------------------------------------------------------------------

// One field: how it prints and how a text sets it (false: not a value of its kind).
struct Field {
  // The text before the first '=' of a --set, compared exactly and with case; it is also the key
  // show() prints.
  std::string path;
  // Gives the text printed after the '='. For most fields set() accepts the same text, but the
  // texture fields print a description (a name or a size) instead of what was given to load them.
  std::function<std::string(const BrushSettings&)> get;
  // Changes the brush in place and reports a bad text by returning false; applyBrushOptions()
  // turns that into the message naming the value and the path.
  std::function<bool(BrushSettings&, const std::string&)> set;
};

template <class T>
bool parseInteger(const std::string& p_text, T& r_value, long long p_lo, long long p_hi) {
  // The text is parsed into a wide type and checked against the bounds before it is narrowed to T.
  // A byte field therefore refuses 256, where a plain cast would wrap it to 0. On failure r_value
  // keeps its old value.
  long long v = 0;
  if (!kvtool::parseInt(p_text, v) || v < p_lo || v > p_hi) return false;
  r_value = T(v);
  return true;
}

bool parseBrushFloat(const std::string& p_text, float& r_value) {
  double v = 0;
  // Accepts exactly the lower-case word "nan", ahead of the general parser, so that a --set can
  // put a NaN into a float field, for instance to see what --validate makes of it.
  if (p_text == "nan") {
    r_value = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  if (!kvtool::parseDouble(p_text, v)) return false;
  r_value = float(v);
  return true;
}

bool parseVector3(const std::string& p_text, float* r_xyz) {
  std::stringstream in(p_text);
  std::string part;
  int i = 0;
  // Components are collected here first and copied out only once three have parsed, so a bad text
  // such as "1,2,x" leaves the target vector as it was.
  float values[3];
  while (std::getline(in, part, ',')) {
    if (i >= 3 || !parseBrushFloat(part, values[i])) return false;
    ++i;
  }
  // Catches too few components; the test inside the loop catches a fourth one before it could be
  // written past the end of values.
  if (i != 3) return false;
  for (int k = 0; k < 3; ++k) r_xyz[k] = values[k];
  return true;
}

template <class Member>
Field byteField(const std::string& p_path, Member p_member) {
  // p_member maps a brush to a reference to one of its fields, so a single accessor serves both
  // directions. It takes a non-const brush because the setter writes through it; the const_cast in
  // the getter is there to call it and nothing is written through the result. The other field
  // builders below work the same way.
  return {p_path, [p_member](const BrushSettings& b) { return std::to_string(int(p_member(const_cast<BrushSettings&>(b)))); },
          [p_member](BrushSettings& b, const std::string& t) { return parseInteger(t, p_member(b), 0, 255); }};
}

template <class Member>
Field boolField(const std::string& p_path, Member p_member) {
  // Prints 1 or 0 and accepts just those two; words such as "true" are refused.
  return {p_path, [p_member](const BrushSettings& b) { return std::string(p_member(const_cast<BrushSettings&>(b)) ? "1" : "0"); },
          [p_member](BrushSettings& b, const std::string& t) {
            // Parsed into an int first, because parseInteger() writes through a reference of its
            // target's type and the field itself is a bool.
            int v = 0;
            if (!parseInteger(t, v, 0, 1)) return false;
            p_member(b) = v != 0;
            return true;
          }};
}

template <class Member>
Field intField(const std::string& p_path, Member p_member) {
  // Takes the full 32-bit range. Enumerations and counts go through here too, so a number with no
  // meaning for the field is still stored; limits, where wanted, are left to --validate, which
  // runs after the sets.
  return {p_path, [p_member](const BrushSettings& b) { return std::to_string(p_member(const_cast<BrushSettings&>(b))); },
          [p_member](BrushSettings& b, const std::string& t) {
            return parseInteger(t, p_member(b), INT32_MIN, INT32_MAX);
          }};
}

template <class Member>
Field floatField(const std::string& p_path, Member p_member) {
  // Unlike the integer fields this has no bounds, and it accepts "nan" through parseBrushFloat().
  return {p_path, [p_member](const BrushSettings& b) { return number(p_member(const_cast<BrushSettings&>(b))); },
          [p_member](BrushSettings& b, const std::string& t) { return parseBrushFloat(t, p_member(b)); }};
}

// One field for three floats of a symmetry plane, written "x,y,z". p_part picks the vector: 't'
// translation, 'r' rotation, 's' scale, and any other letter (makeFields() passes 'p') the pivot.
Field planeField(const std::string& p_path, bool p_radial, char p_part) {
  // Returns a pointer into the brush it is given, so it must be called afresh for each brush and
  // the pointer not kept. Both closures below copy this lambda, which holds nothing but the two
  // selectors.
  auto values = [p_radial, p_part](BrushSettings& b) -> float* {
    orvo::XForm& plane = p_radial ? b.symmetry.radialPlane : b.symmetry.mirrorPlane;
    switch (p_part) {
      case 't': return plane.translation;
      case 'r': return plane.rotation;
      case 's': return plane.scale;
      default: return plane.pivot;
    }
  };
  return {p_path,
          [values](const BrushSettings& b) {
            const float* v = values(const_cast<BrushSettings&>(b));
            return number(v[0]) + "," + number(v[1]) + "," + number(v[2]);
          },
          [values](BrushSettings& b, const std::string& t) {
            // parseVector3() writes through the pointer only on success, so a refused text leaves
            // the plane and its matrix in agreement.
            if (!parseVector3(t, values(b))) return false;
            // The plane's matrix follows its new values, as the editor's fields rebuild it.
            b.symmetry.mirrorPlane.getMatrix();
            // Both planes are refreshed whichever one the field belongs to; the returned matrices
            // are not needed here.
            b.symmetry.radialPlane.getMatrix();
            return true;
          }};
}

// Set by a "stencil.texture=WxH" or "tip=FILE" field; needs the GPU.
kvtool::GpuSession* g_gpu = nullptr;

// Builds the table behind show, --set and kvtoolBrushFieldValues(). The order of the push_back
// calls is the order of the printed lines, so moving an entry changes the output of these. Paths
// must be unique: on a duplicate, show would print both entries while --set would reach only the
// later one.
std::vector<Field> makeFields() {
  std::vector<Field> f;
  // Any text is accepted, an empty one included, so "--set name=" clears the name.
  f.push_back({"name", [](const BrushSettings& b) { return b.tip.name; },
               [](BrushSettings& b, const std::string& t) {
                 b.tip.name = t;
                 return true;
               }});
  f.push_back(intField("shape", [](BrushSettings& b) -> int32_t& { return b.tip.shape; }));
  f.push_back(byteField("directional", [](BrushSettings& b) -> uint8_t& { return b.tip.directional; }));
  f.push_back(byteField("adaptiveFlow", [](BrushSettings& b) -> uint8_t& { return b.tip.adaptiveFlow; }));
  f.push_back(byteField("pixelMode", [](BrushSettings& b) -> uint8_t& { return b.tip.pixelMode; }));
  f.push_back(intField("texFrames", [](BrushSettings& b) -> int32_t& { return b.tip.texFrames; }));
  f.push_back(byteField("texSequential", [](BrushSettings& b) -> uint8_t& { return b.tip.texSequential; }));
  f.push_back(floatField("texContrast", [](BrushSettings& b) -> float& { return b.tip.texContrast; }));
  // Prints the texture's name, "unnamed" for a texture without one, or "none". Setting it takes
  // the path of an image file to load, or "none".
  f.push_back({"tip",
               [](const BrushSettings& b) {
                 if (!b.tip.tipTexture) return std::string("none");
                 const char* name = b.tip.tipTexture->name();
                 return std::string(name ? name : "unnamed");
               },
               [](BrushSettings& b, const std::string& t) {
                 // Handled before the device check, so a texture can be removed without a GPU;
                 // needsGpu() makes the same exception.
                 if (t == "none") {
                   b.tip.tipTexture.reset();
                   return true;
                 }
                 // Loading needs the session that runBrush() or setKvtoolBrushGpu() has put in
                 // g_gpu. Without an open one the set is refused like a malformed value.
                 if (!g_gpu || !g_gpu->isOpen()) return false;
                 std::string error;
                 // The loader's reason stays in the local string, since set() can report only
                 // success or failure. The handle is assigned before the test, so after a failed
                 // load the former tip texture is gone.
                 b.tip.tipTexture = orvo::getTextureResource(t.c_str(), cpr::TextureDesc(), orvo::TEXTURE_FLAG_MIPS, true, &error);
                 return bool(b.tip.tipTexture);
               }});
  // Position is meaning here: entry i names params[i]. A new parameter needs its name at the same
  // index both here and in paramIndex(); a forgotten entry would be a null pointer, which the
  // std::string built from it in the loop cannot take.
  static const char* const kParams[orvo::BRUSH_PARAM_COUNT] = {"hardness", "spacing", "size",   "scatter", "opacity",
                                                               "flow",     "angle",   "squish", "warp"};
  // Adds five paths for each parameter. With i = 2, for instance, p is "size" and "size.value"
  // refers to params[2].value.
  for (int32_t i = 0; i < orvo::BRUSH_PARAM_COUNT; ++i) {
    const std::string p = kParams[i];
    // The accessors capture i by value because they are called long after this loop has ended.
    f.push_back(floatField(p + ".value", [i](BrushSettings& b) -> float& { return b.tip.params[i].value; }));
    f.push_back(floatField(p + ".jitter", [i](BrushSettings& b) -> float& { return b.tip.params[i].jitter; }));
    f.push_back(byteField(p + ".pressureSource", [i](BrushSettings& b) -> uint8_t& { return b.tip.params[i].pressureSource; }));
    f.push_back(byteField(p + ".jitterPressureSource",
                          [i](BrushSettings& b) -> uint8_t& { return b.tip.params[i].jitterPressureSource; }));
    f.push_back(floatField(p + ".customMin", [i](BrushSettings& b) -> float& { return b.tip.params[i].customMin; }));
  }
  f.push_back(byteField("projection.mode", [](BrushSettings& b) -> uint8_t& { return b.projection.mode; }));
  f.push_back(byteField("projection.sizeSpace", [](BrushSettings& b) -> uint8_t& { return b.projection.sizeSpace; }));
  f.push_back(byteField("projection.contiguousOnly", [](BrushSettings& b) -> uint8_t& { return b.projection.contiguousOnly; }));
  f.push_back(floatField("projection.falloff", [](BrushSettings& b) -> float& { return b.projection.falloff; }));
  f.push_back(floatField("projection.maxAngle", [](BrushSettings& b) -> float& { return b.projection.maxAngle; }));
  f.push_back(byteField("projection.refNormal", [](BrushSettings& b) -> uint8_t& { return b.projection.refNormal; }));
  f.push_back(byteField("projection.testNormal", [](BrushSettings& b) -> uint8_t& { return b.projection.testNormal; }));
  f.push_back(byteField("projection.distortionCompensation",
                        [](BrushSettings& b) -> uint8_t& { return b.projection.distortionCompensation; }));
  f.push_back(byteField("projection.occlusion", [](BrushSettings& b) -> uint8_t& { return b.projection.occlusion; }));
  f.push_back(byteField("symmetry.enabled", [](BrushSettings& b) -> uint8_t& { return b.symmetry.enabled; }));
  f.push_back(intField("symmetry.mode", [](BrushSettings& b) -> int32_t& { return b.symmetry.mode; }));
  f.push_back(intField("symmetry.attachment", [](BrushSettings& b) -> int32_t& { return b.symmetry.attachment; }));
  // Written out by hand because the id is a 64-bit unsigned number, beyond what intField() can
  // hold.
  f.push_back({"symmetry.objectId", [](const BrushSettings& b) { return std::to_string(b.symmetry.objectId); },
               [](BrushSettings& b, const std::string& t) {
                 char* end = nullptr;
                 // strtoull would turn an empty text into 0 and "-1" into 18446744073709551615
                 // without complaint, so both are refused beforehand.
                 if (t.empty() || t[0] == '-') return false;
                 // Base 0 lets the prefix choose the notation: "16" and "0x10" are both sixteen,
                 // while a leading zero means octal, so "010" is eight.
                 const unsigned long long v = std::strtoull(t.c_str(), &end, 0);
                 // Something left after the digits, as in "12x", makes the whole text invalid.
                 if (*end) return false;
                 b.symmetry.objectId = v;
                 return true;
               }});
  f.push_back(intField("symmetry.count", [](BrushSettings& b) -> int32_t& { return b.symmetry.count; }));
  f.push_back(intField("symmetry.mirrorAxis", [](BrushSettings& b) -> int32_t& { return b.symmetry.mirrorAxis; }));
  f.push_back(intField("symmetry.radialAxis", [](BrushSettings& b) -> int32_t& { return b.symmetry.radialAxis; }));
  // Eight paths, the mirror plane's first: symmetry.mirrorPlane.t, .r, .s and .p, then the same
  // four under symmetry.radialPlane.
  for (int radial = 0; radial < 2; ++radial)
    for (char part : {'t', 'r', 's', 'p'})
      f.push_back(planeField(std::string("symmetry.") + (radial ? "radialPlane." : "mirrorPlane.") + part, radial != 0, part));
  f.push_back(intField("lazy.averageCount", [](BrushSettings& b) -> int32_t& { return b.lazy.averageCount; }));
  f.push_back(intField("lazy.laziness", [](BrushSettings& b) -> int32_t& { return b.lazy.laziness; }));
  f.push_back(intField("lazy.curvePercent", [](BrushSettings& b) -> int32_t& { return b.lazy.curvePercent; }));
  f.push_back(intField("lazy.stepPixels", [](BrushSettings& b) -> int32_t& { return b.lazy.stepPixels; }));
  f.push_back(boolField("stencil.enabled", [](BrushSettings& b) -> bool& { return b.stencil.enabled; }));
  f.push_back(floatField("stencil.scaleU", [](BrushSettings& b) -> float& { return b.stencil.scaleU; }));
  f.push_back(floatField("stencil.scaleV", [](BrushSettings& b) -> float& { return b.stencil.scaleV; }));
  f.push_back(floatField("stencil.offsetX", [](BrushSettings& b) -> float& { return b.stencil.offsetX; }));
  f.push_back(floatField("stencil.offsetY", [](BrushSettings& b) -> float& { return b.stencil.offsetY; }));
  f.push_back(floatField("stencil.rotation", [](BrushSettings& b) -> float& { return b.stencil.rotation; }));
  f.push_back(floatField("stencil.blur", [](BrushSettings& b) -> float& { return b.stencil.blur; }));
  f.push_back(boolField("stencil.repeat", [](BrushSettings& b) -> bool& { return b.stencil.repeat; }));
  f.push_back(floatField("stencil.fade", [](BrushSettings& b) -> float& { return b.stencil.fade; }));
  f.push_back(boolField("stencil.invert", [](BrushSettings& b) -> bool& { return b.stencil.invert; }));
  f.push_back(floatField("stencil.brightness", [](BrushSettings& b) -> float& { return b.stencil.brightness; }));
  f.push_back(floatField("stencil.contrast", [](BrushSettings& b) -> float& { return b.stencil.contrast; }));
  // Prints only the texture's size, or "none". Setting takes four forms, tried in this order:
  // "none", a reference starting with "@Tex", a size WxH, and otherwise an image file. Giving back
  // a printed size thus makes a new texture of that size and does not restore the one that was
  // loaded.
  f.push_back({"stencil.texture",
               [](const BrushSettings& b) {
                 if (!b.stencil.texture) return std::string("none");
                 return std::to_string(b.stencil.texture->desc().width) + "x" + std::to_string(b.stencil.texture->desc().height);
               },
               [](BrushSettings& b, const std::string& t) {
                 if (t == "none") {
                   b.stencil.texture.reset();
                   return true;
                 }
                 uint32_t w = 0, h = 0;
                 // Tested once, ahead of the three forms that create or load a texture; "none" has
                 // already returned by then.
                 if (!g_gpu || !g_gpu->isOpen()) return false;
                 if (t.compare(0, 4, "@Tex") == 0) {
                   // A texture reference as a brush file stores it, sampler keys and all.
                   cpr::TextureDesc desc;
                   uint32_t flags = 0;
                   b.stencil.texture = orvo::loadTextureReferenceNow(t, desc, flags, nullptr);
                   return bool(b.stencil.texture);
                 }
                 // The size is tried before the file name, so a file whose name reads as WxH has
                 // to be given with a path, such as "./64x64".
                 if (!kvtool::parseSize(t, 16384, w, h)) {
                   // Not WxH: an image file.
                   std::string error;
                   b.stencil.texture = orvo::getTextureResource(t.c_str(), cpr::TextureDesc(), 0, true, &error);
                   return bool(b.stencil.texture);
                 }
                 cpr::TextureDesc desc;
                 desc.width = uint16_t(w);
                 desc.height = uint16_t(h);
                 // The empty image handle means no pixels are supplied, only the size in desc.
                 b.stencil.texture = orvo::createTextureResource(desc, orvo::ImageHandle(), 0);
                 return bool(b.stencil.texture);
               }});
  return f;
}

// The table is built on first use and not changed afterwards, so pointers to its entries, like the
// one applyBrushOptions() keeps while setting a field, stay valid.
const std::vector<Field>& fields() {
  static const std::vector<Field> s_fields = makeFields();
  return s_fields;
}

// Prints one PATH=value line per field in table order, then the brush's hash as 16 hexadecimal
// digits padded with zeros.
void show(const BrushSettings& p_brush) {
  for (const Field& field : fields()) std::printf("%s=%s\n", field.path.c_str(), field.get(p_brush).c_str());
  std::printf("hash=0x%016" PRIx64 "\n", p_brush.hash());
}

// ---- Options -------------------------------------------------------------------------------

// Loads a JSON file; an invalid node and the reason on failure.
orvo::JSONNode loadJSON(const std::string& p_path, std::string& r_error) {
  std::string text;
  if (!readFile(p_path, text)) {
    r_error = "cannot read '" + p_path + "'";
    return orvo::JSONNode();
  }
  // cJSON reads the text as a C string, so parsing ends at the first zero byte if the file holds
  // one.
  cJSON* root = cJSON_Parse(text.c_str());
  if (!root) {
    r_error = "'" + p_path + "' is not JSON";
    return orvo::JSONNode();
  }
  // The parsed tree is handed to a counted JSONRef, and the node is given that reference along
  // with the root. No cJSON_Delete belongs here: the returned node still points into the tree.
  orvo::SmartReference<orvo::JSONRef> document(new orvo::JSONRef(root));
  return orvo::JSONNode(document, root);
}

// Splits the arguments: the brush options are consumed (applied in their fixed order to
// r_brush), the rest are returned in order. False with a message on a bad option.
bool applyBrushOptions(const kvtool::Args& p_args, size_t p_first, BrushSettings& r_brush,
                       std::vector<std::string>& r_rest, std::string& r_error) {
  // The options are only collected in the first pass and applied afterwards, which is what makes
  // the order fixed however they are mixed on the command line. A repeated --json or --chunks
  // keeps the last value, while each --set is kept. On failure r_brush may already be partly
  // changed, so callers should drop it.
  std::string json, chunks;
  std::vector<std::string> sets;
  bool validate = false;
  for (size_t i = p_first; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--validate") {
      validate = true;
    } else if (a == "--json" || a == "--chunks" || a == "--set") {
      if (i + 1 >= p_args.size()) {
        r_error = a + " needs a value";
        return false;
      }
      const std::string& value = p_args[++i];
      if (a == "--json") json = value;
      if (a == "--chunks") chunks = value;
      if (a == "--set") sets.push_back(value);
    } else {
      r_rest.push_back(a);
      // An option not known here belongs to the verb and is passed on together with its value, so
      // that the value is not taken for a brush option. restOption() and positionals() rely on the
      // two staying next to each other. It also means a verb option without a value cannot be
      // added without changing this line.
      if (a.size() > 2 && a[0] == '-' && a[1] == '-' && i + 1 < p_args.size()) r_rest.push_back(p_args[++i]);
    }
  }
  if (!json.empty()) {
    // loadJSON() has already put its reason in r_error when the node is invalid, so nothing is
    // added here.
    orvo::JSONNode node = loadJSON(json, r_error);
    if (!node.isValid()) return false;
    if (!r_brush.fromJSON(node)) {
      r_error = "'" + json + "' holds no brush object";
      return false;
    }
  }
  // Read after the preset, so the blocks are applied on top of whatever the JSON has set.
  if (!chunks.empty()) {
    std::string bytes;
    if (!readFile(chunks, bytes)) {
      r_error = "cannot read '" + chunks + "'";
      return false;
    }
    orvo::MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    orvo::Serializer serializer(&stream);
    r_brush.readChunks(serializer);
  }
  // Applied in command-line order, so of two sets of the same path the later one wins.
  for (const std::string& set : sets) {
    // Splits at the first '=', which lets the value contain more of them. For "size.value=0.5" the
    // path is "size.value" and the value "0.5". An empty path is refused, an empty value is not:
    // whether it fits is up to the field.
    const size_t equals = set.find('=');
    if (equals == std::string::npos || equals == 0) {
      r_error = "--set needs PATH=VALUE, not '" + set + "'";
      return false;
    }
    const std::string path = set.substr(0, equals), value = set.substr(equals + 1);
    // A plain search through the table; the pointer is into the static vector of fields().
    const Field* field = nullptr;
    for (const Field& f : fields())
      if (f.path == path) field = &f;
    if (!field) {
      r_error = "unknown brush field '" + path + "'";
      return false;
    }
    if (!field->set(r_brush, value)) {
      r_error = "'" + value + "' is not a value of " + path;
      return false;
    }
  }
  // Runs last so that it sees the final values, including those a --set has put out of range.
  if (validate) r_brush.validate();
  return true;
}

// 2: a --set loads a texture (the verb fails without a device); 1: blocks or a preset may name
// textures (they load when a device opens); 0: no texture can come in.
int needsGpu(const kvtool::Args& p_args) {
  // Looks at the raw arguments, before applyBrushOptions() parses them, because the device must be
  // open by the time a set or a preset loads its texture.
  int need = 0;
  // Stops one short of the end: an option in the last place has no value and is reported later by
  // applyBrushOptions().
  for (size_t i = 0; i + 1 < p_args.size(); ++i)
    if (p_args[i] == "--chunks" || p_args[i] == "--json") need = 1;
  // A second pass, so that a texture set outranks a preset or block file wherever it stands.
  // rfind(..., 0) == 0 is a prefix test; "none" is excluded because removing a texture needs no
  // device.
  for (size_t i = 0; i + 1 < p_args.size(); ++i)
    if (p_args[i] == "--set" && (p_args[i + 1].rfind("stencil.texture=", 0) == 0 || p_args[i + 1].rfind("tip=", 0) == 0) &&
        p_args[i + 1] != "stencil.texture=none" && p_args[i + 1] != "tip=none")
      return 2;
  return need;
}

// "--name value" among the rest.
bool restOption(const std::vector<std::string>& p_rest, const std::string& p_name, std::string& r_value) {
  // The first match wins. An option repeated on purpose, like --object, is therefore walked by its
  // verb itself.
  for (size_t i = 0; i + 1 < p_rest.size(); ++i)
    if (p_rest[i] == p_name) {
      r_value = p_rest[i + 1];
      return true;
    }
  return false;
}

// Drops each "--name value" pair and keeps the rest in order: "size --view-aspect 1.5 0" gives
// "size" and "0". A single dash does not start an option, so negative numbers such as "-0.5"
// survive as arguments.
std::vector<std::string> positionals(const std::vector<std::string>& p_rest) {
  std::vector<std::string> out;
  for (size_t i = 0; i < p_rest.size(); ++i) {
    if (p_rest[i].size() > 2 && p_rest[i][0] == '-' && p_rest[i][1] == '-') {
      ++i;
      continue;
    }
    out.push_back(p_rest[i]);
  }
  return out;
}

// Index into params for a name, or -1. The names must stand in the same order as in makeFields().
int paramIndex(const std::string& p_name) {
  static const char* const kParams[orvo::BRUSH_PARAM_COUNT] = {"hardness", "spacing", "size",   "scatter", "opacity",
                                                               "flow",     "angle",   "squish", "warp"};
  for (int i = 0; i < orvo::BRUSH_PARAM_COUNT; ++i)
    if (p_name == kParams[i]) return i;
  return -1;
}

// Fails on the first part that is not a number and on an empty text. The number of values is not
// checked here, so each caller compares the size with what it needs. After a failure r_values may
// hold the parts read so far.
bool splitNumbers(const std::string& p_text, char p_separator, std::vector<double>& r_values) {
  std::stringstream in(p_text);
  std::string part;
  r_values.clear();
  while (std::getline(in, part, p_separator)) {
    double v = 0;
    if (!kvtool::parseDouble(part, v)) return false;
    r_values.push_back(v);
  }
  return !r_values.empty();
}

// ---- Verbs ---------------------------------------------------------------------------------

int verbRandom(const kvtool::Args& p_args) {
  // Gets the raw arguments with the verb at index 0, hence four for three operands. The ranges are
  // checked before the seed is narrowed to 32 bits.
  if (p_args.size() != 4) return kvtool::fail("brush random: give SEED N next|int|mean:K|range:A:B");
  long long seed = 0, count = 0;
  if (!kvtool::parseInt(p_args[1], seed) || seed < 0 || seed > 0xFFFFFFFFll) return kvtool::fail("brush random: SEED is 0..4294967295");
  if (!kvtool::parseInt(p_args[2], count) || count < 0 || count > 10000000) return kvtool::fail("brush random: N is 0..10000000");
  uint32_t state = uint32_t(seed);
  const std::string& kind = p_args[3];
  // One closure is chosen up front, so the loop below is the same for each kind. The closures
  // share state by reference, and each call advances it.
  std::function<std::string()> next;
  if (kind == "next") {
    next = [&] { return number(orvo::nextRandom(state)); };
  } else if (kind == "int") {
    next = [&] { return std::to_string(orvo::nextRandomInt(state)); };
  } else if (kind.rfind("mean:", 0) == 0) {
    long long k = 0;
    if (!kvtool::parseInt(kind.substr(5), k) || k < INT32_MIN || k > 1000000) return kvtool::fail("brush random: mean:K needs a whole K up to 1000000");
    // k is captured by value because it ends with this branch while the closure lives on; ab in
    // the range branch is copied for the same reason. In "mean:8" the number starts at offset 5.
    next = [&, k] { return number(orvo::nextRandomMean(state, int32_t(k))); };
  } else if (kind.rfind("range:", 0) == 0) {
    std::vector<double> ab;
    // For "range:0.5:2" the text after offset 6 is "0.5:2", which splits into the bounds 0.5 and
    // 2.
    if (!splitNumbers(kind.substr(6), ':', ab) || ab.size() != 2) return kvtool::fail("brush random: range:A:B needs two numbers");
    next = [&, ab] { return number(orvo::nextRandomRange(state, float(ab[0]), float(ab[1]))); };
  } else {
    return kvtool::fail("brush random: unknown kind '" + kind + "' (next, int, mean:K, range:A:B)");
  }
  for (long long i = 0; i < count; ++i) std::printf("%s\n", next().c_str());
  // The state after the last draw. It fits the range SEED accepts, and with N = 0 it is simply the
  // seed.
  std::printf("state=%u\n", state);
  return 0;
}

// A canvas view of 4096 x 4096 at the origin, for the smoother's records.
class CanvasView : public orvo::Control {
 public:
  CanvasView() { quad = orvo::GUIQuad::rect(0.0f, 0.0f, 4096.0f, 4096.0f); }
  uint32_t typeCode() const override { return orvo::controlCode("VPCV"); }
};

// Replays a text file of pen events through a StrokeSmoother and prints each record it emits.
// p_positional[0] is the verb, which runBrush() puts back in front, and the file name is at index
// 1.
int verbSmooth(const std::vector<std::string>& p_positional) {
  if (p_positional.size() != 2) return kvtool::fail("brush smooth: give EVENTS.txt");
  std::string text;
  if (!readFile(p_positional[1], text)) return kvtool::fail("brush smooth: cannot read '" + p_positional[1] + "'");
  // Declared before the smoother so that it is destroyed after it; the events carry a pointer to
  // this view.
  orvo::SmartReference<CanvasView> view(new CanvasView);
  orvo::StrokeSmoother smoother;
  int64_t emitted = 0;
  // Called by the smoother from within the event calls below, so the emit lines appear in the
  // order of the events that cause them. The last number is 1 for a record that ends the stroke.
  smoother.canvasCallback = [&emitted](const orvo::StrokePointerRecord& p_record, bool p_end) {
    std::printf("emit %s %s %d\n", number(p_record.x).c_str(), number(p_record.y).c_str(), p_end ? 1 : 0);
    ++emitted;
  };
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so the number in a message matches the
    // line in the file.
    ++lineNumber;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') continue;
    const std::string where = "brush smooth: " + p_positional[1] + ":" + std::to_string(lineNumber) + ": ";
    std::vector<double> v;
    // Everything after the first word must be a number, whatever the event, so a bad number is
    // reported before an unknown event name. The limit of 1e9 also keeps the later casts to
    // int32_t in range, whose maximum is 2147483647.
    for (size_t i = 1; i < w.size(); ++i) {
      double d = 0;
      if (!kvtool::parseDouble(w[i], d) || !std::isfinite(d) || std::fabs(d) > 1e9)
        return kvtool::fail(where + "'" + w[i] + "' is not a number within 1e9");
      v.push_back(d);
    }
    if (w[0] == "settings") {
      if (v.size() != 4) return kvtool::fail(where + "settings takes A L C S");
      // Refused instead of rounded, since the casts below would silently drop a fraction.
      for (double d : v)
        if (d != std::floor(d)) return kvtool::fail(where + "settings are whole numbers");
      smoother.settings = {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
    } else if (w[0] == "begin" || w[0] == "move" || w[0] == "end") {
      if (v.size() < 2 || v.size() > 3) return kvtool::fail(where + w[0] + " takes X Y [KIND]");
      orvo::StrokeInputEvent e;
      e.view = view.get();
      e.x = float(v[0]);
      e.y = float(v[1]);
      // KIND is optional and defaults to 0.
      e.kind = v.size() == 3 ? int32_t(v[2]) : 0;
      if (w[0] == "begin") smoother.beginStroke(e);
      // A move outside a stroke is skipped without a message, so a file may hold pen movement
      // before the first begin.
      if (w[0] == "move" && smoother.isActive()) smoother.moveTo(e);
      if (w[0] == "end") smoother.endStroke(e);
    } else if (w[0] == "tick") {
      if (v.size() != 1 || v[0] < 0) return kvtool::fail(where + "tick takes SECONDS");
      // Time passes only through these lines: the replay reads no clock, so its timing comes from
      // the file alone.
      smoother.tick(float(v[0]));
    } else {
      return kvtool::fail(where + "unknown event '" + w[0] + "' (settings, begin, move, tick, end)");
    }
  }
  std::printf("emitted=%lld lazy=%s,%s active=%d\n", static_cast<long long>(emitted), number(smoother.lazyPoint[0]).c_str(),
              number(smoother.lazyPoint[1]).c_str(), smoother.isActive() ? 1 : 0);
  return 0;
}

// Reads one outline point per line, in order, and prints the resulting triangles. Blank lines and
// lines starting with '#' are skipped, as in the smoother's files.
int verbTriangulate(const std::vector<std::string>& p_positional) {
  if (p_positional.size() != 2) return kvtool::fail("brush triangulate: give POINTS.txt");
  std::string text;
  if (!readFile(p_positional[1], text)) return kvtool::fail("brush triangulate: cannot read '" + p_positional[1] + "'");
  orvo::OutlinePoints points;
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') continue;
    double x = 0, y = 0;
    if (w.size() != 2 || !kvtool::parseDouble(w[0], x) || !kvtool::parseDouble(w[1], y))
      return kvtool::fail("brush triangulate: " + p_positional[1] + ":" + std::to_string(lineNumber) + ": expected 'x y'");
    // The outline points have four components; the file gives the first two and the others are
    // zero.
    points.push_back({float(x), float(y), 0.0f, 0.0f});
  }
  const orvo::OutlinePoints triangles = orvo::triangulatePolygon(points);
  // The result is a flat list in which three consecutive points form a triangle. Writing the test
  // as i + 2 < size() keeps it correct for an empty result, where size() - 2 would wrap around.
  for (size_t i = 0; i + 2 < triangles.size(); i += 3)
    std::printf("tri %s %s %s %s %s %s\n", number(triangles[i][0]).c_str(), number(triangles[i][1]).c_str(),
                number(triangles[i + 1][0]).c_str(), number(triangles[i + 1][1]).c_str(),
                number(triangles[i + 2][0]).c_str(), number(triangles[i + 2][1]).c_str());
  std::printf("triangles=%zu\n", triangles.size() / 3);
  return 0;
}

// Writes the 16 elements in storage order, separated by commas. That is the layout --object reads,
// so a printed matrix can be passed back in.
std::string matrixText(const orvo::matrix& p_m) {
  std::string text = number(p_m.m[0]);
  for (int i = 1; i < 16; ++i) {
    text += ',';
    text += number(p_m.m[i]);
  }
  return text;
}

// Runs in three stages: random and frames return at once, since they use no brush; then the verb
// is checked and a device opened if the arguments call for one; then the brush is built and the
// verb runs on it.
int runBrush(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("brush: missing verb");
  const std::string& verb = p_args[0];
  if (verb == "random") return verbRandom(p_args);
  if (verb == "frames") {
    if (p_args.size() != 2) return kvtool::fail("brush frames: give PATH");
    std::printf("frames=%d\n", orvo::framesFromTextureName(p_args[1]));
    return 0;
  }
  // Each name needs its own branch in run() below, except "stencil", which is what the code after
  // the last branch handles. A name added here without a branch would run as stencil. Checking the
  // name first means a typo fails before a device is opened or a file read.
  static const char* const kVerbs[] = {"show", "effective", "write-chunks", "write-json", "delta",
                                       "smooth", "triangulate", "symmetry", "stencil"};
  bool known = false;
  for (const char* v : kVerbs) known |= verb == v;
  if (!known) return kvtool::fail("brush: unknown verb '" + verb + "'");

  std::unique_ptr<kvtool::GpuSession> gpu;
  if (const int need = needsGpu(p_args)) {
    gpu.reset(new kvtool::GpuSession(kvtool::Args()));
    // Only a texture asked for by a --set makes the device essential. With need 1 the verb goes on
    // without one and g_gpu stays null.
    if (!gpu->isOpen() && need == 2) return kvtool::fail("brush: no GPU device for the texture of a --set");
    if (gpu->isOpen()) g_gpu = gpu.get();
  }
  // Brush objects go before the device does.
  int status = 0;
  {
    BrushSettings brush;
    std::vector<std::string> rest;
    std::string error;
    if (!applyBrushOptions(p_args, 1, brush, rest, error)) {
      // The session is destroyed by the return below, so the global must not keep pointing to it.
      g_gpu = nullptr;
      return kvtool::fail("brush " + verb + ": " + error);
    }
    const std::vector<std::string> args = positionals(rest);
    // A lambda, so that a verb can return from anywhere in its branch and still reach the cleanup
    // after it: the brush is destroyed, g_gpu cleared and the session closed.
    auto run = [&]() -> int {
      if (verb == "show") {
        if (args.size() != 0) return kvtool::fail("brush show: unexpected '" + args[0] + "'");
        show(brush);
        return 0;
      }
      if (verb == "effective") {
        // The operands in order: a parameter name, three pen values such as "0.5,0,1", and the
        // number passed on as the second argument of effectiveValue().
        if (args.size() != 3) return kvtool::fail("brush effective: give P PRESSURE,TILT,FADE R");
        const int index = paramIndex(args[0]);
        if (index < 0) return kvtool::fail("brush effective: unknown parameter '" + args[0] + "'");
        std::vector<double> pen;
        double r = 0;
        if (!splitNumbers(args[1], ',', pen) || pen.size() != 3) return kvtool::fail("brush effective: PRESSURE,TILT,FADE are three numbers");
        if (!kvtool::parseDouble(args[2], r)) return kvtool::fail("brush effective: R is a number");
        const orvo::BrushPenSample sample{float(pen[0]), float(pen[1]), float(pen[2])};
        std::printf("effective=%s\n", number(brush.tip.params[index].effectiveValue(sample, float(r))).c_str());
        return 0;
      }
      if (verb == "write-chunks") {
        if (args.size() != 1) return kvtool::fail("brush write-chunks: give OUT.blk");
        // The blocks are collected in memory and written in one go, so a failure while serializing
        // leaves no output file behind.
        orvo::MemoryWriteStream stream(4096, 4096);
        orvo::Serializer serializer(&stream);
        if (!brush.writeChunks(serializer)) return kvtool::fail("brush write-chunks: the blocks could not be written");
        if (!kvtool::writeOutput(args[0], stream.data(), size_t(stream.size())))
          return kvtool::fail("brush write-chunks: cannot write '" + args[0] + "'");
        std::printf("wrote %s\n", args[0].c_str());
        return 0;
      }
      if (verb == "write-json") {
        if (args.size() != 1) return kvtool::fail("brush write-json: give OUT.json");
        // Starts from the default options; --tip and --projection change only the entry they name,
        // and one not given keeps its default.
        orvo::JSONNode options = orvo::brushJSONOptions();
        for (const char* key : {"--tip", "--projection"}) {
          std::string value;
          if (!restOption(rest, key, value)) continue;
          if (value != "0" && value != "1") return kvtool::fail(std::string("brush write-json: ") + key + " is 0 or 1");
          options.setBool(std::strcmp(key, "--tip") == 0 ? "Brush Tip" : "Brush Projection", value == "1");
        }
        const orvo::JSONNode node = brush.toJSON(options);
        // With nothing to store, "empty" is printed and the verb succeeds without creating the
        // file.
        if (!node.isValid()) {
          std::printf("empty\n");
          return 0;
        }
        const std::string text = node.toString(true) + "\n";
        if (!kvtool::writeOutput(args[0], text.data(), text.size()))
          return kvtool::fail("brush write-json: cannot write '" + args[0] + "'");
        std::printf("wrote %s\n", args[0].c_str());
        return 0;
      }
      if (verb == "delta") {
        if (args.size() != 2) return kvtool::fail("brush delta: give FROM.json TO.json");
        // Each preset is read onto its own default brush, and both must load before the brush
        // built from the options is touched. That brush is the one the delta is applied to and
        // shown.
        BrushSettings states[2];
        for (int i = 0; i < 2; ++i) {
          std::string reason;
          const orvo::JSONNode node = loadJSON(args[i], reason);
          if (!node.isValid()) return kvtool::fail("brush delta: " + reason);
          if (!states[i].fromJSON(node)) return kvtool::fail("brush delta: '" + args[i] + "' holds no brush object");
        }
        brush.applyDelta(states[0], states[1]);
        show(brush);
        return 0;
      }
      if (verb == "smooth") {
        // Puts the verb back at index 0, where verbSmooth() and verbTriangulate() expect it.
        std::vector<std::string> all = {"smooth"};
        all.insert(all.end(), args.begin(), args.end());
        return verbSmooth(all);
      }
      if (verb == "triangulate") {
        std::vector<std::string> all = {"triangulate"};
        all.insert(all.end(), args.begin(), args.end());
        return verbTriangulate(all);
      }
      if (verb == "symmetry") {
        // The attachment objects the symmetry can look up, by id. They come from the --object
        // pairs, which applyBrushOptions() has left in rest.
        std::map<uint64_t, orvo::matrix> objects;
        for (size_t i = 0; i + 1 < rest.size(); ++i) {
          if (rest[i] != "--object") continue;
          const std::string& entry = rest[i + 1];
          const size_t equals = entry.find('=');
          std::vector<double> values;
          long long id = 0;
          // The order of the tests matters: substr(0, equals) is meaningful only once an '=' has
          // been found. Ids start at 1.
          if (equals == std::string::npos || !kvtool::parseInt(entry.substr(0, equals), id) || id <= 0 ||
              !splitNumbers(entry.substr(equals + 1), ',', values) || values.size() != 16)
            return kvtool::fail("brush symmetry: --object needs ID=M0,...,M15 (16 numbers, column-major)");
          orvo::matrix m;
          for (int k = 0; k < 16; ++k) m.m[k] = float(values[size_t(k)]);
          // A repeated id replaces the matrix given earlier.
          objects[uint64_t(id)] = m;
        }
        for (const std::string& a : args) return kvtool::fail("brush symmetry: unexpected '" + a + "'");
        // The lookup holds a reference to the local map, so it must be removed before this branch
        // returns. A return added between here and the reset below would leave it referring to a
        // destroyed map. An unknown id yields false and leaves r_world alone.
        orvo::symmetryAttachmentSource().objectWorldTransform = [&objects](uint64_t p_id, orvo::matrix& r_world) {
          const auto found = objects.find(p_id);
          if (found == objects.end()) return false;
          r_world = found->second;
          return true;
        };
        const orvo::Vector3 axis = brush.symmetry.axis();
        float pivot[4];
        brush.symmetry.pivot(pivot);
        std::printf("axis=%s,%s,%s\n", number(axis.x).c_str(), number(axis.y).c_str(), number(axis.z).c_str());
        std::printf("pivot=%s,%s,%s,%s\n", number(pivot[0]).c_str(), number(pivot[1]).c_str(), number(pivot[2]).c_str(),
                    number(pivot[3]).c_str());
        const int32_t copies = brush.symmetry.copyCount();
        for (int32_t i = 0; i < copies; ++i) std::printf("copy %d %s\n", i, matrixText(brush.symmetry.copyTransform(i)).c_str());
        std::printf("copies=%d\n", copies);
        // An empty function takes the lookup out again, now that the axis, pivot and copies have
        // been printed.
        orvo::symmetryAttachmentSource().objectWorldTransform = orvo::Function<bool(uint64_t, orvo::matrix&)>();
        return 0;
      }
      // stencil
      std::string aspectText;
      double viewAspect = 0;
      // Written as !(viewAspect > 0.0) so that a NaN, for which each comparison is false, is
      // refused along with zero and negative numbers; isfinite() then rules out infinity.
      if (!restOption(rest, "--view-aspect", aspectText) || !kvtool::parseDouble(aspectText, viewAspect) ||
          !(viewAspect > 0.0) || !std::isfinite(viewAspect))
        return kvtool::fail("brush stencil: give --view-aspect A (a number above 0)");
      for (const std::string& a : args) return kvtool::fail("brush stencil: unexpected '" + a + "'");
      // What bindShader sets on the paint shaders.
      const orvo::StencilShaderValues bound = brush.stencil.shaderValues(float(viewAspect));
      std::printf("stencil aspect=%s padding=%d scale=%s,%s wrap=%d matrix=%s\n", number(brush.stencil.aspect()).c_str(),
                  brush.stencil.paddingPixels(), number(bound.padding[0]).c_str(), number(bound.padding[1]).c_str(),
                  bound.wrap, matrixText(bound.textureMatrix).c_str());
      return 0;
    };
    status = run();
  }
  g_gpu = nullptr;
  // close() is called before status is looked at, so the session is closed after a failed verb
  // too. Its own failure is reported only if the verb succeeded, which keeps the first error as
  // the message.
  if (gpu && !gpu->close() && status == 0) return kvtool::fail("brush: the GPU validation layer reported problems");
  return status;
}

}  // namespace

// The usage text is kept by hand: a verb or option added above needs its line here as well.
KVTOOL_AREA("brush",
            "brush show [BRUSH OPTIONS]\n"
            "brush effective P PRESSURE,TILT,FADE R [BRUSH OPTIONS]\n"
            "brush write-chunks OUT.blk [BRUSH OPTIONS]\n"
            "brush write-json OUT.json [--tip 0|1] [--projection 0|1] [BRUSH OPTIONS]\n"
            "brush delta FROM.json TO.json [BRUSH OPTIONS]\n"
            "brush frames PATH\n"
            "brush random SEED N next|int|mean:K|range:A:B\n"
            "brush smooth EVENTS.txt   (lines: settings A L C S | begin X Y [KIND] | move X Y [KIND] | tick SECONDS | end X Y)\n"
            "brush triangulate POINTS.txt   (a line 'x y' per point)\n"
            "brush symmetry [--object ID=M0,...,M15]... [BRUSH OPTIONS]\n"
            "brush stencil --view-aspect A [BRUSH OPTIONS]\n"
            "  (BRUSH OPTIONS: [--json PRESET.json] [--chunks IN.blk] [--set PATH=V]... [--validate])\n"
            "  (applied in that order to a default brush; brush show lists every PATH)",
            runBrush);

// The brush options for other verbs that paint with a brush (paint stroke): applied to
// r_brush in the same order; the other arguments come back in r_rest.
void setKvtoolBrushGpu(kvtool::GpuSession* p_session) { g_gpu = p_session; }

// Sets and presets that load textures need a session, which the caller must first pass to
// setKvtoolBrushGpu(), and which it should take back with a null pointer before the session ends.
bool applyKvtoolBrushOptions(const kvtool::Args& p_args, size_t p_first, orvo::BrushSettings& r_brush,
                             std::vector<std::string>& r_rest, std::string& r_error) {
  return applyBrushOptions(p_args, p_first, r_brush, r_rest, r_error);
}

// Every PATH of brush show with its value, in that order (for the GUI harness's brush prints).
std::vector<std::pair<std::string, std::string>> kvtoolBrushFieldValues(const orvo::BrushSettings& p_brush) {
  // The same texts as show() prints, without the hash line.
  std::vector<std::pair<std::string, std::string>> out;
  for (const Field& field : fields()) out.emplace_back(field.path, field.get(p_brush));
  return out;
}
