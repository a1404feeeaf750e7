// The layer clipboard payloads: writing the three payload pairs, checking pasted bytes before
// anything changes, and placing what they hold.
#include "layers/layerclipboard.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/actionnames.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/serializer.h"
#include "gui/clipboard.h"
#include "layers/constanteffectstandin.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerpreview.h"
#include "layers/layerproject.h"
#include "material/materialcreate.h"
#include "material/materialfilelookup.h"
#include "material/materialresource.h"
#include "resource/texturereference.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

constexpr uint32_t kTypeMaterial = RESOURCE_MATERIAL;
constexpr uint32_t kTypeTexture = RESOURCE_TEXTURE;

// ---- Checking payload bytes before they are read

struct BlockView {
  uint64_t name = 0;
  size_t end = 0;  // offset after the block
  uint32_t fieldCount = 0;
  size_t fieldsAt = 0;
  size_t dataAt = 0;
  uint32_t dataSize = 0;
};

// The whole block at p_at, when it lies inside the bytes.
bool blockAt(const std::vector<uint8_t>& p_bytes, size_t p_at, BlockView& r_block) {
  if (p_at > p_bytes.size() || p_bytes.size() - p_at < sizeof(Serializer::BlockHeader)) return false;
  Serializer::BlockHeader header;
  std::memcpy(&header, p_bytes.data() + p_at, sizeof(header));
  const uint64_t length = sizeof(header) + uint64_t(header.fieldCount) * 16 + header.dataSize;
  if (header.name == 0 || length > p_bytes.size() - p_at) return false;
  r_block.name = header.name;
  r_block.fieldCount = header.fieldCount;
  r_block.fieldsAt = p_at + sizeof(header);
  r_block.dataAt = r_block.fieldsAt + size_t(header.fieldCount) * 16;
  r_block.dataSize = header.dataSize;
  r_block.end = p_at + size_t(length);
  return true;
}

// A 32-bit field of the block; p_default when it is absent or not 4 bytes inside the block.
uint32_t blockU32(const std::vector<uint8_t>& p_bytes, const BlockView& p_block, const char* p_name, uint32_t p_default) {
  const uint64_t name = serializerName(p_name);
  for (uint32_t i = 0; i < p_block.fieldCount; ++i) {
    Serializer::FieldHeader field;
    std::memcpy(&field, p_bytes.data() + p_block.fieldsAt + size_t(i) * 16, sizeof(field));
    if (field.name != name) continue;
    if (field.size != 4 || uint64_t(field.offset) + 4 > p_block.dataSize) return p_default;
    uint32_t value = 0;
    std::memcpy(&value, p_bytes.data() + p_block.dataAt + field.offset, 4);
    return value;
  }
  return p_default;
}

// Whether every block from p_at to the end lies whole inside the bytes.
bool blocksWhole(const std::vector<uint8_t>& p_bytes, size_t p_at) {
  while (p_at < p_bytes.size()) {
    BlockView block;
    if (!blockAt(p_bytes, p_at, block)) return false;
    p_at = block.end;
  }
  return true;
}

enum class Scan { Whole, Cut };

// Follows one layer record from p_at as the reader will: "LyrBase", the effects' blocks, then
// the two lists, each entry an empty "LyrChild" block and a record. A list with fewer entries
// than its count ends where the next list or record starts, as the reader ends it; only bytes
// that run out before the record is complete make it cut.
Scan scanRecord(const std::vector<uint8_t>& p_bytes, size_t& r_at, int p_depth) {
  const uint64_t kBase = serializerName("LyrBase"), kChild = serializerName("LyrChild");
  const uint64_t kLists[2] = {serializerName("colrKids"), serializerName("maskKids")};
  if (p_depth > kLayerMaxDepth) return Scan::Cut;
  BlockView block;
  if (!blockAt(p_bytes, r_at, block) || block.name != kBase) return Scan::Cut;
  r_at = block.end;
  for (const uint64_t list : kLists) {
    // Effect blocks up to the list.
    while (true) {
      if (!blockAt(p_bytes, r_at, block)) return Scan::Cut;
      if (block.name == list) break;
      if (block.name == kBase || block.name == kChild || block.name == kLists[0] || block.name == kLists[1])
        return Scan::Cut;
      r_at = block.end;
    }
    r_at = block.end;
    const uint32_t count = blockU32(p_bytes, block, "count", 0);
    for (uint32_t i = 0; i < count; ++i) {
      BlockView entry;
      if (r_at >= p_bytes.size()) return Scan::Cut;
      if (!blockAt(p_bytes, r_at, entry)) return Scan::Cut;
      if (entry.name != kChild) break;  // a short list
      r_at = entry.end;
      if (scanRecord(p_bytes, r_at, p_depth + 1) == Scan::Cut) return Scan::Cut;
    }
  }
  return Scan::Whole;
}

