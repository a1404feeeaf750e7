// The serializer block format, checked byte for byte against hand-built fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes out, so the result stays the same when the stream is written to again. The cast
// drops const only to call data() and size(); nothing is modified.
Bytes written(const MemoryWriteStream& p_stream) {
  MemoryWriteStream& s = const_cast<MemoryWriteStream&>(p_stream);
  return Bytes(s.data(), s.data() + s.size());
}

// Shifting emits the lowest byte first whatever the byte order of the machine: 1000000
// (0x000F4240) becomes 40 42 0F 00.
void put32(Bytes& r_bytes, uint32_t p_value) {
  for (int i = 0; i < 4; ++i) r_bytes.push_back(uint8_t(p_value >> (8 * i)));
}

// Names take exactly 8 bytes, padded with zeros. "objectID" fills all 8 and leaves no terminator;
// a longer name would be cut after its eighth byte.
void putName(Bytes& r_bytes, const char* p_name) {
  for (int i = 0; i < 8; ++i) r_bytes.push_back(i < int(std::strlen(p_name)) ? uint8_t(p_name[i]) : 0);
}

// A hand-built block: header, field headers {name, offset, size} and data.
struct FieldSpec {
  const char* name;
  // Counted from the start of the block's data section, not from the block header.
  uint32_t offset;
  // In bytes. block() stores offset and size unchecked, which lets the tests announce fields that
  // do not fit.
  uint32_t size;
};
// p_dataSize overrides the stored data size when not negative.
Bytes block(const char* p_name, std::vector<FieldSpec> p_fields, Bytes p_data, int64_t p_dataSize = -1) {
  // The header is 16 bytes (name 8, field count 4, data size 4) and each field header another 16,
  // so a block with one field and n data bytes is 32 + n bytes long. Fields keep their order and
  // may repeat a name.
  Bytes b;
  putName(b, p_name);
  put32(b, uint32_t(p_fields.size()));
  // p_dataSize is 64 bits wide so that 0xFFFFFFFF can be passed as a real size and stay distinct
  // from the default of -1.
  put32(b, p_dataSize < 0 ? uint32_t(p_data.size()) : uint32_t(p_dataSize));
  for (const FieldSpec& f : p_fields) {
    putName(b, f.name);
    put32(b, f.offset);
    put32(b, f.size);
  }
  b.insert(b.end(), p_data.begin(), p_data.end());
  return b;
}

std::string lastError() { return getLastLogError(); }

