// The texture copier of Pack Objects and of the FBX and COLLADA material export.
#include "scene/scenepack.h"

#include <cerrno>
#include <cstring>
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
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  // A leading run of dots would hide the file; one "_" in front keeps the name readable.
  if (out[0] == '.') out = "_" + out;
  return out;
}

int packMaterialTextures(SmartReference<MaterialResource> p_material, const std::string& p_folder, bool p_rename,
                         bool p_update, std::vector<PackCopy>* r_copies, int* r_failures) {
  if (!p_material) return 0;
  int copies = 0;
  for (int32_t slot = 0; slot < 16; ++slot) {
    const SmartReference<MaterialSubroutine> sub = p_material->getSubroutine(slot);
    if (!sub) continue;
    for (const SmartReference<MatField>& field : sub->fields()) {
      if (!field || field->getTypeCode() != MATFIELD_TEXTURE) continue;
      TextureResource* texture = static_cast<const MatFieldTexture*>(field.get())->box().texture();
      if (!texture || !texture->name() || !texture->name()[0]) continue;
      const std::string name = texture->name();
      if (name.find(kLibraryMacro) != std::string::npos) continue;
      const std::string source = pathMakeAbsolute(name.c_str());
      FileStream in;
      if (!in.open(source.c_str(), FILE_MODE_READ)) {
        logError("Unable to copy Texture from: %s", source.c_str());
        continue;
      }
      std::string destination = p_folder + pathFileName(name.c_str());
      if (destination == source) continue;
      if (isFileReadable(destination.c_str())) {
        if (!p_rename) continue;
        const std::string stem = pathStripExtension(destination.c_str());
        const std::string extension = pathExtension(destination.c_str());
        for (int32_t n = 1;; ++n) {
          destination = stem + "_" + intToString(n) + extension;
          if (destination == source || !isFileReadable(destination.c_str())) break;
        }
        if (destination == source) continue;
      }
      if (!copyBlocks(in, destination)) {
        logError("Unable to copy Texture to: %s", destination.c_str());
        if (r_failures) ++*r_failures;
        continue;
      }
      ++copies;
      if (r_copies) r_copies->push_back({"texture", source, destination});
      if (p_update) renamePackedTexture(texture, destination);
    }
  }
  return copies;
}

namespace {

// The textures of objects whose kind registered a collector: each copied into p_textures and
// renamed to its copy. A copy that fails is logged and keeps its texture's name, so the packed
// scene never names a file that is not there.
void packObjectTextures(Scene& r_scene, const std::string& p_resourceFolder, const std::string& p_textures,
                        std::vector<PackCopy>* r_copies, int& r_failures) {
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
        if (destination == source || destination == name) continue;
        if (isFileReadable(destination.c_str())) {
          const std::string stem = pathStripExtension(destination.c_str());
          const std::string extension = pathExtension(destination.c_str());
          for (int32_t n = 1;; ++n) {
            destination = stem + "_" + intToString(n) + extension;
            if (destination == source || !isFileReadable(destination.c_str())) break;
          }
          if (destination == source) continue;
        }
        FileStream in;
        const bool opened = in.open(source.c_str(), FILE_MODE_READ);
        if (!opened || !copyBlocks(in, destination)) {
          logError("Unable to copy Texture to: %s", destination.c_str());
          if (opened) ++r_failures;
          continue;
        }
        if (r_copies) r_copies->push_back({"texture", source, destination});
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
                        const std::string& p_target, std::vector<PackCopy>* r_copies, int& r_failures) {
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
      if (!copyWhole(source, destination, &opened)) {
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
               const std::string& p_target, std::vector<PackCopy>* r_copies, int& r_failures) {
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
    if (!sky->saveFile(destination.c_str())) {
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

// Writes the scene to p_path with its references relative to p_folder.
bool writeSceneFile(Scene& r_scene, const std::string& p_path, const std::string& p_folder) {
  SafeFileWriter file;
  if (!file.open(p_path.c_str())) {
    logError("cannot write %s: %s", p_path.c_str(), std::strerror(file.lastError() ? file.lastError() : EIO));
    return false;
  }
  setResourceFolder(p_folder.c_str());
  Serializer serializer(&file, STREAM_SCENE_FILE);
  if (!r_scene.write(serializer) || !file.commit()) {
    logError("cannot write %s: %s", p_path.c_str(), std::strerror(file.lastError() ? file.lastError() : EIO));
    file.discard();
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

  // The open scene as it is, read back at the end on every path.
  MemoryWriteStream backup(int64_t(1) << 20, int64_t(16) << 20);
  {
    Serializer serializer(&backup, STREAM_SCENE_FILE);
    if (!r_scene.write(serializer)) return false;
  }
  bool written = false;
  bool failed = false;
  // Copies that could not be written: the bundle is then incomplete, which the result says.
  int copyFailures = 0;
  if (!createDirectories(assets.c_str())) {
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
      packMaterialTextures(material, textures, true, true, r_copies, &copyFailures);
      setResourceFolder(materials.c_str());
      const std::string text = material->toString();
      setResourceFolder(r0.c_str());
      // Names that differ only in what a file name cannot hold ("a/b", "a:b", "a_b") get a file each.
      const std::string file =
          freeCopyName(takenIn(materialFiles), materials + safeFileComponent(cacheName) + ".qxmat");
      materialFiles.insert(file);
      SafeFileWriter out;
      if (!out.open(file.c_str()) || out.write(text.data(), int64_t(text.size())) != int64_t(text.size()) ||
          !out.commit()) {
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
    packExternalMeshes(r_scene, r0, meshes, target, r_copies, copyFailures);
    createDirectories(skies.c_str());
    packSkies(r_scene, skies, r0, target, r_copies, copyFailures);
    packObjectTextures(r_scene, r0, assets + "Textures/", r_copies, copyFailures);
    if (pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(FILE_TYPE_QXSCENE))))
      written = writeSceneFile(r_scene, p_path, target);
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
