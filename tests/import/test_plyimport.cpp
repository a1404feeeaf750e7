// PLY import in its three encodings: fans and edges, colours in bytes, header rules and
// hostile bodies.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "importfixture.h"

namespace kvtest {
namespace {

// The same little mesh (four vertices with byte colours, a quad and a triangle) as ASCII,
// binary little-endian or binary big-endian, its types named as C names them (float, uchar,
// int) or by their sizes (float32, uint8, int32), as many writers do.
std::string plyFile(const std::string& p_format, bool p_sizedNames = false) {
  const char* real = p_sizedNames ? "float32" : "float";
  const char* byte = p_sizedNames ? "uint8" : "uchar";
  std::string text = "ply\nformat " + p_format + " 1.0\ncomment made by hand\nelement vertex 4\n";
  for (const char* name : {"x", "y", "z"}) text.append("property ").append(real).append(" ").append(name).append("\n");
  for (const char* name : {"red", "green", "blue"}) text.append("property ").append(byte).append(" ").append(name).append("\n");
  text.append("element face 2\nproperty list ").append(byte).append(p_sizedNames ? " int32" : " int");
  text.append(" vertex_indices\nend_header\n");
  const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const uint8_t colours[3] = {255, 128, 0};
  const std::vector<std::vector<int32_t>> faces = {{0, 1, 2, 3}, {0, 2, 3}};
  if (p_format == "ascii") {
    for (const auto& p : positions) text += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " 255 128 0\n";
    text += "4 0 1 2 3\n3 0 2 3\n";
    return text;
  }
  const bool big = p_format == "binary_big_endian";
  auto put = [&](const void* p_value, size_t p_size) {
    std::string bytes(static_cast<const char*>(p_value), p_size);
    if (big) std::reverse(bytes.begin(), bytes.end());
    text += bytes;
  };
  for (const auto& p : positions) {
    for (float c : p) put(&c, 4);
    for (uint8_t c : colours) put(&c, 1);
  }
  for (const auto& face : faces) {
    const uint8_t n = uint8_t(face.size());
    put(&n, 1);
    for (int32_t i : face) put(&i, 4);
  }
  return text;
}

TEST_F(ImportTest, PlyReadsTheSameMeshInEveryEncoding) {
  std::vector<uint32_t> firstIndices;
  for (const bool sized : {false, true})
  for (const char* format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
    SCOPED_TRACE(sized ? "sized type names" : "C type names");
    Imported imported = read(plyFile(format, sized), "dir/quad.ply");
    ASSERT_TRUE(imported.mesh()) << format;
    EXPECT_EQ(imported.group->name, "quad");
    EXPECT_EQ(imported.mesh()->name, "quad");
    const orvo::Mesh& m = *imported.mesh()->mesh;
    EXPECT_EQ(indicesOf(m), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 2, 3})) << format;
    EXPECT_EQ(edgesOf(m), (std::vector<uint32_t>{0, 1, 1, 2, 2, 3, 3, 0, 0, 2, 2, 3, 3, 0})) << format;
    const float* colour = m.attribute(orvo::MESH_ATTR_COLOR);
    ASSERT_TRUE(colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_NEAR(colour[1], 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    EXPECT_EQ(m.components(orvo::MESH_ATTR_TEXCOORD0), 0);  // the file has none
    EXPECT_EQ(m.attribute(orvo::MESH_ATTR_NORMAL)[2], 1.0f);  // generated
    EXPECT_EQ(imported.mesh()->getChild(0)->name, "Default");
  }
}

// Only the line that is the word "end_header" ends the header, not the word in a comment.
TEST_F(ImportTest, PlyHeaderEndsAtItsOwnLineNotInAComment) {
  for (const char* format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
    std::string text = plyFile(format);
    const std::string comment = "comment made by hand";
    text.replace(text.find(comment), comment.size(), "comment converted up to end_header\ncomment end_header");
    Imported imported = read(text, "commented.ply");
    ASSERT_TRUE(imported.mesh()) << format;
    EXPECT_EQ(indicesOf(*imported.mesh()->mesh), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 2, 3})) << format;
  }
}

