#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "threads/lockfreequeue.h"

TEST(LockFreeQueueTest, JobsComeOutInTheOrderTheyWentIn) {
    int Jobs[3] = {1, 2, 3};
    TLockFreeQueue<int> Queue;
    int* Taken = &Jobs[2];
    EXPECT_FALSE(Queue.Dequeue(Taken));
    EXPECT_EQ(Taken, &Jobs[2]) << "an empty queue leaves the out value alone";
    EXPECT_TRUE(Queue.IsEmpty());

    Queue.Enqueue(&Jobs[0]);
    Queue.Enqueue(&Jobs[1]);
    EXPECT_FALSE(Queue.IsEmpty());
    ASSERT_TRUE(Queue.Dequeue(Taken));
    EXPECT_EQ(Taken, &Jobs[0]);
    Queue.Enqueue(&Jobs[2]);
    ASSERT_TRUE(Queue.Dequeue(Taken));
    EXPECT_EQ(Taken, &Jobs[1]);
    ASSERT_TRUE(Queue.Dequeue(Taken));
    EXPECT_EQ(Taken, &Jobs[2]);
    EXPECT_TRUE(Queue.IsEmpty());
    EXPECT_FALSE(Queue.Dequeue(Taken));
}

TEST(LockFreeQueueTest, DestroyingAQueueWithJobsLeavesTheJobsAlone) {
    // The jobs belong to the caller; the leak checker of the sanitizer build watches the nodes.
    std::vector<int> Jobs(5, 7);
    {
        TLockFreeQueue<int> Queue;
        for (int& Job : Jobs) Queue.Enqueue(&Job);
    }
    EXPECT_EQ(Jobs, std::vector<int>(5, 7));
}

TEST(LockFreeQueueTest, OneProducerAndOneConsumerPassEveryJobOnceInOrder) {
    constexpr int Count = 100000;
    std::vector<int> Jobs(Count);
    for (int i = 0; i < Count; ++i) Jobs[size_t(i)] = i;
    TLockFreeQueue<int> Queue;
    std::vector<int> Received;
    Received.reserve(Count);
    std::thread Consumer([&] {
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
