#pragma once

#include "TTextReader.h"

#include <QByteArray>
#include <vector>

// The parser's character source: a TTextReader with a push-back store.
// Characters given back are read again first, in the order they were read.
class TXmlReaderStream {
public:
    explicit TXmlReaderStream(TTextReader& reader) : reader_(reader) {}

    bool Eof() { return back_.empty() && reader_.AtEnd(); }
    // The next character, or -1 at the end of input.
    int ReadChar()
    {
        if (!back_.empty()) {
            const int c = static_cast<unsigned char>(back_.back());
            back_.pop_back();
            return c;
        }
        return reader_.Read();
    }
    int PeekChar();
    void PutBack(char c) { back_.push_back(c); }
    void PutBack(const char* text, qsizetype size);
    // Skips characters up to and including code 32.
    void SkipBlanks();
    // Consumes `literal` when it comes next; otherwise gives back what was read.
    bool Match(const char* literal);

    // Appends characters to `out` up to the first one for which `stop` holds,
    // which is given back. False when the input ended first.
    template <typename Stop>
    bool ReadUntil(QByteArray& out, Stop stop)
    {
        while (!back_.empty()) {
            const char c = back_.back();
            if (stop(c))
                return true;
            back_.pop_back();
            out.append(c);
        }
        for (;;) {
            const std::string_view window = reader_.Window();
            if (window.empty())
                return false;
            size_t i = 0;
            while (i < window.size() && !stop(window[i]))
                ++i;
            out.append(window.data(), qsizetype(i));
            reader_.Skip(qsizetype(i));
            if (i < window.size())
                return true;
        }
    }
    // Appends characters to `out` up to `terminator`, which is consumed and
    // not appended. False when the input ended first.
    bool ReadUntilLiteral(QByteArray& out, const char* terminator);

private:
    TTextReader& reader_;
    std::vector<char> back_;  // next character last
};

inline bool IsXmlBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}
