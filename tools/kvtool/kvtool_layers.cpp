// kvtool layers: the layer tree on the command line.
//
//   layers modes                    every blend mode: "mode=I name="NAME"", last "modes=15"
//   layers mode NAME                "mode=I" (15 when the name is unknown)
//   layers catalogue [--find NAME]  the layer-type catalogue, or the tag of a display name
//   layers tree SCRIPT [-o OUT.blk] [--purpose N]
//                                   builds a tree in a bare project from a script (below) and
//                                   writes the root's record as serializer blocks
//   layers stasis STEP...           typed stasis payloads: store-texture K, store-format K,
//                                   retrieve-texture K, retrieve-format K
//   layers sample [--canvas] [--button B] [--pressure P] [--x X --y Y]
//                                   a stroke sample, default or from an input record
//
// A tree script has one command per line ('#' starts a comment); layers are named by their
// script names, the root is "Root":
//   layer NAME [PARENT [AFTER]]     mask NAME OWNER [AFTER]       effect NAME TAG
//   color NAME CH R G B A           maskbase NAME V               set NAME FIELD V...
//   move NAME PARENT [AFTER]        remove NAME                   clone NAME NEW
//   read FILE                       project-mask HEX              dump
//   hash NAME CH [mask] [novis]     maskhash NAME                 affects NAME CH [novis]
//   effecthash NAME CH (the content effect's settings hash of the channel)
//   check NAME
// FIELD is one of name, visible, maskMode, maskDisabled, channelMask, colorTag, uid, opmult,
// blend CH MODE, opacity CH V. A bad line prints "SCRIPT: line N: MESSAGE" and exits 1.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "image/channelformat.h"
#include "kvtool.h"
#include "kvtool_layerrender.h"
#include "kvtool_fxeffect.h"
#include "kvtool_layerscomposite.h"
#include "kvtool_layersmaplink.h"
#include "kvtool_layersproject.h"
#include "kvtool_layerssparse.h"
#include "layers/constanteffectstandin.h"
#include "layers/maskbasecolor.h"
#include "layers/layer.h"
#include "layers/layeridcounter.h"
#include "layers/layerproject.h"
#include "layers/layertypecatalogue.h"
#include "layers/stasispayloads.h"
#include "layers/strokesample.h"
#include "resource/textureresource.h"

namespace {

using orvo::Layer;
using orvo::SmartReference;

// Base 0 lets the prefix choose the radix: "16" gives 16, "0x10" gives 16 and "010" gives 8. A
// leading minus is refused first, because stoull would wrap "-1" round to the largest 64-bit value
// instead of failing.
bool parseU64(const std::string& p_text, uint64_t& r_value) {
  if (p_text.empty() || p_text[0] == '-') return false;
  try {
    size_t used = 0;
    r_value = std::stoull(p_text, &used, 0);
    // stoull stops at the first character it cannot use, so "12z" converts to 12 with used at 2.
    // Comparing with the full length turns that into a failure, though r_value has been written by
    // then; callers must look at the result first.
    return used == p_text.size();
  } catch (...) {
    return false;
  }
}

// Reads hexadecimal with or without a 0x prefix, so "10e6" and "0x0010e6" both give 0x10e6. Unlike
// parseU64, a bare number is not taken as decimal: "10" gives 16 here.
bool parseHex(const std::string& p_text, uint64_t& r_value) {
  std::string digits = p_text;
  if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits = digits.substr(2);
  // Sixteen hex digits are exactly 64 bits. Leading zeros count towards the limit, so a longer
  // text is refused even when its value would fit.
  if (digits.empty() || digits.size() > 16) return false;
  try {
    size_t used = 0;
    r_value = std::stoull(digits, &used, 16);
    return used == digits.size();
  } catch (...) {
    return false;
  }
}

// ---- modes, mode, catalogue

int runModes() {
  for (int mode = 0; mode < orvo::kBlendModeCount; ++mode) std::printf("mode=%d name=\"%s\"\n", mode, orvo::blendModeName(mode));
  std::printf("modes=%d\n", orvo::kBlendModeCount);
  return 0;
}

int runCatalogue(const kvtool::Args& p_args) {
  std::string wanted;
  // --find is looked at before the argument count is checked, so the strict form below applies to
  // the plain listing alone. p_args[0] is the verb itself, which is why a bare "catalogue" has a
  // size of 1.
  if (kvtool::option(p_args, "--find", wanted)) {
    const uint32_t tag = orvo::findLayerTypeByName(wanted);
    std::printf("tag=%s\n", orvo::effectTagText(tag).c_str());
    return 0;
  }
  if (p_args.size() != 1) return kvtool::fail("layers catalogue: use 'layers catalogue [--find NAME]'");
  int entries = 0;
  for (const orvo::LayerTypeCategory& category : orvo::layerTypeCatalogue()) {
    for (const orvo::LayerTypeCategory::Entry& entry : category.entries) {
      std::printf("entry category=\"%s\" tag=%s name=\"%s\"\n", category.name.c_str(), orvo::effectTagText(entry.tag).c_str(),
                  entry.name.c_str());
      ++entries;
    }
  }
  std::printf("entries=%d\n", entries);
  return 0;
}

// ---- tree

class TreeScript {
 public:
  // A script of its own starts from a new project in which "Root" is the one known name. Later
  // lines find their layers through m_names, not by searching the tree.
  TreeScript() : m_project(new orvo::LayerProject()) {
    // The bare project of a script renders the channels of a new texture project; its root is a
    // plain group, as the root of a smart material's record is.
    m_project->channelMask = 0x0010e6;
    m_project->root->setContentEffect(nullptr);
    m_project->root->channelMask = m_project->channelMask;
    m_names["Root"] = m_project->root;
  }
  // A script over a project that lives on: the layers are named by their own names.
  explicit TreeScript(orvo::LayerProject& r_project) : m_project(&r_project), m_shared(true) {
    // "Root" is entered before the walk. nameSubtree keeps the first holder of a name, so a deeper
    // layer that is also called "Root" cannot take the entry, and the root is reachable under its
    // own name as well when that differs.
    m_names["Root"] = m_project->root;
    std::set<const Layer*> seen;
    nameSubtree(*m_project->root, seen);
  }
  ~TreeScript() {
    // The project of a shared script goes on after this object, so its tree must be left as it
    // stands. Without this return, one line run over a live project would empty every layer it had
    // named.
    if (m_shared) return;
    // Break what a script may have looped, so that every layer is released.
    for (auto& entry : m_names) {
      // Layers hold each other by counted references, so two layers that contain each other would
      // keep each other alive. m_names also holds the layers that were removed from the tree, so
      // clearing through it reaches those too.
      entry.second->children.clear();
      entry.second->masks.clear();
    }
    m_project->root.release();
  }

