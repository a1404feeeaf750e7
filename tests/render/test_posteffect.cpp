// Post effects on the shared validated device (their curve lookups are GPU textures): the text
// form under a user locale with a decimal comma, the reading rules, the lookup's range, and
// copies that keep their own curves.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "core/log.h"
#include "gpufixture.h"
#include "render/posteffect.h"
#include "resource/resource.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace orvo;

class PostEffects : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    releaseAllResources();
    GpuTest::TearDown();
  }
};

// Switches the C and C++ global locales; false when the locale does not exist.
bool setProcessLocale(const char* p_name) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();  // glibc keeps a small block for a locale found through LOCPATH
#endif
  const bool set = std::setlocale(LC_ALL, p_name) != nullptr;
  if (set) std::locale::global(std::locale(p_name));
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  return set;
}

TEST_F(PostEffects, TextIgnoresACommaDecimalLocale) {
  PostEffect reference;
  std::string expected;
  reference.toString(expected);

  kvtest::TempDir dir;
  const std::string definition = dir.file("comma.def");
  std::ofstream(definition) << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                               "grouping 3;3\nEND LC_NUMERIC\n";
  kvtest::runProgram("/usr/bin/localedef", {"-c", "-i", definition, "-f", "ANSI_X3.4-1968", dir.file("kvcomma")});
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool set = setProcessLocale("kvcomma");
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  if (!set || std::string(probe) != "1,5") {
    setProcessLocale("C");
    unsetenv("LOCPATH");
    GTEST_SKIP() << "could not build a decimal-comma locale with localedef";
  }
  PostEffect effect(reference);
  std::string text;
  effect.toString(text);
  const bool read = effect.fromString("sharpenLimit 0.5\r\nbias 1 1 1 0.25\r\n");
  const float limit = effect.sharpenLimit, centre = effect.bias[3];
  setProcessLocale("C");
  unsetenv("LOCPATH");
  EXPECT_EQ(text, expected);
  EXPECT_NE(text.find("sharpenLimit 0.23\r\n"), std::string::npos);
  EXPECT_TRUE(read);
  EXPECT_EQ(limit, 0.5f);
  EXPECT_EQ(centre, 0.25f);
}

TEST_F(PostEffects, ReadingRules) {
  PostEffect effect;
  effect.filmGrainSeed = 1234;
  EXPECT_TRUE(effect.fromString(""));
  EXPECT_EQ(effect.filmGrainSeed, 1234u) << "the seed survives a read that does not name it";
  EXPECT_EQ(effect.sharpenLimit, 0.23f);

  // Unknown words and their numbers are skipped; a later key still reads.
  effect.fromString("sharpen 0.5 unknownWord 7 toneMap 2");
  EXPECT_EQ(effect.sharpen, 0.5f);
  EXPECT_EQ(effect.toneMap, 2);
  EXPECT_TRUE(effect.colorCurves.isIdentity());

  // A bool that does not read stops there: what came before stays, the rest keeps defaults.
  EXPECT_TRUE(effect.fromString("toneMap 3 filmGrainPreview 2 sharpen 0.75 toneMap 1"));
  EXPECT_EQ(effect.toneMap, 3);
  EXPECT_FALSE(effect.filmGrainPreview);
  EXPECT_EQ(effect.sharpen, 0.0f);

  // Points out of order are sorted and their second derivatives computed again; a well-formed
  // curve keeps the ones written. The last key wins.
  effect.fromString("*colorCurveRed @Spline h 1 1 0 h 0 0 0.5 @EndSpline toneMap 1 toneMap 2");
  ASSERT_EQ(effect.colorCurves.red.points.size(), 2u);
  EXPECT_EQ(effect.colorCurves.red.points[0].x, 0.0f);
  EXPECT_EQ(effect.colorCurves.red.points[0].d2, 0.0f);
  EXPECT_EQ(effect.toneMap, 2);
  effect.fromString("*colorCurveRed @Spline h 0 0 0.5 h 1 1 0 @EndSpline");
  EXPECT_EQ(effect.colorCurves.red.points[0].d2, 0.5f);
  // A curve without its end marker takes the rest of the text.
  effect.fromString("*colorCurve @Spline h 0 0 0 h 1 1 0 toneMap 3");
  EXPECT_EQ(effect.toneMap, 0);
  EXPECT_EQ(effect.colorCurves.master.points.size(), 2u);
  // A curve of fewer than two points (flat, black when empty, and not editable) leaves the
  // curve as it was; the keys after it read.
  for (const char* text : {"*colorCurveGreen @Spline @EndSpline toneMap 2",
                           "*colorCurveGreen @Spline h 0.5 0.5 0 @EndSpline toneMap 2"}) {
    SCOPED_TRACE(text);
    const uint32_t before = logEntryCount();
    EXPECT_TRUE(effect.fromString(text));
    EXPECT_EQ(effect.toneMap, 2);
    EXPECT_TRUE(effect.colorCurves.isIdentity());
    LogEntry entry;
    ASSERT_EQ(logEntryCount(), before + 1);
    ASSERT_TRUE(getLogEntry(before, entry));
    EXPECT_NE(entry.text.find("colorCurveGreen has fewer than two points"), std::string::npos) << entry.text;
  }
}

