// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Smart-material and smart-mask packages: qualifying layers, the root layer, packing, opening.
#include "layers/smartasset.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "core/filenamecomponent.h"
#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "resource/resource.h"
#include "resource/resourcefolderscope.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

constexpr int64_t kLargestSmartPackageFile = int64_t(16) << 20;
constexpr const char* kLibraryMacro = "%RUDIDIDUVEV%";

bool isPaintEffect(const Effect* p_effect) { return p_effect && p_effect->typeTag() == effectTag("PINT"); }

bool sitsInMaskStack(const Layer& p_layer) {
  return p_layer.isMask() || (p_layer.getParent() && p_layer.getParent()->isInMaskStack());
}

// Depth-first position of every layer of the tree from the root.
void smartTreeOrder(const Layer& p_layer, std::vector<const Layer*>& r_order) {
  r_order.push_back(&p_layer);
  for (const SmartReference<Layer>& mask : p_layer.masks) smartTreeOrder(*mask, r_order);
  for (const SmartReference<Layer>& child : p_layer.children) smartTreeOrder(*child, r_order);
}

std::string smartJoin(const std::string& p_folder, const std::string& p_name) {
  if (p_folder.empty()) return p_name;
  return p_folder.back() == '/' ? p_folder + p_name : p_folder + "/" + p_name;
}

bool smartFileExists(const std::string& p_path) { return getFileSize(p_path.c_str()) > 0 || folderExists(p_path.c_str()); }

// Whether two files hold the same bytes (false when either cannot be read).
bool sameFileContents(const std::string& p_a, const std::string& p_b) {
  FileStream a, b;
  if (!a.open(p_a.c_str(), FILE_MODE_READ) || !b.open(p_b.c_str(), FILE_MODE_READ) || a.size() != b.size()) return false;
  std::vector<char> left(1 << 16), right(1 << 16);
  for (int64_t rest = a.size(); rest > 0;) {
    const int64_t chunk = rest < int64_t(left.size()) ? rest : int64_t(left.size());
    if (a.read(left.data(), chunk) != chunk || b.read(right.data(), chunk) != chunk) return false;
    if (std::memcmp(left.data(), right.data(), size_t(chunk)) != 0) return false;
    rest -= chunk;
  }
  return true;
}

// Whether the file holds exactly these bytes (false when it cannot be read).
bool fileHoldsText(const std::string& p_path, const std::string& p_text) {
  FileStream in;
  if (!in.open(p_path.c_str(), FILE_MODE_READ) || in.size() != int64_t(p_text.size())) return false;
  std::string bytes(p_text.size(), '\0');
  return bytes.empty() || (in.read(&bytes[0], int64_t(bytes.size())) == int64_t(bytes.size()) && bytes == p_text);
}

std::string smartAbsolute(const std::string& p_path) {
  if (isAbsolutePath(p_path.c_str())) return p_path;
  return pathMakeAbsolute(p_path.c_str());
}

// The package file's bytes; false (with the logged "Unable to open KIND PATH") when it cannot be
// read, is empty or is above the size bound.
bool readPackageBytes(const std::string& p_path, const char* p_kind, std::string& r_bytes) {
  FileStream in;
  const auto refuse = [&]() {
    logError("Unable to open %s %s\n", p_kind, p_path.c_str());
    return false;
  };
  if (!in.open(p_path.c_str(), FILE_MODE_READ)) return refuse();
  const int64_t size = in.size();
  if (size <= 0 || size > kLargestSmartPackageFile) {
    if (size > kLargestSmartPackageFile) logError("%s %s is larger than 16 MiB", p_kind, p_path.c_str());
    return refuse();
  }
  r_bytes.resize(size_t(size));
  if (in.read(&r_bytes[0], size) != size) return refuse();
  return true;
}

