#include "mesh/objfixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvo {

namespace {

// The text's words as the standard streams split them: runs of anything but blanks (space, tab,
// vertical tab, form feed, carriage return; lines end at line feeds).
bool isBlank(char p_c) { return p_c == ' ' || p_c == '\t' || p_c == '\v' || p_c == '\f' || p_c == '\r'; }

struct Words {
  const char* at;
  const char* end;
  // The next word of the line as [r_first, r_last); false at the line's end.
  bool next(const char*& r_first, const char*& r_last) {
    while (at < end && isBlank(*at)) ++at;
    if (at == end) return false;
    r_first = at;
    while (at < end && !isBlank(*at)) ++at;
    r_last = at;
    return true;
  }
};

bool same(const char* p_first, const char* p_last, const char* p_word) {
  const size_t length = std::strlen(p_word);
  return size_t(p_last - p_first) == length && std::memcmp(p_first, p_word, length) == 0;
}

// The word parses whole (up to a NUL byte inside it, where a copy of the word would end). The
// text's own terminating NUL ends the last word, and a blank after a word ends any number in it.
bool parsedWhole(const char* p_stop, const char* p_last) { return p_stop == p_last || *p_stop == '\0'; }

bool parseFloat(const char* p_first, const char* p_last, float& r_value) {
  if (p_first == p_last) return false;
  char* stop = nullptr;
  r_value = std::strtof(p_first, &stop);
  return stop && parsedWhole(stop, p_last);
}

// An OBJ element number (1-based, or negative from the end) as a 0-based index; false when it
// names nothing. The number ends at p_last, a '/' or the word's end, where strtoll stops.
bool resolve(const char* p_first, const char* p_last, size_t p_count, int64_t& r_index) {
  if (p_first == p_last) return false;
  char* stop = nullptr;
  long long value = std::strtoll(p_first, &stop, 10);
  if (!stop || !parsedWhole(stop, p_last) || value == 0) return false;
  long long index = value > 0 ? value - 1 : (long long)p_count + value;
  if (index < 0 || index >= (long long)p_count) return false;
  r_index = index;
  return true;
}

std::string quoted(const char* p_first, const char* p_last) {
  std::string text(1, '\'');
  text.append(p_first, size_t(p_last - p_first));
  text.push_back('\'');
  return text;
}

// One mesh vertex per distinct corner triple.
struct Corner {
  int64_t position = -1, texcoord = -1, normal = -1;  // -1 for none
};

// Lists keyed by a small number (a position, a vertex): the first entry of each key and the
// next entry of each entry, so that lookups walk a few neighbouring entries.
struct KeyedLists {
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> first;
  std::vector<uint32_t> next;
  uint32_t& head(size_t p_key) {
    if (p_key >= first.size()) first.resize(std::max(p_key + 1, first.size() * 2), kNone);
    return first[p_key];
  }
};

}  // namespace

