// The curvature family: curvature, convexity and cavity, which differ in the scale and bias
// applied to the signed curvature and always bake at 16 bits or more.
#pragma once

#include "bake/bakerpassraycast.h"

namespace orvo {

class BakerPassCurvature : public BakerPassRaycast {
 public:
  BakerPassCurvature();
  void storedFields(std::vector<StoredField>& r_fields) override;

  float strength = 1.0f;
  bool dither = true;
  float curvatureScale = 0.5f;  // not stored: follows from the class
  float curvatureBias = 0.5f;

 protected:
  // Replaces the curvature map by the derived class's own.
  void replaceMap(const char* p_displayName, const char* p_settingsKey, const char* p_longId, const char* p_shortCode,
                  float p_scale, float p_bias);
};

class BakerPassConvexity : public BakerPassCurvature {
 public:
  BakerPassConvexity();
};

class BakerPassConcavity : public BakerPassCurvature {
 public:
  BakerPassConcavity();
};

}  // namespace orvo
