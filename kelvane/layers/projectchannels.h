// The fixed channel vocabulary of texture projects (24 material channels, id 24 meaning none),
// their display order, default values and default storage codes, and the eight storage format
// codes of a project's channels with the buffer format each code stands for.
#pragma once

#include <cstdint>

#include "image/channelformat.h"

namespace orvo {

constexpr int kProjectChannels = 24;
constexpr int kNoChannel = 24;

struct ProjectChannelInfo {
  const char* name;
  const char* shortLabel;
  const char* labels[4];  // full, medium, short, code
  bool color;
  int displayPosition;
  float defaultValue[4];
  int defaultCode;
};

// The table entry of a channel 0..23; null for any other id.
const ProjectChannelInfo* projectChannelInfo(int p_channel);
// The colour channels: 2, 3, 11, 13, 14, 17, 18 and 20.
bool isColorChannel(int p_channel);
// The channel at display position 0..23 (Albedo first, Mask last); 24 outside.
int channelAtDisplayPosition(int p_position);
// The first channel after p_channel in display order whose bit is set; 24 when p_channel is no
// channel or no later channel is set.
int nextActiveChannel(uint32_t p_mask, int p_channel);
// The first enabled channel in display order; 24 for an empty mask.
int firstEnabledChannel(uint32_t p_mask);
// The default storage code of a channel: 7 for Mask, Bump and anything else outside the table.
int channelTypeFlags(int p_channel);
// The default value; with p_full false a scalar channel has green and blue forced to 1.
void defaultChannelValue(int p_channel, bool p_full, float r_rgba[4]);
// Name of a channel ("None" above 23) and the id of a name (-1 when unknown; "Occlusion" is 7).
const char* projectChannelName(int p_channel);
int projectChannelByName(const char* p_name);

// Storage codes: bit 0 linear, bit 1 16 bits, bit 2 grayscale.
constexpr int kProjectFormatCodes = 8;
const char* projectFormatName(int p_code);  // "" outside 0..7
// The storage of a channel of code p_code: mode 0 the final channel without alpha, 1 a layer
// compositing buffer with alpha, 2 a full-resolution buffer with alpha. Codes outside 0..7
// give the start values (8-bit RGBA, hardware sRGB).
ChannelFormat channelBufferFormat(int p_code, int p_mode);

}  // namespace orvo
