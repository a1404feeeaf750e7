// The OBJ writer's text: index offsets across a welded mesh, faces by polygon or by triangle,
// one material block per material, names that cannot break lines, corners without normals;
// and its failures, which leave no file, no temporary and the older bytes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/modelwriter.h"
#include "export/sceneexportmap.h"
#include "export/sceneexportrequest.h"
#include "exportscenefixture.h"
#include "mesh/objfixture.h"
#include "scene/transformsceneobject.h"
#include "testutil/tempdir.h"

namespace {

using namespace orvo;
using exporttest::ExportScene;
using exporttest::makeMesh;

const char* const kCube =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n"
    "f 1/1/1 4/2/1 3/3/1 2/4/1\nf 5/1/2 6/2/2 7/3/2 8/4/2\nf 1/1/3 2/2/3 6/3/3 5/4/3\n"
    "f 4/1/4 8/2/4 7/3/4 3/4/4\nf 1/1/5 5/2/5 8/3/5 4/4/5\nf 2/1/6 3/2/6 7/3/6 6/4/6\n";

std::string readText(const std::string& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesStarting(const std::string& p_text, const std::string& p_prefix) {
  std::vector<std::string> lines;
  std::istringstream in(p_text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(p_prefix, 0) == 0) lines.push_back(line);
  return lines;
}

size_t entriesIn(const std::string& p_folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(p_folder)) count += entry.path().empty() ? 0 : 1;
  return count;
}

class ObjWriter : public ExportScene {
 protected:
  MeshSceneObject* cube(const char* p_name, SceneObject* p_parent = nullptr) {
    ObjFixture fixture;
    std::string error;
    EXPECT_TRUE(parseObjFixture(kCube, fixture, error)) << error;
    // Two sub-meshes of the shared default material: three faces each.
    return addMesh(p_name, p_parent, fixture.mesh, {{0, 18}, {18, 18}});
  }
  ModelExportOptions options() {
    ModelExportOptions o;
    o.scene = scene.get();
    o.root = scene->root;
    o.includeHidden = 1;
    return o;
  }
  kvtest::TempDir dir;
};

TEST_F(ObjWriter, SecondMeshCountsOnFromTheWeldedFirst) {
  cube("A");
  cube("B");
  const std::string path = dir.file("two.obj");
  ASSERT_TRUE(ModelWriter::writeOBJ(path, options()));
  const std::string text = readText(path);
  EXPECT_EQ(text.rfind("#\n# Wavefront OBJ file\n# Created with Pellivar Kelvane\n#\n\nmtllib two.mtl\n", 0), 0u);
  EXPECT_EQ(linesStarting(text, "v ").size(), 16u);
  EXPECT_EQ(linesStarting(text, "vt ").size(), 48u);
  EXPECT_EQ(linesStarting(text, "vn ").size(), 48u);
  const std::vector<std::string> faces = linesStarting(text, "f ");
  ASSERT_EQ(faces.size(), 12u);
  EXPECT_EQ(faces[0], "f 1/1/1 2/2/2 3/3/3 4/4/4");
  EXPECT_EQ(faces[6], "f 9/25/25 10/26/26 11/27/27 12/28/28");
  // Two sub-meshes of one material: a usemtl each, one material block, opaque.
  EXPECT_EQ(linesStarting(text, "usemtl ").size(), 4u);
  const std::string library = readText(dir.file("two.mtl"));
  EXPECT_EQ(linesStarting(library, "newmtl ").size(), 1u);
  EXPECT_EQ(linesStarting(library, "d 1.000000").size(), 1u);
  EXPECT_TRUE(linesStarting(library, "map_Kd").empty());
  EXPECT_TRUE(linesStarting(library, "Tr").empty());

  ModelExportOptions triangles = options();
  triangles.triangulate = 1;
  ASSERT_TRUE(ModelWriter::writeOBJ(path, triangles));
  const std::vector<std::string> tris = linesStarting(readText(path), "f ");
  EXPECT_EQ(tris.size(), 24u);
  for (const std::string& face : tris) EXPECT_EQ(std::count(face.begin(), face.end(), ' '), 3) << face;
}

// Every face of the file against its corners' normals: the unit normal its winding gives (the
// right-hand rule over its first three corners) dotted with each corner's "vn" direction.
std::vector<double> faceAgreement(const std::string& p_text) {
  std::vector<std::array<double, 3>> points, normals;
  std::vector<double> agreement;
  std::istringstream in(p_text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    std::array<double, 3> v{};
    if (kind == "v" || kind == "vn") {
      words >> v[0] >> v[1] >> v[2];
      (kind == "v" ? points : normals).push_back(v);
      continue;
    }
    if (kind != "f") continue;
    std::vector<std::pair<size_t, size_t>> corners;  // position, normal (0-based)
    std::string corner;
    while (words >> corner) {
      const size_t slash = corner.rfind('/');
      corners.push_back({std::stoul(corner) - 1, std::stoul(corner.substr(slash + 1)) - 1});
    }
    if (corners.size() < 3) continue;
    const auto& a = points.at(corners[0].first);
    const auto& b = points.at(corners[1].first);
    const auto& c = points.at(corners[2].first);
    const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double face[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    const double faceLength = std::sqrt(face[0] * face[0] + face[1] * face[1] + face[2] * face[2]);
    for (const auto& [position, normal] : corners) {
      const auto& n = normals.at(normal);
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      agreement.push_back((face[0] * n[0] + face[1] * n[1] + face[2] * n[2]) / (faceLength * length));
    }
  }
  return agreement;
}

TEST_F(ObjWriter, MirroredAndShearedMeshesKeepFacesOutwardAndNormalsOnTheirFaces) {
  // A mirrored cube; a cube turned under a group scaled non-uniformly and mirrored, whose world
  // matrix shears; the same cube with the group scaled evenly.
  cube("Mirrored")->setScale({-1, 1, 1});
  const float uneven[3][3] = {{1, 3, -1}, {2, 0.5f, 1}, {2, 2, 2}};
  for (const auto& scale : uneven) {
    auto* group = add<GroupSceneObject>("G", nullptr);
    group->setScale(scale);
    group->setRotation({30, 0, 0});
    cube("Inner", group)->setRotation({0, 40, 45});
  }
  const std::string path = dir.file("mirrored.obj");
  ASSERT_TRUE(ModelWriter::writeOBJ(path, options()));
  const std::vector<double> agreement = faceAgreement(readText(path));
  ASSERT_EQ(agreement.size(), 4u * 6u * 4u);
  for (size_t i = 0; i < agreement.size(); ++i)
    EXPECT_GT(agreement[i], 0.9999) << "corner " << i % 4 << " of face " << i / 4;
  // Triangles take the same turn.
  ModelExportOptions triangles = options();
  triangles.triangulate = 1;
  ASSERT_TRUE(ModelWriter::writeOBJ(path, triangles));
  for (const double a : faceAgreement(readText(path))) EXPECT_GT(a, 0.9999);
}

TEST_F(ObjWriter, NamesCannotStartLinesAndMeshesWithoutNormalsWriteTwoNumbers) {
  // A quad without normals, named with a line feed and a delete.
  SmartReference<Mesh> mesh = makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}, {{0, 2}});
  mesh->clearVertexAttribute(MESH_ATTR_NORMAL);
  addMesh("a\nv 9 9 9\x7f", nullptr, mesh, {{0, 6}});
  const std::string path = dir.file("n.obj");
  ASSERT_TRUE(ModelWriter::writeOBJ(path, options()));
  const std::string text = readText(path);
  EXPECT_EQ(linesStarting(text, "g ").at(0), "g a_v 9 9 9_");
  EXPECT_EQ(linesStarting(text, "v ").size(), 4u);
  EXPECT_EQ(linesStarting(text, "f ").at(0), "f 1/1 2/2 3/3 4/4");
}

