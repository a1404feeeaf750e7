/*
 * Wraps a Vulkan GPU timer query and caches its last result. The expected order is create, begin,
 * end, then getResult, with resultIsReady as a poll in between. A successful end marks a result as
 * pending; getResult fetches it from the delegate once and afterwards answers from the cache.
 * Destroying or moving a query first takes it out of the render state.
 */
#include "cpr/query.h"

#include <memory>
#include <utility>

#include "cpr/error.h"
#include "cpr/render.h"
#include "vulkan/vkquery.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/query";

Query::Query() : m_gpu(std::make_unique<VulkanQuery>()) {}

Query::~Query() { destroy(); }

Query::Query(Query&& p_other) noexcept : Query() { *this = std::move(p_other); }

Query& Query::operator=(Query&& p_other) noexcept {
  if (this == &p_other) return *this;
  destroy();
  // The render state may hold the source on its query stack: it is ended there first.
  Render::unbind(&p_other);
  m_created = p_other.m_created;
  m_pending = p_other.m_pending;
  m_result = p_other.m_result;
  *m_gpu = std::move(*p_other.m_gpu);
  // Leaves the source as if never created: its begin and end fail until create is called on it
  // again.
  p_other.m_created = false;
  p_other.m_pending = false;
  p_other.m_result = 0;
  *p_other.m_gpu = VulkanQuery();
  return *this;
}

bool Query::create(uint32_t p_type) {
  const char* kFunction = "cpr::Query::create";
  // Done before the type check, so a failed create leaves the object uncreated even if it held a
  // working query.
  destroy();
  if (p_type != QUERY_GPU_TIMER) {
    CPR_ERROR(ERROR_QUERY_INVALID_TYPE, kFunction, "invalid query type");
    return false;
  }
  if (!Render::isInitialized() || !m_gpu->onCreate(p_type)) {
    CPR_ERROR(ERROR_QUERY_CREATE_FAILED, kFunction, "cannot create query object");
    m_gpu->onDestroy();
    return false;
  }
  m_created = true;
  return true;
}

void Query::destroy() {
  Render::unbind(this);
  // The delegate is told to destroy only while Render is initialized; the state below is reset
  // either way, so repeated calls are harmless.
  if (Render::isInitialized()) m_gpu->onDestroy();
  *m_gpu = VulkanQuery();
  m_created = false;
  m_pending = false;
  m_result = 0;
}

bool Query::valid(bool p_report) const {
  if (!m_created && p_report)
    CPR_ERROR(ERROR_QUERY_NOT_CREATED, "cpr::Query::valid", "query object has not been successfuly created");
  return m_created;
}

bool Query::begin() {
  const char* kFunction = "cpr::Query::begin";
  if (!m_created) {
    CPR_ERROR(ERROR_QUERY_UNINITIALIZED, kFunction, "uninitialized query object");
    return false;
  }
  if (!m_gpu->begin()) {
    CPR_ERROR(ERROR_QUERY_BEGIN_FAILED, kFunction, "query delegate failed to begin");
    return false;
  }
  return true;
}

bool Query::end() {
  const char* kFunction = "cpr::Query::end";
  if (!m_created) {
    CPR_ERROR(ERROR_QUERY_UNINITIALIZED, kFunction, "uninitialized query object");
    return false;
  }
  if (!m_gpu->end()) {
    // A query whose begin failed stays idle: there is nothing to read.
    CPR_ERROR(ERROR_QUERY_END_FAILED, kFunction, "query delegate failed to end");
    return false;
  }
  // Set only after the delegate has ended the query, so a failed end leaves any earlier result in
  // place.
  m_pending = true;
  return true;
}

bool Query::resultIsReady() {
  if (!m_created) {
    CPR_ERROR(ERROR_QUERY_UNINITIALIZED, "cpr::Query::resultIsReady", "uninitialized query object");
    return false;
  }
  // With nothing pending, getResult answers from the cache, so a query that has never run counts
  // as ready and yields 0.
  if (!m_pending) return true;
  return m_gpu->resultIsReady();
}

uint64_t Query::getResult() {
  const char* kFunction = "cpr::Query::getResult";
  if (!m_created) {
    CPR_ERROR(ERROR_QUERY_UNINITIALIZED, kFunction, "uninitialized query object");
    return m_result;
  }
  if (m_pending) {
    uint64_t microseconds = 0;
    if (m_gpu->getResult(microseconds)) {
      m_result = microseconds;
    } else {
      CPR_ERROR(ERROR_QUERY_RESULT_FAILED, kFunction, "query delegate failed to read the result");
    }
    // Cleared even when the read failed: that call and later ones return the previous value until
    // another end succeeds.
    m_pending = false;
  }
  return m_result;
}

double Query::ticksToSeconds(uint64_t p_ticks) {
  uint64_t frequency = Render::getPlatformInfo().timestampFrequency;
  // 500 ticks at a frequency of 1000 give 0.5 seconds. A frequency of zero gives 0.0 instead of a
  // division by zero.
  return frequency ? static_cast<double>(p_ticks) / static_cast<double>(frequency) : 0.0;
}

}  // namespace cpr
