#include "library/libraryassetjob.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <chrono>

#include "core/filesystem.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/safefilewriter.h"
#include "core/tar.h"
#include "gui/librarydownloads.h"
#include "library/libraryfetch.h"
#include "library/libraryfilehelpers.h"

namespace orvo {

namespace {

constexpr size_t kInflateStep = size_t(64) << 20;

std::string newGuidText() {
  std::random_device device;
  std::mt19937_64 generator((uint64_t(device()) << 32) ^ device());
  uint64_t high = generator(), low = generator();
  char text[40];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%04X-%012llX}", unsigned(high >> 32), unsigned((high >> 16) & 0xffff),
                unsigned(high & 0xffff), unsigned(low >> 48), (unsigned long long)(low & 0xffffffffffffULL));
  return text;
}

// Octal number of a TAR header field; -1 when it holds anything else.
int64_t octalField(const unsigned char* p_field, size_t p_length) {
  int64_t value = 0;
  size_t i = 0;
  while (i < p_length && (p_field[i] == ' ' || p_field[i] == 0)) {
    if (p_field[i] == 0) return 0;
    ++i;
  }
  bool any = false;
  for (; i < p_length && p_field[i] >= '0' && p_field[i] <= '7'; ++i) {
    value = value * 8 + (p_field[i] - '0');
    if (value > (int64_t(1) << 40)) return -1;
    any = true;
  }
  for (; i < p_length; ++i)
    if (p_field[i] != ' ' && p_field[i] != 0) return -1;
  return any ? value : 0;
}

std::string fieldText(const unsigned char* p_field, size_t p_length) {
  size_t n = 0;
  while (n < p_length && p_field[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p_field), n);
}

bool nameStaysInside(const std::string& p_name, std::string& r_why) {
  if (p_name.empty()) {
    r_why = "an entry has no name";
    return false;
  }
  if (p_name[0] == '/' || p_name.find('\\') != std::string::npos || p_name.find(':') != std::string::npos) {
    r_why = "entry \"" + p_name + "\" is not a relative path";
    return false;
  }
  size_t start = 0;
  while (start <= p_name.size()) {
    size_t slash = p_name.find('/', start);
    std::string segment = p_name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment == "..") {
      r_why = "entry \"" + p_name + "\" climbs out of its folder";
      return false;
    }
    for (unsigned char c : segment)
      if (c < 0x20) {
        r_why = "entry \"" + p_name + "\" holds a control character";
        return false;
      }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

// The record of a POSIX extended header with the given keyword ("path", "linkpath"), else
// empty. A later record overrides an earlier one, as the unpacker reads them: the name checked
// is the name written.
std::string paxRecord(const std::string& p_data, const std::string& p_keyword) {
  const std::string key = p_keyword + "=";
  std::string value;
  size_t position = 0;
  while (position < p_data.size()) {
    size_t space = p_data.find(' ', position);
    if (space == std::string::npos) break;
    long length = std::strtol(p_data.c_str() + position, nullptr, 10);
    if (length <= 0 || position + size_t(length) > p_data.size()) break;
    std::string record = p_data.substr(space + 1, position + size_t(length) - space - 2);
    if (record.compare(0, key.size(), key) == 0) value = record.substr(key.size());
    position += size_t(length);
  }
  return value;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as newGuidText writes it, alone or followed by ".old".
bool isDownloadFolderName(const std::string& p_name) {
  static const char kShape[] = "{HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH}";
  const size_t length = sizeof(kShape) - 1;
  if (p_name.size() != length && !(p_name.size() == length + 4 && p_name.compare(length, 4, ".old") == 0))
    return false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(p_name[i]);
    if (kShape[i] == 'H' ? !std::isxdigit(c) : c != static_cast<unsigned char>(kShape[i])) return false;
  }
  return true;
}

void removeDeadDownloadFoldersBelow(const std::string& p_folder, LibraryFolderChain& r_chain, int p_depth) {
  if (p_depth > 32 || !r_chain.enter(p_folder)) return;
  std::vector<std::string> dead, below;
  const LibraryFolderListing listing = listLibraryFolder(p_folder);
  const bool asset = listing.described, hasContents = listing.hasContents;
  for (const auto& [name, path] : listing.folders) {
    if (name[0] == '.') continue;
    // Folders are walked as the library scan walks them.
    if (isDownloadFolderName(name))
      dead.push_back(path);
    else if (name != "contents")
      below.push_back(path);
  }
  if (!dead.empty()) {
    AssetFolderLock lock(p_folder, true);
    if (lock.held() && asset && !hasContents) {
      // Where the file system cannot exchange two folders, an update puts the old contents aside
      // before it moves the new ones in: killed between the two, the described asset has no
      // contents but its old ones, aside. They go back in place.
      std::vector<std::string> aside;
      for (const std::string& folder : dead)
        if (folder.size() > 4 && folder.compare(folder.size() - 4, 4, ".old") == 0) aside.push_back(folder);
      std::error_code renamed;
      if (aside.size() == 1) std::filesystem::rename(aside[0], p_folder + "/contents", renamed);
      if (aside.size() == 1 && !renamed) {
        logWarning("restoring the contents of %s, left aside by an update that did not finish", p_folder.c_str());
        dead.erase(std::find(dead.begin(), dead.end(), aside[0]));
      }
    }
    if (lock.held())
      for (const std::string& folder : dead) {
        logWarning("removing %s, left by a download that did not finish", folder.c_str());
        deleteTree(folder.c_str());
      }
  }
  // Nothing but the contents lies below an asset's own folder.
  if (!asset)
    for (const std::string& folder : below) removeDeadDownloadFoldersBelow(folder, r_chain, p_depth + 1);
  r_chain.leave();
}

void makeFilesReadOnlyData(const std::string& p_folder) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(p_folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::filesystem::path& path = it->path();
    if (it->is_symlink(error)) continue;
    ::chmod(path.c_str(), it->is_directory(error) ? 0755 : 0644);
  }
}

