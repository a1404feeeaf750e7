// kvtool fx: layer effects by tag, on their own or inside a scene's texture project.
//
//   fx tags                                   per row `tag=T hex=0xHHHHHHHH class=C name="N" base=B
//                                             normal=0|1`; last `tags=27`
//   fx create TAG [--set NAME=V]... [--counter N]
//                                             `effect tag=T name="N" uid=U channels=0xHHHHHHHH
//                                             positional=0|1 adjustment=0|1`, `param NAME=KIND` in
//                                             walk order, last `params=N`
//   fx hash (TAG [--set]... [--bump C]... | SCENE --layer PATH) --channel C...
//                                             `hash C=0x%016x` each, last `hashes=N`
//   fx write (TAG [--set]... [--uid U] | SCENE --layer PATH) -o OUT.blk
//                                             last `wrote blocks=N bytes=M`
//   fx read TAG IN.blk [--counter N]          (the counter is set after the effect is made) the effect line, `counter=N`, `revision C=R` (non-zero),
//                                             `value NAME=V` (plain kinds), last `read=1`; -o OUT.blk
//                                             writes the effect as read
//   fx clone TAG [--set]...                   `source uid=A`, `clone uid=B`, last `same=1|0` (the
//                                             stored bytes equal but for the UID field)
//   fx passes SCENE --layer PATH --channel C [--switch I=0|1]...
//                                             per pass `pass I frag=FILE defines=D,...`,
//                                             `uniform NAME=V[,V...]` (%.6g), `texture NAME=SOURCE`;
//                                             last `passes=N`
//   fx render SCENE -o OUT [--channel C] [--switch I=0|1]... [--repeat N] [--edit PATH:PARAM=V]...
//             [--stats]                       the channel (default Albedo) composited by the
//                                             standard compositor into OUT (.png 8/16-bit as
//                                             stored, .pfm floats; row 0 is the top, v = 1); with
//                                             --repeat the edits run before each composite after
//                                             the first; last `render=1`
//   fx stasis SCENE --layer PATH [--channel C] [-o OUT.png]
//                                             composited, storeToStasis, releaseCaches,
//                                             restoreFromStasis, composited again: `stored=1`,
//                                             `restored=0|1`, `rerendered=0|1`, last `stasis=1`
//
// Lines added to the layer-tree language: `param NAME PARAM V…`, `field NAME FIELD V…` (the
// stored field rewritten and read back), `projection NAME UV|Tri-Planar|3D|Planar` and
// `gradient NAME CH|* color|alpha POS:R:G:B:A,…`.
//
// --set NAME=V: V is the value's words (bools 0/1, vects "r g b a"); NAME:CH sets one channel of
// a per-channel list. A SCENE is a scene script whose first texture project (or --object NAME)
// is composited over a unit quad; PATH names a layer by its names from the root, joined by "/".
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "core/filesystem.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "cpr/render.h"
#include "effects/channelgradienteditor.h"
#include "effects/effectcheckered.h"
#include "effects/effectclasses.h"
#include "effects/effectcolormask.h"
#include "effects/effectfill.h"
#include "effects/effectmapped.h"
#include "effects/effectpasslog.h"
#include "effects/gradientmap.h"
#include "paintsupport/layerpaintsupport.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_fxeffect.h"
#include "kvtool_gpusession.h"
#include "kvtool_layerscomposite.h"
#include "kvtool_scenescript.h"
#include "layers/compositor.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/layeridcounter.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/paintersceneobject.h"
#include "resource/resource.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::Effect;
using orvo::Layer;
using orvo::LayerProject;
using orvo::SmartReference;

// Worked out at compile time; withoutUid compares it with the name of each field in an "EfBase"
// block.
constexpr uint64_t kUidFieldName = orvo::serializerName("UID");

