// Writing layers and packages to disk: every file goes through SafeFileWriter.
#include <cerrno>
#include <cstring>

#include "core/safefilewriter.h"
#include "usd/usdwriter.h"

namespace orvo::usd {

// Puts finished bytes on disk and builds the zip packages those bytes may hold. writeUsdFileBytes
// opens, writes and commits through one SafeFileWriter, and a failure at any of these steps goes
// through a shared lambda that sets the message, discards the writer and returns false.
// buildUsdzArchive works purely in memory: it appends uncompressed entries to one string while
// collecting the central directory in another, then joins them. A size of zero skips the write but
// still commits.
bool writeUsdFileBytes(const std::string& p_path, const void* p_bytes, size_t p_size, std::string& r_error) {
  SafeFileWriter writer;
  auto failed = [&](int p_code) {
    r_error = "cannot write " + p_path + ": " + std::strerror(p_code ? p_code : EIO);
    writer.discard();
    return false;
  };
  if (!writer.open(p_path.c_str(), FILE_OPEN_NO_MACROS)) return failed(writer.lastError());
  if (p_size && writer.write(p_bytes, int64_t(p_size)) != int64_t(p_size)) return failed(writer.lastError());
  if (!writer.commit()) return failed(writer.lastError());
  return true;
}

namespace {

// The lookup table is filled on the first call and reused afterwards. Inverting the register at
// both ends gives the standard zip CRC-32, so empty input yields 0.
uint32_t crc32Of(const std::string& p_bytes) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (const char b : p_bytes) crc = table[(crc ^ uint8_t(b)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Low byte first, as zip requires, whatever the byte order of the host.
void put16(std::string& r_out, uint32_t p_value) {
  r_out += char(p_value & 0xFF);
  r_out += char((p_value >> 8) & 0xFF);
}

void put32(std::string& r_out, uint32_t p_value) {
  put16(r_out, p_value & 0xFFFF);
  put16(r_out, p_value >> 16);
}

}  // namespace

std::string buildUsdzArchive(const std::vector<UsdPackageEntry>& p_entries) {
  std::string out, directory;
  for (const UsdPackageEntry& entry : p_entries) {
    // Taken before the local header is appended, because the directory entry must point at that
    // header and not at the data.
    const uint32_t offset = uint32_t(out.size());
    const uint32_t crc = crc32Of(entry.bytes);
    const uint32_t size = uint32_t(entry.bytes.size());
    // The extra field pads the header so that the data begins on a 64-byte boundary; a
    // padding field needs its own 4-byte header.
    size_t pad = (64 - (offset + 30 + entry.name.size()) % 64) % 64;
    // With offset 0 and a 32-byte name the data would start at 62, leaving a pad of 2, too small
    // for a field header; 66 moves the data to 128.
    if (pad > 0 && pad < 4) pad += 64;
    out += "PK\x03\x04";
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // STORED
    put16(out, 0);   // time
    put16(out, 0x21);  // date 1980-01-01
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, uint32_t(entry.name.size()));
    put16(out, uint32_t(pad));
    out += entry.name;
    if (pad) {
      put16(out, 0x1986);
      put16(out, uint32_t(pad - 4));
      out.append(pad - 4, '\0');
    }
    out += entry.bytes;

    directory += "PK\x01\x02";
    put16(directory, 20);  // made by
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, uint32_t(entry.name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += entry.name;
  }
  // Must be read before the directory is appended, since the end record stores where the directory
  // starts.
  const uint32_t directoryOffset = uint32_t(out.size());
  out += directory;
  out += "PK\x05\x06";
  put16(out, 0);
  put16(out, 0);
  put16(out, uint32_t(p_entries.size()));
  put16(out, uint32_t(p_entries.size()));
  put32(out, uint32_t(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

}  // namespace orvo::usd
