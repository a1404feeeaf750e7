// Damaged container files: valid ZPIC, SIF, flattened and layered PSD files with bytes changed,
// cut short or grown. Readers must refuse or return an image, never crash or touch memory
// outside the image (run under the address sanitizer to see the latter).
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "containerfixtures.h"
#include "imagefile/psd.h"
#include "imagefile/psdlayered.h"
#include "imagefile/sif.h"
#include "imagefile/zpic.h"
#include "cpr/pixelformat.h"

using namespace orvo;
using kvtest::imageDesc;

namespace {

using Reader = std::function<ImageHandle(Stream&)>;

// Runs a writer over memory and returns what it wrote. The check is EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
std::vector<uint8_t> written(const std::function<bool(Stream&)>& p_write) {
  MemoryWriteStream stream(1024, 1 << 20);
  EXPECT_TRUE(p_write(stream));
  return kvtest::streamBytes(stream);
}

// Runs 600 rounds, 200 of each kind of damage. The fixed seed repeats the same damage on every
// run, so a failure can be reproduced. The file must be longer than 4 bytes, since positions are
// drawn modulo its size and modulo its size less 4.
void survivesDamage(const char* p_what, const std::vector<uint8_t>& p_file, const Reader& p_reader) {
  SCOPED_TRACE(p_what);
  std::mt19937 random(99);
  setLogConsole(nullptr, false);  // thousands of refusals
  for (int round = 0; round < 600; ++round) {
    // A fresh copy each round keeps damage from piling up.
    std::vector<uint8_t> bytes = p_file;
    const int kind = round % 3;
    if (kind == 0) {  // a few bytes changed, mostly in the headers
      for (int n = 1 + random() % 4; n > 0; --n) {
        // Half the draws stay within the first 160 bytes; the rest may land anywhere, so pixel
        // data is hit too.
        const size_t at = random() % 2 ? random() % std::min<size_t>(bytes.size(), 160) : random() % bytes.size();
        bytes[at] = random() % 3 == 0 ? 0xFF : uint8_t(random());
      }
    } else if (kind == 1) {  // cut short
      // The new length runs from 0 to one less than the old, so an empty file is possible.
      bytes.resize(random() % bytes.size());
    } else {  // a header field made huge
      // Taking 4 off the size leaves room for the four bytes written from this position.
      const size_t at = random() % std::min<size_t>(bytes.size() - 4, 120);
      for (int i = 0; i < 4; ++i) bytes[at + i] = 0xFF;
    }
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    ImageHandle image = p_reader(stream);
    // Null counts as a proper refusal; only a returned image has something to check.
    if (image) {
      EXPECT_TRUE(image->isAllocated());
    }
  }
  setLogConsole(stdout, false);
}

TEST(ContainerDamage, ReadersSurviveChangedAndShortFiles) {
  ImageHandle smooth = kvtest::smoothImage(imageDesc(cpr::BGRA8, 40, 24, 1, 1, 0));
  survivesDamage("ZPIC BGRA8", written([&](Stream& s) { return writeZPIC(smooth, s); }), readZPIC);
  ImageHandle cube = kvtest::smoothImage(imageDesc(cpr::RGBA_FLOAT32, 8, 8, 1, 6, 0));
  survivesDamage("ZPIC cube", written([&](Stream& s) { return writeZPIC(cube, s); }), readZPIC);
  ImageHandle blocks = kvtest::noiseImage(imageDesc(cpr::BC5, 16, 8, 2, 1, 0));
  survivesDamage("ZPIC BC5 volume", written([&](Stream& s) { return writeZPIC(blocks, s); }), readZPIC);

  ImageHandle sparse = createImage(imageDesc(cpr::BGRA8, 30, 6));
  // The rows are 120 bytes long, so bytes 50 to 249 start in the middle of a pixel and reach into
  // the third row.
  std::memset(sparse->level(0, 0).data + 50, 7, 200);
  survivesDamage("SIF", written([&](Stream& s) { return writeSIF(sparse, s); }), readSIF);

  ImageHandle rgba16 = kvtest::noiseImage(imageDesc(cpr::RGBA16, 9, 7));
  survivesDamage("PSD", written([&](Stream& s) { return writePSD(rgba16, s); }), readPSD);

  ImageHandle layer = kvtest::noiseImage(imageDesc(cpr::BGRA8, 9, 7));
  // The order carries the nesting: "Composite" lies between the group's opening and end, "Base"
  // outside it.
  std::vector<PSDLayerItem> items(4);
  items[0].kind = PSD_LAYER_GROUP_OPEN;
  items[0].name = "Group";
  items[1].image = layer;
  items[1].name = "Composite";
  items[1].alpha = 1;
  items[2].kind = PSD_LAYER_GROUP_END;
  items[3].image = layer;
  items[3].name = "Base";
  const std::vector<uint8_t> layered =
      written([&](Stream& s) { return writeLayeredPSD(items.data(), uint32_t(items.size()), s, true); });
  // The lambda binds the layer name, which gives readPSDLayer the one-argument form that Reader
  // needs.
  survivesDamage("layered PSD, a layer", layered, [](Stream& s) { return readPSDLayer(s, "Group"); });
  survivesDamage("layered PSD, merged", layered, readPSD);
}

}  // namespace
