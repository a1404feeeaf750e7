// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelImporter::readStreamPLY: PLY polygon files in ASCII, binary little-endian and binary
// big-endian form, read through a 4096-byte BufferedStreamReader.
//
//   header   "ply", "format", "element NAME COUNT", "property [list CT] TYPE NAME", ...
//            "end_header\n" (lines ending in "\n", "\r\n" or, as the first line does, a lone
//            "\r"); types by their C names (uchar, float) or sizes (uint8, float32),
//            a type of any other name refuses the file
//   body     the elements in header order; "vertex" fills positions (x y z), normals
//            (nx ny nz), colours (red green blue alpha; "uchar" values over 255) and texture
//            coordinates (u v, s t or texture_u texture_v; the mesh has none without them);
//            the "vertex_index"/"vertex_indices" list of each "face" element gives polygons,
//            added as fans (other triangles where the fan leaves a concave polygon, see
//            polygontriangles.h) with their outer edges; everything else is read past; vertices
//            without x, y or z refuse the file
//
// Before the body is touched, every element's count is compared in 64 bits with the bytes its
// records need at the least, so no count makes the reader allocate what the file cannot hold;
// lists of any length are read whole after the same check. A body that ends early refuses the
// file; faces naming vertices that do not exist are dropped with one warning.
//
// Speed: ASCII bodies go through the 4096-byte buffered reader value by value; binary bodies
// are taken in one pass over a window of whole records read in blocks of 1 MiB, decoded in
// place, except that on a stream with positioned reads a large element of fixed-size records,
// and a large face element of triangles alone, is read in stretches on the range workers.
// Vertex values land in the mesh's slots and the triangle and edge indices in arrays reserved
// from the face count (bounded by what the body's bytes can hold), which the mesh then takes
// over without a copy.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bufferedstreamreader.h"
#include "core/log.h"
#include "core/rangeworkers.h"
#include "core/stream.h"
#include "import/importedobjects.h"
#include "import/importtext.h"
#include "import/modelimporter.h"
#include "import/polygontriangles.h"
#include "mesh/meshmeasure.h"
#include "mesh/meshnormals.h"
#include "scene/meshsceneobject.h"

namespace orvo {

namespace {

enum PlyType : uint8_t { PLY_NONE = 0, PLY_CHAR, PLY_SHORT, PLY_INT, PLY_UCHAR, PLY_USHORT, PLY_UINT, PLY_FLOAT, PLY_DOUBLE };

const uint8_t kTypeSize[] = {0, 1, 2, 4, 1, 2, 4, 4, 8};

// The C names of the types and the sized names that PLY writers use as well (int8 for char,
// float32 for float, ...); PLY_NONE for any other name.
PlyType plyType(const std::string& p_name) {
  static const char* const s_names[] = {"", "char", "short", "int", "uchar", "ushort", "uint", "float", "double"};
  static const char* const s_sized[] = {"", "int8", "int16", "int32", "uint8", "uint16", "uint32", "float32", "float64"};
  for (uint8_t t = 1; t <= PLY_DOUBLE; ++t) {
    if (p_name == s_names[t] || p_name == s_sized[t]) return PlyType(t);
  }
  return PLY_NONE;
}

enum class PlyFormat { Ascii, BinaryLittle, BinaryBig };

struct PlyProperty {
  std::string name;
  uint8_t valueType = PLY_NONE;  // of the value, or of a list's items
  uint8_t countType = PLY_NONE;  // of a list's count; PLY_NONE for a plain property
  bool isList = false;
  int32_t slot = -1;             // vertex: mesh slot filled, -1 none
  uint8_t component = 0;
  bool vertexIndices = false;    // face: the polygon's vertex list
};

struct PlyElement {
  std::string name;
  uint64_t count = 0;
  std::vector<PlyProperty> properties;
};

// Where a vertex property lands: slot, components of the slot, component.
struct Destination {
  const char* name;
  int32_t slot;
  uint8_t components;
  uint8_t component;
};
const Destination kDestinations[] = {
    {"x", MESH_ATTR_POSITION, 3, 0},    {"y", MESH_ATTR_POSITION, 3, 1},    {"z", MESH_ATTR_POSITION, 3, 2},
    {"nx", MESH_ATTR_NORMAL, 3, 0},     {"ny", MESH_ATTR_NORMAL, 3, 1},     {"nz", MESH_ATTR_NORMAL, 3, 2},
    {"red", MESH_ATTR_COLOR, 4, 0},     {"green", MESH_ATTR_COLOR, 4, 1},   {"blue", MESH_ATTR_COLOR, 4, 2},
    {"alpha", MESH_ATTR_COLOR, 4, 3},   {"u", MESH_ATTR_TEXCOORD0, 2, 0},   {"v", MESH_ATTR_TEXCOORD0, 2, 1},
    // Texture coordinates under the other names writers use (Blender writes s, t).
    {"s", MESH_ATTR_TEXCOORD0, 2, 0},   {"t", MESH_ATTR_TEXCOORD0, 2, 1},
    {"texture_u", MESH_ATTR_TEXCOORD0, 2, 0}, {"texture_v", MESH_ATTR_TEXCOORD0, 2, 1},
};

// Toward 0, NaN as 0, saturated at the 64-bit range.
int64_t toInteger(double p_value) {
  if (!(p_value == p_value)) return 0;
  if (p_value >= 9.2e18) return INT64_MAX;
  if (p_value <= -9.2e18) return INT64_MIN;
  return int64_t(p_value);
}

class PlyBody {
 public:
  PlyBody(Stream& p_stream, PlyFormat p_format)
      : m_reader(&p_stream, 4096), m_format(p_format), m_size(p_stream.size()) {}

  int64_t bytesLeft() const { return m_size > m_reader.tell() ? m_size - m_reader.tell() : 0; }

  // One value of the type; false when the data ended. Integers keep their value in r_integer
  // (floats cut toward 0).
  bool value(uint8_t p_type, double& r_value, int64_t& r_integer) {
    r_value = 0.0;
    r_integer = 0;
    if (p_type == PLY_NONE) return true;
    return m_format == PlyFormat::Ascii ? asciiValue(p_type, r_value, r_integer) : binaryValue(p_type, r_value, r_integer);
  }

