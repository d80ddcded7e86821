// Board state: construction, copying, FEN in and out, flipping and the consistency check.
#include "chess/board.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "chess/attacks.h"
#include "chess/bits.h"
#include "platform/clipboard.h"
#include "chess/eval.h"
#include "chess/keys.h"
#include "chess/movetable.h"

namespace {

// Piece codes index this string: codes 1 to 6 give White's letters and 9 to 14 Black's, while the
// dots fill the codes that hold no piece. GetFEN writes each square's code through it.
constexpr char PieceLetters[] = ".PNBRQK..pnbrqk.";

// A linear search over codes 1 to 14. The dot test stops a '.' in the input from matching the
// filler codes 7 and 8, so any letter outside PNBRQKpnbrqk gives pcEmpty, which ReadPlacement
// treats as failure.
int PieceFromLetter(char ALetter) noexcept {
    for (int Piece = 1; Piece < 15; ++Piece) {
        if (PieceLetters[Piece] == ALetter && ALetter != '.') return Piece;
    }
    return pcEmpty;
}

// The six characters the C locale counts as white space, tested directly.
bool IsSpace(char AChar) noexcept {
    return AChar == ' ' || AChar == '\t' || AChar == '\r' || AChar == '\n' || AChar == '\v'
        || AChar == '\f';
}

// Strips only leading and trailing white space. An all-blank text gives an empty string, which
// SetFEN then ignores.
std::string Trim(const std::string& AText) {
    size_t First = 0;
    size_t Last = AText.size();
    while (First < Last && IsSpace(AText[First])) ++First;
    while (Last > First && IsSpace(AText[Last - 1])) --Last;
    return AText.substr(First, Last - First);
}

// Every single space separates two fields, so two spaces in a row give an empty field.
std::vector<std::string> SplitAtSpaces(const std::string& AText) {
    std::vector<std::string> Fields;
    size_t Start = 0;
    // Each pass cuts the text at the next space, and the rest after the last space becomes the
    // final field. The result therefore always has at least one field, and ReadFEN reads Fields[0]
    // without a size check. Example: "a  b" gives {"a", "", "b"}.
    for (;;) {
        const size_t Space = AText.find(' ', Start);
        if (Space == std::string::npos) {
            Fields.push_back(AText.substr(Start));
            return Fields;
        }
        Fields.push_back(AText.substr(Start, Space - Start));
        Start = Space + 1;
    }
}

// ASCII-only case change; every other character is returned unchanged.
char ToUpper(char AChar) noexcept {
    return (AChar >= 'a' && AChar <= 'z') ? char(AChar - 'a' + 'A') : AChar;
}

char ToLower(char AChar) noexcept {
    return (AChar >= 'A' && AChar <= 'Z') ? char(AChar - 'A' + 'a') : AChar;
}

// Maps a colour and a side to one of the four right bits stored in fCastling.
constexpr uint8_t CastlingRight(int AColor, bool AKingside) noexcept {
    return AColor == White ? (AKingside ? crWhiteKingside : crWhiteQueenside)
                           : (AKingside ? crBlackKingside : crBlackQueenside);
}

// The move table's castling records and masks are global and describe the setup of the position
// set up last. They are rewritten only when they describe another setup, so that setting up a
// position of the same setup (the usual case) leaves the shared table untouched.
void SyncCastlingTables(const TChessCastlingSetup& ASetup) {
    // Moves and masks are compared separately, so each is rebuilt only when its own installed
    // setup differs.
    if (InstalledCastlingSetup().Moves != ASetup) BuildCastlingMoves(ASetup);
    if (InstalledCastlingSetup().Masks != ASetup) UpdateCastlingMasks(ASetup);
}

} // namespace

TChessBoard::TChessBoard(bool ASetFEN) {
    if (ASetFEN) SetFEN(StartPositionFEN);
}

TChessBoard::~TChessBoard() = default;

// Goes through Copy, so the new board's fMoveListStack starts empty and its fUnmakeMove keeps its
// default value.
TChessBoard::TChessBoard(const TChessBoard& ABoard) {
    Copy(ABoard);
}

TChessBoard& TChessBoard::operator=(const TChessBoard& ABoard) {
    // Skips copying onto itself, since Copy's memcpy calls would then have overlapping source and
    // destination.
    if (this != &ABoard) Copy(ABoard);
    return *this;
}

