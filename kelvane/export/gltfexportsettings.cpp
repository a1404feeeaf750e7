/*
 * Runs one glTF export from opening the target to committing it. The target is opened before the
 * scene is converted, so a path that cannot be written fails before that work is done. Failures
 * are reported through failWith, and the summary is filled only once the commit has succeeded.
 */
#include "export/gltfexportsettings.h"

#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "core/safefilewriter.h"
#include "export/gltfscene.h"

namespace orvo {

namespace {

bool failWith(std::string* r_error, const std::string& p_message) {
  // The message goes through "%s" because it can contain the path, where a percent sign would
  // otherwise be read as a format.
  logError("%s", p_message.c_str());
  if (r_error) *r_error = p_message;
  return false;
}

std::string reason(int p_error) { return p_error ? std::strerror(p_error) : std::string("write failed"); }

}  // namespace

bool GLTFExportSettings::write(std::string* r_error, GLTFExportSummary* r_summary) const {
  const std::string& path = format.path;
  if (path.empty()) return failWith(r_error, "cannot write glTF file: no path");
  SafeFileWriter file;
  if (!file.open(path.c_str(), FILE_OPEN_NO_MACROS)) {
    int error = file.lastError();
    if (!error) error = errno;
    return failWith(r_error, "cannot write " + path + ": " + reason(error));
  }

  GLTFScene scene;
  scene.convertScene(*this);
  MemoryWriteStream& bin = scene.bin;
  // The document is small next to the buffer: its size is known only once written, so the
  // buffer alone is judged first (before the document text is built).
  if (!glbFitsIn32Bits(0, uint64_t(bin.size()))) {
    // Even without JSON the headers take 28 bytes, so a buffer above 4294967264 bytes ends here.
    file.discard();
    return failWith(r_error, "glTF export exceeds 4 GiB");
  }
  if (!scene.write(file)) {
    // A false result covers both an oversized container and a failed write; the stream sizes tell
    // them apart. The error is read before discard() so that it describes the write.
    const bool tooLarge = !glbFitsIn32Bits(uint64_t(scene.json.size()), uint64_t(bin.size()));
    const int error = file.lastError();
    file.discard();
    if (tooLarge) return failWith(r_error, "glTF export exceeds 4 GiB");
    return failWith(r_error, "cannot write " + path + ": " + reason(error));
  }
  const int64_t bytes = file.size();
  if (!file.commit()) return failWith(r_error, "cannot write " + path + ": " + reason(file.lastError()));
  if (r_summary) {
    r_summary->nodes = uint32_t(scene.nodes.size());
    r_summary->meshes = uint32_t(scene.meshes.size());
    r_summary->materials = uint32_t(scene.materials.size());
    r_summary->images = uint32_t(scene.images.size());
    r_summary->cameras = uint32_t(scene.cameras.size());
    r_summary->lights = uint32_t(scene.lights.size());
    r_summary->bytes = uint64_t(bytes);
  }
  return true;
}

}  // namespace orvo
