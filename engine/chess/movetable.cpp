/*
 * Builds the global move table: one record for each distinct move (piece, from, to, captured
 * piece, promotion), each carrying precomputed hash, score, stage and ordering deltas, its
 * castling mask and its text. InitMoveTable sizes the table, installs standard castling, lets
 * TMoveTableBuilder enumerate pawns, knights, kings and sliders in a fixed order from index 6 up,
 * checks the count, and then inverts the table into the lookup arrays that map a move description
 * back to its index. BuildCastlingMoves and UpdateCastlingMasks can be rerun for another castling
 * setup, and each records in Installed the setup it last applied. The records read PieceKeys,
 * SideKey and the piece-square tables, so those must be filled before InitMoveTable runs.
 */
#include "chess/movetable.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "chess/bits.h"
#include "chess/eval.h"
#include "chess/keys.h"

// Indexed by move number and sized to MoveTableSize by InitMoveTable; the builder writes from
// index 6 up, while the null move's text and the four castling records are set separately.
std::vector<TMoveRecord> MoveTable;
// Entry Castle has colour Castle / 2 and is kingside when Castle is even; it belongs to the record
// at WhiteCastleKingsideMove + Castle.
TCastlingMove CastlingMoves[4];

namespace {
// Kept apart for moves and masks because BuildCastlingMoves and UpdateCastlingMasks run
// independently and may have applied different setups.
TInstalledCastlingSetup Installed;
} // namespace

const TInstalledCastlingSetup& InstalledCastlingSetup() noexcept {
    return Installed;
}

// Filled by FillLookupArrays with the index of the record for each key; entries for combinations
// that are no move stay 0. A pawn push is keyed by its to-square alone because the from-square
// follows from colour and distance.
uint16_t WhitePawnMoveIndex[64];
uint16_t BlackPawnMoveIndex[64];
uint16_t WhiteDoublePawnMoveIndex[64];
uint16_t BlackDoublePawnMoveIndex[64];
uint16_t WhiteKnightMoveIndex[64][64];
uint16_t WhiteBishopMoveIndex[64][64];
uint16_t WhiteRookMoveIndex[64][64];
uint16_t WhiteQueenMoveIndex[64][64];
uint16_t WhiteKingMoveIndex[64][64];
uint16_t BlackKnightMoveIndex[64][64];
uint16_t BlackBishopMoveIndex[64][64];
uint16_t BlackRookMoveIndex[64][64];
uint16_t BlackQueenMoveIndex[64][64];
uint16_t BlackKingMoveIndex[64][64];
// The last dimension is the captured piece's code, which carries its colour, so White's and
// Black's captures from the same from and to squares fall into different slots.
uint16_t PawnCaptureIndex[64][64][16];
uint16_t KnightCaptureIndex[64][64][16];
uint16_t BishopCaptureIndex[64][64][16];
uint16_t RookCaptureIndex[64][64][16];
uint16_t QueenCaptureIndex[64][64][16];
uint16_t KingCaptureIndex[64][64][16];
uint16_t PawnPromoteIndex[64][16];
uint16_t PawnPromoteCaptureIndex[64][64][16][16];
uint16_t WhiteEnPassantIndex[8][8];
uint16_t BlackEnPassantIndex[8][8];

// Copies at most sizeof(Text) - 1 characters and always writes the terminating zero, so longer
// text is cut rather than overflowing.
TMoveName& TMoveName::operator=(std::string_view AText) noexcept {
    const size_t Length = AText.size() < sizeof(Text) ? AText.size() : sizeof(Text) - 1;
    AText.copy(Text, Length);
    Text[Length] = 0;
    return *this;
}

// Both squares zero is read as the null move and gives "0000". The promotion letter is lower case
// for either colour.
std::string TMoveRecord::AsString() const {
    if (FromSquare == 0 && ToSquare == 0) return "0000";
    std::string Text = SquareName(FromSquare) + SquareName(ToSquare);
    if (PromotedTo != 0) Text += "pnbrqk"[PieceKind(PromotedTo) - 1];
    return Text;
}

