// The viewport-quality choice of a texture project: which compositors it keeps.
#include <cctype>

#include "core/log.h"
#include "layers/compositor.h"
#include "layers/effect.h"
#include "layers/fullcompositor.h"
#include "layers/layerproject.h"
#include "layers/quantumcompositor.h"

namespace orvo {

bool LayerProject::setCompositorType(const std::string& p_quality) {
  std::string lower;
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values. "FAST" and "Fast" both become "fast"; other text, the empty string included, selects
  // the full compositor.
  for (char c : p_quality) lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  const uint32_t tag = lower == "fast" ? kQuantumTag : effectTag("FULL");
  // A compositor not made yet counts as different, so both get made here.
  const bool same = liveCompositor && finalCompositor && liveCompositor->typeTag() == tag &&
                    finalCompositor->typeTag() == tag;
  if (same) return false;
  setCompositorL(tag);
  setCompositorF(tag);
  // Both setters return early when the tag already matches.
  compositorL = compositorF = tag;
  logInfo("Live compositor switched");
  requestUpdate(0x20, "Live compositor switched");
  return true;
}

std::string LayerProject::compositorType() const {
  return liveCompositor && liveCompositor->typeTag() == kQuantumTag ? "Fast" : "Full";
}

}  // namespace orvo
