// LibraryEntry: one folder or asset of a library window's own tree. Each window mirrors the
// library's node tree with entries that hold the node, the folder's collapsed state for that
// window and the tree links; the window's outline shows the folders, its grid the entries of
// the current folder. Entries hold their nodes, so the library may drop a node while an entry
// still refers to it. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/smartreference.h"
#include "library/library.h"

namespace orvo {

class LibraryEntry : public SmartReferenceObject {
 public:
  // Which origin findChild matches: first-party entries, user entries or either.
  enum Scope { kScopeBuiltIn = 0, kScopeUser = 1, kScopeEither = 2 };

  LibraryEntry();
  ~LibraryEntry() override;

  // Stores the plain parent pointer (the reference is dropped).
  void setParent(SmartReference<LibraryEntry> p_parent);
  void addChild(SmartReference<LibraryEntry> p_child);
  // The first child whose node has the name and matches the scope; null when none.
  LibraryEntry* findChild(const std::string& p_name, int p_scope) const;
  // Takes the entry out of its parent's children, keeping the order of the others.
  void detach();

  bool isFolder() const;
  // True when the entry is this one or lies below it.
  bool contains(const LibraryEntry* p_entry) const;
  // The top of the tree the entry belongs to.
  LibraryEntry* topmost();

  SmartReference<Library::Node> node;
  bool collapsed = true;
  LibraryEntry* parent = nullptr;
  std::vector<SmartReference<LibraryEntry>> children;
};

}  // namespace orvo
