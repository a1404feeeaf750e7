// A texture project in the chunked serializer: scene files, undo snapshots, clipboard payloads
// and the selection sub-state.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/log.h"
#include "core/path.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "core/eventqueue.h"
#include "layers/compositor.h"
#include "layers/effectfactory.h"
#include "layers/layerprojectevents.h"
#include "layers/lpstasispayload.h"
#include "layers/stasispayloads.h"
#include "cpr/render.h"
#include "resource/texturereference.h"
#include "resource/textureresource.h"
#include "material/materialresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

constexpr uint16_t kPurposeSnapshot = 1;
constexpr uint16_t kPurposeSubState = 3;
constexpr uint16_t kPurposePaste = 4;
constexpr int kMaxStoredInputs = 256;
constexpr int kMaxAverageColors = 64;
constexpr int32_t kLargestSize = 16384;

std::vector<std::string>& readWarnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

// The folder of the scene file the project's scene was opened from or saved to; empty for an
// unsaved scene, whose relative export folder is found from the working folder.
std::string sceneFileFolder(const SceneObject* p_owner) {
  const Scene* scene = p_owner ? p_owner->getScene() : nullptr;
  return scene && !scene->filePath.empty() ? pathFolder(scene->filePath.c_str()) : std::string();
}

// An export folder the project finds from its scene file's folder (not a whole path, nor one
// starting with a macro).
bool sceneRelativeFolder(const std::string& p_folder) {
  return !p_folder.empty() && p_folder[0] != '%' && !isAbsolutePath(p_folder.c_str());
}

void warn(const std::string& p_text) {
  logError("%s", p_text.c_str());
  readWarnings().push_back(p_text);
}

// A slot's texture reference with its file made absolute against the resource folder, or
// relative to it. A slot whose texture was not found keeps its reference text: read, its file
// is made absolute against the folder the project was read in; written, relative to the folder
// it is written to, so that after a save into another folder it still names the same file.
// Texts that are no "@Tex" reference stay as they are.
std::string rebasedReference(const std::string& p_text, bool p_absolute) {
  const size_t start = p_text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || p_text.compare(start, 4, "@Tex") != 0) return p_text;
  std::string text = p_text;
  const bool ok = confineTextureReference(
      text,
      [p_absolute](const std::string& p_name, std::string& r_file) {
        r_file = p_absolute ? pathMakeAbsolute(p_name.c_str()) : pathMakeRelative(p_name.c_str());
        return true;
      },
      true);
  return ok ? text : p_text;
}

Layer* findByUid(Layer* p_layer, uint64_t p_uid, int p_depth = 0) {
  if (!p_layer || p_depth > kLayerMaxDepth) return nullptr;
  if (p_layer->uid == p_uid) return p_layer;
  for (const auto* list : {&p_layer->masks, &p_layer->children})
    for (const SmartReference<Layer>& sub : *list)
      if (Layer* found = findByUid(sub.get(), p_uid, p_depth + 1)) return found;
  return nullptr;
}

void flatten(Layer* p_layer, std::vector<Layer*>& r_out, int p_depth = 0) {
  if (!p_layer || p_depth > kLayerMaxDepth) return;
  r_out.push_back(p_layer);
  for (const auto* list : {&p_layer->masks, &p_layer->children})
    for (const SmartReference<Layer>& sub : *list) flatten(sub.get(), r_out, p_depth + 1);
}

int32_t storedActiveChannel(int32_t p_active, uint32_t p_mask) {
  if (p_active >= 0 && p_active <= 20) return p_active;
  if (p_mask & (1u << 2)) return 2;
  return firstEnabledChannel(p_mask);
}

}  // namespace

std::vector<std::string> takeProjectReadWarnings() {
  std::vector<std::string> out;
  out.swap(readWarnings());
  return out;
}

