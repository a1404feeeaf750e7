// STAND-IN for the effect classes that later work builds (each replaces its factory row by
// registering its constructor): an effect of one factory row with the row's tag, display
// name and channel bits and the pass-through render. Its parameter map holds the row's names
// and kinds over values of its own. Its class blocks (those after "EfBase") are kept byte for
// byte and written back, so that a file read and written again loses nothing.
// A stored effect whose tag no row knows (a file of a later version, a damaged tag) is read into
// one as well: it keeps its tag and every block up to the layer's child list, draws nothing, and
// is written back unchanged.
#pragma once

#include <string>
#include <vector>

#include "layers/effect.h"
#include "layers/effectfactory.h"

namespace orvo {

class EffectPending : public Effect {
 public:
  explicit EffectPending(const EffectTypeRow& p_row);
  // The stand-in of a tag without a row.
  static SmartReference<Effect> unknownKind(EffectType p_tag);
  bool isUnknownKind() const { return m_row == &m_ownRow; }

  EffectType typeTag() const override { return m_row->tag; }
  std::string displayName() const override { return m_row->name; }
  // As the row's class answers: adjustments work on the composite below, projected and
  // map-driven kinds use positional data (their classes start in 3D projection).
  bool isAdjustment() const override;
  bool isNeighbourhoodFilter() const override;
  bool usesPositionalData() const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  // A stand-in of an unknown tag copies itself (the factory cannot make its kind).
  SmartReference<Effect> clone() const override;
  // The stored class blocks, each whole (header, field headers, data).
  const std::vector<std::vector<char>>& classBlocks() const { return m_blocks; }

 private:
  const EffectTypeRow* m_row;
  // The row of an unknown tag: the stored tag, its display name, no parameters.
  EffectTypeRow m_ownRow{};
  std::string m_ownName;
  std::vector<std::vector<char>> m_blocks;
  // Values behind the parameter map (every kind fits one of these).
  union Value {
    bool b;
    int32_t i;
    uint32_t u;
    float f;
  };
  Value m_values[32] = {};
  vect m_vects[2][kEffectChannels] = {};
  float m_channelFloats[4][kEffectChannels] = {};
  vect m_channelVects[4][kEffectChannels] = {};
};

}  // namespace orvo
