#include "mesh/positionsearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvo {

namespace {

constexpr uint32_t kBucketSize = 8;

// Maps float bits to an unsigned key whose order follows the floats' order (-0.0 just below
// 0.0, NaNs beyond the infinities), so a total order exists for every bit pattern.
inline uint32_t orderKey(float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, 4);
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

}  // namespace

class PositionSearchBuilder {
 public:
  PositionSearchBuilder(PositionSearch& p_search, const float* p_positions, uint32_t p_count) : m_search(p_search) {
    m_points.resize(p_count);
    for (uint32_t i = 0; i < p_count; ++i) {
      m_points[i] = {{orderKey(p_positions[3 * size_t(i)]), orderKey(p_positions[3 * size_t(i) + 1]),
                      orderKey(p_positions[3 * size_t(i) + 2])},
                     i};
    }
  }

  void build() {
    m_search.m_nodes.clear();
    m_search.m_nodes.reserve(m_points.size() / 4 + 1);
    m_search.m_nodes.emplace_back();
    // An explicit stack: a deep tree (many points on a line of distinct keys) cannot overflow it.
    struct Task {
      uint32_t node, first, count;
    };
    std::vector<Task> stack{{0, 0, uint32_t(m_points.size())}};
    while (!stack.empty()) {
      Task task = stack.back();
      stack.pop_back();
      uint32_t axis = 3, split = 0, leftCount = 0;
      if (task.count > kBucketSize) chooseSplit(task.first, task.count, axis, split, leftCount);
      PositionSearch::Node& node = m_search.m_nodes[task.node];
      if (axis == 3) {
        node = {task.first, task.count, 0, 3};
        continue;
      }
      uint32_t left = uint32_t(m_search.m_nodes.size());
      m_search.m_nodes[task.node] = {left, 0, split, axis};
      m_search.m_nodes.emplace_back();
      m_search.m_nodes.emplace_back();
      stack.push_back({left + 1, task.first + leftCount, task.count - leftCount});
      stack.push_back({left, task.first, leftCount});
    }
    m_search.m_order.resize(m_points.size());
    m_search.m_keys.resize(m_points.size() * 3);
    for (size_t i = 0; i < m_points.size(); ++i) {
      m_search.m_order[i] = m_points[i].vertex;
      std::memcpy(&m_search.m_keys[3 * i], m_points[i].key, 12);
    }
  }

 private:
  struct Point {
    uint32_t key[3];
    uint32_t vertex;
  };

  // Splits on the axis of widest key range at the median key; points with the median key go
  // right unless that empties the left side, in which case the minimum keys go left. Leaves
  // axis 3 when every point has the same key on every axis.
  void chooseSplit(uint32_t p_first, uint32_t p_count, uint32_t& r_axis, uint32_t& r_split, uint32_t& r_leftCount) {
    Point* begin = m_points.data() + p_first;
    Point* end = begin + p_count;
    uint32_t lo[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX}, hi[3] = {0, 0, 0};
    for (Point* p = begin; p != end; ++p) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], p->key[a]);
        hi[a] = std::max(hi[a], p->key[a]);
      }
    }
    uint32_t axis = 3, widest = 0;
    for (uint32_t a = 0; a < 3; ++a) {
      if (hi[a] - lo[a] > widest) {
        widest = hi[a] - lo[a];
        axis = a;
      }
    }
    if (axis == 3) return;
    Point* mid = begin + p_count / 2;
    std::nth_element(begin, mid, end, [axis](const Point& a, const Point& b) { return a.key[axis] < b.key[axis]; });
    uint32_t split = mid->key[axis];
    Point* cut = std::partition(begin, end, [axis, split](const Point& p) { return p.key[axis] < split; });
    if (cut == begin) {
      // The median is the minimum: keys equal to it go left (a larger key exists).
      cut = std::partition(begin, end, [axis, split](const Point& p) { return p.key[axis] <= split; });
      ++split;
    }
    r_axis = axis;
    r_split = split;
    r_leftCount = uint32_t(cut - begin);
  }

  PositionSearch& m_search;
  std::vector<Point> m_points;
};

bool fuseVertexIndices(PositionSearch& r_search, const float* p_positions, uint32_t p_count) {
  r_search.m_nodes.clear();
  r_search.m_order.clear();
  r_search.m_keys.clear();
  if (p_count == 0 || !p_positions) return false;
  PositionSearchBuilder builder(r_search, p_positions, p_count);
  builder.build();
  return true;
}

void findVerticesAtPosition(const PositionSearch& p_search, const float* p_position, std::vector<uint32_t>& r_found) {
  if (p_search.m_nodes.empty()) return;
  if (std::isnan(p_position[0]) || std::isnan(p_position[1]) || std::isnan(p_position[2])) return;
  const uint32_t key[3] = {orderKey(p_position[0]), orderKey(p_position[1]), orderKey(p_position[2])};
  const PositionSearch::Node* node = &p_search.m_nodes[0];
  while (node->axis != 3) node = &p_search.m_nodes[node->first + (key[node->axis] < node->split ? 0 : 1)];
  const uint32_t* keys = p_search.m_keys.data() + 3 * size_t(node->first);
  for (uint32_t i = 0; i < node->count; ++i, keys += 3) {
    if (keys[0] == key[0] && keys[1] == key[1] && keys[2] == key[2]) r_found.push_back(p_search.m_order[node->first + i]);
  }
}

}  // namespace orvo
