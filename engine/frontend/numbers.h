// Reading the numbers of UCI commands and the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The whole text as a signed decimal number (an optional '+' or '-', then digits only) that fits
// the type; nothing when the text is empty, holds anything else or is out of range.
[[nodiscard]] std::optional<int32_t> ParseInt32(std::string_view AText);
[[nodiscard]] std::optional<int64_t> ParseInt64(std::string_view AText);

// The same with a fall-back value for text that is not such a number.
[[nodiscard]] inline int32_t ParseInt32(std::string_view AText, int32_t ADefault) {
    return ParseInt32(AText).value_or(ADefault);
}
[[nodiscard]] inline int64_t ParseInt64(std::string_view AText, int64_t ADefault) {
    return ParseInt64(AText).value_or(ADefault);
}