bool LayerProject::write(Serializer& r_serializer) {
  const uint16_t purpose = r_serializer.context;
  {
    Serializer::WriteBlock block("LProject", r_serializer);
    block.addU32("channels", channelMask);
    std::vector<int32_t> list;
    for (int p = 0; p < kProjectChannels; ++p) {
      const int c = channelAtDisplayPosition(p);
      if (channelMask & (1u << c)) list.push_back(c);
    }
    if (!list.empty()) block.addI32s("chanList", list.data(), uint32_t(list.size()));
    const bool flips[3] = {inputMaps[2].flipX, inputMaps[2].flipY, inputMaps[2].flipZ};
    const bool flipsO[3] = {inputMaps[3].flipX, inputMaps[3].flipY, inputMaps[3].flipZ};
    block.addBools("NrmFlips", flips, 3);
    block.addBools("NrmFlipO", flipsO, 3);
    block.addU32("NumInpts", kInputSlots);
    std::string inputs[kInputSlots];
    bool able[kInputSlots], shown[kInputSlots], lefty[kInputSlots];
    for (int i = 0; i < kInputSlots; ++i) {
      const InputMap& map = inputMaps[i];
      inputs[i] = map.texture ? map.texture->writeReference(true) : rebasedReference(map.source.name, false);
      able[i] = purpose == kPurposePaste ? map.enabled : (!inputs[i].empty() && map.enabled);
      shown[i] = map.shown;
      lefty[i] = false;
    }
    block.addStrings("Inputs", inputs, kInputSlots);
    block.addBools("MapAble", able, kInputSlots);
    block.addBools("MapShown", shown, kInputSlots);
    block.addBools("MapLefty", lefty, kInputSlots);
    block.addString("expPath", exportPath);
    // An undo step also holds the folder a relative export folder names, so that after a save
    // into another folder it is named from the new scene file's folder, as the save left it.
    const std::string sceneFolder = sceneFileFolder(owner);
    if (purpose == kPurposeSnapshot && sceneRelativeFolder(exportPath) && !sceneFolder.empty())
      block.addString("expWhole", pathMakeAbsolute(exportPath.c_str(), sceneFolder.c_str()));
    block.addString("expBase", exportBaseName);
    if (purpose != kPurposeSnapshot) {
      block.addI32("ActChan", storedActiveChannel(activeChannel, channelMask));
      block.addI32("ActChan+", activeChannel);
      block.addI32("selCount", int32_t(selection.size()));
      if (!selection.empty()) {
        std::vector<uint64_t> uids;
        for (const SmartReference<Layer>& s : selection) uids.push_back(s->uid);
        block.addBytes("Selected", uids.data(), uint32_t(uids.size() * 8));
      }
      block.addI32("numAvgCl", kProjectChannels);
      float colors[kProjectChannels][4];
      for (int c = 0; c < kProjectChannels; ++c) {
        if (averageColors[c].state == 1) averageColor(c, colors[c]);
        else if (averageColors[c].hasStored) std::copy_n(averageColors[c].stored, 4, colors[c]);
        else defaultChannelValue(c, true, colors[c]);
      }
      block.addFloats("avgCol", &colors[0][0], kProjectChannels * 4);
    } else {
      // An undo step keeps the colours the file stored (they change only when a file is read, so
      // measuring adds no step); the measured ones come back from the stasis by channel hash.
      uint32_t has = 0;
      float stored[kProjectChannels][4];
      for (int c = 0; c < kProjectChannels; ++c) {
        if (averageColors[c].hasStored) has |= 1u << c;
        std::copy_n(averageColors[c].stored, 4, stored[c]);
      }
      if (has) {
        block.addU32("avgStMsk", has);
        block.addFloats("avgStore", &stored[0][0], kProjectChannels * 4);
      }
    }
    block.addI32("CompoL", int32_t(compositorL));
    block.addI32("CompoF", int32_t(compositorF));
    block.addBool("hasOpt", true);
    block.addBool("hasExpo", true);
    block.addBool("hasCompo", true);
    block.addBool("hasMats", true);
    block.addBool("hasSel", bool(selectionTexture));
    if (!block.finish()) return false;
  }
  {
    Serializer::WriteBlock block("LProjOpt", r_serializer);
    const ProjectMapOptions& o = mapOptions;
    block.addI32("width", o.projectWidth);
    block.addI32("height", o.projectHeight);
    block.addI32("usampP", o.viewportUndersample);
    block.addI32("usampL", o.previewUndersample);
    block.addI32("uvpad", o.paddingSize);
    block.addBool("useb2n", o.useBumpAsDetailNormals);
    block.addFloat("b2nwt", o.bumpDetailWeight);
    block.addBool("useh2p", o.useHeightAsParallax);
    block.addBool("thicc", o.useThicknessAsScatter);
    block.addI32("thands", o.tangentHandedness);
    block.addI32("wflow", int32_t(o.reflectionWorkflow));
    block.addFloat("methc", o.metalnessThresholdCenter);
    block.addFloat("methr", o.metalnessThresholdRange);
    block.addI32("numChan", kProjectChannels);
    uint8_t formats[kProjectChannels];
    for (int c = 0; c < kProjectChannels; ++c) formats[c] = uint8_t(o.formats[c]);
    block.addBytes("finForm", formats, kProjectChannels);
    if (!block.finish()) return false;
  }
  if (!exportPreset.write(r_serializer)) return false;
  {
    Serializer::WriteBlock block("CompoOpt", r_serializer);
    block.addBool("hashing", purpose == 0 ? true : compositorOptions.hashing);
    block.addBool("liveprog", false);
    block.addBool("refrsync", compositorOptions.refrsync);
    if (!block.finish()) return false;
  }
  {
    Serializer::WriteBlock block("LProjMtl", r_serializer);
    if (owner && (owner->flags & 0x80000000u)) {
      block.addI32("count", 0);
    } else {
      std::vector<std::string> names;
      for (const SmartReference<MaterialResource>& m : collectMaterials())
        names.push_back(m->name() && *m->name() ? m->name() : "Unknown material");
      block.addI32("count", int32_t(names.size()));
      block.addStrings("names", names.data(), uint32_t(names.size()));
    }
    if (!block.finish()) return false;
  }
  if (selectionTexture) {
    if (selectionImageStale) {
      if (selectionImage.hasSize()) selectionImage.updateFromTexture(&selectionTexture->texture());
      else selectionImage = SparseImage(&selectionTexture->texture(), 128);
      selectionImageStale = false;
    }
    if (!selectionImage.serialize(r_serializer)) return false;
  } else {
    selectionImage = SparseImage();
  }
  if (purpose != kPurposePaste && root) return root->serialize(r_serializer);
  return true;
}

