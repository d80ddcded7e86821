#include "book/polyglot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "build_info.h"
#include "chess/board.h"
#include "chess/types.h"
#include "platform/platform.h"

// A read-only file descriptor with positioned reads: no stream buffer, so a lookup in a book
// kept on disk reads exactly the key or entry it asks for and nothing around it.
class TPolyglotFileStream {
public:
    explicit TPolyglotFileStream(int AHandle)
        : fHandle(AHandle) { }
    ~TPolyglotFileStream() { close(fHandle); }

    TPolyglotFileStream(const TPolyglotFileStream&) = delete;
    TPolyglotFileStream& operator=(const TPolyglotFileStream&) = delete;

    // Reads up to ASize bytes at AOffset; answers how many arrived (short at the end of file).
    size_t ReadAt(uint64_t AOffset, uint8_t* ADest, size_t ASize) const {
        size_t Done = 0;
        while (Done < ASize) {
            ssize_t Got
                = pread(fHandle, ADest + Done, ASize - Done, static_cast<off_t>(AOffset + Done));
            if (Got < 0 && errno == EINTR) continue;
            if (Got <= 0) break;
            Done += static_cast<size_t>(Got);
        }
        return Done;
    }

private:
    int fHandle;
};

namespace {

std::string Trimmed(const std::string& AText) {
    const char* Blanks = " \t\r\n\f\v";
    size_t First = AText.find_first_not_of(Blanks);
    if (First == std::string::npos) return {};
    size_t Last = AText.find_last_not_of(Blanks);
    return AText.substr(First, Last - First + 1);
}

// Book names end in ".bin" in any case, as a Windows folder search for "*.bin" finds them.
bool HasBookExtension(const std::string& AName) {
    if (AName.size() < 4) return false;
    std::string Tail = AName.substr(AName.size() - 4);
    for (char& C : Tail) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Tail == ".bin";
}

// Opens a regular file for reading; -1 for anything else (missing, no permission, a folder, a
// pipe that would block the engine at start-up).
int OpenRegularFile(const std::string& APath) {
    int Handle = open(APath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Handle < 0) return -1;
    struct stat Info;
    if (fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        close(Handle);
        return -1;
    }
    return Handle;
}

uint64_t BigEndian(const uint8_t* ABytes, int ACount) {
    uint64_t Value = 0;
    for (int Byte = 0; Byte < ACount; Byte++) Value = (Value << 8) | ABytes[Byte];
    return Value;
}

// Entry counts beyond the signed 32-bit range are cut to it: the rest of such a file is unused.
int32_t EntryCountOf(uint64_t ASize) {
    uint64_t Count = ASize / TPolyglotOpeningBook::EntrySize;
    return static_cast<int32_t>(
        std::min<uint64_t>(Count, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
}

// Largest first; the order of equal weights is the one this exact quicksort produces, so the
// choice at randomness 0 among equally heavy moves is fixed.
void SortByWeight(TPolyglotBookMoveArray& AMoves, int ALo, int AHi) {
    while (ALo < AHi) {
        int Pivot = AMoves[static_cast<size_t>(ALo + (AHi - ALo) / 2)].Weight;
        int Left = ALo;
        int Right = AHi;
        do {
            while (AMoves[static_cast<size_t>(Left)].Weight > Pivot) Left++;
            while (AMoves[static_cast<size_t>(Right)].Weight < Pivot) Right--;
            if (Left <= Right) {
                std::swap(AMoves[static_cast<size_t>(Left)], AMoves[static_cast<size_t>(Right)]);
                Left++;
                Right--;
            }
        } while (Left <= Right);
        // Recurse into the smaller side and loop on the other, so a long run of equal weights
        // in a damaged book cannot exhaust the stack; the resulting order is the same.
        if (Right - ALo < AHi - Left) {
            if (ALo < Right) SortByWeight(AMoves, ALo, Right);
            ALo = Left;
        } else {
            if (Left < AHi) SortByWeight(AMoves, Left, AHi);
            AHi = Right;
        }
    }
}

} // namespace

TPolyglotOpeningBook::TPolyglotOpeningBook()
    : TPolyglotOpeningBook(std::string()) { }

TPolyglotOpeningBook::TPolyglotOpeningBook(const std::string& AFolder)
    : fRandom(static_cast<uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count())) {
    SetFolder(AFolder);
    SetOpeningBook(FindDefaultBook());
}

TPolyglotOpeningBook::~TPolyglotOpeningBook() = default;

void TPolyglotOpeningBook::SetFolder(const std::string& AValue) {
    std::string Value = Trimmed(AValue);
    if (!Value.empty() && AValue != "." && AValue != ".\\" && AValue != "./") {
        ScanFolder(AValue);
        return;
    }
    // No folder named: the first of the default folders that holds a book; the engine's own
    // folder when none does.
    for (const std::string& Folder : DefaultBookFolders()) {
        ScanFolder(Folder);
        if (!fOpeningBooks.empty()) return;
    }
    ScanFolder(ExecutableFolder());
}

std::vector<std::string> TPolyglotOpeningBook::DefaultBookFolders() {
    // The engine's folder first (a build folder, an engine unpacked anywhere); an installed
    // engine's folder is not the user's to write, so then the user's data folder, as the XDG
    // base directory rules name it (a relative XDG_DATA_HOME is ignored), and the data folder
    // of the installation last.
    std::vector<std::string> Folders = {ExecutableFolder()};
    const char* DataHome = std::getenv("XDG_DATA_HOME");
    const char* Home = std::getenv("HOME");
    if (DataHome != nullptr && DataHome[0] == '/')
        Folders.push_back(std::string(DataHome) + "/kestrune/");
    else if (Home != nullptr && Home[0] == '/')
        Folders.push_back(std::string(Home) + "/.local/share/kestrune/");
    Folders.push_back(KESTRUNE_DATA_DIR "/");
    return Folders;
}

void TPolyglotOpeningBook::ScanFolder(const std::string& AFolder) {
    fFolder = AFolder;
    if (fFolder.back() != '/') fFolder += '/';

    // Only regular files that can be read count: a book that cannot be opened is left out
    // quietly, so the engine starts without it. Names are sorted so that the choice list and
    // ties between equally large books do not depend on the file system.
    fOpeningBooks.clear();
    std::error_code Error;
    std::filesystem::directory_iterator Folder(fFolder, Error);
    for (; !Error && Folder != std::filesystem::directory_iterator(); Folder.increment(Error)) {
        std::string Name = Folder->path().filename().string();
        if (!HasBookExtension(Name)) continue;
        int Handle = OpenRegularFile(fFolder + Name);
        if (Handle < 0) continue;
        struct stat Info;
        if (fstat(Handle, &Info) == 0)
            fOpeningBooks.emplace_back(Name, static_cast<uint64_t>(Info.st_size));
        close(Handle);
    }
    std::sort(fOpeningBooks.begin(), fOpeningBooks.end(),
        [](const TPolyglotBookFile& A, const TPolyglotBookFile& B) {
            return A.FileName < B.FileName;
        });
}

std::string TPolyglotOpeningBook::FindDefaultBook() const {
    for (const TPolyglotBookFile& Book : fOpeningBooks)
        if (Book.FileName.find("Kestrune") != std::string::npos) return fFolder + Book.FileName;

    // The first strictly largest file; an empty file is never chosen.
    const TPolyglotBookFile* Largest = nullptr;
    uint64_t LargestSize = 0;
    for (const TPolyglotBookFile& Book : fOpeningBooks) {
        if (Book.Size > LargestSize) {
            Largest = &Book;
            LargestSize = Book.Size;
        }
    }
    return Largest ? fFolder + Largest->FileName : std::string();
}

bool TPolyglotOpeningBook::LoadBook(const std::string& APath) {
    int Handle = OpenRegularFile(APath);
    if (Handle < 0) return false;
    auto FileStream = std::make_unique<TPolyglotFileStream>(Handle);
    struct stat Info;
    if (fstat(Handle, &Info) != 0) return false;
    uint64_t Size = static_cast<uint64_t>(Info.st_size);
    std::vector<uint8_t> MemoryStream;
    if (fInMemory) {
        try {
            MemoryStream.resize(Size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // A file that shrank while being read keeps what arrived; the count follows the bytes.
        Size = FileStream->ReadAt(0, MemoryStream.data(), MemoryStream.size());
        MemoryStream.resize(Size);
        FileStream.reset();
    }
    ReleaseBook();
    fFileStream = std::move(FileStream);
    fMemoryStream = std::move(MemoryStream);
    fEntryCount = EntryCountOf(Size);
    return true;
}

void TPolyglotOpeningBook::ReleaseBook() {
    fFileStream.reset();
    fMemoryStream = std::vector<uint8_t>();
    fEntryCount = 0;
}

void TPolyglotOpeningBook::SetOpeningBook(const std::string& AValue) {
    if (Trimmed(AValue).empty()) return;
    if (LoadBook(AValue)) fOpeningBook = AValue;
}

void TPolyglotOpeningBook::SetInMemory(bool AValue) {
    if (AValue == fInMemory) return;
    fInMemory = AValue;
    if (fOpeningBook.empty()) return;
    // The book must now be served from the other stream; when its file has gone meanwhile there
    // is none, so the book becomes empty rather than keep a count that describes no stream.
    if (!LoadBook(fOpeningBook)) {
        ReleaseBook();
        fOpeningBook.clear();
    }
}

void TPolyglotOpeningBook::SetRandomness(double AValue) {
    if (std::isnan(AValue)) AValue = 0.5;
    fRandomness = std::clamp(AValue, 0.0, 2.0);
}

std::string TPolyglotOpeningBook::uciBookOptions() const {
    if (fOpeningBooks.empty()) return {};
    std::string Text = "default " + fOpeningBooks.front().FileName;
    for (const TPolyglotBookFile& Book : fOpeningBooks) Text += " var " + Book.FileName;
    return Text;
}

void TPolyglotOpeningBook::ReadBytes(uint64_t AOffset, uint8_t* ADest, size_t ASize) const {
    std::memset(ADest, 0, ASize);
    if (fInMemory) {
        if (AOffset >= fMemoryStream.size()) return;
        size_t Available = std::min<uint64_t>(ASize, fMemoryStream.size() - AOffset);
        std::memcpy(ADest, fMemoryStream.data() + AOffset, Available);
    } else if (fFileStream) {
        fFileStream->ReadAt(AOffset, ADest, ASize);
    }
}

uint64_t TPolyglotOpeningBook::GetEntryKey(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= fEntryCount) return 0;
    uint8_t Bytes[8];
    ReadBytes(uint64_t(AIndex) * EntrySize, Bytes, sizeof(Bytes));
    return BigEndian(Bytes, 8);
}

TPolyglotOpeningBook::TEntry TPolyglotOpeningBook::GetEntry(int32_t AIndex) const {
    TEntry Entry;
    if (AIndex < 0 || AIndex >= fEntryCount) return Entry;
    uint8_t Bytes[EntrySize];
    ReadBytes(uint64_t(AIndex) * EntrySize, Bytes, sizeof(Bytes));
    Entry.Key = BigEndian(Bytes, 8);
    Entry.Move.Move = static_cast<uint16_t>(BigEndian(Bytes + 8, 2));
    Entry.Move.Weight = static_cast<uint16_t>(BigEndian(Bytes + 10, 2));
    Entry.Move.Learn = static_cast<uint32_t>(BigEndian(Bytes + 12, 4));
    return Entry;
}

TPolyglotBookMoveArray TPolyglotOpeningBook::GetBookMoves(uint64_t AHash) const {
    TPolyglotBookMoveArray Moves;
    if (fEntryCount <= 0) return Moves;

    // The first entry with the key: on a hit keep looking to the left.
    int32_t Lo = 0;
    int32_t Hi = fEntryCount - 1;
    int32_t Found = -1;
    while (Lo <= Hi) {
        int32_t Mid = Lo + (Hi - Lo) / 2;
        uint64_t Key = GetEntryKey(Mid);
        if (Key == AHash) {
            Found = Mid;
            Hi = Mid - 1;
        } else if (Key < AHash) {
            Lo = Mid + 1;
        } else {
            Hi = Mid - 1;
        }
    }
    if (Found < 0) return Moves;

    for (int32_t i = Found; i < fEntryCount; i++) {
        TEntry Entry = GetEntry(i);
        if (Entry.Key != AHash) break;
        Moves.push_back(Entry.Move);
    }
    return Moves;
}

size_t TPolyglotOpeningBook::RandomIndex(size_t ACount) {
    return static_cast<size_t>(std::uniform_int_distribution<uint64_t>(0, ACount - 1)(fRandom));
}

std::optional<uint16_t> TPolyglotOpeningBook::ChooseBookMove(uint64_t AHash) {
    TPolyglotBookMoveArray Moves = GetBookMoves(AHash);
    if (Moves.empty()) return std::nullopt;
    if (Moves.size() == 1) return Moves.front().Move;

    SortByWeight(Moves, 0, static_cast<int>(Moves.size()) - 1);
    SetRandomness(fRandomness);
    const double Randomness = fRandomness;

    if (Randomness == 0) {
        const TPolyglotBookMove* Best = &Moves.front();
        for (const TPolyglotBookMove& Move : Moves)
            if (Move.Weight > Best->Weight) Best = &Move;
        return Best->Move;
    }
    if (Randomness == 2) return Moves[RandomIndex(Moves.size())].Move;

    // Adjusted weights reach about three times the heaviest weight (randomness close to 2), beyond
    // 16 bits, and their sum beyond 32 bits in a large damaged book: both are kept in 64 bits.
    std::vector<uint64_t> Weights(Moves.size());
    const double Heaviest = Moves.front().Weight;
    uint64_t Total = 0;
    for (size_t Position = 0; Position < Moves.size(); Position++) {
        double Weight = Moves[Position].Weight;
        if (Position > 0) {
            // nearbyint rounds halves to even in the default rounding mode.
            Weight = Randomness < 1
                ? std::nearbyint(Weight * Randomness * 2)
                : std::nearbyint(Weight + (Heaviest - Weight) * (Randomness - 0.5) * 2);
        }
        Weights[Position] = static_cast<uint64_t>(Weight);
        Total += Weights[Position];
    }
    if (Total == 0) return Moves[RandomIndex(Moves.size())].Move;

    uint64_t Pick = std::uniform_int_distribution<uint64_t>(0, Total - 1)(fRandom);
    uint64_t Sum = 0;
    for (size_t Position = 0; Position < Moves.size(); Position++) {
        Sum += Weights[Position];
        if (Sum > Pick) return Moves[Position].Move;
    }
    return Moves.back().Move;
}

std::string TPolyglotOpeningBook::GetBookMove(uint64_t AHash, const TChessBoard& ABoard) {
    std::optional<uint16_t> Move = ChooseBookMove(AHash);
    return Move ? DecodeMove(*Move, ABoard) : std::string();
}

std::string TPolyglotOpeningBook::DecodeMove(uint16_t APolyglotMove, const TChessBoard& ABoard) {
    // Row and file fields side by side form the square number: row * 8 + file.
    int From = (APolyglotMove >> 6) & 63;
    int To = APolyglotMove & 63;
    return DecodeMove(APolyglotMove, ABoard.GetSquare(From), ABoard.GetSquare(To));
}

std::string TPolyglotOpeningBook::DecodeMove(
    uint16_t APolyglotMove, uint8_t AFromPiece, uint8_t AToPiece) {
    int ToFile = APolyglotMove & 7;
    int ToRow = (APolyglotMove >> 3) & 7;
    int FromFile = (APolyglotMove >> 6) & 7;
    int FromRow = (APolyglotMove >> 9) & 7;
    int Promotion = (APolyglotMove >> 12) & 7;
    int From = MakeSquare(FromFile, FromRow);
    int To = MakeSquare(ToFile, ToRow);

    // Castling is coded as the king taking its own rook; the text is the king's move two files
    // towards that rook. A Chess960 king next to its corner rook (b1/a1, g1/h1) has no square two
    // files away: it keeps the king-onto-rook text, which the move parser reads as castling.
    if (PieceKind(AFromPiece) == pkKing && PieceKind(AToPiece) == pkRook
        && PieceColor(AFromPiece) == PieceColor(AToPiece)) {
        int KingFile = std::clamp(To > From ? FromFile + 2 : FromFile - 2, 0, 7);
        return SquareName(From) + SquareName(MakeSquare(KingFile, FromRow));
    }

    std::string Text = SquareName(From) + SquareName(To);
    static constexpr char PromotionLetters[] = {'n', 'b', 'r', 'q'};
    if (Promotion >= 1 && Promotion <= 4) Text += PromotionLetters[Promotion - 1];
    return Text;
}