namespace {

// Appends records in enumeration order; the order defines every move index from 6 on.
class TMoveTableBuilder {
public:
    // Arriving is the piece that ends on ATo, which is the promoted piece for a promotion. Because
    // each part is an exclusive-or, applying the same HashDelta again undoes the move. The score
    // deltas subtract the mover's from-square value and the captured piece's value on ATo. The
    // ordering value is set only for captures and promotions, and weights each unit of victim or
    // promotion value 30 times a unit of the mover's value, so the gain dominates and a cheaper
    // mover ranks higher among equal gains.
    void Add(int APiece, int AFrom, int ATo, int ACaptured, int APromotedTo) {
        TMoveRecord& Record = Next();
        Record.MoveType = MoveTypeOf(APiece, AFrom, ATo, ACaptured);
        SetSquares(Record, APiece, AFrom, ATo);
        Record.Captured = uint8_t(ACaptured);
        Record.PromotedTo = uint8_t(APromotedTo);

        const int Arriving = APromotedTo != 0 ? APromotedTo : APiece;
        Record.HashDelta = PieceKeys[APiece][AFrom] ^ PieceKeys[Arriving][ATo] ^ SideKey;
        int Middlegame = MiddlegamePST[Arriving][ATo] - MiddlegamePST[APiece][AFrom];
        int Endgame = EndgamePST[Arriving][ATo] - EndgamePST[APiece][AFrom];
        if (ACaptured != 0) {
            Record.HashDelta ^= PieceKeys[ACaptured][ATo];
            Middlegame -= MiddlegamePST[ACaptured][ATo];
            Endgame -= EndgamePST[ACaptured][ATo];
        }
        Record.MiddlegameScoreDelta = int16_t(Middlegame);
        Record.EndgameScoreDelta = int16_t(Endgame);

        const int CapturedWeight = StageWeight[PieceKind(ACaptured)];
        Record.StageDelta
            = int16_t(APromotedTo != 0 ? StageWeight[PieceKind(APromotedTo)] - CapturedWeight
                                       : -CapturedWeight);
        if (ACaptured + APromotedTo != 0)
            Record.mvvLVA = uint16_t(
                (PieceValue[ACaptured] + PieceValue[APromotedTo]) * 30 - PieceValue[APiece]);
        // Set last because AsString reads the squares and the promotion written above.
        Record.uciString = Record.AsString();
    }

    // The captured pawn stands beside the capturer: on the from-square's rank, the to-square's
    // file. En passant keeps ordering value 0 and changes no stage.
    void AddEnPassant(int APawn, int AFrom, int ATo) {
        // The victim is the pawn of the other colour. For example, a white pawn on e5 (36) taking
        // on d6 (43) gets VictimSquare MakeSquare(3, 4) = 35, d5. The hash and scores remove the
        // victim from that square, not from ATo.
        TMoveRecord& Record = Next();
        const int Victim = APawn ^ BlackPieceBit;
        const int VictimSquare = MakeSquare(FileOf(ATo), RankOf(AFrom));
        Record.MoveType = APawn == pcWhitePawn ? mtWhiteEnPassant : mtBlackEnPassant;
        SetSquares(Record, APawn, AFrom, ATo);
        Record.Captured = uint8_t(Victim);
        Record.HashDelta = PieceKeys[APawn][AFrom] ^ PieceKeys[APawn][ATo]
            ^ PieceKeys[Victim][VictimSquare] ^ SideKey;
        Record.MiddlegameScoreDelta = int16_t(MiddlegamePST[APawn][ATo]
            - MiddlegamePST[APawn][AFrom] - MiddlegamePST[Victim][VictimSquare]);
        Record.EndgameScoreDelta = int16_t(
            EndgamePST[APawn][ATo] - EndgamePST[APawn][AFrom] - EndgamePST[Victim][VictimSquare]);
        Record.uciString = Record.AsString();
    }

