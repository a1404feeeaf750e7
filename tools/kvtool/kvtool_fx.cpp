// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool fx: the layer effects' shared parts on files.
//   fx gradient SPEC.json|--read IN.blk [OP]... [--eval X[,X...]] [--lut OUT.bin] [--hash [SEED]]
//               [--write OUT.blk]
//       SPEC {"gray", "hide", "handles": [{"pos", "weight" (default -1), "color": [r,g,b(,a)],
//       "select"}]}, each handle through addHandle. OPs in order: reset, delete, distribute,
//       reverse, sort, gray, expand, copy (copyFrom a copy), select:I, drag:I:P (position set,
//       unsorted), weight:I:W (weight set, then the fraction follows it), hide:0|1.
//       Prints "handle i= uid= pos= weight= frac= color=R,G,B,A" per handle in storage order,
//       "selected=INDEX", "eval x= color=" per point (from the sample list), with --lut the two
//       lookup textures read back from the GPU into OUT.bin (512 x 4 little-endian uint16,
//       linear then sRGB) and "lut shared=0|1", "hash=0x..." (seed: the offset basis), and
//       last "gradient handles=N".
//   fx gradmap --mask M [--spec SPEC24.json] [--read IN.blk] [--write OUT.blk] [--hash C[,C...]]
//              [--stasis-flip C]
//       A set initialised with mask M (with --read: with 0xFFFFFF, then the "GradMap" block
//       read); SPEC24 {"channels": {"C": SPEC}, "invert": [C...]} replaces those channels'
//       handles. Prints "channel c= invert= handles= first=R,G,B last=R,G,B" per channel with
//       handles, "hash c=C 0x..." per asked channel, with --stasis-flip the textures stored,
//       channel C's single-channel state flipped and the textures restored ("restored c=C 0|1"
//       per channel with textures), and last "gradmap channels=N". --write writes with mask M.
// Numbers are printed with %.9g. Masks are decimal, 0x hex or 0b binary.
#include <cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "effects/gradientmap.h"
#include "gui/gradientdata.h"
#include "kvtool.h"
#include "kvtool_fxeffect.h"
#include "kvtool_fxone.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "layers/layerproject.h"

namespace kvtool_fx {

namespace {

using orvo::GradientData;
using orvo::GradientHandle;
using orvo::GradientMap;

// Nine significant digits are enough to tell any two floats apart, so printed float fields can be
// compared exactly: 0.1f comes out as 0.100000001. Values that are doubles, such as evaluated
// colours, are shortened to the same nine digits.
std::string num(double p_v) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.9g", p_v);
  return text;
}

// Zero-filled to 16 digits so that hashes line up: 255 gives 0x00000000000000ff. With the prefix
// and the terminator that is 19 characters, which fits the buffer.
std::string hex64(uint64_t p_v) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%016llx", static_cast<unsigned long long>(p_v));
  return text;
}

// A whole unsigned number: decimal, 0x hex or 0b binary.
bool parseUnsigned(const std::string& p_text, uint64_t& r_value) {
  int base = 10;
  size_t start = 0;
  // At least one character must follow the prefix. A bare "0x" or "0b" therefore stays in base 10
  // and is refused at its letter.
  if (p_text.size() > 2 && p_text[0] == '0' && (p_text[1] == 'x' || p_text[1] == 'X')) base = 16, start = 2;
  if (p_text.size() > 2 && p_text[0] == '0' && (p_text[1] == 'b' || p_text[1] == 'B')) base = 2, start = 2;
  if (start >= p_text.size()) return false;
  uint64_t value = 0;
  for (size_t i = start; i < p_text.size(); ++i) {
    const char c = p_text[i];
    // Digits are decoded without regard to the base and then checked against it, so "0b12" fails
    // at the 2 and "12a" fails at the a. Signs and spaces keep -1 and fail as well.
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || digit >= base) return false;
    // The limit is tested before multiplying, because an unsigned product would wrap unnoticed.
    // For 18446744073709551615 the last step compares 1844674407370955161 with the same number and
    // passes; with a final 6 the limit drops to 1844674407370955160 and the text is refused.
    if (value > (UINT64_MAX - uint64_t(digit)) / uint64_t(base)) return false;
    value = value * uint64_t(base) + uint64_t(digit);
  }
  // Written only on success, so a caller's default survives a failed parse. The optional seed of
  // --hash depends on this.
  r_value = value;
  return true;
}

