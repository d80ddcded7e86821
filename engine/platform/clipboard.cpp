#include "platform/clipboard.h"

#include <mutex>

namespace {

std::mutex& ClipboardMutex() {
    static std::mutex Mutex;
    return Mutex;
}

std::string& ClipboardStore() {
    static std::string Text;
    return Text;
}

} // namespace

void SetClipboardText(const std::string& AText) noexcept {
    try {
        std::lock_guard Lock(ClipboardMutex());
        ClipboardStore() = AText;
    } catch (...) {
        // Nothing depends on the clipboard; losing a copy is harmless.
    }
}

std::string GetClipboardText() {
    std::lock_guard Lock(ClipboardMutex());
    return ClipboardStore();
}
