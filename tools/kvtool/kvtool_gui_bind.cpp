// kvtool gui bind TYPE INIT OP...: a ValueTracker bound to a variable of TYPE holding INIT,
// then each OP through its converter, printing "OP RESULT VAR".
//   TYPE: float bool int unsigned short char uchar uint64 hex string, or lambda-float
//         lambda-int lambda-bool lambda-string (getter and setter over a variable) and
//         lambda-float-noget (setter only)
//   OP: toString fromString:TEXT getInt setInt:N getFloat setFloat:X getBool setBool:0|1 poll
//       normalize:TEXT write:V (a write to the variable behind the control's back)
//   RESULT: true, false, a number ("%.9g"), a quoted string, or - for none; VAR: the variable
//   ("%.9g" or nan for floats, decimal for integers, quoted for strings).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "gui/valuetracker.h"
#include "kvtool.h"
#include "kvtool_gui.h"

namespace {

struct Variables {
  float f = 0.0f;
  bool b = false;
  int32_t i = 0;
  uint32_t u = 0;
  int16_t s = 0;
  char c = 0;
  uint8_t uc = 0;
  unsigned long long u64 = 0;
  std::string text;
};

std::string quoted(const std::string& p_text) { return "\"" + p_text + "\""; }

std::string number(double p_value) {
  if (std::isnan(p_value)) return "nan";
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.9g", p_value);
  return buffer;
}

// Stores the text V into the variable of the type; false when it is not a value of it.
bool writeVariable(const std::string& p_type, const std::string& p_value, Variables& r_v) {
  const std::string base = p_type.rfind("lambda-", 0) == 0 ? p_type.substr(7) : p_type;
  if (base == "string") {
    r_v.text = p_value;
    return true;
  }
  if (base == "float" || base == "float-noget") {
    if (p_value == "nan") {
      r_v.f = NAN;
      return true;
    }
    double x = 0.0;
    if (!kvtool::parseDouble(p_value, x)) return false;
    r_v.f = static_cast<float>(x);
    return true;
  }
  long long n = 0;
  if (!kvtool::parseInt(p_value, n)) return false;
  if (base == "bool") r_v.b = n != 0;
  else if (base == "int" || base == "hex") r_v.i = static_cast<int32_t>(n);
  else if (base == "unsigned") r_v.u = static_cast<uint32_t>(n);
  else if (base == "short") r_v.s = static_cast<int16_t>(n);
  else if (base == "char") r_v.c = static_cast<char>(n);
  else if (base == "uchar") r_v.uc = static_cast<uint8_t>(n);
  else if (base == "uint64") r_v.u64 = static_cast<unsigned long long>(n);
  else return false;
  return true;
}

std::string showVariable(const std::string& p_type, const Variables& p_v) {
  const std::string base = p_type.rfind("lambda-", 0) == 0 ? p_type.substr(7) : p_type;
  if (base == "string") return quoted(p_v.text);
  if (base == "float" || base == "float-noget") return number(p_v.f);
  if (base == "bool") return p_v.b ? "1" : "0";
  if (base == "int" || base == "hex") return std::to_string(p_v.i);
  if (base == "unsigned") return std::to_string(p_v.u);
  if (base == "short") return std::to_string(p_v.s);
  if (base == "char") return std::to_string(static_cast<signed char>(p_v.c));
  if (base == "uchar") return std::to_string(p_v.uc);
  return std::to_string(p_v.u64);
}

bool bind(const std::string& p_type, orvo::ValueTracker& r_tracker, Variables& r_v) {
  Variables* v = &r_v;
  if (p_type == "float") r_tracker.bindFloat(&v->f);
  else if (p_type == "bool") r_tracker.bindBool(&v->b);
  else if (p_type == "int") r_tracker.bindInt(&v->i);
  else if (p_type == "unsigned") r_tracker.bindUnsigned(&v->u);
  else if (p_type == "short") r_tracker.bindShort(&v->s);
  else if (p_type == "char") r_tracker.bindChar(&v->c);
  else if (p_type == "uchar") r_tracker.bindUnsignedChar(&v->uc);
  else if (p_type == "uint64") r_tracker.bindUInt64(&v->u64);
  else if (p_type == "hex") r_tracker.bindHexInt(&v->i);
  else if (p_type == "string") r_tracker.bindString(&v->text);
  else if (p_type == "lambda-float")
    r_tracker.trackFloatLambda([v] { return v->f; }, [v](float x) { v->f = x; });
  else if (p_type == "lambda-float-noget")
    r_tracker.trackFloatLambda(orvo::Function<float()>(), [v](float x) { v->f = x; });
  else if (p_type == "lambda-int")
    r_tracker.trackIntLambda([v] { return v->i; }, [v](int32_t x) { v->i = x; });
  else if (p_type == "lambda-bool")
    r_tracker.trackBoolLambda([v] { return v->b; }, [v](bool x) { v->b = x; });
  else if (p_type == "lambda-string")
    r_tracker.trackStringLambda([v] { return v->text; }, [v](std::string x) { v->text = x; });
  else return false;
  return true;
}

}  // namespace

