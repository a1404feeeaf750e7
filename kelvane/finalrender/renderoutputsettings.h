// RenderOutputSettings: what one final render is asked to produce: the size, the output format
// code, the quality, alpha, the tile edges and the camera and timeline it renders with. Passed
// by value; the callers fill it.
//
// Format codes: 0 jpg, 1 png, 2 tga, 3 psd, 4 psd 16-bit, 5 exr 16-bit, 6 exr 32-bit, 7 dds,
// 8 dds (second variant), 9 pfm, 10 avi, 11 mp4, 12 decide from the path.
#pragma once

#include <cstdint>

namespace orvo {

class CameraSceneObject;
class Timeline;

struct RenderOutputSettings {
  uint32_t width = 1920;
  uint32_t height = 1080;
  uint32_t format = 12;
  int32_t quality = 100;          // 100 for stills; for videos the video quality
  bool alpha = false;             // kept only for formats 1 to 8
  uint32_t tileSize = 2048;       // tile edge of ray-traced renders
  uint32_t untracedTileSize = 8192;  // tile edge without ray tracing
  bool isSequence = false;        // progress advances per frame instead of per pass
  // A still that falls back to the output directory may replace a file of that name there;
  // without it the fallback is numbered beside the older file (name_001.png ...).
  bool overwrite = true;
  CameraSceneObject* camera = nullptr;
  Timeline* timeline = nullptr;
};

// Whether a format code keeps an alpha channel (1 to 8).
inline bool renderFormatKeepsAlpha(uint32_t p_format) { return p_format >= 1 && p_format <= 8; }

}  // namespace orvo
