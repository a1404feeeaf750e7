// Texture projects: the channel vocabulary and storage codes, the channel list, the stored
// blocks per serializer purpose (with hostile fields), the input-map processor's kernel and
// the memory report.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

#include "core/memorystream.h"
#include "core/path.h"
#include "core/serializer.h"
#include "layers/compositortuning.h"
#include "layers/inputmapprocessor.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerprojectevents.h"
#include "layers/maskbasecolor.h"
#include "layers/paintersceneobject.h"
#include "layers/projectmemoryreport.h"

using namespace orvo;

namespace {

// A project as a new texture-project object has it: six channels, Albedo active.
SmartReference<LayerProject> sixChannelProject() {
  SmartReference<LayerProject> project(new LayerProject());
  project->clearChannelList();
  // The resulting channel mask is 0x10e6, with bits 1, 2, 5, 6, 7 and 12 set.
  for (int c : {2, 5, 6, 1, 12, 7}) project->enableChannel(c);
  project->finalizeChannelList();
  // The channels come first, because a request for one the project does not offer leaves the
  // active channel as it was, as the selection test shows with channel 0.
  project->setActiveChannel(2);
  return project;
}

// Purpose 0 writes a scene file and 1 an undo snapshot; what is stored differs between them. The
// bytes are copied out because the stream's memory ends with this function.
std::vector<char> written(LayerProject& r_project, uint16_t p_purpose) {
  MemoryWriteStream out(4096, 65536);
  Serializer serializer(&out, p_purpose);
  EXPECT_TRUE(r_project.write(serializer));
  return std::vector<char>(out.data(), out.data() + out.size());
}

// The purpose must match the one the bytes were written with. restoreStasis() follows read() as a
// second step, once the layers exist. The tests judge the outcome by the project's state
// afterwards.
void readInto(LayerProject& r_project, const std::vector<char>& p_bytes, uint16_t p_purpose) {
  MemoryReadStream in(p_bytes.data(), int64_t(p_bytes.size()));
  Serializer serializer(&in, p_purpose);
  r_project.read(serializer);
  r_project.restoreStasis();
}

// A hand-made "LProject" block (plus an optional "LProjOpt") from field writers.
std::vector<char> handMade(const std::function<void(Serializer::WriteBlock&)>& p_project,
                           const std::function<void(Serializer::WriteBlock&)>& p_options = nullptr) {
  MemoryWriteStream out(4096, 65536);
  Serializer serializer(&out, 0);
  {
    Serializer::WriteBlock block("LProject", serializer);
    p_project(block);
    // This flag tells the reader whether an options block follows, so it has to agree with what is
    // written below. The scope around the first block closes it before the second one starts on
    // the same serializer.
    block.addBool("hasOpt", bool(p_options));
    EXPECT_TRUE(block.finish());
  }
  if (p_options) {
    Serializer::WriteBlock block("LProjOpt", serializer);
    p_options(block);
    EXPECT_TRUE(block.finish());
  }
  return std::vector<char>(out.data(), out.data() + out.size());
}

}  // namespace

TEST(ProjectChannels, DisplayOrderNextChannelAndDefaults) {
  // The mask holds channels 0 and 2; when 2 goes, 0 is left. With no other channel enabled, or
  // with 24, one past the last channel, there is nothing to move to.
  EXPECT_EQ(0, nextActiveChannel((1u << 0) | (1u << 2), 2));
  EXPECT_EQ(kNoChannel, nextActiveChannel(1u << 2, 2));
  EXPECT_EQ(kNoChannel, nextActiveChannel(0xffffff, 24));
  float v[4];
  defaultChannelValue(5, false, v);
  EXPECT_EQ((std::vector<float>{0.3f, 1, 1, 1}), std::vector<float>(v, v + 4));
  // The flag spreads the single value over the three colour components: 0.3, 1, 1 becomes 0.3,
  // 0.3, 0.3, and alpha stays 1.
  defaultChannelValue(5, true, v);
  EXPECT_EQ((std::vector<float>{0.3f, 0.3f, 0.3f, 1}), std::vector<float>(v, v + 4));
  defaultChannelValue(16, false, v);
  EXPECT_EQ((std::vector<float>{0.5f, 1, 0.5f, 1}), std::vector<float>(v, v + 4));
  EXPECT_EQ(7, channelTypeFlags(24));
  EXPECT_EQ(7, projectChannelByName("Occlusion"));
  // The lookup tells upper from lower case, and a name it does not find gives -1.
  EXPECT_EQ(-1, projectChannelByName("albedo"));
}

