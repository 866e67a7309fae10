// The stand-in printer's interpreter on bytes written by hand from the ESC/POS command set.
#include "EscPosDecoder.h"

#include <gtest/gtest.h>

#include <string>

using namespace PrinterSim;
using namespace std::string_literals;

namespace {

// Each call starts from a new decoder, so no code page or style leaks between cases. The answers
// replace what `replies` held before. Text without a line end does not show in the transcript.
std::string Decode(const std::string& bytes, PrinterStatus status = {}, std::string* replies = nullptr)
{
    EscPosDecoder decoder;
    std::string answers;
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), status, answers);
    if (replies) *replies = answers;
    return decoder.Transcript();
}

// Strings joined with + rather than one literal: in "\x1b" followed directly by E, a or d, the
// letter would be read as a further hex digit.
const std::string ESC = "\x1b", GS = "\x1d", DLE = "\x10";

// A 16 x 2 dot raster image: GS v 0 m xL xH yL yH and 4 bytes of dots.
std::string Image16x2()
{
    // The s suffix keeps the zero bytes, at the first of which a plain literal would end. The
    // width is given in bytes: 2 make 16 dots, and 2 x 2 rows make the 4 data bytes.
    return GS + "v0" + "\0\x02\0\x02\0\xff\x00\x0f\xf0"s;
}

struct Case {
    const char* name;
    std::string bytes;
    std::string transcript;
};

class DecoderCases : public ::testing::TestWithParam<Case> {};

TEST_P(DecoderCases, GivesTheTranscript)
{
    EXPECT_EQ(Decode(GetParam().bytes), GetParam().transcript);
}

// In FeedsAddUp the first line end prints A, the other two and ESC d 2 merge into feed 4; ESC d 3
// spends one of its lines on printing B, which leaves feed 2. The name of each case becomes part
// of the test name, so it must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    EscPos, DecoderCases,
    ::testing::Values(
        Case{"Wpc1252", ESC + "t\x10" + "Caf\xe9 \x80 \x9c" + "uf\n", "text \"Café € œuf\"\n"},
        Case{"Pc858", ESC + "t\x13" + "\x82t\x82 \xd5\n", "text \"été €\"\n"},
        Case{"PowerOnPageLacksAccents", "\xe9\n", "text \"\xef\xbf\xbd\"\n"},
        Case{"ResetReturnsToFirstPage", ESC + "t\x10" + ESC + "@\xe9\n", "text \"\xef\xbf\xbd\"\n"},
        Case{"FeedsAddUp", "A\n\n\n" + ESC + "d\x02" + "B" + ESC + "d\x03",
             "text \"A\"\nfeed 4\ntext \"B\"\nfeed 2\n"},
        Case{"StylesAndAlignment", ESC + "a\x01" + ESC + "E\x01" + "T\n" + ESC + "a\x00"s + ESC + "E\x00"s + GS + "!\x11" + "W\n",
             "text \"T\" centre bold\ntext \"W\" x2x2\n"},
        Case{"CentredImage", ESC + "a1" + Image16x2() + ESC + "a0", "image 16x2 centre\n"},
        Case{"Cuts", GS + "V\x00"s + GS + "V1" + GS + "VB\x05", "cut full\ncut partial\nfeed 5 dots\ncut partial\n"},
        Case{"UnkeptCommandsAreSkipped",
             GS + "(k" + std::string("\x03\x00", 2) + "1C\x03" + ESC + "p" + std::string("\x00\x19\xfa", 3) + "OK\n",
             "text \"OK\"\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Every command, the image data included, gets split at each byte. The variable c lives for one
// round only, so the decoder has to copy what it keeps of an unfinished command. The expected
// transcript comes from the same bytes in one call, so this checks only that the two agree.
TEST(Decoder, InputCutAnywhereGivesTheSameTranscript)
{
    const std::string bytes = ESC + "@" + ESC + "t\x10" + "Total 12,50 \x80\n" + ESC + "a\x01" + Image16x2() + GS + "(k"
        + std::string("\x03\x00", 2) + "1C\x03" + "\n\n" + GS + "V\x00"s + DLE + "\x04\x01";
    const std::string whole = Decode(bytes);
    EscPosDecoder decoder;
    std::string replies;
    for (char c : bytes) decoder.Feed(reinterpret_cast<const uint8_t*>(&c), 1, {}, replies);
    EXPECT_EQ(decoder.Transcript(), whole);
    EXPECT_EQ(replies, "\x12");
    EXPECT_FALSE(decoder.LinePending());
}

// One answer byte per query, in the order asked. Without paper the first changes from 0x12 to 0x1a
// and the second from 0x12 to 0x7e.
TEST(Decoder, AnswersTheStatusQueryWithTheStateOfThePaper)
{
    std::string replies;
    Decode(DLE + "\x04\x01" + DLE + "\x04\x04", {}, &replies);
    EXPECT_EQ(replies, "\x12\x12");
    PrinterStatus empty;
    empty.paperOut = true;
    Decode(DLE + "\x04\x01" + DLE + "\x04\x04", empty, &replies);
    EXPECT_EQ(replies, "\x1a\x7e");
}

// The width bytes 0x2c 0x01 mean 44 + 256 = 300 bytes, or 2400 dots, above the limit of 256 bytes.
// Skipping too few bytes would show as a feed before "after", too many would eat into the word.
TEST(Decoder, ImageBeyondTheBoundIsNotedAndItsDataSkipped)
{
    // 300 bytes wide, 3 rows: wider than the printer keeps; its 900 bytes of data hold "\n"s
    // that must not be read as text.
    const std::string bytes = GS + "v0" + std::string("\0\x2c\x01\x03\0", 5) + std::string(900, '\n') + "after\n";
    EXPECT_EQ(Decode(bytes), "image 2400x3 left (dropped)\ntext \"after\"\n");
}

} // namespace
