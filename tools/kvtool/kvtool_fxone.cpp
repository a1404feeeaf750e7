// kvtool fx effect / fx single: one effect of any factory tag on the one layer of a project of
// its own, over a unit quad (or a mesh).
//
//   fx effect TAG [--read IN.blk] [--set KEY=V]... [--projection uv|triplanar|3d|planar] [--reset]
//             [--write OUT.blk] [--hash C[,C...]] [--fields] [--fill-color C=R,G,B]... [--fill-texture C=IMAGE]...
//             [--scratch-texture IMAGE] [--grunge-texture IMAGE] [--pattern-aniso N]
//       (--fill-texture 5=IMAGE of a dirt effect is its grunge map; --pattern-aniso 1-16 loads the
//       scratch and grunge images with that sampler anisotropy, as a material's maps carry it)
//       The effect of TAG from the factory on the one layer of a new 512 x 512 project. KEY is a
//       registered parameter name or a field of the effect's stored blocks (KEY[c]=V sets element
//       c only; bools 0/1, several values comma-separated); field edits are written into the
//       stored form and read back together. --reset presses the panel's "Reset Defaults" and
//       prints `dirty=0|1`; --read / --write read or write its blocks from "EfBase" on; --fields
//       prints a fresh serialize as `block NAME` and `field TAG size=N hex=...`; --hash prints
//       `hash c=C 0x%016x`. Last `effect tag=TAG name="NAME" mask=0x%06X`.
//   fx single TAG [--size N|WxH] [--mesh FILE.obj] [--channel C]... [--below IMAGE|R,G,B]
//             [--map SLOT=IMAGE]... [--format C=CODE]... [fx effect's options] [--blend MODE] [--opacity O] [--cache 0|1]
//             [--switch I=0|1]... [--runs K [--then KEY=V]...] [--print-uniforms] [--zones] [--histogram] -o DIR
//       The same effect on a project of N x N (default 256) composited by itself over BELOW (an
//       image: a texture; R,G,B or by default the channel's default value: a constant) with the
//       blend mode (a number or a list name, default Normal) at the opacity (default 1). Per
//       channel (default Albedo) `channel c=C buffer=WxH same=0|1` (same: the input came back),
//       DIR/C.pfm (RGB) and DIR/C.a.pfm (opacity), top row v = 1. --format C=CODE stores channel C
//       at the project's storage code (0-7: bit 0 linear, bit 1 16 bits, bit 2 grayscale; the Mask
//       channel keeps 7) instead of its default. --print-uniforms: `draw D
//       shader=FRAG size=WxH margin=M` per recorded draw and `uniform D NAME=V` for every
//       parameter set by name, textures as `texture:WxH` or `none`; --zones: `zone NAME` per
//       profiling zone opened. --then KEY=V edits the effect as --set does after the first of the
//       K renders, before the second. --histogram: the colour table drawer's histogram of each channel
//       after the renders, as fx histogram prints it, each line prefixed `c=C `, with the layer
//       selected as while its effect is edited (BELOW's, or the output's with Live Histogram). Last
//       `render channels=N`.
//   --level C,K=BLACK,GAMMA,WHITE,OUTBLACK,OUTWHITE and --curve C,K=X:Y,X:Y,... (both verbs) set
//       record K of channel C of a Levels effect (its knob from the gamma) or curve K of a Curves
//       effect (points in increasing x), and rebuild the channel's table.
//   fx lut TAG [fx effect's options] --channel C -o OUT.bin
//       The channel's table read back from its GPU texture: 256 x RGBA little-endian float32.
//       Prints `lut c=C entries=256`.
//   fx levels knob T[,T...] | gamma G[,G...]
//       `knob gammaT=T gamma=G` per knob position, `gamma in=G gammaT=T` per gamma.
//   fx histogram IMAGE
//       The image as an RGBA8 texture through the GPU histogram pass: `count=N`,
//       `mean=R,G,B,A`, `bins K=` 256 counts for K in R, G, B, A; last `histogram ok=0|1`.
//
// Numbers are printed with %.9g; wrong input is one line on standard error and exit 1.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "core/memorystream.h"
#include "core/profiler.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "effects/effect3d.h"
#include "effects/effectfill.h"
#include "effects/effectdirtgenerator.h"
#include "effects/effectcolorlut.h"
#include "effects/effectcurves.h"
#include "effects/effectlevels.h"
#include "effects/effectpasslog.h"
#include "effects/effectsimple.h"
#include "effects/effectscratchgenerator.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_fxone.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_layerscomposite.h"
#include "kvtool_scenescript.h"
#include "layers/compositor.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/layerstackevaluation.h"
#include "layers/paintersceneobject.h"
#include "layers/projectchannels.h"
#include "material/materialresource.h"
#include "material/projector.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/texturehistogram.h"
#include "resource/textureresource.h"
#include "scene/scene.h"

