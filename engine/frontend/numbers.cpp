/*
 * Parses whole decimal strings into int32 or int64 with std::from_chars, rejecting empty text,
 * trailing characters and out-of-range values.
 */
#include "frontend/numbers.h"

#include <charconv>

namespace {

template <typename T> std::optional<T> ParseSigned(std::string_view AText) {
    // from_chars refuses a leading '+', which GUIs and scripts sometimes send.
    if (AText.size() > 1 && AText.front() == '+' && AText[1] != '-') AText.remove_prefix(1);
    T Value {};
    const char* First = AText.data();
    const char* Last = First + AText.size();
    auto [End, Error] = std::from_chars(First, Last, Value, 10);
    if (AText.empty() || Error != std::errc() || End != Last) return std::nullopt;
    return Value;
}

} // namespace

std::optional<int32_t> ParseInt32(std::string_view AText) {
    return ParseSigned<int32_t>(AText);
}

std::optional<int64_t> ParseInt64(std::string_view AText) {
    return ParseSigned<int64_t>(AText);
}