std::vector<std::string> words(const std::string& p_text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : p_text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

// "NAME" or "NAME:CH" (a channel 0-23 after the last colon).
void splitChannel(const std::string& p_name, std::string& r_name, int& r_channel) {
  // The outputs are set to the whole name and -1 first, so each early return means "no channel
  // given". A suffix that is not a number from 0 to 23 stays part of the name: "tint:5" gives
  // "tint" and 5, while "tint:24" gives "tint:24" and -1.
  r_name = p_name;
  r_channel = -1;
  const size_t colon = p_name.rfind(':');
  if (colon == std::string::npos || colon + 1 >= p_name.size()) return;
  long long channel = 0;
  if (!parseInt(p_name.substr(colon + 1), channel) || channel < 0 || channel > 23) return;
  r_name = p_name.substr(0, colon);
  r_channel = int(channel);
}

// Splits at the first '=', so the value part may itself contain '='. An empty value reaches
// setParameter as an empty word list. The message in r_error carries no verb, because callers put
// their own in front of it.
bool applySet(Effect& r_effect, const std::string& p_assignment, std::string& r_error) {
  const size_t equals = p_assignment.find('=');
  if (equals == std::string::npos) {
    r_error = "--set wants NAME=V, not '" + printable(p_assignment) + "'";
    return false;
  }
  std::string name;
  int channel = -1;
  splitChannel(p_assignment.substr(0, equals), name, channel);
  if (!r_effect.setParameter(name, words(p_assignment.substr(equals + 1)), channel)) {
    r_error = "cannot set " + printable(name);
    return false;
  }
  return true;
}

// Fails in two ways that callers must tell apart: a null result with text in r_error still has to
// be reported, while a null result with an empty r_error has already been logged. This is why
// callers return 1 silently when the error is empty. The length is checked first because effectTag
// is handed the bare characters of a four-character tag.
SmartReference<Effect> makeEffect(const std::string& p_tag, std::string& r_error) {
  if (p_tag.size() != 4) {
    r_error = "Invalid EffectType " + printable(p_tag);
    return nullptr;
  }
  SmartReference<Effect> effect = orvo::createEffect(orvo::effectTag(p_tag.c_str()), nullptr);
  if (!effect) r_error = "";  // the factory logged "Invalid EffectType T"
  return effect;
}

void printEffectLine(const Effect& p_effect) {
  std::printf("effect tag=%s name=\"%s\" uid=%" PRIu64 " channels=0x%08X positional=%d adjustment=%d\n",
              orvo::effectTagText(p_effect.typeTag()).c_str(), p_effect.displayName().c_str(), p_effect.uid,
              p_effect.channelBits, p_effect.usesPositionalData() ? 1 : 0, p_effect.isAdjustment() ? 1 : 0);
}

// Serializes into memory through the effect's own serialize, so the bytes are the same run that
// the write and read verbs exchange with files. The inner scope destroys the writer before the
// stream's data is taken, so anything it does on destruction is already in the run.
std::vector<char> storedBytes(const Effect& p_effect) {
  orvo::MemoryWriteStream out(0x10000, 0x10000);
  {
    orvo::Serializer writer(&out);
    p_effect.serialize(writer);
  }
  const char* data = static_cast<const char*>(out.data());
  return std::vector<char>(data, data + out.size());
}

// The blocks of a stored run: name, field headers and data of each, in order; false when the
// bytes are not a run of whole blocks.
struct RawBlock {
  uint64_t name = 0;
  std::vector<orvo::Serializer::FieldHeader> fields;
  std::vector<char> data;
  // Counted from the start of the whole run and pointing at the block's 16-byte header, not at its
  // data. withoutUid needs it to find its way back into the original bytes.
  size_t offset = 0;  // of the block in the run
};

// Each block is a 16-byte header (8-byte name, 4-byte field count, 4-byte data size), then 16
// bytes per field, then the data. With 2 fields and 12 data bytes it takes 16 + 32 + 12 = 60
// bytes. An empty run is valid and yields no blocks. Blocks are appended to r_blocks, and those
// found before a malformed one stay there when the result is false.
bool splitBlocks(const std::vector<char>& p_bytes, std::vector<RawBlock>& r_blocks) {
  size_t at = 0;
  while (at < p_bytes.size()) {
    if (p_bytes.size() - at < 16) return false;
    RawBlock block;
    block.offset = at;
    uint32_t count = 0, size = 0;
    std::memcpy(&block.name, &p_bytes[at], 8);
    std::memcpy(&count, &p_bytes[at + 8], 4);
    std::memcpy(&size, &p_bytes[at + 12], 4);
    at += 16;
    // The sum is made in 64 bits because a 32-bit product could wrap: a count of 0x10000000 times
    // 16 would become 0 and pass. Comparing with the bytes that remain, rather than adding to the
    // position, keeps the right side from overflowing too.
    if (uint64_t(count) * 16 + size > p_bytes.size() - at) return false;
    block.fields.resize(count);
    // Copies the headers as raw memory, so FieldHeader has to stay a 16-byte plain struct with the
    // stored layout. With a count of 0 the copy is skipped, since the position may then be the end
    // of the run, where no element exists to take the address of.
    if (count) std::memcpy(block.fields.data(), &p_bytes[at], size_t(count) * 16);
    at += size_t(count) * 16;
    block.data.assign(p_bytes.begin() + long(at), p_bytes.begin() + long(at + size));
    at += size;
    r_blocks.push_back(std::move(block));
  }
  return true;
}

// Joins blocks back into one run (the inverse of splitBlocks) and reads the effect from it, so the
// effect's own reader decides what the edited run means.
std::string readBackBlocks(Effect& r_effect, const std::vector<RawBlock>& p_blocks) {
  std::vector<char> run;
  for (const RawBlock& b : p_blocks) {
    char header[16];
    // Both counts are taken from the vectors, not from the original header, so a caller may add or
    // drop fields and data without keeping separate totals. Field offsets are relative to their
    // own block's data, so resizing one block never disturbs the headers of another.
    const uint32_t n = uint32_t(b.fields.size()), size = uint32_t(b.data.size());
    std::memcpy(header, &b.name, 8);
    std::memcpy(header + 8, &n, 4);
    std::memcpy(header + 12, &size, 4);
    run.insert(run.end(), header, header + 16);
    const char* h = reinterpret_cast<const char*>(b.fields.data());
    run.insert(run.end(), h, h + n * 16);
    run.insert(run.end(), b.data.begin(), b.data.end());
  }
  orvo::MemoryReadStream in(run.data(), int64_t(run.size()));
  orvo::Serializer reader(&in);
  r_effect.deserialize(reader);
  // The edited bytes may have changed the settings of any channel, so the revision of each one
  // moves. Without this the compositor could take a layer as already drawn and keep showing the
  // old values.
  for (int c = 0; c < orvo::kEffectChannels; ++c) r_effect.bumpRevision(c);
  return "";
}

// The run with the UID field's bytes zeroed (clones differ only there).
std::vector<char> withoutUid(const std::vector<char>& p_bytes) {
  // The bytes are cleared in a copy of the full run, not in the split blocks, so everything else,
  // headers included, still takes part in the comparison. A run that cannot be split comes back
  // unchanged.
  std::vector<char> copy = p_bytes;
  std::vector<RawBlock> blocks;
  if (!splitBlocks(p_bytes, blocks)) return copy;
  for (const RawBlock& block : blocks) {
    if (block.name != orvo::serializerName("EfBase")) continue;
    // Field offsets count from the block's data, which follows the header and the field list. A
    // block at offset 0 with 3 fields has its data at 0 + 16 + 48 = 64, so a field at offset 8 is
    // cleared from byte 72.
    const size_t data = block.offset + 16 + block.fields.size() * 16;
    for (const auto& field : block.fields)
      if (field.name == kUidFieldName && field.offset + field.size <= block.data.size())
        std::memset(&copy[data + field.offset], 0, field.size);
  }
  return copy;
}

// Parameters whose text is empty are passed over, which leaves only the kinds that have a plain
// value. The others still show up in the list that fx create prints.
void printValues(const Effect& p_effect) {
  for (const auto& [name, entry] : p_effect.parameters()) {
    const std::string text = p_effect.parameterText(name);
    if (text.empty()) continue;
    // The Vect kind alone does not tell a single vector from a per-channel array, so the stored
    // type is compared as well. An array is printed as one line per channel in the NAME:CH form,
    // which is the form --set accepts.
    if (entry.kind == orvo::EffectParameterKind::Vect && *entry.type == typeid(orvo::vect[orvo::kEffectChannels])) {
      for (int c = 0; c < orvo::kEffectChannels; ++c)
        std::printf("value %s:%d=%s\n", name.c_str(), c, p_effect.parameterText(name, c).c_str());
      continue;
    }
    std::printf("value %s=%s\n", name.c_str(), text.c_str());
  }
}

// Accepts 24 as well as the channels 0 to 23, because fx hash may ask for it. Users that index a
// channel or shift a mask by it must turn 24 away themselves, as --bump, passes, render and stasis
// do.
bool parseChannelWord(const std::string& p_text, int& r_channel) {
  long long c = 0;
  if (!parseInt(p_text, c) || c < 0 || c > 24) return false;
  r_channel = int(c);
  return true;
}

// Only the exact texts "0" and "1" count as values. Pairs are appended in the order given and
// repeats are kept; SwitchScope applies them in that order, so for "3=0" followed by "3=1" switch
// 3 ends up on.
bool parseSwitch(const std::string& p_text, std::vector<std::pair<int, bool>>& r_switches) {
  const size_t equals = p_text.find('=');
  long long index = 0;
  if (equals == std::string::npos || !parseInt(p_text.substr(0, equals), index) || index < 0 || index > 15) return false;
  const std::string value = p_text.substr(equals + 1);
  if (value != "0" && value != "1") return false;
  r_switches.emplace_back(int(index), value == "1");
  return true;
}

// The switches for one command, put back afterwards.
class SwitchScope {
 public:
  explicit SwitchScope(const std::vector<std::pair<int, bool>>& p_switches) {
    // The switches are global, so the state of each one is saved before the first is changed,
    // listed or not. The destructor then writes them all back on every way out of the scope.
    // m_saved has 16 places, so kCount must not grow beyond that without enlarging it.
    for (uint32_t i = 0; i < orvo::LayerRenderSwitches::kCount; ++i) m_saved[i] = orvo::LayerRenderSwitches::get(i);
    for (const auto& [index, on] : p_switches) orvo::LayerRenderSwitches::set(uint32_t(index), on);
  }
  ~SwitchScope() {
    for (uint32_t i = 0; i < orvo::LayerRenderSwitches::kCount; ++i) orvo::LayerRenderSwitches::set(i, m_saved[i]);
  }

 private:
  bool m_saved[16] = {};
};

// Searches depth first, an object before its children, and returns the first match. An empty name
// matches any object that has a project. An object of the right type without a project, or with
// another name, does not end the search: its children are still visited.
orvo::PainterSceneObject* findProject(orvo::SceneObject* p_object, const std::string& p_name) {
  if (!p_object) return nullptr;
  if (p_object->getTypeCode() == orvo::fourCC("PNTO")) {
    auto* found = static_cast<orvo::PainterSceneObject*>(p_object);
    if (found->project() && (p_name.empty() || found->name == p_name)) return found;
  }
  for (const SmartReference<orvo::SceneObject>& child : p_object->getChildren())
    if (orvo::PainterSceneObject* found = findProject(child.get(), p_name)) return found;
  return nullptr;
}

// Walks one name per level. There is no break in the child loop, so among children of the same
// name the last one wins. Masks are looked at only when no child matches, so a child hides a mask
// of the same name. The root cannot be addressed: a path that leads nowhere beyond it gives null.
Layer* findLayer(Layer& r_root, const std::string& p_path) {
  Layer* at = &r_root;
  for (const std::string& name : splitAt(p_path, '/')) {
    Layer* next = nullptr;
    for (const SmartReference<Layer>& child : at->children)
      if (child->name == name) next = child.get();
    if (!next)
      for (const SmartReference<Layer>& mask : at->masks)
        if (mask->name == name) next = mask.get();
    if (!next) return nullptr;
    at = next;
  }
  return at == &r_root ? nullptr : at;
}

// A scene's project made current, with its GPU channel maps, for the SCENE forms.
struct SceneProject {
  // Keeps the object tree alive. The project pointer below is borrowed from an object in that tree
  // and is valid only while this reference is held.
  SmartReference<orvo::Scene> scene;
  LayerProject* project = nullptr;
  std::string error;

  // On failure the reason is left in error, without a verb, and the caller reports it. The
  // destructor runs after a failed open as well, so it has to cope with a scene that was never
  // loaded.
  bool open(const std::string& p_path, const std::string& p_object) {
    scene = loadRenderScene(p_path, {});
    if (!scene) {
      error = "cannot read the scene " + printable(p_path);
      return false;
    }
    orvo::PainterSceneObject* object = findProject(scene->root.get(), p_object);
    if (!object || !object->project()) {
      error = "the scene has no texture project" + (p_object.empty() ? std::string() : " named " + printable(p_object));
      return false;
    }
    project = object->project();
    // The project is made current first, then gets its channel buffers, and only then are the
    // pending updates settled, which already draws its channels. Commands that count or log
    // drawing must therefore reset their counters or start their log after open has returned.
    orvo::setCurrentProject(project);
    project->ensureGpuChannelBuffers();
    settleProjectUpdates(*scene);
    return true;
  }
  ~SceneProject() {
    // The global project pointer is cleared while the project still exists, so it never dangles.
    // The scene is released before the shared pass resources and the resource table, so that its
    // objects let go of theirs first. Callers must let this destructor run before they close the
    // GPU session, which is why they hold a SceneProject in an inner block.
    orvo::setCurrentProject(nullptr);
    cpr::Render::finish(0);
    scene = nullptr;
    orvo::discardEvents();
    orvo::releaseLayerPassResources();
    orvo::releaseAllResources();
  }
};

// Composites the channel again with the viewport compositor; its buffer, or null.
SmartReference<orvo::BufferPool::Buffer> compositeChannel(LayerProject& r_project, int p_channel) {
  // The dirty bit is added to the mask, so channels already waiting to be composited stay marked.
  // The channel must be 0 to 23. Marking it dirty asks for a new composite but does not by itself
  // change a layer's revision; callers that need a layer drawn anew bump that first.
  orvo::Compositor* compositor = r_project.viewportCompositor();
  if (!compositor) return nullptr;
  compositor->dirtyChannels |= 1u << p_channel;
  compositor->composite(nullptr);
  return compositor->channelBuffer(p_channel);
}

bool writePfm(const orvo::ImageHandle& p_image, const std::string& p_path, std::string& r_error) {
  orvo::ImageHandle floats = orvo::convertImageFormat(p_image, cpr::RGBA_FLOAT32);
  if (!orvo::hasLevels(floats)) {
    r_error = "the channel map could not be converted";
    return false;
  }
  // The loop below reads the level as tightly packed rows of four floats per texel and appends 12
  // of each 16 bytes, which drops alpha, since "PF" holds three values. A 2x2 image thus gives 48
  // bytes after the header. The negative scale in the header declares little-endian floats, which
  // matches the raw copy on a little-endian machine.
  const int w = int(floats->width()), h = int(floats->height());
  const float* texels = reinterpret_cast<const float*>(floats->level(0, 0).data);
  std::string out = "PF\n" + std::to_string(w) + " " + std::to_string(h) + "\n-1.0\n";
  // PFM stores the bottom row first, as images keep their rows.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.append(reinterpret_cast<const char*>(texels + (size_t(y) * w + x) * 4), 12);
  if (!writeOutput(p_path, out.data(), out.size())) {
    r_error = "cannot write " + p_path;
    return false;
  }
  return true;
}

// Shared by every verb that parses options. Repeatable options keep their order and their
// duplicates. A counter of -1 means it was not given, since 0 is a valid count; the UID needs its
// own flag because all 64-bit values are valid for it.
struct EffectOptions {
  std::vector<std::string> sets;
  std::vector<int> bumps;
  std::vector<int> channels;
  std::vector<std::pair<int, bool>> switches;
  std::vector<std::string> edits;
  std::string layer, object, output;
  long long counter = -1, repeat = 1;
  uint64_t uid = 0;
  bool hasUid = false, stats = false;
};

// Parses from p_first on, past the verb and its positional words. One parser serves all verbs, so
// an option that a verb does not use is accepted and ignored there. Checks on which options a verb
// needs, or which values it can take, are left to the caller.
bool parseOptions(const Args& p_args, size_t p_first, EffectOptions& r_options, std::string& r_error) {
  for (size_t i = p_first; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--stats") {
      r_options.stats = true;
      continue;
    }
    // Taken here as a flag without a value, so it must be handled before the check below. It
    // leaves no trace in the options; GpuSession is given the same argument list.
    if (a == "--validate") continue;
    if (i + 1 >= p_args.size()) {
      r_error = a + " needs a value";
      return false;
    }
    // The next word is taken as the value whatever it looks like, even if it starts with dashes,
    // and the loop index moves past it.
    const std::string& v = p_args[++i];
    long long number = 0;
    int channel = 0;
    if (a == "--set") {
      r_options.sets.push_back(v);
    } else if (a == "--bump") {
      if (!parseChannelWord(v, channel) || channel > 23) {
        r_error = "--bump wants a channel 0-23, not " + printable(v);
        return false;
      }
      r_options.bumps.push_back(channel);
    } else if (a == "--channel") {
      if (!parseChannelWord(v, channel)) {
        r_error = "--channel wants a channel 0-24, not " + printable(v);
        return false;
      }
      r_options.channels.push_back(channel);
    } else if (a == "--switch") {
      if (!parseSwitch(v, r_options.switches)) {
        r_error = "--switch wants I=0|1 with I 0-15, not " + printable(v);
        return false;
      }
    } else if (a == "--edit") {
      r_options.edits.push_back(v);
    } else if (a == "--layer") {
      r_options.layer = v;
    } else if (a == "--object") {
      r_options.object = v;
    } else if (a == "-o") {
      r_options.output = v;
    } else if (a == "--counter") {
      if (!parseInt(v, number) || number < 0) {
        r_error = "--counter wants a count from 0, not " + printable(v);
        return false;
      }
      r_options.counter = number;
    } else if (a == "--repeat") {
      if (!parseInt(v, number) || number < 1 || number > 10000) {
        r_error = "--repeat wants 1 to 10000, not " + printable(v);
        return false;
      }
      r_options.repeat = number;
    } else if (a == "--uid") {
      // parseInt yields a signed number and cannot hold the upper half of the UID range, so
      // strtoull is used directly. It accepts a minus sign and wraps ("-1" would become 2^64 - 1),
      // hence the check on the first character. It reports overflow only through errno, which is
      // therefore cleared beforehand, and *end catches trailing characters.
      char* end = nullptr;
      errno = 0;
      const unsigned long long value = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || v[0] == '-' || !end || *end || errno) {
        r_error = "--uid wants an unsigned 64-bit number, not " + printable(v);
        return false;
      }
      r_options.uid = value;
      r_options.hasUid = true;
    } else {
      r_error = "unknown option '" + printable(a) + "'";
      return false;
    }
  }
  return true;
}