// The offsets of the records that follow p_at, at most p_count of them (fewer when the bytes
// hold fewer); false when one is cut short.
bool findRecords(const std::vector<uint8_t>& p_bytes, size_t p_at, uint64_t p_count, std::vector<size_t>& r_offsets) {
  for (uint64_t i = 0; i < p_count && p_at < p_bytes.size(); ++i) {
    r_offsets.push_back(p_at);
    if (scanRecord(p_bytes, p_at, 0) == Scan::Cut) return false;
  }
  return true;
}

void logDamaged(const std::string& p_type) { logError("clipboard payload '%s' is damaged", p_type.c_str()); }

// A payload's "Meta" block at its start: its end and its "count".
bool readMeta(const std::vector<uint8_t>& p_bytes, size_t& r_at, uint32_t& r_count) {
  BlockView block;
  if (!blockAt(p_bytes, 0, block) || block.name != serializerName("Meta")) return false;
  r_count = blockU32(p_bytes, block, "count", 0);
  r_at = block.end;
  return true;
}

// ---- Folders and texture references of pasted materials

// The payload's folder as an absolute, resolved path; empty when it cannot be used.
std::string usableFolder(const std::string& p_folder) {
  if (p_folder.empty() || !isPayloadFolderUsable(p_folder)) return std::string();
  char resolved[PATH_MAX];
  if (!realpath(p_folder.c_str(), resolved)) return std::string();
  std::string folder = resolved;
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The file of a pasted material's texture reference confined to the folder: a relative name is
// looked up inside it, an absolute one must lie inside it.
bool fileInFolder(const std::string& p_folder, const std::string& p_name, std::string& r_file) {
  if (p_folder.empty()) return false;
  std::string name = p_name;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (isAbsolutePath(name.c_str())) {
    if (name.compare(0, p_folder.size(), p_folder) != 0) return false;
    name = name.substr(p_folder.size());
  }
  std::string found;
  if (!isConfinedFileName(name) || !findFileInFolder(p_folder, name, found)) return false;
  r_file = p_folder + found;
  return true;
}

// The material's texture references with their files confined to the folder; the others
// become "nil".
std::string confineMaterialText(const std::string& p_text, const std::string& p_folder) {
  return confineMaterialTextures(
      p_text, [&](const std::string& p_name, std::string& r_file) { return fileInFolder(p_folder, p_name, r_file); },
      true);
}

// A search scope over the payload's folder, closed on every way out.
class PayloadScope {
 public:
  explicit PayloadScope(const std::string& p_folder) {
    const std::string folder = usableFolder(p_folder);
    if (folder.empty()) return;  // nothing is searched beyond the usual folders
    enterSearchPathScope((folder + "payload").c_str());
    m_entered = true;
  }
  ~PayloadScope() {
    if (m_entered) popSearchPathScope();
  }
  PayloadScope(const PayloadScope&) = delete;
  PayloadScope& operator=(const PayloadScope&) = delete;

 private:
  bool m_entered = false;
};

// ---- Reading records

// Reads the record at p_offset into a new layer and resolves its effects' resources.
SmartReference<Layer> readRecord(PastePayload& r_payload, size_t p_offset, uint16_t p_context) {
  MemoryReadStream& stream = r_payload.stream();
  stream.seek(int64_t(p_offset));
  Serializer serializer(&stream, p_context);
  SmartReference<Layer> layer(new Layer());
  if (!layer->deserialize(serializer)) return nullptr;
  layer->resolveResources();
  return layer;
}

// The one record of a settings or mask-stack payload, checked whole first; null (logged) when it
// is missing or cut short.
SmartReference<Layer> readSingleRecord(PastePayload& r_payload, bool p_withMeta, uint16_t p_context) {
  const std::vector<uint8_t>& bytes = r_payload.bytes();
  size_t at = 0;
  uint32_t ignored = 0;
  if (p_withMeta && !readMeta(bytes, at, ignored)) {
    logDamaged(r_payload.type());
    return nullptr;
  }
  const size_t start = at;
  if (scanRecord(bytes, at, 0) == Scan::Cut) {
    logDamaged(r_payload.type());
    return nullptr;
  }
  SmartReference<Layer> layer = readRecord(r_payload, start, p_context);
  if (!layer) logDamaged(r_payload.type());
  return layer;
}

bool readDepsOfType(const char* p_type) { return readLayerDepsPayload(pasteFromClipboard(p_type)); }

LayerProject* projectOf(Layer* p_layer) { return p_layer ? p_layer->getProject() : nullptr; }

}  // namespace

