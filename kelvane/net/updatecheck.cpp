/*
 * Asks the update server for a small status file and, when it announces a newer build or unseen
 * news, downloads one picture to show for it. startUpdateCheck() sends the first request; the
 * caller then repeats checkForUpdate() until it returns true, each call moving the UpdateCheck on
 * by polling. The status text goes through parseUpdateStatus() into an UpdateStatus, which decides
 * the picture. The last news version asked for is kept in the file .news in updateFolder(), where
 * the pictures go too.
 */
#include "net/updatecheck.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/filestream.h"
#include "core/knownfolders.h"
#include "core/preferences.h"
#include "core/safefilewriter.h"
#include "net/printmessage.h"

namespace dovrel {

const char* const kUpdateHost = "updates.dovrel.com";

namespace {

constexpr const char* kUpdatePath = "/orvo/autoupdate/kelvane4/";
constexpr int kPictureNames = 100;

bool isSpace(char p_c) { return p_c == ' ' || p_c == '\t' || p_c == '\n' || p_c == '\r' || p_c == '\v' || p_c == '\f'; }

// Whole-token decimal integer in the 32-bit range.
bool parseInteger(const std::string& p_token, int32_t& r_value) {
  // strtol turns an empty string into 0 with end at the terminator, which would pass the test
  // below as a number.
  if (p_token.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(p_token.c_str(), &end, 10);
  // Rejects partly read tokens ("12a" leaves end at 'a') and, where long has 64 bits, values such
  // as 3000000000 that strtol itself accepts.
  if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  r_value = int32_t(value);
  return true;
}

bool is2xx(const HTTP::Result* p_result) { return p_result && p_result->status >= 200 && p_result->status <= 299; }

// A 2xx answer whose body was dropped (above its cap, out of memory) is worth a line in the log.
void reportDroppedBody(const HTTP::Result* p_result) {
  if (is2xx(p_result) && !p_result->data && !p_result->timedOut && !p_result->message.empty())
    printMessage("update check: %s", p_result->message.c_str());
}

// Splits "name" or "name:port"; false when it is neither.
bool splitHost(const std::string& p_text, std::string& r_host, int32_t& r_port) {
  size_t colon = p_text.rfind(':');
  r_host = p_text.substr(0, colon);
  r_port = 443;
  if (colon != std::string::npos) {
    const std::string port = p_text.substr(colon + 1);
    // Five digits at most keep atoi within range; the test after it then refuses values such as 0
    // or 70000.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    r_port = std::atoi(port.c_str());
    if (r_port < 1 || r_port > 65535) return false;
  }
  if (r_host.empty() || r_host.size() > 253) return false;
  for (char c : r_host) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '.' && c != '-') return false;
  }
  return true;
}

std::string picturePath(const std::string& p_folder, int p_index) { return p_folder + "/image" + std::to_string(p_index) + ".jpg"; }

}  // namespace

