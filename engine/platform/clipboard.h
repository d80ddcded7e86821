// The engine's clipboard. The developer commands "copy" a FEN, a key or a move list; this build
// keeps the text in the process (there is no system clipboard to rely on), where tests and
// debugging tools can read it back. Safe to use from any thread; failures are swallowed.
#pragma once

#include <string>

void SetClipboardText(const std::string& AText) noexcept;
[[nodiscard]] std::string GetClipboardText();
