// GLTFScene::processMaterial: a material of shading subroutines as a glTF metallic-roughness
// material. What glTF cannot express is baked into the exported textures: alpha merged into
// the base colour, gloss turned into roughness, a metal mask from a specular map, normal-map
// axis flips; roughness and metalness share one packed texture (green and blue).
//
// Images are 8-bit BGRA (byte 0 blue, 1 green, 2 red, 3 alpha); a "Channel" choice R, G, B, A
// reads byte 2, 1, 0, 3. Every step works texel by texel with integer arithmetic.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cpr/pixelformat.h"
#include "export/gltfscene.h"
#include "image/resize.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

enum : int32_t {
  SLOT_SURFACE = 1,
  SLOT_ALBEDO = 2,
  SLOT_MICROSURFACE = 6,
  SLOT_REFLECTIVITY = 7,
  SLOT_EMISSION = 11,
  SLOT_OCCLUSION = 12,
  SLOT_TRANSPARENCY = 13,
  SLOT_MERGE = 15,
};

// The BGRA byte of a channel choice R 0, G 1, B 2, A 3 (anything else: red).
uint32_t channelByte(int32_t p_channel) {
  switch (p_channel) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 3;
    default: return 2;
  }
}

uint8_t* pixels(const ImageHandle& p_image) { return p_image->level(0, 0).data; }
size_t texelCount(const ImageHandle& p_image) { return size_t(p_image->width()) * p_image->height(); }

// Typed field reads that keep the default when the slot, the field or its kind is missing.
float floatField(const MaterialSubroutine* p_sub, const char* p_name, float p_default) {
  float value = p_default;
  if (p_sub && p_sub->getFloatField(p_name, value)) return value;
  return p_default;
}
bool hasFloatField(const MaterialSubroutine* p_sub, const char* p_name) {
  float value = 0.0f;
  return p_sub && p_sub->getFloatField(p_name, value);
}
bool boolField(const MaterialSubroutine* p_sub, const char* p_name, bool p_default) {
  bool value = p_default;
  if (p_sub && p_sub->getBoolField(p_name, value)) return value;
  return p_default;
}
int32_t enumField(const MaterialSubroutine* p_sub, const char* p_name, int32_t p_default) {
  int32_t value = p_default;
  if (p_sub && p_sub->getEnumField(p_name, value)) return value;
  return p_default;
}
bool colorField(const MaterialSubroutine* p_sub, const char* p_name, float (&r_rgb)[3]) {
  return p_sub && p_sub->getColorField(p_name, r_rgb);
}
SmartReference<TextureResource> textureField(const MaterialSubroutine* p_sub, const char* p_name) {
  SmartReference<TextureResource> texture;
  if (p_sub && p_sub->getTextureField(p_name, texture)) return texture;
  return SmartReference<TextureResource>();
}

// The one with fewer texels resampled to the other's size (equal counts: both kept).
void matchSizes(ImageHandle& r_a, ImageHandle& r_b) {
  if (r_a->width() == r_b->width() && r_a->height() == r_b->height()) return;
  const size_t a = texelCount(r_a), b = texelCount(r_b);
  if (a < b) {
    if (ImageHandle resized = resizeImage(r_a, r_b->width(), r_b->height())) r_a = resized;
  } else if (b < a) {
    if (ImageHandle resized = resizeImage(r_b, r_a->width(), r_a->height())) r_b = resized;
  }
}

ImageHandle newImage(const ImageHandle& p_like, uint8_t p_fill) {
  ImageDesc desc;
  desc.width = p_like->width();
  desc.height = p_like->height();
  desc.format = uint8_t(p_like->format());
  ImageHandle image(new Image(desc));
  if (!image->isAllocated()) return ImageHandle();
  std::memset(pixels(image), p_fill, texelCount(image) * 4);
  return image;
}

// A byte from a fraction: truncated, at most 255; a negative or NaN product counts as 255.
uint32_t fractionByte(float p_value) {
  const float product = p_value * 255.0f;
  if (!(product >= 0.0f) || product >= 255.0f) return 255;
  return uint32_t(product);
}

bool sameSize(const ImageHandle& p_a, const ImageHandle& p_b) {
  return p_a->width() == p_b->width() && p_a->height() == p_b->height();
}

float clamp01(float p_value) { return p_value > 0.0f ? std::min(p_value, 1.0f) : 0.0f; }

