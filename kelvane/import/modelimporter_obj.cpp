// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelImporter::readStreamOBJ: Wavefront OBJ with its MTL library, "#MRGB" vertex colours,
// objects and groups, material runs and polygon groups.
//
//   1. materials: "<file without extension>.mtl" (in any case when not in that one) through
//      readWavefrontMaterials (materials of names already cached are reused), with the OBJ
//      file's folder as the base folder
//   2. lines, through a fixed 256 KiB buffer (a longer line is skipped with a warning):
//      v/vn/vt append to the file-wide paged arrays; f welds its corners per object and adds a
//      fan of triangles (other triangles where the fan leaves a concave polygon, see
//      polygontriangles.h), its outer edges and, for more than three corners, a polygon group;
//      g/o switch the object, usemtl the material run
//   3. per object with triangles: a mesh from the welded corners, normals where the file gave
//      none, tangents, the import factor, material runs sorted by name and merged, one sub-mesh
//      per run
//
// Faces are checked whole before they touch an object: a face naming index 0 or an element not
// read yet is dropped (one warning per file counts them), as is a face of fewer than three
// corners. Welding is an open-addressed table that grows with what it holds; edge
// de-duplication keeps the first few edges of each vertex in a row of its own.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/log.h"
#include "core/path.h"
#include "core/stream.h"
#include "core/text.h"
#include "import/importedobjects.h"
#include "import/importtext.h"
#include "import/modelimporter.h"
#include "import/pagedarray.h"
#include "import/polygontriangles.h"
#include "material/materialcreate.h"
#include "material/materialfilelookup.h"
#include "material/wavefrontmaterialreader.h"
#include "material/materialresource.h"
#include "mesh/meshmeasure.h"
#include "mesh/meshnormals.h"
#include "scene/meshsceneobject.h"

namespace orvo {

namespace {

constexpr size_t kLineBuffer = 0x40000;
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

struct Float3 {
  float v[3];
};
struct Float2 {
  float v[2];
};
struct Corner {
  uint32_t position, texcoord, normal;
  bool operator==(const Corner& p_other) const {
    return position == p_other.position && texcoord == p_other.texcoord && normal == p_other.normal;
  }
};

uint64_t mix64(uint64_t p_key) {
  p_key ^= p_key >> 33;
  p_key *= 0xff51afd7ed558ccdull;
  p_key ^= p_key >> 33;
  p_key *= 0xc4ceb9fe1a85ec53ull;
  p_key ^= p_key >> 33;
  return p_key;
}

// Corner triple -> vertex id of one object; the triples themselves live in the object's
// vertex list, so a slot holds only the id.
class CornerTable {
 public:
  // The vertex id of the corner, new ones numbered in order of first appearance.
  uint32_t weld(const Corner& p_corner, PagedArray<Corner>& r_vertices) {
    if ((r_vertices.size() + 1) * 2 > m_capacity) grow(r_vertices);
    uint64_t slot = hash(p_corner) & (m_capacity - 1);
    while (m_slots[slot] != kAbsent) {
      if (r_vertices[m_slots[slot]] == p_corner) return m_slots[slot];
      slot = (slot + 1) & (m_capacity - 1);
    }
    const uint32_t id = uint32_t(r_vertices.size());
    r_vertices.push(p_corner);
    m_slots[slot] = id;
    return id;
  }

 private:
  static uint64_t hash(const Corner& p_corner) {
    return mix64((uint64_t(p_corner.position) << 32 | p_corner.texcoord) ^ mix64(p_corner.normal));
  }
  void grow(const PagedArray<Corner>& p_vertices) {
    m_capacity = m_capacity ? m_capacity * 2 : 64;
    m_slots = allocateMeshArray<uint32_t>(m_capacity, false);
    std::fill_n(m_slots.get(), m_capacity, kAbsent);
    for (uint64_t id = 0; id < p_vertices.size(); ++id) {
      uint64_t slot = hash(p_vertices[id]) & (m_capacity - 1);
      while (m_slots[slot] != kAbsent) slot = (slot + 1) & (m_capacity - 1);
      m_slots[slot] = uint32_t(id);
    }
  }
  MeshArray<uint32_t> m_slots;
  uint64_t m_capacity = 0;
};

// The set of undirected edges of one object, keyed (smaller id, larger id). The first
// kInline larger ends of each vertex are kept in a row of that vertex (as end + 1, 0 for none):
// the corners of nearby faces have nearby ids, so their rows stay in the cache where a hashed
// table would miss it on almost every edge. Further ends go to an open-addressed table.
class EdgeSet {
 public:
  // True when the edge is new (and now in the set).
  bool insert(uint32_t p_a, uint32_t p_b) {
    const uint32_t lo = std::min(p_a, p_b), hi = std::max(p_a, p_b);
    while (m_rows.size() <= lo) m_rows.push(Row{});
    Row& row = m_rows[lo];
    for (uint32_t& end : row.ends) {
      if (end == hi + 1) return false;
      if (end == 0) {
        end = hi + 1;
        return true;
      }
    }
    return insertFurther(uint64_t(lo) << 32 | hi);
  }