    // Twelve records for one (from, to) pair of a piece kind: White's quiet move and its
    // captures of pawn..queen, then the same for Black.
    void AddGroup(int AKind, int AFrom, int ATo) {
        for (int Color : {int(White), int(Black)}) {
            const int Piece = MakePiece(Color, AKind);
            Add(Piece, AFrom, ATo, 0, 0);
            // Only pawn to queen are enumerated as victims, so no record captures a king.
            for (int Kind = pkPawn; Kind <= pkQueen; ++Kind)
                Add(Piece, AFrom, ATo, MakePiece(Color ^ 1, Kind), 0);
        }
    }

    [[nodiscard]] int Count() const noexcept { return fNext; }

private:
    // First index the builder writes; every index below it is left to InitMoveTable and
    // BuildCastlingMoves.
    int fNext = 6;

    TMoveRecord& Next() {
        // Guards the vector's end; InitMoveTable also checks afterwards that exactly MoveTableSize
        // indices were produced, so the enumeration must yield precisely that many moves.
        if (fNext >= MoveTableSize) throw std::logic_error("move table overflow");
        return MoveTable[fNext++];
    }

    static void SetSquares(TMoveRecord& ARecord, int APiece, int AFrom, int ATo) {
        ARecord.Piece = uint8_t(APiece);
        ARecord.FromSquare = uint8_t(AFrom);
        ARecord.ToSquare = uint8_t(ATo);
        // One bit per square; FromTo64 holds both, so a single exclusive-or moves the piece on its
        // bitboard.
        ARecord.From64 = SquareBit(AFrom);
        ARecord.To64 = SquareBit(ATo);
        ARecord.FromTo64 = ARecord.From64 | ARecord.To64;
    }

