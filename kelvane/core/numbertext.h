// Number and colour text without printf: the forgiving parsers of the program's text formats,
// thousands separators, "#RRGGBBAA" colours and the shortener of numeric text boxes.
//
// None of these depends on the locale: the decimal point is always ".". The parsers never
// fail; a text without a number gives 0.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace orvo {

// Reads the first number in p_text: leading text (as in "x = 2.5") and a "+" before the number
// are skipped; digits, one "-" before them, a "." with a fraction and an "e"/"E" exponent are
// read, and the first other character ends the number. ".5" is 0.5; a text without digits is
// 0. r_end (when given) receives the position after the number, or the terminator.
double parseDouble(const char* p_text, const char** r_end = nullptr);

// A number typed into a box, read the same way by every box of the program: leading blanks, a
// sign, then a number in the "C" form whatever the locale ("2.5", "-1e3", ".5", "0x1p3", "inf");
// the first other character ends it (r_end, when given, receives its position). False when the
// text does not start with a number; "nan" reads as NaN. A magnitude past the double range reads
// as an infinity of its sign, one below it as 0.
bool readTypedNumber(const char* p_text, double& r_value, const char** r_end = nullptr);

// readTypedNumber for a box that stores a float and has no range of its own: false (and
// r_value untouched) also when the number is no finite float ("inf", 1e39), so that the box
// keeps its previous value instead of storing what no one can shade, save or type back.
bool readTypedFloat(const char* p_text, float& r_value);

// readTypedNumber for a box with a range: the number held to [p_low, p_high], so that 1e39
// typed into a box that goes up to 255 stores 255 and -1e39 its least value. False only when
// there is no number or it is NaN; r_value is then untouched.
bool readTypedNumberInRange(const char* p_text, double p_low, double p_high, double& r_value);

// Skips to the first digit or "-" and reads a decimal integer from there; a "-" before the
// digits makes it negative, the first other character ends it (r_end receives that position).
// Values beyond the signed 32-bit range are clamped to it.
int32_t parseLeadingInt(const char* p_text, const char** r_end = nullptr);

// Decimal digits of p_value read as unsigned, with "," between groups of three from the right
// (1234567 gives "1,234,567", -1 gives "4,294,967,295"). r_text holds at least 32 bytes.
void formatThousands(char* r_text, int32_t p_value);

// "#RRGGBBAA" (the "#" optional, either case) into four channels 0..1: each pair of hex digits
// divided by 255. Digits missing at the end count as F, so "#FF0000" is opaque red and "#80"
// is (128/255, 1, 1, 1); a character that is not a hex digit counts as -1. A null text leaves
// the outputs untouched.
void parseHexColor(const char* p_text, float& r_red, float& r_green, float& r_blue, float& r_alpha);

// "#" and eight upper-case hex digits RRGGBBAA: each channel times 255 (plus 0.00001 so that
// values read by parseHexColor come back unchanged), truncated and clamped to 0..255.
// r_text holds at least 10 bytes.
void formatHexColor(char* r_text, float p_red, float p_green, float p_blue, float p_alpha);

// Shortens a numeric text in place for display after editing: four significant digits once a
// "." has been seen (rounded half up), trailing zeros of the fraction removed with one digit
// kept after the point. Texts holding anything but digits, "-" and "." are left unchanged.
// 3.14159 -> 3.142, 99.999 -> 100.0, 1234.56 -> 1235, 12345.678 -> 12345, 2.50000 -> 2.5.
void trimNumberText(char* p_text);

// Writes p_value to r_out exactly as `r_out << p_value` does, but, for a stream with the default
// float formatting (no fixed, scientific, showpoint, showpos, uppercase or width) in the "C"
// locale, formats the digits itself instead of through the stream's printf: the general form
// of the stream's precision ("0.1", "1e+06", "-0", "nan"). Any other stream formats as usual.
void writeFloat(std::ostream& r_out, float p_value);

// Writes the shortest text that reads back as exactly p_value, whatever the stream's precision,
// flags or locale: plain decimal or exponent form ("0.1234567", "1e+06", "2.2e-05", "-0"), which
// every reader of "%g" text takes; "inf" and "nan" as "%g" writes them.
void writeShortestFloat(std::ostream& r_out, float p_value);

}  // namespace orvo