// The TAG form's effect with its --set values, or the SCENE form's layer effect.
bool isTag(const std::string& p_word) {
  // An existing file wins over a tag: a four-character word is a tag only when no file of that
  // name can be opened. The name of a missing scene, if it is four characters long, is thus taken
  // as a tag.
  return p_word.size() == 4 && !std::ifstream(p_word, std::ios::binary).good();
}

int runTags() {
  for (const orvo::EffectTypeRow& row : orvo::effectTypeRows())
    std::printf("tag=%s hex=0x%08X class=%s name=\"%s\" base=%s normal=%d\n", orvo::effectTagText(row.tag).c_str(),
                row.tag, row.className, row.name, row.base, row.normal ? 1 : 0);
  std::printf("tags=%zu\n", orvo::effectTypeRows().size());
  return 0;
}

int runCreate(const Args& p_args) {
  if (p_args.size() < 2) return fail("fx create TAG [--set NAME=V]... [--counter N]");
  EffectOptions options;
  std::string error;
  if (!parseOptions(p_args, 2, options, error)) return fail("fx create: " + error);
  // Set before the effect is made, so the UID it draws comes from this count. fx read does this in
  // the opposite order.
  if (options.counter >= 0) orvo::layerIdCounter() = uint64_t(options.counter);
  SmartReference<Effect> effect = makeEffect(p_args[1], error);
  if (!effect) return error.empty() ? 1 : fail(error);
  for (const std::string& set : options.sets)
    if (!applySet(*effect, set, error)) return fail("fx create: " + error);
  printEffectLine(*effect);
  for (const auto& [name, entry] : effect->parameters())
    std::printf("param %s=%s\n", name.c_str(), orvo::effectParameterKindName(entry.kind));
  std::printf("params=%zu\n", effect->parameters().size());
  return 0;
}