    // The type is first chosen among White's constants and then shifted by BlackMoveTypeOffset for
    // Black. For example, a black pawn from e7 (52) to e5 (36) has Advance 16 and becomes
    // mtWhiteDoublePawnMove + BlackMoveTypeOffset. A pawn reaching the last rank is a promotion,
    // and it is a capture when ACaptured is set.
    static TChessMoveType MoveTypeOf(int APiece, int AFrom, int ATo, int ACaptured) {
        int Type;
        if (APiece == pcWhitePawn || APiece == pcBlackPawn) {
            const bool IsWhite = APiece == pcWhitePawn;
            const int Advance = IsWhite ? ATo - AFrom : AFrom - ATo;
            const bool LastRank = IsWhite ? ATo >= 56 : ATo <= 7;
            if (Advance == 16)
                Type = mtWhiteDoublePawnMove;
            else if (LastRank)
                Type = ACaptured ? mtWhitePawnPromoteCapture : mtWhitePawnPromote;
            else
                Type = ACaptured ? mtWhitePawnCapture : mtWhitePawnMove;
        } else {
            // Knight 8/9, bishop 10/11, rook 12/13, queen 14/15, king 16/17.
            Type = mtWhiteKnightMove + 2 * (PieceKind(APiece) - pkKnight) + (ACaptured ? 1 : 0);
        }
        if (PieceColor(APiece) == Black) Type += BlackMoveTypeOffset;
        return TChessMoveType(Type);
    }
};

constexpr bool Inside(int AFile, int ARank) {
    return AFile >= 0 && AFile < 8 && ARank >= 0 && ARank < 8;
}

// From runs over ranks 2 to 7. Below the seventh rank each square gives a push, a double push from
// the second rank, and captures of pawn to queen. The seventh rank gives only promotions, with and
// without capture. The order of these calls fixes the move indices.
void EnumerateWhitePawns(TMoveTableBuilder& ABuilder) {
    for (int From = 8; From < 56; ++From) {
        const int File = FileOf(From);
        if (RankOf(From) < 6) {
            ABuilder.Add(pcWhitePawn, From, From + 8, 0, 0);
            if (RankOf(From) == 1) ABuilder.Add(pcWhitePawn, From, From + 16, 0, 0);
            for (int Offset : {7, 9}) {
                // From the a-file an offset of 7 would wrap onto the h-file of the same rank, and
                // from the h-file an offset of 9 would wrap onto the a-file.
                if ((Offset == 7 && File == 0) || (Offset == 9 && File == 7)) continue;
                for (int Victim = pcBlackPawn; Victim <= pcBlackQueen; ++Victim)
                    ABuilder.Add(pcWhitePawn, From, From + Offset, Victim, 0);
            }
        } else {
            // Relies on the piece codes from knight to queen being consecutive.
            for (int Promotion = pcWhiteKnight; Promotion <= pcWhiteQueen; ++Promotion)
                ABuilder.Add(pcWhitePawn, From, From + 8, 0, Promotion);
            for (int Offset : {7, 9}) {
                if ((Offset == 7 && File == 0) || (Offset == 9 && File == 7)) continue;
                for (int Promotion = pcWhiteKnight; Promotion <= pcWhiteQueen; ++Promotion)
                    for (int Victim = pcBlackKnight; Victim <= pcBlackQueen; ++Victim)
                        ABuilder.Add(pcWhitePawn, From, From + Offset, Victim, Promotion);
            }
        }
    }
    // En passant onto the sixth rank: the pawn from the higher file first.
    for (int To = 40; To < 48; ++To) {
        if (FileOf(To) != 7) ABuilder.AddEnPassant(pcWhitePawn, To - 7, To);
        if (FileOf(To) != 0) ABuilder.AddEnPassant(pcWhitePawn, To - 9, To);
    }
}

// Mirrors the white pawns: a pawn on rank index 1 promotes, and rank index 6 gives the double
// push. Offsets are subtracted, and the skipped offsets again stop a capture from wrapping across
// the board edge.
void EnumerateBlackPawns(TMoveTableBuilder& ABuilder) {
    for (int From = 8; From < 56; ++From) {
        const int File = FileOf(From);
        if (RankOf(From) == 1) {
            for (int Promotion = pcBlackKnight; Promotion <= pcBlackQueen; ++Promotion)
                ABuilder.Add(pcBlackPawn, From, From - 8, 0, Promotion);
            for (int Offset : {9, 7}) {
                if ((Offset == 9 && File == 0) || (Offset == 7 && File == 7)) continue;
                for (int Promotion = pcBlackKnight; Promotion <= pcBlackQueen; ++Promotion)
                    for (int Victim = pcWhiteKnight; Victim <= pcWhiteQueen; ++Victim)
                        ABuilder.Add(pcBlackPawn, From, From - Offset, Victim, Promotion);
            }
        } else {
            ABuilder.Add(pcBlackPawn, From, From - 8, 0, 0);
            if (RankOf(From) == 6) ABuilder.Add(pcBlackPawn, From, From - 16, 0, 0);
            for (int Offset : {9, 7}) {
                if ((Offset == 9 && File == 0) || (Offset == 7 && File == 7)) continue;
                for (int Victim = pcWhitePawn; Victim <= pcWhiteQueen; ++Victim)
                    ABuilder.Add(pcBlackPawn, From, From - Offset, Victim, 0);
            }
        }
    }
    // En passant onto the third rank: the pawn from the higher file first.
    for (int To = 16; To < 24; ++To) {
        if (FileOf(To) != 7) ABuilder.AddEnPassant(pcBlackPawn, To + 9, To);
        if (FileOf(To) != 0) ABuilder.AddEnPassant(pcBlackPawn, To + 7, To);
    }
}

// Offset moves the square number, while FileStep and RankStep tell whether the jump stays on the
// board. For example, a knight on h1 (7) with offset 10 would reach 17, b3, but its file step of
// +2 gives file 9, so the jump is rejected.
struct TJump {
    int Offset;
    int FileStep;
    int RankStep;
};

// The square offsets in enumeration order, with the file and rank steps that keep them on
// the board.
constexpr TJump KnightJumps[8] = {{15, -1, 2}, {17, 1, 2}, {-17, -1, -2}, {-15, 1, -2}, {6, -2, 1},
    {10, 2, 1}, {-10, -2, -1}, {-6, 2, -1}};
constexpr TJump KingJumps[8] = {{7, -1, 1}, {8, 0, 1}, {9, 1, 1}, {-1, -1, 0}, {1, 1, 0},
    {-9, -1, -1}, {-8, 0, -1}, {-7, 1, -1}};

// Every jump that stays on the board adds a full group of twelve records for the pair.
void EnumerateLeaper(TMoveTableBuilder& ABuilder, int AKind, const TJump (&AJumps)[8]) {
    for (int From = 0; From < 64; ++From) {
        for (const TJump& Jump : AJumps) {
            if (!Inside(FileOf(From) + Jump.FileStep, RankOf(From) + Jump.RankStep)) continue;
            ABuilder.AddGroup(AKind, From, From + Jump.Offset);
        }
    }
}

// Records every pair of squares on a common line, however far apart, whether or not the path would
// be blocked. Rook and queen groups alternate for each destination, and bishops and queens do the
// same on diagonals.
void EnumerateSliders(TMoveTableBuilder& ABuilder) {
    // Ranks and files: the rank a to h, then the file 1 to 8.
    for (int From = 0; From < 64; ++From) {
        for (int File = 0; File < 8; ++File) {
            const int To = MakeSquare(File, RankOf(From));
            if (To == From) continue;
            ABuilder.AddGroup(pkRook, From, To);
            ABuilder.AddGroup(pkQueen, From, To);
        }
        for (int Rank = 0; Rank < 8; ++Rank) {
            const int To = MakeSquare(FileOf(From), Rank);
            if (To == From) continue;
            ABuilder.AddGroup(pkRook, From, To);
            ABuilder.AddGroup(pkQueen, From, To);
        }
    }
    // Diagonals: the a1-h8 direction lowest square first, then the other one likewise.
    for (int From = 0; From < 64; ++From) {
        // The walk first moves back to the lowest square of the diagonal and then goes forward.
        // For From = d4 (27) with FileStep 1 it backs up to a1 and adds a1 through h8, skipping
        // d4.
        for (int FileStep : {1, -1}) {
            int File = FileOf(From);
            int Rank = RankOf(From);
            while (Inside(File - FileStep, Rank - 1)) {
                File -= FileStep;
                --Rank;
            }
            for (; Inside(File, Rank); File += FileStep, ++Rank) {
                const int To = MakeSquare(File, Rank);
                if (To == From) continue;
                ABuilder.AddGroup(pkBishop, From, To);
                ABuilder.AddGroup(pkQueen, From, To);
            }
        }
    }
}


// Inverts the table: each record's index is stored under the key the move generators look up.
// Records below 6 are skipped, and the default branch ignores any type with no lookup array.
void FillLookupArrays() {
    for (int Index = 6; Index < int(MoveTable.size()); ++Index) {
        const TMoveRecord& R = MoveTable[Index];
        const int F = R.FromSquare;
        const int T = R.ToSquare;
        const uint16_t Move = uint16_t(Index);
        switch (R.MoveType) {
        case mtWhitePawnMove:
            WhitePawnMoveIndex[T] = Move;
            break;
        case mtBlackPawnMove:
            BlackPawnMoveIndex[T] = Move;
            break;
        case mtWhiteDoublePawnMove:
            WhiteDoublePawnMoveIndex[T] = Move;
            break;
        case mtBlackDoublePawnMove:
            BlackDoublePawnMoveIndex[T] = Move;
            break;
        case mtWhitePawnCapture:
        case mtBlackPawnCapture:
            PawnCaptureIndex[F][T][R.Captured] = Move;
            break;
        case mtWhitePawnPromote:
        case mtBlackPawnPromote:
            // Keyed only by to-square and promoted piece; the colour comes from the promoted
            // piece's code, and the from-square is one rank behind.
            PawnPromoteIndex[T][R.PromotedTo] = Move;
            break;
        case mtWhitePawnPromoteCapture:
        case mtBlackPawnPromoteCapture:
            PawnPromoteCaptureIndex[F][T][R.Captured][R.PromotedTo] = Move;
            break;
        case mtWhiteEnPassant:
            // Keyed by files only, because the ranks of an en-passant capture are fixed by the
            // capturing colour.
            WhiteEnPassantIndex[FileOf(F)][FileOf(T)] = Move;
            break;
        case mtBlackEnPassant:
            BlackEnPassantIndex[FileOf(F)][FileOf(T)] = Move;
            break;
        case mtWhiteKnightMove:
            WhiteKnightMoveIndex[F][T] = Move;
            break;
        case mtWhiteBishopMove:
            WhiteBishopMoveIndex[F][T] = Move;
            break;
        case mtWhiteRookMove:
            WhiteRookMoveIndex[F][T] = Move;
            break;
        case mtWhiteQueenMove:
            WhiteQueenMoveIndex[F][T] = Move;
            break;
        case mtWhiteKingMove:
            WhiteKingMoveIndex[F][T] = Move;
            break;
        case mtBlackKnightMove:
            BlackKnightMoveIndex[F][T] = Move;
            break;
        case mtBlackBishopMove:
            BlackBishopMoveIndex[F][T] = Move;
            break;
        case mtBlackRookMove:
            BlackRookMoveIndex[F][T] = Move;
            break;
        case mtBlackQueenMove:
            BlackQueenMoveIndex[F][T] = Move;
            break;
        case mtBlackKingMove:
            BlackKingMoveIndex[F][T] = Move;
            break;
        case mtWhiteKnightCapture:
        case mtBlackKnightCapture:
            KnightCaptureIndex[F][T][R.Captured] = Move;
            break;
        case mtWhiteBishopCapture:
        case mtBlackBishopCapture:
            BishopCaptureIndex[F][T][R.Captured] = Move;
            break;
        case mtWhiteRookCapture:
        case mtBlackRookCapture:
            RookCaptureIndex[F][T][R.Captured] = Move;
            break;
        case mtWhiteQueenCapture:
        case mtBlackQueenCapture:
            QueenCaptureIndex[F][T][R.Captured] = Move;
            break;
        case mtWhiteKingCapture:
        case mtBlackKingCapture:
            KingCaptureIndex[F][T][R.Captured] = Move;
            break;
        default:
            break;
        }
    }
}

// Accepts a to h in either case and throws on anything else.
int FileFromLetter(char ALetter) {
    const int File = std::toupper(static_cast<unsigned char>(ALetter)) - 'A';
    if (File < 0 || File > 7)
        throw std::invalid_argument(std::string("invalid castling file '") + ALetter + "'");
    return File;
}

// Inclusive range of square numbers, empty when ALow > AHigh. The callers pass squares on one
// rank, so the result is a run of adjacent squares.
TBitboard Span(int ALow, int AHigh) {
    TBitboard Result = 0;
    for (int Square = ALow; Square <= AHigh; ++Square) Result |= SquareBit(Square);
    return Result;
}

} // namespace