  int run(const std::string& p_path, uint16_t p_purpose, const std::string& p_output);
  // Runs one line; the error message on failure.
  std::string runLine(const std::vector<std::string>& p_words);

 private:
  // Returns null and fills r_error when the name is unknown; on success r_error is left alone.
  Layer* find(const std::string& p_name, std::string& r_error) const;
  std::string dump() const;
  std::string readRoot(const std::string& p_file);
  std::string setField(Layer& r_layer, const std::vector<std::string>& p_words);
  void nameSubtree(Layer& p_layer, std::set<const Layer*>& r_seen);
  int countTree() const;

  SmartReference<orvo::LayerProject> m_project;
  // Maps script names to layers and holds a reference to each. The key is fixed when the layer is
  // entered: "set A name B" changes the layer's own name, while later lines of the same script
  // still call it A.
  std::map<std::string, SmartReference<Layer>> m_names;
  // The purpose given to the serializer by "read". run sets it from the command line; it stays 0
  // when lines are run over a shared project.
  uint16_t m_purpose = 0;
  // True when the project belongs to a caller, which turns off the teardown in the destructor.
  bool m_shared = false;
};

// True when a walk down from the layer meets a layer twice on one path.
bool subtreeHasLoop(const Layer& p_layer, std::set<const Layer*>& r_path, int p_depth) {
  // r_path holds the layers between the start and this one. Failing to insert means the layer is
  // its own ancestor. Passing the depth limit counts as a loop too, which also bounds the
  // recursion.
  if (p_depth > orvo::kLayerMaxDepth || !r_path.insert(&p_layer).second) return true;
  for (const auto* list : {&p_layer.masks, &p_layer.children}) {
    for (const SmartReference<Layer>& sub : *list) {
      if (subtreeHasLoop(*sub, r_path, p_depth + 1)) return true;
    }
  }
  // Taking the layer out on the way back makes the set a path and not a list of all visited
  // layers. A layer reached through two separate branches is therefore no loop. On a true result
  // the set is left unfinished, so it must not be used again.
  r_path.erase(&p_layer);
  return false;
}

// The guard to call before anything that walks down from a layer, since "move" can place a layer
// below itself.
bool looped(const Layer& p_layer) {
  std::set<const Layer*> path;
  return subtreeHasLoop(p_layer, path, 0);
}

Layer* TreeScript::find(const std::string& p_name, std::string& r_error) const {
  auto found = m_names.find(p_name);
  if (found == m_names.end()) {
    r_error = "unknown layer '" + p_name + "'";
    return nullptr;
  }
  return found->second.get();
}

bool parseChannel(const std::string& p_text, int& r_channel) {
  long long value = 0;
  // The range is checked on the long long before it is narrowed, so a huge number cannot turn into
  // a valid channel. r_channel is untouched on failure.
  if (!kvtool::parseInt(p_text, value) || value < 0 || value >= orvo::kLayerChannels) return false;
  r_channel = int(value);
  return true;
}

bool parseFlag(const std::string& p_text, bool& r_value) {
  if (p_text == "0" || p_text == "1") {
    r_value = p_text == "1";
    return true;
  }
  return false;
}

// Expects the words "set NAME FIELD V...", so the values start at index 3; runLine makes sure that
// there are at least three words. Each branch tests the number of values first, because the
// short-circuit keeps p_words[3] and p_words[4] from being read when they are absent. An empty
// result means success.
std::string TreeScript::setField(Layer& r_layer, const std::vector<std::string>& p_words) {
  const std::string& field = p_words[2];
  const size_t values = p_words.size() - 3;
  auto want = [&](size_t p_count) { return values == p_count; };
  bool flag = false;
  uint64_t number = 0;
  double real = 0.0;
  if (field == "name") {
    if (values < 1) return "set name needs a name";
    std::string text = p_words[3];
    // The line was split at white space, so a name of several words is put together again with
    // single spaces; a run of spaces in the script becomes one.
    for (size_t i = 4; i < p_words.size(); ++i) text += " " + p_words[i];
    r_layer.name = text;
  } else if (field == "visible" || field == "maskMode" || field == "maskDisabled" || field == "masksExpanded" ||
             field == "groupExpanded") {
    if (!want(1) || !parseFlag(p_words[3], flag)) return "set " + field + " takes 0 or 1";
    if (field == "masksExpanded") r_layer.masksExpanded = flag;
    if (field == "groupExpanded") r_layer.groupExpanded = flag;
    if (field == "visible") r_layer.visible = flag;
    if (field == "maskMode") r_layer.maskMode = flag;
    // The one flag that goes through a setter and not straight into its field.
    if (field == "maskDisabled") r_layer.setMaskDisabled(flag);
  } else if (field == "channelMask") {
    if (!want(1) || !parseHex(p_words[3], number) || number > 0xffffff) return "set channelMask takes a hex mask of 24 bits";
    r_layer.channelMask = uint32_t(number);
  } else if (field == "colorTag") {
    if (!want(1) || !parseU64(p_words[3], number) || number > 7) return "set colorTag takes 0 to 7";
    r_layer.colorTag = uint8_t(number);
  } else if (field == "uid") {
    if (!want(1) || !parseU64(p_words[3], number)) return "set uid takes an unsigned 64-bit id";
    r_layer.uid = number;
    orvo::raiseLayerIdCounter(number);
  } else if (field == "opmult") {
    // Written as a negated range so that NaN fails as well: both comparisons are false for it.
    // Values outside the range are an error here, whereas "opacity" clamps them.
    if (!want(1) || !kvtool::parseDouble(p_words[3], real) || !(real >= 0.0 && real <= 1.0)) return "set opmult takes 0 to 1";
    r_layer.opacityMultiplier = float(real);
  } else if (field == "blend") {
    int channel = 0;
    if (!want(2) || !parseChannel(p_words[3], channel)) return "set blend takes a channel 0-23 and a mode";
    long long mode = 0;
    // A mode may be a number or a name; the name lookup runs when the text is no integer. An
    // unknown name comes back as 15, which is the mode count, so the range check below refuses it
    // together with numbers that are out of range.
    if (!kvtool::parseInt(p_words[4], mode)) mode = orvo::blendModeFromName(p_words[4]);
    if (mode < 0 || mode >= orvo::kBlendModeCount) return "unknown blend mode '" + p_words[4] + "'";
    r_layer.blendMode[channel] = int32_t(mode);
  } else if (field == "opacity") {
    int channel = 0;
    if (!want(2) || !parseChannel(p_words[3], channel) || !kvtool::parseDouble(p_words[4], real) || real != real) {
      return "set opacity takes a channel 0-23 and a value";
    }
    // Clamped to 0 to 1, so 1.5 is stored as 1 and -0.2 as 0. NaN had to be refused above, since
    // it fails both comparisons and would pass through the clamp unchanged.
    r_layer.channelOpacity[channel] = float(real < 0.0 ? 0.0 : real > 1.0 ? 1.0 : real);
  } else {
    return "unknown field '" + field + "'";
  }
  return "";
}

void TreeScript::nameSubtree(Layer& p_layer, std::set<const Layer*>& r_seen) {
  // The set of layers already seen ends the walk on a looped tree and skips a layer that is
  // reached a second time.
  if (!r_seen.insert(&p_layer).second) return;
  // The walk names a layer before its masks, and its masks before its children, so of two layers
  // with the same name the one met first in that order keeps it. The other cannot be addressed by
  // a script line.
  if (!m_names.count(p_layer.name)) m_names[p_layer.name] = SmartReference<Layer>(&p_layer);
  for (const auto* list : {&p_layer.masks, &p_layer.children}) {
    for (const SmartReference<Layer>& sub : *list) nameSubtree(*sub, r_seen);
  }
}

std::string TreeScript::readRoot(const std::string& p_file) {
  orvo::FileStream in(p_file.c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) return "cannot open '" + p_file + "'";
  orvo::Serializer serializer(&in, m_purpose);
  Layer& root = *m_project->root;
  bool cutOff = false;
  // The record is read into the existing root object, so m_project->root and the "Root" entry go
  // on pointing at the same layer.
  const bool ok = root.deserialize(serializer, &cutOff);
  root.name = "Root";
  // The script names the layers read by their own names; a name met twice keeps the first.
  for (auto it = m_names.begin(); it != m_names.end();) {
    // Every name but "Root" is dropped, including those of layers made by earlier lines. erase
    // returns the next entry, which keeps the iterator valid while the map shrinks.
    it = it->first == "Root" ? std::next(it) : m_names.erase(it);
  }
  std::set<const Layer*> seen;
  // The names are rebuilt before the result is judged, so they match the tree even when the read
  // failed part-way.
  nameSubtree(root, seen);
  // A record cut off below its nesting limit was logged and keeps what was read.
  if (!ok && !cutOff) return "'" + p_file + "' holds no layer record";
  return "";
}

int TreeScript::countTree() const {
  int count = 0;
  std::function<void(const Layer&, int)> walk = [&](const Layer& p_layer, int p_depth) {
    ++count;
    // This depth test is what ends the walk on a looped tree. There is no set of seen layers, so
    // in a loop of A and B each is counted again at every level until the limit is passed.
    if (p_depth > orvo::kLayerMaxDepth) return;
    for (const auto* list : {&p_layer.masks, &p_layer.children}) {
      for (const SmartReference<Layer>& sub : *list) walk(*sub, p_depth + 1);
    }
  };
  walk(*m_project->root, 0);
  return count;
}

std::string TreeScript::dump() const {
  std::string text;
  // Writes a layer, then its masks, then its children, each one level deeper. The five flags stand
  // in the order of the arguments below: flags=10011 is a visible layer with mask mode off, its
  // mask not disabled, and both its masks and its group expanded.
  std::function<void(const Layer&, int, const char*)> walk = [&](const Layer& p_layer, int p_depth, const char* p_list) {
    char line[512];
    std::snprintf(line, sizeof(line),
                  "layer depth=%d list=%s name=\"%s\" uid=%" PRIu64 " channelMask=0x%06x group=%d parent=\"%s\" colorTag=%d flags=%d%d%d%d%d",
                  p_depth, p_list, p_layer.name.c_str(), p_layer.uid, p_layer.channelMask, p_layer.isGroup() ? 1 : 0,
                  p_layer.parent ? p_layer.parent->name.c_str() : "", p_layer.colorTag, p_layer.visible ? 1 : 0,
                  p_layer.maskMode ? 1 : 0, p_layer.maskDisabled ? 1 : 0, p_layer.masksExpanded ? 1 : 0,
                  p_layer.groupExpanded ? 1 : 0);
    text += line;
    text += " blend=";
    for (int c = 0; c < orvo::kLayerChannels; ++c) {
      // The buffer is reused for one number at a time, so the length of the channel lists is not
      // tied to its size. The comma goes before each value but the first.
      std::snprintf(line, sizeof(line), "%s%d", c ? "," : "", int(p_layer.blendMode[c]));
      text += line;
    }
    text += " opacity=";
    for (int c = 0; c < orvo::kLayerChannels; ++c) {
      // Nine significant digits are enough to tell any two floats apart, so a small change of
      // opacity shows up in a dump.
      std::snprintf(line, sizeof(line), "%s%.9g", c ? "," : "", double(p_layer.channelOpacity[c]));
      text += line;
    }
    text += "\n";
    // The same limit as in countTree; a layer just past it is still printed, but nothing below it
    // is.
    if (p_depth > orvo::kLayerMaxDepth) return;
    for (const SmartReference<Layer>& mask : p_layer.masks) walk(*mask, p_depth + 1, "mask");
    for (const SmartReference<Layer>& child : p_layer.children) walk(*child, p_depth + 1, "child");
  };
  walk(*m_project->root, 0, "root");
  return text;
}

// Runs one line that is already split into words; p_words must not be empty. Verbs that do not
// need an existing layer in the second word come first, and the rest share the lookup in the
// middle. An empty string means success, and any other text is the message for the caller.
std::string TreeScript::runLine(const std::vector<std::string>& p_words) {
  const std::string& verb = p_words[0];
  const size_t count = p_words.size();
  std::string error;
  // Shared by "layer", "mask" and "move". p_parentAt is the index of the parent word, and the
  // AFTER layer is the word behind it. For "layer A" the count is 2, so there is no word at index
  // 2 and the root becomes the parent.
  auto place = [&](const std::string& p_name, size_t p_parentAt, bool p_mask, bool p_new) -> std::string {
    Layer* parent = count > p_parentAt ? find(p_words[p_parentAt], error) : m_project->root.get();
    if (!parent) return error;
    const Layer* after = nullptr;
    // The assignment inside the condition runs only when an AFTER word was given; otherwise after
    // stays null and is passed on as such.
    if (count > p_parentAt + 1 && !(after = find(p_words[p_parentAt + 1], error))) return error;
    SmartReference<Layer> layer;
    if (p_new) {
      // Parent and AFTER have been resolved by now and the name is tested before the layer is
      // made, so a refused line leaves neither a layer nor a name behind.
      if (m_names.count(p_name)) return "layer '" + p_name + "' already exists";
      layer = SmartReference<Layer>(new Layer());
      layer->name = p_name;
      m_names[p_name] = layer;
    } else {
      Layer* existing = find(p_name, error);
      if (!existing) return error;
      if (existing == m_project->root.get()) return "the root cannot be moved";
      layer = SmartReference<Layer>(existing);
    }
    if (p_mask) {
      parent->insertMask(layer, after);
    } else {
      parent->insertChild(layer, after);
    }
    // A move may loop the tree (check reports it); nothing walks down a loop.
    if (!looped(*layer)) layer->inheritColorTag();
    return "";
  };

  if (verb == "layer" && count >= 2 && count <= 4) return place(p_words[1], 2, false, true);
  if (verb == "mask" && count >= 3 && count <= 4) return place(p_words[1], 2, true, true);
  // A move passes false for p_mask, so the layer goes into the new parent's children even if it
  // was a mask before.
  if (verb == "move" && count >= 3 && count <= 4) return place(p_words[1], 2, false, false);
  if (verb == "project-mask" && count == 2) {
    uint64_t mask = 0;
    if (!parseHex(p_words[1], mask) || mask > 0xffffff) return "project-mask takes a hex mask of 24 bits";
    m_project->channelMask = uint32_t(mask);
    // The root's mask is kept equal to the project's, as the constructor set it up.
    m_project->root->channelMask = uint32_t(mask);
    return "";
  }
  if (verb == "read" && count == 2) return readRoot(p_words[1]);
  if (verb == "dump" && count == 1) {
    std::fputs(dump().c_str(), stdout);
    return "";
  }
  // The lookup below reads p_words[1]. Because it comes before the remaining verbs, an unknown
  // verb with an unknown layer is reported as an unknown layer.
  if (count < 2) return "unknown command or wrong arguments: '" + verb + "'";
  Layer* layer = find(p_words[1], error);
  if (!layer) return error;

  if (verb == "effect" && count == 3) {
    // A tag is made from exactly four characters, so the length is checked before the text is
    // handed on as a plain C string.
    if (p_words[2].size() != 4) return "an effect tag has four characters";
    SmartReference<orvo::Effect> effect = orvo::createEffect(orvo::effectTag(p_words[2].c_str()), layer);
    if (!effect) return "no effect of type " + p_words[2];
    layer->setContentEffect(effect);
    return "";
  }
  if (verb == "color" && count == 7) {
    // Two kinds of content can take a colour: the constant effect, with an alpha of its own, and a
    // fill, without one. The second is looked up only when the first does not match, so at most
    // one of the two pointers is set.
    auto* constant = dynamic_cast<orvo::ConstantEffectStandIn*>(layer->contentEffect.get());
    // A fill's colour is opaque: its alpha is the layer's opacity, not the colour's.
    orvo::MaskBaseColor* colored = constant ? nullptr : orvo::maskBaseColorOf(layer->contentEffect.get());
    if (!constant && !colored) return "layer '" + p_words[1] + "' has no colour content";
    int channel = 0;
    double rgba[4];
    if (!parseChannel(p_words[2], channel)) return "channel must be 0-23";
    // All four components are parsed before any is applied, so a bad last number leaves the colour
    // as it was. The fill form needs the alpha word too, and it must be 1.
    for (int i = 0; i < 4; ++i) {
      if (!kvtool::parseDouble(p_words[3 + i], rgba[i]) || !std::isfinite(rgba[i]))
        return "colour components are finite numbers";
    }
    if (!constant && rgba[3] != 1.0)
      return "a fill's colour is opaque (alpha 1); its layer's opacity makes it translucent";
    if (constant)
      constant->setColor(channel, float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3]));
    else
      colored->setColor(channel, float(rgba[0]), float(rgba[1]), float(rgba[2]));
    return "";
  }
  if (verb == "maskbase" && count == 3) {
    double value = 0.0;
    if (!kvtool::parseDouble(p_words[2], value) || !std::isfinite(value)) return "the mask base value is a finite number";
    // The base effect is made on first use; a second "maskbase" line changes the value of the one
    // that is there.
    if (!layer->maskBaseEffect) layer->setMaskBaseEffect(orvo::createEffect(orvo::effectTag("BASE"), layer));
    orvo::MaskBaseColor* base = orvo::maskBaseColorOf(layer->maskBaseEffect.get());
    // The one value goes into red, green and blue of channel 0, which makes a grey.
    if (base) base->setColor(0, float(value), float(value), float(value));
    return "";
  }
  if (verb == "set" && count >= 3) return setField(*layer, p_words);
  if ((verb == "param" || verb == "field" || verb == "projection" || verb == "gradient") && count >= 3) return kvtool::runFxTreeLine(*layer, p_words);
  if (verb == "remove" && count == 2) {
    if (!layer->parent) return "the root cannot be removed";
    // Only the tree lets go of the layer. m_names keeps its entry, so within this script the name
    // stays taken and a later "move" can put the layer back.
    layer->parent->removeChild(layer);
    // As the Layers window's Delete: the removed layers leave the selection (and Layer Settings).
    m_project->deselectDetached();
    return "";
  }
  if (verb == "clone" && count == 3) {
    if (!layer->parent) return "the root cannot be cloned";
    if (m_names.count(p_words[2])) return "layer '" + p_words[2] + "' already exists";
    // Cloning has to go down the whole subtree, so a looped layer is refused before the copy
    // begins.
    if (looped(*layer)) return "layer '" + p_words[1] + "' is part of a loop";
    SmartReference<Layer> copy = Layer::clone(*layer);
    copy->name = p_words[2];
    // The top of the copy alone gets a script name; the layers copied below it are not entered
    // here.
    m_names[p_words[2]] = copy;
    // The copy goes into the same kind of list as its source, with the source as the layer to come
    // after.
    if (layer->isMask()) {
      layer->parent->insertMask(copy, layer);
    } else {
      layer->parent->insertChild(copy, layer);
    }
    copy->inheritColorTag();
    return "";
  }
  if (verb == "check" && count == 2) {
    // A hierarchy error is a printed result and not a failed line: the script goes on and the exit
    // code is not changed by it.
    const Layer* bad = layer->findHierarchyError();
    std::printf("hierarchy layer=%s error=%s\n", p_words[1].c_str(), bad ? bad->name.c_str() : "none");
    return "";
  }
  if ((verb == "hash" || verb == "maskhash" || verb == "affects") && looped(*layer)) {
    return "layer '" + p_words[1] + "' is part of a loop";
  }
  if (verb == "maskhash" && count == 2) {
    std::printf("maskhash layer=%s value=0x%016" PRIx64 "\n", p_words[1].c_str(), layer->maskChannelHash());
    return "";
  }
  if (verb == "effecthash" && count == 3) {
    int channel = 0;
    if (!parseChannel(p_words[2], channel)) return "channel must be 0-23";
    if (!layer->contentEffect) return "layer '" + p_words[1] + "' has no content effect";
    std::printf("effecthash layer=%s channel=%d value=0x%016" PRIx64 "\n", p_words[1].c_str(), channel,
                layer->contentEffect->settingsHash(channel));
    return "";
  }
  if ((verb == "hash" || verb == "affects") && count >= 3) {
    int channel = 0;
    if (!parseChannel(p_words[2], channel)) return "channel must be 0-23";
    orvo::LayerHashQuery query;
    query.channel = channel;
    // "mask" belongs to "hash" alone, so "affects A 3 mask" is reported as an unknown option.
    for (size_t i = 3; i < count; ++i) {
      if (p_words[i] == "mask" && verb == "hash") {
        query.withMask = true;
      } else if (p_words[i] == "novis") {
        query.skipVisibility = true;
      } else {
        return "unknown option '" + p_words[i] + "'";
      }
    }
    if (verb == "hash") {
      std::printf("hash layer=%s channel=%d value=0x%016" PRIx64 "\n", p_words[1].c_str(), channel, layer->channelHash(query));
    } else {
      std::printf("affects layer=%s channel=%d value=%d\n", p_words[1].c_str(), channel,
                  layer->affectsChannel(channel, !query.skipVisibility) ? 1 : 0);
    }
    return "";
  }
  return "unknown command or wrong arguments: '" + verb + "'";
}

