/*
 * Brings the command buffer to the point where a draw or dispatch can be recorded, then records
 * it. prepareDraw() and prepareDispatch() make the pipeline ready, gather each stage's descriptors
 * from the state cache and the shader's reflection into g_writes, and bind one set per stage,
 * newly written or kept in g_sets from an earlier use. Slots with nothing usable bound get shared
 * zero resources held in g_standIns. For draws, openRendering() sits between gathering and
 * binding. The globals are unguarded, so all of this has to run on one thread, and shutdownDraw()
 * must run while the device still exists.
 */
#include "vulkan/vkdraw.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "cpr/error.h"
#include "cpr/shader.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkrenderstate.h"
#include "vulkan/vkshader.h"
#include "vulkan/vkspirv.h"
#include "vulkan/vkvertexlayout.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkdraw";

namespace {

// Graphics stages are numbered 0 to 4, so this doubles as the end of the loops over them. The
// number is also the descriptor set index that bindStage() binds a stage at, which puts compute at
// set 5.
constexpr uint32_t kComputeStage = 5;
constexpr VkDeviceSize kStandInBufferSize = 65536;

VulkanDrawStatistics g_statistics;

// ---------------------------------------------------------------------------------------
// Stand-ins for unbound slots: zero images of each dimension and component type, zero
// buffers and a default sampler, made on first use and kept until shutdown. Images and
// buffers that shaders may write are barriered at every use, since unrelated draws share
// them.

struct StandInImage {
  AllocationRef image;
  VkImageView view = VK_NULL_HANDLE;
};

// Shared by every draw. The two buffers are kept apart because the read-only one can stay in a
// read state after its fill, while the writable one needs a barrier at each use.
struct StandIns {
  // Key: storage image?, SPIR-V dimension, arrayed, component type.
  std::map<std::tuple<bool, uint32_t, bool, uint8_t>, StandInImage> images;
  AllocationRef readBuffer;   // sampled typed buffers and read-only storage buffers
  AllocationRef writeBuffer;  // load/store buffers
  VkBufferView readViews[3] = {};
  VkBufferView writeViews[3] = {};
  SamplerRef sampler;
};

StandIns g_standIns;

// Both tables are indexed by the reflected component type: 0 float, 1 signed, 2 unsigned.
// Component 2 thus picks R8G8B8A8_UINT for sampling and R32G32B32A32_UINT for storage, since a
// view's numeric type has to agree with what the shader declares.
const VkFormat kSampledFormats[3] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SINT, VK_FORMAT_R8G8B8A8_UINT};
const VkFormat kStorageFormats[3] = {VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_SINT,
                                     VK_FORMAT_R32G32B32A32_UINT};

const SpirvResource* reflectedResource(const VulkanShader& p_shader, uint32_t p_stage, uint32_t p_binding) {
  for (const SpirvResource& resource : p_shader.reflection(p_stage).resources)
    if (resource.binding == p_binding) return &resource;
  return nullptr;
}

// Finds or makes the 1x1 zero image for the shape the shader declares. A miss records a clear into
// p_commands, which Vulkan allows only outside a rendering scope; a hit costs a map lookup and,
// for storage, a barrier. Returns null when the image or its view cannot be made, and then nothing
// is added to the map.
VkImageView standInImage(VkCommandBuffer p_commands, bool p_storage, const SpirvResource* p_resource) {
  VulkanContext& ctx = vk::context();
  // Without reflection the shape falls back to dimension 1, which is 2D in SPIR-V's numbering, and
  // component types past 2 fall back to 0 (float).
  uint32_t dim = p_resource ? p_resource->imageDim : 1;
  bool arrayed = p_resource && p_resource->imageArrayed;
  uint8_t component = p_resource && p_resource->imageComponent < 3 ? p_resource->imageComponent : 0;
  auto key = std::make_tuple(p_storage, dim, arrayed, component);
  auto found = g_standIns.images.find(key);
  if (found != g_standIns.images.end()) {
    if (p_storage) vk::uavBarrier(p_commands, found->second.image.get());
    vk::markUsed(found->second.image.get());
    return found->second.view;
  }

  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  VkImageViewType viewType = VK_IMAGE_VIEW_TYPE_2D;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.arrayLayers = 1;
  switch (dim) {
    case 0:  // 1D
      info.imageType = VK_IMAGE_TYPE_1D;
      viewType = arrayed ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
      break;
    case 2:  // 3D
      info.imageType = VK_IMAGE_TYPE_3D;
      viewType = VK_IMAGE_VIEW_TYPE_3D;
      break;
    case 3:  // cube
      // A cube view covers six layers, so the array form here is an array of exactly one cube.
      info.arrayLayers = 6;
      info.flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
      viewType = arrayed ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
      break;
    default:
      viewType = arrayed ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
      break;
  }
  info.format = p_storage ? kStorageFormats[component] : kSampledFormats[component];
  info.extent = {1, 1, 1};
  info.mipLevels = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | (p_storage ? VK_IMAGE_USAGE_STORAGE_BIT : VK_IMAGE_USAGE_SAMPLED_BIT);
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  StandInImage standIn;
  standIn.image = ctx.allocator.allocateImage(info, RESOURCE_STATE_COPY_DEST, false);
  if (!standIn.image) return VK_NULL_HANDLE;
  VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  viewInfo.image = standIn.image->image;
  viewInfo.viewType = viewType;
  viewInfo.format = info.format;
  viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, info.arrayLayers};
  if (vkCreateImageView(ctx.device, &viewInfo, nullptr, &standIn.view) != VK_SUCCESS) return VK_NULL_HANDLE;

  vk::transitionResource(p_commands, standIn.image.get(), RESOURCE_STATE_COPY_DEST);
  VkClearColorValue zero{};
  vkCmdClearColorImage(p_commands, standIn.image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1,
                       &viewInfo.subresourceRange);
  vk::transitionResource(p_commands, standIn.image.get(),
                     p_storage ? RESOURCE_STATE_UNORDERED_ACCESS : RESOURCE_STATE_ALL_SHADER_RESOURCE);
  VkImageView view = standIn.view;
  g_standIns.images.emplace(key, std::move(standIn));
  return view;
}

