/*
 * Reads more than one character at a time on top of a push-back store: peeking, skipping blanks
 * and matching literals take given-back characters first and turn to the reader once the store is
 * empty. The store is a stack, so text is given back last character first.
 */
#include "TXmlReaderStream.h"

#include <cstring>

int TXmlReaderStream::PeekChar()
{
    const int c = ReadChar();
    if (c >= 0)
        PutBack(char(c));
    return c;
}

void TXmlReaderStream::PutBack(const char* text, qsizetype size)
{
    for (qsizetype i = size - 1; i >= 0; --i)
        back_.push_back(text[i]);
}

void TXmlReaderStream::SkipBlanks()
{
    for (;;) {
        if (back_.empty()) {
            const std::string_view window = reader_.Window();
            size_t i = 0;
            while (i < window.size() && IsXmlBlank(window[i]))
                ++i;
            reader_.Skip(qsizetype(i));
            if (i < window.size() || window.empty())
                return;
            continue;
        }
        if (!IsXmlBlank(back_.back()))
            return;
        back_.pop_back();
    }
}

bool TXmlReaderStream::Match(const char* literal)
{
    // Keeps what must be given back on a mismatch, so a literal may have at most 16 characters.
    char read[16];
    const qsizetype length = qsizetype(std::strlen(literal));
    for (qsizetype i = 0; i < length; ++i) {
        const int c = ReadChar();
        if (c >= 0)
            read[i] = char(c);
        if (c != static_cast<unsigned char>(literal[i])) {
            PutBack(read, c >= 0 ? i + 1 : i);
            return false;
        }
    }
    return true;
}

bool TXmlReaderStream::ReadUntilLiteral(QByteArray& out, const char* terminator)
{
    const char first = terminator[0];
    for (;;) {
        if (!ReadUntil(out, [first](char c) { return c == first; }))
            return false;
        if (Match(terminator))
            return true;
        // The match failed, so its first character is ordinary text. Taking just one finds "]]>"
        // inside "]]]>", with one "]" appended.
        out.append(char(ReadChar()));
    }
}
