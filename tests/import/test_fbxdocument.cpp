// The FBX file reader: binary records of both offset widths with every property type and packed
// arrays, ASCII files, the stream translator's line and seek rules, and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/memorystream.h"
#include "fbxbuilder.h"
#include "import/fbx/fbxdocument.h"
#include "import/fbx/fbxstreamtranslator.h"

namespace {

using orvo::FBXDocument;
using Status = orvo::FBXDocument::Status;

// Builds the valid file that the round-trip test and the cut-and-flip test share. The first of
// them repeats these values by hand as its expectations, so a change here has to be made there
// too. The version chooses the record layout: 7400 stores 32-bit offsets, 7500 stores 64-bit ones.
std::vector<uint8_t> sampleFile(uint32_t p_version) {
  std::vector<double> positions = {0, 1, 2, 3.5, -4, 5e10};
  std::vector<int32_t> indices(300);
  // The values cycle through -3 to 3, so signs must survive the trip: index 0 gives -3, and index
  // 299 gives 299 % 7 - 3 = 5 - 3 = 2.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = int32_t(i % 7) - 3;
  kvtest::FBXBuilder b(p_version);
  b.begin("Objects");
  // The length 14 is spelled out (4 + 2 + 8) because a string built from the bare literal would
  // stop at the zero byte after "Cube".
  b.begin("Geometry").i64(1234567890123LL).text(std::string("Cube\0\1Geometry", 14)).text("Mesh");
  b.begin("Vertices").doubles(positions).end();
  // The second argument asks for the deflated form, so reading this array back also goes through
  // inflation.
  b.begin("PolygonVertexIndex").ints(indices, true).end();
  // One property of each scalar type in a single record, so a reader that takes the wrong size for
  // one of them misreads those after it. 0.25 and -1.5 are exact in binary, which lets the test
  // compare them with plain equality.
  b.begin("Scalars").i16(-7).boolean(true).i32(-100000).f32(0.25f).f64(-1.5).text("raw", 'R').end();
  b.begin("Empty").end();
  b.end();
  b.end();
  b.begin("Connections").begin("C").text("OO").i64(1234567890123LL).i64(0).end().end();
  return b.finish();
}

// Reads the same content through both offset widths and checks it from the root down. Element 0 is
// the root, whose children are the top-level records. The ASSERT lines guard the lookups that
// follow, since a missing child gives kNone and a missing property gives a null pointer.
TEST(FBXDocument, BinaryRecordsOfBothOffsetWidthsReadEveryPropertyType) {
  for (uint32_t version : {7400u, 7500u}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> bytes = sampleFile(version);
    orvo::MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    FBXDocument doc;
    ASSERT_EQ(doc.read(stream), Status::Ok) << doc.error();
    EXPECT_TRUE(doc.binary());
    EXPECT_EQ(doc.version(), version);
    uint32_t objects = doc.child(0, "Objects");
    ASSERT_NE(objects, FBXDocument::kNone);
    uint32_t geometry = doc.child(objects, "Geometry");
    ASSERT_NE(geometry, FBXDocument::kNone);
    EXPECT_EQ(doc.element(geometry).parent, objects);
    ASSERT_EQ(doc.element(geometry).properties.size(), 3u);
    EXPECT_EQ(doc.property(geometry, 0)->integer, 1234567890123LL);
    EXPECT_EQ(doc.property(geometry, 1)->text, std::string("Cube\0\1Geometry", 14));
    // Geometry has three properties, so index 3 is the first one past the end and must give null.
    EXPECT_EQ(doc.property(geometry, 3), nullptr);

    const orvo::FBXProperty* positions = doc.property(doc.child(geometry, "Vertices"), 0);
    ASSERT_TRUE(positions && positions->type == 'd');
    EXPECT_EQ(positions->reals, (std::vector<double>{0, 1, 2, 3.5, -4, 5e10}));
    const orvo::FBXProperty* indices = doc.property(doc.child(geometry, "PolygonVertexIndex"), 0);
    ASSERT_TRUE(indices && indices->type == 'i');
    ASSERT_EQ(indices->arraySize(), 300u);
    EXPECT_EQ(indices->arrayInt(0), -3);
    EXPECT_EQ(indices->arrayInt(299), int64_t(299 % 7) - 3);

    const std::vector<orvo::FBXProperty>& scalars = doc.element(doc.child(geometry, "Scalars")).properties;
    ASSERT_EQ(scalars.size(), 6u);
    EXPECT_EQ(scalars[0].integer, -7);
    EXPECT_EQ(scalars[1].integer, 1);
    EXPECT_EQ(scalars[2].integer, -100000);
    EXPECT_EQ(scalars[3].real, 0.25);
    EXPECT_EQ(scalars[4].real, -1.5);
    EXPECT_EQ(scalars[5].type, 'R');
    EXPECT_NE(doc.child(geometry, "Empty"), FBXDocument::kNone);

    uint32_t connection = doc.child(doc.child(0, "Connections"), "C");
    ASSERT_NE(connection, FBXDocument::kNone);
    EXPECT_EQ(doc.property(connection, 0)->text, "OO");
  }
}

// Every cut of a valid file is damaged (none is taken for a shorter whole file), and flipping any
// single byte never crashes the reader.
TEST(FBXDocument, CutAndFlippedFilesFailCleanly) {
  std::vector<uint8_t> bytes = sampleFile(7500);
  // Stops short of the last 41 bytes: the 25-byte closing record (three 64-bit fields and a name
  // length) and the 16 bytes after it. The longest cut tried therefore still loses part of the
  // last top-level record.
  for (size_t cut = 0; cut < bytes.size() - 16 - 25; ++cut) {
    FBXDocument doc;
    Status status = doc.parse(bytes.data(), cut);
    ASSERT_NE(status, Status::Ok) << "cut at " << cut;
    // The binary header takes 27 bytes: 23 of signature and 4 of version. A shorter piece may be
    // refused with another status, but from 27 on the file is known to be binary FBX and must
    // count as damaged.
    if (cut >= 27) {
      EXPECT_EQ(status, Status::Damaged) << "cut at " << cut;
    }
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::vector<uint8_t> flipped = bytes;
    // Inverts all eight bits of one byte in a fresh copy, so the flips do not add up.
    flipped[at] ^= 0xFF;
    FBXDocument doc;
    Status status = doc.parse(flipped.data(), flipped.size());
    // A flip may still parse, for example when it lands inside a stored number, so success is
    // accepted here. A refusal must come with an error text.
    if (status != Status::Ok) {
      EXPECT_FALSE(doc.error().empty());
    }
  }
}

// Builds one small broken file per rule and checks both the status and a fragment of the message,
// so a file refused for a different reason than intended fails the test. The patched offsets count
// on the builder's default version using 13-byte record headers (three 32-bit fields and a name
// length).
TEST(FBXDocument, DamagedRecordsAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<Case> cases;

  // A child record whose end offset lies past its parent's.
  {
    std::vector<uint8_t> bytes = kvtest::FBXBuilder().begin("A").begin("B").i32(1).end().end().finish();
    // B's end offset sits right after A's 13-byte header and 1-byte name.
    size_t bEnd = 27 + 13 + 1;
    // Raises the low byte of B's little-endian end offset. Only A's 13-byte closing record follows
    // B inside A, so 40 more bytes reach beyond A's end.
    bytes[bEnd] += 40;
    cases.push_back({"child past parent", bytes, "past its parent"});
  }
  // Packed arrays that inflate to fewer or more bytes than count × size, or claim more values
  // than deflate can carry.
  {
    // 100 values of 4 bytes make 400 bytes once inflated. The next two cases claim 101 values (404
    // bytes) and 99 values (396 bytes), one off in each direction.
    std::vector<int32_t> values(100, 5);
    std::vector<uint8_t> packed = kvtest::FBXBuilder::deflate(values.data(), values.size() * 4);
    cases.push_back({"inflates short", kvtest::FBXBuilder().begin("A").rawArray('i', 101, 1, packed).end().finish(),
                     "does not inflate"});
    cases.push_back({"inflates long", kvtest::FBXBuilder().begin("A").rawArray('i', 99, 1, packed).end().finish(),
                     "does not inflate"});
    // Four ints need 16 bytes, exactly the length given, but encoding 1 means deflated and a run
    // of sevens is no zlib stream.
    cases.push_back({"not zlib", kvtest::FBXBuilder().begin("A").rawArray('i', 4, 1, std::vector<uint8_t>(16, 7)).end().finish(),
                     "does not inflate"});
    // This count would need about 34 GB, far beyond deflate's limit of roughly 1032 to 1, so it is
    // refused for the count itself and not as a failed inflation.
    cases.push_back({"huge count", kvtest::FBXBuilder().begin("A").rawArray('d', 0xFFFFFFFFu, 1, packed).end().finish(),
                     "cannot come from"});
    // Encoding 0 is raw data: three doubles need 24 bytes and 16 are given.
    cases.push_back({"raw length", kvtest::FBXBuilder().begin("A").rawArray('d', 3, 0, std::vector<uint8_t>(16)).end().finish(),
                     "does not match its count"});
    // The 16 bytes do fit two doubles, which leaves the encoding number 7 as the sole fault.
    cases.push_back({"encoding", kvtest::FBXBuilder().begin("A").rawArray('d', 2, 7, std::vector<uint8_t>(16)).end().finish(),
                     "unknown encoding"});
  }
  // An unknown property type.
  {
    std::vector<uint8_t> bytes = kvtest::FBXBuilder().begin("A").i32(3).end().finish();
    // Past the file header, A's record header and its one-letter name lies the type byte of A's
    // first property. 'Q' is 0x51, the value the expected message prints.
    bytes[27 + 13 + 1] = 'Q';
    cases.push_back({"type", bytes, "unknown property type 0x51"});
  }
  // A top-level list without its closing record.
  {
    std::vector<uint8_t> bytes = kvtest::FBXBuilder().begin("A").i32(3).end().finish();
    // Drops the 16 trailing bytes and the 13-byte closing record, so the data ends exactly where A
    // does.
    bytes.resize(bytes.size() - 16 - 13);
    cases.push_back({"no closing record", bytes, "ends inside its node list"});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FBXDocument doc;
    EXPECT_EQ(doc.parse(c.bytes.data(), c.bytes.size()), Status::Damaged);
    EXPECT_NE(doc.error().find(c.reason), std::string::npos) << doc.error();
    // The one element left is the root.
    EXPECT_EQ(doc.size(), 1u);  // nothing half-read is kept
  }
}

// Tries the last depth allowed, the first one refused and one well beyond, in both forms.
TEST(FBXDocument, NestingIsLimitedTo1024LevelsInBothForms) {
  for (int depth : {1024, 1025, 2000}) {
    SCOPED_TRACE(depth);
    kvtest::FBXBuilder b(7500);
    for (int i = 0; i < depth; ++i) b.begin("N");
    // No end() was called: finish() has to close the open records itself, as the accepted depth of
    // 1024 shows.
    std::vector<uint8_t> bytes = b.finish();
    FBXDocument doc;
    std::string ascii = "; FBX 7.4.0 project file\n";
    for (int i = 0; i < depth; ++i) ascii += "N: 1 {\n";
    for (int i = 0; i < depth; ++i) ascii += "}\n";
    FBXDocument text;
    Status binaryStatus = doc.parse(bytes.data(), bytes.size());
    Status asciiStatus = text.parse(reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size());
    if (depth <= 1024) {
      EXPECT_EQ(binaryStatus, Status::Ok) << doc.error();
      // The ASCII form's innermost element opens an empty list one level further down.
      EXPECT_EQ(asciiStatus, depth < 1024 ? Status::Ok : Status::Damaged);
    } else {
      EXPECT_EQ(binaryStatus, Status::Damaged);
      EXPECT_NE(doc.error().find("deeper than 1024"), std::string::npos) << doc.error();
      EXPECT_EQ(asciiStatus, Status::Damaged);
      EXPECT_NE(text.error().find("deeper than 1024"), std::string::npos) << text.error();
    }
  }
}

TEST(FBXDocument, AsciiFilesReadValuesArraysAndChildren) {
  // Each element here has a layout that a line-based reader could get wrong: an array running over
  // two lines, a bare word as a value, a name without any value, and a property list continued
  // after a trailing comma.
  const char* text =
      "; FBX 7.4.0 project file\n"
      "FBXHeaderExtension:  {\n"
      "\tFBXVersion: 7400\n"
      "}\n"
      "Objects:  {\n"
      "\tGeometry: 140, \"Geometry::Cube\", \"Mesh\" {\n"
      "\t\tVertices: *6 {\n"
      "\t\t\ta: -1,1.5,2e1,\n"
      "\t\t\t3,4,5\n"
      "\t\t} \n"
      "\t\tPolygonVertexIndex: *3 {\n"
      "\t\t\ta: 0,1,-3\n"
      "\t\t}\n"
      "\t\tShading: T\n"
      "\t\tEmpty: \n"
      "\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,\n"
      "\t\t\t-2.5,1\n"
      "\t}\n"
      // An embedded texture: the base64 text starts on the line after a leading comma, in chunks.
      "\tVideo: 150, \"Video::wood\", \"Clip\" {\n"
      "\t\tContent: , \n"
      "\t\t\"UE5H\",\n"
      "\t\t\"MQ==\"\n"
      "\t}\n"
      "}\n";
  FBXDocument doc;
  ASSERT_EQ(doc.parse(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), Status::Ok) << doc.error();
  EXPECT_FALSE(doc.binary());
  EXPECT_EQ(doc.version(), 7400u);
  uint32_t geometry = doc.child(doc.child(0, "Objects"), "Geometry");
  ASSERT_NE(geometry, FBXDocument::kNone);
  EXPECT_EQ(doc.property(geometry, 0)->integer, 140);
  EXPECT_EQ(doc.property(geometry, 1)->text, "Geometry::Cube");
  const orvo::FBXProperty* vertices = doc.property(doc.child(geometry, "Vertices"), 0);
  // Fractions and an exponent among the values make the array one of doubles, while the
  // whole-number index array below comes back as 64-bit integers, type 'l'.
  ASSERT_TRUE(vertices && vertices->type == 'd');
  EXPECT_EQ(vertices->reals, (std::vector<double>{-1, 1.5, 20, 3, 4, 5}));
  const orvo::FBXProperty* indices = doc.property(doc.child(geometry, "PolygonVertexIndex"), 0);
  ASSERT_TRUE(indices && indices->type == 'l');
  EXPECT_EQ(indices->integers, (std::vector<int64_t>{0, 1, -3}));
  EXPECT_EQ(doc.property(doc.child(geometry, "Shading"), 0)->text, "T");
  // The empty element must not take the P on the next line as its value.
  EXPECT_TRUE(doc.element(doc.child(geometry, "Empty")).properties.empty());
  const std::vector<orvo::FBXProperty>& p = doc.element(doc.child(geometry, "P")).properties;
  // Four strings and three numbers. Index 5 is the first value after the line break, so it shows
  // that the list went on.
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[5].real, -2.5);
  EXPECT_EQ(p[6].integer, 1);
  const uint32_t video = doc.child(doc.child(0, "Objects"), "Video");
  const std::vector<orvo::FBXProperty>& content = doc.element(doc.child(video, "Content")).properties;
  // The leading comma adds no empty property, and the chunks stay separate, so a user of the
  // content has to join them in order.
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(content[0].text + content[1].text, "UE5HMQ==");
}