// Copies field by field, leaving fMoveListStack and fUnmakeMove with this board. The whole draw
// stack is copied, so the copy's repetition test sees the same history.
void TChessBoard::Copy(const TChessBoard& ABoard) noexcept {
    fWhiteKingSquare = ABoard.fWhiteKingSquare;
    fBlackKingSquare = ABoard.fBlackKingSquare;
    std::memcpy(fSquare, ABoard.fSquare, sizeof(fSquare));
    std::memcpy(fPieceBitboard, ABoard.fPieceBitboard, sizeof(fPieceBitboard));
    fAllWhitePieces = ABoard.fAllWhitePieces;
    fAllBlackPieces = ABoard.fAllBlackPieces;
    fSideToMove = ABoard.fSideToMove;
    fEP_Square = ABoard.fEP_Square;
    fCastling = ABoard.fCastling;
    fHash = ABoard.fHash;
    fGameStage = ABoard.fGameStage;
    fMiddleGame = ABoard.fMiddleGame;
    fEndgame = ABoard.fEndgame;
    fCastlingSetup = ABoard.fCastlingSetup;
    fInCheck = ABoard.fInCheck;
    fMoveCount50 = ABoard.fMoveCount50;
    std::memcpy(fDrawStack, ABoard.fDrawStack, sizeof(fDrawStack));
    fDrawStackCount = ABoard.fDrawStackCount;
}

// Resets the placement and the incremental sums to an empty board. fCastlingSetup, fMoveCount50
// and the draw stack are left as they are: ReadFEN resets the clock and the stack itself, and Flip
// keeps all three.
void TChessBoard::Clear() noexcept {
    std::memset(fSquare, 0, sizeof(fSquare));
    std::memset(fPieceBitboard, 0, sizeof(fPieceBitboard));
    fAllWhitePieces = 0;
    fAllBlackPieces = 0;
    fSideToMove = White;
    fWhiteKingSquare = 0;
    fBlackKingSquare = 0;
    fEP_Square = 0;
    fCastling = 0;
    fInCheck = 0;
    fGameStage = 0;
    fMiddleGame = 0;
    fEndgame = 0;
    fHash = 0;
}

// Updates every incremental structure for one placed piece: the square array, the piece and colour
// bitboards, the king square, the key, both piece-square sums and the stage. Precondition: the
// square is empty, as it is after Clear.
void TChessBoard::AddPiece(int APiece, int ASquare) noexcept {
    const TBitboard Bit = SquareBit(ASquare);
    fPieceBitboard[APiece] |= Bit;
    if (PieceColor(APiece) == White)
        fAllWhitePieces |= Bit;
    else
        fAllBlackPieces |= Bit;
    fSquare[ASquare] = uint8_t(APiece);
    if (APiece == pcWhiteKing) fWhiteKingSquare = uint8_t(ASquare);
    if (APiece == pcBlackKing) fBlackKingSquare = uint8_t(ASquare);
    fHash ^= PieceKeys[APiece][ASquare];
    fMiddleGame += MiddlegamePST[APiece][ASquare];
    fEndgame += EndgamePST[APiece][ASquare];
    fGameStage = uint8_t(fGameStage + StageWeight[PieceKind(APiece)]);
}

// Uses every piece on the board as occupancy and removes nothing. ReadFEN uses it to set fInCheck,
// and Integrity uses it to test that value.
TBitboard TChessBoard::ComputeCheckers(int AColor) const noexcept {
    return AttackersOf(AColor ^ 1, AColor == White ? fWhiteKingSquare : fBlackKingSquare,
        fAllWhitePieces | fAllBlackPieces, 0);
}

// Reads the placement field onto a cleared board. A character other than "/", a digit 1-8 or a
// piece letter, a rank of more than eight squares, or a piece beyond the board fails.
bool TChessBoard::ReadPlacement(const std::string& AField) {
    // Reading starts at a8, since FEN lists the ranks from the eighth down. Example: "4k3" moves
    // File to 4, puts the king on e8, moves on to File 5, and the '3' brings File to 8.
    int Rank = 7;
    int File = 0;
    for (size_t Position = 0; Position < AField.size(); ++Position) {
        const char Char = AField[Position];
        if (Char == '/') {
            --Rank;
            File = 0;
        } else if (Char >= '1' && Char <= '8') {
            File += Char - '0';
            // File 8 marks a complete rank; a ninth square fails. "44" is accepted and "45" is
            // not.
            if (File > 8) return false;
        } else {
            const int Piece = PieceFromLetter(Char);
            // File > 7 catches a piece placed after a full rank, and Rank < 0 catches a piece
            // placed after an eighth '/'.
            if (Piece == pcEmpty || File > 7 || Rank < 0) return false;
            AddPiece(Piece, MakeSquare(File, Rank));
            ++File;
        }
        // An eighth '/' is allowed only as the last character. Fewer than eight ranks, or short
        // ranks, are accepted, and their missing squares stay empty.
        if (Rank < 0 && Position + 1 < AField.size()) return false;
    }
    return true;
}

