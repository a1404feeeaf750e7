// kvtool serial example OUT | dump FILE: the serializer block format on the command line.
#include <cstdio>

#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/log.h"
#include "core/serializer.h"
#include "kvtool.h"

namespace {

// The block "BRSH" with one bool field "dir" set: 33 bytes.
int writeExample(const std::string& p_path) {
  orvo::SafeFileWriter out(p_path.c_str());
  if (!out.isOpen()) return kvtool::fail("serial example: cannot open '" + p_path + "' for writing");
  orvo::Serializer serializer(&out);
  orvo::Serializer::WriteBlock block("BRSH", serializer);
  block.addBool("dir", true);
  // The order matters: finish completes the block, and commit runs only when that succeeded, so a
  // block that failed is never committed.
  bool ok = block.finish();
  ok = ok && out.commit();
  if (!ok) return kvtool::fail("serial example: writing '" + p_path + "' failed");
  std::printf("wrote %s\n", p_path.c_str());
  return 0;
}

int dump(const std::string& p_path) {
  orvo::FileStream in(p_path.c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) return kvtool::fail("serial dump: cannot open '" + p_path + "'");
  orvo::Serializer serializer(&in);
  // An empty file is valid: the loop does not run, and the result is "0 blocks" with exit code 0.
  int blocks = 0;
  while (!in.atEnd()) {
    // Peek at the next header for its name, then read that block whole (with its checks).
    int64_t at = in.tell();
    orvo::Serializer::BlockHeader header;
    // A short read means that the rest is smaller than a header. With one 33-byte block and three
    // more bytes, at is 33, the size is 36, and 3 stray bytes are reported.
    if (in.read(&header, sizeof(header)) != sizeof(header)) {
      return kvtool::fail("serial dump: " + std::to_string(in.size() - at) + " stray bytes after the last block");
    }
    // ReadBlock reads the header itself, so the stream has to go back to where the block starts.
    in.seek(at);
    orvo::Serializer::ReadBlock block(header.name, serializer);
    // The name asked for comes from the block's own header, so a refusal here does not come from
    // asking for a different name.
    if (!block.found()) return kvtool::fail("serial dump: block '" + orvo::serializerNameText(header.name) + "' is refused");
    std::printf("block %s: %u fields, %u data bytes\n", orvo::serializerNameText(block.name()).c_str(), block.fieldCount(),
                block.dataSize());
    for (uint32_t i = 0; i < block.fieldCount(); ++i) {
      const orvo::Serializer::FieldHeader& field = block.fieldHeader(i);
      std::printf("  field %s: offset %u, size %u: %s\n", orvo::serializerNameText(field.name).c_str(), field.offset,
                  field.size, orvo::describeFieldValue(block.fieldData(field), field.size).c_str());
    }
    ++blocks;
  }
  std::printf("%d blocks\n", blocks);
  return 0;
}

int runSerial(const kvtool::Args& p_args) {
  // Log messages go to standard error, which keeps them out of the listing that dump prints to
  // standard output.
  kvtool::logToStandardError();
  if (p_args.size() == 2 && p_args[0] == "example") return writeExample(p_args[1]);
  if (p_args.size() == 2 && p_args[0] == "dump") return dump(p_args[1]);
  return kvtool::fail("serial: use 'serial example OUT' or 'serial dump FILE'");
}

KVTOOL_AREA("serial", "kvtool serial example OUT | dump FILE", runSerial);

}  // namespace
