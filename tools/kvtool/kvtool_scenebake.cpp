/*
 * Runs the get, set and call script lines that work on baker scene objects and prints their
 * results to standard output. A get or set first turns a file tag into a typed pointer to the
 * member; one switch then prints through that pointer and another parses into it. A call resolves
 * its target object and goes through a chain of operation names. Bad input is thrown as a Failure
 * by the helpers and turned into an error text at the single entry point. No state of its own is
 * kept between lines; changes live in the scene objects.
 */
#include "kvtool_scenebake.h"
#include "kvtool_scenetokens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpassuv.h"
#include "bake/bakersceneobject.h"
#include "bake/bakersourcesceneobject.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "material/materialresource.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::BakerDestinationSceneObject;
using orvo::BakerSceneObject;
using orvo::SceneObject;
using orvo::SmartReference;
using scenetokens::Failure;
using scenetokens::arg;
using scenetokens::flag;
using scenetokens::num;
using scenetokens::number;

// A field by its file tag: its kind, where it is and how many values. Kinds: 'b' bool, 'i'
// int32, 'u' uint32, 'U' uint64, 'f' float, 'h' int16, 's' string, 'y' an 8-bit value stored
// as a bool, 'n' a count that can only be read.
struct Ref {
  // Picks the cast used on the pointer, so it must match the member's real type: an 'i' on a
  // 16-bit member would read and write past it. Zero, the default, means that no field has the
  // tag, and getField and setField test for it before using the rest.
  char kind = 0;
  // Points into the scene object and owns nothing. It stays good only while vectors it may lead
  // into, such as textureSets, are not resized, so a Ref is used at once and not kept.
  void* at = nullptr;
  uint32_t count = 1;
  uint64_t value = 0;  // for 'n'
};

// The static casts in this file rest on this test, as they check nothing at run time themselves.
bool isType(const SceneObject* p_object, const char* p_code) {
  return orvo::fourCCText(p_object->getTypeCode()) == p_code;
}

// The index after a tag's stem ("tsn12" with stem "tsn" gives 12); false when the rest is not
// a plain decimal number.
bool indexAfter(const std::string& p_tag, const char* p_stem, size_t& r_index) {
  // A bare stem is refused first, so "tsn" alone is no index. A negative number is refused before
  // the cast to size_t, which would turn -1 into a huge index. On false r_index keeps its old
  // value.
  const size_t stem = std::strlen(p_stem);
  if (p_tag.size() <= stem || p_tag.compare(0, stem, p_stem) != 0) return false;
  long long value = 0;
  if (!parseInt(p_tag.substr(stem), value) || value < 0) return false;
  r_index = size_t(value);
  return true;
}