bool TChessBoard::IsPlayable() const noexcept {
    if (PopCount(fPieceBitboard[pcWhiteKing]) != 1 || PopCount(fPieceBitboard[pcBlackKing]) != 1)
        return false;
    // Squares 0-7 and 56-63: the first and eighth ranks.
    constexpr TBitboard BackRanks = 0xFF000000000000FFull;
    if ((fPieceBitboard[pcWhitePawn] | fPieceBitboard[pcBlackPawn]) & BackRanks) return false;
    // Every piece beyond the starting set is a promoted pawn. This also bounds the number of
    // moves of any position the game can reach to what a move list holds.
    for (const int Color : {White, Black}) {
        const auto Count
            = [&](int AKind) { return PopCount(fPieceBitboard[MakePiece(Color, AKind)]); };
        const auto Extra
            = [&](int AKind, int AStart) { return std::max(0, Count(AKind) - AStart); };
        // Counts only pieces beyond the starting set. Example: three knights and two queens give 1
        // + 1 = 2 promotions, so with seven pawns 7 + 2 = 9 > 8 fails.
        const int Promoted
            = Extra(pkKnight, 2) + Extra(pkBishop, 2) + Extra(pkRook, 2) + Extra(pkQueen, 1);
        if (Count(pkPawn) + Promoted > 8) return false;
    }
    return true;
}

void TChessBoard::SetFEN(const std::string& AValue) {
    const std::string Text = Trim(AValue);
    if (Text.empty()) return;
    // Saved first because ReadFEN clears the board before it can fail.
    const std::string Previous = GetFEN();
    // A malformed FEN, or a position the move generator cannot handle, gives back the previous
    // position. That text is one this board wrote, so it is read as it is (an empty board stays
    // empty), and a refused FEN is turned down before its castling field can change anything.
    if (!ReadFEN(Text, true)) (void)ReadFEN(Previous, false);
}

bool TChessBoard::ReadFEN(const std::string& AText, bool ACheckPlayable) {
    const std::vector<std::string> Fields = SplitAtSpaces(AText);

    // The pieces are added to a cleared board, so AddPiece builds the key, the sums and the stage
    // from zero.
    Clear();
    if (!ReadPlacement(Fields[0])) return false;

    // These are reset here rather than in Clear. Emptying the draw stack and the clock keeps the
    // repetition test from reaching back before the new position.
    fCastling = 0;
    fEP_Square = 0;
    fSideToMove = White;
    fMoveCount50 = 0;
    fDrawStackCount = 0;
    fInCheck = ComputeCheckers(White);
    // Like GetHash, the key carries SideKey while White is to move. A Black side field toggles it
    // off again below.
    fHash ^= SideKey;

    // Only a single 'b' or 'B' gives Black. Any other value, or a missing field, leaves White to
    // move.
    if (Fields.size() > 1 && Fields[1].size() == 1 && ToUpper(Fields[1][0]) == 'B') {
        fSideToMove = Black;
        fInCheck = ComputeCheckers(Black);
        fHash ^= SideKey;
    }
    // A refused position returns before the castling, en-passant and clock fields are read.
    if (ACheckPlayable && !IsPlayable()) return false;

    if (Fields.size() > 2) SetCastling(Fields[2]);

    if (Fields.size() > 3) {
        const std::string& Field = Fields[3];
        // The field must be exactly a file letter and a rank digit. "-" or anything else leaves no
        // en-passant square.
        if (Field.size() == 2 && ToUpper(Field[0]) >= 'A' && ToUpper(Field[0]) <= 'H'
            && Field[1] >= '1' && Field[1] <= '8') {
            const int File = ToUpper(Field[0]) - 'A';
            // Example with White to move and "e6": File 4, rank index 5. The black pawn must stand
            // on Square - 8 (e5), e6 must be empty, and a white pawn must stand on d5 or f5 per
            // EnPassantCapturers.
            const int Square = MakeSquare(File, Field[1] - '1');
            // Beyond the capturer the double-pushed pawn itself must be there and the square it
            // passed empty, or an en-passant capture would remove a pawn that does not exist.
            bool Valid;
            if (fSideToMove == White)
                Valid = RankOf(Square) == 5
                    && (EnPassantCapturers[White][File] & fPieceBitboard[pcWhitePawn])
                    && fSquare[Square - 8] == pcBlackPawn && fSquare[Square] == pcEmpty;
            else
                Valid = RankOf(Square) == 2
                    && (EnPassantCapturers[Black][File] & fPieceBitboard[pcBlackPawn])
                    && fSquare[Square + 8] == pcWhitePawn && fSquare[Square] == pcEmpty;
            if (Valid) {
                fEP_Square = uint8_t(Square);
                // Only an accepted square enters the key, by file. Square 0 means none, which
                // matches GetHash and GetFEN.
                fHash ^= EnPassantKeys[File];
            }
        }
    }

    if (Fields.size() > 4) {
        const std::string& Field = Fields[4];
        long long Value = 0;
        const auto [End, Error] = std::from_chars(Field.data(), Field.data() + Field.size(), Value);
        // The whole non-empty field must parse as a number, so "12x" leaves the clock at 0. The
        // value is narrowed to a byte, and any full-move number after it is not read.
        if (Error == std::errc() && End == Field.data() + Field.size() && !Field.empty())
            fMoveCount50 = uint8_t(Value);
    }
    return true;
}

