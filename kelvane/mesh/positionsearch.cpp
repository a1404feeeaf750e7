#include "mesh/positionsearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvo {

namespace {

constexpr uint32_t kBucketSize = 8;

// Maps float bits to an unsigned key whose order follows the floats' order (-0.0 just below
// 0.0, NaNs beyond the infinities): a total order over every bit pattern.
inline uint32_t orderKey(uint32_t p_bits) { return (p_bits & 0x80000000u) ? ~p_bits : (p_bits | 0x80000000u); }
inline uint32_t orderKey(float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, 4);
  return orderKey(bits);
}

inline uint32_t hashKey(const uint32_t* p_key) {
  uint32_t h = p_key[0] * 0x9E3779B1u;
  h ^= (p_key[1] * 0x85EBCA77u) + (h << 6) + (h >> 2);
  h ^= (p_key[2] * 0xC2B2AE3Du) + (h << 6) + (h >> 2);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  return h ^ (h >> 16);
}

// The search order: hash, then the three keys.
inline bool pointLess(uint32_t p_hash, const uint32_t* p_key, const PositionSearch::Node& p_node) {
  if (p_hash != p_node.hash) return p_hash < p_node.hash;
  if (p_key[0] != p_node.key[0]) return p_key[0] < p_node.key[0];
  if (p_key[1] != p_node.key[1]) return p_key[1] < p_node.key[1];
  return p_key[2] < p_node.key[2];
}

// Stable LSD radix sort of (hash, vertex) pairs by hash in digits of 11, 11 and 10 bits.
void sortByHash(std::vector<uint64_t>& r_pairs) {
  std::vector<uint64_t> other(r_pairs.size());
  uint32_t histogram[2048];
  for (int shift : {32, 43, 54}) {
    std::fill(histogram, histogram + 2048, 0u);
    for (uint64_t pair : r_pairs) ++histogram[(pair >> shift) & 0x7FF];
    uint32_t total = 0;
    for (uint32_t& bucket : histogram) {
      uint32_t count = bucket;
      bucket = total;
      total += count;
    }
    for (uint64_t pair : r_pairs) other[histogram[(pair >> shift) & 0x7FF]++] = pair;
    r_pairs.swap(other);
  }
}

}  // namespace

bool PositionSearch::hasNaN(const Point& p_point) {
  // NaN keys lie above the key of +infinity, or below the key of -infinity.
  const uint32_t positiveInfinity = orderKey(0x7F800000u), negativeInfinity = orderKey(0xFF800000u);
  for (uint32_t key : p_point.key) {
    if (key > positiveInfinity || key < negativeInfinity) return true;
  }
  return false;
}