// Header lines may end in "\r\n" or, as old Mac files have them, in a lone "\r" (so may the
// lines of an ASCII body); with lone carriage returns the binary body starts right after the one
// that ends "end_header", even when its first byte is a line feed.
TEST_F(ImportTest, PlyHeadersWithCarriageReturnLineEnds) {
  for (const char* ending : {"\r", "\r\n"})
    for (const char* format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
      SCOPED_TRACE(std::string(format) + (ending[1] ? " CR LF" : " CR"));
      const std::string text = plyFile(format);
      const size_t body = text.find("end_header\n") + 11;
      const bool ascii = std::string(format) == "ascii";
      std::string converted;
      for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n' && (k < body || ascii)) converted += ending;
        else converted += text[k];
      }
      Imported imported = read(converted, "mac.ply");
      ASSERT_TRUE(imported.mesh());
      EXPECT_EQ(indicesOf(*imported.mesh()->mesh), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 2, 3}));
    }
  std::string text = "ply\rformat binary_little_endian 1.0\relement vertex 3\rproperty uchar tag\rproperty float x\r"
                     "property float y\rproperty float z\relement face 1\rproperty list uchar int vertex_indices\r"
                     "end_header\r";
  const float positions[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
  for (const auto& p : positions) {
    text += '\n';  // the tag: 10, a line feed
    text.append(reinterpret_cast<const char*>(p), sizeof(p));
  }
  const int32_t face[3] = {0, 1, 2};
  text += char(3);
  text.append(reinterpret_cast<const char*>(face), sizeof(face));
  Imported imported = read(text, "linefeed.ply");
  ASSERT_TRUE(imported.mesh());
  const orvo::Mesh& m = *imported.mesh()->mesh;
  ASSERT_EQ(m.numVertices(), 3u);
  const float* at = m.attribute(orvo::MESH_ATTR_POSITION);
  EXPECT_EQ(std::vector<float>(at, at + 9), (std::vector<float>{0, 0, 0, 2, 0, 0, 0, 3, 0}));
}

TEST_F(ImportTest, PlyTextureCoordinatesUnderEveryWritersNames) {
  for (const auto& names : {std::pair<const char*, const char*>{"u", "v"}, {"s", "t"}, {"texture_u", "texture_v"}}) {
    const std::string text = std::string("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                         "property float z\nproperty float ") +
                             names.first + "\nproperty float " + names.second +
                             "\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                             "0 0 0 0.25 0.5\n1 0 0 0.75 0.5\n0 1 0 0.25 1\n3 0 1 2\n";
    Imported imported = read(text, "uv.ply");
    ASSERT_TRUE(imported.mesh()) << names.first;
    const orvo::Mesh& m = *imported.mesh()->mesh;
    ASSERT_EQ(m.components(orvo::MESH_ATTR_TEXCOORD0), 2) << names.first;
    const float* uv = m.attribute(orvo::MESH_ATTR_TEXCOORD0);
    EXPECT_EQ(std::vector<float>(uv, uv + 6), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f, 0.25f, 1.0f})) << names.first;
  }
  // A coordinate or colour written as nan or inf becomes 0 in its own place.
  const std::string text = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                           "property float z\nproperty float u\nproperty float v\nproperty float red\n"
                           "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                           "0 0 0 nan 0.5 inf\n1 0 0 0.75 -inf 0.5\n0 1 0 0.25 1 nan\n3 0 1 2\n";
  Imported imported = read(text, "nan.ply");
  ASSERT_TRUE(imported.mesh());
  const orvo::Mesh& m = *imported.mesh()->mesh;
  const float* uv = m.attribute(orvo::MESH_ATTR_TEXCOORD0);
  EXPECT_EQ(std::vector<float>(uv, uv + 6), (std::vector<float>{0.0f, 0.5f, 0.75f, 0.0f, 0.25f, 1.0f}));
  ASSERT_EQ(m.components(orvo::MESH_ATTR_COLOR), 4);
  const float* colour = m.attribute(orvo::MESH_ATTR_COLOR);
  EXPECT_EQ((std::vector<float>{colour[0], colour[4], colour[8]}), (std::vector<float>{0.0f, 0.5f, 0.0f}));
}

