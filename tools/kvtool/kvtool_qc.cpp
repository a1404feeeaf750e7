// kvtool qc: the live (Quantum) compositor of a scene's texture project.
//   qc quality SCENE --set VALUE...   the viewport-quality choice, each value in turn; prints
//       "compositors=TAG,TAG" after each and last "quality=TAG".
//   qc live SCENE --edit PATH [--mask] --vary PARAM=V1,V2,... [--channel C]... -o PREFIX
//           [--reference] [--stats]
//       Quantum compositors, PATH selected (its first mask with --mask), one composite, then per
//       value PARAM set on the layer (opacity, or an effect parameter NAME[:CH]) and one
//       composite; PREFIX_C_I.pfm per value I (from 1) and channel, with --reference also the
//       standard compositor's PREFIX_C_I_ref.pfm (a channel of an sRGB format in its encoded
//       values, others as stored); "frame I channel=C path=quantum|standard|
//       neutral" per composite and channel; --with OTHER:PARAM=VALUE also sets PARAM on layer OTHER in
//       the first value's frame (one edit of two layers, as an undo can bring); with --stats "stats keys=N curves=N
//       interpolators=N", last "live=N".
//   qc keys SCENE --edit PATH [--mask] [--channel C]...   "keyset C ready= keys= split= mode=
//       frag= defines=" per channel, last "keysets=N".
//   qc stasis SCENE --edit PATH [--twice]   keys made, stored (with --twice by both
//       compositors), new compositors restore them; prints "key NAME=0x..." for the three value
//       names, "stored=N collisions=N", "restored=N regenerated=N layer-id=U mask-mode=0|1", the
//       next frame's paths and last "stasis=1".
// SCENE is a scene script as `kvtool layers composite` takes it; PATH names layers joined by
// "/"; channels are numbers 0-23 or names. Channels default to every enabled one.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "core/stasislocker.h"
#include "cpr/render.h"
#include "image/image.h"
#include "image/imageops.h"
#include "image/srgb.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_layerscomposite.h"
#include "kvtool_qc.h"
#include "kvtool_scenescript.h"
#include "layers/effect.h"
#include "layers/fullcompositor.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"
#include "layers/paintersceneobject.h"
#include "layers/projectchannels.h"
#include "layers/quantumcompositor.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "scene/scene.h"

