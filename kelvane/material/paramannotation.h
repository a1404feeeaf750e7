// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The annotation of a custom shader's parameter declaration: what follows the declaration on
// its line, usually after a line comment. Keywords (case ignored):
//
//   default N [N N N]   up to four default values        min N   max N   one number each
//   color   bool|boolean   srgb                            flags
//   name|displayname TEXT   projectmap TEXT                 one token; double quotes group blanks
//   labels TEXT...      every further token is a label (ends the annotation)
//
// Numbers fill the place last asked for ("default", "min" or "max"; flags leave it as it is);
// a token that is no decimal number, or out of range, is skipped and the place stays asked
// for; numbers nobody asked for are ignored. Every '/' of the line becomes a blank first (so
// comment slashes vanish). An annotation never fails.
//
// Main thread only.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvo {

struct ParamAnnotation {
  std::string displayName;
  double defaults[4] = {1.0, 1.0, 1.0, 1.0};
  double min = 0.0;
  double max = 1.0;
  bool color = false;
  bool boolean = false;
  bool srgb = false;
  std::vector<std::string> labels;
  std::string projectMapKey;  // lower-cased
};

// Reads the rest of the current line of p_in as the annotation of uniform p_uniformName (the
// display name starts as the uniform name). '=' in a display name becomes a blank, as the
// material text reads field names up to '='.
ParamAnnotation parseParamAnnotation(std::istream& p_in, const std::string& p_uniformName);

// A double as an int: clamped to the int range, then truncated toward zero.
int32_t annotationInt(double p_value);

}  // namespace orvo
