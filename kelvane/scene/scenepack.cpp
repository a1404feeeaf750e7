// The texture copier of Pack Objects and of the FBX and COLLADA material export.
#include "scene/scenepack.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "core/text.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfield.h"
#include "material/matfieldtexture.h"
#include "core/filetype.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "resource/skyboxresource.h"
#include "resource/textureresource.h"
#include "resource/texturevariants.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

constexpr const char* kLibraryMacro = "%RUDIDIDUVEV%";

// Renames a texture to its copy, and with it the file's texture of the other colour space,
// which shares the file: both then name the one copy.
void renamePackedTexture(TextureResource* p_texture, const std::string& p_destination) {
  const std::string name = p_texture->name() ? p_texture->name() : "";
  for (const SmartReference<TextureResource>& sibling : cachedTexturesOfFile(name.c_str()))
    if (sibling.get() != p_texture) renameResource(sibling.get(), p_destination.c_str());
  renameResource(p_texture, p_destination.c_str());
}

// S copied to D through a temporary beside D in 1024-byte blocks; false when either side fails.
bool copyBlocks(FileStream& r_source, const std::string& p_destination) {
  SafeFileWriter out;
  if (!out.open(p_destination.c_str())) return false;
  char block[1024];
  for (;;) {
    const int64_t got = r_source.read(block, sizeof(block));
    if (got <= 0) break;
    if (out.write(block, got) != got) {
      out.discard();
      return false;
    }
  }
  return out.commit();
}

// True when the two files hold the same bytes.
bool sameFileBytes(const std::string& p_a, const std::string& p_b) {
  FileStream a, b;
  if (!a.open(p_a.c_str(), FILE_MODE_READ) || !b.open(p_b.c_str(), FILE_MODE_READ)) return false;
  char blockA[4096], blockB[4096];
  for (;;) {
    const int64_t gotA = a.read(blockA, sizeof(blockA));
    const int64_t gotB = b.read(blockB, sizeof(blockB));
    if (gotA != gotB) return false;
    if (gotA <= 0) return true;
    if (std::memcmp(blockA, blockB, size_t(gotA)) != 0) return false;
  }
}

// The new bundle's files, written first into a hidden folder beside the target and moved over
// the files of their places only once every copy and the scene file were written: a run that
// fails into the folder of an older bundle leaves that bundle as it was. A place is known by
// its final path, which is also the name the packed scene refers to.
class PackStage {
 public:
  ~PackStage() {
    if (!m_folder.empty()) deleteTree(m_folder.c_str());
  }
  // Creates the hidden folder in p_folder (ends with '/'); false when it cannot be made.
  bool open(const std::string& p_folder) {
    std::string pattern = p_folder + ".Assets.pack-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    m_folder = pattern + "/";
    return true;
  }
  // The file to write the copy for p_final into.
  std::string fileFor(const std::string& p_final) {
    auto found = m_staged.find(p_final);
    if (found != m_staged.end()) return found->second;
    std::string file = m_folder + intToString(int32_t(m_order.size())) + "-" + pathFileName(p_final.c_str());
    m_staged[p_final] = file;
    m_order.push_back(p_final);
    return file;
  }
  // The file that holds p_final's bytes now: its staged copy, else p_final itself.
  std::string current(const std::string& p_final) const {
    auto found = m_staged.find(p_final);
    return found == m_staged.end() ? p_final : found->second;
  }
  bool staged(const std::string& p_final) const { return m_staged.count(p_final) > 0; }
  // A place a copy of this run writes to, or one a file already occupies.
  bool taken(const std::string& p_final) const { return staged(p_final) || isFileReadable(p_final.c_str()); }
  // A staged file that was not written after all (its copy failed) is dropped.
  void forget(const std::string& p_final) {
    auto found = m_staged.find(p_final);
    if (found == m_staged.end()) return;
    deleteFile(found->second.c_str());
    m_staged.erase(found);
    for (size_t i = 0; i < m_order.size(); ++i)
      if (m_order[i] == p_final) {
        m_order.erase(m_order.begin() + long(i));
        break;
      }
  }
  // Moves every staged file into its place, the file it replaces put aside in the stage; on
  // any failure the moves made are undone and false is returned.
  bool commit() {
    for (const std::string& place : m_order) {
      std::error_code error;
      std::filesystem::create_directories(std::filesystem::path(pathFolder(place.c_str())), error);
      std::string aside;
      if (std::filesystem::exists(std::filesystem::symlink_status(place, error))) {
        aside = m_folder + "old-" + intToString(int32_t(m_done.size()));
        std::filesystem::rename(place, aside, error);
        if (error) {
          logError("cannot replace %s: %s", place.c_str(), error.message().c_str());
          rollback();
          return false;
        }
      }
      std::filesystem::rename(m_staged[place], place, error);
      m_done.push_back({place, aside});
      if (error) {
        logError("cannot replace %s: %s", place.c_str(), error.message().c_str());
        rollback();
        return false;
      }
    }
    return true;
  }
  // Puts the replaced files back (after a commit whose scene file could not be put in place).
  void rollback() {
    for (auto done = m_done.rbegin(); done != m_done.rend(); ++done) {
      std::error_code error;
      std::filesystem::rename(done->first, m_staged[done->first], error);
      if (!done->second.empty()) std::filesystem::rename(done->second, done->first, error);
    }
    m_done.clear();
  }