namespace kvtool_qc {

// Searches depth first, a parent before its children. An object with the matching type code but no
// project does not end the search, since its children are still tried. A null object gives null,
// so a scene root can be passed without a check.
orvo::PainterSceneObject* findProject(orvo::SceneObject* p_object) {
  if (!p_object) return nullptr;
  if (p_object->getTypeCode() == orvo::fourCC("PNTO")) {
    // The static cast has no check of its own and relies on the type code test above.
    auto* found = static_cast<orvo::PainterSceneObject*>(p_object);
    if (found->project()) return found;
  }
  for (const SmartReference<orvo::SceneObject>& child : p_object->getChildren())
    if (orvo::PainterSceneObject* found = findProject(child.get())) return found;
  return nullptr;
}

// Takes one path name per level. A name that matches nothing gives null for the whole path, and so
// does a path that never leaves the root, so the root itself cannot be picked.
Layer* findLayer(Layer& r_root, const std::string& p_path) {
  Layer* at = &r_root;
  for (const std::string& name : kvtool::splitAt(p_path, '/')) {
    // Neither loop stops at a match, so among siblings of the same name the last one wins. Masks
    // are searched only when no child matched, so a child hides a mask of the same name.
    Layer* next = nullptr;
    for (const SmartReference<Layer>& child : at->children)
      if (child->name == name) next = child.get();
    if (!next)
      for (const SmartReference<Layer>& mask : at->masks)
        if (mask->name == name) next = mask.get();
    if (!next) return nullptr;
    at = next;
  }
  return at == &r_root ? nullptr : at;
}

// On failure the reason is left in error and false is returned; the scene may be loaded by then,
// and the destructor releases it in either case. The project becomes the current one before its
// channel buffers are made and its updates are settled.
bool Scene::open(const std::string& p_path) {
  scene = kvtool::loadRenderScene(p_path, {});
  if (!scene) {
    error = "cannot read the scene " + printable(p_path);
    return false;
  }
  orvo::PainterSceneObject* object = findProject(scene->root.get());
  if (!object) {
    error = "the scene has no texture project";
    return false;
  }
  project = object->project();
  orvo::setCurrentProject(project);
  project->ensureGpuChannelBuffers();
  kvtool::settleProjectUpdates(*scene);
  return true;
}

// The teardown order matters: the project stops being current and the renderer is finished before
// the scene is dropped, and the shared pass and resource stores are emptied last. The verbs keep
// their Scene in an inner block so that all of this runs before they close the GPU session.
Scene::~Scene() {
  orvo::setCurrentProject(nullptr);
  cpr::Render::finish(0);
  scene = nullptr;
  orvo::discardEvents();
  orvo::releaseLayerPassResources();
  orvo::releaseAllResources();
}

// r_channel is written only on success, and applyValue relies on that to keep its -1. A word that
// reads as a number is never tried as a name, so "24" fails at once. Names must match exactly.
bool parseChannel(const std::string& p_word, int& r_channel) {
  long long number = 0;
  if (kvtool::parseInt(p_word, number)) {
    if (number < 0 || number > 23) return false;
    r_channel = int(number);
    return true;
  }
  for (int c = 0; c < 24; ++c)
    if (p_word == orvo::projectChannelName(c)) {
      r_channel = c;
      return true;
    }
  return false;
}

// Tells whether the project's format code for the channel is one of the four treated as sRGB. An
// index outside 0-23 gives false. writePfm combines the answer with the buffer's own flags to
// decide whether to encode.
bool srgbChannel(const LayerProject& p_project, int p_channel) {
  if (p_channel < 0 || p_channel >= 24) return false;
  const int32_t code = p_project.mapOptions.formats[p_channel];
  return code == 0 || code == 2 || code == 4 || code == 6;
}

// Each false return leaves its reason in r_error, and the callers put the file name in front of
// it. Alpha is read back but not written, because a colour PFM holds three components.
bool writePfm(const SmartReference<orvo::BufferPool::Buffer>& p_buffer, const std::string& p_path, bool p_srgbChannel,
              std::string& r_error) {
  if (!p_buffer || !p_buffer->hasGpuTexture()) {
    r_error = "the channel has no map";
    return false;
  }
  // Channel buffers and the project's maps hold their rows as the meshes take them (the row of
  // v = 0 first, as an input map's texture is), so they are read back as they are and the PFM
  // shows the map as the exported maps do.
  orvo::ImageHandle image = orvo::LayerPaintSupport::textureToImage(p_buffer->texture.get(), false);
  if (!orvo::hasLevels(image)) {
    r_error = "the channel map could not be read back";
    return false;
  }
  // The sRGB mark is cleared before the conversion to float; whether values get encoded is decided
  // further down, from the format of the buffer.
  image->setSRGB(false);
  orvo::ImageHandle floats = orvo::convertImageFormat(image, cpr::RGBA_FLOAT32);
  if (!orvo::hasLevels(floats)) {
    r_error = "the channel map could not be converted";
    return false;
  }
  const int w = int(floats->width()), h = int(floats->height());
  float* texels = reinterpret_cast<float*>(floats->level(0, 0).data);
  // The live compositor draws into the project's maps, which keep a 16-bit sRGB channel linear,
  // while the standard compositor's buffers hold it encoded: the linear ones are encoded here.
  const orvo::ChannelFormat& stored = p_buffer->description.format;
  // A buffer with either flag set already holds encoded values, and encoding them again would
  // change them. Each texel is converted in place, four floats apart.
  if (p_srgbChannel && !stored.sRGB && !stored.manualSRGB)
    for (size_t t = 0; t < size_t(w) * size_t(h); ++t) orvo::linearToSrgb(texels + t * 4, texels + t * 4);
  // "PF" means three components, and the negative scale marks little-endian floats, which fits the
  // raw memory copy below on a little-endian machine. A 2 by 2 map gives a 12-byte header and 4 *
  // 12 = 48 bytes of texels.
  std::string out = "PF\n" + std::to_string(w) + " " + std::to_string(h) + "\n-1.0\n";
  // Copies 12 bytes, three floats, out of every 16. With w = 4, the texel at x = 2, y = 1 starts
  // at float (1 * 4 + 2) * 4 = 24. The cast to size_t comes before the product, so large maps do
  // not overflow an int.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.append(reinterpret_cast<const char*>(texels + (size_t(y) * w + x) * 4), 12);
  if (!kvtool::writeOutput(p_path, out.data(), out.size())) {
    r_error = "cannot write " + p_path;
    return false;
  }
  return true;
}

namespace {

// One set of options serves quality, live, keys and stasis. The parser accepts any of them for
// each verb, and the verb itself checks for the ones it cannot do without.
struct Options {
  std::string edit, vary, output;
  std::vector<std::string> sets, with;
  std::vector<int> channels;
  bool mask = false, reference = false, stats = false, twice = false;
};

bool parseOptions(const Args& p_args, Options& r_options, std::string& r_error) {
  // Starts at 2 because word 0 is the verb and word 1 the scene. --set, --with and --channel add
  // up in the order given, while a repeated --edit, --vary or -o replaces the earlier value.
  // --validate is passed over here, as the whole argument list also goes to the GPU session.
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--mask") r_options.mask = true;
    else if (a == "--reference") r_options.reference = true;
    else if (a == "--stats") r_options.stats = true;
    else if (a == "--twice") r_options.twice = true;
    else if (a == "--validate") continue;
    else if (a == "--set" || a == "--edit" || a == "--vary" || a == "--channel" || a == "-o" ||
             a == "--with") {
      if (i + 1 >= p_args.size()) {
        r_error = a + " needs a value";
        return false;
      }
      // The next word is taken as the value whatever it looks like, even if it starts with dashes.
      const std::string& v = p_args[++i];
      if (a == "--set") r_options.sets.push_back(v);
      else if (a == "--edit") r_options.edit = v;
      else if (a == "--vary") r_options.vary = v;
      else if (a == "--with") r_options.with.push_back(v);
      else if (a == "-o") r_options.output = v;
      else {
        // Only --channel is left at this point. Duplicates are kept, so a channel given twice is
        // reported twice.
        int channel = 0;
        if (!parseChannel(v, channel)) {
          r_error = "--channel wants a channel 0-23 or its name, not " + printable(v);
          return false;
        }
        r_options.channels.push_back(channel);
      }
    } else {
      r_error = "unknown option '" + printable(a) + "'";
      return false;
    }
  }
  return true;
}

std::string tagText(const orvo::Compositor* p_compositor) {
  return p_compositor ? orvo::effectTagText(p_compositor->typeTag()) : "NONE";
}

const char* pathName(uint8_t p_path) {
  switch (p_path) {
    case 1: return "quantum";
    case 2: return "standard";
    case 3: return "neutral";
    default: return "none";
  }
}


// Selects the edited layer (its first mask in mask mode); an error text, empty on success.
std::string selectEdited(LayerProject& r_project, const Options& p_options, Layer*& r_layer) {
  // r_layer is the layer at the path even in mask mode; only the selection moves to its first
  // mask. A caller that wants to change the mask has to take masks.front() itself, which is sure
  // to exist once this has succeeded with --mask.
  r_layer = r_project.root ? findLayer(*r_project.root, p_options.edit) : nullptr;
  if (!r_layer) return "no layer at " + printable(p_options.edit);
  Layer* selected = r_layer;
  if (p_options.mask) {
    if (r_layer->masks.empty()) return "the layer " + printable(p_options.edit) + " has no mask";
    selected = r_layer->masks.front().get();
  }
  r_project.clearSelection();
  r_project.selectLayer(selected);
  return "";
}

// One live frame: mark, composite and print each channel's path.
void liveFrame(LayerProject& r_project, QuantumCompositor& r_compositor, const std::vector<int>& p_channels, int p_frame,
               bool p_force) {
  // Marking comes before the composite and covers all the project's channels. p_channels only
  // chooses which paths are printed, so --channel does not narrow the work of the frame.
  r_compositor.markChannels(r_project.channelMask, p_force);
  r_compositor.composite(nullptr);
  for (int c : p_channels) std::printf("frame %d channel=%d path=%s\n", p_frame, c, pathName(r_compositor.lastPaths[c]));
}

// Channels from the command line are returned as given, without a check against the project's
// mask. The default list starts at 1, so channel 0 appears only when asked for: a mask of 0x17
// (bits 0, 1, 2 and 4) gives 1, 2 and 4.
std::vector<int> channelsOf(const LayerProject& p_project, const Options& p_options) {
  if (!p_options.channels.empty()) return p_options.channels;
  std::vector<int> all;
  for (int c = 1; c < 24; ++c)
    if (p_project.channelMask & (1u << c)) all.push_back(c);
  return all;
}

// Sets PARAM=V on the layer: "opacity" is the layer opacity, anything else the content
// effect's parameter NAME[:CH].
bool applyValue(Layer& r_layer, const std::string& p_param, const std::string& p_value, std::string& r_error) {
  if (p_param == "opacity") {
    double v = 0;
    if (!kvtool::parseDouble(p_value, v) || v < 0 || v > 1) {
      r_error = "opacity wants 0 to 1, not " + printable(p_value);
      return false;
    }
    r_layer.opacityMultiplier = float(v);
    return true;
  }
  if (!r_layer.contentEffect) {
    r_error = "the layer has no effect to set " + printable(p_param) + " on";
    return false;
  }
  std::string name = p_param;
  int channel = -1;
  const size_t colon = name.rfind(':');
  // The part after the last colon is cut off only if it is a valid channel. "Color:3" becomes
  // "Color" with channel 3, while "Color:x", if no channel is called "x", stays whole and keeps
  // channel -1.
  if (colon != std::string::npos && parseChannel(name.substr(colon + 1), channel)) name = name.substr(0, colon);
  // Spaces separate the components of a value, and empty words from repeated spaces are dropped,
  // so "0.5  0.2 1" gives three words.
  std::vector<std::string> words;
  for (const std::string& w : kvtool::splitAt(p_value, ' '))
    if (!w.empty()) words.push_back(w);
  if (!r_layer.contentEffect->setParameter(name, words, channel)) {
    r_error = "cannot set " + printable(name);
    return false;
  }
  return true;
}

}  // namespace

