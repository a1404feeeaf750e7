// ModelWriter::writeFile and the FBX and COLLADA writers: the scene content is filled by
// populateFbxScene and serialised by our own encoders (fbxbinarywriter.h, colladawriter.h).
#include "export/modelwriter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <unistd.h>
#include <vector>

#include "core/datafolder.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "export/colladawriter.h"
#include "export/fbxbinarywriter.h"
#include "export/fbxscenepopulate.h"
#include "export/fbxstreamtranslator.h"
#include "export/safewritereason.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// The extension is compared with its dot, and only these two spellings count; the result decides
// whether textures may be embedded.
bool isFbxExtension(const std::string& p_extension) { return p_extension == ".fbx" || p_extension == ".FBX"; }

void progress(const ModelExportOptions& p_options, float p_value) {
  if (p_options.progress) p_options.progress(p_options.progressContext, p_value);
}

// Fills the folder only when the caller left it empty: "out/car.fbx" gives "out/car_Textures".
void defaultTextureFolder(const std::string& p_path, ModelExportOptions& r_options) {
  if (r_options.textureFolder.empty()) r_options.textureFolder = pathStripExtension(p_path.c_str()) + "_Textures";
}

// The texture folder default and, when textures go beside the file, the folder itself.
void prepareTextures(const std::string& p_path, ModelExportOptions& r_options, bool p_embeds) {
  defaultTextureFolder(p_path, r_options);
  if (!p_embeds && r_options.embedAssets) createDirectories(r_options.textureFolder.c_str());  // failure: no copies
}

// What a failed write takes back: the texture copies it made and the texture folder when it
// made that folder and nothing else is in it.
class TextureCopyUndo {
 public:
  // Must run before the scene is filled, since filling it makes the texture copies and the listing
  // taken here has to show the folder as it was. With embedded textures or embedAssets off it
  // records nothing.
  void begin(const ModelExportOptions& p_options, bool p_embeds) {
    if (p_embeds || !p_options.embedAssets) return;
    m_folder = p_options.textureFolder;
    bool existed = false;
    if (!createDirectories(m_folder.c_str(), &existed)) return;  // failure: no copies
    // Only a folder this export made may be removed later.
    m_created = !existed;
    std::error_code error;
    if (existed)
      for (const auto& entry : std::filesystem::directory_iterator(m_folder, error))
        m_before.insert(entry.path().filename().string());
  }
  void undo(const FbxExportScene& p_scene) const {
    for (const auto& copy : p_scene.textureCopies) {
      const std::string& made = copy.second;
      // Accepts only files directly inside the folder. For "out/car_Textures", 16 characters long,
      // "out/car_Textures/a.png" has its slash at index 16 and no other after it, so the name
      // "a.png" starts at 17. A longer folder name with the same beginning, or a file in a
      // subfolder, fails the test.
      const bool inFolder = made.size() > m_folder.size() + 1 && made.compare(0, m_folder.size(), m_folder) == 0 &&
                            made[m_folder.size()] == '/' && made.find('/', m_folder.size() + 1) == std::string::npos;
      // A name that was in the folder beforehand stays, even when the scene lists it as a copy.
      if (inFolder && !m_before.count(made.substr(m_folder.size() + 1))) deleteFile(made.c_str());
    }
    // rmdir refuses a folder that still has entries, so files put there by others keep it in
    // place.
    if (m_created) ::rmdir(m_folder.c_str());  // only when empty
  }

 private:
  std::string m_folder;
  bool m_created = false;
  std::set<std::string> m_before;
};

