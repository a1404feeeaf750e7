#include "kvtool_renderoptions.h"

#include <cstdint>
#include <sstream>

#include "kvtool.h"
#include "render/scenerenderoptions.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

enum FieldKind { FIELD_U32, FIELD_I32, FIELD_FLOAT, FIELD_BOOL };

struct Field {
  std::string name;
  FieldKind kind;
  void* value;
  size_t count;
};

// Every field of the record under its name, nested records with their prefix.
std::vector<Field> optionFields(orvo::SceneRenderOptions& o) {
  std::vector<Field> fields = {
      {"width", FIELD_U32, &o.width, 1},
      {"height", FIELD_U32, &o.height, 1},
      {"fieldOfView", FIELD_FLOAT, &o.fieldOfView, 1},
      {"lensFieldOfView", FIELD_FLOAT, &o.lensFieldOfView, 1},
      {"aspect", FIELD_FLOAT, &o.aspect, 1},
      {"nearPlane", FIELD_FLOAT, &o.nearPlane, 1},
      {"nearScale", FIELD_FLOAT, &o.nearScale, 1},
      {"farPlane", FIELD_FLOAT, &o.farPlane, 1},
      {"orthoHeight", FIELD_FLOAT, &o.orthoHeight, 1},
      {"cameraMatrix", FIELD_FLOAT, o.cameraMatrix, 16},
      {"projection", FIELD_U32, &o.projection, 1},
      {"lensShift", FIELD_FLOAT, o.lensShift, 2},
      {"lensScale", FIELD_FLOAT, o.lensScale, 2},
      {"resolutionScale", FIELD_FLOAT, &o.resolutionScale, 1},
      {"backgroundColor", FIELD_FLOAT, o.backgroundColor, 4},
      {"drawBackground", FIELD_BOOL, &o.drawBackground, 1},
      {"fog", FIELD_BOOL, &o.fog, 1},
      {"mediumIOR", FIELD_FLOAT, &o.mediumIOR, 1},
      {"wireframe", FIELD_BOOL, &o.wireframe, 1},
      {"visibilityGuides", FIELD_BOOL, &o.visibilityGuides, 1},
      {"wireframeColor", FIELD_FLOAT, o.wireframeColor, 4},
      {"rayTracing", FIELD_BOOL, &o.rayTracing, 1},
      {"causticsQuality", FIELD_U32, &o.causticsQuality, 1},
      {"advancedLightSampling", FIELD_BOOL, &o.advancedLightSampling, 1},
      {"lightBake", FIELD_BOOL, &o.lightBake, 1},
      {"reflectionBounces", FIELD_U32, &o.reflectionBounces, 1},
      {"transmissionBounces", FIELD_U32, &o.transmissionBounces, 1},
      {"raysPerPixelLog2", FIELD_U32, &o.raysPerPixelLog2, 1},
      {"directClamp", FIELD_FLOAT, &o.directClamp, 1},
      {"indirectClamp", FIELD_FLOAT, &o.indirectClamp, 1},
      {"diffuseIntensity", FIELD_FLOAT, &o.diffuseIntensity, 1},
      {"reflectionIntensity", FIELD_FLOAT, &o.reflectionIntensity, 1},
      {"accumulationCount", FIELD_U32, &o.accumulationCount, 1},
      {"randomSeed", FIELD_U32, &o.randomSeed, 1},
      {"samplerSeed", FIELD_U32, &o.samplerSeed, 1},
      {"offlineRender", FIELD_BOOL, &o.offlineRender, 1},
      {"tiledOutput", FIELD_BOOL, &o.tiledOutput, 1},
      {"outputAlpha", FIELD_BOOL, &o.outputAlpha, 1},
      {"skipLensEffects", FIELD_BOOL, &o.skipLensEffects, 1},
      {"apertureRotation", FIELD_FLOAT, &o.apertureRotation, 1},
      {"depthOfFieldMode", FIELD_I32, &o.depthOfFieldMode, 1},
      {"focusDistance", FIELD_FLOAT, &o.focusDistance, 1},
      {"fStop", FIELD_FLOAT, &o.fStop, 1},
      {"apertureRatio", FIELD_FLOAT, &o.apertureRatio, 1},
      {"stickyFocus", FIELD_BOOL, &o.stickyFocus, 1},
      {"stickyFocusDistance", FIELD_FLOAT, &o.stickyFocusDistance, 1},
      {"denoise.mode", FIELD_I32, &o.denoise.mode, 1},
      {"denoise.quality", FIELD_I32, &o.denoise.quality, 1},
      {"denoise.strength", FIELD_FLOAT, &o.denoise.strength, 1},
      {"denoise.realTime", FIELD_BOOL, &o.denoise.realTime, 1},
      {"denoise.fade", FIELD_BOOL, &o.denoise.fade, 1},
      {"denoise.startAt", FIELD_I32, &o.denoise.startAt, 1},
      {"upscaler.mode", FIELD_I32, &o.upscaler.mode, 1},
      {"upscaler.kind", FIELD_I32, &o.upscaler.kind, 1},
      {"upscaler.renderWidth", FIELD_U32, &o.upscaler.renderWidth, 1},
      {"upscaler.renderHeight", FIELD_U32, &o.upscaler.renderHeight, 1},
      {"upscaler.preset", FIELD_I32, &o.upscaler.preset, 1},
      {"flareStrength", FIELD_FLOAT, &o.flareStrength, 1},
      {"flareCoating", FIELD_FLOAT, &o.flareCoating, 1},
      {"flareSize", FIELD_FLOAT, &o.flareSize, 1},
      {"motionBlur", FIELD_BOOL, &o.motionBlur, 1},
      {"motionBlurFrameWrap", FIELD_BOOL, &o.motionBlurFrameWrap, 1},
      {"shutterTime", FIELD_FLOAT, &o.shutterTime, 1},
      {"motionBlurSamples", FIELD_U32, &o.motionBlurSamples, 1},
      {"motionBlurSample", FIELD_U32, &o.motionBlurSample, 1},
      {"localReflections", FIELD_BOOL, &o.localReflections, 1},
      {"localReflectionBrightness", FIELD_FLOAT, &o.localReflectionBrightness, 1},
      {"localDiffuse", FIELD_BOOL, &o.localDiffuse, 1},
      {"localDiffuseBrightness", FIELD_FLOAT, &o.localDiffuseBrightness, 1},
      {"localDiffuseDistance", FIELD_FLOAT, &o.localDiffuseDistance, 1},
      {"occlusionMode", FIELD_I32, &o.occlusionMode, 1},
      {"occlusionCompositeAmbient", FIELD_BOOL, &o.occlusionCompositeAmbient, 1},
      {"occlusionCompositeDiffuse", FIELD_BOOL, &o.occlusionCompositeDiffuse, 1},
      {"occlusionCompositeSpecular", FIELD_BOOL, &o.occlusionCompositeSpecular, 1},
      {"occlusionStrength", FIELD_FLOAT, &o.occlusionStrength, 1},
      {"rtOcclusionStrength", FIELD_FLOAT, &o.rtOcclusionStrength, 1},
      {"rtOcclusionUseRayDistance", FIELD_BOOL, &o.rtOcclusionUseRayDistance, 1},
      {"rtOcclusionRayDistance", FIELD_FLOAT, &o.rtOcclusionRayDistance, 1},
      {"occlusionSize", FIELD_FLOAT, &o.occlusionSize, 1},
      {"occlusionColor", FIELD_FLOAT, o.occlusionColor, 3},
      {"shadowBias", FIELD_FLOAT, &o.shadowBias, 1},
      {"cascadeDistance", FIELD_FLOAT, &o.cascadeDistance, 1},
      {"cascadedShadows", FIELD_BOOL, &o.cascadedShadows, 1},
      {"cascadeVisualize", FIELD_BOOL, &o.cascadeVisualize, 1},
      {"shadowQuality", FIELD_U32, &o.shadowQuality, 1},
      {"areaShadows", FIELD_BOOL, &o.areaShadows, 1},
      {"viewMode", FIELD_U32, &o.viewMode, 1},
      {"componentView.normalSpace", FIELD_I32, &o.componentView.normalSpace, 1},
      {"componentView.normalFlip", FIELD_BOOL, o.componentView.normalFlip, 3},
      {"componentView.positionNormalization", FIELD_I32, &o.componentView.positionNormalization, 1},
      {"componentView.depthNormalization", FIELD_I32, &o.componentView.depthNormalization, 1},
      {"componentView.albedoEnergyConservation", FIELD_BOOL, &o.componentView.albedoEnergyConservation, 1},
      {"componentView.cullWireframe", FIELD_BOOL, &o.componentView.cullWireframe, 1},
      {"componentView.depthDither", FIELD_BOOL, &o.componentView.depthDither, 1},
      {"componentView.positionDither", FIELD_BOOL, &o.componentView.positionDither, 1},
      {"componentView.occlusionStrength", FIELD_FLOAT, &o.componentView.occlusionStrength, 1},
      {"componentView.occlusionUseRayDistance", FIELD_BOOL, &o.componentView.occlusionUseRayDistance, 1},
      {"componentView.occlusionRayDistance", FIELD_FLOAT, &o.componentView.occlusionRayDistance, 1},
      {"frameScaleX", FIELD_FLOAT, &o.frameScaleX, 1},
      {"frameScaleY", FIELD_FLOAT, &o.frameScaleY, 1},
      {"showScaleReference", FIELD_BOOL, &o.showScaleReference, 1},
      {"scaleReferenceColor", FIELD_FLOAT, o.scaleReferenceColor, 4},
      {"profile", FIELD_BOOL, &o.profile, 1},
  };
  for (uint32_t i = 0; i < orvo::LIGHTING_FLAGS_COUNT; ++i) {
    const std::string prefix = "componentView.lightingFlags[" + std::to_string(i) + "].";
    orvo::LightingViewFlags& flags = o.componentView.lightingFlags[i];
    fields.push_back({prefix + "albedo", FIELD_BOOL, &flags.albedo, 1});
    fields.push_back({prefix + "scatter", FIELD_BOOL, &flags.scatter, 1});
    fields.push_back({prefix + "refraction", FIELD_BOOL, &flags.refraction, 1});
  }
  return fields;
}