// Switches the project to the "Fast" type, cancels its updates and sizes the viewport compositor
// to the viewport. The result is null if that compositor is of another class, so each caller tests
// it. Callers do not release the pointer.
QuantumCompositor* makeLive(LayerProject& r_project) {
  r_project.setCompositorType("Fast");
  r_project.cancelUpdates();
  auto* live = dynamic_cast<QuantumCompositor*>(r_project.viewportCompositor());
  if (live) live->resize(uint32_t(r_project.viewportWidth()), uint32_t(r_project.viewportHeight()));
  return live;
}

namespace {

int runQuality(const Args& p_args, const Options& p_options) {
  if (p_options.sets.empty()) return fail("qc quality: --set VALUE is needed");
  kvtool::GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    // The block ends the scene before gpu.close() is called, so nothing the scene holds on the
    // device outlives the session.
    Scene scene;
    if (!scene.open(p_args[1])) {
      result = fail("qc quality: " + scene.error);
    } else {
      // The tags are printed after every value, whether or not it caused a switch, so the output
      // has one "compositors=" line per --set.
      for (const std::string& value : p_options.sets) {
        // The project logs the switch; the line is echoed so that checks can count it.
        if (scene.project->setCompositorType(value)) std::printf("Live compositor switched\n");
        std::printf("compositors=%s,%s\n", tagText(scene.project->liveCompositor.get()).c_str(),
                    tagText(scene.project->finalCompositor.get()).c_str());
      }
      std::printf("quality=%s\n", tagText(scene.project->liveCompositor.get()).c_str());
    }
  }
  // The session is closed after a failure too, and a failed close turns an otherwise good run into
  // exit code 1.
  if (!gpu.close()) result = 1;
  return result;
}