// All three letters are parsed before any table is written, so an invalid letter changes nothing.
// The king always ends on the g- or c-file and the rook on the f- or d-file.
void BuildCastlingMoves(char AQueensideRookFile, char AKingFile, char AKingsideRookFile) {
    const int QueensideRookFile = FileFromLetter(AQueensideRookFile);
    const int KingFile = FileFromLetter(AKingFile);
    const int KingsideRookFile = FileFromLetter(AKingsideRookFile);
    const TChessCastlingSetup Setup {
        uint8_t(KingFile), uint8_t(QueensideRookFile), uint8_t(KingsideRookFile)};

    for (int Castle = 0; Castle < 4; ++Castle) {
        const int Color = Castle / 2;
        const bool Kingside = Castle % 2 == 0;
        const int Base = Color == White ? 0 : 56;
        const int King = MakePiece(Color, pkKing);
        const int Rook = MakePiece(Color, pkRook);

        TCastlingMove& C = CastlingMoves[Castle];
        C.KingFrom = uint8_t(Base + KingFile);
        C.KingTo = uint8_t(Base + (Kingside ? 6 : 2));
        C.RookFrom = uint8_t(Base + (Kingside ? KingsideRookFile : QueensideRookFile));
        C.RookTo = uint8_t(Base + (Kingside ? 5 : 3));
        // Exclusive-or of the two squares: a piece that already stands on its destination
        // leaves an empty set, so updating a bitboard with it by exclusive-or keeps the piece.
        C.RookFromTo64 = SquareBit(C.RookFrom) ^ SquareBit(C.RookTo);
        C.KingFromTo64 = SquareBit(C.KingFrom) ^ SquareBit(C.KingTo);
        C.CastlingMask = Color == White ? 12 : 3;

        const int Low = std::min({C.KingFrom, C.KingTo, C.RookFrom, C.RookTo});
        const int High = std::max({C.KingFrom, C.KingTo, C.RookFrom, C.RookTo});
        // Standard white kingside castling: king e1 (4) to g1 (6) and rook h1 (7) to f1 (5) give a
        // span of 4 to 7 without e1 and h1, leaving f1 and g1. Queenside castling gives b1, c1 and
        // d1.
        C.EmptySquares = Span(Low, High) & ~SquareBit(C.KingFrom) & ~SquareBit(C.RookFrom);
        // The king's path including both ends; for standard white kingside castling this is e1, f1
        // and g1.
        C.SafeSquares = Span(std::min(C.KingFrom, C.KingTo), std::max(C.KingFrom, C.KingTo));
        C.MiddlegameScoreDelta
            = int16_t(MiddlegamePST[Rook][C.RookTo] - MiddlegamePST[Rook][C.RookFrom]
                + MiddlegamePST[King][C.KingTo] - MiddlegamePST[King][C.KingFrom]);
        C.EndgameScoreDelta = int16_t(EndgamePST[Rook][C.RookTo] - EndgamePST[Rook][C.RookFrom]
            + EndgamePST[King][C.KingTo] - EndgamePST[King][C.KingFrom]);

        // A king or rook that does not move contributes the same key twice to HashDelta, and the
        // two cancel.
        TMoveRecord& Record = MoveTable[WhiteCastleKingsideMove + Castle];
        Record.MoveType = TChessMoveType((Kingside ? mtWhiteCastleKingside : mtWhiteCastleQueenside)
            + (Color == Black ? BlackMoveTypeOffset : 0));
        Record.CastlingMask = C.CastlingMask;
        Record.HashDelta = PieceKeys[King][C.KingFrom] ^ PieceKeys[King][C.KingTo]
            ^ PieceKeys[Rook][C.RookFrom] ^ PieceKeys[Rook][C.RookTo] ^ SideKey;
    }
    Installed.Moves = Setup;
    // Standard chess writes the king's own move (e1g1); any other setup king-takes-rook (b1a1),
    // which cannot be confused with an ordinary king move.
    for (int Castle = 0; Castle < 4; ++Castle) {
        const TCastlingMove& C = CastlingMoves[Castle];
        MoveTable[WhiteCastleKingsideMove + Castle].uciString
            = SquareName(C.KingFrom) + SquareName(Setup.Chess960() ? C.RookFrom : C.KingTo);
    }
}