// Looks a tag up in stages and returns the first match: fixed members, counts, indexed set
// members, map flags, then what the passes offer. A fixed tag therefore hides a pass field of the
// same name. An unknown tag gives an empty Ref and leaves the error to the caller, but an index
// past the last texture set throws here.
Ref bakerRef(BakerSceneObject& b, const std::string& p_tag) {
  const std::pair<const char*, Ref> table[] = {
      {"rbakedir", {'b', &b.refreshMeshesOnBake}}, {"irldm", {'b', &b.autoReload}},
      {"imodd", {'U', &b.lastModificationTime}},   {"fixmir", {'b', &b.fixMirroredTangents}},
      {"owidth", {'u', &b.master.width}},          {"oheight", {'u', &b.master.height}},
      {"texseten", {'b', &b.multipleTextureSets}}, {"mstpid", {'U', &b.master.projectId}},
      {"tang", {'i', &b.tangentSpace}},            {"tanInt", {'i', &b.tangentCalculation}},
      {"tancurl", {'i', &b.tangentOrientation}},   {"osamp", {'u', &b.samples}},
      {"oedgep", {'i', &b.paddingMode}},           {"oedgeps", {'f', &b.paddingSize}},
      {"osfilt", {'f', &b.soften}},                {"oignxf", {'b', &b.ignoreTransforms}},
      {"ousehid", {'b', &b.useHiddenMeshes}},      {"osmooth", {'b', &b.smoothCage}},
      {"ocull", {'b', &b.ignoreBackFaces}},        {"ofmt", {'i', &b.outputFormat}},
      {"opsd", {'b', &b.singlePsd}},               {"opath", {'s', &b.outputPath}},
  };
  for (const auto& [name, ref] : table)
    if (p_tag == name) return ref;
  if (p_tag == "extmc") return {'n', nullptr, 1, b.quickLoaderFiles.size()};
  if (p_tag == "texsetct") return {'n', nullptr, 1, b.textureSets.size()};
  size_t i = 0;
  const std::pair<const char*, char> indexed[] = {{"tsn", 's'}, {"tsw", 'u'}, {"tsh", 'u'}, {"tse", 'b'}, {"pid", 'U'}};
  for (const auto& [stem, kind] : indexed) {
    if (!indexAfter(p_tag, stem, i)) continue;
    if (i >= b.textureSets.size()) throw Failure{"no texture set " + std::to_string(i)};
    orvo::BakerTextureSet& set = b.textureSets[i];
    // The kind settles the name, the enabled flag and the project id. Width and height are both
    // 'u', so the third letter of the stem decides between them: "tsw1" gives the width of set 1,
    // "tsh1" its height.
    void* at = kind == 's' ? static_cast<void*>(&set.name) : kind == 'b' ? static_cast<void*>(&set.enabled)
               : kind == 'U' ? static_cast<void*>(&set.projectId) : stem[2] == 'w' ? static_cast<void*>(&set.width)
                                                                              : static_cast<void*>(&set.height);
    return {kind, at};
  }
  for (const orvo::BakerMapEntry& entry : b.mapEntries) {
    // The prefix picks the flag: "en" leads to included and "ex" to enabled, each followed
    // directly by the map's short code.
    if (p_tag == "en" + entry.map->shortCode) return {'b', &entry.map->included};
    if (p_tag == "ex" + entry.map->shortCode) return {'b', &entry.map->enabled};
  }
  for (orvo::BakerPass* pass : b.passes) {
    for (orvo::BakerOutputMap& map : pass->maps)
      if (p_tag == map.shortCode + "sk") return {'s', &map.suffix};
    // Each pass lists its own fields, so a new one needs no line here as long as the switches
    // below know its kind. The list is gone after the return, so the addresses copied from it must
    // not point into the list itself.
    std::vector<orvo::StoredField> fields;
    pass->storedFields(fields);
    for (const orvo::StoredField& field : fields)
      if (p_tag == field.tag) return {char(field.kind), field.at, field.count};
    if (auto* vertexColor = dynamic_cast<orvo::BakerPassVertexColor*>(pass)) {
      if (p_tag == "vclrg") return {'b', &vertexColor->gammaCurve};
      if (p_tag == "vclra") return {'y', &vertexColor->fillMode};
    }
  }
  return {};
}

// Works like bakerRef, but the sets are the destination's own list and not the baker's, so one
// index can name different sets in the two.
Ref destinationRef(BakerDestinationSceneObject& d, const std::string& p_tag) {
  const std::pair<const char*, Ref> table[] = {
      {"exwig", {'b', &d.excludeWhenIgnoringGroups}}, {"cageA", {'f', &d.cageOpacity}},
      {"bakoffmn", {'f', &d.minOffset}},               {"bakeoff", {'f', &d.maxOffset}},
      {"autobake", {'i', &d.autoBakeMode}},            {"visoff", {'b', &d.showOffset}},
      {"visdir", {'b', &d.showSkew}},                  {"extmesh", {'s', &d.externalMeshPath}},
  };
  for (const auto& [name, ref] : table)
    if (p_tag == name) return ref;
  if (p_tag == "maskcoun") return {'n', nullptr, 1, d.textureSets.size()};
  size_t i = 0;
  if (indexAfter(p_tag, "mkname", i)) {
    if (i >= d.textureSets.size()) throw Failure{"no texture set " + std::to_string(i)};
    return {'s', &d.textureSets[i].name};
  }
  return {};
}

// Chooses the lookup by type code, which must be tested before the cast. Sources and cages know a
// single tag; what matches nothing falls through to the empty Ref.
Ref refOf(SceneObject* p_object, const std::string& p_tag) {
  if (isType(p_object, "BAKO")) return bakerRef(*static_cast<BakerSceneObject*>(p_object), p_tag);
  if (isType(p_object, "BKDO")) return destinationRef(*static_cast<BakerDestinationSceneObject*>(p_object), p_tag);
  if (p_tag == "extmesh" && isType(p_object, "BKSO"))
    return {'s', &static_cast<orvo::BakerSourceSceneObject*>(p_object)->externalMeshPath};
  if (p_tag == "extmesh" && isType(p_object, "BKCO"))
    return {'s', &static_cast<orvo::BakerDestinationCageSceneObject*>(p_object)->externalMeshPath};
  return {};
}