// Blue (z) rebuilt from red and green (x and y) as the material's shader rebuilds it: each axis
// in 0..1 coding, z = sqrt(1 - x^2 - y^2), alpha kept.
void rebuildNormalZ(const ImageHandle& r_normal) {
  uint8_t* p = pixels(r_normal);
  for (size_t i = 0, count = texelCount(r_normal); i < count; ++i) {
    const float x = float(p[i * 4 + 2]) / 255.0f * 2.0f - 1.0f;
    const float y = float(p[i * 4 + 1]) / 255.0f * 2.0f - 1.0f;
    const float z = std::sqrt(clamp01(1.0f - x * x - y * y));
    p[i * 4 + 0] = uint8_t(std::lround((z * 0.5f + 0.5f) * 255.0f));
  }
}

}  // namespace

int32_t GLTFScene::processMaterial(const MaterialResource* p_material, bool p_doubleSided) {
  if (!p_material) return -1;
  const std::string name = p_material->name() ? p_material->name() : "";
  // Deduplication by name; a mesh drawn the other way round gets a copy of its own, so that
  // neither mesh changes how the other is drawn.
  int32_t sameName = -1;
  for (size_t i = 0; i < materials.size(); ++i) {
    if (materials[i].sourceName != name) continue;
    if (materials[i].doubleSided == p_doubleSided) return int32_t(i);
    sameName = int32_t(i);
  }
  if (sameName >= 0) {
    GLTFMaterial variant = materials[size_t(sameName)];
    variant.doubleSided = p_doubleSided;
    variant.name = name + " (double-sided)";
    materials[size_t(sameName)].name = name;
    if (!p_doubleSided) std::swap(variant.name, materials[size_t(sameName)].name);
    materials.push_back(variant);
    return int32_t(materials.size() - 1);
  }

  GLTFMaterial m;
  m.name = name;
  m.sourceName = name;
  m.doubleSided = p_doubleSided;
  const SmartReference<MaterialSubroutine> surface = p_material->getSubroutine(SLOT_SURFACE);
  const SmartReference<MaterialSubroutine> albedoSub = p_material->getSubroutine(SLOT_ALBEDO);
  const SmartReference<MaterialSubroutine> micro = p_material->getSubroutine(SLOT_MICROSURFACE);
  const SmartReference<MaterialSubroutine> reflectivity = p_material->getSubroutine(SLOT_REFLECTIVITY);
  const SmartReference<MaterialSubroutine> emission = p_material->getSubroutine(SLOT_EMISSION);
  const SmartReference<MaterialSubroutine> occlusion = p_material->getSubroutine(SLOT_OCCLUSION);
  const SmartReference<MaterialSubroutine> transparency = p_material->getSubroutine(SLOT_TRANSPARENCY);
  const SmartReference<MaterialSubroutine> merge = p_material->getSubroutine(SLOT_MERGE);

  // Texture transform.
  const float tiling = floatField(merge.get(), "Texture Tiling", 1.0f);
  m.scaleU = floatField(merge.get(), "Tile U", 1.0f) * tiling;
  m.scaleV = floatField(merge.get(), "Tile V", 1.0f) * tiling;
  m.offsetU = floatField(merge.get(), "Offset U", 0.0f);
  m.offsetV = floatField(merge.get(), "Offset V", 0.0f);

  // Base colour.
  SmartReference<TextureResource> albedoTexture = textureField(albedoSub.get(), "Albedo Map");
  if (!albedoTexture) albedoTexture = textureField(albedoSub.get(), "Color Map");
  ImageHandle albedo = loadTextureImage(albedoTexture.get());
  float rgb[3] = {1, 1, 1};
  if (colorField(albedoSub.get(), "Color", rgb))
    for (int c = 0; c < 3; ++c) m.baseColorFactor[c] = clamp01(rgb[c]);
  m.baseColorFactor[3] = 1.0f;

  // Transparency.
  if (transparency) {
    float threshold = 0.5f;
    if (transparency->getFloatField("Threshold", threshold)) {
      m.alphaMode = 1;
      m.alphaCutoff = std::max(threshold, 0.0f);
    } else if (transparency->getClassName() == "SRTransparencyDither") {
      m.alphaMode = 2;
    }
    const uint32_t c = channelByte(enumField(transparency.get(), "Channel", 0));
    const bool useAlbedoAlpha = boolField(transparency.get(), "Use Albedo Alpha", true);
    const float alpha = floatField(transparency.get(), "Alpha", 1.0f);
    const uint32_t a = fractionByte(alpha);
    const SmartReference<TextureResource> alphaTexture = textureField(transparency.get(), "Alpha Map");
    ImageHandle alphaMap = loadTextureImage(alphaTexture.get());
    if (!alphaMap) {
      // Without an alpha map the surface's alpha is "Alpha" times the albedo's alpha, or times 1
      // with "Use Albedo Alpha" off: glTF multiplies the base colour's alpha by the factor's.
      m.baseColorFactor[3] = alpha >= 0.0f ? std::min(alpha, 1.0f) : 1.0f;
      if (!useAlbedoAlpha && albedo) {
        uint8_t* out = pixels(albedo);
        for (size_t i = 0, count = texelCount(albedo); i < count; ++i) out[i * 4 + 3] = 255;
      }
    } else {
      if (albedo) matchSizes(albedo, alphaMap);
      else albedo = newImage(alphaMap, 255);
      if (albedo && sameSize(albedo, alphaMap)) {
        uint8_t* out = pixels(albedo);
        const uint8_t* in = pixels(alphaMap);
        for (size_t i = 0, count = texelCount(albedo); i < count; ++i) {
          uint32_t value = in[i * 4 + c];
          if (useAlbedoAlpha) value = out[i * 4 + 3] * value / 255;
          out[i * 4 + 3] = uint8_t(value * a / 255);
        }
      }
    }
  }

  // Roughness.
  ImageHandle roughness;
  {
    bool flip = boolField(micro.get(), "Invert", false);
    float v = 1.0f;
    SmartReference<TextureResource> map;
    if (hasFloatField(micro.get(), "Gloss")) {
      v = floatField(micro.get(), "Gloss", 1.0f);
      map = textureField(micro.get(), "Gloss Map");
      flip = !flip;
    } else if (hasFloatField(micro.get(), "Roughness")) {
      v = floatField(micro.get(), "Roughness", 1.0f);
      map = textureField(micro.get(), "Roughness Map");
      // The roughness subroutine names its own switch apart from the gloss one.
      flip = boolField(micro.get(), "Invert;roughness", flip);
    }
    v = clamp01(v);
    roughness = loadTextureImage(map.get());
    if (roughness) {
      const uint32_t c = channelByte(enumField(micro.get(), "Channel", 0));
      const uint32_t s = uint32_t(v * 256.0f);
      uint8_t* p = pixels(roughness);
      for (size_t i = 0, count = texelCount(roughness); i < count; ++i) {
        uint32_t t = (p[i * 4 + c] * s) >> 8;
        if (t > 255) t = 255;
        if (flip) t = 255 - t;
        std::memset(p + i * 4, int(t), 4);
      }
    } else {
      m.roughnessFactor = flip ? 1.0f - v : v;
    }
  }

  // Metalness.
  ImageHandle metal;
  {
    const SmartReference<TextureResource> metalnessMap = textureField(reflectivity.get(), "Metalness Map");
    const SmartReference<TextureResource> specularMap = textureField(reflectivity.get(), "Specular Map");
    if (metalnessMap) {
      metal = loadTextureImage(metalnessMap.get());
      if (metal) {
        const uint32_t c = channelByte(enumField(reflectivity.get(), "Channel", 0));
        const float scalar = floatField(reflectivity.get(), "Metalness", 1.0f);
        const uint32_t s = scalar > 0.0f ? uint32_t(std::min(scalar, 1.0f) * 256.0f) : 0;
        const bool flip = boolField(reflectivity.get(), "Invert", false);
        uint8_t* p = pixels(metal);
        for (size_t i = 0, count = texelCount(metal); i < count; ++i) {
          uint32_t t = ((p[i * 4 + c] * s) >> 8) & 0xFF;
          if (flip) t = 255 - t;
          std::memset(p + i * 4, int(t), 4);
        }
        m.metallicFactor = 1.0f;
      }
    } else if (specularMap) {
      ImageHandle specular = loadTextureImage(specularMap.get());
      if (specular && albedo) {
        const int32_t k = enumField(reflectivity.get(), "Channel;specular", 0);
        const bool rgbLevel = k >= 4;
        const uint32_t byte = channelByte(k);
        const uint32_t threshold = fractionByte(clamp01(settings.metalnessThreshold));
        auto level = [&](const uint8_t* p_texel) -> uint32_t {
          return rgbLevel ? std::max({p_texel[0], p_texel[1], p_texel[2]}) : p_texel[byte];
        };
        metal = newImage(specular, 0);
        if (metal) {
          uint8_t* out = pixels(metal);
          const uint8_t* in = pixels(specular);
          for (size_t i = 0, count = texelCount(specular); i < count; ++i)
            if (level(in + i * 4) >= threshold) std::memset(out + i * 4, 255, 4);
        }
        ImageHandle sized = specular;
        if (!sameSize(sized, albedo)) sized = resizeImage(specular, albedo->width(), albedo->height());
        if (sized && sameSize(sized, albedo)) {
          uint8_t* out = pixels(albedo);
          const uint8_t* in = pixels(sized);
          for (size_t i = 0, count = texelCount(albedo); i < count; ++i) {
            const uint8_t* s = in + i * 4;
            if (level(s) < threshold) continue;
            for (int ch = 0; ch < 3; ++ch) out[i * 4 + ch] = rgbLevel ? s[ch] : s[byte];
          }
        }
        m.metallicFactor = 1.0f;
      }
    } else {
      const float scalar = floatField(reflectivity.get(), "Metalness", 0.0f);
      const bool present = hasFloatField(reflectivity.get(), "Metalness");
      m.metallicFactor = present ? clamp01(boolField(reflectivity.get(), "Invert", false) ? 1.0f - scalar : scalar) : 0.0f;
    }
  }

  // Packed metallic-roughness texture: green roughness, blue metalness.
  if (roughness || metal) {
    if (roughness && metal) matchSizes(roughness, metal);
    const ImageHandle& like = roughness ? roughness : metal;
    ImageHandle packed = newImage(like, 0);
    if (packed && (!roughness || !metal || sameSize(roughness, metal))) {
      uint8_t* out = pixels(packed);
      const uint8_t* r = roughness ? pixels(roughness) : nullptr;
      const uint8_t* mt = metal ? pixels(metal) : nullptr;
      for (size_t i = 0, count = texelCount(packed); i < count; ++i) {
        out[i * 4 + 1] = r ? r[i * 4] : 255;
        out[i * 4 + 0] = mt ? mt[i * 4] : 255;
      }
      m.metallicRoughnessTexture = addImage(packed, false);
    }
  }

  // Normal map, in glTF's axes. glTF readers take z from blue: a map of two channels (BC5, RG)
  // has none, and one the material shades with "Generate Z" has its z rebuilt from x and y, so
  // the exported map gets the z the program shades with.
  uint32_t normalFormat = cpr::BGRA8;
  if (ImageHandle normal = loadTextureImage(textureField(surface.get(), "Normal Map").get(), &normalFormat)) {
    if (cpr::isTwoChannelFormat(normalFormat) || boolField(surface.get(), "Generate Z", false)) rebuildNormalZ(normal);
    const bool flipX = boolField(surface.get(), "Flip X", false);
    const bool flipY = boolField(surface.get(), "Flip Y", false);
    const bool flipZ = boolField(surface.get(), "Flip Z", false);
    if (flipX || !flipY || flipZ) {
      uint8_t* p = pixels(normal);
      for (size_t i = 0, count = texelCount(normal); i < count; ++i) {
        if (flipX) p[i * 4 + 2] = uint8_t(255 - p[i * 4 + 2]);
        if (!flipY) p[i * 4 + 1] = uint8_t(255 - p[i * 4 + 1]);
        if (flipZ) p[i * 4 + 0] = uint8_t(255 - p[i * 4 + 0]);
      }
    }
    m.normalTexture = addImage(normal, false);
  }

  // Occlusion.
  if (ImageHandle map = loadTextureImage(textureField(occlusion.get(), "Occlusion Map").get())) {
    m.occlusionStrength = clamp01(floatField(occlusion.get(), "Occlusion", 1.0f));
    m.occlusionTexCoord = enumField(occlusion.get(), "UV Set", 0) == 1 ? 1 : 0;
    const uint32_t c = channelByte(enumField(occlusion.get(), "Channel;occlusion", 0));
    uint8_t* p = pixels(map);
    for (size_t i = 0, count = texelCount(map); i < count; ++i) {
      const uint8_t value = p[i * 4 + c];
      p[i * 4 + 0] = p[i * 4 + 1] = p[i * 4 + 2] = value;
    }
    m.occlusionTexture = addImage(map, false);
  }

  // Emission.
  {
    const SmartReference<TextureResource> emissiveTexture = textureField(emission.get(), "Emissive Map");
    m.emissiveTexture = addImage(loadTextureImage(emissiveTexture.get()), false);
    const float intensity = floatField(emission.get(), "Intensity", 1.0f);
    float color[3] = {0, 0, 0};
    if (!colorField(emission.get(), emissiveTexture ? "Color" : "Glow", color)) color[0] = color[1] = color[2] = 0.0f;
    for (int c = 0; c < 3; ++c) m.emissiveFactor[c] = clamp01(color[c] * intensity);
  }

  m.baseColorTexture = addImage(albedo, m.alphaMode == 1 || m.alphaMode == 2);
  materials.push_back(m);
  return int32_t(materials.size() - 1);
}

}  // namespace orvo