// Files written by Blender (binary 7400, packed arrays), assimp's binary 7500 and ASCII writers.
TEST(FBXDocument, FilesOfOtherWritersRead) {
  // The sample files are found through KV_SOURCE_DIR. Without it the path is relative to the
  // working directory, so the test must then run from the source root.
  const char* source = std::getenv("KV_SOURCE_DIR");
  const std::string folder = std::string(source ? source : ".") + "/tests/data/import/fbx/";
  struct Case {
    const char* file;
    uint32_t version;
    bool binary;
  };
  for (const Case& c : {Case{"cube_camera_light.fbx", 7400, true}, Case{"quad_7500.fbx", 7500, true},
                        Case{"quad_ascii.fbx", 7500, false}}) {
    SCOPED_TRACE(c.file);
    orvo::FileStream stream;
    ASSERT_TRUE(stream.open((folder + c.file).c_str(), orvo::FILE_MODE_READ));
    FBXDocument doc;
    ASSERT_EQ(doc.read(stream), Status::Ok) << doc.error();
    EXPECT_EQ(doc.binary(), c.binary);
    EXPECT_EQ(doc.version(), c.version);
    uint32_t objects = doc.child(0, "Objects");
    ASSERT_NE(objects, FBXDocument::kNone);
    uint32_t geometry = doc.child(objects, "Geometry");
    ASSERT_NE(geometry, FBXDocument::kNone);
    const orvo::FBXProperty* vertices = doc.property(doc.child(geometry, "Vertices"), 0);
    const orvo::FBXProperty* indices = doc.property(doc.child(geometry, "PolygonVertexIndex"), 0);
    ASSERT_TRUE(vertices && indices);
    EXPECT_GT(vertices->arraySize(), 0u);
    EXPECT_EQ(vertices->arraySize() % 3, 0u);
    // FBX marks a polygon's last corner by storing the bitwise complement of its index: -3 stands
    // for corner index 2.
    EXPECT_LT(indices->arrayInt(indices->arraySize() - 1), 0);  // the last corner closes its polygon
    EXPECT_NE(doc.child(0, "Connections"), FBXDocument::kNone);
  }
}