// Sets the name and the embedding choice before populating, then rewrites the texture paths, which
// exist only after populating.
void fillScene(FbxExportScene& r_scene, const std::string& p_path, const ModelExportOptions& p_options, bool p_embed) {
  r_scene.name = pathStripExtension(pathFileName(p_path.c_str()).c_str());
  r_scene.embedTextures = p_embed;
  populateFbxScene(r_scene, p_options);
  // The texture names come relative to the working folder, which readers know nothing of: the
  // file keeps each one's absolute name and its name from the file's own folder.
  const std::string working = getCurrentDirectory();
  const std::string folder = pathFolder(pathMakeAbsolute(p_path.c_str(), working.c_str()).c_str());
  for (FbxExportTexture& texture : r_scene.textures) {
    if (texture.fileName.empty()) continue;
    // The absolute path is taken from the original name first, because the next line overwrites
    // that name. With working folder /w and output /w/out/car.fbx, "tex/a.png" resolved there
    // becomes /w/tex/a.png and then ../tex/a.png.
    texture.absolutePath = dataOrAbsolutePath(texture.fileName.c_str(), working.c_str());
    texture.fileName = pathMakeRelative(texture.absolutePath.c_str(), folder.c_str());
  }
}

// A file written whole whose texture copies are not all there: it names those textures' own
// files, so it opens here, but it is not what the export was asked for.
bool copiesComplete(int p_failures, const ModelExportOptions& p_options) {
  // A false result here does not remove the model file; it only tells the caller that the export
  // is incomplete.
  if (p_failures == 0) return true;
  logError("model export incomplete: %d texture %s not written to %s", p_failures, p_failures == 1 ? "copy" : "copies",
           p_options.textureFolder.c_str());
  return false;
}

bool writeBytes(SafeFileWriter& r_file, const std::string& p_path, const void* p_data, size_t p_size) {
  // The commit is tried only after all bytes were taken, so a short write is never committed. The
  // reason is read before the discard.
  if (r_file.write(p_data, int64_t(p_size)) != int64_t(p_size) || !r_file.commit()) {
    logError("cannot write %s: %s", p_path.c_str(), safeWriteReason(r_file).c_str());
    r_file.discard();
    return false;
  }
  return true;
}

}  // namespace

// Works on a copy, so the default texture folder and a cleared embedTextures do not reach the
// caller's options. The copy is not const, which selects the other overload.
bool ModelWriter::writeFile(const std::string& p_path, const ModelExportOptions& p_options) {
  ModelExportOptions options = p_options;
  return writeFile(p_path, options);
}

// Chooses the writer by file type and may change r_options. False can also mean that the model was
// written but some texture copies are missing.
bool ModelWriter::writeFile(const std::string& p_path, ModelExportOptions& r_options) {
  logInfo("writing model %s", p_path.c_str());
  if (pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(FILE_TYPE_FBX)))) {
    SafeFileWriter file;
    if (!file.open(p_path.c_str())) {
      logError("cannot write %s: %s", p_path.c_str(), safeWriteReason(file).c_str());
      return false;
    }
    // Starts at 0 because writeFBXStream sets it only on success. Passing the pointer also puts
    // off the verdict on missing copies until the file is committed; otherwise they would make the
    // stream call fail and the finished model would be discarded.
    int copyFailures = 0;
    if (!writeFBXStream(file, p_path, r_options, &copyFailures)) {
      file.discard();
      return false;
    }
    if (!file.commit()) {
      logError("cannot write %s: %s", p_path.c_str(), safeWriteReason(file).c_str());
      return false;
    }
    return copiesComplete(copyFailures, r_options);
  }
  if (pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(FILE_TYPE_OBJ)))) return writeOBJ(p_path, r_options);
  // FBX and OBJ have already returned above, so of these three types only COLLADA gets this far.
  if (pathHasFileType(p_path.c_str(),
                      FileTypeSet({uint8_t(FILE_TYPE_FBX), uint8_t(FILE_TYPE_OBJ), uint8_t(FILE_TYPE_DAE)}))) {
    if (r_options.embedTextures) {
      logWarning("File Format %s does not support embedded textures!", pathExtension(p_path.c_str()).c_str());
      // embedAssets stays as it was, so the textures can still be copied beside the file.
      r_options.embedTextures = 0;
    }
    return writeFBXFile(p_path, r_options);
  }
  logError("ModelWriter::writeFile - no model writer for the extension \"%s\" of %s",
           pathExtension(p_path.c_str()).c_str(), p_path.c_str());
  return false;
}