TEST_F(ImportTest, PlyHeaderAndBodyFailures) {
  const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
  const std::string faces = "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  const std::string points = "0 0 0\n1 0 0\n0 1 0\n";
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"PLY\nformat ascii 1.0\nend_header\n", "file h.ply does not appear to be in proper PLY format"},
      {"ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\n" + faces, "no vertices found in PLY file h.ply"},
      {head + "end_header\n" + points, "no faces found in PLY file h.ply"},
      {head + faces + points + "2 0 1\n", "could not read faces in PLY file h.ply"},
      {head + "element face 1\n", "PLY file h.ply has no end_header line"},
      // Vertices with nothing that places them would make a mesh without positions.
      {"ply\nformat ascii 1.0\nelement vertex 3\nproperty float nx\nproperty float ny\n" + faces + points + "3 0 1 2\n",
       "PLY file h.ply: its vertices have no position (no x, y or z property)"},
      {head + faces + "0 0 0\n1 0", "PLY file h.ply ends before its data does"},
      {head + "element vertex 3\nproperty float x\n" + faces, "PLY file h.ply declares the vertex element twice"},
      {"ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\n" + faces,
       "PLY file h.ply ends before its data does"},
      {head + "element face 1\nproperty list uint uchar vertex_indices\nend_header\n" + points + "4000000000 1 2\n",
       "PLY file h.ply ends before its data does"},
      {head + faces + "0 0 0\n-nan 0 0\n0 1 0\n3 0 1 2\n", "PLY file h.ply holds positions that are not finite numbers"},
      {head + faces + "0 0 0\nnan 0 0\n0 1 0\n3 0 1 2\n", "PLY file h.ply holds positions that are not finite numbers"},
      {head + faces + "0 0 0\n0 Inf 0\n0 1 0\n3 0 1 2\n", "PLY file h.ply holds positions that are not finite numbers"},
      // A type the reader does not know would leave the values after it misplaced.
      {head + "property half w\n" + faces + points, "PLY file h.ply: property w has the unknown type half"},
      {head + "element face 1\nproperty list uchar int24 vertex_indices\nend_header\n" + points,
       "PLY file h.ply: property vertex_indices has the unknown type int24"},
  };
  for (const auto& c : cases) {
    Imported imported = read(c.bytes, "h.ply");
    EXPECT_FALSE(imported.group) << c.message;
    EXPECT_TRUE(imported.logged(c.message)) << c.message << " got: " << (imported.log.empty() ? "" : imported.log.back());
  }
}

// Faces in two "face" elements: both add their polygons, in ASCII and binary bodies.
TEST_F(ImportTest, PlyFacesOfEveryFaceElementAreRead) {
  const std::string head =
      "element vertex 4\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
      "property list uchar int vertex_indices\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  Bytes binary;
  binary.text("ply\nformat binary_little_endian 1.0\n" + head);
  for (float c : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f}) binary.put(c);
  binary.put(uint8_t(3)).put(int32_t(0)).put(int32_t(1)).put(int32_t(2));
  binary.put(uint8_t(3)).put(int32_t(0)).put(int32_t(2)).put(int32_t(3));
  const std::string ascii = "ply\nformat ascii 1.0\n" + head + "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n";
  for (const std::string& text : {ascii, binary.data}) {
    Imported imported = read(text, "two.ply");
    ASSERT_TRUE(imported.mesh());
    EXPECT_EQ(indicesOf(*imported.mesh()->mesh), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(imported.mesh()->mesh->numWireframeIndices(), 12u);
  }
}

