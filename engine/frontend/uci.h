// The text front end: program entry, the UCI command loop and the one routine that writes every
// line the engine sends to the GUI.
//
//   command         acts                                             waits for a search?
//   quit            ends the loop                                    no (the pool stops it)
//   uci             identification and option lines, "uciok"        no
//   isready         "readyok" (a stopped search's bestmove first)    no
//   ucinewgame      forgets the previous game                        no
//   ponderhit       pondering becomes normal search                  no
//   stop            ends the running search                          no
//   copyfen/hash    board text to the clipboard                      no
//   test            move-generator self-test over "wac.epd"          runs to completion
//   go ...          starts a search (or perft)                       no (perft runs here)
//   setoption ...   changes one setting                              no
//   position ...    sets up the game board                           no
//   bench [h] [t]   fixed benchmark                                  runs to completion
//   d               board, six-field FEN, Polyglot key, checkers      no (reads the loop's board)
//   eval            the piece-square evaluation taken apart          no (reads the loop's board)
//   flip            swaps the colours of the board                   stops it and waits
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "threads/threadpool.h"

// A command line cut at every single space; token 0 is the command word.
using TTokens = std::vector<std::string>;

// Where the command loop's bytes come from.
class TInputSource {
public:
    virtual ~TInputSource() = default;
    // Blocks until some input is available and copies up to ASize bytes of it. Returns the number
    // of bytes copied, 0 when the input has ended for good, or a negative number for a failure
    // worth retrying (an interrupted read).
    virtual ptrdiff_t Read(char* ABuffer, size_t ASize) = 0;
};

// Reads a file descriptor, standard input by default.
class TFileInput : public TInputSource {
public:
    explicit TFileInput(int AHandle = 0)
        : fHandle(AHandle) { }
    ptrdiff_t Read(char* ABuffer, size_t ASize) override;

private:
    int fHandle;
};

// Collects the input's bytes into lines. Text after the last line end waits for the rest of its
// line; a line may be any length and costs memory only while it is incomplete.
class TLineReader {
public:
    // Adds received bytes and calls AOnLine(line) for each line they complete, the line end
    // removed (CR LF counts as one LF). Stops early, keeping nothing, when AOnLine returns false.
    template <typename TOnLine> void Feed(const char* AData, size_t ASize, TOnLine&& AOnLine);

    // The incomplete last line, if any, as a line of its own (used when the input ends).
    [[nodiscard]] std::string TakePending();

    [[nodiscard]] size_t PendingSize() const { return fPending.size(); }
    [[nodiscard]] size_t PendingCapacity() const { return fPending.capacity(); }

private:
    void Consume(size_t ACount);

    std::string fPending;
};

class TUCI {
public:
    // Creates the thread pool and writes the banner. Every line goes to AOutputHandle (standard
    // output by default) with one write call.
    explicit TUCI(int AOutputHandle = 1);
    virtual ~TUCI();
    TUCI(const TUCI&) = delete;
    TUCI& operator=(const TUCI&) = delete;

    // The command loop over standard input, or over AInput; returns after "quit" or when the
    // input ends.
    void Execute();
    void Execute(TInputSource& AInput);

    // Handles one received line: trimmed, then dispatched unless empty.
    void HandleLine(std::string_view ALine);

    // The benchmark given on the command line.
    virtual void RunBenchCli(int32_t AHashMB, int32_t AThreads);

    // Writes ALine and an LF with a single write call; safe from any thread, lines never mix.
    void SendCommand(const std::string& ALine) const;
    // "info string error processing command "<command>": <message>".
    void SendErrorLine(const std::string& ACommand, const std::string& AMessage) const;

    [[nodiscard]] TThreadPool& ThreadPool() { return *fThreadPool; }
    [[nodiscard]] const std::string& LastCommand() const { return fLastCommand; }
    [[nodiscard]] bool Terminated() const { return fTerminate; }

    // Entry of the command tables: a name and the handler it reaches.
    struct TCommand {
        const char* Name;
        void (TUCI::*Handler)(const TTokens& ATokens);
    };
    // The command a trimmed line reaches: a whole-line command first, then a command word
    // followed by parameters; nullptr when the line is to be ignored.
    [[nodiscard]] static const TCommand* FindCommand(std::string_view ALine);

    // Hash size and thread count of "bench [hash] [threads]", the numbers read from the tokens
    // after AFirst (16 and 1 when absent or not numbers).
    struct TBenchArguments {
        int32_t HashMB;
        int32_t Threads;
    };
    [[nodiscard]] static TBenchArguments BenchArguments(const TTokens& ATokens, size_t AFirst);

