// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The one loop that draws a list of mesh draw items for a render pass: it filters the items,
// loads each item's per-draw values into the render context, multiplies the item's transform
// onto the model stack, lets the material bind its shader variant for the pass (with the
// pass's permutation) and draws the item's index range.
//
// Main thread only, inside the GPU library's renderer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace cpr {
class Buffer;
class RasterState;
}

namespace orvo {

class CoverageCull;
class SceneRenderContext;
class ShaderPermutation;
struct SubMeshDrawItem;

// Told after each item whether it was drawn (tools and tests).
using DrawItemObserver = std::function<void(uint32_t p_index, bool p_drawn)>;

// Items whose object has no mesh buffer are skipped, and with p_skipHidden those invisible to
// the camera; in pass 1 so are materials whose shading flags share a bit with the context's
// skip mask. p_noCullState is pushed around the draws of objects that do not cull back faces.
// p_permutation may be null. The context's item index is the item's position in the list.
// With p_cull, each item's range is drawn through it when it takes the range (camera passes).
void drawMeshItems(int32_t p_pass, const std::vector<SubMeshDrawItem*>& p_items, SceneRenderContext& r_context,
                   const ShaderPermutation* p_permutation, const cpr::RasterState* p_noCullState, bool p_skipHidden,
                   const DrawItemObserver& p_observer = nullptr, CoverageCull* p_cull = nullptr);

// The hit shading of ray-traced passes 10 and 12: for each item (the context's item index is
// its position in the list, which the hits name as their object index) its material's compute
// variant of the pass, dispatched indirectly from p_arguments at p_offset (the groups that
// cover the hit list). Items without a mesh buffer or material are skipped.
void dispatchMeshItemsRT(int32_t p_pass, const std::vector<SubMeshDrawItem*>& p_items, SceneRenderContext& r_context,
                         const ShaderPermutation* p_permutation, const cpr::Buffer* p_arguments, uint64_t p_offset);

}  // namespace orvo
