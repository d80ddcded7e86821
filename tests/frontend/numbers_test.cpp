/*
 * Checks that ParseInt32 and ParseInt64 read only whole decimal text with at most one leading
 * sign, no spaces, prefixes, fractions or trailing letters, within their type's range, returning
 * an empty optional otherwise.
 */
#include <gtest/gtest.h>

#include "frontend/numbers.h"

TEST(NumbersTest, OnlyWholeDecimalNumbersInRangeAreRead) {
    struct TCase {
        const char* Text;
        // Expected results per width; an empty value means that width refuses the text, e.g.
        // 2147483648 fits only 64 bits.
        std::optional<int64_t> As32;
        std::optional<int64_t> As64;
    };
    const std::optional<int64_t> None;
    const TCase Cases[] = {
        {"0", 0, 0},
        {"42", 42, 42},
        {"-17", -17, -17},
        {"+17", 17, 17},
        {"007", 7, 7},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483648LL, -2147483648LL},
        {"2147483648", None, 2147483648LL},
        {"9223372036854775807", None, 9223372036854775807LL},
        {"9223372036854775808", None, None},
        {"", None, None},
        {"-", None, None},
        {"+", None, None},
        {"+-3", None, None},
        {" 5", None, None},
        {"5 ", None, None},
        {"5x", None, None},
        {"0x10", None, None},
        {"1.5", None, None},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(ParseInt32(Case.Text), Case.As32);
        EXPECT_EQ(ParseInt64(Case.Text), Case.As64);
    }
    // With a second argument, that value comes back when the text is refused, while readable text
    // such as "-9" still wins over it.
    EXPECT_EQ(ParseInt32("abc", 16), 16);
    EXPECT_EQ(ParseInt64("-9", 3), -9);
}
