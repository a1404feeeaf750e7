// Reading the tokens of a `scene run` line, shared by the handlers of its object kinds: a
// handler throws Failure with the line's error message and catches it where it hands the error
// back to the session.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "kvtool.h"

namespace kvtool::scenetokens {

struct Failure {
  std::string message;
};

// A value as the scene lines print it (%.9g).
inline std::string num(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

// Token p_index; "missing argument I of COMMAND" when the line is shorter.
inline const std::string& arg(const std::vector<std::string>& p_tokens, size_t p_index) {
  if (p_index >= p_tokens.size()) throw Failure{"missing argument " + std::to_string(p_index) + " of " + p_tokens[0]};
  return p_tokens[p_index];
}

// Token p_index as a number; number<float> rounds the double read once.
template <typename Real = double>
Real number(const std::vector<std::string>& p_tokens, size_t p_index) {
  double value = 0.0;
  if (!parseDouble(arg(p_tokens, p_index), value)) throw Failure{"not a number: " + p_tokens[p_index]};
  return static_cast<Real>(value);
}

// Token p_index as "0" or "1".
inline bool flag(const std::vector<std::string>& p_tokens, size_t p_index) {
  const std::string& text = arg(p_tokens, p_index);
  if (text == "0") return false;
  if (text == "1") return true;
  throw Failure{"not 0 or 1: " + text};
}

}  // namespace kvtool::scenetokens
