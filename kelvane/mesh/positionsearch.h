// Exact position search: finds every vertex whose three position floats are bitwise equal to a
// given position. Used by the mesh's fused index map and by the wireframe and export code.
//
// The positions' bit patterns are mapped to integer keys (every bit pattern has one place, so
// 0.0 and -0.0 are different positions) and ordered by a 32-bit hash of the keys, then by the
// keys themselves: a stable radix sort on the hash and a small sort of the rare runs of
// equal hashes. The ordered points are cut into buckets of at most 8 points, and a binary tree
// of split values over the buckets leads a search to its bucket. All points of one position share one bucket, so a position with more than 8 copies
// gets a larger bucket of its own. A position with a NaN coordinate finds nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orvo {

class PositionSearch {
 public:
  struct Point {
    uint32_t hash;
    uint32_t key[3];
    uint32_t vertex;
  };
  struct Node {
    uint32_t hash = 0;            // inner: points below this hash and key lie to the left
    uint32_t key[3] = {0, 0, 0};
    uint32_t first = 0;           // inner: index of the left child (right is first + 1); leaf: first point
    uint32_t count = 0;           // leaf: point count; inner: 0
    bool leaf = true;
  };

  bool empty() const { return m_count == 0; }
  uint32_t size() const { return m_count; }
  // The points in traversal order (equal positions adjacent, in ascending vertex order).
  const Point* points() const { return m_points.get(); }
  const std::vector<Node>& nodes() const { return m_nodes; }

  static bool hasNaN(const Point& p_point);
  static bool samePosition(const Point& p_a, const Point& p_b) {
    return p_a.key[0] == p_b.key[0] && p_a.key[1] == p_b.key[1] && p_a.key[2] == p_b.key[2];
  }

 private:
  friend bool fuseVertexIndices(PositionSearch&, const float*, uint32_t);
  friend void findVerticesAtPosition(const PositionSearch&, const float*, std::vector<uint32_t>&);

  uint32_t m_count = 0;
  std::unique_ptr<Point[]> m_points;
  std::vector<Node> m_nodes;  // m_nodes[0] is the root
};

// Builds the search over p_count positions of 3 floats each; false (and an empty search) for a
// count of 0.
bool fuseVertexIndices(PositionSearch& r_search, const float* p_positions, uint32_t p_count);

// Appends every vertex at exactly p_position, in the tree's traversal order.
void findVerticesAtPosition(const PositionSearch& p_search, const float* p_position, std::vector<uint32_t>& r_found);

}  // namespace orvo
