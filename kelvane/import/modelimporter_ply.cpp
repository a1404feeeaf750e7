// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelImporter::readStreamPLY: PLY polygon files in ASCII, binary little-endian and binary
// big-endian form, read through a 4096-byte BufferedStreamReader.
//
//   header   "ply", "format", "element NAME COUNT", "property [list CT] TYPE NAME", ...
//            "end_header\n"
//   body     the elements in header order; "vertex" fills positions (x y z), normals
//            (nx ny nz), colours (red green blue alpha; "uchar" values over 255) and texture
//            coordinates (u v); the "vertex_index"/"vertex_indices" list of "face" gives
//            polygons, added as fans with their outer edges; everything else is read past
//
// Before the body is touched, every element's count is compared in 64 bits with the bytes its
// records need at the least, so no count makes the reader allocate what the file cannot hold;
// lists of any length are read whole after the same check. A body that ends early refuses the
// file; faces naming vertices that do not exist are dropped with one warning.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/bufferedstreamreader.h"
#include "core/log.h"
#include "core/stream.h"
#include "import/importedobjects.h"
#include "import/importtext.h"
#include "import/modelimporter.h"
#include "mesh/meshmeasure.h"
#include "mesh/meshnormals.h"
#include "scene/meshsceneobject.h"

namespace orvo {

namespace {

enum PlyType : uint8_t { PLY_NONE = 0, PLY_CHAR, PLY_SHORT, PLY_INT, PLY_UCHAR, PLY_USHORT, PLY_UINT, PLY_FLOAT, PLY_DOUBLE };

const uint8_t kTypeSize[] = {0, 1, 2, 4, 1, 2, 4, 4, 8};

PlyType plyType(const std::string& p_name) {
  static const char* const s_names[] = {"", "char", "short", "int", "uchar", "ushort", "uint", "float", "double"};
  for (uint8_t t = 1; t <= PLY_DOUBLE; ++t) {
    if (p_name == s_names[t]) return PlyType(t);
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
};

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
    const char* next = nullptr;
    r_value = parseNumber(token, token + length, &next);
    r_integer = toInteger(r_value);
    if (p_type != PLY_FLOAT && p_type != PLY_DOUBLE) r_value = double(r_integer);
    return true;
  }

  static bool isSeparator(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0; }
  // Toward 0, NaN as 0, saturated at the 64-bit range.
  static int64_t toInteger(double p_value) {
    if (!(p_value == p_value)) return 0;
    if (p_value >= 9.2e18) return INT64_MAX;
    if (p_value <= -9.2e18) return INT64_MIN;
    return int64_t(p_value);
  }

  BufferedStreamReader m_reader;
  PlyFormat m_format;
  int64_t m_size;
};

class PlyReader {
 public:
  PlyReader(Stream& p_stream, const char* p_path) : m_stream(p_stream), m_path(p_path) {}
  SmartReference<Mesh> read();
  uint64_t badFaces = 0;

 private:
  // The header text, the stream left at the body; false when "end_header" never came.
  bool headerText(std::string& r_text);
  bool parseHeader(const std::string& p_text);
  bool readElement(PlyBody& r_body, const PlyElement& p_element);

