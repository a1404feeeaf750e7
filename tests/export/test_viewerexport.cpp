// The viewer package's encoders and rules that the package check cannot reach directly: the
// packed directions, the colour lookup integers, the hash and signature message layout, the
// entry size limit, the page's escaping and the signing key file's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/memorystream.h"
#include "export/archiveentry.h"
#include "export/archivesignature.h"
#include "export/bigunsigned.h"
#include "export/jsonwriter.h"
#include "export/viewerexport.h"

namespace {

using namespace orvo;

TEST(ViewerEncoders, PackedDirectionsAndLookupIntegers) {
  struct Case {
    float v[3];
    uint16_t a, b;
  } cases[] = {{{0, 0, -1}, 16383, 16383 + 32768}, {{1, 0, 0}, 32767, 16383}, {{0, 0, 5}, 16383, 16383}};
  for (const Case& c : cases) {
    uint16_t words[2];
    ViewerExport::packDirection(c.v, words);
    EXPECT_EQ(words[0], c.a);
    EXPECT_EQ(words[1], c.b);
  }
  // Vertex colours: 1 gives 255 and 0.5 gives 127; values past either end of 0..1 (1.002, 1.2,
  // -0.1, not-a-number) are held to 255 and 0 rather than wrapping; three components give alpha 255.
  struct Colour {
    float c[4];
    uint32_t count;
    uint8_t want[4];
  } colours[] = {{{1.0f, 0.5f, 0.0f, 0.0f}, 3, {255, 127, 0, 255}},
                 {{1.002f, 1.2f, -0.1f, std::nanf("")}, 4, {255, 255, 0, 0}},
                 {{0.25f, 0.0f, 0.0f, 0.0f}, 1, {63, 255, 255, 255}}};
  for (const Colour& c : colours) {
    uint8_t rgba[4];
    ViewerExport::packVertexColor(c.c, c.count, rgba);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), std::vector<uint8_t>(c.want, c.want + 4)) << c.c[0];
  }
  // A curve value of 0.5 gives trunc(sqrt(0.2140) x 255.9) = 118, 1.0 gives 255, 0 gives 0.
  const float rgba[8] = {0.5f, 1.0f, 0.0f, 0.0f, -1.0f, 0.04f, 1.0f, 0.0f};
  EXPECT_EQ(ViewerExport::colorLUTValues(rgba, 2), (std::vector<uint32_t>{118, 255, 0, 0, 14, 255}));
}

TEST(ViewerPackage, SceneScaleStaysFinite) {
  // 10 over the largest coordinate; a scene too small for 10 / m to be a float (below about
  // 3e-38) keeps scale 1 rather than an infinite one that turns every vertex into NaN.
  const float inf = INFINITY;
  struct Case {
    Bounds box;
    float scale;
  } cases[] = {{{{-2, 0, -1}, {4, 3, 2}}, 2.5f},
               {{{0, 0, 0}, {0, 0, 0}}, 1.0f},
               {{{-1e-39f, 0, 0}, {1e-39f, 0, 0}}, 1.0f},
               {{{-1e-30f, 0, 0}, {0, 0, 0}}, 1e31f},
               {{{inf, inf, inf}, {-inf, -inf, -inf}}, 1.0f}};
  for (const Case& c : cases) {
    const float scale = ViewerExport::computeSceneScale(c.box);
    EXPECT_TRUE(std::isfinite(scale)) << c.box.minimum.x;
    EXPECT_FLOAT_EQ(scale, c.scale) << c.box.minimum.x;
  }
}

TEST(ViewerSignature, HashMessagesAndWrittenForm) {
  EXPECT_EQ(djb2Hash("", 0), 5381u);
  EXPECT_EQ(djb2Hash("abc", 3), 193485963u);
  // With exponent 1 and a modulus above 2^64 the signature is the message itself.
  ArchiveSigningKeys keys;
  for (int i = 0; i < 2; ++i) {
    keys.exponent[i] = BigUnsigned::fromUint64(1);
    ASSERT_TRUE(BigUnsigned::fromHex("10000000000000001", keys.modulus[i]));
  }
  JSONWriter json;
  signArchiveEntry(json, keys, "abc", 3, 0x1234567800000001ull);
  // Words 1 and 4 above the hash 0x0B885C8B (193485963).
  EXPECT_EQ(json.text(), "[[139,92,136,11,1],[139,92,136,11,4]]");
  // A remainder by zero is zero, and zero writes an empty array.
  EXPECT_TRUE(BigUnsigned::mod(BigUnsigned::fromUint64(12), BigUnsigned()).isZero());
}

TEST(ViewerPackage, MetadataTextStaysUTF8) {
  // A title and author pass their UTF-8 unchanged (a 4-byte emoji too); bytes that form no
  // character (Latin-1, a cut or overlong sequence, a surrogate) become underscores, so
  // scene.json stays UTF-8 that strict readers open.
  JSONWriter json;
  json.asciiOnly = false;
  json.beginArray(nullptr, false);
  json.value(nullptr, "Caf\xc3\xa9 \xf0\x9f\x99\x82");
  json.value(nullptr, "a\xff\xc3" "b \xc0\xaf \xed\xa0\x80z \xe6\xbc");
  json.end();
  EXPECT_EQ(json.text(), "[\"Caf\xc3\xa9 \xf0\x9f\x99\x82\",\"a__b __ ___z __\"]");
}