 private:
  bool binaryValue(uint8_t p_type, double& r_value, int64_t& r_integer) {
    uint8_t bytes[8];
    const uint8_t size = kTypeSize[p_type];
    if (m_reader.read(bytes, size) != size) return false;
    if (m_format == PlyFormat::BinaryBig) std::reverse(bytes, bytes + size);
    switch (p_type) {
      case PLY_CHAR: r_integer = int8_t(bytes[0]); break;
      case PLY_UCHAR: r_integer = bytes[0]; break;
      case PLY_SHORT: { int16_t v; std::memcpy(&v, bytes, 2); r_integer = v; break; }
      case PLY_USHORT: { uint16_t v; std::memcpy(&v, bytes, 2); r_integer = v; break; }
      case PLY_INT: { int32_t v; std::memcpy(&v, bytes, 4); r_integer = v; break; }
      case PLY_UINT: { uint32_t v; std::memcpy(&v, bytes, 4); r_integer = v; break; }
      case PLY_FLOAT: { float v; std::memcpy(&v, bytes, 4); r_value = v; r_integer = toInteger(v); return true; }
      case PLY_DOUBLE: { double v; std::memcpy(&v, bytes, 8); r_value = v; r_integer = toInteger(v); return true; }
    }
    r_value = double(r_integer);
    return true;
  }

  bool asciiValue(uint8_t p_type, double& r_value, int64_t& r_integer) {
    char token[128];
    size_t length = 0;
    uint8_t c = 0;
    do {
      if (!m_reader.readByte(&c)) return false;
    } while (isSeparator(c));
    token[length++] = char(c);
    while (m_reader.readByte(&c) && !isSeparator(c)) {
      if (length < 127) token[length++] = char(c);
    }
    token[length] = 0;
    r_value = parseNumberWord(token, token + length);
    r_integer = toInteger(r_value);
    if (p_type != PLY_FLOAT && p_type != PLY_DOUBLE) r_value = double(r_integer);
    return true;
  }

  static bool isSeparator(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0; }

  BufferedStreamReader m_reader;
  PlyFormat m_format;
  int64_t m_size;
};

// An index list that grows as faces are read and is handed to the mesh whole.
class IndexOutput {
 public:
  void reserve(uint64_t p_count) {
    if (p_count > m_capacity) grow(p_count);
  }
  // Room for p_count more entries, counted as written.
  uint32_t* at(uint64_t p_index) { return m_data.get() + p_index; }
  uint32_t* append(uint64_t p_count) {
    if (m_size + p_count > m_capacity) grow(std::max(m_size + p_count, m_capacity + m_capacity / 2));
    uint32_t* at = m_data.get() + m_size;
    m_size += p_count;
    return at;
  }
  // Room for p_count more entries at the end, not yet counted: entries written there count once
  // commit names how many.
  uint32_t* room(uint64_t p_count) {
    if (m_size + p_count > m_capacity) grow(std::max(m_size + p_count, m_capacity + m_capacity / 2));
    return m_data.get() + m_size;
  }
  void commit(uint64_t p_count) { m_size += p_count; }
  uint64_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  MeshArray<uint32_t> release() { return std::move(m_data); }

 private:
  void grow(uint64_t p_capacity) {
    MeshArray<uint32_t> grown = allocateMeshArray<uint32_t>(p_capacity);
    if (m_size) std::memcpy(grown.get(), m_data.get(), size_t(m_size) * 4);
    m_data = std::move(grown);
    m_capacity = p_capacity;
  }
  MeshArray<uint32_t> m_data;
  uint64_t m_size = 0, m_capacity = 0;
};

// The binary body as a window of whole records: need(n) makes n bytes readable at at(),
// reading the stream in blocks of 1 MiB (more only for a single list that is longer).
class BinaryWindow {
 public:
  static constexpr uint64_t kBlock = 1 << 20;

  explicit BinaryWindow(Stream& p_stream) : m_stream(p_stream), m_streamLeft(uint64_t(streamBytesLeft(p_stream))) {}

  bool need(uint64_t p_count) { return uint64_t(m_end - m_at) >= p_count || refill(p_count); }
  const uint8_t* at() const { return m_at; }
  void advance(uint64_t p_count) { m_at += p_count; }
  uint64_t held() const { return uint64_t(m_end - m_at); }
  uint64_t bytesLeft() const { return held() + m_streamLeft; }

  // Positioned reads of the body (Stream::readAt), for stretches read on several threads.
  bool positioned() const { return m_stream.readsAt(); }
  Stream& stream() const { return m_stream; }
  // The stream position of at().
  int64_t position() const { return m_stream.tell() - int64_t(held()); }
  // Passes over p_count bytes from at() on that were read elsewhere (p_count <= bytesLeft()).
  void pass(uint64_t p_count) {
    if (p_count <= held()) {
      m_at += p_count;
      return;
    }
    const uint64_t rest = p_count - held();
    m_at = m_end;
    m_stream.seek(m_stream.tell() + int64_t(rest));
    m_streamLeft -= std::min(m_streamLeft, rest);
  }

 private:
  bool refill(uint64_t p_count) {
    if (p_count > bytesLeft()) return false;
    const uint64_t kept = held();
    const uint64_t capacity = std::max(kBlock, p_count);
    if (capacity > m_capacity) {
      std::unique_ptr<uint8_t[]> grown(new uint8_t[size_t(capacity)]);
      if (kept) std::memcpy(grown.get(), m_at, size_t(kept));
      m_buffer = std::move(grown);
      m_capacity = capacity;
    } else if (kept) {
      std::memmove(m_buffer.get(), m_at, size_t(kept));
    }
    m_at = m_buffer.get();
    m_end = m_at + kept;
    while (held() < p_count) {
      const uint64_t want = std::min(m_capacity - held(), m_streamLeft);
      const int64_t got = m_stream.read(m_end, int64_t(want));
      if (got <= 0) {
        m_streamLeft = 0;
        return false;
      }
      m_end += got;
      m_streamLeft -= std::min<uint64_t>(m_streamLeft, uint64_t(got));
    }
    return true;
  }

