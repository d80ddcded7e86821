// The order of the quiet checks, which quiescence searches in the order given (so node counts
// depend on it), against a slow model that walks the board square by square through the rules:
// pinned pieces by pinner (diagonal pinners first), then unpinned pieces that uncover a check by
// square, then direct checks by kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/attacks.h"
#include "chess/board.h"
#include "chess/movelist.h"
#include "chess/movetable.h"
#include "playout_positions.h"

namespace {

// Squares off the board test false, so callers can probe a push or double push that has run past
// the edge.
bool Has(TBitboard ASet, int ASquare) {
    return ASquare >= 0 && ASquare < 64 && ((ASet >> ASquare) & 1) != 0;
}

// Each model serves one call to Moves, because fCandidates, fPinned and fText only ever grow; the
// test builds a fresh model for every position.
class TQuietCheckModel {
public:
    explicit TQuietCheckModel(const TChessBoard& ABoard)
        : fBoard(ABoard)
        , fUs(ABoard.SideToMove())
        , fUp(fUs == White ? 8 : -8)
        , fKing(fUs == White ? ABoard.WhiteKingSquare() : ABoard.BlackKingSquare())
        , fEnemyKing(fUs == White ? ABoard.BlackKingSquare() : ABoard.WhiteKingSquare())
        , fEnemy(fUs == White ? ABoard.AllBlackPieces() : ABoard.AllWhitePieces())
        , fOccupancy(ABoard.AllWhitePieces() | ABoard.AllBlackPieces()) {
        // For each kind, these are the squares from which one of our pieces of that kind would
        // attack the enemy king. Pawns use the opposite colour's table from the king's square:
        // with Black's king on e5, BlackPawnAttacks gives d4 and f4, where a White pawn checks.
        fChecks[pkPawn]
            = fUs == White ? BlackPawnAttacks[fEnemyKing] : WhitePawnAttacks[fEnemyKing];
        fChecks[pkKnight] = KnightAttacks[fEnemyKing];
        fChecks[pkBishop] = BishopAttacksOf(fEnemyKing, fOccupancy);
        fChecks[pkRook] = RookAttacksOf(fEnemyKing, fOccupancy);
        fChecks[pkQueen] = fChecks[pkBishop] | fChecks[pkRook];
    }

    std::string Moves() {
        FindCandidates();
        // The order matters. FindCandidates fills fCandidates, which PinnedMoves reads.
        // PinnedMoves fills fPinned, which the later stages use to skip pinned pieces. Among pins,
        // every diagonal pinner is scanned square by square before any straight one.
        for (const bool diagonal : {true, false})
            for (int pinner = 0; pinner < 64; ++pinner) PinnedMoves(pinner, diagonal);
        for (int square = 0; square < 64; ++square)
            if (Has(fCandidates, square) && !Has(fPinned, square)) DiscoveringMoves(square);
        DirectChecks();
        return fText;
    }

private:
    int Kind(int ASquare) const { return PieceKind(fBoard.GetSquare(ASquare)); }
    bool Own(int ASquare, int AKind) const {
        return fBoard.GetSquare(ASquare) == MakePiece(fUs, AKind);
    }
    bool Enemy(int ASquare, int AKind) const {
        return fBoard.GetSquare(ASquare) == MakePiece(fUs ^ 1, AKind);
    }
    bool Empty(int ASquare) const {
        return ASquare >= 0 && ASquare < 64 && !Has(fOccupancy, ASquare);
    }
    // Ranks are counted from the mover's side: 1 is the pawns' starting rank and 7 the promotion
    // rank. A Black pawn on e7 (square 52) gives 7 - 6 = 1.
    int RankOfUs(int ASquare) const { return fUs == White ? ASquare / 8 : 7 - ASquare / 8; }
    TBitboard Reach(int AKind, int ASquare) const {
        switch (AKind) {
        case pkKnight:
            return KnightAttacks[ASquare];
        case pkBishop:
            return BishopAttacksOf(ASquare, fOccupancy);
        case pkRook:
            return RookAttacksOf(ASquare, fOccupancy);
        case pkQueen:
            return BishopAttacksOf(ASquare, fOccupancy) | RookAttacksOf(ASquare, fOccupancy);
        default:
            return KingAttacks[ASquare];
        }
    }
    void Add(int AFrom, int ATo) { fText += SquareName(AFrom) + SquareName(ATo) + " "; }
    // Targets are written in ascending square order, so each piece's moves come out by
    // destination.
    void AddAll(int AFrom, TBitboard ATargets) {
        for (int to = 0; to < 64; ++to)
            if (Has(ATargets, to)) Add(AFrom, to);
    }

    // Own pieces alone between an own slider and the enemy king.
    void FindCandidates() {
        for (int square = 0; square < 64; ++square) {
            const bool straight = (Own(square, pkRook) || Own(square, pkQueen))
                && Has(RookRays[fEnemyKing], square);
            const bool diagonal = (Own(square, pkBishop) || Own(square, pkQueen))
                && Has(BishopRays[fEnemyKing], square);
            if (!straight && !diagonal) continue;
            // If exactly one piece stands between an own slider and the enemy king, and that piece
            // is ours, it is a candidate: moving it off the line uncovers check. A queen is tried
            // on both rook and bishop rays.
            const TBitboard between = Between[square][fEnemyKing] & fOccupancy;
            if (__builtin_popcountll(between) == 1 && (between & fEnemy) == 0)
                fCandidates |= between;
        }
    }