void LayerProject::read(Serializer& r_serializer) {
  const uint16_t purpose = r_serializer.context;
  loading = true;
  std::vector<uint64_t> toSelect;
  bool hasOpt = false, hasExpo = false, hasCompo = false, hasMats = false;
  {
    Serializer::ReadBlock block("LProject", r_serializer);
    if (!block.found()) return;
    block.readBlockU32("channels", &channelMask);
    channelMask &= 0xffffffu;
    uint32_t count = 0;
    block.readBlockU32("NumInpts", &count);
    std::vector<std::string> inputs(kMaxStoredInputs);
    bool able[kMaxStoredInputs] = {}, shown[kMaxStoredInputs], lefty[kMaxStoredInputs] = {}, gen[kMaxStoredInputs] = {};
    std::fill(std::begin(shown), std::end(shown), true);
    bool flips[3] = {}, flipsO[3] = {};
    bool ablePresent = false;
    if (count <= uint32_t(kMaxStoredInputs)) {
      if (purpose != kPurposePaste) block.readBlockString("Inputs", inputs.data(), count);
      ablePresent = block.findField("MapAble") != nullptr;
      block.readBlockBool("MapAble", able, count);
      block.readBlockBool("MapGen", gen, count);
      block.readBlockBool("MapShown", shown, count);
      block.readBlockBool("MapLefty", lefty, count);
      block.readBlockBool("NrmFlips", flips, 3);
      block.readBlockBool("NrmFlipO", flipsO, 3);
    } else {
      warn("project input count " + std::to_string(count) + " is not supported; inputs skipped");
      count = 0;
    }
    for (uint32_t i = 0; i < count && i < uint32_t(kInputSlots); ++i) {
      InputMap& map = inputMaps[i];
      if (ablePresent || purpose == kPurposePaste) {
        if (purpose != kPurposePaste) map.enabled = able[i];
        map.shown = shown[i];
        const bool* triple = i == 2 ? flips : i == 3 ? flipsO : nullptr;
        if (triple) {
          map.flipX = triple[0];
          map.flipY = triple[1];
          map.flipZ = triple[2];
        }
      }
      map.resetLoadState();
      if (map.texture && map.texture->writeReference(true) == inputs[i]) continue;
      if (inputs[i].empty()) {
        map.setResource(nullptr);
        continue;
      }
      map.setResource(nullptr);
      if (!map.source.setReference(inputs[i], &map.pendingLoad))
        map.source.name = rebasedReference(inputs[i], true);
      map.enabled = able[i];
      map.shown = true;
      map.ensureLoaded();
    }
    block.readBlockString("expPath", &exportPath);
    std::string wholeFolder;
    const std::string sceneFolder = sceneFileFolder(owner);
    // A scene's undo step is read with the scene's file path cleared: the folder is named from
    // it once the path is back.
    if (purpose == kPurposeSnapshot && block.readBlockString("expWhole", &wholeFolder) && !wholeFolder.empty()) {
      if (sceneFolder.empty())
        exportFolderFromStep = wholeFolder;
      else
        exportPath = pathMakeRelative(wholeFolder.c_str(), sceneFolder.c_str());
    }
    block.readBlockString("expBase", &exportBaseName);
    if (!exportPath.empty() && exportPath.back() != '/') exportPath += '/';
    clearSelection();
    if (purpose != kPurposeSnapshot) {
      int32_t active = activeChannel;
      block.readBlockI32("ActChan", &active);
      block.readBlockI32("ActChan+", &active);
      if (active < 0 || active > 23) active = (channelMask & (1u << 2)) ? 2 : [&] {
        for (int c = 0; c < kProjectChannels; ++c)
          if (channelMask & (1u << c)) return c;
        return kNoChannel;
      }();
      activeChannel = active;
      int32_t selCount = 0;
      block.readBlockI32("selCount", &selCount);
      if (selCount > 0) {
        const Serializer::FieldHeader* field = block.findField("Selected");
        const uint32_t stored = field ? field->size / 8 : 0;
        const uint32_t n = std::min<uint32_t>(uint32_t(selCount), stored);
        toSelect.resize(n);
        if (n) block.readBlockBytes("Selected", toSelect.data(), n * 8);
      }
      int32_t numAvg = kProjectChannels;
      block.readBlockI32("numAvgCl", &numAvg);
      if (numAvg > kMaxAverageColors || numAvg < 0) {
        warn("project average colour count " + std::to_string(numAvg) + " is not supported; " +
             std::to_string(std::clamp(numAvg, 0, kMaxAverageColors)) + " read");
        numAvg = std::clamp(numAvg, 0, kMaxAverageColors);
      }
      std::vector<float> colors(kMaxAverageColors * 4, 0.0f);
      const bool haveColors = block.findField("avgCol") != nullptr;
      if (haveColors) block.readBlockFloat("avgCol", colors.data(), uint32_t(numAvg) * 4);
      for (int c = 0; c < std::min(numAvg, kProjectChannels) && haveColors; ++c) {
        if (averageColors[c].state == 1) continue;
        for (int k = 0; k < 3; ++k) {
          const float v = std::clamp(colors[c * 4 + k], 0.0f, 1.0f);
          averageColors[c].sums[k] = uint32_t(std::lround(v * 255.0f));
        }
        averageColors[c].sums[3] = 1;
        // Saved again as read (until measured), so that opening and saving keeps them.
        for (int k = 0; k < 4; ++k) {
          const float v = colors[c * 4 + k];
          averageColors[c].stored[k] = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
        }
        averageColors[c].hasStored = true;
      }
    } else {
      uint32_t has = 0;
      float stored[kProjectChannels][4];
      if (block.readBlockU32("avgStMsk", &has) && block.readBlockFloat("avgStore", &stored[0][0], kProjectChannels * 4))
        for (int c = 0; c < kProjectChannels; ++c) {
          averageColors[c].hasStored = (has & (1u << c)) != 0;
          std::copy_n(stored[c], 4, averageColors[c].stored);
        }
    }
    int32_t tag = int32_t(compositorL);
    if (block.readBlockI32("CompoL", &tag)) compositorL = uint32_t(tag);
    tag = int32_t(compositorF);
    if (block.readBlockI32("CompoF", &tag)) compositorF = uint32_t(tag);
    bool hasSel = false;
    block.readBlockBool("hasOpt", &hasOpt);
    block.readBlockBool("hasExpo", &hasExpo);
    block.readBlockBool("hasCompo", &hasCompo);
    block.readBlockBool("hasMats", &hasMats);
    block.readBlockBool("hasSel", &hasSel);
    hasSelectionImage = hasSel;
    selectionImageStale = false;
  }
  if (hasOpt) {
    Serializer::ReadBlock block("LProjOpt", r_serializer);
    ProjectMapOptions o = mapOptions;
    for (int c = 0; c < kProjectChannels; ++c) o.formats[c] = channelTypeFlags(c);
    block.readBlockI32("width", &o.projectWidth);
    block.readBlockI32("height", &o.projectHeight);
    block.readBlockI32("usampP", &o.viewportUndersample);
    block.readBlockI32("usampL", &o.previewUndersample);
    block.readBlockI32("uvpad", &o.paddingSize);
    block.readBlockBool("useb2n", &o.useBumpAsDetailNormals);
    // A stored weight that is no finite number keeps the value it would replace, as an absent
    // field does: it would reach the bump and metalness passes as NaN.
    auto readFinite = [&block](const char* p_name, float& r_value) {
      float value = r_value;
      if (block.readBlockFloat(p_name, &value) && std::isfinite(value)) r_value = value;
    };
    readFinite("b2nwt", o.bumpDetailWeight);
    block.readBlockBool("useh2p", &o.useHeightAsParallax);
    block.readBlockBool("thicc", &o.useThicknessAsScatter);
    block.readBlockI32("thands", &o.tangentHandedness);
    block.readBlockU32("wflow", &o.reflectionWorkflow);
    bool useMetal = true;
    if (block.findField("usemet")) {
      block.readBlockBool("usemet", &useMetal);
      o.reflectionWorkflow = useMetal ? 0 : 1;
    }
    readFinite("methc", o.metalnessThresholdCenter);
    readFinite("methr", o.metalnessThresholdRange);
    int32_t numChan = 0;
    if (block.readBlockI32("numChan", &numChan) || block.findField("numChan")) {
      const Serializer::FieldHeader* field = block.findField("finForm");
      if (numChan < 0 || numChan > kProjectChannels)
        warn("project channel count " + std::to_string(numChan) + " is not supported; " +
             std::to_string(std::clamp(numChan, 0, kProjectChannels)) + " formats read");
      const uint32_t want = uint32_t(std::clamp(numChan, 0, kProjectChannels));
      if (field && field->size == uint32_t(std::max(numChan, 0))) {
        uint8_t stored[kProjectChannels] = {};
        block.readBlockBytes("finForm", stored, std::min<uint32_t>(want, field->size));
        for (uint32_t c = 0; c < want; ++c) o.formats[c] = stored[c];
      } else if (field) {
        warn("project format list holds " + std::to_string(field->size) + " bytes for " + std::to_string(numChan) +
             " channels; defaults used");
      }
    }
    for (int c = 0; c < kProjectChannels; ++c) {
      if (o.formats[c] < 0 || o.formats[c] >= kProjectFormatCodes) {
        warn("project format code " + std::to_string(o.formats[c]) + " of channel " + projectChannelName(c) +
             " is not supported; " + std::to_string(channelTypeFlags(c)) + " used");
        o.formats[c] = channelTypeFlags(c);
      }
    }
    o.formats[0] = 7;
    if (o.projectWidth <= 0 || o.projectWidth > kLargestSize || o.projectHeight <= 0 || o.projectHeight > kLargestSize) {
      warn("project size " + std::to_string(o.projectWidth) + "x" + std::to_string(o.projectHeight) +
           " is not supported; 4096 used");
      if (o.projectWidth <= 0 || o.projectWidth > kLargestSize) o.projectWidth = 4096;
      if (o.projectHeight <= 0 || o.projectHeight > kLargestSize) o.projectHeight = 4096;
    }
    // Divisors of 0 or less are read as 1 without a word; any other that is not 1, 2, 4 or 8
    // would leave the resolution lists without a selection and the preview without g-buffers.
    const auto readDivisor = [](const char* p_what, int32_t& r_divisor) {
      const int32_t held = allowedUndersample(r_divisor);
      if (r_divisor > 0 && held != r_divisor)
        warn(std::string(p_what) + " undersampling " + std::to_string(r_divisor) + " is not 1, 2, 4 or 8; " +
             std::to_string(held) + " used");
      r_divisor = held;
    };
    readDivisor("viewport", o.viewportUndersample);
    readDivisor("preview", o.previewUndersample);
    // Only 1 gives left-handed normals: any other value was drawn right-handed, and stays so.
    if (o.tangentHandedness != 0 && o.tangentHandedness != 1) {
      warn("tangent handedness " + std::to_string(o.tangentHandedness) + " is not 0 or 1; 0 (right-handed) used");
      o.tangentHandedness = 0;
    }
    // The stored padding is taken as it stands: the size rescale applies to edits only.
    mapOptions.projectWidth = o.projectWidth;
    mapOptions.projectHeight = o.projectHeight;
    setMapOptions(o);
  }
  if (hasExpo) exportPreset.read(r_serializer);
  if (hasCompo) {
    Serializer::ReadBlock block("CompoOpt", r_serializer);
    block.readBlockBool("hashing", &compositorOptions.hashing);
    if (purpose == 0) compositorOptions.hashing = true;
    block.readBlockBool("refrsync", &compositorOptions.refrsync);
  }
  if (hasMats) {
    Serializer::ReadBlock block("LProjMtl", r_serializer);
    int32_t count = 0;
    block.readBlockI32("count", &count);
    const Serializer::FieldHeader* field = block.findField("names");
    // Each stored string takes at least its 4-byte length.
    const int32_t room = field ? int32_t(field->size / 4) : 0;
    count = std::clamp(count, 0, room);
    materialNames.assign(size_t(count), std::string());
    if (count) block.readBlockString("names", materialNames.data(), uint32_t(count));
  }
  if (hasSelectionImage) {
    // A missing block must not make the search run over the layer records that follow.
    const bool rewind = r_serializer.rewindOnMiss;
    r_serializer.rewindOnMiss = true;
    selectionImage.deserialize(r_serializer);
    r_serializer.rewindOnMiss = rewind;
    selectionTexture = nullptr;
    ImageHandle image = cpr::Render::isInitialized() ? selectionImage.toImage() : nullptr;
    if (image) {
      cpr::TextureDesc desc;
      desc.width = uint16_t(image->width());
      desc.height = uint16_t(image->height());
      desc.format = uint8_t(image->format());
      desc.sRGB = selectionImage.sRGB;
      desc.renderTarget = 1;
      selectionTexture = createTextureResource(desc, image, TEXTURE_FLAG_SINGLE_LEVEL);
    }
    hasSelectionImage = bool(selectionTexture);
  } else {
    selectionTexture = nullptr;
    selectionImage = SparseImage();
  }
  if (purpose != kPurposePaste && root) {
    root->deserialize(r_serializer);
    // A file whose root has no content (as older ones were written) gets the base a new project has, so its
    // layers blend over the channels' default values and not over nothing; a stored base keeps its colours.
    if (!root->contentEffect) root->setContentEffect(createEffect(effectTag("BASE"), root.get()));
    root->name = "Root";
    root->project = this;
    root->allocateThumbnails(thumbnailDesc);
    for (uint64_t uid : toSelect)
      if (Layer* found = findByUid(root.get(), uid)) selectLayer(found);
  }
}

