#include "core/tar.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"

namespace orvo {

namespace {

constexpr int64_t kBlock = 512;
constexpr int64_t kWritePiece = 4194304;
constexpr int64_t kUnpackPiece = 32768;
constexpr int64_t kLargestEntry = 077777777777ll;  // 11 octal digits
constexpr size_t kNameField = 100;
constexpr size_t kPrefixField = 155;

const char kZeros[kBlock] = {};

bool writeAll(Stream* p_stream, const void* p_bytes, int64_t p_count) {
  return p_count == 0 || p_stream->write(p_bytes, p_count) == p_count;
}

uint32_t headerSum(const unsigned char* p_header) {
  uint32_t sum = 0;
  for (int i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : p_header[i];
  return sum;
}

// The prefix/name split of a long name at a '/', or false when none fits the two fields.
bool splitName(const std::string& p_name, std::string& r_prefix, std::string& r_rest) {
  for (size_t slash = p_name.find('/'); slash != std::string::npos; slash = p_name.find('/', slash + 1)) {
    size_t restLength = p_name.size() - slash - 1;
    if (restLength > kNameField) continue;
    if (slash > kPrefixField || restLength == 0 || slash == 0) return false;
    r_prefix = p_name.substr(0, slash);
    r_rest = p_name.substr(slash + 1);
    return true;
  }
  return false;
}

}  // namespace

// --- Writing --------------------------------------------------------------------------------

bool TAR::writeHeader(const char* p_name, int64_t p_size, char p_type) {
  unsigned char header[kBlock] = {};
  std::string name = p_name;
  std::string prefix;
  if (name.size() > kNameField) {
    std::string rest;
    if (splitName(name, prefix, rest)) name = rest;
  }
  std::memcpy(header, name.data(), std::min(name.size(), kNameField));
  std::memcpy(header + 345, prefix.data(), std::min(prefix.size(), kPrefixField));
  std::snprintf(reinterpret_cast<char*>(header + 100), 8, "%07o", 420u);
  std::snprintf(reinterpret_cast<char*>(header + 124), 12, "%011llo", static_cast<unsigned long long>(p_size));
  std::snprintf(reinterpret_cast<char*>(header + 136), 12, "%011lo", static_cast<unsigned long>(std::time(nullptr)));
  header[156] = static_cast<unsigned char>(p_type);
  std::memcpy(header + 257, "ustar", 6);
  std::memcpy(header + 263, " ", 2);
  std::memcpy(header + 297, "users", 5);
  char checksum[8];
  std::snprintf(checksum, sizeof(checksum), "%06o", headerSum(header));
  std::memcpy(header + 148, checksum, 7);  // six digits and a NUL; byte 155 stays zero
  return writeAll(m_output, header, kBlock);
}

bool TAR::addEntry(const char* p_name, Stream* p_source) {
  std::string name = p_name ? p_name : "";
  if (name.empty()) {
    logError("invalid archive name (too long?) in TAR: %s", name.c_str());
    return false;
  }
  if (!m_output || !p_source) return false;
  int64_t size = std::max<int64_t>(p_source->size() - p_source->tell(), 0);
  if (size > kLargestEntry) {
    logError("TAR entry \"%s\" is %lld bytes, more than a TAR entry can hold", name.c_str(), static_cast<long long>(size));
    return false;
  }
  std::string dummyPrefix, dummyRest;
  if (name.size() > kNameField && !splitName(name, dummyPrefix, dummyRest)) {
    // A POSIX extended header carries the whole name: records "<length> path=<name>\n", the
    // length counting the whole record including its own digits.
    std::string record = " path=" + name + "\n";
    size_t length = record.size() + 1;
    while (std::to_string(length).size() + record.size() != length) ++length;
    record = std::to_string(length) + record;
    std::string headerName = "PaxHeaders/" + pathFileName(name.c_str()).substr(0, 80);
    if (!writeHeader(headerName.c_str(), int64_t(record.size()), 'x') ||
        !writeAll(m_output, record.data(), int64_t(record.size())) || !pad(int64_t(record.size()))) {
      return false;
    }
    name = name.substr(0, kNameField);
  }
  if (!writeHeader(name.c_str(), size, 0)) return false;

  std::vector<char> buffer(size_t(std::min(size, kWritePiece)));
  int64_t copied = 0;
  while (copied < size && !p_source->atEnd()) {
    int64_t n = p_source->read(buffer.data(), std::min<int64_t>(size - copied, kWritePiece));
    if (n <= 0) break;
    if (!writeAll(m_output, buffer.data(), n)) return false;
    copied += n;
  }
  bool complete = copied == size;
  if (!complete) {
    // Keep the archive's structure whole; the entry is reported as failed.
    logError("TAR source for \"%s\" ended after %lld of %lld bytes", p_name, static_cast<long long>(copied),
             static_cast<long long>(size));
    while (copied < size) {
      int64_t n = std::min<int64_t>(size - copied, kBlock);
      if (!writeAll(m_output, kZeros, n)) return false;
      copied += n;
    }
  }
  return pad(size) && complete;
}

bool TAR::pad(int64_t p_count) {
  int64_t rest = p_count % kBlock;
  return rest == 0 || writeAll(m_output, kZeros, kBlock - rest);
}

bool TAR::finish() {
  bool ok = writeAll(m_output, kZeros, kBlock) && writeAll(m_output, kZeros, kBlock);
  return m_output->flush() && ok;
}

bool TarStreamProxy::seek(int64_t p_position) {
  if (p_position < 0 || p_position > size()) return false;
  return m_parent->seek(p_position + m_base);
}

// --- Unpacking ------------------------------------------------------------------------------

namespace {

// A numeric header field: octal text, or GNU base-256 when the top bit of the first byte is set.
int64_t headerNumber(const unsigned char* p_field, size_t p_length) {
  if (p_field[0] & 0x80) {
    uint64_t value = p_field[0] & 0x7F;
    for (size_t i = 1; i < p_length; ++i) value = (value << 8) | p_field[i];
    return value > uint64_t(INT64_MAX) ? -1 : int64_t(value);
  }
  int64_t value = 0;
  size_t i = 0;
  while (i < p_length && (p_field[i] == ' ' || p_field[i] == 0)) ++i;
  for (; i < p_length && p_field[i] >= '0' && p_field[i] <= '7'; ++i) {
    if (value > (INT64_MAX >> 3)) return -1;
    value = value * 8 + (p_field[i] - '0');
  }
  return value;
}

std::string headerText(const unsigned char* p_field, size_t p_length) {
  const char* text = reinterpret_cast<const char*>(p_field);
  return std::string(text, strnlen(text, p_length));
}

std::vector<std::string> segments(const std::string& p_path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= p_path.size()) {
    size_t slash = p_path.find('/', start);
    if (slash == std::string::npos) slash = p_path.size();
    parts.push_back(p_path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Why a name may not be unpacked under the destination, or null when it may.
const char* unsafeName(const std::string& p_name) {
  if (p_name.empty()) return "it has no name";
  if (p_name[0] == '/' || p_name[0] == '\\' || (p_name.size() > 1 && p_name[1] == ':')) return "its path is absolute";
  for (const std::string& part : segments(p_name)) {
    if (part == "..") return "its path climbs out of the target folder";
  }
  return nullptr;
}

// True when a link target, taken from the folder of the link (p_linkName) for a symbolic link,
// stays inside; r_resolved is then the target's path below the destination.
bool linkStaysInside(const std::string& p_linkName, const std::string& p_target, bool p_hardLink,
                     std::string& r_resolved) {
  if (p_target.empty() || p_target[0] == '/' || p_target[0] == '\\' || (p_target.size() > 1 && p_target[1] == ':')) {
    return false;
  }
  std::vector<std::string> stack;
  if (!p_hardLink) {
    std::vector<std::string> folder = segments(p_linkName);
    folder.pop_back();
    stack = folder;
  }
  for (const std::string& part : segments(p_target)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (stack.empty()) return false;
      stack.pop_back();
    } else {
      stack.push_back(part);
    }
  }
  r_resolved.clear();
  for (const std::string& part : stack) r_resolved += (r_resolved.empty() ? "" : "/") + part;
  return true;
}

// True when an existing part of the path below the destination is a link (which could lead the
// write elsewhere).
bool passesThroughLink(const std::string& p_destination, const std::string& p_name) {
  std::string path = p_destination;
  for (const std::string& part : segments(p_name)) {
    if (part.empty() || part == ".") continue;
    path += "/" + part;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;  // nothing there yet, nor below
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

// Skips an entry's data and padding. Data the input does not hold is a cut or damaged archive
// (a size field near the largest number would otherwise wrap the skip round to the start and
// unpack the same header for ever); padding missing at the very end is tolerated.
bool skipData(Stream* p_input, int64_t p_size) {
  if (p_size == 0) return true;
  const int64_t left = p_input->size() - p_input->tell();
  if (p_size < 0 || p_size > left) {
    logError("TAR unpacking error - file appears to be truncated or of incorrect size");
    return false;
  }
  const int64_t padded = std::min(left, p_size + (kBlock - p_size % kBlock) % kBlock);
  return p_input->skip(padded);
}

// Reads an entry's data whole (extended headers and long names, which are small).
bool readSmallData(Stream* p_input, int64_t p_size, std::string& r_data) {
  if (p_size > (1 << 20)) return false;
  r_data.assign(size_t(p_size), '\0');
  if (p_input->read(r_data.data(), p_size) != p_size) return false;
  int64_t rest = p_size % kBlock;
  return rest == 0 || p_input->skip(kBlock - rest);
}

// The record of a POSIX extended header with the given keyword ("path", "linkpath"), empty when
// it has none; a later record overrides an earlier one.
std::string paxRecord(const std::string& p_records, const std::string& p_keyword) {
  const std::string key = p_keyword + "=";
  std::string path;
  size_t at = 0;
  while (at < p_records.size()) {
    size_t space = p_records.find(' ', at);
    if (space == std::string::npos) break;
    long length = std::strtol(p_records.c_str() + at, nullptr, 10);
    if (length <= 0 || at + size_t(length) > p_records.size()) break;
    std::string record = p_records.substr(space + 1, at + size_t(length) - space - 2);  // without the "\n"
    if (record.compare(0, key.size(), key) == 0) path = record.substr(key.size());
    at += size_t(length);
  }
  return path;
}

// Copies a file written by this unpacker to another name below the destination, through the
// safe writer; paths are taken as they stand (no macros).
bool copyUnpackedFile(const std::string& p_source, const std::string& p_target, std::vector<char>& r_buffer) {
  std::FILE* in = openFileUtf8(p_source.c_str(), "rb");
  if (!in) return false;
  SafeFileWriter out(p_target.c_str(), FILE_OPEN_NO_MACROS);
  bool ok = out.isOpen();
  while (ok) {
    const size_t n = std::fread(r_buffer.data(), 1, r_buffer.size(), in);
    if (n > 0 && out.write(r_buffer.data(), int64_t(n)) != int64_t(n)) ok = false;
    if (n < r_buffer.size()) {
      ok = ok && !std::ferror(in);
      break;
    }
  }
  std::fclose(in);
  return ok && out.commit();
}

}  // namespace

bool unpackTar(const char* p_destination, Stream* p_input, uint32_t* r_refused) {
  if (r_refused) *r_refused = 0;
  if (!p_input || !p_destination) return false;
  if (!p_destination[0]) {
    // Entries are written below the destination: an empty one would put them under the root.
    logError("TAR unpacking error - no target folder given");
    return false;
  }
  if (p_input->atEnd()) return true;
  std::string destination = p_destination;
  while (destination.size() > 1 && destination.back() == '/') destination.pop_back();
  std::string longName;  // from an extended header or a GNU long-name entry, for the next entry
  std::string longLink;  // the same for the next entry's link target
  std::vector<char> buffer(kUnpackPiece);

  for (;;) {
    unsigned char header[kBlock];
    if (p_input->read(header, kBlock) != kBlock) return false;
    if (std::memcmp(header, kZeros, kBlock) == 0) return true;

    int64_t stored = headerNumber(header + 148, 8);
    uint32_t unsignedSum = headerSum(header);
    int32_t signedSum = 0;
    for (int i = 0; i < kBlock; ++i) signedSum += (i >= 148 && i < 156) ? ' ' : static_cast<signed char>(header[i]);
    if (stored != int64_t(unsignedSum) && stored != int64_t(signedSum)) {
      logError("TAR unpacking error - damaged header (checksum mismatch)");
      return false;
    }
    int64_t size = headerNumber(header + 124, 12);
    if (size < 0) {
      logError("TAR unpacking error - damaged header (size)");
      return false;
    }
    char type = static_cast<char>(header[156]);
    std::string name = headerText(header, kNameField);
    if (std::memcmp(header + 257, "ustar", 5) == 0) {
      std::string prefix = headerText(header + 345, kPrefixField);
      if (!prefix.empty()) name = prefix + "/" + name;
    }

    // Metadata entries describe the next entry.
    if (type == 'x' || type == 'L') {
      std::string data;
      if (!readSmallData(p_input, size, data)) {
        logError("TAR unpacking error - file appears to be truncated or of incorrect size");
        return false;
      }
      if (type == 'x') {
        longName = paxRecord(data, "path");
        longLink = paxRecord(data, "linkpath");
      } else {
        longName = data.c_str();
      }
      continue;
    }
    if (type == 'K') {
      std::string data;
      if (!readSmallData(p_input, size, data)) {
        logError("TAR unpacking error - file appears to be truncated or of incorrect size");
        return false;
      }
      longLink = data.c_str();
      continue;
    }
    if (type == 'g') {
      if (!skipData(p_input, size)) return false;
      if (p_input->atEnd()) return true;
      continue;
    }
    if (!longName.empty()) name = longName;
    longName.clear();
    std::string linkTarget = longLink.empty() ? headerText(header + 157, kNameField) : longLink;
    longLink.clear();
    // Old (pre-POSIX) archives mark a folder as a file whose name ends in '/'; "./" so marked,
    // with nothing stored, is the packed folder itself.
    const bool slashed = !name.empty() && name.back() == '/';
    while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    const bool oldFolder = slashed && (!name.empty() || size == 0);

    auto refuse = [&](const char* p_why) {
      logError("TAR entry \"%s\" is not unpacked: %s", name.c_str(), p_why);
      if (r_refused) ++*r_refused;
    };

    if (type == '1' || type == '2') {
      std::string target = linkTarget;
      while (target.compare(0, 2, "./") == 0) target.erase(0, 2);
      std::string resolved;
      if (!linkStaysInside(name, target, type == '1', resolved)) {
        logError("TAR entry \"%s\" is not unpacked: it is a link to \"%s\", outside the target folder", name.c_str(),
                 target.c_str());
        if (r_refused) ++*r_refused;
      } else {
        // A hard link names a file stored earlier in the archive (tar stores a file's further
        // names this way), a symbolic link one beside it: that file is written again under
        // this name, as a copy of its own. Links themselves are never made.
        target = resolved;
        const std::string source = destination + "/" + target;
        struct stat st;
        const char* why = unsafeName(name) ? unsafeName(name) : unsafeName(target);
        if (!why && (passesThroughLink(destination, name) || passesThroughLink(destination, target)))
          why = "its path passes through a link";
        if (!why && (::lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
          why = "it links to no file unpacked before it";
        if (why) {
          refuse(why);
        } else {
          const std::string copy = destination + "/" + name;
          const std::string folder = pathFolder(copy.c_str());
          if ((!folder.empty() && !createDirectories(folder.c_str())) || !copyUnpackedFile(source, copy, buffer)) {
            logError("cannot write TAR contents file to \"%s\"", copy.c_str());
            return false;
          }
        }
      }
      if (!skipData(p_input, size)) return false;
      if (p_input->atEnd()) return true;
      continue;
    }
    bool isFile = type == 0 || type == '0' || type == '7';
    bool isFolder = type == '5' || (isFile && oldFolder);
    if (isFolder) isFile = false;
    if (!isFolder && !isFile) {
      // Devices, pipes and unknown kinds are not unpacked.
      if (!skipData(p_input, size)) return false;
      if (p_input->atEnd()) return true;
      continue;
    }
    if (isFolder && (name.empty() || name == ".")) {
      // The packed folder itself ("tar -C folder ."): it is the destination, already there.
      if (!skipData(p_input, size)) return false;
      if (p_input->atEnd()) return true;
      continue;
    }
    if (const char* why = unsafeName(name)) {
      refuse(why);
      if (!skipData(p_input, size)) return false;
      if (p_input->atEnd()) return true;
      continue;
    }
    if (passesThroughLink(destination, name)) {
      refuse("its path passes through a link");
      if (!skipData(p_input, size)) return false;
      if (p_input->atEnd()) return true;
      continue;
    }
    std::string target = destination + "/" + name;
    if (isFolder) {
      if (!createDirectories(target.c_str())) {
        logError("cannot write TAR contents file to \"%s\"", target.c_str());
        return false;
      }
      if (!skipData(p_input, size)) return false;
      if (p_input->atEnd()) return true;
      continue;
    }
    std::string folder = pathFolder(target.c_str());
    if (!folder.empty() && !createDirectories(folder.c_str())) {
      logError("cannot write TAR contents file to \"%s\"", target.c_str());
      return false;
    }
    // A cut entry never replaces a file of the same name that is already there.
    SafeFileWriter file(target.c_str(), FILE_OPEN_NO_MACROS);
    if (!file.isOpen()) {
      logError("cannot write TAR contents file to \"%s\"", target.c_str());
      return false;
    }
    int64_t copied = 0;
    bool truncated = false;
    while (copied < size) {
      int64_t want = std::min(size - copied, kUnpackPiece);
      int64_t n = p_input->read(buffer.data(), want);
      if (n > 0 && file.write(buffer.data(), n) != n) {
        logError("cannot write TAR contents file to \"%s\"", target.c_str());
        return false;
      }
      copied += std::max<int64_t>(n, 0);
      if (n < want) {
        logError("TAR unpacking error - file appears to be truncated or of incorrect size");
        truncated = true;
        break;
      }
    }
    if (!truncated && size % kBlock != 0) p_input->skip(kBlock - size % kBlock);
    if (truncated) return false;
    if (!file.commit()) {
      logError("cannot write TAR contents file to \"%s\"", target.c_str());
      return false;
    }
    if (p_input->atEnd()) return true;
  }
}

}  // namespace orvo