int TreeScript::run(const std::string& p_path, uint16_t p_purpose, const std::string& p_output) {
  // Has to be set before the first line runs, since a "read" line uses it.
  m_purpose = p_purpose;
  std::ifstream script(p_path);
  if (!script) return kvtool::fail("layers tree: cannot open '" + p_path + "'");
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    const size_t comment = line.find('#');
    // A '#' cuts the line wherever it stands, even inside a word, so a layer name in a script
    // cannot contain one. Lines left empty are skipped but still counted, which keeps the reported
    // numbers in step with the file.
    if (comment != std::string::npos) line.erase(comment);
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) parts.push_back(word);
    if (parts.empty()) continue;
    const std::string error = runLine(parts);
    if (!error.empty()) {
      kvtool::printErrorLine(p_path + ": line " + std::to_string(number) + ": " + error);
      // The first bad line ends the run, so the output file is not written and no layer count is
      // printed. What earlier "dump" or "hash" lines printed has already gone out.
      return 1;
    }
  }
  if (!p_output.empty()) {
    orvo::MemoryWriteStream out(4096, 65536);
    orvo::Serializer serializer(&out, p_purpose);
    // The whole record is built in memory first, so a failure to serialize leaves the output file
    // unwritten.
    if (!m_project->root->serialize(serializer) || !kvtool::writeOutput(p_output, out.data(), size_t(out.size()))) {
      return kvtool::fail("layers tree: writing '" + p_output + "' failed");
    }
  }
  std::printf("layers=%d\n", countTree());
  return 0;
}

