// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "streamline/streamline.h"

#include <cstddef>

namespace streamline {

namespace {
// N is deduced from the array argument, so the loop covers the whole field and a changed array
// length in Constants needs no edit here.
template <size_t N>
void fillInvalid(float (&r_values)[N]) {
  for (float& value : r_values) value = kInvalidFloat;
}
}  // namespace

// Every float field starts as "not given".
Constants::Constants() {
  // Bound by reference, so each matrix keeps its type float[16] and N becomes 16; the five
  // matrices make 80 floats.
  for (auto& matrix : matrices) fillInvalid(matrix);
  fillInvalid(jitterOffset);
  fillInvalid(motionVectorScale);
  fillInvalid(reserved);
  fillInvalid(cameraPosition);
  fillInvalid(cameraUp);
  fillInvalid(cameraRight);
  fillInvalid(cameraForward);
  // The remaining fields, reset, flags and last, get their values from the initialisers in the
  // struct, so a new float field without one must be filled here.
  cameraNear = cameraFar = cameraFov = cameraAspect = kInvalidFloat;
}

namespace {

// No DLSS runtime exists for Vulkan here: it never initialises and answers every call with a
// failure, which is what callers see of a machine where the runtime is not installed.
class AbsentRuntime final : public Runtime {
 public:
  bool init(const Preferences&, uint64_t) override { return false; }
  bool isFeatureSupported(Feature, const void*) override { return false; }
  // r_settings stays as the caller passed it: a default record keeps a render size of 0 x 0, so
  // the result must be checked before the size is used.
  bool getFeatureSettings(Feature, const DLSSOptions&, DLSSOptimalSettings&) override { return false; }
  bool setConstants(const Constants&, uint32_t, uint32_t) override { return false; }
  bool setFeatureConstants(Feature, const DLSSOptions&, uint32_t, uint32_t) override { return false; }
  bool setTag(const Resource&, uint32_t, uint32_t, const Extent&) override { return false; }
  bool evaluateFeature(void*, Feature, uint32_t, uint32_t) override { return false; }
};

AbsentRuntime g_absent;
// Never null: it starts at the built-in runtime and setRuntime falls back to it, which is why the
// entry points call through it unchecked.
Runtime* g_runtime = &g_absent;

}  // namespace

// The built-in runtime is reported as null, so the returned value can be passed back later to
// restore the earlier state. With A installed first, setRuntime(&B) returns A and setRuntime(A)
// puts it back. Nothing is deleted here: the caller keeps ownership, and the runtime must outlive
// its installation.
Runtime* setRuntime(Runtime* p_runtime) {
  Runtime* previous = g_runtime == &g_absent ? nullptr : g_runtime;
  g_runtime = p_runtime ? p_runtime : &g_absent;
  return previous;
}

bool slInit(const Preferences& p_preferences, uint64_t p_applicationId) {
  return g_runtime->init(p_preferences, p_applicationId);
}
bool slIsFeatureSupported(Feature p_feature, const void* p_adapterInfo) {
  return g_runtime->isFeatureSupported(p_feature, p_adapterInfo);
}
bool slGetFeatureSettings(Feature p_feature, const DLSSOptions& p_options, DLSSOptimalSettings& r_settings) {
  return g_runtime->getFeatureSettings(p_feature, p_options, r_settings);
}
bool slSetConstants(const Constants& p_constants, uint32_t p_frameIndex, uint32_t p_viewportId) {
  return g_runtime->setConstants(p_constants, p_frameIndex, p_viewportId);
}
bool slSetFeatureConstants(Feature p_feature, const DLSSOptions& p_options, uint32_t p_frameIndex,
                           uint32_t p_viewportId) {
  return g_runtime->setFeatureConstants(p_feature, p_options, p_frameIndex, p_viewportId);
}
bool slSetTag(const Resource& p_resource, uint32_t p_bufferType, uint32_t p_viewportId, const Extent& p_extent) {
  return g_runtime->setTag(p_resource, p_bufferType, p_viewportId, p_extent);
}
bool slEvaluateFeature(void* p_commandList, Feature p_feature, uint32_t p_frameIndex, uint32_t p_viewportId) {
  return g_runtime->evaluateFeature(p_commandList, p_feature, p_frameIndex, p_viewportId);
}

}  // namespace streamline
