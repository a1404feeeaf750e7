// Exact position search: finds every vertex whose three position floats are bitwise equal to a
// given position. Used by the mesh's fused index map and by the wireframe and export code.
//
// A k-d tree with buckets of at most 8 points, built over the coordinates' bit patterns mapped
// to an order-preserving integer key, so that the split tests are integer compares and every
// bit pattern (-0.0, NaN) has one place: 0.0 and -0.0 are different positions, and all points
// with equal bits fall in the same bucket. A position with a NaN coordinate finds nothing.
// Points that all share one position cannot be split and stay in one bucket.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

class PositionSearch {
 public:
  struct Node {
    uint32_t first = 0;   // leaf: first slot in the point order; inner: index of the left child
    uint32_t count = 0;   // leaf: point count; inner: 0
    uint32_t split = 0;   // inner: keys below go left, the others right
    uint32_t axis = 3;    // 0..2 for inner nodes, 3 for leaves
  };

  bool empty() const { return m_order.empty(); }
  uint32_t size() const { return uint32_t(m_order.size()); }
  const std::vector<Node>& nodes() const { return m_nodes; }

 private:
  friend bool fuseVertexIndices(PositionSearch&, const float*, uint32_t);
  friend void findVerticesAtPosition(const PositionSearch&, const float*, std::vector<uint32_t>&);
  friend class PositionSearchBuilder;

  std::vector<Node> m_nodes;        // m_nodes[0] is the root
  std::vector<uint32_t> m_order;    // vertex numbers in leaf order
  std::vector<uint32_t> m_keys;     // 3 keys per slot of m_order
};

// Builds the search over p_count positions of 3 floats each; false (and an empty search) for a
// count of 0.
bool fuseVertexIndices(PositionSearch& r_search, const float* p_positions, uint32_t p_count);

// Appends every vertex at exactly p_position, in the tree's traversal order.
void findVerticesAtPosition(const PositionSearch& p_search, const float* p_position, std::vector<uint32_t>& r_found);

}  // namespace orvo
