// Line-by-line reading of the core's text files: a bound on a line's length and the line's number for messages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

// Lines end with LF, CR LF or a lone CR (files from older systems); a run of CRs directly before an
// LF is one line end too (what a CR LF file gets from a second text-mode conversion), while CRs not
// followed by an LF each end a line. The last line of a file needs no line break. A line longer than
// kMaxLineBytes is refused instead of read without bound (a device such as /dev/zero is one endless
// line), so that no file makes a reader hold more than a line of that size.
class TextLineReader {
public:
    static constexpr std::size_t kMaxLineBytes = std::size_t(1) << 20;

    enum Status { Line, End, TooLong };

    explicit TextLineReader(std::istream& in) : m_in(in) {}

    // The next line without its line break. `number` counts the lines read, the refused one included.
    Status next(std::string& line)
    {
        line.clear();
        m_lineEnded = true;
        if (m_emptyLinesDue > 0) {
            --m_emptyLinesDue;
            ++m_number;
            return Line;
        }
        std::streambuf* buffer = m_in.rdbuf();
        if (!buffer)
            return End;
        using Traits = std::streambuf::traits_type;
        bool anything = false;
        for (;;) {
            const Traits::int_type c = buffer->sbumpc();
            if (Traits::eq_int_type(c, Traits::eof())) {
                if (!anything)
                    return End;
                m_lineEnded = false;
                return Line;
            }
            if (!anything) {
                anything = true;
                ++m_number;
            }
            const char ch = Traits::to_char_type(c);
            if (ch == '\n')
                break;
            if (ch == '\r') {
                std::int64_t moreCRs = 0;
                while (Traits::eq_int_type(buffer->sgetc(), Traits::to_int_type('\r'))) {
                    buffer->sbumpc();
                    ++moreCRs;
                }
                if (Traits::eq_int_type(buffer->sgetc(), Traits::to_int_type('\n')))
                    buffer->sbumpc();
                else
                    m_emptyLinesDue = moreCRs;
                break;
            }
            if (line.size() == kMaxLineBytes)
                return TooLong;
            line.push_back(ch);
        }
        return Line;
    }

    // Whether the line last read ended with a line break; the last line of a file may not (a file
    // cut there, or written without a final break).
    bool lastLineEnded() const { return m_lineEnded; }

    // The number of the line last read, from 1.
    std::int64_t number() const { return m_number; }

    // ", line <n>" for the messages that name where a file is faulty.
    std::string where() const { return ", line " + std::to_string(m_number); }

    // Editors of some systems begin a UTF-8 text with a byte-order mark; it is no part of the first
    // line's text. Drops it from the line just read when that line is the first.
    void dropByteOrderMark(std::string& line) const
    {
        if (m_number == 1)
            dropLeadingByteOrderMark(line);
    }
    static void dropLeadingByteOrderMark(std::string& text)
    {
        static const char mark[] = "\xEF\xBB\xBF";
        if (text.compare(0, 3, mark) == 0)
            text.erase(0, 3);
    }

    // The beginning of a file's first line after a byte-order mark, at most `length` bytes: where the
    // tag that names a file's format stands. No more of the file is read, however long that line.
    static std::string firstLineStart(std::istream& in, std::size_t length)
    {
        std::vector<char> buffer(length + 3 + 1, '\0');
        in.get(buffer.data(), std::streamsize(buffer.size()));
        std::string start(buffer.data(), static_cast<std::size_t>(in.gcount()));
        dropLeadingByteOrderMark(start);
        start.resize(std::min(start.size(), length));
        return start;
    }

    // A faulty line as a message quotes it: at most kQuotedBytes of it, then "...", with control
    // bytes written as \xNN, so that a box stays readable whatever file was chosen.
    static constexpr std::size_t kQuotedBytes = 60;
    static std::string quoted(const std::string& line)
    {
        static const char digits[] = "0123456789ABCDEF";
        std::string text = "\"";
        for (std::size_t i = 0; i < line.size() && i < kQuotedBytes; ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c < 0x20 || c == 0x7F) {
                text += "\\x";
                text += digits[c >> 4];
                text += digits[c & 0xF];
            } else {
                text += static_cast<char>(c);
            }
        }
        return text + (line.size() > kQuotedBytes ? "...\"" : "\"");
    }

    static std::string tooLongText() { return "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes"; }

private:
    std::istream& m_in;
    std::int64_t m_number = 0;
    std::int64_t m_emptyLinesDue = 0;  // lines ended by CRs that no LF followed, not yet handed out
    bool m_lineEnded = true;
};
