// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/posteffectfile.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/filestream.h"
#include "core/textreader.h"
#include "render/posteffect.h"

namespace orvo {

namespace {

// A post-effect file is about 1.5 KB; anything far above is not one.
constexpr int64_t kLargestPostEffectFile = 1 << 20;
// Points of one curve in a post-effect file; the curve editor never makes more than a few dozen.
constexpr uint32_t kLargestCurvePoints = 1024;

}  // namespace

bool postEffectTextSound(const std::string& p_text) {
  struct Key {
    const char* name;
    int values;  // -1: a curve
  };
  static const Key keys[] = {
      {"toneMap", 1},          {"brightness", 4},         {"contrast", 4},
      {"bias", 4},             {"saturation", 4},         {"sharpen", 1},
      {"sharpenLimit", 1},     {"bloomColor", 4},         {"bloomSize", 1},
      {"vignette", 4},         {"vignetteCurve", 1},      {"filmGrainMode", 1},
      {"filmGrainPreview", 1}, {"filmGrainIntensity", 1}, {"filmGrainTilingMode", 1},
      {"filmGrainDirtIntensity", 1}, {"filmGrainDirtDensity", 1}, {"filmGrainDirtSize", 1},
      {"filmGrainSeed", 1},    {"barrel", 1},             {"chromaticAberration", 4},
      {"highlights", 1},       {"shadows", 1},            {"midtones", 1},
      {"clarity", 1},          {"*colorCurve", -1},       {"*colorCurveRed", -1},
      {"*colorCurveGreen", -1}, {"*colorCurveBlue", -1},
  };
  auto isNumber = [](const std::string& p_token) {
    char* end = nullptr;
    std::strtod(p_token.c_str(), &end);
    return !p_token.empty() && end && *end == '\0';
  };
  std::istringstream in(p_text);
  std::string token;
  bool known = false;
  while (in >> token) {
    const Key* key = nullptr;
    for (const Key& candidate : keys)
      if (token == candidate.name) key = &candidate;
    if (!key) continue;
    known = true;
    if (key->values > 0) {
      for (int i = 0; i < key->values; ++i)
        if (!(in >> token) || !isNumber(token)) return false;
      continue;
    }
    if (!(in >> token) || token != "@Spline") return false;
    uint32_t points = 0;
    bool closed = false;
    while (in >> token) {
      if (token == "@EndSpline") {
        closed = true;
        break;
      }
      if (token != "h" || ++points > kLargestCurvePoints) return false;
      for (int i = 0; i < 3; ++i)
        if (!(in >> token) || !isNumber(token)) return false;
    }
    if (!closed) return false;
  }
  // A text without one setting of a post effect is some other file: reading it would only reset.
  return known;
}

bool readPostEffectFile(const std::string& p_path, PostEffect& r_effect) {
  FileStream file(p_path.c_str(), FILE_MODE_READ);
  if (!file.isOpen()) return false;
  const int64_t size = file.size();
  if (size < 0 || size > kLargestPostEffectFile) return false;
  std::string text(size_t(size), '\0');
  if (file.read(text.data(), size) != size) return false;
  file.close();
  dropByteOrderMark(text);
  return readPostEffectText(text, r_effect);
}

bool readPostEffectText(const std::string& p_text, PostEffect& r_effect) {
  if (p_text.size() > size_t(kLargestPostEffectFile)) return false;
  if (p_text.find('\0') != std::string::npos || !postEffectTextSound(p_text)) return false;
  // Reading resets the record first: a text the reader still refuses leaves the caller's alone.
  PostEffect read = r_effect;
  if (!read.fromString(p_text)) return false;
  r_effect = read;
  return true;
}

}  // namespace orvo