int runRead(const Args& p_args) {
  if (p_args.size() < 3) return fail("fx read TAG IN.blk [--counter N] [-o OUT.blk]");
  EffectOptions options;
  std::string error;
  if (!parseOptions(p_args, 3, options, error)) return fail("fx read: " + error);
  SmartReference<Effect> effect = makeEffect(p_args[1], error);
  if (!effect) return error.empty() ? 1 : fail(error);
  // The counter as the stored effect finds it (the new effect has drawn its own UID already).
  if (options.counter >= 0) orvo::layerIdCounter() = uint64_t(options.counter);
  std::ifstream file(p_args[2], std::ios::binary);
  if (!file) return fail("fx read: cannot read " + printable(p_args[2]));
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  orvo::MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
  orvo::Serializer reader(&in);
  if (!effect->deserialize(reader)) return fail("fx read: " + printable(p_args[2]) + " holds no \"EfBase\" block");
  printEffectLine(*effect);
  // Printed after reading, so the output shows whether taking in the stored effect moved the
  // counter from the value set above.
  std::printf("counter=%" PRIu64 "\n", orvo::layerIdCounter());
  for (int c = 0; c < orvo::kEffectChannels; ++c)
    if (effect->revisions[c]) std::printf("revision %d=%" PRIu64 "\n", c, effect->revisions[c]);
  printValues(*effect);
  if (!options.output.empty()) {
    // Serialized anew from the effect, not copied from the input, so comparing the two files shows
    // what reading changed, filled in or dropped.
    const std::vector<char> bytes = storedBytes(*effect);
    if (!writeOutput(options.output, bytes.data(), bytes.size())) return fail("fx read: cannot write " + options.output);
  }
  std::printf("read=1\n");
  return 0;
}

int runClone(const Args& p_args) {
  if (p_args.size() < 2) return fail("fx clone TAG [--set NAME=V]...");
  EffectOptions options;
  std::string error;
  if (!parseOptions(p_args, 2, options, error)) return fail("fx clone: " + error);
  SmartReference<Effect> effect = makeEffect(p_args[1], error);
  if (!effect) return error.empty() ? 1 : fail(error);
  for (const std::string& set : options.sets)
    if (!applySet(*effect, set, error)) return fail("fx clone: " + error);
  SmartReference<Effect> copy = effect->clone();
  if (!copy) return fail("fx clone: the effect could not be cloned");
  std::printf("source uid=%" PRIu64 "\n", effect->uid);
  std::printf("clone uid=%" PRIu64 "\n", copy->uid);
  // Three conditions have to hold: equal stored bytes apart from the UID, equal channel bits, and
  // different UIDs. A clone that kept the source's UID therefore gives same=0. The exit code is 0
  // either way, so a caller must look at the printed line.
  const bool same = withoutUid(storedBytes(*effect)) == withoutUid(storedBytes(*copy)) &&
                    effect->channelBits == copy->channelBits && effect->uid != copy->uid;
  std::printf("same=%d\n", same ? 1 : 0);
  return 0;
}