// Separates input that is not FBX at all from ASCII FBX that breaks off or contradicts itself. The
// damaged samples carry no "; FBX" line, so that line is not needed for a text to be read as ASCII
// FBX.
TEST(FBXDocument, BrokenAsciiFilesAreRefused) {
  struct Case {
    const char* text;
    Status status;
    const char* reason;
  };
  const Case cases[] = {
      {"", Status::NotFBX, "empty"},
      {"<?xml version=\"1.0\"?>\n<COLLADA>", Status::NotFBX, "not an FBX file"},
      {"A: 1 {\n B: 2\n", Status::Damaged, "ends inside an element"},
      {"A: 1\n}\n", Status::Damaged, "closes nothing"},
      {"A: \"open\n", Status::Damaged, "not closed"},
      {"A: *5 { a: 1,2 }\n", Status::Damaged, "different number of values"},
      {"A: *999999999999 { a: 1 }\n", Status::Damaged, "more values than the file holds"},
      {"A: 1,\n}\n", Status::Damaged, "value was expected"},
      {"A: *2 { a: 1,x }\n", Status::Damaged, "not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FBXDocument doc;
    orvo::MemoryReadStream stream(c.text, int64_t(std::strlen(c.text)));
    EXPECT_EQ(doc.read(stream), c.status);
    EXPECT_NE(doc.error().find(c.reason), std::string::npos) << doc.error();
  }
}

// Walks one 12-byte text in order, each check starting where the one before left the stream, so
// inserting a read shifts the positions expected later.
TEST(FBXStreamTranslator, LinesWordsAndSeeks) {
  const char text[] = "ab\r\ncd ef\tgh";
  orvo::MemoryReadStream stream(text, int64_t(sizeof(text) - 1));
  orvo::FBXStreamTranslator translator(&stream);
  char buffer[16];
  // A buffer of one has room for the terminator alone, so the call gives null.
  EXPECT_EQ(translator.readString(buffer, 1, false), nullptr);
  EXPECT_EQ(translator.position(), 0);  // nothing consumed
  ASSERT_NE(translator.readString(buffer, 16, false), nullptr);
  // The "\r\n" pair takes two bytes of the stream but arrives as a single "\n", which leaves the
  // position at 4.
  EXPECT_STREQ(buffer, "ab\n");
  ASSERT_NE(translator.readString(buffer, 16, true), nullptr);
  EXPECT_STREQ(buffer, "cd");
  EXPECT_EQ(translator.position(), 7);  // on the 'e' of the second word
  // Size 3 is an exact fit for two letters and the terminator.
  ASSERT_NE(translator.readString(buffer, 3, true), nullptr);
  EXPECT_STREQ(buffer, "ef");
  // From End the offset counts backwards as a positive number: 12 - 3 = 9, the tab. The step of -2
  // that follows lands on 7, the 'e' again.
  EXPECT_TRUE(translator.seek(3, orvo::FBXStreamTranslator::End));
  EXPECT_EQ(translator.position(), int64_t(sizeof(text) - 1 - 3));
  EXPECT_TRUE(translator.seek(-2, orvo::FBXStreamTranslator::Current));
  char two[2];
  // read() delivers raw bytes into a buffer with no room for a terminator, hence memcmp instead of
  // a string comparison.
  EXPECT_EQ(translator.read(two, 2), 2);
  EXPECT_EQ(std::memcmp(two, "ef", 2), 0);
  // 7 is no known origin, so the seek must report failure. The write below must likewise report
  // zero bytes.
  EXPECT_FALSE(translator.seek(0, 7));
  EXPECT_EQ(translator.write("x", 1), 0);
}

}  // namespace