// Accepts 0 to p_count - 1, so a count of 0 refuses everything. The range is tested on the wide
// value, before it is narrowed to int.
bool parseIndex(const std::string& p_text, int p_count, int& r_index) {
  long long v = 0;
  if (!kvtool::parseInt(p_text, v) || v < 0 || v >= p_count) return false;
  r_index = static_cast<int>(v);
  return true;
}

// ---- JSON specs

struct JsonDoc {
  // Takes ownership of the whole tree. Items looked up through root belong to it, so they may be
  // used only while this object lives.
  explicit JsonDoc(cJSON* p_root) : root(p_root) {}
  ~JsonDoc() { cJSON_Delete(root); }
  // A copy would free the same tree a second time.
  JsonDoc(const JsonDoc&) = delete;
  JsonDoc& operator=(const JsonDoc&) = delete;
  cJSON* root;
};

bool readJsonFile(const std::string& p_path, std::unique_ptr<JsonDoc>& r_doc, std::string& r_error) {
  std::string text;
  if (!kvtool::checkInputFile(p_path, r_error) || !kvtool::readInputText(p_path, text)) {
    // The generic message is used only when checkInputFile left no reason of its own, so r_error
    // has to be empty on entry.
    if (r_error.empty()) r_error = p_path + ": cannot be read";
    return false;
  }
  cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
  if (!root || !cJSON_IsObject(root)) {
    // The tree has no owner yet at this point, so a root that parsed but is not an object is freed
    // here. After a parse error root is null, which cJSON_Delete accepts.
    cJSON_Delete(root);
    r_error = p_path + ": not a JSON object";
    return false;
  }
  r_doc = std::make_unique<JsonDoc>(root);
  return true;
}

// A missing key is a success that leaves r_value alone, so the caller's value acts as the default.
// Numbers count as booleans too, 0 being false and others true, while a string or a null is an
// error.
bool jsonBool(const cJSON* p_object, const char* p_key, bool& r_value, std::string& r_error) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(p_object, p_key);
  if (!item) return true;
  if (!cJSON_IsBool(item) && !cJSON_IsNumber(item)) {
    r_error = std::string("\"") + p_key + "\" is not a boolean";
    return false;
  }
  r_value = cJSON_IsBool(item) ? cJSON_IsTrue(item) : item->valuedouble != 0.0;
  return true;
}

// A gradient spec into the gradient (its handles replaced).
bool applySpec(const cJSON* p_spec, GradientData& r_gradient, std::string& r_error) {
  if (!cJSON_IsObject(p_spec)) {
    r_error = "a gradient spec is not an object";
    return false;
  }
  // The gradient's present settings are the defaults, so a spec that leaves out "gray" or "hide"
  // keeps them.
  bool gray = r_gradient.gray, hide = r_gradient.hideSelected();
  if (!jsonBool(p_spec, "gray", gray, r_error) || !jsonBool(p_spec, "hide", hide, r_error)) return false;
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(p_spec, "handles");
  if (list && !cJSON_IsArray(list)) {
    r_error = "\"handles\" is not a list";
    return false;
  }
  // From here the gradient is changed. The checks above leave it untouched on failure, but a bad
  // handle further down leaves it with the handles added so far, so callers must give up on false.
  r_gradient.gray = gray;
  r_gradient.setHideSelected(hide);
  // The old handles go even when the spec has no "handles" key: the loop then runs over a null
  // list, which cJSON_ArrayForEach treats as empty, and the gradient ends with no handles.
  r_gradient.handles.clear();
  int index = 0;
  const cJSON* h = nullptr;
  cJSON_ArrayForEach(h, list) {
    const std::string where = "handle " + std::to_string(index++) + ": ";
    const cJSON* pos = cJSON_GetObjectItemCaseSensitive(h, "pos");
    const cJSON* weight = cJSON_GetObjectItemCaseSensitive(h, "weight");
    const cJSON* color = cJSON_GetObjectItemCaseSensitive(h, "color");
    // The lookups above give null on an entry without members, and cJSON_IsNumber is false for
    // null, so this one test covers a non-object entry, a missing position and a position of the
    // wrong type.
    if (!cJSON_IsObject(h) || !cJSON_IsNumber(pos)) {
      r_error = where + "needs a number \"pos\"";
      return false;
    }
    if (weight && !cJSON_IsNumber(weight)) {
      r_error = where + "\"weight\" is not a number";
      return false;
    }
    // Opaque black unless the spec says otherwise. A colour of three numbers leaves the alpha at
    // 1, so [1, 0.5, 0] becomes 1, 0.5, 0, 1.
    float rgba[4] = {0, 0, 0, 1};
    // Stays 0 without a colour, so the loop below is skipped and the default is used.
    const int n = color ? cJSON_GetArraySize(color) : 0;
    if (color && (!cJSON_IsArray(color) || n < 3 || n > 4)) {
      r_error = where + "\"color\" is not a list of 3 or 4 numbers";
      return false;
    }
    for (int k = 0; k < n; ++k) {
      const cJSON* v = cJSON_GetArrayItem(color, k);
      if (!cJSON_IsNumber(v)) {
        r_error = where + "\"color\" is not a list of 3 or 4 numbers";
        return false;
      }
      rgba[k] = static_cast<float>(v->valuedouble);
    }
    bool select = false;
    if (!jsonBool(h, "select", select, r_error)) {
      // The message from jsonBool names only the key, so the handle's number is put in front of
      // it.
      r_error = where + r_error;
      return false;
    }
    r_gradient.addHandle(static_cast<float>(pos->valuedouble), weight ? static_cast<float>(weight->valuedouble) : -1.0f,
                         rgba, select);
  }
  return true;
}

