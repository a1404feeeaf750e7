// The loading front end: reader by extension, preferences, loadFile's messages, targets and
// the import factor shared by the readers.
#include <algorithm>
#include <filesystem>
#include <fstream>


#include "importfixture.h"
#include "core/preferences.h"
#include "resource/resource.h"
#include "scene/submeshsceneobject.h"
#include "scene/transformsceneobject.h"
#include "testutil/addresslimit.h"
#include "testutil/tempdir.h"

namespace kvtest {
namespace {

using orvo::ModelImporter;
using orvo::ModelReader;

// The table also pins the less obvious answers: "x.ob" counts as OBJ, and "x.usdz" has no reader
// although the other USD extensions do.
TEST(ModelImporter, PicksTheReaderByExtensionIgnoringCase) {
  const struct {
    const char* path;
    ModelReader reader;
  } cases[] = {
      {"a/b.mesh", ModelReader::Mesh}, {"x.OBJ", ModelReader::Obj},  {"x.Obj", ModelReader::Obj},
      {"x.ply", ModelReader::Ply},     {"x.abc", ModelReader::Abc},  {"x.fbx", ModelReader::Fbx},
      {"x.DAE", ModelReader::None},    {"x.dxf", ModelReader::None}, {"x.3ds", ModelReader::None},
      {"x.stl", ModelReader::Stl},     {"x.usda", ModelReader::Usd}, {"x.usdc", ModelReader::Usd},
      {"x.usd", ModelReader::Usd},     {"x.usdz", ModelReader::None}, {"x.png", ModelReader::None},
      {"noextension", ModelReader::None}, {"x.ob", ModelReader::Obj},
  };
  for (const auto& c : cases) EXPECT_EQ(ModelImporter::readerForPath(c.path), c.reader) << c.path;
}

// The preferences are shared by the whole process, so they are reset before the first check and
// again at the end. The checks are EXPECTs, which do not leave the test early, so a failed one
// cannot skip the last reset.
TEST(ModelImporter, MaterialsFollowTheFormatsPreference) {
  orvo::preferences().reset();
  EXPECT_FALSE(ModelImporter::importWithMaterials("x.fbx"));
  EXPECT_TRUE(ModelImporter::importWithMaterials("x.usda"));
  EXPECT_FALSE(ModelImporter::importWithMaterials("x.png"));
  orvo::preferences().importFbxWithMaterials = true;
  EXPECT_TRUE(ModelImporter::importWithMaterials("x.fbx"));
  EXPECT_FALSE(ModelImporter::importWithMaterials("x.dae")) << "nothing here imports it";
  EXPECT_FALSE(ModelImporter::importWithMaterials("x.obj"));
  orvo::preferences().reset();
}

TEST_F(ImportTest, LoadFileReportsWhatStoppedIt) {
  TempDir dir;
  const std::string obj = dir.file("tri.obj");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before loadFile opens it.
  std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::string missing = dir.file("missing.obj"), usdz = dir.file("tri.usdz");
  std::ofstream(usdz) << "x";

  // The log is shared and keeps growing; taking the count before each call lets logSince return
  // just the entries that call added.
  uint32_t first = orvo::logEntryCount();
  EXPECT_FALSE(ModelImporter::loadFile(missing.c_str(), options));
  EXPECT_EQ(logSince(first), std::vector<std::string>{"cannot open model file " + missing});

  first = orvo::logEntryCount();
  EXPECT_FALSE(ModelImporter::loadFile(usdz.c_str(), options));
  // Only the last entry is compared here, so earlier ones from the same call are allowed. The file
  // exists, so its type is what stops the import.
  EXPECT_EQ(logSince(first).back(), "cannot determine file type of model " + usdz);

  // Formats nothing here reads are refused by name, before the file is opened.
  for (const auto& [name, message] : {std::pair<const char*, const char*>{"m.DAE", "COLLADA files (.dae) cannot be imported"},
                                      {"m.dxf", "DXF files (.dxf) cannot be imported"},
                                      {"m.3ds", "3DS files (.3ds) cannot be imported"}}) {
    // None of these files is created: had the reader tried to open one, the log would hold a
    // "cannot open" message instead of this single entry.
    first = orvo::logEntryCount();
    EXPECT_FALSE(ModelImporter::loadFile(dir.file(name).c_str(), options)) << name;
    EXPECT_EQ(logSince(first), std::vector<std::string>{message}) << name;
  }
  // Null means that the format has no refusal message.
  EXPECT_EQ(ModelImporter::unreadableFormatMessage("x.fbx"), nullptr);

  // With meshes switched off the import returns nothing, yet logs no error, only the opening line.
  // The option is set back afterwards because the imports below share it.
  options.importMeshes = false;
  first = orvo::logEntryCount();
  EXPECT_FALSE(ModelImporter::loadFile(obj.c_str(), options));
  EXPECT_EQ(logSince(first), std::vector<std::string>{"opening model " + obj});
  options.importMeshes = true;

  orvo::SmartReference<orvo::SceneObject> target(new orvo::GroupSceneObject(scene.get()));
  options.target = target;
  orvo::SmartReference<orvo::SceneObject> group = ModelImporter::loadFile(obj.c_str(), options);
  // A given target is itself the returned group, and the imported mesh becomes its child. An OBJ
  // object without a name is called "mesh".
  EXPECT_EQ(group.get(), target.get());
  ASSERT_EQ(target->getChildCount(), 1u);
  EXPECT_EQ(target->getChild(0)->name, "mesh");

  // An object name whose bytes are no UTF-8 (a writer's own code page, a damaged file) comes in
  // with U+FFFD for each broken byte, its letters kept; as written no script could read it.
  const std::string named = dir.file("named.obj");
  // The bytes c3 a9 are a valid é and stay. ff and fe give one U+FFFD each, and the unfinished
  // sequence e2 82 gives one for both its bytes, so three come before the X.
  std::ofstream(named) << "o Caf\xc3\xa9_\xff\xfe\xe2\x82X\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  // Without a target the import returns a group of its own; the earlier target already holds a
  // mesh, which would upset the child count below.
  options.target = nullptr;
  group = ModelImporter::loadFile(named.c_str(), options);
  ASSERT_TRUE(group && group->getChildCount() == 1u);
  EXPECT_EQ(group->getChild(0)->name, "Caf\xc3\xa9_\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdX");
  // So does a material's, in the OBJ file and in its library alike, which still name one material.
  std::ofstream(dir.file("mats.mtl")) << "newmtl M\xff\xfe\nKd 1 0 0\n";
  std::ofstream(dir.file("mats.obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl M\xff\xfe\nf 1 2 3\n";
  options.importMaterials = true;
  group = ModelImporter::loadFile(dir.file("mats.obj").c_str(), options);
  ASSERT_TRUE(group && group->getChildCount() == 1u && group->getChild(0)->getChildCount() == 1u);
  auto* sub = dynamic_cast<orvo::SubMeshSceneObject*>(group->getChild(0)->getChild(0).get());
  ASSERT_TRUE(sub && sub->getMaterial());
  EXPECT_STREQ(sub->getMaterial()->name(), "M\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(orvo::findResource("M\xff\xfe"), nullptr) << "the library's material is named as the file's use of it";
  // Comparing pointers shows that the library's entry and the submesh's material are one object,
  // not two with equal names.
  EXPECT_EQ(orvo::findResource("M\xef\xbf\xbd\xef\xbf\xbd"), sub->getMaterial().get());
}

// A model larger than the memory left (a binary STL of 20 million triangles, a sparse file
// read under a limit on the address space): the import fails with an error, its target group
// keeps only what it had, and the next import works.
TEST_F(ImportTest, AModelLargerThanTheMemoryLeftFailsWithAnError) {
  TempDir dir;
  const std::string huge = dir.file("huge.stl");
  {
    // A header of blanks does not begin with "solid", the word that opens a text STL.
    std::string header(80, ' ');
    const uint32_t triangles = 20000000;
    std::ofstream out(huge, std::ios::binary);
    out.write(header.data(), 80);
    out.write(reinterpret_cast<const char*>(&triangles), 4);
  }
  // The inner scope has closed the stream, so the 84 bytes are on disk before the file grows to 84
  // + 20000000 * 50 = 1000000084 bytes.
  std::filesystem::resize_file(huge, 84 + uint64_t(20000000) * 50);
  orvo::SmartReference<orvo::SceneObject> target(new orvo::GroupSceneObject(scene.get()));
  // One child is present beforehand, so a count of 1 after the failure shows both that nothing
  // partial was attached and that nothing was removed.
  target->addChild(orvo::SmartReference<orvo::SceneObject>(new orvo::GroupSceneObject(scene.get())), true);
  options.target = target;

  // 512 << 20 is 536870912 bytes, little more than half the file's size.
  kvtest::AddressSpaceLimit limit(size_t(512) << 20);
  if (!limit.isSet()) GTEST_SKIP() << "no limit on the address space here";
  const uint32_t first = orvo::logEntryCount();
  // Starts as true so that an exception escaping loadFile leaves it true and fails the check
  // below. Catching it here also makes sure the limit is lifted before anything is reported.
  bool imported = true;
  try {
    imported = bool(ModelImporter::loadFile(huge.c_str(), options));
  } catch (...) {
  }
  limit.lift();
  EXPECT_FALSE(imported);
  // Kept in a variable because find needs both iterators from the same vector; two calls of
  // logSince would give two.
  const std::vector<std::string> log = logSince(first);
  EXPECT_NE(std::find(log.begin(), log.end(), "cannot import " + huge + ": not enough memory"), log.end());
  EXPECT_EQ(target->getChildCount(), 1u);

  const std::string obj = dir.file("tri.obj");
  std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  EXPECT_TRUE(ModelImporter::loadFile(obj.c_str(), options));
  // options.target is still the same group, so the new mesh joins the child that was there from
  // the start.
  EXPECT_EQ(target->getChildCount(), 2u);
}

// x = 100 in centimetres, into a metre scene at scale 2, lands at 2, for every reader that
// converts units; STL takes its coordinates as they stand.
TEST_F(ImportTest, ImportFactorScalesPositionsExceptSTL) {
  options.importUnits = 1;
  options.sceneUnits = 2;
  options.scale = 2.0f;
  // Centimetres to metres is 0.01, times the scale of 2 gives 0.02, and 100 * 0.02 = 2.
  EXPECT_FLOAT_EQ(orvo::modelImportFactor(options), 0.02f);

  Bytes mesh;
  // The terminator is appended as a character because a zero inside a literal would be lost when
  // it turns into a string.
  mesh.put<uint32_t>(0).put<uint32_t>(1).text(std::string("m") + '\0').put<uint32_t>(3).put<uint16_t>(1);
  for (float v : {100.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}) mesh.put(v);
  mesh.put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint32_t>(0);
  mesh.put<uint32_t>(3).put<uint32_t>(0).put<uint32_t>(1).put<uint32_t>(2);
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n100 0 0\n0 1 0\n0 0 1\n3 0 1 2\n";
  const std::string obj = "v 100 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n";
  const std::string stl = "solid s\nfacet normal 0 0 1\nouter loop\nvertex 100 0 0\nvertex 0 1 0\nvertex 0 0 1\n"
                          "endloop\nendfacet\nendsolid s\n";
  const struct {
    std::string bytes;
    const char* path;
    float x;
  } cases[] = {{mesh.data, "f.mesh", 2.0f}, {obj, "f.obj", 2.0f}, {ply, "f.ply", 2.0f}, {stl, "f.stl", 100.0f}};
  for (const auto& c : cases) {
    Imported imported = read(c.bytes, c.path);
    ASSERT_TRUE(imported.mesh()) << c.path;
    const orvo::Mesh& m = *imported.mesh()->mesh;
    float largest = 0.0f;
    // Taking the largest x makes the check independent of the order in which a reader stores its
    // vertices.
    for (uint32_t v = 0; v < m.numVertices(); ++v) largest = std::max(largest, m.attribute(orvo::MESH_ATTR_POSITION)[3 * v]);
    EXPECT_FLOAT_EQ(largest, c.x) << c.path;
  }

  // Points in range that the factor carries past it are refused as points that are no numbers.
  options.importUnits = options.sceneUnits = 1;
  // With equal units the factor is the scale alone. 1e30 fits in a float, but 1e30 * 1e10 = 1e40
  // is past the float maximum of about 3.4e38 and becomes infinite.
  options.scale = 1e10f;
  // The text is taken by value, so the originals stay unchanged. In each of them the first "100"
  // is the x of the first point; a text without it would make replace throw.
  auto huge = [](std::string p_text) { return p_text.replace(p_text.find("100"), 3, "1e30"); };
  Bytes hugeMesh;
  hugeMesh.put<uint32_t>(0).put<uint32_t>(1).text(std::string("m") + '\0').put<uint32_t>(3).put<uint16_t>(1);
  for (float v : {1e30f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}) hugeMesh.put(v);
  hugeMesh.put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint32_t>(0);
  hugeMesh.put<uint32_t>(3).put<uint32_t>(0).put<uint32_t>(1).put<uint32_t>(2);
  const struct {
    std::string bytes;
    const char* path;
    const char* error;
  } scaled[] = {{hugeMesh.data, "f.mesh", "invalid mesh file f.mesh, chunk m has positions that are not finite numbers"},
                {huge(obj), "f.obj", "OBJ file f.obj holds positions that are not finite numbers"},
                {huge(ply), "f.ply", "PLY file f.ply holds positions that are not finite numbers"}};
  for (const auto& c : scaled) {
    Imported imported = read(c.bytes, c.path);
    EXPECT_FALSE(imported.mesh()) << c.path;
    EXPECT_TRUE(imported.logged(c.error)) << c.path;
  }
  // STL skips the factor, so 1e30 stays finite and the same point is accepted.
  Imported unscaled = read(huge(stl), "f.stl");
  EXPECT_TRUE(unscaled.mesh());
}

}  // namespace
}  // namespace kvtest
