// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/surfaceflooder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mesh/meshquery.h"

namespace orvo {

namespace {

// Pixel steps left in the flood under way, shared by every flooder and reset by each flood.
int64_t g_pixelSteps = INT32_MAX;

// A triangle that was tried and has no footprint.
TriangleFootprint* const kNoFootprint = reinterpret_cast<TriangleFootprint*>(uintptr_t(1));
// A triangle that was tried and has no area in texture space or in space.
TriangleFootprint* const kFlatFootprint = reinterpret_cast<TriangleFootprint*>(uintptr_t(2));
// Flat triangles followed from one hand-off at most: a chain of slivers is short.
constexpr size_t kFlatChain = 64;

// C++ division drops the fraction towards zero, so a negative quotient with a remainder needs one
// less: -7 / 2 gives -3, and the floor is -4.
int64_t floodFloorDiv(int64_t p_a, int64_t p_b) {  // p_b > 0
  const int64_t q = p_a / p_b;
  return (p_a % p_b != 0 && p_a < 0) ? q - 1 : q;
}

// The mirror case: 7 / 2 gives 3 and becomes 4, while -7 / 2 gives -3, which already is the
// ceiling.
int64_t floodCeilDiv(int64_t p_a, int64_t p_b) {  // p_b > 0
  const int64_t q = p_a / p_b;
  return (p_a % p_b != 0 && p_a > 0) ? q + 1 : q;
}

}  // namespace

// Edge k gets the function a x + b y + c, which is 0 on the line through its two corner pixels and
// has opposite signs on its two sides. Corners (0,0), (4,0), (0,4) give 4y, -4x - 4y + 16 and 4x,
// which add up to 16 everywhere. The products are taken in 64 bits so that they cannot overflow.
void TriangleFootprint::setEdges() {
  for (int k = 0; k < 3; ++k) {
    const int2& e0 = pixel[k];
    const int2& e1 = pixel[(k + 1) % 3];
    edgeA[k] = int64_t(e0.y) - e1.y;
    edgeB[k] = int64_t(e1.x) - e0.x;
    edgeC[k] = int64_t(e0.x) * e1.y - int64_t(e0.y) * e1.x;
  }
  onePixel = pixel[0].x == pixel[1].x && pixel[0].x == pixel[2].x && pixel[0].y == pixel[1].y &&
             pixel[0].y == pixel[2].y;
}

// Solves the edge functions for x once per row, so the fill tests a pixel with two comparisons.
// For corners (0,0), (4,0), (0,4) row 1 gives x >= 0 and x <= 3. An empty row is stored as 1 to 0,
// which makes the test "x < first or x > last" true for every x. The edges, the box and the span
// arrays must be set before.
void TriangleFootprint::buildSpans() {
  const int32_t last = x0 + width - 1;
  // The three edge functions sum to twice the triangle's area everywhere: with an area, a pixel
  // is inside when every edge function has the area's sign or is 0.
  const int64_t area = edgeC[0] + edgeC[1] + edgeC[2];
  // Without one, the corner pixels lie on one line (the edges' functions are multiples of one
  // another, of both signs) and the inside is that line.
  int line = -1;
  // Two corners may share a pixel, and their edge function is 0 everywhere, so the first edge with
  // a direction is taken.
  if (area == 0 && !onePixel)
    for (int k = 0; k < 3 && line < 0; ++k)
      if (edgeA[k] != 0 || edgeB[k] != 0) line = k;
  for (int32_t row = 0; row < height; ++row) {
    const int64_t y = int64_t(y0) + row;
    int64_t first = x0, final = last;
    if (onePixel) {
      first = y == pixel[0].y ? pixel[0].x : 1;
      final = y == pixel[0].y ? pixel[0].x : 0;
    } else if (area == 0) {
      // On a level line a is 0 and its own row keeps the whole box width. Otherwise a row counts
      // only where the line meets a whole pixel: from (0,0) to (1,2), row 1 is empty and row 2 has
      // x = 1. The run is cut to the box, not to the corners.
      const int64_t a = edgeA[line], d = edgeB[line] * y + edgeC[line];
      if (a == 0) {
        if (d != 0) first = 1, final = 0;
      } else if (d % a != 0) {
        first = 1, final = 0;
      } else {
        first = final = -d / a;
      }
    } else {
      // Multiplying by the sign turns a triangle of either winding into the case where inside
      // means 0 or more for all three edges.
      const int64_t sign = area > 0 ? 1 : -1;
      for (int k = 0; k < 3; ++k) {
        const int64_t a = sign * edgeA[k], d = sign * (edgeB[k] * y + edgeC[k]);
        // a x + d >= 0
        if (a == 0) {
          // An emptied run stays empty, since the later steps only raise first and lower final.
          if (d < 0) first = 1, final = 0;
        } else if (a > 0) {
          // A pixel counts only when wholly on the right side of the bound, so the lower bound
          // rounds up and the upper one down.
          first = std::max(first, floodCeilDiv(-d, a));
        } else {
          final = std::min(final, floodFloorDiv(d, -a));
        }
      }
    }
    first = std::max<int64_t>(first, x0);
    final = std::min<int64_t>(final, last);
    if (first > final) first = 1, final = 0;
    spanFirst[row] = int32_t(first);
    spanLast[row] = int32_t(final);
  }
}

// Zeroed byte blocks for the footprints with their row runs and visited boxes, released at the
// end of each flood.
struct SurfaceFlooder::Arena {
  static constexpr size_t kBlock = size_t(1) << 20;
  std::vector<std::unique_ptr<uint8_t[]>> blocks;  // shared blocks, the last one being filled
  std::vector<std::unique_ptr<uint8_t[]>> large;   // one per footprint of more than a quarter block
  // Starting as full makes the first allocation open a block, so blocks.back() exists when it is
  // used.
  size_t used = kBlock;

