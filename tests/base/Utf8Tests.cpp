/*
 * Runs a table of byte strings through Utf8::isValid and compares each answer with the expected
 * one. Accepted rows reach the edges of the surrogate gap and the last code point; rejected rows
 * break off early, use more bytes than needed or step past those edges.
 */
#include "base/Utf8.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    // The sv suffix carries the length, so "a\0b" arrives as three bytes instead of ending at the
    // zero.
    std::string_view bytes;
    bool valid;
    const char* what;
};

using namespace std::string_view_literals;

// Overlong rows decode to a real character: C0 BC carries the bits 00000 and 111100, which is
// 0x3C, '<', so only the length rule rejects it.
const Case cases[] = {
    { ""sv, true, "nothing" },
    { "Tape Glue"sv, true, "ASCII" },
    { "a\0b"sv, true, "a zero byte" },
    { "\xc3\xa9"sv, true, "two bytes, U+00E9" },
    { "\xe2\x82\xac"sv, true, "three bytes, U+20AC" },
    { "\xf0\x9f\x8e\xb8"sv, true, "four bytes, U+1F3B8" },
    { "\xed\x9f\xbf"sv, true, "U+D7FF, just below the surrogates" },
    { "\xee\x80\x80"sv, true, "U+E000, just above them" },
    { "\xf4\x8f\xbf\xbf"sv, true, "U+10FFFF, the last code point" },
    { "\x80"sv, false, "a stray continuation byte" },
    { "\xc3\x28"sv, false, "a lead byte without its continuation" },
    { "abc\xc3"sv, false, "cut off after a lead byte" },
    { "\xe2\x82"sv, false, "cut off inside three bytes" },
    { "\xf0\x9f\x8e"sv, false, "cut off inside four bytes" },
    { "\xc0\xbc"sv, false, "'<' in two bytes" },
    { "\xc1\xbf"sv, false, "U+007F in two bytes" },
    { "\xe0\x80\xaf"sv, false, "'/' in three bytes" },
    { "\xf0\x80\x80\xaf"sv, false, "'/' in four bytes" },
    { "\xed\xa0\x80"sv, false, "U+D800, a surrogate" },
    { "\xed\xbf\xbf"sv, false, "U+DFFF, a surrogate" },
    { "\xf4\x90\x80\x80"sv, false, "U+110000, beyond the last code point" },
    { "\xf8\x88\x80\x80\x80"sv, false, "a five-byte form" },
    { "\xff"sv, false, "a byte UTF-8 never uses" },
};
} // namespace

TEST (Utf8, TellsWellFormedTextFromEverythingElse)
{
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row, named
    // by its text.
    for (const auto& c : cases)
        EXPECT_EQ (Utf8::isValid (c.bytes), c.valid) << c.what;
}
