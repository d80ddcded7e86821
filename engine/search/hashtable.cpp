#include "search/hashtable.h"

#include <bit>
#include <climits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/platform.h"
#include "search/score.h"

namespace {

// Layout of the data word, lowest byte first: Value, Move, Depth, MoveDepth, Flags, Age.
constexpr int MoveShift = 16;
constexpr int DepthShift = 32;
constexpr int MoveDepthShift = 40;
constexpr int FlagsShift = 48;
constexpr int AgeShift = 56;
constexpr uint64_t MoveAndMoveDepthBits
    = (uint64_t(0xFFFF) << MoveShift) | (uint64_t(0xFF) << MoveDepthShift);

// Priorities for replacing a slot of another position: any slot of an older search outranks
// every slot of the current one, and within one age the shallowest goes first.
constexpr int32_t CurrentAgeBase = -192;
constexpr int32_t OlderAgeBase = 320;

// 2^20 / 16 slots per megabyte.
constexpr int SlotsPerMegabyteShift = 16;
// Far beyond any machine; keeps the slot count computation from overflowing.
constexpr uint64_t MaxMegabytes = uint64_t(1) << 40;

[[nodiscard]] constexpr uint64_t PackData(int16_t AValue, uint16_t AMove, uint8_t ADepth,
    uint8_t AMoveDepth, uint8_t AFlags, uint8_t AAge) noexcept {
    return uint64_t(uint16_t(AValue)) | (uint64_t(AMove) << MoveShift)
        | (uint64_t(ADepth) << DepthShift) | (uint64_t(AMoveDepth) << MoveDepthShift)
        | (uint64_t(AFlags) << FlagsShift) | (uint64_t(AAge) << AgeShift);
}
[[nodiscard]] constexpr int16_t DataValue(uint64_t AData) noexcept {
    return int16_t(uint16_t(AData));
}
[[nodiscard]] constexpr uint16_t DataMove(uint64_t AData) noexcept {
    return uint16_t(AData >> MoveShift);
}
[[nodiscard]] constexpr uint8_t DataDepth(uint64_t AData) noexcept {
    return uint8_t(AData >> DepthShift);
}
[[nodiscard]] constexpr uint8_t DataMoveDepth(uint64_t AData) noexcept {
    return uint8_t(AData >> MoveDepthShift);
}
[[nodiscard]] constexpr uint8_t DataFlags(uint64_t AData) noexcept {
    return uint8_t(AData >> FlagsShift);
}
[[nodiscard]] constexpr uint8_t DataAge(uint64_t AData) noexcept {
    return uint8_t(AData >> AgeShift);
}

// A written slot always has a non-zero age, so its data word is never zero; requiring that keeps
// a never-written slot from answering for the key 0.
[[nodiscard]] constexpr bool HoldsKey(uint64_t AData, uint64_t ACheck, uint64_t AKey) noexcept {
    return AData != 0 && (AData ^ ACheck) == AKey;
}

[[noreturn]] void RaiseAllocationError(uint64_t AMegabytes) {
    throw std::runtime_error(
        "cannot allocate a hash table of " + std::to_string(AMegabytes) + " MB");
}

} // namespace

THashTable::THashTable(int32_t AMegabytes) {
    fAge.store(1, std::memory_order_relaxed);
    ResetUsed();
    fBuckets = 4;
    // A negative request becomes a huge unsigned one and is refused like any other impossible size.
    SetSize(uint64_t(int64_t(AMegabytes)));
}

THashTable::~THashTable() {
    ::operator delete[](fTable, std::align_val_t(64));
}

