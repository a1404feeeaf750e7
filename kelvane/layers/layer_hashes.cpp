// The composite hashes of a layer. A mask stack's layers are reached twice on channel 0 (once
// through their own channel hash, once through the owner's mask-stack hash), so one top-level
// call keeps the sub-results it has already computed: nested masks cost linear time, not
// time doubling with each level.
#include <cstring>
#include <map>
#include <tuple>

#include "layers/layer.h"

namespace orvo {

struct Layer::HashMemo {
  // (layer, kind, channel, with-mask): kind 0 channel hash, 1 mask-stack hash.
  std::map<std::tuple<const Layer*, int, int, bool>, uint64_t> values;
};

namespace {

uint64_t feedFloat(uint64_t p_hash, float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, 4);
  return layerHashU32(p_hash, bits);
}

}  // namespace

uint64_t Layer::channelHash(const LayerHashQuery& p_query) const {
  HashMemo memo;
  return channelHashMemo(p_query, memo);
}

uint64_t Layer::maskStackHash(const LayerHashQuery& p_query) const {
  HashMemo memo;
  return maskStackHashMemo(p_query, memo);
}

uint64_t Layer::channelHashMemo(const LayerHashQuery& p_query, HashMemo& r_memo) const {
  const int channel = p_query.channel;
  if (channel < 0 || channel >= kLayerChannels) return kLayerHashBasis;
  if (!affectsChannel(channel, !p_query.skipVisibility)) return kLayerHashBasis;
  const auto key = std::make_tuple(this, 0, channel, p_query.withMask);
  auto known = r_memo.values.find(key);
  if (known != r_memo.values.end()) return known->second;

  uint64_t hash = kLayerHashBasis;
  hash = layerHashByte(hash, visible ? 1 : 0);
  hash = layerHashByte(hash, isMaskDisabledEffective() ? 1 : 0);
  hash = feedFloat(hash, channelOpacity[channel]);
  hash = feedFloat(hash, opacityMultiplier);
  hash = layerHashU32(hash, uint32_t(blendMode[channel]));
  const bool channelBit = ((channelMask >> channel) & 1u) != 0;
  hash = layerHashByte(hash, channelBit ? 1 : 0);
  const bool inMaskStack = isInMaskStack();
  if (channel != 0 || inMaskStack) {
    if (contentEffect && (inMaskStack || channelBit)) hash = layerHashMix(hash, contentEffect->settingsHash(channel));
    for (const SmartReference<Layer>& child : children) {
      if (child.get() != p_query.skip) hash = layerHashMix(hash, child->channelHashMemo(p_query, r_memo));
    }
  }
  if (channel == 0 || p_query.withMask) hash = layerHashMix(hash, maskStackHashMemo(p_query, r_memo));
  r_memo.values[key] = hash;
  return hash;
}

uint64_t Layer::maskStackHashMemo(const LayerHashQuery& p_query, HashMemo& r_memo) const {
  // A hidden layer's stack is not seen; the layer's own opacity in the Mask channel does not
  // touch its mask, so a layer at Mask opacity 0 still hashes what its mask is made of.
  if (!p_query.skipVisibility && !isRoot() && (!visible || opacityMultiplier <= 0.0f)) return kLayerHashBasis;
  if (!affectsChannel(0, false)) return kLayerHashBasis;
  const auto key = std::make_tuple(this, 1, 0, true);
  auto known = r_memo.values.find(key);
  if (known != r_memo.values.end()) return known->second;

  LayerHashQuery maskQuery = p_query;
  maskQuery.channel = 0;
  maskQuery.withMask = true;
  uint64_t hash = kLayerHashBasis;
  if (maskBaseEffect) hash = layerHashMix(hash, maskBaseEffect->settingsHash(0));
  for (const SmartReference<Layer>& mask : masks) hash = layerHashMix(hash, mask->channelHashMemo(maskQuery, r_memo));
  if (contentEffect) hash = layerHashMix(hash, contentEffect->settingsHash(0));
  for (const SmartReference<Layer>& child : children) {
    hash = layerHashMix(hash, child->channelHashMemo(maskQuery, r_memo));
  }
  r_memo.values[key] = hash;
  return hash;
}

uint64_t Layer::maskChannelHash() const {
  uint64_t hash = kLayerHashBasis;
  if (affectsChannel(0, true)) {
    hash = layerHashByte(hash, visible ? 1 : 0);
    hash = feedFloat(hash, channelOpacity[0]);
    hash = feedFloat(hash, opacityMultiplier);
    hash = layerHashU32(hash, uint32_t(blendMode[0]));
    if (maskBaseEffect) hash = layerHashMix(hash, maskBaseEffect->settingsHash(0));
    if (contentEffect && isInMaskStack()) hash = layerHashMix(hash, contentEffect->settingsHash(0));
    for (const SmartReference<Layer>& mask : masks) hash = layerHashMix(hash, mask->maskChannelHash());
  }
  for (const SmartReference<Layer>& child : children) hash = layerHashMix(hash, child->maskChannelHash());
  return hash;
}

}  // namespace orvo
