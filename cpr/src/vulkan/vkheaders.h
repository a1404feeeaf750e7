// The one way into the Vulkan API for the back end: every back-end source includes this
// header instead of <vulkan/vulkan.h>. Front-end headers never include it.
#pragma once

#include <vulkan/vulkan.h>
