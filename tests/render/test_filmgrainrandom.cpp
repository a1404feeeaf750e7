// The film-grain random streams: the Mersenne twister's reference values, the shuffle's
// rejection rule with scripted draws, the congruential generator's draws and the dirt count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "render/filmgrainrandom.h"
#include "render/posteffect.h"

using namespace orvo;

namespace {

TEST(FilmGrainRandom, MersenneTwisterMatchesTheStandardSequence) {
  Mt19937 generator(5489);
  EXPECT_EQ(generator.next(), 3499211612u);
  // The 10000th output of the default seed is the standard library's reference check.
  Mt19937 again(5489);
  uint32_t value = 0;
  for (int i = 0; i < 10000; ++i) value = again.next();
  EXPECT_EQ(value, 4123659995u);
}

// Hands out scripted draws, then zeros.
struct ScriptedDraws {
  std::vector<uint32_t> values;
  size_t used = 0;
  uint32_t next() { return used < values.size() ? values[used++] : (++used, 0u); }
};

TEST(FilmGrainRandom, ShuffleRejectsTheTopOfTheRangeUnlessItDividesEvenly) {
  uint32_t table[128];
  for (uint32_t i = 0; i < 128; ++i) table[i] = i;
  // k = 1: range 2 divides 2^32, so the largest draw is taken (odd: j = 1, no swap).
  // k = 2: range 3; 0xFFFFFFFF / 3 reaches M / 3, so it is drawn again; 1 then swaps 2 and 1.
  ScriptedDraws draws{{0xFFFFFFFFu, 0xFFFFFFFFu, 1u}};
  shuffleTable(draws, table);
  EXPECT_EQ(draws.used, 128u) << "127 positions and one rejected draw";
  EXPECT_EQ(table[1], 2u);
  EXPECT_EQ(table[2], 1u);
  // Zeros from k = 3 on: each entry k swaps with entry 0.
  EXPECT_EQ(table[0], 127u);

  uint32_t sprites[128];
  shuffleDirtSprites(5489, sprites);
  EXPECT_EQ(std::set<uint32_t>(sprites, sprites + 128).size(), 128u);
  // Computed by an independent model of the rule (the kvtool check's).
  const uint32_t head[8] = {99, 72, 63, 1, 74, 120, 93, 110};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sprites[i], head[i]) << i;
}

TEST(FilmGrainRandom, CongruentialDrawsTakeTheTopSixteenBits) {
  GrainLcg random(1);
  EXPECT_EQ(random.step(), 2745024u);  // 1 x 214013 + 2531011
  EXPECT_FLOAT_EQ(GrainLcg(1).unit(), float(2745024u >> 16) / 65536.0f);
  EXPECT_EQ(GrainLcg(1).draw64(), 0x0029C82318BEE784ull);
  GrainLcg wraps(0xFFFFFFFFu);
  EXPECT_EQ(wraps.step(), uint32_t(0xFFFFFFFFull * 214013u + 2531011u));
}

TEST(FilmGrainRandom, DirtCountStaysWithinItsBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float density;
    uint64_t draw;
    int32_t count;
  } cases[] = {{15, 0, 4}, {15, 22, 26}, {15, 23, 4}, {200, 0, 50}, {200, 300, 87}, {0, 12345, 0}, {-5, 7, 0}, {nan, 3, 0}, {1, 1, 1}};
  for (const Case& c : cases) EXPECT_EQ(dirtParticleCount(c.density, c.draw), c.count) << c.density << " " << c.draw;
}

TEST(FilmGrainRandom, GrainOffDrawsNoDirtAndOneSeedGivesOneFrame) {
  PostEffectSettings effect;
  effect.filmGrainSeed = 42;
  FilmGrainFrame off, on, again;
  filmGrainFrame(effect, off);
  EXPECT_EQ(off.dirtCount, 0);
  effect.filmGrainMode = 1;
  effect.filmGrainDirtIntensity = 0.8f;
  filmGrainFrame(effect, on);
  filmGrainFrame(effect, again);
  EXPECT_GE(on.dirtCount, 4);
  EXPECT_LE(on.dirtCount, 26);
  EXPECT_EQ(std::memcmp(&on, &again, sizeof(on)), 0);
  // The transform is a quarter turn (exact) and a translation within 16 tiles.
  EXPECT_TRUE(std::fabs(on.transform[0]) == 1.0f || on.transform[0] == 0.0f);
  EXPECT_LE(std::fabs(on.transform[12]), 16.0f);
  for (int32_t j = 0; j < on.dirtCount; ++j) {
    EXPECT_EQ(on.spriteIndices[j], on.shuffle[j]);
    EXPECT_GE(on.quadTransforms[j][15], 0.4f);  // opacity 0.8 x (0.5 + 0.5 b)
    EXPECT_LE(on.quadTransforms[j][15], 0.8f);
  }
  EXPECT_EQ(on.quadTransforms[on.dirtCount][15], 1.0f) << "unused entries stay identity";
}

}  // namespace