int runTree(const kvtool::Args& p_args) {
  std::string script, output, purposeText;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "-o" || p_args[i] == "--purpose") {
      if (i + 1 >= p_args.size()) return kvtool::fail("layers tree: " + p_args[i] + " needs a value");
      std::string& value = p_args[i] == "-o" ? output : purposeText;
      // The increment consumes the value, so the loop does not see it as an argument of its own.
      // When an option is repeated, the last value wins.
      value = p_args[++i];
    } else if (script.empty() && p_args[i].rfind("-", 0) != 0) {
      script = p_args[i];
    } else {
      return kvtool::fail("layers tree: unexpected argument '" + p_args[i] + "'");
    }
  }
  if (script.empty()) return kvtool::fail("layers tree: use 'layers tree SCRIPT [-o OUT.blk] [--purpose N]'");
  long long purpose = 0;
  // The range is that of the uint16_t the value is narrowed to below. Without --purpose it stays
  // 0.
  if (!purposeText.empty() && (!kvtool::parseInt(purposeText, purpose) || purpose < 0 || purpose > 65535)) {
    return kvtool::fail("layers tree: --purpose takes 0 to 65535");
  }
  TreeScript tree;
  return tree.run(script, uint16_t(purpose), output);
}

// ---- stasis

int runStasis(const kvtool::Args& p_args) {
  // After the verb the arguments must form pairs of step and key, so what remains has to be even
  // and not empty. This return comes before the locker is opened and so needs no close.
  if (p_args.size() < 2 || (p_args.size() - 1) % 2 != 0) return kvtool::fail("layers stasis: use 'layers stasis STEP K...'");
  orvo::StasisLocker::open();
  int status = 0;
  for (size_t i = 1; i + 1 < p_args.size(); i += 2) {
    const std::string& step = p_args[i];
    uint64_t key = 0;
    if (!parseU64(p_args[i + 1], key)) {
      status = kvtool::fail("layers stasis: '" + p_args[i + 1] + "' is not a key");
      // Errors inside the loop break and do not return, so that the close below runs on every path
      // after the open.
      break;
    }
    if (step == "store-texture") {
      orvo::stasisStore(SmartReference<orvo::TextureResource>(new orvo::TextureResource()), key);
    } else if (step == "store-format") {
      orvo::ChannelFormat format;
      format.bitsPerChannel = 16;
      orvo::stasisStore(format, key);
    } else if (step == "retrieve-texture") {
      SmartReference<orvo::TextureResource> texture;
      // A texture counts as retrieved only if the call succeeds and the reference is not null. A
      // failed retrieve prints ok=0 and leaves the exit status alone, so a script can test for
      // absence.
      const bool ok = orvo::stasisRetrieve(texture, key) && texture;
      std::printf("retrieve key=%s ok=%d\n", p_args[i + 1].c_str(), ok ? 1 : 0);
    } else if (step == "retrieve-format") {
      orvo::ChannelFormat format;
      const bool ok = orvo::stasisRetrieve(format, key);
      // The key is printed as it was typed, so a key given as 0x10 is not shown as 16.
      std::printf("retrieve key=%s ok=%d\n", p_args[i + 1].c_str(), ok ? 1 : 0);
    } else {
      status = kvtool::fail("layers stasis: unknown step '" + step + "'");
      break;
    }
  }
  orvo::StasisLocker::close();
  return status;
}

