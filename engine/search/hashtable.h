// The transposition table shared by every search thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>

// Bound flags of a stored result.
enum : uint8_t {
    hfNone = 0,
    hfExact = 1,
    hfUpper = 2,
    hfLower = 3,
};

// One slot as its fields read; the table itself keeps slots as two 64-bit words.
struct TEntry {
    int16_t Value = 0;
    uint16_t Move = 0;
    uint8_t Depth = 0;
    uint8_t MoveDepth = 0;
    uint8_t Flags = 0;
    uint8_t Age = 0;
    uint64_t KeyXorData = 0;
};

class THashTable {
public:
    // Raises std::runtime_error when the table cannot be allocated.
    explicit THashTable(int32_t AMegabytes);
    ~THashTable();
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    void Clear() noexcept;
    void NewSearch() noexcept;

    bool Probe(uint64_t APositionKey, int32_t APly, int32_t& AScore, uint16_t& ABestMove,
        uint8_t& ADepth, uint8_t& AFlags) const noexcept;
    // AThread picks the writer's own counter of taken-over slots (any number; threads beyond
    // the counters share them).
    void Store(uint64_t APositionKey, int32_t APly, int32_t AScore, uint16_t ABestMove,
        int32_t ADepth, uint8_t AFlags, uint32_t AThread = 0) noexcept;
    // Brings the group of AHashValue toward the cache while the caller does other work.
    void Prefetch(uint64_t AHashValue) const noexcept {
        const TSlot* Group = fTable + GroupStart(AHashValue);
        __builtin_prefetch(Group);
        // A group of eight spans two cache lines.
        if (fBuckets == 8) __builtin_prefetch(reinterpret_cast<const char*>(Group) + 64);
    }
    [[nodiscard]] bool VerifyEntry(uint64_t APositionKey) const noexcept;

    // Megabytes, truncated. Writing rebuilds and empties the table; a size that cannot be
    // allocated raises std::runtime_error and leaves the previous table as it was.
    [[nodiscard]] uint64_t GetSize() const noexcept { return (fSize * SlotBytes) >> 20; }
    void SetSize(uint64_t AMegabytes);
    [[nodiscard]] uint8_t GetBuckets() const noexcept { return fBuckets; }
    void SetBuckets(int32_t ABuckets) noexcept;
    // Slots taken over by the current search.
    [[nodiscard]] int64_t GetCount() const noexcept;
    // Permille of the table taken over by the current search.
    [[nodiscard]] int32_t GetUtilization() const noexcept;

    [[nodiscard]] uint64_t SlotCount() const noexcept { return fSize; }
    [[nodiscard]] uint8_t GetAge() const noexcept { return fAge.load(std::memory_order_relaxed); }
    // The slot as stored, for inspection; Index below SlotCount().
    [[nodiscard]] TEntry ReadSlot(uint64_t AIndex) const noexcept;

    static constexpr uint64_t SlotBytes = 16;

private:
    // Data word first, then the check word (key XOR data), so a torn write shows as a key miss.
    // Plain words, read and written through std::atomic_ref: memory fresh from the system is a
    // valid empty table without a constructor running over it.
    struct alignas(16) TSlot {
        uint64_t Data;
        uint64_t Check;
    };
    static_assert(sizeof(TSlot) == SlotBytes);
    [[nodiscard]] static uint64_t LoadWord(const uint64_t& AWord) noexcept {
        return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(AWord))
            .load(std::memory_order_relaxed);
    }
    static void StoreWord(uint64_t& AWord, uint64_t AValue, std::memory_order AOrder) noexcept {
        std::atomic_ref<uint64_t>(AWord).store(AValue, AOrder);
    }

    void UpdateMask() noexcept;
    void ReleaseTable() noexcept;
    [[nodiscard]] uint64_t GroupStart(uint64_t AKey) const noexcept { return AKey & fMask; }

    TSlot* fTable = nullptr;
    uint64_t fMask = 0;
    uint64_t fSize = 0;
    // Bytes mapped for fTable (the slots plus any rounding), given back as one block.
    uint64_t fMappedBytes = 0;
    // A new search starts its age while the helper threads of the previous one may still be
    // storing, so the age is read and written atomically.
    std::atomic<uint8_t> fAge {1};
    // False while every slot is still zero (fresh from the system or just cleared), so that a
    // clear of an untouched table costs nothing. Read-mostly, beside the age every store reads.
    std::atomic<bool> fWritten {false};
    // Taken-over slots, counted per writing thread on lines of their own: a shared counter would
    // bounce between the threads' caches at every store.
    static constexpr uint32_t UseCounters = 64;
    struct alignas(64) TUseCounter {
        std::atomic<int64_t> Value {0};
    };
    TUseCounter fUsed[UseCounters];
    void ResetUsed() noexcept;
    uint8_t fBuckets = 4;
    // Slots scanned per group: fBuckets, or fSize when the table is smaller than one group.
    uint8_t fGroupSlots = 4;
};