 private:
  std::string m_folder;
  std::map<std::string, std::string> m_staged;  // final place -> staged file
  std::vector<std::string> m_order;
  std::vector<std::pair<std::string, std::string>> m_done;  // place, the file it replaced put aside
};

std::vector<std::pair<uint32_t, PackTextureCollector>>& packTextureCollectors() {
  static std::vector<std::pair<uint32_t, PackTextureCollector>> collectors;
  return collectors;
}

}  // namespace

void registerPackTextureCollector(uint32_t p_typeCode, PackTextureCollector p_collector) {
  for (auto& entry : packTextureCollectors())
    if (entry.first == p_typeCode) {
      entry.second = std::move(p_collector);
      return;
    }
  packTextureCollectors().emplace_back(p_typeCode, std::move(p_collector));
}

std::string safeFileComponent(const std::string& p_name) {
  std::string out;
  for (char c : p_name) {
    const bool bad = c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    out.push_back(bad ? '_' : c);
  }
  // A long name is cut (at a character boundary) so that the staged copy's number in front, a
  // clash's "_N" and the extension still fit in a file name (255 bytes); names that then clash
  // are numbered like any others.
  constexpr size_t kMaxBytes = 200;
  if (out.size() > kMaxBytes) {
    size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  // A leading run of dots would hide the file; one "_" in front keeps the name readable.
  if (out[0] == '.') out = "_" + out;
  return out;
}

namespace {

// The place for a copy of p_source named p_first: p_first, or on a clash with another file the
// first free "stem_N.ext" (N from 1). A place that already holds p_source's bytes (a copy of an
// earlier run, or of this one) is taken as it is and r_reuse is set, so that packing again
// into one folder does not add a numbered copy each time. p_source itself, when it is one of
// the names, is returned as it is.
std::string textureCopyPlace(const std::string& p_first, const std::string& p_source, const PackStage* p_stage,
                             bool& r_reuse) {
  r_reuse = false;
  const std::string stem = pathStripExtension(p_first.c_str());
  const std::string extension = pathExtension(p_first.c_str());
  for (int32_t n = 0;; ++n) {
    std::string candidate = n == 0 ? p_first : stem + "_" + intToString(n) + extension;
    if (candidate == p_source) return candidate;
    const bool taken = p_stage ? p_stage->taken(candidate) : isFileReadable(candidate.c_str());
    if (!taken) return candidate;
    if (sameFileBytes(p_stage ? p_stage->current(candidate) : candidate, p_source)) {
      r_reuse = true;
      return candidate;
    }
  }
}

int packTexturesOf(MaterialResource& r_material, const std::string& p_folder, bool p_rename, bool p_update,
                   PackStage* p_stage, std::vector<PackCopy>* r_copies, int* r_failures) {
  int copies = 0;
  for (int32_t slot = 0; slot < 16; ++slot) {
    const SmartReference<MaterialSubroutine> sub = r_material.getSubroutine(slot);
    if (!sub) continue;
    for (const SmartReference<MatField>& field : sub->fields()) {
      if (!field || field->getTypeCode() != MATFIELD_TEXTURE) continue;
      TextureResource* texture = static_cast<const MatFieldTexture*>(field.get())->box().texture();
      if (!texture || !texture->name() || !texture->name()[0]) continue;
      const std::string name = texture->name();
      if (name.find(kLibraryMacro) != std::string::npos) continue;
      const std::string source = pathMakeAbsolute(name.c_str());
      // A texture another material shares was renamed to its copy already.
      if (p_stage && p_stage->staged(source)) continue;
      FileStream in;
      if (!in.open(source.c_str(), FILE_MODE_READ)) {
        logError("Unable to copy Texture from: %s", source.c_str());
        continue;
      }
      std::string destination = p_folder + pathFileName(name.c_str());
      if (destination == source) continue;
      bool reuse = false;
      if (p_stage ? p_stage->taken(destination) : isFileReadable(destination.c_str())) {
        if (!p_rename) continue;
        destination = textureCopyPlace(destination, source, p_stage, reuse);
        if (destination == source) continue;
      }
      if (!reuse) {
        if (!copyBlocks(in, p_stage ? p_stage->fileFor(destination) : destination)) {
          if (p_stage) p_stage->forget(destination);
          logError("Unable to copy Texture to: %s", destination.c_str());
          if (r_failures) ++*r_failures;
          continue;
        }
        ++copies;
        if (r_copies) r_copies->push_back({"texture", source, destination});
      }
      if (p_update) renamePackedTexture(texture, destination);
    }
  }
  return copies;
}

}  // namespace

int packMaterialTextures(SmartReference<MaterialResource> p_material, const std::string& p_folder, bool p_rename,
                         bool p_update, std::vector<PackCopy>* r_copies, int* r_failures) {
  if (!p_material) return 0;
  return packTexturesOf(*p_material, p_folder, p_rename, p_update, nullptr, r_copies, r_failures);
}

namespace {

// The textures of objects whose kind registered a collector: each copied into p_textures and
// renamed to its copy. A copy that fails is logged and keeps its texture's name, so the packed
// scene never names a file that is not there.
void packObjectTextures(Scene& r_scene, const std::string& p_resourceFolder, const std::string& p_textures,
                        PackStage& r_stage, std::vector<PackCopy>* r_copies, int& r_failures) {
  for (const auto& [typeCode, collect] : packTextureCollectors()) {
    std::vector<SmartReference<SceneObject>> objects;
    r_scene.collectObjectsOfType(objects, typeCode);
    for (const SmartReference<SceneObject>& object : objects) {
      const std::string before = getResourceFolder();
      setResourceFolder(p_resourceFolder.c_str());
      std::vector<SmartReference<TextureResource>> textures;
      collect(*object, textures);
      for (const SmartReference<TextureResource>& texture : textures) {
        if (!texture || !texture->name() || !texture->name()[0]) continue;
        const std::string name = texture->name();
        if (name.find(kLibraryMacro) != std::string::npos) continue;
        const std::string source = pathMakeAbsolute(name.c_str());
        std::string destination = p_textures + pathFileName(name.c_str());
        if (destination == source || destination == name || r_stage.staged(source)) continue;
        bool reuse = false;
        if (r_stage.taken(destination)) {
          destination = textureCopyPlace(destination, source, &r_stage, reuse);
          if (destination == source) continue;
        }
        if (!reuse) {
          FileStream in;
          const bool opened = in.open(source.c_str(), FILE_MODE_READ);
          if (!opened || !copyBlocks(in, r_stage.fileFor(destination))) {
            r_stage.forget(destination);
            logError("Unable to copy Texture to: %s", destination.c_str());
            if (opened) ++r_failures;
            continue;
          }
          if (r_copies) r_copies->push_back({"texture", source, destination});
        }
        renamePackedTexture(texture.get(), destination);
      }
      setResourceFolder(before.c_str());
    }
  }
}

// Copies one file through a temporary beside the destination; false when either side fails.
bool copyWhole(const std::string& p_source, const std::string& p_destination, bool* r_sourceOpened) {
  FileStream in;
  *r_sourceOpened = in.open(p_source.c_str(), FILE_MODE_READ);
  return *r_sourceOpened && copyBlocks(in, p_destination);
}

// The name a copy takes in a folder of copies: p_name itself, or "stem_N.ext" (first free N from
// 1) when p_taken says this run needs p_name for another file, so that two files of one name
// from different folders keep their own copies. A file left by an earlier run is replaced.
std::string freeCopyName(const std::function<bool(const std::string&)>& p_taken, const std::string& p_name) {
  if (!p_taken(p_name)) return p_name;
  const std::string stem = pathStripExtension(p_name.c_str());
  const std::string extension = pathExtension(p_name.c_str());
  for (int32_t n = 1;; ++n) {
    std::string candidate = stem + "_" + intToString(n) + extension;
    if (!p_taken(candidate)) return candidate;
  }
}

std::function<bool(const std::string&)> takenIn(const std::set<std::string>& p_given) {
  return [&p_given](const std::string& p_name) { return p_given.count(p_name) > 0; };
}

void packExternalMeshes(Scene& r_scene, const std::string& p_resourceFolder, const std::string& p_meshes,
                        const std::string& p_target, PackStage& r_stage, std::vector<PackCopy>* r_copies,
                        int& r_failures) {
  std::vector<SmartReference<SceneObject>> externals;
  r_scene.collectObjectsOfType(externals, fourCC("EXTO"));
  std::map<std::string, std::string> copied;  // source -> its copy
  std::set<std::string> given;                // the copies made
  // A model already in the Meshes folder (the scene refers into an earlier bundle there) is not
  // copied over before it is read itself.
  std::set<std::string> sources;
  setResourceFolder(p_resourceFolder.c_str());
  for (const SmartReference<SceneObject>& object : externals) {
    const std::string& path = static_cast<ExternalSceneObject*>(object.get())->path;
    if (!path.empty()) sources.insert(pathMakeAbsolute(path.c_str()));
  }
  for (const SmartReference<SceneObject>& object : externals) {
    auto* external = static_cast<ExternalSceneObject*>(object.get());
    if (external->path.empty()) continue;
    setResourceFolder(p_resourceFolder.c_str());
    const std::string source = pathMakeAbsolute(external->path.c_str());
    std::string destination;
    const auto done = copied.find(source);
    if (done != copied.end()) {
      destination = done->second;
    } else {
      auto taken = [&](const std::string& p_name) {
        return given.count(p_name) > 0 || (p_name != source && sources.count(p_name) > 0);
      };
      destination = freeCopyName(taken, p_meshes + pathFileName(external->path.c_str()));
      bool opened = false;
      if (!copyWhole(source, r_stage.fileFor(destination), &opened)) {
        r_stage.forget(destination);
        if (!opened) logError("Scene: Pack Objects failed! unable to copy Mesh from: %s", source.c_str());
        else logError("Scene: Pack Objects failed! unable to copy Mesh to: %s", destination.c_str());
        if (opened) ++r_failures;
        continue;  // the object keeps its path
      }
      copied[source] = destination;
      given.insert(destination);
      if (r_copies) r_copies->push_back({"mesh", source, destination});
    }
    setResourceFolder(p_target.c_str());
    external->path = pathMakeRelative(destination.c_str());
  }
  setResourceFolder(p_resourceFolder.c_str());
}

void packSkies(Scene& r_scene, const std::string& p_skies, const std::string& p_resourceFolder,
               const std::string& p_target, PackStage& r_stage, std::vector<PackCopy>* r_copies, int& r_failures) {
  std::vector<SmartReference<SceneObject>> skies;
  r_scene.collectObjectsOfType(skies, fourCC("SKYO"));
  std::vector<SkyBoxResource*> written;
  std::set<std::string> given;  // the sky files written
  for (const SmartReference<SceneObject>& object : skies) {
    SmartReference<SkyBoxResource> sky(static_cast<SkyBoxSceneObject*>(object.get())->getSky());
    if (!sky) continue;
    bool known = false;
    for (SkyBoxResource* done : written) known = known || done == sky.get();
    if (known) continue;
    const std::string path = sky->name() ? sky->name() : "";
    const std::string stem = path.empty() ? object->name : pathStripExtension(pathFileName(path.c_str()).c_str());
    const std::string destination = freeCopyName(takenIn(given), p_skies + safeFileComponent(stem) + ".qxsky");
    if (!sky->saveFile(r_stage.fileFor(destination).c_str())) {
      r_stage.forget(destination);
      logError("Scene: Pack Objects failed! unable to write Sky to: %s", destination.c_str());
      ++r_failures;
      setResourceFolder(p_resourceFolder.c_str());
      continue;
    }
    written.push_back(sky.get());
    given.insert(destination);
    setResourceFolder(p_resourceFolder.c_str());
    if (r_copies) r_copies->push_back({"sky", path, destination});
    // Named relative to the bundle, so that the bundle keeps its skies wherever it is moved.
    releaseResource(sky.get());
    registerResource(sky.get(), pathMakeRelative(destination.c_str(), p_target.c_str()).c_str());
  }
}

// Writes the scene to p_path with its references relative to p_folder; the file replaces the
// old one only at r_file.commit().
bool writeSceneFile(Scene& r_scene, const std::string& p_path, const std::string& p_folder, SafeFileWriter& r_file) {
  if (!r_file.open(p_path.c_str())) {
    logError("cannot write %s: %s", p_path.c_str(), std::strerror(r_file.lastError() ? r_file.lastError() : EIO));
    return false;
  }
  setResourceFolder(p_folder.c_str());
  Serializer serializer(&r_file, STREAM_SCENE_FILE);
  if (!r_scene.write(serializer) || !r_file.flush()) {
    logError("cannot write %s: %s", p_path.c_str(), std::strerror(r_file.lastError() ? r_file.lastError() : EIO));
    r_file.discard();
    return false;
  }
  return true;
}

}  // namespace

bool packSceneObjects(Scene& r_scene, const std::string& p_path, std::vector<PackCopy>* r_copies) {
  const std::string keptPath = r_scene.filePath;
  const std::string r0 = getResourceFolder();
  const std::string target = pathFolder(p_path.c_str());
  const std::string assets = target + "Assets/";

  // A scene file that cannot be written (a folder in its place, a folder that takes no files)
  // fails the bundle before any folder or copy is made beside it.
  if (folderExists(target.empty() ? "." : target.c_str())) {
    SafeFileWriter probe;
    if (!probe.open(p_path.c_str())) {
      logError("cannot write %s: %s", p_path.c_str(), std::strerror(probe.lastError() ? probe.lastError() : EIO));
      return false;
    }
    probe.discard();
  }

  // The open scene as it is, read back at the end on every path.
  MemoryWriteStream backup(int64_t(1) << 20, int64_t(16) << 20);
  {
    Serializer serializer(&backup, STREAM_SCENE_FILE);
    if (!r_scene.write(serializer)) return false;
  }
  bool written = false;
  bool failed = false;
  // Copies that could not be written: the bundle is then incomplete and is not put in place.
  int copyFailures = 0;
  PackStage stage;
  if (!createDirectories(assets.c_str()) || !stage.open(target)) {
    logError("Scene: Pack Objects failed! unable to create Assets folder at: %s", assets.c_str());
    failed = true;
  }
  if (!failed) {
    const std::string textures = assets + "Textures/", materials = assets + "Materials/";
    createDirectories(textures.c_str());
    createDirectories(materials.c_str());
    // The cache changes while textures are renamed, so the materials are gathered first.
    std::vector<std::pair<SmartReference<MaterialResource>, std::string>> cached;
    SmartReference<ResourceCacheIterator> iterator;
    const char* name = nullptr;
    while (Resource* resource = nextResource(iterator, &name))
      if (resource->typeCode() == RESOURCE_MATERIAL)
        cached.emplace_back(SmartReference<MaterialResource>(static_cast<MaterialResource*>(resource)), name ? name : "");
    iterator = SmartReference<ResourceCacheIterator>();
    std::set<std::string> materialFiles;
    for (auto& [material, cacheName] : cached) {
      packTexturesOf(*material, textures, true, true, &stage, r_copies, &copyFailures);
      setResourceFolder(materials.c_str());
      const std::string text = material->toString();
      setResourceFolder(r0.c_str());
      // Names that differ only in what a file name cannot hold ("a/b", "a:b", "a_b") get a file each.
      const std::string file =
          freeCopyName(takenIn(materialFiles), materials + safeFileComponent(cacheName) + ".qxmat");
      materialFiles.insert(file);
      SafeFileWriter out;
      if (!out.open(stage.fileFor(file).c_str()) ||
          out.write(text.data(), int64_t(text.size())) != int64_t(text.size()) || !out.commit()) {
        out.discard();
        logError("Scene: Pack Objects failed! unable to write Material to: %s", file.c_str());
        failed = true;
        break;
      }
      if (r_copies) r_copies->push_back({"material", cacheName, file});
    }
  }
  if (!failed) {
    const std::string meshes = assets + "Meshes/", skies = assets + "Skies/";
    createDirectories(meshes.c_str());
    packExternalMeshes(r_scene, r0, meshes, target, stage, r_copies, copyFailures);
    createDirectories(skies.c_str());
    packSkies(r_scene, skies, r0, target, stage, r_copies, copyFailures);
    packObjectTextures(r_scene, r0, assets + "Textures/", stage, r_copies, copyFailures);
    // The copies and the scene file go in place together, and only when all were written.
    SafeFileWriter sceneFile;
    if (pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(FILE_TYPE_QXSCENE))) &&
        writeSceneFile(r_scene, p_path, target, sceneFile) && copyFailures == 0 && stage.commit()) {
      written = sceneFile.commit();
      if (!written) {
        logError("cannot write %s: %s", p_path.c_str(),
                 std::strerror(sceneFile.lastError() ? sceneFile.lastError() : EIO));
        stage.rollback();
      }
    }
  }

  // Restore: the cached copies' names go, and the scene is read back from the backup.
  setResourceFolder(r0.c_str());
  r_scene.clear();
  releaseResourcesOfType(RESOURCE_SKYBOX);
  releaseResourcesOfType(RESOURCE_MATERIAL);
  releaseResourcesOfType(RESOURCE_TEXTURE);
  MemoryReadStream stream(backup.data(), backup.size());
  Serializer serializer(&stream, STREAM_SCENE_FILE);
  const bool read = r_scene.read(serializer, nullptr) == 1;
  r_scene.filePath = keptPath;
  setResourceFolder(r0.c_str());
  if (copyFailures) logError("Scene: Pack Objects incomplete! copies not written: %d", copyFailures);
  return written && read && copyFailures == 0;
}

}  // namespace orvo