TEST(ProjectChannels, StorageFormatsFollowCodeModeAndSwitches) {
  resetCompositorTuning();
  // Each row is a storage code and mode followed by the expected component count, bits, hardware
  // sRGB and sRGB done in the shader. No row has both sRGB kinds, as the conversion would then be
  // applied twice. Code 99 is unknown and still has to give a usable format, four components of 8
  // bits.
  struct Case {
    int code, mode, components, bits;
    bool hardware, shader;
  };
  const Case cases[] = {
      {4, 0, 1, 16, false, true}, {0, 1, 4, 16, false, true},  // switch 13 is on by default
      {0, 0, 3, 8, true, false},  {2, 1, 4, 16, false, true}, {2, 0, 3, 16, false, false},
      {5, 1, 2, 8, false, false}, {7, 2, 2, 16, false, false}, {99, 0, 4, 8, true, false},
  };
  for (const Case& c : cases) {
    const ChannelFormat f = channelBufferFormat(c.code, c.mode);
    SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.mode));
    EXPECT_EQ(c.components, f.channelCount);
    EXPECT_EQ(c.bits, f.bitsPerChannel);
    EXPECT_EQ(c.hardware, f.sRGB);
    EXPECT_EQ(c.shader, f.manualSRGB);
  }
  // Switch 7 raises code 5 in mode 1 from 8 to 16 bits, so the same stored code can mean another
  // buffer format.
  compositorTuning()[7] = 1;
  EXPECT_EQ(16, channelBufferFormat(5, 1).bitsPerChannel);
  resetCompositorTuning();
}

TEST(ProjectChannelList, DisablingMovesActiveAndRebuildsReplaceOnlyWhatChanged) {
  SmartReference<LayerProject> project(new LayerProject());
  for (int c : {2, 5, 1}) project->enableChannel(c);
  project->finalizeChannelList();
  project->disableChannel(2);
  EXPECT_EQ(5, project->activeChannel);  // Roughness precedes Normal
  project->disableChannel(5);
  project->disableChannel(1);
  EXPECT_EQ(0u, project->channelMask);
  // With no channel left there is nothing to move to, so the active channel may name a disabled
  // one. Code that uses it must check the mask.
  EXPECT_EQ(1, project->activeChannel);  // an empty mask leaves it

  SmartReference<LayerProject> p = sixChannelProject();
  BufferPool::Buffer* normal = p->channelBuffers[1].get();
  BufferPool::Buffer* albedo = p->channelBuffers[2].get();
  // The update filed while the project was set up is cleared, so the reason read below comes from
  // this rebuild.
  p->pendingUpdate = {};
  p->rebuildChannelBuffers();
  EXPECT_EQ(albedo, p->channelBuffers[2].get());
  EXPECT_EQ("Channel buffers rebuilt", p->pendingUpdate.reason);  // disabled channels count as changed

  ProjectMapOptions options = p->mapOptions;
  options.tangentHandedness = 1;
  p->setMapOptions(options);
  // Handedness concerns the normal channel alone: its buffer is replaced, and Albedo keeps its
  // own, contents included.
  EXPECT_NE(normal, p->channelBuffers[1].get());
  EXPECT_TRUE(p->channelBuffers[1]->description.format.leftHandedNormals);
  EXPECT_EQ(albedo, p->channelBuffers[2].get());

  options.viewportUndersample = 2;
  p->setMapOptions(options);
  // The project is 4096 wide by default, and the viewport divisor of 2 halves each channel buffer
  // to 2048.
  for (int c : {2, 5, 6, 1, 12, 7}) EXPECT_EQ(2048, p->channelBuffers[c]->description.width);

  options.projectWidth = options.projectHeight = 2048;
  p->setMapOptions(options);
  // Padding scales with the size: 16 at 4096 becomes 8 at 2048.
  EXPECT_EQ(8, p->mapOptions.paddingSize);
  // Both sides at once, as the Resize window does: a small project keeps a pixel of padding,
  // and the way back gives the padding the user had; a padding typed in between is scaled.
  const struct {
    // At 300 x 200 a padding of 8 from 2048 scales to about one pixel, and at 64 the 16 from 4096
    // would be 0.25, so both are held at 1. The 3 typed at 64 is a new starting point and doubles
    // to 6 at 128. A typed value of -1 means that nothing was entered.
    int32_t width, height, typed, padding;
  } steps[] = {{300, 200, -1, 1}, {2048, 2048, -1, 8}, {4096, 4096, -1, 16}, {64, 64, -1, 1},
               {64, 64, 3, 3}, {128, 128, -1, 6}};
  for (const auto& step : steps) {
    // The options are read back for each step because setMapOptions() has changed the padding. A
    // stale copy would carry an old value that looks like one typed by the user.
    options = p->mapOptions;
    options.projectWidth = step.width;
    options.projectHeight = step.height;
    if (step.typed >= 0) options.paddingSize = step.typed;
    p->setMapOptions(options);
    EXPECT_EQ(step.padding, p->mapOptions.paddingSize) << step.width << "x" << step.height;
  }
}