namespace kvtool {

int runGuiBind(const Args& p_args) {
  if (p_args.size() < 3) return fail("gui: usage: kvtool gui bind TYPE INIT OP...");
  // The tracker is a control, which asks for its default font: log lines stay off the results.
  kvtool::logToStandardError();
  const std::string& type = p_args[1];
  Variables variables;
  if (!writeVariable(type, p_args[2], variables)) return fail("gui: bind: '" + p_args[2] + "' is not a " + type);
  orvo::ValueTracker tracker;
  if (!bind(type, tracker, variables)) return fail("gui: bind: unknown type '" + type + "'");
  orvo::ValueTracker::Converter& converter = tracker.converter();
  for (size_t k = 3; k < p_args.size(); ++k) {
    const std::string& op = p_args[k];
    const size_t colon = op.find(':');
    const std::string name = op.substr(0, colon);
    const std::string argument = colon == std::string::npos ? "" : op.substr(colon + 1);
    const bool hasArgument = colon != std::string::npos;
    std::string result = "-";
    double x = 0.0;
    long long n = 0;
    if (name == "toString" && !hasArgument) {
      std::string text;
      result = converter.toString(text) ? quoted(text) : "false";
    } else if (name == "fromString" && hasArgument) {
      result = converter.fromString(argument.c_str()) ? "true" : "false";
    } else if (name == "getInt" && !hasArgument) {
      result = std::to_string(converter.getInt());
    } else if (name == "setInt" && kvtool::parseInt(argument, n)) {
      converter.setInt(static_cast<int32_t>(n));
    } else if (name == "getFloat" && !hasArgument) {
      result = number(converter.getFloat());
    } else if (name == "setFloat" && (argument == "nan" || kvtool::parseDouble(argument, x))) {
      converter.setFloat(argument == "nan" ? NAN : static_cast<float>(x));
    } else if (name == "getBool" && !hasArgument) {
      result = converter.getBool() ? "true" : "false";
    } else if (name == "setBool" && (argument == "0" || argument == "1")) {
      converter.setBool(argument == "1");
    } else if (name == "poll" && !hasArgument) {
      result = converter.pollChanged() ? "true" : "false";
    } else if (name == "normalize" && hasArgument) {
      std::string text = argument;
      converter.normalizeText(text);
      result = quoted(text);
    } else if (name == "write" && hasArgument) {
      if (!writeVariable(type, argument, variables)) return fail("gui: bind: '" + argument + "' is not a " + type);
    } else {
      return fail("gui: bind: unknown operation '" + op + "'");
    }
    std::printf("%s %s %s\n", op.c_str(), result.c_str(), showVariable(type, variables).c_str());
  }
  return 0;
}

}  // namespace kvtool