bool fuseVertexIndices(PositionSearch& r_search, const float* p_positions, uint32_t p_count) {
  r_search.m_nodes.clear();
  r_search.m_points.reset();
  r_search.m_count = 0;
  if (p_count == 0 || !p_positions) return false;
  // Hash each position, order the vertices by hash (the low word keeps the vertex number, so
  // equal hashes stay in ascending vertex order), then gather the points in that order.
  std::vector<uint64_t> pairs(p_count);
  for (uint32_t i = 0; i < p_count; ++i) {
    const float* p = p_positions + 3 * size_t(i);
    const uint32_t key[3] = {orderKey(p[0]), orderKey(p[1]), orderKey(p[2])};
    pairs[i] = (uint64_t(hashKey(key)) << 32) | i;
  }
  sortByHash(pairs);
  std::unique_ptr<PositionSearch::Point[]> points(new PositionSearch::Point[p_count]);
  for (uint32_t j = 0; j < p_count; ++j) {
    const uint32_t i = uint32_t(pairs[j]);
    const float* p = p_positions + 3 * size_t(i);
    points[j] = {uint32_t(pairs[j] >> 32), {orderKey(p[0]), orderKey(p[1]), orderKey(p[2])}, i};
  }
  pairs = std::vector<uint64_t>();
  // Runs of one hash holding more than one position (collisions) are ordered by key, stably.
  for (uint32_t at = 0; at < p_count;) {
    uint32_t end = at + 1;
    bool mixed = false;
    while (end < p_count && points[end].hash == points[at].hash) {
      mixed = mixed || !PositionSearch::samePosition(points[end], points[at]);
      ++end;
    }
    if (mixed) {
      std::stable_sort(points.get() + at, points.get() + end, [](const PositionSearch::Point& a, const PositionSearch::Point& b) {
        if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
        if (a.key[1] != b.key[1]) return a.key[1] < b.key[1];
        return a.key[2] < b.key[2];
      });
    }
    at = end;
  }

  // Buckets of up to 8 points that never split one position.
  struct Bucket {
    uint32_t first, count;
  };
  std::vector<Bucket> buckets;
  buckets.reserve(p_count / kBucketSize + 1);
  for (uint32_t at = 0; at < p_count;) {
    uint32_t end = std::min(at + kBucketSize, p_count);
    if (end < p_count && PositionSearch::samePosition(points[end], points[end - 1])) {
      uint32_t runStart = end - 1;
      while (runStart > at && PositionSearch::samePosition(points[runStart - 1], points[runStart])) --runStart;
      if (runStart > at) {
        end = runStart;  // the position starts the next bucket
      } else {
        // The position fills the bucket: it takes all its copies.
        while (end < p_count && PositionSearch::samePosition(points[end], points[end - 1])) ++end;
      }
    }
    buckets.push_back({at, end - at});
    at = end;
  }

  // A balanced tree over the buckets, built top-down with an explicit stack.
  std::vector<PositionSearch::Node>& nodes = r_search.m_nodes;
  nodes.reserve(2 * buckets.size());
  nodes.emplace_back();
  struct Task {
    uint32_t node, first, count;  // a range of buckets
  };
  std::vector<Task> stack{{0, 0, uint32_t(buckets.size())}};
  while (!stack.empty()) {
    Task task = stack.back();
    stack.pop_back();
    if (task.count == 1) {
      const Bucket& bucket = buckets[task.first];
      PositionSearch::Node& leaf = nodes[task.node];
      leaf.first = bucket.first;
      leaf.count = bucket.count;
      leaf.leaf = true;
      continue;
    }
    const uint32_t half = task.count / 2;
    const uint32_t left = uint32_t(nodes.size());
    nodes.emplace_back();
    nodes.emplace_back();
    PositionSearch::Node& inner = nodes[task.node];
    const PositionSearch::Point& split = points[buckets[task.first + half].first];
    inner.hash = split.hash;
    std::memcpy(inner.key, split.key, 12);
    inner.first = left;
    inner.count = 0;
    inner.leaf = false;
    stack.push_back({left, task.first, half});
    stack.push_back({left + 1, task.first + half, task.count - half});
  }
  r_search.m_points = std::move(points);
  r_search.m_count = p_count;
  return true;
}

void findVerticesAtPosition(const PositionSearch& p_search, const float* p_position, std::vector<uint32_t>& r_found) {
  if (p_search.m_nodes.empty()) return;
  if (std::isnan(p_position[0]) || std::isnan(p_position[1]) || std::isnan(p_position[2])) return;
  const uint32_t key[3] = {orderKey(p_position[0]), orderKey(p_position[1]), orderKey(p_position[2])};
  const PositionSearch::Node* node = &p_search.m_nodes[0];
  const uint32_t hash = hashKey(key);
  while (!node->leaf) node = &p_search.m_nodes[node->first + (pointLess(hash, key, *node) ? 0 : 1)];
  const PositionSearch::Point* point = p_search.m_points.get() + node->first;
  for (uint32_t i = 0; i < node->count; ++i) {
    if (point[i].key[0] == key[0] && point[i].key[1] == key[1] && point[i].key[2] == key[2]) {
      r_found.push_back(point[i].vertex);
    }
  }
}

}  // namespace orvo