// ---- block files

bool readBlockFile(const std::string& p_path, std::string& r_bytes, std::string& r_error) {
  if (!kvtool::checkInputFile(p_path, r_error)) return false;
  if (!kvtool::readInputText(p_path, r_bytes)) {
    r_error = p_path + ": cannot be read";
    return false;
  }
  return true;
}

// p_write is called with a Serializer and returns whether it succeeded. The block is collected in
// memory first, so a refused write returns before the output file is touched.
template <class WRITE>
bool writeBlockFile(const std::string& p_path, WRITE p_write) {
  orvo::MemoryWriteStream out(4096, 65536);
  orvo::Serializer serializer(&out);
  if (!p_write(serializer)) return false;
  return kvtool::writeOutput(p_path, out.data(), size_t(out.size()));
}

// ---- GPU read-back

// The 512 RGBA16 texels of a lookup texture, copied on the GPU into a render target and read
// back from it.
bool readLookup(orvo::TextureResource* p_texture, std::vector<uint16_t>& r_texels) {
  // Covers both a gradient that has no texture object and one whose GPU texture was not created.
  if (!p_texture || !p_texture->texture().valid()) return false;
  cpr::TextureDesc desc;
  desc.width = GradientData::kTextureWidth;
  desc.height = 1;
  desc.format = cpr::RGBA16;
  // The read-back goes through the current render output, so the texels are first copied into a
  // texture that can serve as one.
  desc.renderTarget = 1;
  cpr::Texture target;
  if (!target.create(desc, nullptr, 0) || !target.copyFrom(p_texture->texture())) return false;
  cpr::Output output;
  if (!output.createFromTexture(&target, nullptr)) return false;
  // Four 16-bit values per texel, so 512 texels take 2048 values.
  r_texels.assign(size_t(GradientData::kTextureWidth) * 4, 0);
  // The output set below is a local object. The previous one is put back before the result is
  // returned, also when the copy fails, so that the renderer is not left pointing at something
  // already destroyed.
  cpr::Output* previous = cpr::Render::getOutput();
  cpr::Render::setOutput(&output);
  cpr::Rect rect;
  rect.width = int32_t(GradientData::kTextureWidth);
  rect.height = 1;
  const bool ok = cpr::Render::copyOutputToMemory(r_texels.data(), rect, 0);
  cpr::Render::setOutput(previous);
  return ok;
}

// ---- fx gradient

void printHandles(const GradientData& p_g) {
  // The printed index is the one that select, drag and weight take. It follows storage order,
  // which after a drag need not be the order of the positions.
  for (int i = 0; i < p_g.handleCount(); ++i) {
    const GradientHandle& h = p_g.handles[i];
    std::printf("handle i=%d uid=%d pos=%s weight=%s frac=%s color=%s,%s,%s,%s\n", i, h.uid, num(h.position).c_str(),
                num(h.weight).c_str(), num(h.weightFraction).c_str(), num(h.color[0]).c_str(), num(h.color[1]).c_str(),
                num(h.color[2]).c_str(), num(h.color[3]).c_str());
  }
  std::printf("selected=%d\n", p_g.selectedIndex());
}

