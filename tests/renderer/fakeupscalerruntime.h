// An upscaling runtime for tests: records every call the program makes and answers as
// configured (by default as a working runtime that offers DLSS). Installed for its lifetime.
#pragma once

#include <string>
#include <vector>

#include "render/upscalerruntime.h"
#include "streamline/streamline.h"

namespace kvtest {

// Stands in for the upscaling runtime so that a test can steer its answers and inspect what the
// program asked of it. The constructor installs the object and runs the program's initialisation,
// so the log already holds those calls when a test begins. Each override logs its call first and
// stores its arguments before answering from the public switches, so refused calls are recorded
// too. Keep one instance alive at a time: the destructor puts back the built-in runtime, not an
// earlier fake.
class FakeUpscalerRuntime : public streamline::Runtime {
 public:
  struct Tag {
    streamline::Resource resource;
    uint32_t bufferType;
    uint32_t viewportId;
    streamline::Extent extent;
  };

  // Installs itself and initialises the program's runtime flag through it.
  FakeUpscalerRuntime(bool p_initializes = true, bool p_supportsDLSS = true)
      : initializes(p_initializes), supportsDLSS(p_supportsDLSS) {
    streamline::setRuntime(this);
    orvo::initStreamline();
  }
  // Back to the built-in runtime, which leaves the program uninitialised again.
  ~FakeUpscalerRuntime() override {
    // The runtime must be swapped before initialising again, or the initialisation would still go
    // through this object.
    streamline::setRuntime(nullptr);
    orvo::initStreamline();
  }

  bool init(const streamline::Preferences& p_preferences, uint64_t p_applicationId) override {
    calls.push_back("init");
    preferences = p_preferences;
    applicationId = p_applicationId;
    // The feature is noted only when exactly one is requested; with another count initFeature
    // keeps its starting 99.
    if (p_preferences.featureCount == 1) initFeature = p_preferences.features[0];
    return initializes;
  }
  bool isFeatureSupported(streamline::Feature p_feature, const void*) override {
    calls.push_back("isFeatureSupported " + std::to_string(p_feature));
    return supportsDLSS;
  }
  bool getFeatureSettings(streamline::Feature, const streamline::DLSSOptions& p_options,
                          streamline::DLSSOptimalSettings& r_settings) override {
    calls.push_back("getFeatureSettings");
    queried.push_back(p_options);
    // A refusal leaves r_settings untouched, though the query has been recorded.
    if (!answerSettings) return false;
    // Multiplying first keeps the integer division from giving 0: an output of 1920 x 1080 yields
    // 1280 x 720.
    r_settings.renderWidth = p_options.outputWidth * 2 / 3;
    r_settings.renderHeight = p_options.outputHeight * 2 / 3;
    r_settings.sharpness = 0.25f;
    return true;
  }
  bool setConstants(const streamline::Constants& p_constants, uint32_t p_frameIndex, uint32_t) override {
    calls.push_back("setConstants " + std::to_string(p_frameIndex));
    constants = p_constants;
    return acceptConstants;
  }
  bool setFeatureConstants(streamline::Feature, const streamline::DLSSOptions& p_options, uint32_t p_frameIndex,
                           uint32_t) override {
    calls.push_back("setFeatureConstants " + std::to_string(p_frameIndex));
    featureConstants = p_options;
    return acceptConstants;
  }
  bool setTag(const streamline::Resource& p_resource, uint32_t p_bufferType, uint32_t p_viewportId,
              const streamline::Extent& p_extent) override {
    calls.push_back("setTag " + std::to_string(p_bufferType));
    tags.push_back({p_resource, p_bufferType, p_viewportId, p_extent});
    // The size is taken after the push, so it is this tag's 1-based position and never equals 0.
    // With refuseTag at 2 the second tag fails and the third passes; the count runs on across
    // frames unless a test clears tags.
    return int(tags.size()) != refuseTag;
  }
  bool evaluateFeature(void*, streamline::Feature, uint32_t p_frameIndex, uint32_t p_viewportId) override {
    calls.push_back("evaluateFeature " + std::to_string(p_frameIndex) + " " + std::to_string(p_viewportId));
    return acceptEvaluate;
  }

  bool initializes;
  bool supportsDLSS;
  bool answerSettings = true;
  // Governs both setConstants and setFeatureConstants.
  bool acceptConstants = true;
  bool acceptEvaluate = true;
  int refuseTag = 0;  // 1-based position of the tag to refuse; 0 accepts all

  // One list for all the methods, so a test can check the order of calls between them.
  std::vector<std::string> calls;
  streamline::Preferences preferences;
  uint64_t applicationId = 99;
  streamline::Feature initFeature = 99;
  std::vector<streamline::DLSSOptions> queried;
  streamline::Constants constants;
  streamline::DLSSOptions featureConstants;
  std::vector<Tag> tags;
};

}  // namespace kvtest