bool isPayloadFolderUsable(const std::string& p_folder) {
  if (p_folder.empty() || !folderExists(p_folder.c_str())) return false;
  char resolved[PATH_MAX];
  if (!realpath(p_folder.c_str(), resolved)) return false;
  const std::string folder = resolved;
  static const char* const kSystem[] = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32",
                                        "/proc", "/root", "/run", "/sbin", "/sys", "/usr", "/var"};
  if (folder == "/") return false;
  for (const char* system : kSystem) {
    const size_t n = std::strlen(system);
    if (folder.compare(0, n, system) == 0 && (folder.size() == n || folder[n] == '/')) return false;
  }
  return true;
}

std::unique_ptr<CopyPayload> buildLayerDepsPayload(const std::vector<Layer*>& p_layers, bool p_wholeSubtree,
                                                   const char* p_typeName) {
  std::vector<SmartReference<Layer>> held(p_layers.begin(), p_layers.end());
  held.erase(std::remove_if(held.begin(), held.end(), [](const SmartReference<Layer>& l) { return !l; }), held.end());
  const std::vector<Layer*> top = topmostLayers(held);
  if (top.empty()) return nullptr;
  std::vector<SmartReference<Resource>> deps;
  auto listed = [&](const Resource* p_resource) {
    for (const SmartReference<Resource>& d : deps)
      if (d.get() == p_resource) return true;
    return false;
  };
  for (Layer* layer : top) {
    std::vector<SmartReference<Resource>> found;
    if (p_wholeSubtree) layer->collectResources(found, false);
    else if (layer->contentEffect) {
      layer->contentEffect->collectTextures(found);
      layer->contentEffect->collectMaterials(found);
    }
    // Textures first in the order met, then the layer's registered materials.
    for (const SmartReference<Resource>& r : found)
      if (r && r->typeCode() == kTypeTexture && !listed(r.get())) deps.push_back(r);
    for (const SmartReference<Resource>& r : found)
      if (r && r->typeCode() == kTypeMaterial && r->name() && findResource(r->name()) && !listed(r.get()))
        deps.push_back(r);
  }
  std::unique_ptr<CopyPayload> payload(new CopyPayload(p_typeName));
  Serializer serializer(&payload->stream(), 0);
  Serializer::WriteBlock head("Deps", serializer);
  head.addI32("count", int32_t(deps.size()));
  head.finish();
  for (const SmartReference<Resource>& dep : deps) {
    Serializer::WriteBlock block("dep", serializer);
    std::string text;
    if (dep->typeCode() == kTypeMaterial) text = static_cast<const MaterialResource*>(dep.get())->toString();
    else if (dep->typeCode() == kTypeTexture) text = static_cast<const TextureResource*>(dep.get())->writeReference(true);
    block.addString("str", text);
    block.addString("name", dep->name() ? dep->name() : "");
    block.addI32("type", int32_t(dep->typeCode()));
    block.finish();
  }
  return payload;
}

