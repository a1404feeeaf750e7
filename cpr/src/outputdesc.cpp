// Validation of output descriptions and their attachments.
#include "cpr/buffer.h"
#include "cpr/error.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/outputdesc";

namespace {

// The size and sample count a render attachment contributes (description size of the texture
// or render buffer, whatever level is attached; textures have one sample).
void attachmentShape(const RenderOutputAttachment& p_attachment, uint32_t& r_width, uint32_t& r_height,
                     uint32_t& r_samples) {
  // Precondition: the attachment is occupied. The else branch dereferences renderBuffer without a
  // check, so both callers skip empty slots first.
  if (p_attachment.texture) {
    r_width = p_attachment.texture->getDesc().width;
    r_height = p_attachment.texture->getDesc().height;
    r_samples = 1;
  } else {
    r_width = p_attachment.renderBuffer->getDesc().width;
    r_height = p_attachment.renderBuffer->getDesc().height;
    r_samples = p_attachment.renderBuffer->getDesc().sampleCount;
  }
}

}  // namespace

// Checks one attachment by itself; rules between attachments, such as equal sizes, belong to
// OutputDesc::valid. The first broken rule ends the check, and p_report decides only whether it is
// logged, not the result.
bool RenderOutputAttachment::valid(bool p_report) const {
  const char* kFunction = "cpr::RenderOutputAttachment::valid";
  // An empty slot is valid, since a description normally leaves many of its nine slots unused.
  if (!occupied()) return true;
  uint32_t format = 0;
  if (texture) {
    const TextureDesc& desc = texture->getDesc();
    if (!texture->valid()) {
      if (p_report) CPR_ERROR(ERROR_OUTPUT_INVALID_TEXTURE, kFunction, "invalid texture");
      return false;
    }
    if (!desc.renderTarget) {
      if (p_report) CPR_ERROR(ERROR_OUTPUT_NOT_RENDER_TARGET, kFunction, "texture must be created as a render target");
      return false;
    }
    // Levels count from 0: a texture with 4 levels accepts mipLevel 0 to 3 and rejects 4.
    if (mipLevel >= desc.mipLevels) {
      if (p_report)
        CPR_ERRORF(ERROR_OUTPUT_MIP_LEVEL, kFunction, "mipLevel of %i exceeds texture's mipmap count of %i",
                   static_cast<int>(mipLevel), static_cast<int>(desc.mipLevels));
      return false;
    }
    if (desc.type == TEXTURE_CUBE && slice > 5) {
      if (p_report)
        CPR_ERRORF(ERROR_OUTPUT_CUBE_SLICE, kFunction, "cube map slice index of %i is invalid, must be from 0 to 5",
                   static_cast<int>(slice));
      return false;
    }
    // Arrays and 3D textures share the depth field as their slice count, so a depth of 6 allows
    // slices 0 to 5. For types other than these and cubes, slice is not looked at.
    if ((desc.type == TEXTURE_ARRAY || desc.type == TEXTURE_3D) && slice >= desc.depth) {
      if (p_report)
        CPR_ERRORF(ERROR_OUTPUT_SLICE, kFunction, "3D/array slice of %i is invalid, texture depth is %i",
                   static_cast<int>(slice), static_cast<int>(desc.depth));
      return false;
    }
    format = desc.format;
  } else {
    if (!renderBuffer->valid(false)) {
      if (p_report) CPR_ERROR(ERROR_OUTPUT_INVALID_RENDER_BUFFER, kFunction, "invalid render buffer");
      return false;
    }
    format = renderBuffer->getDesc().pixelFormat;
  }
  // Both branches above set format, so this one test covers textures and render buffers alike.
  if (isBlockCompressedFormat(format)) {
    if (p_report) CPR_ERROR(ERROR_OUTPUT_COMPRESSED, kFunction, "compressed formats cannot be attached to outputs");
    return false;
  }
  return true;
}

// An attachment with neither pointer set passes. When both are set, only the texture is checked,
// matching create, which then attaches the texture and ignores the buffer.
bool LoadStoreOutputAttachment::valid(bool p_report) const {
  const char* kFunction = "cpr::LoadStoreOutputAttachment::valid";
  if (texture) {
    if (!texture->valid()) {
      if (p_report) CPR_ERROR(ERROR_OUTPUT_INVALID_TEXTURE, kFunction, "invalid texture");
      return false;
    }
    if (!texture->getDesc().loadStore) {
      if (p_report)
        CPR_ERROR(ERROR_OUTPUT_NOT_LOAD_STORE_TEXTURE, kFunction, "texture was not created for load/store shader output");
      return false;
    }
  } else if (buffer) {
    if (!buffer->valid(false)) {
      if (p_report) CPR_ERROR(ERROR_OUTPUT_INVALID_BUFFER, kFunction, "invalid buffer");
      return false;
    }
    // Either flag is enough; the test fails only when both bits are clear.
    if (!(buffer->getDesc().type & (BUFFER_LOAD_STORE | BUFFER_LOAD_STORE_RAW))) {
      if (p_report)
        CPR_ERROR(ERROR_OUTPUT_NOT_LOAD_STORE_BUFFER, kFunction,
                  "buffer was not created with BUFFER_LOAD_STORE or BUFFER_LOAD_STORE_RAW");
      return false;
    }
  }
  return true;
}

