// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SurfaceFlooder: the contiguous fill of the magic wand over the mesh surface. From the texel
// under the cursor it marks every texel of a texture that matches it (TexelMatch: colour, or
// direction for normal maps) and is connected to it across the surface, not merely across the
// texture. The result is a one-channel 8-bit mask of the texture's size (row 0 at v = 0).
//
//   per triangle    a span fill inside the triangle's pixel footprint (its texture-space
//                   triangle in pixels, in the unit tile of its lowest coordinates); pixels met
//                   outside the triangle are handed to the neighbour across the crossed edge
//   across an edge  neighbours whose corner pixels meet in texture space take the handed
//                   pixels as they are; across a UV seam each pixel is carried through the
//                   shared 3D surface (mapPixelAcrossSeam) into the neighbour's footprint
//   order           triangles depth-first from a stack of (triangle, seed pixels) records; a
//                   record none of whose pixels is new is dropped
//   budgets         at most max(1024, 20 x triangles) per-triangle fills and 2^31 - 1 pixel
//                   steps per flood
//
// Triangles of no area in texture space or in space (slivers left by welding or T-junctions)
// get no footprint and nothing is filled in them, but the surface runs on through them: pixels
// handed to one go on to the triangles with an area around it (through a chain of such slivers)
// whose pixel triangles hold them. Triangles whose footprint would span more than two tiles get
// no footprint and nothing crosses them.
// The footprints live only during a flood; the neighbour cache of the tracer survives between
// floods on the same mesh. Nothing is logged. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/trianglegeometry.h"
#include "core/vector.h"
#include "image/image.h"
#include "paint/surfacetracer.h"
#include "paint/texelmatch.h"

namespace orvo {

struct TriangleFootprint {
  uint32_t triangle = 0;
  Vector4 texcoord[3];  // (u', v', 0, 0): moved to the unit tile of the lowest coordinates
  Vector4 position[3];  // object space, w = 1
  int2 pixel[3];        // trunc((W - 1) u'), trunc((H - 1) v')
  int32_t x0 = 0, y0 = 0;  // the pixel triangle's box grown by 2 on every side
  int32_t width = 0, height = 0;
  uint8_t* visited = nullptr;  // width x height bytes, 255: handled for this triangle
  uint32_t imageWidth = 0, imageHeight = 0;
  // Edge k (corner pixel k to k + 1) as a x + b y + c: twice the signed area of the edge and
  // the pixel, exact in 64 bits.
  int64_t edgeA[3] = {0, 0, 0}, edgeB[3] = {0, 0, 0}, edgeC[3] = {0, 0, 0};
  bool onePixel = false;  // all three corners on one pixel: that pixel alone is inside
  // Per box row the first and last column inside the pixel triangle (first > last: none); the
  // inside of a triangle meets a row in one run, also where its corner pixels line up.
  int32_t* spanFirst = nullptr;
  int32_t* spanLast = nullptr;

  bool inBox(int32_t p_x, int32_t p_y) const {
    return p_x >= x0 && p_y >= y0 && p_x < x0 + width && p_y < y0 + height;
  }
  int64_t edge(int k, int32_t p_x, int32_t p_y) const { return edgeA[k] * p_x + edgeB[k] * p_y + edgeC[k]; }
  // Inside the pixel triangle, edges included, either winding.
  bool inside(int32_t p_x, int32_t p_y) const {
    if (!inBox(p_x, p_y)) return false;
    if (onePixel) return p_x == pixel[0].x && p_y == pixel[0].y;
    const int64_t e0 = edge(0, p_x, p_y), e1 = edge(1, p_x, p_y), e2 = edge(2, p_x, p_y);
    return !((e0 < 0 || e1 < 0 || e2 < 0) && (e0 > 0 || e1 > 0 || e2 > 0));
  }
  // The edge an outside pixel lies across: with s_k "edge k above 0", 2 when s0 = s1, else 0
  // when s1 = s2, else 1 (a pixel off a corner gets the edge opposite it).
  int crossedEdge(int32_t p_x, int32_t p_y) const {
    const bool s0 = edge(0, p_x, p_y) > 0, s1 = edge(1, p_x, p_y) > 0;
    if (s0 == s1) return 2;
    return s1 == (edge(2, p_x, p_y) > 0) ? 0 : 1;
  }
  // The edge functions and onePixel from the corner pixels.
  void setEdges();
  // Fills spanFirst and spanLast (height entries each) from the edge functions.
  void buildSpans();
  // The same as inside, through the row's run.
  bool insideRow(int32_t p_x, int32_t p_y) const {
    const uint32_t row = uint32_t(p_y - y0);
    return row < uint32_t(height) && p_x >= spanFirst[row] && p_x <= spanLast[row];
  }
  uint8_t& visitedAt(int32_t p_x, int32_t p_y) const {
    return visited[size_t(p_y - y0) * size_t(width) + size_t(p_x - x0)];
  }
};

struct FloodSeeds {
  int32_t triangle = -1;
  std::vector<uint32_t> pixels;  // y * W + x
};

class SurfaceFlooder : public SurfaceTracer {
 public:
  SurfaceFlooder();
  ~SurfaceFlooder() override;

