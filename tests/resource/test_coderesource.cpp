// Code resources and the assembly of shader stage texts: include forms and their search order,
// lines that only look like includes, missing files, include circles, cache keys of requests
// and the order of define groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "resource/coderesource.h"
#include "resource/shaderdefines.h"
#include "resourcetestutil.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// Every case works on real files in a temporary folder. The resource cache is emptied on both
// sides of a case, since a file already cached would not be opened again and the exact log lines
// expected below would be missing.
class CodeFiles : public ::testing::Test {
 protected:
  void SetUp() override { orvo::releaseAllResources(); }
  void TearDown() override { orvo::releaseAllResources(); }

  // Creates the folders a name needs and returns the full path, which is also the key the file has
  // in the resource cache. The stream is a temporary, so the file is closed by the end of that
  // statement and can be read at once.
  std::string write(const std::string& p_name, const std::string& p_text) {
    std::string path = m_dir.file(p_name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps "\n" and "\r\n" as given on every platform; the cases compare line ends
    // exactly.
    std::ofstream(path, std::ios::binary) << p_text;
    return path;
  }

  kvtest::TempDir m_dir;
};

TEST_F(CodeFiles, IncludesInBothFormsComeFromTheIncludingFolder) {
  write("shader/common/util.frag", "float util() { return 1.0; }");
  // An absolute name is not beside the file, so it is found by the name alone.
  std::string elsewhere = write("lib/extra.h", "#define EXTRA 1");
  // The four lines try angle brackets after spaces, quotes after a tab with a "\r\n" end, a bare
  // absolute path, and a directive behind other code, which is not an include and must stay as
  // written.
  std::string path = write("shader/main.frag",
                           "    #include <common/util.frag>\n"
                           "\t#include \"common/util.frag\"\r\n"
                           "#include " + elsewhere + "\n"
                           "float x = 1; #include \"common/util.frag\"\n");
  SmartReference<CodeResource> code = getCodeResource(path.c_str(), true);
  ASSERT_TRUE(code);
  // Only the directive itself is replaced: the spaces or tab before it and the line end after it
  // survive, which is why the second copy still ends in "\r\n".
  EXPECT_EQ(code->text(),
            "    float util() { return 1.0; }\n"
            "\tfloat util() { return 1.0; }\r\n"
            "#define EXTRA 1\n"
            "float x = 1; #include \"common/util.frag\"\n");
  EXPECT_EQ(code->typeCode(), RESOURCE_CODE);
  EXPECT_EQ(findResource(path.c_str()), code.get());
  // The included file has become a cached resource of its own, under its full path.
  EXPECT_NE(findResource(m_dir.file("shader/common/util.frag").c_str()), nullptr);
}

TEST_F(CodeFiles, SharedFilesAreReadOnce) {
  std::string path = write("a.frag", "void main() {}\n");
  uint32_t mark = logEntryCount();
  SmartReference<CodeResource> first = getCodeResource(path.c_str(), true);
  // The flag differs from the first call, but it plays no part in the lookup: the cached object is
  // returned and no second opening line is logged.
  SmartReference<CodeResource> second = getCodeResource(path.c_str(), false);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(kvtest::logLinesSince(mark), std::vector<std::string>{"opening code " + path});
}

// The second argument decides whether a missing file is reported: false returns null in silence,
// true also logs one line. A null or empty path gives null as well.
TEST_F(CodeFiles, MissingFilesAndEmptyFiles) {
  std::string missing = m_dir.file("missing.frag");
  uint32_t mark = logEntryCount();
  EXPECT_FALSE(getCodeResource(missing.c_str(), false));
  EXPECT_TRUE(kvtest::logLinesSince(mark).empty());
  EXPECT_FALSE(getCodeResource(missing.c_str(), true));
  EXPECT_EQ(kvtest::logLinesSince(mark), std::vector<std::string>{"cannot open code " + missing});
  EXPECT_FALSE(getCodeResource("", true));
  EXPECT_FALSE(getCodeResource(nullptr, true));

  std::string empty = write("empty.frag", "");
  // An empty file is a valid resource with empty text, which callers must tell apart from the null
  // of a missing file.
  SmartReference<CodeResource> code = getCodeResource(empty.c_str(), true);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->text(), "");

