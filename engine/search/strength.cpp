#include "search/strength.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace {

struct TRatingPoint {
    int32_t Elo;
    double Level;
};

// PROVISIONAL rating -> level table, to be replaced by the calibrated one (tools/calibrate_levels,
// the inverse of its monotone fit). From a short measurement at 5+0.05, 10 games per pair against
// Stockfish 15.1 at Skill Level k (rated on the CCRL Blitz scale; its Move Overhead raised and a
// time margin given, as a loaded machine made it lose on time): level 2 against k = 0 (10 %),
// level 3 against k = 2 (20 %), level 6 against k = 4 (60 %), level 9 against k = 5 (85 %),
// level 13 against k = 6 (100 %). A level's rating is the rung's plus the logistic difference:
// about 940, 1370, 1990 and 2500. Level 9 came out above full strength's own rating (the rungs
// from k = 5 play far below their table on a loaded machine, while the levels count nodes), so
// the top two points are guesses kept below full strength. Errors: 200 points and more.
// Ratings must rise strictly, levels must not fall.
constexpr TRatingPoint RatingTable[] = {
    {1320, 2.9},
    {1370, 3.0},
    {1990, 6.0},
    {2300, 9.0},
    {2400, 12.0},
};

// Node budget: BaseNodes at level 0, times NodeGrowth per level.
constexpr double BaseNodes = 200;
constexpr double NodeGrowth = 1.5;
// Depth cap: 1 at level 0, DepthPerLevel more per level.
constexpr double DepthPerLevel = 0.8;
// Noise: MaxNoise at level 0, falling with the square of the distance to full strength.
constexpr double MaxNoise = 120;
// The random pick: below PickLevel, among PickMoves moves within PickMargin0 - PickMarginStep *
// level centipawns of the best.
constexpr double PickLevel = 5.0;
constexpr int PickMoves = 4;
constexpr int32_t PickMargin0 = 200;
constexpr int32_t PickMarginStep = 40;
// The book: BookPlies0 plies at level 0, BookPliesPerLevel more per level.
constexpr double BookPlies0 = 4;
constexpr double BookPliesPerLevel = 2;

// A 64-bit mix (the "splitmix64" finaliser, public domain by Sebastiano Vigna).
uint64_t Mix(uint64_t AValue) noexcept {
    AValue ^= AValue >> 30;
    AValue *= 0xBF58476D1CE4E5B9ULL;
    AValue ^= AValue >> 27;
    AValue *= 0x94D049BB133111EBULL;
    AValue ^= AValue >> 31;
    return AValue;
}

} // namespace

int32_t TStrengthSettings::MaxElo() noexcept {
    return std::prev(std::end(RatingTable))->Elo;
}

int32_t TStrengthSettings::ClampElo(int64_t AValue) noexcept {
    return int32_t(std::clamp<int64_t>(AValue, MinElo, MaxElo()));
}

int32_t TStrengthSettings::ClampSkillLevel(int64_t AValue) noexcept {
    return int32_t(std::clamp<int64_t>(AValue, MinSkillLevel, MaxSkillLevel));
}

TStrength TStrengthSettings::Resolve() const noexcept {
    if (LimitStrength) return TStrength(LevelForElo(Elo), ClampElo(Elo), -1, GameSeed);
    if (SkillLevel < MaxSkillLevel) return TStrength(double(SkillLevel), 0, SkillLevel, GameSeed);
    return {};
}

double LevelForElo(int32_t AElo) noexcept {
    const TRatingPoint* First = std::begin(RatingTable);
    const TRatingPoint* Last = std::prev(std::end(RatingTable));
    if (AElo <= First->Elo) return First->Level;
    if (AElo >= Last->Elo) return Last->Level;
    const TRatingPoint* Upper = std::upper_bound(First, Last + 1, AElo,
        [](int32_t AValue, const TRatingPoint& APoint) { return AValue < APoint.Elo; });
    const TRatingPoint* Lower = Upper - 1;
    const double Share = double(AElo - Lower->Elo) / double(Upper->Elo - Lower->Elo);
    return Lower->Level + Share * (Upper->Level - Lower->Level);
}

TStrength::TStrength(double ALevel, int32_t AElo, int32_t ASkillLevel, uint64_t AGameSeed) noexcept
    : fLevel(std::clamp(ALevel, 0.0, MaxLevel))
    , fElo(AElo)
    , fSkillLevel(ASkillLevel)
    , fSeed(AGameSeed) {
    fLimited = fLevel < MaxLevel;
    if (!fLimited) return;
    const double Distance = 1.0 - fLevel / MaxLevel;
    fNoiseAmplitude = int32_t(std::lround(MaxNoise * Distance * Distance));
}

uint64_t TStrength::NodeBudget() const noexcept {
    if (!fLimited) return std::numeric_limits<uint64_t>::max();
    return uint64_t(std::llround(BaseNodes * std::pow(NodeGrowth, fLevel)));
}

int TStrength::DepthCap() const noexcept {
    if (!fLimited) return 0;
    return 1 + int(std::lround(fLevel * DepthPerLevel));
}

int32_t TStrength::Noise(uint64_t AKey) const noexcept {
    if (fNoiseAmplitude == 0) return 0;
    const uint64_t Span = uint64_t(2 * fNoiseAmplitude + 1);
    return int32_t(Mix(AKey ^ Mix(fSeed)) % Span) - fNoiseAmplitude;
}

int TStrength::PickCount() const noexcept {
    return fLimited && fLevel < PickLevel ? PickMoves : 0;
}

int32_t TStrength::PickMargin() const noexcept {
    return PickMargin0 - int32_t(std::lround(PickMarginStep * fLevel));
}

int TStrength::PickMove(uint64_t AKey, const int32_t* AScores, int APickable) const noexcept {
    int Count = 1;
    while (Count < std::min(APickable, PickCount()) && AScores[Count] >= AScores[0] - PickMargin())
        ++Count;
    // Another mix than the noise's, so that the pick does not follow the noise of the root.
    return int(Mix(Mix(AKey) ^ fSeed) % uint64_t(Count));
}

int TStrength::BookPlies() const noexcept {
    if (!fLimited) return -1;
    return int(std::lround(BookPlies0 + BookPliesPerLevel * fLevel));
}

bool TStrength::UseTablebases() const noexcept {
    return !fLimited || fLevel >= TablebaseLevel;
}

std::string TStrength::Describe() const {
    if (!fLimited) return {};
    const std::string Asked = fElo > 0 ? "UCI_Elo " + std::to_string(fElo)
                                       : "Skill Level " + std::to_string(fSkillLevel);
    char Level[16];
    std::snprintf(Level, sizeof(Level), "%.2f", fLevel);
    return "Strength limited: " + Asked + ", level " + Level + " (nodes "
        + std::to_string(NodeBudget()) + ", depth " + std::to_string(DepthCap()) + ")";
}