// One editing operation; false with r_error for an unknown or malformed one.
bool applyOp(const std::string& p_op, GradientData& r_g, std::string& r_error) {
  // The number of parts helps choose the operation: plain names take no argument, so "reverse:1"
  // and a lone "select" both reach the unknown-operation message at the end.
  const std::vector<std::string> parts = kvtool::splitAt(p_op, ':');
  const std::string& name = parts[0];
  int index = 0;
  double value = 0.0;
  if (parts.size() == 1) {
    if (name == "reset") {
      r_g.resetToDefault();
    } else if (name == "delete") {
      r_g.deleteSelected();
    } else if (name == "distribute") {
      r_g.distributeEvenly();
    } else if (name == "reverse") {
      r_g.reverse();
    } else if (name == "sort") {
      r_g.sortHandles();
    } else if (name == "gray") {
      r_g.makeGrayscale();
    } else if (name == "expand") {
      r_g.expandGrayscale();
    } else if (name == "copy") {
      // The gradient goes out to a second object and back, so whatever copyFrom does not carry
      // over shows as a difference in the later output.
      GradientData copy;
      copy.copyFrom(r_g);
      r_g.copyFrom(copy);
    } else {
      r_error = "unknown operation '" + kvtool::printable(p_op) + "'";
      return false;
    }
    return true;
  }
  if (name == "select" && parts.size() == 2) {
    long long v = 0;
    // The bound only keeps the cast to int in range. The index is not compared with the handle
    // count here; the "selected=" line shows what selectIndex made of it.
    if (!kvtool::parseInt(parts[1], v) || v < 0 || v > INT32_MAX) {
      r_error = "select:I needs an index from 0: '" + kvtool::printable(p_op) + "'";
      return false;
    }
    r_g.selectIndex(static_cast<int>(v));
    return true;
  }
  if (name == "hide" && parts.size() == 2 && (parts[1] == "0" || parts[1] == "1")) {
    r_g.setHideSelected(parts[1] == "1");
    return true;
  }
  if ((name == "drag" || name == "weight") && parts.size() == 3) {
    // The count is taken at the moment the operation runs, so an earlier delete narrows the
    // accepted range: with three handles left, the indices 0 to 2 are valid.
    if (!parseIndex(parts[1], r_g.handleCount(), index) || !kvtool::parseDouble(parts[2], value)) {
      r_error = name + ":I:V needs a handle index below " + std::to_string(r_g.handleCount()) + " and a number: '" +
                kvtool::printable(p_op) + "'";
      return false;
    }
    if (name == "drag") {
      // Only the position changes and the handle keeps its place in the list, so later operations
      // still find it under the same index until a sort or another reordering operation runs.
      r_g.handles[index].position = static_cast<float>(value);
    } else {
      r_g.handles[index].weight = static_cast<float>(value);
      // Must come after the new weight is stored, since the fraction is worked out from it.
      r_g.updateWeights(index, true);
    }
    return true;
  }
  r_error = "unknown operation '" + kvtool::printable(p_op) + "'";
  return false;
}

