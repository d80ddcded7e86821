// Prints every generator's output and the board's answers to its queries for positions from
// seeded random games, in a fixed text form. Two builds of the engine give the same text exactly
// when the generators (order included), the legality test, the exchange evaluation, the check
// queries, make-move and the move picker behave the same.
//
// Usage: kestrune_generator_dump <data folder> [games per seed]
// The data folder holds perft_standard.epd, perft_chess960.epd, perft_chess960_xfen.epd,
// wac.epd and frc_openings.epd.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/movelist.h"
#include "chess/movetable.h"
#include "search/history.h"
#include "search/init.h"
#include "search/plydata.h"

namespace {

// A small generator of our own, so that the positions do not depend on the standard library.
class TRandom {
public:
    explicit TRandom(uint64_t ASeed) : fState(ASeed) { }
    uint64_t Next() {
        uint64_t Z = (fState += 0x9E3779B97F4A7C15ull);
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
        return Z ^ (Z >> 31);
    }
    int Below(int ALimit) { return ALimit > 0 ? int(Next() % uint64_t(ALimit)) : 0; }

private:
    uint64_t fState;
};

std::string Text(const TMoveList& AList) {
    std::string Result;
    for (int Position = 0; Position < AList.Count; ++Position) {
        Result += ' ';
        Result += std::to_string(AList.Move[Position]);
    }
    return Result;
}

void Line(const char* ALabel, const std::string& AText) {
    std::printf("%s:%s\n", ALabel, AText.c_str());
}

uint64_t LegalityDigest(const TChessBoard& ABoard, int& ALegalCount) {
    uint64_t Digest = 0xCBF29CE484222325ull;
    ALegalCount = 0;
    for (int Index = 0; Index < 65536; ++Index) {
        if (!ABoard.IsMoveLegal(uint16_t(Index))) continue;
        ++ALegalCount;
        Digest = (Digest ^ uint64_t(Index)) * 0x100000001B3ull;
    }
    return Digest;
}

// The order in which the picker hands out the moves from a starting stage.
std::string PickerOrder(TChessPlyData& APly, TGenerateMoveState AStart) {
    APly.GenerateMoveState = AStart;
    std::string Result;
    for (int Guard = 0; Guard < 400; ++Guard) {
        const uint16_t Move = APly.GetNextMove();
        if (Move == 0) break;
        Result += ' ';
        Result += std::to_string(Move);
    }
    return Result + " /" + std::to_string(int(APly.GenerateMoveState));
}

void DumpPosition(TChessBoard& ABoard, TChessHistory& AHistory, TRandom& ARandom) {
    Line("fen", ABoard.GetFEN());
    std::printf("hash %llu check %llu eval %d\n", (unsigned long long)ABoard.Hash(),
        (unsigned long long)ABoard.InCheck(), int(ABoard.Evaluation()));

    TMoveList All, Captures, Quiet, Evasions, QuietChecks, Checks, NotChecks;
    ABoard.GenerateMoves(All);
    ABoard.GenerateCaptures(Captures);
    ABoard.GenerateQuietMoves(Quiet);
    Line("moves", Text(All));
    Line("captures", Text(Captures));
    Line("quiet", Text(Quiet));
    std::printf("count %d\n", ABoard.CountMoves());
    NotChecks.Add(7);
    ABoard.GenerateNotChecks(NotChecks);
    Line("notchecks", Text(NotChecks));
    if (ABoard.InCheck()) {
        ABoard.GenerateEvadeCheck(Evasions);
        Line("evasions", Text(Evasions));
        std::printf("forced %d mate %d\n", int(ABoard.InCheckAndForced()),
            int(ABoard.IsCheckmate()));
    } else {
        ABoard.GenerateQuietChecks(QuietChecks);
        ABoard.GenerateChecks(Checks);
        Line("quietchecks", Text(QuietChecks));
        Line("checks", Text(Checks));
        std::printf("mate %d\n", int(ABoard.IsCheckmate()));
    }
    int Legal = 0;
    const uint64_t Digest = LegalityDigest(ABoard, Legal);
    std::printf("legal %d %016llx\n", Legal, (unsigned long long)Digest);
    std::printf("material %d %d %d\n", int(ABoard.HasNonePawnMaterial(White)),
        int(ABoard.HasNonePawnMaterial(Black)), int(ABoard.IsRepetitionDraw()));

    // Queries of every legal move, then the move made: the check bitboard make-move keeps, the
    // checkers found after the move, the exchange after the move, and the key.
    std::string Queries;
    for (int Position = 0; Position < All.Count; ++Position) {
        const uint16_t Move = All.Move[Position];
        const TMoveRecord& Record = MoveTable[Move];
        Queries += ' ' + std::to_string(ABoard.SEE(Move)) + '/'
            + std::to_string(int(ABoard.SEE(Move, 0))) + std::to_string(int(ABoard.SEE(Move, 101)))
            + std::to_string(int(ABoard.SEE(Move, -250))) + '/'
            + std::to_string(int(ABoard.GivesCheck(Move))) + std::to_string(ABoard.CheckCount(Move))
            + std::to_string(int(ABoard.IsPassedPawnMove(Move))) + '/' + MoveText(Move, true);
        TUnmakeMove Undo;
        const uint8_t Mover = ABoard.SideToMove();
        ABoard.MakeMove(Move, Undo);
        const int To = Move >= WhiteCastleKingsideMove && Move <= BlackCastleQueensideMove
            ? -1
            : Record.ToSquare;
        const TBitboard After = To < 0 ? ABoard.InCheck()
                                       : ABoard.GetInCheck(uint8_t(Mover ^ 1),
                                           ABoard.GetSquare(To), Record.FromSquare, uint8_t(To));
        Queries += '/' + std::to_string(ABoard.InCheck()) + '/' + std::to_string(After) + '/'
            + std::to_string(int(ABoard.SEE_PostMove(Move, 0)))
            + std::to_string(int(ABoard.SEE_PostMove(Move, 150))) + '/'
            + std::to_string(ABoard.Hash() & 0xFFFF) + '/' + std::to_string(ABoard.Evaluation());
        ABoard.UnMakeMove(Undo);
    }
    Line("queries", Queries);

    // Every capture the table knows of on the board as it stands, legal or not: the exchange
    // evaluation does not look at legality.
    std::string Exchanges;
    for (int Position = 0; Position < Captures.Count; ++Position)
        Exchanges += ' ' + std::to_string(ABoard.SEE(Captures.Move[Position], 50));
    Line("exchanges", Exchanges);

    // The picker from each starting stage, with a hash move, killers and a counter-move drawn
    // from the position's moves (or from nowhere, to test the legality gate).
    auto Ply = std::make_unique<TChessPlyData>(uint8_t(3), &ABoard, &AHistory, true);
    const auto Pick = [&]() -> uint16_t {
        if (ARandom.Below(4) == 0) return uint16_t(ARandom.Below(MoveTableSize));
        return All.Count ? All.Move[ARandom.Below(All.Count)] : 0;
    };
    Ply->HashMove = Pick();
    Ply->Killer1 = Pick();
    Ply->Killer2 = Pick();
    Ply->CheckKiller1 = Pick();
    Ply->CheckKiller2 = Pick();
    Ply->CounterMove = Pick();
    Ply->SkipMove = ARandom.Below(3) == 0 ? Pick() : 0;
    if (ABoard.InCheck()) {
        Line("pick check", PickerOrder(*Ply, gmsCheckHashMove));
        Line("pick qcheck", PickerOrder(*Ply, gmsInitializeQuiescentInCheck));
    } else {
        Line("pick main", PickerOrder(*Ply, gmsHashMove));
        Line("pick qsearch", PickerOrder(*Ply, gmsInitializeQuiescent));
        Line("pick qchecks", PickerOrder(*Ply, gmsInitializeQuietChecks));
    }
    Ply->SkipMove = 0;
    Ply->GenerateMoveState = ABoard.InCheck() ? gmsCheckHashMove : gmsHashMove;
    std::printf("valid %d\n", int(Ply->IsMoveGenerationValid()));

    // The colour-flipped position.
    TChessBoard Flipped(ABoard);
    Flipped.Flip();
    TMoveList FlippedMoves;
    Flipped.GenerateMoves(FlippedMoves);
    std::printf("flip %s |%s\n", Flipped.GetFEN().c_str(), Text(FlippedMoves).c_str());
}

// The FEN fields at the start of every line: the four fields, then the two counters where the
// line has them (the Win-at-Chess lines go on with their best moves instead).
std::vector<std::string> ReadFENs(const std::string& APath) {
    std::vector<std::string> Result;
    std::ifstream File(APath);
    std::string Text;
    while (std::getline(File, Text)) {
        std::istringstream Fields(Text);
        std::string FEN;
        std::string Field;
        for (int Number = 0; Number < 6 && Fields >> Field; ++Number) {
            if (Number >= 4 && Field.find_first_not_of("0123456789") != std::string::npos) break;
            FEN += (Number ? " " : "") + Field;
        }
        if (!FEN.empty()) Result.push_back(FEN);
    }
    return Result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <data folder> [games per seed]\n", argv[0]);
        return 2;
    }
    const std::string Folder = argv[1];
    const int Games = argc > 2 ? std::atoi(argv[2]) : 3;
    InitEngineTables();

