// kvtool sky: sky files.
//   sky import IN OUT.qxsky [--clamp X] [--validate]
//     Makes a sky from an image file (a six-layer cube, a 3:4 or 4:3 unfolded cross, or a
//     latitude-longitude panorama) with light clamp X (default 0: none) and writes it.
//     Last line: "wrote <OUT>".
//   sky info FILE.qxsky (or FILE.qxggx)
//     Lists the file's blocks in order, one a line:
//       block <name> bytes <payload bytes> [<DDS|ZPIC> <width>x<height> layers <n> mips <n> <format>]
//     then the "QXSky" fields: "bright <v>", "bgbright <v>", "avgLum <v>", the five flags as
//     "<flag> <0|1>" on one line, and the coefficients as "sphere <i> <r> <g> <b> <a>" (and
//     "bgsphere ..." when stored). Last line: "blocks <n>".
//   sky export FILE.qxsky OUTDIR
//     Writes each image block as the file it holds: reflection.dds, background.zpic or
//     background.dds, importance.dds. Last line: "exported <n>".
//   sky filter FILE.qxsky OUT.qxggx [--validate]
//     Filters the sky's reflection for the lit pass's GGX table at dither 0 on this device, as
//     the program does at its first lit frame, and writes the cube with what it was made from
//     (the program takes it in place of filtering when it sits beside the sky file as
//     "<name>.qxggx"). Last line: "wrote <OUT>".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "imagefile/ddsfile.h"
#include "imagefile/zpic.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "cpr/pixelformat.h"
#include "material/srreflection.h"
#include "resource/skyboxresource.h"

namespace {

struct Block {
  std::string name;
  uint32_t fieldCount = 0;
  std::vector<uint8_t> bytes;  // field headers and data, as stored after the block header
  uint32_t dataSize = 0;
};

// Every block of the file; false (with a message) for a file that does not hold whole blocks.
bool readBlocks(const std::string& p_path, std::vector<Block>& r_blocks) {
  orvo::FileStream file;
  if (!file.open(p_path.c_str(), orvo::FILE_MODE_READ)) return kvtool::fail("cannot open " + p_path), false;
  const int64_t size = file.size();
  while (file.tell() < size) {
    orvo::Serializer::BlockHeader header;
    if (file.read(&header, sizeof(header)) != int64_t(sizeof(header)))
      return kvtool::fail(p_path + " ends inside a block header"), false;
    const uint64_t length = uint64_t(header.fieldCount) * 16 + header.dataSize;
    if (length > uint64_t(size - file.tell())) return kvtool::fail(p_path + ": a block runs past the end of the file"), false;
    Block block;
    block.name = orvo::serializerNameText(header.name);
    block.fieldCount = header.fieldCount;
    block.dataSize = header.dataSize;
    block.bytes.resize(length);
    if (file.read(block.bytes.data(), int64_t(length)) != int64_t(length)) return kvtool::fail("cannot read " + p_path), false;
    r_blocks.push_back(std::move(block));
  }
  return true;
}

bool isImageBlock(const std::string& p_name) {
  return p_name == "ReflImg" || p_name == "BackImg2" || p_name == "BackImg" || p_name == "ImpImg";
}

int runImport(const kvtool::Args& p_args) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < p_args.size(); ++i) {
    if (p_args[i] == "--clamp") ++i;
    else if (p_args[i] != "--validate") paths.push_back(p_args[i]);
  }
  if (paths.size() != 2) return kvtool::fail("usage: sky import IN OUT.qxsky [--clamp X]");
  double clamp = 0.0;
  std::string clampText;
  if (kvtool::option(p_args, "--clamp", clampText) && !kvtool::parseDouble(clampText, clamp))
    return kvtool::fail("sky import: --clamp takes a number");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::SmartReference<orvo::SkyBoxResource> sky = orvo::createSkyBoxFromImage(paths[0].c_str(), float(clamp));
    if (!sky)
      result = kvtool::fail("sky import: cannot make a sky of " + paths[0]);
    else if (!sky->saveFile(paths[1].c_str()))
      result = kvtool::fail("sky import: cannot write " + paths[1]);
    else
      std::printf("wrote %s\n", paths[1].c_str());
  }
  if (!session.close()) result = 1;
  return result;
}