void THashTable::SetSize(uint64_t AMegabytes) {
    if (AMegabytes > MaxMegabytes) RaiseAllocationError(AMegabytes);
    const uint64_t limit = AMegabytes << SlotsPerMegabyteShift;
    const uint64_t size = limit == 0 ? 1 : std::bit_floor(limit);
    const uint64_t bytes = size * SlotBytes;
    // Address space is overcommitted on Linux: a table larger than the machine's memory might be
    // granted and then kill the process when it is cleared, so such a request is refused here.
    const uint64_t memory = PhysicalMemoryBytes();
    if (memory != 0 && bytes > memory) RaiseAllocationError(AMegabytes);
    // Groups start on a 64-byte boundary so that one group of four is one cache line.
    void* block = ::operator new[](bytes, std::align_val_t(64), std::nothrow);
    if (block == nullptr) RaiseAllocationError(AMegabytes);
    TSlot* table = static_cast<TSlot*>(block);
    std::uninitialized_default_construct_n(table, size);
    ::operator delete[](fTable, std::align_val_t(64));
    fTable = table;
    fSize = size;
    UpdateMask();
    Clear();
}

void THashTable::SetBuckets(int32_t ABuckets) noexcept {
    if (ABuckets != 1 && ABuckets != 2 && ABuckets != 4 && ABuckets != 8) return;
    fBuckets = uint8_t(ABuckets);
    UpdateMask();
}

void THashTable::UpdateMask() noexcept {
    if (fSize >= fBuckets) {
        fMask = (fSize - fBuckets) & ~(uint64_t(fBuckets) - 1);
        fGroupSlots = fBuckets;
    } else {
        // A table smaller than one group (zero megabytes asked for) is one group of all its slots.
        fMask = 0;
        fGroupSlots = uint8_t(fSize);
    }
}

void THashTable::Clear() noexcept {
    for (uint64_t i = 0; i < fSize; ++i) {
        fTable[i].Data.store(0, std::memory_order_relaxed);
        fTable[i].Check.store(0, std::memory_order_relaxed);
    }
    ResetUsed();
}

void THashTable::ResetUsed() noexcept {
    for (TUseCounter& counter : fUsed) counter.Value.store(0, std::memory_order_relaxed);
}

int64_t THashTable::GetCount() const noexcept {
    int64_t used = 0;
    for (const TUseCounter& counter : fUsed) used += counter.Value.load(std::memory_order_relaxed);
    return used;
}

void THashTable::NewSearch() noexcept {
    uint8_t age = uint8_t(fAge.load(std::memory_order_relaxed) + 1);
    // After 255 searches the ages would start to repeat: empty the table and begin again at 1.
    if (age == 0) {
        Clear();
        age = 1;
    }
    fAge.store(age, std::memory_order_relaxed);
    ResetUsed();
}

bool THashTable::Probe(uint64_t PositionKey, int32_t Ply, int32_t& Score, uint16_t& BestMove,
    uint8_t& Depth, uint8_t& Flags) const noexcept {
    Score = 0;
    BestMove = 0;
    Depth = 0;
    Flags = 0;
    const TSlot* group = fTable + GroupStart(PositionKey);
    for (int i = 0; i < fGroupSlots; ++i) {
        const uint64_t data = group[i].Data.load(std::memory_order_relaxed);
        const uint64_t check = group[i].Check.load(std::memory_order_relaxed);
        if (!HoldsKey(data, check, PositionKey)) continue;
        BestMove = DataMove(data);
        Depth = DataDepth(data);
        Flags = DataFlags(data);
        Score = DataValue(data);
        // Stored mates count from this node; turn them back into distances from the root.
        if (Score >= MateBound)
            Score -= Ply;
        else if (Score <= -MateBound)
            Score += Ply;
        return true;
    }
    return false;
}