// The TAG or SCENE forms of hash and write.
int runHashOrWrite(const Args& p_args, bool p_write) {
  const char* verb = p_write ? "fx write" : "fx hash";
  if (p_args.size() < 2) return fail(std::string(verb) + ": TAG or SCENE --layer PATH");
  EffectOptions options;
  std::string error;
  if (!parseOptions(p_args, 2, options, error)) return fail(std::string(verb) + ": " + error);
  if (p_write && options.output.empty()) return fail("fx write: -o OUT.blk is needed");
  if (!p_write && options.channels.empty()) return fail("fx hash: --channel C is needed");
  // Used by both the TAG and the SCENE form, so their output is the same for equal effects. It
  // only reads the effect; any changes must be made before it is called.
  auto report = [&](Effect& r_effect) -> int {
    if (p_write) {
      const std::vector<char> bytes = storedBytes(r_effect);
      std::vector<RawBlock> blocks;
      splitBlocks(bytes, blocks);
      if (!writeOutput(options.output, bytes.data(), bytes.size())) return fail("fx write: cannot write " + options.output);
      std::printf("wrote blocks=%zu bytes=%zu\n", blocks.size(), bytes.size());
      return 0;
    }
    for (int c : options.channels) std::printf("hash %d=0x%016" PRIx64 "\n", c, r_effect.settingsHash(c));
    std::printf("hashes=%zu\n", options.channels.size());
    return 0;
  };
  if (isTag(p_args[1])) {
    SmartReference<Effect> effect = makeEffect(p_args[1], error);
    if (!effect) return error.empty() ? 1 : fail(error);
    for (const std::string& set : options.sets)
      if (!applySet(*effect, set, error)) return fail(std::string(verb) + ": " + error);
    // Runs after the values are set, and a channel named twice is bumped twice. The UID comes last
    // and replaces the one drawn when the effect was made, which lets a run produce the same bytes
    // each time.
    for (int c : options.bumps) effect->bumpRevision(c);
    if (options.hasUid) effect->uid = options.uid;
    return report(*effect);
  }
  // From here on the word is a scene. --set, --bump and --uid are not applied in this form: the
  // layer's effect is reported as the scene built it. Only this form opens a GPU session, so the
  // TAG form works without a device.
  if (options.layer.empty()) return fail(std::string(verb) + ": a SCENE needs --layer PATH");
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    // Held in an inner block so that it is destroyed before gpu.close() below; its destructor
    // still calls into the renderer and releases GPU resources.
    SceneProject scene;
    if (!scene.open(p_args[1], options.object)) {
      result = fail(std::string(verb) + ": " + scene.error);
    } else {
      Layer* layer = findLayer(*scene.project->root, options.layer);
      if (!layer || !layer->contentEffect)
        result = fail(std::string(verb) + ": no layer with an effect at " + printable(options.layer));
      else
        result = report(*layer->contentEffect);
    }
  }
  // A failing close turns an otherwise good run into exit code 1, even though the result lines
  // have been printed by then.
  if (!gpu.close()) result = 1;
  return result;
}

// Declared early because the --edit option of fx render shares it with the layer-tree language.
std::string setGradientStops(Effect& r_effect, const std::vector<std::string>& p_words);

int runPassesOrRender(const Args& p_args, bool p_render) {
  const char* verb = p_render ? "fx render" : "fx passes";
  if (p_args.size() < 2) return fail(std::string(verb) + ": SCENE is needed");
  EffectOptions options;
  std::string error;
  if (!parseOptions(p_args, 2, options, error)) return fail(std::string(verb) + ": " + error);
  if (p_render && options.output.empty()) return fail("fx render: -o OUT is needed");
  if (!p_render && (options.layer.empty() || options.channels.size() != 1))
    return fail("fx passes: --layer PATH and one --channel C are needed");
  // When --channel is repeated, render uses the last one; passes has already insisted on exactly
  // one. A value of 24 passes the option parser and is refused on the next line, before it can be
  // used as a shift in the channel mask.
  const int channel = options.channels.empty() ? 2 : options.channels.back();
  if (channel > 23) return fail(std::string(verb) + ": --channel wants 0-23");
  // The comparison is case-sensitive and the length must exceed 4, so a bare ".pfm" is not
  // accepted as a file name. All checks of the arguments come before the device is opened, so a
  // usage error is reported without one.
  const bool pfm = options.output.size() > 4 && options.output.compare(options.output.size() - 4, 4, ".pfm") == 0;
  const bool png = options.output.size() > 4 && options.output.compare(options.output.size() - 4, 4, ".png") == 0;
  if (p_render && !pfm && !png) return fail("fx render: OUT ends in .png or .pfm");
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    // Declared before the scene, so the switches already hold while open draws the channels, and
    // they are put back only after the scene has been torn down.
    SwitchScope switches(options.switches);
    SceneProject scene;
    if (!scene.open(p_args[1], options.object)) {
      result = fail(std::string(verb) + ": " + scene.error);
    } else if (!(scene.project->channelMask & (1u << channel))) {
      result = fail(std::string(verb) + ": channel " + std::to_string(channel) + " is not enabled in the project");
    } else if (!p_render) {
      Layer* layer = findLayer(*scene.project->root, options.layer);
      if (!layer || !layer->contentEffect) {
        result = fail("fx passes: no layer with an effect at " + printable(options.layer));
      } else {
        orvo::EffectPassLog log;
        // The log is a local reached through a global pointer. The pointer is set only around the
        // one composite and cleared straight after it, since it would dangle once this block ends.
        orvo::effectPassLog() = &log;
        // A new revision makes the compositor draw the layer again.
        layer->contentEffect->bumpRevision(channel);
        compositeChannel(*scene.project, channel);
        orvo::effectPassLog() = nullptr;
        // The passes of this layer's effect; the other layers' drew too.
        std::vector<orvo::EffectPassRecord> mine;
        for (const orvo::EffectPassRecord& pass : log.passes)
          if (pass.source == layer->contentEffect.get()) mine.push_back(pass);
        log.passes = mine;
        // Numbered after the filtering, so the passes of the chosen layer count from 0 without
        // gaps, wherever they stood among those of other layers.
        for (size_t i = 0; i < log.passes.size(); ++i) {
          const orvo::EffectPassRecord& pass = log.passes[i];
          std::string defines;
          for (const std::string& d : pass.defines) {
            if (!defines.empty()) defines.push_back(',');
            defines.append(d);
          }
          std::printf("pass %zu frag=%s defines=%s\n", i, pass.fragment.c_str(), defines.c_str());
          for (const auto& [name, values] : pass.uniforms) {
            std::string text;
            char number[32];
            for (float v : values) {
              std::snprintf(number, sizeof number, "%.6g", double(v));
              if (!text.empty()) text.push_back(',');
              text.append(number);
            }
            std::printf("uniform %s=%s\n", name.c_str(), text.c_str());
          }
          for (const auto& [name, source] : pass.textures) std::printf("texture %s=%s\n", name.c_str(), source.c_str());
        }
        std::printf("passes=%zu\n", log.passes.size());
      }
    } else {
      SmartReference<orvo::BufferPool::Buffer> buffer;
      int renders = 0, hits = 0;
      bool compressed = false;
      // Collects the effect of every layer and mask under the root, whatever its type. The loops
      // that use the list pick out the EffectMapped ones with dynamic_cast, as only those have a
      // cache to count.
      std::vector<Effect*> mapped;
      std::vector<Layer*> pending = {scene.project->root.get()};
      while (!pending.empty()) {
        Layer* at = pending.back();
        pending.pop_back();
        if (at->contentEffect) mapped.push_back(at->contentEffect.get());
        for (const SmartReference<Layer>& child : at->children) pending.push_back(child.get());
        for (const SmartReference<Layer>& mask : at->masks) pending.push_back(mask.get());
      }
      // The run's composites count from an empty math cache (opening the scene drew every channel).
      for (Effect* effect : mapped)
        if (auto* cached = dynamic_cast<orvo::EffectMapped*>(effect)) {
          cached->releaseCaches();
          cached->cacheRenders = cached->cacheHits = 0;
        }
      for (long long k = 0; k < options.repeat && result == 0; ++k) {
        // With --repeat 3 the composites are k = 0, 1 and 2, and the edits run before k = 1 and k
        // = 2, so the first shows the scene unedited. With a single composite they run before it,
        // as they would otherwise have no effect. A failed edit sets result, which ends both loops
        // and skips the composite.
        if (k > 0 || options.repeat == 1) {
          for (const std::string& edit : options.edits) {
            // The first colon ends the layer path and the '=' is looked for only after it, so a
            // path may contain '='. In "Body/Fill:tint:3=1 0 0" the path is "Body/Fill" and the
            // rest, "tint:3=1 0 0", goes to applySet, where the second colon selects channel 3.
            const size_t colon = edit.find(':');
            const size_t equals = edit.find('=', colon == std::string::npos ? 0 : colon);
            Layer* layer = colon == std::string::npos ? nullptr : findLayer(*scene.project->root, edit.substr(0, colon));
            if (!layer || !layer->contentEffect || equals == std::string::npos) {
              result = fail("fx render: --edit wants PATH:PARAM=V of a layer with an effect, not " + printable(edit));
              break;
            }
            const std::string assignment = edit.substr(colon + 1);
            if (assignment.rfind("gradient=", 0) == 0) {
              // gradient=CH|* color|alpha POS:R:G:B:A,...
              std::vector<std::string> line = {"gradient", layer->name};
              for (const std::string& word : words(assignment.substr(9))) line.push_back(word);
              const std::string why = line.size() == 5 ? setGradientStops(*layer->contentEffect, line)
                                                       : "gradient=CH|* color|alpha POS:R:G:B:A,... is needed";
              if (!why.empty()) {
                result = fail("fx render: " + why);
                break;
              }
              continue;
            }
            if (!applySet(*layer->contentEffect, assignment, error)) {
              result = fail("fx render: " + error);
              break;
            }
          }
        }
        // Only the buffer of the last composite is kept and written out; the earlier ones matter
        // for the cache counts alone.
        if (result == 0) buffer = compositeChannel(*scene.project, channel);
      }
      for (Effect* effect : mapped)
        if (auto* cached = dynamic_cast<orvo::EffectMapped*>(effect)) {
          // Summed over all layers after the last composite. As the counters were zeroed before
          // the loop, the totals cover the run's own composites only, not those made while opening
          // the scene.
          renders += cached->cacheRenders;
          hits += cached->cacheHits;
          // Both cache slots are checked, and one buffer with 4 bits per channel, in whichever
          // effect, is enough to report compressed=1.
          for (int s = 0; s < 2; ++s)
            if (cached->cacheBuffer(s) && cached->cacheBuffer(s)->description.format.bitsPerChannel == 4)
              compressed = true;
        }
      if (result == 0) {
        // The buffer is null when the project has no viewport compositor, so this covers that case
        // as well as a buffer without a texture.
        if (!buffer || !buffer->hasGpuTexture()) {
          result = fail("fx render: channel " + std::to_string(channel) + " was not composited");
        } else {
          // The channel map's rows as the meshes take them (v = 0 first), as images keep theirs.
          orvo::ImageHandle image = orvo::LayerPaintSupport::textureToImage(buffer->texture.get(), false);
          if (!orvo::hasLevels(image)) {
            result = fail("fx render: the channel map could not be read back");
          } else {
            image->setSRGB(false);
            std::string why;
            const bool ok = pfm ? writePfm(image, options.output, why) : orvo::saveImageFile(image, options.output.c_str(), &why);
            if (!ok) result = fail("fx render: cannot write " + options.output + (why.empty() ? "" : ": " + why));
          }
        }
      }
      if (result == 0) {
        if (options.stats)
          std::printf("stats cache-renders=%d cache-hits=%d compressed=%d\n", renders, hits, compressed ? 1 : 0);
        std::printf("render=1\n");
      }
    }
  }
  if (!gpu.close()) result = 1;
  return result;
}