 private:
  static constexpr uint32_t kInline = 4;
  struct Row {
    uint32_t ends[kInline];
  };

  bool insertFurther(uint64_t key) {
    if ((m_count + 1) * 2 > m_capacity) grow();
    uint64_t slot = mix64(key) & (m_capacity - 1);
    while (m_slots[slot] != kEmpty) {
      if (m_slots[slot] == key) return false;
      slot = (slot + 1) & (m_capacity - 1);
    }
    m_slots[slot] = key;
    ++m_count;
    return true;
  }

  static constexpr uint64_t kEmpty = ~uint64_t(0);
  void grow() {
    const uint64_t old = m_capacity;
    MeshArray<uint64_t> previous = std::move(m_slots);
    m_capacity = m_capacity ? m_capacity * 2 : 64;
    m_slots = allocateMeshArray<uint64_t>(m_capacity, false);
    std::fill_n(m_slots.get(), m_capacity, kEmpty);
    for (uint64_t i = 0; i < old; ++i) {
      if (previous[i] == kEmpty) continue;
      uint64_t slot = mix64(previous[i]) & (m_capacity - 1);
      while (m_slots[slot] != kEmpty) slot = (slot + 1) & (m_capacity - 1);
      m_slots[slot] = previous[i];
    }
  }
  PagedArray<Row> m_rows;
  MeshArray<uint64_t> m_slots;
  uint64_t m_capacity = 0;
  uint64_t m_count = 0;
};

struct ObjMaterialRange {
  std::string material;
  uint32_t indexStart = 0, indexCount = 0;
  uint32_t edgeStart = 0, edgeCount = 0;
  uint32_t triangleStart = 0;
};

struct ObjChunk {
  std::string name;
  PagedArray<uint32_t> triangles;  // vertex ids, three per triangle
  PagedArray<uint32_t> edges;      // vertex ids, two per edge
  PagedArray<Corner> vertices;     // the corner triple of each vertex id
  CornerTable corners;
  EdgeSet edgeSet;
  bool anyTexcoord = false, anyNormal = false;
  std::vector<ObjMaterialRange> ranges;
  std::vector<PolyGroup> polyGroups;
};

class ObjReader {
 public:
  ObjReader(const char* p_path, const ModelLoadOptions& p_options) : m_path(p_path), m_options(p_options) {
    switchObject("mesh");
  }

  void readLines(Stream& p_stream);
  SmartReference<SceneObject> build();

 private:
  void line(char* p_text, char* p_end);
  void face(const char* p_text, const char* p_end);
  void closeRange();
  void switchObject(const std::string& p_name);
  void addEdge(ObjChunk& r_chunk, uint32_t p_a, uint32_t p_b);
  // Null when a position of the object is not a finite number.
  SmartReference<MeshSceneObject> buildObject(ObjChunk& r_chunk);

