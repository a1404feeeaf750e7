// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ImportExternalModelLoader: the model importer as the loader of external model objects
// (scene/externalmodelloader.h). registerExternalModelLoader installs it; the program and
// kvtool do so once at start-up.
//
// A file loads through ModelImporter::loadFile with the object's options; an import that
// yields no objects has failed (readers hand back an empty group for a file they cannot make
// sense of, and a reload must not trade the user's objects for none). Animation data alone come from the FBX reader and
// from the Alembic archives' table. Main thread only.
#pragma once

#include <string>

#include "scene/externalmodelloader.h"

namespace orvo {

struct ModelLoadOptions;

class ImportExternalModelLoader : public ExternalModelLoader {
 public:
  bool isSupportedFile(const std::string& p_path) override;
  bool loadFile(const std::string& p_path, const Options& p_options) override;
  bool loadAnimationData(const std::string& p_path, const Options& p_options, AnimationSet& r_set) override;
  bool bindAlembicResource(const std::string& p_path, const Options& p_options, AnimationSet& r_set) override;
  void rescaleAlembicArchives(float p_factor) override;

  // The importer's load options for the object's options and the file's type.
  static ModelLoadOptions modelOptions(const std::string& p_path, const Options& p_options);
};

void registerExternalModelLoader();

}  // namespace orvo