  // The memory comes back zeroed, and the visited boxes rely on that as their unvisited state.
  // Requests above a quarter block get their own memory, so changing blocks wastes less than a
  // quarter of one.
  uint8_t* allocate(size_t p_bytes) {
    if (p_bytes > kBlock / 4) {
      large.emplace_back(new uint8_t[p_bytes]());
      return large.back().get();
    }
    if (used + p_bytes > kBlock) {
      blocks.emplace_back(new uint8_t[kBlock]());
      used = 0;
    }
    uint8_t* out = blocks.back().get() + used;
    // Rounding up to 16 keeps the next piece aligned: 20 bytes take 32.
    used += (p_bytes + 15) & ~size_t(15);
    return out;
  }
  // Frees the memory without running destructors for the footprints placed in it, so a footprint
  // must not own anything.
  void clear() {
    blocks.clear();
    large.clear();
    used = kBlock;
  }
};

SurfaceFlooder::SurfaceFlooder() : m_arena(new Arena) {}

SurfaceFlooder::~SurfaceFlooder() = default;

// Lists are empty when they go into m_spareBuffers, so the caller gets an empty one that still has
// its capacity.
std::vector<uint32_t> SurfaceFlooder::takeBuffer() {
  if (m_spareBuffers.empty()) return std::vector<uint32_t>();
  std::vector<uint32_t> buffer = std::move(m_spareBuffers.back());
  m_spareBuffers.pop_back();
  return buffer;
}

// The index goes together with the blocks its entries point into. Every footprint pointer handed
// out before is dead after this.
void SurfaceFlooder::releaseFootprints() {
  std::vector<TriangleFootprint*>().swap(m_footprintIndex);
  m_arena->clear();
}

// Builds a triangle's footprint on first use and keeps it for the rest of the flood. An index
// entry is null until tried, then one of the two markers or the footprint itself. Null is returned
// for both markers, and isFlat tells them apart.
TriangleFootprint* SurfaceFlooder::getFootprint(uint32_t p_triangle) {
  if (p_triangle >= m_footprintIndex.size()) return nullptr;
  TriangleFootprint* const at = m_footprintIndex[p_triangle];
  if (at == kNoFootprint || at == kFlatFootprint) return nullptr;
  if (at) return at;
  // Marked as tried up front, so each early return below leaves that mark and the triangle is not
  // examined again.
  m_footprintIndex[p_triangle] = kNoFootprint;
  const float* positions[3];
  const float* texcoords[3];
  if (!getMeshTrianglePointers(mesh(), p_triangle, positions, texcoords) || !texcoords[0] || !texcoords[1] ||
      !texcoords[2])
    return nullptr;
  TriangleFootprint f;
  f.triangle = p_triangle;
  f.imageWidth = m_width;
  f.imageHeight = m_height;
  float minU = texcoords[0][0], minV = texcoords[0][1];
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(positions[k][c])) return nullptr;
    if (!std::isfinite(texcoords[k][0]) || !std::isfinite(texcoords[k][1])) return nullptr;
    minU = std::min(minU, texcoords[k][0]);
    minV = std::min(minV, texcoords[k][1]);
  }
  // All corners move by the same whole tiles, so the lowest lands in 0 to 1 and the triangle keeps
  // its shape: u of 3.2, 3.6, 4.1 becomes 0.2, 0.6, 1.1.
  const float tileU = std::floor(minU), tileV = std::floor(minV);
  for (int k = 0; k < 3; ++k) {
    f.texcoord[k] = {texcoords[k][0] - tileU, texcoords[k][1] - tileV, 0.0f, 0.0f};
    f.position[k] = {positions[k][0], positions[k][1], positions[k][2], 1.0f};
  }
  // No area in texture space or in space: no pixel could be carried into or out of it.
  const Vector4* t = f.texcoord;
  const double uvArea = (double(t[1].x) - t[0].x) * (double(t[2].y) - t[0].y) -
                        (double(t[2].x) - t[0].x) * (double(t[1].y) - t[0].y);
  const Vector4* p = f.position;
  const double ax = double(p[1].x) - p[0].x, ay = double(p[1].y) - p[0].y, az = double(p[1].z) - p[0].z;
  const double bx = double(p[2].x) - p[0].x, by = double(p[2].y) - p[0].y, bz = double(p[2].z) - p[0].z;
  const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  // Kept apart from the other failures because a fill may pass over such a sliver to the triangles
  // behind it, which handBeyondFlat does.
  if (uvArea == 0.0 || cx * cx + cy * cy + cz * cz == 0.0) {
    m_footprintIndex[p_triangle] = kFlatFootprint;
    return nullptr;
  }
  const double sw = double(m_width) - 1.0, sh = double(m_height) - 1.0;
  double maxU = 0, maxV = 0, lowU = 1e30, lowV = 1e30;
  for (int k = 0; k < 3; ++k) {
    maxU = std::max(maxU, double(t[k].x));
    maxV = std::max(maxV, double(t[k].y));
    lowU = std::min(lowU, double(t[k].x));
    lowV = std::min(lowV, double(t[k].y));
  }
  // A triangle over more than two tiles is no painted surface; its box would be unbounded.
  if (maxU > 2.0 || maxV > 2.0) return nullptr;
  // The limit of two tiles just above also keeps these conversions in range for an int32.
  for (int k = 0; k < 3; ++k) f.pixel[k] = {int32_t(sw * t[k].x), int32_t(sh * t[k].y)};
  f.setEdges();
  // The box has two spare pixels on each side, so pixels just outside the triangle can be marked
  // too: columns 10 to 20 give x0 = 8 and width 15. It can therefore reach outside the image, down
  // to -2, and box coordinates need their own image test.
  f.x0 = int32_t(std::floor(sw * lowU)) - 2;
  f.y0 = int32_t(std::floor(sh * lowV)) - 2;
  f.width = int32_t(std::floor(sw * maxU)) + 2 - f.x0 + 1;
  f.height = int32_t(std::floor(sh * maxV)) + 2 - f.y0 + 1;
  // The footprint, its row runs and its visited box in one block: a triangle's fill touches
  // them together.
  const size_t head = (sizeof(TriangleFootprint) + 15) & ~size_t(15);
  // Two int32 per row, the first and the last pixel of its run.
  const size_t runs = (2 * sizeof(int32_t) * size_t(f.height) + 15) & ~size_t(15);
  uint8_t* block = m_arena->allocate(head + runs + size_t(f.width) * size_t(f.height));
  TriangleFootprint* stored = new (block) TriangleFootprint(f);
  stored->spanFirst = reinterpret_cast<int32_t*>(block + head);
  stored->spanLast = stored->spanFirst + f.height;
  stored->visited = block + head + runs;
  stored->buildSpans();
  // Replaces the mark only now that the footprint is complete. Blocks do not move, so the pointer
  // holds until releaseFootprints.
  m_footprintIndex[p_triangle] = stored;
  return stored;
}