    // Removes leading and trailing characters with a code of 32 or less.
    [[nodiscard]] static std::string_view Trim(std::string_view AText);
    // Cuts at every single space; two spaces in a row give an empty token.
    [[nodiscard]] static TTokens Tokenize(std::string_view ALine);

protected:
    virtual void DoUci(const TTokens& ATokens);
    virtual void DoIsReady(const TTokens& ATokens);
    virtual void DoUciNewGame(const TTokens& ATokens);
    virtual void DoPonderHit(const TTokens& ATokens);
    virtual void DoStop(const TTokens& ATokens);
    virtual void DoCopyFEN(const TTokens& ATokens);
    virtual void DoCopyHash(const TTokens& ATokens);
    virtual void DoTest(const TTokens& ATokens);
    virtual void DoGo(const TTokens& ATokens);
    virtual void DoSetOption(const TTokens& ATokens);
    virtual void DoPosition(const TTokens& ATokens);
    virtual void DoBench(const TTokens& ATokens);
    virtual void DoShowBoard(const TTokens& ATokens);
    virtual void DoEval(const TTokens& ATokens);
    virtual void DoFlip(const TTokens& ATokens);

private:
    static const TCommand LineCommands[];
    static const TCommand TokenCommands[];

    // One UCI option, declared once: how the uci reply announces it and how "setoption" (and,
    // for some, the uci reply itself) applies it.
    struct TOption {
        const char* Name = nullptr;
        // The announcement after "option name <Name> ": the type, the default, and the range or
        // the choices (nullptr for a Flag).
        std::string (*Announcement)(TUCI& AEngine) = nullptr;
        // Applies the value of "setoption" (never empty) and returns the confirmation line after
        // "info string ", or nothing for an option without one (nullptr for a Flag).
        std::string (*Apply)(TUCI& AEngine, const std::string& AValue) = nullptr;
        // What the uci reply applies right after the announcement; nullptr for nothing.
        void (*ApplyDefault)(TUCI& AEngine) = nullptr;
        // An on/off option of the searches, announced "type check default false": the flag it
        // sets instead of Announcement and Apply, and its confirmation before "True"/"False".
        bool TSearchOptions::*Flag = nullptr;
        const char* Confirmation = nullptr;
        // The value is the rest of the line (a book's file name may hold spaces), not one word.
        bool WholeValue = false;
        // Announced only when the opening book found a file.
        bool BookOption = false;
        // A button: "setoption" applies it with or without a value.
        bool Button = false;
        // Announced only in a build with Syzygy tablebases.
        bool TablebaseOption = false;
        // "setoption" without a value (or "value" with nothing after it) applies an empty one.
        bool EmptyValue = false;
    };
    static const TOption Options[];
    [[nodiscard]] static const TOption* FindOption(std::string_view AName);
    // Sets a tablebase option through the tablebase module, which writes its own "info string"
    // lines (a path may give several); returns no further confirmation.
    std::string SetTablebaseOption(const char* AName, const std::string& AValue);

    void Dispatch(const std::string& ALine);
    // The seven lines written when the position command meets a move it cannot play.
    void ReportIllegalMove(const std::string& AToken, uint16_t AMove);

    int fOutputHandle;
    mutable std::mutex fOutputMutex;
    bool fTerminate = false;
    std::string fLastCommand;
    // The move number of the board's position ("d" writes it in the FEN; the board keeps none):
    // read from the FEN of the position command, counted on with each move Black plays.
    int fMoveNumber = 1;
    std::unique_ptr<TThreadPool> fThreadPool;
};

// Runs the engine for main: the banner, then the command-line benchmark or the command loop.
int RunEngine(int argc, char** argv);
// The part of RunEngine after start-up: "bench [hash] [threads]" (any letter case) runs the
// benchmark, anything else the command loop over AInput. Returns the process exit code.
int RunCommandLine(TUCI& AEngine, int argc, char** argv, TInputSource& AInput);

template <typename TOnLine>
void TLineReader::Feed(const char* AData, size_t ASize, TOnLine&& AOnLine) {
    // Only the new bytes can hold a line end: the pending text had none. Searching just them
    // keeps a line that arrives in many reads linear in its length.
    size_t Start = 0;
    size_t Scan = fPending.size();
    fPending.append(AData, ASize);
    for (;;) {
        size_t End = fPending.find('\n', Scan);
        if (End == std::string::npos) break;
        size_t LineEnd = End;
        if (LineEnd > Start && fPending[LineEnd - 1] == '\r') --LineEnd;
        bool GoOn = AOnLine(std::string_view(fPending).substr(Start, LineEnd - Start));
        Start = End + 1;
        Scan = Start;
        if (!GoOn) {
            Start = fPending.size();
            break;
        }
    }
    Consume(Start);
}
