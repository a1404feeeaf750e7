// kvtool res shader end to end: the per-user cache folder and its files across runs, a planted
// file under another key, damaged code, includes and define groups in the printed source.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "image/image.h"
#include "imagefile/imagefile.h"
#include "resource/shadercompilercache.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Fixture that runs the tool against a private cache root. Each test gets two temporary folders:
// one stands in for the per-user cache root through XDG_CACHE_HOME, so entries left by earlier
// tests or by the user can't change the compiled and found counts; the other holds the input
// files.
class KvtoolRes : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Copied right away, because the later setenv may invalidate the pointer that getenv returned.
    if (old) m_saved = old;
    // Kept apart from the text, since an empty m_saved could mean either unset or set to nothing.
    m_hadValue = old != nullptr;
    ::setenv("XDG_CACHE_HOME", m_home.path().c_str(), 1);
  }
  // The environment belongs to the whole process, so a value left behind would reach the tests
  // that run next.
  void TearDown() override {
    if (m_hadValue)
      ::setenv("XDG_CACHE_HOME", m_saved.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
  }
  std::string write(const std::string& p_name, const std::string& p_text) {
    std::string path = m_dir.file(p_name);
    // An ofstream does not create folders, and names such as "shader/lib/common.h" need two of
    // them.
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the tool runs. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << p_text;
    return path;
  }
  // The one cache folder below the per-user root.
  std::string cacheFolder() const {
    fs::path root = fs::path(m_home.path()) / "Pellivar Kelvane 4" / "cache";
    // Returns the first entry met, and directory order is unspecified, so this relies on the root
    // holding a single folder. An empty root gives "", a root that does not exist throws.
    for (const auto& entry : fs::directory_iterator(root)) return entry.path().string();
    return "";
  }

  kvtest::TempDir m_home;
  kvtest::TempDir m_dir;
  std::string m_saved;
  bool m_hadValue = false;
};

// The runs build on each other: each one starts from the cache the previous one left, so their
// order can't be changed. The last output line, "compiled N found M", tells how many of the two
// stages were built and how many came from the cache.
TEST_F(KvtoolRes, ShaderCacheAcrossRuns) {
  // -v: the files opened are debug lines of the log.
  const std::vector<std::string> args = {"-v", "res", "shader", "data/shader/test/params.vert",
                                         "data/shader/test/params.frag", "--validate"};
  kvtest::ToolResult first = kvtest::runKvtool(args);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.lastLine(), "compiled 2 found 0");
  EXPECT_NE(first.err.find("opening code data/shader/test/params.vert"), std::string::npos);
  const std::string folder = cacheFolder();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(fs::path(folder).filename().string().rfind("Vulkan_SM60_glslang_", 0), 0u) << folder;
  for (const std::string& f : {m_home.path() + "/Pellivar Kelvane 4", folder}) {
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
  }
  // The files named in the output are there.
  std::istringstream lines(first.out);
  std::string stage, file, cacheFile, how;
  std::vector<std::string> cacheFiles;
  // The closing line "compiled 2 found 0" also has four words and would be read as a record;
  // checking the first word ends the loop there.
  while (lines >> stage >> file >> cacheFile >> how && stage != "compiled") {
    EXPECT_EQ(how, "compiled");
    EXPECT_TRUE(fs::exists(folder + "/" + cacheFile)) << cacheFile;
    cacheFiles.push_back(cacheFile);
  }
  // Must stop the test on failure, as both elements are indexed below.
  ASSERT_EQ(cacheFiles.size(), 2u);

  kvtest::ToolResult second = kvtest::runKvtool(args);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.lastLine(), "compiled 0 found 2");

  // A file holding another key under the vertex stage's name: a collision, compiled again.
  const std::string vertexFile = folder + "/" + cacheFiles[0];
  const std::string pixelFile = folder + "/" + cacheFiles[1];
  // The copy is an intact entry, merely stored under the wrong name, so only a comparison of keys
  // can reject it. Without overwrite_existing the copy would fail, because the target exists.
  fs::copy_file(pixelFile, vertexFile, fs::copy_options::overwrite_existing);
  kvtest::ToolResult planted = kvtest::runKvtool(args);
  ASSERT_EQ(planted.exitCode, 0) << planted.err;
  // The message names the entry without the last two characters of its file name.
  EXPECT_NE(planted.err.find("shader cache hash collision! (" + cacheFiles[0].substr(0, cacheFiles[0].size() - 2) + ")"),
            std::string::npos)
      << planted.err;
  EXPECT_EQ(planted.lastLine(), "compiled 1 found 1");

  // Damaged code: its checksum no longer matches, so it is refused and compiled again.
  {
    // Opening for both reading and writing keeps the existing content; writing alone would
    // truncate the file. The enclosing block closes the stream before the next run.
    std::fstream damage(pixelFile, std::ios::in | std::ios::out | std::ios::binary);
    // Bytes 40 to 47 are replaced and the file keeps its length.
    damage.seekp(16 + 24);
    damage.write("\xde\xad\xbe\xef\xde\xad\xbe\xef", 8);
  }
  kvtest::ToolResult damaged = kvtest::runKvtool(args);
  ASSERT_EQ(damaged.exitCode, 0) << damaged.err;
  EXPECT_NE(damaged.err.find("is damaged"), std::string::npos) << damaged.err;
  // The roles are now swapped: the pixel stage is rebuilt, while the vertex entry is found because
  // the previous run replaced the planted file.
  EXPECT_EQ(damaged.lastLine(), "compiled 1 found 1");
  EXPECT_EQ(kvtest::runKvtool(args).lastLine(), "compiled 0 found 2");
}