// The zero buffers: read-only and writable, with typed views of each component type.
bool standInBuffers(VkCommandBuffer p_commands) {
  // readBuffer is assigned only at the end, together with writeBuffer, so finding it set means
  // both buffers and all six views exist.
  if (g_standIns.readBuffer) return true;
  VulkanContext& ctx = vk::context();
  const VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT |
                                   VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  AllocationRef buffers[2];
  for (AllocationRef& buffer : buffers) {
    buffer = ctx.allocator.allocateBuffer(kStandInBufferSize, HEAP_DEFAULT, RESOURCE_STATE_COPY_DEST, usage, false);
    if (!buffer) return false;
    vk::transitionResource(p_commands, buffer.get(), RESOURCE_STATE_COPY_DEST);
    vkCmdFillBuffer(p_commands, buffer->buffer, 0, VK_WHOLE_SIZE, 0);
  }
  vk::transitionResource(p_commands, buffers[0].get(), RESOURCE_STATE_ALL_SHADER_RESOURCE);
  vk::transitionResource(p_commands, buffers[1].get(), RESOURCE_STATE_UNORDERED_ACCESS);
  for (int component = 0; component < 3; ++component) {
    VkBufferViewCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO};
    info.format = kStorageFormats[component];
    info.range = VK_WHOLE_SIZE;
    info.buffer = buffers[0]->buffer;
    if (vkCreateBufferView(ctx.device, &info, nullptr, &g_standIns.readViews[component]) != VK_SUCCESS) return false;
    info.buffer = buffers[1]->buffer;
    if (vkCreateBufferView(ctx.device, &info, nullptr, &g_standIns.writeViews[component]) != VK_SUCCESS) return false;
  }
  g_standIns.readBuffer = std::move(buffers[0]);
  g_standIns.writeBuffer = std::move(buffers[1]);
  return true;
}

VkSampler standInSampler() {
  if (!g_standIns.sampler) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = VK_FILTER_NEAREST;
    info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.maxLod = VK_LOD_CLAMP_NONE;
    VkResult result = VK_SUCCESS;
    g_standIns.sampler = vk::context().samplerPool.acquire(info, result);
  }
  return g_standIns.sampler.get();
}

// ---------------------------------------------------------------------------------------
// Descriptor gathering: what each stage's set holds for this draw.

struct Pending {
  uint32_t binding;
  VkDescriptorType type;
  uint32_t count;
  // An index is kept rather than a pointer because the info arrays still grow while later bindings
  // are gathered, and growth may move them. With a binding of 2 samplers followed by one of 3
  // textures, both in the images array, first is 0 and then 2.
  uint32_t first;  // index into the info array of its type
};

// Filled by StageGatherer and read by bindStage() for the same stage. It outlives the draw so that
// its vectors keep their capacity; reset() drops the contents only.
struct StageWrites {
  std::vector<VkDescriptorImageInfo> images;
  std::vector<VkDescriptorBufferInfo> buffers;
  std::vector<VkBufferView> texelViews;
  std::vector<Pending> pending;
  // Entries are positional: one per sampler, texel view or constant buffer, two per image, three
  // per storage buffer. bindStage() compares the set layout too, so equal keys are read against
  // the same sequence of bindings.
  std::vector<uint64_t> key;  // every handle written, to recognise an unchanged set
  bool hasDynamic = false;
  uint32_t dynamicOffset = 0;

  void reset() {
    images.clear();
    buffers.clear();
    texelViews.clear();
    pending.clear();
    key.clear();
    hasDynamic = false;
    dynamicOffset = 0;
  }
};

// The set written last per stage, reused while nothing it holds changed.
struct StageSetCache {
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  uint64_t epoch = 0;
  VkDescriptorSet set = VK_NULL_HANDLE;
  std::vector<uint64_t> key;
};

