// kvtool tar pack-folder DIR OUT | pack-file FILE OUT | unpack ARCHIVE DEST, and
// kvtool lzw IN OUT (the 12-bit dictionary compressor).
#include <cstdio>

#include "core/compression.h"
#include "core/filestream.h"
#include "core/log.h"
#include "core/lzw.h"
#include "kvtool.h"

namespace {

int runTar(const kvtool::Args& p_args) {
  orvo::setLogConsole(stderr, false);
  if (p_args.size() != 3) return kvtool::fail("tar: use 'tar pack-folder DIR OUT', 'tar pack-file FILE OUT' or 'tar unpack ARCHIVE DEST'");
  const std::string& verb = p_args[0];
  const char* first = p_args[1].c_str();
  const char* second = p_args[2].c_str();
  if (verb == "pack-folder" || verb == "pack-file") {
    bool ok = verb == "pack-folder" ? orvo::compressFolderToTarGz(first, second) : orvo::compressFileToTarGz(first, second);
    if (!ok) return kvtool::fail("tar " + verb + ": cannot pack '" + p_args[1] + "' into '" + p_args[2] + "'");
    std::printf("wrote %s\n", second);
    return 0;
  }
  if (verb == "unpack") {
    orvo::FileStream archive(first, orvo::FILE_MODE_READ);
    if (!archive.isOpen()) return kvtool::fail("tar unpack: cannot open '" + p_args[1] + "'");
    unsigned refused = 0;
    bool ok = orvo::decompressTarGz(second, &archive, &refused);
    if (!ok) return kvtool::fail("tar unpack: unpacking '" + p_args[1] + "' failed");
    if (refused > 0) return kvtool::fail("tar unpack: " + std::to_string(refused) + " entries refused (see above)");
    std::printf("unpacked %s into %s\n", first, second);
    return 0;
  }
  return kvtool::fail("tar: unknown verb '" + verb + "'");
}

int runLzw(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("lzw: use 'lzw IN OUT'");
  orvo::FileStream in(p_args[0].c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) return kvtool::fail("lzw: cannot open '" + p_args[0] + "'");
  std::string bytes(size_t(in.size()), '\0');
  if (in.read(bytes.data(), in.size()) != in.size()) return kvtool::fail("lzw: cannot read '" + p_args[0] + "'");
  auto result = orvo::Compression::compressLZW(bytes.data(), int64_t(bytes.size()));
  orvo::FileStream out(p_args[1].c_str(), orvo::FILE_MODE_WRITE);
  if (!out.isOpen()) return kvtool::fail("lzw: cannot open '" + p_args[1] + "' for writing");
  bool ok = out.write(result->data(), result->size()) == result->size();
  if (!out.close() || !ok) return kvtool::fail("lzw: writing '" + p_args[1] + "' failed");
  std::printf("%lld bytes -> %lld bytes\n", static_cast<long long>(bytes.size()), static_cast<long long>(result->size()));
  return 0;
}

KVTOOL_AREA("tar", "kvtool tar pack-folder DIR OUT.tar.gz | pack-file FILE OUT.tar.gz | unpack ARCHIVE DEST", runTar);
KVTOOL_AREA("lzw", "kvtool lzw IN OUT", runLzw);

}  // namespace
