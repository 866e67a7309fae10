/*
 * Turns a stream of ESC/POS printer bytes into a transcript of text lines, feeds, images and cuts,
 * and answers status requests on the way. Feed buffers what arrives and calls Step for one command
 * at a time; Step returns the bytes it used, or 0 if the command is not complete yet. Text
 * collects in line_ and becomes an entry, with the style then in force, when something prints the
 * line. Long data that is not kept is passed over through skip_ without being buffered. Limits on
 * entries, text and image bytes bound what a long stream can store.
 */
#include "EscPosDecoder.h"

#include <algorithm>
#include <array>

namespace PrinterSim {

namespace {

constexpr uint8_t LF = 0x0A, CR = 0x0D, HT = 0x09, FF = 0x0C, DLE = 0x10, ESC = 0x1B, GS = 0x1D, FS = 0x1C;

// Code page 850 (Multilingual Latin 1), bytes 0x80 to 0xFF.
constexpr std::array<char32_t, 128> kPc850 = {
    U'Ç',      U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å', //
    U'É',      U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'ø', U'£', U'Ø', U'×', U'ƒ', //
    U'á',      U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'®', U'¬', U'½', U'¼', U'¡', U'«', U'»', //
    U'░',      U'▒', U'▓', U'│', U'┤', U'Á', U'Â', U'À', U'©', U'╣', U'║', U'╗', U'╝', U'¢', U'¥', U'┐', //
    U'└',      U'┴', U'┬', U'├', U'─', U'┼', U'ã', U'Ã', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'¤', //
    U'ð',      U'Ð', U'Ê', U'Ë', U'È', U'ı', U'Í', U'Î', U'Ï', U'┘', U'┌', U'█', U'▄', U'¦', U'Ì', U'▀', //
    U'Ó',      U'ß', U'Ô', U'Ò', U'õ', U'Õ', U'µ', U'þ', U'Þ', U'Ú', U'Û', U'Ù', U'ý', U'Ý', U'¯', U'´', //
    U'\u00AD', U'±', U'‗', U'¾', U'¶', U'§', U'÷', U'¸', U'°', U'¨', U'·', U'¹', U'³', U'²', U'■', U'\u00A0'};

// Windows-1252, bytes 0x80 to 0x9F (0xA0 to 0xFF are Latin-1); U+FFFD where the page has none.
constexpr std::array<char32_t, 32> kWpc1252Low = {
    U'€',      U'\uFFFD', U'‚', U'ƒ', U'„', U'…', U'†', U'‡', U'ˆ', U'‰', U'Š', U'‹', U'Œ', U'\uFFFD', U'Ž', U'\uFFFD',
    U'\uFFFD', U'‘',      U'’', U'“', U'”', U'•', U'–', U'—', U'˜', U'™', U'š', U'›', U'œ', U'\uFFFD', U'ž', U'Ÿ'};

// Writes one code point as one to four bytes. For é (0xE9) the second branch gives 0xC0 | 3 and
// 0x80 | 0x29, which is C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A status byte of DLE EOT: bit 1 and bit 4 are always set, bits 0 and 7 never.
constexpr uint8_t kStatusBase = 0x12;

const char* AlignName(Align align)
{
    switch (align) {
    case Align::Left: return "left";
    case Align::Centre: return "centre";
    case Align::Right: return "right";
    }
    return "left";
}

} // namespace

// Gives one line of the transcript. Left alignment, normal weight and single size are left out for
// text, so a plain line is just text "..." and a styled one reads like text "Total" right bold
// x2x1.
std::string TranscriptEntry::Describe() const
{
    switch (kind) {
    case Kind::Text: {
        std::string out = "text \"" + text + "\"";
        if (align != Align::Left) out += std::string(" ") + AlignName(align);
        if (bold) out += " bold";
        if (widthScale != 1 || heightScale != 1)
            out += " x" + std::to_string(widthScale) + "x" + std::to_string(heightScale);
        return out;
    }
    // A feed is measured either in dots or in lines; dots other than 0 take precedence.
    case Kind::Feed: return dots ? "feed " + std::to_string(dots) + " dots" : "feed " + std::to_string(lines);
    case Kind::Image: {
        std::string out = "image " + std::to_string(width) + "x" + std::to_string(height) + " " + AlignName(align);
        // An image without pixels is one that RasterImage noted but did not keep.
        if (!pixels) out += " (dropped)";
        return out;
    }
    case Kind::Cut: return partial ? "cut partial" : "cut full";
    }
    return {};
}

std::string EscPosDecoder::Transcript() const
{
    std::string out;
    for (const auto& entry : entries_) out += entry.Describe() + "\n";
    return out;
}

// Bytes below 0x80 are the same on each page. Byte 0x82 on page 2 is entry 2 of the table, é. A
// page not listed here gives U+FFFD for high bytes, and that includes page 0, which Reset selects.
char32_t EscPosDecoder::DecodeHigh(int page, uint8_t byte)
{
    if (byte < 0x80) return byte;
    switch (page) {
    case 2: return kPc850[byte - 0x80];
    case 19: return byte == 0xD5 ? U'€' : kPc850[byte - 0x80]; // PC858: 850 with the euro sign
    case 16: return byte < 0xA0 ? kWpc1252Low[byte - 0x80] : char32_t(byte);
    default: return U'\uFFFD';
    }
}

// Drops the text not yet printed and returns to the default style. Entries already made stay, and
// so do the totals of text and image bytes, since those limit the transcript as a whole and not
// one job.
void EscPosDecoder::Reset()
{
    line_.clear();
    lineBytes_ = 0;
    codePage_ = 0;
    align_ = Align::Left;
    bold_ = false;
    widthScale_ = heightScale_ = 1;
}

void EscPosDecoder::AddEntry(TranscriptEntry entry)
{
    // Once the transcript is full, further entries are dropped without notice and decoding goes
    // on, so status requests are still answered.
    if (entries_.size() < MaxEntries) entries_.push_back(std::move(entry));
}

// Joins line feeds that follow each other into one entry: two empty lines become "feed 2". Feeds
// in dots are kept apart. Zero or less adds nothing, which ESC d relies on when the printed line
// has already used up its count.
void EscPosDecoder::AddFeedLines(int lines)
{
    if (lines <= 0) return;
    if (!entries_.empty() && entries_.back().kind == TranscriptEntry::Kind::Feed && entries_.back().dots == 0) {
        entries_.back().lines += lines;
        return;
    }
    TranscriptEntry feed;
    feed.kind = TranscriptEntry::Kind::Feed;
    feed.lines = lines;
    AddEntry(std::move(feed));
}

// Ends the current line; without text it is a feed of one line. The style is read here and not
// when the text came in, so a line has one style, the last one set before it was printed.
void EscPosDecoder::PrintLine()
{
    if (line_.empty()) return AddFeedLines(1);
    TranscriptEntry entry;
    entry.kind = TranscriptEntry::Kind::Text;
    entry.text = std::move(line_);
    entry.align = align_;
    entry.bold = bold_;
    entry.widthScale = widthScale_;
    entry.heightScale = heightScale_;
    AddEntry(std::move(entry));
    // A string that was moved from has no defined content, so it is cleared before the next line
    // is collected.
    line_.clear();
    lineBytes_ = 0;
}

// Returns false, and drops the byte, when the line or the whole transcript has reached its limit.
// The limits count printer bytes, not the UTF-8 bytes they turn into.
bool EscPosDecoder::AddText(uint8_t byte)
{
    if (lineBytes_ >= MaxLineBytes || textBytes_ >= MaxTextBytesTotal) return false;
    ++lineBytes_;
    ++textBytes_;
    AppendUtf8(line_, DecodeHigh(codePage_, byte));
    return true;
}

void EscPosDecoder::Feed(const uint8_t* data, size_t size, const PrinterStatus& status, std::string& replies)
{
    // Whenever skip_ is above 0 here, pending_ is empty, because the loop below ran to its end.
    // The rest of the skipped data can therefore be taken straight off the new bytes.
    if (skip_ > 0) {
        const size_t n = std::min(skip_, size);
        skip_ -= n;
        data += n;
        size -= n;
    }
    pending_.insert(pending_.end(), data, data + size);
    size_t at = 0;
    while (at < pending_.size()) {
        const size_t used = Step(pending_.data() + at, pending_.size() - at, status, replies);
        // The command is not complete. Its bytes stay in pending_ and are read again from the
        // start next time, so Step must not change anything before it returns 0.
        if (used == 0) break;
        at += used;
        if (skip_ > 0) {
            const size_t n = std::min(skip_, pending_.size() - at);
            skip_ -= n;
            at += n;
        }
    }
    // Removes the used bytes once at the end instead of after each command, which would move the
    // buffer every time.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

size_t EscPosDecoder::RasterImage(const uint8_t* p, size_t n)
{
    // GS v 0 m xL xH yL yH d1...dk, k = (xL + xH*256) * (yL + yH*256)
    if (n < 8) return 0;
    // The mask makes the digits '0' to '3' work like the values 0 to 3.
    const int mode = p[3] & 0x03;
    const int widthBytes = p[4] + p[5] * 256;
    const int height = p[6] + p[7] * 256;
    // Multiplied as size_t because 65535 * 65535 does not fit an int.
    const size_t k = static_cast<size_t>(widthBytes) * static_cast<size_t>(height);
    // Decided from the header alone, so an image that is too big is never buffered. An image with
    // no width or height also counts as not kept, and so does one that finds the transcript full.
    const bool keep = widthBytes > 0 && height > 0 && widthBytes <= MaxImageWidthBytes && height <= MaxImageHeight
        && imageBytes_ + k <= MaxImageBytesTotal && entries_.size() < MaxEntries;
    TranscriptEntry entry;
    entry.kind = TranscriptEntry::Kind::Image;
    entry.width = widthBytes * 8;
    entry.height = height;
    entry.align = align_;
    entry.widthScale = (mode & 1) ? 2 : 1;
    entry.heightScale = (mode & 2) ? 2 : 1;
    if (!keep) {
        // Too big to keep: noted without its dots, its data skipped as it comes.
        if (!line_.empty()) PrintLine();
        AddEntry(std::move(entry));
        skip_ = k;
        return 8;
    }
    // Waits until the whole image has arrived. Nothing has been stored so far, so starting again
    // from the header does no harm.
    if (n < 8 + k) return 0;
    // One byte per dot, eight times the packed size; imageBytes_ counts the packed bytes.
    auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(entry.width) * height);
    for (int y = 0; y < height; ++y)
        for (int xb = 0; xb < widthBytes; ++xb) {
            // Rows come one after another and the highest bit is the leftmost dot: 0x80 sets the
            // first of eight.
            const uint8_t bits = p[8 + static_cast<size_t>(y) * widthBytes + xb];
            for (int bit = 0; bit < 8; ++bit)
                (*pixels)[static_cast<size_t>(y) * entry.width + xb * 8 + bit] = (bits >> (7 - bit)) & 1;
        }
    imageBytes_ += k;
    entry.pixels = std::move(pixels);
    // A raster image prints the text before it on a line of its own.
    if (!line_.empty()) PrintLine();
    AddEntry(std::move(entry));
    return 8 + k;
}

size_t EscPosDecoder::Step(const uint8_t* p, size_t n, const PrinterStatus& status, std::string& replies)
{
    const uint8_t c = p[0];
    // Skips a command whose length is given by a 16-bit count at p[at], p[at + 1].
    auto skipCounted = [&](size_t at) -> size_t {
        // With at = 3 the command takes 5 bytes, and a count of 3, 0 then skips three more.
        if (n < at + 2) return 0;
        skip_ = static_cast<size_t>(p[at] + p[at + 1] * 256);
        return at + 2;
    };
    if (c >= 0x20) {
        // The result is ignored on purpose: text beyond the limit is still used up, it just leaves
        // no trace.
        AddText(c);
        return 1;
    }
    switch (c) {
    case LF: PrintLine(); return 1;
    case FF: PrintLine(); return 1;
    // Does nothing, so CR LF prints one line and not two.
    case CR: return 1;
    case HT: // to the next multiple of 8 characters
        // Adds at least one space: from column 3 it goes to 8, from 8 to 16. A false from AddText
        // ends the loop, since at the limit the column would no longer move.
        while (AddText(' ') && lineBytes_ % 8 != 0) {
        }
        return 1;
    case DLE: {
        if (n < 2) return 0;
        if (p[1] == 0x04) { // DLE EOT n: real-time status
            if (n < 3) return 0;
            // The bits are added to the fixed ones, so paper out with the drawer open answers 0x1E
            // to request 1. A request outside 1 to 4 is used up without an answer.
            uint8_t answer = kStatusBase;
            switch (p[2]) {
            case 1: answer |= (status.paperOut ? 0x08 : 0) | (status.drawerOpen ? 0x04 : 0); break;
            case 2: answer |= status.paperOut ? 0x28 : 0; break; // offline: paper end stop
            case 3: break;
            case 4: answer |= status.paperOut ? 0x6C : 0; break;
            default: return 3;
            }
            replies.push_back(static_cast<char>(answer));
            return 3;
        }
        if (p[1] == 0x05) return n < 3 ? 0 : 3; // DLE ENQ n
        if (p[1] == 0x14) return n < 5 ? 0 : 5; // DLE DC4 fn m t
        // An unknown DLE sequence gives up the DLE alone; the byte after it is read as the start
        // of something new.
        return 1;
    }
    case ESC: {
        if (n < 2) return 0;
        const uint8_t f = p[1];
        // For commands with a single parameter: waits for the byte, then applies it, so a split
        // command takes effect once.
        auto one = [&](auto apply) -> size_t {
            if (n < 3) return 0;
            apply(p[2]);
            return 3;
        };
        switch (f) {
        case '@': Reset(); return 2;
        // Text already in the line was converted when it came in, so a change of page affects
        // later bytes only.
        case 't': return one([&](uint8_t v) { codePage_ = v; });
        case 'E': return one([&](uint8_t v) { bold_ = v & 1; });
        case 'a':
            return one([&](uint8_t v) {
                // Accepts 0 to 2 as values or digits. The change is ignored while the line has
                // text, so alignment can be set at the start of a line only.
                const int a = v >= '0' ? v - '0' : v;
                if (a >= 0 && a <= 2 && line_.empty()) align_ = static_cast<Align>(a);
            });
        case '!':
            return one([&](uint8_t v) {
                // Sets all three properties at once: 0x38 is bold in double height and width, and
                // 0 clears them.
                bold_ = v & 0x08;
                heightScale_ = (v & 0x10) ? 2 : 1;
                widthScale_ = (v & 0x20) ? 2 : 1;
            });
        case 'd':
            return one([&](uint8_t v) {
                // Printing the text uses up the first of the lines. ESC d 3 gives "feed 3" on an
                // empty line, but the text and then "feed 2" otherwise.
                if (line_.empty()) return AddFeedLines(v);
                PrintLine();
                AddFeedLines(v - 1);
            });
        case 'J':
            return one([&](uint8_t v) {
                if (!line_.empty()) PrintLine();
                TranscriptEntry feed;
                feed.kind = TranscriptEntry::Kind::Feed;
                feed.dots = v;
                if (v) AddEntry(std::move(feed));
            });
        case 'i':
        case 'm': {
            // Text still waiting is printed first, so that it ends up before the cut.
            if (!line_.empty()) PrintLine();
            TranscriptEntry cut;
            cut.kind = TranscriptEntry::Kind::Cut;
            cut.partial = true;
            AddEntry(std::move(cut));
            return 2;
        }
        // From here on come commands without effect on the transcript. Their lengths still matter:
        // with a wrong one, parameter bytes would be printed as text.
        case '2':
        case '<':
        case 'L':
        case 'S': return 2;
        case '-':
        case '3':
        case ' ':
        case 'G':
        case 'M':
        case 'R':
        case 'U':
        case 'V':
        case '{':
        case 'r':
        case '=':
        case 'e':
        case '%':
        case 'T': return n < 3 ? 0 : 3;
        case 'c': return n < 4 ? 0 : 4; // ESC c 3 n, ESC c 4 n, ESC c 5 n
        case '$':
        case '\\': return n < 4 ? 0 : 4; // positions
        case 'p': return n < 5 ? 0 : 5;  // drawer pulse
        case '(': return skipCounted(3); // ESC ( fn pL pH ...
        case 'D': {                      // tab positions, ended by NUL
            // Looks for the closing NUL among 33 bytes. Without one there, 35 bytes are used up,
            // so a missing NUL cannot hold up the stream for good.
            for (size_t i = 2; i < n && i < 2 + 33; ++i)
                if (p[i] == 0) return i + 1;
            return n < 2 + 33 ? 0 : 2 + 33;
        }
        case '*': { // ESC * m nL nH data: a bit-image column block, not kept
            if (n < 5) return 0;
            const size_t columns = p[3] + p[4] * 256;
            // Modes 32 and 33 send three bytes per column, so 200 columns are 600 bytes.
            skip_ = (p[2] == 32 || p[2] == 33) ? columns * 3 : columns;
            return 5;
        }
        default: ++unknown_; return 2;
        }
    }
    case GS: {
        if (n < 2) return 0;
        const uint8_t f = p[1];
        switch (f) {
        case '!':
            if (n < 3) return 0;
            // The high half is the width and the low half the height, stored one less than the
            // factor: 0x11 is double both ways.
            widthScale_ = ((p[2] >> 4) & 7) + 1;
            heightScale_ = (p[2] & 7) + 1;
            return 3;
        case 'V': {
            if (n < 3) return 0;
            const uint8_t m = p[2];
            size_t used = 3;
            int feedDots = 0;
            // From 65 on a further byte gives a feed before the cut: 66 followed by 30 is a feed
            // of 30 dots and a partial cut.
            if (m >= 65) {
                if (n < 4) return 0;
                used = 4;
                feedDots = p[3];
            }
            if (!line_.empty()) PrintLine();
            if (feedDots) {
                TranscriptEntry feed;
                feed.kind = TranscriptEntry::Kind::Feed;
                feed.dots = feedDots;
                AddEntry(std::move(feed));
            }
            TranscriptEntry cut;
            cut.kind = TranscriptEntry::Kind::Cut;
            cut.partial = (m == 1 || m == 49 || m == 66 || m == 98 || m == 104);
            AddEntry(std::move(cut));
            return used;
        }
        case 'v':
            if (n < 3) return 0;
            if (p[2] != '0') {
                ++unknown_;
                return 3;
            }
            return RasterImage(p, n);
        case 'r': { // GS r n: paper or drawer status
            if (n < 3) return 0;
            const uint8_t v = p[2];
            if (v == 1 || v == 49) replies.push_back(static_cast<char>(status.paperOut ? 0x0F : 0x00));
            if (v == 2 || v == 50) replies.push_back(static_cast<char>(status.drawerOpen ? 0x01 : 0x00));
            return 3;
        }
        case 'k': { // GS k m ...: barcodes, not printed here
            if (n < 3) return 0;
            const uint8_t m = p[2];
            // Types up to 6 end their data with NUL, looked for within 256 bytes. The others give
            // a length byte, and their data is skipped.
            if (m <= 6) {
                for (size_t i = 3; i < n && i < 3 + 256; ++i)
                    if (p[i] == 0) return i + 1;
                return n < 3 + 256 ? 0 : 3 + 256;
            }
            if (n < 4) return 0;
            skip_ = p[3];
            return 4;
        }
        case '(': return skipCounted(3); // GS ( fn pL pH ...
        case '8':                        // GS 8 L p1 p2 p3 p4 ...: 32-bit count
            if (n < 7) return 0;
            // Widened before shifting, as a high byte shifted by 24 would not fit an int.
            skip_ = static_cast<size_t>(p[3]) | (static_cast<size_t>(p[4]) << 8) | (static_cast<size_t>(p[5]) << 16)
                | (static_cast<size_t>(p[6]) << 24);
            return 7;
        case '*': // GS * x y data: downloaded image, x*y*8 bytes
            if (n < 4) return 0;
            skip_ = static_cast<size_t>(p[2]) * p[3] * 8;
            return 4;
        case 'L':
        case 'W':
        case 'P':
        case '$':
        case '\\': return n < 4 ? 0 : 4;
        case 'B':
        case 'b':
        case 'H':
        case 'h':
        case 'w':
        case 'f':
        case 'a':
        case 'I':
        case '/':
        case 'E': return n < 3 ? 0 : 3;
        default: ++unknown_; return 2;
        }
    }
    // FS commands change nothing here and are used up by length so that their parameters are not
    // taken for text.
    case FS: {
        if (n < 2) return 0;
        switch (p[1]) {
        case '&':
        case '.': return 2;
        case 'p': return n < 4 ? 0 : 4;
        case 'C':
        case '!':
        case '-':
        case 'W': return n < 3 ? 0 : 3;
        case '(': return skipCounted(3);
        default: ++unknown_; return 2;
        }
    }
    default: return 1; // NUL and other control bytes: nothing
    }
}

} // namespace PrinterSim