// Indexed by stage, so all graphics stages can be gathered before the first one is bound.
StageWrites g_writes[VulkanStateCache::kStages];
StageSetCache g_sets[VulkanStateCache::kStages];

uint64_t handleValue(const void* p_handle) { return reinterpret_cast<uint64_t>(p_handle); }

uint32_t bindingGroup(const StageBinding& p_binding) {
  switch (p_binding.kind) {
    case SPIRV_RESOURCE_UNIFORM_BUFFER: return 0;
    case SPIRV_RESOURCE_SAMPLER: return 1;
    case SPIRV_RESOURCE_TEXTURE:
    case SPIRV_RESOURCE_TYPED_BUFFER:
    case SPIRV_RESOURCE_STORAGE_BUFFER: return 2;
    default: return 3;
  }
}

// Collects the descriptors of one stage (gatherStage below): transitions what the stage reads
// or writes, stages its constants, fills unbound slots with stand-ins (reported once per kind).
// One gatherer per stage and draw; each binding kind has its own step.
class StageGatherer {
 public:
  // Members are initialised in declaration order, so m_backEnd has to stay declared ahead of
  // m_layout, which is fetched through it. Building a gatherer discards what g_writes held for the
  // stage.
  StageGatherer(VkCommandBuffer p_commands, Shader& p_shader, uint32_t p_stage)
      : m_commands(p_commands),
        m_shader(p_shader),
        m_backEnd(p_shader.backEnd()),
        m_stage(p_stage),
        m_state(vk::context().state),
        m_layout(m_backEnd.stageLayout(p_stage)),
        m_writes(g_writes[p_stage]),
        m_readState(p_stage == kPixelStage ? RESOURCE_STATE_PIXEL_SHADER_RESOURCE
                                           : RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE) {
    m_writes.reset();
  }

  // False when the draw cannot go ahead (constants or stand-ins could not be made).
  bool gather() {
    // In the order of the tables the stage binds: constants, samplers, shader resources,
    // load/store resources (so reports come in that order too).
    for (uint32_t group = 0; group < 4; ++group) {
      for (const StageBinding& binding : m_layout.bindings) {
        if (bindingGroup(binding) != group) continue;
        Pending pending{binding.binding, binding.type, binding.count, 0};
        bool ok = true;
        switch (binding.type) {
          case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC: ok = gatherConstants(pending); break;
          case VK_DESCRIPTOR_TYPE_SAMPLER: gatherSamplers(binding, pending); break;
          case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
          case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE: ok = gatherImages(binding, pending); break;
          case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
          case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: ok = gatherTexelBuffers(binding, pending); break;
          case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: ok = gatherBuffers(binding, pending); break;
          // The continue acts on the binding loop, so a type without a step here adds no pending
          // write.
          default: continue;
        }
        if (!ok) return false;
        m_writes.pending.push_back(pending);
      }
    }
    // Storage writes of earlier draws are ordered before this one's accesses.
    if (m_loadStoreBarrier) m_state.uavBarriers(m_commands);
    return true;
  }

 private:
  // The stage's constants from its shadow (zeros of the block's size when the reflection gave
  // it none), staged for this draw at a dynamic offset.
  bool gatherConstants(Pending& r_pending) {
    VulkanContext& ctx = vk::context();
    StageConstantShadow& shadow = m_backEnd.constantShadow(m_stage);
    // A block size of 0 from the layout becomes 16 bytes, so the descriptor's range is never zero.
    uint32_t size = m_layout.constantBufferSize ? m_layout.constantBufferSize : 16;
    VulkanConstantStaging::Address address;
    // A shadow smaller than the block would be read past its end, so it counts as missing and
    // zeros are staged instead. With a 64-byte block, a 48-byte shadow takes the zero path.
    if (shadow.data && shadow.size >= size) {
      address = ctx.constantStaging.stage(shadow.data.get(), size);
    } else {
      static const std::vector<uint8_t> s_zeros(VulkanConstantStaging::kBufferSize);
      address = ctx.constantStaging.stage(s_zeros.data(), size);
    }
    if (!address.buffer) return false;
    r_pending.first = static_cast<uint32_t>(m_writes.buffers.size());
    // The descriptor starts at offset 0 and the real position travels in dynamicOffset, which is
    // left out of the key. Draws that change only constants can therefore keep their set as long
    // as the staging buffer is the same.
    m_writes.buffers.push_back({address.buffer, 0, size});
    m_writes.hasDynamic = true;
    m_writes.dynamicOffset = address.offset;
    m_writes.key.push_back(handleValue(address.buffer));
    return true;
  }

