#include "search/hashtable.h"

#include <bit>
#include <climits>
#include <fstream>
#include <stdexcept>
#include <string>

#include <sys/mman.h>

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

// Transparent huge pages on x86-64 Linux; a table aligned to them needs far fewer TLB entries.
constexpr uint64_t HugePageBytes = uint64_t(2) << 20;

// Whether asking for huge pages is free of stalls. Where the kernel compacts memory at the
// fault of a region that asked for huge pages ("defrag" set to always, madvise or
// defer+madvise), a first touch of the table can wait for milliseconds, and a search that
// meets such touches goes hundreds of times slower than usual and answers "stop" late. There
// the table takes the pages the kernel gives unasked (huge ones too when it hands them out to
// everybody).
[[nodiscard]] bool HugePagesWithoutStalls() {
    static const bool Answer = [] {
        std::ifstream Policy("/sys/kernel/mm/transparent_hugepage/defrag");
        std::string Text;
        std::getline(Policy, Text);
        return Text.find("[defer]") != std::string::npos || Text.find("[never]") != std::string::npos;
    }();
    return Answer;
}

// Anonymous memory straight from the system: it reads as zero until written, and the kernel
// supplies (and zeroes) each page only when it is first touched, so a large table costs
// nothing until the search reaches it. Tables of a huge page or more start on a huge-page
// boundary and ask for huge pages. Returns nullptr when the system refuses; AMapped receives
// the length to give back.
[[nodiscard]] void* MapZeroed(uint64_t ABytes, uint64_t& AMapped) noexcept {
    const bool Huge = ABytes >= HugePageBytes;
    const uint64_t Length = Huge ? ABytes + HugePageBytes : ABytes;
    void* Raw = mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Raw == MAP_FAILED) return nullptr;
    if (!Huge) {
        AMapped = Length;
        return Raw;
    }
    // Trim the mapping to an aligned block: the head before the boundary, the tail after it.
    char* const Start = static_cast<char*>(Raw);
    const uintptr_t Address = reinterpret_cast<uintptr_t>(Start);
    const uint64_t Head = (HugePageBytes - Address % HugePageBytes) % HugePageBytes;
    if (Head != 0) munmap(Start, Head);
    const uint64_t Tail = HugePageBytes - Head;
    if (Tail != 0) munmap(Start + Head + ABytes, Tail);
#ifdef MADV_HUGEPAGE
    if (HugePagesWithoutStalls()) madvise(Start + Head, ABytes, MADV_HUGEPAGE);
#endif
    AMapped = ABytes;
    return Start + Head;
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
    ReleaseTable();
}

void THashTable::ReleaseTable() noexcept {
    if (fTable != nullptr) munmap(fTable, fMappedBytes);
    fTable = nullptr;
    fMappedBytes = 0;
}

void THashTable::SetSize(uint64_t AMegabytes) {
    if (AMegabytes > MaxMegabytes) RaiseAllocationError(AMegabytes);
    const uint64_t Limit = AMegabytes << SlotsPerMegabyteShift;
    const uint64_t Size = Limit == 0 ? 1 : std::bit_floor(Limit);
    const uint64_t Bytes = Size * SlotBytes;
    // Address space is overcommitted on Linux: a table larger than the machine's memory might be
    // granted and then kill the process when it is cleared, so such a request is refused here.
    const uint64_t Memory = PhysicalMemoryBytes();
    if (Memory != 0 && Bytes > Memory) RaiseAllocationError(AMegabytes);
    // Pages are aligned far beyond the 64 bytes that make one group of four one cache line.
    uint64_t Mapped = 0;
    void* Block = MapZeroed(Bytes, Mapped);
    if (Block == nullptr) RaiseAllocationError(AMegabytes);
    ReleaseTable();
    fTable = static_cast<TSlot*>(Block);
    fMappedBytes = Mapped;
    fSize = Size;
    UpdateMask();
    // Fresh pages are zero: the new table is empty without a pass over it.
    fWritten.store(false, std::memory_order_relaxed);
    ResetUsed();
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
    // A table nothing was stored in since it was made or last cleared is still all zero. The
    // flag drops before the pass: a store racing with it (the helpers of a search whose next
    // search wrapped the age around) raises it again after writing its slot.
    if (fWritten.exchange(false, std::memory_order_relaxed)) {
        for (uint64_t Slot = 0; Slot < fSize; ++Slot) {
            StoreWord(fTable[Slot].Data, 0, std::memory_order_relaxed);
            StoreWord(fTable[Slot].Check, 0, std::memory_order_relaxed);
        }
    }
    ResetUsed();
}

void THashTable::ResetUsed() noexcept {
    for (TUseCounter& Counter : fUsed) Counter.Value.store(0, std::memory_order_relaxed);
}

int64_t THashTable::GetCount() const noexcept {
    int64_t Used = 0;
    for (const TUseCounter& Counter : fUsed) Used += Counter.Value.load(std::memory_order_relaxed);
    return Used;
}

void THashTable::NewSearch() noexcept {
    uint8_t Age = uint8_t(fAge.load(std::memory_order_relaxed) + 1);
    // After 255 searches the ages would start to repeat: empty the table and begin again at 1.
    if (Age == 0) {
        Clear();
        Age = 1;
    }
    fAge.store(Age, std::memory_order_relaxed);
    ResetUsed();
}