namespace kvtool {

// Named rather than anonymous: kvtool builds its sources in unity batches.
namespace fxone {

using orvo::Effect;
using orvo::Layer;
using orvo::LayerProject;
using orvo::SmartReference;

std::string num(double p_value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", p_value);
  return text;
}

// ---- stored blocks

struct Block {
  uint64_t name = 0;
  std::vector<orvo::Serializer::FieldHeader> fields;
  std::vector<char> data;
};

std::vector<char> storedRun(const Effect& p_effect) {
  orvo::MemoryWriteStream out(0x10000, 0x10000);
  {
    orvo::Serializer writer(&out);
    p_effect.serialize(writer);
  }
  const char* data = static_cast<const char*>(out.data());
  return std::vector<char>(data, data + out.size());
}

bool splitRun(const std::vector<char>& p_bytes, std::vector<Block>& r_blocks) {
  size_t at = 0;
  while (at < p_bytes.size()) {
    if (p_bytes.size() - at < 16) return false;
    Block block;
    uint32_t count = 0, size = 0;
    std::memcpy(&block.name, &p_bytes[at], 8);
    std::memcpy(&count, &p_bytes[at + 8], 4);
    std::memcpy(&size, &p_bytes[at + 12], 4);
    at += 16;
    if (uint64_t(count) * 16 + size > p_bytes.size() - at) return false;
    block.fields.resize(count);
    if (count) std::memcpy(block.fields.data(), &p_bytes[at], size_t(count) * 16);
    at += size_t(count) * 16;
    block.data.assign(p_bytes.begin() + long(at), p_bytes.begin() + long(at + size));
    for (const auto& field : block.fields)
      if (uint64_t(field.offset) + field.size > size) return false;
    at += size;
    r_blocks.push_back(std::move(block));
  }
  return true;
}

std::vector<char> joinRun(const std::vector<Block>& p_blocks) {
  std::vector<char> run;
  for (const Block& b : p_blocks) {
    char header[16];
    const uint32_t n = uint32_t(b.fields.size()), size = uint32_t(b.data.size());
    std::memcpy(header, &b.name, 8);
    std::memcpy(header + 8, &n, 4);
    std::memcpy(header + 12, &size, 4);
    run.insert(run.end(), header, header + 16);
    const char* h = reinterpret_cast<const char*>(b.fields.data());
    run.insert(run.end(), h, h + size_t(n) * 16);
    run.insert(run.end(), b.data.begin(), b.data.end());
  }
  return run;
}

void readRun(Effect& r_effect, const std::vector<char>& p_run) {
  orvo::MemoryReadStream in(p_run.data(), int64_t(p_run.size()));
  orvo::Serializer reader(&in);
  r_effect.deserialize(reader);
}

// How the elements of a stored field are written: 1-byte bools, 8-byte revisions and UIDs,
// 4-byte integers of the count and index fields, else 4-byte floats.
enum class Element { Byte, U64, Int, Float };

Element elementOf(const std::string& p_field, uint32_t p_size) {
  static const char* const kInts[] = {"chanmax", "tilecnt", "numHash", "selchan", "ccount", "pad", "num", "count",
                                      "seed", "surfMode", "version", "unitcnt", "passes", "sampling",
                                      "dtype", "selindx", "numclrs", "grgmode", "dirmode", "crvmode", "sctmode",
                                      "occmode", "mode", "channel", "chan", "maxchan", "channels", "hcount"};
  if (p_field == "UID" || p_field == "hashes") return Element::U64;
  for (const char* i : kInts)
    if (p_field == i) return Element::Int;
  if (p_size == 1 || p_field == "invert" || p_field == "propwarp" || p_field == "lnkS" || p_field == "clampPl" ||
      p_field == "sprtsht")
    return Element::Byte;
  return Element::Float;
}

size_t elementSize(Element p_element) {
  return p_element == Element::Byte ? 1 : p_element == Element::U64 ? 8 : 4;
}

bool encodeElement(Element p_element, const std::string& p_text, char* r_out) {
  double value = 0.0;
  if (!parseDouble(p_text, value)) return false;
  switch (p_element) {
    case Element::Byte: {
      if (!(value >= 0 && value <= 255)) return false;
      const uint8_t v = uint8_t(value);
      std::memcpy(r_out, &v, 1);
      return true;
    }
    case Element::U64: {
      const uint64_t v = value <= 0 ? 0 : value >= 18446744073709551615.0 ? ~0ull : uint64_t(value);
      std::memcpy(r_out, &v, 8);
      return true;
    }
    case Element::Int: {
      // Counts keep their full unsigned range; beyond 32 bits they saturate.
      uint32_t v = 0;
      if (value < 0) {
        const int32_t s = value <= -2147483648.0 ? INT32_MIN : int32_t(value);
        std::memcpy(&v, &s, 4);
      } else {
        v = value >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(value);
      }
      std::memcpy(r_out, &v, 4);
      return true;
    }
    case Element::Float: {
      const float v = float(value);
      std::memcpy(r_out, &v, 4);
      return true;
    }
  }
  return false;
}

// KEY or KEY[c] of a --set.
bool splitKey(const std::string& p_key, std::string& r_name, int& r_index) {
  r_name = p_key;
  r_index = -1;
  const size_t open = p_key.find('[');
  if (open == std::string::npos) return !p_key.empty();
  if (open == 0 || p_key.back() != ']') return false;
  long long index = 0;
  if (!parseInt(p_key.substr(open + 1, p_key.size() - open - 2), index) || index < 0 || index > 0xFFFFFF) return false;
  r_name = p_key.substr(0, open);
  r_index = int(index);
  return true;
}

// Field edits collect in one stored run, read back before anything else looks at the effect.
class StoredEdits {
 public:
  explicit StoredEdits(Effect& r_effect) : m_effect(r_effect) {}

  std::string set(const std::string& p_field, int p_index, const std::vector<std::string>& p_values) {
    if (!m_open) {
      m_blocks.clear();
      if (!splitRun(storedRun(m_effect), m_blocks)) return "the effect's stored form could not be read";
      m_open = true;
    }
    const uint64_t name = orvo::serializerName(p_field.c_str());
    for (Block& block : m_blocks) {
      for (size_t f = 0; f < block.fields.size(); ++f) {
        if (block.fields[f].name != name) continue;
        const Element element = elementOf(p_field, block.fields[f].size);
        const size_t width = elementSize(element);
        std::vector<char> bytes(block.data.begin() + block.fields[f].offset,
                                block.data.begin() + block.fields[f].offset + block.fields[f].size);
        if (p_index >= 0) {
          if (p_values.size() != 1) return "--set " + p_field + "[c]= takes one value";
          if ((size_t(p_index) + 1) * width > bytes.size())
            return "field " + p_field + " holds " + std::to_string(bytes.size() / width) + " values, not " +
                   std::to_string(p_index + 1);
          if (!encodeElement(element, p_values[0], &bytes[size_t(p_index) * width]))
            return "field " + p_field + " takes a number in range, not '" + printable(p_values[0]) + "'";
        } else {
          bytes.assign(p_values.size() * width, 0);
          for (size_t i = 0; i < p_values.size(); ++i)
            if (!encodeElement(element, p_values[i], &bytes[i * width]))
              return "field " + p_field + " takes numbers in range, not '" + printable(p_values[i]) + "'";
        }
        replace(block, f, bytes);
        return "";
      }
    }
    return "the effect has no parameter or stored field '" + printable(p_field) + "'";
  }

  // Reads the edited run into the effect (every revision bumped, as a file edit would look).
  void flush() {
    if (!m_open) return;
    readRun(m_effect, joinRun(m_blocks));
    for (int c = 0; c < orvo::kEffectChannels; ++c) m_effect.bumpRevision(c);
    m_open = false;
  }

 private:
  static void replace(Block& r_block, size_t p_field, const std::vector<char>& p_bytes) {
    std::vector<char> data;
    std::vector<orvo::Serializer::FieldHeader> fields = r_block.fields;
    for (size_t g = 0; g < fields.size(); ++g) {
      const auto& old = r_block.fields[g];
      fields[g].offset = uint32_t(data.size());
      if (g == p_field) {
        data.insert(data.end(), p_bytes.begin(), p_bytes.end());
        fields[g].size = uint32_t(p_bytes.size());
      } else {
        data.insert(data.end(), r_block.data.begin() + old.offset, r_block.data.begin() + old.offset + old.size);
      }
    }
    r_block.fields = fields;
    r_block.data = data;
  }

