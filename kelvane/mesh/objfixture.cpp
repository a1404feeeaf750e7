#include "mesh/objfixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace orvo {

namespace {

bool parseFloat(const std::string& p_text, float& r_value) {
  if (p_text.empty()) return false;
  char* end = nullptr;
  r_value = std::strtof(p_text.c_str(), &end);
  return end && *end == '\0';
}

// An OBJ element number (1-based, or negative from the end) as a 0-based index; false when it
// names nothing.
bool resolve(const std::string& p_text, size_t p_count, int64_t& r_index) {
  if (p_text.empty()) return false;
  char* end = nullptr;
  long long value = std::strtoll(p_text.c_str(), &end, 10);
  if (!end || *end != '\0' || value == 0) return false;
  long long index = value > 0 ? value - 1 : (long long)p_count + value;
  if (index < 0 || index >= (long long)p_count) return false;
  r_index = index;
  return true;
}

}  // namespace

bool parseObjFixture(const std::string& p_text, ObjFixture& r_fixture, std::string& r_error) {
  std::vector<float> v, vt, vn;
  using Corner = std::tuple<int64_t, int64_t, int64_t>;  // position, texcoord, normal (-1 for none)
  std::map<Corner, uint32_t> vertexOf;
  std::vector<Corner> vertices;
  std::vector<uint32_t> indices, wire;
  std::set<std::pair<uint32_t, uint32_t>> edges;
  std::vector<PolyGroup> groups;
  std::vector<ObjIndexRange> ranges;
  bool anyTexcoord = false, anyNormal = false;
  std::istringstream lines(p_text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword) || keyword[0] == '#') continue;
    auto fail = [&](const std::string& p_what) {
      r_error = "line " + std::to_string(number) + ": " + p_what;
      return false;
    };
    if (keyword == "v" || keyword == "vt" || keyword == "vn") {
      std::vector<float>& target = keyword == "v" ? v : keyword == "vt" ? vt : vn;
      const int wanted = keyword == "vt" ? 2 : 3;
      std::string word;
      for (int k = 0; k < wanted; ++k) {
        float value = 0.0f;
        if (!(words >> word) || !parseFloat(word, value)) return fail("'" + keyword + "' needs " + std::to_string(wanted) + " numbers");
        target.push_back(value);
      }
    } else if (keyword == "usemtl") {
      std::string name;
      words >> name;
      if (!ranges.empty()) ranges.back().indexCount = uint32_t(indices.size()) - ranges.back().firstIndex;
      ranges.push_back({name, uint32_t(indices.size()), 0});
    } else if (keyword == "f") {
      std::vector<uint32_t> face;
      std::string word;
      while (words >> word) {
        std::string parts[3];
        size_t slash1 = word.find('/');
        parts[0] = word.substr(0, slash1);
        if (slash1 != std::string::npos) {
          size_t slash2 = word.find('/', slash1 + 1);
          parts[1] = word.substr(slash1 + 1, slash2 == std::string::npos ? std::string::npos : slash2 - slash1 - 1);
          if (slash2 != std::string::npos) parts[2] = word.substr(slash2 + 1);
        }
        Corner corner{-1, -1, -1};
        if (!resolve(parts[0], v.size() / 3, std::get<0>(corner))) return fail("corner '" + word + "' names no position");
        if (!parts[1].empty() && !resolve(parts[1], vt.size() / 2, std::get<1>(corner))) {
          return fail("corner '" + word + "' names no texture coordinate");
        }
        if (!parts[2].empty() && !resolve(parts[2], vn.size() / 3, std::get<2>(corner))) {
          return fail("corner '" + word + "' names no normal");
        }
        anyTexcoord = anyTexcoord || std::get<1>(corner) >= 0;
        anyNormal = anyNormal || std::get<2>(corner) >= 0;
        auto found = vertexOf.find(corner);
        if (found == vertexOf.end()) {
          found = vertexOf.emplace(corner, uint32_t(vertices.size())).first;
          vertices.push_back(corner);
        }
        face.push_back(found->second);
      }
      if (face.size() < 3) return fail("a face needs at least 3 corners");
      groups.push_back({uint32_t(indices.size()), uint32_t(face.size() - 2)});
      for (size_t k = 1; k + 1 < face.size(); ++k) indices.insert(indices.end(), {face[0], face[k], face[k + 1]});
      for (size_t k = 0; k < face.size(); ++k) {
        uint32_t a = face[k], b = face[(k + 1) % face.size()];
        if (a != b && edges.insert({std::min(a, b), std::max(a, b)}).second) wire.insert(wire.end(), {a, b});
      }
    }
  }
  if (!ranges.empty()) ranges.back().indexCount = uint32_t(indices.size()) - ranges.back().firstIndex;
  r_fixture.materials.clear();
  for (const ObjIndexRange& range : ranges) {
    if (range.indexCount) r_fixture.materials.push_back(range);
  }
  SmartReference<Mesh> mesh =
      makeReference<Mesh>(MeshDesc{uint32_t(indices.size()), uint32_t(vertices.size()), uint32_t(wire.size()), 0});
  if (!vertices.empty()) {
    const float zero[3] = {0, 0, 0};
    float* p = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
    float* t = anyTexcoord ? mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2, zero) : nullptr;
    float* n = anyNormal ? mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3, zero) : nullptr;
    for (size_t i = 0; i < vertices.size(); ++i) {
      const auto& [pi, ti, ni] = vertices[i];
      std::memcpy(p + 3 * i, &v[3 * size_t(pi)], 12);
      if (t && ti >= 0) std::memcpy(t + 2 * i, &vt[2 * size_t(ti)], 8);
      if (n && ni >= 0) std::memcpy(n + 3 * i, &vn[3 * size_t(ni)], 12);
    }
  }
  if (!indices.empty()) std::memcpy(mesh->indices(), indices.data(), indices.size() * 4);
  if (!wire.empty()) std::memcpy(mesh->wireframeIndices(), wire.data(), wire.size() * 4);
  mesh->polyGroups = std::move(groups);
  r_fixture.mesh = mesh;
  return true;
}

bool readObjFixture(const std::string& p_path, ObjFixture& r_fixture, std::string& r_error) {
  std::ifstream in(p_path, std::ios::binary);
  if (!in) {
    r_error = "cannot open '" + p_path + "'";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    r_error = "cannot read '" + p_path + "'";
    return false;
  }
  const std::string content = text.str();
  // OBJ is text: control bytes other than blanks and line ends mean another kind of file,
  // which would otherwise read as an OBJ holding nothing.
  for (const char c : content) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
      r_error = p_path + ": not an OBJ file (binary data)";
      return false;
    }
  }
  if (!parseObjFixture(content, r_fixture, r_error)) {
    r_error = p_path + ": " + r_error;
    return false;
  }
  if (r_fixture.mesh->numIndices() == 0) {
    r_error = p_path + ": no triangles (not an OBJ file?)";
    return false;
  }
  return true;
}

}  // namespace orvo