// Meaningful only after getFootprint has tried the triangle; until then the entry is null and the
// answer is false.
bool SurfaceFlooder::isFlat(uint32_t p_triangle) const {
  return p_triangle < m_footprintIndex.size() && m_footprintIndex[p_triangle] == kFlatFootprint;
}

// Walks breadth-first over connected flat triangles and gives the pixels to the first triangles
// with a footprint behind them. The pixels still belong to p_from, so they are mapped straight
// from it. Results go to m_beyond, which flood moves onto its stack.
void SurfaceFlooder::handBeyondFlat(const TriangleFootprint& p_from, uint32_t p_flat,
                                    const std::vector<uint32_t>& p_pixels) {
  std::vector<uint32_t> chain{p_flat}, reached{p_from.triangle, p_flat};
  const uint64_t texels = uint64_t(m_width) * m_height;
  for (size_t at = 0; at < chain.size() && chain.size() <= kFlatChain; ++at) {
    TriangleNeighbours neighbours;
    if (!getTriangleNeighbours(chain[at], neighbours)) continue;
    for (int k = 0; k < 3; ++k) {
      const int32_t n = neighbours.neighbour[k];
      if (n < 0 || std::find(reached.begin(), reached.end(), uint32_t(n)) != reached.end()) continue;
      reached.push_back(uint32_t(n));
      TriangleFootprint* g = getFootprint(uint32_t(n));
      if (!g) {
        if (isFlat(uint32_t(n))) chain.push_back(uint32_t(n));
        continue;
      }
      // Two corner pairs less than 4 pixels apart, counted as |dx| + |dy|, mean that the triangles
      // lie side by side in the image and the pixel index can stay. (100,50) and (102,51) are 3
      // apart and count.
      int close = 0;
      for (int i = 0; i < 3 && close < 2; ++i)
        for (int j = 0; j < 3 && close < 2; ++j)
          if (std::abs(p_from.pixel[i].x - g->pixel[j].x) + std::abs(p_from.pixel[i].y - g->pixel[j].y) < 4) ++close;
      // Only the pixels that land inside: the flat triangle's other neighbours take the rest, and
      // a pixel given to a triangle that cannot fill it would keep it from the one that can.
      FloodSeeds record;
      record.triangle = n;
      record.pixels = takeBuffer();
      for (uint32_t p : p_pixels) {
        int64_t q = p;
        if (close < 2) q = mapPixelAcrossSeam(p, p_from, *g);
        if (q < 0 || uint64_t(q) >= texels) continue;
        int32_t x, y;
        split(uint32_t(q), x, y);
        if (g->inside(x, y)) record.pixels.push_back(uint32_t(q));
      }
      if (!record.pixels.empty()) m_beyond.push_back(std::move(record));
      else m_spareBuffers.push_back(std::move(record.pixels));
    }
  }
}