  // A missing include is reported and the rest of the file is kept.
  std::string path = write("b.frag", "a\n#include <nothere.h>\nb\n");
  mark = logEntryCount();
  code = getCodeResource(path.c_str(), true);
  ASSERT_TRUE(code);
  // The directive becomes nothing but its line end stays, so "b" is still on the third line.
  EXPECT_EQ(code->text(), "a\n\nb\n");
  EXPECT_TRUE(kvtest::logContains(mark, "cannot open #include file 'nothere.h'"));
}

// A file that is already being expanded counts as one that cannot be opened, so the inner include
// leaves an empty line and a log message instead of recursing without end.
TEST_F(CodeFiles, IncludeCirclesEnd) {
  write("self.h", "self-start\n#include \"self.h\"\nself-end");
  write("one.h", "one\n#include \"two.h\"\n");
  write("two.h", "two\n#include \"one.h\"\n");
  uint32_t mark = logEntryCount();
  SmartReference<CodeResource> self = getCodeResource(m_dir.file("self.h").c_str(), true);
  ASSERT_TRUE(self);
  EXPECT_EQ(self->text(), "self-start\n\nself-end");
  SmartReference<CodeResource> one = getCodeResource(m_dir.file("one.h").c_str(), true);
  ASSERT_TRUE(one);
  // Traced from the inside: two.h gives "two\n", nothing for one.h, then the directive's "\n". Put
  // into one.h, that makes "one\n", "two\n\n" and one more "\n".
  EXPECT_EQ(one->text(), "one\ntwo\n\n\n");
  EXPECT_TRUE(kvtest::logContains(mark, "cannot open #include file 'self.h'"));
  EXPECT_TRUE(kvtest::logContains(mark, "cannot open #include file 'one.h'"));
}

TEST(ShaderDefineText, KeysFollowFilesDefinesAndGroups) {
  std::string files[SHADER_STAGE_COUNT] = {"s.vert", "", "", "", "s.frag", ""};
  ShaderDefines ab, ba;
  // The three fields are name, value and parameter. A global define without a name is dropped from
  // both the key and the define lines.
  ab.defines = {{"A", "", ""}, {"B", "2", ""}, {"", "ignored", ""}, {"F", "x*2", "x"}};
  ba.defines = {{"B", "2", ""}, {"A", "", ""}};
  ab.groups = {{"surface/normalMap", {{"USE_TANGENTS", "", ""}, {"", "", ""}}}, {"", {{"IGNORED", "", ""}}}};
  // Stages without a file are left out of the key. A nameless group is dropped whole, but a
  // nameless define inside a named group still leaves a bare "-D", unlike a global one.
  EXPECT_EQ(shaderResourceKey(files, ab), "ShaderResource:s.vert,s.frag,-DA-DB=2-DF(x)=x*2|surface/normalMap-DUSE_TANGENTS-D");
  EXPECT_NE(shaderResourceKey(files, ab), shaderResourceKey(files, ba));
  EXPECT_EQ(shaderDefineLines(ab.defines), "#define A\n#define B 2\n#define F(x) x*2\n");
}

// A group named by an absolute path (a user's custom material shader) carries line marks: its
// own lines keep their numbers around an included file, and the text after it numbers on as
// the stage text. A relative group, and a file that is not there, get none.
TEST_F(CodeFiles, UserGroupsCarryLineMarks) {
  const std::string frag = write("shader/obj.frag", "FRAGMENT CODE\n");
  write("shader/common.h", "C1\nC2\n");
  write("shader/groups/rel.frag", "REL");
  const std::string user = write("custom/user.frag", "U1\n  #include \"../shader/common.h\"\nU3\n");
  std::string marked;
  ASSERT_TRUE(readCodeWithLineMarks(user.c_str(), marked));
  EXPECT_EQ(marked, "#line 1 \"" + user + "\"\nU1\nC1\nC2\n\n#line 3 \"" + user + "\"\nU3\n");
  std::string missing;
  EXPECT_FALSE(readCodeWithLineMarks(m_dir.file("custom/none.frag").c_str(), missing));

  ShaderDefines defines;
  const std::string group = m_dir.file("custom/user");
  // Groups are placed last to first: the absent one adds nothing and does not fail the call, the
  // user group comes next, and the relative one ends up just before the stage text.
  defines.groups = {{"groups/rel", {}}, {group, {}}, {m_dir.file("custom/none"), {}}};
  std::string text;
  ASSERT_TRUE(assembleShaderStage(frag, 4, defines, text));
  const std::string head = "#define ORVO_DEBUG_FILENAME \"" + frag + "\"\n\n" + marked + "\n";
  ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
  const size_t lines = size_t(std::count(head.begin(), head.end(), '\n'));
  EXPECT_EQ(text.substr(head.size()),
            "#line " + std::to_string(lines + 2) + " \"" + frag + "\"\nREL\nFRAGMENT CODE\n");
}

