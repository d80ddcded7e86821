// The opening book as a GUI uses it: the engine copied beside two book files, the book chosen
// through the "Opening Book" option and answering "go" instead of a search when it may.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/engine_process.h"
#include "frontend/uci_test_support.h"

namespace fs = std::filesystem;

namespace {

using TLines = std::vector<std::string>;

const std::string DataFolder = KESTRUNE_TEST_DATA;

// The moves of the block for APosition (what follows "position ") in an expected-lookups file.
TLines ExpectedBookMoves(const std::string& AFile, const std::string& APosition) {
    std::ifstream File(DataFolder + "/" + AFile);
    EXPECT_TRUE(File.is_open()) << AFile;
    TLines Moves;
    bool InBlock = false;
    for (std::string Line; std::getline(File, Line);) {
        if (Line.rfind("position ", 0) == 0) InBlock = Line == "position " + APosition;
        if (!InBlock || Line.rfind("entry ", 0) != 0) continue;
        std::istringstream Fields(Line);
        std::string Word;
        std::string Index;
        std::string Move;
        Fields >> Word >> Index >> Move;
        Moves.push_back(Move);
    }
    EXPECT_FALSE(Moves.empty()) << APosition;
    return Moves;
}

// The last line, or nothing when a read failed.
std::string LastOf(const TLines& ALines) {
    return ALines.empty() ? std::string() : ALines.back();
}

bool HasInfoLine(const TLines& ALines) {
    return std::any_of(ALines.begin(), ALines.end(),
        [](const std::string& ALine) { return ALine.rfind("info depth ", 0) == 0; });
}

// The engine copied into a fresh folder with "small book.bin" (book_small.bin, the larger one
// and so the default) and "edge.bin" (book_edge.bin) beside it.
class BookCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder = (fs::temp_directory_path() / "kestrune-books-XXXXXX").string();
        ASSERT_NE(mkdtemp(fFolder.data()), nullptr);
        fFolder += "/";
        fs::copy_file(KESTRUNE_BINARY, fFolder + "engine");
        fs::copy_file(DataFolder + "/book_small.bin", fFolder + "small book.bin");
        fs::copy_file(DataFolder + "/book_edge.bin", fFolder + "edge.bin");
        fEngine = std::make_unique<TEngineProcess>(fFolder + "engine");
        fEngine->ReadUntil("Kestrune");
    }
    void TearDown() override {
        if (fEngine) {
            fEngine->Send("quit");
            EXPECT_EQ(fEngine->Finish(5000), 0);
        }
        fs::remove_all(fFolder);
    }

    // Sends the lines and returns the replies up to the next "bestmove".
    TLines Go(const std::string& APosition, const std::string& AGo) {
        fEngine->Send("position " + APosition);
        fEngine->Send(AGo);
        return fEngine->ReadUntil("bestmove ");
    }
    // Sends a setoption line and returns its reply (none: empty).
    TLines SetOption(const std::string& ALine) {
        fEngine->Send(ALine);
        fEngine->Send("isready");
        TLines Lines = fEngine->ReadUntil("readyok");
        if (LastOf(Lines) == "readyok") Lines.pop_back();
        return Lines;
    }

    std::string fFolder;
    std::unique_ptr<TEngineProcess> fEngine;
};

} // namespace

TEST_F(BookCommandTest, OnlyAnOfferedNameSelectsABook) {
    // Both files are offered by name; the larger one is in use.
    fEngine->Send("uci");
    const TLines Reply = fEngine->ReadUntil("uciok");
    const auto Combo = std::find_if(Reply.begin(), Reply.end(), [](const std::string& ALine) {
        return ALine.rfind("option name Opening Book type combo default ", 0) == 0;
    });
    ASSERT_NE(Combo, Reply.end()) << ::testing::PrintToString(Reply);
    const std::string Choices = " var edge.bin var small book.bin";
    EXPECT_EQ(Combo->substr(Combo->size() - std::min(Combo->size(), Choices.size())), Choices);
    ASSERT_EQ(SetOption("setoption name OwnBook value true"),
        TLines {"info string Use own opening book set to True"});
    // Without randomness the heaviest move answers: e2e4 in the small book, a2a4 in the other.
    ASSERT_EQ(SetOption("setoption name Opening Book Randomness value 0"),
        TLines {"info string Opening book randomness set to 0%"});
    const std::string Small = ExpectedBookMoves("book_small_expected.txt", "startpos").front();
    const std::string Edge = ExpectedBookMoves("book_edge_expected.txt", "startpos").front();
    ASSERT_NE(Small, Edge);
    EXPECT_EQ(Go("startpos", "go depth 5"), TLines {"bestmove " + Small});

    struct TCase {
        std::string Name;
        bool Offered;
        std::string Answer; // the book in use afterwards answers this
    };
    const TCase Cases[] = {
        {"edge.bin", true, Edge},
        {"../edge.bin", false, Edge},
        {fFolder + "small book.bin", false, Edge},
        {"/etc/passwd", false, Edge},
        {"..", false, Edge},
        {"small", false, Edge},
        {"SMALL BOOK.BIN", false, Edge},
        {"small book.bin", true, Small},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Line = "setoption name Opening Book value " + Case.Name;
        EXPECT_EQ(SetOption(Line),
            TLines {Case.Offered ? "info string Opening book set to " + Case.Name
                                 : "info string error processing command \"" + Line
                        + "\": no opening book named \"" + Case.Name + "\""});
        EXPECT_EQ(Go("startpos", "go depth 5"), TLines {"bestmove " + Case.Answer});
    }
    // No name at all: nothing happens.
    EXPECT_EQ(SetOption("setoption name Opening Book value"), TLines {});
}

