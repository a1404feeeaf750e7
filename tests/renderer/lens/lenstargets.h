// Synthetic frames for the lens effects: a half-float colour target with its output, a
// view-distance texture (R32F, as the prepass writes it) and read-back of the colour as
// floats, top row first, with infinities and non-numbers kept as they are.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"

namespace lenstest {

inline uint16_t toHalf(float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
  const uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent <= 0) return uint16_t(sign);
  if (exponent >= 31) return uint16_t(sign | 0x7C00u);
  return uint16_t(sign | uint32_t(exponent) << 10 | (mantissa + 0x1000u) >> 13);
}

inline float fromHalf(uint16_t p_half) {
  const uint32_t exponent = (p_half >> 10) & 31u, mantissa = p_half & 1023u;
  const float sign = (p_half & 0x8000u) ? -1.0f : 1.0f;
  if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
  if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
  return sign * std::ldexp(float(mantissa | 1024u), int(exponent) - 25);
}

// RGBA pixels, top row first.
struct Frame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> rgba;

  float* at(uint32_t p_x, uint32_t p_y) { return &rgba[(size_t(p_y) * width + p_x) * 4]; }
  const float* at(uint32_t p_x, uint32_t p_y) const { return &rgba[(size_t(p_y) * width + p_x) * 4]; }
};

struct Target {
  cpr::Texture color;
  cpr::Output output;
  cpr::Texture copy;  // the alpha call's copy target
  cpr::Output copyOutput;
  cpr::Texture depth;

  bool create(const Frame& p_frame, const std::vector<float>& p_distances) {
    cpr::TextureDesc desc;
    desc.width = uint16_t(p_frame.width);
    desc.height = uint16_t(p_frame.height);
    desc.format = cpr::RGBA_FLOAT16;
    desc.renderTarget = 1;
    std::vector<uint16_t> halves(p_frame.rgba.size());
    for (size_t i = 0; i < halves.size(); ++i) halves[i] = toHalf(p_frame.rgba[i]);
    if (!color.createWithData(desc, halves.data()) || !output.createFromTexture(&color, nullptr)) return false;
    if (!copy.createWithData(desc, nullptr) || !copyOutput.createFromTexture(&copy, nullptr)) return false;
    cpr::TextureDesc depthDesc = desc;
    depthDesc.format = cpr::R_FLOAT32;
    depthDesc.renderTarget = 0;
    return depth.createWithData(depthDesc, p_distances.data());
  }

  Frame read() {
    Frame frame;
    frame.width = color.getDesc().width;
    frame.height = color.getDesc().height;
    std::vector<uint16_t> halves(size_t(frame.width) * frame.height * 4);
    cpr::Render::setOutput(&output);
    cpr::Render::copyOutputToMemory(halves.data(), cpr::Rect{0, 0, int32_t(frame.width), int32_t(frame.height)}, 0);
    cpr::Render::setOutput(nullptr);
    frame.rgba.resize(halves.size());
    // Rows come bottom-up.
    const size_t row = size_t(frame.width) * 4;
    for (uint32_t y = 0; y < frame.height; ++y)
      for (size_t i = 0; i < row; ++i)
        frame.rgba[y * row + i] = fromHalf(halves[(frame.height - 1 - y) * row + i]);
    return frame;
  }
};

// The frame as the half-float target holds it.
inline Frame asStored(Frame p_frame) {
  for (float& value : p_frame.rgba) value = fromHalf(toHalf(value));
  return p_frame;
}

inline bool allFinite(const Frame& p_frame) {
  for (float value : p_frame.rgba)
    if (!std::isfinite(value)) return false;
  return true;
}

}  // namespace lenstest