// Reads the castling field: KQkq (X-FEN: the outermost rook on each side castles) or rook file
// letters (Shredder-FEN). X-FEN names an inner castling rook by its file letter among K, Q, k
// and q ("KCkc"), so both kinds of letter are read in either field; a field starting with K, Q,
// k or q starts from the standard setup, one starting with a file letter from the previous
// setup. A letter whose king is not on its home rank, or whose rook is not found on that side of
// the king, gives no right and leaves the setup alone, so every right held can be honoured by the
// castling geometry.
void TChessBoard::SetCastling(const std::string& AText) {
    // Rights come from this field alone. An empty field or "-" returns before the setup, the
    // global tables or the key are touched.
    fCastling = 0;
    if (AText.empty() || AText == "-") return;

    const char First = ToUpper(AText[0]);
    // Example: "KQkq" starts from the standard setup, while "HAha" keeps the previous setup and
    // overwrites only the files its letters name.
    if (First < 'A' || First > 'H') fCastlingSetup = TChessCastlingSetup {};
    for (const char Char : AText) {
        const bool IsFileLetter = (Char >= 'A' && Char <= 'H') || (Char >= 'a' && Char <= 'h');
        const bool IsSideLetter = Char == 'K' || Char == 'Q' || Char == 'k' || Char == 'q';
        if (!IsFileLetter && !IsSideLetter) continue;
        // Upper-case letters are White's, lower-case letters Black's.
        const int Color = (Char >= 'A' && Char <= 'Z') ? White : Black;
        const int HomeRank = Color == White ? 0 : 56;
        const int King = Color == White ? fWhiteKingSquare : fBlackKingSquare;
        // The king must stand on its own home rank. A white king on e1 (square 4) gives KingFile
        // 4, and a king off that rank makes the letter give nothing.
        if (fSquare[King] != MakePiece(Color, pkKing) || King - HomeRank < 0 || King - HomeRank > 7)
            continue;
        const int KingFile = King - HomeRank;
        const int Rook = MakePiece(Color, pkRook);
        int RookFile = -1;
        bool Kingside;
        if (IsFileLetter) {
            const int File = ToLower(Char) - 'a';
            // A file letter needs the colour's own rook on that file of the home rank. Its side
            // follows from where the rook stands, so "A" with the king on the e-file is queenside.
            if (fSquare[HomeRank + File] != Rook) continue;
            RookFile = File;
            Kingside = File > KingFile;
        } else {
            Kingside = Char == 'K' || Char == 'k';
            // A right already held keeps its rook.
            if (fCastling & CastlingRight(Color, Kingside)) continue;
            if (Kingside) {
                // K takes the outermost rook, scanning from the h-file inward and stopping at the
                // first rook before the king's file. Q scans the same way from the a-file.
                for (int File = 7; File > KingFile && RookFile < 0; --File)
                    if (fSquare[HomeRank + File] == Rook) RookFile = File;
            } else {
                for (int File = 0; File < KingFile && RookFile < 0; ++File)
                    if (fSquare[HomeRank + File] == Rook) RookFile = File;
            }
            if (RookFile < 0) continue;
        }
        fCastling |= CastlingRight(Color, Kingside);
        // Each accepted letter writes into the one shared setup, so a later letter of either
        // colour can overwrite files set by an earlier one. The checks below catch the rights this
        // breaks.
        fCastlingSetup.KingFile = uint8_t(KingFile);
        if (Kingside)
            fCastlingSetup.KingsideRookFile = uint8_t(RookFile);
        else
            fCastlingSetup.QueensideRookFile = uint8_t(RookFile);
    }

    // One setup serves both colours: a right whose king or rook does not stand on the setup's
    // squares (say, the kings on different files), or whose rook the other colour's letters have
    // moved to the wrong side of the king, cannot be honoured and is dropped.
    const TChessCastlingSetup& Setup = fCastlingSetup;
    const struct {
        uint8_t Right;
        int HomeRank;
        int King;
        int Rook;
        int RookFile;
    } Checks[4] = {
        {crWhiteKingside, 0, pcWhiteKing, pcWhiteRook, Setup.KingsideRookFile},
        {crWhiteQueenside, 0, pcWhiteKing, pcWhiteRook, Setup.QueensideRookFile},
        {crBlackKingside, 56, pcBlackKing, pcBlackRook, Setup.KingsideRookFile},
        {crBlackQueenside, 56, pcBlackKing, pcBlackRook, Setup.QueensideRookFile},
    };
    for (const auto& Check : Checks) {
        const bool Kingside = Check.Right & (crWhiteKingside | crBlackKingside);
        // Example: a white king on e1, a black king on d8, and "Kk". The second letter sets
        // KingFile 3, so square 3 holds no white king and White's kingside right is dropped.
        if ((fCastling & Check.Right)
            && (fSquare[Check.HomeRank + Setup.KingFile] != Check.King
                || fSquare[Check.HomeRank + Check.RookFile] != Check.Rook
                || (Kingside ? Check.RookFile <= Setup.KingFile
                             : Check.RookFile >= Setup.KingFile)))
            fCastling &= uint8_t(~Check.Right);
    }

    // The shared tables are synced and the key takes the rights only after the final rights are
    // known.
    SyncCastlingTables(fCastlingSetup);
    fHash ^= CastlingKeys[fCastling];
}