bool readLayerDepsPayload(std::unique_ptr<PastePayload> p_payload) {
  if (!p_payload) return true;
  const std::vector<uint8_t>& bytes = p_payload->bytes();
  if (!blocksWhole(bytes, 0)) {
    logDamaged(p_payload->type());
    return false;
  }
  PayloadScope scope(p_payload->projectFolder());
  const std::string folder = usableFolder(p_payload->projectFolder());
  MemoryReadStream& stream = p_payload->stream();
  stream.seek(0);
  Serializer serializer(&stream, 0);
  serializer.rewindOnMiss = true;
  int32_t count = 0;
  {
    Serializer::ReadBlock head("Deps", serializer);
    if (head.found()) head.readBlockI32("count", &count);
  }
  // The stored count is only an upper bound: reading stops at the first "dep" missing.
  for (int32_t i = 0; i < count; ++i) {
    Serializer::ReadBlock block("dep", serializer);
    if (!block.found()) break;
    std::string text, name;
    int32_t type = 0;
    block.readBlockString("str", &text);
    block.readBlockString("name", &name);
    block.readBlockI32("type", &type);
    if (uint32_t(type) != kTypeMaterial || text.empty() || name.empty()) continue;
    if (findResource(name.c_str())) continue;  // an existing resource of the name stays as it is
    const std::string confined = confineMaterialText(text, folder);
    SmartReference<MaterialResource> created = createMaterial(name.c_str(), confined.c_str(), true);
    if (!created) logWarning("clipboard material %s could not be made from its text", name.c_str());
  }
  return true;
}

std::string copyLayersCaption(const LayerProject& p_project, const Layer* p_row) {
  if (p_project.selection.size() > 1) return "Copy Layers";
  return p_row && !p_row->contentEffect ? "Copy Group" : "Copy Layer";
}

std::string pasteLayersCaption() {
  std::unique_ptr<PastePayload> payload = pasteFromClipboard("Layers");
  if (!payload) return std::string();
  const std::vector<uint8_t>& bytes = payload->bytes();
  BlockView meta;
  if (!blockAt(bytes, 0, meta) || meta.name != serializerName("Meta")) return std::string();
  // Without the fields: one layer, not a group.
  if (blockU32(bytes, meta, "count", 1) >= 2) return "Paste Layers";
  return blockU32(bytes, meta, "first", 1) == 0 ? "Paste Group" : "Paste Layer";
}

bool clipboardMetaField(const char* p_type, const char* p_field, uint32_t& r_value) {
  std::unique_ptr<PastePayload> payload = pasteFromClipboard(p_type);
  if (!payload) return false;
  const std::vector<uint8_t>& bytes = payload->bytes();
  BlockView meta;
  if (blockAt(bytes, 0, meta) && meta.name == serializerName("Meta")) r_value = blockU32(bytes, meta, p_field, r_value);
  return true;
}

bool copyLayers(Layer* p_clicked) {
  LayerProject* project = currentProject();
  if (!project) return false;
  return copyLayers(*project, p_clicked);
}

namespace {

// Every layer of the tree under p_layer in pre-order (children, then masks): a layer stacked
// above another in the same list comes later.
void numberLayers(const Layer* p_layer, std::unordered_map<const Layer*, size_t>& r_order, int p_depth) {
  if (!p_layer || p_depth > kLayerMaxDepth || !r_order.emplace(p_layer, r_order.size()).second) return;
  for (const auto* list : {&p_layer->children, &p_layer->masks})
    for (const SmartReference<Layer>& sub : *list) numberLayers(sub.get(), r_order, p_depth + 1);
}

}  // namespace