bool isBakeObject(const SceneObject* p_object) {
  return isType(p_object, "BAKO") || isType(p_object, "BKSO") || isType(p_object, "BKDO") || isType(p_object, "BKCO");
}

void getField(SceneObject* p_object, const std::string& p_tag) {
  // The quick loader's stored paths, comma-joined (read only).
  if (p_tag == "extm" && isType(p_object, "BAKO")) {
    // Joined by hand because the paths sit in separate entries that no single Ref could cover.
    // Entries "a" and "b" print as "a,b", and an empty list prints an empty line. refOf does not
    // know this tag, so setting it ends in the "no field" Failure.
    std::string line;
    for (const orvo::QuickLoaderEntry& entry : static_cast<BakerSceneObject*>(p_object)->quickLoaderFiles)
      line += (line.empty() ? "" : ",") + entry.path;
    std::printf("%s\n", line.c_str());
    return;
  }
  const Ref ref = refOf(p_object, p_tag);
  if (!ref.kind) throw Failure{"no field " + p_tag + " on \"" + p_object->name + "\""};
  std::string line;
  for (uint32_t i = 0; i < ref.count; ++i) {
    if (i) line += ' ';
    switch (ref.kind) {
      case 'b': line += static_cast<bool*>(ref.at)[i] ? "1" : "0"; break;
      case 'i': line += std::to_string(static_cast<int32_t*>(ref.at)[i]); break;
      case 'u': line += std::to_string(static_cast<uint32_t*>(ref.at)[i]); break;
      case 'U': line += std::to_string(static_cast<uint64_t*>(ref.at)[i]); break;
      case 'h': line += std::to_string(static_cast<int16_t*>(ref.at)[i]); break;
      case 'f': line += num(static_cast<float*>(ref.at)[i]); break;
      case 'y': line += std::to_string(static_cast<uint8_t*>(ref.at)[i]); break;
      case 'n': line += std::to_string(ref.value); break;
      // Kind 's' lands here, and so does a letter without a case of its own. A new kind needs a
      // case in this switch and in setField, or its memory would be treated as a std::string.
      default: line += static_cast<std::string*>(ref.at)[i]; break;
    }
  }
  std::printf("%s\n", line.c_str());
}

void setField(SceneObject* p_object, const std::vector<std::string>& p_tokens) {
  const std::string& tag = arg(p_tokens, 2);
  const Ref ref = refOf(p_object, tag);
  if (!ref.kind) throw Failure{"no field " + tag + " on \"" + p_object->name + "\""};
  // Refused before the loop, as a count has a null pointer and would otherwise reach the string
  // case below.
  if (ref.kind == 'n') throw Failure{tag + " can only be read"};
  for (uint32_t i = 0; i < ref.count; ++i) {
    // The tokens are set, object, tag and then the values, so a field of three reads tokens 3, 4
    // and 5. Each value is stored before the next token is read, and tokens past the count are
    // ignored.
    const size_t at = 3 + i;
    switch (ref.kind) {
      case 'b': static_cast<bool*>(ref.at)[i] = flag(p_tokens, at); break;
      case 'i': static_cast<int32_t*>(ref.at)[i] = int32_t(number(p_tokens, at)); break;
      case 'u': static_cast<uint32_t*>(ref.at)[i] = uint32_t(number(p_tokens, at)); break;
      case 'U': static_cast<uint64_t*>(ref.at)[i] = uint64_t(number(p_tokens, at)); break;
      case 'h': static_cast<int16_t*>(ref.at)[i] = int16_t(number(p_tokens, at)); break;
      case 'f': static_cast<float*>(ref.at)[i] = number<float>(p_tokens, at); break;
      case 'y': static_cast<uint8_t*>(ref.at)[i] = uint8_t(number(p_tokens, at)); break;
      default: static_cast<std::string*>(ref.at)[i] = arg(p_tokens, at); break;
    }
  }
}

