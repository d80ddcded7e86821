// One search thread: it owns a search worker (search/search.h) and gives it a thread of its own,
// the queue its jobs arrive in, the event that wakes it, the job loop and the crash report
// written when a search fails. The pool (threads/threadpool) owns the threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "search/search.h"
#include "search/searchjob.h"
#include "platform/events.h"
#include "threads/lockfreequeue.h"

class THashTable;

// The jobs queued or running on the search threads of a pool; the pool is idle at 0.
class TJobCounter {
public:
    void Add() {
        std::lock_guard<std::mutex> Lock(fMutex);
        ++fActive;
    }
    // A job has been run (or dropped) and freed.
    void Finished() {
        std::lock_guard<std::mutex> Lock(fMutex);
        if (--fActive == 0) fIdle.notify_all();
    }
    [[nodiscard]] bool Idle() {
        std::lock_guard<std::mutex> Lock(fMutex);
        return fActive == 0;
    }
    void WaitUntilIdle() {
        std::unique_lock<std::mutex> Lock(fMutex);
        fIdle.wait(Lock, [this] { return fActive == 0; });
    }

private:
    std::mutex fMutex;
    std::condition_variable fIdle;
    int fActive = 0;
};

enum TThreadState : uint8_t {
    tsWaiting = 0, // no job: asleep until one arrives
    tsRunning = 1, // a job is being run (or freed)
    tsEnded = 2, // the loop is over; the thread is joined or about to be
};

class TSearchThread {
public:
    // Starts the thread; it sleeps until a job arrives.
    TSearchThread(TSearchCoordinator* ACoordinator, TJobCounter* AJobs, THashTable* AHashTable,
        bool AMainThread, int AIndex);
    // Asks the thread to end and waits for it; the pool stops the search first.
    ~TSearchThread();
    TSearchThread(const TSearchThread&) = delete;
    TSearchThread& operator=(const TSearchThread&) = delete;

    // Queues AJob (the thread frees it and counts it finished) and wakes the thread.
    void Post(TSearchJob* AJob);
    // Asks the thread to leave its loop between jobs and waits until it has; jobs still queued
    // are freed unrun.
    void Terminate();

    [[nodiscard]] TChessSearch& Search() noexcept { return fSearch; }
    [[nodiscard]] const TChessSearch& Search() const noexcept { return fSearch; }
    [[nodiscard]] TThreadState State() const noexcept { return fState.load(); }
    // Folder of "exception.txt" (with a trailing '/'); the engine's own folder by default.
    void SetCrashReportFolder(std::string AFolder) { fCrashReportFolder = std::move(AFolder); }

private:
    void Execute();
    void RunJob(TSearchJob& AJob);
    void WriteCrashReport(const TSearchJob& AJob, const std::string& AClass,
        const std::string& AMessage, const std::string& AStackTrace);

    TJobCounter* fJobs;
    TChessSearch fSearch;
    TLockFreeQueue<TSearchJob> fJobQueue;
    TEvent fJobAvailable {false};
    std::string fCrashReportFolder;
    std::atomic<bool> fTerminated {false};
    std::atomic<TThreadState> fState {tsWaiting};
    std::thread fThread;
};