// The options are checked before the GPU session opens, so a usage error needs no device. After
// that, result carries the first failure: the loops stop on it, and the final "live=" line is
// printed only if it is still 0.
int runLive(const Args& p_args, const Options& p_options) {
  if (p_options.edit.empty()) return fail("qc live: --edit PATH is needed");
  if (p_options.output.empty()) return fail("qc live: -o PREFIX is needed");
  const size_t equals = p_options.vary.find('=');
  if (equals == std::string::npos || equals == 0) return fail("qc live: --vary PARAM=V1,V2,... is needed");
  const std::string param = p_options.vary.substr(0, equals);
  // Commas separate the values, so one value cannot contain a comma; "opacity=0.2,0.8" sets the
  // opacity to 0.2 for frame 1 and to 0.8 for frame 2.
  const std::vector<std::string> values = kvtool::splitAt(p_options.vary.substr(equals + 1), ',');
  kvtool::GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    Scene scene;
    Layer* layer = nullptr;
    std::string why;
    if (!scene.open(p_args[1])) {
      result = fail("qc live: " + scene.error);
    } else if (!(why = selectEdited(*scene.project, p_options, layer)).empty()) {
      result = fail("qc live: " + why);
    } else {
      LayerProject& project = *scene.project;
      const std::vector<int> channels = channelsOf(project, p_options);
      QuantumCompositor* live = makeLive(project);
      int frames = 0;
      if (!live) {
        result = fail("qc live: no Quantum compositor");
      } else {
        // --channel accepts any number from 0 to 23, so channels the project does not have are
        // refused here, before a frame is drawn or a file written.
        for (int c : channels)
          if (!(project.channelMask & (1u << c))) {
            result = fail("qc live: channel " + std::to_string(c) + " is not enabled in the project");
            break;
          }
      }
      if (result == 0) {
        // Frame 0 is a forced composite of the scene before any value is set. It is counted but
        // writes no file, so two values end with "live=3".
        liveFrame(project, *live, channels, 0, true);
        ++frames;
        for (size_t i = 0; i < values.size() && result == 0; ++i) {
          Layer* edited = p_options.mask ? layer->masks.front().get() : layer;
          if (!applyValue(*edited, param, values[i], why)) {
            result = fail("qc live: " + why);
            break;
          }
          // The test of i in the condition limits --with to the first value. These changes are
          // made after the main one and before the composite, so a single frame sees them all.
          for (size_t w = 0; i == 0 && w < p_options.with.size() && result == 0; ++w) {
            const std::string& spec = p_options.with[w];
            // The '=' is looked for after the first colon, so the parameter may have its own
            // channel suffix. "Base/Paint:Color:2=0.5" has the colon at 10 and the '=' at 18: the
            // layer is "Base/Paint", the parameter is the 18 - 10 - 1 = 7 characters "Color:2",
            // and the value is "0.5".
            const size_t colon = spec.find(':'), is = spec.find('=', colon == std::string::npos ? 0 : colon);
            Layer* other = colon == std::string::npos ? nullptr : findLayer(*project.root, spec.substr(0, colon));
            if (!other || is == std::string::npos) {
              result = fail("qc live: --with wants LAYER:PARAM=VALUE of a layer of the project, not " + printable(spec));
            } else if (!applyValue(*other, spec.substr(colon + 1, is - colon - 1), spec.substr(is + 1), why)) {
              result = fail("qc live: " + why);
            }
          }
          if (result != 0) break;
          // Later frames are not forced. They are numbered from 1, matching the number in the file
          // names.
          liveFrame(project, *live, channels, int(i + 1), false);
          ++frames;
          for (int c : channels) {
            const std::string base = p_options.output + "_" + std::to_string(c) + "_" + std::to_string(i + 1);
            if (!writePfm(live->channelBuffer(c), base + ".pfm", srgbChannel(project, c), why)) {
              result = fail("qc live: cannot write " + base + ".pfm: " + why);
              break;
            }
          }
          if (result == 0 && p_options.reference) {
            // A new standard compositor is made for each value, so no reference depends on an
            // earlier one. It takes the size of the live renderer so that the two maps can be
            // compared texel by texel. Formats are synced, buffers acquired and channels marked
            // dirty before the composite, and only for the listed channels.
            orvo::FullCompositor standard(&project);
            standard.resize(uint32_t(live->renderer.width), uint32_t(live->renderer.height));
            standard.syncChannelFormats();
            for (int c : channels) {
              standard.acquireChannelBuffer(c);
              standard.dirtyChannels |= 1u << c;
            }
            standard.composite(nullptr);
            for (int c : channels) {
              const std::string base = p_options.output + "_" + std::to_string(c) + "_" + std::to_string(i + 1);
              if (!writePfm(standard.channelBuffer(c), base + "_ref.pfm", srgbChannel(project, c), why)) {
                result = fail("qc live: cannot write " + base + "_ref.pfm: " + why);
                break;
              }
            }
          }
        }
        // Counts what the key sets hold after the last frame, over all channels and not just the
        // listed ones. It is not a sum over the frames.
        if (result == 0 && p_options.stats) {
          int keys = 0, curves = 0;
          for (const QuantumCompositor::KeySet& set : live->keySets) {
            for (const QuantumCompositor::Key& key : set.keys) keys += key.texture ? 1 : 0;
            for (const SmartReference<orvo::TextureResource>& curve : set.curves) curves += curve ? 1 : 0;
          }
          std::printf("stats keys=%d curves=%d interpolators=%u\n", keys, curves, live->interpolatorsRendered);
        }
        if (result == 0) std::printf("live=%d\n", frames);
      }
    }
  }
  if (!gpu.close()) result = 1;
  return result;
}

