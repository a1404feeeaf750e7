// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// CoverageCull: on a device that is the CPU itself, the camera passes of large meshes draw
// only the triangles that can cover a pixel centre. A software rasteriser sets up, bins and
// walks every triangle it is given; a dense mesh seen from afar has most of its triangles
// between pixel centres, where they make no fragment in any pass. For each mesh range drawn
// with a new model-view-projection the four steps of "data/shader/scene/coverageCull.comp"
// project the mesh buffer's vertices, mark the triangles that may cover a centre, count them
// and copy their indices, in their order, into an index list of the range's own; the passes
// then draw that list indirectly.
// Because a dropped triangle would have produced no fragment, every target holds the same
// bytes as when the whole range is drawn.
//
//   beginFrame()                          once per frame: ranges drawn no longer are dropped,
//        │                                 the others are culled again at their next draw
//   bind(mesh buffer, range)              in a pass, with the item's transform on the model
//        │                                 stack and before the material binds its shader:
//        │                                 culls when the range, its matrix or the viewport
//        │                                 changed this frame; true: draw with draw() instead
//   draw()                                the list of the last bind, as an indirect draw
//
// Does not: cull on other devices (their rasterisers drop such triangles in hardware), into
// multisampled targets (their samples are not at the centres), ranges
// of fewer than kMinTriangles triangles, index buffers without their three-index view (16-bit
// or past the view's limit), or by facing or depth. Keeps, per
// range: 16 bytes per vertex of its mesh buffer, a mask word per 32 triangles, their offsets,
// the draw arguments and a full-size index list (12 bytes a triangle). Main thread only, like the GPU library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/smartreference.h"
#include "resource/shaderresource.h"

namespace orvo {

class MeshBuffer;

class CoverageCull {
 public:
  // Ranges below this many triangles are drawn whole.
  static constexpr uint32_t kMinTriangles = 65536;

  CoverageCull();
  ~CoverageCull();
  CoverageCull(const CoverageCull&) = delete;
  CoverageCull& operator=(const CoverageCull&) = delete;

  // Whether culling runs at all: not switched off, the device is the CPU and the programs
  // compiled (made at the first call).
  bool enabled();
  // On by default; tests compare frames drawn with and without it.
  void setEnabled(bool p_enabled);
  // The mesh ranges it keeps index lists for (those drawn in the current or the last frame).
  size_t rangeCount() const { return m_ranges.size(); }
  void beginFrame();
  // See above. p_indexStart and p_indexCount: the range's index entries. False when the range
  // is drawn whole (disabled, small, 16-bit, a failed allocation); the current output, shader
  // and vertex layout may have changed either way.
  bool bind(const MeshBuffer& p_meshBuffer, uint32_t p_indexStart, uint32_t p_indexCount);
  // The list of the last successful bind: its layout made current, drawn indirectly.
  void draw();

 private:
  struct Range;
  Range* findRange(const MeshBuffer& p_meshBuffer, uint32_t p_indexStart, uint32_t p_indexCount);
  bool cull(Range& r_range, const float* p_matrix, const int32_t (&p_viewport)[2]);

  std::vector<std::unique_ptr<Range>> m_ranges;
  Range* m_bound = nullptr;
  uint64_t m_frame = 0;
  int32_t m_state = -1;  // -1 not decided yet, 0 off, 1 on
  bool m_switchedOff = false;
  SmartReference<ShaderResource> m_programs[6];  // three projection forms, mark, scan, write
};

}  // namespace orvo