bool writeWholeFile(const std::string& p_path, const std::string& p_bytes) {
  SafeFileWriter file(p_path.c_str(), FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) return false;
  if (file.write(p_bytes.data(), int64_t(p_bytes.size())) != int64_t(p_bytes.size())) return false;
  return file.commit();
}

// Previews must look like the image type their name says.
bool previewHasSignature(const std::string& p_name, const std::string& p_bytes) {
  std::string lower = p_name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto endsWith = [&](const char* p_end) {
    size_t n = std::strlen(p_end);
    return lower.size() >= n && lower.compare(lower.size() - n, n, p_end) == 0;
  };
  if (endsWith(".png")) return p_bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
  if (endsWith(".jpg") || endsWith(".jpeg")) return p_bytes.size() >= 3 && p_bytes.compare(0, 3, "\xff\xd8\xff", 3) == 0;
  return false;
}

}  // namespace

void removeDeadDownloadFolders(const std::string& p_root) {
  std::string root = p_root;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty()) return;
  LibraryFolderChain chain;
  removeDeadDownloadFoldersBelow(root, chain, 0);
}

InflatedBlock::~InflatedBlock() { std::free(data); }

bool inflateGzip(const std::string& p_input, uint64_t p_limit, InflatedBlock& r_output, std::string& r_why) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    r_why = "inflate could not start";
    return false;
  }
  size_t start = std::min<uint64_t>(p_limit, p_input.size() + p_input.size() / 2 + 1);
  r_output.data = static_cast<char*>(std::malloc(std::max<size_t>(start, 1)));
  r_output.capacity = r_output.data ? std::max<size_t>(start, 1) : 0;
  r_output.size = 0;
  // The input goes to zlib in pieces of at most 1 GiB; handed counts the bytes given so far.
  size_t handed = 0;
  auto feed = [&]() {
    if (stream.avail_in != 0 || handed == p_input.size()) return;
    size_t piece = std::min<size_t>(p_input.size() - handed, 1u << 30);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p_input.data()) + handed);
    stream.avail_in = uInt(piece);
    handed += piece;
  };
  feed();
  int code = Z_OK;
  while (r_output.data) {
    if (r_output.size == r_output.capacity) {
      if (r_output.capacity >= p_limit) {
        r_why = "larger than " + std::to_string(p_limit) + " bytes inflated";
        inflateEnd(&stream);
        return false;
      }
      size_t grown = size_t(std::min<uint64_t>(p_limit, uint64_t(r_output.capacity) + kInflateStep));
      char* bigger = static_cast<char*>(std::realloc(r_output.data, grown));
      if (!bigger) {
        r_why = "out of memory";
        inflateEnd(&stream);
        return false;
      }
      r_output.data = bigger;
      r_output.capacity = grown;
    }
    size_t room = std::min<size_t>(r_output.capacity - r_output.size, 1u << 30);
    stream.next_out = reinterpret_cast<Bytef*>(r_output.data + r_output.size);
    stream.avail_out = uInt(room);
    code = inflate(&stream, Z_NO_FLUSH);
    r_output.size += room - stream.avail_out;
    feed();
    if (code == Z_STREAM_END) {
      // A gzip file may hold several members, one after the other (pigz, or files joined with
      // cat): the archive is all of them. Zeros after the last member are padding.
      const size_t rest = p_input.size() - handed + stream.avail_in;
      if (rest == 0 || p_input.find_first_not_of('\0', p_input.size() - rest) == std::string::npos) break;
      if (inflateReset(&stream) != Z_OK) break;
      code = Z_OK;
      continue;
    }
    if (code != Z_OK && code != Z_BUF_ERROR) break;
    if (code == Z_BUF_ERROR && stream.avail_in == 0 && stream.avail_out != 0) break;  // input ended early
  }
  inflateEnd(&stream);
  if (code != Z_STREAM_END) {
    r_why = "not a complete gzip stream";
    return false;
  }
  return true;
}