bool LayerProject::writeSubState(Serializer& r_serializer) {
  if (r_serializer.context != kPurposeSubState) return true;
  Serializer::WriteBlock block("LPSub", r_serializer);
  block.addI32("ActChan", activeChannel);
  block.addI32("selCount", int32_t(selection.size()));
  // Not the render count: it grows with every composite, and the object history would take each
  // one for a change of the scene (an unchanged scene with a texture project asked to be saved).
  if (!selection.empty()) {
    std::vector<uint64_t> uids;
    for (const SmartReference<Layer>& s : selection) uids.push_back(s->uid);
    block.addBytes("Selected", uids.data(), uint32_t(uids.size() * 8));
  }
  uint64_t neighbour = 0;
  if (!selection.empty()) {
    std::vector<Layer*> flat;
    flatten(root.get(), flat);
    int m = -1;
    for (const SmartReference<Layer>& s : selection) {
      const auto it = std::find(flat.begin(), flat.end(), s.get());
      if (it != flat.end()) m = std::max(m, int(it - flat.begin()));
    }
    if (m > 0) neighbour = flat[size_t(m - 1)]->uid;
    else if (m >= 0 && size_t(m + 1) < flat.size()) neighbour = flat[size_t(m + 1)]->uid;
  }
  block.addU64("selneigh", neighbour);
  return block.finish();
}