// Everything on the command line is checked first, then the device is opened if --lut needs it.
// After that the gradient is loaded and edited, and the results are printed and written from its
// final state.
int runGradient(const kvtool::Args& p_args) {
  const char* usage =
      "fx gradient: use 'fx gradient SPEC.json|--read IN.blk [OP]... [--eval X[,X...]] [--lut OUT.bin] "
      "[--hash [SEED]] [--write OUT.blk]'";
  std::string spec, readPath, evalList, lutPath, writePath;
  bool wantHash = false;
  uint64_t seed = GradientData::kHashOffsetBasis;
  std::vector<std::string> ops;
  bool reads = false;
  // Looked up ahead of the main loop because it changes what the first plain argument means. In
  // "reverse --read a.blk" the word reverse comes before the option, yet it must be taken as an
  // operation and not as a spec file.
  for (const std::string& a : p_args) reads = reads || a == "--read";
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    auto value = [&](std::string& r_target) {
      if (i + 1 >= p_args.size()) return false;
      r_target = p_args[++i];
      return true;
    };
    if (a == "--read") {
      if (!value(readPath)) return kvtool::fail(usage);
    } else if (a == "--eval") {
      if (!value(evalList)) return kvtool::fail(usage);
    } else if (a == "--lut") {
      if (!value(lutPath)) return kvtool::fail(usage);
    } else if (a == "--write") {
      if (!value(writePath)) return kvtool::fail(usage);
    } else if (a == "--hash") {
      wantHash = true;
      // The seed is optional, so the next argument is consumed only if it parses as a number.
      // "--hash 0x10" takes it as the seed; "--hash reverse" keeps the default seed and leaves
      // reverse to be read as an operation.
      if (i + 1 < p_args.size() && p_args[i + 1].rfind("--", 0) != 0 && parseUnsigned(p_args[i + 1], seed)) ++i;
    } else if (a == "--validate") {
    } else if (a.rfind("--", 0) == 0) {
      return kvtool::fail("fx gradient: unknown option '" + kvtool::printable(a) + "'");
    } else if (!reads && spec.empty()) {
      spec = a;
    } else {
      ops.push_back(a);
    }
  }
  // Equal means both are missing or both are given; exactly one source is required.
  if (spec.empty() == readPath.empty()) return kvtool::fail(usage);
  // The points are parsed before the device or a file is opened, so a typing error is reported
  // early.
  std::vector<double> points;
  if (!evalList.empty()) {
    for (const std::string& t : kvtool::splitAt(evalList, ',')) {
      double x = 0.0;
      if (!kvtool::parseDouble(t, x)) return kvtool::fail("fx gradient: --eval needs numbers: '" + kvtool::printable(t) + "'");
      points.push_back(x);
    }
  }
  // Opened only for --lut, so the other uses run without a GPU. It is declared outside the block
  // that holds the gradient, so the gradient's textures are released before the session closes.
  std::unique_ptr<kvtool::GpuSession> session;
  if (!lutPath.empty()) {
    session = std::make_unique<kvtool::GpuSession>(p_args);
    if (!session->isOpen()) return kvtool::fail("fx gradient: no GPU device for --lut");
  }
  std::string error;
  {
    GradientData g;
    if (!spec.empty()) {
      std::unique_ptr<JsonDoc> doc;
      if (!readJsonFile(spec, doc, error) || !applySpec(doc->root, g, error))
        return kvtool::fail("fx gradient: " + error);
    } else {
      std::string bytes;
      if (!readBlockFile(readPath, bytes, error)) return kvtool::fail("fx gradient: " + error);
      orvo::MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
      orvo::Serializer serializer(&in);
      g.readChunk(serializer);
    }
    // Operations run in the order given and the first bad one ends the command before any handle
    // is printed.
    for (const std::string& op : ops)
      if (!applyOp(op, g, error)) return kvtool::fail("fx gradient: " + error);
    printHandles(g);
    if (!points.empty()) {
      std::vector<GradientHandle> list;
      // The sample list is built once, after all the edits, and shared by all the points. Building
      // it before the operations would evaluate the old handles.
      g.buildSampleList(list);
      for (double x : points) {
        double c[4];
        GradientData::evaluate(x, list, c);
        std::printf("eval x=%s color=%s,%s,%s,%s\n", num(x).c_str(), num(c[0]).c_str(), num(c[1]).c_str(),
                    num(c[2]).c_str(), num(c[3]).c_str());
      }
    }
    if (!lutPath.empty()) {
      // Brings the lookup textures up to date with the edited handles, so it has to run before
      // they are read back.
      g.updateTexture();
      std::vector<uint16_t> linear, srgb;
      if (!readLookup(g.linearTexture.get(), linear) || !readLookup(g.srgbTexture.get(), srgb))
        return kvtool::fail("fx gradient: the lookup textures could not be made or read back");
      // Both tables go into one file, linear first. Each is 2048 values of 2 bytes, so the sRGB
      // table starts at byte 4096 and the file has 8192 bytes.
      linear.insert(linear.end(), srgb.begin(), srgb.end());
      if (!kvtool::writeOutput(lutPath, linear.data(), linear.size() * sizeof(uint16_t)))
        return kvtool::fail("fx gradient: cannot write '" + kvtool::printable(lutPath) + "'");
      std::printf("lut shared=%d\n", g.usesSharedTextures() ? 1 : 0);
    }
    // Taken after the operations, so the hash describes the edited gradient and not the one
    // loaded.
    if (wantHash) std::printf("hash=%s\n", hex64(g.hash(seed)).c_str());
    if (!writePath.empty() &&
        !writeBlockFile(writePath, [&g](orvo::Serializer& r_s) { return g.writeChunk(r_s); }))
      return kvtool::fail("fx gradient: cannot write '" + kvtool::printable(writePath) + "'");
    std::printf("gradient handles=%d\n", g.handleCount());
  }
  // Closed explicitly because its result counts: a failed close makes the exit code 1 even though
  // all the output was already produced.
  if (session && !session->close()) return 1;
  return 0;
}

