/*
 * Stands in for effects without a class of their own by keeping their stored form. The constructor
 * builds a parameter map from the row's text, deserialize lets the base read its block and then
 * collects the raw blocks that follow, and serialize writes them back in the same order. The row
 * pointer steers the rest: tag, name and answers about the kind come from it, and when it points
 * at the object's own row the effect is of an unknown kind, which widens the set of blocks kept
 * and changes how it is cloned.
 */
#include "layers/effectpending.h"

#include <cstring>

#include "core/serializer.h"
#include "core/stream.h"

namespace orvo {

namespace {

// The blocks an effect's classes write after "EfBase": their own ("Ef…", the generators'
// "g…"), the gradient set's and the dirt surface's.
bool isClassBlock(const std::string& p_name) {
  // This test has to come first, since "EfBase" also starts with "Ef". It opens the next effect's
  // data, so taking it as a class block would swallow the following effect.
  if (p_name == "EfBase") return false;
  if (p_name.compare(0, 2, "Ef") == 0 || (!p_name.empty() && p_name[0] == 'g')) return true;
  return p_name == "GradMap" || p_name == "Gradient" || p_name == "clrinfo" || p_name == "GrungSrf";
}

// The blocks of an effect of unknown kind: any up to the owner layer's child lists.
bool isUnknownKindBlock(const std::string& p_name) {
  // With no known names to go by, the end is recognised instead: the next effect, the next layer
  // or a child list.
  return p_name != "EfBase" && p_name != "LyrBase" && p_name != "colrKids" && p_name != "maskKids";
}

}  // namespace

SmartReference<Effect> EffectPending::unknownKind(EffectType p_tag) {
  static const EffectTypeRow kUnknownRow = {0, "EffectPending", "", "Effect", true, ""};
  // The constructor gets a row with the Normal flag set and no parameters, so the 24 channel bits
  // stay on and the map stays empty.
  EffectPending* effect = new EffectPending(kUnknownRow);
  effect->m_ownRow = kUnknownRow;
  effect->m_ownRow.tag = p_tag;
  effect->m_ownName = "Unknown Effect " + effectTagText(p_tag);
  // The row borrows the characters of m_ownName, so the name must be complete before this line and
  // must not change afterwards.
  effect->m_ownRow.name = effect->m_ownName.c_str();
  // From here isUnknownKind answers true, because it compares this address.
  effect->m_row = &effect->m_ownRow;
  return SmartReference<Effect>(effect);
}

SmartReference<Effect> EffectPending::clone() const {
  // The base clone goes through the factory, which gives null for a tag without a row.
  if (!isUnknownKind()) return Effect::clone();
  SmartReference<Effect> copy = unknownKind(m_row->tag);
  copy->owner = owner;
  copy->channelBits = channelBits;
  copySettingsInto(*copy);
  return copy;
}

EffectPending::EffectPending(const EffectTypeRow& p_row) : m_row(&p_row) {
  // Clears bit 1, the Normal channel: 0x00FFFFFF becomes 0x00FFFFFD.
  if (!p_row.normal) channelBits &= ~2u;
  // The row's parameter names and kinds over values of this stand-in; the kinds without a
  // plain value (projector, surface, gradients, levels, curves) name no member.
  std::string list = p_row.parameters;
  // Each counter hands out the next free slot of its own array; the modulo keeps the index in
  // range.
  size_t start = 0, plain = 0, vects = 0, floats = 0, channelVects = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    start = end + 1;
    const size_t colon = item.rfind(':');
    if (colon == std::string::npos) continue;
    const std::string name = item.substr(0, colon);
    // For an item that ends in ':' this reads the string's terminating zero, which matches no
    // case, so the item is skipped.
    const char kind = item[colon + 1];
    switch (kind) {
      case 'b': registerParameter(name, EffectParameterKind::Bool, typeid(bool), &m_values[plain++ % 32].b); break;
      case 'i': registerParameter(name, EffectParameterKind::Int, typeid(int32_t), &m_values[plain++ % 32].i); break;
      case 'u':
        registerParameter(name, EffectParameterKind::Unsigned, typeid(uint32_t), &m_values[plain++ % 32].u);
        break;
      case 'f': registerParameter(name, EffectParameterKind::Float, typeid(float), &m_values[plain++ % 32].f); break;
      case 'v':
        // The kind is Vect but the recorded type is the 24-entry array, so typed access must ask
        // for vect[kEffectChannels].
        registerParameter(name, EffectParameterKind::Vect, typeid(vect[kEffectChannels]), m_vects[vects++ % 2]);
        break;
      case 'F':
        registerParameter(name, EffectParameterKind::ChannelFloats, typeid(float[kEffectChannels]),
                          m_channelFloats[floats++ % 4]);
        break;
      case 'V':
        registerParameter(name, EffectParameterKind::ChannelVects, typeid(vect[kEffectChannels]),
                          m_channelVects[channelVects++ % 4]);
        break;
      case 'p': registerParameter(name, EffectParameterKind::Projector, typeid(void), nullptr); break;
      case 'm': registerParameter(name, EffectParameterKind::MaterialSurface, typeid(void), nullptr); break;
      case 'g': registerParameter(name, EffectParameterKind::GradientMap, typeid(void), nullptr); break;
      case 'G': registerParameter(name, EffectParameterKind::ChannelGradients, typeid(void), nullptr); break;
      case 'L': registerParameter(name, EffectParameterKind::Levels, typeid(void), nullptr); break;
      case 'S': registerParameter(name, EffectParameterKind::Curves, typeid(void), nullptr); break;
      default: break;
    }
  }
}