// ---- sample

int runSample(const kvtool::Args& p_args) {
  orvo::StrokeInput input;
  bool fromInput = false;
  bool canvas = false;
  // Static storage keeps the address valid for as long as a sample may hold it; the output shows
  // merely whether the pointer is set.
  static const int s_view = 0;  // any object stands for the view the input came from
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& word = p_args[i];
    if (word == "--canvas") {
      canvas = true;
      fromInput = true;
      // --canvas is the one option without a value, so it must leave the loop body before the next
      // word is consumed.
      continue;
    }
    if (i + 1 >= p_args.size()) return kvtool::fail("layers sample: " + word + " needs a value");
    const std::string& value = p_args[++i];
    double number = 0.0;
    long long whole = 0;
    // Each test joins the option name with the parsing of its value, so a bad value for a known
    // option ends in the same error as an unknown option. The upper bound is the largest value
    // that fits the 32-bit button field.
    if (word == "--button" && kvtool::parseInt(value, whole) && whole >= 0 && whole <= 0xffffffffll) {
      input.button = uint32_t(whole);
    } else if (word == "--pressure" && kvtool::parseDouble(value, number)) {
      input.pointer.pressure = float(number);
    } else if (word == "--x" && kvtool::parseDouble(value, number)) {
      input.cursorX = float(number);
    } else if (word == "--y" && kvtool::parseDouble(value, number)) {
      input.cursorY = float(number);
    } else {
      return kvtool::fail("layers sample: bad option '" + word + " " + value + "'");
    }
    fromInput = true;
  }
  orvo::StrokeSample sample;
  // Without any option the input record is not used, and the line below shows a
  // default-constructed sample.
  if (fromInput) {
    input.view = &s_view;
    input.viewType = orvo::effectTag(canvas ? "VPCV" : "VPSC");
    sample = canvas ? orvo::StrokeSample::fromCanvasInput(input) : orvo::StrokeSample::fromSceneInput(input);
  }
  std::printf("sample view=%d x=%g y=%g button=%u kind=%u pressure=%g reserved=%" PRIu64 "\n", sample.view ? 1 : 0,
              double(sample.x), double(sample.y), sample.button, sample.pointer.pointerKind, double(sample.pointer.pressure),
              sample.reserved);
  return 0;
}