  Stream& m_stream;
  uint64_t m_streamLeft;
  std::unique_ptr<uint8_t[]> m_buffer;
  uint64_t m_capacity = 0;
  uint8_t* m_at = nullptr;
  uint8_t* m_end = nullptr;
};

// Elements of at least this many bytes are read in stretches on several threads when the
// stream has positioned reads: stretches of kStretchBytes, each in pieces of kPieceBytes.
constexpr uint64_t kStretchesFrom = 1 << 20;
constexpr uint64_t kStretchBytes = 1 << 20;
constexpr uint64_t kPieceBytes = 256 << 10;

template <typename T, bool Big>
T loadValue(const uint8_t* p_bytes) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, p_bytes, sizeof(T));
  if (Big) std::reverse(bytes, bytes + sizeof(T));
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// One binary value as the float a vertex slot stores ("uchar" over 255), by the same steps as
// the ASCII and buffered reading: through double, then rounded to float.
template <bool Big>
float binaryFloat(uint8_t p_type, const uint8_t* p_bytes) {
  switch (p_type) {
    case PLY_CHAR: return float(double(int8_t(p_bytes[0])));
    case PLY_UCHAR: return float(double(p_bytes[0]) / 255.0);
    case PLY_SHORT: return float(double(loadValue<int16_t, Big>(p_bytes)));
    case PLY_USHORT: return float(double(loadValue<uint16_t, Big>(p_bytes)));
    case PLY_INT: return float(double(loadValue<int32_t, Big>(p_bytes)));
    case PLY_UINT: return float(double(loadValue<uint32_t, Big>(p_bytes)));
    case PLY_FLOAT: return float(double(loadValue<float, Big>(p_bytes)));
    case PLY_DOUBLE: return float(loadValue<double, Big>(p_bytes));
  }
  return 0.0f;
}

// One binary value as an integer (counts and indices): floats cut toward 0.
template <bool Big>
int64_t binaryInteger(uint8_t p_type, const uint8_t* p_bytes) {
  switch (p_type) {
    case PLY_CHAR: return int8_t(p_bytes[0]);
    case PLY_UCHAR: return p_bytes[0];
    case PLY_SHORT: return loadValue<int16_t, Big>(p_bytes);
    case PLY_USHORT: return loadValue<uint16_t, Big>(p_bytes);
    case PLY_INT: return loadValue<int32_t, Big>(p_bytes);
    case PLY_UINT: return loadValue<uint32_t, Big>(p_bytes);
    case PLY_FLOAT: return toInteger(double(loadValue<float, Big>(p_bytes)));
    case PLY_DOUBLE: return toInteger(loadValue<double, Big>(p_bytes));
  }
  return 0;
}

class PlyReader {
 public:
  PlyReader(Stream& p_stream, const char* p_path) : m_stream(p_stream), m_path(p_path) {}
  SmartReference<Mesh> read();
  uint64_t badFaces = 0;
  uint64_t fannedConcave = 0;  // concave polygons the work budget left as fans

 private:
  // The header text, the stream left at the body; false when "end_header" never came (r_text
  // then holds what was read).
  bool headerText(std::string& r_text);
  bool parseHeader(const std::string& p_text);
  // An ASCII element through the buffered reader, value by value.
  bool readElement(PlyBody& r_body, const PlyElement& p_element);
  // A binary element from the window.
  template <bool Big>
  bool readBinaryElement(BinaryWindow& r_window, const PlyElement& p_element);
  // Of a face element that is one list of "uchar" count and 32-bit indices: the run of records
  // at the window's start that are triangles, taken in one loop, at most p_records of them.
  // Each is added (or counted as bad) exactly as the record-by-record path would; the count
  // taken is returned, 0 when the first record is no triangle.
  template <typename T, bool Big>
  uint64_t readTriangleRun(BinaryWindow& r_window, uint64_t p_records);
  // The same for all p_records face records at the window's start, read in stretches on the
  // range workers through positioned reads: taken (true) when every record is a triangle,
  // the window then past them; otherwise nothing is added and the window is where it was.
  // r_failed is set when the body ended before the records did.
  template <typename T, bool Big>
  bool readTrianglesAt(BinaryWindow& r_window, uint64_t p_records, bool& r_failed);
  // Room for the faces the header announces, as far as the body's bytes can hold them.
  void reserveFaces(int64_t p_bodyBytes);
  // The fan of triangles and the outline of one polygon of n >= 3 valid corners; false when
  // the mesh's 32-bit counts cannot take them.
  bool addPolygon(const uint32_t* p_corners, uint64_t p_count);
  // The fan of p_count corners added at triangle index p_start made into triangles that cover
  // the polygon where the fan does not (a concave polygon); the positions must have been read.
  void coverPolygon(uint64_t p_start, uint32_t p_count);

