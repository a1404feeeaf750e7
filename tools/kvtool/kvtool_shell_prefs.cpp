// kvtool shell folders | prefs | recent: the program's folders, its preferences file and its
// recent-files list, read and written as the program does.
#include <clocale>
#include <cstdio>
#include <locale>
#include <string>

#include "app/recentfiles.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/preferences.h"
#include "kvtool.h"
#include "kvtool_shell.h"

namespace kvtool {

namespace {

// The program runs in the user's locale; numbers in its files must not follow it.
void useUserLocale() {
  // The C library and the C++ streams keep separate locale settings, so both are switched. An
  // unknown locale makes setlocale return null and change nothing, whereas the std::locale
  // constructor throws.
  std::setlocale(LC_ALL, "");
  try {
    std::locale::global(std::locale(""));
  } catch (const std::exception&) {
    // A locale the system does not have: stay in "C".
  }
  // Messages go to standard error so that standard output holds the results only.
  kvtool::logToStandardError();
}

// Written by length and not as a format string, so percent signs in the text come out unchanged.
void printText(const orvo::Stringable& p_object) {
  std::string text;
  p_object.toString(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int runShellFolders(const Args& p_args) {
  if (p_args.size() != 1) return fail("shell: usage: kvtool shell folders");
  kvtool::logToStandardError();
  // The folders start-up makes: the shared one, the per-user one (0700), the service folders.
  const std::string shared = orvo::sharedDataFolder();
  // The shared folder is optional: an empty name is skipped and a failure to make it is ignored.
  // The per-user folder below is required, and its mode admits only the owner.
  if (!shared.empty()) orvo::makeDataFolder(shared, 0755);
  const std::string user = orvo::userDataFolder();
  if (user.empty() || !orvo::makeDataFolder(user, 0700)) return fail("shell: folders: no per-user data folder");
  orvo::createServiceFolders();
  std::string desktop, service;
  orvo::getKnownFolderPath(orvo::KNOWN_FOLDER_DESKTOP, desktop);
  orvo::getUserServiceFolder(service);
  std::printf("user=%s\nshared=%s\ndesktop=%s\nservice=%s\nprefs=%s\nrecent=%s\ntemplate=%s\n", user.c_str(),
              shared.c_str(), desktop.c_str(), service.c_str(), orvo::getPreferencesPath().c_str(),
              orvo::getRecentFilesPath().c_str(), orvo::getTemplateScenePath().c_str());
  return 0;
}

// The locale is set before the preferences are read or written, so each verb works under the
// user's number format.
int runShellPrefs(const Args& p_args) {
  useUserLocale();
  const std::string verb = p_args.size() >= 2 ? p_args[1] : "";
  orvo::Preferences& prefs = orvo::preferences();
  if (verb == "read" && p_args.size() == 3) {
    orvo::loadPreferences(prefs, p_args[2].c_str());
    printText(prefs);
    std::printf("keys=64\n");
    return 0;
  }
  if (verb == "set" && p_args.size() >= 5) {
    std::string out;
    if (!option(p_args, "-o", out)) return fail("shell: prefs set: missing -o OUT");
    orvo::loadPreferences(prefs, p_args[2].c_str());
    // Each pair is applied to the loaded preferences in memory; the first bad one returns before
    // anything is written to OUT. The -o and the name after it are stepped over wherever they
    // stand, so an OUT that contains = is not taken for a pair.
    for (size_t i = 3; i < p_args.size(); ++i) {
      if (p_args[i] == "-o") {
        ++i;
        continue;
      }
      // Splits at the first =, so the value may contain more of them: K=a=b sets K to a=b.
      const size_t equals = p_args[i].find('=');
      if (equals == std::string::npos || !prefs.setValue(p_args[i].substr(0, equals), p_args[i].substr(equals + 1)))
        return fail("shell: prefs set: cannot set '" + p_args[i] + "'");
    }
    if (!orvo::savePreferences(prefs, out.c_str())) return fail("shell: prefs set: cannot write " + out);
    printText(prefs);
    std::printf("keys=64\n");
    return 0;
  }
  if (verb == "write-loop" && (p_args.size() == 3 || p_args.size() == 5)) {
    long long count = 0;  // 0: until killed
    std::string value;
    if (option(p_args, "--count", value) && (!parseInt(value, count) || count < 0))
      return fail("shell: prefs write-loop: --count takes a number");
    for (long long i = 1; count == 0 || i <= count; ++i) {
      // Odd rounds write 3 and even rounds 4, so two successive files always differ in content.
      prefs.autoSaveMaxCount = i % 2 ? 3 : 4;
      if (!orvo::savePreferences(prefs, p_args[2].c_str())) return fail("shell: prefs write-loop: write failed");
      std::printf("written=%lld\n", i);
      // Without the flush, lines still in the buffer would be lost when the process is killed, and
      // the reader would count too few finished writes.
      std::fflush(stdout);
    }
    return 0;
  }
  return fail("shell: usage: kvtool shell prefs read IN | set IN KEY=V... -o OUT | write-loop OUT [--count N]");
}

int runShellRecent(const Args& p_args) {
  if (p_args.size() < 4 || p_args[2] != "add") return fail("shell: usage: kvtool shell recent FILE add PATH...");
  kvtool::logToStandardError();
  orvo::RecentFiles recent;
  orvo::loadRecentFiles(recent, p_args[1].c_str());
  for (size_t i = 3; i < p_args.size(); ++i) {
    // Returns before the save below, so one rejected path leaves the file as it was, even if
    // earlier paths were accepted.
    if (!recent.add(p_args[i])) return fail("shell: recent: a path must be non-empty and hold no line break");
  }
  if (!orvo::saveRecentFiles(recent, p_args[1].c_str())) return fail("shell: recent: cannot write " + p_args[1]);
  // Prints the list as it stands after the additions, including entries loaded from the file, not
  // just the paths given.
  for (const std::string& path : recent.paths) std::printf("path=%s\n", path.c_str());
  std::printf("count=%zu\n", recent.paths.size());
  return 0;
}

}  // namespace kvtool