// ---- fx gradmap

bool parseChannel(const std::string& p_text, int& r_channel) {
  return parseIndex(p_text, orvo::kProjectChannels, r_channel);
}

// Both keys are optional, and channels the spec does not name keep what the initialisation or the
// block gave them. An error stops at once and leaves the earlier channels already changed, so the
// caller must drop the set on false.
bool applySpec24(const cJSON* p_root, GradientMap& r_set, std::string& r_error) {
  const cJSON* channels = cJSON_GetObjectItemCaseSensitive(p_root, "channels");
  if (channels && !cJSON_IsObject(channels)) {
    r_error = "\"channels\" is not an object";
    return false;
  }
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, channels) {
    int c = 0;
    // The channel number is the member's name and not a value, so it arrives as text: the key "7"
    // addresses channel 7.
    if (!item->string || !parseChannel(item->string, c)) {
      r_error = std::string("channel '") + kvtool::printable(item->string ? item->string : "") + "' is not 0..23";
      return false;
    }
    if (!applySpec(item, r_set.gradients[c], r_error)) {
      r_error = "channel " + std::to_string(c) + ": " + r_error;
      return false;
    }
  }
  const cJSON* invert = cJSON_GetObjectItemCaseSensitive(p_root, "invert");
  if (invert && !cJSON_IsArray(invert)) {
    r_error = "\"invert\" is not a list";
    return false;
  }
  cJSON_ArrayForEach(item, invert) {
    // The range is tested before the casts, because converting a double that does not fit an int
    // is undefined. The last test refuses fractions: 2.5 becomes 2, which differs from 2.5.
    if (!cJSON_IsNumber(item) || item->valuedouble < 0 || item->valuedouble > 23 ||
        item->valuedouble != double(int(item->valuedouble))) {
      r_error = "\"invert\" holds a channel that is not 0..23";
      return false;
    }
    // The list can only switch inversion on. A channel that is already inverted in the block read
    // stays so when it is left out here.
    r_set.invert[int(item->valuedouble)] = true;
  }
  return true;
}

// Reads three floats from p_c and leaves out the alpha of a handle's colour.
std::string rgb(const float* p_c) { return num(p_c[0]) + "," + num(p_c[1]) + "," + num(p_c[2]); }