// Writes five fields: placement, side, castling, en passant and the half-move clock. No full-move
// number is written; ReadFEN does not read one either.
std::string TChessBoard::GetFEN() const {
    std::string Result;
    for (int Rank = 7; Rank >= 0; --Rank) {
        int Empty = 0;
        for (int File = 0; File < 8; ++File) {
            const int Piece = fSquare[MakeSquare(File, Rank)];
            if (Piece == pcEmpty) {
                ++Empty;
                continue;
            }
            // A run of empty squares is flushed before each piece and at the end of the rank, so
            // an empty rank becomes "8".
            if (Empty > 0) Result += char('0' + Empty);
            Empty = 0;
            Result += PieceLetters[Piece];
        }
        if (Empty > 0) Result += char('0' + Empty);
        if (Rank > 0) Result += '/';
    }
    Result += fSideToMove == White ? " w " : " b ";
    if (fCastling == 0) {
        Result += '-';
    } else if (fCastlingSetup.Chess960()) {
        if (fCastling & crWhiteKingside) Result += char('A' + fCastlingSetup.KingsideRookFile);
        if (fCastling & crWhiteQueenside) Result += char('A' + fCastlingSetup.QueensideRookFile);
        if (fCastling & crBlackKingside) Result += char('a' + fCastlingSetup.KingsideRookFile);
        if (fCastling & crBlackQueenside) Result += char('a' + fCastlingSetup.QueensideRookFile);
    } else {
        if (fCastling & crWhiteKingside) Result += 'K';
        if (fCastling & crWhiteQueenside) Result += 'Q';
        if (fCastling & crBlackKingside) Result += 'k';
        if (fCastling & crBlackQueenside) Result += 'q';
    }
    Result += ' ';
    Result += fEP_Square ? SquareName(fEP_Square) : std::string("-");
    Result += ' ';
    Result += std::to_string(fMoveCount50);
    return Result;
}

// Any exception, from GetFEN or from the clipboard, is swallowed so that noexcept holds. CopyHash
// does the same.
void TChessBoard::CopyFEN() const noexcept {
    try {
        SetClipboardText(GetFEN());
    } catch (...) { }
}

