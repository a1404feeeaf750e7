// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ExternalModelLoader: how an external model object reaches the model importer.
//
// The importer lives in a library above the scene, so the scene sees it only through this
// interface: the import library installs its loader once at start-up
// (registerExternalModelLoader in import/externalmodelimport.h); without one every load
// fails with a logged error. The options are the importer's load options in the scene's
// terms, built by the external object from its own switches and the document's units.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"

namespace orvo {

class AnimationSet;
class Scene;
class SceneObject;

class ExternalModelLoader {
 public:
  struct Options {
    Scene* scene = nullptr;
    // Receives the imported objects as its children; an external model object (its
    // animation set receives the file's clips).
    SmartReference<SceneObject> target;
    int32_t tangentMethod = 0;  // the "defaultTangentMethod" preference
    int32_t importUnits = 2;    // the document's import and scene unit indices, scale, switch
    int32_t sceneUnits = 2;
    float scale = 1.0f;
    bool useFileUnits = false;
    bool importMeshes = true;
    bool importLights = true;
    bool importCameras = true;
    bool fullScene = false;
    bool legacyUnits = false;     // the scale alone, without the unit conversion
    bool keepAnimations = true;   // the file's animations go to the target's set
  };

  virtual ~ExternalModelLoader() = default;

  // True when the importer reads files of the path's type.
  virtual bool isSupportedFile(const std::string& p_path) = 0;
  // Loads the file below the options' target; false, with the target as it was, when the
  // file cannot be read.
  virtual bool loadFile(const std::string& p_path, const Options& p_options) = 0;
  // Reads the file's animations into the set (which holds none).
  virtual bool loadAnimationData(const std::string& p_path, const Options& p_options, AnimationSet& r_set) = 0;
  // Gives a set read back from a scene the Alembic archive its vertex caches read from;
  // false when the archive cannot be opened.
  virtual bool bindAlembicResource(const std::string& p_path, const Options& p_options, AnimationSet& r_set) = 0;
  // A change of the document's units or scale by the factor: the open Alembic archives scale
  // the points their vertex caches write from now on, as the objects around them were scaled.
  virtual void rescaleAlembicArchives(float) {}
};

// The installed loader (not owned; null until one is installed).
void setExternalModelLoader(ExternalModelLoader* p_loader);
ExternalModelLoader* externalModelLoader();

}  // namespace orvo
