// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelImporter::readStreamSTL: stereolithography files, ASCII or binary. Every triangle gets
// three vertices of its own; coordinates are taken as they stand (no unit conversion).
//
// The form: the first 80 bytes, a byte-order mark and leading spaces, tabs and 0 bytes passed
// over, starting with "solid" try ASCII ("facet" starts a triangle whose three "vertex" words
// give its corners, "endsolid" ends a solid and a "solid" right after it starts the next one,
// other words skip their line; a vertex whose numbers run short (a word that is no number before
// its third) stops the load with its line; keywords in any case, as older CAD tools write them in
// capitals); an ASCII attempt that finds no facet, and any other file, is read as binary: an
// 80-byte header, the triangle count T, 50 bytes a triangle.
// T x 50 is compared in 64 bits with the bytes left before anything is made for T.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <strings.h>

#include "core/log.h"
#include "core/rangeworkers.h"
#include "core/stream.h"
#include "import/importedobjects.h"
#include "import/importtext.h"
#include "import/modelimporter.h"
#include "mesh/meshnormals.h"
#include "scene/meshsceneobject.h"

namespace orvo {

namespace {

// Whether p_word is the keyword p_lower in any case ("SOLID", "Facet").
bool isKeyword(const std::string& p_word, const char* p_lower) {
  const size_t length = std::strlen(p_lower);
  return p_word.size() == length && strncasecmp(p_word.c_str(), p_lower, length) == 0;
}

// Whether the word [p_begin, p_end) can be a coordinate: it starts as a number does (a digit, a
// sign, a point) or is "nan", "inf" or "infinity", signed, in any case.
bool looksNumeric(const char* p_begin, const char* p_end) {
  const char c = *p_begin;
  if ((c >= '0' && c <= '9') || c == '.') return true;
  const char* word = p_begin + (c == '-' || c == '+' ? 1 : 0);
  if (word < p_end && ((*word >= '0' && *word <= '9') || *word == '.')) return true;
  const size_t length = size_t(p_end - word);
  for (const char* name : {"nan", "inf", "infinity"})
    if (length == std::strlen(name) && strncasecmp(word, name, length) == 0) return true;
  return false;
}

// Triangles of the ASCII form, nine coordinates each; the text ends at its first 0 byte. A
// facet that the text ends inside (before its third corner's last number is followed by
// anything) is left out, and r_cut set: its missing coordinates would read as 0. r_ended tells
// whether the text reached the "endsolid" of its last solid; a text cut between two facets
// (or inside a keyword) reads as whole facets and only the missing end shows the loss.
// A vertex that a word with no look of a number ("vertex", "endloop") follows before its third
// coordinate sets r_shortLine (1-based) and r_shortCount (the numbers it has) and ends the
// reading: taken as coordinates, those words shifted every corner and facet after it.
void readAsciiFacets(const std::string& p_text, std::vector<float>& r_coordinates, bool& r_cut, bool& r_ended,
                     uint32_t& r_shortLine, int& r_shortCount) {
  const char* at = p_text.c_str();
  const char* end = at + std::strlen(at);
  auto word = [&](std::string& r_word) {
    while (at < end && std::strchr(" \t\r\n", *at)) ++at;
    const char* begin = at;
    while (at < end && !std::strchr(" \t\r\n", *at)) ++at;
    r_word.assign(begin, at);
    return at > begin;
  };
  std::string current;
  while (word(current)) {
    if (isKeyword(current, "endsolid")) {
      // Writers put several solids (one per part) in one file: a "solid" right after the end
      // of one goes on with the next; anything else ends the text.
      while (at < end && *at != '\n' && *at != '\r') ++at;
      const char* after = at;
      if (word(current) && isKeyword(current, "solid")) {
        while (at < end && *at != '\n' && *at != '\r') ++at;
        r_ended = false;
        continue;
      }
      at = after;
      r_ended = true;
      break;
    }
    if (!isKeyword(current, "facet")) {
      while (at < end && *at != '\n' && *at != '\r') ++at;
      continue;
    }
    float triangle[9] = {};
    int vertices = 0;
    while (vertices < 3 && word(current)) {
      if (!isKeyword(current, "vertex")) continue;
      // Each coordinate is one word: a word that is no number ("nan") reads as what it is, never
      // as the digits of the words behind it.
      const char* vertexWord = at - current.size();
      int read = 0;
      for (; read < 3; ++read) {
        while (at < end && std::strchr(" \t\r\n", *at)) ++at;
        const char* begin = at;
        while (at < end && !std::strchr(" \t\r\n", *at)) ++at;
        if (at == begin) break;
        if (!looksNumeric(begin, at)) {
          r_shortLine = 1 + uint32_t(std::count(p_text.c_str(), vertexWord, '\n'));
          r_shortCount = read;
          return;
        }
        triangle[3 * vertices + read] = float(parseNumberWord(begin, at));
      }
      if (read < 3) break;
      ++vertices;
    }
    if (vertices < 3 || at >= end) {
      r_cut = true;
      break;
    }
    r_coordinates.insert(r_coordinates.end(), triangle, triangle + 9);
  }
}

enum class StlResult { Read, Corrupt, TooLarge };

// Binary bodies of at least this many triangles, on a stream with positioned reads, are read in
// stretches of kStretch triangles on the range workers.
constexpr uint64_t kStretch = 16384;
constexpr uint64_t kBlock = 8192;

// The triangle indices and edges of triangles [p_first, p_end): each its own three vertices.
void ownCorners(Mesh& r_mesh, uint64_t p_first, uint64_t p_end) {
  uint32_t* indices = r_mesh.indices();
  uint32_t* edges = r_mesh.wireframeIndices();
  for (uint64_t t = p_first; t < p_end; ++t) {
    const uint32_t c = uint32_t(3 * t);
    uint32_t* index = indices + 3 * t;
    uint32_t* edge = edges + 6 * t;
    index[0] = c, index[1] = c + 1, index[2] = c + 2;
    edge[0] = c, edge[1] = c + 1, edge[2] = c + 1, edge[3] = c + 2, edge[4] = c + 2, edge[5] = c;
  }
}

// The positions of p_run records at p_records into the slot from triangle p_first on.
void takePositions(const uint8_t* p_records, uint64_t p_run, float* r_positions, uint64_t p_first) {
  for (uint64_t k = 0; k < p_run; ++k) std::memcpy(r_positions + (p_first + k) * 9, p_records + k * 50 + 12, 36);
}

// The mesh of the binary form, its positions read straight from blocks of records into the
// position slot; r_cornered tells whether the indices and edges were made too (in the
// stretches), else they are left to the caller. r_unread: the bytes after the triangles the
// count names.
StlResult readBinary(Stream& p_stream, int64_t p_start, SmartReference<Mesh>& r_mesh, bool& r_cornered,
                     uint64_t& r_unread) {
  uint8_t count[4] = {};
  p_stream.seek(p_start + 80);
  if (p_stream.read(count, 4) != 4) return StlResult::Corrupt;
  const uint64_t triangles =
      uint64_t(count[0]) | uint64_t(count[1]) << 8 | uint64_t(count[2]) << 16 | uint64_t(count[3]) << 24;
  const uint64_t body = uint64_t(streamBytesLeft(p_stream));
  if (triangles * 50 > body) return StlResult::Corrupt;
  r_unread = body - triangles * 50;
  // A mesh counts its wireframe indices (six a triangle) in 32 bits.
  if (triangles * 6 > 0xFFFFFFFFull) return StlResult::TooLarge;
  if (triangles == 0) return StlResult::Read;
  MeshDesc desc;
  desc.numVertices = uint32_t(3 * triangles);
  desc.numIndices = uint32_t(3 * triangles);
  desc.numWireframeIndices = uint32_t(6 * triangles);
  r_mesh = SmartReference<Mesh>(new Mesh(desc));
  float* positions = r_mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  if (triangles >= 2 * kStretch && p_stream.readsAt()) {
    const int64_t body = p_start + 84;
    Mesh& mesh = *r_mesh;
    std::atomic<bool> cut{false};
    forEachRange(uint32_t((triangles + kStretch - 1) / kStretch), 1, [&](uint32_t p_first, uint32_t p_end) {
      std::unique_ptr<uint8_t[]> records(new uint8_t[kBlock * 50]);
      for (uint64_t stretch = p_first; stretch < p_end; ++stretch) {
        const uint64_t first = stretch * kStretch, end = std::min(triangles, first + kStretch);
        for (uint64_t t = first; t < end; t += kBlock) {
          const uint64_t run = std::min(kBlock, end - t);
          if (cut.load(std::memory_order_relaxed) ||
              p_stream.readAt(body + int64_t(t * 50), records.get(), int64_t(run * 50)) != int64_t(run * 50)) {
            cut = true;
            return;
          }
          takePositions(records.get(), run, positions, t);
        }
        ownCorners(mesh, first, end);
      }
    });
    if (cut) return StlResult::Corrupt;
    r_cornered = true;
    return StlResult::Read;
  }
  std::unique_ptr<uint8_t[]> records(new uint8_t[kBlock * 50]);
  for (uint64_t t = 0; t < triangles; t += kBlock) {
    const uint64_t run = std::min(kBlock, triangles - t);
    if (p_stream.read(records.get(), int64_t(run * 50)) != int64_t(run * 50)) return StlResult::Corrupt;
    takePositions(records.get(), run, positions, t);
  }
  return StlResult::Read;
}

}  // namespace

SmartReference<SceneObject> ModelImporter::readStreamSTL(Stream& p_stream, const char* p_path,
                                                         ModelLoadOptions& p_options) {
  const int64_t start = p_stream.tell();
  char header[80] = {};
  const int64_t got = p_stream.read(header, 80);
  // A byte-order mark before the text, as some Windows editors save it, is passed over too.
  int64_t first = got >= 3 && std::memcmp(header, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (first < got && (header[first] == ' ' || header[first] == '\t' || header[first] == 0)) ++first;
  SmartReference<Mesh> mesh;
  bool cornered = false;
  bool asciiEnded = false;  // the text is a whole ASCII solid
  if (first < got && got - first >= 5 && strncasecmp(header + first, "solid", 5) == 0) {
    p_stream.seek(start);
    std::string text(size_t(streamBytesLeft(p_stream)), '\0');
    text.resize(size_t(std::max<int64_t>(0, p_stream.read(text.data(), int64_t(text.size())))));
    std::vector<float> coordinates;
    bool cut = false;
    uint32_t shortLine = 0;
    int shortCount = 0;
    readAsciiFacets(text, coordinates, cut, asciiEnded, shortLine, shortCount);
    if (shortLine) {
      logError("STL file %s, line %u: a vertex with %d of its 3 coordinates; the file was not loaded", p_path,
               unsigned(shortLine), shortCount);
      return nullptr;
    }
    if (cut && !coordinates.empty()) logWarning("STL file %s ends inside a facet; that facet was left out", p_path);
    else if (!asciiEnded && !coordinates.empty())
      logWarning("STL file %s ends without its endsolid line; facets after the last one read may be missing", p_path);
    if (!coordinates.empty()) {
      const uint32_t triangles = uint32_t(coordinates.size() / 9);
      MeshDesc desc;
      desc.numVertices = 3 * triangles;
      desc.numIndices = 3 * triangles;
      desc.numWireframeIndices = 6 * triangles;
      mesh = SmartReference<Mesh>(new Mesh(desc));
      std::memcpy(mesh->setVertexAttribute(MESH_ATTR_POSITION, 3), coordinates.data(), coordinates.size() * 4);
    }
  }
  if (!mesh) {
    uint64_t unread = 0;
    switch (readBinary(p_stream, start, mesh, cornered, unread)) {
      case StlResult::Read:
        // Room for whole triangles past the count: a writer that counted wrong, or other data.
        if (mesh && unread >= 50)
          logWarning("STL file %s holds %llu bytes after the %u triangles its count names; they were not read", p_path,
                     static_cast<unsigned long long>(unread), unsigned(mesh->numTriangles()));
        break;
      case StlResult::Corrupt:
        // A whole ASCII solid without a facet is an empty file, not a broken binary one.
        if (asciiEnded)
          logError("no geometry read from STL file %s; this file may be empty or corrupt", p_path);
        else
          logError("aborting STL load; file %s is corrupt or of the wrong type", p_path);
        return nullptr;
      case StlResult::TooLarge:
        logError("STL file %s holds more triangles than a mesh can", p_path);
        return nullptr;
    }
  }
  if (!mesh) {
    logError("no geometry read from STL file %s; this file may be empty or corrupt", p_path);
    return nullptr;
  }
  if (!meshPositionsFinite(*mesh)) {
    logError("STL file %s holds positions that are not finite numbers", p_path);
    return nullptr;
  }
  if (!cornered) ownCorners(*mesh, 0, mesh->numTriangles());
  computeVertexNormals(mesh);
  mesh = generateImportTangents(mesh, p_options.tangentMethod);
  return groupOfOneMesh(p_path, p_options, mesh);
}

}  // namespace orvo