void TChessBoard::CopyHash() const noexcept {
    try {
        SetClipboardText(std::to_string(fHash));
    } catch (...) { }
}

// Mirrors the board vertically and swaps the colours. Each piece changes colour by BlackPieceBit
// and moves to Square ^ 56, the same file on rank 7 - r: a white pawn on e2 (12) becomes a black
// pawn on e7 (52).
void TChessBoard::Flip() {
    uint8_t Squares[64];
    std::memcpy(Squares, fSquare, sizeof(Squares));
    const uint8_t EnPassant = fEP_Square;
    const uint8_t Rights = fCastling;
    const uint8_t Side = fSideToMove;
    const TBitboard Checkers = fInCheck;

    // The state is saved first because Clear wipes it. Rebuilding through AddPiece then recomputes
    // the key, the sums and the stage for the mirrored pieces.
    Clear();
    for (int Square = 0; Square < 64; ++Square) {
        if (Squares[Square] != pcEmpty) AddPiece(Squares[Square] ^ BlackPieceBit, Square ^ 56);
    }
    fEP_Square = EnPassant ? uint8_t(EnPassant ^ 56) : 0;
    // The low two right bits and the next two trade places. Example: 0b0011 becomes 0b1100.
    fCastling = uint8_t(((Rights & 3) << 2) | ((Rights >> 2) & 3));
    fSideToMove = uint8_t(Side ^ 1);
    // The checkers are mirrored by the same byte swap that moved the pieces, so they need not be
    // recomputed.
    fInCheck = SwapBytes(Checkers);
    // AddPiece built only the piece terms, so the side, castling and en-passant terms are added
    // here to match GetHash.
    if (fSideToMove == White) fHash ^= SideKey;
    fHash ^= CastlingKeys[fCastling];
    if (fEP_Square) fHash ^= EnPassantKeys[FileOf(fEP_Square)];
    // The mirror keeps every piece on its file, so the same setup still fits; the global tables
    // are synced to it.
    SyncCastlingTables(fCastlingSetup);
}

// The key from scratch: SideKey when White is to move, one key per piece and square, the
// en-passant file, and the low four right bits. Integrity requires it to equal fHash.
uint64_t TChessBoard::GetHash() const noexcept {
    uint64_t Key = fSideToMove == White ? SideKey : 0;
    for (int Square = 0; Square < 64; ++Square) {
        if (fSquare[Square] != pcEmpty) Key ^= PieceKeys[fSquare[Square]][Square];
    }
    if (fEP_Square) Key ^= EnPassantKeys[FileOf(fEP_Square)];
    return Key ^ CastlingKeys[fCastling & 15];
}

// Knights and bishops weigh 1, rooks 2 and queens 4, capped at MaxGameStage. The start position
// sums to 8 + 8 + 8 = 24 before the cap.
uint8_t TChessBoard::GetGameStage() const noexcept {
    const int Stage = PopCount(fPieceBitboard[pcWhiteKnight] | fPieceBitboard[pcBlackKnight]
                          | fPieceBitboard[pcWhiteBishop] | fPieceBitboard[pcBlackBishop])
        + 2 * PopCount(fPieceBitboard[pcWhiteRook] | fPieceBitboard[pcBlackRook])
        + 4 * PopCount(fPieceBitboard[pcWhiteQueen] | fPieceBitboard[pcBlackQueen]);
    return uint8_t(Stage < MaxGameStage ? Stage : MaxGameStage);
}

// BlendScore mixes the two sums by stage. The sign flips when Black is to move, so a higher value
// is better for the side to move.
int32_t TChessBoard::Evaluation() const noexcept {
    const int32_t Score = BlendScore(fMiddleGame, fEndgame, fGameStage);
    return fSideToMove == White ? Score : -Score;
}

int32_t TChessBoard::GetEvaluation() const noexcept {
    int32_t MiddleGame = 0;
    int32_t Endgame = 0;
    // Reads every square, empty ones included, through the same tables AddPiece uses.
    for (int Square = 0; Square < 64; ++Square) {
        MiddleGame += MiddlegamePST[fSquare[Square]][Square];
        Endgame += EndgamePST[fSquare[Square]][Square];
    }
    const int32_t Score = BlendScore(MiddleGame, Endgame, GetGameStage());
    return fSideToMove == White ? Score : -Score;
}

