/*
 * Maintains the links of a library window's entry tree. Children are held by counted references
 * and the parent by a plain pointer, so the two never keep each other alive. addChild and
 * setParent each set one side of a link; code that builds a tree has to call both.
 */
#include "app/libraryentry.h"

#include <algorithm>

#include "library/librarynode.h"

namespace orvo {

LibraryEntry::LibraryEntry() = default;

// A child referenced elsewhere can outlive this entry, so its back pointer is cleared, unless it
// already points to another parent.
LibraryEntry::~LibraryEntry() {
  for (SmartReference<LibraryEntry>& child : children)
    if (child && child->parent == this) child->parent = nullptr;
}

void LibraryEntry::setParent(SmartReference<LibraryEntry> p_parent) { parent = p_parent.get(); }

void LibraryEntry::addChild(SmartReference<LibraryEntry> p_child) {
  if (p_child) children.push_back(std::move(p_child));
}

LibraryEntry* LibraryEntry::findChild(const std::string& p_name, int p_scope) const {
  for (const SmartReference<LibraryEntry>& child : children) {
    if (!child || !child->node || child->node->name != p_name) continue;
    const bool user = child->node->isUser != 0;
    if (p_scope == kScopeEither || (p_scope == kScopeBuiltIn && !user) || (p_scope == kScopeUser && user))
      return child.get();
  }
  return nullptr;
}

void LibraryEntry::detach() {
  if (!parent) return;
  LibraryEntry* from = parent;
  parent = nullptr;
  // Erasing the child below may drop its last other reference; this one keeps the entry alive
  // until the function returns.
  SmartReference<LibraryEntry> keep(this);
  auto at = std::find_if(from->children.begin(), from->children.end(),
                         [this](const SmartReference<LibraryEntry>& p_child) { return p_child.get() == this; });
  if (at != from->children.end()) from->children.erase(at);
}

bool LibraryEntry::isFolder() const { return node && node->kind == kAssetFolder; }

bool LibraryEntry::contains(const LibraryEntry* p_entry) const {
  for (const LibraryEntry* e = p_entry; e; e = e->parent)
    if (e == this) return true;
  return false;
}

LibraryEntry* LibraryEntry::topmost() {
  LibraryEntry* e = this;
  while (e->parent) e = e->parent;
  return e;
}

}  // namespace orvo