  Effect& m_effect;
  std::vector<Block> m_blocks;
  bool m_open = false;
};

// ---- options

struct Options {
  std::string tag, readPath, writePath, projection, output, below, mesh;
  std::vector<std::string> fillColors, fillTextures;  // C=R,G,B and C=IMAGE of the fill's surface
  std::string scratchTexture, grungeTexture;  // IMAGE of the scratch generator's two patterns
  int patternAnisotropy = 1;                    // their sampler's anisotropy
  std::vector<std::string> sets, maps, thens;
  std::vector<std::pair<int, int>> formats;  // --format C=CODE
  std::vector<std::string> levelRecords, curvePoints;  // --level, --curve
  int lutChannel = -1;                                   // fx lut --channel
  std::vector<int> hashChannels, channels;
  bool reset = false, fields = false, printUniforms = false, zones = false, histogram = false;
  int width = 0, height = 0;
  int blend = 1;
  float opacity = 1.0f;
  int cache = -1;
  std::vector<std::pair<int, bool>> switches;  // layer switches set for the run
  long long runs = 1;
};

bool parseChannelList(const std::string& p_text, int p_highest, std::vector<int>& r_list) {
  for (const std::string& t : splitAt(p_text, ',')) {
    long long c = 0;
    if (!parseInt(t, c) || c < 0 || c > p_highest) return false;
    r_list.push_back(int(c));
  }
  return !r_list.empty();
}

bool parseSize(const std::string& p_text, int& r_width, int& r_height) {
  const size_t x = p_text.find('x');
  long long w = 0, h = 0;
  if (x == std::string::npos) {
    if (!parseInt(p_text, w)) return false;
    h = w;
  } else if (!parseInt(p_text.substr(0, x), w) || !parseInt(p_text.substr(x + 1), h)) {
    return false;
  }
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  r_width = int(w);
  r_height = int(h);
  return true;
}

bool parseBlend(const std::string& p_text, int& r_mode) {
  long long mode = 0;
  if (parseInt(p_text, mode)) {
    if (mode < 0 || mode > 14) return false;
    r_mode = int(mode);
    return true;
  }
  for (int m = 0; m <= 14; ++m)
    if (p_text == orvo::blendModeName(m)) {
      r_mode = m;
      return true;
    }
  return false;
}

// The options of both verbs (p_single: fx single's as well); an error text, empty when fine.
std::string parseOptions(const Args& p_args, bool p_single, Options& r_options) {
  if (p_args.size() < 2 || p_args[1].rfind("--", 0) == 0) return "a TAG is needed";
  r_options.tag = p_args[1];
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--validate") continue;
    if (a == "--reset") {
      r_options.reset = true;
      continue;
    }
    if (a == "--fields") {
      r_options.fields = true;
      continue;
    }
    if (p_single && a == "--print-uniforms") {
      r_options.printUniforms = true;
      continue;
    }
    if (p_single && a == "--zones") {
      r_options.zones = true;
      continue;
    }
    if (a == "--fill-color" || a == "--fill-texture") {
      if (i + 1 >= p_args.size()) return a + " needs a value";
      (a == "--fill-color" ? r_options.fillColors : r_options.fillTextures).push_back(p_args[++i]);
      continue;
    }
    if (a == "--scratch-texture" || a == "--grunge-texture") {
      if (i + 1 >= p_args.size()) return a + " needs a value";
      (a == "--scratch-texture" ? r_options.scratchTexture : r_options.grungeTexture) = p_args[++i];
      continue;
    }
    if (a == "--pattern-aniso") {
      long long n = 0;
      if (i + 1 >= p_args.size() || !parseInt(p_args[i + 1], n) || n < 1 || n > 16)
        return "--pattern-aniso wants a number from 1 to 16";
      r_options.patternAnisotropy = int(n);
      ++i;
      continue;
    }
    if (p_single && a == "--histogram") {
      r_options.histogram = true;
      continue;
    }
    const bool known = a == "--read" || a == "--set" || a == "--projection" || a == "--write" || a == "--hash" ||
                       a == "--level" || a == "--curve" ||
                       (p_single && (a == "--size" || a == "--mesh" || a == "--channel" || a == "--below" ||
                                     a == "--map" || a == "--blend" || a == "--opacity" || a == "--cache" || a == "--switch" ||
                                     a == "--runs" || a == "--then" || a == "--format" || a == "-o"));
    if (!known) return "unknown option '" + printable(a) + "'";
    if (i + 1 >= p_args.size()) return a + " needs a value";
    const std::string& v = p_args[++i];
    if (a == "--read") {
      r_options.readPath = v;
    } else if (a == "--set") {
      r_options.sets.push_back(v);
    } else if (a == "--level") {
      r_options.levelRecords.push_back(v);
    } else if (a == "--curve") {
      r_options.curvePoints.push_back(v);
    } else if (a == "--projection") {
      if (v != "uv" && v != "triplanar" && v != "3d" && v != "planar")
        return "--projection is uv, triplanar, 3d or planar, not '" + printable(v) + "'";
      r_options.projection = v;
    } else if (a == "--write") {
      r_options.writePath = v;
    } else if (a == "--hash") {
      if (!parseChannelList(v, 24, r_options.hashChannels)) return "--hash wants channels 0-24, not '" + printable(v) + "'";
    } else if (a == "--size") {
      if (!parseSize(v, r_options.width, r_options.height)) return "--size wants N or WxH from 1 to 16384, not '" + printable(v) + "'";
    } else if (a == "--mesh") {
      r_options.mesh = v;
    } else if (a == "--channel") {
      if (!parseChannelList(v, 23, r_options.channels)) return "--channel wants a channel 0-23, not '" + printable(v) + "'";
    } else if (a == "--below") {
      r_options.below = v;
    } else if (a == "--map") {
      r_options.maps.push_back(v);
    } else if (a == "--format") {
      const size_t equals = v.find('=');
      long long c = -1, code = -1;
      if (equals == std::string::npos || !parseInt(v.substr(0, equals), c) || c < 0 || c > 23 ||
          !parseInt(v.substr(equals + 1), code) || code < 0 || code >= orvo::kProjectFormatCodes)
        return "--format wants C=CODE with C 0-23 and CODE 0-7, not '" + printable(v) + "'";
      if (c == 0 && code != 7) return "--format: the Mask channel is always stored as code 7";
      r_options.formats.emplace_back(int(c), int(code));
    } else if (a == "--then") {
      if (v.find('=') == std::string::npos) return "--then wants KEY=V, not '" + printable(v) + "'";
      r_options.thens.push_back(v);
    } else if (a == "--blend") {
      if (!parseBlend(v, r_options.blend)) return "--blend wants a mode 0-14 or its name, not '" + printable(v) + "'";
    } else if (a == "--opacity") {
      double o = 0.0;
      if (!parseDouble(v, o) || !(o >= 0.0 && o <= 1.0)) return "--opacity wants 0 to 1, not '" + printable(v) + "'";
      r_options.opacity = float(o);
    } else if (a == "--cache") {
      if (v != "0" && v != "1") return "--cache wants 0 or 1, not '" + printable(v) + "'";
      r_options.cache = v == "1" ? 1 : 0;
    } else if (a == "--switch") {
      const size_t equals = v.find('=');
      long long index = -1;
      const std::string on = equals == std::string::npos ? "" : v.substr(equals + 1);
      if (equals == std::string::npos || !parseInt(v.substr(0, equals), index) || index < 0 ||
          index >= int64_t(orvo::LayerRenderSwitches::kCount) || (on != "0" && on != "1"))
        return "--switch wants I=0|1 with I 0-15, not '" + printable(v) + "'";
      r_options.switches.emplace_back(int(index), on == "1");
    } else if (a == "--runs") {
      long long k = 0;
      if (!parseInt(v, k) || k < 1 || k > 10000) return "--runs wants 1 to 10000, not '" + printable(v) + "'";
      r_options.runs = k;
    } else if (a == "-o") {
      r_options.output = v;
    }
  }
  if (r_options.tag.size() != 4 || !orvo::findEffectTypeRow(orvo::effectTag(r_options.tag.c_str())))
    return "Invalid EffectType " + printable(r_options.tag);
  return "";
}

// ---- the project

orvo::PainterSceneObject* findProjectObject(orvo::SceneObject* p_object) {
  if (!p_object) return nullptr;
  if (p_object->getTypeCode() == orvo::fourCC("PNTO")) {
    auto* found = static_cast<orvo::PainterSceneObject*>(p_object);
    if (found->project()) return found;
  }
  for (const SmartReference<orvo::SceneObject>& child : p_object->getChildren())
    if (orvo::PainterSceneObject* found = findProjectObject(child.get())) return found;
  return nullptr;
}

// A scene holding one texture project with one layer "L" holding the effect, made current.
struct OneLayerProject {
  SmartReference<orvo::Scene> scene;
  LayerProject* project = nullptr;
  Layer* layer = nullptr;

