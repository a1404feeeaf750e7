#include "vulkan/vkmipgen.h"

namespace cpr {

bool vulkan_mipgen_generate(VulkanTexture&) { return false; }
void vulkan_mipgen_shutdown() {}
uint64_t vulkan_mipgen_dispatches() { return 0; }

}  // namespace cpr