bool copyLayers(LayerProject& r_project, Layer* p_clicked) {
  std::vector<Layer*> top = topmostLayers(r_project.selection);
  if (top.empty()) return false;
  // The records go from the top of the stack down, whatever order the layers were selected in:
  // a paste places each right after its target, which gives the layers back in their order.
  std::unordered_map<const Layer*, size_t> order;
  numberLayers(r_project.root.get(), order, 0);
  auto rank = [&order](const Layer* p_layer) {
    const auto found = order.find(p_layer);
    return found == order.end() ? size_t(0) : found->second;
  };
  std::stable_sort(top.begin(), top.end(), [&](const Layer* p_a, const Layer* p_b) { return rank(p_a) > rank(p_b); });
  std::vector<SmartReference<Layer>> held(top.begin(), top.end());
  CopyPayload payload("Layers");
  Serializer serializer(&payload.stream(), 0);
  Serializer::WriteBlock meta("Meta", serializer);
  meta.addI32("count", int32_t(top.size()));
  meta.addI32("first", int32_t(top.front()->contentEffect ? top.front()->contentEffect->typeTag() : 0));
  bool ok = meta.finish();
  for (Layer* layer : top) ok = layer->serialize(serializer) && ok;
  if (!ok) {
    logError("the layers could not be copied");
    return false;
  }
  std::unique_ptr<CopyPayload> deps = buildLayerDepsPayload(top, true, "Layer-Deps");
  clearClipboard();
  payload.copyToClipboard();
  if (deps) deps->copyToClipboard();
  if (p_clicked && p_clicked->getProject()) {
    const int channel = p_clicked->getProject()->activeChannelForSelection();
    ImageHandle image = renderLayerImage(p_clicked, channel < 0 ? 0 : channel);
    if (hasLevels(image)) copyImageToClipboard(*image, true);
  }
  return true;
}

bool copyLayerSettings(Layer* p_layer) {
  if (!p_layer) return false;
  SmartReference<Layer> hold(p_layer);
  clearClipboard();
  // The record goes without its lists: they are set aside and put back.
  std::vector<SmartReference<Layer>> children, masks;
  children.swap(p_layer->children);
  masks.swap(p_layer->masks);
  CopyPayload payload("Layer-Contents");
  Serializer serializer(&payload.stream(), STREAM_PROPERTIES);
  Serializer::WriteBlock meta("Meta", serializer);
  meta.addI32("type", int32_t(p_layer->contentEffect ? p_layer->contentEffect->typeTag() : 0));
  bool ok = meta.finish();
  ok = p_layer->serialize(serializer) && ok;
  children.swap(p_layer->children);
  masks.swap(p_layer->masks);
  if (!ok) return false;
  payload.copyToClipboard();
  std::unique_ptr<CopyPayload> deps = buildLayerDepsPayload({p_layer}, false, "Layer-Contents-Deps");
  if (deps) deps->copyToClipboard();
  return true;
}

bool copyMaskStack(Layer* p_layer) {
  if (!p_layer || !p_layer->maskBaseEffect) return false;
  SmartReference<Layer> hold(p_layer);
  clearClipboard();
  std::vector<SmartReference<Layer>> children;
  children.swap(p_layer->children);
  SmartReference<Effect> content = p_layer->contentEffect;
  p_layer->contentEffect.release();
  CopyPayload payload("Layer-Mask");
  Serializer serializer(&payload.stream(), 0);
  const bool ok = p_layer->serialize(serializer);
  children.swap(p_layer->children);
  p_layer->contentEffect = content;
  if (!ok) return false;
  payload.copyToClipboard();
  std::unique_ptr<CopyPayload> deps = buildLayerDepsPayload({p_layer}, true, "Layer-Mask-Deps");
  if (deps) deps->copyToClipboard();
  return true;
}

bool pasteLayers(Layer* p_target) {
  LayerProject* project = currentProject();
  if (!project) return false;
  return pasteLayers(*project, p_target);
}

