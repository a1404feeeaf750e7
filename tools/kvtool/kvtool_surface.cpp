// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool surface: the material surface's channel table, name lookup, masks, hashes, and a
// surface built from stored blocks, JSON and edit operations, printed per channel.
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cjson/cJSON.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <zlib.h>

#include "core/json.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "resource/layerpassbinding.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "app/materialsurfacehooks.h"
#include "gui/channelmask.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "layers/inputmap.h"
#include "layers/projectchannels.h"
#include "material/materialfile.h"
#include "material/materialsurface.h"
#include "material/projector.h"
#include "resource/textureresource.h"

namespace {

using kvtool::Args;

// Accepts 0 to 23 and leaves r_channel alone on failure, so a caller's earlier value survives a
// bad text. The test runs on the long long before the cast, so a large number is refused rather
// than wrapped into range.
bool parseChannel(const std::string& p_text, int& r_channel) {
  long long value = 0;
  if (!kvtool::parseInt(p_text, value) || value < 0 || value > 23) return false;
  r_channel = int(value);
  return true;
}

// Base 0 lets the prefix choose the radix: "10" gives 10, "0x10" gives 16 and "010" gives 8.
// r_mask is written only on success.
bool parseMask(const std::string& p_text, uint32_t& r_mask) {
  try {
    size_t used = 0;
    const unsigned long long value = std::stoull(p_text, &used, 0);
    // stoull stops at the first character it can't use, so the count it reports must cover the
    // whole text: "12abc" stops at 2 of 5 and is refused. The second test refuses values that
    // would lose bits in the cast to 32 bits.
    if (used != p_text.size() || value > 0xffffffffull) return false;
    r_mask = uint32_t(value);
    return true;
  } catch (...) {
    // stoull throws when the text has no digits or the number is too large; both become a plain
    // false, so the caller reports them like any other bad mask.
    return false;
  }
}

// Binary mode keeps line-ending bytes as stored, which block files need. An empty file succeeds
// with r_bytes empty; it is up to the reader of the bytes to refuse it.
bool readFile(const std::string& p_path, std::string& r_bytes) {
  std::ifstream file(p_path, std::ios::binary);
  if (!file) return false;
  r_bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Prints one line of key=value pairs for channel n, with flags reduced to 0 or 1. The revision
// comes from the surface's per-channel array, while the settings come from the channel's record.
void printChannel(const orvo::MaterialSurface& p_surface, int n) {
  const orvo::MaterialChannel& ch = p_surface.channels[n];
  const orvo::ChannelSettings& r = ch.record();
  float color[4];
  ch.getColor(color);
  const float* d = r.defaultColor;
  std::printf("ch=%d mode=%d source=%d custom=%d color=%.6g,%.6g,%.6g,%.6g default=%.6g,%.6g,%.6g,%.6g contrast=%.6g "
              "invert=%d lefty=%d tex=%d enabled=%d pending=%d rev=%" PRIu64 " hash=%016" PRIx64 "\n",
              n, ch.mode, int(p_surface.channelSource(n)), ch.isCustomColor() ? 1 : 0, color[0], color[1], color[2],
              color[3], d[0], d[1], d[2], d[3], r.contrast, r.invert ? 1 : 0, r.leftHandedNormals ? 1 : 0,
              ch.texture ? 1 : 0, ch.textureEnabled ? 1 : 0, ch.pendingTextureText.empty() ? 0 : 1,
              p_surface.channelRevision[n], p_surface.hash(n));
}

// One edit operation; false (with a message) for a malformed one.
bool applyOperation(orvo::MaterialSurface& r_surface, const std::string& p_op) {
  // Each branch below tests both the verb and the number of parts, so a known verb with the wrong
  // count, such as "color:3", matches none of them and ends at the unknown-operation message.
  const std::vector<std::string> parts = kvtool::splitAt(p_op, ':');
  const std::string& verb = parts[0];
  int n = 0;
  // Parses the part at p_index into the shared n and prints its own message on failure, so callers
  // just return false. The branches read n only after this has succeeded.
  auto channelAt = [&](size_t p_index) {
    if (parts.size() <= p_index || !parseChannel(parts[p_index], n)) {
      kvtool::fail("surface: bad channel in '" + p_op + "' (0-23)");
      return false;
    }
    return true;
  };
  if (verb == "material" && parts.size() >= 2) {
    // The path is cut from the whole operation, not taken from parts, because it may hold colons
    // itself: "material:C:/a" splits into three parts, but everything after the 9 characters of
    // "material:" is still "C:/a".
    const std::string path = p_op.substr(9);
    if (path == "none") {
      r_surface.setMaterial(nullptr, true);
      return true;
    }
    orvo::SmartReference<orvo::MaterialResource> material = orvo::loadMaterial(path.c_str(), path.c_str(), false);
    if (!material) {
      kvtool::fail("surface: cannot read material file '" + path + "'");
      return false;
    }
    r_surface.setMaterial(material, true);
    return true;
  }
  if (verb == "color" && parts.size() == 3) {
    if (!channelAt(1)) return false;
    const std::vector<std::string> rgb = kvtool::splitAt(parts[2], ',');
    double v[3];
    // All three components are parsed before the surface is touched, so a bad one leaves the
    // channel's colour as it was.
    if (rgb.size() != 3 || !kvtool::parseDouble(rgb[0], v[0]) || !kvtool::parseDouble(rgb[1], v[1]) ||
        !kvtool::parseDouble(rgb[2], v[2])) {
      kvtool::fail("surface: bad colour in '" + p_op + "' (R,G,B)");
      return false;
    }
    r_surface.setChannelColor(n, float(v[0]), float(v[1]), float(v[2]));
    return true;
  }
  if (verb == "texture" && parts.size() >= 3) {
    if (!channelAt(1)) return false;
    // Searching from index 8, just past "texture:", finds the colon that ends the channel number.
    // In "texture:3:C:/t.png" that is index 9, so the path starts at 10 and keeps its own colon.
    const std::string path = p_op.substr(p_op.find(':', 8) + 1);
    if (path == "none") {
      r_surface.setChannelTexture(n, nullptr);
      return true;
    }
    std::string error;
    orvo::SmartReference<orvo::TextureResource> texture =
        orvo::getTextureResource(path.c_str(), cpr::TextureDesc(), orvo::TEXTURE_FLAG_MIPS, false, &error);
    // A texture that cannot be loaded leaves the channel without one; the run goes on.
    if (!texture) kvtool::printErrorLine("surface: cannot load texture '" + path + "'" + (error.empty() ? "" : ": " + error));
    r_surface.setChannelTexture(n, texture);
    return true;
  }
  if (verb == "contrast" && parts.size() == 3) {
    double c;
    if (!channelAt(1)) return false;
    if (!kvtool::parseDouble(parts[2], c)) {
      kvtool::fail("surface: bad contrast in '" + p_op + "'");
      return false;
    }
    r_surface.channels[n].setContrast(float(c));
    return true;
  }
  if ((verb == "invert" || verb == "lefty" || verb == "reset") && parts.size() == 2) {
    if (!channelAt(1)) return false;
    if (verb == "invert") r_surface.channels[n].toggleInvert();
    if (verb == "lefty") r_surface.channels[n].toggleLeftHandedNormals();
    // refreshDefaults takes a bit mask of channels, so reset:4 passes 0x10. parseChannel's limit
    // of 23 keeps the shift within 32 bits.
    if (verb == "reset") r_surface.refreshDefaults(1u << n, true);
    return true;
  }
  if ((verb == "enable" || verb == "mode") && parts.size() == 3) {
    if (!channelAt(1)) return false;
    // The text itself is compared, so "01" or "1.0" is refused even though it has a valid numeric
    // value.
    if (parts[2] != "0" && parts[2] != "1") {
      kvtool::fail("surface: '" + p_op + "' takes 0 or 1");
      return false;
    }
    if (verb == "enable") r_surface.channels[n].textureEnabled = parts[2] == "1";
    if (verb == "mode") r_surface.channels[n].mode = parts[2] == "1" ? 1 : 0;
    return true;
  }
  // The value is part of the condition here, so "solid:2" drops through to the unknown-operation
  // message instead of getting one of its own.
  if (verb == "solid" && parts.size() == 2 && (parts[1] == "0" || parts[1] == "1")) {
    r_surface.solidMat = parts[1] == "1";
    return true;
  }
  if (verb == "evict" && parts.size() == 1) {
    r_surface.evictTextures();
    return true;
  }
  if (verb == "load" && parts.size() == 1) {
    r_surface.ensureTexturesLoaded();
    return true;
  }
  // Reached by unknown verbs and by known verbs whose part count fits no branch above.
  kvtool::fail("surface: unknown operation '" + p_op + "'");
  return false;
}

// Builds the surface from the inputs and operations of run and fill; 0 or the exit code.
int buildSurface(const Args& p_args, size_t p_first, orvo::MaterialSurface& r_surface) {
  // Serializer gets 1 as its second argument when --history is given. writeOutputs makes the same
  // choice, so one flag governs both reading and writing in a run.
  const bool history = std::find(p_args.begin(), p_args.end(), "--history") != p_args.end();
  const bool defer = std::find(p_args.begin(), p_args.end(), "--defer") != p_args.end();
  std::string path;
  // The inputs go in a fixed order whatever their place on the command line: the stored block
  // first, then JSON on top of it, then the operations, which therefore act on the result of both.
  if (kvtool::option(p_args, "--read", path)) {
    std::string bytes;
    if (!readFile(path, bytes)) return kvtool::fail("surface: cannot read '" + path + "'");
    // The stream is built on the memory of bytes, which is declared before it in the same scope
    // and so is destroyed after it.
    orvo::MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    orvo::Serializer serializer(&stream, history ? 1 : 0);
    if (!r_surface.read(serializer, defer))
      return kvtool::fail("surface: '" + path + "' holds no complete material surface");
    // Owners finish the loads a read started before they use the textures.
    r_surface.finishTextureLoads();
  }
  if (kvtool::option(p_args, "--from-json", path)) {
    const orvo::JSONNode json = orvo::loadJSONFile(path.c_str());
    if (!json.isValid()) return kvtool::fail("surface: cannot read JSON file '" + path + "'");
    if (!r_surface.fromJSON(json)) return kvtool::fail("surface: '" + path + "' holds no JSON object");
  }
  // Options followed by a value. Their values must be stepped over below, or the 512 of "--size
  // 512" would be run as an operation. A new option with a value for run or fill has to be added
  // here. "-o" needs its entry for a second reason: with a single dash, the "--" test would not
  // skip it.
  static const char* const kValued[] = {"--read", "--from-json", "--write", "--json", "--channel", "--size", "-o",
                                        "--projection"};
  for (size_t i = p_first; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    if (std::find(std::begin(kValued), std::end(kValued), arg) != std::end(kValued)) {
      ++i;
      continue;
    }
    // Bare flags such as --defer or --no-adjust are passed over here; the code that needs them
    // searches the arguments itself.
    if (arg.rfind("--", 0) == 0) continue;
    // Operations run from left to right and the first bad one ends the build. applyOperation has
    // already printed the message, so only the exit code is returned.
    if (!applyOperation(r_surface, arg)) return 1;
  }
  return 0;
}

// Writes the block before the JSON, so if the block fails, the JSON file is not attempted. Leaving
// out both options is fine and returns 0.
int writeOutputs(const Args& p_args, orvo::MaterialSurface& r_surface) {
  const bool history = std::find(p_args.begin(), p_args.end(), "--history") != p_args.end();
  std::string path;
  if (kvtool::option(p_args, "--write", path)) {
    // The block is assembled in memory and handed to writeOutput in one piece, so the file is not
    // touched until serializing has ended.
    orvo::MemoryWriteStream stream(4096, 4096);
    orvo::Serializer serializer(&stream, history ? 1 : 0);
    r_surface.write(serializer);
    if (!kvtool::writeOutput(path, stream.data(), size_t(stream.size())))
      return kvtool::fail("surface: cannot write '" + path + "'");
  }
  if (kvtool::option(p_args, "--json", path)) {
    const orvo::JSONNode json = r_surface.toJSON(orvo::JSONNode(), orvo::MaterialSurface::defaultJSONOptions());
    if (!orvo::saveJSONFile(json, path.c_str())) return kvtool::fail("surface: cannot write '" + path + "'");
  }
  return 0;
}

// Builds the surface, writes the requested files, then prints the channels. A failure in either of
// the first two steps skips the printing, but the session is still closed and the exit code
// returned.
int runSurface(const Args& p_args) {
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("surface: no GPU device");
  int result = 0;
  {
    // The inner scope destroys the surface, and the references to textures it holds, before
    // session.close(). Moving it out of the braces would let it outlive the open device.
    orvo::MaterialSurface surface;
    result = buildSurface(p_args, 1, surface);
    if (result == 0) result = writeOutputs(p_args, surface);
    if (result == 0) {
      for (int n = 0; n < orvo::MATERIAL_SURFACE_CHANNELS; ++n) printChannel(surface, n);
      // Passing the channel count, an index one past the last channel, asks for the hash on the
      // surface's own line instead of that of one channel.
      std::printf("hash=%016" PRIx64 "\n", surface.hash(orvo::MATERIAL_SURFACE_CHANNELS));
      std::printf("surface=1\n");
    }
  }
  session.close();
  return result;
}

// An 8-bit RGBA PNG of tightly packed rows, first row on top.
bool writeRgbaPng(const std::string& p_path, const std::vector<uint8_t>& p_rgba, uint32_t p_width, uint32_t p_height) {
  // PNG stores its integers with the high byte first, whatever the host's order: 512 becomes the
  // bytes 00 00 02 00.
  auto be32 = [](std::string& r_out, uint32_t p_value) {
    for (int shift = 24; shift >= 0; shift -= 8) r_out.push_back(char((p_value >> shift) & 0xff));
  };
  // Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, while
  // the CRC covers type and data, which is why the two are joined in body first.
  auto chunk = [&](std::string& r_out, const char* p_type, const std::string& p_data) {
    be32(r_out, uint32_t(p_data.size()));
    const std::string body = std::string(p_type, 4) + p_data;
    r_out += body;
    be32(r_out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string raw;
  // Every row carries one extra byte in front of its pixels, so a 2 by 2 image takes 2 * (2 * 4 +
  // 1) = 18 bytes.
  raw.reserve(size_t(p_height) * (p_width * 4 + 1));
  for (uint32_t y = 0; y < p_height; ++y) {
    // The row's filter type, 0 for none; the pixel bytes follow unchanged.
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(p_rgba.data()) + size_t(y) * p_width * 4, size_t(p_width) * 4);
  }
  // compressBound gives the worst-case size, so the buffer can hold any result. compress2 then
  // replaces packedSize with the true length, and the string must be cut to it or the IDAT chunk
  // would end in stray zeros.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), 6) != Z_OK)
    return false;
  packed.resize(packedSize);
  std::string header;
  be32(header, p_width);
  be32(header, p_height);
  // Bit depth 8, colour type 6 (RGBA), then the standard compression and filter methods and no
  // interlacing. The explicit length 5 is needed because the zero bytes would otherwise end the
  // literal early. With width and height this makes the 13 bytes IHDR must have.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", std::string());
  return kvtool::writeOutput(p_path, png.data(), png.size());
}

// A pass of one channel with a chosen projection method.
class ProjectionPass : public orvo::LayerPassBinding {
 public:
  ProjectionPass(int32_t p_channel, int32_t p_mode) : m_channel(p_channel), m_mode(p_mode) {}
  int32_t passChannel() const override { return m_channel; }
  // Sets the uniform from the same member passChannel() reports, so the two can't disagree about
  // the channel.
  void bindUniforms() const override { cpr::Render::setInt("uChannel", m_channel); }
  int32_t passSurfaceMode() const override { return m_mode; }

 private:
  int32_t m_channel, m_mode;
};

// Checks its own options before opening a GPU session, so a mistake in them is reported without
// needing a device. Operations are checked later, inside buildSurface.
int fillSurface(const Args& p_args) {
  std::string text, out;
  int channel = 0;
  long long size = 0, projection = 1;
  if (!kvtool::option(p_args, "--channel", text) || !parseChannel(text, channel))
    return kvtool::fail("surface fill: --channel N (0-23) required");
  // The upper limit also bounds the readback: at 8192 each of the two pixel buffers below takes
  // 8192 * 8192 * 4 bytes, which is 256 MiB.
  if (!kvtool::option(p_args, "--size", text) || !kvtool::parseInt(text, size) || size < 1 || size > 8192)
    return kvtool::fail("surface fill: --size S (1-8192) required");
  if (!kvtool::option(p_args, "-o", out)) return kvtool::fail("surface fill: -o OUT.png required");
  // Without --projection the method stays at 1. The accepted values are single bits, so
  // combinations such as 3 are refused.
  if (kvtool::option(p_args, "--projection", text) &&
      (!kvtool::parseInt(text, projection) ||
       (projection != 1 && projection != 2 && projection != 4 && projection != 8 && projection != 16)))
    return kvtool::fail("surface fill: --projection takes 1, 2, 4, 8 or 16");
  orvo::FillSwitches switches;
  // Both switches are on unless their flag is present: --no-adjust turns off the adjustments and
  // --specular turns off the metal workflow.
  switches.applyAdjustments = std::find(p_args.begin(), p_args.end(), "--no-adjust") == p_args.end();
  switches.metalWorkflow = std::find(p_args.begin(), p_args.end(), "--specular") == p_args.end();
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("surface: no GPU device");
  int result = 0;
  {
    orvo::MaterialSurface surface;
    result = buildSurface(p_args, 1, surface);
    if (result == 0) {
      // The uniforms are printed before any drawing, so they appear even when the fill itself
      // fails.
      const orvo::FillUniforms u = surface.fillUniforms(channel, switches);
      std::printf("uniforms source=%d gray=%d replace=%d invert=%d recolor=%d hsv=%.6g,%.6g,%.6g goal=%.6g,%.6g,%.6g "
                  "contrast=%.6g normal=%d lefty=%d\n",
                  u.source, u.grayScale, u.replaceColor, u.invert, u.useRecolor, u.hsvShift[0], u.hsvShift[1],
                  u.hsvShift[2], u.goal[0], u.goal[1], u.goal[2], u.contrast, u.normalChannel, u.leftHanded > 0.5f);
      bool drawn = false;
      // Methods 1 and 8 go through fillChannel, whose target texture is read back and saved as
      // PNG. The others, 2, 4 and 16, only issue a draw with a pass that carries the method; they
      // write no image and report just the fill result.
      if (projection == 1 || projection == 8) {
        orvo::SmartReference<orvo::TextureResource> target;
        // From here drawn means that every step so far has worked: the fill, then the output made
        // from the target, then the copy to memory. Each step replaces it only if the one before
        // succeeded.
        drawn = surface.fillChannel(channel, target, switches, int(size));
        if (drawn) {
          cpr::Output output;
          std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
          cpr::Rect rect;
          rect.width = int32_t(size);
          rect.height = int32_t(size);
          drawn = output.createFromTexture(&target->texture(), nullptr);
          // The current output is remembered and put back right after the copy, whether or not the
          // copy worked, so that later drawing doesn't go to the local output, which is about to
          // be destroyed.
          cpr::Output* previous = cpr::Render::getOutput();
          if (drawn) {
            cpr::Render::setOutput(&output);
            drawn = cpr::Render::copyOutputToMemory(pixels.data(), rect, 0);
            cpr::Render::setOutput(previous);
          }
          // Rows come bottom-up in BGRA order.
          std::vector<uint8_t> rgba(pixels.size());
          const size_t row = size_t(size) * 4;
          for (size_t y = 0; y < size_t(size); ++y)
            for (size_t x = 0; x < size_t(size); ++x) {
              // Reads the rows from the other end: with size 4, row 0 of the image comes from row
              // 3 of the copy. The swap below exchanges bytes 0 and 2 and leaves green and alpha
              // in place.
              const uint8_t* from = &pixels[(size_t(size) - 1 - y) * row + x * 4];
              uint8_t* to = &rgba[y * row + x * 4];
              to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
            }
          // A failed write sets result but leaves drawn true, so neither of the summary lines
          // below is printed and the exit code tells of the failure.
          if (drawn && !writeRgbaPng(out, rgba, uint32_t(size), uint32_t(size)))
            result = kvtool::fail("surface fill: cannot write '" + out + "'");
          if (drawn && result == 0) std::printf("wrote %s %lldx%lld\n", out.c_str(), size, size);
        }
      } else {
        const ProjectionPass pass(channel, int32_t(projection));
        drawn = surface.drawFill(pass, switches, nullptr);
      }
      // A fill that didn't draw is a result to report, not an error: it prints drew=0 and fill=0,
      // and the exit code stays 0.
      if (!drawn && result == 0) std::printf("drew=0\n");
      if (result == 0) std::printf("fill=%d\n", drawn ? 1 : 0);
    }
  }
  session.close();
  return result;
}

// Hashes the bytes of the text without a terminating zero, starting from the standard offset
// basis.
uint64_t fnvText(const std::string& p_text) {
  return orvo::fnv1(orvo::FNV1_OFFSET_BASIS, p_text.data(), p_text.size());
}

// --- surface projector: the projection record with its transforms, hash and stored forms ---

bool parseFloats(const std::string& p_text, std::vector<float>& r_values) {
  // Clearing first lets a caller reuse one vector. On failure it holds the numbers before the bad
  // part, so r_values is meaningful only after true; callers then check the count themselves.
  r_values.clear();
  for (const std::string& part : kvtool::splitAt(p_text, ',')) {
    double value = 0;
    if (!kvtool::parseDouble(part, value)) return false;
    r_values.push_back(float(value));
  }
  return true;
}

// Finds the field by name in small tables whose pointers lead into r_p, so storing through them
// changes the record itself. Returns false for an unknown name, a wrong count or a refused value,
// without a message; applyProjectorOperation prints it. Nothing is stored unless the result is
// true.
bool setProjectorField(orvo::Projector& r_p, const std::string& p_field, const std::vector<float>& p_values) {
  struct Vec {
    const char* name;
    float* values;
    size_t count;
  };
  const Vec vectors[] = {{"translation", r_p.translation, 3}, {"rotation", r_p.rotation, 3},
                         {"scale", r_p.scale, 3},             {"UVScale", r_p.UVScale, 2},
                         {"UVOffset", r_p.UVOffset, 2}};
  for (const Vec& v : vectors) {
    if (p_field != v.name) continue;
    // The count must match exactly: UVScale takes 2 numbers, so a single one is refused instead of
    // being used for both axes.
    if (p_values.size() != v.count) return false;
    for (size_t i = 0; i < v.count; ++i) v.values[i] = p_values[i];
    return true;
  }
  // Only single-number fields are left after the vectors, so one check serves all the tables
  // below. An unknown name with several values also ends here.
  if (p_values.size() != 1) return false;
  const float value = p_values[0];
  struct Num {
    const char* name;
    float* value;
  };
  const Num numbers[] = {{"UVRotation", &r_p.UVRotation},
                         {"uvAspect", &r_p.uvAspect},
                         {"triplanarFade", &r_p.triplanarFade},
                         {"triplanarFragNormal", &r_p.triplanarFragNormal}};
  for (const Num& n : numbers)
    if (p_field == n.name) {
      *n.value = value;
      return true;
    }
  struct Flag {
    const char* name;
    bool* value;
  };
  const Flag flags[] = {{"linkScale", &r_p.linkScale},
                        {"clampPlanar", &r_p.clampPlanar},
                        {"useSpriteSheet", &r_p.useSpriteSheet}};
  for (const Flag& f : flags)
    if (p_field == f.name) {
      // The values arrive as floats, so a flag accepts just 0 and 1 and treats anything else as an
      // error, not as true.
      if (value != 0 && value != 1) return false;
      *f.value = value != 0;
      return true;
    }
  if (p_field == "surfaceMode") {
    // The round trip through int32_t refuses fractions: 2.5 becomes 2, which differs from 2.5.
    if (value != float(int32_t(value))) return false;
    r_p.surfaceMode = int32_t(value);
    return true;
  }
  return false;
}

// Success returns from inside a branch. Every failure, be it the verb, the count or a number,
// falls out of the chain to the single message at the end, so new branches should do the same.
bool applyProjectorOperation(orvo::Projector& r_p, const std::string& p_op) {
  const size_t colon = p_op.find(':');
  // Without a colon, find gives npos and substr takes the whole text as the verb; rest is then set
  // to empty explicitly.
  const std::string verb = p_op.substr(0, colon);
  const std::string rest = colon == std::string::npos ? std::string() : p_op.substr(colon + 1);
  std::vector<float> values;
  if (verb == "set") {
    // "set:scale:1,2,3" leaves "scale:1,2,3" in rest. The colon at 5 separates the field "scale"
    // from the numbers "1,2,3".
    const size_t second = rest.find(':');
    if (second != std::string::npos && parseFloats(rest.substr(second + 1), values) &&
        setProjectorField(r_p, rest.substr(0, second), values))
      return true;
  } else if (verb == "settransform") {
    if (parseFloats(rest, values) && values.size() == 16) {
      orvo::matrix m;
      // The 16 numbers go in by flat index, the same order printMatrix prints, so a printed matrix
      // can be given back to settransform.
      for (int i = 0; i < 16; ++i) m[i] = values[size_t(i)];
      r_p.setTransform(m);
      return true;
    }
  } else if (verb == "offsetuv") {
    if (parseFloats(rest, values) && values.size() == 2) {
      r_p.offsetUV(values[0], values[1]);
      return true;
    }
  } else if (verb == "scaletranslation" || verb == "tileu" || verb == "tilev") {
    if (parseFloats(rest, values) && values.size() == 1) {
      if (verb == "scaletranslation") r_p.scaleTranslation(values[0]);
      if (verb == "tileu") r_p.editTilingU(values[0]);
      if (verb == "tilev") r_p.editTilingV(values[0]);
      return true;
    }
  } else if (verb == "link") {
    if (rest == "0" || rest == "1") {
      // Has the same effect as set:linkScale with 0 or 1.
      r_p.linkScale = rest == "1";
      return true;
    }
  }
  kvtool::fail("surface projector: bad operation '" + p_op + "'");
  return false;
}

// Nine significant digits are enough to recover a float exactly, so printed values can be compared
// or fed back without loss.
void printMatrix(const char* p_name, const orvo::matrix& p_m) {
  std::printf("%s=", p_name);
  for (int i = 0; i < 16; ++i) std::printf("%s%.9g", i ? "," : "", double(p_m[i]));
  std::printf("\n");
}

// Works on a projector alone and opens no GPU session. As in buildSurface, the block is read
// first, JSON goes over it, and the operations follow; files and printed values show the final
// state.
int projectorMain(const Args& p_args) {
  orvo::Projector p;
  std::string path;
  if (kvtool::option(p_args, "--read", path)) {
    std::string bytes;
    if (!readFile(path, bytes)) return kvtool::fail("surface projector: cannot read '" + path + "'");
    orvo::MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    orvo::Serializer serializer(&stream);
    orvo::Serializer::ReadBlock block(uint64_t(0), serializer);
    // The block has to be found before p.read() is given it; a file without a readable one ends
    // the run instead of printing defaults.
    if (!block.found()) return kvtool::fail("surface projector: '" + path + "' holds no readable block");
    p.read(block);
  }
  if (kvtool::option(p_args, "--from-json", path)) {
    const orvo::JSONNode json = orvo::loadJSONFile(path.c_str());
    if (!json.isValid()) return kvtool::fail("surface projector: cannot read JSON file '" + path + "'");
    if (!p.fromJSON(json)) return kvtool::fail("surface projector: '" + path + "' holds no JSON object");
  }
  uint64_t seed = orvo::FNV1_OFFSET_BASIS;
  // Points and UVs are only collected during the argument loop and transformed after it, so their
  // place among the operations makes no difference.
  std::vector<std::array<float, 3>> points;
  std::vector<std::array<float, 2>> uvs;
  static const char* const kValued[] = {"--read", "--from-json", "--write", "--json", "--seed", "--point", "--uv"};
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    if (std::find(std::begin(kValued), std::end(kValued), arg) != std::end(kValued)) {
      if (i + 1 >= p_args.size()) return kvtool::fail("surface projector: " + arg + " needs a value");
      // Advancing i consumes the value, so it isn't run as an operation. For the four file options
      // that is all that happens here; option() fetches their values separately.
      const std::string& value = p_args[++i];
      std::vector<float> values;
      if (arg == "--seed") {
        try {
          size_t used = 0;
          // Base 16 takes the digits with or without a prefix: "1f" and "0x1f" both give 31.
          seed = std::stoull(value, &used, 16);
          // Throwing sends trailing characters to the handler below, so "12xyz" gets the same
          // message as text stoull refuses by itself.
          if (used != value.size()) throw std::invalid_argument("seed");
        } catch (...) {
          return kvtool::fail("surface projector: --seed needs a hexadecimal number");
        }
      } else if (arg == "--point") {
        if (!parseFloats(value, values) || values.size() != 3)
          return kvtool::fail("surface projector: --point needs X,Y,Z");
        points.push_back({values[0], values[1], values[2]});
      } else if (arg == "--uv") {
        if (!parseFloats(value, values) || values.size() != 2) return kvtool::fail("surface projector: --uv needs U,V");
        uvs.push_back({values[0], values[1]});
      }
      continue;
    }
    // Unlike buildSurface, which passes over unlisted "--" options, this loop refuses them.
    if (arg.rfind("--", 0) == 0) return kvtool::fail("surface projector: unknown option '" + arg + "'");
    if (!applyProjectorOperation(p, arg)) return 1;
  }
  if (kvtool::option(p_args, "--write", path)) {
    orvo::MemoryWriteStream stream(4096, 4096);
    orvo::Serializer serializer(&stream);
    orvo::Serializer::WriteBlock block("Proj", serializer);
    p.write(block);
    // finish() must succeed before the stream's bytes are used; the order of the two tests
    // guarantees that, and a failed finish() writes no file.
    if (!block.finish() || !kvtool::writeOutput(path, stream.data(), size_t(stream.size())))
      return kvtool::fail("surface projector: cannot write '" + path + "'");
  }
  if (kvtool::option(p_args, "--json", path)) {
    const orvo::JSONNode json = p.toJSON(orvo::JSONNode());
    if (!orvo::saveJSONFile(json, path.c_str())) return kvtool::fail("surface projector: cannot write '" + path + "'");
  }
  std::printf("projector surfaceMode=%d translation=%.9g,%.9g,%.9g rotation=%.9g,%.9g,%.9g scale=%.9g,%.9g,%.9g "
              "UVScale=%.9g,%.9g UVOffset=%.9g,%.9g UVRotation=%.9g linkScale=%d uvAspect=%.9g triplanarFade=%.9g "
              "triplanarFragNormal=%.9g clampPlanar=%d useSpriteSheet=%d\n",
              p.surfaceMode, double(p.translation[0]), double(p.translation[1]), double(p.translation[2]),
              double(p.rotation[0]), double(p.rotation[1]), double(p.rotation[2]), double(p.scale[0]),
              double(p.scale[1]), double(p.scale[2]), double(p.UVScale[0]), double(p.UVScale[1]),
              double(p.UVOffset[0]), double(p.UVOffset[1]), double(p.UVRotation), p.linkScale ? 1 : 0,
              double(p.uvAspect), double(p.triplanarFade), double(p.triplanarFragNormal), p.clampPlanar ? 1 : 0,
              p.useSpriteSheet ? 1 : 0);
  // Both matrices are taken once, after the last operation, so the matrices printed are the very
  // ones applied to the points and UVs.
  const orvo::matrix transform = p.getTransform();
  const orvo::matrix uvTransform = p.getUVTransform();
  printMatrix("transform", transform);
  printMatrix("uvtransform", uvTransform);
  for (const auto& q : points) {
    const orvo::matrix& m = transform;
    // Treats the point as a column vector with w = 1, so elements 12 to 14 are the translation: an
    // identity matrix with 5 in element 12 moves 1,2,3 to 6,2,3. The results for w are not
    // computed, and there is no division by it.
    std::printf("point=%.9g,%.9g,%.9g\n", double(m[0] * q[0] + m[4] * q[1] + m[8] * q[2] + m[12]),
                double(m[1] * q[0] + m[5] * q[1] + m[9] * q[2] + m[13]),
                double(m[2] * q[0] + m[6] * q[1] + m[10] * q[2] + m[14]));
  }
  for (const auto& q : uvs) {
    const orvo::matrix& m = uvTransform;
    // The same product with the third coordinate taken as 0, which is why elements 8 to 11 don't
    // appear.
    std::printf("uv=%.9g,%.9g\n", double(m[0] * q[0] + m[4] * q[1] + m[12]), double(m[1] * q[0] + m[5] * q[1] + m[13]));
  }
  std::printf("hash=0x%016" PRIx64 "\n", p.hash(seed));
  return 0;
}

// Installs the hooks ahead of the dispatch, so whichever verb runs finds them in place. The full
// arguments go on to the helpers, with the verb still at index 0; that is why their loops start at
// 1.
int surfaceMain(const Args& p_args) {
  orvo::installMaterialSurfaceHooks();
  if (p_args.empty()) return kvtool::fail("surface: verb required");
  const std::string& verb = p_args[0];
  if (verb == "channels") {
    for (int n = 0; n < orvo::MATERIAL_SURFACE_CHANNELS; ++n)
      std::printf("%d\t%s\t%s\t%s|%s|%s|%s\t%u\n", n, orvo::channelName(n), orvo::channelShortName(n),
                  orvo::channelNameForWidth(n, 0), orvo::channelNameForWidth(n, 1), orvo::channelNameForWidth(n, 2),
                  orvo::channelNameForWidth(n, 3), orvo::channelKindFlags(n));
    std::string order;
    for (int i = 0; i < orvo::MATERIAL_SURFACE_CHANNELS; ++i) {
      // The comma goes before each entry but the first, so the list has none at either end.
      if (i) order.push_back(',');
      order.append(std::to_string(orvo::channelDisplayOrder()[i]));
    }
    std::printf("order=%s\nchannels=%d\n", order.c_str(), orvo::MATERIAL_SURFACE_CHANNELS);
    return 0;
  }
  if (verb == "lookup") {
    if (p_args.size() < 2) return kvtool::fail("surface lookup: NAME required");
    // The flag counts only directly after the name; anything else in that place leaves the lookup
    // case-sensitive.
    const bool nocase = p_args.size() > 2 && p_args[2] == "--nocase";
    std::printf("channel=%d\n", nocase ? orvo::channelFromNameNoCase(p_args[1].c_str())
                                       : orvo::channelFromName(p_args[1].c_str()));
    return 0;
  }
  if (verb == "fnv") {
    // The count is exact, so text with spaces has to arrive as one quoted argument.
    if (p_args.size() != 2) return kvtool::fail("surface fnv: TEXT required");
    std::printf("fnv=%016" PRIx64 "\n", fnvText(p_args[1]));
    return 0;
  }
  if (verb == "mask") {
    uint32_t mask = 0;
    if (p_args.size() != 2 || !parseMask(p_args[1], mask)) return kvtool::fail("surface mask: MASK (a number) required");
    std::printf("json=%s\n", orvo::channelMaskToJSON(mask, orvo::JSONNode()).toString(false).c_str());
    return 0;
  }
  if (verb == "mask-from") {
    if (p_args.size() != 2) return kvtool::fail("surface mask-from: JSON required");
    // cJSON_Parse gives null for text it can't parse. There is no separate message for that;
    // channelMaskFromJSON decides whether the node can be used.
    cJSON* root = cJSON_Parse(p_args[1].c_str());
    orvo::JSONNode json(orvo::makeReference<orvo::JSONRef>(root), root);
    uint32_t mask = 0;
    if (!orvo::channelMaskFromJSON(mask, json)) return kvtool::fail("surface mask-from: not a JSON object");
    // Six hex digits are 24 bits, one for each of the channels 0 to 23 that parseChannel accepts;
    // a mask of 16 prints as 0x000010.
    std::printf("mask=0x%06x\n", mask);
    return 0;
  }
  if (verb == "inputmap") {
    long long type = 0;
    if (p_args.size() != 2 || !kvtool::parseInt(p_args[1], type)) return kvtool::fail("surface inputmap: I required");
    std::printf("channel=%d\n", orvo::inputMapChannel(int(type)));
    return 0;
  }
  if (verb == "projector") return projectorMain(p_args);
  if (verb == "run") return runSurface(p_args);
  if (verb == "fill") return fillSurface(p_args);
  return kvtool::fail("surface: unknown verb '" + verb + "'");
}

}  // namespace

// The usage text is written by hand and repeats what the code above accepts: the verbs of
// surfaceMain, the operations of applyOperation and applyProjectorOperation, and the options. A
// change to any of them has to be made here too.
KVTOOL_AREA("surface",
            "surface channels\n"
            "surface lookup NAME [--nocase]\n"
            "surface fnv TEXT\n"
            "surface mask MASK\n"
            "surface mask-from JSON\n"
            "surface inputmap I\n"
            "surface run [--read IN.blk [--defer]] [--from-json IN.json] [OP]... [--write OUT.blk] [--json OUT.json] "
            "[--history]\n"
            "  (OP: material:FILE|none color:N:R,G,B texture:N:PATH|none contrast:N:C invert:N lefty:N enable:N:0|1\n"
            "      mode:N:0|1 solid:0|1 reset:N evict load)\n"
            "surface fill [the inputs and OPs of run] --channel N --size S -o OUT.png [--no-adjust] [--specular]\n"
            "  [--projection 1|2|4|8|16]\n"
            "surface projector [--read IN.blk] [--from-json IN.json] [OP]... [--write OUT.blk] [--json OUT.json]\n"
            "  [--seed HEX] [--point X,Y,Z]... [--uv U,V]...\n"
            "  (OP: set:FIELD:V[,V...] settransform:M0,...,M15 offsetuv:DU,DV scaletranslation:F tileu:V tilev:V\n"
            "      link:0|1)",
            surfaceMain);