// Returns false at the first mismatch among the following: square codes and bitboards agreeing
// both ways, the colour unions, the king squares, the side and the checkers, the key, the
// evaluation, and each held right's king and rook.
bool TChessBoard::Integrity() const {
    for (int Square = 0; Square < 64; ++Square) {
        const int Piece = fSquare[Square];
        if (Piece > 14) return false;
        if (Piece != pcEmpty && !(fPieceBitboard[Piece] & SquareBit(Square))) return false;
    }
    for (int Piece = 0; Piece < 15; ++Piece) {
        // Every set bit must map back to its square's code; together with the first loop this
        // makes fSquare and the bitboards agree exactly.
        for (TBitboard Bits = fPieceBitboard[Piece]; Bits; Bits &= Bits - 1) {
            if (fSquare[BitScanForward(Bits)] != Piece) return false;
        }
    }
    TBitboard WhiteUnion = 0;
    TBitboard BlackUnion = 0;
    for (int Kind = pkPawn; Kind <= pkKing; ++Kind) {
        WhiteUnion |= fPieceBitboard[MakePiece(White, Kind)];
        BlackUnion |= fPieceBitboard[MakePiece(Black, Kind)];
    }
    if (WhiteUnion != fAllWhitePieces || BlackUnion != fAllBlackPieces) return false;
    if (fWhiteKingSquare > 63 || fBlackKingSquare > 63) return false;
    if (fSquare[fWhiteKingSquare] != pcWhiteKing || fSquare[fBlackKingSquare] != pcBlackKing)
        return false;
    if (fSideToMove > Black || fInCheck != ComputeCheckers(fSideToMove)) return false;
    if (fHash != GetHash()) return false;
    if (Evaluation() != GetEvaluation()) return false;
    const TChessCastlingSetup& Setup = fCastlingSetup;
    if (Setup.KingFile > 7 || Setup.KingsideRookFile > 7 || Setup.QueensideRookFile > 7)
        return false;
    // White's castling squares are the file itself on rank 1; Black's are 56 + file.
    const auto Holds = [this](int ASquare, int APiece) { return fSquare[ASquare] == APiece; };
    if ((fCastling & crWhiteKingside)
        && !(Holds(Setup.KingFile, pcWhiteKing) && Holds(Setup.KingsideRookFile, pcWhiteRook)))
        return false;
    if ((fCastling & crWhiteQueenside)
        && !(Holds(Setup.KingFile, pcWhiteKing) && Holds(Setup.QueensideRookFile, pcWhiteRook)))
        return false;
    if ((fCastling & crBlackKingside)
        && !(Holds(56 + Setup.KingFile, pcBlackKing)
            && Holds(56 + Setup.KingsideRookFile, pcBlackRook)))
        return false;
    if ((fCastling & crBlackQueenside)
        && !(Holds(56 + Setup.KingFile, pcBlackKing)
            && Holds(56 + Setup.QueensideRookFile, pcBlackRook)))
        return false;
    return true;
}