TEST_F(ImportTest, PlyFacesNamingMissingVerticesAreDropped) {
  const std::string text =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element edge 1\nproperty int vertex1\nproperty int vertex2\n"
      "element face 3\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 1\n"
      "3 0 1 3\n3 0 -1 2\n3 0 1 2\n";
  Imported imported = read(text, "h.ply");
  ASSERT_TRUE(imported.mesh());
  EXPECT_EQ(indicesOf(*imported.mesh()->mesh), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_TRUE(imported.logged("PLY file h.ply: 2 faces name vertices that do not exist; they were dropped"));
}

// A concave polygon is covered as its outline draws it (an L, fanned from its inner corner),
// also when the faces come before the vertices; a convex one keeps its fan.
TEST_F(ImportTest, PlyConcavePolygonsAreCoveredAsTheirOutlines) {
  const std::string vertices = "element vertex 8\nproperty float x\nproperty float y\nproperty float z\n";
  const std::string faces = "element face 2\nproperty list uchar int vertex_indices\n";
  const std::string points = "2 0 0\n2 1 0\n1 1 0\n1 2 0\n0 2 0\n0 0 0\n5 0 0\n6 0 0\n";
  const std::string polygons = "6 0 1 2 3 4 5\n4 6 7 1 0\n";
  const std::vector<uint32_t> expected = {2, 3, 4, 2, 4, 5, 2, 5, 0, 2, 0, 1, 6, 7, 1, 6, 1, 0};
  for (const bool facesFirst : {false, true}) {
    const std::string text = "ply\nformat ascii 1.0\n" + (facesFirst ? faces + vertices : vertices + faces) +
                             "end_header\n" + (facesFirst ? polygons + points : points + polygons);
    Imported imported = read(text, "l.ply");
    ASSERT_TRUE(imported.mesh()) << facesFirst;
    EXPECT_EQ(indicesOf(*imported.mesh()->mesh), expected) << facesFirst;
    EXPECT_EQ(imported.mesh()->mesh->numWireframeIndices(), 20u);
  }
}

// A concave polygon of hundreds of corners (a star, its inner corners concave) is covered as
// drawn in PLY and OBJ files alike, where its fan laid triangles far outside it; one whose ears
// would cost more than the reader's budget keeps its fan, and the reader says so.
TEST_F(ImportTest, LargeConcavePolygonsAreCoveredWithinABudget) {
  auto star = [](int p_corners, const char* p_format) {
    const bool ply = std::strcmp(p_format, "ply") == 0;
    std::string text, face;
    if (ply) {
      text.append("ply\nformat ascii 1.0\nelement vertex ").append(std::to_string(p_corners));
      text.append("\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n");
      text.append("property list int int vertex_indices\nend_header\n");
      face.append(std::to_string(p_corners));
    } else {
      face.append("f");
    }
    for (int k = 0; k < p_corners; ++k) {
      const double angle = 2.0 * M_PI * k / p_corners, radius = k % 2 ? 0.6 : 1.0;
      char line[96];
      std::snprintf(line, sizeof(line), "%s%.9g %.9g 0\n", ply ? "" : "v ", radius * std::cos(angle),
                    radius * std::sin(angle));
      text.append(line);
      std::snprintf(line, sizeof(line), " %d", ply ? k : k + 1);
      face.append(line);
    }
    return text.append(face).append("\n");
  };
  for (const char* format : {"ply", "obj"}) {
    SCOPED_TRACE(format);
    Imported imported = read(star(300, format), std::strcmp(format, "ply") == 0 ? "star.ply" : "star.obj");
    ASSERT_TRUE(imported.mesh());
    const orvo::Mesh& m = *imported.mesh()->mesh;
    ASSERT_EQ(m.numTriangles(), 298u);
    const float* p = m.attribute(orvo::MESH_ATTR_POSITION);
    double sum = 0.0, outline = 0.0;
    for (uint32_t v = 0; v < 300; ++v) {
      const float *a = p + 3 * v, *b = p + 3 * ((v + 1) % 300);
      outline += 0.5 * (double(a[0]) * b[1] - double(b[0]) * a[1]);
    }
    for (uint32_t t = 0; t < m.numTriangles(); ++t) {
      const float* a = p + 3 * m.indices()[3 * t];
      const float* b = p + 3 * m.indices()[3 * t + 1];
      const float* c = p + 3 * m.indices()[3 * t + 2];
      const double area = 0.5 * ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]));
      EXPECT_GE(area, -1e-9) << "triangle " << t;
      sum += area;
    }
    EXPECT_NEAR(sum, outline, 1e-4 * outline);

    const std::string path = std::strcmp(format, "ply") == 0 ? "huge.ply" : "huge.obj";
    Imported huge = read(star(24000, format), path.c_str());
    ASSERT_TRUE(huge.mesh());
    EXPECT_EQ(huge.mesh()->mesh->numTriangles(), 23998u);
    EXPECT_TRUE(huge.logged((std::strcmp(format, "ply") == 0 ? "PLY file " : "OBJ file ") + path +
                            ": 1 concave polygons were too large to cover as drawn; their triangles fan out from "
                            "their first corner"));
  }
}

