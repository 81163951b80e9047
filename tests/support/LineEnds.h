// The line ends text files arrive with, for the tables that every text reader must read alike.
#pragma once

#include <string>
#include <vector>

struct LineEndCase {
    const char* name;
    std::string (*convert)(const std::string& lfText);
};

namespace line_ends {

// Every LF of the text replaced by the line end that `pick` gives for the line's index.
template <class Pick>
std::string replaced(const std::string& lfText, Pick pick)
{
    std::string out;
    int line = 0;
    for (char c : lfText) {
        if (c == '\n')
            out += pick(line++);
        else
            out += c;
    }
    return out;
}

inline std::string lf(const std::string& t) { return t; }
inline std::string crlf(const std::string& t) { return replaced(t, [](int) { return "\r\n"; }); }
inline std::string cr(const std::string& t) { return replaced(t, [](int) { return "\r"; }); }
// A CR LF file converted once more in text mode.
inline std::string crcrlf(const std::string& t) { return replaced(t, [](int) { return "\r\r\n"; }); }
inline std::string mixed(const std::string& t)
{
    static const char* const ends[] = {"\r\r\n", "\n", "\r\n", "\r", "\r\r\r\n"};
    return replaced(t, [](int line) { return ends[line % 5]; });
}

}  // namespace line_ends

// LF, CR LF, a lone CR, CR CR LF and all of them mixed in one file.
inline std::vector<LineEndCase> lineEndCases()
{
    return {{"LF", &line_ends::lf},
            {"CR LF", &line_ends::crlf},
            {"CR", &line_ends::cr},
            {"CR CR LF", &line_ends::crcrlf},
            {"mixed", &line_ends::mixed}};
}
