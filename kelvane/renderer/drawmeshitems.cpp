// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/drawmeshitems.h"

#include <cstring>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "render/scenerendercontext.h"
#include "renderer/coveragecull.h"
#include "renderer/meshdrawitems.h"
#include "scene/meshdrawrecord.h"

namespace orvo {

namespace {

constexpr int32_t kRayTracedPrepass = 1;

// The item's values the materials read: culling, identity, its object's matrix, boxes and
// tangent settings, vertex colours; the subroutines' per-item outputs start over.
void loadItem(const SubMeshDrawItem& p_item, const MaterialResource& p_material, uint32_t p_index,
              SceneRenderContext& r_context) {
  const MeshDrawRecord& record = *p_item.drawRecord;
  r_context.backfaceCulling = record.cullBackFaces;
  r_context.twoSided = !record.cullBackFaces;
  // The context is shared by all items of the list, so whatever the previous item's material left
  // here must be wiped before the next one reads it.
  std::memset(r_context.objectParams, 0, sizeof(r_context.objectParams));
  r_context.objectValueA = r_context.objectValueB = 0.0f;
  r_context.itemIndex = p_index;
  r_context.normalAdjust = 1.0f;
  r_context.normalStrict = false;
  // The hash is cut to its low 32 bits, so different materials can in principle share an id.
  r_context.itemId = uint32_t(materialDrawHash(&p_material));
  r_context.hasDeformBuffer = false;
  std::memcpy(r_context.itemTransform, record.world.m, sizeof(r_context.itemTransform));
  loadItemBounds(record, r_context);
  r_context.tangentMethod = record.tangentSpace;
  r_context.tangentFlag = record.tangentCalculation;
  r_context.vertexColors = record.meshBuffer->colorBuffer().valid();
}

}  // namespace

// Each item goes through filter, context load, matrix push, optional cull, shader bind and draw,
// and the matrix stack is restored whether or not the draw happened.
void drawMeshItems(int32_t p_pass, const std::vector<SubMeshDrawItem*>& p_items, SceneRenderContext& r_context,
                   const ShaderPermutation* p_permutation, const cpr::RasterState* p_noCullState, bool p_skipHidden,
                   const DrawItemObserver& p_observer, CoverageCull* p_cull) {
  const uint32_t pass = uint32_t(p_pass);
  for (size_t i = 0; i < p_items.size(); ++i) {
    bool drawn = false;
    const SubMeshDrawItem* item = p_items[i];
    MaterialResource* material = item ? item->effectiveMaterial() : nullptr;
    const MeshDrawRecord* record = item ? item->drawRecord : nullptr;
    // The order matters: the tests for a null record and a null material come first, and
    // short-circuiting keeps the later ones from dereferencing them.
    const bool skip = !record || !record->meshBuffer || !material || (p_skipHidden && record->invisibleToCamera) ||
                      (p_pass == kRayTracedPrepass && (uint32_t(material->getDrawFlags()) & r_context.materialSkipMask));
    if (!skip) {
      loadItem(*item, *material, uint32_t(i), r_context);
      // The caller's matrix mode is remembered because the push must land on the model stack,
      // whichever stack was current.
      const uint32_t mode = cpr::Mat::getMode();
      cpr::Mat::setMode(cpr::Mat::MODEL);
      cpr::Mat::pushMultiply(record->world.m);
      // The cull runs its own programs, so it comes before the material binds its shader.
      const bool culled =
          p_cull && p_cull->bind(*record->meshBuffer, item->currentRange.indexStart, item->currentRange.indexCount);
      // Without a usable variant nothing is drawn, but the code below still pops the matrix, and
      // the observer hears false.
      if (material->getShaderVariant(pass, r_context, p_permutation)) {
        // The same flag decides the pop after the draw. Nothing in between is handed the context,
        // so push and pop stay paired.
        if (!r_context.backfaceCulling) cpr::Render::pushRasterState(p_noCullState);
        cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
        record->meshBuffer->bind();
        if (culled)
          p_cull->draw();
        else
          cpr::Render::drawIndexedFrom(item->currentRange.indexCount, item->currentRange.indexStart);
        if (!r_context.backfaceCulling) cpr::Render::popRasterState();
        if (material->hasPass(pass)) material->afterDraw(pass);
        drawn = true;
      }
      // The mode is set again before the pop, so that it hits the model stack even if the cull or
      // the material changed the mode meanwhile; then the caller's mode returns.
      cpr::Mat::setMode(cpr::Mat::MODEL);
      cpr::Mat::pop();
      cpr::Mat::setMode(mode);
    }
    // Outside the skip test, so the observer is called once per list position, null and filtered
    // items included.
    if (p_observer) p_observer(uint32_t(i), drawn);
  }
  // Runs for an empty list too, so the primitive type on return does not depend on the items.
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
}

// Shares the item loading and matrix handling of drawMeshItems, but binds no mesh, pushes no
// raster state and reports to no observer, since the work is a compute dispatch.
void dispatchMeshItemsRT(int32_t p_pass, const std::vector<SubMeshDrawItem*>& p_items, SceneRenderContext& r_context,
                         const ShaderPermutation* p_permutation, const cpr::Buffer* p_arguments, uint64_t p_offset) {
  const uint32_t pass = uint32_t(p_pass);
  for (size_t i = 0; i < p_items.size(); ++i) {
    const SubMeshDrawItem* item = p_items[i];
    MaterialResource* material = item ? item->effectiveMaterial() : nullptr;
    const MeshDrawRecord* record = item ? item->drawRecord : nullptr;
    // A skipped item still uses up its index: in a list of A, null, C the last one is loaded as
    // item 2, which is what keeps the indices in step with the hits.
    if (!record || !record->meshBuffer || !material) continue;
    loadItem(*item, *material, uint32_t(i), r_context);
    const uint32_t mode = cpr::Mat::getMode();
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::pushMultiply(record->world.m);
    if (material->getShaderVariant(pass, r_context, p_permutation)) {
      // All items read the same arguments, so each material's dispatch runs over the same number
      // of groups.
      cpr::Render::dispatchIndirect(p_arguments, p_offset);
      if (material->hasPass(pass)) material->afterDraw(pass);
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::pop();
    cpr::Mat::setMode(mode);
  }
}

}  // namespace orvo