    struct TSource {
        const char* Name;
        int Games;
        int Plies;
        int Every;
        int TakeEvery;
    };
    const TSource Sources[] = {
        {"perft_standard.epd", Games, 100, 3, 1},
        {"perft_chess960.epd", Games, 100, 3, 1},
        {"perft_chess960_xfen.epd", Games, 60, 5, 1},
        {"wac.epd", 1, 30, 3, 1},
        {"frc_openings.epd", 1, 24, 4, 4},
    };

    auto History = std::make_unique<TChessHistory>();
    TRandom Random(20261213);
    for (const TSource& Source : Sources) {
        const std::vector<std::string> FENs = ReadFENs(Folder + "/" + Source.Name);
        if (FENs.empty()) {
            std::fprintf(stderr, "no positions in %s\n", Source.Name);
            return 1;
        }
        for (size_t Number = 0; Number < FENs.size(); Number += size_t(Source.TakeEvery)) {
            for (int Game = 0; Game < Source.Games; ++Game) {
                std::printf("== %s %zu game %d\n", Source.Name, Number + 1, Game);
                TChessBoard Board(false);
                Board.SetFEN(FENs[Number]);
                // History values drawn afresh for every game, so that the quiet order is tested
                // with ties and without.
                History->Clear();
                for (int Entry = 0; Entry < PieceSquareCount; ++Entry) {
                    History->History[Entry] = Random.Below(3) == 0 ? 0 : Random.Below(2000) - 1000;
                    History->InCheckHistory[Entry] = Random.Below(2000) - 1000;
                }
                for (int PlyNumber = 0; PlyNumber < Source.Plies; ++PlyNumber) {
                    TMoveList Moves;
                    Board.GenerateMoves(Moves);
                    if (Board.InCheck() || PlyNumber % Source.Every == 0)
                        DumpPosition(Board, *History, Random);
                    if (Moves.Count == 0) break;
                    Board.MakeGameMove(Moves.Move[Random.Below(Moves.Count)]);
                }
            }
        }
    }
    return 0;
}