// The block "BRSH" with one bool field "dir" set.
const Bytes kBrushExample = {0x42, 0x52, 0x53, 0x48, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                             0x64, 0x69, 0x72, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

TEST(Serializer, WorkedExampleIsByteExact) {
  MemoryWriteStream out(0, 64);
  Serializer s(&out);
  Serializer::WriteBlock b("BRSH", s);
  b.addBool("dir", true);
  EXPECT_TRUE(b.finish());
  EXPECT_EQ(kBrushExample, written(out));
  EXPECT_TRUE(b.finish()) << "a second finish writes nothing";
  // 16 bytes of block header, 16 of field header and 1 for the bool.
  EXPECT_EQ(33, out.size());
  {
    // The inner scope ends the block's life without finish(). Fields are gathered in the block and
    // reach the stream only through finish(), so the size stays 33.
    Serializer::WriteBlock lost("LOST", s);
    lost.addI32("x", 1);
  }
  EXPECT_EQ(33, out.size()) << "an unfinished block is lost";
  Serializer::WriteBlock empty("E", s);
  EXPECT_TRUE(empty.finish());
  EXPECT_EQ(49, out.size()) << "a block without fields is its 16-byte header";
}

TEST(Serializer, FieldKindsRoundTripWithTheirLayouts) {
  MemoryWriteStream out(0, 64);
  Serializer s(&out);
  Serializer::WriteBlock w("SHeader", s);
  w.addString("name", "abc");
  w.addI32("i", -7);
  // The temporary vector lives until the end of this statement, so the pointer is valid for the
  // whole call.
  w.addFloats("color", std::vector<float>{0.5f, 1.0f, 2.0f}.data(), 3);
  w.addU64("objectID", 0x1122334455667788ull);
  bool bools[3] = {true, false, true};
  w.addBools("flags", bools, 3);
  std::string names[2] = {"", "xy"};
  w.addStrings("names", names, 2);
  ASSERT_TRUE(w.finish());
  // The expected data is spelled out by hand instead of being read back, so a mistake shared by
  // writer and reader cannot hide. A string is a 4-byte length and its bytes without a terminator:
  // 4 + 3 = 7.
  Bytes data = {3, 0, 0, 0, 'a', 'b', 'c'};                        // name: length, then the bytes
  data.insert(data.end(), {0xF9, 0xFF, 0xFF, 0xFF});                 // i: -7
  data.insert(data.end(), {0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40});  // color: 0.5, 1, 2
  data.insert(data.end(), {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11});  // objectID
  data.insert(data.end(), {1, 0, 1});                                 // flags
  // Each string of an array has its own length, so the empty one still takes 4 bytes: 4 + 4 + 2 =
  // 10.
  data.insert(data.end(), {0, 0, 0, 0, 2, 0, 0, 0, 'x', 'y'});        // names: "", "xy"
  // Offsets are running sums of the sizes: 0, 7, 11, 23, 31, 34. Nothing is padded for alignment,
  // so the integer "i" starts at the odd offset 7.
  Bytes expected = block("SHeader", {{"name", 0, 7}, {"i", 7, 4}, {"color", 11, 12}, {"objectID", 23, 8}, {"flags", 31, 3},
                                     {"names", 34, 10}},
                         data);
  EXPECT_EQ(expected, written(out));

  MemoryReadStream in(out.data(), out.size());
  Serializer rs(&in);
  Serializer::ReadBlock r("SHeader", rs);
  ASSERT_TRUE(r.found());
  std::string name, readNames[2];
  int32_t i = 0;
  float color[3] = {};
  uint64_t id = 0;
  bool flags[3] = {};
  EXPECT_TRUE(r.readBlockString("name", &name));
  EXPECT_EQ("abc", name);
  EXPECT_TRUE(r.readBlockI32("i", &i));
  EXPECT_EQ(-7, i);
  EXPECT_TRUE(r.readBlockFloat("color", color, 3));
  EXPECT_EQ(2.0f, color[2]);
  EXPECT_TRUE(r.readBlockU64("objectID", &id));
  EXPECT_EQ(0x1122334455667788ull, id);
  EXPECT_TRUE(r.readBlockBool("flags", flags, 3));
  EXPECT_TRUE(flags[0] && !flags[1] && flags[2]);
  EXPECT_TRUE(r.readBlockString("names", readNames, 2));
  EXPECT_EQ("xy", readNames[1]);
  int32_t untouched = 42;
  EXPECT_FALSE(r.readBlockI32("absent", &untouched));
  EXPECT_EQ(42, untouched) << "an absent field keeps the caller's default";
  // Reading single fields does not leave the stream inside the block; it stands behind the whole
  // block, ready for the next one.
  EXPECT_TRUE(in.atEnd());
}

TEST(Serializer, SizeMismatchCopiesTheOverlapAndLogs) {
  // A 3-float field read as 4 floats.
  Bytes data(12, 0);
  float three[3] = {1, 2, 3};
  std::memcpy(data.data(), three, 12);
  // Both fields are named "v" and start at offset 0, but one has 12 bytes and the other 4. Only
  // their sizes tell which one a read picked.
  Bytes b = block("VEC", {{"v", 0, 12}, {"v", 0, 4}}, data);
  MemoryReadStream in(b.data(), int64_t(b.size()));
  Serializer s(&in);
  Serializer::ReadBlock r("VEC", s);
  // The nines are markers: the three stored floats overwrite the first three, and the fourth must
  // survive.
  float four[4] = {9, 9, 9, 9};
  EXPECT_FALSE(r.readBlockFloat("v", four, 4));
  EXPECT_EQ(3.0f, four[2]);
  EXPECT_EQ(9.0f, four[3]);
  EXPECT_EQ("ReadBlock read size error, field 'v' expected 12 bytes, read 16. Check that this is a valid file, and that "
            "types are not mis-matched.",
            lastError());
  float one = 0;
  // The second "v" would match one float exactly and return true. False shows that the 12-byte
  // field was used; its first 4 bytes are still copied.
  EXPECT_FALSE(r.readBlockFloat("v", &one)) << "the first of two fields named alike is the one read";
  EXPECT_EQ(1.0f, one);
  // A bool stored as 7 reads as true.
  Bytes odd = block("B", {{"b", 0, 1}}, {7});
  MemoryReadStream oddIn(odd.data(), int64_t(odd.size()));
  Serializer os(&oddIn);
  Serializer::ReadBlock ob("B", os);
  bool value = false;
  EXPECT_TRUE(ob.readBlockBool("b", &value));
  EXPECT_TRUE(value);
}

TEST(Serializer, FindsBlocksByNameAndSkipsOthers) {
  Bytes stream = block("A", {{"x", 0, 4}}, {1, 0, 0, 0});
  Bytes second = block("B", {{"y", 0, 1}}, {5});
  stream.insert(stream.end(), second.begin(), second.end());
  MemoryReadStream in(stream.data(), int64_t(stream.size()));
  Serializer s(&in);
  {
    Serializer::ReadBlock b("B", s);
    ASSERT_TRUE(b.found());
    // The search stepped over block A (16 + 16 + 4 = 36 bytes) and read B (33 bytes), which ends
    // the stream at 69.
    EXPECT_EQ(int64_t(stream.size()), in.tell());
  }
  // A search runs forward from the current position, so the stream has to be rewound before
  // looking again.
  in.seek(0);
  Serializer::ReadBlock c("C", s);
  EXPECT_FALSE(c.found());
  // A missing block and a refused one are told apart: here no header was bad, the name just never
  // came up before the end.
  EXPECT_FALSE(c.refused());
  EXPECT_TRUE(in.atEnd());
  int32_t x = 3;
  EXPECT_FALSE(c.readBlockI32("x", &x));
  EXPECT_EQ(3, x);
  // Any block (name 0) refuses implausible headers.
  Bytes huge = block("H", {}, {}, 1000000);
  MemoryReadStream hugeIn(huge.data(), int64_t(huge.size()));
  Serializer hs(&hugeIn);
  Serializer::BlockHeader header;
  // The header announces 1000000 data bytes with none behind it. Name 0 matches any block, so the
  // refusal comes from the size and not from the name.
  EXPECT_FALSE(hs.findBlock(0, header));
}

TEST(Serializer, RefusesSizesThatDoNotFit) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"field offset past the data", block("BAD", {{"f", 2, 4}}, {1, 2, 3, 4})},
      {"field size past the data", block("BAD", {{"f", 0, 0xFFFFFFFFu}}, {1, 2, 3, 4})},
      {"4 GiB of data announced", block("BAD", {{"f", 0, 4}}, {1, 2, 3, 4}, 0xFFFFFFFFu)},
      {"more fields announced than present", block("BAD", {}, {}, 0)},
  };
  // Byte 8 is the low byte of the field count, right after the 8-byte name. It is patched here
  // because block() derives the count from the fields it is given.
  cases[3].bytes[8] = 0xFF;  // field count 255, nothing follows
  for (Case& c : cases) {
    MemoryReadStream in(c.bytes.data(), int64_t(c.bytes.size()));
    Serializer s(&in);
    // Without this, the message of the previous case could satisfy the check for "refused" below.
    clearLastLogError();
    Serializer::ReadBlock r("BAD", s);
    EXPECT_FALSE(r.found()) << c.what;
    EXPECT_TRUE(r.refused()) << c.what;
    EXPECT_NE(std::string::npos, lastError().find("refused")) << c.what << ": " << lastError();
    int32_t v = 5;
    // A refused block behaves like one without fields: reads fail and leave the caller's value
    // alone.
    EXPECT_FALSE(r.readBlockI32("f", &v));
    EXPECT_EQ(5, v);
  }
}