int runGradmap(const kvtool::Args& p_args) {
  const char* usage =
      "fx gradmap: use 'fx gradmap --mask M [--spec SPEC24.json] [--read IN.blk] [--write OUT.blk] "
      "[--hash C[,C...]] [--stasis-flip C]'";
  std::string maskText, spec, readPath, writePath, hashList, flipText;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    // Each option only picks the string that receives its value; the lines below the tests then
    // fetch that value for all of them alike. If an option is repeated, the last value wins.
    std::string* target = nullptr;
    if (a == "--mask") target = &maskText;
    if (a == "--spec") target = &spec;
    if (a == "--read") target = &readPath;
    if (a == "--write") target = &writePath;
    if (a == "--hash") target = &hashList;
    if (a == "--stasis-flip") target = &flipText;
    // Takes no value, so it has to be skipped before the test for a following argument. The
    // session below still receives it with the rest of p_args.
    if (a == "--validate") continue;
    if (!target) return kvtool::fail("fx gradmap: unexpected argument '" + kvtool::printable(a) + "'");
    if (i + 1 >= p_args.size()) return kvtool::fail(usage);
    *target = p_args[++i];
  }
  uint64_t mask = 0;
  // Required with --read as well, where it does not affect the reading but still selects what
  // --write puts out.
  if (maskText.empty()) return kvtool::fail(usage);
  // The limit is 24 set bits, one for each channel. The binary form makes a mask easy to read:
  // 0b101 is 5.
  if (!parseUnsigned(maskText, mask) || mask > 0xFFFFFF)
    return kvtool::fail("fx gradmap: --mask needs a channel mask up to 0xFFFFFF: '" + kvtool::printable(maskText) + "'");
  std::vector<int> hashChannels;
  if (!hashList.empty()) {
    for (const std::string& t : kvtool::splitAt(hashList, ',')) {
      int c = 0;
      if (!parseChannel(t, c)) return kvtool::fail("fx gradmap: --hash needs channels 0..23: '" + kvtool::printable(t) + "'");
      hashChannels.push_back(c);
    }
  }
  // -1 means no flip was asked for. A parsed channel cannot be negative, so the two cases do not
  // mix.
  int flip = -1;
  if (!flipText.empty() && !parseChannel(flipText, flip))
    return kvtool::fail("fx gradmap: --stasis-flip needs a channel 0..23: '" + kvtool::printable(flipText) + "'");
  std::string error;
  std::unique_ptr<JsonDoc> doc;
  // Both input files are read before the session is opened, so a missing or malformed one is
  // reported without starting a device.
  if (!spec.empty() && !readJsonFile(spec, doc, error)) return kvtool::fail("fx gradmap: " + error);
  std::string bytes;
  if (!readPath.empty() && !readBlockFile(readPath, bytes, error)) return kvtool::fail("fx gradmap: " + error);
  // The set builds its textures as an effect's constructor does, on the software device.
  kvtool::GpuSession session(p_args);
  {
    // Lives in an inner block so that the set and its textures are gone before the session is
    // closed.
    auto set = std::make_unique<GradientMap>();
    if (!readPath.empty()) {
      // All 24 channels are initialised before reading, so what the block may hold is not limited
      // by the mask on the command line.
      orvo::initChannelGradients(*set, 0xFFFFFF);
      orvo::MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
      orvo::Serializer serializer(&in);
      orvo::readChannelGradients(*set, serializer);
    } else {
      orvo::initChannelGradients(*set, uint32_t(mask));
    }
    // Applied after the read, so a channel named in the spec replaces the handles that came from
    // the block.
    if (doc && !applySpec24(doc->root, *set, error)) return kvtool::fail("fx gradmap: " + error);
    int withHandles = 0;
    for (int c = 0; c < orvo::kProjectChannels; ++c) {
      const GradientData& g = set->gradients[c];
      // Channels without handles are neither printed nor counted in the last line.
      if (g.handles.empty()) continue;
      ++withHandles;
      std::printf("channel c=%d invert=%d handles=%d first=%s last=%s\n", c, set->invert[c] ? 1 : 0, g.handleCount(),
                  rgb(g.handles.front().color).c_str(), rgb(g.handles.back().color).c_str());
    }
    // Follows the order of the list, and a channel named twice is printed twice. Channels without
    // handles, which the loop above leaves out, can be asked for as well.
    for (int c : hashChannels)
      std::printf("hash c=%d %s\n", c, hex64(orvo::channelGradientHash(*set, c, GradientData::kHashOffsetBasis)).c_str());
    if (flip >= 0) {
      // A project whose storage code of the channel flips between gray and colour between the
      // store and the restore.
      orvo::SmartReference<orvo::LayerProject> project(new orvo::LayerProject());
      const uint64_t key = 0x6b65794b65794b65ull;
      // Records which channels had a texture before the store. The restore result alone would not
      // do, since a 0 bit there could mean a channel that was not restored or one that had no
      // texture to begin with.
      uint32_t stored = 0;
      for (int c = 0; c < orvo::kProjectChannels; ++c)
        if (set->gradients[c].linearTexture) stored |= 1u << c;
      // The store and the restore both run between open and close, with the same project and the
      // same key; the flipped format is the one thing changed on purpose between them.
      orvo::StasisLocker::open();
      orvo::storeGradientsToStasis(project.get(), *set, key);
      // The exclusive or toggles one bit and leaves the others, so a code of 1 becomes 5 and a
      // code of 5 becomes 1. It has to stand between the store and the restore, since that change
      // is what the option tries out.
      project->mapOptions.formats[flip] ^= 4;
      const uint32_t restored = orvo::restoreGradientsFromStasis(project.get(), *set, key);
      orvo::StasisLocker::close();
      // With stored at binary 101 and restored at 001 this prints "restored c=0 1" and "restored
      // c=2 0", and nothing for channel 1.
      for (int c = 0; c < orvo::kProjectChannels; ++c)
        if ((stored >> c) & 1u) std::printf("restored c=%d %d\n", c, int((restored >> c) & 1u));
    }
    // Runs after the spec and after a flip, so the file holds the set as those steps left it,
    // limited by the mask from the command line.
    if (!writePath.empty() &&
        !writeBlockFile(writePath, [&set, mask](orvo::Serializer& r_s) {
          return orvo::writeChannelGradients(*set, r_s, uint32_t(mask));
        }))
      return kvtool::fail("fx gradmap: cannot write '" + kvtool::printable(writePath) + "'");
    std::printf("gradmap channels=%d\n", withHandles);
  }
  // Reached only when the work above succeeded; a failed close still turns the result into 1.
  if (!session.close()) return 1;
  return 0;
}