// The last group comes first in the text, which puts the first group nearest to the stage code.
// Each group's defines are undone right after its code, so B_ON is not visible to group a, while
// GLOBAL holds to the end.
TEST_F(CodeFiles, GroupsGoInFrontInReverseOrder) {
  std::string vert = write("shader/obj.vert", "VERTEX CODE\n");
  std::string frag = write("shader/obj.frag", "FRAGMENT CODE\n");
  write("shader/groups/a.frag", "A CODE");
  write("shader/groups/a.vert", "A VERTEX CODE");
  write("shader/groups/b.frag", "B CODE");  // no b.vert
  ShaderDefines defines;
  defines.defines = {{"GLOBAL", "1", ""}};
  defines.groups = {{"groups/a", {{"A_ON", "", ""}}}, {"groups/b", {{"B_ON", "3", ""}, {"B_F", "p", "p"}}}};

  std::string text;
  ASSERT_TRUE(assembleShaderStage(frag, 4, defines, text));
  EXPECT_EQ(text, "#define ORVO_DEBUG_FILENAME \"" + frag + "\"\n\n"
                  "#define GLOBAL 1\n"
                  "#define B_ON 3\n#define B_F(p) p\n"
                  "B CODE\n"
                  "#undef B_ON\n#undef B_F\n"
                  "#define A_ON\n"
                  "A CODE\n"
                  "#undef A_ON\n"
                  "FRAGMENT CODE\n");
  // Group b has no vertex file: its defines and undefs are still written, with no code between
  // them. The text argument is replaced, not appended to, so it can be used again.
  ASSERT_TRUE(assembleShaderStage(vert, 0, defines, text));
  EXPECT_EQ(text, "#define ORVO_DEBUG_FILENAME \"" + vert + "\"\n\n"
                  "#define GLOBAL 1\n"
                  "#define B_ON 3\n#define B_F(p) p\n"
                  "#undef B_ON\n#undef B_F\n"
                  "#define A_ON\n"
                  "A VERTEX CODE\n"
                  "#undef A_ON\n"
                  "VERTEX CODE\n");
  // A missing stage file fails the call, whereas a missing group file does not.
  EXPECT_FALSE(assembleShaderStage(m_dir.file("shader/none.vert"), 0, defines, text));
}

// The stage number picks the extension, from 1 for .hull to 5 for .comp, and the last argument
// makes a compute stage take the .frag file instead. The group is sought in the stage file's
// folder unless its name is absolute or begins with a percent marker.
TEST(ShaderDefineText, GroupFilesByStage) {
  EXPECT_EQ(shaderGroupFile("surface/n", "data/shader/x/obj.comp", 5, false), "data/shader/x/surface/n.comp");
  EXPECT_EQ(shaderGroupFile("surface/n", "data/shader/x/obj.comp", 5, true), "data/shader/x/surface/n.frag");
  EXPECT_EQ(shaderGroupFile("/abs/n", "data/obj.frag", 4, false), "/abs/n.frag");
  EXPECT_EQ(shaderGroupFile("%RUDIDIDUVEV%/n", "data/obj.hull", 1, false), "%RUDIDIDUVEV%/n.hull");
  // A stage file without a folder adds none, so no stray slash appears in front of the group name.
  EXPECT_EQ(shaderGroupFile("n", "obj.dom", 2, false), "n.dom");
  EXPECT_EQ(shaderGroupFile("n", "a/obj.geom", 3, false), "a/n.geom");
}

}  // namespace
