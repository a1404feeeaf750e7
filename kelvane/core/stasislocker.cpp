#include "core/stasislocker.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/log.h"

namespace orvo {

namespace {

using Records = std::map<uint64_t, SmartReference<StasisLocker::Storage>>;

std::unique_ptr<Records>& activeLocker() {
  static std::unique_ptr<Records> s_locker;
  return s_locker;
}

std::string typeName(const StasisLocker::Storage& p_payload) {
  const char* mangled = typeid(p_payload).name();
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && readable) ? readable : mangled;
  std::free(readable);
  return name;
}

}  // namespace

void StasisLocker::open() {
  if (!activeLocker()) activeLocker() = std::make_unique<Records>();
}

void StasisLocker::close() {
  // Take the locker out first, so that payload destructors see no active locker.
  std::unique_ptr<Records> locker = std::move(activeLocker());
}

bool StasisLocker::isActive() { return activeLocker() != nullptr; }

bool StasisLocker::store(Storage* p_payload, uint64_t p_key) {
  // The locker takes the payload either way; one that is not stored is released here, which
  // destroys a fresh payload nobody else holds.
  SmartReference<Storage> payload(p_payload);
  Records* locker = activeLocker().get();
  if (!locker || !payload) return false;
  auto existing = locker->find(p_key);
  if (existing != locker->end()) {
    logError("StasisLocker hash collision (removing all records with this key):\n  (%s)\n  (key: %llu)",
             typeName(*p_payload).c_str(), static_cast<unsigned long long>(p_key));
    locker->erase(existing);
    return false;
  }
  locker->emplace(p_key, std::move(payload));
  return true;
}

SmartReference<StasisLocker::Storage> StasisLocker::retrieve(uint64_t p_key, bool p_remove) {
  Records* locker = activeLocker().get();
  if (!locker) return nullptr;
  auto found = locker->find(p_key);
  if (found == locker->end()) return nullptr;
  SmartReference<Storage> payload = found->second;
  if (p_remove) locker->erase(found);
  return payload;
}

}  // namespace orvo