// `field NAME colors r g b threshold …`: a colour selection's stored list replaced by these
// entries ("numclrs" and one "gCLR" block each) and read back as a file holding them would be.
std::string setStoredColors(Effect& r_effect, const std::vector<std::string>& p_values) {
  if (!dynamic_cast<orvo::EffectColorMask*>(&r_effect)) return "only a colour selection stores colors";
  // An empty list passes this test, and "field NAME colors" without values is how the stored list
  // is emptied.
  if (p_values.size() % 4 != 0) return "colors takes r g b threshold per entry";
  std::vector<float> values;
  for (const std::string& text : p_values) {
    double value = 0.0;
    if (!parseDouble(text, value)) return "colour values are numbers";
    values.push_back(float(value));
  }
  std::vector<RawBlock> blocks;
  if (!splitBlocks(storedBytes(r_effect), blocks)) return "the effect's stored form could not be read";
  const uint64_t entryName = orvo::serializerName("gCLR"), countName = orvo::serializerName("numclrs");
  std::vector<RawBlock> kept;
  for (RawBlock& block : blocks) {
    // The old entries are left out while all other blocks are kept in order, with the stored count
    // overwritten in place. Eight values give a count of 2; the loop below then appends two
    // entries to match. Count and entries have to agree, as both are read back from the same run.
    if (block.name == entryName) continue;
    for (const auto& field : block.fields) {
      const uint32_t n = uint32_t(values.size() / 4);
      if (field.name == countName && field.size == 4 && field.offset + 4 <= block.data.size())
        std::memcpy(&block.data[field.offset], &n, 4);
    }
    kept.push_back(block);
  }
  // Each entry becomes a block of its own at the end of the run, with one field covering four
  // consecutive floats. That makes 16 header bytes, 16 for the field and 16 of data, 48 in total.
  // The step of 4 stays within the list because its length was checked above.
  for (size_t i = 0; i < values.size(); i += 4) {
    RawBlock entry;
    entry.name = entryName;
    orvo::Serializer::FieldHeader field;
    field.name = orvo::serializerName("color");
    field.size = 16;
    entry.fields.push_back(field);
    const char* bytes = reinterpret_cast<const char*>(&values[i]);
    entry.data.assign(bytes, bytes + 16);
    kept.push_back(entry);
  }
  return readBackBlocks(r_effect, kept);
}