bool checkTarArchive(const char* p_data, size_t p_size, std::string& r_why) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(p_data);
  size_t position = 0;
  std::string longName, longLink;
  std::set<std::string> files;  // regular files so far, which a hard link may name
  static const unsigned char kZero[512] = {};
  for (;;) {
    if (position == p_size) return true;  // the end without the zero blocks: unpackTar stops there too
    if (position + 512 > p_size) {
      r_why = "a header is cut short";
      return false;
    }
    const unsigned char* header = data + position;
    if (std::memcmp(header, kZero, 512) == 0) return true;
    int64_t stored = octalField(header + 148, 8);
    uint32_t sum = 0;
    int32_t signedSum = 0;
    for (int i = 0; i < 512; ++i) {
      unsigned char c = (i >= 148 && i < 156) ? ' ' : header[i];
      sum += c;
      signedSum += (i >= 148 && i < 156) ? ' ' : static_cast<signed char>(header[i]);
    }
    if (stored < 0 || (stored != int64_t(sum) && stored != int64_t(signedSum))) {
      r_why = "a header is damaged";
      return false;
    }
    int64_t size = octalField(header + 124, 12);
    if (size < 0) {
      r_why = "a header is damaged";
      return false;
    }
    const uint64_t padded = (uint64_t(size) + 511) / 512 * 512;  // a size near the largest number must not wrap
    if (position + 512 + padded > p_size && position + 512 + size_t(size) > p_size) {
      r_why = "an entry is cut short";
      return false;
    }
    char type = char(header[156]);
    std::string name = fieldText(header, 100);
    if (std::memcmp(header + 257, "ustar", 5) == 0) {
      std::string prefix = fieldText(header + 345, 155);
      if (!prefix.empty()) name = prefix + "/" + name;
    }
    const char* body = p_data + position + 512;
    position += 512 + std::min(padded, p_size - position - 512);
    if (type == 'x' || type == 'L' || type == 'K') {
      std::string text(body, size_t(size));
      if (type == 'x') {
        longName = paxRecord(text, "path");
        longLink = paxRecord(text, "linkpath");
      } else {
        (type == 'L' ? longName : longLink) = text.c_str();
      }
      continue;
    }
    if (type == 'g') continue;
    if (!longName.empty()) name = longName;
    longName.clear();
    std::string target = longLink.empty() ? fieldText(header + 157, 100) : longLink;
    longLink.clear();
    // An old-style folder, a file whose name ends in '/', is a folder to the unpacker as well.
    const bool slashed = !name.empty() && name.back() == '/';
    while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    while (target.compare(0, 2, "./") == 0) target.erase(0, 2);
    if (type == '1') {
      // A further name of a file stored before it, which the unpacker writes as a copy.
      if (!nameStaysInside(name, r_why)) return false;
      if (!files.count(target)) {
        r_why = "entry \"" + name + "\" links to \"" + target + "\", which is no file before it";
        return false;
      }
      files.insert(name);
      continue;
    }
    if (type == '2') {
      r_why = "entry \"" + name + "\" is a link";
      return false;
    }
    if (!(type == 0 || type == '0' || type == '7' || type == '5')) {
      r_why = "entry \"" + name + "\" is not a file or folder";
      return false;
    }
    const bool folder = type == '5' || (slashed && (!name.empty() || size == 0));
    if (folder && name.empty()) continue;  // "./" itself
    if (!nameStaysInside(name, r_why)) return false;
    if (folder)
      files.erase(name);
    else
      files.insert(name);
  }
}