// Picks a table index from the pieces now on the squares. An empty from square, or a code outside
// the handled pieces, gives NoMove.
uint16_t TChessBoard::GetMove(int AFromSquare, int AToSquare, int APromotedTo) const noexcept {
    if (AFromSquare < 0 || AFromSquare > 63 || AToSquare < 0 || AToSquare > 63 || APromotedTo < 0
        || APromotedTo > 15)
        return NoMove;
    const int From = AFromSquare;
    const int To = AToSquare;
    const int Piece = fSquare[From];
    const int Captured = fSquare[To];
    switch (Piece) {
    case pcWhitePawn: {
        // A promotion piece of 0 means a queen of the mover's colour.
        const int Promotion = APromotedTo ? APromotedTo : pcWhiteQueen;
        if (Captured != pcEmpty) {
            return RankOf(To) == 7 ? PawnPromoteCaptureIndex[From][To][Captured][Promotion]
                                   : PawnCaptureIndex[From][To][Captured];
        }
        // En passant: the destination must equal fEP_Square and the pawn must stand on the fifth
        // rank. Example: e5 to d6 uses WhiteEnPassantIndex[4][3].
        if (To == fEP_Square && fEP_Square != 0 && RankOf(From) == 4)
            return WhiteEnPassantIndex[FileOf(From)][FileOf(To)];
        if (RankOf(To) != 7)
            return To - From == 16 ? WhiteDoublePawnMoveIndex[To] : WhitePawnMoveIndex[To];
        return PawnPromoteIndex[To][Promotion];
    }
    case pcBlackPawn: {
        const int Promotion = APromotedTo ? APromotedTo : pcBlackQueen;
        if (Captured != pcEmpty) {
            return RankOf(To) == 0 ? PawnPromoteCaptureIndex[From][To][Captured][Promotion]
                                   : PawnCaptureIndex[From][To][Captured];
        }
        if (To == fEP_Square && fEP_Square != 0 && RankOf(From) == 3)
            return BlackEnPassantIndex[FileOf(From)][FileOf(To)];
        if (RankOf(To) != 0)
            return From - To == 16 ? BlackDoublePawnMoveIndex[To] : BlackPawnMoveIndex[To];
        return PawnPromoteIndex[To][Promotion];
    }
    case pcWhiteKnight:
        return Captured ? KnightCaptureIndex[From][To][Captured] : WhiteKnightMoveIndex[From][To];
    case pcBlackKnight:
        return Captured ? KnightCaptureIndex[From][To][Captured] : BlackKnightMoveIndex[From][To];
    case pcWhiteBishop:
        return Captured ? BishopCaptureIndex[From][To][Captured] : WhiteBishopMoveIndex[From][To];
    case pcBlackBishop:
        return Captured ? BishopCaptureIndex[From][To][Captured] : BlackBishopMoveIndex[From][To];
    case pcWhiteRook:
        return Captured ? RookCaptureIndex[From][To][Captured] : WhiteRookMoveIndex[From][To];
    case pcBlackRook:
        return Captured ? RookCaptureIndex[From][To][Captured] : BlackRookMoveIndex[From][To];
    case pcWhiteQueen:
        return Captured ? QueenCaptureIndex[From][To][Captured] : WhiteQueenMoveIndex[From][To];
    case pcBlackQueen:
        return Captured ? QueenCaptureIndex[From][To][Captured] : BlackQueenMoveIndex[From][To];
    case pcWhiteKing:
    case pcBlackKing: {
        const bool IsWhite = Piece == pcWhiteKing;
        const int OwnRook = IsWhite ? pcWhiteRook : pcBlackRook;
        // Castling is recognised either by the king moving onto its own rook or by a two-file king
        // step. To < From picks the queenside: e1 to a1, or e1 to c1.
        if (Captured == OwnRook || From - To == 2 || To - From == 2) {
            if (To < From) return IsWhite ? WhiteCastleQueensideMove : BlackCastleQueensideMove;
            return IsWhite ? WhiteCastleKingsideMove : BlackCastleKingsideMove;
        }
        // Any non-zero code on the destination takes the capture index, since no legality test is
        // made here.
        if (Captured) return KingCaptureIndex[From][To][Captured];
        return IsWhite ? WhiteKingMoveIndex[From][To] : BlackKingMoveIndex[From][To];
    }
    default:
        return NoMove;
    }
}

// Squares are a file letter a-h (either case) and a digit 1-8; anything else gives no move.
uint16_t TChessBoard::GetMove(const std::string& AMoveString) const noexcept {
    const size_t Length = AMoveString.size();
    if (Length != 4 && Length != 5) return NoMove;
    // Gives -1 for any character outside a-h or 1-8.
    const auto SquareOf = [](char AFile, char ARank) {
        const char File = ToLower(AFile);
        if (File < 'a' || File > 'h' || ARank < '1' || ARank > '8') return -1;
        return MakeSquare(File - 'a', ARank - '1');
    };
    const int From = SquareOf(AMoveString[0], AMoveString[1]);
    const int To = SquareOf(AMoveString[2], AMoveString[3]);
    if (From < 0 || To < 0) return NoMove;
    int Promotion = 0;
    if (Length == 5) {
        // The fifth character picks a piece of the colour on the from square. An unknown letter
        // gives NoMove, and for non-pawn pieces the promotion is passed on but unused.
        const int Color = PieceColor(fSquare[From]);
        switch (ToLower(AMoveString[4])) {
        case 'n':
            Promotion = MakePiece(Color, pkKnight);
            break;
        case 'b':
            Promotion = MakePiece(Color, pkBishop);
            break;
        case 'r':
            Promotion = MakePiece(Color, pkRook);
            break;
        case 'q':
            Promotion = MakePiece(Color, pkQueen);
            break;
        default:
            return NoMove;
        }
    }
    return GetMove(From, To, Promotion);
}
