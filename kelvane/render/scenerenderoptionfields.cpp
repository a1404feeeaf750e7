// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/scenerenderoptionfields.h"

#include <memory>
#include <string>

#include "render/scenerenderoptions.h"

namespace orvo {

// Builds a table that lets code reach the render options by name instead of by member. The first
// call makes a default options record, measures each listed member against it and keeps the
// resulting descriptors; later calls hand back the same table. Fixed members come first in the
// written order, followed by three generated entries for each lighting view. The descriptors hold
// positions and not values, so they apply to whichever SceneRenderOptions the caller pairs them
// with. A member added to the options stays unreachable by name until it gets an entry here.
const std::vector<RecordField>& sceneRenderOptionFields() {
  // The language runs this initialiser once even when several threads make the first call
  // together; the others wait for it to finish. If it throws, for instance when memory runs out,
  // the table stays unbuilt and the next call tries again.
  static const std::vector<RecordField> s_fields = [] {
    // The prototype only lends its addresses for measuring. It lives on the heap, which keeps a
    // large record off the calling thread's stack, and it is freed when the lambda returns. That
    // is harmless because the descriptors keep offsets, not pointers into it.
    const auto prototype = std::make_unique<SceneRenderOptions>();
    const SceneRenderOptions& o = *prototype;
    // The maker is bound to this one record, so each member passed to it below must belong to o. A
    // member of another object would give a distance that means nothing inside the options.
    const RecordFieldMaker<SceneRenderOptions> field(o);
    using K = RecordFieldKind;
    // Each entry pairs a name with a member, its kind and, for arrays, a count of elements rather
    // than bytes: cameraMatrix has 16 floats, which is 64 bytes. Entries without a count describe
    // a single value. The kind and count must agree with the member's declaration, so changing a
    // type or an array length in the options means changing its entry too. Names are plain strings
    // the compiler cannot check against the member beside them.
    std::vector<RecordField> fields = {
        field("width", o.width, K::U32),
        field("height", o.height, K::U32),
        field("fieldOfView", o.fieldOfView, K::Float),
        field("lensFieldOfView", o.lensFieldOfView, K::Float),
        field("aspect", o.aspect, K::Float),
        field("nearPlane", o.nearPlane, K::Float),
        field("nearScale", o.nearScale, K::Float),
        field("farPlane", o.farPlane, K::Float),
        field("orthoHeight", o.orthoHeight, K::Float),
        field("cameraMatrix", o.cameraMatrix, K::Float, 16),
        field("projection", o.projection, K::U32),
        field("lensShift", o.lensShift, K::Float, 2),
        field("lensScale", o.lensScale, K::Float, 2),
        field("resolutionScale", o.resolutionScale, K::Float),
        field("backgroundColor", o.backgroundColor, K::Float, 4),
        field("drawBackground", o.drawBackground, K::Bool),
        field("fog", o.fog, K::Bool),
        field("mediumIOR", o.mediumIOR, K::Float),
        field("wireframe", o.wireframe, K::Bool),
        field("visibilityGuides", o.visibilityGuides, K::Bool),
        field("wireframeColor", o.wireframeColor, K::Float, 4),
        field("rayTracing", o.rayTracing, K::Bool),
        field("causticsQuality", o.causticsQuality, K::U32),
        field("advancedLightSampling", o.advancedLightSampling, K::Bool),
        field("lightBake", o.lightBake, K::Bool),
        field("reflectionBounces", o.reflectionBounces, K::U32),
        field("transmissionBounces", o.transmissionBounces, K::U32),
        field("raysPerPixelLog2", o.raysPerPixelLog2, K::U32),
        field("directClamp", o.directClamp, K::Float),
        field("indirectClamp", o.indirectClamp, K::Float),
        field("diffuseIntensity", o.diffuseIntensity, K::Float),
        field("reflectionIntensity", o.reflectionIntensity, K::Float),
        field("accumulationCount", o.accumulationCount, K::U32),
        field("randomSeed", o.randomSeed, K::U32),
        field("samplerSeed", o.samplerSeed, K::U32),
        field("offlineRender", o.offlineRender, K::Bool),
        field("tiledOutput", o.tiledOutput, K::Bool),
        field("outputAlpha", o.outputAlpha, K::Bool),
        field("fullPrecisionOutput", o.fullPrecisionOutput, K::Bool),
        field("skipLensEffects", o.skipLensEffects, K::Bool),
        field("apertureRotation", o.apertureRotation, K::Float),
        field("depthOfFieldMode", o.depthOfFieldMode, K::I32),
        field("focusDistance", o.focusDistance, K::Float),
        field("fStop", o.fStop, K::Float),
        field("apertureRatio", o.apertureRatio, K::Float),
        field("stickyFocus", o.stickyFocus, K::Bool),
        field("stickyFocusDistance", o.stickyFocusDistance, K::Float),
        field("denoise.mode", o.denoise.mode, K::I32),
        field("denoise.quality", o.denoise.quality, K::I32),
        field("denoise.strength", o.denoise.strength, K::Float),
        field("denoise.realTime", o.denoise.realTime, K::Bool),
        field("denoise.fade", o.denoise.fade, K::Bool),
        field("denoise.startAt", o.denoise.startAt, K::I32),
        field("upscaler.mode", o.upscaler.mode, K::I32),
        field("upscaler.kind", o.upscaler.kind, K::I32),
        field("upscaler.renderWidth", o.upscaler.renderWidth, K::U32),
        field("upscaler.renderHeight", o.upscaler.renderHeight, K::U32),
        field("upscaler.preset", o.upscaler.preset, K::I32),
        field("flareStrength", o.flareStrength, K::Float),
        field("flareCoating", o.flareCoating, K::Float),
        field("flareSize", o.flareSize, K::Float),
        field("motionBlur", o.motionBlur, K::Bool),
        field("motionBlurFrameWrap", o.motionBlurFrameWrap, K::Bool),
        field("shutterTime", o.shutterTime, K::Float),
        field("motionBlurSamples", o.motionBlurSamples, K::U32),
        field("motionBlurSample", o.motionBlurSample, K::U32),
        field("localReflections", o.localReflections, K::Bool),
        field("localReflectionBrightness", o.localReflectionBrightness, K::Float),
        field("localDiffuse", o.localDiffuse, K::Bool),
        field("localDiffuseBrightness", o.localDiffuseBrightness, K::Float),
        field("localDiffuseDistance", o.localDiffuseDistance, K::Float),
        field("occlusionMode", o.occlusionMode, K::I32),
        field("occlusionCompositeAmbient", o.occlusionCompositeAmbient, K::Bool),
        field("occlusionCompositeDiffuse", o.occlusionCompositeDiffuse, K::Bool),
        field("occlusionCompositeSpecular", o.occlusionCompositeSpecular, K::Bool),
        field("occlusionStrength", o.occlusionStrength, K::Float),
        field("rtOcclusionStrength", o.rtOcclusionStrength, K::Float),
        field("rtOcclusionUseRayDistance", o.rtOcclusionUseRayDistance, K::Bool),
        field("rtOcclusionRayDistance", o.rtOcclusionRayDistance, K::Float),
        field("occlusionSize", o.occlusionSize, K::Float),
        field("occlusionColor", o.occlusionColor, K::Float, 3),
        field("shadowBias", o.shadowBias, K::Float),
        field("cascadeDistance", o.cascadeDistance, K::Float),
        field("cascadedShadows", o.cascadedShadows, K::Bool),
        field("cascadeVisualize", o.cascadeVisualize, K::Bool),
        field("shadowQuality", o.shadowQuality, K::U32),
        field("areaShadows", o.areaShadows, K::Bool),
        field("viewMode", o.viewMode, K::U32),
        field("componentView.normalSpace", o.componentView.normalSpace, K::I32),
        field("componentView.normalFlip", o.componentView.normalFlip, K::Bool, 3),
        field("componentView.positionNormalization", o.componentView.positionNormalization, K::I32),
        field("componentView.depthNormalization", o.componentView.depthNormalization, K::I32),
        field("componentView.albedoEnergyConservation", o.componentView.albedoEnergyConservation, K::Bool),
        field("componentView.cullWireframe", o.componentView.cullWireframe, K::Bool),
        field("componentView.depthDither", o.componentView.depthDither, K::Bool),
        field("componentView.positionDither", o.componentView.positionDither, K::Bool),
        field("componentView.occlusionStrength", o.componentView.occlusionStrength, K::Float),
        field("componentView.occlusionUseRayDistance", o.componentView.occlusionUseRayDistance, K::Bool),
        field("componentView.occlusionRayDistance", o.componentView.occlusionRayDistance, K::Float),
        field("frameScaleX", o.frameScaleX, K::Float),
        field("frameScaleY", o.frameScaleY, K::Float),
        field("showScaleReference", o.showScaleReference, K::Bool),
        field("scaleReferenceColor", o.scaleReferenceColor, K::Float, 4),
        field("profile", o.profile, K::Bool),
    };
    // Generated in a loop so that the entries follow LIGHTING_FLAGS_COUNT when it changes. The
    // table grows by three entries a pass, so a count of 9 would add 27.
    for (uint32_t i = 0; i < LIGHTING_FLAGS_COUNT; ++i) {
      // The index is the array position, counted from 0, and not the view mode number. For i = 2
      // the prefix is "componentView.lightingFlags[2]." and the second entry below becomes
      // "componentView.lightingFlags[2].scatter".
      const std::string prefix = "componentView.lightingFlags[" + std::to_string(i) + "].";
      // This must stay a reference. A copy would sit at its own address outside the prototype, and
      // the offsets measured from it would be wrong.
      const LightingViewFlags& flags = o.componentView.lightingFlags[i];
      fields.push_back(field(prefix + "albedo", flags.albedo, K::Bool));
      fields.push_back(field(prefix + "scatter", flags.scatter, K::Bool));
      fields.push_back(field(prefix + "refraction", flags.refraction, K::Bool));
    }
    return fields;
  }();
  // The reference stays valid until static objects are destroyed at program exit, and the vector
  // is const, so callers can keep pointers to its entries.
  return s_fields;
}

}  // namespace orvo