// Rewrites one field of the effect's stored class blocks (or "EfBase") and reads the run back,
// as a file holding those bytes would be read.
std::string setStoredField(Effect& r_effect, const std::string& p_field, const std::vector<std::string>& p_values) {
  if (p_field == "colors") return setStoredColors(r_effect, p_values);
  // A field header holds a name and a size but no type, so the way a number is converted has to be
  // chosen by name. A 4-byte field in neither list is written as a float; a new integer field must
  // be added here or its bytes will be those of a float.
  static const char* const kIntFields[] = {"chanmax", "tilecnt", "numHash", "selchan", "ccount", "mode", "unitcnt",
                                           "sampling", "seed", "dtype", "grgmode", "dirmode", "crvmode"};
  // Unsigned 32-bit fields: values saturate at 0 and 2^32 - 1.
  static const char* const kUnsignedFields[] = {"passes", "selindx", "numclrs"};
  std::vector<RawBlock> blocks;
  if (!splitBlocks(storedBytes(r_effect), blocks)) return "the effect's stored form could not be read";
  const uint64_t name = orvo::serializerName(p_field.c_str());
  for (RawBlock& block : blocks) {
    for (size_t f = 0; f < block.fields.size(); ++f) {
      // The first field of this name in run order is the one rewritten, and the method returns
      // right after it. A field of the same name in a later block is left as it was.
      if (block.fields[f].name != name) continue;
      const uint32_t stored = block.fields[f].size;
      const size_t count = p_values.size();
      bool integer = false, whole = false;
      for (const char* i : kIntFields) integer = integer || p_field == i;
      for (const char* u : kUnsignedFields) whole = whole || p_field == u;
      // The element size: bytes for bools, 8 for 64-bit fields, else 4 (ints or floats).
      size_t element = 4;
      // Eight bytes per element are used only if the name is one of these two and the stored size
      // is a multiple of 8 for at most 24 elements. Otherwise the choice falls through to the
      // smaller sizes.
      if (stored > 0 && count > 0 && stored % 8 == 0 && stored / 8 <= 24 && (p_field == "UID" || p_field == "hashes"))
        element = 8;
      else if (stored == 1 || p_field == "invert" || p_field == "propwarp" || p_field == "openui" || p_field == "lnkS" || p_field == "clampPl" ||
               p_field == "sprtsht" || p_field == "surfMode")
        element = 1;
      // Sized by the number of values given, not by the stored size, so a field can be made longer
      // or shorter than the effect writes it. Three values for a 4-byte float field give 12 bytes,
      // and the reader then has to deal with that length.
      std::vector<char> bytes(count * element);
      for (size_t i = 0; i < count; ++i) {
        double value = 0.0;
        if (!parseDouble(p_values[i], value)) return "field values are numbers";
        char* out = &bytes[i * element];
        if (element == 8) {
          // Negative values become 0 and values from 2^64 up become the largest 64-bit number. The
          // text has gone through a double, so integers above 2^53 may be rounded:
          // 9007199254740993 is stored as 9007199254740992.
          const uint64_t v = value < 0 ? 0 : value >= 18446744073709551615.0 ? ~0ull : uint64_t(value);
          std::memcpy(out, &v, 8);
        } else if (element == 1) {
          const uint8_t v = uint8_t(value);
          std::memcpy(out, &v, 1);
        } else if (whole) {
          // The bounds are tested on the double before the cast, because converting an
          // out-of-range double to an integer is undefined. "-3" is stored as 0 and "5000000000"
          // as 4294967295.
          const uint32_t v = value <= 0.0 ? 0u : value >= 4294967295.0 ? 4294967295u : uint32_t(value);
          std::memcpy(out, &v, 4);
        } else if (integer) {
          // Integers beyond 32 bits saturate.
          const int32_t v = value >= 2147483647.0 ? 2147483647 : value <= -2147483648.0 ? INT32_MIN : int32_t(value);
          std::memcpy(out, &v, 4);
        } else {
          const float v = float(value);
          std::memcpy(out, &v, 4);
        }
      }
      // Rebuild the block with the new field bytes.
      std::vector<char> data;
      // Works on a copy of the headers, as the old offsets are still needed to find the data of
      // the other fields. With three 4-byte fields at 0, 4 and 8, replacing the second by 8 bytes
      // gives offsets 0, 4 and 12. Data bytes that belong to no field are not carried over.
      std::vector<orvo::Serializer::FieldHeader> fields = block.fields;
      for (size_t g = 0; g < fields.size(); ++g) {
        const auto& old = block.fields[g];
        fields[g].offset = uint32_t(data.size());
        if (g == f) {
          data.insert(data.end(), bytes.begin(), bytes.end());
          fields[g].size = uint32_t(bytes.size());
        } else if (old.offset + old.size <= block.data.size()) {
          data.insert(data.end(), block.data.begin() + old.offset, block.data.begin() + old.offset + old.size);
        }
      }
      // This changes the vector the surrounding loop runs over, which is fine only because the
      // method returns at once.
      block.fields = fields;
      block.data = data;
      return readBackBlocks(r_effect, blocks);
    }
  }
  return "the effect stores no field '" + p_field + "'";
}

// `gradient NAME CH|* color|alpha POS:R:G:B:A,…`: the stops of a channel's gradient (or every
// channel's), weights 0.5, the first selected. "color" and "alpha" name the effect's per-channel
// gradient lists of those names; "color" also names the gradient set of an effect that has one.
std::string setGradientStops(Effect& r_effect, const std::vector<std::string>& p_words) {
  // Returns an empty string on success and the reason otherwise. p_words must have five entries,
  // of which 2 is the channel or "*", 3 the list and 4 the stops. A single channel makes first and
  // last equal, so one loop below serves both cases.
  int first = 0, last = orvo::kEffectChannels - 1;
  if (p_words[2] != "*") {
    long long channel = 0;
    if (!parseInt(p_words[2], channel) || channel < 0 || channel > 23) return "gradient takes a channel 0-23 or *";
    first = last = int(channel);
  }
  // Three places are tried in turn, and a later one only if nothing was found before: a
  // per-channel list parameter of that name, a gradient map parameter (for "color"), then the
  // effect's channel gradient editor. Each gives an array indexed by channel. The kind and, for
  // the map, the type are checked before the cast, since the parameter holds an untyped pointer.
  orvo::GradientData* gradients = nullptr;
  if (const orvo::EffectParameter* list = r_effect.findParameter(p_words[3]))
    if (list->kind == orvo::EffectParameterKind::ChannelGradients && list->member)
      gradients = static_cast<orvo::GradientData*>(list->member);
  if (!gradients && p_words[3] == "color")
    for (const auto& [name, entry] : r_effect.parameters())
      if (entry.kind == orvo::EffectParameterKind::GradientMap && entry.member && *entry.type == typeid(orvo::GradientMap))
        gradients = static_cast<orvo::GradientMap*>(entry.member)->gradients;
  if (!gradients && (p_words[3] == "color" || p_words[3] == "alpha"))
    if (orvo::ChannelGradientEditor* editor = orvo::channelGradientEditorOf(&r_effect))
      gradients = p_words[3] == "color" ? editor->colorGradients : editor->alphaGradients;
  if (!gradients) return "the effect has no " + p_words[3] + " gradients";
  // All stops are parsed and checked before the first gradient is touched, so a bad stop leaves
  // the effect as it was. In each entry, element 0 is the position and elements 1 to 4 are the
  // colour, which addHandle receives as a pointer to four consecutive floats.
  std::vector<std::array<float, 5>> stops;
  for (const std::string& stop : splitAt(p_words[4], ',')) {
    const std::vector<std::string> parts = splitAt(stop, ':');
    if (parts.size() != 5) return "a gradient stop is POS:R:G:B:A, not " + printable(stop);
    std::array<float, 5> values{};
    for (size_t i = 0; i < 5; ++i) {
      double v = 0.0;
      if (!parseDouble(parts[i], v) || !std::isfinite(v)) return "gradient stop values are numbers";
      values[i] = float(v);
    }
    if (values[0] < 0.0f || values[0] > 1.0f) return "a gradient stop's position is 0 to 1";
    stops.push_back(values);
  }
  if (stops.empty()) return "a gradient needs a stop";
  for (int c = first; c <= last; ++c) {
    orvo::GradientData& g = gradients[c];
    // The old stops are removed first, so the list given replaces the gradient instead of adding
    // to it.
    g.handles.clear();
    for (size_t i = 0; i < stops.size(); ++i) g.addHandle(stops[i][0], -1.0f, &stops[i][1], i == 0);
    // Weights 0.5: every segment's midpoint halfway between its stops.
    for (orvo::GradientHandle& h : g.handles) h.weightFraction = 0.5f;
    // Comes last, once all handles and their fractions are in place. Because it sorts, the stops
    // may be given in any order on the command line.
    orvo::GradientData::sortAndUpdateWeights(g.handles, true);
  }
  return "";
}


