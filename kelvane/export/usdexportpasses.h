// The two GPU passes of the USD export: the sky's environment as a floating-point
// latitude-longitude panorama (the dome light's texture) and a two-channel normal map
// completed to an ordinary three-component normal map. Each is one full-target draw with a
// shader from the resource cache ("data/shader/export/"), read back into an image. Main
// thread, with the GPU; the previous render output is restored.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "image/image.h"

namespace cpr {
class Texture;
}

namespace orvo {

class TextureResource;

// An RGBA float image of p_width x p_height; a cube source is sampled by direction, any other
// as a panorama (the shader gets "NO_CUBE"). Empty without a source or when the target cannot
// be made.
ImageHandle renderSkyPanorama(const cpr::Texture* p_source, uint32_t p_width, uint32_t p_height);
// An 8-bit BGRA image of the map's size: (x, y, sqrt(1 - x^2 - y^2)) in 0..1 encoding from
// the two stored components. Empty without a texture. Releases the reference.
ImageHandle completeNormalMap(SmartReference<TextureResource> p_normalMap);

// The defines the sky pass used last ("NO_CUBE" or empty), for tools and tests.
const char* lastSkyPanoramaDefines();

}  // namespace orvo
