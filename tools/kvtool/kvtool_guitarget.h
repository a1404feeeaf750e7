// The offscreen target of the kvtool gui drawing verbs: W x H GUI units at a scale,
// ceil(units x scale) pixels of 8-bit RGBA written as sRGB, cleared to 0, with an orthographic
// projection over the units; saved to PNG (rows from the top).
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"

namespace kvtool {

inline bool parseGuiFloat(const std::string& p_text, float& r_value) {
  double value = 0.0;
  if (!parseDouble(p_text, value)) return false;
  r_value = static_cast<float>(value);
  return true;
}

// A JSON string literal of the text (quotes, backslashes and control characters escaped).
inline std::string guiJsonString(const std::string& p_text) {
  std::string out = "\"";
  for (unsigned char c : p_text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Saves the bound output's W x H BGRA8 pixels to an image file (PNG: rows from the top).
inline bool saveBoundOutput(uint32_t p_width, uint32_t p_height, const std::string& p_path) {
  orvo::ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::BGRA8;
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!image || !image->isAllocated()) return false;
  if (!cpr::Render::copyOutputToMemory(image->level(0, 0).data,
                                       cpr::Rect{0, 0, static_cast<int32_t>(p_width), static_cast<int32_t>(p_height)}, 0))
    return false;
  return orvo::saveImageFile(image, p_path.c_str());
}

class GuiTarget {
 public:
  bool create(float p_width, float p_height, float p_scale) {
    m_width = static_cast<uint32_t>(std::ceil(p_width * p_scale));
    m_height = static_cast<uint32_t>(std::ceil(p_height * p_scale));
    if (m_width == 0 || m_height == 0 || m_width > 8192 || m_height > 8192) return false;
    cpr::TextureDesc desc;
    desc.width = static_cast<uint16_t>(m_width);
    desc.height = static_cast<uint16_t>(m_height);
    desc.format = cpr::BGRA8;
    desc.sRGB = 1;
    desc.renderTarget = 1;
    if (!m_texture.create(desc, nullptr, 0) || !m_output.createFromTexture(&m_texture, nullptr)) return false;
    cpr::Render::setOutput(&m_output);
    cpr::Render::setScissor({0, 0, static_cast<int32_t>(m_width), static_cast<int32_t>(m_height)});
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
    cpr::Mat::setMode(cpr::Mat::PROJECTION);
    cpr::Mat::ortho(0, p_width, 0, p_height, -1, 1, 0);
    cpr::Mat::setMode(cpr::Mat::MODEL);
    return true;
  }
  ~GuiTarget() { cpr::Render::setOutput(nullptr); }

  bool save(const std::string& p_path) { return saveBoundOutput(m_width, m_height, p_path); }


 private:
  uint32_t m_width = 0, m_height = 0;
  cpr::Texture m_texture;
  cpr::Output m_output;
};

}  // namespace kvtool
