#include "platform/platform.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <thread>

uint64_t PhysicalMemoryBytes() {
    long Pages = sysconf(_SC_PHYS_PAGES);
    long PageSize = sysconf(_SC_PAGE_SIZE);
    if (Pages <= 0 || PageSize <= 0) return 0;
    return static_cast<uint64_t>(Pages) * static_cast<uint64_t>(PageSize);
}

int ProcessorCount() {
    // Taken once: the Threads option announces it and the pool clamps to it, so both must agree
    // for the whole run.
    static const int Count = [] {
        unsigned N = std::thread::hardware_concurrency();
        return N < 1 ? 1 : static_cast<int>(N);
    }();
    return Count;
}

std::string ExecutableFolder() {
    // readlink does not terminate the text and truncates silently, so grow until it fits.
    std::string Path(256, '\0');
    for (;;) {
        ssize_t Length = readlink("/proc/self/exe", Path.data(), Path.size());
        if (Length < 0) return "./";
        if (static_cast<size_t>(Length) < Path.size()) {
            Path.resize(static_cast<size_t>(Length));
            break;
        }
        if (Path.size() >= (1u << 20)) return "./";
        Path.resize(Path.size() * 2);
    }
    size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) return "./";
    return Path.substr(0, Slash + 1);
}

void RaiseProcessPriority() {
    // A lower nice value needs privileges most users lack; the result is deliberately ignored.
    errno = 0;
    int Current = getpriority(PRIO_PROCESS, 0);
    if (Current == -1 && errno != 0) return;
    (void)setpriority(PRIO_PROCESS, 0, Current - 1);
}