  void gatherSamplers(const StageBinding& p_binding, Pending& r_pending) {
    r_pending.first = static_cast<uint32_t>(m_writes.images.size());
    for (uint32_t i = 0; i < p_binding.count; ++i) {
      uint32_t slot = p_binding.slot + i;
      // Slots beyond the cache's range are treated like empty ones. A binding at slot 3 with a
      // count of 2 reads slots 3 and 4.
      VkSampler sampler = slot < VulkanStateCache::kSamplerSlots ? m_state.samplers[m_stage][slot].get() : nullptr;
      if (!sampler) {
        if (!m_samplerReported) vk::reportUnboundSampler(m_shader, m_stage, slot);
        m_samplerReported = true;
        sampler = standInSampler();
        ++g_statistics.standIns;
      }
      m_writes.images.push_back({sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
      m_writes.key.push_back(handleValue(sampler));
    }
  }

  bool gatherImages(const StageBinding& p_binding, Pending& r_pending) {
    const bool storage = p_binding.type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    r_pending.first = static_cast<uint32_t>(m_writes.images.size());
    for (uint32_t i = 0; i < p_binding.count; ++i) {
      uint32_t slot = p_binding.slot + i;
      VulkanAllocation* record = nullptr;
      VkImageView view = bound(storage, slot, &VulkanStateCache::ResourceSlot::imageView,
                               &VulkanStateCache::Target::view, record);
      VkImageLayout imageLayout = storage ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
      // A texture of another kind than the shader reads (a volume for a 2D texture, say) is
      // something the device cannot sample: the slot is drawn as unbound.
      // So is a texture the current output renders into: a draw cannot read it meanwhile.
      const bool mismatched =
          record && view && !storage && (!readsViewType(p_binding, slot) || rendersInto(record, slot));
      if (record && view && record->isImage() && !mismatched) {
        // This must come before the layout is looked up: the layout follows from currentState,
        // which the transition may have just changed.
        use(record, storage);
        imageLayout = vk::imageLayoutOf(record->currentState, record->aspects);
      } else {
        // Mismatches have their own report, made by the check that found them, so they are not
        // also called unbound.
        if (!mismatched) reportUnbound(storage, slot);
        view = standInImage(m_commands, storage, reflected(p_binding));
        if (!view) return false;
        ++g_statistics.standIns;
      }
      m_writes.images.push_back({VK_NULL_HANDLE, view, imageLayout});
      m_writes.key.push_back(handleValue(view));
      m_writes.key.push_back(static_cast<uint64_t>(imageLayout));
    }
    return true;
  }

  bool gatherTexelBuffers(const StageBinding& p_binding, Pending& r_pending) {
    const bool storage = p_binding.type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    r_pending.first = static_cast<uint32_t>(m_writes.texelViews.size());
    for (uint32_t i = 0; i < p_binding.count; ++i) {
      uint32_t slot = p_binding.slot + i;
      VulkanAllocation* record = nullptr;
      VkBufferView view = bound(storage, slot, &VulkanStateCache::ResourceSlot::bufferView,
                                &VulkanStateCache::Target::bufferView, record);
      if (record && view) {
        use(record, storage);
      } else {
        reportUnbound(storage, slot);
        if (!standInBuffer(storage)) return false;
        const SpirvResource* resource = reflected(p_binding);
        uint8_t component = resource && resource->imageComponent < 3 ? resource->imageComponent : 0;
        view = storage ? g_standIns.writeViews[component] : g_standIns.readViews[component];
      }
      m_writes.texelViews.push_back(view);
      m_writes.key.push_back(handleValue(view));
    }
    return true;
  }

  bool gatherBuffers(const StageBinding& p_binding, Pending& r_pending) {
    // Read-only and load/store buffers share one descriptor type, so the binding's kind tells them
    // apart, unlike images and texel buffers.
    const bool storage = p_binding.kind == SPIRV_RESOURCE_LOADSTORE_BUFFER;
    r_pending.first = static_cast<uint32_t>(m_writes.buffers.size());
    for (uint32_t i = 0; i < p_binding.count; ++i) {
      uint32_t slot = p_binding.slot + i;
      VulkanAllocation* record = nullptr;
      VkDeviceSize offset = 0, range = VK_WHOLE_SIZE;
      if (!storage && slot < VulkanStateCache::kResourceSlots) {
        const VulkanStateCache::ResourceSlot& resource = m_state.resources[m_stage][slot];
        record = resource.resource.get();
        offset = resource.offset;
        range = resource.range ? resource.range : VK_WHOLE_SIZE;
      } else if (storage && slot < VulkanStateCache::kLoadStoreSlots) {
        record = m_state.loadStore[slot].resource.get();
        range = m_state.loadStore[slot].range ? m_state.loadStore[slot].range : VK_WHOLE_SIZE;
      }
      if (record && record->buffer) {
        use(record, storage);
        // Shaders reach at most the device's storage-buffer range of a larger buffer, from the
        // start of its binding.
        const VkDeviceSize available = offset < record->size ? record->size - offset : 0;
        // A 1000-byte buffer bound whole at offset 256 gets a range of 744, while an explicit
        // range of 512 stays 512; either is then capped by the device limit.
        range = std::min<VkDeviceSize>(range == VK_WHOLE_SIZE ? available : range,
                                       vk::context().properties.limits.maxStorageBufferRange);
      } else {
        reportUnbound(storage, slot);
        record = standInBuffer(storage);
        if (!record) return false;
        offset = 0;
        range = VK_WHOLE_SIZE;
      }
      m_writes.buffers.push_back({record->buffer, offset, range});
      m_writes.key.push_back(handleValue(record->buffer));
      m_writes.key.push_back(offset);
      m_writes.key.push_back(range);
    }
    return true;
  }

  // What a shader-resource slot of the stage (or, for storage, a load/store slot) holds: its
  // memory in r_record and the view the member names; null past the slots and when empty.
  template <class View>
  View bound(bool p_storage, uint32_t p_slot, View VulkanStateCache::ResourceSlot::*p_resourceView,
             View VulkanStateCache::Target::*p_loadStoreView, VulkanAllocation*& r_record) const {
    // The pointers to members let one function serve image and buffer views alike. r_record is
    // left untouched for slots out of range, so callers set it to null first.
    if (!p_storage && p_slot < VulkanStateCache::kResourceSlots) {
      const VulkanStateCache::ResourceSlot& slot = m_state.resources[m_stage][p_slot];
      r_record = slot.resource.get();
      return slot.*p_resourceView;
    }
    if (p_storage && p_slot < VulkanStateCache::kLoadStoreSlots) {
      const VulkanStateCache::Target& slot = m_state.loadStore[p_slot];
      r_record = slot.resource.get();
      return slot.*p_loadStoreView;
    }
    return VK_NULL_HANDLE;
  }

  // Whether the texture in a shader-resource slot has the view type the binding reads; true
  // when the slot's view type is not known. A mismatch is reported once per draw.
  bool readsViewType(const StageBinding& p_binding, uint32_t p_slot) {
    if (p_slot >= VulkanStateCache::kResourceSlots) return true;
    const VkImageViewType bound = m_state.resources[m_stage][p_slot].imageViewType;
    const SpirvResource* resource = reflected(p_binding);
    // A slot without a known view type, or a binding without reflection, passes: the check rejects
    // only what it can tell is different. A 2D array view read as plain 2D is a mismatch, even if
    // it has a single layer.
    if (bound == VK_IMAGE_VIEW_TYPE_MAX_ENUM || !resource) return true;
    VkImageViewType read = VK_IMAGE_VIEW_TYPE_MAX_ENUM;
    switch (resource->imageDim) {
      case 0: read = resource->imageArrayed ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D; break;
      case 1: read = resource->imageArrayed ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D; break;
      case 2: read = VK_IMAGE_VIEW_TYPE_3D; break;
      case 3: read = resource->imageArrayed ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE; break;
      default: return true;
    }
    if (bound == read) return true;
    // The flag is shared with rendersInto(), so one stage of a draw gets a single report of either
    // kind; the slot is still replaced each time.
    if (!m_mismatchReported)
      vk::reportMismatchedResource(m_shader, m_stage, p_slot, viewTypeName(bound), viewTypeName(read));
    m_mismatchReported = true;
    return false;
  }

  // Whether a draw's stage would read p_record while the current output renders into it
  // (dispatches render into nothing). Reported once per draw.
  bool rendersInto(const VulkanAllocation* p_record, uint32_t p_slot) {
    if (m_stage == kComputeStage) return false;
    // Compares whole allocations, not views: sampling one mip while rendering into another mip of
    // the same texture also counts. p_record must not be null, or an empty depth slot would match
    // it.
    bool attached = m_state.depth.resource.get() == p_record;
    for (uint32_t i = 0; i < m_state.targetCount && i < VulkanStateCache::kTargets && !attached; ++i)
      attached = m_state.targets[i].resource.get() == p_record;
    if (!attached) return false;
    if (!m_mismatchReported) vk::reportAttachedResource(m_shader, m_stage, p_slot);
    m_mismatchReported = true;
    return true;
  }

  static const char* viewTypeName(VkImageViewType p_type) {
    switch (p_type) {
      case VK_IMAGE_VIEW_TYPE_1D: return "1D";
      case VK_IMAGE_VIEW_TYPE_1D_ARRAY: return "1D array";
      case VK_IMAGE_VIEW_TYPE_2D: return "2D";
      case VK_IMAGE_VIEW_TYPE_2D_ARRAY: return "2D array";
      case VK_IMAGE_VIEW_TYPE_3D: return "3D";
      case VK_IMAGE_VIEW_TYPE_CUBE: return "cube";
      case VK_IMAGE_VIEW_TYPE_CUBE_ARRAY: return "cube array";
      default: return "unknown";
    }
  }

  // A bound resource: brought into the state the stage reads or writes it in.
  void use(VulkanAllocation* p_record, bool p_storage) {
    vk::transitionResource(m_commands, p_record, p_storage ? RESOURCE_STATE_UNORDERED_ACCESS : m_readState);
    m_loadStoreBarrier |= p_storage;
  }

  // An unbound shader resource or load/store slot: reported the first time per kind and draw.
  void reportUnbound(bool p_storage, uint32_t p_slot) {
    if (p_storage) {
      if (!m_loadStoreReported) vk::reportUnboundLoadStore(p_slot);
      m_loadStoreReported = true;
    } else {
      if (!m_resourceReported) vk::reportUnboundResource(m_shader, m_stage, p_slot);
      m_resourceReported = true;
    }
  }

  // The zero buffer that stands in for an unbound buffer slot (the writable one for load/store
  // slots, after ordering earlier writes to it); null when it cannot be made.
  VulkanAllocation* standInBuffer(bool p_storage) {
    if (!standInBuffers(m_commands)) return nullptr;
    VulkanAllocation* record = (p_storage ? g_standIns.writeBuffer : g_standIns.readBuffer).get();
    if (p_storage) vk::uavBarrier(m_commands, record);
    vk::markUsed(record);
    ++g_statistics.standIns;
    return record;
  }

  const SpirvResource* reflected(const StageBinding& p_binding) const {
    return reflectedResource(m_backEnd, m_stage, p_binding.binding);
  }

  VkCommandBuffer m_commands;
  Shader& m_shader;
  VulkanShader& m_backEnd;
  uint32_t m_stage;
  VulkanStateCache& m_state;
  const StageRootLayout& m_layout;
  StageWrites& m_writes;
  uint32_t m_readState;
  // These flags live as long as the gatherer, which is one stage of one draw, so a texture missing
  // in two stages calls the report function twice.
  bool m_resourceReported = false;
  bool m_mismatchReported = false;
  bool m_samplerReported = false;
  bool m_loadStoreReported = false;
  bool m_loadStoreBarrier = false;
};

bool gatherStage(VkCommandBuffer p_commands, Shader& p_shader, uint32_t p_stage) {
  return StageGatherer(p_commands, p_shader, p_stage).gather();
}

// Allocates (or reuses) and binds the stage's set with its constants' offset.
bool bindStage(VkCommandBuffer p_commands, const VulkanShader& p_shader, uint32_t p_stage,
               VkPipelineBindPoint p_bindPoint) {
  VulkanContext& ctx = vk::context();
  StageWrites& writes = g_writes[p_stage];
  if (writes.pending.empty()) return true;
  VkDescriptorSetLayout setLayout = p_shader.setLayout(p_stage);
  StageSetCache& cache = g_sets[p_stage];
  // All four have to hold: a set exists, its layout is this shader's, its pool has not been left
  // since, and every handle matches. Constant offsets are not compared because they are passed at
  // bind time.
  if (cache.set && cache.layout == setLayout && cache.epoch == ctx.descriptorStaging.epoch() &&
      cache.key == writes.key) {
    ++g_statistics.setsReused;
  } else {
    VkDescriptorSet set = ctx.descriptorStaging.allocate(setLayout);
    if (!set) return false;
    VkWriteDescriptorSet updates[64];
    std::vector<VkWriteDescriptorSet> many;
    VkWriteDescriptorSet* list = updates;
    if (writes.pending.size() > 64) {
      many.resize(writes.pending.size());
      list = many.data();
    }
    uint32_t count = 0;
    for (const Pending& pending : writes.pending) {
      VkWriteDescriptorSet& write = list[count++];
      write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      write.dstSet = set;
      write.dstBinding = pending.binding;
      write.descriptorCount = pending.count;
      write.descriptorType = pending.type;
      switch (pending.type) {
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
        case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: write.pBufferInfo = &writes.buffers[pending.first]; break;
        case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
        case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: write.pTexelBufferView = &writes.texelViews[pending.first]; break;
        default: write.pImageInfo = &writes.images[pending.first]; break;
      }
    }
    // A set is written once, right after its allocation, and never afterwards, since the command
    // buffer that bound it may still be pending.
    vkUpdateDescriptorSets(ctx.device, count, list, 0, nullptr);
    cache.set = set;
    cache.layout = setLayout;
    // The epoch is read after the allocation, which may have moved to another pool.
    cache.epoch = ctx.descriptorStaging.epoch();
    cache.key = writes.key;
    ++g_statistics.setsWritten;
  }
  // Bound on every call, even when reused, because the dynamic offset changes with the constants
  // staged for each draw. The stage number is the set index, so the shader's pipeline layout must
  // place the stage's set there.
  vkCmdBindDescriptorSets(p_commands, p_bindPoint, p_shader.pipelineLayout(), p_stage, 1, &cache.set,
                          writes.hasDynamic ? 1 : 0, &writes.dynamicOffset);
  return true;
}

// Every colour target into the render-target state and the depth target into depth-write, then
// one barrier that orders earlier attachment writes before this scope's loads.
void prepareTargets(VkCommandBuffer p_commands) {
  VulkanContext& ctx = vk::context();
  VulkanStateCache& state = ctx.state;
  for (uint32_t i = 0; i < state.targetCount && i < VulkanStateCache::kTargets; ++i)
    if (VulkanAllocation* target = state.targets[i].resource.get()) {
      ctx.allocator.faultInTarget(*target);
      vk::transitionResource(p_commands, target, RESOURCE_STATE_RENDER_TARGET);
    }
  if (VulkanAllocation* depth = state.depth.resource.get()) {
    ctx.allocator.faultInTarget(*depth);
    vk::transitionResource(p_commands, depth, RESOURCE_STATE_DEPTH_WRITE);
  }
}

}  // namespace

// Keeps the open scope while the targets are unchanged, so consecutive draws can share one.
// Otherwise it closes the old scope, transitions the targets, records a barrier and begins a new
// scope, in that order, because barriers of this kind may not be recorded inside the scope.
void vk::openRendering(VkCommandBuffer p_commands) {
  VulkanContext& ctx = vk::context();
  VulkanStateCache& state = ctx.state;
  if (ctx.commandList.renderingOpen && !(state.dirty & STATE_DIRTY_TARGETS)) return;
  ctx.commandList.closeRendering();
  prepareTargets(p_commands);

  // Attachment accesses of an earlier scope (or submission) come before this scope's loads.
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  const VkPipelineStageFlags2 kAttachmentStages = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT |
                                                  VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
  barrier.srcStageMask = kAttachmentStages;
  barrier.srcAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  barrier.dstStageMask = kAttachmentStages;
  barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(p_commands, &dependency);

  VkRenderingAttachmentInfo colors[VulkanStateCache::kTargets];
  uint32_t colorCount = state.targetCount < VulkanStateCache::kTargets ? state.targetCount : VulkanStateCache::kTargets;
  // An empty slot keeps its index with a null view, which Vulkan treats as an unused attachment.
  // With targets in slots 0 and 2 only, slot 2 stays colour output 2.
  for (uint32_t i = 0; i < colorCount; ++i) {
    colors[i] = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    colors[i].imageView = state.targets[i].view;
    colors[i].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Contents are always loaded and stored, since a scope may be closed and reopened between
    // draws to the same targets and must carry on from what was there.
    colors[i].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    colors[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    if (state.targets[i].resource) vk::markUsed(state.targets[i].resource.get());
  }
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  depth.imageView = state.depth.view;
  depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
  depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  const bool hasDepth = state.depth.view != VK_NULL_HANDLE;
  const bool hasStencil = hasDepth && state.depth.resource &&
                          (state.depth.resource->aspects & VK_IMAGE_ASPECT_STENCIL_BIT);
  if (state.depth.resource) vk::markUsed(state.depth.resource.get());

  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  // Vulkan requires a non-empty area and, without multiview, at least one layer, so zeros become
  // 1.
  info.renderArea = {{0, 0}, {state.targetWidth ? state.targetWidth : 1, state.targetHeight ? state.targetHeight : 1}};
  info.layerCount = state.targetLayers ? state.targetLayers : 1;
  info.colorAttachmentCount = colorCount;
  info.pColorAttachments = colors;
  info.pDepthAttachment = hasDepth ? &depth : nullptr;
  // Depth and stencil use the same attachment info, as Vulkan wants one view for both when both
  // are given. An image without a stencil aspect leaves this pointer null.
  info.pStencilAttachment = hasStencil ? &depth : nullptr;
  vkCmdBeginRendering(p_commands, &info);
  ctx.commandList.renderingOpen = true;
  state.dirty &= ~uint32_t(STATE_DIRTY_TARGETS);
  ++g_statistics.renderingScopes;
}

// Does everything a draw needs except the draw command. Stages 0 to 4 are first all gathered,
// which may record transitions, clears and fills; then the scope is opened, and last come state
// and sets. On false the caller has to skip the draw, because the draw functions below check
// nothing; commands recorded so far remain in the command buffer.
bool vk::prepareDraw(Shader& p_shader, const VulkanVertexLayout* p_layout, VulkanAllocation* p_indirect,
                         const char* p_function) {
  VulkanContext& ctx = vk::context();
  VkCommandBuffer commands = vk::commandBuffer();
  VulkanShader& backEnd = p_shader.backEnd();
  if (backEnd.isCompute()) {
    CPR_ERROR(ERROR_DRAW_WRONG_SHADER, p_function, "cannot draw with a compute shader");
    return false;
  }
  // The pipeline first: it also brings constants shared between stages up to date.
  if (!backEnd.prepareGraphicsPipeline(commands, p_function)) return false;
  if (p_layout) vk::prepareVertexLayout(commands, *p_layout);
  // The argument buffer has to be transitioned here, since drawIndirect() itself records no
  // barrier.
  if (p_indirect) vk::transitionResource(commands, p_indirect, RESOURCE_STATE_INDIRECT_ARGUMENT);
  for (uint32_t stage = 0; stage < kComputeStage; ++stage)
    if (backEnd.stageLayout(stage).present && !gatherStage(commands, p_shader, stage)) return false;
  vk::openRendering(commands);
  ctx.state.applyDirtyState(commands);
  for (uint32_t stage = 0; stage < kComputeStage; ++stage)
    if (backEnd.stageLayout(stage).present && !bindStage(commands, backEnd, stage, VK_PIPELINE_BIND_POINT_GRAPHICS))
      return false;
  return true;
}

// The compute counterpart of prepareDraw(), with one stage and no targets or vertex data. It uses
// the same g_writes and g_sets arrays at index 5, so the entries of the graphics stages are not
// overwritten. The next draw finds no open scope and begins a new one.
bool vk::prepareDispatch(Shader& p_shader, VulkanAllocation* p_indirect, const char* p_function) {
  VulkanContext& ctx = vk::context();
  VkCommandBuffer commands = vk::commandBuffer();
  VulkanShader& backEnd = p_shader.backEnd();
  if (!backEnd.isCompute()) {
    CPR_ERROR(ERROR_DRAW_WRONG_SHADER, p_function, "cannot dispatch with a shader that has no compute stage");
    return false;
  }
  // Dispatches are not allowed inside a rendering scope.
  ctx.commandList.closeRendering();
  if (!backEnd.prepareComputePipeline(commands, p_function)) return false;
  if (p_indirect) vk::transitionResource(commands, p_indirect, RESOURCE_STATE_INDIRECT_ARGUMENT);
  if (!gatherStage(commands, p_shader, kComputeStage)) return false;
  return bindStage(commands, backEnd, kComputeStage, VK_PIPELINE_BIND_POINT_COMPUTE);
}

void vk::draw(uint32_t p_vertexCount, uint32_t p_instanceCount, uint32_t p_firstVertex) {
  vkCmdDraw(vk::commandBuffer(), p_vertexCount, p_instanceCount, p_firstVertex, 0);
  ++g_statistics.draws;
  vk::context().allocator.residencyCheck();
}

void vk::drawIndexed(uint32_t p_indexCount, uint32_t p_instanceCount, uint32_t p_firstIndex) {
  // The two trailing zeros are the vertex offset and the first instance, so indices address the
  // vertex buffers as they stand.
  vkCmdDrawIndexed(vk::commandBuffer(), p_indexCount, p_instanceCount, p_firstIndex, 0, 0);
  ++g_statistics.draws;
  vk::context().allocator.residencyCheck();
}

// p_buffer must be the one given to prepareDraw() as p_indirect, which puts it in the
// indirect-argument state. At p_offset it holds four 32-bit values for a plain draw (16 bytes) or
// five for an indexed one (20 bytes); Vulkan wants the offset to be a multiple of 4.
void vk::drawIndirect(VulkanAllocation* p_buffer, uint64_t p_offset, bool p_indexed) {
  // One command at the offset: Vulkan's draw arguments have Direct3D 12's layout.
  if (p_indexed)
    vkCmdDrawIndexedIndirect(vk::commandBuffer(), p_buffer->buffer, p_offset, 1, sizeof(VkDrawIndexedIndirectCommand));
  else
    vkCmdDrawIndirect(vk::commandBuffer(), p_buffer->buffer, p_offset, 1, sizeof(VkDrawIndirectCommand));
  vk::markUsed(p_buffer);
  ++g_statistics.draws;
  vk::context().allocator.residencyCheck();
}

void vk::dispatch(uint32_t p_x, uint32_t p_y, uint32_t p_z) {
  vkCmdDispatch(vk::commandBuffer(), p_x, p_y, p_z);
  ++g_statistics.dispatches;
  vk::context().allocator.residencyCheck();
}

// The GPU reads three 32-bit group counts, 12 bytes, at p_offset, in the x, y, z order of
// dispatch(). The buffer needs the transition made by prepareDispatch().
void vk::dispatchIndirect(VulkanAllocation* p_buffer, uint64_t p_offset) {
  vkCmdDispatchIndirect(vk::commandBuffer(), p_buffer->buffer, p_offset);
  vk::markUsed(p_buffer);
  ++g_statistics.dispatches;
  vk::context().allocator.residencyCheck();
}

void vk::shutdownDraw() {
  VkDevice device = vk::context().device;
  for (auto& [key, image] : g_standIns.images) {
    if (image.view) vkDestroyImageView(device, image.view, nullptr);
    image.image.resetNow();
  }
  g_standIns.images.clear();
  for (int component = 0; component < 3; ++component) {
    if (g_standIns.readViews[component]) vkDestroyBufferView(device, g_standIns.readViews[component], nullptr);
    if (g_standIns.writeViews[component]) vkDestroyBufferView(device, g_standIns.writeViews[component], nullptr);
    g_standIns.readViews[component] = g_standIns.writeViews[component] = VK_NULL_HANDLE;
  }
  g_standIns.readBuffer.resetNow();
  g_standIns.writeBuffer.resetNow();
  g_standIns.sampler.reset();
  // The sets belong to the descriptor staging pools and are not freed here; forgetting them keeps
  // bindStage() from matching a stale handle later.
  for (StageSetCache& cache : g_sets) cache = StageSetCache();
}

// The reference is to the live counters, which go on changing with later draws, so copy them to
// compare two moments. shutdownDraw() does not reset them.
const VulkanDrawStatistics& vk::drawStatistics() { return g_statistics; }

}  // namespace cpr
