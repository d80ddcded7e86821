/*
 * Tests the Polyglot opening-book reader: lookups checked against text files of expected entries,
 * the decoding of move codes, the weighted random choice under a randomness setting, how books in
 * a folder are found and a default is picked, and what happens with damaged, unreadable or
 * vanished files. The helpers write books in the 16-byte big-endian entry layout (8-byte key,
 * 2-byte move, 2-byte weight, 4-byte learn value) into private temporary folders. Each book object
 * is built on a folder and only then set up with SetInMemory, SetRandomness or SeedRandom before
 * it is queried. Most checks run both in memory and from file, and they compare the two modes
 * under equal seeds.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "book/polyglot.h"
#include "chess/board.h"
#include "chess/types.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Ends in a slash so that file names can be appended directly.
const std::string DataFolder = std::string(KESTRUNE_TEST_DATA) + "/";

// A private folder for book files, removed with everything in it at the end of the test; books
// are never placed beside the built engine.
class TTempFolder {
public:
    // mkdtemp replaces the XXXXXX in place and creates the folder; if it fails, fPath stays empty,
    // so Path() is empty and the destructor removes nothing.
    TTempFolder() {
        std::string Pattern = (fs::temp_directory_path() / "kestrune-book-XXXXXX").string();
        if (mkdtemp(Pattern.data())) fPath = Pattern + "/";
    }
    ~TTempFolder() {
        // The error_code overload of remove_all keeps a failed removal from throwing out of the
        // destructor.
        std::error_code Ignored;
        if (!fPath.empty()) fs::remove_all(fPath, Ignored);
    }
    // The path ends in '/', so callers append bare file names to it.
    [[nodiscard]] const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

// One book entry; the field widths match the 8, 2, 2 and 4 bytes that WriteBook emits for them.
struct TRawEntry {
    uint64_t Key;
    uint16_t Move;
    uint16_t Weight;
    uint32_t Learn;
};

// Appends the low ABytes bytes of AValue, most significant first. For example, 0x031c with ABytes
// 2 appends 0x03 then 0x1c. Higher bytes are dropped.
void PutBigEndian(std::string& AText, uint64_t AValue, int ABytes) {
    for (int i = ABytes - 1; i >= 0; i--) AText += static_cast<char>((AValue >> (8 * i)) & 0xff);
}

// Writes the entries in the order given, without sorting, so tests can build unsorted books.
// ATrailing is appended raw, which can leave a file length that is not a multiple of 16.
void WriteBook(const std::string& APath, const std::vector<TRawEntry>& AEntries,
    const std::string& ATrailing = {}) {
    std::string Bytes;
    for (const TRawEntry& Entry : AEntries) {
        PutBigEndian(Bytes, Entry.Key, 8);
        PutBigEndian(Bytes, Entry.Move, 2);
        PutBigEndian(Bytes, Entry.Weight, 2);
        PutBigEndian(Bytes, Entry.Learn, 4);
    }
    Bytes += ATrailing;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any book is built on it.
    std::ofstream(APath, std::ios::binary) << Bytes;
}

// Rebuilds each key big-endian from the first 8 bytes of every whole 16-byte record; a trailing
// partial record ends the loop.
std::vector<uint64_t> KeysInFile(const std::string& APath) {
    std::ifstream File(APath, std::ios::binary);
    std::vector<uint64_t> Keys;
    std::array<unsigned char, 16> Entry;
    while (File.read(reinterpret_cast<char*>(Entry.data()), Entry.size())) {
        uint64_t Key = 0;
        for (int i = 0; i < 8; i++) Key = (Key << 8) | Entry[static_cast<size_t>(i)];
        // Only neighbouring equal keys collapse, so a sorted book yields each distinct key once.
        if (Keys.empty() || Keys.back() != Key) Keys.push_back(Key);
    }
    return Keys;
}

// Reads the first 64 characters of sha256sum's output, which is the hex digest. A failed popen, a
// missing tool or a missing file gives a shorter or empty result, and that never matches a
// 64-character digest.
std::string Sha256Of(const std::string& APath) {
    std::string Command = "sha256sum '" + APath + "' 2>/dev/null";
    FILE* Pipe = popen(Command.c_str(), "r");
    if (!Pipe) return {};
    // Zero-filled so the buffer is terminated, although the result is built from Got characters
    // only.
    char Digest[65] = {};
    size_t Got = fread(Digest, 1, 64, Pipe);
    pclose(Pipe);
    return std::string(Digest, Got);
}

// One expected entry: its UCI text and the raw move, weight and learn value it should have.
struct TExpectedEntry {
    std::string Uci;
    TPolyglotBookMove Move;
};

// One position of an expected-results file, with its FEN, key, entry count and entries in file
// order.
struct TExpectedBlock {
    std::string Position;
    std::string Fen;
    uint64_t Key = 0;
    size_t Count = 0;
    std::vector<TExpectedEntry> Entries;
};

// Parses a line-based file. A "position" line opens a block, and substr(9) skips the tag and its
// space. Lines ahead of the first block, blank lines and '#' lines are skipped. "fen", "key"
// (hex), "count" and "entry" lines fill the latest block. An entry line holds an index, which is
// read and discarded, the UCI move, a hex code, the weight and the learn value.
std::vector<TExpectedBlock> ReadExpected(const std::string& APath) {
    std::ifstream File(APath);
    std::vector<TExpectedBlock> Blocks;
    std::string Line;
    while (std::getline(File, Line)) {
        std::istringstream Fields(Line);
        std::string Tag;
        Fields >> Tag;
        if (Tag == "position") {
            Blocks.emplace_back();
            Blocks.back().Position = Line.substr(9);
        } else if (Blocks.empty() || Tag.empty() || Tag[0] == '#') {
            continue;
        } else if (Tag == "fen") {
            Blocks.back().Fen = Line.substr(4);
        } else if (Tag == "key") {
            // std::hex stays set only on this line's stream, since every line gets a fresh
            // istringstream.
            Fields >> std::hex >> Blocks.back().Key;
        } else if (Tag == "count") {
            Fields >> Blocks.back().Count;
        } else if (Tag == "entry") {
            int Index;
            std::string Code;
            unsigned Weight;
            uint32_t Learn;
            TExpectedEntry Entry;
            Fields >> Index >> Entry.Uci >> Code >> Weight >> Learn;
            // stoul parses the code in base 16 and throws on text that is not a number.
            Entry.Move = {static_cast<uint16_t>(std::stoul(Code, nullptr, 16)),
                static_cast<uint16_t>(Weight), Learn};
            Blocks.back().Entries.push_back(Entry);
        }
    }
    return Blocks;
}

// A book of hand-made entries in a temporary folder, loaded in the given mode.
struct TMadeBook {
    // Declared before Book, so it is built first and destroyed last: the book object goes before
    // its folder is removed.
    TTempFolder Folder;
    std::unique_ptr<TPolyglotOpeningBook> Book;

    // The file must exist before the book is constructed, since construction picks the book from
    // the folder's files; the mode is set afterwards.
    TMadeBook(
        const std::vector<TRawEntry>& AEntries, bool AInMemory, const std::string& ATrailing = {}) {
        WriteBook(Folder.Path() + "made.bin", AEntries, ATrailing);
        Book = std::make_unique<TPolyglotOpeningBook>(Folder.Path());
        Book->SetInMemory(AInMemory);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Lookups against books whose entries were verified independently.

struct TBookCase {
    const char* Name;
    std::string Source;
    std::string Expected;
    std::string Sha256; // empty: the file ships with the test data
};

// Lets gtest print a case by its name instead of dumping its bytes in failure messages.
void PrintTo(const TBookCase& ACase, std::ostream* AStream) {
    *AStream << ACase.Name;
}

// Each parameter pairs a book case with the in-memory flag; Combine below yields every pair.
class PolyglotExpectedLookups : public ::testing::TestWithParam<std::tuple<TBookCase, bool>> { };

TEST_P(PolyglotExpectedLookups, EntriesInFileOrderAndDecodedMoves) {
    const auto& [Case, InMemory] = GetParam();
    // Only the GNU Chess book lives outside the test data.
    if (!fs::exists(Case.Source))
        GTEST_SKIP() << Case.Source << " is not installed (apt-get install gnuchess-book)";
    // Only cases with a recorded digest are checked; another edition of the file would not match
    // the expected entries.
    if (!Case.Sha256.empty() && Sha256Of(Case.Source) != Case.Sha256)
        GTEST_SKIP() << Case.Source << " is another edition of the book (expected gnuchess-book 1.02)";

    TTempFolder Folder;
    // Copied into a private folder, so the constructor finds this book alone.
    fs::copy_file(Case.Source, Folder.Path() + "book.bin");
    TPolyglotOpeningBook Book(Folder.Path());
    Book.SetInMemory(InMemory);
    ASSERT_EQ(Book.OpeningBook(), Folder.Path() + "book.bin");
    // Only whole 16-byte entries count.
    EXPECT_EQ(uint64_t(Book.EntryCount()), fs::file_size(Case.Source) / 16);

    std::vector<TExpectedBlock> Blocks = ReadExpected(Case.Expected);
    ASSERT_FALSE(Blocks.empty());
    for (const TExpectedBlock& Block : Blocks) {
        SCOPED_TRACE(Block.Position);
        // Checks the expected file itself: its count line must agree with its entry lines.
        ASSERT_EQ(Block.Entries.size(), Block.Count);
        TPolyglotBookMoveArray Moves = Book.GetBookMoves(Block.Key);
        ASSERT_EQ(Moves.size(), Block.Count);
        TChessBoard Board;
        Board.SetFEN(Block.Fen);
        // Proves that the board's hash is the book key, so DecodeMove and GetBookMove see the
        // position the entries belong to.
        ASSERT_EQ(Board.Hash(), Block.Key);
        std::vector<std::string> Texts;
        for (size_t i = 0; i < Moves.size(); i++) {
            // Compared index by index, so GetBookMoves must return the entries in file order.
            EXPECT_EQ(Moves[i], Block.Entries[i].Move) << "entry " << i;
            EXPECT_EQ(TPolyglotOpeningBook::DecodeMove(Moves[i].Move, Board), Block.Entries[i].Uci);
            Texts.push_back(Block.Entries[i].Uci);
        }
        // The choice is random, so only membership is checked; a position with no entries must
        // give an empty string.
        std::string Chosen = Book.GetBookMove(Board.Hash(), Board);
        if (Block.Count == 0)
            EXPECT_EQ(Chosen, "");
        else
            EXPECT_NE(std::find(Texts.begin(), Texts.end(), Chosen), Texts.end()) << Chosen;
    }
}

// Three books times two modes give six tests.
INSTANTIATE_TEST_SUITE_P(Books, PolyglotExpectedLookups,
    ::testing::Combine(::testing::Values(TBookCase {"small", DataFolder + "book_small.bin",
                                             DataFolder + "book_small_expected.txt", ""},
                           TBookCase {"edge", DataFolder + "book_edge.bin",
                               DataFolder + "book_edge_expected.txt", ""},
                           TBookCase {"gnuchess", "/usr/share/games/gnuchess/book.bin",
                               DataFolder + "gnuchess_book_expected.txt",
                               "4b59fd532267a3508f63780c40fd9b91ff13f7f75654abb5c934885ae36ea6a0"}),
        ::testing::Bool()),
    [](const auto& AInfo) {
        // Names such as smallInMemory or edgeFromFile; gtest accepts only alphanumeric parameter
        // names.
        return std::string(std::get<0>(AInfo.param).Name)
            + (std::get<1>(AInfo.param) ? "InMemory" : "FromFile");
    });

// Both objects read the same copied file. Memory relies on the default mode, which the assert
// below confirms.
TEST(PolyglotBookTest, FileAndMemoryModesGiveTheSameAnswers) {
    for (const char* Name : {"book_small.bin", "book_edge.bin"}) {
        SCOPED_TRACE(Name);
        TTempFolder Folder;
        fs::copy_file(DataFolder + Name, Folder.Path() + Name);
        TPolyglotOpeningBook Memory(Folder.Path());
        TPolyglotOpeningBook File(Folder.Path());
        File.SetInMemory(false);
        ASSERT_TRUE(Memory.InMemory());
        ASSERT_EQ(Memory.EntryCount(), File.EntryCount());
        // Equal seeds make the two modes draw the same random numbers in the same order, so their
        // choices must agree call by call.
        Memory.SeedRandom(7);
        File.SeedRandom(7);
        std::vector<uint64_t> Keys = KeysInFile(DataFolder + Name);
        ASSERT_GT(Keys.size(), 20u);
        // Every key of the book, and keys just beside them that are in no book.
        for (uint64_t Key : Keys) {
            // Neighbouring keys probe the gaps of the bisection; Key - 1 for key 0 wraps to the
            // largest value, which is defined for unsigned types.
            for (uint64_t Probe : {Key, Key + 1, Key - 1}) {
                ASSERT_EQ(Memory.GetBookMoves(Probe), File.GetBookMoves(Probe));
                ASSERT_EQ(Memory.ChooseBookMove(Probe), File.ChooseBookMove(Probe));
            }
        }
        // Keys 0 and all ones probe both ends of the key range.
        EXPECT_TRUE(Memory.GetBookMoves(0).empty());
        EXPECT_TRUE(File.GetBookMoves(~uint64_t(0)).empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Move codes.

TEST(PolyglotBookTest, DecodeMoveTexts) {
    // FromPiece and ToPiece stand in for the board: they are the pieces on the code's source and
    // target squares.
    struct TCase {
        uint16_t Code;
        uint8_t FromPiece;
        uint8_t ToPiece;
        const char* Uci;
    };
    // As the cases show, the low 6 bits give the target square and the next 6 bits the source
    // square, counted a1 = 0 to h8 = 63, and the next bits the promotion. Example: 0x031c gives
    // target 0x1c = 28 = e4 and source 796 >> 6 = 12 = e2. 0x4c78 gives target 56 = a8, source 49
    // = b7 and promotion 4 = q.
    const TCase Cases[] = {
        // Castling coded as the king taking its own rook becomes the king's two-file move.
        {0x0107, pcWhiteKing, pcWhiteRook, "e1g1"},
        {0x0100, pcWhiteKing, pcWhiteRook, "e1c1"},
        {0x0f3f, pcBlackKing, pcBlackRook, "e8g8"},
        {0x0f38, pcBlackKing, pcBlackRook, "e8c8"},
        // A king taking an opponent's rook, or moving onto its own queen's code, is no castling.
        {0x0105, pcWhiteKing, pcBlackRook, "e1f1"},
        {0x0f3f, pcBlackKing, pcWhiteRook, "e8h8"},
        {0x0107, pcWhiteKing, pcEmpty, "e1h1"},
        {0x0107, pcWhiteRook, pcWhiteRook, "e1h1"},
        // Chess960 kings: two files towards the rook, kept on the board next to a corner rook.
        {0x0147, pcWhiteKing, pcWhiteRook, "f1h1"},
        {0x0187, pcWhiteKing, pcWhiteRook, "g1h1"},
        {0x0040, pcWhiteKing, pcWhiteRook, "b1a1"},
        {0x0fbf, pcBlackKing, pcBlackRook, "g8h8"},
        {0x00c1, pcWhiteKing, pcWhiteRook, "d1b1"},
        // Promotions 1..4; other values of the field add nothing.
        {0x1c78, pcWhitePawn, pcBlackRook, "b7a8n"},
        {0x2c78, pcWhitePawn, pcBlackRook, "b7a8b"},
        {0x3c78, pcWhitePawn, pcBlackRook, "b7a8r"},
        {0x4c78, pcWhitePawn, pcBlackRook, "b7a8q"},
        {0x4201, pcBlackPawn, pcWhiteKnight, "a2b1q"},
        {0x5c78, pcWhitePawn, pcBlackRook, "b7a8"},
        {0x031c, pcWhitePawn, pcEmpty, "e2e4"},
        {0x0000, pcEmpty, pcEmpty, "a1a1"},
    };
    // Uses the overload that takes the two pieces instead of a board.
    for (const TCase& Case : Cases)
        EXPECT_EQ(
            TPolyglotOpeningBook::DecodeMove(Case.Code, Case.FromPiece, Case.ToPiece), Case.Uci)
            << std::hex << Case.Code;
}

// ---------------------------------------------------------------------------------------------
// The weighted choice.

TEST(PolyglotBookTest, ChoiceFollowsWeightsAndRandomness) {
    struct TCase {
        const char* Name;
        std::vector<uint16_t> Weights; // in file order
        double Randomness;
        std::vector<double> Probabilities; // of each entry, in file order
    };
    // Expected chances follow from the table. For example, {8, 4} at 0.25 expects 0.8 and 0.2, as
    // if the weights were 8 and 2, and {3, 1} at 1.5 expects the weights to act as 3 and 5.
    const std::vector<TCase> Cases = {
        {"book weights at 0.5", {1, 4, 2, 1}, 0.5, {1 / 8., 4 / 8., 2 / 8., 1 / 8.}},
        {"uniform at 1", {1, 4, 2, 1}, 1.0, {.25, .25, .25, .25}},
        {"uniform at 2", {1, 4, 2, 1}, 2.0, {.25, .25, .25, .25}},
        {"heaviest at 0", {1, 4, 2, 1}, 0.0, {0, 1, 0, 0}},
        // The quicksort puts the later of two equal heaviest entries first.
        {"tie at 0", {2, 5, 5, 1}, 0.0, {0, 0, 1, 0}},
        {"all zero, uniform", {0, 0, 0}, 0.5, {1 / 3., 1 / 3., 1 / 3.}},
        {"all zero at 0", {0, 0, 0}, 0.0, {0, 0, 1}},
        {"below 0.5 favours the heaviest", {8, 4}, 0.25, {.8, .2}},
        // 1 * 0.5 rounds to 0 and 3 * 0.5 to 2: halves go to the even neighbour.
        {"halves round to even", {4, 1, 3}, 0.25, {4 / 6., 0, 2 / 6.}},
        {"above 1 favours the lighter", {3, 1}, 1.5, {3 / 8., 5 / 8.}},
        // 1 + 65534 * 2.8 = 183496 needs more than 16 bits.
        {"adjusted weight above 65535", {65535, 1}, 1.9, {65535 / 249031., 183496 / 249031.}},
        {"single entry at 0", {7}, 0.0, {1}},
        {"single entry at 2", {0}, 2.0, {1}},
    };

    // Every case goes into one book under its own key, (c + 1) * 0x100000001: 0x100000001 for the
    // first, 0x200000002 for the second, ascending with c. Moves 0x0200 + i let a drawn move be
    // mapped back to its entry index.
    std::vector<TRawEntry> Entries;
    for (size_t c = 0; c < Cases.size(); c++)
        for (size_t i = 0; i < Cases[c].Weights.size(); i++)
            Entries.push_back({(c + 1) * 0x100000001ull, static_cast<uint16_t>(0x0200 + i),
                Cases[c].Weights[i], 0});
    TMadeBook Made(Entries, true);
    TPolyglotOpeningBook& Book = *Made.Book;
    ASSERT_EQ(Book.EntryCount(), int32_t(Entries.size()));

    // With 20000 draws, a tolerance of 0.02 leaves room for chance, while probabilities of 0 and 1
    // must hold exactly on every draw.
    const int Draws = 20000;
    for (size_t c = 0; c < Cases.size(); c++) {
        const TCase& Case = Cases[c];
        SCOPED_TRACE(Case.Name);
        Book.SetRandomness(Case.Randomness);
        // A separate seed per case keeps each case reproducible on its own.
        Book.SeedRandom(1000 + c);
        std::vector<int> Counts(Case.Weights.size());
        for (int d = 0; d < Draws; d++) {
            std::optional<uint16_t> Move = Book.ChooseBookMove((c + 1) * 0x100000001ull);
            ASSERT_TRUE(Move.has_value());
            // A move outside the case's range wraps to a large index and fails the bound check
            // below.
            size_t Index = *Move - 0x0200u;
            ASSERT_LT(Index, Counts.size());
            Counts[Index]++;
        }
        for (size_t i = 0; i < Counts.size(); i++) {
            double Expected = Case.Probabilities[i];
            double Seen = double(Counts[i]) / Draws;
            if (Expected == 0 || Expected == 1)
                EXPECT_EQ(Seen, Expected) << "entry " << i;
            else
                EXPECT_NEAR(Seen, Expected, 0.02) << "entry " << i;
        }
    }
}

TEST(PolyglotBookTest, HugeSumsOfAdjustedWeightsDoNotWrap) {
    // 25000 entries of one key: at randomness 1.99 every light entry weighs about 195000, so the
    // total passes 2^32. A wrapped total would never reach the later half of the entries.
    const int Count = 25000;
    // Entry 0 weighs 65535 and every other entry weighs 0, so under high randomness the many light
    // entries carry almost all of the total.
    std::vector<TRawEntry> Entries;
    for (int i = 0; i < Count; i++)
        Entries.push_back({42, static_cast<uint16_t>(i), uint16_t(i == 0 ? 65535 : 0), 0});
    TMadeBook Made(Entries, true);
    Made.Book->SetRandomness(1.99);
    Made.Book->SeedRandom(99);
    int LaterHalf = 0;
    const int Draws = 200;
    for (int d = 0; d < Draws; d++) {
        std::optional<uint16_t> Move = Made.Book->ChooseBookMove(42);
        ASSERT_TRUE(Move.has_value());
        // Moves are numbered from 0, so moves from 12500 on belong to the later half.
        if (*Move >= Count / 2) LaterHalf++;
    }
    // Roughly half of the draws should land in the later half; 50 to 150 of 200 leaves room for
    // chance.
    EXPECT_GT(LaterHalf, Draws / 4);
    EXPECT_LT(LaterHalf, Draws * 3 / 4);
}

TEST(PolyglotBookTest, SettersLimitTheirValues) {
    // A folder without books; the setters must work on a book object that has no book.
    TTempFolder Folder;
    TPolyglotOpeningBook Book(Folder.Path());
    EXPECT_TRUE(Book.InMemory());
    EXPECT_EQ(Book.Randomness(), 0.5);
    // Values are clamped to the range 0 to 2, and NaN falls back to the default 0.5.
    const std::pair<double, double> Cases[] = {
        {-1, 0},
        {0, 0},
        {0.3, 0.3},
        {2, 2},
        {2.5, 2},
        {std::nan(""), 0.5},
    };
    for (auto [Value, Stored] : Cases) {
        Book.SetRandomness(Value);
        EXPECT_EQ(Book.Randomness(), Stored) << Value;
    }
}

// ---------------------------------------------------------------------------------------------
// Finding the books and choosing the default one.

TEST(PolyglotBookTest, DefaultBookAndChoiceList) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, size_t>> Files; // name, size in bytes
        std::string Chosen; // empty: no book
        std::string Options;
    };
    // "Chosen" is the file the book opens, and "Options" is the expected tail of the UCI combo
    // option. empty.bin is still listed as the default although no book is opened.
    const TCase Cases[] = {
        {"the named book wins over a larger one", {{"big.bin", 4800}, {"MyKestrune.bin", 160}},
            "MyKestrune.bin", "default MyKestrune.bin var MyKestrune.bin var big.bin"},
        {"the name is case-sensitive", {{"kestrune.bin", 160}, {"other.bin", 320}}, "other.bin",
            "default kestrune.bin var kestrune.bin var other.bin"},
        {"largest, ties to the first name", {{"c.bin", 160}, {"b.bin", 320}, {"a.bin", 320}},
            "a.bin", "default a.bin var a.bin var b.bin var c.bin"},
        {"empty files are never chosen", {{"empty.bin", 0}}, "", "default empty.bin var empty.bin"},
        {"only *.bin files, in any case",
            {{"notes.txt", 320}, {"book.bin.txt", 320}, {"UPPER.BIN", 32}}, "UPPER.BIN",
            "default UPPER.BIN var UPPER.BIN"},
        {"no book at all", {{"readme.txt", 320}}, "", ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTempFolder Folder;
        // A directory whose name ends in .bin, present in every case, must never be listed, so
        // only regular files count.
        fs::create_directory(Folder.Path() + "folder.bin");
        for (const auto& [Name, Size] : Case.Files) {
            // Size / 16 entries of key 1, plus Size % 16 zero bytes; every size here is a multiple
            // of 16, so that tail is empty.
            std::vector<TRawEntry> Entries(Size / 16, TRawEntry {1, 0x031c, 1, 0});
            WriteBook(Folder.Path() + Name, Entries, std::string(Size % 16, '\0'));
        }
        TPolyglotOpeningBook Book(Folder.Path());
        EXPECT_EQ(Book.Folder(), Folder.Path());
        EXPECT_EQ(Book.OpeningBook(), Case.Chosen.empty() ? "" : Folder.Path() + Case.Chosen);
        EXPECT_EQ(Book.uciBookOptions(), Case.Options);
        size_t ChosenSize = 0;
        for (const auto& [Name, Size] : Case.Files)
            if (Name == Case.Chosen) ChosenSize = Size;
        // The entry count of the opened book, or 0 when none is opened.
        EXPECT_EQ(size_t(Book.EntryCount()), ChosenSize / 16);
    }
}

TEST(PolyglotBookTest, FolderDefaultsToTheEnginesOwn) {
    TTempFolder Folder;
    // Given without the trailing slash; Folder() must report the path with it.
    TPolyglotOpeningBook Book(Folder.Path().substr(0, Folder.Path().size() - 1));
    EXPECT_EQ(Book.Folder(), Folder.Path());
    // Empty, blank and dot forms all fall back to the engine's own folder.
    for (const char* Value : {"", "   ", ".", ".\\", "./"}) {
        Book.SetFolder(Value);
        EXPECT_EQ(Book.Folder(), ExecutableFolder()) << '"' << Value << '"';
    }
}

TEST(PolyglotBookTest, ChoosingABookKeepsTheCurrentOneOnBadPaths) {
    TTempFolder Folder;
    fs::copy_file(DataFolder + "book_small.bin", Folder.Path() + "small.bin");
    fs::copy_file(DataFolder + "book_edge.bin", Folder.Path() + "edge.bin");
    TPolyglotOpeningBook Book(Folder.Path());
    // Of the two books the larger one, small.bin with 600 entries, is the default.
    ASSERT_EQ(Book.OpeningBook(), Folder.Path() + "small.bin");
    // An empty path, a blank path, a missing file and the folder itself each leave the current
    // book and its count unchanged.
    for (const std::string& Path :
        {std::string(), std::string("  "), Folder.Path() + "gone.bin", Folder.Path()}) {
        Book.SetOpeningBook(Path);
        EXPECT_EQ(Book.OpeningBook(), Folder.Path() + "small.bin") << Path;
        EXPECT_EQ(Book.EntryCount(), 600);
    }
    Book.SetOpeningBook(Folder.Path() + "edge.bin");
    EXPECT_EQ(Book.OpeningBook(), Folder.Path() + "edge.bin");
    EXPECT_EQ(Book.EntryCount(), 61);
}

TEST(PolyglotBookTest, UnreadableBooksAreSkipped) {
    // Folder "Both" holds a readable book beside the unreadable one, folder "Alone" only the
    // unreadable one.
    TTempFolder Both;
    TTempFolder Alone;
    // The folders get owner-all, read and execute rights so that another user can list them; the
    // book copied into each then loses every permission.
    for (const TTempFolder* Folder : {&Both, &Alone}) {
        fs::permissions(Folder->Path(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(DataFolder + "book_small.bin", Folder->Path() + "Kestrune.bin");
        chmod((Folder->Path() + "Kestrune.bin").c_str(), 0);
    }
    fs::copy_file(DataFolder + "book_edge.bin", Both.Path() + "edge.bin");

    // The superuser reads every file; look at the folders as an ordinary user instead.
    uid_t Effective = geteuid();
    // When running as the superuser, the effective user is switched to another id; if that fails,
    // the test is skipped.
    if (Effective == 0 && seteuid(65534) != 0) GTEST_SKIP() << "cannot drop privileges";
    // AT_EACCESS checks access with the effective ids, so the result reflects the identity now in
    // effect.
    bool Readable
        = faccessat(AT_FDCWD, (Both.Path() + "Kestrune.bin").c_str(), R_OK, AT_EACCESS) == 0;
    std::unique_ptr<TPolyglotOpeningBook> Book, Bookless;
    std::string AfterChoice;
    // The books are built only while the identity in effect cannot read Kestrune.bin, because
    // finding and opening books happens in the constructor and in SetOpeningBook.
    if (!Readable) {
        Book = std::make_unique<TPolyglotOpeningBook>(Both.Path());
        Book->SetOpeningBook(Both.Path() + "Kestrune.bin");
        AfterChoice = Book->OpeningBook();
        Bookless = std::make_unique<TPolyglotOpeningBook>(Alone.Path());
    }
    // The superuser identity is restored before any assertion can end the test, so the following
    // code and the folder cleanup run with full rights.
    if (Effective == 0) {
        ASSERT_EQ(seteuid(0), 0);
    }
    if (Readable) GTEST_SKIP() << "the file stays readable";

    // The unreadable book is not offered, and choosing it leaves the readable edge.bin in use.
    EXPECT_EQ(Book->uciBookOptions(), "default edge.bin var edge.bin");
    EXPECT_EQ(AfterChoice, Both.Path() + "edge.bin");
    EXPECT_EQ(Book->EntryCount(), 61);
    EXPECT_EQ(Bookless->OpeningBook(), "");
    EXPECT_EQ(Bookless->uciBookOptions(), "");
    EXPECT_EQ(Bookless->EntryCount(), 0);
    EXPECT_FALSE(Bookless->ChooseBookMove(0x463b96181691fc9cull).has_value());
}

// ---------------------------------------------------------------------------------------------
// Damaged books and vanished files.

TEST(PolyglotBookTest, DamagedBooksAnswerWhatTheBisectionFinds) {
    // The moves a lookup of Key is expected to return, in file order.
    struct TLookup {
        uint64_t Key;
        std::vector<uint16_t> Moves;
    };
    struct TCase {
        const char* Name;
        std::vector<uint64_t> Keys; // entry i has move 0x0100 + i, weight 1
        std::string Trailing;
        std::vector<TLookup> Lookups;
    };
    // The trailing bytes would make a third entry with key 12 if they were read.
    const std::string PartialEntry("\0\0\0\0\0\0\0\x0c\x01\x02\0\x01\0\0\0", 15);
    // With unsorted keys the bisection still finds 1 and 3 but misses 5, and the expectations
    // follow what it finds.
    const std::vector<TCase> Cases = {
        {"trailing bytes are ignored", {5, 9}, PartialEntry, {{12, {}}, {9, {0x0101}}}},
        {"shorter than one entry", {}, PartialEntry, {{12, {}}, {0, {}}}},
        {"unsorted keys", {5, 1, 3}, "", {{1, {0x0101}}, {3, {0x0102}}, {5, {}}}},
        {"a run up to the last entry", {1, 7, 7}, "", {{7, {0x0101, 0x0102}}, {8, {}}, {0, {}}}},
    };
    for (bool InMemory : {true, false}) {
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(std::string(Case.Name) + (InMemory ? " in memory" : " from file"));
            std::vector<TRawEntry> Entries;
            for (size_t i = 0; i < Case.Keys.size(); i++)
                Entries.push_back({Case.Keys[i], uint16_t(0x0100 + i), 1, 0});
            TMadeBook Made(Entries, InMemory, Case.Trailing);
            // Trailing bytes shorter than an entry are not counted.
            EXPECT_EQ(Made.Book->EntryCount(), int32_t(Case.Keys.size()));
            for (const TLookup& Lookup : Case.Lookups) {
                std::vector<uint16_t> Moves;
                for (const TPolyglotBookMove& Move : Made.Book->GetBookMoves(Lookup.Key))
                    Moves.push_back(Move.Move);
                EXPECT_EQ(Moves, Lookup.Moves) << "key " << Lookup.Key;
                EXPECT_EQ(Made.Book->ChooseBookMove(Lookup.Key).has_value(), !Lookup.Moves.empty());
            }
        }
    }
}

TEST(PolyglotBookTest, BookFileCutShortWhileOpen) {
    std::vector<TRawEntry> Entries;
    // Keys 1 to 5 with moves 0x0100 to 0x0104.
    for (uint64_t Key = 1; Key <= 5; Key++) Entries.push_back({Key, uint16_t(0xff + Key), 1, 0});
    TMadeBook Made(Entries, false);
    // Two and a half entries are left; the missing bytes read as zeros, so the lost entries are
    // not found and nothing beyond the file is read.
    fs::resize_file(Made.Folder.Path() + "made.bin", 40);
    // The first two entries survive the 40-byte cut intact.
    EXPECT_EQ(Made.Book->GetBookMoves(1), (TPolyglotBookMoveArray {{0x0100, 1, 0}}));
    EXPECT_EQ(Made.Book->GetBookMoves(2), (TPolyglotBookMoveArray {{0x0101, 1, 0}}));
    EXPECT_TRUE(Made.Book->GetBookMoves(4).empty());
    EXPECT_TRUE(Made.Book->GetBookMoves(5).empty());
}

TEST(PolyglotBookTest, SwitchingModesWhenTheFileHasGone) {
    const uint64_t StartKey = 0x463b96181691fc9cull;
    for (bool StartInMemory : {true, false}) {
        SCOPED_TRACE(StartInMemory ? "from memory to file" : "from file to memory");
        TTempFolder Folder;
        fs::copy_file(DataFolder + "book_small.bin", Folder.Path() + "small.bin");
        TPolyglotOpeningBook Book(Folder.Path());
        Book.SetInMemory(StartInMemory);
        TPolyglotBookMoveArray Before = Book.GetBookMoves(StartKey);
        // The small book holds 12 entries for this key.
        ASSERT_EQ(Before.size(), 12u);

        // With the file in place a switch reloads the same book.
        Book.SetInMemory(!StartInMemory);
        EXPECT_EQ(Book.GetBookMoves(StartKey), Before);
        Book.SetInMemory(StartInMemory);
        EXPECT_EQ(Book.GetBookMoves(StartKey), Before);

        // With the file removed, the switch fails to load the book; the mode still changes, and
        // the book is left empty.
        fs::remove(Folder.Path() + "small.bin");
        Book.SetInMemory(!StartInMemory);
        EXPECT_EQ(Book.InMemory(), !StartInMemory);
        EXPECT_EQ(Book.EntryCount(), 0);
        EXPECT_EQ(Book.OpeningBook(), "");
        EXPECT_TRUE(Book.GetBookMoves(StartKey).empty());
        EXPECT_FALSE(Book.ChooseBookMove(StartKey).has_value());
    }
}
