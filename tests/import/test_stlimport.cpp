// STL import: the ASCII and binary forms, the "solid" header of binary files, the size check
// of the triangle count and unwelded corners.
#include <algorithm>
#include <cctype>

#include "importfixture.h"

namespace kvtest {
namespace {

std::string binaryStl(uint32_t p_claimed, uint32_t p_written, const std::string& p_header = "") {
  Bytes file;
  std::string header = p_header;
  header.resize(80, ' ');
  file.text(header).put(p_claimed);
  for (uint32_t t = 0; t < p_written; ++t) {
    for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, float(t)}) file.put(v);
    file.put<uint16_t>(0);
  }
  return file.data;
}

TEST_F(ImportTest, StlAsciiFacetsKeepTheirOwnVertices) {
  const std::string text =
      "  solid two\n facet normal 9 9 9\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 1 0\n"
      "  endloop\n endfacet\n facet normal 0 0 1\n  outer loop\n   vertex 1 0 0\n   vertex 1 1 0\n"
      "   vertex 0 1 0\n  endloop\n endfacet\nendsolid two\n";
  Imported imported = read(text, "dir/two.stl");
  ASSERT_TRUE(imported.mesh());
  EXPECT_EQ(imported.group->name, "two");
  EXPECT_EQ(imported.mesh()->name, "two");
  const orvo::Mesh& m = *imported.mesh()->mesh;
  EXPECT_EQ(m.numVertices(), 6u);
  EXPECT_EQ(indicesOf(m), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(m.numWireframeIndices(), 12u);
  EXPECT_EQ(m.attribute(orvo::MESH_ATTR_NORMAL)[2], 1.0f);  // from the triangle, not the file
  EXPECT_EQ(m.components(orvo::MESH_ATTR_TEXCOORD0), 0);  // STL has none

  // Keywords in capitals, as older CAD tools write them: the same two facets, not a binary file.
  std::string capitals = text;
  std::transform(capitals.begin(), capitals.end(), capitals.begin(), [](char c) { return char(std::toupper(c)); });
  // Text saved with a byte-order mark before it, as some Windows editors do: the same facets.
  for (const std::string& variant : {capitals, "\xEF\xBB\xBF" + text}) {
    Imported upper = read(variant, "upper.stl");
    ASSERT_TRUE(upper.mesh()) << variant.substr(0, 8);
    const orvo::Mesh& u = *upper.mesh()->mesh;
    ASSERT_EQ(u.numTriangles(), 2u);
    EXPECT_EQ(std::vector<float>(u.attribute(orvo::MESH_ATTR_POSITION), u.attribute(orvo::MESH_ATTR_POSITION) + 18),
              std::vector<float>(m.attribute(orvo::MESH_ATTR_POSITION), m.attribute(orvo::MESH_ATTR_POSITION) + 18));
  }

  // One solid a part, as CAD tools write assemblies: every solid's facets are read; text after
  // the last "endsolid" that starts no solid is not.
  const std::string parts = text + "solid second\n facet normal 0 0 1\n  outer loop\n   vertex 5 0 0\n"
                            "   vertex 6 0 0\n   vertex 5 1 0\n  endloop\n endfacet\nendsolid second\n"
                            "trailer\nfacet\n vertex 9 9 9\n";
  Imported both = read(parts, "parts.stl");
  ASSERT_TRUE(both.mesh());
  ASSERT_EQ(both.mesh()->mesh->numTriangles(), 3u);
  EXPECT_EQ(both.mesh()->mesh->attribute(orvo::MESH_ATTR_POSITION)[3 * 6], 5.0f);

  // A file cut inside its second facet, before its third corner, inside that corner's numbers
  // or right behind them: the facets read whole stay, the cut one is left out (no corner at 0).
  const size_t second = text.find("facet normal 0 0 1");
  const size_t third = text.find("vertex 0 1 0", second);
  for (const size_t length : {third - 3, third + 10, third + 12}) {
    Imported cut = read(text.substr(0, length), "cut.stl");
    ASSERT_TRUE(cut.mesh()) << length;
    EXPECT_EQ(cut.mesh()->mesh->numTriangles(), 1u) << length;
    EXPECT_TRUE(cut.logged("STL file cut.stl ends inside a facet; that facet was left out")) << length;
  }
  Imported whole = read(text.substr(0, third + 13), "whole.stl");  // the line end is there
  EXPECT_EQ(whole.mesh()->mesh->numTriangles(), 2u);
  // Cut between facets, or inside the word that starts the next one, the facets read are whole:
  // only the missing "endsolid" tells that the rest is gone.
  for (const size_t length : {second - 1, second + 3, third + 13}) {
    Imported early = read(text.substr(0, length), "early.stl");
    ASSERT_TRUE(early.mesh()) << length;
    EXPECT_TRUE(early.logged("STL file early.stl ends without its endsolid line; facets after the last one read may "
                             "be missing"))
        << length;
  }
  EXPECT_FALSE(imported.logged("STL file dir/two.stl ends without its endsolid line; facets after the last one read may "
                              "be missing"));
}

// Every coordinate is one word: one that is no plain number neither borrows the digits of the
// words behind it nor shifts the facets after it.
TEST_F(ImportTest, StlAsciiCoordinatesAreOneWordEach) {
  const std::string facets =
      "solid w\n facet normal 0 0 1\n  outer loop\n   vertex FIRST\n   vertex 1 0 0\n   vertex 0 1 0\n"
      "  endloop\n endfacet\n facet normal 0 0 1\n  outer loop\n   vertex 5 0 0\n   vertex 6 0 0\n"
      "   vertex 5 1 0\n  endloop\n endfacet\nendsolid w\n";
  auto with = [&](const std::string& p_first) {
    std::string text = facets;
    return text.replace(text.find("FIRST"), 5, p_first);
  };
  for (const char* word : {"nan 0 0", "-INF 0 0", "0 inf 0"}) {
    Imported imported = read(with(word), "w.stl");
    EXPECT_FALSE(imported.group) << word;
    EXPECT_TRUE(imported.logged("STL file w.stl holds positions that are not finite numbers")) << word;
  }
  // A vertex line short of numbers: the words after it are not taken for its coordinates (they
  // shifted every corner after it and the file was called corrupt); the load fails with the
  // line and what it lacks. Numbers that go on on the next line are still the vertex's.
  const struct {
    const char* first;
    const char* message;
  } shortCases[] = {{"1 2", "STL file w.stl, line 4: a vertex with 2 of its 3 coordinates; the file was not loaded"},
                    {"", "STL file w.stl, line 4: a vertex with 0 of its 3 coordinates; the file was not loaded"}};
  for (const auto& c : shortCases) {
    Imported imported = read(with(c.first), "w.stl");
    EXPECT_FALSE(imported.group) << c.first;
    EXPECT_TRUE(imported.logged(c.message)) << c.first;
    EXPECT_FALSE(imported.logged("aborting STL load; file w.stl is corrupt or of the wrong type")) << c.first;
  }
  Imported wrapped = read(with("0\n 0 0"), "w.stl");
  ASSERT_TRUE(wrapped.mesh());
  EXPECT_EQ(wrapped.mesh()->mesh->numTriangles(), 2u);

  // A decimal comma ends its number there; the other words keep their places.
  Imported comma = read(with("0,5 0 0"), "w.stl");
  ASSERT_TRUE(comma.mesh());
  const orvo::Mesh& m = *comma.mesh()->mesh;
  ASSERT_EQ(m.numTriangles(), 2u);
  const float* p = m.attribute(orvo::MESH_ATTR_POSITION);
  EXPECT_EQ(std::vector<float>(p, p + 18),
            (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 5, 1, 0}));
}