  const char* m_path;
  const ModelLoadOptions& m_options;
  PagedArray<Float3> m_positions, m_normals;
  PagedArray<Float2> m_texcoords;
  PagedArray<uint32_t> m_colours;
  std::vector<std::unique_ptr<ObjChunk>> m_chunks;
  std::unordered_map<std::string, ObjChunk*> m_byName;
  ObjChunk* m_current = nullptr;
  std::string m_material;
  ObjMaterialRange m_range;
  std::vector<Corner> m_faceCorners;
  std::vector<uint32_t> m_faceIds, m_polygonCorners;
  std::vector<float> m_facePositions;
  uint64_t m_badFaces = 0;
  uint64_t m_faces = 0;
  uint64_t m_polygonWork = kPolygonWorkBudget;
  uint64_t m_fannedConcave = 0;  // concave polygons the work budget left as fans
  bool m_tooLarge = false;
};

void ObjReader::readLines(Stream& p_stream) {
  std::unique_ptr<char[]> buffer(new char[kLineBuffer + 1]);
  size_t held = 0;
  // The unfinished line's text before `searched` is known to hold no line end that ends it.
  size_t searched = 0;
  bool ended = false, skipping = false, first = true;
  while (!ended) {
    const int64_t got = p_stream.read(buffer.get() + held, int64_t(kLineBuffer - held));
    if (got <= 0) ended = true;
    else held += size_t(got);
    // A byte-order mark, as some Windows editors save text, is no part of the first line.
    if (first && held >= 3 && std::memcmp(buffer.get(), "\xEF\xBB\xBF", 3) == 0) {
      std::memmove(buffer.get(), buffer.get() + 3, held - 3);
      held -= 3;
    }
    first = false;
    size_t start = 0;
    while (searched < held) {
      char* begin = buffer.get() + start;
      char* scan = buffer.get() + searched;
      char* const last = buffer.get() + held;
      // A line ends at LF, CRLF or a CR alone (as files saved on old Macs, or pieced together
      // from several, end them).
      char* newline = static_cast<char*>(std::memchr(scan, '\n', size_t(last - scan)));
      char* end = newline ? newline : last;
      if (char* cr = static_cast<char*>(std::memchr(scan, '\r', size_t(end - scan)))) {
        // A CR as the last byte held may be the first half of a CRLF: wait for the next byte.
        if (cr + 1 == last) break;
        end = cr;
        if (cr[1] != '\n') newline = cr;
      } else if (!newline) {
        break;
      }
      searched = size_t(newline - buffer.get()) + 1;
      if (!skipping && end > begin && end[-1] == '\\') {
        // A backslash at the end continues the line on the next: it and the line end read as
        // blanks.
        std::fill(end - 1, newline + 1, ' ');
        continue;
      }
      start = searched;
      if (skipping) {
        skipping = false;
        continue;
      }
      *end = 0;
      line(begin, end);
    }
    if (ended) {
      // The last line needs no line end.
      if (start < held && !skipping) {
        buffer[held] = 0;
        char* end = buffer.get() + held;
        if (end[-1] == '\r') *--end = 0;
        line(buffer.get() + start, end);
      }
      break;
    }
    if (start == 0 && held == kLineBuffer) {
      if (!skipping) logWarning("OBJ file %s: a line longer than 262144 bytes was skipped", m_path);
      skipping = true;
      held = 0;
      searched = 0;
      continue;
    }
    std::memmove(buffer.get(), buffer.get() + start, held - start);
    held -= start;
    searched -= start;
  }
}

void ObjReader::line(char* p_text, char* p_end) {
  // A position coordinate is one word: one that is no plain number ("nan", "inf") reads as what
  // it is, so the file is refused, and never takes the digits of the coordinate behind it.
  auto coordinate = [&](const char*& r_at) {
    while (r_at < p_end && *r_at && std::strchr(" \t\r\n", *r_at)) ++r_at;
    const char* begin = r_at;
    while (r_at < p_end && *r_at && !std::strchr(" \t\r\n", *r_at)) ++r_at;
    return begin == r_at ? 0.0f : float(parseNumberWord(begin, r_at));
  };
  // A normal or texture coordinate component is one word too: "nan" or "inf" keeps its place
  // (as 0, which the normals' clean-up then repairs) rather than taking the next component.
  auto component = [&](const char*& r_at) {
    const float value = coordinate(r_at);
    return std::isfinite(value) ? value : 0.0f;
  };
  // Statements may be indented.
  while (p_text < p_end && (*p_text == ' ' || *p_text == '\t')) ++p_text;
  const char* at = p_text;
  switch (p_text[0]) {
    case 'v':
      at = p_text + 2;
      // "vp" (the parameter-space points of curves and surfaces) and other words that begin
      // with v are no positions: counted as ones, they would move every later index.
      if (std::isalpha(static_cast<unsigned char>(p_text[1])) && p_text[1] != 'n' && p_text[1] != 't') return;
      if (p_text[1] == 'n') {
        Float3 n;
        for (float& c : n.v) c = component(at);
        m_normals.push(n);
      } else if (p_text[1] == 't') {
        Float2 t;
        for (float& c : t.v) c = component(at);
        m_texcoords.push(t);
      } else {
        at = p_text + 1;
        Float3 p;
        for (float& c : p.v) c = coordinate(at);
        m_positions.push(p);
      }
      return;
    case 'f': face(p_text + 1, p_end); return;
    case 'g':
    case 'o': {
      closeRange();
      std::string name = p_end - p_text > 2 ? std::string(p_text + 2, p_end) : std::string();
      while (!name.empty() && std::strchr(" \t\r\n", name.back())) name.pop_back();
      switchObject(name);
      return;
    }
    case '#':
      if (std::strncmp(p_text, "#MRGB", 5) == 0 && p_end - p_text > 6) {
        uint32_t value = 0;
        int digits = 0;
        for (const char* c = p_text + 6; c < p_end; ++c) {
          int nibble;
          if (*c >= '0' && *c <= '9') nibble = *c - '0';
          else if (*c >= 'a' && *c <= 'f') nibble = *c - 'a' + 10;
          else if (*c >= 'A' && *c <= 'F') nibble = *c - 'A' + 10;
          else break;
          value = value << 4 | uint32_t(nibble);
          if (++digits == 8) {
            m_colours.push(value);
            value = 0;
            digits = 0;
          }
        }
      }
      return;
    case 'u':
      if (std::strncmp(p_text, "usemtl", 6) == 0) {
        closeRange();
        m_material = p_end - p_text > 7 ? std::string(p_text + 7, p_end) : std::string();
        // Blanks around the name are no part of it: the material library names its entries
        // without them.
        const size_t first = m_material.find_first_not_of(" \t");
        m_material = first == std::string::npos
                         ? std::string()
                         : m_material.substr(first, m_material.find_last_not_of(" \t") - first + 1);
        // Bytes that are no UTF-8 become U+FFFD, as the library's names do, so the two still meet.
        m_material = wellFormedUtf8(m_material);
        m_range = {};
        m_range.indexStart = uint32_t(m_current->triangles.size());
        m_range.edgeStart = uint32_t(m_current->edges.size());
        m_range.triangleStart = m_range.indexStart / 3;
      }
      return;
    default: return;
  }
}

// One index of a corner: characters before the first digit or '-' are skipped; 1-based, or
// negative counting back from the last element read. kAbsent when it names no element.
uint32_t readIndex(const char*& r_at, const char* p_end, uint64_t p_count) {
  while (r_at < p_end && *r_at && !(*r_at >= '0' && *r_at <= '9') && *r_at != '-') ++r_at;
  bool negative = false;
  if (r_at < p_end && *r_at == '-') {
    negative = true;
    ++r_at;
  }
  int64_t value = 0;
  bool digits = false;
  while (r_at < p_end && *r_at >= '0' && *r_at <= '9') {
    if (value < (int64_t(1) << 40)) value = value * 10 + (*r_at - '0');
    digits = true;
    ++r_at;
  }
  if (!digits) return kAbsent;
  if (negative) value = -value;
  const int64_t index = value > 0 ? value - 1 : int64_t(p_count) + value;
  return value != 0 && index >= 0 && uint64_t(index) < p_count ? uint32_t(index) : kAbsent;
}

void ObjReader::face(const char* p_text, const char* p_end) {
  ++m_faces;
  m_faceCorners.clear();
  bool bad = false;
  const char* at = p_text;
  while (true) {
    while (at < p_end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
    if (at >= p_end || !*at) break;
    // A corner begins at a digit or '-'; anything else on the line ends the face.
    if (!((*at >= '0' && *at <= '9') || *at == '-')) break;
    Corner corner{readIndex(at, p_end, m_positions.size()), kAbsent, kAbsent};
    if (corner.position == kAbsent) bad = true;
    // A field left empty ("1//3", or "1/" and "1//" at the corner's end) names nothing; the
    // index of the next corner is never read as one of this corner's.
    auto startsIndex = [&] { return at < p_end && ((*at >= '0' && *at <= '9') || *at == '-'); };
    if (at < p_end && *at == '/') {
      ++at;
      if (startsIndex()) {
        corner.texcoord = readIndex(at, p_end, m_texcoords.size());
        if (corner.texcoord == kAbsent) bad = true;
      }
      if (at < p_end && *at == '/') {
        ++at;
        if (startsIndex()) {
          corner.normal = readIndex(at, p_end, m_normals.size());
          if (corner.normal == kAbsent) bad = true;
        }
      }
    }
    m_faceCorners.push_back(corner);
  }
  if (bad) {
    ++m_badFaces;
    return;
  }
  const size_t n = m_faceCorners.size();
  if (n < 3) return;
  ObjChunk& chunk = *m_current;
  // A mesh counts its indices in 32 bits: what would pass that is not read.
  if (chunk.triangles.size() + 3 * (n - 2) > 0xFFFFFFF0ull || chunk.vertices.size() + n > 0xFFFFFFF0ull) {
    m_tooLarge = true;
    return;
  }
  m_faceIds.resize(n);
  uint32_t* ids = m_faceIds.data();
  const uint32_t firstIndex = uint32_t(chunk.triangles.size());
  uint32_t first = 0, previous = 0;
  for (size_t k = 0; k < n; ++k) {
    const Corner& corner = m_faceCorners[k];
    chunk.anyTexcoord |= corner.texcoord != kAbsent;
    chunk.anyNormal |= corner.normal != kAbsent;
    const uint32_t id = chunk.corners.weld(corner, chunk.vertices);
    ids[k] = id;
    if (k == 0) first = id;
    if (k < 3) chunk.triangles.push(id);
    else {
      chunk.triangles.push(first);
      chunk.triangles.push(previous);
      chunk.triangles.push(id);
    }
    if (k > 0) addEdge(chunk, previous, id);
    previous = id;
  }
  addEdge(chunk, previous, first);
  const uint32_t added = uint32_t(chunk.triangles.size()) - firstIndex;
  if (added > 3) chunk.polyGroups.push_back({firstIndex, added / 3});
  if (n < 4) return;
  m_facePositions.resize(3 * n);
  for (size_t k = 0; k < n; ++k) std::memcpy(&m_facePositions[3 * k], m_positions[m_faceCorners[k].position].v, 12);
  const float* positions = m_facePositions.data();
  if (added == 6) {
    // A quad is split along its shorter diagonal, unless only the other one lies inside it (a
    // concave quad).
    auto distance2 = [&](int a, int b) {
      const Float3& p = m_positions[m_faceCorners[size_t(a)].position];
      const Float3& q = m_positions[m_faceCorners[size_t(b)].position];
      float sum = 0.0f;
      for (int c = 0; c < 3; ++c) sum += (p.v[c] - q.v[c]) * (p.v[c] - q.v[c]);
      return sum;
    };
    bool across13 = distance2(1, 3) < distance2(0, 2);
    if (!fanCoversPolygon(positions, 4, across13 ? 1 : 0) && fanCoversPolygon(positions, 4, across13 ? 0 : 1)) {
      across13 = !across13;
    }
    if (across13) {
      const uint32_t quad[6] = {ids[0], ids[1], ids[3], ids[1], ids[2], ids[3]};
      for (uint32_t i = 0; i < 6; ++i) chunk.triangles[firstIndex + i] = quad[i];
    }
    return;
  }
  m_polygonCorners.resize(3 * (n - 2));
  switch (concavePolygonTriangles(positions, uint32_t(n), m_polygonCorners.data(), m_polygonWork)) {
    case PolygonCover::Fan: break;
    case PolygonCover::Covered:
      for (size_t i = 0; i < m_polygonCorners.size(); ++i) chunk.triangles[firstIndex + i] = ids[m_polygonCorners[i]];
      break;
    case PolygonCover::OverBudget: ++m_fannedConcave; break;
  }
}

void ObjReader::addEdge(ObjChunk& r_chunk, uint32_t p_a, uint32_t p_b) {
  if (r_chunk.edgeSet.insert(p_a, p_b)) {
    r_chunk.edges.push(p_a);
    r_chunk.edges.push(p_b);
  }
}

void ObjReader::closeRange() {
  ObjChunk& chunk = *m_current;
  m_range.indexCount = uint32_t(chunk.triangles.size()) - m_range.indexStart;
  m_range.edgeCount = uint32_t(chunk.edges.size()) - m_range.edgeStart;
  if (m_range.indexCount == 0) return;
  m_range.material = m_material;
  chunk.ranges.push_back(m_range);
}

void ObjReader::switchObject(const std::string& p_name) {
  auto found = m_byName.find(p_name);
  if (found == m_byName.end()) {
    m_chunks.push_back(std::make_unique<ObjChunk>());
    m_chunks.back()->name = p_name;
    found = m_byName.emplace(p_name, m_chunks.back().get()).first;
  }
  m_current = found->second;
  m_range = {};
  m_range.indexStart = uint32_t(m_current->triangles.size());
  m_range.edgeStart = uint32_t(m_current->edges.size());
  m_range.triangleStart = m_range.indexStart / 3;
}

SmartReference<MeshSceneObject> ObjReader::buildObject(ObjChunk& r_chunk) {
  MeshDesc desc;
  desc.numIndices = uint32_t(r_chunk.triangles.size());
  desc.numVertices = uint32_t(r_chunk.vertices.size());
  desc.numWireframeIndices = uint32_t(r_chunk.edges.size());
  SmartReference<Mesh> mesh(new Mesh(desc));
  r_chunk.triangles.copyOut(mesh->indices(), 0, desc.numIndices);
  r_chunk.edges.copyOut(mesh->wireframeIndices(), 0, desc.numWireframeIndices);

  const float zero[3] = {0.0f, 0.0f, 0.0f};
  float* positions = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  float* colours = m_colours.size() == m_positions.size() ? mesh->setVertexAttribute(MESH_ATTR_COLOR, 4) : nullptr;
  float* texcoords = r_chunk.anyTexcoord ? mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2, zero) : nullptr;
  float* normals = r_chunk.anyNormal ? mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3, zero) : nullptr;
  for (uint32_t v = 0; v < desc.numVertices; ++v) {
    const Corner& corner = r_chunk.vertices[v];
    std::memcpy(positions + 3 * v, m_positions[corner.position].v, 12);
    if (colours) {
      const uint32_t c = m_colours[corner.position];
      float* out = colours + 4 * v;
      out[0] = float((c >> 16) & 0xFF) / 255.0f;
      out[1] = float((c >> 8) & 0xFF) / 255.0f;
      out[2] = float(c & 0xFF) / 255.0f;
      out[3] = float(c >> 24) / 255.0f;
    }
    if (texcoords && corner.texcoord != kAbsent) std::memcpy(texcoords + 2 * v, m_texcoords[corner.texcoord].v, 8);
    if (normals && corner.normal != kAbsent) std::memcpy(normals + 3 * v, m_normals[corner.normal].v, 12);
  }
  if (!meshPositionsFinite(*mesh)) return nullptr;
  if (!normals) {
    computeVertexNormals(mesh);
  } else {
    // Faces written without normals among faces with them get normals from their own
    // triangles: zeros would be cleaned up to one fixed axis whatever way the face looks.
    std::vector<uint32_t> unset;
    for (uint32_t v = 0; v < desc.numVertices; ++v)
      if (r_chunk.vertices[v].normal == kAbsent) unset.push_back(v);
    if (!unset.empty()) {
      std::vector<float> given(normals, normals + 3 * size_t(desc.numVertices));
      computeVertexNormals(mesh);
      float* computed = mesh->attribute(MESH_ATTR_NORMAL);
      for (uint32_t v : unset) std::memcpy(&given[3 * size_t(v)], computed + 3 * size_t(v), 12);
      std::memcpy(computed, given.data(), given.size() * 4);
    }
  }
  sanitizeTangentFrame(mesh, false);
  mesh = generateImportTangents(mesh, m_options.tangentMethod);
  scaleMeshUniform(mesh, modelImportFactor(m_options));
  // Points in range can pass it once scaled by the import factor.
  if (!meshPositionsFinite(*mesh)) return nullptr;