// A map turned off and on again, or a Roughness project switched to Gloss and back, leaves each
// layer writing the channels it wrote (they were cut from every layer's channels for good, so a
// red fill stopped colouring Albedo); a channel the user turned off on a layer stays off, and
// what a layer waits to get back is kept by files and undo snapshots.
TEST(ProjectChannelList, ChannelsTheProjectTakesAwayComeBackToEachLayer) {
  SmartReference<LayerProject> project = sixChannelProject();
  SmartReference<Layer> fill(new Layer()), narrowed(new Layer());
  fill->name = "Fill";
  narrowed->name = "Narrowed";
  // Roughness is cut here on the layer itself, before the project takes anything away, so it
  // stands for the user's choice and must never be given back.
  narrowed->channelMask = kLayerDefaultChannelMask & ~(1u << 5);
  project->root->insertChild(fill, nullptr);
  project->root->insertChild(narrowed, nullptr);
  const uint32_t six = project->channelMask;

  project->disableChannel(2);
  EXPECT_EQ(six & ~(1u << 2), fill->channelMask) << "a disabled map is cut from the layers";
  project->enableChannel(2);
  EXPECT_EQ(six, fill->channelMask);
  EXPECT_EQ(six & ~(1u << 5), narrowed->channelMask) << "the user's own choice stays";

  project->disableChannel(5);  // Roughness to Gloss, as a material with a gloss map asks
  project->enableChannel(4);
  // From 0x10e6, bit 5 goes and bit 4 comes, which gives 0x10d6.
  EXPECT_EQ((six & ~(1u << 5)) | (1u << 4), fill->channelMask);
  for (const uint16_t purpose : {uint16_t(0), uint16_t(1)}) {
    SmartReference<LayerProject> back(new LayerProject());
    readInto(*back, written(*project, purpose), purpose);
    ASSERT_EQ(2u, back->root->children.size()) << "purpose " << purpose;
    // The switch back is made on the project that was read, not on the one that was written. Fill
    // regains Roughness and Narrowed does not, which can work only if each layer's withheld
    // channels were stored with it.
    back->disableChannel(4);
    back->enableChannel(5);
    EXPECT_EQ(six, back->root->children[0]->channelMask) << "purpose " << purpose;
    EXPECT_EQ(six & ~(1u << 5), back->root->children[1]->channelMask) << "purpose " << purpose;
  }
}

