// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The frame's buffers the ray-tracing passes of the materials read and write. Stand-in until
// the renderer's frame backing with its allocation rules is built.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace cpr {
class Buffer;
class Texture;
}

namespace orvo {

struct FrameBacking {
  cpr::Texture* mainColor = nullptr;
  cpr::Buffer* radiance = nullptr;
  int32_t radianceStride[2] = {0, 0};
  cpr::Buffer* objectIndices = nullptr;
  cpr::Buffer* indirectHits = nullptr;
  cpr::Buffer* pathState[2] = {nullptr, nullptr};
  cpr::Texture* primitiveIds = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace orvo