// fx stasis: the layer's effect composited, its caches parked in the stasis locker, released
// and restored as an undo snapshot does, then composited again.
int runStasis(const Args& p_args) {
  if (p_args.size() < 2) return fail("fx stasis SCENE --layer PATH [--channel C] [-o OUT.png]");
  EffectOptions options;
  std::string error;
  if (!parseOptions(p_args, 2, options, error)) return fail("fx stasis: " + error);
  if (options.layer.empty()) return fail("fx stasis: --layer PATH is needed");
  const int channel = options.channels.empty() ? 2 : options.channels.back();
  if (channel > 23) return fail("fx stasis: --channel wants 0-23");
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    SceneProject scene;
    // Declared outside the conditions because one of them assigns it, and the final branch relies
    // on it being set.
    Layer* layer = nullptr;
    if (!scene.open(p_args[1], options.object)) {
      result = fail("fx stasis: " + scene.error);
    } else if (!(scene.project->channelMask & (1u << channel))) {
      result = fail("fx stasis: channel " + std::to_string(channel) + " is not enabled in the project");
    } else if (!(layer = findLayer(*scene.project->root, options.layer)) || !layer->contentEffect) {
      result = fail("fx stasis: no layer with an effect at " + printable(options.layer));
    } else {
      Effect& effect = *layer->contentEffect;
      // Null for an effect that is not an EffectMapped. The steps still run for such an effect,
      // but restored and rerendered are then reported as 0 because there is no cache to look at.
      auto* cached = dynamic_cast<orvo::EffectMapped*>(&effect);
      // Makes the first composite draw this layer, so that its cache is filled before it is
      // stored.
      effect.bumpRevision(channel);
      compositeChannel(*scene.project, channel);
      // Taken after the first composite and before the caches are parked, so a later difference
      // can only come from what follows.
      const int rendersBefore = cached ? cached->cacheRenders : 0;
      orvo::StasisLocker::open();
      effect.storeToStasis();
      std::printf("stored=1\n");
      // The caches must be dropped between storing and restoring. Otherwise the buffers checked
      // below could be the ones that never left, and restored=1 would prove nothing.
      effect.releaseCaches();
      effect.restoreFromStasis();
      orvo::StasisLocker::close();
      const bool restored = cached && (cached->cacheBuffer(0) || cached->cacheBuffer(1));
      std::printf("restored=%d\n", restored ? 1 : 0);
      // A new revision makes the compositor draw the layer again.
      effect.bumpRevision(channel);
      SmartReference<orvo::BufferPool::Buffer> buffer = compositeChannel(*scene.project, channel);
      // Compares render counts around the second composite: a value of 0 means that it added no
      // cache render, and 1 that the cache was rendered again.
      const bool rerendered = cached && cached->cacheRenders != rendersBefore;
      std::printf("rerendered=%d\n", rerendered ? 1 : 0);
      if (!options.output.empty()) {
        // The image stays empty when there is no buffer or no texture, so those cases and a failed
        // read-back end in the same error below.
        orvo::ImageHandle image = buffer && buffer->hasGpuTexture()
                                      ? orvo::LayerPaintSupport::textureToImage(buffer->texture.get(), false)
                                      : orvo::ImageHandle();
        std::string why;
        if (!orvo::hasLevels(image)) {
          result = fail("fx stasis: the channel map could not be read back");
        } else {
          image->setSRGB(false);
          if (!orvo::saveImageFile(image, options.output.c_str(), &why))
            result = fail("fx stasis: cannot write " + options.output + (why.empty() ? "" : ": " + why));
        }
      }
      if (result == 0) std::printf("stasis=1\n");
    }
  }
  if (!gpu.close()) result = 1;
  return result;
}
}  // namespace

// Returns an empty string on success and a message otherwise. The caller has already resolved the
// layer; word 0 is the command, word 1 is not looked at here, and the arguments start at word 2. A
// line with a known command but the wrong number of words falls through to the last message.
std::string runFxTreeLine(Layer& r_layer, const std::vector<std::string>& p_words) {
  const std::string& verb = p_words[0];
  Effect* effect = r_layer.contentEffect.get();
  if (!effect) return "layer '" + r_layer.name + "' has no effect";
  // Unlike --set, the values are separate words already, so everything from the fourth word on is
  // passed as it stands. The NAME:CH form works here too.
  if (verb == "param" && p_words.size() >= 4) {
    std::string name;
    int channel = -1;
    splitChannel(p_words[2], name, channel);
    const std::vector<std::string> values(p_words.begin() + 3, p_words.end());
    if (!effect->setParameter(name, values, channel)) return "cannot set parameter " + name;
    return "";
  }
  // At least one value is required, except for "colors", where none means an empty list. With
  // three words the range passed on is empty, not out of bounds.
  if (verb == "field" && (p_words.size() >= 4 || (p_words.size() == 3 && p_words[2] == "colors")))
    return setStoredField(*effect, p_words[2], std::vector<std::string>(p_words.begin() + 3, p_words.end()));
  if (verb == "projection" && p_words.size() == 3) {
    static const std::map<std::string, int32_t> kModes = {{"UV", 1}, {"Tri-Planar", 2}, {"3D", 4}, {"Planar", 16}};
    auto mode = kModes.find(p_words[2]);
    if (mode == kModes.end()) return "projection is UV, Tri-Planar, 3D or Planar, not " + p_words[2];
    // The projector sits in different places: directly in an Effect3D, and inside the surface of
    // an EffectFill. The fill is tested second, so its surface would win for an effect that is
    // both. Null after both tests means there is nothing to project.
    orvo::Projector* projector = nullptr;
    if (auto* projected = dynamic_cast<orvo::Effect3D*>(effect)) projector = &projected->projector;
    if (auto* fill = dynamic_cast<orvo::EffectFill*>(effect)) projector = &fill->surface.projector;
    if (!projector) return "the effect of '" + r_layer.name + "' has no projection";
    // Written straight into the projector, not through setParameter, so the revisions have to be
    // bumped by hand below. All channels are bumped because the projection is shared by them.
    projector->surfaceMode = mode->second;
    for (int c = 0; c < orvo::kEffectChannels; ++c) effect->bumpRevision(c);
    return "";
  }
  // The exact count is needed because setGradientStops indexes the words without checking. It also
  // means that the list of stops must not contain blanks.
  if (verb == "gradient" && p_words.size() == 5) return setGradientStops(*effect, p_words);
  return "unknown command or wrong arguments: '" + verb + "'";
}

// p_args[0] must exist. r_handled is set first, so a verb that fails still counts as handled. It
// turns false only for an unknown verb, and then the returned 0 does not mean success: the caller
// has to look at r_handled before using it.
int runFxEffectVerb(const Args& p_args, bool& r_handled) {
  r_handled = true;
  const std::string& verb = p_args[0];
  if (verb == "tags") return runTags();
  if (verb == "create") return runCreate(p_args);
  if (verb == "hash") return runHashOrWrite(p_args, false);
  if (verb == "write") return runHashOrWrite(p_args, true);
  if (verb == "read") return runRead(p_args);
  if (verb == "clone") return runClone(p_args);
  if (verb == "passes") return runPassesOrRender(p_args, false);
  if (verb == "render") return runPassesOrRender(p_args, true);
  if (verb == "stasis") return runStasis(p_args);
  r_handled = false;
  return 0;
}

}  // namespace kvtool