TEST(Serializer, InlineDataMovesToTheHeapWithSlack) {
  MemoryWriteStream out(0, 64);
  Serializer s(&out);
  Serializer::WriteBlock w("BIG", s);
  Bytes small(200, 1), more(100, 2);
  w.addBytes("a", small.data(), 200);
  // 200 bytes still fit the storage inside the block; the next 100 make 300 and force the move.
  EXPECT_FALSE(w.dataOnHeap());
  w.addBytes("b", more.data(), 100);
  EXPECT_TRUE(w.dataOnHeap());
  // 2348 is the 300 bytes needed plus 2048 spare, so the 80 bytes added by the loop below fit
  // without growing again.
  EXPECT_EQ(2348u, w.dataCapacity());
  for (int i = 0; i < 20; ++i) w.addI32("n", i);  // more than 16 field headers
  ASSERT_TRUE(w.finish());
  MemoryReadStream in(out.data(), out.size());
  Serializer rs(&in);
  Serializer::ReadBlock r("BIG", rs);
  // The two byte fields and 20 integers. Fields with the same name are all kept, not merged.
  ASSERT_EQ(22u, r.fieldCount());
  Bytes back(100);
  // "b" is the field whose arrival caused the move, so its bytes show that the data came through
  // whole.
  EXPECT_TRUE(r.readBlockBytes("b", back.data(), 100));
  EXPECT_EQ(more, back);
}

