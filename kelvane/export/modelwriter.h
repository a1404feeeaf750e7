// ModelWriter: writes a scene's export map as a model file: FBX 7.4 binary, Wavefront OBJ
// (with its MTL material library) or COLLADA 1.4.1, picked by the path's extension.
//
// Files are never written in place: every file goes to a temporary file beside its target and
// replaces it only once complete, so a failed write leaves the older file as it was and no
// temporary behind. Failures are logged "cannot write PATH: REASON" and return false.
#pragma once

#include <string>

#include "export/modelexportoptions.h"

namespace orvo {

class Stream;

class ModelWriter {
 public:
  // Dispatches by the path's type: fbx (any case) to the stream writer, obj to writeOBJ, dae to
  // writeFBXFile (embedding switched off with the warning "File Format %s does not support
  // embedded textures!"). False for another type or a failed write. The record keeps the
  // defaulted textureFolder and the cleared embedTextures.
  static bool writeFile(const std::string& p_path, ModelExportOptions& r_options);
  static bool writeFile(const std::string& p_path, const ModelExportOptions& p_options);
  // The FBX file into p_stream, open for writing; p_path names the file (its extension decides
  // embedding: only ".fbx" and ".FBX" embed). False (logged) when the bytes cannot be written.
  // r_copyFailures (may be null) gets the number of texture copies that could not be written;
  // without it such a failure makes the result false, the bytes written all the same.
  static bool writeFBXStream(Stream& r_stream, const std::string& p_path, ModelExportOptions& r_options,
                             int* r_copyFailures = nullptr);
  // The file form: ".fbx"/".FBX" (any case) FBX binary, ".dae" COLLADA, ".obj" OBJ, through a
  // temporary file beside the target. False (logged) for another type or a failed write, and
  // when a texture copy could not be written (the file is kept then, naming that texture's own
  // file).
  static bool writeFBXFile(const std::string& p_path, ModelExportOptions& r_options);
  // The OBJ text and its MTL library beside it (the path's extension replaced by ".mtl"). False
  // (logged) when the export map cannot be built or either file cannot be written
  // ("cannot write PATH: REASON").
  static bool writeOBJ(const std::string& p_path, const ModelExportOptions& p_options);
};

}  // namespace orvo
