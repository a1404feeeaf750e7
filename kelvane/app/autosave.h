// Autosaves and the instance lock: numbered copies of the current scene in the autosave folder
// (BASE_NNN.qxscene, at least three digits), kept within the preferred count and folder size,
// and the lock file "kelvane.lock" in the per-user data folder naming the newest copy. A clean
// exit deletes the lock; a lock found at start-up means the last run did not end cleanly.
//
// Several programs may run at once: each holds an advisory lock on its newest autosave while it
// runs, so a lock naming an autosave so held is a running program's, not a crash. Such an
// autosave is neither offered, nor pruned, nor does another program's clean exit delete the lock
// naming it.
//
// Several programs autosaving one scene name take their numbers in turn, under an exclusive
// lock on "autosave.lock" in the per-user data folder held from listing the copies to the new
// copy's rename.
//
// Pruning only ever deletes this scene's own autosaves (BASE_ + digits + ".qxscene") in the
// autosave folder: no other file of the folder, and nothing beside a scene in the mode that
// writes autosaves next to it.
//
// Lock file: one serializer block "Lock" with the fields "appVers" (u32 4064), "time" (i64, the
// timer's deadline when written) and "lastAS" (u32 byte count, then the path), written
// crash-safely.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

class AutosaveTimer;

bool isAutosaveEnabled();
// At start-up: the preferred location, or the per-user folder + "/autosave" (created and
// stored as the preferred location).
void initAutosaveFolder();
// At start-up, after initAutosaveFolder: removes the temporaries of crashed saves from the
// per-user data folder, its workspaces and baker presets, and the autosave folder (only those
// whose writer ended).
void removeLeftoverSaves();
// The resolved autosave folder (without a trailing "/"): the preferred location, or, when that
// was cleared, the default folder again (created and stored as at start-up). Empty only without
// a per-user data folder.
const std::string& autosaveFolder();
// The folder the next autosave of the scene at p_scenePath goes to, ending in "/": beside the
// scene in relative mode (the autosave folder for an untitled scene), else the autosave folder;
// empty when there is none.
std::string getAutosaveFolder(const std::string& p_scenePath);
// The sum over the location's ".qxscene" files of their sizes in whole MB (per file).
uint64_t getAutosaveFolderSizeMB();
// "Untitled" for an empty path, else the file name without folder and extension.
std::string autosaveBaseName(const std::string& p_scenePath);
// The number of an autosave of p_base named BASE_DIGITS.qxscene; -1 for any other name.
int64_t autosaveNumber(const std::string& p_fileName, const std::string& p_base);

// Writes the editor's scene as the next autosave, moves the lock to it, then prunes the older
// copies to the count and the folder budget; a failed write or lock prunes nothing. While
// another program writes its autosave (the per-user "autosave.lock" is held), a pass writes
// nothing and leaves the timer due. A program that is ending gives p_waitSeconds: it waits that
// long for the lock, then writes all the same, under a number past the one the holder may have
// chosen, reserved by an empty file made exclusively, and prunes nothing.
void runAutosave(AutosaveTimer& r_timer, double p_waitSeconds = 0.0);

std::string getInstanceLockPath();
bool writeInstanceLock(const AutosaveTimer& p_timer, const std::string& p_autosavePath);
// The autosave path the lock names; empty when there is no lock, it cannot be read or it was
// written by another version.
std::string readInstanceLock();
struct InstanceLock {
  uint32_t appVersion = 0;
  int64_t time = 0;
  std::string lastAutosave;
};
// The lock's fields as stored; false when there is no readable lock.
bool readInstanceLockFields(InstanceLock& r_lock);
// Deletes the lock, except one of a crashed run that offerCrashRecovery kept for a later run
// and that no autosave of this run has replaced, one naming the autosave of another program
// still running, and one that another program wrote after this one started and left behind
// when it ended without its clean exit. This program's own lock gives way to the one of a
// running program it replaced.
void deleteInstanceLock();
// After the user saved the scene: a lock naming this program's own autosave (or the one it took
// back or declined at start-up) goes, as at a clean exit, since the saved file is newer than that
// autosave and a crash now loses nothing. Locks of other programs and a crashed run's lock kept
// for a later run stay.
void withdrawInstanceLockAfterSave();

}  // namespace orvo
