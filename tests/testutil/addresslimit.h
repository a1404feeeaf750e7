// Holds the process's address space to what it uses now plus some headroom, for checks of code
// that must fail cleanly when memory runs out; the old limit comes back with lift() or at the
// end of the scope. Not set under the sanitizers: their allocators take their memory from space
// reserved at start-up, or end the program when the address space runs out.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_TEST_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_TEST_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace kvtest {

// Every thread allocates from the one heap: an allocation the limit refuses there would
// otherwise be served from another thread's arena, whose reserved space the limit already
// counts, so whether it fails would hang on how many threads the machine's cores gave.
[[maybe_unused]] inline const int s_oneMallocArena = mallopt(M_ARENA_MAX, 1);

class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(size_t p_headroomBytes) {
#if defined(KV_TEST_SANITIZED_ALLOCATOR)
    (void)p_headroomBytes;
#else
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    if (pages <= 0 || getrlimit(RLIMIT_AS, &m_saved) != 0) return;
    rlimit tight = m_saved;
    tight.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(p_headroomBytes);
    m_set = setrlimit(RLIMIT_AS, &tight) == 0;
#endif
  }
  ~AddressSpaceLimit() { lift(); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

  bool isSet() const { return m_set; }
  void lift() {
    if (m_set) setrlimit(RLIMIT_AS, &m_saved);
    m_set = false;
  }

 private:
  rlimit m_saved{};
  bool m_set = false;
};

}  // namespace kvtest