TEST_F(ImportTest, PlyListsOfAnyLengthAreReadWhole) {
  std::string text =
      "ply\nformat ascii 1.0\nelement vertex 300\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list ushort int vertex_indices\nend_header\n";
  for (int v = 0; v < 300; ++v) text += std::to_string(std::cos(v * 0.02)) + " " + std::to_string(std::sin(v * 0.02)) + " 0\n";
  text += "300";
  for (int v = 0; v < 300; ++v) text.append(" ").append(std::to_string(v));
  text.append("\n");
  Imported imported = read(text, "ring.ply");
  ASSERT_TRUE(imported.mesh());
  EXPECT_EQ(imported.mesh()->mesh->numTriangles(), 298u);
  EXPECT_EQ(imported.mesh()->mesh->indices()[3 * 297 + 2], 299u);
}

// Binary bodies are read in blocks: vertex records and a face list that span several blocks,
// and a list longer than a block, give what the ASCII form of the same file gives.
TEST_F(ImportTest, PlyBinaryBodiesLargerThanOneBlockMatchAscii) {
  // 60000 vertex records of 20 bytes span two blocks; the list of 270000 corners (going round
  // the vertices) is longer than a block on its own.
  constexpr int kVertices = 60000, kCorners = 270000;
  std::string head = "element vertex ";
  head.append(std::to_string(kVertices)).append(
      "\nproperty float x\nproperty float y\nproperty float z\nproperty double u\n"
      "element face 2\nproperty list uint int vertex_indices\nproperty uchar flags\nend_header\n");
  std::string ascii = "ply\nformat ascii 1.0\n" + head;
  Bytes binary;
  binary.text("ply\nformat binary_little_endian 1.0\n" + head);
  for (int v = 0; v < kVertices; ++v) {
    const float p[3] = {float(std::cos(v * 2e-5)), float(std::sin(v * 2e-5)), float(v % 7)};
    const double u = v * 1e-6;
    char line[96];
    std::snprintf(line, sizeof(line), "%.9g %.9g %.9g %.17g\n", p[0], p[1], p[2], u);
    ascii += line;
    binary.put(p[0]).put(p[1]).put(p[2]).put(u);
  }
  ascii += std::to_string(kCorners);
  binary.put(uint32_t(kCorners));
  for (int c = 0; c < kCorners; ++c) {
    ascii.append(" ").append(std::to_string(c % kVertices));
    binary.put(int32_t(c % kVertices));
  }
  ascii += " 1\n3 0 1 2 0\n";
  binary.put(uint8_t(1)).put(uint32_t(3)).put(int32_t(0)).put(int32_t(1)).put(int32_t(2)).put(uint8_t(0));

  Imported fromAscii = read(ascii, "ring.ply");
  Imported fromBinary = read(binary.data, "ring.ply");
  ASSERT_TRUE(fromAscii.mesh());
  ASSERT_TRUE(fromBinary.mesh());
  const orvo::Mesh& a = *fromAscii.mesh()->mesh;
  const orvo::Mesh& b = *fromBinary.mesh()->mesh;
  EXPECT_EQ(b.numTriangles(), uint32_t(kCorners - 2 + 1));
  EXPECT_EQ(indicesOf(a), indicesOf(b));
  EXPECT_EQ(edgesOf(a), edgesOf(b));
  for (uint32_t slot : {orvo::MESH_ATTR_POSITION, orvo::MESH_ATTR_TEXCOORD0}) {
    ASSERT_EQ(a.components(slot), b.components(slot));
    EXPECT_EQ(std::memcmp(a.attribute(slot), b.attribute(slot), size_t(kVertices) * a.components(slot) * 4), 0) << slot;
  }

  // The same body cut inside the long list is refused.
  Imported cut = read(binary.data.substr(0, binary.data.size() - 500000), "ring.ply");
  EXPECT_FALSE(cut.group);
  EXPECT_TRUE(cut.logged("PLY file ring.ply ends before its data does"));
}

