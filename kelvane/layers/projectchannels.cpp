/*
 * Answers questions about a project's 24 material channels from one constant table indexed by
 * channel id, plus a list that turns display positions back into ids. Lookups by id go through
 * projectChannelInfo, whose null result for a bad id becomes a fallback in the caller, such as 24,
 * 7 or "None". The searches over a channel mask walk the display list, so they follow display
 * order rather than id order. channelBufferFormat stands apart: it turns a storage code and a
 * buffer mode into a texture format, and its result also depends on the compositor tuning bytes.
 */
#include "layers/projectchannels.h"

#include <cstring>

#include "layers/compositortuning.h"

namespace orvo {

namespace {

// The row index is the channel id, so moving a row changes what ids and mask bits mean.
// displayPosition must stay the inverse of kDisplayOrder: Roughness is row 5 with position 2, and
// kDisplayOrder[2] is 5.
const ProjectChannelInfo kChannels[kProjectChannels] = {
    {"Mask", "Mask", {"Mask", "Mask", "Mask", "MA"}, false, 23, {1, 1, 1, 1}, 7},
    {"Normal", "Normal", {"Normal", "Normal", "Norm", "NM"}, false, 6, {0.5f, 0.5f, 1, 1}, 1},
    {"Albedo", "Albedo", {"Albedo", "Albedo", "Albedo", "AL"}, true, 0, {1, 1, 1, 1}, 0},
    {"Specular", "Spec.", {"Specular", "Spec", "Spec", "SP"}, true, 4, {0.04f, 0.04f, 0.04f, 1}, 0},
    {"Gloss", "Gloss", {"Gloss", "Gloss", "Gloss", "GO"}, false, 3, {0.7f, 0.7f, 0.7f, 1}, 5},
    {"Roughness", "Rough", {"Roughness", "Rough", "Rough", "RO"}, false, 2, {0.3f, 0.3f, 0.3f, 1}, 5},
    {"Metalness", "Metal", {"Metalness", "Metal", "Metal", "ME"}, false, 5, {0, 0, 0, 1}, 5},
    {"Ambient Occlusion", "AO", {"Ambient Occlusion", "Amb Occ", "Am Oc", "AO"}, false, 8, {1, 1, 1, 1}, 5},
    {"Cavity", "Cavity", {"Cavity", "Cavity", "Cav", "CV"}, false, 10, {1, 1, 1, 1}, 5},
    {"Transparency", "Transpar.", {"Transparency", "Transpar", "Transp", "TS"}, false, 11, {1, 1, 1, 1}, 5},
    {"Displacement", "Disp.", {"Displacement", "Displace", "Disp", "DI"}, false, 9, {0.5f, 0.5f, 0.5f, 1}, 5},
    {"Albedo (Metal)", "Albedo (m)", {"Albedo(Metal)", "Albedo M", "Alb M", "AM"}, true, 1, {1, 1, 1, 1}, 0},
    {"Bump", "Bump", {"Bump", "Bump", "Bump", "BU"}, false, 7, {0.5f, 0.5f, 0.5f, 1}, 7},
    {"Emissive", "Emiss", {"Emissive", "Emissive", "Emiss", "EM"}, true, 12, {0, 0, 0, 1}, 0},
    {"Scatter", "Scatter", {"Scatter", "Scatter", "Scat", "SC"}, true, 13, {0, 0, 0, 1}, 0},
    {"Transmission Mask", "Transmiss.", {"Transmission Mask", "Trans Msk", "Tr Ma", "TM"}, false, 14, {1, 1, 1, 1}, 5},
    {"Anisotropic Dir.", "Aniso.", {"Anisotropic Dir", "Ansio Dir", "Aniso", "AD"}, false, 15, {0.5f, 1, 0.5f, 1}, 1},
    {"Fuzz", "Fuzz", {"Fuzz", "Fuzz", "Fuzz", "FZ"}, true, 16, {0, 0, 0, 1}, 0},
    {"Sheen", "Sheen", {"Sheen", "Sheen", "Sheen", "SH"}, true, 17, {0, 0, 0, 1}, 0},
    {"Sheen Roughness", "Sheen Ro.", {"Sheen Roughness", "Sheen Ro", "Sh Ro", "SR"}, false, 18, {0.5f, 0.5f, 0.5f, 1}, 5},
    {"Custom", "Custom", {"Custom", "Custom", "Cust", "CU"}, true, 22, {1, 1, 1, 1}, 0},
    {"Refraction Depth", "Ref. Depth", {"Refraction Depth", "Ref Depth", "R Dep", "RD"}, false, 19, {1, 1, 1, 1}, 1},
    {"Glint", "Glint", {"Glint", "Glint", "Glint", "GL"}, false, 20, {1, 1, 1, 1}, 5},
    {"Glint Roughness", "Glint Ro.", {"Glint Roughness", "Glint Ro", "Gl Ro", "GR"}, false, 21, {0.5f, 0.5f, 0.5f, 1}, 5},
};

// nextActiveChannel takes its start from the table's displayPosition and then reads this list, so
// an id moved here alone would make that search skip or repeat channels.
const int kDisplayOrder[kProjectChannels] = {2, 11, 5, 4, 3, 6, 1, 12, 7, 10, 8, 9,
                                             13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20, 0};

// These are not colours, yet defaultChannelValue must not treat them as scalars: channel 1's
// default of 0.5, 0.5, 1 would lose its green to 1.
bool isVectorChannel(int p_channel) { return p_channel == 1 || p_channel == 16 || p_channel == 21; }

}  // namespace

const ProjectChannelInfo* projectChannelInfo(int p_channel) {
  return p_channel >= 0 && p_channel < kProjectChannels ? &kChannels[p_channel] : nullptr;
}

bool isColorChannel(int p_channel) {
  const ProjectChannelInfo* info = projectChannelInfo(p_channel);
  return info && info->color;
}

int channelAtDisplayPosition(int p_position) {
  return p_position >= 0 && p_position < kProjectChannels ? kDisplayOrder[p_position] : kNoChannel;
}

int nextActiveChannel(uint32_t p_mask, int p_channel) {
  const ProjectChannelInfo* info = projectChannelInfo(p_channel);
  if (!info) return kNoChannel;
  // The search starts one position past p_channel, whose own bit is not looked at. With bits 2 and
  // 5 set and channel 2 given, position 1 (channel 11) is off and position 2 yields channel 5.
  for (int p = info->displayPosition + 1; p < kProjectChannels; ++p)
    if (p_mask & (1u << kDisplayOrder[p])) return kDisplayOrder[p];
  return kNoChannel;
}

int firstEnabledChannel(uint32_t p_mask) {
  for (int p = 0; p < kProjectChannels; ++p)
    if (p_mask & (1u << kDisplayOrder[p])) return kDisplayOrder[p];
  return kNoChannel;
}

int channelTypeFlags(int p_channel) {
  const ProjectChannelInfo* info = projectChannelInfo(p_channel);
  return info ? info->defaultCode : 7;
}

void defaultChannelValue(int p_channel, bool p_full, float r_rgba[4]) {
  const ProjectChannelInfo* info = projectChannelInfo(p_channel);
  static const float kNone[4] = {0, 0, 0, 1};
  std::memcpy(r_rgba, info ? info->defaultValue : kNone, sizeof(float) * 4);
  // Red and alpha stay as they are: Roughness goes from 0.3, 0.3, 0.3, 1 to 0.3, 1, 1, 1. An
  // unknown id keeps 0, 0, 0, 1 either way.
  if (!p_full && info && !info->color && !isVectorChannel(p_channel)) r_rgba[1] = r_rgba[2] = 1.0f;
}

const char* projectChannelName(int p_channel) {
  const ProjectChannelInfo* info = projectChannelInfo(p_channel);
  return info ? info->name : "None";
}

int projectChannelByName(const char* p_name) {
  if (!p_name) return -1;
  for (int c = 0; c < kProjectChannels; ++c)
    if (std::strcmp(kChannels[c].name, p_name) == 0) return c;
  // The table spells channel 7 "Ambient Occlusion", so the shorter name needs its own test.
  // Matching is exact, case included, and against the full name, not the labels. A miss gives -1
  // here, not kNoChannel.
  return std::strcmp(p_name, "Occlusion") == 0 ? 7 : -1;
}

const char* projectFormatName(int p_code) {
  static const char* const kNames[kProjectFormatCodes] = {
      "RGB 8-bit (sRGB)",       "RGB 8-bit (Linear)",       "RGB 16-bit (sRGB)",       "RGB 16-bit (Linear)",
      "Grayscale 8-bit (sRGB)", "Grayscale 8-bit (Linear)", "Grayscale 16-bit (sRGB)", "Grayscale 16-bit (Linear)"};
  return p_code >= 0 && p_code < kProjectFormatCodes ? kNames[p_code] : "";
}

ChannelFormat channelBufferFormat(int p_code, int p_mode) {
  ChannelFormat format;
  format.sRGB = true;
  format.manualSRGB = false;
  format.bitsPerChannel = 8;
  format.channelCount = 4;
  if (p_code < 0 || p_code >= kProjectFormatCodes) return format;
  const uint8_t* tuning = compositorTuning();
  const int rgb = p_mode != 0 ? 4 : 3;
  const int gray = p_mode != 0 ? 2 : 1;
  // Both flags can be true in mode 1 only. Bytes 6 and 13 widen code 0 alone, while byte 7 widens
  // codes 0, 1 and 5.
  const bool hp = p_mode == 1 && (tuning[6] || tuning[13]);
  const bool hpl = p_mode == 1 && tuning[7];
  format.channelCount = (p_code & 4) ? gray : rgb;
  switch (p_code) {
    case 0:
      // Widening swaps hardware sRGB for manual sRGB, so one of the two flags is set and not both.
      // Code 0 in mode 1 with tuning byte 7 set gives four channels of 16 bits, converted
      // manually.
      format.bitsPerChannel = (hp || hpl) ? 16 : 8;
      format.sRGB = format.bitsPerChannel == 8;
      format.manualSRGB = format.bitsPerChannel == 16;
      break;
    case 1:
    case 5:
      format.bitsPerChannel = hpl ? 16 : 8;
      format.sRGB = false;
      break;
    case 2:
      format.bitsPerChannel = 16;
      format.sRGB = false;
      format.manualSRGB = p_mode == 1;
      break;
    // Code 4 is stored with 16 bits although its name says 8, and shares its format with code 6:
    // one channel in mode 0, two in the other modes.
    case 4:
    case 6:
      format.bitsPerChannel = 16;
      format.sRGB = false;
      format.manualSRGB = true;
      break;
    default:  // 3, 7
      format.bitsPerChannel = 16;
      format.sRGB = false;
      break;
  }
  return format;
}

}  // namespace orvo
