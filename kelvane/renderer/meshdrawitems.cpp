// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/meshdrawitems.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "render/scenerendercontext.h"
#include "scene/meshdrawrecord.h"

namespace orvo {

namespace {

// Walks lists of sub-mesh items, turning each usable one into a wireframe draw, a triangle draw or
// an indirect dispatch, and reorders such lists by depth. Both draw routines follow one order per
// item: object values go into the shared render context, the world matrix onto the model stack,
// the material picks its shader from that context, and afterDraw closes the item. The context is
// overwritten item by item and not restored, so after a call it holds the last processed item's
// values.
constexpr uint32_t kWireframePass = 4;
constexpr uint32_t kTrianglePass = 11;
constexpr uint32_t kShadowPass = 12;
constexpr uint64_t kIndirectOffset = 48;

void copyBox(const Bounds& p_box, float (&r_box)[6]) {
  const float box[6] = {p_box.minimum.x, p_box.minimum.y, p_box.minimum.z,
                        p_box.maximum.x, p_box.maximum.y, p_box.maximum.z};
  std::copy(box, box + 6, r_box);
}

// The item's object values in the context: its world matrix, boxes and tangent settings.
void copyTransformValues(const MeshDrawRecord& p_record, SceneRenderContext& r_context) {
  std::memcpy(r_context.itemTransform, p_record.world.m, sizeof(r_context.itemTransform));
  loadItemBounds(p_record, r_context);
  r_context.tangentMethod = p_record.tangentSpace;
  r_context.tangentFlag = p_record.tangentCalculation;
}

// The object's world matrix multiplied onto the model stack; undone by the destructor.
class ModelScope {
 public:
  explicit ModelScope(const MeshDrawRecord& p_record) : m_mode(cpr::Mat::getMode()) {
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::pushMultiply(p_record.world.m);
  }
  // Runs on each way out of the loop body, including the continue for a missing shader, so pushes
  // and pops stay paired. The mode is set again first because code inside the scope may have
  // changed it.
  ~ModelScope() {
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::pop();
    cpr::Mat::setMode(m_mode);
  }
  ModelScope(const ModelScope&) = delete;
  ModelScope& operator=(const ModelScope&) = delete;

 private:
  uint32_t m_mode;
};

// Bit n stands for pass n: a material with passes 4 and 11 gives 16 + 2048 = 2064, which meets a
// context mask of 2048. The 32-bit shift limits this to pass numbers below 32.
uint32_t compiledPassMask(const MaterialResource& p_material) {
  uint32_t mask = 0;
  for (uint32_t pass = 0; pass < MATERIAL_PASS_COUNT; ++pass)
    if (p_material.hasPass(pass)) mask |= 1u << pass;
  return mask;
}

}  // namespace

void loadItemBounds(const MeshDrawRecord& p_record, SceneRenderContext& r_context) {
  copyBox(p_record.localBounds, r_context.bounds);
  copyBox(p_record.worldBounds, r_context.bounds2);
}

// The pointer is never dereferenced, so null also gets a value. With 1024 possible results two
// materials can share one, so it must not serve as a unique key.
int32_t materialDrawHash(const MaterialResource* p_material) {
  // 64-bit FNV-1 over the eight bytes of the material's address (its identity for as long as
  // it lives), least significant byte first; the low 10 bits.
  uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(p_material));
  uint64_t hash = 14695981039346656037ull;
  for (int i = 0; i < 8; ++i, value >>= 8) hash = (hash * 1099511628211ull) ^ (value & 0xFFu);
  return int32_t(hash & 1023u);
}

void drawMeshItemsWireframe(const std::vector<SubMeshDrawItem*>& p_items, SceneRenderContext& p_context) {
  for (const SubMeshDrawItem* item : p_items) {
    if (!item || !item->drawRecord || !item->drawRecord->meshBuffer) continue;
    const MeshDrawRecord& record = *item->drawRecord;
    MaterialResource* material = item->effectiveMaterial();
    copyTransformValues(record, p_context);
    ModelScope model(record);
    // The shader is requested once the context and matrix are in place; the uniforms below come
    // after it because they go to the shader it binds.
    if (!material || !material->getShaderVariant(kWireframePass, p_context, nullptr)) continue;
    const MeshBuffer& buffer = *record.meshBuffer;
    cpr::Render::setPrimitive(cpr::PRIMITIVE_LINES);
    cpr::Render::setVertexLayout(&buffer.wireframeVertexLayout());
    const float params0[2] = {buffer.texCoord0Params().offset, buffer.texCoord0Params().range};
    const float params1[2] = {buffer.texCoord1Params().offset, buffer.texCoord1Params().range};
    cpr::Render::setVec2Array("uMeshTexCoord0Params", params0, 1);
    cpr::Render::setVec2Array("uMeshTexCoord1Params", params1, 1);
    cpr::Render::drawIndexedFrom(item->currentRange.lineCount, item->currentRange.lineStart);
    material->afterDraw(kWireframePass);
  }
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
}