  std::string open(const Options& p_options, int p_width, int p_height) {
    scene = SmartReference<orvo::Scene>(new orvo::Scene(true));
    std::vector<std::vector<std::string>> lines;
    if (!p_options.mesh.empty()) lines.push_back({"mesh", "Model", p_options.mesh});
    lines.push_back({"add", "PNTO", "P"});
    lines.push_back({"project", "P", "size", std::to_string(p_width), std::to_string(p_height)});
    for (const auto& [channel, code] : p_options.formats)
      lines.push_back({"project", "P", "format", std::to_string(channel), std::to_string(code)});
    lines.push_back({"layers", "P", "layer", "L"});
    lines.push_back({"layers", "P", "effect", "L", p_options.tag});
    for (const auto& line : lines) {
      std::string error;
      if (!runSceneLineOn(scene, line, error)) return error.empty() ? "the project could not be made" : error;
    }
    orvo::PainterSceneObject* object = findProjectObject(scene->root.get());
    if (!object || !object->project()) return "the project could not be made";
    project = object->project();
    if (!p_options.mesh.empty()) {
      // The project covers the model through its materials.
      std::vector<SmartReference<orvo::MaterialResource>> materials;
      scene->root->collectMaterials(materials);
      for (const SmartReference<orvo::MaterialResource>& material : materials)
        if (material) object->linkMaterial(material.get(), 0);
      if (materials.empty()) return printable(p_options.mesh) + " gives the project no surface";
    }
    for (const SmartReference<Layer>& child : project->root->children)
      if (child->name == "L") layer = child.get();
    if (!layer || !layer->contentEffect) return "the effect's layer could not be made";
    orvo::setCurrentProject(project);
    return "";
  }

