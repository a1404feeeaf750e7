// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/lightfields.h"

#include "render/light.h"

namespace orvo {

const std::vector<RecordField>& lightFields() {
  // The lambda runs inside the initialiser of a function-local static, so the first call builds
  // the table and concurrent first callers wait for it; later calls return the same vector.
  static const std::vector<RecordField> s_fields = [] {
    // The entries are measured on a real Light, which this reference holds until the table is
    // built and then releases.
    const SmartReference<Light> prototype(new Light);
    const Light& l = *prototype;
    const RecordFieldMaker<Light> field(l);
    using K = RecordFieldKind;
    // Kind and count are written by hand and must match the member: transform.m needs 16, color 3,
    // and a row without a count is a single value.
    return std::vector<RecordField>{
        field("brightness", l.brightness, K::Float),
        field("color", l.color, K::Float, 3),
        field("useTemperature", l.useTemperature, K::Bool),
        field("temperature", l.temperature, K::Float),
        field("type", l.type, K::I32),
        field("spotAngle", l.spotAngle, K::Float),
        field("spotSharpness", l.spotSharpness, K::Float),
        field("spotVignette", l.spotVignette, K::Float),
        field("shape", l.shape, K::I32),
        field("lengthX", l.lengthX, K::Float),
        field("lengthY", l.lengthY, K::Float),
        field("size", l.size, K::Float),
        field("castShadows", l.castShadows, K::Bool),
        field("twoSided", l.twoSided, K::Bool),
        field("normalizeBrightness", l.normalizeBrightness, K::Bool),
        field("visibleShape", l.visibleShape, K::Bool),
        field("lensFlare", l.lensFlare, K::Bool),
        field("lensFlareStrength", l.lensFlareStrength, K::Float),
        field("gelTiling", l.gelTiling, K::Float),
        field("transform", l.transform.m, K::Float, 16),
    };
  }();
  return s_fields;
}

}  // namespace orvo
