// Light: the parameter record of one light source, the only form in which the renderers see
// lights, with its derived quantities (sizes, area, colour, shadow matrix) and the colour
// temperature conversion kelvinToRgb.
//
// A light scene object owns one Light and keeps `transform` equal to its world matrix. The
// packers of lightpacking.h turn lists of lights into the raster uniforms and the ray-tracing
// buffers. This file does not draw, own shadow maps or know the scene; callers pass the scene
// box and the document's length-unit index.
//
// Matrices are orvo::matrix (core/matrix.h): the transform's columns 0, 1, 2 are the light's
// X, Y and Z axes (Z is the direction handed to the shaders for a directional light) and
// column 3 its position. Main thread only, like the scene.
#pragma once

#include <cstdint>

#include "core/bounds.h"
#include "core/matrix.h"
#include "core/smartreference.h"
#include "resource/texturereference.h"
#include "resource/textureresource.h"

namespace orvo {

enum LightType : int32_t { LIGHT_DIRECTIONAL = 0, LIGHT_SPOT = 1, LIGHT_OMNI = 2 };
enum LightShape : int32_t { LIGHT_SHAPE_SPHERE = 0, LIGHT_SHAPE_RECTANGLE = 1 };

// Sizes below this (diameter, rectangle lengths) count as 0 wherever lighting reads them.
inline constexpr float kLightMinimumSize = 0.0001f;

class Light : public SmartReferenceObject {
 public:
  Light() = default;
  // Copies every parameter; the copy takes its own reference on the gel texture.
  Light(const Light&) = default;
  Light& operator=(const Light&) = default;
  ~Light() override = default;

  matrix transform = matrix::identity();  // world transform, rotation orthonormal
  float brightness = 2.0f;        // spot and omni: physical units, scaled by the length unit
  float color[3] = {1, 1, 1};     // linear
  bool useTemperature = false;    // tint the colour by `temperature`
  float temperature = 5000.0f;    // kelvin, meaningful from 1000 to 10000
  int32_t type = LIGHT_OMNI;      // LightType
  float spotAngle = 45.0f;        // full cone angle in degrees
  float spotSharpness = 4.0f;     // falloff exponent of the spot edge
  float spotVignette = 1.0f;      // gel vignette of a spot light, 0 to 1
  int32_t shape = LIGHT_SHAPE_SPHERE;  // LightShape
  float lengthX = 0.0f;           // rectangle, full lengths in scene units
  float lengthY = 0.0f;
  float size = 0.0f;              // sphere diameter in scene units
  bool castShadows = true;
  bool twoSided = true;           // a rectangle emits from both faces
  bool normalizeBrightness = true;  // brightness independent of the area
  bool visibleShape = false;      // the emitting shape is visible and pickable
  bool lensFlare = false;
  float lensFlareStrength = 1.0f;
  SmartReference<TextureResource> gelTexture;  // projected image, or null
  // The gel file a read scene names but that was not found (then gelTexture is null): saved
  // back as it was. Any gel put in, or a cleared one, ends it.
  TextureFileReference missingGel;
  float gelTiling = 1.0f;         // repetition of the gel image

  // `color`, times kelvinToRgb(temperature) per channel when useTemperature is set. No clamp.
  void getColor(float* r_rgb) const;
  // The sphere diameter and the rectangle lengths as lighting reads them: 0 for the other
  // shape and below kLightMinimumSize.
  float getDiameter() const;
  float getLengthX() const;
  float getLengthY() const;
  // Sphere: pi r^2 (r half the diameter); rectangle: lengthX x lengthY; any other shape: 0.
  float getArea() const;
  // Whether the raster renderer gives the light a shadow map and a screen-space shadow layer:
  // it has a gel, casts shadows, or is a spot light (whose cone the layer carries).
  bool needsShadowMap() const { return gelTexture || castShadows || type == LIGHT_SPOT; }
  // The box in the light's axes that holds p_box: per axis a (the axis, no translation) the
  // sums of min and max of a[k] x box.min[k] and a[k] x box.max[k], each axis then widened on
  // both sides by its width x p_margin.
  Bounds getLightSpaceBounds(const Bounds& p_box, float p_margin) const;
  // World space to the light's shadow or gel texture space (see light.cpp): omni lights the
  // inverse transform; spot lights a perspective, directional lights an orthographic
  // projection over the scene box, each followed by the clip-to-texture bias whose y sign
  // follows the GPU library's vertical-flip flag. Finite for finite input.
  matrix computeShadowMatrix(const Bounds& p_sceneBox, int32_t p_unitIndex) const;
  // Directional lights only: the sizes mapped to a bounded apparent size (a = half the value;
  // lengths become a / (a + 2), the diameter 0.5 a / (a + 2)). Applied by the packers to a
  // copy, never to the scene's record.
  void softenDirectionalSize();
};

// The colour of a black body at p_kelvin as linear RGB: a uniform Catmull-Rom spline through
// a table from 1000 K to 10000 K in steps of 500 K (clamped outside), divided by the largest
// channel when that exceeds 1, clamped below at 0.
void kelvinToRgb(float p_kelvin, float* r_rgb);

// s = 1 / u, u the metres per scene unit of the unit index (0 mm, 1 cm, 2 m, 3 km, 4 inch,
// 5 foot, 6 yard, 7 mile; 8 or more and negative indices count as metres), computed in double
// precision and rounded to float.
float lengthUnitScale(int32_t p_unitIndex);

}  // namespace orvo
