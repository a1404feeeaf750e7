// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "gui/colorsamplerservice.h"

namespace orvo {

namespace {

ColorSamplerService* g_sampler = nullptr;

}  // namespace

// Stores a plain pointer without taking ownership; whoever installs a sampler passes null before
// destroying it.
void setColorSamplerService(ColorSamplerService* p_sampler) { g_sampler = p_sampler; }

ColorSamplerService* colorSamplerService() { return g_sampler; }

}  // namespace orvo