TEST(ViewerArchive, EntryRefusalsWriteNothing) {
  MemoryWriteStream out(1024, 1024);
  std::string error;
  ArchiveEntry entry;
  entry.name = "huge";
  entry.mimeType = "model/orvo";
  // The size is refused before any byte is read.
  const char byte = 0;
  EXPECT_FALSE(writeArchiveEntry(entry, out, &byte, uint64_t(1) << 32, true, nullptr, &error));
  EXPECT_EQ(error, "archive entry huge is too large");
  entry.name = std::string("a\0b", 3);
  EXPECT_FALSE(writeArchiveEntry(entry, out, &byte, 1, false, nullptr, &error));
  EXPECT_EQ(out.size(), 0);
}

TEST(ViewerPage, NamesAndTitlesStayText) {
  ViewerExportSettings settings;
  settings.title = "</title><script>alert(1)</script>";
  settings.htmlWidth = 640;
  settings.htmlFullFrame = true;
  const std::string page = ViewerExport::pageText(settings, "a'b\\c\"</script>.qview");
  EXPECT_NE(page.find("<title>&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;</title>\n"), std::string::npos);
  EXPECT_NE(page.find("pellivar.embed( 'a\\u0027b%5Cc%22%3C%2Fscript%3E.qview', { width: 640, height: 600, "
                      "autoStart: true, fullFrame: true, pagePreset: false } );\n"),
            std::string::npos);
  // A title with letters beyond ASCII reads the same whatever encoding the browser assumes;
  // bytes that are not UTF-8 (a lone lead, a cut sequence, an overlong form) show as U+FFFD.
  settings.title = "Caf\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x99\x82 \xe9 \xe6\xbc \xc0\xaf!";
  EXPECT_NE(ViewerExport::pageText(settings, "a.qview")
                .find("<title>Caf&#233; &#28450; &#128578; &#65533; &#65533;&#65533; &#65533;&#65533;!</title>\n"),
            std::string::npos);
  // The name is an address relative to the page: what would end or redirect it is escaped.
  const std::string hashed = ViewerExport::pageText(settings, "Scene #2 100%? a:b \xc3\xbc.qview");
  EXPECT_NE(hashed.find("pellivar.embed( 'Scene%20%232%20100%25%3F%20a%3Ab%20%C3%BC.qview', "), std::string::npos);
  EXPECT_NE(ViewerExport::pageText(settings, "robot-1_(v2).qview").find("pellivar.embed( 'robot-1_(v2).qview', "),
            std::string::npos);
  // A size of 0 or below (Python's -1, an old document) embeds at the default size.
  for (const auto& [width, height, embedded] :
       {std::tuple<int32_t, int32_t, const char*>{-1, 0, "{ width: 800, height: 600, "},
        std::tuple<int32_t, int32_t, const char*>{1, -2147483647 - 1, "{ width: 1, height: 600, "}}) {
    settings.htmlWidth = width;
    settings.htmlHeight = height;
    EXPECT_NE(ViewerExport::pageText(settings, "a.qview").find(embedded), std::string::npos) << width << " " << height;
  }
  EXPECT_EQ(ViewerExport::pagePath("/out/robot.qview"), "/out/robot.html");
  EXPECT_EQ(ViewerExport::pagePath("robot.qview"), "robot.html");
}

TEST(ViewerSignature, KeyFilesThatAreRefused) {
  const std::string path = testing::TempDir() + "viewer_keys.json";
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"pairs": [{"exponent": "3", "modulus": "ff"}, {"exponent": "5", "modulus": "FF1"}]})", true},
      {R"({"pairs": [{"exponent": "3", "modulus": "ff"}]})", false},
      {R"({"pairs": [{"exponent": "3g", "modulus": "ff"}, {"exponent": "5", "modulus": "ff"}]})", false},
      {R"({"pairs": [{"exponent": "3", "modulus": "1"}, {"exponent": "5", "modulus": "ff"}]})", false},
      {"not json", false},
      {R"({"pairs": [{"exponent": "3", "modulus": "ff"}, {"exponent": "5", "modulus": "ff"}]} trailing)", false},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    ArchiveSigningKeys keys;
    std::string error;
    EXPECT_EQ(loadArchiveSigningKeys(path, keys, &error), c.ok) << c.text << ": " << error;
  }
  // More than 1032 bits.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << "{\"pairs\": [{\"exponent\": \"3\", \"modulus\": \"1" << std::string(258, '0')
      << "\"}, {\"exponent\": \"5\", \"modulus\": \"ff\"}]}";
  ArchiveSigningKeys keys;
  EXPECT_FALSE(loadArchiveSigningKeys(path, keys, nullptr));
  EXPECT_FALSE(loadArchiveSigningKeys(path + ".missing", keys, nullptr));
  std::remove(path.c_str());
}

}  // namespace