Library::AssetJob::~AssetJob() = default;

bool Library::AssetJob::unpackPayload(const std::string& p_body, const std::string& p_temporary) {
  InflatedBlock archive;
  std::string why;
  if (!inflateGzip(p_body, limits.maxUnpack, archive, why) || archive.size == 0) {
    failure = why.empty() ? "nothing inflated" : why;
    return false;
  }
  if (!checkTarArchive(archive.data, archive.size, why)) {
    failure = why;
    return false;
  }
  if (!createDirectories(p_temporary.c_str())) {
    failure = "cannot create the folder";
    return false;
  }
  MemoryReadStream input(archive.data, int64_t(archive.size));
  uint32_t refused = 0;
  if (!unpackTar(p_temporary.c_str(), &input, &refused) || refused != 0) {
    failure = "the archive did not unpack";
    return false;
  }
  makeFilesReadOnlyData(p_temporary);
  return true;
}

bool Library::AssetJob::runPayload(Node* p_description) {
  const std::string path = relativePath + p_description->mainFile;
  auto fail = [&](const std::string& p_message) {
    logError("%s", p_message.c_str());
    failure = p_message;
    payloadFailed = true;
    return false;
  };
  if (p_description->mainFile.empty()) return fail("cannot retrieve asset payload (no payload file) (" + relativePath + ")");

  LibraryFetch fetch;
  fetch.host = host;
  fetch.port = port;
  fetch.path = path;
  fetch.version = p_description->version;
  // The token goes only where nobody can read it on the way.
  const bool privateLine = port == 443 || host == "127.0.0.1";
  fetch.headers.push_back({"pellivar-auth", (authToken.empty() || !privateLine) ? std::string("nil") : authToken});
  fetch.headers.push_back({"pellivar-product", Library::productIdentifier()});
  fetch.stallSeconds = limits.stallSeconds;
  fetch.cancel = cancel;
  fetch.received = &received;
  fetch.total = &total;
  m_requestRunning = true;
  runLibraryFetch(fetch);
  m_requestRunning = false;

  if (!fetch.failure.empty()) return fail("cannot retrieve asset payload (" + fetch.failure + ") (" + path + ")");
  if (fetch.status < 200 || fetch.status > 299 || fetch.body.empty())
    return fail("cannot retrieve asset payload (HTTP " + std::to_string(fetch.status) + ") (" + path + ")");

  // Held until the new contents are in place and the folders aside are gone: the start-up
  // clean-up of other processes leaves this asset folder alone meanwhile.
  AssetFolderLock building(expandedFolder, false);
  const std::string temporary = expandedFolder + newGuidText() + "/";
  const std::string contents = expandedFolder + "contents/";
  if (!unpackPayload(fetch.body, temporary)) {
    deleteTree(temporary.c_str());
    return fail("asset contents failed to unpack to " + temporary + " (" + failure + ")");
  }
  fetch.body.clear();
  fetch.body.shrink_to_fit();

  // Swap: the new contents take the old ones' place in one step where the file system can, and
  // the old contents stay beside them until the description is in place.
  std::error_code error;
  const std::string built = temporary.substr(0, temporary.size() - 1);
  const std::string contentsFolder = contents.substr(0, contents.size() - 1);
  const bool hadContents = std::filesystem::exists(contents, error);
  std::string old;  // where the old contents are while the new ones are in place
  bool moved = false;
  if (hadContents) {
    moved = replaceLibraryFolder(built, contentsFolder, expandedFolder + newGuidText() + ".old", old);
  } else {
    std::filesystem::rename(built, contentsFolder, error);
    moved = !error;
  }
  if (!moved) {
    deleteTree(temporary.c_str());
    return fail("asset contents failed to move to " + contents);
  }
  auto restore = [&]() {
    if (!hadContents) {
      deleteTree(contents.c_str());
      return;
    }
    std::string replaced;
    if (replaceLibraryFolder(old, contentsFolder, expandedFolder + newGuidText() + ".old", replaced))
      deleteTree(replaced.c_str());
  };

  SmartReference<Node> written(new Node(*p_description));
  cJSON* json = written->toJSON();
  char* text = cJSON_Print(json);
  cJSON_Delete(json);
  bool ok = text && writeWholeFile(expandedFolder + "info.json", text);
  cJSON_free(text);
  if (!ok) {
    restore();
    return fail("cannot write metadata file to " + expandedFolder);
  }
  if (hadContents) deleteTree(old.c_str());
  result = written;
  return true;
}