// Carries a pixel to another triangle through space: pixel centre to UV, to barycentric weights in
// p_from, to a point on its plane, to weights in p_to, to that triangle's UV and pixel. The
// weights may lie outside 0 to 1, as the pixel is usually just past the shared edge. Returns -1
// when it lands on no pixel of p_to.
int64_t SurfaceFlooder::mapPixelAcrossSeam(uint32_t p_pixel, const TriangleFootprint& p_from,
                                           const TriangleFootprint& p_to) const {
  if (!p_to.visited || !p_from.visited) return -1;
  const uint32_t w = p_from.imageWidth, h = p_from.imageHeight;
  if (w == 0 || h == 0) return -1;
  const float u = (float(p_pixel % w) + 0.5f) / float(w), v = (float(p_pixel / w) + 0.5f) / float(h);
  const Vector4* a = p_from.texcoord;
  const float4 weights = barycentric2D(u, v, {a[0].x, a[0].y}, {a[1].x, a[1].y}, {a[2].x, a[2].y});
  if (!std::isfinite(weights.x) || !std::isfinite(weights.y) || !std::isfinite(weights.z)) return -1;
  const Vector4* q = p_from.position;
  const Vector4 point = {weights.x * q[0].x + weights.y * q[1].x + weights.z * q[2].x,
                         weights.x * q[0].y + weights.y * q[1].y + weights.z * q[2].y,
                         weights.x * q[0].z + weights.y * q[1].z + weights.z * q[2].z, 1.0f};
  const Vector4 b = barycentricCoordinates(point, p_to.position[0], p_to.position[1], p_to.position[2]);
  const Vector4* c = p_to.texcoord;
  const double tu = double(b.x) * c[0].x + double(b.y) * c[1].x + double(b.z) * c[2].x;
  const double tv = double(b.x) * c[0].y + double(b.y) * c[1].y + double(b.z) * c[2].y;
  if (!std::isfinite(tu) || !std::isfinite(tv)) return -1;
  const double px = std::trunc(tu * w), py = std::trunc(tv * h);
  // Tested before the conversion so that the values fit an int32. The small slack admits a pixel
  // just off the image whose neighbour may still be inside.
  if (px < -2.0 || py < -2.0 || px > double(w) + 1.0 || py > double(h) + 1.0) return -1;
  const int32_t x = int32_t(px), y = int32_t(py);
  auto inImage = [&](int32_t p_x, int32_t p_y) { return p_x >= 0 && p_y >= 0 && p_x < int32_t(w) && p_y < int32_t(h); };
  if (inImage(x, y) && p_to.inside(x, y)) return int64_t(y) * w + x;
  // Rounding can miss the triangle by one pixel, so the eight around are tried, sides before
  // diagonals, and the first one inside is taken.
  static const int32_t kAround[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& step : kAround) {
    const int32_t nx = x + step[0], ny = y + step[1];
    if (inImage(nx, ny) && p_to.inside(nx, ny)) return int64_t(ny) * w + nx;
  }
  return -1;
}