// Draws one forced frame and then reads the key sets it left behind. No layer value is changed and
// no file is written.
int runKeys(const Args& p_args, const Options& p_options) {
  if (p_options.edit.empty()) return fail("qc keys: --edit PATH is needed");
  kvtool::GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    Scene scene;
    Layer* layer = nullptr;
    std::string why;
    if (!scene.open(p_args[1])) {
      result = fail("qc keys: " + scene.error);
    } else if (!(why = selectEdited(*scene.project, p_options, layer)).empty()) {
      result = fail("qc keys: " + why);
    } else {
      LayerProject& project = *scene.project;
      QuantumCompositor* live = makeLive(project);
      if (!live) {
        result = fail("qc keys: no Quantum compositor");
      } else {
        live->markChannels(project.channelMask, true);
        live->composite(nullptr);
        const std::vector<int> channels = channelsOf(project, p_options);
        for (int c : channels) {
          const QuantumCompositor::KeySet& set = live->keySets[c];
          int keys = 0;
          for (int k = 0; k < 2; ++k) keys += set.keys[k].texture ? 1 : 0;
          // The curves count towards the keys only for channel 1, and only when no mask is being
          // edited.
          if (c == 1 && !live->maskMode)
            for (const SmartReference<orvo::TextureResource>& curve : set.curves) keys += curve ? 1 : 0;
          // The same flags choose the defines, the fragment file and the split value, so the
          // printed line describes one consistent permutation.
          const uint8_t flags = live->permutationFlags(set);
          std::string defines;
          for (const std::string& d : QuantumCompositor::permutationDefines(flags)) {
            if (!defines.empty()) defines.push_back(',');
            defines += d;
          }
          std::string frag = QuantumCompositor::fragmentFile(flags);
          // Keeps the file name only. Without a slash, rfind gives npos, and npos + 1 wraps to 0,
          // so the whole string stays.
          frag = frag.substr(frag.rfind('/') + 1);
          const bool split = set.splitBlue && (flags & QuantumCompositor::kSingleChannel) == 0;
          std::printf("keyset %d ready=%d keys=%d split=%d mode=%d frag=%s defines=%s\n", c, set.isReady(*live) ? 1 : 0,
                      keys, split ? 1 : 0, set.mode, frag.c_str(), defines.c_str());
        }
        std::printf("keysets=%zu\n", channels.size());
      }
    }
  }
  if (!gpu.close()) result = 1;
  return result;
}

