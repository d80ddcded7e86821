/*
 * Tests TLockFreeQueue, which passes job pointers without owning the jobs. On one thread they
 * check first-in, first-out order and that Dequeue on an empty queue returns false. They also
 * check that destroying a queue still holding jobs destroys none of them, and that one producer
 * thread and one consumer thread pass 100000 pointers once each, in order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "threads/lockfreequeue.h"

TEST(LockFreeQueueTest, JobsComeOutInTheOrderTheyWentIn) {
    int Jobs[3] = {1, 2, 3};
    TLockFreeQueue<int> Queue;
    // Taken starts at a known address so the failed Dequeue can be shown to leave it unwritten.
    int* Taken = &Jobs[2];
    EXPECT_FALSE(Queue.Dequeue(Taken));
    EXPECT_EQ(Taken, &Jobs[2]) << "an empty queue leaves the out value alone";
    EXPECT_TRUE(Queue.IsEmpty());

    Queue.Enqueue(&Jobs[0]);
    Queue.Enqueue(&Jobs[1]);
    EXPECT_FALSE(Queue.IsEmpty());
    ASSERT_TRUE(Queue.Dequeue(Taken));
    EXPECT_EQ(Taken, &Jobs[0]);
    // Enqueuing between two Dequeues checks that order holds when adds and removals interleave.
    Queue.Enqueue(&Jobs[2]);
    ASSERT_TRUE(Queue.Dequeue(Taken));
    EXPECT_EQ(Taken, &Jobs[1]);
    ASSERT_TRUE(Queue.Dequeue(Taken));
    EXPECT_EQ(Taken, &Jobs[2]);
    EXPECT_TRUE(Queue.IsEmpty());
    EXPECT_FALSE(Queue.Dequeue(Taken));
}

TEST(LockFreeQueueTest, DestroyingAQueueWithJobsLeavesTheJobsToTheirOwner) {
    // A queue that freed the jobs it still held would destroy them here (and free them twice);
    // the nodes it must free are watched by the leak checker of the sanitizer build.
    struct TJob {
        int* Destroyed;
        ~TJob() { ++*Destroyed; }
    };
    int Destroyed = 0;
    std::vector<std::unique_ptr<TJob>> Jobs;
    for (int i = 0; i < 5; ++i) Jobs.emplace_back(new TJob {&Destroyed});
    {
        TLockFreeQueue<TJob> Queue;
        for (auto& Job : Jobs) Queue.Enqueue(Job.get());
        TJob* Taken = nullptr;
        ASSERT_TRUE(Queue.Dequeue(Taken));
        EXPECT_EQ(Taken, Jobs[0].get());
    }
    // Only the unique_ptrs destroy jobs: 0 here and 5 after clear shows the queue destroyed none,
    // not even the four it still held.
    EXPECT_EQ(Destroyed, 0);
    Jobs.clear();
    EXPECT_EQ(Destroyed, 5);
}

TEST(LockFreeQueueTest, OneProducerAndOneConsumerPassEveryJobOnceInOrder) {
    constexpr int Count = 100000;
    std::vector<int> Jobs(Count);
    for (int i = 0; i < Count; ++i) Jobs[size_t(i)] = i;
    TLockFreeQueue<int> Queue;
    std::vector<int> Received;
    Received.reserve(Count);
    std::thread Consumer([&] {
        // Only this thread writes Received before the join, so the main thread reads it safely
        // afterwards; yield keeps the wait on an empty queue from spinning flat out.
        while (int(Received.size()) < Count) {
            int* Job = nullptr;
            if (Queue.Dequeue(Job))
                Received.push_back(*Job);
            else
                std::this_thread::yield();
        }
    });
    for (int& Job : Jobs) Queue.Enqueue(&Job);
    Consumer.join();
    EXPECT_EQ(Received, Jobs);
    EXPECT_TRUE(Queue.IsEmpty());
}
