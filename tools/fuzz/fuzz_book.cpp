// Fuzz target: a Polyglot book file made of arbitrary bytes, loaded both ways and probed with
// keys taken from the file and from a few positions, then every entry decoded on a board.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "book/polyglot.h"
#include "chess/board.h"
#include "search/init.h"

namespace {

std::string Folder;

// Reads eight bytes from AOffset as a big-endian key, zero-padding past the end: offset 16 in a
// 20-byte input takes bytes 16 to 19, then four zero bytes, so those bytes end up shifted up 32
// bits.
uint64_t KeyAt(const uint8_t* AData, size_t ASize, size_t AOffset) {
    uint64_t Key = 0;
    for (size_t i = 0; i < 8; ++i)
        Key = (Key << 8) | (AOffset + i < ASize ? AData[AOffset + i] : 0);
    return Key;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitEngineTables();
    // The process id keeps parallel fuzzing processes from writing to one shared book file.
    Folder = "/tmp/kestrune-fuzz-book-" + std::to_string(getpid());
    std::filesystem::create_directories(Folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string Path = Folder + "/fuzz.bin";
    if (FILE* File = std::fopen(Path.c_str(), "wb")) {
        if (ASize > 0) std::fwrite(AData, 1, ASize, File);
        std::fclose(File);
    }
    static TChessBoard Board(true);
    static const char* const Positions[]
        = {StartPositionFEN, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
            "4k3/P7/8/8/8/8/7p/4K3 w - - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"};

    for (bool InMemory : {true, false}) {
        TPolyglotOpeningBook Book(Folder);
        Book.SetInMemory(InMemory);
        Book.SetOpeningBook(Path);
        // Both settings come from the input size, so an input replays the same choices; the
        // randomness steps through 0, 0.5, 1, 1.5 and 2.
        Book.SeedRandom(ASize);
        Book.SetRandomness(double(ASize % 5) / 2.0);
        (void)Book.uciBookOptions();
        // At most eight keys, at offsets 0, 16, ..., 112, where each 16-byte Polyglot entry keeps
        // its key.
        for (size_t Offset = 0; Offset < ASize && Offset < 16 * 8; Offset += 16) {
            const uint64_t Key = KeyAt(AData, ASize, Offset);
            for (const auto& Entry : Book.GetBookMoves(Key)) {
                for (uint8_t From = 0; From < 16; From += 5)
                    (void)TPolyglotOpeningBook::DecodeMove(Entry.Move, From, uint8_t(15 - From));
            }
            (void)Book.ChooseBookMove(Key);
            for (const char* FEN : Positions) {
                Board.SetFEN(FEN);
                (void)Book.GetBookMove(Key, Board);
                (void)Book.GetBookMove(Board.Hash(), Board);
            }
        }
    }
    return 0;
}
