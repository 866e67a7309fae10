#pragma once
// The command interpreter of the stand-in receipt printer: it reads the bytes a till sends to an
// ESC/POS thermal printer and keeps what the printer would put on paper, as a transcript (text
// lines in the selected code page, feeds, images with their size, cuts), and the answers of the
// real-time status query. It is written from the public ESC/POS command set, not from the
// till's encoder, so that a mistake in one cannot hide in the other.
//
// Input comes from outside: it may stop in the middle of a command (the rest follows in the
// next call), and every size is bounded (line length, image size, transcript length); what
// goes beyond a bound is dropped as a real printer drops it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PrinterSim {

enum class Align { Left = 0, Centre = 1, Right = 2 };

struct TranscriptEntry {
    enum class Kind {
        Text,  // one printed line
        Feed,  // blank paper: `lines` empty lines, or `dots` dot lines (ESC J)
        Image, // a raster image of width x height dots
        Cut,   // full or partial cut
    };
    Kind kind = Kind::Text;
    std::string text; // Text: UTF-8
    int lines = 0;    // Feed
    int dots = 0;     // Feed
    int width = 0;    // Image, dots
    int height = 0;   // Image, dots
    bool partial = false;
    Align align = Align::Left;
    bool bold = false;
    int widthScale = 1; // character or image magnification
    int heightScale = 1;
    // Image: height rows of width dots, 1 = black; null when the image was too big to keep.
    std::shared_ptr<const std::vector<uint8_t>> pixels;

    // One line of text: `text "..."`, `feed 3`, `feed 24 dots`, `image 200x80 centre`,
    // `cut full`.
    std::string Describe() const;
};

struct PrinterStatus {
    bool paperOut = false;
    bool drawerOpen = false;
};

class EscPosDecoder {
public:
    // Bounds of what is kept.
    static constexpr size_t MaxLineBytes = 4096;
    static constexpr size_t MaxTextBytesTotal = 16u << 20;
    static constexpr size_t MaxEntries = 100000;
    static constexpr int MaxImageWidthBytes = 256; // 2048 dots
    static constexpr int MaxImageHeight = 8192;
    static constexpr size_t MaxImageBytesTotal = 4u << 20; // 32 million dots

    // Interprets `size` bytes; the answers of real-time status queries are appended to
    // `replies`, in order.
    void Feed(const uint8_t* data, size_t size, const PrinterStatus& status, std::string& replies);

    const std::vector<TranscriptEntry>& Entries() const { return entries_; }
    // Every entry described, one per line.
    std::string Transcript() const;
    // The code page selected with ESC t (0 after power-on or ESC @).
    int CodePage() const { return codePage_; }
    // Bytes of text left in the line buffer (not printed yet).
    bool LinePending() const { return !line_.empty(); }
    // Number of bytes the interpreter did not understand and skipped.
    size_t UnknownBytes() const { return unknown_; }

    // Decodes one byte above 0x7F in code page `page`; U+FFFD for a page this printer lacks.
    static char32_t DecodeHigh(int page, uint8_t byte);

private:
    // Interprets one command at the front of pending_ and answers how many bytes it took; 0 when
    // the command is not complete yet.
    size_t Step(const uint8_t* p, size_t n, const PrinterStatus& status, std::string& replies);
    void Reset();
    void PrintLine();
    void AddFeedLines(int lines);
    void AddEntry(TranscriptEntry entry);
    // False when the text went beyond a bound and was dropped.
    bool AddText(uint8_t byte);
    size_t RasterImage(const uint8_t* p, size_t n);

    std::vector<uint8_t> pending_;
    size_t skip_ = 0; // bytes of a dropped command still to come
    std::vector<TranscriptEntry> entries_;
    std::string line_; // UTF-8
    size_t lineBytes_ = 0;
    size_t imageBytes_ = 0;
    size_t textBytes_ = 0;
    size_t unknown_ = 0;
    int codePage_ = 0;
    Align align_ = Align::Left;
    bool bold_ = false;
    int widthScale_ = 1;
    int heightScale_ = 1;
};

} // namespace PrinterSim