TEST_F(BookCommandTest, TheBookAnswersOnlyAnOrdinaryGoItHasAMoveFor) {
    const TLines BookMoves = ExpectedBookMoves("book_small_expected.txt", "startpos");
    ASSERT_EQ(BookMoves.size(), 12u);
    const auto IsBookMove = [&BookMoves](const std::string& ALine) {
        return std::find(BookMoves.begin(), BookMoves.end(), ALine.substr(9)) != BookMoves.end();
    };

    // OwnBook is off at first: a search answers.
    TLines Lines = Go("startpos", "go depth 5");
    EXPECT_TRUE(HasInfoLine(Lines)) << ::testing::PrintToString(Lines);

    SetOption("setoption name OwnBook value true");
    for (int Try = 0; Try < 5; ++Try) {
        Lines = Go("startpos", "go depth 5");
        ASSERT_EQ(Lines.size(), 1u) << ::testing::PrintToString(Lines);
        EXPECT_TRUE(IsBookMove(Lines[0])) << Lines[0];
    }
    // Out of the book, a search.
    Lines = Go("startpos moves a2a4 h7h5", "go depth 3");
    EXPECT_TRUE(HasInfoLine(Lines)) << ::testing::PrintToString(Lines);

    // Unlimited and pondering searches never take the book's move: they run until told.
    for (const char* Release : {"stop", "ponderhit"}) {
        SCOPED_TRACE(Release);
        fEngine->Send("position startpos");
        fEngine->Send(std::string(Release) == "stop" ? "go infinite" : "go ponder depth 2");
        Lines = fEngine->ReadUntil("info depth ");
        ASSERT_EQ(LastOf(Lines).rfind("info depth ", 0), 0u) << "answered at once";
        fEngine->Send(Release);
        EXPECT_NE(BestMoveOf(LastOf(fEngine->ReadUntil("bestmove "))), "");
    }

    // A move list the book's move is not in makes the engine search it.
    Lines = Go("startpos", "go searchmoves a2a4 depth 3");
    EXPECT_TRUE(HasInfoLine(Lines)) << ::testing::PrintToString(Lines);
    EXPECT_EQ(BestMoveOf(LastOf(Lines)), "a2a4");
    // With the choice fixed to the heaviest move, a list holding it lets the book answer.
    SetOption("setoption name Opening Book Randomness value 0");
    EXPECT_EQ(Go("startpos", "go searchmoves d2d4 " + BookMoves[0] + " depth 3"),
        TLines {"bestmove " + BookMoves[0]});
    Lines = Go("startpos", "go searchmoves d2d4 depth 3");
    EXPECT_TRUE(HasInfoLine(Lines)) << ::testing::PrintToString(Lines);
    EXPECT_EQ(BestMoveOf(LastOf(Lines)), "d2d4");
}

TEST_F(BookCommandTest, BookCastlingIsWrittenInTheNotationOfTheGame) {
    struct TCase {
        const char* Book;
        const char* Expected; // its expected-lookups file
        std::string Position;
        const char* Chess960; // the heaviest book move, king-takes-rook
    };
    const TCase Cases[] = {
        {"small book.bin", "book_small_expected.txt",
            "startpos moves e2e4 e7e6 f1d3 d8e7 d3b5 e7a3 b2a3 g8e7 g1e2 a7a6 d2d4 f7f5", "e1h1"},
        {"small book.bin", "book_small_expected.txt",
            "startpos moves e2e4 d7d5 d1h5 b8d7 d2d3 e7e5 c1g5 g8f6 g5f6 d8f6 b1c3 f8b4 e4d5",
            "e8h8"},
        {"edge.bin", "book_edge_expected.txt",
            "startpos moves d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7", "e1a1"},
    };
    SetOption("setoption name OwnBook value true");
    SetOption("setoption name Opening Book Randomness value 0");
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Position);
        SetOption(std::string("setoption name Opening Book value ") + Case.Book);
        const std::string Standard = ExpectedBookMoves(Case.Expected, Case.Position).front();
        SetOption("setoption name UCI_Chess960 value false");
        EXPECT_EQ(Go(Case.Position, "go depth 3"), TLines {"bestmove " + Standard});
        SetOption("setoption name UCI_Chess960 value true");
        EXPECT_EQ(
            Go(Case.Position, "go depth 3"), TLines {std::string("bestmove ") + Case.Chess960});
    }
}