bool THashTable::Probe(uint64_t APositionKey, int32_t APly, int32_t& AScore, uint16_t& ABestMove,
    uint8_t& ADepth, uint8_t& AFlags) const noexcept {
    AScore = 0;
    ABestMove = 0;
    ADepth = 0;
    AFlags = 0;
    const TSlot* Group = fTable + GroupStart(APositionKey);
    for (int Slot = 0; Slot < fGroupSlots; ++Slot) {
        const uint64_t DataWord = LoadWord(Group[Slot].Data);
        const uint64_t CheckWord = LoadWord(Group[Slot].Check);
        if (!HoldsKey(DataWord, CheckWord, APositionKey)) continue;
        ABestMove = DataMove(DataWord);
        ADepth = DataDepth(DataWord);
        AFlags = DataFlags(DataWord);
        AScore = DataValue(DataWord);
        // Stored mates count from this node; turn them back into distances from the root.
        if (AScore >= MateBound)
            AScore -= APly;
        else if (AScore <= -MateBound)
            AScore += APly;
        return true;
    }
    return false;
}

void THashTable::Store(uint64_t APositionKey, int32_t APly, int32_t AScore, uint16_t ABestMove,
    int32_t ADepth, uint8_t AFlags, uint32_t AThread) noexcept {
    // One reading of the age for the whole store, even when a new search begins meanwhile.
    const uint8_t Age = fAge.load(std::memory_order_relaxed);
    TSlot* Group = fTable + GroupStart(APositionKey);
    TSlot* Candidate = Group;
    bool NewSlot = true;
    bool SameKey = false;
    uint64_t OldData = 0;
    int32_t BestPriority = INT32_MIN;
    for (int Slot = 0; Slot < fGroupSlots; ++Slot) {
        const uint64_t DataWord = LoadWord(Group[Slot].Data);
        const uint64_t CheckWord = LoadWord(Group[Slot].Check);
        if (HoldsKey(DataWord, CheckWord, APositionKey)) {
            // A deeper exact result of this search is worth more than a bound.
            if (DataAge(DataWord) == Age && DataDepth(DataWord) > ADepth
                && DataFlags(DataWord) == hfExact && AFlags != hfExact)
                return;
            Candidate = Group + Slot;
            NewSlot = DataAge(DataWord) != Age;
            SameKey = true;
            OldData = DataWord;
            break;
        }
        if (DataWord == 0 && CheckWord == 0) {
            Candidate = Group + Slot;
            NewSlot = true;
            break;
        }
        const int32_t Priority
            = (DataAge(DataWord) == Age ? CurrentAgeBase : OlderAgeBase) - DataDepth(DataWord);
        if (Priority > BestPriority) {
            BestPriority = Priority;
            Candidate = Group + Slot;
            NewSlot = DataAge(DataWord) != Age;
        }
    }

    // Mates are stored as distances from this node, so that another path can reuse them.
    int32_t StoredScore = int16_t(AScore);
    if (StoredScore >= MateBound) {
        StoredScore += APly;
        if (StoredScore > MateScore) StoredScore = MateScore;
    } else if (StoredScore <= -MateBound) {
        StoredScore -= APly;
        if (StoredScore < -MateScore) StoredScore = -MateScore;
    }

    const uint8_t StoredDepth = uint8_t(ADepth & 255);
    uint64_t DataWord
        = PackData(int16_t(StoredScore), ABestMove, StoredDepth, StoredDepth, AFlags, Age);
    // A move found deeper survives an overwrite by a shallower or move-less result of the same
    // position; score, depth and bound are always replaced.
    if (SameKey && DataMove(OldData) != 0
        && (ABestMove == 0 || DataMoveDepth(OldData) > StoredDepth))
        DataWord = (DataWord & ~MoveAndMoveDepthBits) | (OldData & MoveAndMoveDepthBits);

    // The data word goes first. A reader that meets words of two different writes finds the
    // XOR off and takes the slot for another position, so the release store only has to keep
    // the two stores in order (a plain store on x86).
    StoreWord(Candidate->Data, DataWord, std::memory_order_relaxed);
    StoreWord(Candidate->Check, APositionKey ^ DataWord, std::memory_order_release);
    if (!fWritten.load(std::memory_order_relaxed)) fWritten.store(true, std::memory_order_relaxed);
    if (NewSlot) fUsed[AThread % UseCounters].Value.fetch_add(1, std::memory_order_relaxed);
}

bool THashTable::VerifyEntry(uint64_t APositionKey) const noexcept {
    const TSlot* Group = fTable + GroupStart(APositionKey);
    for (int Slot = 0; Slot < fGroupSlots; ++Slot) {
        if (HoldsKey(LoadWord(Group[Slot].Data), LoadWord(Group[Slot].Check), APositionKey))
            return true;
    }
    return false;
}

int32_t THashTable::GetUtilization() const noexcept {
    const int64_t Used = GetCount();
    if (fSize == 0) return 0;
    const int64_t Permille = Used * 1000 / int64_t(fSize);
    return int32_t(Permille > 1000 ? 1000 : Permille);
}

TEntry THashTable::ReadSlot(uint64_t AIndex) const noexcept {
    const uint64_t DataWord = LoadWord(fTable[AIndex].Data);
    TEntry Entry;
    Entry.Value = DataValue(DataWord);
    Entry.Move = DataMove(DataWord);
    Entry.Depth = DataDepth(DataWord);
    Entry.MoveDepth = DataMoveDepth(DataWord);
    Entry.Flags = DataFlags(DataWord);
    Entry.Age = DataAge(DataWord);
    Entry.KeyXorData = LoadWord(fTable[AIndex].Check);
    return Entry;
}