void LayerProject::readSubState(Serializer& r_serializer) {
  if (r_serializer.context != kPurposeSubState) return;
  Serializer::ReadBlock block("LPSub", r_serializer);
  if (!block.found()) return;
  block.readBlockI32("ActChan", &activeChannel);
  int32_t count = 0;
  block.readBlockI32("selCount", &count);
  clearSelection();
  const Serializer::FieldHeader* field = block.findField("Selected");
  const uint32_t n = std::min<uint32_t>(uint32_t(std::max(count, 0)), field ? field->size / 8 : 0);
  std::vector<uint64_t> uids(n);
  if (n) block.readBlockBytes("Selected", uids.data(), n * 8);
  for (uint64_t uid : uids)
    if (Layer* found = findByUid(root.get(), uid)) selectLayer(found);
  if (selection.empty()) {
    uint64_t neighbour = 0;
    block.readBlockU64("selneigh", &neighbour);
    if (neighbour)
      if (Layer* found = findByUid(root.get(), neighbour)) selectLayer(found);
  }
}

void LayerProject::storeStasis() {
  if (!StasisLocker::isActive()) return;
  // Channels still waiting for their refinement count as composited: the undo step takes them
  // as they are shown.
  if (currentProject() == this && refineChannels && finalCompositor) finalCompositor->acceptChannels(channelMask);
  if (root) root->storeStasis();
  if (liveCompositor) liveCompositor->storeStasis();
  if (finalCompositor) finalCompositor->storeStasis();
  SmartReference<LPStasisPayload> payload(new LPStasisPayload());
  for (int slot = 0; slot < kInputSlots; ++slot) payload->inputMaps[slot] = inputMaps[slot];
  if (liveCompositor) {
    payload->hasCompositorL = true;
    std::copy(std::begin(liveCompositor->channelHashes), std::end(liveCompositor->channelHashes),
              payload->channelHashesL);
  }
  if (finalCompositor) {
    payload->hasCompositorF = true;
    std::copy(std::begin(finalCompositor->channelHashes), std::end(finalCompositor->channelHashes),
              payload->channelHashesF);
  }
  payload->lastActiveThumbnailHash = lastActiveThumbnailHash;
  payload->lastMaskThumbnailHash = lastMaskThumbnailHash;
  payload->pendingLayerThumbnails = pendingLayerThumbnails;
  for (int c = 0; c < kProjectChannels; ++c) payload->averages[c] = averageColors[c];
  payload->measuredAverages = measuredAverages;
  for (int c = 0; c < kProjectChannels; ++c) {
    if (!(channelMask & (1u << c))) continue;
    payload->thumbnails[c] = channelThumbnails[c];
    if (channelBuffers[c]) stasisStore(channelBuffers[c], channelStasisKey(c));
  }
  stasisStore(payload, stasisKey());
  stasisStore(linkedMeshes, linkedMeshesStasisKey());
}