// Reads whitespace-separated key and value tokens, matched by exact case. r_status is written only
// on success, and a control character other than whitespace refuses the whole text. A key without
// a usable value ends the reading but still returns true with the fields gathered so far: "News 5
// UpdateVersion x" gives news 5 and leaves the rest at their defaults. When a key repeats, the
// last value wins.
bool parseUpdateStatus(const char* p_text, size_t p_size, UpdateStatus& r_status) {
  if (!p_text) return false;
  for (size_t i = 0; i < p_size; ++i) {
    unsigned char c = static_cast<unsigned char>(p_text[i]);
    if ((c < 0x20 && !isSpace(char(c))) || c == 0x7F) return false;
  }
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < p_size) {
    while (i < p_size && isSpace(p_text[i])) ++i;
    size_t start = i;
    while (i < p_size && !isSpace(p_text[i])) ++i;
    if (i > start) tokens.emplace_back(p_text + start, i - start);
  }
  UpdateStatus status;
  struct IntKey {
    const char* key;
    int32_t UpdateStatus::*field;
  } const intKeys[] = {{"News", &UpdateStatus::news},
                       {"UpdateVersion", &UpdateStatus::updateVersion},
                       {"UpdateVersionBeta", &UpdateStatus::updateVersionBeta}};
  struct TextKey {
    const char* key;
    std::string UpdateStatus::*field;
  } const textKeys[] = {{"NewsLink", &UpdateStatus::newsLink},
                        {"UpdateHost", &UpdateStatus::updateHost},
                        {"UpdatePathWin", &UpdateStatus::updatePathWin},
                        {"UpdatePathWinBeta", &UpdateStatus::updatePathWinBeta}};
  size_t t = 0;
  bool stopped = false;
  while (t < tokens.size() && !stopped) {
    const std::string& key = tokens[t];
    bool known = false;
    for (const IntKey& entry : intKeys) {
      if (key != entry.key) continue;
      known = true;
      if (t + 1 >= tokens.size() || !parseInteger(tokens[t + 1], status.*entry.field)) stopped = true;
    }
    for (const TextKey& entry : textKeys) {
      if (key != entry.key) continue;
      known = true;
      if (t + 1 >= tokens.size()) stopped = true;
      else status.*entry.field = tokens[t + 1];
    }
    // A value is consumed with its key, so it is not itself taken for a key: "NewsLink News 3"
    // sets newsLink to "News" and then skips "3".
    t += known ? 2 : 1;  // an unknown token is skipped alone
  }
  r_status = status;
  return true;
}

// An empty string means no usable folder; callers must test for it, or their paths would start at
// the root ("/.news").
std::string updateFolder() {
  std::string folder;
  orvo::getUserServiceFolder(folder);
  if (folder.empty() || !orvo::makeDataFolder(folder, 0700)) return std::string();
  return folder;
}

// Each failure gives 0, so a News number above 0 then counts as unseen.
int32_t readNewsVersion() {
  std::string folder = updateFolder();
  if (folder.empty()) return 0;
  orvo::FileStream file((folder + "/.news").c_str(), orvo::FILE_MODE_READ, orvo::FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) return 0;
  char text[256] = {};
  int64_t size = file.read(text, sizeof(text) - 1);
  if (size <= 0) return 0;
  text[size] = '\0';
  int version = 0;
  // "%i": decimal, hexadecimal with 0x, octal with a leading 0, as the file has always been read.
  return std::sscanf(text, "newsVersion %i", &version) == 1 ? int32_t(version) : 0;
}

bool writeNewsVersion(int32_t p_version) {
  std::string folder = updateFolder();
  if (folder.empty()) return false;
  std::string path = folder + "/.news";
  std::string text = "newsVersion " + std::to_string(p_version) + "\n";
  orvo::SafeFileWriter writer(path.c_str(), orvo::FILE_OPEN_NO_MACROS);
  if (!writer.isOpen() || writer.write(text.data(), int64_t(text.size())) != int64_t(text.size()) || !writer.commit()) {
    printMessage("cannot write file '%s'", path.c_str());
    return false;
  }
  return true;
}

bool writeResponseToFile(const std::string& p_path, const HTTP::Result* p_result) {
  if (p_path.empty() || !p_result || !p_result->data) return false;
  // received is the body length without the trailing zero byte, so the terminator stays out of the
  // file.
  uint64_t size = p_result->received.load();
  if (size == 0) return false;
  orvo::SafeFileWriter writer(p_path.c_str(), orvo::FILE_OPEN_NO_MACROS);
  if (!writer.isOpen()) {
    printMessage("cannot write file '%s'", p_path.c_str());
    return false;
  }
  return writer.write(p_result->data, int64_t(size)) == int64_t(size) && writer.commit();
}

std::unique_ptr<HTTP::Request> requestUpdateFile(const UpdateCheck& p_check, const char* p_name, int32_t p_limit,
                                                 uint64_t p_maxBytes) {
  HTTP::RequestDesc desc;
  desc.method = "GET";
  desc.host = p_check.host;
  desc.port = p_check.port;
  desc.path = std::string(kUpdatePath) + p_name;
  desc.timeout = p_limit;
  desc.maxBytes = p_maxBytes;
  return HTTP::send(desc);
}