int runLayers(const kvtool::Args& p_args) {
  // Done before any verb runs, so that log lines do not mix with the results on standard output.
  kvtool::logToStandardError();
  const std::string verb = p_args.empty() ? "" : p_args[0];
  // The exact argument count is part of the test, so "modes" with an extra word matches nothing
  // here and ends at the usage message.
  if (verb == "modes" && p_args.size() == 1) return runModes();
  if (verb == "mode" && p_args.size() == 2) {
    std::printf("mode=%d\n", orvo::blendModeFromName(p_args[1]));
    return 0;
  }
  if (verb == "catalogue") return runCatalogue(p_args);
  if (verb == "tree") return runTree(p_args);
  if (verb == "stasis") return runStasis(p_args);
  if (verb == "sample") return runSample(p_args);
  if (verb == "composite") return kvtool::runLayersComposite(p_args);
  if (verb == "project" || verb == "processor" || verb == "format" || verb == "channel")
    return kvtool::runLayersProjectVerb(p_args);
  if (verb == "sparse") return kvtool::runLayersSparseVerb(p_args);
  bool handled = false;
  // These two helpers recognise their own verbs and report that through handled. The return value
  // means something only when it is true, so the flag is checked after each call before the next
  // one is tried.
  const int linked = kvtool::runLayersMapLinkVerb(p_args, handled);
  if (handled) return linked;
  const int rendered = kvtool::runLayerRenderVerb(p_args, handled);
  if (handled) return rendered;
  return kvtool::fail("layers: use 'layers modes | mode NAME | catalogue [--find NAME] | tree SCRIPT [-o OUT] [--purpose N] | "
                      "stasis STEP K... | sample [...] | permutation [FIELD=V]... | blend TOP BOTTOM -o OUT --mode M | pool STEP...'");
}

}  // namespace

