// The library's download side: queueing jobs (with their dependencies), the per-frame poll that
// finishes them on the main thread, updates of installed assets, and the reset that cancels and
// waits for everything.
#include <algorithm>
#include <functional>
#include <set>

#include "core/filesystem.h"
#include "core/jobqueue.h"
#include "core/log.h"
#include "core/path.h"
#include "gui/librarydownloads.h"
#include "library/library.h"
#include "library/libraryfilehelpers.h"
#include "library/libraryassetjob.h"
#include "library/libraryfetch.h"
#include "library/librarynode.h"
#include "resource/resource.h"

namespace orvo {

namespace {

// Goes by the description file alone: the asset counts as installed once its "info.json" is
// readable. The name is appended as is, so the dependency has to end in "/".
bool dependencyInstalled(const std::string& p_dependency) {
  return isFileReadable((p_dependency + "info.json").c_str());
}

// The library entry of a dependency path ("%RUDIDIDUVEV%/Cat/Name/"): the path after its first
// "/" and without its last character, among the library's own entries.
Library::Node* dependencyEntry(Library::Node* p_root, const std::string& p_dependency) {
  if (!p_root) return nullptr;
  size_t slash = p_dependency.find('/');
  // "%RUDIDIDUVEV%/Cat/Name/" has 23 characters and its first "/" at 13, so the 8 characters from
  // 14 on are looked up: "Cat/Name". Without the size test, a path ending at its first "/" would
  // make that count wrap below zero.
  if (slash == std::string::npos || p_dependency.size() < slash + 2) return nullptr;
  return p_root->findByPath(p_dependency.substr(slash + 1, p_dependency.size() - slash - 2), false);
}

}  // namespace

// Searches one list, chosen by the flags with the payload first. kLibraryRefreshPreview alone
// chooses none, so a refresh never counts as queued and can be asked for again at any time.
bool Library::isQueued(const Node* p_entry, int32_t p_flags) const {
  if (!p_entry) return false;
  const std::vector<SmartReference<AssetJob>>* list = nullptr;
  if (p_flags & kLibraryPayload)
    list = &m_payloadJobs;
  else if (p_flags & kLibrarySmallPreview)
    list = &m_smallPreviewJobs;
  else if (p_flags & kLibraryLargePreview)
    list = &m_largePreviewJobs;
  if (!list) return false;
  // The same asset is the same folder: compare where the jobs write, not the names alone.
  const std::string wanted = std::string(p_entry->isUser ? "U:" : "L:") + p_entry->relativePath() + "/";
  for (const SmartReference<AssetJob>& job : *list) {
    if (!job || !job->node) continue;
    // Two forms are compared because a dependency's job keeps the leading "/" of its path:
    // "/Cat/Name/" differs from the wanted "Cat/Name/", but the path of its node matches. The
    // prefix keeps a user asset apart from a library asset at the same path.
    const std::string queued = std::string(job->node->isUser ? "U:" : "L:") + job->relativePath;
    const std::string queuedNode = std::string(job->node->isUser ? "U:" : "L:") + job->node->relativePath() + "/";
    if (queued == wanted || queuedNode == wanted) return true;
  }
  return false;
}

// True means that the request was handed to enqueue, not that a job exists: a folder without
// kLibraryRecursive, for one, returns from there with nothing queued.
bool Library::queueAssetJob(Node* p_entry, int32_t p_flags, JobCallback p_callback) {
  if (!p_entry) return false;
  if (isQueued(p_entry, p_flags)) return false;
  const std::string relative = p_entry->relativePath();
  enqueue(p_entry, relative.empty() ? std::string() : relative + "/", p_flags, p_callback);
  return true;
}

// Each job goes into a list, which poll walks to finish it, and into the queue that runs it.
// Refresh jobs carry neither preview flag tested here, so they share the payload list and queue.
void Library::submitJob(AssetJob* p_job, int32_t p_flags) {
  SmartReference<AssetJob> job(p_job);
  if (p_flags & kLibrarySmallPreview) {
    m_smallPreviewJobs.push_back(job);
    m_smallPreviewQueue->submit(job);
  } else if (p_flags & kLibraryLargePreview) {
    m_largePreviewJobs.push_back(job);
    m_largePreviewQueue->submit(job);
  } else {
    m_payloadJobs.push_back(job);
    m_payloadQueue->submit(job);
  }
}

void Library::enqueue(Node* p_entry, const std::string& p_relative, int32_t p_flags, const JobCallback& p_callback) {
  if (p_entry->isFolder()) {
    if (!(p_flags & kLibraryRecursive)) return;
    std::vector<SmartReference<Node>> children = p_entry->children;
    for (const SmartReference<Node>& child : children) enqueue(child.get(), p_relative + child->name + "/", p_flags, p_callback);
    return;
  }
  const bool payload = !(p_flags & (kLibrarySmallPreview | kLibraryLargePreview | kLibraryRefreshPreview));
  if ((p_flags & kLibraryPayload) && p_entry->queued) return;

  // Settings and a copy of the node are taken at queueing time. The cancel flag is shared by
  // address instead, so that reset reaches every job already made.
  auto makeJob = [&](Node* p_for, const std::string& p_relativePath, const std::string& p_folder, int32_t p_jobFlags) {
    AssetJob* job = new AssetJob();
    job->library = this;
    job->node = p_for;
    job->relativePath = p_relativePath;
    job->folder = p_folder;
    job->contentsFolder = p_folder + "contents/";
    job->authToken = m_authToken;
    job->flags = p_jobFlags;
    job->description = new Node(*p_for);
    job->expandedFolder = expandedLibraryPath(p_folder);
    job->host = serverHost();
    job->port = serverPort();
    job->limits = m_limits;
    job->cancel = &m_cancel;
    return job;
  };

  std::vector<std::shared_ptr<std::atomic<bool>>> waitFor;
  if (payload) {
    // A dependency may need assets of its own: the whole chain is fetched, each asset before
    // the ones that need it. An asset is visited once, so dependencies that go round end.
    std::set<const Node*> seen{p_entry};
    std::string needing, unlisted;
    // A trial walk that queues nothing, so a chain with a gap leaves no half of itself
    // downloading. If A needs B and B needs an unlisted C, it reports that B needs C, and B is not
    // submitted either.
    std::function<bool(Node*)> findUnlisted = [&](Node* p_needing) {
      for (const std::string& dependency : p_needing->dependencies) {
        if (dependencyInstalled(dependency)) continue;
        Node* entry = dependencyEntry(m_root.get(), dependency);
        if (!entry || entry->isFolder()) {
          needing = p_needing == p_entry ? p_relative : p_needing->relativePath() + "/";
          unlisted = dependency;
          return true;
        }
        if (entry->queued || isQueued(entry, kLibraryPayload)) continue;
        if (seen.insert(entry).second && findUnlisted(entry)) return true;
      }
      return false;
    };
    if (findUnlisted(p_entry)) {
      // Waiting for a dependency nobody can fetch would keep the asset queued for ever.
      logError("asset %s needs %s, which the library does not list", needing.c_str(), unlisted.c_str());
      AssetJob* job = makeJob(p_entry, p_relative, "%RUDIDIDUVEV%/" + p_relative, p_flags);
      job->callback = p_callback;
      job->payloadFailed = true;
      // Never submitted, so already done: the next poll finishes it and the caller hears it
      // failed, after the caller's own bookkeeping for the queued job. An asset queued later
      // that needs this one waits for it to have run, so it is marked as run.
      job->ran->store(true);
      p_entry->queued = 1;
      m_payloadJobs.push_back(SmartReference<AssetJob>(job));
      return;
    }
    seen = {p_entry};
    // Submits depth first: for A needing B needing C, the order is C, B, A, where B waits for C's
    // "ran" flag and A for B's. The flags are shared pointers, so they outlive the jobs that set
    // them.
    std::function<void(Node*, std::vector<std::shared_ptr<std::atomic<bool>>>&)> queueDependencies =
        [&](Node* p_needing, std::vector<std::shared_ptr<std::atomic<bool>>>& r_waitFor) {
          for (const std::string& dependency : p_needing->dependencies) {
            if (dependencyInstalled(dependency)) continue;
            Node* entry = dependencyEntry(m_root.get(), dependency);
            if (!entry || entry->isFolder()) continue;
            // Already on its way, perhaps through another branch: if B and C both need D, B's walk
            // submits D and C only picks up D's flag here.
            if (entry->queued || isQueued(entry, kLibraryPayload)) {
              for (const SmartReference<AssetJob>& queued : m_payloadJobs)
                if (queued && queued->node.get() == entry) r_waitFor.push_back(queued->ran);
              continue;
            }
            // An entry met again before it is marked queued is part of a circle; it is skipped
            // without a wait, or its jobs would wait for each other. The dependency string becomes
            // the folder written to, so one outside the roots is left out as well.
            if (!seen.insert(entry).second || !isInsideRoots(dependency)) continue;
            std::vector<std::shared_ptr<std::atomic<bool>>> own;
            queueDependencies(entry, own);
            std::string relativePath = dependency.substr(dependency.find('/'));
            AssetJob* job = makeJob(entry, relativePath, dependency, p_flags);
            job->waitFor = own;
            job->record = new LibraryDownload();
            job->record->active = true;
            libraryDownloads().push_back(job->record);
            entry->queued = 1;
            createDirectories(job->expandedFolder.c_str());
            r_waitFor.push_back(job->ran);
            submitJob(job, p_flags);
          }
        };
    queueDependencies(p_entry, waitFor);
  }

  // Comes after the dependency walk on purpose: a user asset is not downloaded itself, but the
  // library assets it needs have been queued by now.
  if (p_entry->isUser) {
    // A user asset's previews are its own files, never fetched: asking for one (a tile whose
    // preview is missing) marks nothing, where a queued mark would show the tile as queued and
    // keep it from being deleted or labelled.
    if (payload && isFileReadable(("%ORVOUSERLIBRARY%/" + p_relative + "info.json").c_str())) {
      p_entry->installed = 1;
      p_entry->queued = 1;
    }
    return;
  }

  const std::string folder = "%RUDIDIDUVEV%/" + p_relative;
  // Tested before the queued mark is set, so a refused asset does not stay marked with no job to
  // clear it.
  if (!isInsideRoots(folder)) {
    logError("asset %s is not downloaded: outside the library folder", p_relative.c_str());
    return;
  }
  AssetJob* job = makeJob(p_entry, p_relative, folder, p_flags);
  job->callback = p_callback;
  job->waitFor = waitFor;
  if (payload) {
    p_entry->queued = 1;
    job->record = new LibraryDownload();
    job->record->active = true;
    libraryDownloads().push_back(job->record);
  }
  createDirectories((job->expandedFolder + (payload ? "contents/" : "")).c_str());
  submitJob(job, p_flags);
  p_entry->updateAvailable = 0;
}

bool Library::isDownloading(const std::string& p_path) const { return isQueued(findAsset(p_path), kLibraryPayload); }

// The result and the callback belong to the payload alone. When the payload is already queued this
// returns false and the callback is not kept, though previews may still have been queued.
bool Library::download(const std::string& p_path, JobCallback p_callback) {
  Node* entry = findAsset(p_path);
  if (!entry) return false;
  queueAssetJob(entry, kLibrarySmallPreview);
  queueAssetJob(entry, kLibraryLargePreview);
  return queueAssetJob(entry, kLibraryPayload, std::move(p_callback));
}

// Compares folders as text, macro and trailing "/" included. Finished jobs have left their slots
// empty, so a match means a job that poll has yet to finish.
bool Library::dependencyPending(const std::string& p_dependency) const {
  for (const SmartReference<AssetJob>& job : m_payloadJobs)
    if (job && job->folder == p_dependency) return true;
  return false;
}

void Library::poll() {
  bool busy = false;
  for (size_t i = 0; i < m_payloadJobs.size(); ++i) {
    SmartReference<AssetJob>& slot = m_payloadJobs[i];
    if (!slot) continue;
    AssetJob* job = slot.get();
    if (!job->isDone()) {
      busy = true;
      continue;
    }
    std::string waitingFor;
    // A payload that has run is finished only when its dependencies are installed. While a missing
    // one still has a job, the slot is kept and tried again at the next poll; once that job is
    // gone, this one fails too.
    if ((job->flags & kLibraryPayload) && job->node && !job->payloadFailed)
      for (const std::string& dependency : job->node->dependencies)
        if (!dependencyInstalled(dependency)) {
          waitingFor = dependency;
          break;
        }
    bool failed = false;
    std::string why;
    if (!waitingFor.empty()) {
      if (dependencyPending(waitingFor)) {
        busy = true;
        continue;
      }
      // The dependency's own download ended without installing it.
      failed = true;
      why = "asset " + job->relativePath + " needs " + waitingFor + ", which did not download";
    }
    // The extra reference keeps the job alive while its slot is emptied, and the lookups stop
    // counting it before its callback runs. A callback may queue more and move the vector, so the
    // slot is not touched after finish, and the loop goes by index.
    SmartReference<AssetJob> hold = slot;
    slot = nullptr;
    job->wait();
    job->finish(failed, why);
    if (m_root) m_root->refreshInstalled();
  }
  for (const SmartReference<AssetJob>& job : m_payloadJobs) {
    if (!job || !job->node) continue;
    // The counters are unsigned and the node's fields signed: without the cap, a total of 2^64 - 1
    // would show as -1.
    job->node->bytesReceived = int64_t(std::min<uint64_t>(job->received.load(), uint64_t(INT64_MAX)));
    job->node->bytesTotal = int64_t(std::min<uint64_t>(job->total.load(), uint64_t(INT64_MAX)));
    if (job->record) {
      job->record->received = job->received.load();
      job->record->total = job->total.load();
    }
  }
  // Until nothing is busy, finished jobs remain as null slots, which is why each walk of these
  // lists tests for null.
  if (!busy) m_payloadJobs.clear();
  for (std::vector<SmartReference<AssetJob>>* list : {&m_smallPreviewJobs, &m_largePreviewJobs}) {
    bool running = false;
    for (SmartReference<AssetJob>& slot : *list) {
      if (!slot) continue;
      if (!slot->isDone()) {
        running = true;
        continue;
      }
      SmartReference<AssetJob> hold = slot;
      slot = nullptr;
      hold->wait();
      hold->finish(false, std::string());
    }
    if (!running) list->clear();
  }
}

// One poll is enough for a plain chain, since dependencies were submitted first and so are
// finished before the assets that need them.
void Library::waitForJobs() {
  for (std::vector<SmartReference<AssetJob>>* list : {&m_payloadJobs, &m_smallPreviewJobs, &m_largePreviewJobs})
    for (const SmartReference<AssetJob>& job : *list)
      if (job) job->wait();
  poll();
}

// The flag is lowered only after the wait, because running jobs read this same flag. Callbacks run
// inside waitForJobs, while it is still raised.
void Library::reset() {
  m_cancel = true;
  waitForJobs();
  m_cancel = false;
}

uint32_t Library::activeJobCount() const {
  uint32_t count = 0;
  for (const std::vector<SmartReference<AssetJob>>* list : {&m_payloadJobs, &m_smallPreviewJobs, &m_largePreviewJobs})
    for (const SmartReference<AssetJob>& job : *list)
      if (job) ++count;
  return count;
}

SmartReference<LibraryDownload> Library::downloadRecord(const Node* p_entry) const {
  // The record test matters: a preview refresh of the same node sits in this list without one.
  for (const SmartReference<AssetJob>& job : m_payloadJobs)
    if (job && job->node.get() == p_entry && job->record) return job->record;
  return nullptr;
}

// Blocks the caller for up to 15 seconds while the new description is fetched. Null and folders
// return true, since false is kept for a server that gave no answer and makes updateAssets stop.
bool Library::updateAsset(Node* p_entry, std::string* r_failure) {
  if (!p_entry || p_entry->isFolder()) return true;
  const std::string relative = p_entry->relativePath() + "/";
  LibraryFetch fetch;
  fetch.host = serverHost();
  fetch.port = serverPort();
  fetch.path = relative + "info.json";
  fetch.version = p_entry->indexVersion;
  fetch.timeoutSeconds = 15;
  fetch.stallSeconds = m_limits.stallSeconds;
  fetch.maxBytes = 1u << 20;
  if (runLibraryFetch(fetch)) {
    // The new version may need assets that the current node does not list, and enqueue follows
    // only the node's own list, so these are queued from the fetched description.
    SmartReference<Node> fresh = parseDescription(fetch.body.data(), fetch.body.size(), m_limits);
    if (fresh)
      for (const std::string& dependency : fresh->dependencies) {
        if (dependencyInstalled(dependency)) continue;
        if (Node* entry = dependencyEntry(m_root.get(), dependency)) queueAssetJob(entry, kLibraryPayload);
      }
  }
  queueAssetJob(p_entry, kLibraryPayload);
  // The previews' textures are cached under their expanded paths (loadSmallPreview).
  const std::string folder = expandedLibraryPath(nodeFolder(p_entry) + "/");
  // The callback runs in a later poll, so it holds the folder by value. The small preview's name
  // is read from the node at that time.
  queueAssetJob(p_entry, kLibraryRefreshPreview, [folder](Node* p_finished, bool) {
    if (p_finished) reloadCachedLibraryResource(folder + p_finished->previewSmall);
  });
  if (!p_entry->previewLarge.empty() && isFileReadable((folder + p_entry->previewLarge).c_str())) {
    const std::string large = folder + p_entry->previewLarge;
    queueAssetJob(p_entry, kLibraryLargePreview, [large](Node*, bool) { reloadCachedLibraryResource(large); });
  }
  // Any answer counts, a 404 included; only a status still below 0 is a failure. The jobs above
  // stay queued either way.
  if (fetch.status >= 0) return true;
  if (r_failure) *r_failure = fetch.failure;
  return false;
}

// Collects first and updates afterwards, with a stack of its own instead of recursion. Marked
// folders are collected too, but updateAsset passes over them.
void Library::updateAll() {
  if (!m_root) return;
  std::vector<Node*> pending;
  std::vector<Node*> stack{m_root.get()};
  while (!stack.empty()) {
    Node* entry = stack.back();
    stack.pop_back();
    for (auto it = entry->children.rbegin(); it != entry->children.rend(); ++it) {
      if ((*it)->updateAvailable) pending.push_back(it->get());
      if ((*it)->isFolder()) stack.push_back(it->get());
    }
  }
  updateAssets(pending);
}

// Stops at the first asset without an answer, or each one left could cost another full timeout. If
// the fourth of 10 fails, i is 3 and 10 - 3 - 1 = 6 are reported as still marked.
void Library::updateAssets(const std::vector<Node*>& p_entries) {
  std::string failure;
  for (size_t i = 0; i < p_entries.size(); ++i)
    if (!updateAsset(p_entries[i], &failure)) {
      if (i + 1 < p_entries.size())
        logError("library updates stopped: the server did not answer (%s); %u assets stay marked for an update",
                 failure.c_str(), unsigned(p_entries.size() - i - 1));
      return;
    }
}

}  // namespace orvo
