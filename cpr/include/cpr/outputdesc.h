// The description record of render target sets (cpr::OutputDesc): what each render and
// load/store slot attaches. A plain value that points at, but does not own, its attachments.
#pragma once

#include <cstdint>

namespace cpr {

class Buffer;
class RenderBuffer;
class Texture;

enum RenderOutputSlot : uint8_t {
  RENDER_OUTPUT_COLOR0 = 0,
  RENDER_OUTPUT_COLOR1,
  RENDER_OUTPUT_COLOR2,
  RENDER_OUTPUT_COLOR3,
  RENDER_OUTPUT_COLOR4,
  RENDER_OUTPUT_COLOR5,
  RENDER_OUTPUT_COLOR6,
  RENDER_OUTPUT_COLOR7,
  RENDER_OUTPUT_DEPTH_STENCIL,  // slot 8
};

constexpr uint32_t kRenderOutputSlots = 9;
constexpr uint32_t kLoadStoreOutputSlots = 8;
// Colour and load/store attachments together.
constexpr uint32_t kCombinedOutputLimit = 8;

struct RenderOutputAttachment {
  const Texture* texture = nullptr;
  const RenderBuffer* renderBuffer = nullptr;  // used only when texture is null
  uint16_t slice = 0;                          // cube face, array layer or 3D slice
  uint8_t mipLevel = 0;

  bool occupied() const { return texture || renderBuffer; }
  bool valid(bool p_report) const;
};

struct LoadStoreOutputAttachment {
  const Texture* texture = nullptr;
  const Buffer* buffer = nullptr;  // used only when texture is null
  uint8_t mipLevel = 0;

  bool occupied() const { return texture || buffer; }
  bool valid(bool p_report) const;
};

struct OutputDesc {
  RenderOutputAttachment render[kRenderOutputSlots];  // colour 0-7, then depth/stencil
  LoadStoreOutputAttachment loadStore[kLoadStoreOutputSlots];

  bool valid(bool p_report) const;
};

}  // namespace cpr