BakerSceneObject* bakerOf(SceneObject* p_object) {
  if (!isType(p_object, "BAKO")) throw Failure{"\"" + p_object->name + "\" is not a BAKO object"};
  return static_cast<BakerSceneObject*>(p_object);
}

BakerDestinationSceneObject* destinationOf(SceneObject* p_object) {
  if (!isType(p_object, "BKDO")) throw Failure{"\"" + p_object->name + "\" is not a BKDO object"};
  return static_cast<BakerDestinationSceneObject*>(p_object);
}

// The painted map of a destination's set, checked.
SmartReference<orvo::BakerPaintImageRef>& mapOf(BakerDestinationSceneObject* p_destination,
                                                const std::vector<std::string>& p_tokens, bool& r_offset) {
  // The index stays a double until it has passed the range check, since casting a negative double
  // to size_t is undefined. With two sets, 1 is accepted and 2 is refused.
  const double set = number(p_tokens, 3);
  if (set < 0 || set >= double(p_destination->textureSets.size()))
    throw Failure{"no texture set " + p_tokens[3] + " on \"" + p_destination->name + "\""};
  const std::string& which = arg(p_tokens, 4);
  if (which != "offset" && which != "skew") throw Failure{"offset or skew, not " + which};
  r_offset = which == "offset";
  orvo::BakerTextureSetMaps& maps = p_destination->textureSets[size_t(set)];
  if (r_offset) maps.offsetTexture = nullptr;
  else maps.skewTexture = nullptr;
  // Returned by reference so that fillMap can put a new map object into an empty slot of the set.
  // The reference holds only while textureSets is not resized.
  return r_offset ? maps.offsetImage : maps.skewImage;
}

