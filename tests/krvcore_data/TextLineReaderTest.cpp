// The line reader under every text reader of the core: where lines end, their numbers and whether
// the last one had its line break.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "krvcore/data/TextLineReader.h"

namespace {

struct ReadLine {
    std::string text;
    std::int64_t number;
    bool ended;
    bool operator==(const ReadLine& o) const { return text == o.text && number == o.number && ended == o.ended; }
};

std::ostream& operator<<(std::ostream& out, const ReadLine& line)
{
    std::string shown;
    for (char c : line.text)
        shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    return out << "{\"" << shown << "\", line " << line.number << (line.ended ? ", ended}" : ", not ended}");
}

std::vector<ReadLine> readAll(const std::string& bytes)
{
    std::istringstream in(bytes);
    TextLineReader reader(in);
    std::vector<ReadLine> lines;
    std::string line;
    while (reader.next(line) == TextLineReader::Line) {
        lines.push_back({line, reader.number(), reader.lastLineEnded()});
        if (lines.size() > 100)
            break;  // a reader that never ends
    }
    return lines;
}

}  // namespace

TEST(TextLineReader, LineEndsTable)
{
    const struct {
        const char* what;
        std::string bytes;
        std::vector<ReadLine> lines;
    } cases[] = {
        {"nothing", "", {}},
        {"LF", "1\n2\n", {{"1", 1, true}, {"2", 2, true}}},
        {"CR LF", "1\r\n2\r\n", {{"1", 1, true}, {"2", 2, true}}},
        {"lone CR", "1\r2\r", {{"1", 1, true}, {"2", 2, true}}},
        {"no break after the last line", "1\n2", {{"1", 1, true}, {"2", 2, false}}},
        {"no break after a CR-ended file's last line", "1\r2", {{"1", 1, true}, {"2", 2, false}}},
        // Each CR that no LF follows ends a line, so two of them leave an empty line between.
        {"two lone CRs: an empty line", "1\r\r2", {{"1", 1, true}, {"", 2, true}, {"2", 3, false}}},
        {"three lone CRs: two empty lines", "1\r\r\r2", {{"1", 1, true}, {"", 2, true}, {"", 3, true}, {"2", 4, false}}},
        {"lone CRs at the end", "1\r\r", {{"1", 1, true}, {"", 2, true}}},
        {"a lone CR alone", "\r", {{"", 1, true}}},
        // A run of CRs before an LF is one line end: a CR LF file converted once more in text mode.
        {"CR CR LF", "1\r\r\n2", {{"1", 1, true}, {"2", 2, false}}},
        {"CR CR CR LF", "1\r\r\r\n2", {{"1", 1, true}, {"2", 2, false}}},
        {"empty lines of LF and of CR LF", "\n1\r\n\r\n2\n", {{"", 1, true}, {"1", 2, true}, {"", 3, true}, {"2", 4, true}}},
        {"CR CR LF, then a lone CR", "1\r\r\n\r2", {{"1", 1, true}, {"", 2, true}, {"2", 3, false}}},
        {"lone CRs, then an LF of their own", "1\r\r\r\n\n2", {{"1", 1, true}, {"", 2, true}, {"2", 3, false}}},
        {"blanks and tabs stay in the line", " 1\t2 \r\n", {{" 1\t2 ", 1, true}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readAll(c.bytes), c.lines) << c.what;
}

TEST(TextLineReader, MessagesNameTheLineAfterEmptyLinesOfLoneCRs)
{
    std::istringstream in("a\r\r\rb\r\n");
    TextLineReader reader(in);
    std::string line;
    while (reader.next(line) == TextLineReader::Line && line != "b") {
    }
    EXPECT_EQ(line, "b");
    EXPECT_EQ(reader.where(), ", line 4");
    EXPECT_EQ(reader.next(line), TextLineReader::End);
    EXPECT_EQ(reader.next(line), TextLineReader::End);
}

TEST(TextLineReader, ALineBeyondTheBoundIsRefusedWithItsNumber)
{
    std::istringstream in("1\r\r" + std::string(TextLineReader::kMaxLineBytes + 1, '7') + "\n");
    TextLineReader reader(in);
    std::string line;
    EXPECT_EQ(reader.next(line), TextLineReader::Line);
    EXPECT_EQ(reader.next(line), TextLineReader::Line);
    EXPECT_EQ(reader.next(line), TextLineReader::TooLong);
    EXPECT_EQ(reader.number(), 3);
    EXPECT_LE(line.size(), TextLineReader::kMaxLineBytes);
}

// Where a file names its format: the first line's beginning, after a byte-order mark, never more
// than the tag's length, and no byte of the lines after it.
TEST(TextLineReader, FirstLineStartSkipsAByteOrderMark)
{
    const struct {
        const char* what;
        std::string bytes;
        std::string start;
    } cases[] = {
        {"a tag and more", "#TAG 2 (written by)\nnext\n", "#TAG 2"},
        {"a byte-order mark before the tag", "\xEF\xBB\xBF#TAG 2 (written by)\n", "#TAG 2"},
        {"a byte-order mark before a short line", "\xEF\xBB\xBF#T\nnext\n", "#T"},
        {"a line shorter than the tag", "#T\n#TAG 2\n", "#T"},
        {"a byte-order mark alone", "\xEF\xBB\xBF", ""},
        {"a mark after the first byte is text", "#\xEF\xBB\xBFTAG 2\n", "#\xEF\xBB\xBFTA"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_EQ(TextLineReader::firstLineStart(in, 6), c.start) << c.what;
    }
}