  // The mask of the region of p_image connected to the texel at p_uv (first two values, wrapped
  // by their fractional part) over the mesh from p_startTriangle; null when the image is null,
  // holds no levels or a format that cannot be compared, or no mesh is set. p_tolerance from 0
  // to 1; p_normal when the image holds normals.
  ImageHandle flood(uint32_t p_startTriangle, const ImageHandle& p_image, const Vector4& p_uv, float p_tolerance,
                    bool p_normal);
  // One triangle's fill from its seed pixels; r_out gets the pixels handed to the neighbour
  // across each edge (triangle -1 where there is none).
  void floodTriangle(uint32_t p_triangle, std::vector<uint32_t>& r_seeds, const uint8_t* p_reference,
                     FloodSeeds (&r_out)[3]);
  // The triangle's footprint, built on first use during a flood; null when the triangle cannot
  // be read or has none (see above).
  TriangleFootprint* getFootprint(uint32_t p_triangle);
  // The pixel of p_to's footprint that pixel p_pixel of p_from's lies on in space (or one of
  // its eight neighbours inside p_to's pixel triangle); -1 for none.
  int64_t mapPixelAcrossSeam(uint32_t p_pixel, const TriangleFootprint& p_from, const TriangleFootprint& p_to) const;

  const ImageHandle& mask() const { return m_mask; }
  int32_t processedTriangles() const { return m_processed; }

 private:
  struct Arena;
  bool similar(int32_t p_x, int32_t p_y) const {
    return m_match.matches(m_reference, m_pixels + (size_t(p_y) * m_width + size_t(p_x)) * m_bytes);
  }
  void releaseFootprints();
  // Pixel number to (x, y); a shift for the usual power-of-two widths.
  void split(uint32_t p_pixel, int32_t& r_x, int32_t& r_y) const {
    if (m_shift >= 0) {
      r_x = int32_t(p_pixel & (m_width - 1));
      r_y = int32_t(p_pixel >> m_shift);
    } else {
      r_x = int32_t(p_pixel % m_width);
      r_y = int32_t(p_pixel / m_width);
    }
  }
  std::vector<uint32_t> takeBuffer();
  // Whether the triangle has no footprint because it has no area (after getFootprint).
  bool isFlat(uint32_t p_triangle) const;
  // Hands the pixels that p_from hands to the flat triangle p_flat on to the triangles with an
  // area beyond it (records in m_beyond).
  void handBeyondFlat(const TriangleFootprint& p_from, uint32_t p_flat, const std::vector<uint32_t>& p_pixels);

  // Per triangle its footprint in the arena; null before it is first reached.
  std::vector<TriangleFootprint*> m_footprintIndex;
  std::unique_ptr<Arena> m_arena;
  std::vector<uint32_t> m_hand[3];                   // the current triangle's hand-off lists
  std::vector<FloodSeeds> m_beyond;                  // pixels handed past flat neighbours
  std::vector<std::vector<uint32_t>> m_spareBuffers;  // seed lists to reuse
  ImageHandle m_mask;
  int32_t m_processed = 0;

  // The flood under way.
  TexelMatch m_match;
  const uint8_t* m_pixels = nullptr;
  const uint8_t* m_reference = nullptr;
  uint8_t* m_maskBytes = nullptr;
  uint32_t m_width = 0, m_height = 0, m_bytes = 0;
  int32_t m_shift = -1;  // log2 of the width when it is a power of two
};

}  // namespace orvo