// Draws a forced frame, stores the state in the locker, replaces the project's compositors and
// lets the new one take the state back. The locker stays open from the store until that read-back
// is counted.
int runStasis(const Args& p_args, const Options& p_options) {
  if (p_options.edit.empty()) return fail("qc stasis: --edit PATH is needed");
  kvtool::GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    Scene scene;
    Layer* layer = nullptr;
    std::string why;
    if (!scene.open(p_args[1])) {
      result = fail("qc stasis: " + scene.error);
    } else if (!(why = selectEdited(*scene.project, p_options, layer)).empty()) {
      result = fail("qc stasis: " + why);
    } else {
      LayerProject& project = *scene.project;
      QuantumCompositor* live = makeLive(project);
      auto* preview = dynamic_cast<QuantumCompositor*>(project.previewCompositor());
      if (!live || !preview) {
        result = fail("qc stasis: no Quantum compositor");
      } else {
        live->markChannels(project.channelMask, true);
        live->composite(nullptr);
        for (const char* name : {"QC_LAYER_ID", "QC_IGNORE_BITS", "QC_MASK_MODE"})
          std::printf("key %s=0x%016llx\n", name, (unsigned long long)orvo::quantumStasisKey(name));
        orvo::StasisLocker::open();
        live->storeStasis();
        if (p_options.twice) preview->storeStasis();
        // Every name the state may be stored under, looked up without taking it.
        std::vector<std::string> names = {"QC_LAYER_ID", "QC_IGNORE_BITS", "QC_MASK_MODE"};
        // Builds 3 + 24 = 27 names, plus one for each channel with a calibration key set.
        for (int c = 0; c < 24; ++c) {
          names.push_back(std::string("QuantumCompositor_") + orvo::projectChannelName(c));
          if (live->calibrationKeySets.count(uint32_t(c)))
            names.push_back(std::string("QuantumCompositor_EC_") + orvo::projectChannelName(c));
        }
        int stored = 0;
        // Passing false leaves the entry in the locker, where the restored compositor still needs
        // it. Names that find nothing make up the second number: 25 found out of 27 prints
        // "stored=25 collisions=2".
        for (const std::string& name : names)
          if (orvo::StasisLocker::retrieve(orvo::quantumStasisKey(name), false)) ++stored;
        std::printf("stored=%d collisions=%d\n", stored, int(names.size()) - stored);
        // The read-back: new compositors with the project's snapshot of their channel hashes.
        std::vector<SmartReference<orvo::TextureResource>> before;
        // These references keep the old textures alive after their compositor is gone. Without
        // them a new texture could get the address of an old one and be counted as restored.
        for (const QuantumCompositor::KeySet& set : live->keySets) before.push_back(set.keys[0].texture);
        uint64_t hashes[24];
        // The hashes are copied out because live must not be used once the project lets go of its
        // compositors below. The same goes for preview.
        for (int c = 0; c < 24; ++c) hashes[c] = live->channelHashes[c];
        project.liveCompositor = nullptr;
        project.finalCompositor = nullptr;
        auto* restored = dynamic_cast<QuantumCompositor*>(project.viewportCompositor());
        if (!restored) {
          result = fail("qc stasis: no Quantum compositor after the read-back");
        } else {
          restored->resize(uint32_t(project.viewportWidth()), uint32_t(project.viewportHeight()));
          // The hashes have to be in place before markChannels runs, and the mark is not forced.
          for (int c = 0; c < 24; ++c) restored->channelHashes[c] = hashes[c];
          // markChannels takes the stored state back while the locker is open, then checks it.
          const std::vector<int> channels = channelsOf(project, p_options);
          restored->markChannels(project.channelMask, false);
          int taken = 0, regenerated = 0;
          // Only the first key of each channel is compared. The same texture object as before
          // counts as restored, a different one as regenerated, and a channel without a texture
          // counts as neither.
          for (int c = 0; c < 24; ++c) {
            const SmartReference<orvo::TextureResource>& now = restored->keySets[c].keys[0].texture;
            if (now && now == before[c]) ++taken;
            else if (now) ++regenerated;
          }
          std::printf("restored=%d regenerated=%d layer-id=%llu mask-mode=%d\n", taken, regenerated,
                      (unsigned long long)restored->quantumLayerId, restored->maskMode ? 1 : 0);
          // The locker closes before the next frame, so that frame runs on what the compositor has
          // already taken back.
          orvo::StasisLocker::close();
          // The next frame, after an edit of the layer.
          if (layer->contentEffect) layer->contentEffect->bumpRevision(channels.empty() ? 2 : channels.front());
          // The channels are marked dirty directly, without another call to markChannels.
          for (int c : channels) restored->dirtyChannels |= 1u << c;
          restored->composite(nullptr);
          for (int c : channels)
            std::printf("frame 1 channel=%d path=%s\n", c, pathName(restored->lastPaths[c]));
          std::printf("stasis=1\n");
        }
        // Reached with the locker still open only when the read-back found no compositor; the
        // normal path has closed it by now.
        if (orvo::StasisLocker::isActive()) orvo::StasisLocker::close();
      }
    }
  }
  if (!gpu.close()) result = 1;
  return result;
}