bool pasteLayers(LayerProject& r_project, Layer* p_target) {
  SmartReference<Layer> hold(p_target);
  bool pasted = false;
  if (std::unique_ptr<PastePayload> payload = pasteFromClipboard("Layers")) {
    // Every record is checked and read before the tree changes.
    const std::vector<uint8_t>& bytes = payload->bytes();
    size_t at = 0;
    uint32_t count = 0;
    std::vector<size_t> offsets;
    std::vector<SmartReference<Layer>> read;
    bool damaged = !readMeta(bytes, at, count) || !findRecords(bytes, at, count, offsets);
    {
      PayloadScope scope(payload->projectFolder());
      for (size_t k = 0; !damaged && k < offsets.size(); ++k) {
        SmartReference<Layer> layer = readRecord(*payload, offsets[k], 0);
        if (!layer) damaged = true;
        else read.push_back(layer);
      }
    }
    if (damaged) {
      logDamaged(payload->type());
    } else {
      readDepsOfType("Layer-Deps");
      PayloadScope scope(payload->projectFolder());
      for (const SmartReference<Layer>& temporary : read) {
        // A new group of the project takes over the record: fresh identities, cloned effects.
        setPendingActionNameIfNone("Add Group");
        SmartReference<Layer> layer = r_project.newGroupLayer();
        layer->copyFrom(*temporary);
        layer->resolveResources();
        Layer* target = p_target && p_target->getProject() == &r_project ? p_target : nullptr;
        if (target && target->parent) {
          const bool expanded = target->maskMode ? target->masksExpanded : target->groupExpanded;
          if (expanded) {
            if (target->maskMode) target->insertMask(layer, target);
            else target->insertChild(layer, target);
          } else {
            Layer* parent = target->parent;
            if (parent->maskMode && target->isMask()) parent->insertMask(layer, target);
            else parent->insertChild(layer, target);
          }
        } else if (r_project.root) {
          r_project.root->insertChild(layer, r_project.root.get());
        }
        if (!layer->parent) continue;  // too deep there: refused with its reason
        layer->allocateThumbnails(r_project.thumbnailDesc);
        r_project.followProjectChannels(*layer);
        makeLayerNameUnique(*layer);
        pasted = true;
      }
      r_project.dirty = r_project.dirty || pasted;
    }
  }
  // In every case the thumbnails are brought up to date and the project's GPU data is resident.
  r_project.renderChannelThumbnails(r_project.channelMask);
  r_project.makeResident();
  r_project.pendingLayerThumbnails |= (1u << (r_project.activeChannel < kProjectChannels ? r_project.activeChannel : 0)) | 1u;
  r_project.validate();
  return pasted;
}

bool pasteLayerSettings(Layer* p_target) {
  if (!p_target) return false;
  SmartReference<Layer> hold(p_target);
  std::unique_ptr<PastePayload> payload = pasteFromClipboard("Layer-Contents");
  if (!payload) return false;
  SmartReference<Layer> temporary;
  {
    PayloadScope scope(payload->projectFolder());
    temporary = readSingleRecord(*payload, true, STREAM_PROPERTIES);
  }
  if (!temporary) return false;
  readDepsOfType("Layer-Contents-Deps");
  p_target->copySettingsFrom(*temporary);
  if (LayerProject* project = projectOf(p_target)) {
    project->followProjectChannels(*p_target);
    project->dirty = true;
  }
  return true;
}

bool pasteMaskStack(Layer* p_target) {
  if (!p_target) return false;
  SmartReference<Layer> hold(p_target);
  std::unique_ptr<PastePayload> payload = pasteFromClipboard("Layer-Mask");
  if (!payload) return false;
  SmartReference<Layer> temporary;
  {
    PayloadScope scope(payload->projectFolder());
    temporary = readSingleRecord(*payload, false, 0);
  }
  if (!temporary) return false;
  readDepsOfType("Layer-Mask-Deps");
  LayerProject* project = projectOf(p_target);
  if (project) temporary->allocateThumbnails(project->thumbnailDesc);
  temporary->reassignUids();
  if (temporary->maskBaseEffect) p_target->setMaskBaseEffect(temporary->maskBaseEffect);
  std::vector<SmartReference<Layer>> masks;
  masks.swap(temporary->masks);
  for (SmartReference<Layer>& mask : masks) {
    mask->parent = nullptr;
    p_target->insertMask(mask, nullptr);
  }
  // A layer with masks always has a base.
  if (!p_target->masks.empty() && !p_target->maskBaseEffect)
    p_target->setMaskBaseEffect(createEffect(effectTag("BASE"), p_target));
  if (project) {
    project->dirty = true;
    project->validate();
  }
  return true;
}

}  // namespace orvo