// Scanline fill of one triangle. It uses up r_seeds, writes the mask and collects the pixels that
// leave the triangle by the edge they cross. Those become seeds for the neighbour over that edge
// in r_out, or go to m_beyond when that neighbour is flat.
void SurfaceFlooder::floodTriangle(uint32_t p_triangle, std::vector<uint32_t>& r_seeds, const uint8_t* p_reference,
                                   FloodSeeds (&r_out)[3]) {
  for (FloodSeeds& out : r_out) {
    out.triangle = -1;
    out.pixels.clear();
  }
  TriangleFootprint* f = getFootprint(p_triangle);
  if (!f) return;
  m_reference = p_reference;
  // The scan works on copies: its byte stores could otherwise alias every member it reads.
  const TexelMatch match = m_match;
  const uint8_t* const pixels = m_pixels;
  uint8_t* const maskBytes = m_maskBytes;
  const uint32_t imageWidth = m_width, bytes = m_bytes;
  const int32_t w = int32_t(m_width), h = int32_t(m_height);
  const int32_t x0 = f->x0, y0 = f->y0, boxWidth = f->width, boxHeight = f->height;
  const int32_t xLast = x0 + boxWidth - 1, yLast = y0 + boxHeight - 1;
  uint8_t* const visited = f->visited;
  const int32_t* const spanFirst = f->spanFirst;
  const int32_t* const spanLast = f->spanLast;
  const int32_t shift = m_shift;
  auto inBox = [=](int32_t p_x, int32_t p_y) { return p_x >= x0 && p_y >= y0 && p_x <= xLast && p_y <= yLast; };
  auto visitedAt = [=](int32_t p_x, int32_t p_y) -> uint8_t& {
    return visited[size_t(p_y - y0) * size_t(boxWidth) + size_t(p_x - x0)];
  };
  // With a power-of-two width the split is a mask and a shift: at width 1024, pixel 5130 is x =
  // 10, y = 5.
  auto split = [=](uint32_t p_pixel, int32_t& r_x, int32_t& r_y) {
    if (shift >= 0) {
      r_x = int32_t(p_pixel & (imageWidth - 1));
      r_y = int32_t(p_pixel >> shift);
    } else {
      r_x = int32_t(p_pixel % imageWidth);
      r_y = int32_t(p_pixel / imageWidth);
    }
  };
  auto similar = [=](int32_t p_x, int32_t p_y) {
    return match.matches(p_reference, pixels + (size_t(p_y) * imageWidth + size_t(p_x)) * bytes);
  };

  // Drops seeds outside the box or already visited, in place. If none is left the call returns
  // before m_processed is raised, so it costs nothing of the flood's budget.
  size_t kept = 0;
  for (uint32_t p : r_seeds) {
    int32_t x, y;
    split(p, x, y);
    if (inBox(x, y) && !visitedAt(x, y)) r_seeds[kept++] = p;
  }
  r_seeds.resize(kept);
  if (r_seeds.empty()) return;

  std::vector<uint32_t>(&hand)[3] = m_hand;
  for (std::vector<uint32_t>& list : hand) list.clear();
  // Pixels outside the image are dropped here, so a run that wraps at the right border writes
  // column 0 of its row into the list itself.
  auto handOff = [&](int32_t p_x, int32_t p_y) {
    if (p_x < 0 || p_y < 0 || p_x >= w || p_y >= h) return;
    hand[f->crossedEdge(p_x, p_y)].push_back(uint32_t(p_y) * imageWidth + uint32_t(p_x));
  };
  int64_t steps = g_pixelSteps;
  while (!r_seeds.empty()) {
    const uint32_t p = r_seeds.back();
    r_seeds.pop_back();
    int32_t sx, y;
    split(p, sx, y);
    // Tested again, since a run filled after the seed was pushed may have covered it.
    if (!inBox(sx, y) || visitedAt(sx, y)) continue;
    // The runs of this row and of the rows above and below inside the pixel triangle.
    const int32_t row = y - y0;
    const int32_t first = spanFirst[row], last = spanLast[row];
    const bool hasAbove = row > 0, hasBelow = row + 1 < boxHeight;
    // A row outside the box gets the empty run 1 to 0, so all its pixels count as outside the
    // triangle.
    const int32_t firstAbove = hasAbove ? spanFirst[row - 1] : 1, lastAbove = hasAbove ? spanLast[row - 1] : 0;
    const int32_t firstBelow = hasBelow ? spanFirst[row + 1] : 1, lastBelow = hasBelow ? spanLast[row + 1] : 0;
    int32_t x = sx;
    bool rejected = false;
    // Walks left to the start of the run without marking the matching pixels; the pass to the
    // right does that. It stops one pixel before the run, hence the ++x below. A seed that lies
    // outside the triangle is handed on, and the fill starts to its right.
    while (x >= x0) {
      if (x < first || x > last) {
        handOff(x, y);
        if (inBox(x, y)) visitedAt(x, y) = 255;
        break;
      }
      if (!similar(x, y)) {
        // A seed that does not match starts nothing: the span right of it is not connected
        // to it.
        if (x == sx) {
          visitedAt(x, y) = 255;
          rejected = true;
        }
        break;
      }
      if (x == x0) handOff(x0 - 1, y);
      if (--x < 0) break;
    }
    if (rejected) continue;
    bool seededAbove = false, seededBelow = false;
    // Shifted by x0 so that it takes image columns; only columns inside the box may be used with
    // it.
    uint8_t* const visitedRow = visited + size_t(row) * size_t(boxWidth) - x0;
    uint8_t* const maskRow = maskBytes + size_t(y) * imageWidth;
    for (++x; x < w; ++x) {
      // With no steps left the runs end at once, while the outer loop still empties the seed list.
      if (steps <= 0) break;
      --steps;
      if (x < first || x > last) {
        if (inBox(x, y) && !visitedRow[x]) {
          handOff(x, y);
          visitedRow[x] = 255;
        }
        break;
      }
      if (!similar(x, y)) break;
      visitedRow[x] = 255;
      maskRow[x] = 255;
      if (y > 0) {
        const bool matched = similar(x, y - 1);
        // One seed per connected stretch is enough, as its own run finds the rest: matches at 3,
        // 4, 5 and 7 give seeds at 3 and 7.
        if (!seededAbove) {
          if (matched) {
            r_seeds.push_back(uint32_t(y - 1) * imageWidth + uint32_t(x));
            seededAbove = true;
          }
        } else if (!matched) {
          seededAbove = false;
        }
        // Handed over whether it matches or not; the neighbour's own fill tests it and rejects it
        // there.
        if (x < firstAbove || x > lastAbove) handOff(x, y - 1);
      }
      if (y + 1 < h) {
        const bool matched = similar(x, y + 1);
        if (!seededBelow) {
          if (matched) {
            r_seeds.push_back(uint32_t(y + 1) * imageWidth + uint32_t(x));
            seededBelow = true;
          }
        } else if (!matched) {
          seededBelow = false;
        }
        if (x < firstBelow || x > lastBelow) handOff(x, y + 1);
      }
    }
    // The run reached the right border inside the triangle's reach: the texture wraps.
    if (x == w && !(w >= first && w <= last)) hand[f->crossedEdge(w, y)].push_back(uint32_t(y) * imageWidth);
  }
  g_pixelSteps = steps;
  ++m_processed;

  TriangleNeighbours neighbours;
  if (!getTriangleNeighbours(p_triangle, neighbours)) return;
  const uint64_t texels = uint64_t(m_width) * m_height;
  for (int k = 0; k < 3; ++k) {
    const int32_t n = neighbours.neighbour[k];
    if (n < 0) continue;
    // Set even when no pixel crossed the edge, so callers must look at the pixel list as well.
    r_out[k].triangle = n;
    if (hand[k].empty()) continue;
    TriangleFootprint* g = getFootprint(uint32_t(n));
    if (!g) {
      if (isFlat(uint32_t(n))) handBeyondFlat(*f, uint32_t(n), hand[k]);
      continue;
    }
    int close = 0;
    for (int i = 0; i < 3 && close < 2; ++i)
      for (int j = 0; j < 3 && close < 2; ++j)
        if (std::abs(f->pixel[i].x - g->pixel[j].x) + std::abs(f->pixel[i].y - g->pixel[j].y) < 4) ++close;
    std::vector<uint32_t>& out = r_out[k].pixels;
    // flood moves filled lists onto its stack, which leaves this one without storage.
    if (out.capacity() == 0) out = takeBuffer();
    for (uint32_t p : hand[k]) {
      if (close >= 2) {
        int32_t x, y;
        split(p, x, y);
        if (g->inBox(x, y) && p < texels) out.push_back(p);
      } else {
        const int64_t q = mapPixelAcrossSeam(p, *f, *g);
        if (q >= 0 && uint64_t(q) < texels) out.push_back(uint32_t(q));
      }
    }
  }
}