// Encodes the scene and writes it to a stream the caller owns; committing or discarding is left to
// the caller. With a null r_copyFailures, missing texture copies make the result false; otherwise
// their number is stored and the result is true.
bool ModelWriter::writeFBXStream(Stream& r_stream, const std::string& p_path, ModelExportOptions& r_options,
                                 int* r_copyFailures) {
  progress(r_options, 0.0f);
  const std::string extension = pathExtension(p_path.c_str());
  const bool embed = isFbxExtension(extension) && r_options.embedAssets && r_options.embedTextures;
  prepareTextures(p_path, r_options, embed);
  if (p_path.find('.') == std::string::npos) {
    logError("cannot write %s: the file name has no extension", p_path.c_str());
    return false;
  }
  fbxout::FBXStreamTranslator stream(&r_stream);
  FbxExportScene scene;
  fillScene(scene, p_path, r_options, embed);
  std::vector<uint8_t> bytes;
  std::string error;
  // The whole file is encoded in memory before any of it is written, so an encoding error sends no
  // bytes to the stream.
  if (!encodeFbxBinary(scene, bytes, error)) {
    logError("fbx exporter export failed (%s)", error.c_str());
    return false;
  }
  if (!stream.open()) {
    logError("cannot initialize fbx exporter (%s)", "the stream cannot be positioned");
    return false;
  }
  // The flush is part of success: bytes that were accepted but could not be flushed count as a
  // failed write.
  const bool written = stream.write(bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size()) && r_stream.flush();
  if (!written) {
    logError("cannot write %s: %s", p_path.c_str(), errno ? std::strerror(errno) : "the stream took fewer bytes");
    return false;
  }
  progress(r_options, 1.0f);
  if (r_copyFailures) {
    *r_copyFailures = scene.textureCopyFailures;
    return true;
  }
  return copiesComplete(scene.textureCopyFailures, r_options);
}

// Opens the output itself and handles both FBX and COLLADA. writeFile sends FBX through
// writeFBXStream, so the FBX branch here serves direct calls.
bool ModelWriter::writeFBXFile(const std::string& p_path, ModelExportOptions& r_options) {
  progress(r_options, 0.0f);
  const std::string extension = pathExtension(p_path.c_str());
  const bool embed = isFbxExtension(extension) && r_options.embedAssets && r_options.embedTextures;
  // Only the name is settled here; TextureCopyUndo creates the folder once the output is open, so
  // a path that cannot be opened leaves no texture folder behind.
  defaultTextureFolder(p_path, r_options);
  const bool fbx = pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(FILE_TYPE_FBX)));
  const bool dae = pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(FILE_TYPE_DAE)));
  if (!fbx && !dae) {
    if (pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(FILE_TYPE_OBJ)))) return writeOBJ(p_path, r_options);
    logError("cannot write %s: no writer for the extension \"%s\"", p_path.c_str(), extension.c_str());
    return false;
  }
  SafeFileWriter file;
  if (!file.open(p_path.c_str())) {
    logError("cannot write %s: %s", p_path.c_str(), safeWriteReason(file).c_str());
    return false;
  }
  // The texture folder and its copies come once the file can be written, and go again when
  // writing it fails.
  TextureCopyUndo textures;
  textures.begin(r_options, embed);
  FbxExportScene scene;
  fillScene(scene, p_path, r_options, embed);
  bool ok = false;
  if (fbx) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!encodeFbxBinary(scene, bytes, error)) {
      logError("fbx exporter export failed (%s)", error.c_str());
      file.discard();
      // Undo needs the filled scene, whose textureCopies names the files to take back.
      textures.undo(scene);
      return false;
    }
    ok = writeBytes(file, p_path, bytes.data(), bytes.size());
  } else {
    const std::string text = encodeCollada(scene);
    // Unlike the FBX encoder, this one reports no error, so only the write decides. writeBytes
    // discards the file itself when it fails, which leaves just the textures to undo below.
    ok = writeBytes(file, p_path, text.data(), text.size());
  }
  if (ok) progress(r_options, 1.0f);
  else textures.undo(scene);
  // Missing copies alone do not trigger the undo: the model and the copies that were made stay,
  // and the result is false.
  return ok && copiesComplete(scene.textureCopyFailures, r_options);
}

}  // namespace orvo
