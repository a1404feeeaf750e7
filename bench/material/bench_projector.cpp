// Projection records: the settings hash and the stored fields of 1M records, beside the floor of
// a plain FNV-1 loop over the same 70 bytes per record in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "material/projector.h"

namespace {

// Measures hashing and serialising a million projection records against a bare byte loop. The
// records are built once, on first use and before timing starts, and are then shared read-only by
// the hash and write benchmarks. All three report items as iterations times this count, so their
// rates compare per record.
constexpr int kRecords = 1000000;

std::vector<orvo::Projector> makeRecords() {
  std::vector<orvo::Projector> records(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    // Makes every record different; floats hold these integers exactly. The rotation wraps, so
    // record 725 gets 5.
    records[size_t(i)].translation[0] = float(i);
    records[size_t(i)].UVRotation = float(i % 360);
  }
  return records;
}

const std::vector<orvo::Projector>& records() {
  static const std::vector<orvo::Projector> s_records = makeRecords();
  return s_records;
}

void BM_ProjectorHash(benchmark::State& r_state) {
  const auto& all = records();
  for (auto _ : r_state) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Each result seeds the next hash, so the final value depends on every record and on their
    // order.
    for (const orvo::Projector& p : all) h = p.hash(h);
    benchmark::DoNotOptimize(h);
  }
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kRecords);
}

// The floor: FNV-1 over 70 prepared bytes per record.
void BM_PlainFnv70(benchmark::State& r_state) {
  std::vector<uint8_t> bytes(size_t(kRecords) * 70);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31u);
  for (auto _ : r_state) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Multiply first, then xor: this order is FNV-1, while FNV-1a does the reverse.
    for (const uint8_t b : bytes) h = (h * 1099511628211ull) ^ b;
    benchmark::DoNotOptimize(h);
  }
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kRecords);
}

void BM_ProjectorWrite(benchmark::State& r_state) {
  const auto& all = records();
  for (auto _ : r_state) {
    // A new stream for each iteration, so its setup and growth are part of the measured time.
    orvo::MemoryWriteStream stream(64u << 20, 16u << 20);
    orvo::Serializer serializer(&stream);
    for (const orvo::Projector& p : all) {
      orvo::Serializer::WriteBlock block("Proj", serializer);
      p.write(block);
      block.finish();
    }
    benchmark::DoNotOptimize(stream.size());
  }
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kRecords);
}

}  // namespace

BENCHMARK(BM_ProjectorHash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFnv70)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectorWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
