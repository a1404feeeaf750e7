// The undo history on its own: writers that write plain serializer blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/actionnames.h"
#include "core/log.h"
#include "core/serializer.h"
#include "scene/history.h"

namespace {

using namespace orvo;

// A snapshot: one block per value, named B0, B1, ... in the given order.
struct Blocks {
  std::vector<std::pair<int, int>> blocks;  // (name index, value)
  void operator()(Serializer& p_serializer) const {
    for (const auto& [name, value] : blocks) {
      char blockName[16];
      std::snprintf(blockName, sizeof(blockName), "B%d", name);
      Serializer::WriteBlock block(blockName, p_serializer);
      block.addI32("v", value);
      block.finish();
    }
  }
};

Blocks counting(int p_count, int p_changed = -1) {
  Blocks b;
  for (int i = 0; i < p_count; ++i) b.blocks.push_back({i, i == p_changed ? 1000 + i : i});
  return b;
}

std::string readAll(History& r_history, int32_t p_delta) {
  std::unique_ptr<HistoryReadStream> stream(r_history.openReadStream(p_delta));
  if (!stream) return "none";
  std::string bytes(size_t(stream->size()), '\0');
  EXPECT_EQ(stream->read(bytes.data(), stream->size()), stream->size());
  return bytes;
}

// What a writer writes, as one byte string.
std::string bytesOf(const Blocks& p_blocks) {
  History history(1, 1);
  history.push(p_blocks);
  return readAll(history, 0);
}

constexpr uint64_t kBlockBytes = 16 + 16 + 4;  // header, one field header, an int32

TEST(History, UnchangedPushRecordsNothingAndKeepsTheName) {
  History history(1, 200);
  setPendingActionName("Initial State");
  ASSERT_TRUE(history.push(counting(5)));
  EXPECT_EQ(history.oldestStep()->newBytes, 5 * kBlockBytes);
  setPendingActionNameIfNone("Move");
  EXPECT_FALSE(history.push(counting(5)));
  EXPECT_EQ(history.stepCount(), 1);
  ASSERT_TRUE(history.push(counting(5, 2)));
  EXPECT_EQ(history.currentStepName(), "Move") << "the name waited for the push that recorded";
  EXPECT_EQ(history.currentStep()->newBytes, kBlockBytes) << "only the changed block is new";
  // The same blocks in another order: a step whose chunks are all shared.
  Blocks reordered = counting(5, 2);
  std::swap(reordered.blocks[0], reordered.blocks[4]);
  ASSERT_TRUE(history.push(reordered));
  EXPECT_EQ(history.currentStep()->newBytes, 0u);
  EXPECT_EQ(history.getEntry(2).name, "Unnamed Action");
  EXPECT_EQ(readAll(history, 0), bytesOf(reordered));
}

// Pushes that repeat, edit, shorten and lengthen the snapshot, and a push after an undo: each
// recorded step reads back exactly what its writer wrote and holds only its changed blocks.
TEST(History, PushSequencesReadBackWhatWasWritten) {
  struct Push {
    Blocks blocks;
    int32_t undoFirst;
    bool recorded;
    uint64_t newBlocks;
  };
  Blocks shorter = counting(6, 1);
  shorter.blocks.resize(4);
  const std::vector<Push> pushes = {
      {counting(6), 0, true, 6},      {counting(6), 0, false, 0},   {counting(6, 3), 0, true, 1},
      {counting(6, 3), 0, false, 0},  {counting(6, 0), 0, true, 2}, {counting(6, 5), 0, true, 2},
      {shorter, 0, true, 1},          {counting(6, 1), 0, true, 2}, {counting(6, 1), 0, false, 0},
      {counting(6, 5), -2, false, 0}, {counting(6, 2), 0, true, 2}, {counting(7, 2), 0, true, 1},
  };
  History history(1, 200);
  std::string current;
  for (size_t i = 0; i < pushes.size(); ++i) {
    SCOPED_TRACE(i);
    if (pushes[i].undoFirst) readAll(history, pushes[i].undoFirst);
    const int32_t steps = history.stepCount();
    EXPECT_EQ(history.push(pushes[i].blocks), pushes[i].recorded);
    if (pushes[i].recorded) {
      EXPECT_EQ(history.currentStep()->newBytes, pushes[i].newBlocks * kBlockBytes);
    }
    EXPECT_EQ(history.stepCount(), pushes[i].recorded ? history.currentIndex() + 1 : steps);
    EXPECT_EQ(readAll(history, 0), bytesOf(pushes[i].blocks));
  }
  // Every step still reads back after the later ones were recorded.
  EXPECT_EQ(readAll(history, -1), bytesOf(counting(6, 2)));
  EXPECT_EQ(readAll(history, 1), bytesOf(counting(7, 2)));
}

// A block is compared with the previous step's block while it is written and copied only from
// the first difference on: whichever write of it differs, or when it grows, shrinks or is
// patched through a seek, the step holds exactly the bytes written.
TEST(History, BlocksWrittenInPiecesKeepEveryByteWhateverPieceDiffers) {
  struct Piece {
    std::string bytes;
    int64_t seekBack = 0;  // before writing: seek this far back from the position
  };
  using Block = std::vector<Piece>;
  auto writer = [](const std::vector<Block>& p_blocks) {
    return [p_blocks](Serializer& p_serializer) {
      for (const Block& block : p_blocks) {
        for (const Piece& piece : block) {
          if (piece.seekBack) p_serializer.stream->seek(p_serializer.stream->tell() - piece.seekBack);
          p_serializer.stream->write(piece.bytes.data(), int64_t(piece.bytes.size()));
        }
        p_serializer.stream->flush();
      }
    };
  };
  const Block first{{"aaaaaaaa"}}, last{{"cccccccc"}};
  struct Case {
    const char* name;
    Block middle;
    std::string expected;  // the middle block as stored
  };
  const Case cases[] = {
      {"unchanged", {{"bbbb"}, {"bbbb"}}, "bbbbbbbb"},
      {"first piece differs", {{"bXbb"}, {"bbbb"}}, "bXbbbbbb"},
      {"second piece differs", {{"bbbb"}, {"bbbX"}}, "bbbbbbbX"},
      {"longer", {{"bbbb"}, {"bbbb"}, {"dd"}}, "bbbbbbbbdd"},
      {"shorter", {{"bbbb"}, {"bb"}}, "bbbbbb"},
      {"patched through a seek", {{"bbbbbbbb"}, {"ZZ", 3}}, "bbbbbZZb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    History history(1, 10);
    ASSERT_TRUE(history.push(writer({first, {{"bbbbbbbb"}}, last})));
    const HistoryStep* before = history.currentStep();
    const bool changed = c.expected != "bbbbbbbb";
    EXPECT_EQ(history.push(writer({first, c.middle, last})), changed);
    EXPECT_EQ(readAll(history, 0), "aaaaaaaa" + c.expected + "cccccccc");
    if (changed) {
      EXPECT_EQ(history.currentStep()->newBytes, c.expected.size());
      EXPECT_EQ(history.currentStep()->chunks[0].get(), before->chunks[0].get()) << "equal blocks are shared";
      EXPECT_EQ(history.currentStep()->chunks[2].get(), before->chunks[2].get());
    }
  }
}

// Pieces handed over together (writeFlushEach) make the very step that writing and flushing
// them one by one makes: the same bytes, chunks, sharing and new bytes, whether they repeat the
// previous step, differ in the middle, run longer or shorter, follow staged bytes or come first.
TEST(History, PiecesWrittenTogetherMakeTheStepOfSeparateWrites) {
  struct Write {
    std::vector<std::string> before;  // written and flushed one by one
    std::string staged;               // then written without a flush
    std::vector<std::string> pieces;  // then handed over together
    std::vector<std::string> after;   // then written and flushed one by one
  };
  auto writer = [](const Write& p_write, bool p_together) {
    return [p_write, p_together](Serializer& p_serializer) {
      Stream* stream = p_serializer.stream;
      auto oneByOne = [stream](const std::vector<std::string>& p_pieces) {
        for (const std::string& piece : p_pieces) {
          stream->write(piece.data(), int64_t(piece.size()));
          stream->flush();
        }
      };
      oneByOne(p_write.before);
      if (!p_write.staged.empty()) stream->write(p_write.staged.data(), int64_t(p_write.staged.size()));
      if (p_together) {
        std::string joined;
        std::vector<uint32_t> sizes;
        for (const std::string& piece : p_write.pieces) {
          joined += piece;
          sizes.push_back(uint32_t(piece.size()));
        }
        EXPECT_TRUE(stream->writeFlushEach(joined.data(), sizes.data(), sizes.size()));
      } else {
        oneByOne(p_write.pieces);
      }
      oneByOne(p_write.after);
    };
  };
  const Write previous{{}, "", {"aaaa", "bbbbbb", "cc", "dddd"}, {"eeee"}};
  struct Case {
    const char* name;
    bool first;  // no previous step
    Write write;
  };
  const Case cases[] = {
      {"unchanged", false, previous},
      {"a middle piece differs", false, {{}, "", {"aaaa", "bXbbbb", "cc", "dddd"}, {"eeee"}}},
      {"a middle piece is longer", false, {{}, "", {"aaaa", "bbbbbbb", "cc", "dddd"}, {"eeee"}}},
      {"more pieces", false, {{}, "", {"aaaa", "bbbbbb", "cc", "dddd", "eeee", "ffff"}, {}}},
      {"fewer pieces", false, {{}, "", {"aaaa", "bbbbbb"}, {}}},
      {"an empty piece", false, {{}, "", {"aaaa", "", "bbbbbb", "cc", "dddd"}, {"eeee"}}},
      {"staged bytes before", false, {{}, "aa", {"aa", "bbbbbb", "cc", "dddd"}, {"eeee"}}},
      {"after a change", false, {{"aaXa", "bbbbbb"}, "", {"cc", "dddd"}, {"eeee"}}},
      {"the first step", true, previous},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    History together(1, 10), apart(1, 10);
    if (!c.first) {
      ASSERT_TRUE(together.push(writer(previous, false)));
      ASSERT_TRUE(apart.push(writer(previous, false)));
    }
    const bool recordedApart = apart.push(writer(c.write, false));
    EXPECT_EQ(together.push(writer(c.write, true)), recordedApart);
    EXPECT_EQ(readAll(together, 0), readAll(apart, 0));
    const HistoryStep* a = apart.currentStep();
    const HistoryStep* t = together.currentStep();
    ASSERT_EQ(t->chunks.size(), a->chunks.size());
    EXPECT_EQ(t->newBytes, a->newBytes);
    auto shared = [](const HistoryStep* p_step, size_t p_index) {
      const auto& older = p_step->older ? p_step->older->chunks : std::vector<SmartReference<HistoryChunk>>();
      return std::find(older.begin(), older.end(), p_step->chunks[p_index]) != older.end();
    };
    for (size_t i = 0; i < a->chunks.size(); ++i) {
      EXPECT_EQ(t->chunks[i]->size(), a->chunks[i]->size()) << i;
      EXPECT_EQ(shared(t, i), shared(a, i)) << i;
    }
  }
}

TEST(History, UndoRedoDetachedBranchAndStepping) {
  History history(1, 200);
  for (int i = 0; i < 4; ++i) history.push(counting(3, i == 0 ? -1 : i % 3));  // steps 0-3
  const std::string step1 = bytesOf(counting(3, 1));
  EXPECT_EQ(history.currentIndex(), 3);
  EXPECT_EQ(readAll(history, -2), step1);
  EXPECT_TRUE(history.canRedo());
  // An edit after undo cuts the redo steps off; restoring brings them back.
  ASSERT_TRUE(history.push(counting(4)));
  EXPECT_TRUE(history.hasDetachedBranch());
  EXPECT_EQ(history.stepCount(), 3);
  ASSERT_TRUE(history.restoreDetachedBranch());
  EXPECT_EQ(history.currentIndex(), 1);
  EXPECT_EQ(readAll(history, 0), step1);
  EXPECT_EQ(history.stepCount(), 4);
  EXPECT_FALSE(history.hasDetachedBranch());
  // An edit detaches them again; a second edit deletes them for good.
  history.push(counting(4));
  EXPECT_TRUE(history.hasDetachedBranch());
  history.push(counting(5));
  EXPECT_EQ(history.stepCount(), 4);
  EXPECT_FALSE(history.hasDetachedBranch());
  EXPECT_FALSE(history.restoreDetachedBranch());
  // `current` is not clamped: -3 from index 1 reads the oldest step and leaves -2.
  History small(1, 200);
  small.push(counting(1));
  small.push(counting(2));
  EXPECT_EQ(readAll(small, -3), bytesOf(counting(1)));
  EXPECT_EQ(small.currentIndex(), -2);
  EXPECT_EQ(readAll(small, 3), bytesOf(counting(2)));
  EXPECT_EQ(small.currentIndex(), 1);
  EXPECT_EQ(History(1, 200).openReadStream(0), nullptr);
}

// A change folded into the current step: no step is added, the step keeps its name and redo
// steps, undo goes past the change, and only chunks the older step lacks count as its own.
TEST(History, AmendingTheCurrentStepAddsNoStep) {
  History history(1, 200);
  EXPECT_TRUE(history.amendCurrentStep(counting(4))) << "an empty history gets its first step";
  setPendingActionName("Move");
  ASSERT_TRUE(history.push(counting(4, 1)));
  ASSERT_TRUE(history.push(counting(4, 2)));
  readAll(history, -1);
  EXPECT_FALSE(history.amendCurrentStep(counting(4, 1)));
  Blocks both = counting(4, 1);
  both.blocks[3].second = 77;
  ASSERT_TRUE(history.amendCurrentStep(both));
  EXPECT_EQ(history.stepCount(), 3);
  EXPECT_EQ(history.currentIndex(), 1);
  EXPECT_EQ(history.currentStepName(), "Move");
  EXPECT_EQ(history.currentStep()->newBytes, 2 * kBlockBytes);
  EXPECT_EQ(readAll(history, 0), bytesOf(both));
  EXPECT_FALSE(history.push(both)) << "the next commit finds nothing new";
  EXPECT_EQ(readAll(history, -1), bytesOf(counting(4)));
  EXPECT_EQ(readAll(history, 2), bytesOf(counting(4, 2)));
}

// The step the scene's file holds: undo and redo away from it and back, an edit that cuts it
// off (and the restore that brings it back), a duplicate of it, an amend of it and trimming.
TEST(History, SavedStepFollowsUndoRedoAndGoesWithItsState) {
  History history(1, 3);
  history.push(counting(2));
  history.push(counting(2, 0));
  history.markCurrentStepSaved();
  EXPECT_TRUE(history.isCurrentStepSaved());
  readAll(history, -1);
  EXPECT_FALSE(history.isCurrentStepSaved());
  readAll(history, 1);
  EXPECT_TRUE(history.isCurrentStepSaved());
  // Marking another step unmarks the first.
  readAll(history, -1);
  history.markCurrentStepSaved();
  readAll(history, 1);
  EXPECT_FALSE(history.isCurrentStepSaved());
  readAll(history, -1);
  // An edit after undo detaches the saved redo step... and the restore brings its mark back.
  history.markCurrentStepSaved();
  readAll(history, 1);
  history.markCurrentStepSaved();
  readAll(history, -1);
  ASSERT_TRUE(history.push(counting(2, 1)));
  EXPECT_FALSE(history.isCurrentStepSaved());
  ASSERT_TRUE(history.restoreDetachedBranch());
  readAll(history, 1);
  EXPECT_TRUE(history.isCurrentStepSaved());
  // A duplicate holds the same state; an amend that changes the step does not.
  history.appendStep(nullptr);
  EXPECT_TRUE(history.isCurrentStepSaved());
  EXPECT_FALSE(history.amendCurrentStep(counting(2, 0)));
  EXPECT_TRUE(history.isCurrentStepSaved()) << "an unchanged amend keeps the mark";
  EXPECT_TRUE(history.amendCurrentStep(counting(2, 1)));
  EXPECT_FALSE(history.isCurrentStepSaved());
  // Trimmed away: no step is the saved one any more.
  history.markCurrentStepSaved();
  for (int i = 0; i < 3; ++i) history.push(counting(3 + i));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(history.isCurrentStepSaved());
    readAll(history, -1);
  }
  history.clear();
  EXPECT_FALSE(history.isCurrentStepSaved());
}

TEST(History, TrimmingAndTheLatestOnlyHistory) {
  History history(1, 200);
  for (int i = 0; i < 210; ++i) history.push(counting(4, i % 4 == 3 ? -1 : i % 4));
  EXPECT_EQ(history.stepCount(), 200);
  EXPECT_EQ(history.currentIndex(), 199);
  EXPECT_EQ(history.oldestStep()->newBytes, 4 * kBlockBytes) << "the oldest step is sized in full";
  EXPECT_EQ(history.getEntry(0).bytes, 0) << "and never reports it";

  History latest(3, 0);
  latest.push(counting(2));
  latest.push(counting(2, 1));
  EXPECT_EQ(latest.stepCount(), 1);
  EXPECT_EQ(readAll(latest, -1), bytesOf(counting(2, 1)));
  EXPECT_EQ(latest.currentIndex(), 0) << "the delta is ignored";
}

TEST(History, ReadStreamSeekAndHints) {
  History history(1, 200);
  history.push(counting(3));
  std::unique_ptr<HistoryReadStream> stream(history.openReadStream(0));
  const int64_t total = stream->size();
  EXPECT_FALSE(stream->seek(total));
  EXPECT_TRUE(stream->seek(total - 1));
  char byte = 0;
  EXPECT_EQ(stream->read(&byte, 1), 1);
  EXPECT_EQ(stream->read(&byte, 1), 0);
  EXPECT_TRUE(stream->seek(kBlockBytes + 1));  // inside the second chunk
  EXPECT_EQ(stream->read(nullptr, 10), 10);
  EXPECT_EQ(stream->tell(), int64_t(kBlockBytes) + 11);

  // A snapshot of a scene of thousands of objects holds tens of thousands of chunks and the
  // reader seeks for every block it looks for: a seek that walked the chunks made one undo of a
  // 2000-object scene take seconds. Here every position of 100000 one-byte chunks (an empty one
  // after each) is sought from the end back, which must land on its own byte, and quickly.
  HistoryStep many;
  constexpr int kChunks = 100000;
  for (int i = 0; i < kChunks; ++i) {
    const char value = char(i * 7);
    many.chunks.emplace_back(new HistoryChunk(&value, 1));
    many.chunks.emplace_back(new HistoryChunk(nullptr, 0));
  }
  HistoryReadStream wide(&many);
  ASSERT_EQ(wide.size(), kChunks);
  const auto started = std::chrono::steady_clock::now();
  int wrong = 0;
  for (int i = kChunks - 1; i >= 0; --i) {
    char got = 0;
    if (!wide.seek(i) || wide.read(&got, 1) != 1 || got != char(i * 7)) ++wrong;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(wrong, 0);
  EXPECT_LT(seconds, 3.0) << "100000 seeks";
  EXPECT_FALSE(wide.seek(kChunks));

  // A payload written through writeFlush with the chunk it was given last time is shared
  // without comparing bytes.
  std::string payload(100000, 'p');
  StreamChunk* kept = nullptr;
  History data(1, 200);
  data.push([&](Serializer& p_serializer) { p_serializer.stream->writeFlush(payload.data(), int64_t(payload.size()), &kept); });
  ASSERT_NE(kept, nullptr);
  StreamChunk* first = kept;
  payload[5] = 'q';  // changed, but the owner claims it is not: the hint wins
  data.push([&](Serializer& p_serializer) { p_serializer.stream->writeFlush(payload.data(), int64_t(payload.size()), &kept); });
  EXPECT_EQ(kept, first);
  EXPECT_EQ(data.stepCount(), 1) << "the same chunk in place: nothing recorded";
}

// An edit that changes every object of a large scene moves every block out of place: each is
// looked for among the previous step's chunks of its size only, not among all of them, which
// made recording such an edit (a unit change, hiding a deep hierarchy) take seconds.
TEST(History, BlocksOutOfPlaceAreFoundAmongChunksOfTheirSize) {
  constexpr int kCount = 80000;
  auto writer = [](int p_offset) {
    return [p_offset](Serializer& p_serializer) {
      for (int i = 0; i < kCount; ++i) {
        Serializer::WriteBlock block("B", p_serializer);
        block.addI32("v", i + p_offset);
        block.addString("s", std::string(size_t(i % 400), 's'));
        block.finish();
      }
    };
  };
  History history(1, 200);
  ASSERT_TRUE(history.push(writer(0)));
  const std::string before = readAll(history, 0);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(history.push(writer(1)));  // every block changed
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(history.currentStep()->chunks.size(), size_t(kCount));
  EXPECT_EQ(history.currentStep()->newBytes, uint64_t(before.size())) << "nothing repeats";
  EXPECT_TRUE(readAll(history, -1) == before) << "undo gives the first state back";
}

TEST(History, EntriesDescribeAndInvalidPush) {
  History history(1, 200);
  EXPECT_EQ(history.describe(), "History is Empty");
  setLogConsole(nullptr, false);
  clearLastLogError();
  history.appendStep(nullptr);
  EXPECT_STREQ(getLastLogError(), "Invalid history push");
  setLogConsole(stdout, false);
  history.push(counting(1));
  std::vector<HistoryEntry> entries = history.getEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Initial State");
  EXPECT_EQ(entries[0].bytes, 0);
  history.appendStep(nullptr);  // a duplicate of the current step
  entries = history.getEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[1].duplicate);
  EXPECT_EQ(entries[1].bytes, 0);

  EXPECT_EQ(formatHistoryBytes(1536), "1.50\tKB");
  EXPECT_EQ(formatHistoryBytes(512), "512\tB");
  EXPECT_EQ(formatHistoryBytes(3u << 30), "3.00\tGB");
  const std::string text = history.describe();
  EXPECT_EQ(text.rfind("HISTORY STACK, newest on top (total 36\tB):\n", 0), 0u) << text;
  EXPECT_NE(text.find(" ->\t"), std::string::npos);
}

}  // namespace