// Triangle faces in a binary body are taken in runs; the runs stop at any other face and at
// block ends and must give what the ASCII form gives: 200000 triangles (more than a block)
// with quads, two-corner faces and triangles naming missing or negative vertices among them,
// with int and uint indices in both byte orders; a body cut inside the run is refused. With
// triangles alone the faces are read in stretches on several threads, the stretches closed up
// where triangles naming missing vertices were left out.
TEST_F(ImportTest, PlyTriangleRunsAmongOtherFacesMatchAscii) {
  constexpr int kVertices = 1000, kFaces = 200000;
  bool onlyTriangles = false;
  auto face = [&](int f, std::vector<int64_t>& r_corners) {
    const int a = f % kVertices, b = (f * 7 + 1) % kVertices, c = (f * 13 + 2) % kVertices, d = (f * 3 + 5) % kVertices;
    if (f % 9973 == 5 && !onlyTriangles) r_corners = {a, b, c, d};
    else if (f % 15013 == 7 && !onlyTriangles) r_corners = {a, b};
    else if (f % 20011 == 11) r_corners = {a, kVertices + f, c};
    else if (f % 25013 == 13) r_corners = {-1, b, c};
    else r_corners = {a, b, c};
  };
  const std::pair<const char*, bool> cases[] = {{"int", false}, {"uint", false}, {"int", true}, {"uint", true}};
  for (const auto& [type, triangles] : cases) {
    onlyTriangles = triangles;
    SCOPED_TRACE(triangles ? "triangles alone" : "among other faces");
    char head[256];
    std::snprintf(head, sizeof(head),
                  "element vertex %d\nproperty float x\nproperty float y\nproperty float z\nelement face %d\n"
                  "property list uchar %s vertex_indices\nend_header\n",
                  kVertices, kFaces, type);
    std::string ascii = std::string("ply\nformat ascii 1.0\n").append(head);
    Bytes little, big;
    little.text(std::string("ply\nformat binary_little_endian 1.0\n").append(head));
    big.text(std::string("ply\nformat binary_big_endian 1.0\n").append(head));
    auto both = [&](auto p_value) {
      little.put(p_value);
      std::string bytes(reinterpret_cast<const char*>(&p_value), sizeof(p_value));
      std::reverse(bytes.begin(), bytes.end());
      big.text(bytes);
    };
    for (int v = 0; v < kVertices; ++v) {
      const float p[3] = {float(v % 31), float(v / 31), float(v % 3)};
      char line[64];
      std::snprintf(line, sizeof(line), "%d %d %d\n", int(p[0]), int(p[1]), int(p[2]));
      ascii += line;
      for (float c : p) both(c);
    }
    std::vector<int64_t> corners;
    for (int f = 0; f < kFaces; ++f) {
      face(f, corners);
      ascii += std::to_string(corners.size());
      both(uint8_t(corners.size()));
      for (int64_t c : corners) {
        ascii.append(" ").append(std::to_string(std::strcmp(type, "uint") == 0 && c < 0 ? int64_t(UINT32_MAX) : c));
        both(uint32_t(int32_t(c)));
      }
      ascii += "\n";
    }
    Imported fromAscii = read(ascii, "run.ply");
    ASSERT_TRUE(fromAscii.mesh()) << type;
    const orvo::Mesh& a = *fromAscii.mesh()->mesh;
    for (const Bytes* binary : {&little, &big}) {
      Imported fromBinary = read(binary->data, "run.ply");
      ASSERT_TRUE(fromBinary.mesh()) << type;
      const orvo::Mesh& b = *fromBinary.mesh()->mesh;
      EXPECT_EQ(indicesOf(a), indicesOf(b)) << type;
      EXPECT_EQ(edgesOf(a), edgesOf(b)) << type;
      EXPECT_TRUE(fromBinary.logged("PLY file run.ply: 18 faces name vertices that do not exist; they were dropped"))
          << type << " got: " << (fromBinary.log.empty() ? "" : fromBinary.log.back());
    }
    EXPECT_EQ(a.numTriangles(), uint32_t(onlyTriangles ? kFaces - 18 : kFaces - 14 - 18 + 21));
    Imported cut = read(little.data.substr(0, little.data.size() - 1000), "run.ply");
    EXPECT_FALSE(cut.group);
    EXPECT_TRUE(cut.logged("PLY file run.ply ends before its data does"));
  }
}

}  // namespace
}  // namespace kvtest