SmartReference<Layer> readPackageLayer(const std::string& p_path, const char* p_kind, const std::string& p_bytes) {
  MemoryReadStream stream(p_bytes.data(), int64_t(p_bytes.size()));
  Serializer serializer(&stream, 0);
  SmartReference<Layer> layer(new Layer());
  bool cutOff = false, incomplete = false;
  // A package is written whole: one that ends early would open as part of its stack.
  if (!layer->deserialize(serializer, &cutOff, &incomplete) || cutOff || incomplete) {
    if (incomplete) logError("%s %s is truncated or damaged", p_kind, p_path.c_str());
    logError("Unable to open %s %s\n", p_kind, p_path.c_str());
    return nullptr;
  }
  return layer;
}

// Whether the layer file names the material: a stored string is its length (4 bytes, least
// significant first) followed by its bytes.
bool packageNamesMaterial(const std::string& p_bytes, const std::string& p_name) {
  std::string stored(4, '\0');
  const uint32_t length = uint32_t(p_name.size());
  for (int i = 0; i < 4; ++i) stored[size_t(i)] = char((length >> (8 * i)) & 0xFFu);
  stored += p_name;
  return p_bytes.find(stored) != std::string::npos;
}

MaterialResource* cachedMaterial(const std::string& p_name) {
  Resource* cached = findResource(p_name.c_str());
  return cached && cached->typeCode() == RESOURCE_MATERIAL ? static_cast<MaterialResource*>(cached) : nullptr;
}

// The package's materials registered for the time its layers are read. A registered material of
// the same name whose text differs (an unrelated scene material) is moved aside meanwhile; the
// package's material then keeps a numbered name ("Wood 2") that the layers point at. One whose
// text is the same is the package's own material (opened before) and is reused.
class PackageMaterialNames {
 public:
  PackageMaterialNames(const std::string& p_path, const std::string& p_layerBytes) {
    std::vector<std::string> entries;
    const std::string folder = pathFolder(p_path.c_str());
    listFolder(folder.empty() ? "." : folder.c_str(), FileTypeSet(uint8_t(FILE_TYPE_QXMAT)), entries);
    for (const std::string& entry : entries) {
      const std::string name = pathStripExtension(pathFileName(entry.c_str()).c_str());
      if (name.empty() || !packageNamesMaterial(p_layerBytes, name)) continue;
      if (getFileSize(entry.c_str()) > uint64_t(kLargestSmartPackageFile)) {
        logError("material %s is larger than 16 MiB", entry.c_str());
        continue;
      }
      place(name, entry, folder);
    }
  }
  // Every material back under its final name.
  ~PackageMaterialNames() {
    for (auto& entry : m_final) renameResource(entry.first.get(), entry.second.c_str());
    for (auto& entry : m_aside) renameResource(entry.first.get(), entry.second.c_str());
  }
  PackageMaterialNames(const PackageMaterialNames&) = delete;
  PackageMaterialNames& operator=(const PackageMaterialNames&) = delete;

 private:
  void place(const std::string& p_name, const std::string& p_file, const std::string& p_folder) {
    MaterialResource* same = nullptr;
    std::string sameName;
    std::string packageText;
    {
      ResourceFolderScope scope(p_folder);
      SmartReference<MaterialResource> probe = loadMaterial(p_file.c_str(), p_file.c_str(), false);
      if (!probe) return;
      packageText = probe->toString();
      for (int n = 1; n < 1000 && !same; ++n) {
        const std::string candidate = n == 1 ? p_name : p_name + " " + std::to_string(n);
        MaterialResource* cached = cachedMaterial(candidate);
        if (!cached) {
          if (n > 1) break;
          continue;
        }
        if (cached->toString() == packageText) {
          same = cached;
          sameName = candidate;
        }
      }
    }
    MaterialResource* clash = cachedMaterial(p_name);
    if (same == clash && same) return;  // the package's own material under its own name
    if (clash) moveAside(clash, p_name);
    if (same) {
      // An earlier open's numbered copy: under the package's name while the layers are read.
      renameResource(same, p_name.c_str());
      m_final.push_back({SmartReference<Resource>(same), sameName});
      return;
    }
    SmartReference<MaterialResource> loaded = loadMaterial(p_name.c_str(), p_file.c_str(), true);
    if (!loaded || !clash) return;
    std::string free;
    for (int n = 2; free.empty() || findResource(free.c_str()); ++n) free = p_name + " " + std::to_string(n);
    m_final.push_back({SmartReference<Resource>(loaded.get()), free});
  }

