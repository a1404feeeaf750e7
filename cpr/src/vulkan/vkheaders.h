// The one way into the Vulkan API for the back end: every back-end source includes this
// header instead of <vulkan/vulkan.h>. Front-end headers never include it.
//
// Naming in the back end: free functions live in namespace cpr::vk and are plain verbs or
// "...Of" lookups (vk::commit, vk::readImage, vk::formatOf), so that no name of ours can be
// mistaken for, or overload, an API function (vkCreateImageView is always the API's own);
// classes that are the back-end half of a front-end object are named Vulkan<Object>.
#pragma once

#include <vulkan/vulkan.h>
