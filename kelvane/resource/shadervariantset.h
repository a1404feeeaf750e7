// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Shader variant sets: one shader program by its stage files and a list of optional defines,
// handing out the compiled program for any combination of those defines given as a bit mask
// (bit i = define i). Variants come from the shader resources (shaderresource.h), so a variant
// with the same files and defines as another set's is compiled once.
//
// A variant whose program cannot be requested (a stage file that cannot be read) is
// remembered as empty and gives null until the files or defines change.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "resource/shaderdefines.h"
#include "resource/shaderresource.h"

namespace cpr {
class Buffer;
class Texture;
}  // namespace cpr

namespace orvo {

class ShaderVariantSet {
 public:
  ShaderVariantSet() = default;

  // The stage files of a graphics program; drop all variants.
  void setShaders(const std::string& p_vertexFile, const std::string& p_pixelFile);
  // The file of a compute program (which then replaces the graphics stages); drops all variants.
  void setComputeShader(const std::string& p_computeFile);
  // Appends a define (no value); drops all variants. Returns its mask bit, 1 << (index % 32).
  uint32_t addDefine(const std::string& p_name);
  // Forgets every variant.
  void clearVariants() { m_variants.clear(); }

  // The program of the defines whose bits are set (bits past the defines select nothing),
  // its compile finished; null when the variant could not be requested. The shader may still
  // be invalid when compiling or linking failed.
  cpr::Shader* getShader(uint32_t p_mask);
  // The shader resource of the variant (requested when missing); empty as above.
  SmartReference<ShaderResource> getVariant(uint32_t p_mask);

  size_t variantCount() const { return m_variants.size(); }
  size_t defineCount() const { return m_defines.size(); }

 private:
  std::string m_vertexFile;
  std::string m_pixelFile;
  std::string m_computeFile;
  std::map<uint32_t, SmartReference<ShaderResource>> m_variants;
  std::vector<ShaderDefine> m_defines;
};

// The average-colour buffer: 16 bytes of four uints, writable by compute shaders and readable
// as raw data. A colour (0-1 floats) is stored as (round(r x 255), round(g x 255),
// round(b x 255), 1) with round(x) = floor(x + 0.5).
bool createAverageColorBuffer(cpr::Buffer& r_buffer, const float* p_rgb);
bool createAverageColorBuffer(cpr::Buffer& r_buffer, const uint32_t* p_values);
bool setAverageColorBuffer(cpr::Buffer& r_buffer, const float* p_rgb);
bool setAverageColorBuffer(cpr::Buffer& r_buffer, const uint32_t* p_values);

// The GPU averager: writes (0, 0, 0, 1) into the buffer, then the average colour of the source
// texture (weighted by the red channel of the mask, when given) as above, computed by
// "data/shader/paint/averager.comp" (with "USE_PIXEL_MASK" for a mask). Leaves its output and
// shader current. Does nothing (the buffer keeps its contents) when the program is missing or
// did not compile.
void computeAverageColor(cpr::Buffer& r_buffer, const cpr::Texture* p_source, const cpr::Texture* p_mask);
// Lets go of the averager's programs (before the device is shut down); the next average sets
// the averager up again.
void releaseAverager();

}  // namespace orvo