  void moveAside(MaterialResource* p_material, const std::string& p_name) {
    std::string aside = p_name + " (scene)";
    for (int n = 2; findResource(aside.c_str()); ++n) aside = p_name + " (scene " + std::to_string(n) + ")";
    renameResource(p_material, aside.c_str());
    m_aside.push_back({SmartReference<Resource>(p_material), p_name});
  }

  std::vector<std::pair<SmartReference<Resource>, std::string>> m_final;  // package materials, final names
  std::vector<std::pair<SmartReference<Resource>, std::string>> m_aside;  // scene materials, their names
};

// The layer file names its textures by the paths they had in the package folder when it was
// written; a package moved or copied elsewhere finds them beside the file instead, through the
// missing-file search over the package's folder while the layers are read and their textures load.
class PackageSearchScope {
 public:
  explicit PackageSearchScope(const std::string& p_path) { enterSearchPathScope(p_path.c_str()); }
  ~PackageSearchScope() { popSearchPathScope(); }
  PackageSearchScope(const PackageSearchScope&) = delete;
  PackageSearchScope& operator=(const PackageSearchScope&) = delete;
};

// The package's layer tree with its resources resolved and new ids; null (logged) when the file
// cannot be read.
SmartReference<Layer> openPackage(const std::string& p_path, const char* p_kind) {
  std::string bytes;
  if (!readPackageBytes(p_path, p_kind, bytes)) return nullptr;
  PackageSearchScope search(p_path);
  SmartReference<Layer> layer;
  {
    PackageMaterialNames names(p_path, bytes);
    layer = readPackageLayer(p_path, p_kind, bytes);
  }
  if (!layer) return nullptr;
  layer->resolveResources();
  layer->reassignUids();
  return layer;
}

}  // namespace

void collectSmartResources(const Layer& p_root, std::vector<SmartReference<TextureResource>>& r_textures,
                           std::vector<SmartReference<MaterialResource>>& r_materials) {
  p_root.collectTextures(r_textures);
  p_root.collectMaterials(r_materials);
  // The materials' own textures travel with them.
  for (const SmartReference<MaterialResource>& material : r_materials) {
    if (!material) continue;
    for (int32_t slot = 0; slot < 16; ++slot) {
      SmartReference<MaterialSubroutine> subroutine = material->getSubroutine(slot);
      if (!subroutine) continue;
      for (const SmartReference<MatField>& field : subroutine->fields()) {
        auto* slotField = dynamic_cast<MatFieldTexture*>(field.get());
        TextureResource* texture = slotField ? slotField->box().texture() : nullptr;
        // Textures without a file (a project's channel maps a field follows) are not files to carry.
        if (texture && texture->name() && *texture->name()) r_textures.emplace_back(texture);
      }
    }
  }
  auto dedupe = [](auto& r_list) {
    std::vector<std::decay_t<decltype(r_list[0])>> kept;
    for (auto& entry : r_list)
      if (entry && std::find(kept.begin(), kept.end(), entry) == kept.end()) kept.push_back(entry);
    r_list.swap(kept);
  };
  dedupe(r_textures);
  dedupe(r_materials);
}

std::vector<std::string> smartLibraryReferences(const Layer& p_root) {
  std::vector<SmartReference<TextureResource>> textures;
  std::vector<SmartReference<MaterialResource>> materials;
  collectSmartResources(p_root, textures, materials);
  std::vector<std::string> paths;
  auto add = [&](const Resource* p_resource) {
    const char* name = p_resource ? p_resource->name() : nullptr;
    if (!name || std::string(name).find(kLibraryMacro) == std::string::npos) return;
    if (std::find(paths.begin(), paths.end(), name) == paths.end()) paths.push_back(name);
  };
  for (const auto& texture : textures) add(texture.get());
  for (const auto& material : materials) add(material.get());
  return paths;
}

