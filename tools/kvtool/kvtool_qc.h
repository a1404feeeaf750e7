// Shared by the kvtool qc verbs: the scene of a texture project, layer paths and channels.
#pragma once

#include <string>

#include "kvtool.h"
#include "kvtool_input.h"
#include "layers/layerproject.h"
#include "layers/quantumcompositor.h"

namespace orvo {
class PainterSceneObject;
class Scene;
class SceneObject;
}  // namespace orvo

namespace kvtool_qc {

using kvtool::Args;
using kvtool::fail;
using kvtool::printable;
using orvo::Layer;
using orvo::LayerProject;
using orvo::QuantumCompositor;
using orvo::SmartReference;

orvo::PainterSceneObject* findProject(orvo::SceneObject* p_object);
// PATH names layers (or masks) joined by "/".
Layer* findLayer(Layer& r_root, const std::string& p_path);
// A channel number 0-23 or a channel name.
bool parseChannel(const std::string& p_word, int& r_channel);

// A scene script with a texture project, made the current project; released with the
// resources at the end of its scope.
struct Scene {
  SmartReference<orvo::Scene> scene;
  LayerProject* project = nullptr;
  std::string error;

  bool open(const std::string& p_path);
  ~Scene();
};

// True when the project's channel has one of the sRGB formats.
bool srgbChannel(const LayerProject& p_project, int p_channel);
// The buffer's texture read back as a float PFM (RGB, the picture's top row first). With
// p_srgbChannel the values are the sRGB-encoded ones, whether the buffer holds them encoded
// (an sRGB texture, manual sRGB) or linear (the project's 16-bit maps).
bool writePfm(const SmartReference<orvo::BufferPool::Buffer>& p_buffer, const std::string& p_path, bool p_srgbChannel,
              std::string& r_error);

// The project's compositors made Quantum ones; the live one sized to the viewport.
QuantumCompositor* makeLive(LayerProject& r_project);

int runCompare(const Args& p_args);
int runCalibrate(const Args& p_args);
int runTune(const Args& p_args);

}  // namespace kvtool_qc
