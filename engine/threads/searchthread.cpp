/*
 * Runs one search worker on a thread of its own. Post counts a job in the pool's counter, queues
 * it and wakes the thread. Execute takes the jobs one at a time, runs each through RunJob, frees
 * it and counts it finished, whether it ran or not. A search that throws is caught in RunJob,
 * described in a report appended to a file, and followed by the worker's failure answer, so no
 * exception leaves the thread. Terminate and the job loop share the terminated flag and the wake
 * event.
 */
#include "threads/searchthread.h"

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
#include "chess/movetable.h"
#include "platform/platform.h"
#include "platform/stacktrace.h"

namespace {

constexpr const char* CrashReportFile = "exception.txt";
constexpr const char* EngineVersion = KESTRUNE_VERSION;

// Demangles through the C++ ABI and frees the returned buffer with std::free. When Status is not 0
// or no buffer comes back, the raw name from the type info is used.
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
    // The milliseconds are the epoch count below one second: 5123 ms gives 123.
    const auto Milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
        Now.time_since_epoch())
                                  .count()
        % 1000;
    std::tm Local {};
    // localtime_r fills the caller's own struct, as several search threads may report at once.
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections below.
    localtime_r(&Seconds, &Local);
    char Text[80];
    std::snprintf(Text, sizeof(Text), "%04d-%02d-%02d %02d:%02d:%02d.%03d", Local.tm_year + 1900,
        Local.tm_mon + 1, Local.tm_mday, Local.tm_hour, Local.tm_min, Local.tm_sec,
        int(Milliseconds));
    return Text;
}

} // namespace

TSearchThread::TSearchThread(TSearchCoordinator* ACoordinator, TJobCounter* AJobs,
    THashTable* AHashTable, bool AMainThread, int AIndex)
    : fJobs(AJobs)
    , fSearch(ACoordinator, AHashTable, AMainThread, AIndex)
    , fCrashReportFolder(ExecutableFolder()) {
    // Started last: the thread reads every field above.
    fThread = std::thread(&TSearchThread::Execute, this);
}

TSearchThread::~TSearchThread() {
    Terminate();
}

void TSearchThread::Post(TSearchJob* AJob) {
    // Add comes before Enqueue because the thread may take and finish the job at once. A Finished
    // before its Add could drop the counter to zero, or below, while work is still pending.
    fJobs->Add();
    fJobQueue.Enqueue(AJob);
    fJobAvailable.Set();
}

void TSearchThread::Terminate() {
    // The flag is set before the event so the woken loop sees it. The joinable check makes a
    // second call, such as the destructor's after the pool's own Terminate, do nothing.
    fTerminated.store(true);
    fJobAvailable.Set();
    if (fThread.joinable()) fThread.join();
}

void TSearchThread::Execute() {
    while (!fTerminated.load()) {
        TSearchJob* Job = nullptr;
        if (!fJobQueue.Dequeue(Job)) {
            // After waking, the loop goes back to the flag: a Terminate wake ends the loop and a
            // Post wake dequeues the job.
            fJobAvailable.Wait();
            continue;
        }
        fState.store(tsRunning);
        // A job dequeued after Terminate is not run, but it is still freed and counted finished.
        if (!fTerminated.load()) RunJob(*Job);
        delete Job;
        fState.store(tsWaiting);
        fJobs->Finished();
    }
    fState.store(tsEnded);
    // Jobs that arrived too late to run are freed unrun.
    TSearchJob* Job = nullptr;
    // Draining keeps the counter balanced. Every queued job was counted by Post, and without its
    // Finished the pool's WaitUntilIdle would never return.
    while (fJobQueue.Dequeue(Job)) {
        delete Job;
        fJobs->Finished();
    }
}

void TSearchThread::RunJob(TSearchJob& AJob) {
    std::string Class;
    std::string Message;
    std::string StackTrace;
    try {
        fSearch.RootSearch(AJob);
        return;
    } catch (const EEngineError& Error) {
        // An engine error carries the stack trace it recorded when thrown; the other exceptions
        // only get a trace captured here in the handler.
        Class = TypeName(typeid(Error));
        Message = Error.what();
        StackTrace = FormatStackTrace(Error.StackTrace());
    } catch (const std::exception& Error) {
        Class = TypeName(typeid(Error));
        Message = Error.what();
        StackTrace = FormatStackTrace(CaptureStackTrace(2));
    } catch (...) {
        Class = "unknown";
        Message = "unknown error";
        StackTrace = FormatStackTrace(CaptureStackTrace(2));
    }
    // Each step has its own catch-all, so a failed report still lets the answer run. An exception
    // escaping the thread function would end the program.
    try {
        WriteCrashReport(AJob, Class, Message, StackTrace);
    } catch (...) { }
    try {
        fSearch.AnswerAfterFailure(AJob);
    } catch (...) { }
}

void TSearchThread::WriteCrashReport(const TSearchJob& AJob, const std::string& AClass,
    const std::string& AMessage, const std::string& AStackTrace) {
    // Lines end in CR LF, and the file is opened in binary append mode, so the line ends are
    // written as given and earlier reports stay in the file.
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
    Add(std::string("Main thread: ") + (fSearch.MainThread() ? "True" : "False"));
    Add(std::string("Ponder:      ") + (AJob.Ponder ? "True" : "False"));
    Add("Root FEN:    " + AJob.Board.GetFEN());
    // The root FEN is the job's starting position; the current FEN is the worker's board as it
    // stood when the exception was caught.
    Add("Current FEN: " + fSearch.Board().GetFEN());
    const std::vector<TChessPV>& Moves = fSearch.RootMoves();
    Add("Root moves:  " + std::to_string(Moves.size()));
    if (!Moves.empty()) {
        const TChessPV& First = Moves[0];
        Add("PV[0]:       depth=" + std::to_string(First.Depth()) + " score="
            + std::to_string(First.Score()) + " move=" + MoveTable[First.Move()].uciString);
    }
    Add("Stack trace:");
    Add(AStackTrace);
    Add("");

    // The folder needs its trailing separator because the name is appended directly. If the file
    // can't be opened, the report is dropped without a sign.
    const std::string Path = fCrashReportFolder + CrashReportFile;
    std::FILE* File = std::fopen(Path.c_str(), "ab");
    if (File == nullptr) return;
    (void)std::fwrite(Report.data(), 1, Report.size(), File);
    std::fclose(File);
}
