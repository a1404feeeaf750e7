// GradientMap: the 24 channel gradients of a layer effect, one GradientData and one invert
// flag per texture-project channel, with the operations the effects call: initialisation from
// their constructors, reset, the settings hash, the "GradMap" block after their own block, the
// stasis round trip of the built textures and the binding of a channel's lookup texture
// ("tTextureGradient") and invert flag ("uInvertGradient") to the current shader.
//
// The panel that edits a set owns its preview and invert controls; the set only points at
// them. Main thread only.
#pragma once

#include <cstdint>

#include "gui/gradientdata.h"
#include "layers/projectchannels.h"

namespace orvo {

class Button;
class ImageBox;
class LayerProject;
class Serializer;

struct GradientMap {
  GradientMap() = default;
  GradientMap(const GradientMap&) = delete;
  GradientMap& operator=(const GradientMap&) = delete;

  GradientData gradients[kProjectChannels];  // by channel number
  bool invert[kProjectChannels] = {};        // the effect output runs reversed along the gradient
  // Bit c: channel c is edited in the panel (the last init or reset mask).
  uint32_t channelMask = 0xFFFFFF;
  ImageBox* previews[kProjectChannels] = {};     // the channel panels' previews; not owned
  Button* invertButtons[kProjectChannels] = {};  // the channel panels' invert buttons; not owned
};

// Fresh default ramps (weights 0.5) for the channels in the mask, their textures built; every
// invert flag off and the control pointers cleared. The mask becomes the channel mask.
void initChannelGradients(GradientMap& r_set, uint32_t p_mask);
// Back to black-to-white with invert off for the channels in the mask (a gradient without
// exactly two handles is reset first; two handles keep their positions and weights); with
// p_refreshPreviews a channel's preview shows its new sRGB texture.
void resetChannelGradients(GradientMap& r_set, bool p_refreshPreviews, uint32_t p_mask);
// makeGrayscale (on) or expandGrayscale (off) on the channel's gradient.
void setChannelGradientGray(GradientMap& r_set, int p_channel, bool p_gray);
// The channel's part of an effect's settings hash.
uint64_t channelGradientHash(const GradientMap& p_set, int p_channel, uint64_t p_seed);
// The "GradMap" block (channel count, invert flags, the mask) and the "Gradient" blocks of the
// channels in the mask; false when the stream failed.
bool writeChannelGradients(const GradientMap& p_set, Serializer& r_serializer, uint32_t p_mask);
// Reads them back; nothing changes without a "GradMap" block. A stored channel count outside
// 0..24 is held to it. The channel mask and the textures are not touched.
void readChannelGradients(GradientMap& r_set, Serializer& r_serializer);

// The stasis key of a set from its effect's stasis key.
uint64_t gradientStasisKey(uint64_t p_effectKey);
// Whether the channel's output has fewer than three components: from the project's storage
// code of the channel, or without a project from the channel's usual kind.
bool gradientChannelIsSingle(const LayerProject* p_project, int p_channel);
// Parks the built textures of every channel under the effect's key (false when not stored).
bool storeGradientsToStasis(const LayerProject* p_project, const GradientMap& p_set, uint64_t p_effectKey);
// Takes the record back (consuming it): a channel whose gradient still hashes as stored and
// whose single-channel state is unchanged adopts the stored textures. Returns the mask of the
// channels that did.
uint32_t restoreGradientsFromStasis(const LayerProject* p_project, GradientMap& r_set, uint64_t p_effectKey);
// The same for a list of 24 gradients kept outside a set (the colour or alpha gradients of the
// channel gradient editor).
bool storeGradientsToStasis(const LayerProject* p_project, const GradientData* p_gradients, uint64_t p_effectKey);
uint32_t restoreGradientsFromStasis(const LayerProject* p_project, GradientData* r_gradients, uint64_t p_effectKey);

// Brings the channel's textures up to date and binds its lookup texture (sRGB-blended for
// colour channels) and invert flag to the current shader. A channel whose textures could not
// be made binds the default ramp's pair.
void bindChannelGradient(GradientMap& r_set, int p_channel);

}  // namespace orvo