void THashTable::Store(uint64_t PositionKey, int32_t Ply, int32_t AScore, uint16_t BestMove,
    int32_t Depth, uint8_t Flags, uint32_t AThread) noexcept {
    // One reading of the age for the whole store, even when a new search begins meanwhile.
    const uint8_t age = fAge.load(std::memory_order_relaxed);
    TSlot* group = fTable + GroupStart(PositionKey);
    TSlot* candidate = group;
    bool newSlot = true;
    bool sameKey = false;
    uint64_t oldData = 0;
    int32_t bestPriority = INT32_MIN;
    for (int i = 0; i < fGroupSlots; ++i) {
        const uint64_t data = group[i].Data.load(std::memory_order_relaxed);
        const uint64_t check = group[i].Check.load(std::memory_order_relaxed);
        if (HoldsKey(data, check, PositionKey)) {
            // A deeper exact result of this search is worth more than a bound.
            if (DataAge(data) == age && DataDepth(data) > Depth && DataFlags(data) == hfExact
                && Flags != hfExact)
                return;
            candidate = group + i;
            newSlot = DataAge(data) != age;
            sameKey = true;
            oldData = data;
            break;
        }
        if (data == 0 && check == 0) {
            candidate = group + i;
            newSlot = true;
            break;
        }
        const int32_t priority
            = (DataAge(data) == age ? CurrentAgeBase : OlderAgeBase) - DataDepth(data);
        if (priority > bestPriority) {
            bestPriority = priority;
            candidate = group + i;
            newSlot = DataAge(data) != age;
        }
    }

    // Mates are stored as distances from this node, so that another path can reuse them.
    int32_t score = int16_t(AScore);
    if (score >= MateBound) {
        score += Ply;
        if (score > MateScore) score = MateScore;
    } else if (score <= -MateBound) {
        score -= Ply;
        if (score < -MateScore) score = -MateScore;
    }

    const uint8_t depth = uint8_t(Depth & 255);
    uint64_t data = PackData(int16_t(score), BestMove, depth, depth, Flags, age);
    // A move found deeper survives an overwrite by a shallower or move-less result of the same
    // position; score, depth and bound are always replaced.
    if (sameKey && DataMove(oldData) != 0 && (BestMove == 0 || DataMoveDepth(oldData) > depth))
        data = (data & ~MoveAndMoveDepthBits) | (oldData & MoveAndMoveDepthBits);

    // The data word goes first. A reader that meets words of two different writes finds the
    // XOR off and takes the slot for another position, so the release store only has to keep
    // the two stores in order (a plain store on x86).
    candidate->Data.store(data, std::memory_order_relaxed);
    candidate->Check.store(PositionKey ^ data, std::memory_order_release);
    if (newSlot) fUsed[AThread % UseCounters].Value.fetch_add(1, std::memory_order_relaxed);
}

void THashTable::Prefetch(uint64_t AHashValue) const noexcept {
    const TSlot* group = fTable + GroupStart(AHashValue);
    __builtin_prefetch(group);
    // A group of eight spans two cache lines.
    if (fBuckets == 8) __builtin_prefetch(reinterpret_cast<const char*>(group) + 64);
}

bool THashTable::VerifyEntry(uint64_t PositionKey) const noexcept {
    const TSlot* group = fTable + GroupStart(PositionKey);
    for (int i = 0; i < fGroupSlots; ++i) {
        if (HoldsKey(group[i].Data.load(std::memory_order_relaxed),
                group[i].Check.load(std::memory_order_relaxed), PositionKey))
            return true;
    }
    return false;
}

int32_t THashTable::GetUtilization() const noexcept {
    const int64_t used = GetCount();
    if (fSize == 0) return 0;
    const int64_t permille = used * 1000 / int64_t(fSize);
    return int32_t(permille > 1000 ? 1000 : permille);
}

TEntry THashTable::ReadSlot(uint64_t AIndex) const noexcept {
    const uint64_t data = fTable[AIndex].Data.load(std::memory_order_relaxed);
    TEntry entry;
    entry.Value = DataValue(data);
    entry.Move = DataMove(data);
    entry.Depth = DataDepth(data);
    entry.MoveDepth = DataMoveDepth(data);
    entry.Flags = DataFlags(data);
    entry.Age = DataAge(data);
    entry.KeyXorData = fTable[AIndex].Check.load(std::memory_order_relaxed);
    return entry;
}