// The two verbs of this file are matched first, then the helpers are asked in turn. Each reports
// through handled whether the verb was its own, and its return value counts only then, so a code
// of 0 is not mistaken for an unknown verb.
int runFx(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("fx: use 'fx gradient|gradmap ...'");
  if (p_args[0] == "gradient") return runGradient(p_args);
  if (p_args[0] == "gradmap") return runGradmap(p_args);
  bool handled = false;
  const int effectResult = kvtool::runFxEffectVerb(p_args, handled);
  if (handled) return effectResult;
  const int oneResult = kvtool::runFxOneVerb(p_args, handled);
  if (handled) return oneResult;
  return kvtool::fail("fx: unknown verb '" + kvtool::printable(p_args[0]) + "'");
}

}  // namespace

}  // namespace kvtool_fx

// Ties the area's name, its help text and runFx together. The text is plain data that nothing here
// checks against the parsers, so an option added to a verb has to be added to it by hand.
KVTOOL_AREA("fx",
            "fx gradient SPEC.json|--read IN.blk [OP]... [--eval X[,X...]] [--lut OUT.bin] [--hash [SEED]] "
            "[--write OUT.blk]\n"
            "fx gradmap --mask M [--spec SPEC24.json] [--read IN.blk] [--write OUT.blk] [--hash C[,C...]] "
            "[--stasis-flip C]\n"
            "fx tags | create TAG [--set NAME=V]... [--counter N] | hash (TAG [--set]... [--bump C]... | SCENE --layer "
            "PATH) --channel C... | write (TAG [--set]... [--uid U] | SCENE --layer PATH) -o OUT.blk | read TAG IN.blk "
            "[--counter N] | clone TAG [--set]...\n"
            "fx passes SCENE --layer PATH --channel C [--switch I=0|1]... | render SCENE -o OUT [--channel C] "
            "[--switch I=0|1]... [--repeat N] [--edit PATH:PARAM=V]... [--stats]\n"
            "fx effect TAG [--read IN.blk] [--set KEY=V]... [--projection uv|triplanar|3d|planar] [--reset] "
            "[--write OUT.blk] [--hash C[,C...]] [--fields] [--fill-color C=R,G,B]... [--fill-texture C=IMAGE]... "
            "[--scratch-texture IMAGE] [--grunge-texture IMAGE] [--pattern-aniso N]\n"
            "fx single TAG [--size N|WxH] [--mesh FILE.obj] [--channel C]... [--below IMAGE|R,G,B] [--map SLOT=IMAGE]... "
            "[fx effect's options] [--blend MODE] [--opacity O] [--cache 0|1] [--switch I=0|1]... [--runs K] [--print-uniforms] [--zones] "
            "-o DIR\n"
            "fx single TAG ... [--format C=CODE]... [--level C,K=B,G,W,OB,OW]... [--curve C,K=X:Y,...]... [--histogram] "
            "-o DIR (CODE: the channel's storage, 0-7)\n"
            "fx lut TAG [fx effect's options] --channel C -o OUT.bin | levels knob T[,T...] | levels gamma G[,G...] | "
            "histogram IMAGE\n"
            "fx stasis SCENE --layer PATH [--channel C] [-o OUT.png]",
            kvtool_fx::runFx);
