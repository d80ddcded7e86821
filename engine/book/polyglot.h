// Polyglot opening books: the ".bin" files in the book folder, one of them in use, looked up by
// the board's position key and answered with a weighted random choice among the book's moves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

class TChessBoard;

// One book entry as the file stores it (16 bytes, big-endian): the key, then these three fields.
struct TPolyglotBookMove {
    uint16_t Move = 0;
    uint16_t Weight = 0;
    uint32_t Learn = 0;

    bool operator==(const TPolyglotBookMove&) const = default;
};

using TPolyglotBookMoveArray = std::vector<TPolyglotBookMove>;

// A book file found in the book folder: its bare name and its size in bytes.
class TPolyglotBookFile {
public:
    TPolyglotBookFile(std::string AName, uint64_t ASize)
        : FileName(std::move(AName))
        , Size(ASize) { }

    std::string FileName;
    uint64_t Size;
};

// The open book file when the book is read from disk; reads go straight to the file at the
// requested offset, so a lookup reads only the bytes it needs.
class TPolyglotFileStream;

class TPolyglotOpeningBook {
public:
    // Entries are 16 bytes; the count is held as a signed 32-bit number.
    static constexpr int EntrySize = 16;

    // Scans the engine's own folder and loads the default book from it.
    TPolyglotOpeningBook();
    // Scans AFolder instead (empty: the engine's folder) and loads the default book from it.
    explicit TPolyglotOpeningBook(const std::string& AFolder);
    ~TPolyglotOpeningBook();

    TPolyglotOpeningBook(const TPolyglotOpeningBook&) = delete;
    TPolyglotOpeningBook& operator=(const TPolyglotOpeningBook&) = delete;

    // The chosen move of the book for AHash in the position of ABoard, as UCI text; empty when
    // the book has none.
    [[nodiscard]] std::string GetBookMove(uint64_t AHash, const TChessBoard& ABoard);
    // The Polyglot code of the chosen move for AHash; nothing when the book has none.
    [[nodiscard]] std::optional<uint16_t> ChooseBookMove(uint64_t AHash);
    // Every entry with key AHash, in file order.
    [[nodiscard]] TPolyglotBookMoveArray GetBookMoves(uint64_t AHash) const;

    // UCI text of a Polyglot move code in the position of ABoard (not tested for legality).
    [[nodiscard]] static std::string DecodeMove(uint16_t APolyglotMove, const TChessBoard& ABoard);
    // The same, given the pieces on the move's from- and to-square.
    [[nodiscard]] static std::string DecodeMove(
        uint16_t APolyglotMove, uint8_t AFromPiece, uint8_t AToPiece);

    // The choice list of the "Opening Book" option: "default <first> var <name> var ...".
    [[nodiscard]] std::string uciBookOptions() const;

    // Rescans the folder (empty, "." or "./": the first of DefaultBookFolders that holds a book,
    // else the engine's own folder); the book in use stays.
    void SetFolder(const std::string& AValue);
    // Where books are looked for when no folder is named, in this order: the engine's own
    // folder, the user's data folder ($XDG_DATA_HOME/kestrune, by default
    // ~/.local/share/kestrune) and share/games/kestrune under the install prefix.
    [[nodiscard]] static std::vector<std::string> DefaultBookFolders();
    // Loads the book at a path; an empty, missing or unreadable path keeps the current book.
    void SetOpeningBook(const std::string& AValue);
    // Switches between loading the book into memory and reading it from the open file.
    void SetInMemory(bool AValue);
    // Randomness of the choice, limited to 0 (always the heaviest) .. 2.
    void SetRandomness(double AValue);
    // Restarts the random generator (it is seeded from the clock at creation).
    void SeedRandom(uint64_t ASeed) { fRandom.seed(ASeed); }

    [[nodiscard]] const std::vector<TPolyglotBookFile>& OpeningBooks() const {
        return fOpeningBooks;
    }
    [[nodiscard]] const std::string& OpeningBook() const { return fOpeningBook; }
    [[nodiscard]] const std::string& Folder() const { return fFolder; }
    [[nodiscard]] bool InMemory() const { return fInMemory; }
    [[nodiscard]] double Randomness() const { return fRandomness; }
    [[nodiscard]] int32_t EntryCount() const { return fEntryCount; }

private:
    struct TEntry {
        uint64_t Key = 0;
        TPolyglotBookMove Move;
    };

    // Lists the books of AFolder and makes it the book folder.
    void ScanFolder(const std::string& AFolder);
    [[nodiscard]] std::string FindDefaultBook() const;
    // Key of entry AIndex; 0 outside the book.
    [[nodiscard]] uint64_t GetEntryKey(int32_t AIndex) const;
    // The whole entry AIndex in one read; zeros outside the book.
    [[nodiscard]] TEntry GetEntry(int32_t AIndex) const;
    // Copies ASize bytes at AOffset of the stream in use; missing bytes read as zero.
    void ReadBytes(uint64_t AOffset, uint8_t* ADest, size_t ASize) const;
    // Opens or loads APath for the current mode and puts it in use; when it cannot be read,
    // false, and the book in use stays.
    [[nodiscard]] bool LoadBook(const std::string& APath);
    void ReleaseBook();
    [[nodiscard]] size_t RandomIndex(size_t ACount);

    std::unique_ptr<TPolyglotFileStream> fFileStream;
    std::vector<uint8_t> fMemoryStream;
    std::vector<TPolyglotBookFile> fOpeningBooks;
    std::string fOpeningBook;
    bool fInMemory = true;
    double fRandomness = 0.5;
    std::string fFolder;
    int32_t fEntryCount = 0;
    std::mt19937_64 fRandom;
};