TEST_F(ImportTest, StlBinaryFormAndItsSizeCheck) {
  Imported solidHeader = read(binaryStl(2, 2, "solid but binary"), "s.stl");
  ASSERT_TRUE(solidHeader.mesh());
  EXPECT_EQ(solidHeader.mesh()->mesh->numTriangles(), 2u);
  EXPECT_EQ(solidHeader.mesh()->mesh->attribute(orvo::MESH_ATTR_POSITION)[3 * 5 + 2], 1.0f);

  const std::string exact = binaryStl(2, 2);
  ASSERT_EQ(exact.size(), 184u);
  const std::string unread = "STL file e.stl holds 100 bytes after the 1 triangles its count names; they were not read";
  Imported whole = read(exact, "e.stl");
  EXPECT_TRUE(whole.group);
  EXPECT_FALSE(whole.logged(unread));
  // A count below the triangles written: the counted ones load, the rest is named.
  Imported counted = read(binaryStl(1, 3), "e.stl");
  ASSERT_TRUE(counted.mesh());
  EXPECT_EQ(counted.mesh()->mesh->numTriangles(), 1u);
  EXPECT_TRUE(counted.logged(unread));
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {exact.substr(0, 183), "aborting STL load; file b.stl is corrupt or of the wrong type"},
      {binaryStl(4000000000u, 18), "aborting STL load; file b.stl is corrupt or of the wrong type"},
      {binaryStl(0, 0), "no geometry read from STL file b.stl; this file may be empty or corrupt"},
      {binaryStl(0, 0, "solid empty"), "no geometry read from STL file b.stl; this file may be empty or corrupt"},
      // A whole ASCII solid without facets is empty, not a binary file cut short.
      {"solid empty\nendsolid empty\n", "no geometry read from STL file b.stl; this file may be empty or corrupt"},
  };
  for (const auto& c : cases) {
    Imported imported = read(c.bytes, "b.stl");
    EXPECT_FALSE(imported.group) << c.message;
    EXPECT_TRUE(imported.logged(c.message)) << c.message;
  }
}

// A body large enough to be read in stretches on several threads gives each triangle its
// positions, its own three corners and its three edges; one cut short is refused.
TEST_F(ImportTest, StlLargeBinaryBodiesReadInStretches) {
  constexpr uint32_t kTriangles = 70001;
  const std::string file = binaryStl(kTriangles, kTriangles);
  Imported imported = read(file, "big.stl");
  ASSERT_TRUE(imported.mesh());
  const orvo::Mesh& m = *imported.mesh()->mesh;
  ASSERT_EQ(m.numTriangles(), kTriangles);
  const float* p = m.attribute(orvo::MESH_ATTR_POSITION);
  const std::vector<uint32_t> indices = indicesOf(m), edges = edgesOf(m);
  ASSERT_EQ(edges.size(), 6u * kTriangles);
  for (uint32_t t = 0; t < kTriangles; ++t) {
    const uint32_t c = 3 * t;
    const std::vector<uint32_t> expected = {c, c + 1, c + 1, c + 2, c + 2, c};
    if (p[9 * t + 3] != 1.0f || p[9 * t + 8] != float(t) || indices[c] != c || indices[c + 2] != c + 2 ||
        !std::equal(expected.begin(), expected.end(), edges.begin() + 6 * t)) {
      ADD_FAILURE() << "triangle " << t;
      break;
    }
  }
  Imported cut = read(file.substr(0, file.size() - 1), "big.stl");
  EXPECT_FALSE(cut.group);
  EXPECT_TRUE(cut.logged("aborting STL load; file big.stl is corrupt or of the wrong type"));
}

}  // namespace
}  // namespace kvtest
