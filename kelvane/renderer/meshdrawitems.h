// The scene renderer's routines over lists of mesh draw items (one per visible sub-mesh):
// drawing their wireframes, drawing or dispatching them for a material pass, and ordering them
// by depth along a view direction.
//
// Each draw writes the item's values into the render context (transform values, object boxes,
// item number, a 10-bit identifier of its material, vertex colours, two-sidedness), multiplies the object's
// world matrix onto the model matrix stack for the draw, and lets the material bind its pass
// shader; items whose object has no mesh buffer, or whose material has no usable shader for
// the pass, are skipped. The material drawn is the override (shadow-catcher) material when the
// item has one.
//
// Main thread only, inside the GPU library's renderer.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bounds.h"

namespace cpr {
class RasterState;
}

namespace orvo {

class MaterialResource;
class SceneRenderContext;
struct MeshDrawRecord;
struct SubMeshDrawItem;

// The wireframe pass (4): every item's wireframe index range as a line list. Leaves the
// triangle-list primitive current.
void drawMeshItemsWireframe(const std::vector<SubMeshDrawItem*>& p_items, SceneRenderContext& p_context);

// Pass p_pass over the items. Pass 12 (shadows) skips objects that cast none; the others skip
// objects invisible to the camera and materials none of whose compiled passes is in the
// context's pass mask. Pass 11 draws the item's triangles, with p_twoSidedState pushed around
// the draw of objects that do not cull back faces; the other passes bind the buffers for
// compute work (from the item's first triangle when the context asks for per-item offsets)
// and dispatch indirectly from the context's argument buffer at byte 48.
void drawMeshItemsForPass(const std::vector<SubMeshDrawItem*>& p_items, uint32_t p_pass, SceneRenderContext& p_context,
                          const cpr::RasterState* p_twoSidedState);

// Items whose material (override first) has a merged requirement (draw order) above zero are
// flagged; the rest come first by ascending key, the flagged ones after them by descending key,
// where the key is the nearest extent of the object's world box along p_direction:
// sum over the axes of min(-d * min, -d * max).
void sortMeshItemsByDepth(std::vector<SubMeshDrawItem*>& r_items, const float p_direction[3]);

// The order the sort gives boxes with these requirement values (the item numbers in order).
std::vector<uint32_t> depthOrder(const std::vector<Bounds>& p_boxes, const std::vector<int32_t>& p_requirements,
                                 const float p_direction[3]);

// The item's object boxes in the context, as the materials read them: the local box first,
// the world box second (refraction takes its thickness from the latter).
void loadItemBounds(const MeshDrawRecord& p_record, SceneRenderContext& r_context);

// The 10-bit identifier of a material in the render context.
int32_t materialDrawHash(const MaterialResource* p_material);

}  // namespace orvo
