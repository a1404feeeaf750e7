// kvtool lib: the asset library against two folders and a server.
// Every verb takes --local DIR --user DIR --server HOST:PORT|none --token T --max-unpack N
// --stall S, sets the library up, refreshes the index and prints the tree (one "node ..." line
// per entry, depth first) before its last line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/headlessmode.h"
#include "core/path.h"
#include "core/preferences.h"
#include "gui/shell.h"
#include "image/resize.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_libassets.h"
#include "library/library.h"
#include "library/librarynode.h"

namespace {

using orvo::Library;
using orvo::SmartReference;

const char* const kUsage =
    "lib refresh|download ASSET... [--flags payload,small,large,refresh] [--seconds S] [--progress]\n"
    "lib update ASSET|--all [--seconds S] | remove ASSET [--flags ...] | find PATH | valid ASSET\n"
    "lib describe IN.json -o OUT.json\n"
    "lib add KIND NAME --from FILE [--subfolder S] [--author A] [--tags T] [--extension E] [--thumb PNG|none]\n"
    "        [--answer yes|no] [--fail]\n"
    "lib move ASSET NEWNAME SUBFOLDER | reset local|user\n"
    LIB_ASSET_USAGE
    "  (every verb: --local DIR --user DIR --server HOST:PORT|none --token T --max-unpack N --stall S)";

// What takeOptions makes of the command line. options is keyed by the option word with its dashes,
// so lookups use "--local" and not "local", and an option given twice keeps its last value.
struct Setup {
  std::vector<std::string> words;  // the verb's own arguments without the options
  std::map<std::string, std::string> options;
  bool progress = false;
  // Set by --fail: the add verb's serialize callback then reports failure even though its copy
  // succeeded.
  bool failSerialize = false;
  bool all = false;
};

// Sorts the arguments after the verb into words, switches and valued options, which may come in
// any order. An option is not checked against the verb, so one the verb doesn't read is accepted
// and ignored. On failure r_error is set and r_setup may be half filled.
bool takeOptions(const kvtool::Args& p_args, Setup& r_setup, std::string& r_error) {
  // One list serves all verbs, also those in kvtool_libassets.cpp, because parsing comes before
  // the verb is looked at. A new valued option has to be added here: otherwise a "--" name is
  // refused as unknown, and a name such as "-o" would end up among the words.
  static const char* const kValued[] = {"--local", "--user", "--server", "--token", "--max-unpack", "--stall",
                                        "--flags", "--seconds", "-o", "--from", "--subfolder", "--author",
                                        "--tags", "--extension", "--thumb", "--answer",
                                        "--type", "--name", "--copy-deps", "--scene", "--project", "--select",
                                        "--save"};
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& word = p_args[i];
    if (word == "--progress") {
      r_setup.progress = true;
      continue;
    }
    if (word == "--fail") {
      r_setup.failSerialize = true;
      continue;
    }
    if (word == "--all") {
      r_setup.all = true;
      continue;
    }
    bool valued = false;
    for (const char* name : kValued) valued = valued || word == name;
    if (valued) {
      // The next argument is taken as the value whatever it looks like: "--author --all" sets the
      // author to "--all" and leaves the all switch off.
      if (i + 1 >= p_args.size()) {
        r_error = word + " needs a value";
        return false;
      }
      r_setup.options[word] = p_args[++i];
      continue;
    }
    // Only a double dash is refused. A word with a single dash, such as "-5", goes through as an
    // ordinary word.
    if (word.size() > 1 && word[0] == '-' && word[1] == '-') {
      r_error = "unknown option " + word;
      return false;
    }
    r_setup.words.push_back(word);
  }
  return true;
}

// The default stands in for an absent option only; an option given with an empty value yields the
// empty string.
std::string optionOr(const Setup& p_setup, const char* p_name, const std::string& p_default) {
  auto it = p_setup.options.find(p_name);
  return it == p_setup.options.end() ? p_default : it->second;
}