bool hasProceduralContent(const Layer& p_layer) {
  if (p_layer.contentEffect && !isPaintEffect(p_layer.contentEffect.get())) return true;
  for (const SmartReference<Layer>& child : p_layer.children)
    if (child && hasProceduralContent(*child)) return true;
  return false;
}

std::vector<Layer*> collectSmartMaterialLayers(const LayerProject& p_project) {
  std::vector<Layer*> out;
  for (Layer* layer : topmostLayers(p_project.selection)) {
    if (!layer || !hasProceduralContent(*layer)) continue;
    if (layer->getParent() && sitsInMaskStack(*layer)) continue;
    out.push_back(layer);
  }
  return out;
}

std::vector<Layer*> collectSmartMaskLayers(const LayerProject& p_project) {
  const std::vector<Layer*> top = topmostLayers(p_project.selection);
  std::vector<Layer*> out;
  if (top.empty()) return out;
  if (top.size() == 1) {
    Layer* layer = top[0];
    if (layer->getParent() && sitsInMaskStack(*layer) && hasProceduralContent(*layer)) {
      out.push_back(layer);
      return out;
    }
    for (const SmartReference<Layer>& mask : layer->masks)
      if (mask && hasProceduralContent(*mask)) {
        out.push_back(layer);
        break;
      }
    return out;
  }
  for (Layer* layer : top)
    if (layer->getParent() && sitsInMaskStack(*layer) && hasProceduralContent(*layer)) out.push_back(layer);
  return out;
}

void stripPaintContent(Layer& r_layer) {
  if (isPaintEffect(r_layer.contentEffect.get())) r_layer.setContentEffect(nullptr);
  for (std::vector<SmartReference<Layer>>* list : {&r_layer.children, &r_layer.masks}) {
    std::vector<SmartReference<Layer>> kept;
    for (SmartReference<Layer>& entry : *list) {
      if (!entry) continue;
      const bool bare = (!entry->contentEffect || isPaintEffect(entry->contentEffect.get())) &&
                        entry->children.empty() && entry->masks.empty();
      if (bare) {
        entry->parent = nullptr;
        continue;
      }
      stripPaintContent(*entry);
      kept.push_back(entry);
    }
    list->swap(kept);
  }
}

SmartReference<Layer> buildSmartAssetRoot(const LayerProject& p_project, bool p_isMask) {
  std::vector<Layer*> layers = p_isMask ? collectSmartMaskLayers(p_project) : collectSmartMaterialLayers(p_project);
  if (layers.empty() || !p_project.root) return nullptr;
  std::vector<const Layer*> order;
  smartTreeOrder(*p_project.root, order);
  std::stable_sort(layers.begin(), layers.end(), [&](const Layer* a, const Layer* b) {
    return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
  });
  SmartReference<Layer> root;
  if (p_isMask && layers.size() == 1 && !sitsInMaskStack(*layers[0])) {
    // The layer's masks alone.
    root = Layer::clone(*layers[0]);
    root->setContentEffect(nullptr);
    for (SmartReference<Layer>& child : root->children) child->parent = nullptr;
    root->children.clear();
  } else if (!p_isMask && layers.size() == 1 && !layers[0]->contentEffect && !layers[0]->maskBaseEffect &&
             layers[0]->masks.empty()) {
    root = Layer::clone(*layers[0]);
  } else {
    root = SmartReference<Layer>(new Layer());
    for (Layer* layer : layers) {
      SmartReference<Layer> copy = Layer::clone(*layer);
      if (p_isMask || sitsInMaskStack(*layer)) {
        if (!root->maskBaseEffect) root->setMaskBaseEffect(createEffect(effectTag("BASE"), root.get()));
        root->insertMask(copy, root->masks.empty() ? nullptr : root->masks.back().get());
      } else {
        root->insertChild(copy, root->children.empty() ? nullptr : root->children.back().get());
      }
    }
  }
  stripPaintContent(*root);
  return root;
}