// One value of the field's kind into element p_index.
bool readValue(const Field& p_field, size_t p_index, const std::string& p_text) {
  if (p_field.kind == FIELD_FLOAT) {
    double value = 0.0;
    if (!parseDouble(p_text, value)) return false;
    static_cast<float*>(p_field.value)[p_index] = float(value);
    return true;
  }
  long long value = 0;
  if (!parseInt(p_text, value)) return false;
  switch (p_field.kind) {
    case FIELD_U32:
      if (value < 0 || value > 4294967295LL) return false;
      static_cast<uint32_t*>(p_field.value)[p_index] = uint32_t(value);
      return true;
    case FIELD_I32:
      if (value < INT32_MIN || value > INT32_MAX) return false;
      static_cast<int32_t*>(p_field.value)[p_index] = int32_t(value);
      return true;
    default:
      if (value != 0 && value != 1) return false;
      static_cast<bool*>(p_field.value)[p_index] = value == 1;
      return true;
  }
}

}  // namespace

bool setRenderOption(orvo::SceneRenderOptions& r_options, const std::string& p_setting, std::string& r_error) {
  const size_t equals = p_setting.find('=');
  if (equals == std::string::npos) {
    r_error = "--set takes NAME=V: " + p_setting;
    return false;
  }
  const std::string name = p_setting.substr(0, equals), text = p_setting.substr(equals + 1);
  if (name == "aperture") {
    if (r_options.aperture.set(text, false)) return true;
    r_error = "the aperture " + text + " cannot be loaded";
    return false;
  }
  for (const Field& field : optionFields(r_options)) {
    if (field.name != name) continue;
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    if (!text.empty() && text.back() == ',') parts.push_back("");
    bool read = parts.size() == field.count;
    for (size_t i = 0; read && i < parts.size(); ++i) read = readValue(field, i, parts[i]);
    if (read) return true;
    r_error = "--set " + name + " takes " + std::to_string(field.count) + " value(s) of its kind: " + text;
    return false;
  }
  r_error = "--set: no render option " + name;
  return false;
}

bool setRenderOptionsFitted(orvo::Scene& r_scene, orvo::SceneRenderOptions& r_options,
                            const std::vector<std::string>& p_settings, std::string& r_error) {
  for (const std::string& setting : p_settings)
    if (!setRenderOption(r_options, setting, r_error)) return false;
  r_scene.fitCameraClipPlanes(r_options);
  for (const std::string& setting : p_settings) {
    const std::string name = setting.substr(0, setting.find('='));
    if ((name == "nearPlane" || name == "farPlane") && !setRenderOption(r_options, setting, r_error)) return false;
  }
  return true;
}

}  // namespace kvtool
