// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layers/blob.h"

#include <new>

namespace orvo {

SmartReference<Blob> Blob::create(const void* p_source, uint64_t p_length) {
  SmartReference<Blob> blob(new Blob);
  // An empty blob is a valid result, which keeps null free to mean that the allocation failed.
  if (!p_source || p_length == 0) return blob;
  try {
    blob->bytes.assign(static_cast<const uint8_t*>(p_source), static_cast<const uint8_t*>(p_source) + p_length);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return blob;
}

SmartReference<Blob> Blob::fromBuffer(cpr::Buffer& p_buffer) {
  if (!p_buffer.valid()) return nullptr;
  const uint64_t size = p_buffer.getDesc().size;
  const void* mapped = p_buffer.map(cpr::BUFFER_MAP_READ);
  if (!mapped) return nullptr;
  // create catches a failed allocation and returns null, so the unmap below still runs in that
  // case.
  SmartReference<Blob> blob = create(mapped, size);
  p_buffer.unmap();
  return blob;
}

bool createBufferFromBlob(cpr::Buffer& r_buffer, SmartReference<Blob>& r_blob, cpr::BufferDesc& r_desc) {
  if (!r_blob) return false;
  r_desc.data = r_blob->data();
  r_desc.size = r_blob->size();
  const bool created = r_buffer.create(r_desc);
  // Cleared before the blob is released, as its bytes may be freed with it and the descriptor
  // would point at them. The size stays set.
  r_desc.data = nullptr;
  r_blob = nullptr;
  return created;
}

}  // namespace orvo