// The lookup keeps to 0..1 over curves that leave it: two points close in x overshoot far past
// both ends between the others, and a point taken as a USD file stores it may be NaN or infinite.
TEST_F(PostEffects, LookupKeepsToTheUnitRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Spline::Point> steep = {{0, 0, 0}, {0.5f, 0.2f, 0}, {0.502f, 0.8f, 0}, {1, 1, 0}};
  const std::vector<Spline::Point> cases[] = {steep,
                                              {{0, 0, 0}, {0.5f, nan, 0}, {1, 1, 0}},
                                              {{0, 0, 0}, {0.5f, 0.5f, inf}, {1, 1, 0}}};
  for (size_t c = 0; c < std::size(cases); ++c) {
    for (bool master : {true, false}) {
      ColorCurveSet set;
      set.resetCurves();
      (master ? set.master : set.green).points = cases[c];
      if (c == 0) (master ? set.master : set.green).computeDerivatives();
      ImageHandle image = set.buildLUTImage(true);
      ASSERT_TRUE(hasLevels(image));
      const float* texels = reinterpret_cast<const float*>(image->level(0, 0).data);
      for (int i = 0; i < 256 * 4; ++i)
        ASSERT_TRUE(texels[i] >= 0.0f && texels[i] <= 1.0f) << "case " << c << " master " << master << " at " << i
                                                            << ": " << texels[i];
    }
  }
}

TEST_F(PostEffects, IdentityAndCopies) {
  ColorCurveSet set;
  set.resetCurves();
  set.red.points = {{0, 0, 5}, {1, 1, 5}};
  EXPECT_TRUE(set.isIdentity());
  set.green.points = {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}};
  EXPECT_FALSE(set.isIdentity());

  PostEffect source;
  source.fromString("*colorCurve @Spline h 0 0.2 0 h 1 1 0 @EndSpline");
  PostEffect copy(source);
  EXPECT_EQ(copy.colorCurves.lut.get(), source.colorCurves.lut.get()) << "a copy shares the lookup";
  copy.fromString("");
  EXPECT_EQ(source.colorCurves.master.points[0].y, 0.2f) << "reading into the copy leaves the source";
  EXPECT_NE(copy.colorCurves.lut.get(), source.colorCurves.lut.get());
  EXPECT_EQ(copy.curve(4), &copy.filmGrainCurves.master);
  EXPECT_EQ(copy.curve(8), nullptr);

  // Grain textures exist only for the film and digital modes at the three scales.
  copy.filmGrainMode = FILM_GRAIN_FILM;
  copy.filmGrainTilingMode = 3;
  EXPECT_EQ(copy.grainTexturePath(), nullptr);
  EXPECT_FALSE(copy.getGrainTexture());
  copy.filmGrainMode = FILM_GRAIN_OFF;
  copy.filmGrainTilingMode = 0;
  EXPECT_FALSE(copy.getGrainTexture());
  EXPECT_STREQ(filmGrainModeName(5), "<unknown>");
  EXPECT_EQ(parseFilmGrainScale("Coarse"), 2);
  EXPECT_EQ(parseFilmGrainMode("film"), 0);
}

}  // namespace
