// The Ogawa container and the Alembic layout on hand-made archives, the reader's walk and
// classification, and the reader table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "import/abcbuilder.h"
#include "import/alembic/abccore.h"
#include "import/alembic/alembicreader.h"
#include "import/alembic/ogawa.h"
#include "testutil/tempdir.h"

namespace {

using kvtest::AbcObject;
using kvtest::AbcTimeSampling;
using kvtest::AbcWriter;
using kvtest::AbcBytes;
using kvtest::OgawaWriter;

// Call `orvo::logEntryCount()` just before the step under test and pass its result as `p_first`,
// so lines from earlier steps can't satisfy a check.
std::vector<std::string> logSince(uint32_t p_first) {
  std::vector<std::string> lines;
  for (uint32_t i = p_first; i < orvo::logEntryCount(); ++i) {
    orvo::LogEntry entry;
    // An index that can't be fetched is skipped, so positions in the returned list need not match
    // log indices.
    if (!orvo::getLogEntry(i, entry)) continue;
    // One trailing newline is dropped, which lets callers compare or print the text as a plain
    // line.
    if (!entry.text.empty() && entry.text.back() == '\n') entry.text.pop_back();
    lines.push_back(entry.text);
  }
  return lines;
}

// Matches a substring within a single line; text split over two log entries is not found, and an
// empty list gives false.
bool contains(const std::vector<std::string>& p_lines, const std::string& p_text) {
  for (const std::string& line : p_lines) {
    if (line.find(p_text) != std::string::npos) return true;
  }
  return false;
}

// The reader table is static and outlives a test, so the destructor empties it to keep readers of
// one test out of the next. The destructor body runs before the members are destroyed, so the
// readers are released while `dir` still exists.
class AlembicReaderTest : public ::testing::Test {
 protected:
  AlembicReaderTest() { orvo::setLogConsole(nullptr, false); }
  ~AlembicReaderTest() override { orvo::AlembicReader::releaseAllResources(); }
  // The stream is a temporary that ends with its statement, so the file is flushed and closed
  // before the path is returned. Opening truncates, so saving under a used name replaces the file;
  // the reload checks depend on that.
  std::string save(const std::string& p_name, const AbcBytes& p_bytes) {
    const std::string path = dir.file(p_name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(p_bytes.data()), std::streamsize(p_bytes.size()));
    return path;
  }
  kvtest::TempDir dir;
};

// Gives the archive's error text, or "valid" when it opens, so a damaged case that is wrongly
// accepted shows up as a failed text search. The stream is declared first and therefore outlives
// the archive reading from it.
std::string openError(const AbcBytes& p_bytes) {
  orvo::MemoryReadStream stream(p_bytes.data(), int64_t(p_bytes.size()));
  orvo::abc::IArchive archive(stream);
  return archive.valid() ? std::string("valid") : archive.getErrorLog();
}

TEST(OgawaContainer, DamagedContainersEndWithTheirReason) {
  struct Case {
    const char* name;
    AbcBytes bytes;
    const char* error;
  };
  std::vector<Case> cases;
  {
    OgawaWriter w;  // the root group names itself
    // The new writer already holds the 16-byte Ogawa header, so the root group starts at 16. Its
    // count is 1 and its only child entry is 16 again.
    w.setRoot(w.bytes.size());
    w.u64(1);
    w.u64(16);
    cases.push_back({"self", w.bytes, "reached twice"});
  }
  {
    OgawaWriter w;  // a child group names its parent
    const uint64_t root = w.bytes.size();
    w.u64(1);
    // A group with one child takes 16 bytes, eight for the count and eight for the entry, so the
    // child group starts right after it. With the root at 16, the child lies at 32 and its entry
    // leads back to 16.
    w.u64(root + 16);
    w.u64(1);
    w.u64(root);
    w.setRoot(root);
    cases.push_back({"cycle", w.bytes, "reached twice"});
  }
  {
    OgawaWriter w;  // groups each holding the next, past the depth taken
    uint64_t inner = w.group({w.data(AbcBytes{1})});
    // Built from the inside out, because a group needs the positions of its children. With the
    // innermost one this makes `kMaxDepth` + 11 nested groups.
    for (uint32_t i = 0; i < orvo::OgawaArchive::kMaxDepth + 10; ++i) inner = w.group({inner});
    w.setRoot(inner);
    cases.push_back({"deep", w.bytes, "nested too deep"});
  }
  {
    OgawaWriter w;  // a child count far past the file
    w.setRoot(w.bytes.size());
    // At eight bytes an entry, 2^61 children need 2^64 bytes, which wraps to 0 in 64 bits. A size
    // check that simply multiplied would take this count for an empty list.
    w.u64(uint64_t(1) << 61);
    cases.push_back({"count", w.bytes, "more children than the file holds"});
  }
  {
    OgawaWriter w;  // the root past the end
    w.setRoot(uint64_t(1) << 40);
    cases.push_back({"root", w.bytes, "outside the file"});
  }
  {
    OgawaWriter w;
    w.setRoot(w.group({w.data(AbcBytes{1, 2, 3})}));
    AbcBytes frozen0 = w.bytes;
    // Byte 5 follows the five letters of the magic and is the frozen flag, 0xff in a finished
    // file. Clearing it must give a different message from a broken magic.
    frozen0[5] = 0;
    cases.push_back({"frozen", frozen0, "Ogawa file not cleanly closed while being written: Open orvo::Stream"});
    AbcBytes magic = w.bytes;
    magic[0] = 'X';
    cases.push_back({"magic", magic, "Could not open as Ogawa file: Open orvo::Stream"});
    // A sound container that is no Alembic archive.
    cases.push_back({"layout", w.bytes, "Invalid Alembic file"});
  }
  for (const Case& c : cases) {
    EXPECT_NE(openError(c.bytes).find(c.error), std::string::npos) << c.name << ": " << openError(c.bytes);
  }
}

TEST(OgawaContainer, HeaderAndDataBlocks) {
  OgawaWriter w;
  const uint64_t block = w.data(AbcBytes{7, 8, 9});
  // The `kData` bit in a child entry tells data from groups, and the remaining bits are the
  // position. A position of 0 stands for an empty child, so 0 is an empty group and `kData` alone
  // an empty data block.
  w.setRoot(w.group({block, 0, OgawaWriter::kData}));
  orvo::MemoryReadStream stream(w.bytes.data(), int64_t(w.bytes.size()));
  EXPECT_TRUE(orvo::isOgawaStream(stream));
  orvo::OgawaArchive archive;
  std::string error;
  ASSERT_TRUE(archive.open(stream, error)) << error;
  EXPECT_EQ(archive.version(), 1);
  EXPECT_EQ(archive.numChildren(archive.rootGroup()), 3u);
  uint64_t position = 0, size = 0;
  ASSERT_TRUE(archive.childData(archive.rootGroup(), 0, position, size));
  uint8_t bytes[3] = {};
  ASSERT_TRUE(archive.readData(position, size, 0, 3, bytes));
  EXPECT_EQ(bytes[2], 9);
  // Offset 1 plus 3 bytes ends at 4, one past the block's size of 3; the read is refused whole,
  // not shortened.
  EXPECT_FALSE(archive.readData(position, size, 1, 3, bytes));  // past the block
  EXPECT_TRUE(archive.isChildGroup(archive.rootGroup(), 1));     // the empty group
  // An empty data block is a success with size 0, not an error.
  ASSERT_TRUE(archive.childData(archive.rootGroup(), 2, position, size));
  EXPECT_EQ(size, 0u);

  // A data block claiming more bytes than the file has is refused when asked for.
  OgawaWriter big;
  const uint64_t at = big.data(AbcBytes{1});
  big.setRoot(big.group({at}));
  // Masking off `kData` leaves the file position of the block, which begins with its 64-bit size.
  // Only that size is overwritten; the data byte stays.
  big.put64(size_t(at & ~OgawaWriter::kData), uint64_t(1) << 62);
  orvo::MemoryReadStream bigStream(big.bytes.data(), int64_t(big.bytes.size()));
  // Opening still succeeds, since the block's size is only checked once `childData` asks for it.
  // The same archive object is opened a second time here, on another stream.
  ASSERT_TRUE(archive.open(bigStream, error));
  EXPECT_FALSE(archive.childData(archive.rootGroup(), 0, position, size));

  for (const char* text : {"", "Oga", "ogawa", "Xgawa\xff\x00\x01"}) {
    orvo::MemoryReadStream s(text, int64_t(std::strlen(text)));
    EXPECT_FALSE(orvo::isOgawaStream(s)) << text;
  }
}

TEST(AlembicLayout, TimeSamplingsAndNearestSamples) {
  orvo::abc::TimeSampling uniform;
  // Sample i lies at 1.0 + i * 0.5, so sample 4 is at 3.0. Ten samples end at 5.5, and times
  // outside the range clamp to index 0 or 9.
  uniform.timePerCycle = 0.5;
  uniform.times = {1.0};
  EXPECT_DOUBLE_EQ(uniform.getSampleTime(4), 3.0);
  EXPECT_EQ(uniform.getNearIndex(2.2, 10).first, 2u);   // 2.0
  EXPECT_EQ(uniform.getNearIndex(2.3, 10).first, 3u);   // 2.5
  EXPECT_EQ(uniform.getNearIndex(-5.0, 10).first, 0u);
  EXPECT_EQ(uniform.getNearIndex(99.0, 10).first, 9u);
  EXPECT_EQ(uniform.getFloorIndex(2.49, 10).first, 2u);
  EXPECT_EQ(uniform.getCeilIndex(2.01, 10).first, 3u);
  orvo::abc::TimeSampling cyclic;
  cyclic.kind = orvo::abc::TimeSampling::Cyclic;
  cyclic.timePerCycle = 1.0;
  // Two times per cycle: index 3 is cycle 1, entry 1, so 1 * 1.0 + 0.25 = 1.25.
  cyclic.times = {0.0, 0.25};
  EXPECT_DOUBLE_EQ(cyclic.getSampleTime(3), 1.25);
  orvo::abc::TimeSampling acyclic;
  acyclic.kind = orvo::abc::TimeSampling::Acyclic;
  // Nearness goes by distance in time: 2.0 is 1.9 from 0.1 and 3.0 from 5.0, so index 1 wins; 4.0
  // is only 1.0 from 5.0, so index 2 does.
  acyclic.times = {0.0, 0.1, 5.0};
  EXPECT_EQ(acyclic.getNearIndex(2.0, 3).first, 1u);
  EXPECT_EQ(acyclic.getNearIndex(4.0, 3).first, 2u);
}

TEST_F(AlembicReaderTest, WalkVisitsChildrenLastFirstAndClassifies) {
  AbcObject top;
  AbcObject a, b, c, d;
  a.name = "A";
  b.name = "B";
  c.name = "C";
  d = kvtest::xformObject("D", {0x10}, {{1, 2, 3}, {4, 5, 6}}, {}, 1);
  // Children are held by value, so each object must be complete before it is copied into its
  // parent; a later change to `d` would not reach the tree.
  b.children.push_back(d);
  AbcObject mesh = kvtest::polyMeshObject("M", {{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {{0, 1, 2}}, {{3}});
  c.children.push_back(mesh);
  top.children = {a, b, c};
  AbcTimeSampling seconds;
  // Samples fall at 1.0 and 1.0 + 4.0 = 5.0, which gives the two-sample "D" its start and end.
  seconds.timePerCycle = 4.0;
  seconds.times = {1.0};
  const std::string path = save("walk.abc", AbcWriter().write(top, {seconds}));

  const uint32_t first = orvo::logEntryCount();
  orvo::AlembicReader* reader = orvo::AlembicReader::getAlembicResource(path.c_str(), false);
  ASSERT_NE(reader, nullptr);
  const std::vector<std::string> log = logSince(first);
  const std::vector<std::string> names = {"ROOT", "C", "M", "B", "D", "A"};
  ASSERT_EQ(reader->nodeCount(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(reader->node(int64_t(i))->name, names[i]);
  // Node indices follow the order of the walk, a parent before its subtree. "C" takes 1 and its
  // mesh 2, "B" takes 3 and "D" 4, which leaves 5 for "A".
  EXPECT_EQ(reader->node(0)->children, (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_EQ(reader->node(4)->parentIndex, 3);
  EXPECT_TRUE(reader->node(2)->isMesh);
  EXPECT_EQ(reader->node(2)->sharedBufferData, nullptr);  // one sample: static
  EXPECT_EQ(reader->node(2)->startTime, -1.0f);
  EXPECT_TRUE(reader->node(4)->isXform);
  EXPECT_EQ(reader->node(4)->startTime, 1.0f);
  EXPECT_EQ(reader->node(4)->endTime, 5.0f);
  EXPECT_FALSE(reader->node(5)->isXform);  // no schema: unknown, time 0
  EXPECT_EQ(reader->node(5)->endTime, 0.0f);
  // The -1 of the static mesh must not pull the start down; the range comes from "D", and 5.0 -
  // 1.0 gives the duration.
  EXPECT_EQ(reader->startTime, 1.0f);
  EXPECT_EQ(reader->duration, 4.0f);
  // The total includes the root, while the counts by kind don't: one mesh, one transform and the
  // schema-less "A", "B" and "C" make five.
  EXPECT_TRUE(contains(log, "Loaded 6 objects total:"));
  EXPECT_TRUE(contains(log, "1 meshes"));
  EXPECT_TRUE(contains(log, "1 xform nodes"));
  EXPECT_TRUE(contains(log, "3 unknown"));
  EXPECT_FALSE(reader->nodeMeshIsAnimated(4));
  // An index past the last node answers false.
  EXPECT_FALSE(reader->nodeMeshIsResizing(99));
}

TEST_F(AlembicReaderTest, TableHandsOutOpenReadersOnly) {
  AbcObject top;
  top.children.push_back(kvtest::polyMeshObject("M", {{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {{0, 1, 2}}, {{3}}));
  const std::string good = save("good.abc", AbcWriter().write(top));
  AbcBytes frozen = AbcWriter().write(top);
  frozen[5] = 0;
  const std::string bad = save("bad.abc", frozen);
  AbcBytes hdf5(64, 0);
  // The eight signature bytes are enough to recognise HDF5; the zeros after them are never a real
  // archive.
  std::memcpy(hdf5.data(), "\x89HDF\r\n\x1a\n", 8);
  const std::string h5 = save("h5.abc", hdf5);

  orvo::AlembicReader* one = orvo::AlembicReader::getAlembicResource(good.c_str(), false);
  ASSERT_NE(one, nullptr);
  uint32_t first = orvo::logEntryCount();
  // Without the reload flag an open reader is handed back as it is. With the flag the file is read
  // again into the same object, so pointers held elsewhere stay good.
  EXPECT_EQ(orvo::AlembicReader::getAlembicResource(good.c_str(), false), one);
  EXPECT_FALSE(contains(logSince(first), "Opening archive"));
  first = orvo::logEntryCount();
  EXPECT_EQ(orvo::AlembicReader::getAlembicResource(good.c_str(), true), one);
  EXPECT_TRUE(contains(logSince(first), "Opening archive"));
  // The root and the mesh: a reload replaces the nodes instead of adding to them.
  EXPECT_EQ(one->nodeCount(), 2u);

  // The second pass shows that a failure isn't remembered: the file is tried again and the reason
  // logged again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    first = orvo::logEntryCount();
    EXPECT_EQ(orvo::AlembicReader::getAlembicResource(bad.c_str(), false), nullptr);
    const std::vector<std::string> log = logSince(first);
    EXPECT_TRUE(contains(log, "Opening archive"));
    EXPECT_TRUE(contains(log, "AlembicReader::openFile - AlembicReader::openFile - IArchive is invalid"));
    EXPECT_TRUE(contains(log, "AlembicReader::getAlembicResource - Error opening file " + bad));
  }
  first = orvo::logEntryCount();
  EXPECT_EQ(orvo::AlembicReader::getAlembicResource(h5.c_str(), false), nullptr);
  EXPECT_TRUE(contains(logSince(first), h5 + ": HDF5 Alembic archives are not supported"));
  EXPECT_EQ(orvo::AlembicReader::getAlembicResource(dir.file("missing.abc").c_str(), false), nullptr);
  // Only the good file has an entry; the unfinished, HDF5 and missing ones left none behind.
  EXPECT_EQ(orvo::AlembicReader::resourceCount(), 1u);

  // A reload that fails keeps the archive read before (the scene's caches play it) and says so.
  save("good.abc", frozen);
  first = orvo::logEntryCount();
  EXPECT_EQ(orvo::AlembicReader::getAlembicResource(good.c_str(), true), nullptr);
  EXPECT_TRUE(contains(logSince(first), "could not be read again; the archive read before stays in use"));
  EXPECT_EQ(one->nodeCount(), 2u);
  // The file on disk is still the damaged one, so this passes only because the open reader is
  // returned without reading it.
  EXPECT_EQ(orvo::AlembicReader::getAlembicResource(good.c_str(), false), one);

  // Closed with its scene, a reader keeps its place (others hold it); one whose file then does
  // not open is not handed out, and opens again once the file is whole.
  orvo::AlembicReader::closeAllResources();
  EXPECT_EQ(one->nodeCount(), 0u);
  EXPECT_EQ(orvo::AlembicReader::resourceCount(), 1u);
  // Unlike the failed reload above, there is no earlier archive to fall back on, so the reader
  // stays empty. The next call shows that even without the flag a closed reader is not handed out.
  EXPECT_EQ(orvo::AlembicReader::getAlembicResource(good.c_str(), true), nullptr);
  EXPECT_EQ(one->nodeCount(), 0u);
  EXPECT_EQ(orvo::AlembicReader::getAlembicResource(good.c_str(), false), nullptr);
  save("good.abc", AbcWriter().write(top));
  // The entry kept its object through closing and failed opens, so older pointers see the new
  // nodes.
  EXPECT_EQ(orvo::AlembicReader::getAlembicResource(good.c_str(), false), one);
  EXPECT_EQ(one->nodeCount(), 2u);
}

// An instance: an object of metadata "isInstance=1" whose string property names its source.
AbcObject instanceObject(const std::string& p_name, const std::string& p_source) {
  AbcObject o;
  o.name = p_name;
  o.metaData = "isInstance=1";
  std::vector<uint8_t> text(p_source.begin(), p_source.end());
  // The source path is stored with its terminating zero byte.
  text.push_back(0);
  o.properties.push_back(kvtest::AbcProperty::values<uint8_t>(1, ".instanceSource", 12, 1, {text}));
  return o;
}

TEST_F(AlembicReaderTest, InstancesStandForTheirSourcesAndEnd) {
  // The library's own instance archive: /a/c is an instance of /a/b, which holds d and e.
  const char* source = std::getenv("KV_SOURCE_DIR");
  orvo::AlembicReader* library = orvo::AlembicReader::getAlembicResource(
      (std::string(source ? source : ".") + "/tests/data/import/alembic/good/instance.abc").c_str(), false);
  ASSERT_NE(library, nullptr);
  std::vector<std::string> names;
  for (size_t i = 0; i < library->nodeCount(); ++i) names.push_back(library->node(int64_t(i))->name);
  // "d" and "e" appear twice, once under the instance "c" and once under its source "b". Nodes
  // below an instance are separate, with the instance as parent.
  EXPECT_EQ(names, (std::vector<std::string>{"ROOT", "a", "c", "d", "e", "b", "d", "e"}));
  EXPECT_EQ(library->node(3)->parentIndex, 2);
  EXPECT_TRUE(library->node(2)->object.isInstanceRoot());
  EXPECT_TRUE(library->node(3)->object.isInstanceDescendant());
  EXPECT_FALSE(library->node(5)->object.isInstanceDescendant());

  // An instance takes its source's schema; one naming itself, an ancestor or nothing is left out;
  // a path through another instance follows it.
  AbcObject top, group;
  group.name = "group";
  group.children.push_back(kvtest::polyMeshObject("M", {{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {{0, 1, 2}}, {{3}}));
  group.children.push_back(instanceObject("self", "/group/self"));
  // Its source is its own parent, so expanding it would never end.
  group.children.push_back(instanceObject("up", "/group"));
  group.children.push_back(instanceObject("none", "/nothing"));
  top.children = {group, instanceObject("copy", "/group/M"), instanceObject("alias", "/group"),
                  instanceObject("through", "/alias/M")};
  const std::string instances = save("inst.abc", AbcWriter().write(top));
  orvo::AlembicReader* reader = orvo::AlembicReader::getAlembicResource(instances.c_str(), false);
  ASSERT_NE(reader, nullptr);
  std::vector<std::string> kinds;
  // Starts at 1 to pass over the root.
  for (size_t i = 1; i < reader->nodeCount(); ++i) {
    const orvo::AlembicNode& node = *reader->node(int64_t(i));
    std::string kind = node.name;
    if (node.isMesh) kind.append(":mesh");
    kinds.push_back(kind);
  }
  // "self" names an instance, which is handed out as it is stored (no children); "up" and
  // "none" are left out.
  EXPECT_EQ(kinds, (std::vector<std::string>{"through:mesh", "alias", "self", "M:mesh", "copy:mesh", "group", "self",
                                             "M:mesh"}));

  // Instances of instances of instances: 40^4 objects from a few hundred are read up to the limit.
  AbcObject bomb, leaf;
  leaf.name = "x0";
  leaf.children.push_back(AbcObject{"leaf", "", {}, {}});
  bomb.children.push_back(leaf);
  // Each layer holds 40 instances of the layer below. Expanding "x4" alone would give 40, then
  // 1600, then 64000, then 2560000 objects.
  for (int level = 1; level <= 4; ++level) {
    AbcObject layer;
    layer.name = std::string("x").append(std::to_string(level));
    const std::string below = std::string("/x").append(std::to_string(level - 1));
    for (int i = 0; i < 40; ++i)
      layer.children.push_back(instanceObject(std::string("i").append(std::to_string(i)), below));
    bomb.children.push_back(layer);
  }
  const AbcBytes bytes = AbcWriter().write(bomb);
  const uint32_t first = orvo::logEntryCount();
  reader = orvo::AlembicReader::getAlembicResource(save("bomb.abc", bytes).c_str(), false);
  ASSERT_NE(reader, nullptr);
  // Reaching the limit isn't a failure: the reader is returned with the nodes taken so far, and
  // the log says that some were left out.
  EXPECT_TRUE(contains(logSince(first), "instances name more than"));
  EXPECT_LE(reader->nodeCount(), 65536 + bytes.size() / 16 + 200);
}

// A long chain of transforms, as a rope or tail rig of a few hundred joints exports: it was
// refused as nested too deep from 254 levels on.
TEST_F(AlembicReaderTest, ObjectsNestAThousandLevelsDeep) {
  AbcObject chain = kvtest::polyMeshObject("M", {{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {{0, 1, 2}}, {{3}});
  for (int i = 0; i < 1000; ++i) {
    AbcObject link = kvtest::xformObject(std::string("link").append(std::to_string(i)), {0x10}, {{0.0, 0.0, 1.0}}, {1});
    // Wraps the chain from the inside out, so "link0" holds the mesh and "link999" is outermost.
    // Moving avoids copying the whole subtree at every level, and `chain` is assigned again before
    // its next use.
    link.children.push_back(std::move(chain));
    chain = std::move(link);
  }
  AbcObject top;
  top.children.push_back(std::move(chain));
  orvo::AlembicReader* reader = orvo::AlembicReader::getAlembicResource(save("chain.abc", AbcWriter().write(top)).c_str(), false);
  ASSERT_NE(reader, nullptr);
  // The root, 1000 links and the mesh; with one child at each level the mesh comes last.
  ASSERT_EQ(reader->nodeCount(), 1002u);
  const int64_t mesh = int64_t(reader->nodeCount()) - 1;
  ASSERT_TRUE(reader->node(mesh)->isMesh);
  float world[16];
  ASSERT_TRUE(reader->getWorldTransformAtTime(int32_t(mesh), 0.0f, world));
  // Each link shifts by 1 in z and element 14 holds the z translation, so the sum shows that no
  // ancestor was skipped. Whole numbers of this size are exact in a float.
  EXPECT_EQ(world[14], 1000.0f);
}

TEST_F(AlembicReaderTest, DamagedObjectsAreDroppedWithTheirSubtree) {
  AbcObject top, keep, lost;
  keep.name = "keep";
  lost.name = "lost";
  lost.children.push_back(keep);
  top.children = {keep, lost};
  AbcWriter writer;
  AbcBytes bytes = writer.write(top);
  // Cut the name size of the first child header of "lost" so the name runs past its block.
  const std::string needle = std::string("\x04\x00\x00\x00keep", 8);
  // The pattern is the 32-bit little-endian name size 4 followed by the name. It occurs twice, as
  // "keep" is also a child of the top object, and the search takes the first, so the test relies
  // on the headers under "lost" being written earlier.
  auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
  ASSERT_NE(at, bytes.end());
  *at = 0x7f;
  const std::string path = save("cut.abc", bytes);
  orvo::AlembicReader* reader = orvo::AlembicReader::getAlembicResource(path.c_str(), false);
  ASSERT_NE(reader, nullptr);
  // The root and the top-level "keep". Had "lost" survived, it would be node 1, as the last child
  // is visited first.
  ASSERT_EQ(reader->nodeCount(), 2u);
  EXPECT_EQ(reader->node(1)->name, "keep");
}

}  // namespace