// Applies the rules in a fixed order and stops at the first failure: each attachment alone,
// load/store and combined limits, emptiness, equal sizes, equal sample counts, the device's colour
// limit, then gaps between colour slots. Attachments must come first, because the later size
// checks read their textures and buffers.
bool OutputDesc::valid(bool p_report) const {
  const char* kFunction = "cpr::OutputDesc::valid";
  const PlatformInfo& platform = Render::getPlatformInfo();
  uint32_t colors = 0;
  bool depth = false;
  for (uint32_t slot = 0; slot < kRenderOutputSlots; ++slot) {
    // With p_report set, a bad attachment logs twice: its own valid gives the precise reason, then
    // this line adds that the description failed because of it.
    if (!render[slot].valid(p_report)) {
      if (p_report) CPR_ERROR(ERROR_OUTPUT_INVALID_RENDER_ATTACHMENT, kFunction, "invalid render attachment");
      return false;
    }
    if (!render[slot].occupied()) continue;
    if (slot == RENDER_OUTPUT_DEPTH_STENCIL)
      depth = true;
    else
      ++colors;
  }
  uint32_t loadStores = 0;
  for (const LoadStoreOutputAttachment& attachment : loadStore) {
    if (!attachment.valid(p_report)) {
      if (p_report) CPR_ERROR(ERROR_OUTPUT_INVALID_LOAD_STORE, kFunction, "invalid load/store attachment");
      return false;
    }
    if (attachment.occupied()) ++loadStores;
  }
  if (loadStores > platform.maxLoadStoreAttachments) {
    if (p_report)
      CPR_ERRORF(ERROR_OUTPUT_LOAD_STORE_LIMIT, kFunction, "load/store attachment count exceeds device limit of %i",
                 static_cast<int>(platform.maxLoadStoreAttachments));
    return false;
  }
  // Depth/stencil is left out of the sum. 6 colours and 2 load/stores make 8 and pass, with or
  // without depth; 6 and 3 make 9 and fail.
  if (colors + loadStores > kCombinedOutputLimit) {
    if (p_report)
      CPR_ERRORF(ERROR_OUTPUT_COMBINED_LIMIT, kFunction,
                 "render and load/store attachment count exceeds combined limit of %i",
                 static_cast<int>(kCombinedOutputLimit));
    return false;
  }
  // One attachment of any kind is enough, so depth-only and load/store-only outputs pass. A
  // default-constructed description stops here, which is how a destroyed output comes to report
  // invalid.
  if (colors == 0 && !depth && loadStores == 0) {
    if (p_report)
      CPR_ERROR(ERROR_OUTPUT_EMPTY, kFunction, "empty attachments; output must have at least one attachment to be valid");
    return false;
  }
  // The first occupied render slot sets the size the others must equal. Sizes are those of level
  // 0: a 1024x1024 texture attached at level 1 still counts as 1024x1024 and does not match a
  // 512x512 depth buffer. Load/store attachments are not compared.
  bool first = true;
  uint32_t width = 0, height = 0, samples = 0;
  for (const RenderOutputAttachment& attachment : render) {
    if (!attachment.occupied()) continue;
    uint32_t w = 0, h = 0, s = 0;
    attachmentShape(attachment, w, h, s);
    if (first) {
      width = w;
      height = h;
      first = false;
    } else if (w != width || h != height) {
      if (p_report)
        CPR_ERROR(ERROR_OUTPUT_DIMENSIONS, kFunction,
                  "attachment dimensions do not match, all attachments must be of equal width and height");
      return false;
    }
  }
  // A second pass, so a size mismatch anywhere is reported ahead of a sample mismatch. A texture
  // gives 1, so pairing it with a 4-sample render buffer fails.
  first = true;
  for (const RenderOutputAttachment& attachment : render) {
    if (!attachment.occupied()) continue;
    uint32_t w = 0, h = 0, s = 0;
    attachmentShape(attachment, w, h, s);
    if (first) {
      samples = s;
      first = false;
    } else if (s != samples) {
      if (p_report)
        CPR_ERROR(ERROR_OUTPUT_SAMPLE_COUNTS, kFunction,
                  "attachment multisample counts do not match, all attachments must have the same multisample count");
      return false;
    }
  }
  if (colors > platform.maxColorAttachments) {
    if (p_report)
      CPR_ERRORF(ERROR_OUTPUT_COLOR_LIMIT, kFunction, "too many color attachments, %i found, %i supported on this device",
                 static_cast<int>(colors), static_cast<int>(platform.maxColorAttachments));
    return false;
  }
  // Starts at 1 because each slot is compared with the one before it, and stops short of
  // depth/stencil, which may be used with no colours at all. With colours in slots 0 and 2, slot 2
  // finds slot 1 empty and fails.
  for (uint32_t slot = 1; slot < RENDER_OUTPUT_DEPTH_STENCIL; ++slot) {
    if (render[slot].occupied() && !render[slot - 1].occupied()) {
      if (p_report)
        CPR_ERRORF(ERROR_OUTPUT_COLOR_GAP, kFunction,
                   "RENDER_OUTPUT_COLOR%i is empty but RENDER_OUTPUT_COLOR%i is in use. color attachments must be used "
                   "sequentially",
                   static_cast<int>(slot - 1), static_cast<int>(slot));
      return false;
    }
  }
  return true;
}

}  // namespace cpr
