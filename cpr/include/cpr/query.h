// A GPU timer: begin and end write two GPU timestamps, and the elapsed time between them is
// read back in microseconds once the submission holding them has completed.
//
// Not created -> created (idle) -> begun -> ended (pending) -> read (idle); a query can be
// begun again after it was read. At most 31 queries can be between begin and end at once.
#pragma once

#include <cstdint>
#include <memory>


namespace cpr {

class VulkanQuery;

enum QueryType : uint8_t {
  QUERY_GPU_TIMER = 0,
};

class Query {
 public:
  Query();
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query(Query&& p_other) noexcept;
  Query& operator=(Query&& p_other) noexcept;

  // Releases what the query held; only QUERY_GPU_TIMER exists ("invalid query type").
  bool create(uint32_t p_type = QUERY_GPU_TIMER);
  void destroy();
  bool valid(bool p_report = false) const;

  bool begin();
  bool end();
  // True when not pending or the GPU has finished; commits (without waiting) when the
  // query's work has not even been submitted.
  bool resultIsReady();
  // Microseconds; reads the GPU result only when pending. Call after resultIsReady().
  uint64_t getResult();

  // Seconds for a tick count of the GPU timestamp clock.
  static double ticksToSeconds(uint64_t p_ticks);

  bool isPending() const { return m_pending; }

 private:
  bool m_created = false;
  bool m_pending = false;
  uint64_t m_result = 0;
  std::unique_ptr<VulkanQuery> m_gpu;  // the back end's half, never null
};

}  // namespace cpr