    // An enemy slider on a ray from our king, with only one of our pieces between, pins that
    // piece. The piece may then move only to the empty squares between king and pinner. All of
    // those moves count if the piece is also a candidate; otherwise only those that land on
    // fChecks for its kind count.
    void PinnedMoves(int APinner, bool ADiagonal) {
        const bool slider = ADiagonal
            ? (Enemy(APinner, pkBishop) || Enemy(APinner, pkQueen))
                && Has(BishopRays[fKing], APinner)
            : (Enemy(APinner, pkRook) || Enemy(APinner, pkQueen)) && Has(RookRays[fKing], APinner);
        if (!slider) return;
        const TBitboard between = Between[fKing][APinner] & fOccupancy;
        if (__builtin_popcountll(between) != 1 || (between & fEnemy) != 0) return;
        fPinned |= between;
        const int square = __builtin_ctzll(between);
        const int kind = Kind(square);
        const bool discovers = Has(fCandidates, square);
        const TBitboard line = Between[fKing][APinner] & ~fOccupancy;
        const TBitboard along = discovers ? line : line & fChecks[kind];
        if (ADiagonal) {
            if (kind == pkBishop || kind == pkQueen) AddAll(square, along);
            return;
        }
        if (kind == pkRook || kind == pkQueen) AddAll(square, along);
        // A pawn pushes only under a file pin, where pinner and pawn share a file. A rank pin
        // leaves it no push.
        if (kind != pkPawn || APinner % 8 != square % 8) return;
        const int push = square + fUp;
        if (!Empty(push)) return;
        if (discovers || Has(fChecks[pkPawn], push)) Add(square, push);
        if (RankOfUs(square) == 1 && Empty(push + fUp)
            && (discovers || Has(fChecks[pkPawn], push + fUp)))
            Add(square, push + fUp);
    }

    // Gives the squares attacked with the present occupancy; it serves only to keep a discovering
    // king off attacked squares.
    TBitboard EnemyAttacks() const {
        TBitboard result = 0;
        for (int square = 0; square < 64; ++square) {
            const int piece = fBoard.GetSquare(square);
            if (piece == pcEmpty || PieceColor(piece) == fUs) continue;
            if (PieceKind(piece) == pkPawn)
                result |= fUs == White ? BlackPawnAttacks[square] : WhitePawnAttacks[square];
            else
                result |= Reach(PieceKind(piece), square);
        }
        return result;
    }

    // The piece must leave the whole line through it and the enemy king, not just the squares
    // between, or it still blocks. Pushes onto the promotion rank are not quiet and are skipped. A
    // double push needs the single step to land on rank 2.
    void DiscoveringMoves(int ASquare) {
        const TBitboard line = Line[ASquare][fEnemyKing];
        const int kind = Kind(ASquare);
        if (kind != pkPawn) {
            TBitboard targets = Reach(kind, ASquare) & ~fOccupancy & ~line;
            if (kind == pkKing) targets &= ~EnemyAttacks();
            AddAll(ASquare, targets);
            return;
        }
        const int push = ASquare + fUp;
        if (!Empty(push) || Has(line, push) || RankOfUs(push) == 7) return;
        Add(ASquare, push);
        if (RankOfUs(push) == 2 && Empty(push + fUp) && !Has(line, push + fUp))
            Add(ASquare, push + fUp);
    }

    // Only pieces that are neither pinned nor candidates count here. The order is single pushes by
    // destination, then double pushes, then knights, bishops, rooks and queens, each by origin and
    // then destination. The king is left out.
    void DirectChecks() {
        const TBitboard free = ~fPinned & ~fCandidates;
        const auto freePawn
            = [&](int ASquare) { return Has(free, ASquare) && Own(ASquare, pkPawn); };
        for (int to = 0; to < 64; ++to)
            if (freePawn(to - fUp) && Empty(to) && Has(fChecks[pkPawn], to) && RankOfUs(to) != 7)
                Add(to - fUp, to);
        for (int to = 0; to < 64; ++to) {
            const int from = to - 2 * fUp;
            if (freePawn(from) && RankOfUs(from) == 1 && Empty(from + fUp) && Empty(to)
                && Has(fChecks[pkPawn], to))
                Add(from, to);
        }
        for (int kind = pkKnight; kind <= pkQueen; ++kind)
            for (int square = 0; square < 64; ++square)
                if (Has(free, square) && Own(square, kind))
                    AddAll(square, Reach(kind, square) & ~fOccupancy & fChecks[kind]);
    }

    const TChessBoard& fBoard;
    const int fUs;
    const int fUp;
    const int fKing;
    const int fEnemyKing;
    const TBitboard fEnemy;
    const TBitboard fOccupancy;
    TBitboard fChecks[7] = {};
    TBitboard fCandidates = 0;
    TBitboard fPinned = 0;
    std::string fText;
};

// Positions in check are skipped. The generated list is compared in its own order, so any change
// to the generator's ordering fails here.
TEST(CheckGenerators, QuietCheckOrderFollowsTheModel) {
    TPlayoutOptions options;
    options.KeepEvery = 1;
    const std::vector<std::string> positions = PlayoutPositions(options);
    TChessBoard board(false);
    TMoveList list;
    for (const std::string& fen : positions) {
        board.SetFEN(fen);
        if (board.InCheck() != 0) continue;
        board.GenerateQuietChecks(list);
        std::string generated;
        for (int i = 0; i < list.Count; ++i) generated += MoveTable[list.Move[i]].AsString() + " ";
        ASSERT_EQ(generated, TQuietCheckModel(board).Moves()) << fen;
    }
}

} // namespace