  ~OneLayerProject() {
    orvo::setCurrentProject(nullptr);
    if (cpr::Render::isInitialized()) cpr::Render::finish(0);
    layer = nullptr;
    project = nullptr;
    scene = nullptr;
    orvo::discardEvents();
    orvo::releaseLayerPassResources();
    orvo::releaseAllResources();
  }
};

// The first enabled button captioned "Reset Defaults" in the panel, depth first.
orvo::Button* findReset(orvo::Control* p_control) {
  if (!p_control) return nullptr;
  if (auto* button = dynamic_cast<orvo::Button*>(p_control))
    if (std::strcmp(button->getText(), "Reset Defaults") == 0) return button;
  if (auto* drawer = dynamic_cast<orvo::Drawer*>(p_control))
    if (orvo::Button* found = findReset(drawer->getContent().get())) return found;
  if (auto* window = dynamic_cast<orvo::AutoWindow*>(p_control))
    for (const SmartReference<orvo::Control>& item : window->items)
      if (orvo::Button* found = findReset(item.get())) return found;
  return nullptr;
}

orvo::Projector* projectorOf(Effect& r_effect) {
  for (const auto& [name, entry] : r_effect.parameters())
    if (entry.kind == orvo::EffectParameterKind::Projector && entry.member && *entry.type == typeid(orvo::Projector))
      return static_cast<orvo::Projector*>(entry.member);
  if (auto* projected = dynamic_cast<orvo::Effect3D*>(&r_effect)) return &projected->projector;
  if (auto* simple = dynamic_cast<orvo::EffectSimple*>(&r_effect)) return &simple->projector;
  return nullptr;
}

// --fill-color C=R,G,B and --fill-texture C=IMAGE on the fill's surface channel C.
std::string applyFillSurface(const Options& p_options, Effect& r_effect) {
  if (p_options.fillColors.empty() && p_options.fillTextures.empty()) return "";
  auto* fill = dynamic_cast<orvo::EffectFill*>(&r_effect);
  // The dirt effect's grunge map is channel 5 of its grunge surface.
  auto* dirt = dynamic_cast<orvo::EffectDirtGenerator*>(&r_effect);
  if (!fill && !(dirt && p_options.fillColors.empty()))
    return "--fill-color and --fill-texture need the fill effect (FILL); --fill-texture 5=IMAGE also the dirt (DIRT)";
  auto channelOf = [](const std::string& p_item, std::string& r_rest, int& r_channel) {
    const size_t equals = p_item.find('=');
    long long c = -1;
    if (equals == std::string::npos || !parseInt(p_item.substr(0, equals), c) || c < 0 || c > 23) return false;
    r_channel = int(c);
    r_rest = p_item.substr(equals + 1);
    return true;
  };
  for (const std::string& item : p_options.fillColors) {
    std::string rest;
    int channel = 0;
    std::vector<std::string> parts;
    double rgb[3] = {0, 0, 0};
    bool ok = channelOf(item, rest, channel);
    if (ok) parts = splitAt(rest, ',');
    ok = ok && parts.size() == 3;
    for (int i = 0; ok && i < 3; ++i) ok = parseDouble(parts[i], rgb[i]) && std::isfinite(rgb[i]);
    if (!ok) return "--fill-color wants C=R,G,B with C 0-23, not '" + printable(item) + "'";
    fill->setColor(channel, float(rgb[0]), float(rgb[1]), float(rgb[2]));
  }
  for (const std::string& item : p_options.fillTextures) {
    std::string path;
    int channel = 0;
    if (!channelOf(item, path, channel) || path.empty())
      return "--fill-texture wants C=IMAGE with C 0-23, not '" + printable(item) + "'";
    std::string error;
    if (!checkInputFile(path, error)) return error;
    // The grunge map loads as the dirt panel's texture box loads it (mips, watched).
    const uint32_t flags = dirt ? orvo::TEXTURE_FLAG_MIPS | orvo::TEXTURE_FLAG_WATCH : 0;
    SmartReference<orvo::TextureResource> texture =
        orvo::getTextureResource(path.c_str(), cpr::TextureDesc(), flags, false, &error);
    if (!texture) return printable(path) + ": " + (error.empty() ? "cannot be read as an image" : error);
    if (dirt) {
      if (channel != orvo::EffectDirtGenerator::kGrungeChannel) return "the dirt's grunge map is --fill-texture 5=IMAGE";
      dirt->onGrungeTextureChanged(texture, true);
      for (int c = 0; c < orvo::kEffectChannels; ++c) dirt->bumpRevision(c);
      continue;
    }
    fill->surface.setChannelTexture(channel, texture);
    fill->bumpRevision(channel);
  }
  return "";
}

// --scratch-texture IMAGE and --grunge-texture IMAGE: channel 5 of the scratch generator's
// scratch and grunge surfaces, as the panel's texture fields set them.
std::string applyPatternTextures(const Options& p_options, Effect& r_effect) {
  if (p_options.scratchTexture.empty() && p_options.grungeTexture.empty()) return "";
  auto* scratch = dynamic_cast<orvo::EffectScratchGenerator*>(&r_effect);
  if (!scratch) return "--scratch-texture and --grunge-texture need the scratch generator (SCRT)";
  const std::pair<const std::string*, orvo::MaterialSurface*> items[] = {
      {&p_options.scratchTexture, &scratch->scratchSurface}, {&p_options.grungeTexture, &scratch->grungeSurface}};
  for (const auto& [path, surface] : items) {
    if (path->empty()) continue;
    std::string error;
    if (!checkInputFile(*path, error)) return error;
    cpr::TextureDesc desc;
    desc.sampler.anisotropy = uint8_t(p_options.patternAnisotropy);
    SmartReference<orvo::TextureResource> texture = orvo::getTextureResource(path->c_str(), desc, 0, false, &error);
    if (!texture) return printable(*path) + ": " + (error.empty() ? "cannot be read as an image" : error);
    surface->setChannelTexture(orvo::EffectScratchGenerator::kPatternChannel, texture);
    ++scratch->textureRevision;
  }
  return "";
}

// C,K=... of --level and --curve: channel 0-23, entry 0-4; the rest after '='.
std::string tableTarget(const std::string& p_option, const std::string& p_text, int& r_channel, int& r_entry,
                        std::string& r_rest) {
  const size_t equals = p_text.find('=');
  const std::vector<std::string> key = splitAt(p_text.substr(0, equals == std::string::npos ? 0 : equals), ',');
  long long c = -1, k = -1;
  if (equals == std::string::npos || key.size() != 2 || !parseInt(key[0], c) || !parseInt(key[1], k) || c < 0 ||
      c > 23 || k < 0 || k > 4)
    return p_option + " wants C,K=... with channel 0-23 and entry 0-4, not '" + printable(p_text) + "'";
  r_channel = int(c);
  r_entry = int(k);
  r_rest = p_text.substr(equals + 1);
  return "";
}

// --level C,K=BLACK,GAMMA,WHITE,OUTBLACK,OUTWHITE and --curve C,K=X:Y,X:Y,... on the colour
// table effects; the channel's table is rebuilt.
std::string editTables(const Options& p_options, Effect& r_effect) {
  auto* levels = dynamic_cast<orvo::EffectLevels*>(&r_effect);
  auto* curves = dynamic_cast<orvo::EffectCurves*>(&r_effect);
  for (const std::string& text : p_options.levelRecords) {
    if (!levels) return "--level needs a Levels effect, not " + r_effect.displayName();
    int c = 0, k = 0;
    std::string rest;
    std::string problem = tableTarget("--level", text, c, k, rest);
    if (!problem.empty()) return problem;
    const std::vector<std::string> parts = splitAt(rest, ',');
    double v[5];
    bool ok = parts.size() == 5;
    for (size_t i = 0; ok && i < 5; ++i) ok = parseDouble(parts[i], v[i]) && std::isfinite(v[i]);
    if (!ok) return "--level wants C,K=BLACK,GAMMA,WHITE,OUTBLACK,OUTWHITE, not '" + printable(text) + "'";
    orvo::EffectLevels::LevelData& l = levels->levels[c][k];
    l.black = float(v[0]);
    l.gammaT = orvo::EffectLevels::handleFromGamma(float(v[1]));
    l.gamma = std::clamp(float(v[1]), 0.01f, 10.0f);
    l.white = float(v[2]);
    l.outBlack = float(v[3]);
    l.outWhite = float(v[4]);
    levels->buildLUT(c);
    r_effect.bumpRevision(c);
  }
  for (const std::string& text : p_options.curvePoints) {
    if (!curves) return "--curve needs a Curves effect, not " + r_effect.displayName();
    int c = 0, k = 0;
    std::string rest;
    std::string problem = tableTarget("--curve", text, c, k, rest);
    if (!problem.empty()) return problem;
    orvo::Spline spline;
    for (const std::string& point : splitAt(rest, ',')) {
      const size_t colon = point.find(':');
      double x = 0, y = 0;
      if (colon == std::string::npos || !parseDouble(point.substr(0, colon), x) ||
          !parseDouble(point.substr(colon + 1), y) || !std::isfinite(x) || !std::isfinite(y) || spline.points.size() >= 256)
        return "--curve wants C,K=X:Y,X:Y,... (2 to 256 points), not '" + printable(text) + "'";
      if (!spline.points.empty() && x < spline.points.back().x)
        return "--curve wants points in increasing x, not '" + printable(text) + "'";
      spline.points.push_back({float(x), float(y), 0.0f});
    }
    if (spline.points.size() < 2) return "--curve wants at least two points, not '" + printable(text) + "'";
    spline.computeDerivatives();
    curves->curves[c][k] = spline;
    curves->buildLUT(c);
    r_effect.bumpRevision(c);
  }
  return "";
}

// Steps 1-6 of fx effect on the layer's effect: read, sets, projection, reset, write. Prints
// `dirty=` for a reset. An error text, empty on success.
std::string editEffect(const Options& p_options, LayerProject& r_project, Effect& r_effect) {
  if (!p_options.readPath.empty()) {
    std::string error, bytes;
    if (!checkInputFile(p_options.readPath, error)) return error;
    if (!readInputText(p_options.readPath, bytes)) return printable(p_options.readPath) + ": cannot be read";
    std::vector<char> run(bytes.begin(), bytes.end());
    orvo::MemoryReadStream in(run.data(), int64_t(run.size()));
    orvo::Serializer reader(&in);
    if (!r_effect.deserialize(reader)) return printable(p_options.readPath) + " holds no \"EfBase\" block";
  }
  StoredEdits edits(r_effect);
  for (const std::string& set : p_options.sets) {
    const size_t equals = set.find('=');
    std::string name;
    int index = -1;
    if (equals == std::string::npos || !splitKey(set.substr(0, equals), name, index))
      return "--set wants KEY=V or KEY[c]=V, not '" + printable(set) + "'";
    std::vector<std::string> values = splitAt(set.substr(equals + 1), ',');
    if (set.size() == equals + 1) return "--set " + printable(name) + " has no value";
    if (r_effect.findParameter(name)) {
      edits.flush();
      if (!r_effect.setParameter(name, values, index)) return "cannot set " + printable(name) + " to '" + printable(set.substr(equals + 1)) + "'";
      continue;
    }
    const std::string problem = edits.set(name, index, values);
    if (!problem.empty()) return problem;
  }
  edits.flush();
  const std::string fillProblem = applyFillSurface(p_options, r_effect);
  if (!fillProblem.empty()) return fillProblem;
  const std::string patternProblem = applyPatternTextures(p_options, r_effect);
  if (!patternProblem.empty()) return patternProblem;
  const std::string tables = editTables(p_options, r_effect);
  if (!tables.empty()) return tables;
  if (!p_options.projection.empty()) {
    orvo::Projector* projector = projectorOf(r_effect);
    if (!projector) return r_effect.displayName() + " has no projection";
    const int32_t mode = p_options.projection == "uv"          ? 1
                         : p_options.projection == "triplanar" ? 2
                         : p_options.projection == "3d"        ? 4
                                                               : 16;
    projector->surfaceMode = mode;
    for (int c = 0; c < orvo::kEffectChannels; ++c) r_effect.bumpRevision(c);
  }
  if (p_options.reset) {
    SmartReference<orvo::AutoWindow> panel(new orvo::AutoWindow());
    r_effect.placeGUI(panel.get(), nullptr, r_effect.channelBits);
    orvo::Button* reset = findReset(panel.get());
    if (!reset || !reset->clickCallback) return r_effect.displayName() + " has no Reset Defaults";
    r_project.dirty = false;
    reset->clickCallback(reset);
    std::printf("dirty=%d\n", r_project.dirty ? 1 : 0);
  }
  if (!p_options.writePath.empty()) {
    const std::vector<char> run = storedRun(r_effect);
    if (!writeOutput(p_options.writePath, run.data(), run.size())) return "cannot write " + printable(p_options.writePath);
  }
  return "";
}

void printFields(const Effect& p_effect) {
  std::vector<Block> blocks;
  splitRun(storedRun(p_effect), blocks);
  static const char kHex[] = "0123456789abcdef";
  for (const Block& block : blocks) {
    std::printf("block %s\n", orvo::serializerNameText(block.name).c_str());
    for (const auto& field : block.fields) {
      std::string hex;
      hex.reserve(size_t(field.size) * 2);
      for (uint32_t i = 0; i < field.size; ++i) {
        const uint8_t b = uint8_t(block.data[field.offset + i]);
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
      }
      std::printf("field %s size=%u hex=%s\n", orvo::serializerNameText(field.name).c_str(), field.size, hex.c_str());
    }
  }
}

void printHashes(const Options& p_options, const Effect& p_effect) {
  for (int c : p_options.hashChannels) std::printf("hash c=%d 0x%016" PRIx64 "\n", c, p_effect.settingsHash(c));
}

void printEffectLine(const Effect& p_effect) {
  std::printf("effect tag=%s name=\"%s\" mask=0x%06X\n", orvo::effectTagText(p_effect.typeTag()).c_str(),
              p_effect.displayName().c_str(), p_effect.channelBits & 0xFFFFFFu);
}

int runEffect(const Args& p_args) {
  Options options;
  const std::string problem = parseOptions(p_args, false, options);
  if (!problem.empty()) return fail("fx effect: " + problem);
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("fx effect: no usable Vulkan device");
  int result = 0;
  {
    OneLayerProject one;
    std::string error = one.open(options, 512, 512);
    if (error.empty()) error = editEffect(options, *one.project, *one.layer->contentEffect);
    if (!error.empty()) {
      result = fail("fx effect: " + error);
    } else {
      const Effect& effect = *one.layer->contentEffect;
      if (options.fields) printFields(effect);
      printHashes(options, effect);
      printEffectLine(effect);
    }
  }
  if (!gpu.close()) result = 1;
  return result;
}

// ---- fx single

void printHistogram(const orvo::HistogramData& p_histogram, const char* p_prefix);

// Every by-name parameter set while it is installed, grouped by the recorded draw it belongs to.
class UniformPrinter : public cpr::ParameterObserver {
 public:
  explicit UniformPrinter(const orvo::EffectPassLog& p_log) : m_log(p_log) {}