TEST(ProjectStorage, PurposesActiveChannelAndRoundTrip) {
  SmartReference<LayerProject> p = sixChannelProject();
  SmartReference<Layer> layer(new Layer());
  layer->name = "Paint";
  p->root->insertChild(layer, nullptr);
  p->selectLayer(layer.get());
  p->enableChannel(21);
  p->finalizeChannelList();
  // Set directly on the field, so the file has to carry 21 itself and not a choice made by
  // setActiveChannel().
  p->activeChannel = 21;
  p->mapOptions.paddingSize = 5;
  p->compositorOptions.hashing = false;
  const std::vector<char> file = written(*p, 0);

  SmartReference<LayerProject> back(new LayerProject());
  readInto(*back, file, 0);
  EXPECT_EQ(21, back->activeChannel);
  EXPECT_EQ(p->channelMask, back->channelMask);
  EXPECT_EQ(5, back->mapOptions.paddingSize);
  EXPECT_TRUE(back->compositorOptions.hashing);  // scene files always read with hashing on
  ASSERT_EQ(1u, back->selection.size());
  EXPECT_EQ("Paint", back->selection[0]->name);
  // The two projects now differ in hashing, yet their bytes are equal, so a scene file keeps no
  // trace of that switch. Equality also shows that a read and a write lose nothing else that is
  // stored.
  EXPECT_EQ(file, written(*back, 0));

  // An undo snapshot carries no active channel: the reader keeps its own.
  SmartReference<LayerProject> snap(new LayerProject());
  snap->activeChannel = 6;
  readInto(*snap, written(*p, 1), 1);
  EXPECT_EQ(6, snap->activeChannel);

  // "ActChan" 30 without "ActChan+": Albedo when enabled, else the lowest enabled channel.
  for (const auto& [mask, expected] : {std::pair<uint32_t, int>{0x24, 2}, {0x60, 5}}) {
    // 0x24 enables channels 2 and 5, so Albedo (2) is chosen. 0x60 enables 5 and 6, and without
    // Albedo the lowest, 5, is taken.
    SmartReference<LayerProject> hand(new LayerProject());
    // The mask is captured with an initialiser because C++17 does not let a lambda capture a
    // structured binding by its name.
    readInto(*hand, handMade([mask = mask](Serializer::WriteBlock& b) {
      b.addU32("channels", mask);
      b.addI32("ActChan", 30);
    }), 0);
    EXPECT_EQ(expected, hand->activeChannel);
  }
}

// Every project's layers lie over the root's base colours: a new one has them, a file whose root
// has no content (as files were once written) gets them when read, and a stored base keeps its
// colours (the file reads back byte for byte).
TEST(ProjectStorage, TheRootHoldsTheBaseColours) {
  SmartReference<LayerProject> bare = sixChannelProject();
  EXPECT_EQ(effectTag("BASE"), bare->root->contentTypeTag());
  bare->root->setContentEffect(nullptr);
  SmartReference<Layer> layer(new Layer());
  layer->name = "Paint";
  bare->root->insertChild(layer, nullptr);
  SmartReference<LayerProject> back(new LayerProject());
  // The reader's root is emptied as well, so the base found afterwards must have been put there by
  // the read and not by the constructor.
  back->root->setContentEffect(nullptr);
  readInto(*back, written(*bare, 0), 0);
  EXPECT_EQ(effectTag("BASE"), back->root->contentTypeTag());
  ASSERT_EQ(1u, back->root->children.size());
  EXPECT_EQ("Paint", back->root->children[0]->name);

  SmartReference<LayerProject> tinted = sixChannelProject();
  MaskBaseColor* base = maskBaseColorOf(tinted->root->contentEffect.get());
  ASSERT_NE(nullptr, base);
  // A colour unlike the default shows that the read fills in a missing base but does not replace a
  // stored one.
  base->setColor(5, 0.9f, 1.0f, 1.0f);
  const std::vector<char> file = written(*tinted, 0);
  SmartReference<LayerProject> again(new LayerProject());
  readInto(*again, file, 0);
  EXPECT_EQ(file, written(*again, 0));
}

