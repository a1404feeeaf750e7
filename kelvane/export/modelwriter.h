// ModelWriter: writes a scene's export map as a model file. OBJ (with its MTL material
// library) is written here; the other model formats join writeFile when their writers exist.
//
// Files are never written in place: the MTL and the OBJ each go to a temporary file beside
// their target and replace it only once both are complete, the MTL first, so a failed write
// leaves the older files as they were and no temporary behind.
#pragma once

#include <string>

#include "export/modelexportoptions.h"

namespace orvo {

class ModelWriter {
 public:
  // Dispatches by the path's extension; false with the error logged for a type no writer
  // takes or a failed write.
  static bool writeFile(const std::string& p_path, const ModelExportOptions& p_options);
  // The OBJ text and its MTL library beside it (the path's extension replaced by ".mtl"). False
  // (logged) when the export map cannot be built or either file cannot be written
  // ("cannot write PATH: REASON").
  static bool writeOBJ(const std::string& p_path, const ModelExportOptions& p_options);
};

}  // namespace orvo