// With AChess960 a castling move is always written king-takes-rook, even under the standard setup
// (e1h1). Every other case uses the stored text.
std::string MoveText(uint16_t AMove, bool AChess960) {
    if (AChess960 && AMove >= WhiteCastleKingsideMove && AMove <= BlackCastleQueensideMove) {
        const TCastlingMove& C = CastlingMoves[AMove - WhiteCastleKingsideMove];
        return SquareName(C.KingFrom) + SquareName(C.RookFrom);
    }
    return MoveTable[AMove].uciString;
}

// Turns files 0 to 7 into the letters A to H, so a file out of range is rejected by the letter
// parser.
void BuildCastlingMoves(const TChessCastlingSetup& ASetup) {
    BuildCastlingMoves(char('A' + ASetup.QueensideRookFile), char('A' + ASetup.KingFile),
        char('A' + ASetup.KingsideRookFile));
}

// Every file is checked before anything changes. Each record from index 6 on loses the rights
// whose king or rook square it leaves or lands on. With (0, 4, 7), a move from h1 (7) clears
// crWhiteKingside, and a capture landing on a8 (56) clears crBlackQueenside. The castling records
// keep the masks set by BuildCastlingMoves.
void UpdateCastlingMasks(int AQueensideRookFile, int AKingFile, int AKingsideRookFile) {
    for (int File : {AQueensideRookFile, AKingFile, AKingsideRookFile})
        if (File < 0 || File > 7) throw std::invalid_argument("invalid castling file");
    // Rights lost by a move that leaves or lands on each square.
    uint8_t Lost[64] = {};
    Lost[AKingFile] |= crWhiteKingside | crWhiteQueenside;
    Lost[AKingsideRookFile] |= crWhiteKingside;
    Lost[AQueensideRookFile] |= crWhiteQueenside;
    Lost[56 + AKingFile] |= crBlackKingside | crBlackQueenside;
    Lost[56 + AKingsideRookFile] |= crBlackKingside;
    Lost[56 + AQueensideRookFile] |= crBlackQueenside;
    for (size_t Index = 6; Index < MoveTable.size(); ++Index) {
        TMoveRecord& Record = MoveTable[Index];
        Record.CastlingMask = uint8_t(crAll & ~(Lost[Record.FromSquare] | Lost[Record.ToSquare]));
    }
    // Marks the masks as built for this setup, independently of Installed.Moves.
    Installed.Masks = TChessCastlingSetup {
        uint8_t(AKingFile), uint8_t(AQueensideRookFile), uint8_t(AKingsideRookFile)};
}

