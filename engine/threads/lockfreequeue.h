// A first-in-first-out list of jobs for one producer (the command thread) and one consumer (the
// search thread that owns the queue). It never blocks and takes no lock: a dummy head node and
// compare-and-swap on the head, the tail and the links.
#pragma once

#include <atomic>

template <typename T> class TLockFreeQueue {
public:
    TLockFreeQueue() {
        TNode* Dummy = new TNode;
        FHead.store(Dummy, std::memory_order_relaxed);
        FTail.store(Dummy, std::memory_order_relaxed);
    }
    // Frees the nodes; the jobs still queued belong to whoever queued them and are left alone.
    ~TLockFreeQueue() {
        TNode* Node = FHead.load(std::memory_order_relaxed);
        while (Node != nullptr) {
            TNode* Next = Node->Next.load(std::memory_order_relaxed);
            delete Node;
            Node = Next;
        }
    }
    TLockFreeQueue(const TLockFreeQueue&) = delete;
    TLockFreeQueue& operator=(const TLockFreeQueue&) = delete;

    void Enqueue(T* Value) {
        TNode* Node = new TNode;
        Node->Value = Value;
        for (;;) {
            TNode* Tail = FTail.load(std::memory_order_acquire);
            TNode* Next = Tail->Next.load(std::memory_order_acquire);
            if (Next != nullptr) {
                // The tail lags behind the last node: move it on and try again.
                FTail.compare_exchange_strong(Tail, Next);
                continue;
            }
            TNode* Expected = nullptr;
            if (!Tail->Next.compare_exchange_strong(Expected, Node)) continue;
            // A failure means the consumer has already moved the tail on.
            FTail.compare_exchange_strong(Tail, Node);
            return;
        }
    }

    // Takes the oldest job; false, with Value untouched, when the queue is empty.
    bool Dequeue(T*& Value) {
        for (;;) {
            TNode* Head = FHead.load(std::memory_order_acquire);
            TNode* Tail = FTail.load(std::memory_order_acquire);
            TNode* Next = Head->Next.load(std::memory_order_acquire);
            if (Head == Tail) {
                if (Next == nullptr) return false;
                FTail.compare_exchange_strong(Tail, Next);
                continue;
            }
            T* Taken = Next->Value;
            if (!FHead.compare_exchange_strong(Head, Next)) continue;
            // The node that held the job becomes the new dummy; the old dummy is no longer
            // reachable by the producer, which never reads a node after linking its own.
            delete Head;
            Value = Taken;
            return true;
        }
    }

    [[nodiscard]] bool IsEmpty() const {
        return FHead.load(std::memory_order_acquire)->Next.load(std::memory_order_acquire)
            == nullptr;
    }

private:
    struct TNode {
        T* Value = nullptr;
        std::atomic<TNode*> Next {nullptr};
    };

    std::atomic<TNode*> FHead;
    std::atomic<TNode*> FTail;
};
