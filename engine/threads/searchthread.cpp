// The life of a search thread: the job loop, the wake-up and termination signals, and the crash
// report written when a search fails.
#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <typeinfo>

#include "build_info.h"
#include "platform/platform.h"
#include "platform/stacktrace.h"
#include "search/hashtable.h"
#include "search/history.h"
#include "search/search.h"

namespace {

constexpr const char* CrashReportFile = "exception.txt";
constexpr const char* EngineVersion = KESTRUNE_VERSION;

std::string TypeName(const std::type_info& AType) {
    int Status = 0;
    std::unique_ptr<char, void (*)(void*)> Name(
        abi::__cxa_demangle(AType.name(), nullptr, nullptr, &Status), std::free);
    return Status == 0 && Name ? std::string(Name.get()) : std::string(AType.name());
}

// "yyyy-mm-dd hh:nn:ss.zzz" in local time.
std::string LocalTimestamp() {
    const auto Now = std::chrono::system_clock::now();
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(Now);
    const auto Milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
        Now.time_since_epoch())
                                  .count()
        % 1000;
    std::tm Local {};
    localtime_r(&Seconds, &Local);
    char Text[80];
    std::snprintf(Text, sizeof(Text), "%04d-%02d-%02d %02d:%02d:%02d.%03d", Local.tm_year + 1900,
        Local.tm_mon + 1, Local.tm_mday, Local.tm_hour, Local.tm_min, Local.tm_sec,
        int(Milliseconds));
    return Text;
}

} // namespace

bool SleepNanoseconds(uint64_t ANanoseconds) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(ANanoseconds));
    return true;
}

TChessSearch::TChessSearch(
    TSearchCoordinator* APool, THashTable* AHashTable, bool AMainThread, int AIndex)
    : fPool(APool)
    , fHashTable(AHashTable)
    , fHistory(std::make_unique<TChessHistory>())
    , fBoard(std::make_unique<TChessBoard>())
    , fMainThread(AMainThread)
    , fIndex(AIndex)
    , fTimeControl(TOnGetNodesEvent {})
    , fCrashReportFolder(ExecutableFolder()) {
    fPlyData.reserve(MaxPly);
    for (int i = 0; i < MaxPly; ++i)
        fPlyData.push_back(
            std::make_unique<TChessPlyData>(uint8_t(i), fBoard.get(), fHistory.get(), AMainThread));
    for (int i = 0; i < MaxPly; ++i) {
        if (i + 1 < MaxPly) fPlyData[i]->Next = fPlyData[i + 1].get();
        if (i > 0) fPlyData[i]->Previous = fPlyData[i - 1].get();
    }
    fMoves.reserve(MoveListCapacity);
    // Started last: the thread reads every field above.
    fThread = std::thread(&TChessSearch::Execute, this);
}

TChessSearch::~TChessSearch() {
    Terminate();
}

void TChessSearch::WakeUp() {
    fJobAvailable.Set();
}

void TChessSearch::Terminate() {
    fTerminated.store(true);
    fJobAvailable.Set();
    if (fThread.joinable()) fThread.join();
}

void TChessSearch::Execute() {
    while (!fTerminated.load()) {
        TSearchJob* Job = nullptr;
        if (!fJobQueue.Dequeue(Job)) {
            fJobAvailable.Wait();
            continue;
        }
        if (!fTerminated.load()) RunJob(*Job);
        SetSearchState(ssIdle);
        delete Job;
        fPool->JobFinished();
    }
    // Jobs that arrived too late to run are freed unrun.
    TSearchJob* Job = nullptr;
    while (fJobQueue.Dequeue(Job)) {
        delete Job;
        fPool->JobFinished();
    }
}

void TChessSearch::RunJob(TSearchJob& AJob) {
    fJob = &AJob;
    fMoves.clear();
    fBestMoveSent = false;
    fStoppedItself = false;
    fLocalGeneration = AJob.fGeneration;
    try {
        RootSearch(AJob);
    } catch (const EEngineError& Error) {
        HandleFailure(&AJob, &Error, TypeName(typeid(Error)), Error.what(),
            FormatStackTrace(Error.StackTrace()));
    } catch (const std::exception& Error) {
        HandleFailure(&AJob, &Error, TypeName(typeid(Error)), Error.what(),
            FormatStackTrace(CaptureStackTrace(2)));
    } catch (...) {
        HandleFailure(&AJob, nullptr, "unknown", "unknown error",
            FormatStackTrace(CaptureStackTrace(2)));
    }
    fJob = nullptr;
}

void TChessSearch::HandleFailure(TSearchJob* AJob, const std::exception*, const std::string& AClass,
    const std::string& AMessage, const std::string& AStackTrace) {
    try {
        WriteCrashReport(AJob, AClass, AMessage, AStackTrace);
    } catch (...) { }
    if (!fMainThread) return;
    try {
        if (!fBestMoveSent) {
            // The helpers stop with the master; the GUI still gets its one answer, after the
            // usual wait of a pondering or unlimited search.
            StopOwnSearch();
            WaitForRelease();
            SetSearchState(ssIdle);
            if (!fMoves.empty()) {
                const TChessPV& First = fMoves[0];
                Send("info depth " + std::to_string(std::max(1, First.Depth())) + " score "
                    + FormatScore(First.Score()) + " pv " + Text(First.Move()));
                SendBestMove(First.BestMoveStr());
            } else {
                TMoveList Moves;
                if (AJob != nullptr) AJob->fBoard.GenerateMoves(Moves);
                SendBestMove(
                    "bestmove " + (Moves.Count > 0 ? Text(Moves.Move[0]) : std::string("0000")));
            }
        }
    } catch (...) { }
    fPool->SignalSearchComplete();
}

void TChessSearch::WriteCrashReport(TSearchJob* AJob, const std::string& AClass,
    const std::string& AMessage, const std::string& AStackTrace) {
    const char* Line = "\r\n";
    std::string Report;
    const auto Add = [&](const std::string& AText) {
        Report += AText;
        Report += Line;
    };
    Add(std::string(80, '='));
    std::string Title = "[";
    Title += LocalTimestamp();
    Title += "] Kestrune v";
    Title += EngineVersion;
    Title += " - Search Exception";
    Add(Title);
    Add("Class:       " + AClass);
    Add("Message:     " + AMessage);
    Add(std::string("Main thread: ") + (fMainThread ? "True" : "False"));
    if (AJob != nullptr) {
        Add(std::string("Ponder:      ") + (AJob->fPonder ? "True" : "False"));
        Add("Root FEN:    " + AJob->fBoard.GetFEN());
    }
    if (fBoard) Add("Current FEN: " + fBoard->GetFEN());
    Add("Root moves:  " + std::to_string(fMoves.size()));
    if (!fMoves.empty()) {
        const TChessPV& First = fMoves[0];
        Add("PV[0]:       depth=" + std::to_string(First.Depth()) + " score="
            + std::to_string(First.Score()) + " move=" + MoveTable[First.Move()].uciString);
    }
    Add("Stack trace:");
    Add(AStackTrace);
    Add("");

    const std::string Path = fCrashReportFolder + CrashReportFile;
    std::FILE* File = std::fopen(Path.c_str(), "ab");
    if (File == nullptr) return;
    (void)std::fwrite(Report.data(), 1, Report.size(), File);
    std::fclose(File);
}
