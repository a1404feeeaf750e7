// The archives written by the Alembic library's own tests (tests/data/import/alembic/good, BSD
// licence in LICENSE.txt) read through our reader. The writer stores before each sample a
// 128-bit MurmurHash3 of the sample's bytes, so every sample the reader hands out can be checked
// against what the writer had in memory: a misplaced offset, a wrong size or a misread repeat
// would come back with a hash that is nowhere in the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/memorystream.h"
#include "import/alembic/abccore.h"
#include "import/alembic/abcgeom.h"

namespace {

using orvo::abc::ArraySample;
using orvo::abc::ICompoundProperty;
using orvo::abc::IObject;
using orvo::abc::IProperty;
using orvo::abc::ISampleSelector;
using orvo::abc::PropertyType;

std::vector<uint8_t> readArchive(const std::string& p_name) {
  const char* source = std::getenv("KV_SOURCE_DIR");
  const std::string path = std::string(source ? source : ".") + "/tests/data/import/alembic/good/" + p_name;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// MurmurHash3 x64 128 (seed 0) of little-endian data, as the writer keys its samples.
void murmur3(const uint8_t* p_data, size_t p_size, uint8_t r_digest[16]) {
  const uint64_t c1 = 0x87c37b91114253d5ULL, c2 = 0x4cf5ad432745937fULL;
  auto rotl = [](uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
  auto fmix = [](uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
  };
  auto load = [](const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
  };
  uint64_t h1 = 0, h2 = 0;
  const size_t blocks = p_size / 16;
  for (size_t i = 0; i < blocks; ++i) {
    uint64_t k1 = load(p_data + i * 16, 8), k2 = load(p_data + i * 16 + 8, 8);
    k1 *= c1, k1 = rotl(k1, 31), k1 *= c2, h1 ^= k1;
    h1 = rotl(h1, 27), h1 += h2, h1 = h1 * 5 + 0x52dce729;
    k2 *= c2, k2 = rotl(k2, 33), k2 *= c1, h2 ^= k2;
    h2 = rotl(h2, 31), h2 += h1, h2 = h2 * 5 + 0x38495ab5;
  }
  const uint8_t* tail = p_data + blocks * 16;
  const size_t rest = p_size & 15;
  if (rest > 8) {
    uint64_t k2 = load(tail + 8, rest - 8);
    k2 *= c2, k2 = rotl(k2, 33), k2 *= c1, h2 ^= k2;
  }
  if (rest > 0) {
    uint64_t k1 = load(tail, rest < 8 ? rest : 8);
    k1 *= c1, k1 = rotl(k1, 31), k1 *= c2, h1 ^= k1;
  }
  h1 ^= p_size, h2 ^= p_size;
  h1 += h2, h2 += h1;
  h1 = fmix(h1), h2 = fmix(h2);
  h1 += h2, h2 += h1;
  for (int i = 0; i < 8; ++i) {
    r_digest[i] = uint8_t(h1 >> (8 * i));
    r_digest[8 + i] = uint8_t(h2 >> (8 * i));
  }
}

// Walks every object and property of an archive and checks each sample the reader returns
// against the file: a data block of exactly 16 + its size bytes whose first 16 are its hash.
struct SampleCheck {
  const std::vector<uint8_t>& file;
  std::set<size_t> blocks;  // file positions of the distinct sample blocks met
  std::vector<std::string> failures;

  void property(const IProperty& p_property, const std::string& p_path) {
    for (uint64_t i = 0; i < p_property.getNumSamples(); ++i) {
      ArraySample sample;
      if (!p_property.get(sample, ISampleSelector(i))) {
        failures.push_back(p_path + " sample " + std::to_string(i) + " unread");
        continue;
      }
      if (sample.bytes.empty()) continue;  // an empty block carries no key
      uint8_t digest[16];
      murmur3(sample.bytes.data(), sample.bytes.size(), digest);
      size_t found = std::string::npos;
      for (size_t at = 8; at + 16 + sample.bytes.size() <= file.size() && found == std::string::npos; ++at) {
        if (std::memcmp(file.data() + at, digest, 16) != 0) continue;
        uint64_t size = 0;
        for (int b = 7; b >= 0; --b) size = (size << 8) | file[at - 8 + size_t(b)];
        if (size == 16 + sample.bytes.size() &&
            std::memcmp(file.data() + at + 16, sample.bytes.data(), sample.bytes.size()) == 0)
          found = at;
      }
      if (found == std::string::npos) failures.push_back(p_path + " sample " + std::to_string(i) + " not as hashed");
      else blocks.insert(found);
    }
  }
  void compound(const ICompoundProperty& p_compound, const std::string& p_path) {
    for (size_t i = 0; i < p_compound.getNumProperties(); ++i) {
      const orvo::abc::PropertyHeader& header = p_compound.getPropertyHeader(i);
      const std::string path = p_path + "." + header.name;
      if (header.type == PropertyType::Compound) {
        const ICompoundProperty child = p_compound.getCompound(header.name);
        if (child.valid()) compound(child, path);
        else failures.push_back(path + " unread");
      } else {
        property(p_compound.getProperty(header.name), path);
      }
    }
  }
  void object(const IObject& p_object) {
    compound(p_object.getProperties(), p_object.getHeader().fullName);
    for (size_t i = 0; i < p_object.getNumChildren(); ++i) {
      const IObject child = p_object.getChild(i);
      if (child.valid()) object(child);
      else failures.push_back(p_object.getChildHeader(i).fullName + " unread");
    }
  }
};

TEST(AlembicLayout, OutsideArchivesGiveEverySampleAsItsWriterHashedIt) {
  struct Case {
    const char* file;
    size_t blocks;  // distinct sample blocks met (counted independently in the files)
  };
  for (const Case& c : {Case{"polyMesh1.abc", 9}, Case{"cube2.abc", 5}, Case{"xform1.abc", 0},
                        Case{"camera1.abc", 5}, Case{"light1.abc", 2}, Case{"facesetSubD1.abc", 0},
                        Case{"instance.abc", 0}}) {  // its one sample names the instance's source
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> file = readArchive(c.file);
    ASSERT_FALSE(file.empty());
    orvo::MemoryReadStream stream(file.data(), int64_t(file.size()));
    orvo::abc::IArchive archive(stream);
    ASSERT_TRUE(archive.valid()) << archive.getErrorLog();
    SampleCheck check{file, {}, {}};
    check.object(archive.getTop());
    EXPECT_EQ(check.failures, std::vector<std::string>());
    EXPECT_EQ(check.blocks.size(), c.blocks);
  }
}

// What the library's test writer left in its archives. The Python test run that wrote them
// handed the writer freed buffers for most arrays (the hashes above show the writer stored those
// bytes as they are) and stopped before some samples were set, so the meshes cannot import as
// the cube their tests meant and the transform chain carries no samples.
TEST(AlembicLayout, OutsideArchivesHoldWhatTheirWriterLeft) {
  {
    const std::vector<uint8_t> file = readArchive("polyMesh1.abc");
    orvo::MemoryReadStream stream(file.data(), int64_t(file.size()));
    const orvo::abc::IArchive archive(stream);
    const orvo::abc::IPolyMesh mesh(archive.getTop(), "meshy");
    ASSERT_TRUE(mesh.valid());
    orvo::abc::MeshSample sample;
    ASSERT_TRUE(mesh.getSchema().get(sample));
    EXPECT_EQ(sample.numPositions(), 7u);  // 84 bytes where the cube has 8 corners
    const std::vector<int32_t> cube = {0, 4, 6, 2, 5, 1, 3, 7, 0, 1, 5, 4, 6, 7, 3, 2, 1, 0, 2, 3, 4, 5, 7, 6};
    ASSERT_EQ(sample.numIndices(), cube.size());
    EXPECT_EQ(std::vector<int32_t>(sample.indices.data<int32_t>(), sample.indices.data<int32_t>() + cube.size()), cube);
    ASSERT_EQ(sample.numCounts(), 6u);
    for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(sample.counts.data<int32_t>()[i], 4);
    std::vector<float> values;
    ASSERT_TRUE(mesh.getSchema().getUVsParam().getExpanded(values));
    EXPECT_EQ(values.size(), 24u * 2);
    ASSERT_TRUE(mesh.getSchema().getNormalsParam().getExpanded(values));
    EXPECT_EQ(values.size(), 24u * 3);
    EXPECT_EQ(mesh.getSchema().getPositionsProperty().getNumSamples(), 2u);
  }
  {
    const std::vector<uint8_t> file = readArchive("cube2.abc");
    orvo::MemoryReadStream stream(file.data(), int64_t(file.size()));
    const orvo::abc::IArchive archive(stream);
    const IObject xform = archive.getTop().getChild("cube1");
    const orvo::abc::IPolyMesh mesh(xform, "cube1Shape");
    ASSERT_TRUE(mesh.valid());
    orvo::abc::MeshSample sample;
    ASSERT_TRUE(mesh.getSchema().get(sample));
    EXPECT_EQ(sample.numPositions(), 8u);
    ASSERT_EQ(sample.numCounts(), 6u);
    EXPECT_EQ(sample.counts.data<int32_t>()[0], 396698760);  // a heap address, not a corner count
    // The bounds were written from a value of their own and hold the cube's -1..1.
    ArraySample bounds;
    ASSERT_TRUE(xform.getChild("cube1Shape").getProperties().getCompound(".geom").getProperty(".selfBnds").get(bounds));
    ASSERT_EQ(bounds.bytes.size(), 48u);
    const double* box = bounds.data<double>();
    EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{-1, -1, -1, 1, 1, 1}));
  }
  {
    const std::vector<uint8_t> file = readArchive("xform1.abc");
    orvo::MemoryReadStream stream(file.data(), int64_t(file.size()));
    const orvo::abc::IArchive archive(stream);
    IObject node = archive.getTop();
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
      SCOPED_TRACE(name);
      node = node.getChild(name);
      ASSERT_TRUE(node.valid());
      const ICompoundProperty xform = node.getProperties().getCompound(".xform");
      ASSERT_TRUE(xform.valid());
      EXPECT_EQ(xform.getNumProperties(), 0u);
    }
  }
}

}  // namespace