void drawMeshItemsForPass(const std::vector<SubMeshDrawItem*>& p_items, uint32_t p_pass, SceneRenderContext& p_context,
                          const cpr::RasterState* p_twoSidedState) {
  for (size_t i = 0; i < p_items.size(); ++i) {
    const SubMeshDrawItem* item = p_items[i];
    if (!item || !item->drawRecord || !item->drawRecord->meshBuffer) continue;
    const MeshDrawRecord& record = *item->drawRecord;
    MaterialResource* material = item->effectiveMaterial();
    if (!material) continue;
    // Shadow casting and camera visibility are separate tests: an object hidden from the camera
    // still reaches pass 12 if it casts shadows.
    if (p_pass == kShadowPass) {
      if (!record.castShadows) continue;
    } else if (record.invisibleToCamera || !(compiledPassMask(*material) & p_context.passMask)) {
      continue;
    }
    const MeshBuffer& buffer = *record.meshBuffer;
    copyTransformValues(record, p_context);
    // The position in the full list, skipped entries included, so the numbers can have gaps but
    // match p_items.
    p_context.itemIndex = int32_t(i);
    p_context.itemId = materialDrawHash(material);
    p_context.vertexColors = buffer.colorBuffer().valid();
    p_context.twoSided = !record.cullBackFaces;
    ModelScope model(record);
    if (!material->getShaderVariant(p_pass, p_context, nullptr)) continue;
    if (p_pass == kTrianglePass) {
      buffer.bind();
      if (p_context.twoSided) cpr::Render::pushRasterState(p_twoSidedState);
      cpr::Render::drawIndexedFrom(item->currentRange.indexCount, item->currentRange.indexStart);
      if (p_context.twoSided) cpr::Render::popRasterState();
    } else {
      // Three indices make a triangle, so an indexStart of 36 becomes triangle 12.
      buffer.bindShaderBuffers(p_context.perItemOffsets ? item->currentRange.indexStart / 3 : 0);
      // With no argument buffer nothing is dispatched, yet the buffers have been bound and
      // afterDraw still runs.
      if (p_context.indirectArguments) cpr::Render::dispatchIndirect(p_context.indirectArguments, kIndirectOffset);
    }
    material->afterDraw(p_pass);
  }
}

std::vector<uint32_t> depthOrder(const std::vector<Bounds>& p_boxes, const std::vector<int32_t>& p_requirements,
                                 const float p_direction[3]) {
  const size_t n = p_boxes.size();
  std::vector<float> keys(n);
  for (size_t i = 0; i < n; ++i) {
    const float lo[3] = {p_boxes[i].minimum.x, p_boxes[i].minimum.y, p_boxes[i].minimum.z};
    const float hi[3] = {p_boxes[i].maximum.x, p_boxes[i].maximum.y, p_boxes[i].maximum.z};
    float key = 0.0f;
    // Adding the smaller product per axis gives the least value of minus direction dot corner over
    // the box's eight corners. For direction (0, 0, 1), a box with z from 2 to 5 gets min(-2, -5)
    // = -5 and one from 1 to 3 gets -3: the first leads when both are unflagged, the second when
    // both are flagged.
    for (int a = 0; a < 3; ++a) key += std::min(-p_direction[a] * lo[a], -p_direction[a] * hi[a]);
    keys[i] = key;
  }
  // A requirement list shorter than the boxes is allowed; boxes past its end count as unflagged.
  auto flagged = [&](size_t i) { return i < p_requirements.size() && p_requirements[i] > 0; };
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // The stable sort keeps items with equal keys in their list order.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (flagged(a) != flagged(b)) return !flagged(a);
    return flagged(a) ? keys[a] > keys[b] : keys[a] < keys[b];
  });
  return order;
}

void sortMeshItemsByDepth(std::vector<SubMeshDrawItem*>& r_items, const float p_direction[3]) {
  std::vector<Bounds> boxes;
  std::vector<int32_t> requirements;
  for (const SubMeshDrawItem* item : r_items) {
    // Null items get a zero box and requirement 0 so that boxes, requirements and r_items share
    // one numbering, which the reordering below relies on.
    boxes.push_back(item ? item->worldBounds() : Bounds{{0, 0, 0}, {0, 0, 0}});
    const MaterialResource* material = item ? item->effectiveMaterial() : nullptr;
    requirements.push_back(material ? material->getDrawOrder() : 0);
  }
  const std::vector<uint32_t> order = depthOrder(boxes, requirements, p_direction);
  std::vector<SubMeshDrawItem*> sorted;
  sorted.reserve(r_items.size());
  for (uint32_t i : order) sorted.push_back(r_items[i]);
  r_items.swap(sorted);
}

}  // namespace orvo
