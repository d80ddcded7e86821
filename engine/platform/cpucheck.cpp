// Compiled without BMI2/POPCNT code generation: this file must run on any x86-64 processor.
#include "platform/cpucheck.h"

#include <cstring>
#include <unistd.h>

const char* MissingProcessorFeatures(bool AHasBmi2, bool AHasPopCount) noexcept {
#if defined(KESTRUNE_BMI2)
    if (!AHasBmi2 || !AHasPopCount)
        return "this build of Kestrune needs a processor with BMI2 and POPCNT (Intel Haswell, "
               "AMD Excavator or later); build it with -DKESTRUNE_PORTABLE=ON (make portable) "
               "to run on this one\n";
#else
    (void)AHasBmi2;
    (void)AHasPopCount;
#endif
    return nullptr;
}

void RequireProcessorFeatures() noexcept {
    __builtin_cpu_init();
    const char* Message = MissingProcessorFeatures(
        __builtin_cpu_supports("bmi2"), __builtin_cpu_supports("popcnt"));
    if (Message == nullptr) return;
    // Plain system calls: nothing of the C++ runtime that might already use the instructions.
    const ssize_t Ignored = write(STDERR_FILENO, Message, std::strlen(Message));
    (void)Ignored;
    _exit(1);
}

namespace {

// Priority 101 runs before every ordinary static initialiser of the program.
__attribute__((constructor(101))) void CheckProcessorAtStartUp() {
    RequireProcessorFeatures();
}

} // namespace