  void parameterSet(const cpr::ParameterSetting& p_setting) override {
    if (!p_setting.name) return;
    std::string value;
    using K = cpr::ParameterSetting;
    switch (p_setting.kind) {
      case K::TEXTURE: {
        const auto* texture = static_cast<const cpr::Texture*>(p_setting.object);
        if (texture && texture->valid())
          value = "texture:" + std::to_string(texture->getDesc().width) + "x" + std::to_string(texture->getDesc().height);
        else
          value = "none";
        break;
      }
      case K::SAMPLER: value = p_setting.object ? "sampler" : "none"; break;
      case K::BUFFER: value = p_setting.object ? "buffer" : "none"; break;
      default: {
        const bool ints = p_setting.ints != nullptr;
        uint32_t per = 1;
        if (p_setting.kind == K::VEC2_ARRAY || p_setting.kind == K::INT2_ARRAY) per = 2;
        if (p_setting.kind == K::VEC3_ARRAY || p_setting.kind == K::INT3_ARRAY) per = 3;
        if (p_setting.kind == K::VEC4_ARRAY || p_setting.kind == K::INT4_ARRAY) per = 4;
        if (p_setting.kind == K::MATRIX || p_setting.kind == K::MATRIX_ARRAY || p_setting.kind == K::MATRIX_TRANSPOSED_ARRAY)
          per = 16;
        const uint32_t n = per * (p_setting.count ? p_setting.count : 1);
        for (uint32_t i = 0; i < n && i < 4096; ++i) {
          if (i) value.push_back(',');
          value += ints ? std::to_string(p_setting.ints ? p_setting.ints[i] : 0)
                        : num(p_setting.floats ? double(p_setting.floats[i]) : 0.0);
        }
      }
    }
    const size_t draw = m_log.passes.empty() ? 0 : m_log.passes.size() - 1;
    if (m_uniforms.size() <= draw) m_uniforms.resize(draw + 1);
    m_uniforms[draw].push_back(std::string(p_setting.name) + "=" + value);
  }

  void print(const orvo::EffectPassLog& p_log) const {
    const size_t draws = std::max(p_log.passes.size(), m_uniforms.size());
    for (size_t d = 0; d < draws; ++d) {
      if (d < p_log.passes.size()) {
        const orvo::EffectPassRecord& pass = p_log.passes[d];
        std::printf("draw %zu shader=%s size=%ux%u margin=%d\n", d, pass.fragment.c_str(), pass.width, pass.height,
                    pass.margin);
      }
      if (d < m_uniforms.size())
        for (const std::string& u : m_uniforms[d]) std::printf("uniform %zu %s\n", d, u.c_str());
    }
  }

 private:
  const orvo::EffectPassLog& m_log;
  std::vector<std::vector<std::string>> m_uniforms;
};

bool writePfm(const std::string& p_path, int p_width, int p_height, const std::vector<float>& p_rgb) {
  std::string out = "PF\n" + std::to_string(p_width) + " " + std::to_string(p_height) + "\n-1.0\n";
  out.append(reinterpret_cast<const char*>(p_rgb.data()), p_rgb.size() * sizeof(float));
  return writeOutput(p_path, out.data(), out.size());
}

// The result's texels as RGBA floats, bottom row (v = 0) first as images keep their rows; a
// constant buffer is one texel.
bool readResult(const orvo::BufferPool::Buffer& p_buffer, int& r_width, int& r_height, std::vector<float>& r_rgba) {
  if (!p_buffer.hasGpuTexture()) {
    r_width = r_height = 1;
    r_rgba.assign(p_buffer.constantColor, p_buffer.constantColor + 4);
    return true;
  }
  // Channel buffers hold their rows as the meshes take them, the row of v = 0 first.
  orvo::ImageHandle image = orvo::LayerPaintSupport::textureToImage(p_buffer.texture.get(), false);
  if (!orvo::hasLevels(image)) return false;
  image->setSRGB(false);
  orvo::ImageHandle floats = orvo::convertImageFormat(image, cpr::RGBA_FLOAT32);
  if (!orvo::hasLevels(floats)) return false;
  r_width = int(floats->width());
  r_height = int(floats->height());
  const float* texels = reinterpret_cast<const float*>(floats->level(0, 0).data);
  r_rgba.assign(texels, texels + size_t(r_width) * size_t(r_height) * 4);
  return true;
}

bool parseColor(const std::string& p_text, float r_rgb[3]) {
  const std::vector<std::string> parts = splitAt(p_text, ',');
  if (parts.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    double v = 0.0;
    if (!parseDouble(parts[size_t(i)], v) || !std::isfinite(v)) return false;
    r_rgb[i] = float(v);
  }
  return true;
}

// The switches for one command, put back afterwards.
class CacheSwitch {
 public:
  explicit CacheSwitch(int p_cache) : m_saved(orvo::LayerRenderSwitches::get(5)) {
    if (p_cache >= 0) orvo::LayerRenderSwitches::set(5, p_cache == 1);
  }
  ~CacheSwitch() { orvo::LayerRenderSwitches::set(5, m_saved); }

 private:
  bool m_saved;
};

// The --switch settings for one run, put back afterwards.
class SwitchesScope {
 public:
  explicit SwitchesScope(const std::vector<std::pair<int, bool>>& p_switches) {
    for (uint32_t i = 0; i < orvo::LayerRenderSwitches::kCount; ++i) m_saved[i] = orvo::LayerRenderSwitches::get(i);
    for (const auto& [index, on] : p_switches) orvo::LayerRenderSwitches::set(uint32_t(index), on);
  }
  ~SwitchesScope() {
    for (uint32_t i = 0; i < orvo::LayerRenderSwitches::kCount; ++i) orvo::LayerRenderSwitches::set(i, m_saved[i]);
  }