// Corners welded onto one position: a quad with two such neighbours is written as a triangle
// (wherever the pair sits in its loop), a triangle with two is left out; without the weld the
// corners stay apart.
TEST_F(ObjWriter, CornersWeldedTogetherAreWrittenOnce) {
  struct Case {
    int repeated;  // the corner whose position is that of the one before it in the loop
    const char* face;
    std::vector<std::string> apart;  // the faces without the weld
  };
  const float square[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Without the weld the quad keeps its four corners, the coinciding first and last as well.
  const Case cases[] = {{2, "f 1/1/1 2/2/2 3/4/4", {"f 1/1/1 2/2/2 3/3/3 4/4/4"}},
                        {0, "f 1/1/1 2/2/2 3/3/3", {"f 1/1/1 2/2/2 3/3/3 4/4/4"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeated);
    std::vector<float> positions;
    for (int v = 0; v < 4; ++v) {
      const float* p = square[v == c.repeated ? (v + 3) % 4 : v];
      positions.insert(positions.end(), p, p + 3);
    }
    scene = SmartReference<Scene>(new Scene(true));
    addMesh("Q", nullptr, makeMesh(positions, {0, 1, 2, 0, 2, 3}, {{0, 2}}), {{0, 6}});
    const std::string path = dir.file("welded.obj");
    ASSERT_TRUE(ModelWriter::writeOBJ(path, options()));
    EXPECT_EQ(linesStarting(readText(path), "v ").size(), 3u);
    EXPECT_EQ(linesStarting(readText(path), "f "), std::vector<std::string>{c.face});
    ModelExportOptions triangles = options();
    triangles.triangulate = 1;
    ASSERT_TRUE(ModelWriter::writeOBJ(path, triangles));
    EXPECT_EQ(linesStarting(readText(path), "f ").size(), 1u) << "the triangle of two welded corners is left out";
    ModelExportOptions apart = options();
    apart.weldVertices = 0;
    ASSERT_TRUE(ModelWriter::writeOBJ(path, apart));
    EXPECT_EQ(linesStarting(readText(path), "f "), c.apart);
  }
}

TEST_F(ObjWriter, FailedWritesKeepOlderBytesAndLeaveNoTemporary) {
  cube("A");
  // The MTL path is a folder: nothing is replaced.
  const std::string path = dir.file("m.obj");
  { std::ofstream(path) << "older"; }
  std::filesystem::create_directory(dir.file("m.mtl"));
  EXPECT_FALSE(ModelWriter::writeOBJ(path, options()));
  EXPECT_EQ(readText(path), "older");
  EXPECT_EQ(entriesIn(dir.path()), 2u);
  // A target below a regular file, and a folder of the kernel's.
  EXPECT_FALSE(ModelWriter::writeOBJ(dir.file("m.obj/x.obj"), options()));
  EXPECT_FALSE(ModelWriter::writeOBJ("/proc/x.obj", options()));
  EXPECT_EQ(entriesIn(dir.path()), 2u);
  // Types no writer takes.
  EXPECT_FALSE(ModelWriter::writeFile(dir.file("x.stl"), options()));
  EXPECT_FALSE(ModelWriter::writeFile(dir.file("x.txt"), options()));
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST_F(ObjWriter, CancelledExportKeepsTheOlderFilesAndFails) {
  cube("A");
  cube("B");
  const std::string path = dir.file("c.obj");
  { std::ofstream(path) << "older obj"; }
  { std::ofstream(dir.file("c.mtl")) << "older mtl"; }
  // Cancel is pressed while the first mesh is written.
  struct Progress {
    int reports = 0;
  } progress;
  ModelExportOptions o = options();
  o.progressContext = &progress;
  o.progress = [](void* p_context, float) { ++static_cast<Progress*>(p_context)->reports; };
  o.cancelled = [](void* p_context) { return static_cast<Progress*>(p_context)->reports >= 2; };
  EXPECT_FALSE(ModelWriter::writeFile(path, o));
  EXPECT_EQ(readText(path), "older obj");
  EXPECT_EQ(readText(dir.file("c.mtl")), "older mtl");
  EXPECT_EQ(entriesIn(dir.path()), 2u) << "a temporary was left";
  // From the exporter window: the outcome is the failure line.
  SceneExportRequest request;
  request.scene = scene.get();
  request.format = EXPORT_OBJ;
  request.settings.path = path;
  request.settings.embedAssets = 0;
  request.progressContext = &progress;
  request.progress = o.progress;
  request.cancelled = [](void*) { return true; };
  std::vector<ExportAlert> alerts;
  EXPECT_EQ(runSceneExport(request, alerts), SCENE_EXPORT_FAILED);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back().severity, 1);
  EXPECT_EQ(readText(path), "older obj");
}

TEST_F(ObjWriter, SceneWithoutMeshesWritesTheHeadersOnly) {
  add<LightSceneObject>("L", nullptr);
  const std::string path = dir.file("empty.obj");
  ASSERT_TRUE(ModelWriter::writeOBJ(path, options()));
  EXPECT_EQ(readText(path), "#\n# Wavefront OBJ file\n# Created with Pellivar Kelvane\n#\n\nmtllib empty.mtl\n");
  EXPECT_EQ(readText(dir.file("empty.mtl")), "#\n# Wavefront material file\n# Created with Pellivar Kelvane\n#\n");
}

TEST_F(ObjWriter, AnOutputWithoutExtensionInADottedFolderKeepsItsLibraryBeside) {
  add<LightSceneObject>("L", nullptr);
  std::filesystem::create_directory(dir.file("take.2"));
  const std::string path = dir.file("take.2/model");
  ASSERT_TRUE(ModelWriter::writeOBJ(path, options()));
  EXPECT_NE(readText(path).find("mtllib model.mtl\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.file("take.2/model.mtl")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("take.mtl"))) << "the library was written outside the folder";
}

}  // namespace