void call(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, const std::string& p_op) {
  SceneObject* target = r_context.object(arg(p_tokens, 2));
  if (p_op == "addGroup") {
    bakerOf(target)->addGroup(p_tokens.size() > 3 ? p_tokens[3].c_str() : "Bake Group");
  } else if (p_op == "loadDefaultPreset") {
    bakerOf(target)->loadDefaultPreset();
  } else if (p_op == "separateHighPolyMaterials") {
    bakerOf(target)->separateHighPolyMaterials();
  } else if (p_op == "applyFixMirroredTangents") {
    bakerOf(target)->applyFixMirroredTangents();
  } else if (p_op == "groups") {
    BakerSceneObject* baker = bakerOf(target);
    const bool hidden = p_tokens.size() > 3 && p_tokens[3] == "hidden";
    std::vector<orvo::BakeGroupInput> groups;
    baker->collectBakeGroups(baker, groups, hidden, true);
    for (size_t i = 0; i < groups.size(); ++i)
      std::printf("group %zu sources=%zu destinations=%zu cages=%zu offsets=%s,%s exclude=%d\n", i,
                  groups[i].sourceMeshes.size(), groups[i].destinationSubMeshes.size(), groups[i].cageMeshes.size(),
                  num(groups[i].minOffset).c_str(), num(groups[i].maxOffset).c_str(),
                  groups[i].excludeWhenIgnoringGroups ? 1 : 0);
    std::printf("groups=%zu\n", groups.size());
  } else if (p_op == "effectiveOffsets") {
    float low = 0.0f, high = 0.0f;
    destinationOf(target)->effectiveOffsets(low, high);
    std::printf("min=%s max=%s\n", num(low).c_str(), num(high).c_str());
  } else if (p_op == "syncTextureSets" && isType(target, "BAKO")) {
    BakerSceneObject* baker = bakerOf(target);
    std::printf("changed=%d\n", baker->syncTextureSets() ? 1 : 0);
    for (size_t i = 0; i < baker->textureSets.size(); ++i) {
      const orvo::BakerTextureSet& set = baker->textureSets[i];
      std::printf("set %zu %s %ux%u enabled=%d project=%llu\n", i, set.name.c_str(), set.width, set.height,
                  set.enabled ? 1 : 0, (unsigned long long)set.projectId);
    }
  } else if (p_op == "syncTextureSets") {
    BakerDestinationSceneObject* destination = destinationOf(target);
    // A full copy taken before the sync, to compare against afterwards. Only the count, the names
    // and the materials are compared, so a difference in the maps alone still prints changed=0.
    const std::vector<orvo::BakerTextureSetMaps> before = destination->textureSets;
    destination->syncTextureSets();
    bool changed = before.size() != destination->textureSets.size();
    // Testing changed in the loop condition also keeps the index in range: going from 3 sets to 2
    // makes it true at once, and the new list is never asked for set 2.
    for (size_t i = 0; !changed && i < before.size(); ++i)
      changed = before[i].name != destination->textureSets[i].name ||
                before[i].material != destination->textureSets[i].material;
    std::printf("changed=%d\n", changed ? 1 : 0);
    for (size_t i = 0; i < destination->textureSets.size(); ++i) {
      const orvo::BakerTextureSetMaps& set = destination->textureSets[i];
      std::printf("set %zu %s offset=%d skew=%d\n", i, set.name.c_str(), set.offsetImage ? 1 : 0,
                  set.skewImage ? 1 : 0);
    }
  } else if (p_op == "fillMap") {
    bool offset = true;
    SmartReference<orvo::BakerPaintImageRef>& map = mapOf(destinationOf(target), p_tokens, offset);
    const double value = number(p_tokens, 5);
    if (value < 0 || value > 65535) throw Failure{"not a 16-bit value: " + p_tokens[5]};
    // The holder and its image can each be absent, and each is made only when needed, so a map
    // that already has levels keeps its size. The fill byte of a new map does not show in the
    // result, as the level is overwritten below.
    if (!map) map = new orvo::BakerPaintImageRef();
    if (!orvo::hasLevels(map->image))
      map->image = orvo::makeBakerPaintMap(offset ? orvo::kBakerOffsetFillByte : orvo::kBakerSkewFillByte);
    if (!orvo::hasLevels(map->image)) throw Failure{"no memory for the map"};
    orvo::ImageLevel& level = map->image->level(0, 0);
    auto* texels = reinterpret_cast<uint16_t*>(level.data);
    // byteSize counts bytes and the pointer steps by two, hence the half: 2048 bytes are 1024
    // values. A fraction in the value is cut off, so 100.7 fills with 100.
    std::fill(texels, texels + level.byteSize / 2, uint16_t(value));
  } else if (p_op == "mapStats") {
    bool offset = true;
    SmartReference<orvo::BakerPaintImageRef>& map = mapOf(destinationOf(target), p_tokens, offset);
    if (!map || !orvo::hasLevels(map->image)) {
      std::printf("map none\n");
      return;
    }
    const orvo::ImageLevel& level = map->image->level(0, 0);
    const auto* texels = reinterpret_cast<const uint16_t*>(level.data);
    const auto [low, high] = std::minmax_element(texels, texels + level.byteSize / 2);
    std::printf("map %ux%u min=%u max=%u\n", level.width, level.height, unsigned(*low), unsigned(*high));
  } else if (p_op == "savePreset") {
    std::printf("saved=%d\n", bakerOf(target)->savePreset(r_context.path(arg(p_tokens, 3))) ? 1 : 0);
  } else if (p_op == "loadPreset") {
    std::printf("loaded=%d\n", bakerOf(target)->loadPreset(r_context.path(arg(p_tokens, 3))) ? 1 : 0);
  } else if (p_op == "presets") {
    const std::vector<std::string> items = bakerOf(target)->fillPresetsList();
    for (size_t i = 0; i < items.size(); ++i) std::printf("item %zu %s\n", i, items[i].empty() ? "-" : items[i].c_str());
  } else if (p_op == "choosePreset") {
    BakerSceneObject* baker = bakerOf(target);
    // The list is filled again first, as the chosen number is a position in it and a script may
    // come here without a presets line before.
    baker->fillPresetsList();
    baker->onPresetChosen(int32_t(number(p_tokens, 3)));
  } else if (p_op == "useCustomCage") {
    BakerDestinationSceneObject* destination = destinationOf(target);
    if (destination->findCage()) throw Failure{"\"" + destination->name + "\" already has a custom cage"};
    destination->useCustomCage();
  } else if (p_op == "estimateOffset") {
    destinationOf(target)->estimateOffset();
  } else if (p_op == "removeCustomCage") {
    destinationOf(target)->removeCustomCage();
  } else if (p_op == "addQuickLoaderFile") {
    bakerOf(target)->addQuickLoaderFile(r_context.path(arg(p_tokens, 3)));
  } else if (p_op == "reloadQuickLoader") {
    bakerOf(target)->reloadQuickLoader(int32_t(number(p_tokens, 3)));
  } else if (p_op == "checkQuickLoaderFiles") {
    bakerOf(target)->checkQuickLoaderFiles();
  } else if (p_op == "autoReloadCheck") {
    std::printf("reloaded=%d\n", bakerOf(target)->autoReloadQuickLoader() ? 1 : 0);
  } else if (p_op == "removeQuickLoaderFile") {
    const double index = number(p_tokens, 3);
    if (index < 0) throw Failure{"no quick loader entry " + p_tokens[3]};
    bakerOf(target)->removeQuickLoaderFile(uint64_t(index));
  } else if (p_op == "applyPreviewMaterials") {
    orvo::BakerPreviewReport report;
    bakerOf(target)->applyPreviewMaterials(&report);
    for (const orvo::BakerPreviewReport::Field& field : report.fields) {
      if (field.isBool)
        std::printf("preview %s slot=%d field=%s value=%d\n", field.material.c_str(), field.slot, field.field.c_str(),
                    field.value ? 1 : 0);
      else
        std::printf("preview %s slot=%d sub=%s field=%s texture=%s\n", field.material.c_str(), field.slot,
                    field.subroutine.c_str(), field.field.c_str(), field.texture.c_str());
    }
    std::printf("baked=%d\n", report.baked ? 1 : 0);
  } else if (p_op == "pasteProperties") {
    SceneObject* to = r_context.object(arg(p_tokens, 3));
    // The bytes carry the layout of one type, so an object of another type could not make sense of
    // them. This is checked before anything is written.
    if (to->getTypeCode() != target->getTypeCode()) throw Failure{"properties paste needs two objects of one type"};
    // The copy goes through memory: the source object writes itself into the buffer, then the
    // other object reads the same bytes in the same stream mode. The buffer is declared before the
    // reading stream, which is given its data pointer, so it outlives that stream.
    orvo::MemoryWriteStream payload(4096, 65536);
    orvo::Serializer writer(&payload, orvo::STREAM_PROPERTIES);
    if (!target->write(writer)) throw Failure{"cannot copy the properties of \"" + target->name + "\""};
    orvo::MemoryReadStream source(payload.data(), payload.size());
    orvo::Serializer reader(&source, orvo::STREAM_PROPERTIES);
    to->read(reader);
  }
}