namespace {

bool sameBufferLayout(const BufferPool::Description& p_a, const BufferPool::Description& p_b) {
  return p_a.width == p_b.width && p_a.height == p_b.height && p_a.format == p_b.format && p_a.mipChain == p_b.mipChain;
}

}  // namespace

void LayerProject::restoreStasis() {
  SmartReference<LPStasisPayload> payload;
  if (StasisLocker::isActive()) stasisRetrieve(payload, stasisKey());
  if (root) root->resolveResources();
  finalizeChannelList();
  if (payload)
    for (int c = 0; c < kProjectChannels; ++c) {
      SmartReference<BufferPool::Buffer>& parked = payload->thumbnails[c];
      if (!parked) continue;
      if (!channelThumbnails[c] || sameBufferLayout(channelThumbnails[c]->description, parked->description))
        channelThumbnails[c] = parked;
    }
  dirty = true;
  // The composited channels come back when every enabled one was parked in the layout it has
  // now; then nothing counts as changed and nothing is composited again.
  int restored = 0, missing = 0;
  if (StasisLocker::isActive())
    for (int c = 0; c < kProjectChannels; ++c) {
      if (!(channelMask & (1u << c))) continue;
      SmartReference<BufferPool::Buffer> parked;
      if (!channelBuffers[c] || !stasisRetrieve(parked, channelStasisKey(c)) || !parked ||
          !sameBufferLayout(parked->description, channelBuffers[c]->description)) {
        ++missing;
        continue;
      }
      channelBuffers[c] = parked;
      ++restored;
      noteTextureContentsChanged();
    }
  if (StasisLocker::isActive()) {
    LinkedMeshes parked;
    if (stasisRetrieve(parked, linkedMeshesStasisKey())) linkedMeshes = parked;
  }
  const bool reused = missing == 0 && restored > 0;
  if (reused) {
    cancelUpdates();
    if (payload) {
      if (payload->hasCompositorL)
        std::copy(std::begin(payload->channelHashesL), std::end(payload->channelHashesL),
                  previewCompositor()->channelHashes);
      if (payload->hasCompositorF)
        std::copy(std::begin(payload->channelHashesF), std::end(payload->channelHashesF),
                  viewportCompositor()->channelHashes);
      lastActiveThumbnailHash = payload->lastActiveThumbnailHash;
      lastMaskThumbnailHash = payload->lastMaskThumbnailHash;
      pendingLayerThumbnails = payload->pendingLayerThumbnails;
    }
  }
  // A channel takes the latest measurement made on the map the step gives back (also one made
  // after the step was taken, before its edit; not one made on the undone edit's map). Without
  // one, a channel of a read file keeps the colour the file stored, and one whose maps come back
  // keeps the colour measured before, as measured colours are kept through later edits.
  if (payload) {
    measuredAverages = payload->measuredAverages;
    for (int c = 0; c < kProjectChannels; ++c) {
      if (averageColors[c].state == 1) continue;
      const uint64_t hash = averageKeyHash(c);
      bool found = false;
      for (auto at = measuredAverages.rbegin(); at != measuredAverages.rend() && !found; ++at)
        if (at->first == c && at->second.measuredHash == hash) {
          averageColors[c] = at->second;
          found = true;
        }
      if (!found && reused && !averageColors[c].hasStored) averageColors[c] = payload->averages[c];
    }
  }
  loading = false;
  relinkAllMaterials();
  // What was read is composited on the next frame, unless the undo step gave its maps back:
  // then only the materials are relinked and the linked meshes (parked with the objects of the
  // step before) are collected again from the scene read back.
  if (!reused) {
    requestRecomposite(true, "Project loaded");
  } else {
    SmartReference<EventLayerProjectRequest> request(new EventLayerProjectRequest(this));
    request->relinkMaterials = true;
    request->refreshLinkedMeshes = true;
    postEvent(std::move(request));
  }
}