  Stream& m_stream;
  const char* m_path;
  PlyFormat m_format = PlyFormat::Ascii;
  std::vector<PlyElement> m_elements;
  int32_t m_vertexElement = -1;
  int32_t m_faceElement = -1;
  bool m_vertexTwice = false;
  SmartReference<Mesh> m_mesh;
  std::vector<uint32_t> m_triangles, m_edges;
  std::vector<int64_t> m_list;
};

bool PlyReader::headerText(std::string& r_text) {
  // A header of more than this is no PLY header.
  constexpr size_t kMaxHeader = 1 << 24;
  const int64_t start = m_stream.tell();
  std::string raw;
  char piece[512];
  size_t searchFrom = 0;
  while (raw.size() < kMaxHeader) {
    const int64_t got = m_stream.read(piece, sizeof(piece));
    if (got <= 0) return false;
    raw.append(piece, size_t(got));
    const size_t marker = raw.find("end_header", searchFrom > 10 ? searchFrom - 10 : 0);
    if (marker != std::string::npos) {
      const size_t newline = raw.find('\n', marker);
      if (newline != std::string::npos) {
        m_stream.seek(start + int64_t(newline) + 1);
        r_text = raw.substr(0, newline);
        r_text.resize(std::strlen(r_text.c_str()));
        return true;
      }
      searchFrom = marker;
      continue;
    }
    searchFrom = raw.size();
  }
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
      if (type == "list") {
        property.isList = true;
        property.countType = plyType(word());
        type = word();
      }
      property.valueType = plyType(type);
      property.name = word();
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
  const bool isFace = m_faceElement >= 0 && &p_element == &m_elements[size_t(m_faceElement)];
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
      if (m_triangles.size() + 3 * count > 0xFFFFFFF0ull || m_edges.size() + 2 * count > 0xFFFFFFF0ull) return false;
      for (uint64_t k = 2; k < count; ++k) {
        m_triangles.push_back(uint32_t(m_list[0]));
        m_triangles.push_back(uint32_t(m_list[size_t(k - 1)]));
        m_triangles.push_back(uint32_t(m_list[size_t(k)]));
      }
      for (uint64_t k = 1; k <= count; ++k) {
        m_edges.push_back(uint32_t(m_list[size_t(k - 1)]));
        m_edges.push_back(uint32_t(m_list[size_t(k % count)]));
      }
    }
  }
  return true;
}

SmartReference<Mesh> PlyReader::read() {
  std::string header;
  const bool found = headerText(header);
  if (!found || header.size() < 3 || header.compare(0, 3, "ply") != 0) {
    logError("file does not appear to be in proper PLY format");
    return nullptr;
  }
  parseHeader(header);
  if (m_vertexTwice) {
    logError("PLY file %s declares the vertex element twice", m_path);
    return nullptr;
  }
  if (m_vertexElement < 0 || m_elements[size_t(m_vertexElement)].count < 1 ||
      m_elements[size_t(m_vertexElement)].properties.empty()) {
    logError("no vertices found in PLY file");
    return nullptr;
  }
  if (m_faceElement < 0 || m_elements[size_t(m_faceElement)].count < 1 ||
      m_elements[size_t(m_faceElement)].properties.empty()) {
    logError("no faces found in PLY file");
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
  bool hasNormals = false, hasTexcoords = false;
  for (const PlyProperty& property : m_elements[size_t(m_vertexElement)].properties) {
    if (property.slot < 0) continue;
    const uint32_t slot = uint32_t(property.slot);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const uint8_t components = slot == MESH_ATTR_COLOR ? 4 : slot == MESH_ATTR_TEXCOORD0 ? 2 : 3;
    if (m_mesh->components(slot) == 0) m_mesh->setVertexAttribute(slot, components, slot == MESH_ATTR_COLOR ? white : zero);
    hasNormals |= slot == MESH_ATTR_NORMAL;
    hasTexcoords |= slot == MESH_ATTR_TEXCOORD0;
  }
  PlyBody body(m_stream, m_format);
  for (const PlyElement& element : m_elements) {
    if (!readElement(body, element)) {
      logError("PLY file %s ends before its data does", m_path);
      return nullptr;
    }
  }
  if (m_triangles.empty() || m_edges.empty()) {
    logError("could not read faces in PLY file");
    return nullptr;
  }
  Mesh& mesh = *m_mesh;
  mesh.setIndexCount(uint32_t(m_triangles.size()));
  std::memcpy(mesh.indices(), m_triangles.data(), m_triangles.size() * 4);
  mesh.setWireframeIndexCount(uint32_t(m_edges.size()));
  std::memcpy(mesh.wireframeIndices(), m_edges.data(), m_edges.size() * 4);
  if (!hasTexcoords) {
    const float zero[2] = {0.0f, 0.0f};
    mesh.setVertexAttribute(MESH_ATTR_TEXCOORD0, 2, zero);
  }
  if (!hasNormals) computeVertexNormals(m_mesh);
  sanitizeTangentFrame(m_mesh, true);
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
  if (!meshPositionsFinite(*mesh)) {
    logError("PLY file %s holds positions that are not finite numbers", p_path);
    return nullptr;
  }
  mesh = generateImportTangents(mesh, p_options.tangentMethod);
  scaleMeshUniform(mesh, modelImportFactor(p_options));
  return groupOfOneMesh(p_path, p_options, mesh);
}

}  // namespace orvo