// Reads a comma-separated list into a bit mask. "payload,large" is cut at index 7 into "payload",
// then from index 8 into "large", and both bits are set. r_flags may hold a partial mask when this
// returns false.
bool parseFlags(const std::string& p_text, int32_t& r_flags) {
  r_flags = 0;
  size_t start = 0;
  // The <= lets the empty piece after a trailing comma be looked at: for "payload," start becomes
  // 8, equal to the size, the piece is "" and the list is refused. An empty text is refused the
  // same way.
  while (start <= p_text.size()) {
    size_t comma = p_text.find(',', start);
    std::string word = p_text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (word == "payload") r_flags |= orvo::kLibraryPayload;
    else if (word == "small") r_flags |= orvo::kLibrarySmallPreview;
    else if (word == "large") r_flags |= orvo::kLibraryLargePreview;
    else if (word == "refresh") r_flags |= orvo::kLibraryRefreshPreview;
    else if (word == "recursive") r_flags |= orvo::kLibraryRecursive;
    else return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return r_flags != 0;
}

std::string joinTags(const std::vector<std::string>& p_tags) {
  std::string text;
  for (size_t i = 0; i < p_tags.size(); ++i) text += (i ? "," : "") + p_tags[i];
  return text;
}

// Prints what lies below p_entry, parents before their children. p_entry itself gets no line and
// isn't in the returned count.
uint32_t printTree(const Library::Node* p_entry) {
  uint32_t count = 0;
  for (const SmartReference<Library::Node>& child : p_entry->children) {
    std::printf("node kind=%d user=%d installed=%d queued=%d version=%d index=%d update=%d filter=%d tags=%s path=%s\n",
                child->kind, child->isUser ? 1 : 0, child->installed ? 1 : 0, child->queued ? 1 : 0, child->version,
                child->indexVersion, child->updateAvailable ? 1 : 0, child->filter, joinTags(child->tags).c_str(),
                child->relativePath().c_str());
    count += 1 + printTree(child.get());
  }
  return count;
}

uint32_t printLibrary(const Library& p_library) { return p_library.root() ? printTree(p_library.root()) : 0; }

// An asset, or else a folder, by its path in macro form.
Library::Node* resolve(Library& p_library, const std::string& p_path) {
  // An asset wins over a folder of the same path, because the folder search runs only when
  // findAsset finds nothing.
  if (Library::Node* asset = p_library.findAsset(p_path)) return asset;
  if (!p_library.root()) return nullptr;
  size_t slash = p_path.find('/');
  if (slash == std::string::npos) return nullptr;
  // The part up to the first slash is dropped without being checked, then trailing slashes go:
  // "M/textures/wood/" becomes "textures/wood". "M/" leaves nothing and so means the root, while a
  // path without a slash gives null.
  std::string rest = p_path.substr(slash + 1);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  return rest.empty() ? p_library.root() : Library::findFolder(p_library.root(), rest);
}

// Polls at 60 Hz until no job is left or the time passed, then resets.
void pollJobs(Library& p_library, double p_seconds, bool p_progress) {
  using Clock = std::chrono::steady_clock;
  // A steady clock keeps the limit right when the system time is changed. With zero seconds the
  // loop body never runs and the jobs go straight to the reset.
  const Clock::time_point start = Clock::now();
  // The last pair printed for each path, so that a download that didn't move since the last poll
  // prints no further line.
  std::map<std::string, std::pair<int64_t, int64_t>> shown;
  while (p_library.activeJobCount() > 0 &&
         std::chrono::duration<double>(Clock::now() - start).count() < p_seconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
    p_library.poll();
    if (!p_progress || !p_library.root()) continue;
    // With --progress the whole tree is walked after each poll. Raw pointers are enough on the
    // stack because nothing in the walk changes the tree.
    std::vector<const Library::Node*> stack{p_library.root()};
    while (!stack.empty()) {
      const Library::Node* entry = stack.back();
      stack.pop_back();
      for (const SmartReference<Library::Node>& child : entry->children) stack.push_back(child.get());
      if (!entry->queued || entry->bytesReceived == 0) continue;
      const std::string path = entry->relativePath();
      std::pair<int64_t, int64_t> now{entry->bytesReceived, entry->bytesTotal};
      // The first lookup of a path creates the pair 0,0. It can't equal the current pair, since
      // entries with no bytes received were skipped above, so the first progress is always
      // printed.
      if (shown[path] == now) continue;
      shown[path] = now;
      std::printf("progress path=%s received=%lld total=%lld\n", path.c_str(), (long long)now.first, (long long)now.second);
    }
  }
  // Reached both when the jobs are done and when the time ran out. The callers read
  // activeJobCount() after this, so their "pending" is what is left after the reset.
  p_library.reset();
}

// Every verb goes through the same steps: options, folders, server address, library settings,
// index, and only then the verb. An unknown verb is therefore reported only after all of these
// succeeded. Most outcomes are told by the printed lines, with exit code 0 even when, for
// instance, a download didn't finish.
int runLib(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail(std::string("lib: usage:\n") + kUsage);
  kvtool::logToStandardError();
  const std::string verb = p_args[0];
  Setup setup;
  std::string error;
  if (!takeOptions(p_args, setup, error)) return kvtool::fail("lib " + verb + ": " + error);

  orvo::setHeadlessMode(true);
  orvo::Preferences& prefs = orvo::preferences();
  // Neither folder has a default: a missing option leaves an empty path, which ends the run before
  // any folder is created or any library call is made.
  prefs.libraryLocalPath = optionOr(setup, "--local", "");
  prefs.libraryUserPath = optionOr(setup, "--user", "");
  if (prefs.libraryLocalPath.empty() || prefs.libraryUserPath.empty())
    return kvtool::fail("lib " + verb + ": --local DIR and --user DIR are needed");
  orvo::createDirectories(prefs.libraryLocalPath.c_str());
  orvo::createDirectories(prefs.libraryUserPath.c_str());
  Library::setupPaths(false);
  // Without --server the word "none" is passed on, so no server is used unless one is named.
  if (!Library::setServerAddress(optionOr(setup, "--server", "none")))
    return kvtool::fail("lib " + verb + ": bad server '" + optionOr(setup, "--server", "") + "' (HOST:PORT or none)");

  Library library;
  library.setAuthToken(optionOr(setup, "--token", ""));
  // Also receives the numeric KIND of the add verb further down.
  long long number = 0;
  double seconds = 0;
  if (setup.options.count("--max-unpack")) {
    // Values below 1 are refused before the cast to unsigned, where -1 would turn into the largest
    // 64-bit number and lift the limit.
    if (!kvtool::parseInt(setup.options["--max-unpack"], number) || number < 1)
      return kvtool::fail("lib " + verb + ": bad --max-unpack '" + setup.options["--max-unpack"] + "'");
    library.limits().maxUnpack = uint64_t(number);
  }
  if (setup.options.count("--stall")) {
    if (!kvtool::parseDouble(setup.options["--stall"], seconds) || seconds <= 0)
      return kvtool::fail("lib " + verb + ": bad --stall '" + setup.options["--stall"] + "'");
    library.limits().stallSeconds = seconds;
  }
  // Used by download and update only. Unlike --stall it may be 0, which queues the jobs and resets
  // them without a poll.
  double waitSeconds = 60;
  if (setup.options.count("--seconds")) {
    if (!kvtool::parseDouble(setup.options["--seconds"], waitSeconds) || waitSeconds < 0)
      return kvtool::fail("lib " + verb + ": bad --seconds '" + setup.options["--seconds"] + "'");
  }
  // Token and limits are set before this, so the first refresh already finds them in place.
  library.refreshIndex();
  const std::vector<std::string>& words = setup.words;
  // The asset verbs are asked first. A result of 0 or more is their exit code; a negative one
  // means the verb isn't theirs and the search goes on below.
  if (const int handled = kvtool::runLibAssetVerb(p_args, verb, words, setup.options, library); handled >= 0)
    return handled;

  if (verb == "refresh") {
    uint32_t nodes = printLibrary(library);
    // Indexed by lastIndexSource(), so the order of the words has to match its values 0, 1 and 2.
    static const char* const kSources[] = {"none", "cached", "fresh"};
    std::printf("refresh index=%s nodes=%u\n", kSources[library.lastIndexSource()], nodes);
    return 0;
  }

  if (verb == "download" || verb == "update") {
    if (verb == "update" && setup.all) {
      // Every asset marked for an update, as the start-up's automatic update does it.
      std::vector<SmartReference<Library::Node>> marked;
      // The marked entries are gathered before updateAll() starts, since an update clears the
      // mark. They are held by reference so that they can still be read after polling, even if the
      // tree lets go of them.
      std::vector<Library::Node*> stack;
      if (library.root()) stack.push_back(library.root());
      while (!stack.empty()) {
        Library::Node* entry = stack.back();
        stack.pop_back();
        for (const SmartReference<Library::Node>& child : entry->children) {
          if (child->updateAvailable) marked.push_back(child);
          if (child->isFolder()) stack.push_back(child.get());
        }
      }
      library.updateAll();
      pollJobs(library, waitSeconds, setup.progress);
      // An asset is no longer marked once its update arrived.
      uint32_t updated = 0;
      for (const SmartReference<Library::Node>& entry : marked) updated += entry->updateAvailable ? 0 : 1;
      printLibrary(library);
      std::printf("update marked=%zu updated=%u pending=%u\n", marked.size(), updated, library.activeJobCount());
      return 0;
    }
    if (words.empty() || (verb == "update" && words.size() != 1))
      return kvtool::fail("lib " + verb + ": which asset? (" + (verb == "update" ? "one ASSET" : "ASSET...") + ")");
    // Zero stands for "no --flags": parseFlags never succeeds with an empty mask, so the two cases
    // can't be confused.
    int32_t flags = 0;
    if (setup.options.count("--flags") && !parseFlags(setup.options["--flags"], flags))
      return kvtool::fail("lib " + verb + ": bad --flags '" + setup.options["--flags"] + "'");
    uint32_t finished = 0;
    // Holds finished by reference, so it must not be called once this block is left, although
    // library lives until runLib returns. The entry may be null, which prints an empty path.
    auto callback = [&finished](Library::Node* p_entry, bool p_ok) {
      ++finished;
      std::printf("finished path=%s ok=%d\n", p_entry ? p_entry->relativePath().c_str() : "", p_ok ? 1 : 0);
    };
    // Words that resolve to nothing are left out, and an asset named twice is counted twice in
    // "installed". An asset that was there before the call counts as well.
    std::vector<SmartReference<Library::Node>> wanted;
    for (const std::string& asset : words) {
      Library::Node* entry = resolve(library, asset);
      if (entry) wanted.push_back(entry);
      bool ok = false;
      // For update, ok says only that the path was resolved, not that there was anything to
      // update. No callback is passed here either, so update prints finished=0.
      if (verb == "update") {
        if (entry) library.updateAsset(entry);
        ok = entry != nullptr;
      } else if (flags) {
        // With flags, the entry found by resolve is queued, so a folder can be given too; a
        // missing entry gives ok=0 without a call.
        ok = entry && library.queueAssetJob(entry, flags, callback);
      } else {
        // Without flags the library gets the word itself and does its own lookup, even when
        // resolve found nothing.
        ok = library.download(asset, callback);
      }
      std::printf("queued path=%s ok=%d\n", entry ? entry->relativePath().c_str() : asset.c_str(), ok ? 1 : 0);
    }
    pollJobs(library, waitSeconds, setup.progress);
    uint32_t installed = 0;
    for (const SmartReference<Library::Node>& entry : wanted) installed += entry->installed ? 1 : 0;
    uint32_t pending = library.activeJobCount();
    printLibrary(library);
    std::printf("%s finished=%u installed=%u pending=%u\n", verb.c_str(), finished, installed, pending);
    return 0;
  }

  if (verb == "remove") {
    if (words.size() != 1) return kvtool::fail("lib remove: one ASSET");
    // The default applies only without --flags. parseFlags starts again from zero, so "--flags
    // small" removes the small preview and leaves the payload alone.
    int32_t flags = orvo::kLibraryPayload;
    if (setup.options.count("--flags") && !parseFlags(setup.options["--flags"], flags))
      return kvtool::fail("lib remove: bad --flags '" + setup.options["--flags"] + "'");
    Library::Node* entry = resolve(library, words[0]);
    if (!entry) return kvtool::fail("lib remove: no asset " + words[0]);
    // The entry isn't used after this call, as the removal may take the node out of the tree.
    bool result = library.remove(entry, flags);
    printLibrary(library);
    std::printf("remove result=%d\n", result ? 1 : 0);
    return 0;
  }

  if (verb == "find" || verb == "valid") {
    if (words.size() != 1) return kvtool::fail("lib " + verb + ": one PATH");
    // find knows assets only, so a folder gives "none"; valid also accepts a folder, through
    // resolve.
    Library::Node* entry = verb == "find" ? library.findAsset(words[0]) : resolve(library, words[0]);
    printLibrary(library);
    if (verb == "find")
      std::printf("found=%s\n", entry ? entry->relativePath().c_str() : "none");
    else
      std::printf("valid=%d\n", entry && entry->hasValidContents() ? 1 : 0);
    return 0;
  }

  if (verb == "describe") {
    const std::string output = optionOr(setup, "-o", "");
    if (words.size() != 1 || output.empty()) return kvtool::fail("lib describe: IN.json -o OUT.json");
    orvo::FileStream file(words[0].c_str(), orvo::FILE_MODE_READ, orvo::FILE_OPEN_NO_MACROS);
    if (!file.isOpen()) return kvtool::fail("lib describe: cannot read " + words[0]);
    // A negative size is raised to 0, because the cast to size_t would otherwise ask for an
    // enormous string. An empty file passes the read check with 0 bytes and is left to the parser
    // to judge.
    std::string text(size_t(std::max<int64_t>(file.size(), 0)), '\0');
    if (file.read(text.data(), int64_t(text.size())) != int64_t(text.size()))
      return kvtool::fail("lib describe: cannot read " + words[0]);
    std::string refusal;
    SmartReference<Library::Node> tree = Library::parseDescription(text.data(), text.size(), library.limits(), &refusal);
    if (!tree) return kvtool::fail("lib describe: " + words[0] + " is not a description" + (refusal.empty() ? "" : " (" + refusal + ")"));
    // printTree shows only what is below its argument, so a description of a single asset needs a
    // folder above it to get a line. A described folder is passed directly and gets no line of its
    // own.
    SmartReference<Library::Node> top(new Library::Node());
    top->kind = orvo::kAssetFolder;
    uint32_t nodes = 0;
    if (tree->isFolder()) {
      nodes = printTree(tree.get());
    } else {
      top->addChild(tree);
      nodes = printTree(top.get());
    }
    // Writes the parsed tree itself and never the helper folder. The exit code follows this
    // result.
    bool written = library.writeInfo(tree.get(), output);
    std::printf("written=%d\n", written ? 1 : 0);
    std::printf("describe nodes=%u\n", nodes);
    return written ? 0 : 1;
  }

  if (verb == "add") {
    if (words.size() != 2) return kvtool::fail("lib add: KIND NAME --from FILE");
    const std::string from = optionOr(setup, "--from", "");
    // KIND is tried as a word first and then as a number from 1 to 8.
    int32_t kind = orvo::assetKindFromWord(words[0].c_str());
    if (kind == orvo::kAssetUnknown && !(kvtool::parseInt(words[0], number) && number >= 1 && number <= 8))
      return kvtool::fail("lib add: unknown kind '" + words[0] + "'");
    // number was filled by parseInt in the check above, which runs only when the word was unknown.
    if (kind == orvo::kAssetUnknown) kind = int32_t(number);
    if (from.empty()) return kvtool::fail("lib add: --from FILE is needed");
    const std::string answer = optionOr(setup, "--answer", "yes");
    if (answer != "yes" && answer != "no") return kvtool::fail("lib add: --answer yes|no");
    // Old answers are dropped first, so exactly one is waiting when the library is asked to add
    // the asset: 1 for yes, 0 for no.
    orvo::clearMessageBoxAnswers();
    orvo::queueMessageBoxAnswer(answer == "yes" ? 1 : 0);
    Library::UserAssetDetails details;
    details.name = words[1];
    details.subfolder = optionOr(setup, "--subfolder", "");
    details.author = optionOr(setup, "--author", "");
    details.tags = optionOr(setup, "--tags", "");
    // The file name is put together without a separator, so the extension must bring its own dot:
    // for the name "wood", ".png" gives "wood.png" but "png" gives "woodpng".
    details.extension = optionOr(setup, "--extension", orvo::pathExtension(from.c_str()));
    const bool failSerialize = setup.failSerialize;
    const std::string thumb = optionOr(setup, "--thumb", "none");
    auto serialize = [&](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                         std::vector<std::string>&) {
      // p_contents is used as a prefix and has to end with a slash. The copy is made before --fail
      // is looked at, so a forced failure leaves a written file behind for the library to deal
      // with.
      bool copied = orvo::copyFile(from.c_str(), (p_contents + p_details.name + p_details.extension).c_str());
      return copied && !failSerialize;
    };
    orvo::ImageHandle source;
    // The picture is loaded before the add, so an unreadable one ends the verb with nothing added.
    if (thumb != "none") {
      source = orvo::loadImageFile(thumb.c_str(), true);
      if (!source) return kvtool::fail("lib add: cannot read thumbnail " + thumb);
    }
    auto thumbnail = [&](uint32_t p_width, uint32_t p_height) -> orvo::ImageHandle {
      return source ? orvo::resizeImage(source, p_width, p_height) : orvo::ImageHandle();
    };
    Library::Result result = library.addUserAsset(kind, serialize, thumbnail, details);
    printLibrary(library);
    std::printf("add result=%d\n", int(result));
    return 0;
  }

  if (verb == "move") {
    if (words.size() != 3) return kvtool::fail("lib move: ASSET NEWNAME SUBFOLDER");
    Library::Node* entry = library.findAsset(words[0]);
    if (!entry) return kvtool::fail("lib move: no asset " + words[0]);
    Library::Node* moved = library.moveUserAsset(entry, words[1], words[2]);
    // Built from the category folder, the SUBFOLDER argument and the name after the move: category
    // "textures", subfolder "walls" and name "brick" give "textures/walls/brick". An empty
    // subfolder also drops its slash, giving "textures/brick".
    std::string movedPath = moved ? std::string(orvo::assetCategoryFolder(moved->kind)) + "/" +
                                        (words[2].empty() ? "" : words[2] + "/") + moved->name
                                  : "none";
    printLibrary(library);
    std::printf("move result=%s\n", movedPath.c_str());
    return 0;
  }

  if (verb == "reset") {
    if (words.size() != 1 || (words[0] != "local" && words[0] != "user")) return kvtool::fail("lib reset: local|user");
    if (words[0] == "local")
      library.hardReset();
    else
      library.hardResetUser();
    uint32_t nodes = printLibrary(library);
    std::printf("reset nodes=%u\n", nodes);
    return 0;
  }
  return kvtool::fail("lib: unknown verb '" + verb + "'\n" + kUsage);
}

}  // namespace

KVTOOL_AREA("lib", kUsage, runLib);