namespace {

// FNV-1 over the label's bytes, then, for a project with an owner, the owner's id byte by byte.
uint64_t ownerStasisKey(const char* p_label, bool p_owned, uint64_t p_ownerId) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char* at = p_label; *at; ++at) {
    h *= 0x100000001b3ull;
    h ^= uint8_t(*at);
  }
  if (p_owned)
    for (int i = 0; i < 8; ++i) {
      h *= 0x100000001b3ull;
      h ^= uint8_t(p_ownerId >> (8 * i));
    }
  return h;
}

}  // namespace

uint64_t LayerProject::stasisKey() const { return ownerStasisKey("layerprojectdata", owner != nullptr, ownerObjectId); }

uint64_t LayerProject::linkedMeshesStasisKey() const {
  return ownerStasisKey("projectLMHash", owner != nullptr, ownerObjectId);
}

uint64_t LayerProject::channelStasisKey(int p_channel) const {
  auto fnv = [](uint64_t h, const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h *= 0x100000001b3ull;
      h ^= static_cast<const uint8_t*>(p)[i];
    }
    return h;
  };
  uint64_t tag = 0xcbf29ce484222325ull;
  tag = fnv(tag, "outputBuffer", 12);
  uint64_t h = fnv(0xcbf29ce484222325ull, &p_channel, 4);
  h = fnv(h, &tag, 8);
  if (owner) h = fnv(h, &ownerObjectId, 8);
  return h;
}

}  // namespace orvo
