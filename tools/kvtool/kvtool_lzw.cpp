// kvtool lzw IN OUT: the 12-bit dictionary compressor of the web-viewer export.
#include <cstdio>
#include <string>

#include "core/filestream.h"
#include "core/lzw.h"
#include "kvtool.h"

namespace {

// Holds the whole input in memory and compresses it in one call; the size line appears only once
// the output has been written.
int runLzw(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("lzw: use 'lzw IN OUT'");
  orvo::FileStream in(p_args[0].c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) return kvtool::fail("lzw: cannot open '" + p_args[0] + "'");
  std::string bytes(size_t(in.size()), '\0');
  // The buffer starts zero-filled, so a short read has to be an error or its zero tail would be
  // compressed as data.
  if (in.read(bytes.data(), in.size()) != in.size()) return kvtool::fail("lzw: cannot read '" + p_args[0] + "'");
  auto result = orvo::Compression::compressLZW(bytes.data(), int64_t(bytes.size()));
  if (!kvtool::writeOutput(p_args[1], result->data(), size_t(result->size())))
    return kvtool::fail("lzw: writing '" + p_args[1] + "' failed");
  std::printf("%lld bytes -> %lld bytes\n", static_cast<long long>(bytes.size()), static_cast<long long>(result->size()));
  return 0;
}

KVTOOL_AREA("lzw", "kvtool lzw IN OUT", runLzw);

}  // namespace