// Must name each operation that call handles. One left out here would make runSceneBakeLine return
// 0 without reaching its branch; one listed without a branch would return 1 and do nothing.
const char* const kCalls[] = {"addGroup", "loadDefaultPreset", "separateHighPolyMaterials", "applyFixMirroredTangents",
                              "groups", "effectiveOffsets", "syncTextureSets", "fillMap", "mapStats", "savePreset",
                              "loadPreset", "presets", "choosePreset", "useCustomCage", "removeCustomCage",
                              "pasteProperties", "addQuickLoaderFile", "reloadQuickLoader", "checkQuickLoaderFiles",
                              "autoReloadCheck", "removeQuickLoaderFile", "estimateOffset", "applyPreviewMaterials"};

}  // namespace

// Needs at least one token. Unknown call names, other object types and the common fields return 0
// and are not errors, so that another handler can take the line. Only a Failure is caught; other
// exceptions pass through.
int runSceneBakeLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error) {
  try {
    const std::string& command = p_tokens[0];
    if (command == "call" && p_tokens.size() > 1) {
      const std::string& op = p_tokens[1];
      if (std::none_of(std::begin(kCalls), std::end(kCalls), [&](const char* c) { return op == c; })) return 0;
      call(r_context, p_tokens, op);
      return 1;
    }
    if ((command == "get" || command == "set") && p_tokens.size() > 2) {
      SceneObject* target = r_context.object(p_tokens[1]);
      if (!isBakeObject(target)) return 0;
      // Fields every object has are the generic lines'.
      static const char* const kCommon[] = {"hidden", "name", "flags", "uid", "locked"};
      if (std::any_of(std::begin(kCommon), std::end(kCommon), [&](const char* f) { return p_tokens[2] == f; }))
        return 0;
      if (command == "get") getField(target, p_tokens[2]);
      else setField(target, p_tokens);
      return 1;
    }
    return 0;
  } catch (const Failure& failure) {
    r_error = failure.message;
    return -1;
  }
}

}  // namespace kvtool