void UpdateCastlingMasks(const TChessCastlingSetup& ASetup) {
    UpdateCastlingMasks(ASetup.QueensideRookFile, ASetup.KingFile, ASetup.KingsideRookFile);
}

// The order matters: assign discards every earlier record, castling fills its reserved records,
// the builder fills the rest, and only a complete table is inverted into the lookup arrays. The
// standard masks come last, overwriting the zero masks of the fresh records.
void InitMoveTable() {
    MoveTable.assign(MoveTableSize, TMoveRecord {});
    // The lookup arrays are static, zero from the start: only the entries of real moves are
    // written, and the never-read rest of the sparse arrays is never touched.
    MoveTable[NullMove].uciString = "0000";
    BuildCastlingMoves('A', 'E', 'H');

    TMoveTableBuilder Builder;
    EnumerateWhitePawns(Builder);
    EnumerateBlackPawns(Builder);
    EnumerateLeaper(Builder, pkKnight, KnightJumps);
    EnumerateLeaper(Builder, pkKing, KingJumps);
    EnumerateSliders(Builder);
    // Too many moves already throw inside the builder; this catches too few.
    if (Builder.Count() != MoveTableSize) throw std::logic_error("move table incomplete");

    FillLookupArrays();
    UpdateCastlingMasks(0, 4, 7);
}
