// Strength levels for playing people. The GUI's options (UCI_LimitStrength, UCI_Elo, Skill Level)
// travel with every search as TStrengthSettings; a search resolves them into a TStrength, one
// internal level on a continuous scale from 0 (weakest) to MaxLevel (full strength), which sets
// everything the limit changes:
//
//   node budget and depth cap      grow with the level
//   evaluation noise               per position and game; shrinks to nothing near the top
//   random pick among best moves   only at the lowest levels
//   one search thread              whenever the limit is on
//   opening book                   left earlier at low levels
//   tablebases                     not used below TablebaseLevel
//   thinking time                  a share of the move's normal time is waited out, never
//                                  beyond the time manager's limits
//
// Precedence: UCI_LimitStrength on -> UCI_Elo decides; off and Skill Level below 20 -> the skill
// level is the internal level; else full strength. Skill Level k is internal level k, so the
// calibration runs set integer levels through it (GUIs and tournament managers send only the
// options an engine announces, so a hidden setting would not reach it).
#pragma once

#include <cstdint>
#include <string>

class TStrength;

// The options as the GUI set them (plain values, copied with the search options).
struct TStrengthSettings {
    static constexpr int32_t MinElo = 1320;
    static constexpr int32_t MinSkillLevel = 0;
    static constexpr int32_t MaxSkillLevel = 20;

    bool LimitStrength = false;
    int32_t Elo = MinElo;
    int32_t SkillLevel = MaxSkillLevel;
    // Chosen at every new game: the evaluation noise and the random picks follow it.
    uint64_t GameSeed = 0;

    // The highest rating UCI_Elo offers: the top of the rating table.
    [[nodiscard]] static int32_t MaxElo() noexcept;
    [[nodiscard]] static int32_t ClampElo(int64_t AValue) noexcept;
    [[nodiscard]] static int32_t ClampSkillLevel(int64_t AValue) noexcept;

    // The strength in force for a search (full strength when nothing limits it).
    [[nodiscard]] TStrength Resolve() const noexcept;
};

// The internal level a rating maps to (monotone, clamped to the table's ends).
[[nodiscard]] double LevelForElo(int32_t AElo) noexcept;

// What one search plays at; the default is full strength, which changes nothing.
class TStrength {
public:
    static constexpr double MaxLevel = 20.0;
    // Below this level no tablebase is probed.
    static constexpr double TablebaseLevel = 10.0;

    TStrength() = default;
    // A limited strength at ALevel (held to 0 .. MaxLevel; MaxLevel is full strength). AElo is the
    // rating it was asked for, 0 when it came from the skill level (ASkillLevel).
    TStrength(double ALevel, int32_t AElo, int32_t ASkillLevel, uint64_t AGameSeed) noexcept;

    [[nodiscard]] bool Limited() const noexcept { return fLimited; }
    [[nodiscard]] double Level() const noexcept { return fLevel; }
    [[nodiscard]] int32_t Elo() const noexcept { return fElo; }

    // Nodes of every worker after which the search stops (UINT64_MAX at full strength).
    [[nodiscard]] uint64_t NodeBudget() const noexcept;
    // Deepest iteration (0: no cap).
    [[nodiscard]] int DepthCap() const noexcept;
    // Largest noise added to a static evaluation, in centipawns (0 at full strength).
    [[nodiscard]] int32_t NoiseAmplitude() const noexcept { return fNoiseAmplitude; }
    // The noise for the position with key AKey: the same within a game, -amplitude .. amplitude.
    [[nodiscard]] int32_t Noise(uint64_t AKey) const noexcept;
    // How many of the best root moves the random pick chooses from (0: no pick), and how far
    // below the best a move may score and still be picked.
    [[nodiscard]] int PickCount() const noexcept;
    [[nodiscard]] int32_t PickMargin() const noexcept;
    // Index into the first APickable root moves (scores AScores, best first) that is played.
    [[nodiscard]] int PickMove(uint64_t AKey, const int32_t* AScores, int APickable) const noexcept;
    // Game plies after which the book no longer answers (-1: no limit).
    [[nodiscard]] int BookPlies() const noexcept;
    // Tablebases may be probed (always at full strength).
    [[nodiscard]] bool UseTablebases() const noexcept;
    // Share of the move's normal time a limited search takes before it answers.
    [[nodiscard]] double ThinkingShare() const noexcept { return fLimited ? ThinkShare : 0.0; }

    // The text of the "info string" line at "go" (empty at full strength).
    [[nodiscard]] std::string Describe() const;

    static constexpr double ThinkShare = 0.5;

private:
    bool fLimited = false;
    double fLevel = MaxLevel;
    int32_t fElo = 0;
    int32_t fSkillLevel = TStrengthSettings::MaxSkillLevel;
    int32_t fNoiseAmplitude = 0;
    uint64_t fSeed = 0;
};