void Library::AssetJob::run() {
  // Dependencies were queued first, so their jobs started before this one: waiting for them
  // cannot hold up a worker they need.
  for (const std::shared_ptr<std::atomic<bool>>& flag : waitFor)
    while (!flag->load() && !(cancel && cancel->load())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  runSteps();
  ran->store(true);
}

void Library::AssetJob::runSteps() {
  if (cancel && cancel->load()) {
    if (flags & kLibraryPayload) {
      failure = "cannot retrieve asset payload (cancelled) (" + relativePath + ")";
      logError("%s", failure.c_str());
      payloadFailed = true;
    }
    return;
  }
  Node* s = description.get();
  // 1. The current description, when the index knows a newer version.
  if (s->version < s->indexVersion) {
    LibraryFetch fetch;
    fetch.host = host;
    fetch.port = port;
    fetch.path = relativePath + "info.json";
    fetch.version = s->indexVersion;
    fetch.stallSeconds = limits.stallSeconds;
    fetch.maxBytes = 1u << 20;
    fetch.cancel = cancel;
    if (runLibraryFetch(fetch)) {
      SmartReference<Node> fresh = Library::parseDescription(fetch.body.data(), fetch.body.size(), limits);
      if (fresh && !fresh->isFolder()) {
        fresh->indexVersion = s->indexVersion;
        fresh->name = s->name;  // the entry's key in the tree stays what the tree knows
        fresh->filter = s->filter;  // the colour label is the user's, not the server's
        description = fresh;
        s = fresh.get();
      }
    }
  }
  // 2, 3. Previews: only files that look like their image type, of a sane size.
  auto fetchPreview = [&](const std::string& p_name) {
    if (p_name.empty() || (cancel && cancel->load())) return;
    LibraryFetch fetch;
    fetch.host = host;
    fetch.port = port;
    fetch.path = relativePath + p_name;
    fetch.version = s->version;
    fetch.stallSeconds = limits.stallSeconds;
    fetch.maxBytes = limits.maxPreviewBytes;
    fetch.cancel = cancel;
    if (!runLibraryFetch(fetch)) return;
    if (!previewHasSignature(p_name, fetch.body)) {
      logWarning("asset preview %s%s ignored: not an image of its type", relativePath.c_str(), p_name.c_str());
      return;
    }
    createDirectories(expandedFolder.c_str());
    writeWholeFile(expandedFolder + p_name, fetch.body);
  };
  if (flags & (kLibrarySmallPreview | kLibraryRefreshPreview)) fetchPreview(s->previewSmall);
  if (flags & kLibraryLargePreview) fetchPreview(s->previewLarge);
  // 4. The payload.
  if (flags & kLibraryPayload) runPayload(s);
}

void Library::AssetJob::finish(bool p_failed, const std::string& p_why) {
  bool ok = !p_failed && !payloadFailed;
  if (p_failed && !p_why.empty()) logError("%s", p_why.c_str());
  if (node && (flags & kLibraryPayload)) {
    if (ok && result) {
      node->name = result->name;
      node->author = result->author;
      node->link = result->link;
      node->version = result->version;
      node->kind = result->kind;
      node->requiredClient = result->requiredClient;
      node->tags = result->tags;
      node->mainFile = result->mainFile;
      node->previewSmall = result->previewSmall;
      node->previewLarge = result->previewLarge;
      node->dependencies = result->dependencies;
      node->installed = 1;
      node->updateAvailable = 0;
      logWarning("asset %s download complete", relativePath.c_str());
    } else {
      ok = false;
      // An update that did not arrive leaves the old version in place, still behind the index.
      if (node->installed && node->version < node->indexVersion) node->updateAvailable = 1;
    }
    // Failed or not, the asset is no longer queued: a retry may queue it again.
    node->queued = 0;
    node->bytesReceived = 0;
    node->bytesTotal = 0;
  }
  if (record) {
    record->active = false;
    for (SmartReference<LibraryDownload>& slot : libraryDownloads())
      if (slot.get() == record.get()) slot = nullptr;
    record = nullptr;
  }
  ++library->m_downloadsCompleted;
  if (callback) callback(node.get(), ok);
}

}  // namespace orvo
