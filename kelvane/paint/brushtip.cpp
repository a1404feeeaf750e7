// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/brushtip.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "paint/brushclamp.h"

namespace orvo {

BrushTip::BrushTip() {
  for (int32_t i = 0; i < BRUSH_PARAM_COUNT; ++i) params[i] = BrushParam::defaults(i);
}

bool BrushTip::usesFade() const {
  for (const BrushParam& p : params)
    if (p.usesFade()) return true;
  return false;
}

float BrushTip::tipAspect() const {
  if (!tipTexture) return 1.0f;
  const uint32_t width = tipTexture->desc().width, height = tipTexture->desc().height;
  if (width <= 1 || height <= 1) return 1.0f;
  const float aspect = float(width) / float(std::max(1u, height)) / float(std::max(1, texFrames));
  return std::min(std::max(aspect, 0.001f), 1000.0f);
}

void BrushTip::validate() {
  for (BrushParam& p : params) p.validate();
  texFrames = std::min(std::max(texFrames, 1), 9999);
  shape = std::min(std::max(shape, 0), 2);
  texContrast = brushClamp(texContrast, -10.0f, 10.0f);
}

int32_t framesFromTextureName(const std::string& p_path) {
  // The file name: what follows the last "/" that has a character after it.
  std::string name = p_path;
  const size_t slash = name.find_last_of('/', name.size() >= 2 ? name.size() - 2 : 0);
  if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  if (name.empty()) return -1;
  if (name.back() == 'X') name.back() = 'x';
  const size_t underscore = name.rfind('_');
  if (name.back() != 'x' || underscore == std::string::npos || underscore + 1 >= name.size()) return -1;
  // "%ix" over the text between the "_" and the end: a number in the forms "%i" reads
  // (decimal, 0x hex, 0 octal), whatever follows it.
  const std::string text = name.substr(underscore + 1);
  errno = 0;
  char* end = nullptr;
  const long long count = std::strtoll(text.c_str(), &end, 0);
  if (end == text.c_str() || errno == ERANGE) return -1;
  if (count < INT32_MIN || count > INT32_MAX) return -1;
  return int32_t(count);
}

}  // namespace orvo