int runQc(const Args& p_args) {
  if (p_args.size() < 2) return fail("qc: a verb (quality, live, keys, stasis, compare, calibrate, tune) and more are needed");
  // These three verbs get the raw arguments before parseOptions runs, because it would refuse
  // options of theirs such as --level or --op. For the other verbs the options are parsed first,
  // so a bad option is reported even when the verb is unknown too.
  if (p_args[0] == "compare") return runCompare(p_args);
  if (p_args[0] == "calibrate") return runCalibrate(p_args);
  if (p_args[0] == "tune") return runTune(p_args);
  Options options;
  std::string error;
  if (!parseOptions(p_args, options, error)) return fail("qc " + printable(p_args[0]) + ": " + error);
  const std::string& verb = p_args[0];
  if (verb == "quality") return runQuality(p_args, options);
  if (verb == "live") return runLive(p_args, options);
  if (verb == "keys") return runKeys(p_args, options);
  if (verb == "stasis") return runStasis(p_args, options);
  return fail("qc: unknown verb '" + printable(verb) + "'");
}

}  // namespace

}  // namespace kvtool_qc

// The usage text is kept by hand beside the dispatch in runQc, so a new verb has to be added in
// both places.
KVTOOL_AREA("qc",
            "qc quality SCENE --set VALUE...\n"
            "qc live SCENE --edit PATH [--mask] --vary PARAM=V1,V2,... [--with OTHER:PARAM=VALUE]... [--channel C]... "
            "-o PREFIX [--reference] [--stats]\n"
            "qc keys SCENE --edit PATH [--mask] [--channel C]...\n"
            "qc stasis SCENE --edit PATH [--twice]\n"
            "qc compare A B [--mask M] [--level L] [--heat OUT.png] [--format N] [--gpu]\n"
            "qc calibrate SCENE --edit PATH [--mask]\n"
            "qc tune SCENE [--edit PATH] [--mask] [--channel C] [--out DIR] [--quality Q] [-o PREFIX] --op OP...",
            kvtool_qc::runQc);