TEST(Serializer, DataBlocksAndSizedBlocks) {
  MemoryWriteStream out(0, 64);
  Serializer s(&out);
  ASSERT_TRUE(Serializer::writeDataBlock(s, "RAW", "payload", 7));
  // The payload size is not known yet. The payload goes straight to the stream, and finish()
  // settles the size in the header, so only payload may be written in between.
  Serializer::SizedBlock sized("LATER", s);
  out.write("12345", 5);
  ASSERT_TRUE(sized.finish());
  // RAW takes 16 + 7 bytes and LATER 16 + 5; neither has field headers.
  EXPECT_EQ(23 + 21, out.size());
  MemoryReadStream in(out.data(), out.size());
  Serializer rs(&in);
  Serializer::DataBlockReader raw = openDataBlock("RAW", rs);
  ASSERT_TRUE(raw.found());
  ASSERT_EQ(7u, raw.payloadSize());
  char payload[8] = {};
  // Opening a data block leaves the stream at the payload, which the caller reads itself. Taking
  // all 7 bytes puts the stream at the header of LATER.
  in.read(payload, 7);
  EXPECT_STREQ("payload", payload);
  Serializer::ReadBlock later("LATER", rs);
  ASSERT_TRUE(later.found());
  EXPECT_EQ(5u, later.dataSize());
  // The raw-block reader also steps over field headers before the payload.
  Bytes withFields = block("RAW", {{"x", 0, 2}}, {'h', 'i'});
  MemoryReadStream fin(withFields.data(), int64_t(withFields.size()));
  Serializer fs(&fin);
  Serializer::DataBlockReader r2("RAW", fs);
  ASSERT_TRUE(r2.found());
  // 16 bytes of block header and 16 of field header are passed, and the 2 payload bytes come next.
  EXPECT_EQ(32, fin.tell());
}

TEST(Serializer, DescribesDifferences) {
  auto build = [](float p_value, bool p_extra) {
    // Only the stream outlives the lambda; the caller takes ownership and holds it in a
    // unique_ptr.
    MemoryWriteStream* out = new MemoryWriteStream(0, 64);
    Serializer s(out);
    Serializer::WriteBlock w("OBJ", s);
    w.addString("name", "box");
    w.addFloat("size", p_value);
    if (p_extra) w.addI32("extra", 1);
    w.finish();
    return out;
  };
  std::unique_ptr<MemoryWriteStream> a(build(1.0f, false)), b(build(2.0f, false)), c(build(1.0f, true));
  // The bytes of a get a second stream, because each ReadBlock uses up its stream and a block is
  // compared with its equal.
  MemoryReadStream ia(a->data(), a->size()), ib(b->data(), b->size()), ic(c->data(), c->size()), ia2(a->data(), a->size());
  Serializer sa(&ia), sb(&ib), sc(&ic), sa2(&ia2);
  Serializer::ReadBlock ra("OBJ", sa), rb("OBJ", sb), rc("OBJ", sc), ra2("OBJ", sa2);
  EXPECT_EQ("", describeBlockDifference(ra, ra2, true));
  // The last argument chooses between a one-line summary and the full listing of both blocks'
  // values.
  EXPECT_EQ("OBJ.size changed", describeBlockDifference(ra, rb, false));
  EXPECT_EQ("OBJ:\nname \tbox     box\nsize \t1.000000  ---diff---> 2.000000 ", describeBlockDifference(ra, rb, true));
  EXPECT_EQ("Field OBJ.extra not found in block 1", describeBlockDifference(ra, rc, true));
  EXPECT_EQ("<Too much to print>", describeFieldValue(std::string(65, 'x').c_str(), 65));
  // Three bytes cannot be split into 4-byte values, so they are printed as signed bytes.
  const char threeBytes[3] = {1, -2, 3};
  EXPECT_EQ("1 -2 3 ", describeFieldValue(threeBytes, 3));
  int32_t ints[2] = {1, 2};  // as floats these are tiny denormals
  EXPECT_EQ("1 2 ", describeFieldValue(reinterpret_cast<const char*>(ints), 8));
}

TEST(KvtoolSerial, ExampleAndDump) {
  kvtest::TempDir dir;
  std::string path = dir.file("brsh.bin");
  kvtest::ToolResult r = kvtest::runKvtool({"serial", "example", path});
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::string bytes = kvtest::readWholeFile(path);
  // The tool must write the same bytes as the hand-built array, which ties the program to the
  // format checked above.
  EXPECT_EQ(kBrushExample, Bytes(bytes.begin(), bytes.end()));
  r = kvtest::runKvtool({"serial", "dump", path});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("block BRSH")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("field dir")) << r.out;
  EXPECT_EQ("1 blocks", r.lastLine());

  // A field pointing past its data, and a block announcing 4 GiB.
  for (const Bytes& bad : {block("BAD", {{"f", 8, 4}}, {1, 2, 3, 4}), block("BIG", {}, {}, 0xFFFFFFFFu)}) {
    std::string badPath = dir.file("bad.bin");
    FileStream out(badPath.c_str(), FILE_MODE_WRITE);
    out.write(bad.data(), int64_t(bad.size()));
    // The file is closed before the tool runs, so that the tool sees all the bytes and a failed
    // write stops the test here.
    ASSERT_TRUE(out.close());
    r = kvtest::runKvtool({"serial", "dump", badPath});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("refused")) << r.err;
  }
  // Every write to /dev/full fails for lack of space, so this checks that the tool reports a
  // failed save in its exit code.
  EXPECT_EQ(1, kvtest::runKvtool({"serial", "example", "/dev/full"}).exitCode);
}