// The tag of an unknown kind has no row and so matches none of these.
bool EffectPending::isAdjustment() const {
  for (const char* tag : {"BLUR", "SHRP", "CURV", "LEVL", "GRMP", "HSVF", "INVT"})
    if (m_row->tag == effectTag(tag)) return true;
  return false;
}

bool EffectPending::isNeighbourhoodFilter() const {
  return m_row->tag == effectTag("BLUR") || m_row->tag == effectTag("SHRP");
}

bool EffectPending::usesPositionalData() const {
  // The std::string makes the comparisons below compare characters, not pointers. BLUR has base
  // Effect3D, so it is positional as well as an adjustment.
  const std::string base = m_row->base;
  return base == "Effect3D" || base == "EffectMapped" || base == "EffectGenerator";
}

bool EffectPending::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  Stream* stream = r_serializer.stream;
  if (!found || !stream) return found;
  // Reading a second time replaces the kept blocks instead of adding to them.
  m_blocks.clear();
  while (!stream->atEnd()) {
    const int64_t start = stream->tell();
    Serializer::BlockHeader header;
    char raw[16];
    if (stream->read(raw, 16) != 16) {
      stream->seek(start);
      break;
    }
    std::memcpy(&header.name, raw, 8);
    std::memcpy(&header.fieldCount, raw + 8, 4);
    std::memcpy(&header.dataSize, raw + 12, 4);
    // A block is a 16-byte header, 16 bytes per field header, then the data: 3 fields and 20 data
    // bytes give 68 here and 84 for the whole block. Widening first keeps the product from
    // overflowing 32 bits.
    const int64_t rest = int64_t(header.fieldCount) * 16 + header.dataSize;
    const std::string name = serializerNameText(header.name);
    // The size is checked against the bytes left before memory is allocated for it. A refused
    // block is handed back by seeking to its header, so the next reader finds it whole.
    if (!(isUnknownKind() ? isUnknownKindBlock(name) : isClassBlock(name)) || rest > stream->size() - stream->tell()) {
      stream->seek(start);
      break;
    }
    std::vector<char> block(size_t(16 + rest));
    std::memcpy(block.data(), raw, 16);
    if (stream->read(block.data() + 16, rest) != rest) {
      stream->seek(start);
      break;
    }
    m_blocks.push_back(std::move(block));
  }
  // Stopping early is no failure: the base block was found, and what was not taken stays in the
  // stream.
  return true;
}

bool EffectPending::serialize(Serializer& r_serializer) const {
  bool ok = Effect::serialize(r_serializer);
  for (const std::vector<char>& block : m_blocks) {
    if (!r_serializer.stream) return false;
    // The write stands before "&& ok" so that later blocks are still written after an earlier
    // failure, while the result stays false.
    ok = r_serializer.stream->write(block.data(), int64_t(block.size())) == int64_t(block.size()) && ok;
  }
  return ok;
}

}  // namespace orvo
