// The identifier pass's numbering: materials in the order the bake meets them, parts unique
// across groups, and the part list the intersection program looks the hit triangle up in.
#include "bake/bakerpassids.h"

#include "bake/bakeidcolor.h"
#include "core/log.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// The parts (sub-meshes with one material) a source mesh adds to the trace scene.
uint32_t partCount(MeshSceneObject* p_mesh) {
  if (!p_mesh) return 0;
  std::vector<SubMeshDrawItem*> items;
  // The count must agree with the items that setIntersectionParams numbers for the same mesh, or
  // object identifiers of later groups would overlap or leave gaps.
  static_cast<TraceableMesh*>(p_mesh)->collectSubMeshRanges(items, false);
  return uint32_t(items.size());
}

}  // namespace

BakerPassIDs::~BakerPassIDs() { materialIds.clear(); }

void BakerPassIDs::beginBake(BakeContext& r_context) {
  BakerPassRaycast::beginBake(r_context);
  // Numbering restarts with the bake, not with the group, so a material used in several groups
  // keeps one identifier.
  materialIds.clear();
  nextObjectId = 0;
  m_wrapWarned = false;
}

void BakerPassIDs::finishBake(BakeContext& r_context) {
  (void)r_context;
  materialIds.clear();
  nextObjectId = 0;
  m_parts.clear();
  m_instanceParts.clear();
  m_partBuffer.destroy();
  m_wrapWarned = false;
}

void BakerPassIDs::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeIDs", {}});
}

uint32_t BakerPassIDs::wrapId(uint32_t p_id) {
  // An identifier equal to the limit becomes 0, and limit + 5 becomes 5. The flag holds the
  // warning to one per bake, since beginBake resets it.
  if (p_id < kBakeIdLimit) return p_id;
  if (!m_wrapWarned) {
    logWarning("more than %u identifiers in the bake; identifiers from %u on repeat the colours from 0", kBakeIdLimit - 1,
               kBakeIdLimit);
    m_wrapWarned = true;
  }
  return p_id % kBakeIdLimit;
}

uint32_t BakerPassIDs::materialIdOf(const MaterialResource* p_material) {
  auto found = materialIds.find(p_material);
  if (found != materialIds.end()) return found->second;
  // The size before insertion is the next free number: the first material met gets 0, the second
  // 1.
  const uint32_t id = uint32_t(materialIds.size());
  materialIds.emplace(p_material, id);
  return id;
}

void BakerPassIDs::setIntersectionParams(RaycastCallContext& r_call) {
  // 1. Object identifiers continue from the parts of the groups before this one.
  nextObjectId = 0;
  for (uint32_t g = 0; g < r_call.groupIndex && g < r_call.context->groupCount; ++g)
    for (const SmartReference<MeshSceneObject>& source : r_call.context->groups[g].sourceMeshes)
      nextObjectId += partCount(source.get());
  m_groupIndex = r_call.groupIndex;
  // 2. This group's parts in trace-scene order.
  m_parts.clear();
  m_instanceParts.clear();
  std::vector<uint32_t> words;
  const size_t instances = r_call.traceScene ? r_call.traceScene->instanceCount() : 0;
  std::vector<SubMeshDrawItem*> items;
  for (size_t i = 0; i < instances; ++i) {
    items.clear();
    r_call.traceScene->instanceItems(i, items);
    InstanceParts range{uint32_t(m_parts.size()), 0};
    for (SubMeshDrawItem* item : items) {
      Part part;
      // Index positions become triangle numbers: a start of 300 and a count of 60 give triangles
      // 100 up to, but not including, 120.
      part.firstTriangle = item->currentRange.indexStart / 3;
      part.endTriangle = part.firstTriangle + item->currentRange.indexCount / 3;
      part.materialId = wrapId(materialIdOf(item->effectiveMaterial()));
      // The counter itself keeps growing; just the stored identifier is wrapped.
      part.objectId = wrapId(nextObjectId++);
      m_parts.push_back(part);
      // Four 32-bit words make one record, matching the 16-byte shaderStride below. Both must
      // change together.
      words.insert(words.end(), {part.firstTriangle, part.endTriangle, bakeIdColorWord(part.materialId),
                                 bakeIdColorWord(part.objectId)});
      ++range.count;
    }
    // The first item serves as the key by which setSourceMeshParams finds this instance again; an
    // instance without items gets no entry.
    if (!items.empty()) m_instanceParts[items[0]] = range;
  }
  // A group without parts still gets one zeroed record, so the buffer is never created with size
  // 0.
  if (words.empty()) words.assign(4, 0u);
  m_partBuffer.destroy();
  cpr::BufferDesc desc;
  desc.data = words.data();
  desc.size = words.size() * sizeof(uint32_t);
  desc.type = cpr::BUFFER_SHADER;
  desc.shaderStride = 16;
  if (!m_partBuffer.create(desc)) logWarning("the identifier pass could not make its part list");
  cpr::Render::setBuffer("bIdParts", &m_partBuffer);
  cpr::Render::setInt("uGroupColor", int32_t(bakeIdColorWord(wrapId(r_call.groupIndex))));
}

// Depends on setIntersectionParams having run for the same group, since the part list, the
// instance map and the group index come from there.
void BakerPassIDs::setSourceMeshParams(RaycastCallContext& r_call) {
  // The instance being drawn: the one whose first item is the call's source instance.
  InstanceParts range;
  auto found = m_instanceParts.find(r_call.sourceInstance);
  if (found != m_instanceParts.end()) range = found->second;
  cpr::Render::setBuffer("bIdParts", &m_partBuffer);
  cpr::Render::setInt("uIdPartFirst", int32_t(range.first));
  cpr::Render::setInt("uIdPartCount", int32_t(range.count));
  // The check on the count avoids indexing m_parts when the instance was not found or the list is
  // empty.
  const Part first = range.count ? m_parts[range.first] : Part();
  cpr::Render::setInt("uMaterialID", int32_t(first.materialId));
  cpr::Render::setInt("uObjectID", int32_t(first.objectId));
  cpr::Render::setInt("uGroupID", int32_t(m_groupIndex));
}

}  // namespace orvo