// Null means the host text was refused; checkForUpdate() treats that as a check already finished
// and leaves r_result untouched.
std::unique_ptr<UpdateCheck> startUpdateCheck(const std::string& p_host) {
  auto check = std::make_unique<UpdateCheck>();
  if (!splitHost(p_host, check->host, check->port)) {
    printMessage("update check: '%s' is not a host name or host:port", p_host.c_str());
    return nullptr;
  }
  check->storedNewsVersion = readNewsVersion();
  check->currentBuild = kCurrentBuild;
  check->allowBeta = orvo::preferences().updateCheckAllowBeta;
  check->statusRequest = requestUpdateFile(*check, "status.txt", kStatusTimeLimit, kStatusFileMaxBytes);
  return check;
}

// Returns true when nothing is left in flight, and only then fills r_result and frees the check.
// One call can run through several steps: a status answer that calls for a picture sends its
// request and polls it at once.
bool checkForUpdate(std::unique_ptr<UpdateCheck>& r_check, UpdateResult& r_result) {
  if (!r_check) return true;
  UpdateCheck& check = *r_check;

  // 1. The status file.
  if (check.statusRequest) {
    if (HTTP::Result* status = HTTP::pollResult(check.statusRequest.get())) {
      UpdateStatus fields;
      bool readable = true;
      if (is2xx(status) && status->data && status->received.load() > 0) {
        readable = parseUpdateStatus(status->data, size_t(status->received.load()), fields);
        if (!readable) printMessage("update check: status file unreadable");
      }
      reportDroppedBody(status);
      // With allowBeta, updateVersion 100 and updateVersionBeta 105, the beta's version and path
      // replace the normal ones, provided it has a path; from here on both kinds share one test.
      bool useBeta = check.allowBeta && fields.updateVersionBeta > fields.updateVersion && !fields.updatePathWinBeta.empty();
      if (useBeta) {
        fields.updatePathWin = fields.updatePathWinBeta;
        fields.updateVersion = fields.updateVersionBeta;
      }
      check.result.updateVersion = fields.updateVersion;
      // Only a web address over TLS is ever opened from the news picture.
      check.result.newsLink = fields.newsLink.rfind("https://", 0) == 0 ? fields.newsLink : std::string();
      // News is considered only when no complete update is on offer: a newer build, a host and a
      // path are all required.
      if (fields.updateVersion > check.currentBuild && !fields.updateHost.empty() && !fields.updatePathWin.empty()) {
        // An update: its picture only. The installer (UpdateHost, UpdatePathWin) is not fetched here.
        check.imageRequest = requestUpdateFile(check, useBeta ? "patchBeta.jpg" : "patch.jpg", -1, kPictureMaxBytes);
      } else if (fields.news > check.storedNewsVersion) {
        check.imageRequest = requestUpdateFile(check, "news.jpg", -1, kPictureMaxBytes);
        // Stored as soon as the picture is asked for, so the next check compares against this
        // version whatever becomes of the download.
        writeNewsVersion(fields.news);
      } else {
        check.result.newsLink.clear();
      }
      check.statusRequest.reset();
    }
  }

  // 2. The picture.
  if (check.imageRequest) {
    if (HTTP::Result* image = HTTP::pollResult(check.imageRequest.get())) {
      reportDroppedBody(image);
      std::string folder = is2xx(image) && image->data && image->received.load() > 0 ? updateFolder() : std::string();
      // Takes the first of image0.jpg to image99.jpg that can be written; a name that fails to
      // open or commit just moves on to the next.
      for (int i = 0; !folder.empty() && i < kPictureNames; ++i) {
        if (writeResponseToFile(picturePath(folder, i), image)) {
          check.result.imagePath = picturePath(folder, i);
          break;
        }
      }
      check.imageRequest.reset();
    }
  }

  // 3. The installer request is never made on this platform.
  if (check.patchRequest) check.patchRequest.reset();

  if (check.statusRequest || check.imageRequest || check.patchRequest) return false;
  r_result = check.result;
  // check refers to the object freed here, so the result has to be copied first.
  r_check.reset();
  return true;
}

}  // namespace dovrel
