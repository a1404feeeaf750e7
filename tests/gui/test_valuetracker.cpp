// Value binding: every converter type's text, number and bool forms, polling, lambdas without a
// getter, rebinding, a decimal-comma process locale, and kvtool gui bind.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <string>
#include <utility>

#include "gui/valuetracker.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using orvo::ValueTracker;

namespace {

std::string text(ValueTracker::Converter& r_converter) {
  std::string out;
  return r_converter.toString(out) ? out : "<none>";
}

// converter() is usable before any bind: it reads 0 and keeps what is set, so callers need no
// check for an unbound tracker.
TEST(ValueTracker, UnboundTrackerEditsItsOwnFloat) {
  ValueTracker tracker;
  EXPECT_EQ(tracker.typeCode(), 0x56545243u);
  EXPECT_EQ(tracker.converter().getFloat(), 0.0f);
  tracker.converter().setFloat(3.5f);
  EXPECT_EQ(tracker.converter().getFloat(), 3.5f);
  EXPECT_EQ(tracker.sceneChangeMode, 0);
}

TEST(ValueTracker, TypedConvertersReadWriteAndParse) {
  ValueTracker tracker;
  float f = 1.5f;
  tracker.bindFloat(&f);
  ValueTracker::Converter* c = &tracker.converter();
  EXPECT_EQ(text(*c), "1.500000");
  // normalizeText edits the string in place, turning "2,25" into "2.25". It has to run before
  // fromString, which receives the edited text.
  std::string typed = "2,25";
  c->normalizeText(typed);
  EXPECT_TRUE(c->fromString(typed.c_str()));
  EXPECT_EQ(f, 2.25f);
  // A poll compares the variable with the cached value and then stores it. The 2.25 written by
  // fromString is therefore reported once, and the next poll is quiet.
  EXPECT_TRUE(c->pollChanged()) << "fromString leaves the cache for the poll";
  EXPECT_FALSE(c->pollChanged());
  c->setFloat(4.0f);
  EXPECT_FALSE(c->pollChanged()) << "a set updates the cache";
  f = 5.0f;
  EXPECT_TRUE(c->pollChanged());
  EXPECT_FALSE(c->pollChanged());
  // NaN compares unequal to itself, so a plain comparison would report a change on every poll. The
  // bound float converter has to treat two NaNs as the same value.
  f = NAN;
  EXPECT_TRUE(c->pollChanged());
  EXPECT_FALSE(c->pollChanged()) << "two NaNs are equal";
  EXPECT_TRUE(c->getBool()) << "NaN counts as true";
  // Typed text that is no finite number is refused and leaves the variable as it was.
  f = 0.25f;
  // The list covers both limits: 3.5e38 fits a double but lies just above the largest float, about
  // 3.4e38, while 1e400 overflows a double too. The 0.25 set beforehand would reveal a partial
  // write.
  for (const char* typed : {"nan", "-nan", "inf", "-Infinity", "1e99", "-1e39", "3.5e38", "1e400"}) {
    EXPECT_FALSE(c->fromString(typed)) << typed;
    EXPECT_EQ(f, 0.25f) << typed;
  }

  int32_t i = 0;
  tracker.bindInt(&i);
  // Binding replaces the converter, so the pointer from the float binding must be fetched again
  // before use.
  c = &tracker.converter();
  EXPECT_TRUE(c->fromString("0x10"));
  EXPECT_EQ(i, 16);
  // Automatic base detection in the C manner would read "010" as octal 8 and "-042" as -34. Only
  // the 0x prefix changes the base here.
  EXPECT_TRUE(c->fromString("010"));
  EXPECT_EQ(i, 10) << "leading zeros are decimal, as typed";
  EXPECT_TRUE(c->fromString("-042"));
  EXPECT_EQ(i, -42);
  c->setFloat(2.9f);
  EXPECT_EQ(i, 2);
  EXPECT_FALSE(c->fromString("abc"));
  // A typed number beyond the type is held at its nearest end, never wrapped to another value.
  const std::pair<const char*, int32_t> wide[] = {{"99999999999999", INT32_MAX}, {"2147483648", INT32_MAX},
                                                  {"-99999999999999", INT32_MIN}, {"4294967296", INT32_MAX},
                                                  {"0x1ffffffff", INT32_MAX}, {"-2147483648", INT32_MIN},
                                                  {"123456789012345678901234567890", INT32_MAX}};
  // 4294967296 is 2^32, so keeping the low 32 bits would give 0, and 0x1ffffffff would become -1.
  // The longest entry does not fit 64 bits either, while -2147483648 is exactly the lower end and
  // needs no clamping.
  for (const auto& [typed, wanted] : wide) {
    EXPECT_TRUE(c->fromString(typed)) << typed;
    EXPECT_EQ(i, wanted) << typed;
  }
  // A number with a fraction or an exponent is read whole and truncated, as setFloat does: 1e39
  // is the largest value, not the 1 before its "e".
  const std::pair<const char*, int32_t> written[] = {{"1e39", INT32_MAX}, {"-1e39", INT32_MIN}, {"2.5e3", 2500},
                                                     {"1e2", 100},        {"-7.9", -7},        {"5.", 5},
                                                     {"1e", 1},           {"0x1e", 30},        {"-0", 0}};
  // An exponent without digits is dropped, so "1e" gives 1. After 0x the e is a hex digit, so
  // "0x1e" is 16 + 14 = 30. Truncation goes toward zero: "-7.9" gives -7.
  for (const auto& [typed, wanted] : written) {
    EXPECT_TRUE(c->fromString(typed)) << typed;
    EXPECT_EQ(i, wanted) << typed;
  }

  uint32_t u = 0;
  tracker.bindUnsigned(&u);
  // Setting a number differs from typing one: -1 becomes the all-ones pattern, as an int -1 would,
  // and is not held at 0.
  tracker.converter().setFloat(-1.0f);
  EXPECT_EQ(u, 0xFFFFFFFFu);
  EXPECT_TRUE(tracker.converter().fromString("4294967296"));
  EXPECT_EQ(u, 0xFFFFFFFFu) << "not 0";
  EXPECT_TRUE(tracker.converter().fromString("4294967295"));
  EXPECT_EQ(u, 0xFFFFFFFFu);
  // 5000000000 - 4294967296 = 705032704 is what wrapping would leave.
  EXPECT_TRUE(tracker.converter().fromString("5000000000"));
  EXPECT_EQ(u, 0xFFFFFFFFu) << "not 705032704";
  EXPECT_TRUE(tracker.converter().fromString("1e39"));
  EXPECT_EQ(u, 0xFFFFFFFFu) << "not 1";
  EXPECT_TRUE(tracker.converter().fromString("1.5e1"));
  EXPECT_EQ(u, 15u);

  int32_t hex = 255;
  tracker.bindHexInt(&hex);
  // Hex text is lower case and padded to six digits. Input needs no 0x prefix and may be upper
  // case, so "1A" is 26.
  EXPECT_EQ(text(tracker.converter()), "0000ff");
  EXPECT_TRUE(tracker.converter().fromString("1A"));
  EXPECT_EQ(hex, 26);
  EXPECT_TRUE(tracker.converter().fromString("1ff00ff00"));
  EXPECT_EQ(static_cast<uint32_t>(hex), 0xFFFFFFFFu) << "not the low digits f00ff00";

  int16_t s = -3;
  char ch = -5;
  uint8_t uc = 200;
  unsigned long long big = 1ull << 40;
  tracker.bindShort(&s);
  // The short, char, unsigned char and 64-bit converters refuse typed text, even a valid number.
  // The -3 read next shows that the refusal left the variable alone.
  EXPECT_FALSE(tracker.converter().fromString("7"));
  EXPECT_EQ(text(tracker.converter()), "-3");
  tracker.bindChar(&ch);
  EXPECT_FALSE(tracker.converter().fromString("7"));
  EXPECT_EQ(text(tracker.converter()), "-5") << "a number, not a character";
  tracker.converter().setInt(0x1FF);
  EXPECT_EQ(tracker.converter().getInt(), -1) << "low 8 bits, sign-extended";
  tracker.bindUnsignedChar(&uc);
  EXPECT_FALSE(tracker.converter().fromString("7"));
  EXPECT_EQ(tracker.converter().getInt(), 200);
  tracker.bindUInt64(&big);
  EXPECT_FALSE(tracker.converter().fromString("7"));
  EXPECT_EQ(tracker.converter().getInt(), 0) << "low 32 bits";
  // The int is sign-extended to 64 bits. Zero extension would leave only the low 32 bits set.
  tracker.converter().setInt(-1);
  EXPECT_EQ(big, ~0ull);

  std::string str = "abc";
  tracker.bindString(&str);
  // Text without a number reads as 0 instead of failing.
  EXPECT_EQ(tracker.converter().getFloat(), 0.0f);
  tracker.converter().setBool(true);
  EXPECT_EQ(str, "1");
  tracker.converter().setFloat(0.5f);
  EXPECT_EQ(str, "0.500000");

  bool b = false;
  tracker.bindBool(&b);
  tracker.converter().setFloat(NAN);
  EXPECT_TRUE(b);
  EXPECT_TRUE(tracker.converter().fromString("0"));
  EXPECT_FALSE(b);
  // The low 32 bits of 4294967296 are all zero, so narrowing before the test against 0 would give
  // false.
  EXPECT_TRUE(tracker.converter().fromString("4294967296"));
  EXPECT_TRUE(b) << "a number that is not 0 is true, also past 32 bits";
}

TEST(ValueTracker, LambdaConvertersAndRebinding) {
  float value = 2.0f;
  int sets = 0;
  ValueTracker tracker;
  // The lambdas refer to locals, so those must outlive the binding. Declaring value before the
  // tracker ensures this, as destruction runs in reverse order.
  tracker.trackFloatLambda([&value] { return value; }, [&](float x) { value = x, ++sets; });
  EXPECT_FALSE(tracker.converter().pollChanged()) << "the cache starts from the getter";
  EXPECT_TRUE(tracker.converter().fromString("3.5"));
  EXPECT_EQ(value, 3.5f);
  EXPECT_FALSE(tracker.converter().pollChanged()) << "fromString updated the cache";
  // Unlike the bound float converter, the lambda one compares plainly, so a getter that keeps
  // returning NaN reports a change on every poll.
  value = NAN;
  EXPECT_TRUE(tracker.converter().pollChanged());
  EXPECT_TRUE(tracker.converter().pollChanged()) << "NaN never equals the cache";

  // No getter: fixed answers, writes still reach the setter.
  tracker.trackFloatLambda(orvo::Function<float()>(), [&](float x) { value = x; });
  EXPECT_EQ(tracker.converter().getFloat(), -1.0f);
  EXPECT_EQ(tracker.converter().getInt(), -1);
  EXPECT_EQ(text(tracker.converter()), "<none>");
  EXPECT_FALSE(tracker.converter().pollChanged());
  tracker.converter().setInt(4);
  EXPECT_EQ(value, 4.0f);

  // Rebinding drops the previous converter and the callables it owned.
  auto owned = std::make_shared<int>(0);
  tracker.trackIntLambda([owned] { return *owned; }, [owned](int32_t x) { *owned = x; });
  // The three owners are the local pointer, the getter's capture and the setter's capture. Binding
  // the float must release both captures at once, bringing the count back to 1.
  EXPECT_EQ(owned.use_count(), 3);
  float other = 0.0f;
  tracker.bindFloat(&other);
  EXPECT_EQ(owned.use_count(), 1);
}

TEST(ValueTracker, DecimalCommaLocaleChangesNoText) {
  kvtest::TempDir dir;
  const std::string definition = dir.file("comma.def");
  std::ofstream(definition) << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                               "grouping 3;3\nEND LC_NUMERIC\n";
  // The definition holds only LC_NUMERIC, and -c makes localedef write its output despite
  // warnings. The result is not checked here because the probe below decides whether the locale
  // works.
  kvtest::runProgram("/usr/bin/localedef", {"-c", "-i", definition, "-f", "ANSI_X3.4-1968", dir.file("kvcomma")});
  // glibc searches LOCPATH for compiled locales, so it must be set before setlocale is asked for
  // "kvcomma".
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool set = std::setlocale(LC_ALL, "kvcomma") != nullptr;
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // A successful setlocale is not enough: formatting 1.5 must really give "1,5", or the checks
  // below would pass without testing anything. GTEST_SKIP returns from the test, so the locale and
  // environment are restored first.
  if (!set || std::string(probe) != "1,5") {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    GTEST_SKIP() << "could not build a decimal-comma locale with localedef";
  }
  float f = 1.5f;
  std::string s = "2.75";
  ValueTracker tracker;
  tracker.bindFloat(&f);
  // Formatting by the process locale would give "1,500000" here, and parsing by it would stop
  // "2.25" at the point and store 2.
  EXPECT_EQ(text(tracker.converter()), "1.500000");
  EXPECT_TRUE(tracker.converter().fromString("2.25"));
  EXPECT_EQ(f, 2.25f);
  tracker.bindString(&s);
  EXPECT_EQ(tracker.converter().getFloat(), 2.75f);
  tracker.converter().setFloat(0.5f);
  EXPECT_EQ(s, "0.500000");
  // Locale and environment belong to the whole process, so they are reset for later tests. The
  // checks above use EXPECT, which carries on after a failure, so this cleanup is still reached.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

TEST(KvtoolGuiBind, OperationsPrintResultAndVariable) {
  // Each operation prints its name, its result and the variable afterwards, with "-" where there
  // is no result. Normalizing leaves the variable at 1.5, and each write is followed by one true
  // poll and one false.
  kvtest::ToolResult r = kvtest::runKvtool(
      {"gui", "bind", "float", "1.5", "toString", "normalize:2,25", "fromString:2.25", "poll", "poll", "write:nan",
       "poll", "poll"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "toString \"1.500000\" 1.5\nnormalize:2,25 \"2.25\" 1.5\nfromString:2.25 true 2.25\npoll true 2.25\n"
            "poll false 2.25\nwrite:nan - nan\npoll true nan\npoll false nan\n");
  // The variable starts at 3, yet getFloat answers the fixed -1 because there is no getter to read
  // it. setInt still reaches it through the setter.
  r = kvtest::runKvtool({"gui", "bind", "lambda-float-noget", "3", "getFloat", "toString", "setInt:4"});
  EXPECT_EQ(r.out, "getFloat -1 3\ntoString false 3\nsetInt:4 - 4\n");
  // Three separate refusals: a type name that is not accepted, a starting value that is no number,
  // and an unknown operation after valid arguments.
  EXPECT_EQ(kvtest::runKvtool({"gui", "bind", "double", "1"}).exitCode, 1);
  EXPECT_EQ(kvtest::runKvtool({"gui", "bind", "int", "x"}).exitCode, 1);
  EXPECT_EQ(kvtest::runKvtool({"gui", "bind", "int", "1", "jump"}).exitCode, 1);
}

}  // namespace