  std::vector<ObjMaterialRange>& ranges = r_chunk.ranges;
  if (ranges.size() > 1) {
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const ObjMaterialRange& a, const ObjMaterialRange& b) { return a.material < b.material; });
    std::vector<uint32_t> indices(mesh->indices(), mesh->indices() + desc.numIndices);
    std::vector<uint32_t> edges(mesh->wireframeIndices(), mesh->wireframeIndices() + desc.numWireframeIndices);
    std::vector<PolyGroup>& groups = r_chunk.polyGroups;
    uint32_t indexAt = 0, edgeAt = 0;
    size_t group = 0;
    std::vector<PolyGroup> moved;
    moved.reserve(groups.size());
    for (ObjMaterialRange& range : ranges) {
      std::memcpy(mesh->indices() + indexAt, indices.data() + range.indexStart, size_t(range.indexCount) * 4);
      std::memcpy(mesh->wireframeIndices() + edgeAt, edges.data() + range.edgeStart, size_t(range.edgeCount) * 4);
      // Polygon groups lie inside one range and ascend: find the first of this range.
      group = size_t(std::lower_bound(groups.begin(), groups.end(), range.indexStart,
                                      [](const PolyGroup& g, uint32_t start) { return g.indexStart < start; }) -
                     groups.begin());
      for (; group < groups.size() && groups[group].indexStart < range.indexStart + range.indexCount; ++group) {
        moved.push_back({groups[group].indexStart - range.indexStart + indexAt, groups[group].triangleCount});
      }
      range.indexStart = indexAt;
      range.edgeStart = edgeAt;
      range.triangleStart = indexAt / 3;
      indexAt += range.indexCount;
      edgeAt += range.edgeCount;
    }
    groups = std::move(moved);
    std::vector<ObjMaterialRange> merged;
    for (const ObjMaterialRange& range : ranges) {
      if (!merged.empty() && merged.back().material == range.material) {
        merged.back().indexCount += range.indexCount;
        merged.back().edgeCount += range.edgeCount;
      } else {
        merged.push_back(range);
      }
    }
    ranges = std::move(merged);
  }
  mesh->polyGroups.insert(mesh->polyGroups.end(), r_chunk.polyGroups.begin(), r_chunk.polyGroups.end());

  SmartReference<MeshSceneObject> object =
      makeImportedMeshObject(m_options.scene, r_chunk.name, mesh, m_options.tangentMethod);
  for (const ObjMaterialRange& range : ranges) {
    std::string name = range.material.empty() ? "Default" : range.material;
    if (name == "Default") name = range.material.empty() ? "Default" : "Imported_Default";
    addImportedSubMesh(*object, name, createMaterial(name.c_str(), nullptr, true), range.indexStart, range.indexCount,
                       range.edgeStart, range.edgeCount);
  }
  return object;
}

