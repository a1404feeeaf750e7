/*
 * Writes one camera object as a USD Camera prim, in two layers: standard attributes that other USD
 * readers understand, and custom "orvo" attributes that keep the camera's own values. Lengths in
 * the standard lens attributes for clipping and orthographic size are converted from scene units
 * to file units, while the orbit limits go out as stored. Everything goes through
 * usd::setUsdAttribute, with the local Writer as shorthand for the custom ones. Nothing is written
 * for a null camera or when the stage refuses the prim.
 */
#include "export/usdcameraexport.h"

#include <cmath>
#include <vector>

#include "export/usdexportstage.h"
#include "export/usdlightexport.h"
#include "export/usdsceneexportprim.h"
#include "material/srcommon.h"
#include "render/cameraview.h"
#include "render/posteffect.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/fourcc.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "usd/usdwriter.h"

namespace orvo {

namespace {

using usd::UsdPrimSpec;
using usd::UsdValue;

// Typed shorthand for custom attributes on one prim. Its methods pass true as the last argument of
// setUsdAttribute, which the standard attributes written directly in exportUSDCamera leave out. It
// holds a reference, so the prim must outlive it.
struct Writer {
  UsdPrimSpec& prim;
  void f(const char* p_name, float p_value) {
    usd::setUsdAttribute(prim, p_name, "float", UsdValue::makeNumber(double(p_value)), true);
  }
  void i(const char* p_name, int64_t p_value) {
    // Numbers travel as double, which holds integers exactly up to 2^53, far beyond the modes and
    // counts written here.
    usd::setUsdAttribute(prim, p_name, "int", UsdValue::makeNumber(double(p_value)), true);
  }
  void u(const char* p_name, uint32_t p_value) {
    usd::setUsdAttribute(prim, p_name, "uint", UsdValue::makeNumber(double(p_value)), true);
  }
  void b(const char* p_name, bool p_value) { usd::setUsdAttribute(prim, p_name, "bool", UsdValue::makeBool(p_value), true); }
  void t(const char* p_name, const char* p_type, const float* p_values, uint32_t p_count) {
    // Room for four components, so p_count must not exceed 4, and p_values must hold at least that
    // many floats.
    double values[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < p_count; ++k) values[k] = p_values[k];
    usd::setUsdAttribute(prim, p_name, p_type, usd::usdTuple(values, p_count), true);
  }
  void v3(const char* p_name, const float* p_values) { t(p_name, "vector3f", p_values, 3); }
  void s(const char* p_name, const std::string& p_value) {
    usd::setUsdAttribute(prim, p_name, "string", UsdValue::makeText(usd::ValueKind::String, p_value), true);
  }
  // A curve's control points as a float3 array; nothing for a curve without points.
  void curve(const char* p_name, const Spline& p_spline) {
    std::vector<float> points;
    // Must run before the loop, which reads each point's d2.
    p_spline.ensureDerivatives();
    for (const Spline::Point& point : p_spline.points) {
      points.push_back(point.x);
      points.push_back(point.y);
      points.push_back(point.d2);
    }
    UsdValue value;
    // Three floats make one tuple, so a curve of 4 points gives 12 floats and an array of 4
    // tuples. When fillVtArray returns false the attribute is left out altogether.
    if (fillVtArray(points, 3, value)) usd::setUsdAttribute(prim, p_name, "float3[]", std::move(value), true);
  }
};


}  // namespace

void exportUSDCamera(CameraSceneObject* p_camera, const std::string& p_path, USDExportStage& r_stage) {
  if (!p_camera) return;
  const CameraSceneObject& c = *p_camera;
  CameraView view = c.view;
  // Called on a copy, so the export does not alter the camera's own view. It comes before the
  // clipping planes are read from that copy.
  view.holdProjectionRange();
  // Scene units to file units: a unit of 0.01 metres gives a factor of 100.
  const float toFile = float(1.0 / metresPerUnit(usdDocumentUnit(p_camera)));
  const float nearClip = view.nearPlane * view.nearScale * toFile;
  const float farClip = view.farPlane * toFile * 8.0f;

  const int64_t index = r_stage.definePrim(p_path, "Camera");
  if (index < 0) return;
  UsdPrimSpec& prim = r_stage.prim(index);
  Writer w{prim};
  const PostEffect& e = c.postEffect;

  usd::setUsdAttribute(prim, "exposure", "float", UsdValue::makeNumber(1.0));
  usd::setUsdAttribute(prim, "projection", "token",
                       UsdValue::makeText(usd::ValueKind::Token, view.projection != 0 ? "orthographic" : "perspective"));

  const CameraLimits& l = c.limits;
  // Limits are written along with their on/off flags, so a limit that is switched off still keeps
  // its value in the file.
  w.f("orvoOrbitRadius", c.getOrbitDistance());
  w.i("orvoPanMode", c.limPanM);
  w.v3("orvoMinAngles", l.limMinA);
  w.v3("orvoMaxAngles", l.limMaxA);
  w.v3("orvoOffsetAngles", l.limOffA);
  w.b("orvoLimitAnglesX", l.limAng[0]);
  w.b("orvoLimitAnglesY", l.limAng[1]);
  w.b("orvoLimitAnglesZ", l.limAng[2]);
  w.b("orvoLimitPanX", l.panAxisLock[0]);
  w.b("orvoLimitPanY", l.panAxisLock[1]);
  w.b("orvoLimitPanZ", l.panAxisLock[2]);
  w.b("orvoLimitMinOrbitRadius", l.limNear);
  w.b("orvoLimitMaxOrbitRadius", l.limFar);
  w.f("orvoMinOrbitRadius", l.limMinR);
  w.f("orvoMaxOrbitRadius", l.limMaxR);
  w.b("orvoSafeFrame", c.safeFrame);

  const double range[2] = {nearClip, farClip};
  usd::setUsdAttribute(prim, "clippingRange", "float2", usd::usdTuple(range, 2));

  // Focal length that gives the field of view, in degrees, on a 24 mm high film back: 90 degrees
  // has a half-angle tangent of 1, so 24 / 2 = 12 mm. The angle must lie strictly between 0 and
  // 180.
  const float focal = 24.0f / (2.0f * std::tan(view.fieldOfView * 0.0174533f * 0.5f));
  usd::setUsdAttribute(prim, "focalLength", "float", UsdValue::makeNumber(double(focal)));
  w.f("orvoFocalLength", focal);

  // A perspective lens sits on a 24 mm film back; an orthographic camera's apertures are its view's
  // height and width in tenths of a file unit.
  float vertical = 24.0f;
  // With an orthoHeight of 2 and a factor of 100 the vertical aperture is 2 * 100 * 10 = 2000.
  if (view.projection != 0) vertical = view.orthoHeight * toFile * 10.0f;
  float aspect = 16.0f / 9.0f;
  const Scene* scene = c.getScene();
  // Without a render object, or with an image height of 0, the 16:9 default stands, which also
  // avoids dividing by zero. A 1920 x 1080 image gives 1.778, so the 24 mm back becomes about
  // 42.67 mm wide.
  if (scene && scene->render && scene->render->images.height != 0)
    aspect = float(scene->render->images.width) / float(scene->render->images.height);
  usd::setUsdAttribute(prim, "verticalAperture", "float", UsdValue::makeNumber(double(vertical)));
  usd::setUsdAttribute(prim, "horizontalAperture", "float", UsdValue::makeNumber(double(vertical * aspect)));

  const float focus = c.stickyFocus ? c.stickyFocusDistance : c.focusDistance;
  // The standard focus attributes appear just while depth of field is on, so other readers do not
  // blur a sharp camera. The custom ones below are written either way and keep the values for when
  // it is switched on again.
  if (c.dofMode != 0) {
    usd::setUsdAttribute(prim, "focusDistance", "float", UsdValue::makeNumber(double(focus)));
    usd::setUsdAttribute(prim, "fStop", "float", UsdValue::makeNumber(double(c.fStop)));
  }
  w.i("orvoDOFMode", c.dofMode);
  w.f("orvoDOFFocus", focus);
  w.f("orvoDOFAperture", c.fStop);
  w.f("orvoDOFAnamorphicRatio", c.anamorphicRatio);
  w.s("orvoBokehShape", c.apertureShape.path);
  w.b("orvoStickyFocus", c.stickyFocus);
  w.v3("orvoStickyPoint", c.focusPoint);

  usd::setUsdAttribute(prim, "exposure", "float", UsdValue::makeNumber(double(e.brightness[3] - 1.0f)));

  // Tells a reader how many floats each curve point takes. It must change together with
  // Writer::curve, which pushes x, y and d2.
  w.i("orvoColorCurveFloatCount", 3);
  w.curve("orvoColorCurveRGB", e.colorCurves.master);
  w.curve("orvoColorCurveR", e.colorCurves.red);
  w.curve("orvoColorCurveG", e.colorCurves.green);
  w.curve("orvoColorCurveB", e.colorCurves.blue);

  w.t("orvoExposureColor", "color3f", e.brightness, 3);
  w.i("orvoToneMapping", e.toneMap);
  w.f("orvoToneHighlights", e.highlights);
  w.f("orvoToneMidtones", e.midtones);
  w.f("orvoToneShadows", e.shadows);
  w.f("orvoToneClarity", e.clarity);
  w.t("orvoPostContrast", "color4f", e.contrast, 4);
  w.t("orvoPostContrastCenter", "color4f", e.bias, 4);
  w.t("orvoPostSaturation", "color4f", e.saturation, 4);
  w.f("orvoSharpenStrength", e.sharpen);
  w.f("orvoSharpenLimit", e.sharpenLimit);
  // Bloom, vignette and chromatic aberration keep their strength in element 3, behind the three
  // colour components. v3 stops after element 2, so the strength needs an attribute of its own.
  w.f("orvoBloomBrightness", e.bloomColor[3]);
  w.v3("orvoBloomColor", e.bloomColor);
  w.f("orvoBloomSize", e.bloomSize);
  w.f("orvoVignetteStrength", e.vignette[3]);
  w.v3("orvoVignetteColor", e.vignette);
  w.f("orvoVignetteSoftness", e.vignetteCurve);
  w.i("orvoGrainMode", e.filmGrainMode);
  w.b("orvoGrainPreview", e.filmGrainPreview);
  w.f("orvoGrainIntensity", e.filmGrainIntensity);
  w.i("orvoGrainTilingMode", e.filmGrainTilingMode);
  w.f("orvoGrainDirtIntensity", e.filmGrainDirtIntensity);
  w.f("orvoGrainDirtDensity", e.filmGrainDirtDensity);
  w.f("orvoGrainDirtSize", e.filmGrainDirtSize);
  w.f("orvoGrainPlaybackRate", e.filmGrainPlaybackRate);
  w.f("orvoFlareStrength", c.flareStrength);
  w.f("orvoFlareCoating", c.flareCoating);
  w.f("orvoFlareSize", c.flareSize);
  w.b("orvoMotionBlurEnabled", c.motionBlur);
  w.b("orvoMotionBlurLooping", c.motionBlurLoop);
  w.f("orvoMotionBlurShutterSpeed", c.shutterSpeed);
  w.u("orvoMotionBlurSamples", c.motionBlurSamples);
  w.f("orvoDistortionBarrel", e.barrel);
  w.f("orvoChromaticIntensity", e.chromaticAberration[3]);
  w.v3("orvoChromaticAberration", e.chromaticAberration);

  // Written just for a hidden camera; without the attribute USD falls back to "inherited", which
  // leaves the prim visible unless a parent hides it.
  if ((p_camera->flags & SOF_HIDDEN) != 0)
    usd::setUsdAttribute(prim, "visibility", "token", UsdValue::makeText(usd::ValueKind::Token, "invisible"));
}

}  // namespace orvo
