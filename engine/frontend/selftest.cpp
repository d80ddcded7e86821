#include "frontend/selftest.h"

#include <array>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "chess/board.h"
#include "chess/movelist.h"
#include "chess/movetable.h"

namespace {

// The castling records of the move table are shared by every board and follow the position read
// last. The test reads positions of its own, so it puts back the setup of the game in progress
// when it ends, whichever way it ends.
class TCastlingSetupKeeper {
public:
    TCastlingSetupKeeper() noexcept
        : fSetup(CurrentSetup())
        , fMasks(CurrentMasks()) { }
    ~TCastlingSetupKeeper() {
        if (CurrentSetup() == fSetup && CurrentMasks() == fMasks) return;
        BuildCastlingMoves(fSetup);
        UpdateCastlingMasks(fSetup);
    }
    TCastlingSetupKeeper(const TCastlingSetupKeeper&) = delete;
    TCastlingSetupKeeper& operator=(const TCastlingSetupKeeper&) = delete;

private:
    using TMasks = std::array<uint8_t, 16>;

    static TChessCastlingSetup CurrentSetup() noexcept {
        TChessCastlingSetup setup;
        setup.KingFile = uint8_t(FileOf(CastlingMoves[0].KingFrom));
        setup.KingsideRookFile = uint8_t(FileOf(CastlingMoves[0].RookFrom));
        setup.QueensideRookFile = uint8_t(FileOf(CastlingMoves[1].RookFrom));
        return setup;
    }
    // The rights a move off each back-rank square keeps tell which squares are home squares.
    static TMasks CurrentMasks() noexcept {
        TMasks masks {};
        for (int file = 0; file < 8; ++file) {
            masks[file] = MoveTable[WhiteRookMoveIndex[file][file + 8]].CastlingMask;
            masks[8 + file] = MoveTable[BlackRookMoveIndex[56 + file][48 + file]].CastlingMask;
        }
        return masks;
    }

    TChessCastlingSetup fSetup;
    TMasks fMasks;
};

void SaveLines(const std::string& AFileName, const std::vector<std::string>& ALines) {
    std::ofstream file(AFileName, std::ios::out | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot write " + AFileName);
    for (const std::string& line : ALines) file << line << '\n';
    file.close();
    if (!file) throw std::runtime_error("cannot write " + AFileName);
}

} // namespace

TCheckGenTest::TCheckGenTest(const std::string& AFileName) {
    std::ifstream file(AFileName);
    if (!file) throw std::runtime_error("cannot open " + AFileName);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        fFEN.push_back(line);
    }
}

void TCheckGenTest::Execute() {
    const TCastlingSetupKeeper keeper;
    auto all = std::make_unique<TMoveList>();
    auto white = std::make_unique<TMoveList>();
    auto black = std::make_unique<TMoveList>();
    auto board = std::make_unique<TChessBoard>(false);
    for (const std::string& line : fFEN) {
        board->SetFEN(line);
        if (board->InCheck() != 0) continue;
        board->GenerateMoves(*all);

        // The slow way: play every quiet move and look whether the opponent is in check.
        int quietChecks = 0;
        for (int i = 0; i < all->Count; ++i) {
            const uint16_t move = all->Move[i];
            if (MoveTable[move].Captured != pcEmpty || MoveTable[move].PromotedTo != pcEmpty)
                continue;
            board->MakeMove(move, fUnmake);
            if (board->InCheck() != 0) ++quietChecks;
            board->UnMakeMove(fUnmake);
        }

        TMoveList& own = board->SideToMove() == White ? *white : *black;
        TMoveList& flipped = board->SideToMove() == White ? *black : *white;
        board->GenerateQuietChecks(own);
        if (own.Count != quietChecks) fErrors.push_back(board->GetFEN());
        board->Flip();
        board->GenerateQuietChecks(flipped);
        board->Flip();
        if (white->Count != black->Count) fBlackWhite.push_back(board->GetFEN());
    }
    SaveLines("Errors.epd", fErrors);
    SaveLines("Black & White.epd", fBlackWhite);
}

void RunCheckGenTest() {
    TCheckGenTest test("wac.epd");
    test.Execute();
}
