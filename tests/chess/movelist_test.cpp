#include <gtest/gtest.h>

#include "chess/board.h"
#include "platform/clipboard.h"
#include "chess/movelist.h"
#include "chess/movetable.h"

namespace {

int Sq(const char* AName) {
    return MakeSquare(AName[0] - 'a', AName[1] - '1');
}

TMoveList MakeList(std::initializer_list<std::pair<uint16_t, int32_t>> AEntries) {
    TMoveList List;
    for (const auto& [Move, Value] : AEntries) List.Add(Move, Value);
    return List;
}

} // namespace

TEST(MoveList, GetBestMoveTakesHighestValueLastPositionOnTies) {
    struct TCase {
        const char* Name;
        std::vector<int32_t> Values;
        int BestPosition;
    };
    const TCase Cases[] = {
        {"tie goes to the higher position", {5, 9, 9}, 2},
        {"single maximum", {5, 12, 9}, 1},
        {"first position", {30, 12, 9, -4}, 0},
        {"all lowest values give position 0", {INT32_MIN, INT32_MIN, INT32_MIN}, 0},
        {"one greater than the start value", {INT32_MIN, -2147483646, INT32_MIN}, 1},
        {"single move", {0}, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TMoveList List;
        for (size_t I = 0; I < Case.Values.size(); ++I) List.Add(uint16_t(100 + I), Case.Values[I]);
        const uint8_t CountBefore = List.Count;
        EXPECT_EQ(List.GetBestMove(), 100 + Case.BestPosition);
        ASSERT_EQ(List.Count, CountBefore - 1);
        // The last entry moved into the hole, with its value.
        if (Case.BestPosition < List.Count) {
            EXPECT_EQ(List.Move[Case.BestPosition], 100 + CountBefore - 1);
            EXPECT_EQ(List.Value[Case.BestPosition], Case.Values[CountBefore - 1]);
        }
        for (int Position = 0; Position < List.Count; ++Position)
            if (Position != Case.BestPosition) {
                EXPECT_EQ(List.Move[Position], 100 + Position);
            }
    }
}

// Taking from an empty list gives no move and keeps the list empty, so a later Add cannot land
// beyond the arrays.
TEST(MoveList, GetBestMoveOnAnEmptyListGivesNoMove) {
    TMoveList List = MakeList({{10, 1}});
    EXPECT_EQ(List.GetBestMove(), 10);
    EXPECT_EQ(List.GetBestMove(), NoMove);
    EXPECT_EQ(List.Count, 0);
    List.Add(11, 4);
    EXPECT_EQ(List.Count, 1);
    EXPECT_EQ(List.GetBestMove(), 11);
}

TEST(MoveList, AddDeleteAndIndexOf) {
    TMoveList List = MakeList({{10, 1}, {11, 2}, {12, 3}});
    // The one-argument Add leaves the old value of the slot in place.
    List.Count = 1;
    List.Add(20);
    EXPECT_EQ(List.Move[1], 20);
    EXPECT_EQ(List.Value[1], 2);

    List = MakeList({{10, 1}, {11, 2}, {12, 3}});
    List.Delete(2); // the last position: only the count changes
    EXPECT_EQ(List.Count, 2);
    EXPECT_EQ(List.Move[0], 10);
    EXPECT_EQ(List.Move[1], 11);
    List.Add(12, 3);
    List.Delete(0);
    EXPECT_EQ(List.Count, 2);
    EXPECT_EQ(List.Move[0], 12);
    EXPECT_EQ(List.Value[0], 3);

    List = MakeList({{7, 0}, {8, 0}, {7, 0}});
    EXPECT_EQ(List.IndexOf(7), 0);
    EXPECT_EQ(List.IndexOf(8), 1);
    EXPECT_EQ(List.IndexOf(9), -1);
    List.Clear();
    EXPECT_EQ(List.Count, 0);
    EXPECT_EQ(List.IndexOf(7), -1);
}

TEST(MoveList, GetQuietSplitsQuietMovesFromTheRest) {
    const uint16_t Quiet = WhiteKnightMoveIndex[Sq("g1")][Sq("f3")];
    const uint16_t Capture = PawnCaptureIndex[Sq("e4")][Sq("d5")][pcBlackPawn];
    const uint16_t EnPassant = WhiteEnPassantIndex[4][3];
    const uint16_t Promotion = PawnPromoteIndex[Sq("e8")][pcWhiteQueen];
    const uint16_t Push = WhitePawnMoveIndex[Sq("e3")];

    TMoveList Source = MakeList({{Quiet, 1}, {Capture, 2}});
    TMoveList Quiets = MakeList({{99, 0}});
    Quiets.GetQuiet(Source);
    ASSERT_EQ(Source.Count, 1);
    EXPECT_EQ(Source.Move[0], Capture);
    EXPECT_EQ(Source.Value[0], 2);
    ASSERT_EQ(Quiets.Count, 1);
    EXPECT_EQ(Quiets.Move[0], Quiet);

    // Castling is quiet, en passant and promotions are not; the quiet ones arrive in the order
    // they are met scanning from the end.
    Source = MakeList(
        {{WhiteCastleKingsideMove, 0}, {EnPassant, 0}, {Push, 0}, {Promotion, 0}, {Quiet, 0}});
    Quiets.GetQuiet(Source);
    ASSERT_EQ(Quiets.Count, 3);
    EXPECT_EQ(Quiets.Move[0], Quiet);
    EXPECT_EQ(Quiets.Move[1], Push);
    EXPECT_EQ(Quiets.Move[2], WhiteCastleKingsideMove);
    ASSERT_EQ(Source.Count, 2);
    EXPECT_NE(Source.IndexOf(EnPassant), -1);
    EXPECT_NE(Source.IndexOf(Promotion), -1);
}

TEST(MoveList, TextForTheClipboard) {
    // Castling text follows the last setup read by any board: read a standard one.
    const TChessBoard Standard(true);
    TMoveList List;
    List.Add(WhiteDoublePawnMoveIndex[Sq("e4")]);
    List.Add(PawnPromoteCaptureIndex[Sq("b2")][Sq("a1")][pcWhiteRook][pcBlackKnight]);
    List.Add(NullMove);
    List.Add(BlackCastleKingsideMove);
    const std::string Expected = "e2e4\rb2a1n\ra1a1\re8g8\r";
    EXPECT_EQ(List.AsText(), Expected);
    List.CopyToClipboard();
    EXPECT_EQ(GetClipboardText(), Expected);
    List.Clear();
    List.CopyToClipboard();
    EXPECT_EQ(GetClipboardText(), "");
}