  Stream& m_stream;
  const char* m_path;
  PlyFormat m_format = PlyFormat::Ascii;
  std::vector<PlyElement> m_elements;
  int32_t m_vertexElement = -1;
  int32_t m_faceElement = -1;
  bool m_vertexTwice = false;
  std::string m_unknownType;  // "NAME has the unknown type TYPE" of the first such property
  SmartReference<Mesh> m_mesh;
  IndexOutput m_triangles, m_edges;
  std::vector<int64_t> m_list;
  std::vector<uint32_t> m_corners;
  // Polygons of faces read before the vertices, to be covered once the positions are there.
  struct Unchecked {
    uint64_t start;
    uint32_t count;
  };
  bool m_verticesRead = false;
  std::vector<Unchecked> m_unchecked;
  std::vector<float> m_polygon;
  std::vector<uint32_t> m_polygonCorners, m_covering;
  uint64_t m_polygonWork = kPolygonWorkBudget;
};

bool PlyReader::addPolygon(const uint32_t* p_corners, uint64_t p_count) {
  if (m_triangles.size() + 3 * p_count > 0xFFFFFFF0ull || m_edges.size() + 2 * p_count > 0xFFFFFFF0ull) return false;
  uint32_t* triangle = m_triangles.append(3 * (p_count - 2));
  for (uint64_t k = 2; k < p_count; ++k) {
    *triangle++ = p_corners[0];
    *triangle++ = p_corners[k - 1];
    *triangle++ = p_corners[k];
  }
  uint32_t* edge = m_edges.append(2 * p_count);
  for (uint64_t k = 1; k < p_count; ++k) {
    *edge++ = p_corners[k - 1];
    *edge++ = p_corners[k];
  }
  edge[0] = p_corners[p_count - 1];
  edge[1] = p_corners[0];
  if (p_count >= 4) {
    const uint64_t start = m_triangles.size() - 3 * (p_count - 2);
    if (m_verticesRead) coverPolygon(start, uint32_t(p_count));
    else m_unchecked.push_back({start, uint32_t(p_count)});
  }
  return true;
}

void PlyReader::coverPolygon(uint64_t p_start, uint32_t p_count) {
  const float* positions = m_mesh->attribute(MESH_ATTR_POSITION);
  if (!positions) return;
  // The corners back from the fan: 0 and 1 open it, each triangle adds one.
  uint32_t* triangles = m_triangles.at(p_start);
  m_polygon.resize(3 * size_t(p_count));
  m_polygonCorners.resize(p_count);
  m_covering.resize(3 * (size_t(p_count) - 2));
  uint32_t* corners = m_polygonCorners.data();
  corners[0] = triangles[0];
  corners[1] = triangles[1];
  for (uint32_t k = 2; k < p_count; ++k) corners[k] = triangles[3 * (k - 2) + 2];
  for (uint32_t k = 0; k < p_count; ++k) std::memcpy(&m_polygon[3 * k], positions + 3 * size_t(corners[k]), 12);
  switch (concavePolygonTriangles(m_polygon.data(), p_count, m_covering.data(), m_polygonWork)) {
    case PolygonCover::Fan: return;
    case PolygonCover::OverBudget: ++fannedConcave; return;
    case PolygonCover::Covered: break;
  }
  for (uint32_t i = 0; i < 3 * (p_count - 2); ++i) triangles[i] = corners[m_covering[i]];
}

void PlyReader::reserveFaces(int64_t p_bodyBytes) {
  if (m_faceElement < 0 || p_bodyBytes <= 0) return;
  const PlyElement& faces = m_elements[size_t(m_faceElement)];
  // The fewest bytes a face that makes a triangle takes: its fixed part and three indices in
  // binary, a character and a separator a value in ASCII.
  uint64_t least = 0;
  bool indexed = false;
  for (const PlyProperty& property : faces.properties) {
    const bool ascii = m_format == PlyFormat::Ascii;
    least += ascii ? 2 : kTypeSize[property.isList ? property.countType : property.valueType];
    if (property.vertexIndices) {
      least += 3 * (ascii ? 2 : std::max<uint64_t>(1, kTypeSize[property.valueType]));
      indexed = true;
    }
  }
  if (!indexed) return;
  const uint64_t count = std::min<uint64_t>(faces.count, uint64_t(p_bodyBytes) / std::max<uint64_t>(least, 1));
  m_triangles.reserve(std::min<uint64_t>(3 * count, 0xFFFFFFF0ull));
  m_edges.reserve(std::min<uint64_t>(6 * count, 0xFFFFFFF0ull));
}

// The corners of one index list of item type T: false when one names no vertex.
template <typename T, bool Big>
bool decodeCorners(const uint8_t* p_bytes, uint64_t p_count, uint64_t p_vertices, uint32_t* r_corners) {
  bool named = true;
  for (uint64_t i = 0; i < p_count; ++i) {
    const int64_t index = int64_t(loadValue<T, Big>(p_bytes + i * sizeof(T)));
    named &= index >= 0 && uint64_t(index) < p_vertices;
    r_corners[i] = uint32_t(index);
  }
  return named;
}

template <bool Big>
bool decodeCornerList(uint8_t p_type, const uint8_t* p_bytes, uint64_t p_count, uint64_t p_vertices,
                      uint32_t* r_corners) {
  switch (p_type) {
    case PLY_INT: return decodeCorners<int32_t, Big>(p_bytes, p_count, p_vertices, r_corners);
    case PLY_UINT: return decodeCorners<uint32_t, Big>(p_bytes, p_count, p_vertices, r_corners);
    case PLY_USHORT: return decodeCorners<uint16_t, Big>(p_bytes, p_count, p_vertices, r_corners);
    case PLY_SHORT: return decodeCorners<int16_t, Big>(p_bytes, p_count, p_vertices, r_corners);
    default: break;
  }
  const uint8_t size = kTypeSize[p_type];
  bool named = true;
  for (uint64_t i = 0; i < p_count; ++i) {
    const int64_t index = binaryInteger<Big>(p_type, p_bytes + i * size);
    named &= index >= 0 && uint64_t(index) < p_vertices;
    r_corners[i] = uint32_t(index);
  }
  return named;
}

template <typename T, bool Big>
uint64_t PlyReader::readTriangleRun(BinaryWindow& r_window, uint64_t p_records) {
  constexpr uint64_t kRecord = 1 + 3 * sizeof(T);
  const uint64_t run = std::min(p_records, r_window.held() / kRecord);
  // Far enough below the mesh's 32-bit counts that no triangle of the run can reach them.
  if (run == 0 || m_triangles.size() + 3 * run + 9 > 0xFFFFFFF0ull || m_edges.size() + 6 * run + 6 > 0xFFFFFFF0ull) return 0;
  const uint64_t vertices = m_mesh->numVertices();
  uint32_t* triangle = m_triangles.room(3 * run);
  uint32_t* edge = m_edges.room(6 * run);
  const uint8_t* at = r_window.at();
  uint64_t taken = 0, added = 0;
  for (; taken < run && at[0] == 3; ++taken, at += kRecord) {
    const int64_t a = int64_t(loadValue<T, Big>(at + 1)), b = int64_t(loadValue<T, Big>(at + 1 + sizeof(T))),
                  c = int64_t(loadValue<T, Big>(at + 1 + 2 * sizeof(T)));
    if (!(a >= 0 && uint64_t(a) < vertices && b >= 0 && uint64_t(b) < vertices && c >= 0 && uint64_t(c) < vertices)) {
      ++badFaces;
      continue;
    }
    uint32_t* t = triangle + 3 * added;
    uint32_t* e = edge + 6 * added;
    t[0] = uint32_t(a), t[1] = uint32_t(b), t[2] = uint32_t(c);
    e[0] = uint32_t(a), e[1] = uint32_t(b), e[2] = uint32_t(b), e[3] = uint32_t(c), e[4] = uint32_t(c), e[5] = uint32_t(a);
    ++added;
  }
  m_triangles.commit(3 * added);
  m_edges.commit(6 * added);
  r_window.advance(taken * kRecord);
  return taken;
}

// Runs p_decode(stretch, bytes, first record, count) over p_records records of p_recordBytes
// from the window's position on, read through positioned reads in stretches of about
// kStretchBytes on the range workers; the pieces of one stretch come in order on one thread.
// False when the body ended early or p_decode returned false (which stops every stretch).
template <class Decode>
bool readRecordsAt(BinaryWindow& r_window, uint64_t p_records, uint64_t p_recordBytes, const Decode& p_decode) {
  const uint64_t perStretch = std::max<uint64_t>(1, kStretchBytes / p_recordBytes);
  const uint64_t perPiece = std::max<uint64_t>(1, kPieceBytes / p_recordBytes);
  const uint64_t stretches = (p_records + perStretch - 1) / perStretch;
  if (stretches > UINT32_MAX || p_records * p_recordBytes > r_window.bytesLeft()) return false;
  Stream& stream = r_window.stream();
  const int64_t base = r_window.position();
  std::atomic<bool> stopped{false};
  forEachRange(uint32_t(stretches), 1, [&](uint32_t p_first, uint32_t p_end) {
    std::unique_ptr<uint8_t[]> piece(new uint8_t[size_t(perPiece * p_recordBytes)]);
    for (uint64_t stretch = p_first; stretch < p_end; ++stretch) {
      const uint64_t end = std::min(p_records, (stretch + 1) * perStretch);
      for (uint64_t record = stretch * perStretch; record < end;) {
        if (stopped.load(std::memory_order_relaxed)) return;
        const uint64_t run = std::min(end - record, perPiece);
        const int64_t bytes = int64_t(run * p_recordBytes);
        if (stream.readAt(base + int64_t(record * p_recordBytes), piece.get(), bytes) != bytes ||
            !p_decode(stretch, piece.get(), record, run)) {
          stopped = true;
          return;
        }
        record += run;
      }
    }
  });
  return !stopped;
}

template <typename T, bool Big>
bool PlyReader::readTrianglesAt(BinaryWindow& r_window, uint64_t p_records, bool& r_failed) {
  constexpr uint64_t kRecord = 1 + 3 * sizeof(T);
  if (p_records > r_window.bytesLeft() / kRecord) return false;  // the general path fails it
  if (m_triangles.size() + 3 * p_records + 9 > 0xFFFFFFF0ull || m_edges.size() + 6 * p_records + 6 > 0xFFFFFFF0ull) {
    return false;
  }
  const uint64_t vertices = m_mesh->numVertices();
  uint32_t* triangles = m_triangles.room(3 * p_records);
  uint32_t* edges = m_edges.room(6 * p_records);
  // Each stretch writes its triangles from the slot of its first record on, leaving out those
  // naming missing vertices; the stretches are closed up afterwards.
  const uint64_t perStretch = std::max<uint64_t>(1, kStretchBytes / kRecord);
  const uint64_t stretches = (p_records + perStretch - 1) / perStretch;
  std::vector<uint64_t> added(size_t(stretches), 0), bad(size_t(stretches), 0);
  std::atomic<bool> other{false};
  const bool read = readRecordsAt(
      r_window, p_records, kRecord, [&](uint64_t p_stretch, const uint8_t* p_bytes, uint64_t, uint64_t p_run) {
        uint64_t& stretchAdded = added[size_t(p_stretch)];
        const uint64_t start = p_stretch * perStretch;
        for (uint64_t k = 0; k < p_run; ++k, p_bytes += kRecord) {
          if (p_bytes[0] != 3) {
            other = true;
            return false;
          }
          const int64_t a = int64_t(loadValue<T, Big>(p_bytes + 1)), b = int64_t(loadValue<T, Big>(p_bytes + 1 + sizeof(T))),
                        c = int64_t(loadValue<T, Big>(p_bytes + 1 + 2 * sizeof(T)));
          if (!(a >= 0 && uint64_t(a) < vertices && b >= 0 && uint64_t(b) < vertices && c >= 0 && uint64_t(c) < vertices)) {
            ++bad[size_t(p_stretch)];
            continue;
          }
          uint32_t* t = triangles + 3 * (start + stretchAdded);
          uint32_t* e = edges + 6 * (start + stretchAdded);
          t[0] = uint32_t(a), t[1] = uint32_t(b), t[2] = uint32_t(c);
          e[0] = uint32_t(a), e[1] = uint32_t(b), e[2] = uint32_t(b), e[3] = uint32_t(c), e[4] = uint32_t(c), e[5] = uint32_t(a);
          ++stretchAdded;
        }
        return true;
      });
  if (other) return false;  // a face that is no triangle: the general path reads the element
  if (!read) {
    r_failed = true;
    return false;
  }
  uint64_t kept = 0;
  for (uint64_t stretch = 0; stretch < stretches; ++stretch) {
    const uint64_t start = stretch * perStretch;
    if (kept != start && added[size_t(stretch)]) {
      std::memmove(triangles + 3 * kept, triangles + 3 * start, size_t(added[size_t(stretch)]) * 12);
      std::memmove(edges + 6 * kept, edges + 6 * start, size_t(added[size_t(stretch)]) * 24);
    }
    kept += added[size_t(stretch)];
    badFaces += bad[size_t(stretch)];
  }
  m_triangles.commit(3 * kept);
  m_edges.commit(6 * kept);
  r_window.pass(p_records * kRecord);
  return true;
}

template <bool Big>
bool PlyReader::readBinaryElement(BinaryWindow& r_window, const PlyElement& p_element) {
  const bool isVertex = &p_element == &m_elements[size_t(m_vertexElement)];
  const bool isFace = p_element.name == "face";
  Mesh& mesh = *m_mesh;
  const uint64_t vertices = mesh.numVertices();
  bool plain = true;
  uint64_t recordBytes = 0;
  for (const PlyProperty& property : p_element.properties) {
    plain &= !property.isList;
    if (!property.isList) recordBytes += kTypeSize[property.valueType];
  }
  if (plain) {
    // Records of one size: a block of them at a time, property by property.
    struct Store {
      uint64_t offset;
      uint8_t type;
      float* destination;
      uint64_t stride;
    };
    std::vector<Store> stores;
    uint64_t offset = 0;
    for (const PlyProperty& property : p_element.properties) {
      if (isVertex && property.slot >= 0) {
        const uint32_t slot = uint32_t(property.slot);
        stores.push_back({offset, property.valueType, mesh.attribute(slot) + property.component, mesh.components(slot)});
      }
      offset += kTypeSize[property.valueType];
    }
    // The records p_run from p_record on, at p_bytes.
    auto decode = [&](const uint8_t* p_bytes, uint64_t p_record, uint64_t p_run) {
      for (const Store& store : stores) {
        const uint8_t* from = p_bytes + store.offset;
        float* to = store.destination + p_record * store.stride;
        if (store.type == PLY_FLOAT) {
          for (uint64_t k = 0; k < p_run; ++k) to[k * store.stride] = float(double(loadValue<float, Big>(from + k * recordBytes)));
        } else {
          for (uint64_t k = 0; k < p_run; ++k) to[k * store.stride] = binaryFloat<Big>(store.type, from + k * recordBytes);
        }
      }
    };
    // The header's counts were checked against the body's bytes, so this cannot overflow.
    const uint64_t total = p_element.count * recordBytes;
    if (stores.empty() || (total >= kStretchesFrom && r_window.positioned())) {
      if (total > r_window.bytesLeft()) return false;
      auto decodeStretch = [&](uint64_t, const uint8_t* p_bytes, uint64_t p_record, uint64_t p_run) {
        decode(p_bytes, p_record, p_run);
        return true;
      };
      if (!stores.empty() && !readRecordsAt(r_window, p_element.count, recordBytes, decodeStretch)) return false;
      r_window.pass(total);
      return true;
    }
    const uint64_t perBlock = recordBytes ? std::max<uint64_t>(1, BinaryWindow::kBlock / recordBytes) : p_element.count;
    for (uint64_t record = 0; record < p_element.count;) {
      const uint64_t run = std::min(p_element.count - record, perBlock);
      if (!r_window.need(run * recordBytes)) return false;
      decode(r_window.at(), record, run);
      r_window.advance(run * recordBytes);
      record += run;
    }
    return true;
  }
  // Faces that are one list of "uchar" count and 32-bit indices: runs of triangles in one loop,
  // any other record through the general path below.
  const PlyProperty* only = p_element.properties.size() == 1 ? &p_element.properties[0] : nullptr;
  const bool triangleRuns = isFace && only && only->isList && only->vertexIndices && only->countType == PLY_UCHAR &&
                            (only->valueType == PLY_INT || only->valueType == PLY_UINT);
  if (triangleRuns && p_element.count >= kStretchesFrom / 13 && r_window.positioned()) {
    bool failed = false;
    const bool taken = only->valueType == PLY_INT ? readTrianglesAt<int32_t, Big>(r_window, p_element.count, failed)
                                                  : readTrianglesAt<uint32_t, Big>(r_window, p_element.count, failed);
    if (failed) return false;
    if (taken) return true;
  }
  for (uint64_t record = 0; record < p_element.count; ++record) {
    if (triangleRuns) {
      // Whole records are read in blocks once few are left in the window; a run stops at the
      // window's end or at a record that is no triangle, which the general path then takes.
      if (r_window.held() < 4096) {
        r_window.need(std::min({BinaryWindow::kBlock, r_window.bytesLeft(), (p_element.count - record) * 13}));
      }
      const uint64_t taken = only->valueType == PLY_INT ? readTriangleRun<int32_t, Big>(r_window, p_element.count - record)
                                                        : readTriangleRun<uint32_t, Big>(r_window, p_element.count - record);
      record += taken;
      if (record >= p_element.count) break;
    }
    for (const PlyProperty& property : p_element.properties) {
      if (!property.isList) {
        const uint8_t size = kTypeSize[property.valueType];
        if (!r_window.need(size)) return false;
        if (isVertex && property.slot >= 0) {
          const uint32_t slot = uint32_t(property.slot);
          mesh.attribute(slot)[record * mesh.components(slot) + property.component] =
              binaryFloat<Big>(property.valueType, r_window.at());
        }
        r_window.advance(size);
        continue;
      }
      const uint8_t countSize = kTypeSize[property.countType];
      if (!r_window.need(countSize)) return false;
      const int64_t integer = binaryInteger<Big>(property.countType, r_window.at());
      r_window.advance(countSize);
      const uint64_t count = integer > 0 ? uint64_t(integer) : 0;
      // The items must be in the file before room is made for them.
      const uint8_t itemSize = kTypeSize[property.valueType];
      if (count > (UINT64_MAX >> 4) || count * std::max<uint64_t>(1, itemSize) > r_window.bytesLeft()) return false;
      if (!r_window.need(count * itemSize)) return false;
      if (!(isFace && property.vertexIndices && count > 2)) {
        r_window.advance(count * itemSize);
        continue;
      }
      if (m_corners.size() < count) m_corners.resize(size_t(count));
      const bool named = decodeCornerList<Big>(property.valueType, r_window.at(), count, vertices, m_corners.data());
      r_window.advance(count * itemSize);
      if (!named) {
        ++badFaces;
        continue;
      }
      if (!addPolygon(m_corners.data(), count)) return false;
    }
  }
  return true;
}

bool PlyReader::headerText(std::string& r_text) {
  // A header of more than this is no PLY header.
  constexpr size_t kMaxHeader = 1 << 24;
  const int64_t start = m_stream.tell();
  std::string raw;
  char piece[512];
  size_t lineStart = 0;  // the first line not yet looked at
  // Lines end as the first line ends: "\n" or "\r\n", or a lone "\r" (old Mac files). With lone
  // carriage returns the body starts right after the one that ends "end_header", whatever byte
  // follows: a binary body may well begin with a line feed.
  int loneCR = -1;  // not known until the first line's end has been read
  while (raw.size() < kMaxHeader) {
    const int64_t got = m_stream.read(piece, sizeof(piece));
    if (got <= 0) break;
    raw.append(piece, size_t(got));
    if (loneCR < 0) {
      const size_t end = raw.find_first_of("\r\n");
      if (end == std::string::npos || (raw[end] == '\r' && end + 1 == raw.size())) continue;
      loneCR = raw[end] == '\r' && raw[end + 1] != '\n' ? 1 : 0;
    }
    const char lineEnd = loneCR ? '\r' : '\n';
    // The header ends at the line that is the word "end_header": the word inside a comment
    // ("comment converted up to end_header") ends nothing.
    for (size_t newline = raw.find(lineEnd, lineStart); newline != std::string::npos;
         lineStart = newline + 1, newline = raw.find(lineEnd, lineStart)) {
      size_t at = lineStart;
      while (at < newline && (raw[at] == ' ' || raw[at] == '\t')) ++at;
      if (raw.compare(at, 10, "end_header") != 0) continue;
      at += 10;
      while (at < newline && (raw[at] == ' ' || raw[at] == '\t' || raw[at] == '\r')) ++at;
      if (at != newline) continue;
      m_stream.seek(start + int64_t(newline) + 1);
      r_text = raw.substr(0, newline);
      r_text.resize(std::strlen(r_text.c_str()));
      // The header's words are read line by line at line feeds.
      if (loneCR) std::replace(r_text.begin(), r_text.end(), '\r', '\n');
      return true;
    }
  }
  r_text = std::move(raw);
  return false;
}

bool PlyReader::parseHeader(const std::string& p_text) {
  size_t at = 0;
  auto word = [&]() {
    while (at < p_text.size() && std::strchr(" \t\r\n", p_text[at])) ++at;
    const size_t begin = at;
    while (at < p_text.size() && !std::strchr(" \t\r\n", p_text[at])) ++at;
    return p_text.substr(begin, at - begin);
  };
  auto restOfLine = [&]() {
    while (at < p_text.size() && p_text[at] != '\n') ++at;
  };
  PlyElement* current = nullptr;
  while (at < p_text.size()) {
    const std::string keyword = word();
    if (keyword.empty()) break;
    if (keyword == "format") {
      // binary_big_endian or binary_little_endian; any other word is ASCII.
      const std::string format = word();
      const std::string order = format.rfind("binary_", 0) == 0 ? format.substr(7) : std::string();
      m_format = order == "big_endian" ? PlyFormat::BinaryBig
                 : order == "little_endian" ? PlyFormat::BinaryLittle
                                            : PlyFormat::Ascii;
    } else if (keyword == "element") {
      m_elements.emplace_back();
      current = &m_elements.back();
      current->name = word();
      const std::string count = word();
      const char* next = nullptr;
      const double value = parseNumber(count.c_str(), count.c_str() + count.size(), &next);
      current->count = value >= 1.8e19 ? UINT64_MAX : value > 0 ? uint64_t(value) : 0;
      if (current->name == "vertex") {
        if (m_vertexElement >= 0) m_vertexTwice = true;
        m_vertexElement = int32_t(m_elements.size() - 1);
      } else if (current->name == "face" && m_faceElement < 0) {
        m_faceElement = int32_t(m_elements.size() - 1);
      } else if (current->name == "range_grid") {
        logWarning("range_grid PLY files are not supported here");
      }
    } else if (keyword == "property") {
      PlyProperty property;
      std::string type = word();
      std::string countType;
      if (type == "list") {
        property.isList = true;
        countType = word();
        property.countType = plyType(countType);
        type = word();
      }
      property.valueType = plyType(type);
      property.name = word();
      // A value of unknown size leaves every later value of the body misplaced.
      const bool unknown = property.valueType == PLY_NONE || (property.isList && property.countType == PLY_NONE);
      if (unknown && m_unknownType.empty()) {
        m_unknownType = property.name + " has the unknown type " + (property.valueType == PLY_NONE ? type : countType);
      }
      if (current && current->name == "vertex" && !property.isList) {
        for (const Destination& d : kDestinations) {
          if (property.name == d.name) property.slot = d.slot, property.component = d.component;
        }
      }
      if (current && current->name == "face" && property.isList &&
          (property.name == "vertex_index" || property.name == "vertex_indices")) {
        property.vertexIndices = true;
      }
      if (current) current->properties.push_back(property);
    } else {
      restOfLine();
    }
  }
  return true;
}

bool PlyReader::readElement(PlyBody& r_body, const PlyElement& p_element) {
  const bool isVertex = &p_element == &m_elements[size_t(m_vertexElement)];
  const bool isFace = p_element.name == "face";
  Mesh& mesh = *m_mesh;
  double value = 0.0;
  int64_t integer = 0;
  for (uint64_t record = 0; record < p_element.count; ++record) {
    for (const PlyProperty& property : p_element.properties) {
      if (!property.isList) {
        if (!r_body.value(property.valueType, value, integer)) return false;
        if (isVertex && property.slot >= 0) {
          if (property.valueType == PLY_UCHAR) value /= 255.0;
          mesh.attribute(uint32_t(property.slot))[record * mesh.components(uint32_t(property.slot)) + property.component] =
              float(value);
        }
        continue;
      }
      if (!r_body.value(property.countType, value, integer)) return false;
      const uint64_t count = integer > 0 ? uint64_t(integer) : 0;
      // The items must be in the file before room is made for them.
      const uint64_t itemBytes = m_format == PlyFormat::Ascii ? 1 : std::max<uint64_t>(1, kTypeSize[property.valueType]);
      if (count > uint64_t(r_body.bytesLeft()) / itemBytes) return false;
      const bool keep = isFace && property.vertexIndices && count > 2;
      if (keep) m_list.resize(size_t(count));
      for (uint64_t i = 0; i < count; ++i) {
        if (!r_body.value(property.valueType, value, integer)) return false;
        if (keep) m_list[size_t(i)] = integer;
      }
      if (!keep) continue;
      bool named = true;
      for (int64_t index : m_list) named &= index >= 0 && uint64_t(index) < mesh.numVertices();
      if (!named) {
        ++badFaces;
        continue;
      }
      if (m_corners.size() < count) m_corners.resize(size_t(count));
      for (uint64_t k = 0; k < count; ++k) m_corners[size_t(k)] = uint32_t(m_list[size_t(k)]);
      if (!addPolygon(m_corners.data(), count)) return false;
    }
  }
  return true;
}

SmartReference<Mesh> PlyReader::read() {
  std::string header;
  const bool found = headerText(header);
  if (header.size() < 3 || header.compare(0, 3, "ply") != 0) {
    logError("file %s does not appear to be in proper PLY format", m_path);
    return nullptr;
  }
  if (!found) {
    // A file cut inside its header, or one that never ends it.
    logError("PLY file %s has no end_header line", m_path);
    return nullptr;
  }
  parseHeader(header);
  if (m_vertexTwice) {
    logError("PLY file %s declares the vertex element twice", m_path);
    return nullptr;
  }
  if (!m_unknownType.empty()) {
    logError("PLY file %s: property %s", m_path, m_unknownType.c_str());
    return nullptr;
  }
  if (m_vertexElement < 0 || m_elements[size_t(m_vertexElement)].count < 1 ||
      m_elements[size_t(m_vertexElement)].properties.empty()) {
    logError("no vertices found in PLY file %s", m_path);
    return nullptr;
  }
  // Faces may come in more than one "face" element; each adds its polygons.
  bool faces = false;
  for (const PlyElement& element : m_elements) faces |= element.name == "face" && element.count > 0 && !element.properties.empty();
  if (!faces) {
    logError("no faces found in PLY file %s", m_path);
    return nullptr;
  }
  // Vertices without a place (no x, y or z) would give a mesh that has nothing to draw.
  bool placed = false;
  for (const PlyProperty& property : m_elements[size_t(m_vertexElement)].properties) placed |= property.slot == MESH_ATTR_POSITION;
  if (!placed) {
    logError("PLY file %s: its vertices have no position (no x, y or z property)", m_path);
    return nullptr;
  }
  // Each record takes at least a byte per value in ASCII and its fixed part in binary: a count
  // the remaining bytes cannot hold is refused before anything is made for it.
  uint64_t needed = 0;
  const int64_t bodyBytes = m_stream.size() - m_stream.tell();
  for (const PlyElement& element : m_elements) {
    uint64_t record = 0;
    for (const PlyProperty& property : element.properties) {
      record += m_format == PlyFormat::Ascii ? 1 : kTypeSize[property.isList ? property.countType : property.valueType];
    }
    record = std::max<uint64_t>(record, 1);
    if (element.count > uint64_t(bodyBytes) / record) {
      needed = UINT64_MAX;
      break;
    }
    needed += element.count * record;
    if (needed > uint64_t(bodyBytes)) break;
  }
  const uint64_t vertices = m_elements[size_t(m_vertexElement)].count;
  if (bodyBytes < 0 || needed > uint64_t(bodyBytes) || vertices > 0xFFFFFFFFull) {
    logError("PLY file %s ends before its data does", m_path);
    return nullptr;
  }
  MeshDesc desc;
  desc.numVertices = uint32_t(vertices);
  m_mesh = SmartReference<Mesh>(new Mesh(desc));
  bool hasNormals = false;
  // Every record writes each component a property names (a body that ends early refuses the
  // file), so only a slot with components left unnamed needs its default filled first.
  uint32_t named[kMeshAttributeSlots] = {};
  for (const PlyProperty& property : m_elements[size_t(m_vertexElement)].properties) {
    if (property.slot >= 0) named[property.slot] |= 1u << property.component;
  }
  for (const PlyProperty& property : m_elements[size_t(m_vertexElement)].properties) {
    if (property.slot < 0) continue;
    const uint32_t slot = uint32_t(property.slot);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const uint8_t components = slot == MESH_ATTR_COLOR ? 4 : slot == MESH_ATTR_TEXCOORD0 ? 2 : 3;
    const bool whole = named[slot] == (1u << components) - 1;
    if (m_mesh->components(slot) == 0) {
      m_mesh->setVertexAttribute(slot, components, whole ? nullptr : slot == MESH_ATTR_COLOR ? white : zero);
    }
    hasNormals |= slot == MESH_ATTR_NORMAL;
  }
  reserveFaces(bodyBytes);
  bool complete = true;
  const PlyElement* vertexElement = &m_elements[size_t(m_vertexElement)];
  if (m_format == PlyFormat::Ascii) {
    PlyBody body(m_stream, m_format);
    for (const PlyElement& element : m_elements) {
      complete = complete && readElement(body, element);
      m_verticesRead |= &element == vertexElement;
    }
  } else {
    BinaryWindow window(m_stream);
    const bool big = m_format == PlyFormat::BinaryBig;
    for (const PlyElement& element : m_elements) {
      complete = complete && (big ? readBinaryElement<true>(window, element) : readBinaryElement<false>(window, element));
      m_verticesRead |= &element == vertexElement;
    }
  }
  if (!complete) {
    logError("PLY file %s ends before its data does", m_path);
    return nullptr;
  }
  for (const Unchecked& polygon : m_unchecked) coverPolygon(polygon.start, polygon.count);
  if (m_triangles.empty() || m_edges.empty()) {
    logError("could not read faces in PLY file %s", m_path);
    return nullptr;
  }
  Mesh& mesh = *m_mesh;
  const uint32_t triangleIndices = uint32_t(m_triangles.size()), edgeIndices = uint32_t(m_edges.size());
  mesh.adoptIndices(m_triangles.release(), triangleIndices);
  mesh.adoptWireframeIndices(m_edges.release(), edgeIndices);
  // A file without texture coordinates gives a mesh without them (as an OBJ without "vt").
  if (!hasNormals) computeVertexNormals(m_mesh);
  sanitizeTangentFrame(m_mesh, true);
  // A texture coordinate or colour written as nan or inf keeps its place as 0, as in OBJ files,
  // rather than reaching painting, baking and exports.
  for (const uint32_t slot : {uint32_t(MESH_ATTR_COLOR), uint32_t(MESH_ATTR_TEXCOORD0)}) {
    float* values = mesh.attribute(slot);
    const size_t count = size_t(mesh.numVertices()) * mesh.components(slot);
    for (size_t i = 0; values && i < count; ++i) {
      if (!std::isfinite(values[i])) values[i] = 0.0f;
    }
  }
  return m_mesh;
}

}  // namespace