// Fills from the texel under p_uv and passes from triangle to triangle until no new pixels arrive
// or a budget runs out. Returns an empty handle when the image, mesh or format cannot be used, and
// the mask with nothing filled when p_uv is not finite.
ImageHandle SurfaceFlooder::flood(uint32_t p_startTriangle, const ImageHandle& p_image, const Vector4& p_uv,
                                  float p_tolerance, bool p_normal) {
  if (!hasLevels(p_image) || !mesh() || triangleCount() == 0) return ImageHandle();
  const ImageLevel& level = p_image->level(0, 0);
  m_width = level.width;
  m_height = level.height;
  const uint64_t texels = uint64_t(m_width) * m_height;
  if (texels == 0 || texels > uint64_t(UINT32_MAX)) return ImageHandle();
  // 4194304 bytes at 1024 by 1024 give 4 per texel. The matcher must expect the same number, or
  // the fill would read at wrong places.
  m_bytes = uint32_t((level.byteSize / m_width) / m_height);
  m_shift = (m_width & (m_width - 1)) == 0 ? __builtin_ctz(m_width) : -1;
  if (!m_match.setup(p_image->format(), p_normal, p_tolerance) || m_bytes != m_match.bytesPerTexel())
    return ImageHandle();
  m_pixels = level.data;
  m_processed = 0;
  g_pixelSteps = INT32_MAX;

  ImageDesc desc;
  desc.width = m_width;
  desc.height = m_height;
  desc.format = cpr::R8;
  m_mask = createImage(desc);
  if (!hasLevels(m_mask)) return ImageHandle();
  m_maskBytes = m_mask->level(0, 0).data;
  const float u = p_uv.x, v = p_uv.y;
  if (!std::isfinite(u) || !std::isfinite(v)) return m_mask;
  // The texel under the sample's place in the tile: texel k covers [k / size, (k + 1) / size).
  const uint32_t sx = std::min(m_width - 1, uint32_t(double(m_width) * (double(u) - std::floor(double(u)))));
  const uint32_t sy = std::min(m_height - 1, uint32_t(double(m_height) * (double(v) - std::floor(double(v)))));
  // All pixels are compared with this one texel, not with their neighbours, so the tolerance does
  // not add up along a gradient.
  const uint8_t* reference = m_pixels + (size_t(sy) * m_width + sx) * m_bytes;

  m_footprintIndex.assign(triangleCount(), nullptr);
  // Marks pixels handed to any triangle, whereas the visited boxes belong to one triangle each.
  std::vector<uint8_t> seen(texels, 0);
  std::vector<FloodSeeds> stack;
  stack.push_back({int32_t(p_startTriangle), {sy * m_width + sx}});
  // 10 triangles get 1024 fills, 1000 triangles get 20000.
  const int64_t budget = std::max<int64_t>(1024, 20 * int64_t(triangleCount()));
  FloodSeeds out[3];
  while (!stack.empty() && m_processed < budget) {
    FloodSeeds record = std::move(stack.back());
    stack.pop_back();
    bool fresh = false;
    // A record is worked on only if at least one of its pixels is new, which stops two triangles
    // from passing the same pixels back and forth. Once it is, all its pixels go in as seeds.
    for (uint32_t p : record.pixels) {
      if (p >= texels) continue;
      fresh |= seen[p] == 0;
      seen[p] = 1;
    }
    if (fresh && record.triangle >= 0) {
      m_beyond.clear();
      floodTriangle(uint32_t(record.triangle), record.pixels, reference, out);
      for (FloodSeeds& next : m_beyond) stack.push_back(std::move(next));
      for (FloodSeeds& next : out)
        if (next.triangle != -1 && !next.pixels.empty()) stack.push_back(std::move(next));
    }
    record.pixels.clear();
    // Cleared first, as takeBuffer hands the list out as it is.
    m_spareBuffers.push_back(std::move(record.pixels));
  }
  releaseFootprints();
  // These pointers lead into the image and the mask and are valid only during the flood.
  m_pixels = nullptr;
  m_reference = nullptr;
  m_maskBytes = nullptr;
  return m_mask;
}

}  // namespace orvo
