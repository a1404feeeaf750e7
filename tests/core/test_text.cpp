/*
 * Checks the text helpers through tables of inputs and expected results: number formatting and
 * parsing, colours, unique names, UTF conversion, URL encoding and token reading. The wrappers in
 * the unnamed namespace turn helpers that write into a caller's buffer into functions returning
 * std::string, and pre-fill that buffer with 'x' where a stale byte or an overrun has to show. The
 * last test changes state of the whole process, the locale and LOCPATH, and restores both on its
 * skip path as well as at its end, because code that runs later formats numbers too.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <locale>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/numbertext.h"
#include "core/stringparse.h"
#include "core/text.h"
#include "core/uniquename.h"
#include "core/urlencode.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace orvo;

namespace {

// glibc's setlocale keeps a small block when LOCPATH is set; that block is not ours to free.
struct IgnoreLocaleLeaks {
#if defined(__SANITIZE_ADDRESS__)
  // Disabling and enabling must pair up, so they sit in a constructor and a destructor; blocks
  // this thread allocates in between are left out of the leak report.
  IgnoreLocaleLeaks() { __lsan_disable(); }
  ~IgnoreLocaleLeaks() { __lsan_enable(); }
#endif
};

// Switches the whole process (C and C++ global locales) to p_name; false when it does not exist.
bool setProcessLocale(const char* p_name) {
  // Without the address sanitizer the type is empty and the variable does nothing, hence the
  // attribute.
  [[maybe_unused]] IgnoreLocaleLeaks ignore;
  // A failed setlocale returns null and leaves the current locale as it was, so this early return
  // has changed nothing.
  if (!std::setlocale(LC_ALL, p_name)) return false;
  // The std::locale constructor throws for an unknown name, which is why setlocale is asked first.
  // The new global locale reaches streams constructed from now on; existing streams keep the one
  // they have.
  std::locale::global(std::locale(p_name));
  return true;
}

// trimNumberText edits in place, so the text is copied to a writable block of exactly its length
// plus the terminator. There is no slack: a result longer than its input would run over the end.
// "9.99995" gains an integer digit on becoming "10.0" and is still shorter.
std::string trimmed(const std::string& p_text) {
  std::vector<char> text(p_text.begin(), p_text.end());
  text.push_back('\0');
  trimNumberText(text.data());
  return text.data();
}

// The 'x' fill makes a missing terminator visible in the compared text. The longest result used
// here, "4,294,967,295", needs 14 of the 32 bytes.
std::string thousands(int32_t p_value) {
  char text[32];
  std::memset(text, 'x', sizeof text);
  formatThousands(text, p_value);
  return text;
}

std::string uniqueName(const std::string& p_name, const std::vector<std::string>& p_taken, bool p_strip,
                       int32_t p_size = 512) {
  // One byte more than the size passed on: the last byte is a guard that must still be 'x'
  // afterwards.
  std::vector<char> buffer(size_t(p_size) + 1, 'x');
  // A candidate is taken only on an exact match of the whole name; an empty list accepts the first
  // candidate.
  auto isFree = [&p_taken](const char* p_candidate) {
    for (const std::string& name : p_taken) {
      if (name == p_candidate) return false;
    }
    return true;
  };
  makeUniqueName(p_name.c_str(), buffer.data(), p_size, isFree, p_strip);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns a string.
  EXPECT_EQ(buffer[size_t(p_size)], 'x') << "wrote past the buffer size";
  return buffer.data();
}

}  // namespace

// Up to four integer digits the number is rounded to four digits in all, a leading zero included:
// "0.123456" gives "0.123" and "9999.9" gives "10000". With five or more, the fraction is cut
// without rounding, so "99999.5" gives "99999". Trailing zeros go but one decimal stays ("3.00"
// gives "3.0"), and text with an exponent, a comma or no digits is left alone.
TEST(Text, TrimNumberTextKeepsFourSignificantDigits) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"3.14159", "3.142"},   {"2.50000", "2.5"},    {"99.999", "100.0"},  {"1234.56", "1235"},
      {"12345.678", "12345"}, {"0.000123", "0.0"},   {"12.5", "12.5"},     {"1e5", "1e5"},
      {"-3.14159", "-3.142"}, {"0.500000", "0.5"},   {"3.370000", "3.37"}, {"0.123456", "0.123"},
      {"0.99999", "1.0"},     {"9999.9", "10000"},   {"9.99995", "10.0"},  {"-99.999", "-100.0"},
      {"99999.5", "99999"},   {"1234.4", "1234"},    {"3.10", "3.1"},      {"3.00", "3.0"},
      {"5.", "5."},           {"", ""},              {"-", "-"},           {"abc", "abc"},
      {"12,5", "12,5"},       {"123456789", "123456789"},
  };
  for (const Case& c : cases) EXPECT_EQ(trimmed(c.in), c.out) << "input " << c.in;
}

TEST(Text, FormatThousandsGroupsDigitsOfTheUnsignedValue) {
  EXPECT_EQ(thousands(0), "0");
  EXPECT_EQ(thousands(999), "999");
  EXPECT_EQ(thousands(1000), "1,000");
  EXPECT_EQ(thousands(1234567), "1,234,567");
  // The argument is signed but its bits are read as unsigned: -1 becomes 2^32 - 1, and the
  // smallest int32_t becomes 2^31.
  EXPECT_EQ(thousands(-1), "4,294,967,295");
  EXPECT_EQ(thousands(std::numeric_limits<int32_t>::min()), "2,147,483,648");
}

// Text before the number is skipped, and a sign counts only directly in front of it: "--4" skips
// one dash and reads -4, ending at 3, while "1-2" stops at the dash. An 'e' with no digits before
// it is skipped like other text, so "e5" is 5. With no number at all the value is 0 and the end is
// the terminator.
TEST(Text, ParseDoubleReadsTheFirstNumberAndReportsItsEnd) {
  struct Case {
    const char* text;
    double value;
    size_t end;
  } cases[] = {
      {"-1.5e-3", -0.0015, 7}, {"1e5", 100000, 3},   {"abc", 0, 3},      {"", 0, 0},
      {"x = 2.5", 2.5, 7},     {".5", 0.5, 2},       {"+3", 3, 2},       {"2.5E+2;", 250, 6},
      {"7 apples", 7, 1},      {"1-2", 1, 1},        {"--4", -4, 3},     {"e5", 5, 2},
      {"1.e3", 1000, 4},       {"0.1", 0.1, 3},      {"3.14159", 3.14159, 7},
      {"12345678901234567890123", 12345678901234567890123.0, 23},
      {"0.000000000000000000000000001", 1e-27, 29},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(parseDouble(c.text, &end), c.value) << "text " << c.text;
    EXPECT_EQ(size_t(end - c.text), c.end) << "text " << c.text;
  }
  // Too large a value becomes an infinity with its sign and too small a one becomes zero. The
  // exponent 99999999999 does not fit 32 bits itself, so it must not wrap while being read. The
  // end pointer may be omitted.
  EXPECT_EQ(parseDouble("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parseDouble("-1e99999999999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(parseDouble("1e-400"), 0.0);
  EXPECT_EQ(parseDouble(nullptr), 0.0);
}

TEST(Text, WriteFloatWritesWhatTheStreamWrites) {
  // Each value through writeFloat and through the stream's own operator, on streams set up as
  // the material and post-effect texts are (classic locale) and with other formatting.
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.5f, 2.2f, 100.0f, 123456.0f, 1234567.0f,
                               1e-5f, 0.0001f, 1e-4f, 3.0e-38f, 1e-45f, std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                               999999.5f, 9.9999995f, 0.00009999999f};
  // A fixed start and a wrapping unsigned step give the same 20000 bit patterns on each run, so a
  // mismatch can be reproduced.
  uint32_t bits = 12345;
  for (int i = 0; i < 20000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float value = 0.0f;
    // Copying the bytes reads the pattern as a float without breaking the aliasing rules; the
    // result may be a NaN or a denormal.
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
    // The remainder gives ordinary decimals from 0 to 99.999; a remainder of 12345 becomes 12.345.
    values.push_back(float(bits % 100000) / 1000.0f);
  }
  using Setup = void (*)(std::ostream&);
  // Lambdas without captures convert to plain function pointers, so one setup can be applied to
  // both streams alike.
  const Setup setups[] = {
      [](std::ostream&) {},
      [](std::ostream& r_out) { r_out.precision(3); },
      [](std::ostream& r_out) { r_out.precision(9); },
      [](std::ostream& r_out) { r_out << std::fixed; },
      [](std::ostream& r_out) { r_out << std::scientific << std::uppercase; },
      [](std::ostream& r_out) { r_out << std::showpoint << std::showpos; },
  };
  for (const Setup& setup : setups) {
    std::ostringstream ours;
    std::ostringstream theirs;
    // A new stream starts with the global C++ locale, so the classic one is set explicitly on
    // both.
    ours.imbue(std::locale::classic());
    theirs.imbue(std::locale::classic());
    setup(ours);
    setup(theirs);
    for (float value : values) {
      writeFloat(ours, value);
      theirs << value;
      ours << ' ';
      theirs << ' ';
    }
    // All values go into one string per stream, so a writeFloat that left precision or flags
    // changed would also spoil the numbers after it.
    ASSERT_EQ(ours.str(), theirs.str());
  }
  // A width applies to the number as the stream pads it.
  std::ostringstream ours;
  std::ostringstream theirs;
  // A width lasts for one output and then returns to 0. Here 8 pads "2.5" with five blanks, which
  // writeFloat has to honour.
  ours << std::setw(8);
  writeFloat(ours, 2.5f);
  theirs << std::setw(8) << 2.5f;
  EXPECT_EQ(ours.str(), theirs.str());
}

// The end lies after the last digit even when the value is clamped: "99999999999" gives the
// largest int32_t with end 11. Without any digit the result is 0 and the end is the terminator, as
// for "none" with end 4.
TEST(Text, ParseLeadingIntSkipsToTheNumberAndClampsToTheRange) {
  struct Case {
    const char* text;
    int32_t value;
    size_t end;
  } cases[] = {
      {"abc-42x", -42, 6},
      {"  17 ", 17, 4},
      {"5-3", 5, 1},
      {"", 0, 0},
      {"none", 0, 4},
      {"-2147483648", std::numeric_limits<int32_t>::min(), 11},
      {"2147483647", std::numeric_limits<int32_t>::max(), 10},
      {"99999999999", std::numeric_limits<int32_t>::max(), 11},
      {"-99999999999", std::numeric_limits<int32_t>::min(), 12},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(parseLeadingInt(c.text, &end), c.value) << "text " << c.text;
    EXPECT_EQ(size_t(end - c.text), c.end) << "text " << c.text;
  }
}

// Missing digits count as F, so "#80" reads as 80 FF FF FF. Digits after the eighth are ignored,
// and the leading '#' is optional. For "#G0FFFF" the red pair is -1 * 16 + 0 = -16, which is not
// clamped.
TEST(Text, ParseHexColorReadsPairsAndCountsMissingDigitsAsF) {
  struct Case {
    const char* text;
    float rgba[4];
  } cases[] = {
      {"00ff00", {0, 1, 0, 1}},
      {"#FF0000", {1, 0, 0, 1}},
      {"#80", {128 / 255.0f, 1, 1, 1}},
      {"#12345678", {0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 0x78 / 255.0f}},
      {"#102030405060", {0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f}},
      {"", {1, 1, 1, 1}},
      {"#G0FFFF", {-16 / 255.0f, 1, 1, 1}},  // a non-hex character counts as -1
  };
  for (const Case& c : cases) {
    // -9 is no expected channel value, so a channel that was not written fails the comparison.
    float rgba[4] = {-9, -9, -9, -9};
    parseHexColor(c.text, rgba[0], rgba[1], rgba[2], rgba[3]);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rgba[i], c.rgba[i]) << "text " << c.text << " channel " << i;
  }
  float r = 5, g = 5, b = 5, a = 5;
  parseHexColor(nullptr, r, g, b, a);
  EXPECT_EQ(r + g + b + a, 20.0f) << "a null text leaves the colour untouched";
}

TEST(Text, FormatHexColorWritesUpperCaseAndClamps) {
  // Ten bytes are exactly '#', eight hex digits and the terminator.
  char text[10];
  // Channels are cut, not rounded: 0.5 * 255 = 127.5 gives 7F.
  formatHexColor(text, 1, 0.5f, 0, 1);
  EXPECT_STREQ(text, "#FF7F00FF");
  // 2 is clamped to FF, while -1 and NaN both become 00; 0.2 * 255 = 51 gives 33.
  formatHexColor(text, 2, -1, std::nanf(""), 0.2f);
  EXPECT_STREQ(text, "#FF000033");
  // Every byte survives the trip through parseHexColor and back.
  for (int v = 0; v < 256; ++v) {
    // Because formatting cuts fractions, a parsed channel that came back slightly under its
    // integer would print one less. Running through all 256 values rules that out.
    char in[10];
    std::snprintf(in, sizeof in, "#%02X%02X%02X%02X", v, 255 - v, v, v);
    float c[4];
    parseHexColor(in, c[0], c[1], c[2], c[3]);
    formatHexColor(text, c[0], c[1], c[2], c[3]);
    ASSERT_STREQ(text, in);
  }
}

// A number keeps its leading zeros ("Mesh 07" to "Mesh 08") and grows when it must ("Layer 9" to
// "Layer 10"). Digits joined to the name are split off only with strip set: "Mesh2" gives "Mesh
// 2", otherwise "Mesh2 1". An empty base gets no blank, so "" gives "1". The twenty nines exceed
// 64 bits, so the count cannot pass through a uint64_t.
TEST(Text, MakeUniqueNameCountsUpFromTheTrailingNumber) {
  struct Case {
    const char* name;
    std::vector<std::string> taken;
    bool strip;
    const char* out;
  } cases[] = {
      {"Mesh", {}, true, "Mesh"},
      {"Mesh", {"Mesh"}, true, "Mesh 1"},
      {"Mesh", {"Mesh", "Mesh 1", "Mesh 2"}, true, "Mesh 3"},
      {"Mesh 07", {"Mesh 07"}, true, "Mesh 08"},
      {"Layer 9", {"Layer 9"}, true, "Layer 10"},
      {"42", {"42"}, true, "43"},
      {"Mesh2", {"Mesh2"}, false, "Mesh2 1"},
      {"Mesh2", {"Mesh2"}, true, "Mesh 2"},
      {"Mesh ", {"Mesh "}, true, "Mesh 1"},
      {"", {""}, true, "1"},
      {"Box 099", {"Box 099"}, true, "Box 100"},
      {"Mesh 99999999999999999999", {"Mesh 99999999999999999999"}, true, "Mesh 100000000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(uniqueName(c.name, c.taken, c.strip), c.out) << "name " << c.name;
  // Six bytes hold five characters and the terminator; " 1" needs two of them, which leaves three
  // for the name.
  EXPECT_EQ(uniqueName("Mesh", {"Mesh"}, true, 6), "Mes 1") << "cut to the buffer size, the number kept";
}

// A name longer than the buffer: what is written is what was found free, its number kept and no
// character cut in half, so copies of a long name stay apart.
TEST(Text, MakeUniqueNameOfALongNameAsksAboutTheTextItWrites) {
  const std::string m(300, 'M');
  // 256 bytes leave room for 255 characters.
  EXPECT_EQ(uniqueName(m, {}, false, 256), std::string(255, 'M'));
  // The cut name is taken as well, so the name gives up two more characters for the number: 253 +
  // 2 = 255.
  EXPECT_EQ(uniqueName(m, {m, std::string(255, 'M')}, false, 256), std::string(253, 'M') + " 1");
  EXPECT_EQ(uniqueName(m, {m, std::string(255, 'M'), std::string(253, 'M') + " 1"}, false, 256),
            std::string(253, 'M') + " 2");
  std::string e;
  // Each letter takes two bytes, 300 in all. The cut keeps 127 letters, 254 bytes, since byte 255
  // would be half a letter.
  for (int i = 0; i < 150; ++i) e += "\xc3\xa9";
  std::string cut;
  for (int i = 0; i < 127; ++i) cut += "\xc3\xa9";
  EXPECT_EQ(uniqueName(e, {}, false, 256), cut) << "cut between characters";
  // The number leaves 253 bytes, again odd, so 126 whole letters (252 bytes) remain before " 1".
  EXPECT_EQ(uniqueName(e, {e, cut}, false, 256), cut.substr(0, 252) + " 1");
}

TEST(Text, MakeUniqueNameStopsAfter1001RefusedCandidates) {
  int asked = 0;
  char buffer[64];
  // The comma operator counts the question and then refuses it. The name itself is asked about
  // first, then "Mesh 1" to "Mesh 1001", and the last candidate stays in the buffer although it
  // was refused.
  makeUniqueName("Mesh", buffer, int32_t(sizeof buffer), [&asked](const char*) { return ++asked, false; }, true);
  EXPECT_EQ(asked, 1 + 1001);
  EXPECT_STREQ(buffer, "Mesh 1001");
}

// The names 1 to 1001 and 1003 are taken, so the first call has to reach 1002 and the second has
// to step over 1003 to 1004.
TEST(Text, MakeUniqueNameCountingOnGoesPastTheThousandTakenNames) {
  std::set<std::string> taken = {"Mesh", "Mesh 1003"};
  for (int i = 1; i <= 1001; ++i) taken.insert("Mesh " + std::to_string(i));
  auto isFree = [&taken](const std::string& p_name) { return taken.count(p_name) == 0; };
  uint64_t next = 0;
  EXPECT_EQ(makeUniqueNameCountingOn("Cube", 64, isFree, true, " ", next), "Cube");
  // A name that is free as it stands leaves the counter alone.
  EXPECT_EQ(next, 0u);
  for (const char* expected : {"Mesh 1002", "Mesh 1004"}) {
    EXPECT_EQ(makeUniqueNameCountingOn("Mesh", 64, isFree, true, " ", next), expected);
    taken.insert(expected);
  }
  // The counter holds the number handed out last, not the one after it.
  EXPECT_EQ(next, 1004u);
}

// Eight bytes hold seven characters and the terminator. A size of 0 or a null buffer fails even
// for empty text, as there is no room for a terminator.
TEST(Text, FormatToBufferFailsWhenTheTextDoesNotFit) {
  char buffer[8];
  EXPECT_TRUE(formatToBuffer(buffer, 8, "%s", "1234567"));
  EXPECT_STREQ(buffer, "1234567");
  EXPECT_FALSE(formatToBuffer(buffer, 8, "%s", "12345678"));
  EXPECT_STREQ(buffer, "1234567") << "the cut text stays terminated";
  EXPECT_FALSE(formatToBuffer(buffer, 0, "%s", ""));
  EXPECT_FALSE(formatToBuffer(nullptr, 8, "%s", ""));
}

// The inline storage takes 63 characters and the terminator. 64 characters need 65 bytes and move
// to a block of 4 * 64 = 256; 300 characters need 301 and move to 4 * 256 = 1024.
TEST(Text, GrowingFormatMovesToFourTimesLargerHeapBlocks) {
  ValueTextBuffer buffer;
  std::string a(63, 'a'), b(64, 'b'), c(300, 'c');
  ASSERT_TRUE(formatToAutoBuffer(buffer, "%s", a.c_str()));
  EXPECT_FALSE(buffer.onHeap());
  EXPECT_EQ(buffer.data(), a);
  ASSERT_TRUE(formatToAutoBuffer(buffer, "%s", b.c_str()));
  EXPECT_TRUE(buffer.onHeap());
  EXPECT_EQ(buffer.capacity(), 256u);
  EXPECT_EQ(buffer.data(), b);
  ASSERT_TRUE(formatToAutoBuffer(buffer, "%s", c.c_str()));
  EXPECT_EQ(buffer.capacity(), 1024u);
  EXPECT_EQ(buffer.data(), c);
  ASSERT_TRUE(formatToAutoBuffer(buffer, "%d", 5));
  EXPECT_FALSE(buffer.onHeap()) << "each format starts again in the inline storage";
  EXPECT_STREQ(buffer.data(), "5");
}

// sscanf returns 0 for "abc" but the negative EOF for "", and both must count as failure. A failed
// scan leaves the variable untouched, while text after a converted field does no harm.
TEST(Text, ScanTextNeedsOneConvertedField) {
  int value = 7;
  EXPECT_FALSE(scanText("abc", "%i", &value));
  EXPECT_EQ(value, 7);
  EXPECT_FALSE(scanText("", "%i", &value));
  EXPECT_TRUE(scanText("12 x", "%i", &value));
  EXPECT_EQ(value, 12);
}

TEST(Text, Utf8AndUtf16ConvertBothWays) {
  EXPECT_EQ(toUtf8(u""), "");
  EXPECT_EQ(toUtf8(nullptr), "");
  EXPECT_EQ(toUtf16("\xC3\xA9"), u"\u00E9") << "a two-byte letter is one UTF-16 unit";
  const char* mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a, e acute, euro, emoji, z
  std::u16string wide = toUtf16(mixed);
  // The emoji lies above U+FFFF and takes a surrogate pair, so the five characters become six
  // units.
  EXPECT_EQ(wide, u"a\u00E9\u20AC\U0001F600z");
  EXPECT_EQ(toUtf8(wide.c_str()), mixed);
  // Ill-formed input becomes U+FFFD: a cut sequence, an overlong form, a lone surrogate.
  EXPECT_EQ(toUtf16("\xC3"), u"\uFFFD");
  // E2 82 is the start of a valid three-byte form, so the cut sequence gives one replacement and
  // the z survives. C0 can never start a character and AF cannot stand alone, hence two; after ED
  // the byte A0 is not allowed, so the encoded surrogate gives three.
  EXPECT_EQ(toUtf16("\xE2\x82z"), u"\uFFFDz");
  EXPECT_EQ(toUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
  EXPECT_EQ(toUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
  const char16_t lone[] = {0xD800, u'a', 0xDC00, 0};
  // The literal is split because a hex escape takes in any hex digits that follow, and 'a' is one.
  EXPECT_EQ(toUtf8(lone), "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD");
}

TEST(Text, IntToStringWritesTheSmallestValue) {
  EXPECT_EQ(intToString(0), "0");
  EXPECT_EQ(intToString(-7), "-7");
  // Its magnitude, 2147483648, does not fit int32_t, so simply negating the value would overflow.
  EXPECT_EQ(intToString(std::numeric_limits<int32_t>::min()), "-2147483648");
}

TEST(Text, ValueConversions) {
  EXPECT_EQ(valueToText(-5), "-5");
  EXPECT_EQ(valueToText(1.5f), "1.500000");
  EXPECT_EQ(valueToText(-0.25f), "-0.250000");
  EXPECT_EQ(valueToText(true), "1");
  EXPECT_EQ(valueToText(false), "0");

  int32_t i = 3;
  // The prefix chooses the base: 0x10 is 16 and 010 is octal 8. A value out of range is clamped
  // and still succeeds; text without a number fails and keeps the old value.
  EXPECT_TRUE(valueFromText("0x10", i));
  EXPECT_EQ(i, 16);
  EXPECT_TRUE(valueFromText("010", i));
  EXPECT_EQ(i, 8);
  EXPECT_TRUE(valueFromText("99999999999", i));
  EXPECT_EQ(i, std::numeric_limits<int32_t>::max());
  EXPECT_FALSE(valueFromText("x", i));
  EXPECT_EQ(i, std::numeric_limits<int32_t>::max());
  uint32_t u = 0;
  // This value is above the int32_t maximum, so unsigned text must not pass through the signed
  // range.
  EXPECT_TRUE(valueFromText("4000000000", u));
  EXPECT_EQ(u, 4000000000u);
  float f = 0;
  EXPECT_TRUE(valueFromText("2.5", f));
  EXPECT_EQ(f, 2.5f);
  bool b = false;
  // Any number other than 0 is meant to read as true, here 3; a word such as "yes" is no number
  // and fails.
  EXPECT_TRUE(valueFromText("3", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(valueFromText("0", b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(valueFromText("yes", b));

  std::string hex;
  // Hex text is padded to six digits, but a longer value is not cut.
  EXPECT_TRUE(hexValueToText(255, hex));
  EXPECT_EQ(hex, "0000ff");
  EXPECT_TRUE(hexValueToText(0x1234567, hex));
  EXPECT_EQ(hex, "1234567");
  EXPECT_TRUE(hexValueFromText("FFfFfF", i));
  EXPECT_EQ(i, 0xFFFFFF);

  char comma[] = "1,5,2";
  commaToPoint(comma);
  EXPECT_STREQ(comma, "1.5.2");
}

TEST(Text, UrlEncodeKeepsOnlyUnreservedCharacters) {
  // The tilde is escaped too. Letters outside ASCII are escaped byte by byte, and '%' itself
  // becomes %25.
  EXPECT_EQ(urlEncode("a b/~"), "a%20b%2F%7E");
  EXPECT_EQ(urlEncode("Az09-._"), "Az09-._");
  EXPECT_EQ(urlEncode("\xC3\xA9%"), "%C3%A9%25");
}

TEST(Text, StringParseReadsAndWritesTokens) {
  StringParse in("size 2.5\nname box");
  std::string key, name;
  double size = 0;
  in >> key >> size >> key >> name;
  EXPECT_EQ(size, 2.5);
  EXPECT_EQ(name, "box");
  // The cast picks the constructor taking a C string; null reads as empty text, so the first
  // extraction fails.
  StringParse empty(static_cast<const char*>(nullptr));
  EXPECT_FALSE(empty >> key);
  StringParse out;
  out << "value " << 0.25;
  EXPECT_EQ(out.str(), "value 0.25");
}

// A user locale with a decimal comma must not change how numbers are written or read. The
// locale is compiled into a temporary folder from a small definition, so the test needs no
// locale installed on the machine.
TEST(Text, NumbersIgnoreACommaDecimalLocale) {
  kvtest::TempDir dir;
  std::string definition = dir.file("comma.def");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before localedef reads it.
  std::ofstream(definition) << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                               "grouping 3;3\nEND LC_NUMERIC\n";
  // The -c option writes the output despite warnings, which a definition holding only LC_NUMERIC
  // would cause. The outcome is judged by the probe below instead of here.
  kvtest::runProgram("/usr/bin/localedef",
                     {"-c", "-i", definition, "-f", "ANSI_X3.4-1968", dir.file("kvcomma")});
  // LOCPATH must be set before setlocale runs, since glibc looks up the locale there.
  setenv("LOCPATH", dir.path().c_str(), 1);
  bool set = setProcessLocale("kvcomma");
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  if (!set || std::string(probe) != "1,5") {
    // The skip returns from the test, so the locale and LOCPATH have to be restored first.
    setProcessLocale("C");
    unsetenv("LOCPATH");
    GTEST_SKIP() << "could not build a decimal-comma locale with localedef";
  }

  char buffer[32];
  EXPECT_TRUE(formatToBuffer(buffer, int32_t(sizeof buffer), "%.2f", 2.25));
  EXPECT_STREQ(buffer, "2.25");
  ValueTextBuffer grown;
  EXPECT_TRUE(formatToAutoBuffer(grown, "%.1f", 0.5));
  EXPECT_STREQ(grown.data(), "0.5");
  EXPECT_EQ(valueToText(1.5f), "1.500000");
  float f = 0;
  EXPECT_TRUE(valueFromText("2.5", f));
  EXPECT_EQ(f, 2.5f);
  double d = 0;
  EXPECT_TRUE(scanText("0.75", "%lf", &d));
  EXPECT_EQ(d, 0.75);
  StringParse in("3.5");
  in >> d;
  EXPECT_EQ(d, 3.5);
  StringParse out;
  // With this locale an ordinary stream would group the digits too and write "1.234,5".
  out << 1234.5;
  EXPECT_EQ(out.str(), "1234.5");
  EXPECT_EQ(parseDouble("6.25"), 6.25);

  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5") << "the process locale itself is left as the user set it";
  // The checks since the locale was set are EXPECTs, which carry on after a failure. An ASSERT
  // would return early and leave the comma locale in force for later tests.
  setProcessLocale("C");
  unsetenv("LOCPATH");
}