bool parseObjFixture(const std::string& p_text, ObjFixture& r_fixture, std::string& r_error) {
  std::vector<float> v, vt, vn;
  std::vector<Corner> vertices;
  KeyedLists verticesAt;  // the vertices of each position
  std::vector<uint32_t> indices, wire, face;
  std::vector<uint32_t> edgeEnds;  // the other vertex of each wireframe edge
  KeyedLists edgesFrom;  // the edges of each lower vertex
  std::vector<PolyGroup> groups;
  std::vector<ObjIndexRange> ranges;
  bool anyTexcoord = false, anyNormal = false;
  const char* text = p_text.c_str();
  const char* const textEnd = text + p_text.size();
  int number = 0;
  for (const char* line = text; line < textEnd;) {
    const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', size_t(textEnd - line)));
    if (!lineEnd) lineEnd = textEnd;
    ++number;
    Words words{line, lineEnd};
    line = lineEnd == textEnd ? textEnd : lineEnd + 1;
    const char *keyword, *keywordEnd;
    if (!words.next(keyword, keywordEnd) || keyword[0] == '#') continue;
    auto fail = [&](const std::string& p_what) {
      r_error = "line " + std::to_string(number) + ": " + p_what;
      return false;
    };
    const char *word, *wordEnd;
    const bool position = same(keyword, keywordEnd, "v"), texcoord = same(keyword, keywordEnd, "vt");
    if (position || texcoord || same(keyword, keywordEnd, "vn")) {
      std::vector<float>& target = position ? v : texcoord ? vt : vn;
      const int wanted = texcoord ? 2 : 3;
      for (int k = 0; k < wanted; ++k) {
        float value = 0.0f;
        if (!words.next(word, wordEnd) || !parseFloat(word, wordEnd, value))
          return fail(quoted(keyword, keywordEnd) + " needs " + std::to_string(wanted) + " numbers");
        target.push_back(value);
      }
    } else if (same(keyword, keywordEnd, "usemtl")) {
      std::string name;
      if (words.next(word, wordEnd)) name.assign(word, wordEnd);
      if (!ranges.empty()) ranges.back().indexCount = uint32_t(indices.size()) - ranges.back().firstIndex;
      ranges.push_back({name, uint32_t(indices.size()), 0});
    } else if (same(keyword, keywordEnd, "f")) {
      face.clear();
      while (words.next(word, wordEnd)) {
        // "v", "v/t", "v//n", "v/t/n": the third part runs to the word's end.
        const char* parts[3][2] = {{word, wordEnd}, {wordEnd, wordEnd}, {wordEnd, wordEnd}};
        const char* slash1 = static_cast<const char*>(std::memchr(word, '/', size_t(wordEnd - word)));
        if (slash1) {
          parts[0][1] = slash1;
          const char* slash2 = static_cast<const char*>(std::memchr(slash1 + 1, '/', size_t(wordEnd - slash1 - 1)));
          parts[1][0] = slash1 + 1;
          parts[1][1] = slash2 ? slash2 : wordEnd;
          if (slash2) parts[2][0] = slash2 + 1;
        }
        Corner corner;
        auto named = [&](int p_part) { return parts[p_part][0] != parts[p_part][1]; };
        auto missing = [&](const char* p_what) { return fail("corner " + quoted(word, wordEnd) + " names no " + p_what); };
        if (!resolve(parts[0][0], parts[0][1], v.size() / 3, corner.position)) return missing("position");
        if (named(1) && !resolve(parts[1][0], parts[1][1], vt.size() / 2, corner.texcoord))
          return missing("texture coordinate");
        if (named(2) && !resolve(parts[2][0], parts[2][1], vn.size() / 3, corner.normal)) return missing("normal");
        anyTexcoord = anyTexcoord || corner.texcoord >= 0;
        anyNormal = anyNormal || corner.normal >= 0;
        uint32_t& head = verticesAt.head(size_t(corner.position));
        uint32_t vertex = head;
        while (vertex != KeyedLists::kNone &&
               (vertices[vertex].texcoord != corner.texcoord || vertices[vertex].normal != corner.normal))
          vertex = verticesAt.next[vertex];
        if (vertex == KeyedLists::kNone) {
          vertex = uint32_t(vertices.size());
          vertices.push_back(corner);
          verticesAt.next.push_back(head);
          head = vertex;
        }
        face.push_back(vertex);
      }
      if (face.size() < 3) return fail("a face needs at least 3 corners");
      groups.push_back({uint32_t(indices.size()), uint32_t(face.size() - 2)});
      for (size_t k = 1; k + 1 < face.size(); ++k) indices.insert(indices.end(), {face[0], face[k], face[k + 1]});
      for (size_t k = 0; k < face.size(); ++k) {
        const uint32_t a = face[k], b = face[(k + 1) % face.size()];
        if (a == b) continue;
        uint32_t& head = edgesFrom.head(std::min(a, b));
        uint32_t edge = head;
        while (edge != KeyedLists::kNone && edgeEnds[edge] != std::max(a, b)) edge = edgesFrom.next[edge];
        if (edge != KeyedLists::kNone) continue;
        edgesFrom.next.push_back(head);
        head = uint32_t(edgeEnds.size());
        edgeEnds.push_back(std::max(a, b));
        wire.insert(wire.end(), {a, b});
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
      const Corner& corner = vertices[i];
      std::memcpy(p + 3 * i, &v[3 * size_t(corner.position)], 12);
      if (t && corner.texcoord >= 0) std::memcpy(t + 2 * i, &vt[2 * size_t(corner.texcoord)], 8);
      if (n && corner.normal >= 0) std::memcpy(n + 3 * i, &vn[3 * size_t(corner.normal)], 12);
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
