// SparseData_t<W, H>: which sectors of a W x H grid over the UV square hold content, with a
// summary that renderers and caches read without scanning the map.
//
// Sector (row r, column c) covers u c/W..(c+1)/W and v r/H..(r+1)/H (v up); its index is W r + c.
// Three states, told apart by the sparse flag and the bounds width alone:
//   full:   sparse false, bounds width not zero (NaN counts as not zero). Canonical: mapHash 1,
//           coverage 1, bounds (0, 0, 1, 1); the map is not consulted.
//   empty:  sparse false, bounds width zero. Canonical: mapHash 0, coverage 0, bounds zero.
//   sparse: sparse true; the map is authoritative and mapHash is the FNV-1 hash of its bytes.
// key is an identity that owners set; intersect continues it with the other record's key.
#pragma once

#include <cstdint>
#include <cstring>

namespace orvo {

constexpr uint64_t kSparseFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kSparseFnvPrime = 0x100000001b3ull;

// FNV-1 (multiply, then XOR) over bytes, continuing from p_hash.
inline uint64_t sparseFnv1(uint64_t p_hash, const void* p_bytes, size_t p_count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_bytes);
  for (size_t i = 0; i < p_count; ++i) p_hash = (p_hash * kSparseFnvPrime) ^ bytes[i];
  return p_hash;
}

// The abstract interface of coverage records.
class AnySparseData {
 public:
  virtual ~AnySparseData() = default;
  virtual int sectorCountX() const = 0;
  virtual int sectorCountY() const = 0;
  virtual const uint8_t* sectorMap() const = 0;
  virtual uint8_t* sectorMap() = 0;
  // The indices of the covered sectors, ascending, into r_list (room for every sector).
  virtual void activeSectors(uint8_t* r_list, int& r_count) const = 0;
};

template <int W, int H>
struct SparseData_t : AnySparseData {
  static constexpr int kTiles = W * H;

  uint64_t mapHash = 1;
  bool sparse = false;
  float coverage = 1.0f;
  uint64_t key = 0;
  float bounds[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // x, y, w, h in UV units
  uint8_t sectors[kTiles];                     // nonzero: covered

  SparseData_t() { std::memset(sectors, 0, sizeof(sectors)); }
  SparseData_t(const SparseData_t&) = default;
  SparseData_t& operator=(const SparseData_t&) = default;

  int sectorCountX() const override { return W; }
  int sectorCountY() const override { return H; }
  const uint8_t* sectorMap() const override { return sectors; }
  uint8_t* sectorMap() override { return sectors; }
  void activeSectors(uint8_t* r_list, int& r_count) const override {
    r_count = 0;
    if (isEmpty()) return;
    for (int i = 0; i < kTiles; ++i)
      if (isFull() || sectors[i] != 0) r_list[r_count++] = uint8_t(i);
  }

  static SparseData_t fullCoverage() { return SparseData_t(); }
  static SparseData_t emptyCoverage() {
    SparseData_t empty;
    empty.makeEmpty();
    return empty;
  }

  bool isFull() const { return !sparse && bounds[2] != 0.0f; }  // NaN != 0 holds
  bool isEmpty() const { return !sparse && bounds[2] == 0.0f; }
  bool isPartial() const { return sparse; }
  bool tilePresent(int p_index) const { return isFull() || (sparse && sectors[p_index] != 0); }

  // Canonical full form; key and map stay.
  void makeFull() {
    mapHash = 1;
    sparse = false;
    coverage = 1.0f;
    bounds[0] = bounds[1] = 0.0f;
    bounds[2] = bounds[3] = 1.0f;
  }
  // Canonical empty form; key and map stay.
  void makeEmpty() {
    mapHash = 0;
    sparse = false;
    coverage = 0.0f;
    bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
  }
  // The layer owners' resets: the canonical forms with the map made to agree.
  void setFull() {
    makeFull();
    std::memset(sectors, 1, sizeof(sectors));
  }
  void setEmpty() {
    makeEmpty();
    std::memset(sectors, 0, sizeof(sectors));
  }

  // Recomputes the summary from the map; nothing unless the record is sparse.
  void updateFromMap() {
    if (!sparse) return;
    int minRow = H, minColumn = W, maxColumn = 0, maxRow = 0, zeros = 0;
    for (int r = 0; r < H; ++r) {
      for (int c = 0; c < W; ++c) {
        if (sectors[r * W + c] == 0) {
          ++zeros;
          continue;
        }
        if (r < minRow) minRow = r;
        if (c < minColumn) minColumn = c;
        if (c > maxColumn) maxColumn = c;
        if (r > maxRow) maxRow = r;
      }
    }
    if (maxColumn < minColumn) {
      makeEmpty();
    } else if (zeros > 0) {
      bounds[0] = float(minColumn) / W;
      bounds[1] = float(minRow) / H;
      bounds[2] = float(maxColumn - minColumn + 1) / W;
      bounds[3] = float(maxRow - minRow + 1) / H;
      coverage = 1.0f - float(zeros) / float(kTiles);
      mapHash = sparseFnv1(kSparseFnvBasis, sectors, kTiles);
    } else {
      makeFull();
    }
  }

  // Sets the map from one byte each (nonzero covered) and derives the summary.
  void setTiles(const uint8_t* p_present) {
    std::memcpy(sectors, p_present, sizeof(sectors));
    sparse = true;
    updateFromMap();
  }

  // The combination used when this coverage is clipped by another.
  SparseData_t intersect(const SparseData_t& p_other) const {
    SparseData_t result = *this;
    uint8_t otherKey[8];
    for (int i = 0; i < 8; ++i) otherKey[i] = uint8_t(p_other.key >> (8 * i));
    const uint64_t combined = sparseFnv1(key, otherKey, 8);
    if (isFull()) {
      result = p_other;
    } else if (p_other.isFull() || isEmpty() || p_other.isEmpty()) {
      // this record's own content
    } else {
      for (int i = 0; i < kTiles; ++i) result.sectors[i] = uint8_t(sectors[i] & p_other.sectors[i]);
      result.sparse = true;
      result.updateFromMap();
    }
    result.key = combined;
    return result;
  }
};

using LayerCoverage = SparseData_t<16, 16>;

}  // namespace orvo