// A slot whose texture is missing when the project is read (a drive not mounted) keeps naming
// that file: written into another folder, its reference is relative to that folder, and
// written back into the first, relative to it again.
TEST(ProjectStorage, AMissingInputTextureKeepsNamingItsFileFromAnotherFolder) {
  // mkdtemp() writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char base[] = "/tmp/kv-inputs-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string first = std::string(base) + "/ia/", second = std::string(base) + "/ib/";
  ASSERT_EQ(0, mkdir(first.c_str(), 0700));
  ASSERT_EQ(0, mkdir(second.c_str(), 0700));
  // The resource folder is one setting for the process. It is put back at the end so that later
  // tests resolve their paths as before.
  const std::string previous = getResourceFolder();
  constexpr int kSlots = LayerProject::kInputSlots;
  // Reads just the input strings out of a written project and returns slot 3, so the stored
  // reference can be checked as text without loading a project.
  auto storedInput = [](const std::vector<char>& p_bytes) {
    std::string inputs[kSlots];
    MemoryReadStream in(p_bytes.data(), int64_t(p_bytes.size()));
    Serializer serializer(&in, 0);
    Serializer::ReadBlock block("LProject", serializer);
    block.readBlockString("Inputs", inputs, kSlots);
    return inputs[3];
  };

  setResourceFolder(first.c_str());
  SmartReference<LayerProject> p(new LayerProject());
  readInto(*p, handMade([](Serializer::WriteBlock& b) {
    std::string inputs[kSlots];
    // The named file is never created, so the read finds no texture, just as with a drive that is
    // not mounted.
    inputs[3] = "@Tex file \"maps/tex.png\" srgb 0 filter 1 mip 1 aniso 0 wrap 0 visible 1 @EndTex";
    bool able[kSlots] = {};
    able[3] = true;
    b.addU32("channels", 0x4);
    b.addU32("NumInpts", kSlots);
    b.addStrings("Inputs", inputs, kSlots);
    b.addBools("MapAble", able, kSlots);
  }), 0);
  EXPECT_FALSE(p->inputMaps[3].texture);
  // A slot counts as present by the reference it keeps, not by a loaded texture. Code that tests
  // the texture pointer alone would take this slot for empty.
  EXPECT_TRUE(p->inputMaps[3].present());

  // From "ib" the file in "ia" is reached as "../ia/maps/tex.png". The path has to be worked out
  // anew at each write, while the options after it pass through unchanged.
  setResourceFolder(second.c_str());
  const std::string moved = storedInput(written(*p, 0));
  EXPECT_NE(std::string::npos, moved.find("file \"../ia/maps/tex.png\"")) << moved;
  EXPECT_NE(std::string::npos, moved.find("srgb 0 filter 1 mip 1 aniso 0 wrap 0 visible 1 @EndTex")) << moved;
  setResourceFolder(first.c_str());
  EXPECT_NE(std::string::npos, storedInput(written(*p, 0)).find("file \"maps/tex.png\""));

  setResourceFolder(previous.c_str());
  // rmdir() removes empty folders only, which holds here because no file is written, and the two
  // inner folders have to go before their parent.
  rmdir(first.c_str());
  rmdir(second.c_str());
  rmdir(base);
}

