// Bit operations on bitboards. With BMI2 each maps to one instruction; the portable build
// (no BMI2/POPCNT) computes the same results in software.
#pragma once

#include <cstdint>

#if defined(KESTRUNE_BMI2)
#include <immintrin.h>
#endif

// Number of set bits.
[[nodiscard]] inline int PopCount(uint64_t AValue) noexcept {
    return __builtin_popcountll(AValue);
}

// More than one bit set.
[[nodiscard]] constexpr bool MoreThanOne(uint64_t AValue) noexcept {
    return (AValue & (AValue - 1)) != 0;
}

// Index 0..63 of the lowest set bit; 64 for an empty set.
[[nodiscard]] inline int BitScanForward(uint64_t AValue) noexcept {
    return AValue ? __builtin_ctzll(AValue) : 64;
}

// The eight bytes in reverse order: mirrors a bitboard vertically (rank r goes to rank 7 - r).
[[nodiscard]] inline uint64_t SwapBytes(uint64_t AValue) noexcept {
    return __builtin_bswap64(AValue);
}

// Parallel bit extract without the instruction: the bits of AValue selected by AMask, packed
// towards bit 0 in the order of the mask's bits.
[[nodiscard]] constexpr uint64_t SoftwarePext(uint64_t AValue, uint64_t AMask) noexcept {
    uint64_t Result = 0;
    for (uint64_t Bit = 1; AMask; Bit <<= 1) {
        if (AValue & AMask & (0 - AMask)) Result |= Bit;
        AMask &= AMask - 1;
    }
    return Result;
}

// The inverse of Pext for one mask: spreads the low bits of AIndex over the mask's squares, so
// that Pext(SoftwarePdep(k, m), m) == k for every k below 2^PopCount(m).
[[nodiscard]] constexpr uint64_t SoftwarePdep(uint64_t AIndex, uint64_t AMask) noexcept {
    uint64_t Result = 0;
    for (uint64_t Bit = 1; AMask; Bit <<= 1) {
        if (AIndex & Bit) Result |= AMask & (0 - AMask);
        AMask &= AMask - 1;
    }
    return Result;
}

[[nodiscard]] inline uint64_t Pext(uint64_t AValue, uint64_t AMask) noexcept {
#if defined(KESTRUNE_BMI2)
    return _pext_u64(AValue, AMask);
#else
    return SoftwarePext(AValue, AMask);
#endif
}

// Bitboard of one square.
[[nodiscard]] constexpr uint64_t SquareBit(int ASquare) noexcept {
    return uint64_t(1) << ASquare;
}