SmartReference<SceneObject> ObjReader::build() {
  closeRange();
  if (m_badFaces > 0) {
    logWarning("OBJ file %s: %u faces name elements that do not exist; they were dropped", m_path,
               unsigned(std::min<uint64_t>(m_badFaces, 0xFFFFFFFFu)));
  }
  if (m_tooLarge) logWarning("OBJ file %s: an object holds more than a mesh can; the rest was dropped", m_path);
  if (m_fannedConcave > 0) {
    logWarning("OBJ file %s: %u concave polygons were too large to cover as drawn; their triangles fan out from "
               "their first corner",
               m_path, unsigned(std::min<uint64_t>(m_fannedConcave, 0xFFFFFFFFu)));
  }
  std::vector<SmartReference<SceneObject>> objects;
  for (const std::unique_ptr<ObjChunk>& chunk : m_chunks) {
    if (chunk->triangles.empty()) continue;
    SmartReference<MeshSceneObject> object = buildObject(*chunk);
    if (!object) {
      logError("OBJ file %s holds positions that are not finite numbers", m_path);
      return nullptr;
    }
    objects.push_back(object);
  }
  if (objects.empty()) logWarning("OBJ file %s holds no faces", m_path);
  SmartReference<SceneObject> group = makeImportGroup(m_path, m_options);
  attachImported(*group, objects);
  return group;
}

}  // namespace

SmartReference<SceneObject> ModelImporter::readStreamOBJ(Stream& p_stream, const char* p_path,
                                                         ModelLoadOptions& p_options) {
  if (p_options.importMaterials) {
    std::string library = pathStripExtension(p_path) + ".mtl";
    // Models made where file names ignore case come as "CHAIR.OBJ" beside "CHAIR.MTL": the
    // library is then the file of that name in another case (the one spelled as asked wins).
    if (!isFileReadable(library.c_str())) {
      const std::string folder = pathFolder(p_path);
      std::string found;
      if (findFileInFolder(folder, pathFileName(library.c_str()), found)) library = folder + found;
    }
    if (isFileReadable(library.c_str())) {
      // Materials of a name that already exists are taken as they are.
      const std::string base = getResourceFolder();
      setResourceFolder(pathFolder(p_path).c_str());
      readWavefrontMaterials(library.c_str(), false);
      setResourceFolder(base.c_str());
    }
  }
  ObjReader reader(p_path, p_options);
  reader.readLines(p_stream);
  return reader.build();
}

}  // namespace orvo
