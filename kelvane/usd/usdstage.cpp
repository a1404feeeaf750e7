// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "usd/usdstage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "core/log.h"
#include "core/path.h"
#include "usd/usdzarchive.h"

namespace orvo::usd {

namespace {

// 1ull << 31 is 2147483648 bytes. The test in readWholeFile is "greater than", so a file of
// exactly that size is still read.
constexpr uint64_t kMaxLayerBytes = 1ull << 31;
// Counts opinions over the whole stage, not per prim (16777216 of them). The depth limit alone
// would not bound the work: a prim with two references, each leading to a prim with two more,
// doubles its opinions at every level.
constexpr uint64_t kMaxOpinions = 1ull << 24;

bool hasScheme(const std::string& p_path) {
  const size_t colon = p_path.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = p_path[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
      return false;
    }
  }
  return true;
}

bool isAbsoluteAsset(const std::string& p_path) {
  if (p_path.empty()) return false;
  if (p_path[0] == '/' || p_path[0] == '\\' || p_path[0] == '~') return true;
  // Covers drive letters such as "C:/tex/a.png". Whatever stands before the colon is not looked
  // at, so "a:b" counts as absolute too.
  return p_path.size() >= 2 && p_path[1] == ':';
}

// True when the path lies at or below the folder (both with '/' separators, folder ending in '/').
bool insideFolder(const std::string& p_path, const std::string& p_folder) {
  // The closing '/' of the folder takes part in the comparison: with "/a/b/", the path
  // "/a/b/c.usd" is inside and "/a/bc.usd" is not.
  return p_path.size() >= p_folder.size() && p_path.compare(0, p_folder.size(), p_folder) == 0;
}

// The folder with links resolved and one '/' at its end, as insideFolder needs it. An empty folder
// stands for the current directory; an empty result means the folder could not be resolved, which
// callers must test before comparing.
std::string realFolder(const std::string& p_folder) {
  char buffer[PATH_MAX];
  if (!realpath(p_folder.empty() ? "." : p_folder.c_str(), buffer)) return std::string();
  std::string folder = buffer;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool readWholeFile(const std::string& p_path, std::vector<uint8_t>& r_bytes, std::string& r_reason) {
  // A stage opened under a library root macro keeps the macro in its folder, so that the files it
  // names are named by the macro too; only reading needs the folder it stands for.
  std::string expanded = p_path;
  if (expanded.find('%') != std::string::npos) pathExpandMacros(expanded);
  struct stat info {};
  // Anything but a regular file is turned away before fopen, which on some systems opens a
  // directory without complaint and fails only at the read.
  if (stat(expanded.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    r_reason = "cannot open the file";
    return false;
  }
  if (uint64_t(info.st_size) > kMaxLayerBytes) {
    r_reason = "file larger than 2 GiB";
    return false;
  }
  std::FILE* file = std::fopen(expanded.c_str(), "rb");
  if (!file) {
    r_reason = "cannot open the file";
    return false;
  }
  r_bytes.resize(size_t(info.st_size));
  // An empty file succeeds with no bytes; fread is skipped because data() of an empty vector may
  // be null. A file that shrank since stat gives fewer bytes than expected and fails below.
  const size_t got = r_bytes.empty() ? 0 : std::fread(r_bytes.data(), 1, r_bytes.size(), file);
  std::fclose(file);
  if (got != r_bytes.size()) {
    r_reason = "cannot read the file";
    return false;
  }
  return true;
}

// Keeps the '/' so that a file name can be appended directly: "sub/a.usda" gives "sub/", and
// "a.usda" gives an empty string, which stands for the root folder itself.
std::string folderOf(const std::string& p_path) {
  const size_t slash = p_path.rfind('/');
  return slash == std::string::npos ? std::string() : p_path.substr(0, slash + 1);
}

// Replaces a leading prefix of whole path segments.
std::string mapPath(const std::string& p_path, const std::string& p_from, const std::string& p_to) {
  // An empty p_from marks the identity map. Swapping p_from and p_to maps back the other way, as
  // expandArcs does for relative targets.
  if (p_from.empty() || p_from == p_to) return p_path;
  if (p_path.compare(0, p_from.size(), p_from) != 0) return p_path;
  if (p_path.size() > p_from.size()) {
    const char next = p_path[p_from.size()];
    // The match must end at a segment, property or variant boundary. From "/Model" to
    // "/World/Chair", "/Model/Leg.points" becomes "/World/Chair/Leg.points" while "/ModelB" stays
    // as it is.
    if (next != '/' && next != '.' && next != '{') return p_path;
  }
  return p_to + p_path.substr(p_from.size());
}

}  // namespace

// Resolves the path by text alone, without touching the disk. The result has no leading '/', so
// callers that need an absolute path put it back: "/a//b/../c" gives "a/c". False, with r_path
// untouched, when a ".." climbs above the start.
bool normalizeUsdPath(const std::string& p_path, std::string& r_path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= p_path.size()) {
    size_t end = p_path.find_first_of("/\\", start);
    if (end == std::string::npos) end = p_path.size();
    const std::string part = p_path.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  r_path.clear();
  for (size_t i = 0; i < parts.size(); ++i) r_path += (i ? "/" : "") + parts[i];
  return true;
}

std::string UsdProperty::metadataText(const char* p_key) const {
  std::string text;
  if (const UsdValue* item = metadata.find(p_key)) item->getText(text);
  return text;
}

// A linear search; fillPrim makes one property per name, so the first hit is the only one. The
// pointer leads into the prim's own vector.
const UsdProperty* UsdPrim::property(const std::string& p_name) const {
  for (const UsdProperty& property : properties) {
    if (property.name == p_name) return &property;
  }
  return nullptr;
}

// A relationship of that name gives null, so callers after a value need not check the kind
// themselves.
const UsdProperty* UsdPrim::attribute(const std::string& p_name) const {
  const UsdProperty* found = property(p_name);
  return found && !found->relationship ? found : nullptr;
}

const UsdValue* UsdPrim::value(const std::string& p_name) const {
  const UsdProperty* found = attribute(p_name);
  return found ? found->value() : nullptr;
}

// The composition of one stage (see usdstage.h).
class UsdComposer {
 public:
  explicit UsdComposer(UsdStage& r_stage) : m_stage(r_stage) {}

  // Runs once, on an empty stage: the root layer must land at layer index 0 and the pseudo-root at
  // prim index 0, which later code takes for granted. After a failure the stage is half filled,
  // and both open functions drop it.
  bool compose(std::vector<uint8_t> p_rootBytes, const std::string& p_rootName, std::string& r_error);

 private:
  // One prim spec that contributes to a stage prim. It holds indices because the vectors behind
  // them grow during composition. The stack is the one the spec was reached through, where arcs
  // without an asset look for their target.
  struct Opinion {
    uint32_t layer;
    uint32_t spec;
    uint32_t stack;
    uint32_t map;  // into m_maps
  };
  // Turns paths in the namespace of the layer that an arc leads to (from) into stage paths (to).
  // Entry 0 is empty on both sides and leaves paths unchanged, for opinions from the root layer
  // stack.
  struct PathMap {
    std::string from, to;
  };

  bool fail(const UsdLayer* p_layer, const std::string& p_reason) {
    // The first error is kept, so a later one met while unwinding cannot hide the cause. Returning
    // false lets callers write "return fail(...)"; without a layer the message names the root
    // path.
    if (m_error.empty()) {
      UsdLayer named;
      named.displayName = p_layer ? (p_layer->displayName.empty() ? p_layer->path : p_layer->displayName) : m_stage.m_rootPath;
      m_error = usdLayerError(named, p_reason);
    }
    return false;
  }
  // The file (relative to the root folder, or a package entry) an asset of a layer names.
  bool resolveLayerAsset(const std::string& p_asset, uint32_t p_layer, std::string& r_file);
  // The layer of that file, read once; -1 when it is missing or cannot be read, which is warned
  // about once and leaves its opinions out of the stage, as a missing asset does in other USD
  // readers (a cycle or a limit still fails the stage).
  int64_t loadLayer(const std::string& p_file);
  // The layer stack rooted at the layer: it and its sublayers, strongest first.
  int64_t loadStack(uint32_t p_layer);
  // Appends to r_out, strongest first, p_locals and everything their arcs bring in. p_locals must
  // not be empty and must not be r_out itself, which may reallocate while its elements are in use.
  // r_chain holds the arcs now open, as file and target, to detect cycles.
  bool expand(const std::vector<Opinion>& p_locals, const std::string& p_path, uint32_t p_depth,
              std::vector<std::string>& r_chain, std::vector<Opinion>& r_out);
  bool expandArcs(const Opinion& p_opinion, const std::vector<UsdArc>& p_arcs, const std::string& p_path,
                  uint32_t p_depth, std::vector<std::string>& r_chain, std::vector<Opinion>& r_out);
  void fillPrim(UsdPrim& r_prim, const std::vector<Opinion>& p_opinions);
  void note(const std::string& p_text);

  UsdStage& m_stage;
  std::string m_error;
  // Layer indices per stack, strongest first. Element 0 is the layer the stack was rooted at; its
  // file names the stack in cycle keys and its defaultPrim serves arcs without a target.
  std::vector<std::vector<uint32_t>> m_stacks;
  // Runs parallel to the stage's m_layers and m_layerFiles, with -1 until loadStack has built the
  // stack of that layer.
  std::vector<int64_t> m_stackOfLayer;
  // Entries are added and not removed, so the indices held by opinions stay good; a reference to
  // an entry does not survive a push_back.
  std::vector<PathMap> m_maps;
  uint64_t m_opinions = 0;
  std::unordered_set<std::string> m_notes;
  // Files that could not be read, so that many arcs to the same missing file try it once.
  std::unordered_set<std::string> m_failedLayers;
};

void UsdComposer::note(const std::string& p_text) {
  if (!m_notes.insert(p_text).second) return;
  logWarning("%s", p_text.c_str());
}

bool UsdComposer::resolveLayerAsset(const std::string& p_asset, uint32_t p_layer, std::string& r_file) {
  // An asset path is relative to the layer that names it, not to the root layer: "b.usda" named in
  // "sub/a.usda" is looked for as "sub/b.usda".
  return m_stage.resolveAsset(p_asset, folderOf(m_stage.m_layerFiles[p_layer]), r_file);
}

int64_t UsdComposer::loadLayer(const std::string& p_file) {
  // Identity is the file string. resolveAsset normalizes it, so "x/../b.usda" and "b.usda" give
  // one layer, and an arc back to the root file finds index 0.
  for (size_t i = 0; i < m_stage.m_layerFiles.size(); ++i) {
    if (m_stage.m_layerFiles[i] == p_file) return int64_t(i);
  }
  if (m_failedLayers.count(p_file)) return -1;
  std::vector<uint8_t> bytes;
  std::string reason;
  auto layer = std::make_unique<UsdLayer>();
  layer->path = p_file;
  layer->displayName = p_file;
  const auto skip = [&](const std::string& p_message) {
    m_failedLayers.insert(p_file);
    note(p_message + "; what it holds is left out");
    return -1;
  };
  // Inside a package the entry is looked up in the archive alone, with no fallback to the disk.
  // This test comes before m_memoryOnly, so a package opened from memory can still load its own
  // layers.
  if (m_stage.m_package) {
    const UsdzArchive::Entry* entry = m_stage.m_package->find(p_file);
    if (!entry) return skip(usdLayerError(*layer, "no such entry in the package"));
    bytes.assign(m_stage.m_package->data(*entry), m_stage.m_package->data(*entry) + entry->size);
  } else if (m_stage.m_memoryOnly || !readWholeFile(m_stage.m_rootFolder + p_file, bytes, reason)) {
    return skip(usdLayerError(*layer, m_stage.m_memoryOnly ? "not available" : reason));
  }
  if (!readUsdLayer(bytes.data(), bytes.size(), *layer, reason)) return skip(reason);
  // The three vectors grow together, and only after the layer was read: a failed layer takes no
  // index, and the index returned is good for all three.
  m_stage.m_layers.push_back(std::move(layer));
  m_stage.m_layerFiles.push_back(p_file);
  m_stackOfLayer.push_back(-1);
  return int64_t(m_stage.m_layers.size() - 1);
}

int64_t UsdComposer::loadStack(uint32_t p_layer) {
  // The stack is built once per layer and shared by every arc that reaches it.
  if (m_stackOfLayer[p_layer] >= 0) return m_stackOfLayer[p_layer];
  // Depth-first over the sublayers with an explicit stack; a layer met again on the current
  // branch is a cycle.
  struct Step {
    uint32_t layer;
    size_t next;
  };
  std::vector<Step> steps{{p_layer, 0}};
  // Pre-order is strength order: if the root lists A then B, and A lists C, the result is root, A,
  // C, B.
  std::vector<uint32_t> order{p_layer};
  while (!steps.empty()) {
    Step& step = steps.back();
    const UsdLayer& layer = *m_stage.m_layers[step.layer];
    if (step.next >= layer.subLayers.size()) {
      steps.pop_back();
      continue;
    }
    // The position advances before anything can skip the sublayer, so one that cannot be resolved
    // or read is passed over instead of being tried again without end.
    const std::string asset = layer.subLayers[step.next++];
    std::string file;
    if (!resolveLayerAsset(asset, step.layer, file)) continue;
    const uint32_t from = step.layer;
    const int64_t sub = loadLayer(file);
    if (sub < 0) continue;
    // Must come before the test on "order" below: a layer on the open branch is in "order" as
    // well, and that test would silently skip the cycle instead of reporting it.
    for (const Step& open : steps) {
      if (open.layer == uint32_t(sub)) {
        fail(m_stage.m_layers[from].get(), "sublayer cycle through @" + asset + "@");
        return -1;
      }
    }
    if (steps.size() >= kMaxArcDepth) {
      fail(m_stage.m_layers[from].get(), "sublayers nest deeper than " + std::to_string(kMaxArcDepth));
      return -1;
    }
    bool seen = false;
    for (uint32_t known : order) seen |= known == uint32_t(sub);
    // A layer reached again by a different branch is no cycle. It keeps its first place, which is
    // the strongest one.
    if (seen) continue;
    order.push_back(uint32_t(sub));
    steps.push_back({uint32_t(sub), 0});
  }
  m_stacks.push_back(order);
  m_stackOfLayer[p_layer] = int64_t(m_stacks.size() - 1);
  return m_stackOfLayer[p_layer];
}

bool UsdComposer::expandArcs(const Opinion& p_opinion, const std::vector<UsdArc>& p_arcs, const std::string& p_path,
                             uint32_t p_depth, std::vector<std::string>& r_chain, std::vector<Opinion>& r_out) {
  // References to layers and their arcs stay valid while loadLayer adds more, because the stage
  // holds each layer through its own pointer.
  const UsdLayer& owner = *m_stage.m_layers[p_opinion.layer];
  for (const UsdArc& arc : p_arcs) {
    // An arc without an asset is an internal one and stays in the layer stack of the opinion that
    // names it.
    uint32_t stack = p_opinion.stack;
    std::string file;
    if (!arc.asset.empty()) {
      if (!resolveLayerAsset(arc.asset, p_opinion.layer, file)) continue;
      const int64_t layer = loadLayer(file);
      if (layer < 0) continue;
      const int64_t loaded = loadStack(uint32_t(layer));
      if (loaded < 0) return false;
      stack = uint32_t(loaded);
    } else {
      // Internal arcs get the file of the stack's root layer, so that the key below is the same
      // whether a prim is reached by file name or from within.
      file = m_stage.m_layerFiles[m_stacks[stack][0]];
    }
    std::string target = arc.primPath;
    if (target.empty()) {
      const std::string name = m_stage.m_layers[m_stacks[stack][0]]->defaultPrim();
      if (name.empty()) {
        note("USD layer " + owner.displayName + ": @" + arc.asset + "@ has no default prim; the arc at " + p_path +
             " is skipped");
        continue;
      }
      target = "/" + name;
    }
    std::string anchored;
    if (!target.empty() && target[0] != '/') {
      // A relative prim path starts at the prim that names it, in its own layer's namespace.
      const PathMap& map = m_maps[p_opinion.map];
      // Example: with a map from "/Model" to "/World/Chair", "../Seat" named at stage prim
      // "/World/Chair/Leg" is first taken back to "/Model/Leg" and then becomes "/Model/Seat". A
      // target that climbs above the root stays relative and is skipped by the next test.
      if (normalizeUsdPath(mapPath(p_path, map.to, map.from) + "/" + target, anchored)) target = "/" + anchored;
    }
    if (target.empty() || target[0] != '/' || target == "/") {
      // Only a prim can be referenced: the pseudo-root would bring the whole layer under the
      // prim, itself included, without end.
      note("USD layer " + owner.displayName + ": the arc at " + p_path + " names " + target +
           ", which is not a prim path; skipped");
      continue;
    }
    // Keys are popped when their arc is done, so two sibling arcs may share a target. If /A
    // references /B and /B references /A, the chain grows to B, A and then meets B again, which
    // fails the stage.
    const std::string key = file + "<" + target + ">";
    for (const std::string& open : r_chain) {
      if (open == key) return fail(&owner, "composition cycle through @" + arc.asset + "@<" + target + "> at " + p_path);
    }
    std::vector<Opinion> targets;
    // Pushed before the targets are gathered, since each of them records its index. Everything
    // found through this arc lands on p_path.
    m_maps.push_back({target, p_path});
    const uint32_t map = uint32_t(m_maps.size() - 1);
    // The target may have a spec in several layers of the stack; taking them in stack order keeps
    // the strongest first.
    for (uint32_t layer : m_stacks[stack]) {
      const int64_t spec = m_stage.m_layers[layer]->findPrim(target);
      if (spec >= 0) targets.push_back({layer, uint32_t(spec), stack, map});
    }
    if (targets.empty()) {
      note("USD layer " + owner.displayName + ": the arc at " + p_path + " names " + target + ", which does not exist");
      continue;
    }
    r_chain.push_back(key);
    if (!expand(targets, p_path, p_depth + 1, r_chain, r_out)) return false;
    r_chain.pop_back();
  }
  return true;
}

bool UsdComposer::expand(const std::vector<Opinion>& p_locals, const std::string& p_path, uint32_t p_depth,
                         std::vector<std::string>& r_chain, std::vector<Opinion>& r_out) {
  if (p_depth > kMaxArcDepth) {
    return fail(m_stage.m_layers[p_locals[0].layer].get(),
                "composition arcs nest deeper than " + std::to_string(kMaxArcDepth) + " at " + p_path);
  }
  // Every recursive call passes here, so the total includes opinions that came through arcs and
  // variants.
  m_opinions += p_locals.size();
  if (m_opinions > kMaxOpinions) return fail(nullptr, "the composition is too large");
  r_out.insert(r_out.end(), p_locals.begin(), p_locals.end());
  // Inherited classes are weaker than the prim's own opinions and stronger than its variants;
  // a class is looked up in the layer stack of the opinion that names it, like an internal
  // reference (a class named beside a referenced asset does not reach into it).
  for (const Opinion& opinion : p_locals) {
    const UsdPrimSpec& spec = m_stage.m_layers[opinion.layer]->prims[opinion.spec];
    if (!expandArcs(opinion, spec.inherits, p_path, p_depth, r_chain, r_out)) return false;
  }
  // Variants: the strongest selection of each set. The opinions gathered so far are the
  // stronger ones, in order: a selection authored where an asset is referenced beats the one
  // the asset itself names.
  std::vector<Opinion> variants;
  for (const Opinion& opinion : p_locals) {
    const UsdPrimSpec& spec = m_stage.m_layers[opinion.layer]->prims[opinion.spec];
    for (const UsdVariantSet& set : spec.variantSets) {
      std::string selection;
      bool selected = false;
      for (const Opinion& other : r_out) {
        const UsdPrimSpec& chooser = m_stage.m_layers[other.layer]->prims[other.spec];
        for (size_t i = 0; i < chooser.variantSelectionNames.size() && !selected; ++i) {
          if (chooser.variantSelectionNames[i] == set.name) {
            selection = chooser.variantSelections[i];
            selected = true;
          }
        }
        if (selected) break;
      }
      // A set that no gathered opinion makes a choice for adds nothing. Neither does a selection
      // that names no variant of the set.
      if (!selected) continue;
      for (uint32_t variant : set.variants) {
        if (m_stage.m_layers[opinion.layer]->prims[variant].name == selection) {
          // A variant is a prim spec in the same layer and namespace as its prim, so it keeps the
          // stack and map; its own arcs and paths then resolve as the prim's do.
          variants.push_back({opinion.layer, variant, opinion.stack, opinion.map});
        }
      }
    }
  }
  // Expanded after the loop, so that r_out does not grow while it is searched for selections. The
  // recursion also handles variant sets nested in a variant, and counts as one level of depth.
  if (!variants.empty() && !expand(variants, p_path, p_depth + 1, r_chain, r_out)) return false;
  for (const Opinion& opinion : p_locals) {
    const UsdPrimSpec& spec = m_stage.m_layers[opinion.layer]->prims[opinion.spec];
    if (!expandArcs(opinion, spec.references, p_path, p_depth, r_chain, r_out)) return false;
  }
  // A loop of its own, not joined with the references: joined, the payload of the first opinion
  // would come out stronger than a reference of the second.
  for (const Opinion& opinion : p_locals) {
    const UsdPrimSpec& spec = m_stage.m_layers[opinion.layer]->prims[opinion.spec];
    if (!expandArcs(opinion, spec.payloads, p_path, p_depth, r_chain, r_out)) return false;
    for (const std::string& arc : spec.otherArcs) {
      note("USD layer " + m_stage.m_layers[opinion.layer]->displayName + ": " + arc + " are not composed; skipped");
    }
  }
  // Specialized classes are the weakest of all.
  for (const Opinion& opinion : p_locals) {
    const UsdPrimSpec& spec = m_stage.m_layers[opinion.layer]->prims[opinion.spec];
    if (!expandArcs(opinion, spec.specializes, p_path, p_depth, r_chain, r_out)) return false;
  }
  return true;
}

// Folds the opinions into one prim. They must arrive strongest first: for most fields the first
// opinion that has something to say wins and later ones fill gaps. The properties end up in order
// of first appearance.
void UsdComposer::fillPrim(UsdPrim& r_prim, const std::vector<Opinion>& p_opinions) {
  r_prim.metadata = UsdValue();
  r_prim.metadata.kind = ValueKind::Dictionary;
  r_prim.specifier.clear();
  // This and "earliest" run parallel to r_prim.properties; a new property must add an entry to
  // each.
  std::vector<bool> targetsSet;
  // Per property: the earliest time sample of the strongest opinion that has samples, and its
  // layer; the value of a property that no opinion gives a default.
  std::vector<std::pair<const UsdValue*, uint32_t>> earliest;
  std::unordered_map<std::string, size_t> index;
  for (const Opinion& opinion : p_opinions) {
    const UsdPrimSpec& spec = m_stage.m_layers[opinion.layer]->prims[opinion.spec];
    const PathMap& map = m_maps[opinion.map];
    if (r_prim.typeName.empty()) r_prim.typeName = spec.typeName;
    // An "over" does not settle the specifier, so a prim that is an "over" in the root layer and a
    // "def" in the referenced asset becomes "def". The specifier of a variant spec is ignored.
    if (r_prim.specifier.empty() && (spec.specifier == "def" || spec.specifier == "class") && !spec.variantSpec) {
      r_prim.specifier = spec.specifier;
    }
    for (size_t i = 0; i < spec.metadata.keys.size(); ++i) {
      // Merged key by key at the top level: a dictionary value comes whole from the strongest
      // opinion that has the key.
      if (!r_prim.metadata.find(spec.metadata.keys[i])) r_prim.metadata.set(spec.metadata.keys[i], spec.metadata.items[i]);
    }
    for (const UsdPropertySpec& source : spec.properties) {
      auto known = index.find(source.name);
      const size_t at = known == index.end() ? r_prim.properties.size() : known->second;
      if (at == r_prim.properties.size()) {
        index.emplace(source.name, at);
        r_prim.properties.emplace_back();
        r_prim.properties.back().name = source.name;
        r_prim.properties.back().relationship = source.relationship;
        r_prim.properties.back().metadata.kind = ValueKind::Dictionary;
        targetsSet.push_back(false);
        earliest.emplace_back(nullptr, 0u);
      }
      // Taken after the possible emplace_back above, which may move all the properties.
      UsdProperty& property = r_prim.properties[at];
      if (!earliest[at].first && !source.sampleTimes.empty() &&
          source.sampleTimes.size() == source.sampleValues.size()) {
        size_t first = 0;
        for (size_t k = 1; k < source.sampleTimes.size(); ++k) {
          // The samples need not be sorted: for times 5, 1, 3 the second is chosen. Of equal times
          // the first is kept.
          if (source.sampleTimes[k] < source.sampleTimes[first]) first = k;
        }
        earliest[at] = {&source.sampleValues[first], uint32_t(opinion.layer)};
      }
      if (property.typeName.empty()) property.typeName = source.typeName;
      property.custom |= source.custom;
      property.uniform |= source.uniform;
      if (!property.hasDefault && source.hasDefault) {
        property.hasDefault = true;
        // Layers live as long as the stage and are not changed after reading.
        property.defaultValue = &source.defaultValue;
        // A relative asset path in the value is to be resolved from the layer that authored it, so
        // the folder must come from the same opinion as the value.
        property.assetFolder = folderOf(m_stage.m_layerFiles[opinion.layer]);
      }
      if (!targetsSet[at] && !source.targets.empty()) {
        targetsSet[at] = true;
        // The first list with targets is taken whole; lists of weaker opinions are not merged in.
        // Targets are rewritten into stage paths, and one outside the prim that the arc names
        // keeps its text.
        for (const std::string& target : source.targets) property.targets.push_back(mapPath(target, map.from, map.to));
      }
      for (size_t i = 0; i < source.metadata.keys.size(); ++i) {
        if (!property.metadata.find(source.metadata.keys[i])) {
          property.metadata.set(source.metadata.keys[i], source.metadata.items[i]);
        }
      }
    }
  }
  // An exporter writing an animation authors its values as time samples alone; the stage stands
  // at the earliest of them, so that such a file does not lose every point and transform.
  for (size_t at = 0; at < r_prim.properties.size(); ++at) {
    UsdProperty& property = r_prim.properties[at];
    // Runs after all opinions were seen, so a default from even the weakest one takes precedence
    // over samples.
    if (property.hasDefault || property.relationship || !earliest[at].first) continue;
    property.hasDefault = true;
    property.defaultValue = earliest[at].first;
    property.assetFolder = folderOf(m_stage.m_layerFiles[earliest[at].second]);
  }
  if (r_prim.specifier.empty()) r_prim.specifier = "over";
  bool flag = true;
  if (const UsdValue* active = r_prim.metadata.find("active")) {
    if (active->getBool(flag)) r_prim.active = flag;
  }
  if (const UsdValue* instanceable = r_prim.metadata.find("instanceable")) {
    if (instanceable->getBool(flag)) r_prim.instanceable = flag;
  }
}

bool UsdComposer::compose(std::vector<uint8_t> p_rootBytes, const std::string& p_rootName, std::string& r_error) {
  auto root = std::make_unique<UsdLayer>();
  root->path = m_stage.m_rootPath;
  root->displayName = m_stage.m_rootPath;
  std::string rootFile = p_rootName;
  if (detectUsdLayerFormat(p_rootBytes.data(), p_rootBytes.size()) == UsdLayerFormat::Zip) {
    // The stage takes over the bytes before the archive is opened on them, because the archive
    // keeps pointing into that storage when later layers are loaded.
    m_stage.m_packageBytes.push_back(std::move(p_rootBytes));
    m_stage.m_package = std::make_unique<UsdzArchive>();
    std::string reason;
    const std::vector<uint8_t>& package = m_stage.m_packageBytes.back();
    if (!m_stage.m_package->open(package.data(), package.size(), reason)) {
      r_error = usdLayerError(*root, reason);
      return false;
    }
    // The first entry of a usdz package is its root layer. Its name becomes the root file, so that
    // relative assets are resolved from its folder inside the package.
    const UsdzArchive::Entry& first = m_stage.m_package->entries()[0];
    rootFile = first.name;
    p_rootBytes.assign(m_stage.m_package->data(first), m_stage.m_package->data(first) + first.size);
    root->displayName = m_stage.m_rootPath + "[" + first.name + "]";
  }
  std::string reason;
  if (!readUsdLayer(p_rootBytes.data(), p_rootBytes.size(), *root, reason)) {
    r_error = reason;
    return false;
  }
  m_stage.m_layers.push_back(std::move(root));
  m_stage.m_layerFiles.push_back(rootFile);
  m_stackOfLayer.push_back(-1);
  // Map 0, the identity, has to exist before the walk starts: the opinions of the pseudo-root
  // refer to it.
  m_maps.push_back({"", ""});
  const int64_t rootStack = loadStack(0);
  if (rootStack < 0) {
    r_error = m_error;
    return false;
  }
  for (uint32_t layer : m_stacks[size_t(rootStack)]) {
    if (m_stage.m_layers[layer]->metadata.find("relocates")) {
      note("USD layer " + m_stage.m_layers[layer]->displayName + ": relocates are not composed; skipped");
    }
  }
  // Stage units come from the root layer alone; its sublayers are not asked.
  const UsdLayer& rootLayer = *m_stage.m_layers[0];
  if (const UsdValue* up = rootLayer.metadata.find("upAxis")) {
    std::string axis;
    if (up->getText(axis) && (axis == "Z" || axis == "z")) m_stage.m_upAxis = 'Z';
  }
  if (const UsdValue* meters = rootLayer.metadata.find("metersPerUnit")) {
    double value = 0.0;
    // The comparisons also turn away zero, negative numbers, NaN and infinity; the stage then
    // keeps the value it started with.
    if (meters->getDouble(value) && value > 0.0 && value < 1e30) m_stage.m_metersPerUnit = value;
  }

  // The prim walk: each entry composes the children of one stage prim from its opinions.
  struct Pending {
    uint32_t prim;
    std::vector<Opinion> opinions;
    uint32_t depth;
  };
  std::vector<Pending> pending;
  {
    Pending top{0, {}, 0};
    // Spec 0 of each layer serves as its pseudo-root, whose children are the layer's root prims.
    for (uint32_t layer : m_stacks[size_t(rootStack)]) top.opinions.push_back({layer, 0, uint32_t(rootStack), 0});
    m_stage.m_prims.emplace_back();
    m_stage.m_prims[0].path = "/";
    m_stage.m_prims[0].specifier = "def";
    pending.push_back(std::move(top));
  }
  while (!pending.empty()) {
    Pending current = std::move(pending.back());
    pending.pop_back();
    // Child names in order of first appearance, each with its specs in opinion order (one pass:
    // a prim with very many children costs no more than its specs).
    std::vector<std::string> names;
    std::unordered_map<std::string, std::vector<Opinion>> childSpecs;
    for (const Opinion& opinion : current.opinions) {
      for (uint32_t child : m_stage.m_layers[opinion.layer]->prims[opinion.spec].children) {
        const std::string& name = m_stage.m_layers[opinion.layer]->prims[child].name;
        auto found = childSpecs.find(name);
        if (found == childSpecs.end()) {
          names.push_back(name);
          found = childSpecs.emplace(name, std::vector<Opinion>()).first;
        }
        // The child keeps its parent's map, since the prefix still fits: "/Model" to
        // "/World/Chair" also takes "/Model/Leg" to "/World/Chair/Leg".
        found->second.push_back({opinion.layer, child, opinion.stack, opinion.map});
      }
    }
    // This limit also ends what the chain in expandArcs cannot see, since each prim starts a new
    // chain: if /A/B references /A, every B brings another B below it until the depth is exceeded
    // and the stage fails.
    if (!names.empty() && current.depth + 1 > kMaxPrimDepth) {
      r_error = usdLayerError(*m_stage.m_layers[0], "prims nest deeper than " + std::to_string(kMaxPrimDepth) + " at " +
                                                        m_stage.m_prims[current.prim].path);
      return false;
    }
    std::vector<Pending> next;
    for (const std::string& name : names) {
      if (m_stage.m_prims.size() >= kMaxPrims) {
        r_error = usdLayerError(*m_stage.m_layers[0], "the stage holds more than " + std::to_string(kMaxPrims) + " prims");
        return false;
      }
      const std::vector<Opinion>& locals = childSpecs[name];
      const UsdPrim& parent = m_stage.m_prims[current.prim];
      // The path of the pseudo-root is already "/", so joining it like the others would give
      // "//name".
      const std::string path = (current.prim == 0 ? "/" : parent.path + "/") + name;
      std::vector<Opinion> composed;
      std::vector<std::string> chain;
      if (!expand(locals, path, 0, chain, composed)) {
        r_error = m_error;
        return false;
      }
      const uint32_t index = uint32_t(m_stage.m_prims.size());
      m_stage.m_prims.emplace_back();
      UsdPrim& prim = m_stage.m_prims.back();
      prim.name = name;
      prim.path = path;
      prim.parent = int32_t(current.prim);
      // The parent is fetched anew because emplace_back may have moved the prims, leaving the
      // earlier reference dangling.
      const UsdPrim& parentAgain = m_stage.m_prims[current.prim];
      // Set for all prims below an instanceable one, not for that prim itself. It relies on the
      // parent having been filled before its children are composed.
      prim.instanceProxy = parentAgain.instanceProxy || parentAgain.instanceable;
      fillPrim(prim, composed);
      m_stage.m_prims[current.prim].children.push_back(index);
      // Gives the opinions away, so fillPrim must have used them by now.
      next.push_back({index, std::move(composed), current.depth + 1});
    }
    // Children are composed in order; pushing them reversed keeps the walk pre-order.
    for (size_t i = next.size(); i-- > 0;) pending.push_back(std::move(next[i]));
  }
  // Built once all prims exist, so findPrim finds nothing during composition. Paths are unique
  // because specs of the same name under one parent were merged into one prim.
  for (size_t i = 0; i < m_stage.m_prims.size(); ++i) m_stage.m_byPath[m_stage.m_prims[i].path] = uint32_t(i);
  return true;
}

UsdStage::UsdStage() = default;
UsdStage::~UsdStage() = default;

std::unique_ptr<UsdStage> UsdStage::open(const std::string& p_path, std::string& r_error) {
  auto stage = std::make_unique<UsdStage>();
  stage->m_rootPath = p_path;
  // Must be set before composing: sublayers and referenced files are read relative to this folder.
  stage->m_rootFolder = folderOf(p_path);
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!readWholeFile(p_path, bytes, reason)) {
    r_error = "USD layer " + p_path + ": " + reason;
    return nullptr;
  }
  UsdComposer composer(*stage);
  const size_t slash = p_path.rfind('/');
  // The root is passed by its bare name so that its entry in m_layerFiles is relative to the root
  // folder, like those of the other layers.
  if (!composer.compose(std::move(bytes), slash == std::string::npos ? p_path : p_path.substr(slash + 1), r_error)) {
    return nullptr;
  }
  return stage;
}

std::unique_ptr<UsdStage> UsdStage::openFromMemory(const uint8_t* p_bytes, size_t p_size, const std::string& p_name,
                                                   std::string& r_error) {
  auto stage = std::make_unique<UsdStage>();
  stage->m_rootPath = p_name;
  // Keeps the composition off the disk: assets outside a package do not resolve, and their arcs
  // are left out.
  stage->m_memoryOnly = true;
  UsdComposer composer(*stage);
  if (!composer.compose(std::vector<uint8_t>(p_bytes, p_bytes + p_size), p_name, r_error)) return nullptr;
  return stage;
}

const UsdValue& UsdStage::rootMetadata() const { return m_layers[0]->metadata; }

int64_t UsdStage::findPrim(const std::string& p_path) const {
  const auto found = m_byPath.find(p_path);
  return found == m_byPath.end() ? -1 : int64_t(found->second);
}

std::vector<uint32_t> UsdStage::children(uint32_t p_prim) const {
  std::vector<uint32_t> result;
  for (uint32_t child : m_prims[p_prim].children) {
    if (m_prims[child].passesDefaultPredicate()) result.push_back(child);
  }
  return result;
}

std::vector<uint32_t> UsdStage::traverse() const {
  std::vector<uint32_t> order;
  std::vector<uint32_t> stack;
  // Starts with the children of the pseudo-root, which is itself not part of the result. Pushing
  // in reverse makes the first child come off the stack first.
  for (size_t i = m_prims[0].children.size(); i-- > 0;) stack.push_back(m_prims[0].children[i]);
  while (!stack.empty()) {
    const uint32_t prim = stack.back();
    stack.pop_back();
    // A prim that fails the predicate takes its whole subtree with it, as its children are not
    // pushed.
    if (!m_prims[prim].passesDefaultPredicate()) continue;
    order.push_back(prim);
    for (size_t i = m_prims[prim].children.size(); i-- > 0;) stack.push_back(m_prims[prim].children[i]);
  }
  return order;
}

// Gives r_file as a path below the root folder, or as an entry name in a package, with p_anchor
// being the folder of the naming layer in the same form. True does not mean that the file exists;
// loading finds that out.
bool UsdStage::resolveAsset(const std::string& p_asset, const std::string& p_anchor, std::string& r_file) const {
  if (p_asset.empty() || hasScheme(p_asset)) return false;
  auto refuse = [&]() {
    if (m_memoryOnly) return false;
    // Warns once per asset text, however many prims name it.
    if (!m_warned.insert(p_asset).second) return false;
    logWarning("USD asset path %s leaves the folder of %s; not loaded", p_asset.c_str(), m_rootPath.c_str());
    return false;
  };
  std::string relative;
  if (isAbsoluteAsset(p_asset)) {
    // The program's own export names files beside its layer (its sky, kept textures) by their
    // absolute paths: such a path inside the root folder reads as the path below it.
    if (m_package || m_memoryOnly || p_asset[0] != '/' || !normalizeUsdPath(p_asset, relative)) return refuse();
    relative = "/" + relative;
    std::string lexical;
    if (m_rootFolder.empty() || m_rootFolder[0] != '/') {
      char cwd[PATH_MAX];
      // A relative root folder is made absolute for the comparison: "scenes/" opened from "/work"
      // gives "/work/scenes/".
      if (getcwd(cwd, sizeof(cwd))) lexical = std::string(cwd) + "/";
    }
    std::string root;
    if (normalizeUsdPath(lexical + m_rootFolder, root)) root = "/" + root + (root.empty() ? "" : "/");
    const std::string real = realFolder(m_rootFolder);
    // The folder is tried as written and then with links resolved, as the asset may use either
    // form: "/work/scenes/tex/sky.png" becomes "tex/sky.png". A root of "/" is excluded because
    // every absolute path would lie inside it.
    if (!root.empty() && root != "/" && insideFolder(relative, root)) relative = relative.substr(root.size());
    else if (!real.empty() && real != "/" && insideFolder(relative, real)) relative = relative.substr(real.size());
    else return refuse();
  } else if (!normalizeUsdPath(p_anchor + p_asset, relative)) {
    return refuse();
  }
  // Empty when the asset names the root folder itself, for example "." in the root layer, and so
  // no file.
  if (relative.empty()) return refuse();
  if (m_package) {
    r_file = relative;
    return true;
  }
  if (m_memoryOnly) return false;
  // A link inside the folder may still lead out of it.
  const std::string file = m_rootFolder + relative;
  char buffer[PATH_MAX];
  // realpath fails for a file that is not there; the name is then still returned, and whoever
  // reads it reports the missing file.
  if (realpath(file.c_str(), buffer)) {
    const std::string root = realFolder(m_rootFolder);
    if (root.empty() || !insideFolder(buffer, root)) return refuse();
  }
  r_file = relative;
  return true;
}

}  // namespace orvo::usd
