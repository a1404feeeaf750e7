// kvtool tar pack-folder DIR OUT | pack-file FILE OUT | unpack ARCHIVE DEST
#include <cstdio>

#include "core/compression.h"
#include "core/filestream.h"
#include "core/log.h"
#include "kvtool.h"

namespace {

// Packs a folder or a file into an archive, or unpacks one. Each verb takes exactly two operands,
// so one count check covers them all before the verb is compared; an unknown verb with two
// operands falls through to the last return.
int runTar(const kvtool::Args& p_args) {
  kvtool::logToStandardError();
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
    // Counted apart from the success result: unpacking can return true and still have refused
    // entries. Both must be checked, or an incomplete DEST would be reported as unpacked. With
    // refused = 2 the command ends in the failure below even though ok is true.
    unsigned refused = 0;
    bool ok = orvo::decompressTarGz(second, &archive, &refused);
    if (!ok) return kvtool::fail("tar unpack: unpacking '" + p_args[1] + "' failed");
    if (refused > 0) return kvtool::fail("tar unpack: " + std::to_string(refused) + " entries refused (see above)");
    std::printf("unpacked %s into %s\n", first, second);
    return 0;
  }
  return kvtool::fail("tar: unknown verb '" + verb + "'");
}

KVTOOL_AREA("tar", "kvtool tar pack-folder DIR OUT.tar.gz | pack-file FILE OUT.tar.gz | unpack ARCHIVE DEST", runTar);

}  // namespace