bool smartPackageWritable(bool p_isMask, const std::string& p_folder, const std::string& p_name, std::string& r_error) {
  if (p_name.empty()) {
    r_error = "the package has no name";
    return false;
  }
  // The writer packSmartAsset writes the layer file with; its temporary goes when it does.
  const std::string layerPath = smartJoin(p_folder, p_name + (p_isMask ? ".smartmask" : ".smartmat"));
  SafeFileWriter probe;
  if (probe.open(layerPath.c_str())) return true;
  r_error = "cannot write " + layerPath;
  return false;
}

SmartPackResult packSmartAsset(Layer& r_root, bool p_isMask, const std::string& p_folder, const std::string& p_name) {
  SmartPackResult result;
  if (p_name.empty()) {
    result.error = "the package has no name";
    return result;
  }
  r_root.name = p_name;
  std::vector<SmartReference<TextureResource>> textures;
  std::vector<SmartReference<MaterialResource>> materials;
  collectSmartResources(r_root, textures, materials);

  // Library assets are referenced, not copied.
  auto library = [&](const Resource* p_resource) {
    const char* name = p_resource->name();
    if (!name || std::string(name).find(kLibraryMacro) == std::string::npos) return false;
    const std::string cut = std::string(name).substr(0, std::string(name).find("contents"));
    if (std::find(result.references.begin(), result.references.end(), cut) == result.references.end())
      result.references.push_back(cut);
    return true;
  };
  std::vector<std::pair<SmartReference<TextureResource>, std::string>> repointed;
  std::vector<std::string> taken;
  // A file used in both colour spaces has two textures; they share one copy.
  std::map<std::string, std::string> copies;
  for (const SmartReference<TextureResource>& texture : textures) {
    if (!texture->name() || library(texture.get())) continue;
    const std::string source = texture->name();
    const std::string file = pathFileName(source.c_str());
    const std::string stem = pathStripExtension(file.c_str());
    const std::string extension = pathExtension(file.c_str());
    std::string target = smartJoin(p_folder, file);
    const auto copied = copies.find(source);
    if (copied != copies.end()) {
      target = copied->second;
    } else if (smartAbsolute(source) != smartAbsolute(target)) {
      // A name another texture of this package took, or a file already there, gets a number; a
      // file there with the texture's own bytes (the copy an earlier save of the package made) is
      // used as it is, so saving a package again does not pile up copies.
      bool present = false;
      for (int n = 2; std::find(taken.begin(), taken.end(), target) != taken.end() || smartFileExists(target); ++n) {
        if (std::find(taken.begin(), taken.end(), target) == taken.end() && sameFileContents(source, target)) {
          present = true;
          break;
        }
        target = smartJoin(p_folder, stem + "_" + std::to_string(n) + extension);
      }
      if (!present) {
        if (!copyFile(source.c_str(), target.c_str()))
          logError("Unable to copy Texture from %s to %s", source.c_str(), target.c_str());
        else
          result.files.push_back(target);
      }
    }
    copies.emplace(source, target);
    taken.push_back(target);
    repointed.push_back({texture, source});
    renameResource(texture.get(), smartAbsolute(target).c_str());
  }
  // Each material's file is named after the material, the name made one file name in the
  // package folder (imported names may hold "/" or "../"); where that changes the name, or two
  // materials come to one name, the material goes by the file's name while the layers are
  // written, so that the layer file names the file that reopening finds.
  std::vector<std::pair<SmartReference<MaterialResource>, std::string>> renamed;
  std::vector<std::string> stems;
  for (const SmartReference<MaterialResource>& material : materials) {
    if (!material->name() || library(material.get())) continue;
    const std::string name = material->name();
    // A material read from a file may be named by its path.
    const std::string base = isAbsolutePath(name.c_str()) ? pathStripExtension(pathFileName(name.c_str()).c_str()) : name;
    const std::string safe = fileNameComponent(base, "Material");
    std::string stem = safe;
    std::string text;
    {
      ResourceFolderScope scope(p_folder);
      text = material->toString();
    }
    // A material file of the name already in the folder that holds other text is someone else's
    // (another package's, or the user's own material): it is left alone and this one takes a
    // number. One with this very text is the copy an earlier save of the package wrote.
    auto foreignFile = [&](const std::string& p_stem) {
      const std::string path = smartJoin(p_folder, p_stem + ".qxmat");
      return smartFileExists(path) && !fileHoldsText(path, text);
    };
    auto taken = [&](const std::string& p_stem) {
      return std::find(stems.begin(), stems.end(), p_stem) != stems.end() ||
             (p_stem != name && findResource(p_stem.c_str()) != nullptr) || foreignFile(p_stem);
    };
    for (int n = 2; taken(stem); ++n) stem = safe + " " + std::to_string(n);
    stems.push_back(stem);
    if (stem != name) {
      renamed.push_back({material, name});
      renameResource(material.get(), stem.c_str());
    }
    const std::string path = smartJoin(p_folder, stem + ".qxmat");
    if (!exportMaterialFile(*material, path.c_str()))
      logError("Smart Material: Pack Objects failed! unable to write Material to: %s", path.c_str());
    else
      result.files.push_back(path);
  }
  MemoryWriteStream stream(1 << 16, 1 << 16);
  Serializer serializer(&stream, 0);
  const bool serialized = r_root.serialize(serializer);
  const std::string layerPath = smartJoin(p_folder, p_name + (p_isMask ? ".smartmask" : ".smartmat"));
  if (!serialized) {
    result.error = "the layers could not be written";
  } else if (!writeFileSafely(layerPath.c_str(), stream.data(), int64_t(stream.size()))) {
    result.error = "cannot write " + layerPath;
  }
  if (result.error.empty() && !result.references.empty()) {
    std::string text;
    for (const std::string& reference : result.references) text += reference + "\n";
    const std::string refs = smartJoin(p_folder, "refs.txt");
    if (writeFileSafely(refs.c_str(), text.data(), int64_t(text.size())))
      result.files.push_back(refs);
    else
      result.error = "cannot write " + refs;
  }
  for (auto& entry : repointed) renameResource(entry.first.get(), entry.second.c_str());
  for (auto& entry : renamed) renameResource(entry.first.get(), entry.second.c_str());
  if (result.error.empty()) {
    result.files.push_back(layerPath);
    result.ok = true;
  }
  return result;
}

SmartReference<Layer> openSmartMaterial(const std::string& p_path) {
  SmartReference<Layer> layer = openPackage(p_path, "smart material");
  if (!layer) return nullptr;
  for (int32_t& mode : layer->blendMode) mode = 14;
  return layer;
}

SmartReference<Layer> openSmartMask(const std::string& p_path, Layer* p_target) {
  SmartReference<Layer> layer = openPackage(p_path, "smart mask");
  if (!layer) return nullptr;
  if (!p_target) return layer;
  if (!p_target->maskBaseEffect && layer->maskBaseEffect) p_target->setMaskBaseEffect(layer->maskBaseEffect->clone());
  if (!p_target->maskBaseEffect) p_target->setMaskBaseEffect(createEffect(effectTag("BASE"), p_target));
  std::vector<SmartReference<Layer>> masks = layer->masks;
  for (SmartReference<Layer>& mask : masks) {
    mask->colorTag = p_target->colorTag;
    mask->setColorTagRecursive(p_target->colorTag);
    p_target->insertMask(mask, p_target->masks.empty() ? nullptr : p_target->masks.back().get());
  }
  return SmartReference<Layer>(p_target);
}

}  // namespace orvo