SmartReference<SceneObject> ModelImporter::readStreamPLY(Stream& p_stream, const char* p_path,
                                                         ModelLoadOptions& p_options) {
  PlyReader reader(p_stream, p_path);
  SmartReference<Mesh> mesh = reader.read();
  if (!mesh) return nullptr;
  if (reader.badFaces > 0) {
    logWarning("PLY file %s: %u faces name vertices that do not exist; they were dropped", p_path,
               unsigned(std::min<uint64_t>(reader.badFaces, 0xFFFFFFFFu)));
  }
  if (reader.fannedConcave > 0) {
    logWarning("PLY file %s: %u concave polygons were too large to cover as drawn; their triangles fan out from "
               "their first corner",
               p_path, unsigned(std::min<uint64_t>(reader.fannedConcave, 0xFFFFFFFFu)));
  }
  if (!meshPositionsFinite(*mesh)) {
    logError("PLY file %s holds positions that are not finite numbers", p_path);
    return nullptr;
  }
  mesh = generateImportTangents(mesh, p_options.tangentMethod);
  scaleMeshUniform(mesh, modelImportFactor(p_options));
  // Points in range can pass it once scaled by the import factor.
  if (!meshPositionsFinite(*mesh)) {
    logError("PLY file %s holds positions that are not finite numbers", p_path);
    return nullptr;
  }
  return groupOfOneMesh(p_path, p_options, mesh);
}

}  // namespace orvo