TEST(ProjectStorage, LegacyAndHostileOptionFields) {
  // Each row writes some option fields by hand and checks what the project makes of them. Fields a
  // row leaves out keep their defaults, as every row is read into a new project.
  struct Case {
    const char* what;
    std::function<void(Serializer::WriteBlock&)> options;
    std::function<void(const LayerProject&)> check;
  };
  const Case cases[] = {
      {"usemet wins over wflow",
       [](Serializer::WriteBlock& b) {
         // The two fields disagree: wflow asks for workflow 0, while usemet false means 1. The
         // result must be 1, whichever order they are stored in here.
         b.addI32("wflow", 0);
         b.addBool("usemet", false);
       },
       [](const LayerProject& p) { EXPECT_EQ(1u, p.mapOptions.reflectionWorkflow); }},
      {"20 formats",
       [](Serializer::WriteBlock& b) {
         // A shorter list fills the channels it has, so channel 19 takes code 3 while 21 keeps its
         // default. Channel 0 stays at 7 whatever the list says.
         b.addI32("numChan", 20);
         const uint8_t codes[20] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
         b.addBytes("finForm", codes, 20);
       },
       [](const LayerProject& p) {
         EXPECT_EQ(7, p.mapOptions.formats[0]);
         EXPECT_EQ(3, p.mapOptions.formats[19]);
         EXPECT_EQ(channelTypeFlags(21), p.mapOptions.formats[21]);
       }},
      {"200 channels in 20 bytes",
       [](Serializer::WriteBlock& b) {
         // The count claims more entries than there are bytes. The list is then not used, not even
         // its first 20 codes, and channel 2 keeps its default.
         b.addI32("numChan", 200);
         const uint8_t codes[20] = {};
         b.addBytes("finForm", codes, 20);
       },
       [](const LayerProject& p) { EXPECT_EQ(channelTypeFlags(2), p.mapOptions.formats[2]); }},
      {"format code 99",
       [](Serializer::WriteBlock& b) {
         b.addI32("numChan", 24);
         uint8_t codes[24] = {};
         // One unknown code does not get through to the buffer formats: channel 5 ends with 5
         // instead of 99.
         codes[5] = 99;
         b.addBytes("finForm", codes, 24);
       },
       [](const LayerProject& p) { EXPECT_EQ(5, p.mapOptions.formats[5]); }},
      {"size 70000",
       [](Serializer::WriteBlock& b) {
         // One side is too large and the other is zero; both fall back to 4096, so no buffer is
         // ever sized from either value.
         b.addI32("width", 70000);
         b.addI32("height", 0);
       },
       [](const LayerProject& p) {
         EXPECT_EQ(4096, p.mapOptions.projectWidth);
         EXPECT_EQ(4096, p.mapOptions.projectHeight);
       }},
      {"divisors 3 and 6, handedness 2",
       [](Serializer::WriteBlock& b) {
         // Divisors are brought down to a power of two from 1 to 8: 3 becomes 2, 6 becomes 4, and
         // in the next rows 7 becomes 4, 100 becomes 8 and 0 becomes 1. A handedness other than 0
         // or 1 becomes 0.
         b.addI32("usampP", 3);
         b.addI32("usampL", 6);
         b.addI32("thands", 2);
       },
       [](const LayerProject& p) {
         EXPECT_EQ(2, p.mapOptions.viewportUndersample);
         EXPECT_EQ(4, p.mapOptions.previewUndersample);
         EXPECT_EQ(0, p.mapOptions.tangentHandedness);
       }},
      {"divisors 7 and 100, handedness -1",
       [](Serializer::WriteBlock& b) {
         b.addI32("usampP", 7);
         b.addI32("usampL", 100);
         b.addI32("thands", -1);
       },
       [](const LayerProject& p) {
         EXPECT_EQ(4, p.mapOptions.viewportUndersample);
         EXPECT_EQ(8, p.mapOptions.previewUndersample);
         EXPECT_EQ(0, p.mapOptions.tangentHandedness);
       }},
      {"divisors 8 and 0, left-handed",
       [](Serializer::WriteBlock& b) {
         b.addI32("usampP", 8);
         b.addI32("usampL", 0);
         b.addI32("thands", 1);
       },
       [](const LayerProject& p) {
         EXPECT_EQ(8, p.mapOptions.viewportUndersample);
         EXPECT_EQ(1, p.mapOptions.previewUndersample);
         EXPECT_EQ(1, p.mapOptions.tangentHandedness);
       }},
      {"weights that are no numbers",
       [](Serializer::WriteBlock& b) {
         // A NaN fails every comparison, so a plain range clamp may let it through. These weights
         // go back to their defaults instead.
         b.addFloat("b2nwt", std::numeric_limits<float>::quiet_NaN());
         b.addFloat("methc", std::numeric_limits<float>::infinity());
         b.addFloat("methr", -std::numeric_limits<float>::infinity());
       },
       [](const LayerProject& p) {
         const ProjectMapOptions defaults;
         EXPECT_EQ(defaults.bumpDetailWeight, p.mapOptions.bumpDetailWeight);
         EXPECT_EQ(defaults.metalnessThresholdCenter, p.mapOptions.metalnessThresholdCenter);
         EXPECT_EQ(defaults.metalnessThresholdRange, p.mapOptions.metalnessThresholdRange);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmartReference<LayerProject> p(new LayerProject());
    readInto(*p, handMade([](Serializer::WriteBlock& b) { b.addU32("channels", 0x4); }, c.options), 0);
    c.check(*p);
  }
  // Warnings gather in one list for the process. Taking them here drops those the rows above
  // caused, so the count of one below belongs to this read.
  takeProjectReadWarnings();
  SmartReference<LayerProject> p(new LayerProject());
  // A count of a thousand million must be turned down before anything is allocated for it, and the
  // warning names the number so that the file can be diagnosed.
  readInto(*p, handMade([](Serializer::WriteBlock& b) { b.addI32("numAvgCl", 1000000000); }), 0);
  const std::vector<std::string> warnings = takeProjectReadWarnings();
  ASSERT_EQ(1u, warnings.size());
  EXPECT_NE(std::string::npos, warnings[0].find("1000000000"));
}

TEST(InputMapProcessorKernel, DefaultsBlurAndSharpen) {
  InputMapProcessor processor;
  EXPECT_EQ(5, processor.type);
  EXPECT_EQ(0, processor.kernel(2048, 2048).count);

  processor.sharpen = -1.0f;
  // A negative sharpen gives a blur of 15 taps. The weights mirror around tap 7 and add up to 1,
  // so the blur leaves the overall brightness alone. The last tap lies 8 / 2048 = 0.00390625 away,
  // eight texels at this width.
  const InputMapProcessor::Kernel blur = processor.kernel(2048, 1024);
  ASSERT_EQ(15, blur.count);
  EXPECT_NEAR(1.0, std::accumulate(blur.weights, blur.weights + 15, 0.0), 1e-6);
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(blur.weights[i], blur.weights[14 - i]);
  EXPECT_FLOAT_EQ(0.00390625f, blur.offsets[14][0]);

  processor.sharpen = 0.5f;
  // A positive sharpen reads eight neighbours at 1/8 each, so they form an average to compare the
  // texel with. The first lies 0.5 * 9 / 8192 of the width away, which is 1.125 texels at 2048.
  const InputMapProcessor::Kernel sharp = processor.kernel(2048, 1024);
  ASSERT_EQ(8, sharp.count);
  EXPECT_FLOAT_EQ(0.125f, sharp.weights[7]);
  EXPECT_FLOAT_EQ(0.5f * 9.0f / 8192.0f, sharp.offsets[0][0]);

  processor.intensity = -2.0f;
  // A negative intensity is held at 0 before it reaches the shader.
  EXPECT_EQ(0.0f, processor.uniforms(16, 16)[0].values[0]);
  EXPECT_EQ(1.5f, processor.uniforms(16, 16)[5].values[0]);
}

// Layers nest no deeper than a project file keeps: a chain reaching that depth is written and
// read back whole, and a layer added, moved or grouped below it is refused, where the program
// built deeper trees whose last layers a reopened file dropped.
//
//   Root - L1 - L2 - ... - L999      a new child of L999, a two-level group under L998, or
//                                    L999 grouped: refused, nothing moves
TEST(ProjectStorage, LayersNestNoDeeperThanAFileKeeps) {
  SmartReference<LayerProject> project = sixChannelProject();
  // The root is entry 0, so an entry's index is also its depth.
  std::vector<Layer*> chain{project->root.get()};
  for (int i = 1; i <= kLayerMaxNesting; ++i) {
    SmartReference<Layer> next(new Layer());
    next->name = "Level";
    chain.back()->insertChild(next, nullptr);
    // insertChild() refuses without an error, so the parent is the one sign that the layer was
    // placed.
    ASSERT_EQ(chain.back(), next->parent) << "level " << i << " is placed";
    chain.push_back(next.get());
  }
  Layer* deepest = chain.back();
  SmartReference<Layer> below(new Layer());
  deepest->insertChild(below, nullptr);
  deepest->insertMask(below, nullptr);
  EXPECT_TRUE(!below->parent && deepest->children.empty() && deepest->masks.empty() && !deepest->maskBaseEffect);
  // A group of two levels beside the chain does not move under L998.
  SmartReference<Layer> group(new Layer()), member(new Layer());
  project->root->insertChild(group, nullptr);
  group->insertChild(member, nullptr);
  // The group itself would fit at the last level, but its member would land one below it. The
  // limit has to count the depth of the whole subtree that moves, not just its top.
  chain[kLayerMaxNesting - 1]->insertChild(group, nullptr);
  EXPECT_EQ(project->root.get(), group->parent);
  EXPECT_EQ(1u, chain[kLayerMaxNesting - 1]->children.size());
  // Grouping the deepest layer or adding a layer under it changes nothing.
  project->clearSelection();
  project->selectLayer(deepest);
  // A group around the deepest layer would push that layer one level down. The refusal has to come
  // before the layer is taken out of its parent, or it would be lost.
  EXPECT_EQ(nullptr, project->addGroup(true).get());
  EXPECT_EQ(chain[kLayerMaxNesting - 1], deepest->parent);
  EXPECT_EQ(1u, chain[kLayerMaxNesting - 1]->children.size());
  EXPECT_EQ(nullptr, project->addLayer(effectTag("FILL"), false).get());
  EXPECT_TRUE(deepest->children.empty());
  // The whole chain comes back from the file.
  SmartReference<LayerProject> back(new LayerProject());
  readInto(*back, written(*project, 0), 0);
  int depth = 0;
  // Following first children walks the chain, because it was placed below the root before the
  // group was.
  for (const Layer* at = back->root.get(); at && !at->children.empty(); at = at->children.front().get()) ++depth;
  EXPECT_EQ(kLayerMaxNesting, depth);
  EXPECT_EQ(nullptr, back->root->findHierarchyError());
}

TEST(ProjectMemory, ChannelBuffersCountedOnceAndPeakKept) {
  SmartReference<LayerProject> p = sixChannelProject();
  ProjectMemoryReport report;
  p->buildMemoryReport(report);
  const uint64_t full = report.categoryBytes[ProjectMemoryReport::kChannelBuffers];
  EXPECT_GT(full, 0u);
  // The buffer is already in the report, and adding it again must not change the sum; a buffer
  // that several owners share would otherwise be counted for each.
  report.addChannelBuffer(p->channelBuffers[2].get(), ProjectMemoryReport::kChannelBuffers);
  EXPECT_EQ(full, report.categoryBytes[ProjectMemoryReport::kChannelBuffers]);

  p->disableChannel(2);
  // The same report object is used again on purpose: the totals are built anew, while the peak
  // stays from the first build, when Albedo still had its buffer.
  p->buildMemoryReport(report);
  EXPECT_LT(report.totalBytes, report.peakBytes);
  EXPECT_EQ("[untitled project]", p->profileLabel());
}

TEST(ProjectSelection, MaskSideLayersEditTheMaskChannel) {
  SmartReference<LayerProject> p = sixChannelProject();
  SmartReference<Layer> paint(new Layer()), mask(new Layer());
  p->root->insertChild(paint, nullptr);
  paint->insertMask(mask, nullptr);
  // Nothing is selected yet, and 15 is the answer that stands for no blend mode.
  EXPECT_EQ(15, p->selectedLayerChannelValue());
  p->selectLayer(paint.get());
  // Selecting a layer twice must not list it twice, or an edit over the selection would reach it
  // two times.
  p->selectLayer(paint.get());
  EXPECT_EQ(1u, p->selection.size());
  EXPECT_EQ(2, p->activeChannelForSelection());
  p->clearSelection();
  p->selectLayer(mask.get());
  // A selected mask layer turns editing to channel 0, the mask channel, while the project's active
  // channel remains 2. The value set next therefore lands in blendMode[0].
  EXPECT_EQ(0, p->activeChannelForSelection());
  EXPECT_EQ(0, p->setSelectedLayerChannelValue(4));
  EXPECT_EQ(4, mask->blendMode[0]);
  p->setActiveChannel(0);
  // Channel 0 is reached through the selection alone; asking for it directly leaves Albedo active.
  EXPECT_EQ(2, p->activeChannel);
  EXPECT_TRUE(p->dirty);
}

TEST(ProjectObject, EventsBecomeUpdateRequests) {
  struct Case {
    std::function<SmartReference<Event>(LayerProject*)> make;
    // Flags of 0 with an empty reason mean that the event was ignored.
    uint32_t flags;
    const char* reason;
  };
  SmartReference<LayerProject> other(new LayerProject());
  const Case cases[] = {
      {[](LayerProject*) { return SmartReference<Event>(new EventLayerProjectRequest(nullptr)); }, 0x404,
       "EventLayerProjectRequest:  "},
      {[](LayerProject* p) {
         auto* e = new EventLayerProjectRequest(p);
         e->resetMasks = true;
         return SmartReference<Event>(e);
       },
       0x410, "EventLayerProjectRequest:  "},
      {[&other](LayerProject*) { return SmartReference<Event>(new EventLayerProjectRequest(other.get())); }, 0, ""},
      {[](LayerProject*) { return SmartReference<Event>(new EventLayerProjectInputMapChanged(13)); }, 0x4,
       "Normal/Bump input map changed"},
      {[](LayerProject*) { return SmartReference<Event>(new EventLayerProjectInputMapChanged(3)); }, 0, ""},
      {[](LayerProject*) { return SmartReference<Event>(new EventLayerProjectInputMapChanged(21)); }, 0, ""},
  };
  for (const Case& c : cases) {
    PainterSceneObject object(nullptr, true);
    LayerProject& project = *object.project();
    // Whatever was filed while the object set up its project is cleared, so the flags below come
    // from the event alone.
    project.pendingUpdate = {};
    SmartReference<Event> event = c.make(&project);
    object.handleEvent(*event);
    EXPECT_EQ(c.flags, project.pendingUpdate.flags);
    EXPECT_EQ(c.reason, project.pendingUpdate.reason);
  }
}