int runInfo(const kvtool::Args& p_args) {
  if (p_args.size() != 1) return kvtool::fail("usage: sky info FILE.qxsky");
  kvtool::logToStandardError();
  std::vector<Block> blocks;
  if (!readBlocks(p_args[0], blocks)) return 1;
  const Block* fields = nullptr;
  for (const Block& block : blocks) {
    std::printf("block %s bytes %u", block.name.c_str(), block.dataSize);
    if ((isImageBlock(block.name) || block.name == "GGXImg") && block.fieldCount == 0) {
      orvo::MemoryReadStream memory(block.bytes.data(), int64_t(block.bytes.size()));
      const bool zpic = block.name == "BackImg2";
      orvo::ImageHandle image = zpic ? orvo::readZPIC(memory) : orvo::readDDS(memory);
      if (image)
        std::printf(" %s %ux%u layers %u mips %u %s", zpic ? "ZPIC" : "DDS", image->width(), image->height(),
                    image->layerCount(), image->mipCount(), cpr::pixelFormatName(cpr::PixelFormat(image->format())));
      else
        std::printf(" unreadable");
    }
    std::printf("\n");
    if (block.name == "QXSky" && !fields) fields = &block;
  }
  if (fields) {
    // The block again through the serializer's reader, which checks every size.
    std::vector<uint8_t> whole(16 + fields->bytes.size());
    orvo::Serializer::BlockHeader header{orvo::serializerName("QXSky"), fields->fieldCount, fields->dataSize};
    std::memcpy(whole.data(), &header, 16);
    std::memcpy(whole.data() + 16, fields->bytes.data(), fields->bytes.size());
    orvo::MemoryReadStream memory(whole.data(), int64_t(whole.size()));
    orvo::Serializer serializer(&memory);
    orvo::Serializer::ReadBlock block("QXSky", serializer);
    float value = 0;
    for (const char* name : {"bright", "bgbright", "avgLum"})
      if (block.readBlockFloat(name, &value)) std::printf("%s %g\n", name, double(value));
    std::string flags;
    for (const char* name : {"hasrefl", "hasbg2", "hasbg", "hasImp", "useImp"}) {
      bool on = false;
      if (!block.readBlockBool(name, &on)) continue;
      flags += std::string(flags.empty() ? "" : " ") + name + (on ? " 1" : " 0");
    }
    std::printf("%s\n", flags.c_str());
    for (const char* name : {"sphere", "bgsphere"}) {
      float coefficients[9][4];
      if (!block.readBlockBytes(name, coefficients, sizeof(coefficients))) continue;
      for (int i = 0; i < 9; ++i)
        std::printf("%s %d %.6g %.6g %.6g %.6g\n", name, i, double(coefficients[i][0]), double(coefficients[i][1]),
                    double(coefficients[i][2]), double(coefficients[i][3]));
    }
  }
  std::printf("blocks %zu\n", blocks.size());
  return 0;
}

int runExport(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("usage: sky export FILE.qxsky OUTDIR");
  std::vector<Block> blocks;
  if (!readBlocks(p_args[0], blocks)) return 1;
  int exported = 0;
  for (const Block& block : blocks) {
    if (!isImageBlock(block.name) || block.fieldCount != 0) continue;
    const char* name = block.name == "ReflImg"    ? "reflection.dds"
                       : block.name == "BackImg2" ? "background.zpic"
                       : block.name == "BackImg"  ? "background.dds"
                                                  : "importance.dds";
    const std::string path = p_args[1] + "/" + name;
    if (!orvo::writeFileSafely(path.c_str(), block.bytes.data(), int64_t(block.bytes.size()), orvo::FILE_OPEN_NO_MACROS))
      return kvtool::fail("sky export: cannot write " + path);
    std::printf("%s\n", path.c_str());
    ++exported;
  }
  std::printf("exported %d\n", exported);
  return 0;
}

int runFilter(const kvtool::Args& p_args) {
  std::vector<std::string> paths;
  for (const std::string& arg : p_args)
    if (arg != "--validate") paths.push_back(arg);
  if (paths.size() != 2) return kvtool::fail("usage: sky filter FILE.qxsky OUT.qxggx [--validate]");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  {
    // Read from the file alone: a filtered cube beside it must not stand in for the filter.
    orvo::FileStream file;
    orvo::SmartReference<orvo::SkyBoxResource> sky;
    if (file.open(paths[0].c_str(), orvo::FILE_MODE_READ, orvo::FILE_OPEN_NO_MACROS)) sky = orvo::readSkyBox(file);
    if (!sky)
      result = kvtool::fail("sky filter: cannot read the sky " + paths[0]);
    else if (!orvo::writeSkyGGXFile(*sky, orvo::ggxSampleTable(), 0.0f, paths[1].c_str()))
      result = kvtool::fail("sky filter: cannot write " + paths[1]);
    else
      std::printf("wrote %s\n", paths[1].c_str());
  }
  if (!session.close()) result = 1;
  return result;
}

int run(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("sky: missing verb");
  const std::string& verb = p_args[0];
  kvtool::Args rest(p_args.begin() + 1, p_args.end());
  if (verb == "import") return runImport(rest);
  if (verb == "info") return runInfo(rest);
  if (verb == "export") return runExport(rest);
  if (verb == "filter") return runFilter(rest);
  return kvtool::fail("sky: unknown verb " + verb);
}

}  // namespace

KVTOOL_AREA("sky",
            "sky import IN OUT.qxsky [--clamp X] [--validate]\n"
            "sky info FILE.qxsky\n"
            "sky export FILE.qxsky OUTDIR\n"
            "sky filter FILE.qxsky OUT.qxggx [--validate]",
            run);
