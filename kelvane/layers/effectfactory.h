// The effect factory: the 27 effect kinds by four-character tag, with the class, display name and
// base of each, and the constructors that make them. The layer model reads and clones effects
// through it; the effect classes, which live above the layer model, register their
// constructors (registerEffectConstructor) before effects are made. A row whose class is not
// registered makes an EffectPending of that row, which renders as a pass-through and keeps its
// stored settings.
#pragma once

#include <cstdint>
#include <vector>

#include "layers/effect.h"

namespace orvo {

struct EffectTypeRow {
  EffectType tag;
  const char* className;
  const char* name;      // the display name
  const char* base;      // the base class
  bool normal;           // a new effect of the kind renders the Normal channel
  const char* parameters;  // "name:kind;…" of the kind's parameter map, in registration order
};

// The 27 rows, in tag order.
const std::vector<EffectTypeRow>& effectTypeRows();
// The row of a tag, or null.
const EffectTypeRow* findEffectTypeRow(EffectType p_tag);

using EffectConstructor = Effect* (*)();
// Makes p_make the constructor of the tag's row; false for a tag without a row.
bool registerEffectConstructor(EffectType p_tag, EffectConstructor p_make);
// Whether the tag's row has its own class registered.
bool hasEffectConstructor(EffectType p_tag);

}  // namespace orvo
