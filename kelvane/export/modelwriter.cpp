#include "export/modelwriter.h"

#include "core/log.h"
#include "core/path.h"

namespace orvo {

bool ModelWriter::writeFile(const std::string& p_path, const ModelExportOptions& p_options) {
  std::string extension = pathExtension(p_path.c_str());
  for (char& c : extension) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == ".obj") return writeOBJ(p_path, p_options);
  // The FBX and COLLADA writers are not part of this build.
  if (extension == ".fbx") {
    logError("FBX export is not built yet");
    return false;
  }
  if (extension == ".dae") {
    logError("Collada export is not built yet");
    return false;
  }
  logError("ModelWriter::writeFile - no model writer for the extension \"%s\" of %s", extension.c_str(), p_path.c_str());
  return false;
}

}  // namespace orvo