// Blocks of the sizes around the 64-byte ends the out-of-place lookup reads, alike at both ends
// and different only in the middle, and many equal ones, pushed as shuffled, edited and
// duplicated snapshots: every step read back after undo and redo holds exactly its own bytes,
// and a step that only reorders its blocks costs nothing.
TEST(History, BlocksAlikeAtTheirEndsAreToldApartWhateverTheirSize) {
  const std::vector<size_t> sizes = {0, 1, 63, 64, 65, 127, 128, 129, 130, 300};
  auto piece = [](size_t p_size, int p_variant) {
    std::string bytes(p_size, 'e');
    if (p_size > 128) bytes[64 + size_t(p_variant) % (p_size - 128)] = char('A' + p_variant);
    else if (p_size > 0) bytes[p_size / 2] = char('A' + p_variant);
    return bytes;
  };
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t p_range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % p_range;
  };
  std::vector<std::string> snapshot;
  for (size_t size : sizes)
    for (int variant = 0; variant < 3; ++variant) snapshot.push_back(piece(size, variant % 2));
  auto writer = [](const std::vector<std::string>& p_pieces) {
    return [p_pieces](Serializer& p_serializer) {
      for (const std::string& bytes : p_pieces) p_serializer.stream->writeFlush(bytes.data(), int64_t(bytes.size()), nullptr);
    };
  };
  History history(1, 1000);
  std::vector<std::vector<std::string>> states;
  ASSERT_TRUE(history.push(writer(snapshot)));
  states.push_back(snapshot);
  for (int step = 0; step < 120; ++step) {
    std::vector<std::string> edited = states.back();
    const uint32_t kind = next(4);
    if (kind == 0) {
      for (size_t i = edited.size(); i > 1; --i) std::swap(edited[i - 1], edited[next(uint32_t(i))]);
    } else if (kind == 1) {
      std::string& changed = edited[next(uint32_t(edited.size()))];
      changed = piece(changed.size(), int(next(5)));
    } else if (kind == 2) {
      edited.insert(edited.begin() + next(uint32_t(edited.size())), edited[next(uint32_t(edited.size()))]);
    } else if (edited.size() > 4) {
      edited.erase(edited.begin() + next(uint32_t(edited.size())));
    }
    if (edited == states.back()) continue;
    // A block is new only when the previous step holds no block of its bytes.
    uint64_t fresh = 0;
    for (const std::string& bytes : edited)
      if (std::find(states.back().begin(), states.back().end(), bytes) == states.back().end()) fresh += bytes.size();
    ASSERT_TRUE(history.push(writer(edited))) << "step " << step;
    EXPECT_EQ(history.currentStep()->newBytes, fresh) << "step " << step << " kind " << kind;
    states.push_back(edited);
  }
  auto joined = [](const std::vector<std::string>& p_pieces) {
    std::string all;
    for (const std::string& bytes : p_pieces) all += bytes;
    return all;
  };
  auto chunksMatch = [&](const std::vector<std::string>& p_pieces) {
    const auto& chunks = history.currentStep()->chunks;
    if (chunks.size() != p_pieces.size()) return false;
    for (size_t i = 0; i < chunks.size(); ++i)
      if (std::string(chunks[i]->data(), size_t(chunks[i]->size())) != p_pieces[i]) return false;
    return true;
  };
  int wrong = 0;
  for (size_t i = states.size() - 1; i-- > 0;)
    if (readAll(history, -1) != joined(states[i]) || !chunksMatch(states[i])) ++wrong;
  for (size_t i = 1; i < states.size(); ++i)
    if (readAll(history, 1) != joined(states[i]) || !chunksMatch(states[i])) ++wrong;
  EXPECT_EQ(wrong, 0) << "of " << 2 * (states.size() - 1) << " undo and redo reads";
}