TEST_F(KvtoolRes, IncludesAndGroupsInThePrintedSource) {
  write("shader/lib/common.h", "#define COMMON_SCALE 2");
  write("shader/lib/extra.h", "#define EXTRA_SCALE 3");
  write("shader/groups/tint.comp", "float tintValue() { return TINT; }");
  write("shader/groups/mask.comp", "float maskValue() { return 1.0; }");
  std::string comp = write("shader/fill.comp",
                           "  #include <lib/common.h>\n"
                           "#include \"lib/extra.h\"\n"
                           "USE_LOADSTORE_BUFFER(float, bOut, 0);\n"
                           "COMPUTE(1, 1, 1)\n{\n  bOut[0] = tintValue() * maskValue() * COMMON_SCALE * EXTRA_SCALE * LEVEL;\n}\n");
  // The groups are given as tint, then mask, but are expected in the source in reverse order. Each
  // group's define is undefined again after its text, whereas LEVEL stays defined for the rest.
  kvtest::ToolResult result = kvtest::runKvtool({"res", "shader", comp, "--define", "LEVEL=4", "--group",
                                                 "groups/tint,TINT=0.5", "--group", "groups/mask,MASKED",
                                                 "--print-source"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string expected = "--- " + comp + "\n"
                               "#define ORVO_DEBUG_FILENAME \"" + comp + "\"\n\n"
                               "#define LEVEL 4\n"
                               "#define MASKED\n"
                               "float maskValue() { return 1.0; }\n"
                               "#undef MASKED\n"
                               "#define TINT 0.5\n"
                               "float tintValue() { return TINT; }\n"
                               "#undef TINT\n"
                               "  #define COMMON_SCALE 2\n"
                               "#define EXTRA_SCALE 3\n"
                               "USE_LOADSTORE_BUFFER(float, bOut, 0);\n";
  // Only the beginning is compared, up to the buffer declaration. The indent before the first
  // include survives, as the included text replaces just the directive.
  EXPECT_EQ(result.out.substr(0, expected.size()), expected);
  EXPECT_EQ(result.lastLine(), "compiled 1 found 0");

  kvtest::ToolResult missing = kvtest::runKvtool({"res", "shader", m_dir.file("none.comp")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot open code " + m_dir.file("none.comp")), std::string::npos);
  EXPECT_EQ(kvtest::runKvtool({"res", "shader", "x.txt"}).exitCode, 1);
}

// An 8x8 image has four mips (8, 4, 2, 1), which is the count expected in the listings.
orvo::ImageHandle layeredImage(uint32_t p_layers) {
  orvo::ImageDesc desc;
  desc.width = desc.height = 8;
  desc.layers = uint16_t(p_layers);
  return orvo::createImage(desc);
}

TEST_F(KvtoolRes, TexturesLoadOnceAndTakeTheirLayout) {
  const std::string flat = m_dir.file("t.png");
  const std::string cube = m_dir.file("cube.dds");
  const std::string array = m_dir.file("five.zpic");
  ASSERT_TRUE(orvo::saveImageFile(layeredImage(1), flat.c_str()));
  ASSERT_TRUE(orvo::saveImageFile(layeredImage(6), cube.c_str()));
  ASSERT_TRUE(orvo::saveImageFile(layeredImage(5), array.c_str()));
  for (bool background : {false, true}) {
    std::vector<std::string> args = {"-v", "res", "texture", flat, flat, cube, array, "--check", "--validate"};
    if (background) args.push_back("--background");
    kvtest::ToolResult result = kvtest::runKvtool(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The repeated path is reported as "cached", or as "shared" with --background. The cube lists
    // a depth of 1 despite its six layers, while the array lists its 5. Four arguments thus give
    // three textures.
    const std::string expected = flat + " 8x8x1 BGRA8 mips 4 2D loaded\n" +                        //
                                 flat + " 8x8x1 BGRA8 mips 4 2D " + (background ? "shared" : "cached") + "\n" +
                                 cube + " 8x8x1 BGRA8 mips 4 cube loaded\n" +                        //
                                 array + " 8x8x5 BGRA8 mips 4 array loaded\n";
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
    EXPECT_NE(result.out.find("unchanged " + flat + "\n"), std::string::npos);
    EXPECT_EQ(result.lastLine(), "textures 3");
    // The file is opened once.
    size_t first = result.err.find("opening image " + flat);
    // Must stop here on failure: npos + 1 wraps to 0, and the search below would then pass without
    // any opening having been logged.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(result.err.find("opening image " + flat, first + 1), std::string::npos);
  }
  kvtest::ToolResult missing = kvtest::runKvtool({"res", "texture", m_dir.file("none.png")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot open image " + m_dir.file("none.png")), std::string::npos);
}

TEST_F(KvtoolRes, TextureReferencesParsedAndWritten) {
  const std::string path = m_dir.file("maps/wood grain.png");
  fs::create_directories(m_dir.file("maps"));
  ASSERT_TRUE(orvo::saveImageFile(layeredImage(1), path.c_str()));
  kvtest::ToolResult parsed = kvtest::runKvtool(
      {"res", "texref", "@Tex file \"maps/wood grain.png\" srgb 1 filter 0 mip 0 aniso 4 wrap 2 @EndTex",
       "--resource-folder", m_dir.path()});
  ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
  // A single filter, mip or wrap number is spread over the three printed values, and the relative
  // file name is resolved against the resource folder.
  EXPECT_EQ(parsed.out, "file " + path + "\nsrgb 1 filter 0,0,0 aniso 4 wrap 2,2,2 flags 2 visible -\n");
  EXPECT_EQ(kvtest::runKvtool({"res", "texref", "nil"}).out, "no texture\n");
  kvtest::ToolResult looping = kvtest::runKvtool({"res", "texref", "@Tex file x.png srgb true @EndTex"});
  EXPECT_EQ(looping.exitCode, 1);

  // Written from a folder beside the texture's: the relative path climbs, so both forms.
  kvtest::ToolResult written =
      kvtest::runKvtool({"res", "texref", "--write", path, "--resource-folder", m_dir.file("scenes"), "--validate"});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  // The test never creates the "scenes" folder; the expected path goes up from it and down into
  // "maps".
  EXPECT_EQ(written.lastLine(), "@Tex file \"../maps/wood grain.png\" fileFull \"" + path +
                                    "\" srgb 0 filter 1 mip 1 aniso 1 wrap 1 visible 1 @EndTex");
  // And what was written reads back to the same file.
  kvtest::ToolResult back =
      kvtest::runKvtool({"res", "texref", written.lastLine(), "--resource-folder", m_dir.file("scenes")});
  // Compares the first line only. The path comes back without the "..".
  EXPECT_EQ(back.out.substr(0, back.out.find('\n')), "file " + path);
}

}  // namespace