namespace kvtool {

// Each call builds a fresh TreeScript, so the names come from the tree as it is now: a rename made
// by one line is how the next line must address the layer, and a layer removed by an earlier line
// can no longer be named.
std::string runProjectTreeLine(orvo::LayerProject& r_project, const std::vector<std::string>& p_words) {
  if (p_words.empty()) return "an empty layers line";
  TreeScript script(r_project);
  return script.runLine(p_words);
}

}  // namespace kvtool

namespace {

// Ties the area name to its help text and to runLayers. The text is separate from the dispatch and
// from the short usage message there, so a new verb has to be added in each place.
KVTOOL_AREA("layers",
            "kvtool layers modes | mode NAME | catalogue [--find NAME]\n"
            "kvtool layers tree SCRIPT [-o OUT.blk] [--purpose N]\n"
            "kvtool layers stasis (store-texture|store-format|retrieve-texture|retrieve-format) K ...\n"
            "kvtool layers sample [--canvas] [--button B] [--pressure P] [--x X --y Y]\n"
            "kvtool layers permutation [FIELD=V]... [--spv-out DIR] [--validate]\n"
            "kvtool layers blend TOP BOTTOM -o OUT --mode M [--opacity O] [--mask MASK] [--channel C] [--format CODE] "
            "[--compute] [--validate]\n"
            "kvtool layers pool STEP... [--validate]\n"
            "kvtool layers project SCENE [--object NAME] [--memory] [--channels] [--inputs]\n"
            "kvtool layers processor [type=T] [intensity=V] [invert=0|1] [contrast=V] [center=V] [sharpen=V] "
            "[--input WxH] [--label L] [--prepass IN.png OUT.png [--validate]]\n"
            "kvtool layers format CODE | channel ID\n"
            "kvtool layers sparse capture IMAGE [--chunk S] [-o OUT.blk] [--purpose N] | read IN.blk [-o OUT.png] |\n"
            "                     update A B [-o OUT.blk] | upload IN.blk [--previous PREV.blk] -o OUT.png |\n"
            "                     hash IMAGE --chunk S [--coverage]\n"
            "kvtool layers composite SCENE -o DIR [--object NAME] [--size WxH] [--format png|exr] [--frames N] "
            "[--request FLAGS:REASON]... [--trace CH] [--validate]\n"
            "kvtool layers maplink [--slot N] [--float NAME=V]... [--bool NAME=0|1]... [--choice NAME=I]...\n"
            "kvtool layers channeltex SCENE PROJECT CH... | inputtex SCENE PROJECT SLOT...",
            runLayers);

}  // namespace