 private:
  bool m_saved[orvo::LayerRenderSwitches::kCount] = {};
};

// One channel: the backing made, the effect composited over it K times; the last result written.
std::string renderChannel(const Options& p_options, OneLayerProject& r_one, orvo::LayerRenderer& r_renderer,
                          int p_channel, const orvo::ImageHandle& p_belowImage, const float* p_belowColor) {
  Effect& effect = *r_one.layer->contentEffect;
  const orvo::ChannelFormat format = r_renderer.channelFormat(p_channel);
  // The image's texels are the channel's stored values: sampled as sRGB for a colour channel.
  SmartReference<orvo::TextureResource> belowTexture;
  if (orvo::hasLevels(p_belowImage)) {
    belowTexture = orvo::createTextureResource(cpr::TextureDesc(), p_belowImage, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
    if (!belowTexture || !belowTexture->texture().valid()) return "the backing image could not be made a texture";
  }
  SmartReference<orvo::BufferPool::Buffer> result;
  bool same = false;
  for (long long k = 0; k < p_options.runs; ++k) {
    if (result) {
      r_renderer.recycleBuffer(result);
      result = nullptr;
    }
    if (k == 1 && !p_options.thens.empty()) {
      // The --then edits, as --set would make them, between the first render and the second.
      Options then;
      then.sets = p_options.thens;
      const std::string problem = editEffect(then, *r_one.project, effect);
      if (!problem.empty()) return "--then: " + problem;
    }
    SmartReference<orvo::BufferPool::Buffer> below;
    if (belowTexture) {
      below = r_renderer.acquireBuffer(format);
      if (!below || !below->hasGpuTexture()) return "no buffer for the backing";
      // Drawn through a replacing pass whose input holds the channel's stored encoding.
      const cpr::TextureDesc& desc = belowTexture->texture().getDesc();
      orvo::ChannelFormat stored(desc.format, false);
      stored.sRGB = format.sRGB;
      orvo::LayerRenderPass copy(p_channel, stored, format);
      copy.blendStage.blendMode = 4;
      if (!r_renderer.compositeTexture(*below, &belowTexture->texture(), copy)) return "the backing image could not be drawn";
    } else {
      float color[4] = {0, 0, 0, 1};
      if (p_belowColor) {
        std::memcpy(color, p_belowColor, 3 * sizeof(float));
      } else {
        orvo::defaultChannelValue(p_channel, false, color);
        color[3] = 1.0f;
      }
      below = orvo::LayerRenderer::makeSolidBuffer(format, color[0], color[1], color[2], color[3]);
    }
    orvo::LayerBlendStage stage;
    stage.opacity = p_options.opacity;
    stage.maskValue = 1.0f;
    stage.setBacking(below.get(), p_options.blend);
    if (p_channel == 1 && p_options.blend != 4 && !below->hasGpuTexture()) {
      const float flat[4] = {0.5f, 0.5f, 1.0f, 0.0f};
      stage.setBackingColor(flat);
    }
    orvo::BufferPool::Buffer* input = below.get();
    result = orvo::renderLayerEffect(r_renderer, below, effect, p_channel, stage);
    // Nothing drawn leaves what lies below, as the compositor keeps it.
    if (!result) result = below;
    same = result.get() == input;
  }
  int w = 0, h = 0;
  std::vector<float> rgba;
  if (!readResult(*result, w, h, rgba)) return "channel " + std::to_string(p_channel) + " could not be read back";
  // PFM keeps the bottom row first: v = 0 first, so the top row of a viewer is v = 1.
  std::vector<float> rgb(size_t(w) * size_t(h) * 3), alpha(size_t(w) * size_t(h) * 3);
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    for (int k = 0; k < 3; ++k) rgb[i * 3 + size_t(k)] = rgba[i * 4 + size_t(k)];
    alpha[i * 3] = alpha[i * 3 + 1] = alpha[i * 3 + 2] = rgba[i * 4 + 3];
  }
  const std::string base = p_options.output + "/" + std::to_string(p_channel);
  if (!writePfm(base + ".pfm", w, h, rgb) || !writePfm(base + ".a.pfm", w, h, alpha))
    return "cannot write " + printable(base) + ".pfm";
  std::printf("channel c=%d buffer=%dx%d same=%d\n", p_channel, result->width(), result->height(), same ? 1 : 0);
  r_renderer.recycleBuffer(result);
  return "";
}

int runSingle(const Args& p_args) {
  Options options;
  std::string problem = parseOptions(p_args, true, options);
  if (problem.empty() && options.output.empty()) problem = "-o DIR is needed";
  if (!problem.empty()) return fail("fx single: " + problem);
  {
    std::error_code failed;
    std::filesystem::create_directories(options.output, failed);
    if (!std::filesystem::is_directory(options.output))
      return fail("fx single: cannot make the folder " + printable(options.output));
  }
  if (options.width == 0) options.width = options.height = 256;
  if (options.channels.empty()) options.channels.push_back(2);
  float belowColor[3] = {0, 0, 0};
  bool belowIsColor = false;
  if (!options.below.empty() && options.below.find(',') != std::string::npos) {
    if (!parseColor(options.below, belowColor)) return fail("fx single: --below wants IMAGE or R,G,B, not '" + printable(options.below) + "'");
    belowIsColor = true;
  }
  std::string error;
  if (!options.below.empty() && !belowIsColor && !checkInputFile(options.below, error)) return fail("fx single: " + error);
  if (!options.mesh.empty() && !checkInputFile(options.mesh, error)) return fail("fx single: " + error);
  std::vector<std::pair<int, std::string>> maps;
  for (const std::string& map : options.maps) {
    const size_t equals = map.find('=');
    long long slot = -1;
    if (equals == std::string::npos || !parseInt(map.substr(0, equals), slot) || slot < 0 ||
        slot >= LayerProject::kInputSlots)
      return fail("fx single: --map wants SLOT=IMAGE with SLOT 0-" + std::to_string(LayerProject::kInputSlots - 1) +
                  ", not '" + printable(map) + "'");
    if (!checkInputFile(map.substr(equals + 1), error)) return fail("fx single: " + error);
    maps.emplace_back(int(slot), map.substr(equals + 1));
  }
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("fx single: no usable Vulkan device");
  int result = 0;
  {
    SwitchesScope switches(options.switches);
    CacheSwitch cache(options.cache);
    OneLayerProject one;
    error = one.open(options, options.width, options.height);
    if (error.empty() && options.histogram) {
      // The drawer's histogram is the one of the effect being edited: its layer is selected, so
      // that without Live Histogram it shows what lies below (BELOW), not the first output.
      one.project->clearSelection();
      one.project->selectLayer(one.layer);
    }
    if (error.empty()) {
      // A map that does not load is wrong input, as a BELOW image that does not load is.
      for (const auto& [slot, path] : maps)
        if (error.empty() && !one.project->setInputMapFile(slot, path))
          error = "cannot read the input map " + printable(path);
    }
    if (error.empty()) {
      one.project->ensureGpuChannelBuffers();
      settleProjectUpdates(*one.scene);
      error = editEffect(options, *one.project, *one.layer->contentEffect);
    }
    orvo::ImageHandle belowImage;
    if (error.empty() && !options.below.empty() && !belowIsColor) {
      std::string why;
      belowImage = orvo::loadImageFile(options.below.c_str(), true, &why);
      if (!orvo::hasLevels(belowImage))
        error = "cannot read the image " + printable(options.below) + (why.empty() ? "" : ": " + why);
    }
    orvo::Compositor* compositor = error.empty() ? one.project->viewportCompositor() : nullptr;
    if (error.empty() && !compositor) error = "the project has no compositor";
    if (!error.empty()) {
      result = fail("fx single: " + error);
    } else {
      orvo::LayerRenderer& renderer = compositor->renderer;
      compositor->syncChannelFormats();
      compositor->resize(uint32_t(options.width), uint32_t(options.height));
      orvo::EffectPassLog log;
      UniformPrinter printer(log);
      orvo::Profiler& profiler = orvo::generalProfiler();
      if (options.printUniforms) {
        orvo::effectPassLog() = &log;
        cpr::Render::setParameterObserver(&printer);
      }
      if (options.zones) profiler.beginFrame("fx single", true);
      for (int c : options.channels) {
        error = renderChannel(options, one, renderer, c, belowImage, belowIsColor ? belowColor : nullptr);
        if (!error.empty()) break;
      }
      if (options.zones) profiler.endFrame(true);
      cpr::Render::setParameterObserver(nullptr);
      orvo::effectPassLog() = nullptr;
      if (!error.empty()) {
        result = fail("fx single: " + error);
      } else {
        if (options.fields) printFields(*one.layer->contentEffect);
        printHashes(options, *one.layer->contentEffect);
        if (options.printUniforms) printer.print(log);
        if (options.zones)
          for (const orvo::Profiler::OpenedZone& zone : profiler.openedZones())
            if (zone.depth > 0) std::printf("zone %s\n", zone.name.c_str());
        if (options.histogram) {
          auto* table = dynamic_cast<orvo::EffectColorLUT*>(one.layer->contentEffect.get());
          for (int c : options.channels) {
            const std::string prefix = "c=" + std::to_string(c) + " ";
            if (table) printHistogram(table->panels[c].histogram, prefix.c_str());
            else std::printf("%scount=0\n", prefix.c_str());
          }
        }
        std::printf("render channels=%zu\n", options.channels.size());
      }
    }
  }
  if (!gpu.close()) result = 1;
  return result;
}

// fx lut TAG [fx effect's options] --channel C -o OUT.bin: the channel's table read back from
// its GPU texture, 256 x RGBA little-endian float32.
int runLut(const Args& p_args) {
  Args rest;
  Options options;
  std::string output;
  for (size_t i = 0; i < p_args.size(); ++i) {
    if ((p_args[i] == "--channel" || p_args[i] == "-o") && i + 1 < p_args.size()) {
      if (p_args[i] == "-o") {
        output = p_args[++i];
      } else {
        long long c = -1;
        if (!parseInt(p_args[++i], c) || c < 0 || c > 23) return fail("fx lut: --channel wants a channel 0-23, not '" + printable(p_args[i]) + "'");
        options.lutChannel = int(c);
      }
      continue;
    }
    rest.push_back(p_args[i]);
  }
  const std::string problem = parseOptions(rest, false, options);
  if (!problem.empty()) return fail("fx lut: " + problem);
  if (options.lutChannel < 0) return fail("fx lut: --channel C is needed");
  if (output.empty()) return fail("fx lut: -o OUT.bin is needed");
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("fx lut: no usable Vulkan device");
  int result = 0;
  {
    OneLayerProject one;
    std::string error = one.open(options, 64, 64);
    if (error.empty()) error = editEffect(options, *one.project, *one.layer->contentEffect);
    auto* table = dynamic_cast<orvo::EffectColorLUT*>(one.layer->contentEffect.get());
    if (error.empty() && !table) error = one.layer->contentEffect->displayName() + " has no colour table";
    if (error.empty()) {
      table->buildLUT(options.lutChannel);
      orvo::ImageHandle image;
      if (const orvo::TextureResource* texture = table->lutTexture(options.lutChannel))
        image = orvo::LayerPaintSupport::textureToImageRows(texture, true);
      if (!orvo::hasLevels(image) || image->width() != 256 || image->format() != cpr::RGBA_FLOAT32)
        error = "the table could not be read back";
      else if (!writeOutput(output, image->level(0, 0).data, 256 * 16))
        error = "cannot write " + printable(output);
    }
    if (!error.empty()) result = fail("fx lut: " + error);
    else std::printf("lut c=%d entries=256\n", options.lutChannel);
  }
  if (!gpu.close()) result = 1;
  return result;
}

// fx levels knob T[,T...] | gamma G[,G...]: the gamma knob's mapping both ways.
int runLevels(const Args& p_args) {
  if (p_args.size() != 3 || (p_args[1] != "knob" && p_args[1] != "gamma"))
    return fail("fx levels: usage: fx levels knob T[,T...] | gamma G[,G...]");
  std::vector<double> values;
  for (const std::string& t : splitAt(p_args[2], ',')) {
    double v = 0;
    if (!parseDouble(t, v) || !std::isfinite(v)) return fail("fx levels: not a number: '" + printable(t) + "'");
    values.push_back(v);
  }
  for (double v : values) {
    if (p_args[1] == "knob")
      std::printf("knob gammaT=%s gamma=%s\n", num(v).c_str(), num(orvo::EffectLevels::gammaFromHandle(float(v))).c_str());
    else
      std::printf("gamma in=%s gammaT=%s\n", num(v).c_str(), num(orvo::EffectLevels::handleFromGamma(float(v))).c_str());
  }
  return 0;
}

void printHistogram(const orvo::HistogramData& p_histogram, const char* p_prefix) {
  std::printf("%scount=%u\n", p_prefix, p_histogram.pixelCount);
  std::printf("%smean=%s,%s,%s,%s\n", p_prefix, num(p_histogram.mean[0]).c_str(), num(p_histogram.mean[1]).c_str(),
              num(p_histogram.mean[2]).c_str(), num(p_histogram.mean[3]).c_str());
  static const char kNames[] = "RGBA";
  for (int k = 0; k < 4; ++k) {
    std::string line;
    for (int j = 0; j < 256; ++j) {
      if (j) line += ',';
      line += std::to_string(p_histogram.bins ? p_histogram.bins[k * 256 + j] : 0u);
    }
    std::printf("%sbins %c=%s\n", p_prefix, kNames[k], line.c_str());
  }
}

// fx histogram IMAGE: the image as an RGBA8 texture through the GPU histogram pass.
int runHistogram(const Args& p_args) {
  if (p_args.size() < 2 || p_args[1].rfind("--", 0) == 0) return fail("fx histogram: usage: fx histogram IMAGE");
  std::string error;
  if (!checkInputFile(p_args[1], error)) return fail("fx histogram: " + error);
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("fx histogram: no usable Vulkan device");
  int result = 0;
  {
    orvo::ImageHandle image = orvo::loadImageFile(p_args[1].c_str(), true);
    orvo::ImageHandle rgba = orvo::hasLevels(image) ? orvo::convertImageFormat(image, cpr::BGRA8) : orvo::ImageHandle();
    if (!orvo::hasLevels(rgba)) {
      result = fail("fx histogram: " + printable(p_args[1]) + " is not a readable image");
    } else {
      cpr::TextureDesc desc;
      desc.width = uint16_t(rgba->width());
      desc.height = uint16_t(rgba->height());
      desc.format = cpr::BGRA8;
      SmartReference<orvo::TextureResource> texture = orvo::createTextureResource(desc, rgba, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
      orvo::HistogramData histogram;
      const bool ok = texture && orvo::computeTextureHistogram(histogram, &texture->texture());
      printHistogram(histogram, "");
      std::printf("histogram ok=%d\n", ok ? 1 : 0);
      if (!ok) result = 1;
    }
    orvo::releaseAllResources();
  }
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace fxone

int runFxOneVerb(const Args& p_args, bool& r_handled) {
  r_handled = true;
  if (p_args[0] == "effect") return fxone::runEffect(p_args);
  if (p_args[0] == "single") return fxone::runSingle(p_args);
  if (p_args[0] == "lut") return fxone::runLut(p_args);
  if (p_args[0] == "levels") return fxone::runLevels(p_args);
  if (p_args[0] == "histogram") return fxone::runHistogram(p_args);
  r_handled = false;
  return 0;
}

}  // namespace kvtool
