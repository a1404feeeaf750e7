// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ShaderPermutation: a provider of shader variants. A pass that needs variants of a material's
// pass shader builds one on its stack and hands it, with the pass number, to every material
// draw; the material caches one compiled variant per key.
//
// Contract: two permutations with equal keys add exactly the same defines in the same order.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace orvo {

struct ShaderDefines;

class ShaderPermutation {
 public:
  virtual ~ShaderPermutation() = default;
  // Appends this permutation's defines.
  virtual void addDefines(ShaderDefines& r_defines) const = 0;
  // The key naming the defines addDefines would append.
  virtual uint64_t getKey() const = 0;
};

}  // namespace orvo
