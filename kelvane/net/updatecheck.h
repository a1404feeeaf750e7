// The news and update check: at start-up the program asks the update host for a small status
// file and, depending on it, downloads a picture announcing a new build or a news item, which
// the news window then shows. Everything runs through the HTTP client and is advanced without
// blocking, once per frame, on the main thread.
//
// The files on the host are "/orvo/autoupdate/kelvane4/" + "status.txt", "news.jpg",
// "patch.jpg" or "patchBeta.jpg". The status file is whitespace-separated key/value tokens:
// News N, NewsLink URL, UpdateVersion N, UpdateVersionBeta N, UpdateHost H, UpdatePathWin P,
// UpdatePathWinBeta P (unknown tokens skipped one by one; reading stops at the first value that
// does not parse).
//
// What this check deliberately does not do here: download, check or start an installer. An
// offered update shows its picture; the installer host and path of the status file are read
// and never contacted. A news link is kept only when it is an "https://" address.
//
// Downloads and the news-version file ".news" live in the per-user service folder (local
// application data + "/Dovrel/kelvane4"), never in a shared one. Responses are capped (1 MiB
// for the status file, 16 MiB for a picture); a status file that is not text is logged
// ("update check: status file unreadable") and ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/http.h"

namespace dovrel {

// The update host (HTTPS, port 443) the program asks.
extern const char* const kUpdateHost;
// This program's build number (the about window's "v4.06 (4064)").
constexpr int32_t kCurrentBuild = 4064;
constexpr uint64_t kStatusFileMaxBytes = uint64_t(1) << 20;
constexpr uint64_t kPictureMaxBytes = uint64_t(16) << 20;
constexpr int32_t kStatusTimeLimit = 15;

// What a check found; copied into the news window when the check ends.
struct UpdateResult {
  std::string imagePath;      // the downloaded picture; empty when none
  std::string newsLink;       // an "https://" link to open for a news item; empty when none
  int32_t updateVersion = 0;  // the build the host offers; 0 when none
  std::string patchPath;      // an installer ready to start; always empty on this platform
};

// The state of one check.
struct UpdateCheck {
  std::unique_ptr<HTTP::Request> statusRequest;
  std::unique_ptr<HTTP::Request> imageRequest;
  std::unique_ptr<HTTP::Request> patchRequest;  // never sent here: no installer is downloaded
  int32_t storedNewsVersion = 0;
  int32_t currentBuild = kCurrentBuild;
  bool allowBeta = false;
  UpdateResult result;
  std::string host;  // the update host
  int32_t port = 443;
};

// The status file's fields.
struct UpdateStatus {
  int32_t news = 0;
  std::string newsLink;
  int32_t updateVersion = 0;
  int32_t updateVersionBeta = 0;
  std::string updateHost;
  std::string updatePathWin;
  std::string updatePathWinBeta;
};

// Reads the status text as described above; false when it is not text (a NUL or another control
// character than blanks and line ends), the fields then untouched.
bool parseUpdateStatus(const char* p_text, size_t p_size, UpdateStatus& r_status);

// Starts a check against p_host ("name" for HTTPS on 443, or "name:port", which the caller
// uses to point checks elsewhere, plain HTTP unless the port is 443): reads the stored news
// version, takes updateCheckAllowBeta from the preferences and sends the status request with
// its 15-second limit. Null when p_host is not a host or host:port.
std::unique_ptr<UpdateCheck> startUpdateCheck(const std::string& p_host = kUpdateHost);

// A GET of the host's file p_name with the time limit (-1: none) and a size cap.
std::unique_ptr<HTTP::Request> requestUpdateFile(const UpdateCheck& p_check, const char* p_name, int32_t p_limit,
                                                 uint64_t p_maxBytes);

// Advances the check without blocking; true once it has ended, with r_result filled and the
// check deleted (r_check null). True at once for no check.
bool checkForUpdate(std::unique_ptr<UpdateCheck>& r_check, UpdateResult& r_result);

// Writes the response body as the whole new contents of the file (temporary file beside it,
// then renamed); false for no path, no result or an empty body. A file that cannot be written
// is reported through printMessage ("cannot write file '%s'").
bool writeResponseToFile(const std::string& p_path, const HTTP::Result* p_result);

// The per-user service folder (made when missing); empty when there is none.
std::string updateFolder();
// The news version last shown ("newsVersion N" in ".news"); 0 when absent or unreadable.
int32_t readNewsVersion();
// Rewrites ".news" as "newsVersion N\n"; false when it cannot be written.
bool writeNewsVersion(int32_t p_version);

}  // namespace dovrel
