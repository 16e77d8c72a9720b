#include "TRtfReader.h"

#include "RtfBitmap.h"
#include "RtfCodePages.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QList>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Where the text of a group goes.
enum class Dest { Text, Skip, FontTable, FontName, ColorTable, Picture };

enum class PictKind { None, Dib, Png, Jpeg };

// The control words the reader acts on; every other word is Other.
enum class Word : unsigned char {
    Other,
    // Destinations whose content is not text of the message.
    Skipped,
    Bin, FontTable, ColorTable, Pict, Shppict, Blipuid,
    Dibitmap, PngBlip, JpegBlip, OtherPicture,
    F, Fcharset, Cpg, Red, Green, Blue,
    Ansicpg, Deff, Par, Line, Tab, U, Uc, B, I, Ul, Ulnone, Cf, Fs, Plain, Pard, Li,
    Emdash, Endash, Lquote, Rquote, Ldblquote, Rdblquote, Bullet
};

// What a group inherits from its parent and restores on its end.
struct State
{
    Dest dest = Dest::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int colour = 0;
    int halfPoints = 0;
    int font = -1;
    int ucSkip = 1;
    int leftTwips = 0;
    // Set by \li: the paragraph's indent is the text's own, not the place's.
    bool leftExplicit = false;
};

// What a text's character format is made from.
struct FormatKey
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // Invalid when the text keeps the view's colour.
    QColor colour;
    int halfPoints = 0;
    QString family;

    bool operator==(const FormatKey&) const = default;
};

QTextCharFormat FormatOf(const FormatKey& key);

struct Font
{
    QString name;
    int codePage = 0;
    bool defined = false;
};

// The font table by number. Tables number their fonts 0, 1, 2, ...: those
// numbers index a plain array, which costs less to set up for every
// message than a hash; other numbers go to a hash.
class FontTable
{
public:
    // The font of that number, defined (empty) when it was not.
    Font& operator[](int number)
    {
        if (number >= 0 && number < kIndexed) {
            if (std::size_t(number) >= m_indexed.size())
                m_indexed.resize(std::size_t(number) + 1);
            Font& font = m_indexed[std::size_t(number)];
            font.defined = true;
            return font;
        }
        return m_other[number];
    }
    // nullptr when the table has no font of that number.
    const Font* Find(int number) const
    {
        if (number >= 0 && number < kIndexed) {
            const std::size_t at = std::size_t(number);
            return at < m_indexed.size() && m_indexed[at].defined ? &m_indexed[at] : nullptr;
        }
        const auto it = m_other.constFind(number);
        return it == m_other.cend() ? nullptr : &*it;
    }

private:
    static constexpr int kIndexed = 256;
    std::vector<Font> m_indexed;
    QHash<int, Font> m_other;
};

class Parser
{
public:
    Parser(const TRtfLimits& limits, QTextCursor& cursor, TRtfOutput& out)
        : m_limits(limits), m_cursor(cursor), m_out(out)
    {
    }

    void Run(QByteArrayView rtf);

private:
    void GroupOpen();
    void GroupClose();
    void ControlWord(Word word, bool hasParam, int param);
    void ControlSymbol(char symbol);
    void TextByte(char byte);
    void TextBytes(QByteArrayView bytes);
    const char* PictureData(const char* p, const char* end);
    void HexByte(uchar byte);
    void Unicode(int code);
    void AppendText(const QString& text);
    void FlushBytes();
    void FlushText();
    void Paragraph();
    void ApplyBlockFormat();
    QTextCharFormat CharFormat() const;
    int CodePage() const;
    void EndFontEntry();
    void EndPicture();

    const TRtfLimits& m_limits;
    // The document the pictures' resources go to.
    QTextCursor& m_cursor;
    TRtfOutput& m_out;
    State m_state;
    std::vector<State> m_stack;
    // Groups past the depth limit are counted, not parsed.
    int m_overflowDepth = 0;
    int m_docCodePage = 1252;
    int m_defaultFont = 0;
    FontTable m_fonts;
    int m_fontEntry = -1;
    QByteArray m_fontName;
    QList<QColor> m_colours;
    bool m_colourSet = false;
    int m_red = 0, m_green = 0, m_blue = 0;
    // Characters still to skip after a \uN (its fallback).
    int m_skip = 0;
    // 8-bit text not yet decoded, in the code page it was written in.
    QByteArray m_bytes;
    int m_bytesCodePage = 0;
    QString m_text;
    QTextCharFormat m_textFormat;
    bool m_textFormatSet = false;
    // Picture being read.
    PictKind m_pictKind = PictKind::None;
    QByteArray m_pictData;
    bool m_pictBroken = false;
    int m_nibble = -1;
    // The stack depth of the last \\* seen.
    qsizetype m_starDepth = -1;
    bool m_done = false;
    // Counts changes of the font and colour tables and the document's
    // code page and default font, which the caches below depend on.
    quint64 m_tables = 0;
    // The code page and the character format last worked out, with what
    // they were worked out from: text comes character by character.
    mutable int m_codePageFont = 0;
    mutable quint64 m_codePageTables = ~quint64(0);
    mutable int m_codePage = 0;
    mutable State m_formatState;
    mutable quint64 m_formatTables = ~quint64(0);
    mutable QTextCharFormat m_format;
};

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr std::array<signed char, 256> kHexValues = [] {
    std::array<signed char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = -1;
    for (int i = 0; i < 10; ++i)
        table[std::size_t('0' + i)] = char(i);
    for (int i = 0; i < 6; ++i) {
        table[std::size_t('a' + i)] = char(10 + i);
        table[std::size_t('A' + i)] = char(10 + i);
    }
    return table;
}();

// Where a run of text bytes ends: at a control, a group or a line end
// (line ends in RTF are not text).
bool IsTextRunEnd(char c)
{
    return c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n';
}

int HexValue(char c)
{
    return kHexValues[uchar(c)];
}

struct WordName
{
    QByteArrayView name;
    Word word;
};

constexpr WordName kWords[] = {
    {"stylesheet", Word::Skipped}, {"info", Word::Skipped}, {"header", Word::Skipped}, {"headerl", Word::Skipped},
    {"headerr", Word::Skipped}, {"headerf", Word::Skipped}, {"footer", Word::Skipped}, {"footerl", Word::Skipped},
    {"footerr", Word::Skipped}, {"footerf", Word::Skipped}, {"footnote", Word::Skipped}, {"object", Word::Skipped},
    {"fldinst", Word::Skipped}, {"pntext", Word::Skipped}, {"pntxta", Word::Skipped}, {"pntxtb", Word::Skipped},
    {"listtable", Word::Skipped}, {"listoverridetable", Word::Skipped}, {"revtbl", Word::Skipped},
    {"rsidtbl", Word::Skipped}, {"generator", Word::Skipped}, {"xmlnstbl", Word::Skipped},
    {"themedata", Word::Skipped}, {"colorschememapping", Word::Skipped}, {"latentstyles", Word::Skipped},
    {"datastore", Word::Skipped}, {"filetbl", Word::Skipped}, {"nonshppict", Word::Skipped},
    {"bin", Word::Bin}, {"fonttbl", Word::FontTable}, {"colortbl", Word::ColorTable}, {"pict", Word::Pict},
    {"shppict", Word::Shppict}, {"blipuid", Word::Blipuid}, {"dibitmap", Word::Dibitmap},
    {"pngblip", Word::PngBlip}, {"jpegblip", Word::JpegBlip}, {"wmetafile", Word::OtherPicture},
    {"emfblip", Word::OtherPicture}, {"wbitmap", Word::OtherPicture}, {"macpict", Word::OtherPicture},
    {"pmmetafile", Word::OtherPicture}, {"f", Word::F}, {"fcharset", Word::Fcharset}, {"cpg", Word::Cpg},
    {"red", Word::Red}, {"green", Word::Green}, {"blue", Word::Blue}, {"ansicpg", Word::Ansicpg},
    {"deff", Word::Deff}, {"par", Word::Par}, {"line", Word::Line}, {"tab", Word::Tab}, {"u", Word::U},
    {"uc", Word::Uc}, {"b", Word::B}, {"i", Word::I}, {"ul", Word::Ul}, {"ulnone", Word::Ulnone},
    {"cf", Word::Cf}, {"fs", Word::Fs}, {"plain", Word::Plain}, {"pard", Word::Pard}, {"li", Word::Li},
    {"emdash", Word::Emdash}, {"endash", Word::Endash}, {"lquote", Word::Lquote}, {"rquote", Word::Rquote},
    {"ldblquote", Word::Ldblquote}, {"rdblquote", Word::Rdblquote}, {"bullet", Word::Bullet}};

// Longer words are cut to this many letters when read.
constexpr qsizetype kMaxWord = 32;

// Text carries a control word every few bytes: the names are looked up
// among those of the same length and first letter only.
Word LookupWord(QByteArrayView word)
{
    using Bucket = std::vector<WordName>;
    static const std::array<std::array<Bucket, 26>, kMaxWord + 1> buckets = [] {
        std::array<std::array<Bucket, 26>, kMaxWord + 1> table;
        for (const WordName& entry : kWords)
            table[std::size_t(entry.name.size())][std::size_t(entry.name[0] - 'a')].push_back(entry);
        return table;
    }();
    const char first = word.isEmpty() ? 0 : word[0];
    if (word.size() > kMaxWord || first < 'a' || first > 'z')
        return Word::Other;
    for (const WordName& entry : buckets[std::size_t(word.size())][std::size_t(first - 'a')])
        if (std::memcmp(entry.name.data(), word.data(), std::size_t(word.size())) == 0)
            return entry.word;
    return Word::Other;
}

void Parser::Run(QByteArrayView rtf)
{
    if (rtf.size() > m_limits.MaxInput)
        rtf = rtf.first(m_limits.MaxInput);
    const char* p = rtf.data();
    const char* const end = p + rtf.size();
    bool started = false;
    while (p < end && !m_done) {
        const char c = *p;
        if (c == '{') {
            ++p;
            GroupOpen();
            started = true;
        } else if (c == '}') {
            ++p;
            GroupClose();
        } else if (!started) {
            ++p; // blanks before the first group
        } else if (c == '\\') {
            ++p;
            if (p >= end)
                break;
            if (IsLetter(*p)) {
                const char* wordStart = p;
                while (p < end && IsLetter(*p) && p - wordStart < kMaxWord)
                    ++p;
                const Word word = LookupWord(QByteArrayView(wordStart, p - wordStart));
                bool hasParam = false;
                bool negative = false;
                qint64 value = 0;
                if (p < end && *p == '-' && p + 1 < end && IsDigit(p[1])) {
                    negative = true;
                    ++p;
                }
                while (p < end && IsDigit(*p)) {
                    hasParam = true;
                    if (value < 100000000)
                        value = value * 10 + (*p - '0');
                    ++p;
                }
                if (p < end && *p == ' ')
                    ++p;
                int param = int(negative ? -value : value);
                if (word == Word::Bin) {
                    // Raw data of the given length: dropped unread.
                    if (hasParam && param > 0)
                        p += qMin<qint64>(param, end - p);
                    continue;
                }
                if (m_overflowDepth == 0)
                    ControlWord(word, hasParam, param);
            } else if (*p == '\'') {
                ++p;
                int hi = p < end ? HexValue(*p) : -1;
                int lo = p + 1 < end ? HexValue(p[1]) : -1;
                if (hi >= 0 && lo >= 0) {
                    p += 2;
                    if (m_overflowDepth == 0)
                        HexByte(uchar(hi * 16 + lo));
                } else {
                    // A broken escape: the digits that are there go with it.
                    while (p < end && HexValue(*p) >= 0 && hi-- >= 0)
                        ++p;
                }
            } else {
                const char symbol = *p++;
                if (m_overflowDepth == 0)
                    ControlSymbol(symbol);
            }
        } else if (m_overflowDepth == 0 && m_state.dest == Dest::Picture) {
            p = PictureData(p, end);
        } else if (m_overflowDepth == 0 && m_state.dest == Dest::Text && m_skip == 0 && c != '\r' && c != '\n') {
            // A run of text bytes goes in at once: nothing in it changes
            // where text goes or in which code page.
            const char* runEnd = p + 1;
            while (runEnd < end && !IsTextRunEnd(*runEnd))
                ++runEnd;
            TextBytes(QByteArrayView(p, runEnd - p));
            p = runEnd;
        } else {
            ++p;
            if (m_overflowDepth == 0 && c != '\r' && c != '\n')
                TextByte(c);
        }
    }
    FlushText();
    if (m_state.leftExplicit)
        ApplyBlockFormat();
}

void Parser::GroupOpen()
{
    if (m_overflowDepth > 0 || int(m_stack.size()) >= m_limits.MaxDepth) {
        ++m_overflowDepth;
        return;
    }
    FlushBytes();
    // A group ends a \uN fallback (its own or a broken one).
    m_skip = 0;
    m_stack.push_back(m_state);
    // Groups inside a picture hold its properties, never its data.
    if (m_state.dest == Dest::Picture)
        m_state.dest = Dest::Skip;
}

void Parser::GroupClose()
{
    if (m_overflowDepth > 0) {
        --m_overflowDepth;
        return;
    }
    if (m_stack.empty()) {
        m_done = true;
        return;
    }
    FlushBytes();
    m_skip = 0;
    const Dest closing = m_state.dest;
    const State parent = m_stack.back();
    m_stack.pop_back();
    if (closing == Dest::FontName && parent.dest != Dest::FontName)
        EndFontEntry();
    if (closing == Dest::Picture)
        EndPicture();
    m_state = parent;
    if (m_stack.empty())
        m_done = true;
}

void Parser::ControlWord(Word word, bool hasParam, int param)
{
    State& s = m_state;
    // Formatting changes apply to the text after them.
    FlushBytes();
    // A control word counts as one character of a \uN fallback.
    if (m_skip > 0 && s.dest == Dest::Text) {
        --m_skip;
        return;
    }
    if (s.dest == Dest::Skip) {
        if (word == Word::Shppict && m_starDepth == qsizetype(m_stack.size()) && !m_stack.empty()
            && m_stack.back().dest == Dest::Text)
            s.dest = Dest::Text;
        return;
    }
    if (s.dest == Dest::Picture) {
        switch (word) {
        case Word::Dibitmap: m_pictKind = PictKind::Dib; break;
        case Word::PngBlip: m_pictKind = PictKind::Png; break;
        case Word::JpegBlip: m_pictKind = PictKind::Jpeg; break;
        case Word::OtherPicture: m_pictKind = PictKind::None; break;
        case Word::Skipped:
        case Word::Blipuid: s.dest = Dest::Skip; break;
        default: break;
        }
        return;
    }
    switch (word) {
    case Word::FontTable: s.dest = Dest::FontTable; return;
    case Word::ColorTable:
        s.dest = Dest::ColorTable;
        m_colours.clear();
        ++m_tables;
        m_colourSet = false;
        m_red = m_green = m_blue = 0;
        return;
    case Word::Pict:
        FlushText();
        s.dest = Dest::Picture;
        m_pictKind = PictKind::None;
        m_pictData.clear();
        m_pictBroken = false;
        m_nibble = -1;
        return;
    case Word::Skipped: s.dest = Dest::Skip; return;
    default: break;
    }
    if (s.dest == Dest::FontTable || s.dest == Dest::FontName) {
        if (word == Word::F && hasParam) {
            m_fontEntry = param;
            m_fontName.clear();
            m_fonts[param] = Font{{}, 0, true};
            ++m_tables;
            s.dest = Dest::FontName;
        } else if (word == Word::Fcharset && hasParam && m_fontEntry >= 0) {
            m_fonts[m_fontEntry].codePage = RtfCharsetCodePage(param);
            ++m_tables;
        } else if (word == Word::Cpg && hasParam && m_fontEntry >= 0) {
            m_fonts[m_fontEntry].codePage = param;
            ++m_tables;
        }
        return;
    }
    if (s.dest == Dest::ColorTable) {
        if (word == Word::Red)
            m_red = qBound(0, param, 255), m_colourSet = true;
        else if (word == Word::Green)
            m_green = qBound(0, param, 255), m_colourSet = true;
        else if (word == Word::Blue)
            m_blue = qBound(0, param, 255), m_colourSet = true;
        return;
    }

    // Document and text words; other words change nothing we keep.
    switch (word) {
    case Word::Ansicpg:
        if (hasParam) {
            m_docCodePage = param;
            ++m_tables;
        }
        break;
    case Word::Deff:
        if (hasParam) {
            m_defaultFont = param;
            ++m_tables;
        }
        break;
    case Word::Par: Paragraph(); break;
    case Word::Line: AppendText(QString(QChar::LineSeparator)); break;
    case Word::Tab: AppendText(QStringLiteral("\t")); break;
    case Word::U:
        if (hasParam) {
            Unicode(param < 0 ? param + 65536 : param);
            m_skip = s.ucSkip;
        }
        break;
    case Word::Uc:
        if (hasParam)
            s.ucSkip = qBound(0, param, 8);
        break;
    case Word::B: s.bold = !hasParam || param != 0; break;
    case Word::I: s.italic = !hasParam || param != 0; break;
    case Word::Ul: s.underline = !hasParam || param != 0; break;
    case Word::Ulnone: s.underline = false; break;
    case Word::Cf:
        if (hasParam)
            s.colour = qMax(0, param);
        break;
    case Word::Fs:
        if (hasParam)
            s.halfPoints = qBound(0, param, 3276);
        break;
    case Word::F:
        if (hasParam) {
            FlushBytes();
            s.font = param;
        }
        break;
    case Word::Plain:
        FlushBytes();
        s.bold = s.italic = s.underline = false;
        s.colour = 0;
        s.halfPoints = 0;
        s.font = -1;
        break;
    case Word::Pard: s.leftTwips = 0; break;
    case Word::Li:
        if (hasParam) {
            s.leftTwips = qBound(-31680, param, 31680);
            s.leftExplicit = true;
        }
        break;
    case Word::Emdash: AppendText(QString(QChar(0x2014))); break;
    case Word::Endash: AppendText(QString(QChar(0x2013))); break;
    case Word::Lquote: AppendText(QString(QChar(0x2018))); break;
    case Word::Rquote: AppendText(QString(QChar(0x2019))); break;
    case Word::Ldblquote: AppendText(QString(QChar(0x201C))); break;
    case Word::Rdblquote: AppendText(QString(QChar(0x201D))); break;
    case Word::Bullet: AppendText(QString(QChar(0x2022))); break;
    default: break;
    }
}

void Parser::ControlSymbol(char symbol)
{
    if (symbol == '*') {
        // An optional destination: skipped unless it is one we read. The
        // picture of \shppict is the one worth having; its \nonshppict twin
        // is skipped by name.
        if (m_state.dest != Dest::Skip)
            m_starDepth = qsizetype(m_stack.size());
        m_state.dest = Dest::Skip;
        return;
    }
    if (m_state.dest == Dest::Skip || m_state.dest == Dest::Picture)
        return;
    if (symbol == '\\' || symbol == '{' || symbol == '}') {
        TextByte(symbol);
        return;
    }
    if (m_skip > 0 && m_state.dest == Dest::Text) {
        --m_skip;
        return;
    }
    if (symbol == '~')
        AppendText(QString(QChar(0x00A0)));
    else if (symbol == '_')
        AppendText(QString(QChar(0x2011)));
    else if (symbol == '\r' || symbol == '\n')
        Paragraph();
}

void Parser::TextByte(char byte)
{
    switch (m_state.dest) {
    case Dest::Skip:
    case Dest::FontTable:
        return;
    case Dest::FontName:
        if (byte == ';')
            EndFontEntry();
        else
            m_fontName.append(byte);
        return;
    case Dest::ColorTable:
        if (byte == ';') {
            m_colours.append(m_colourSet ? QColor(m_red, m_green, m_blue) : QColor());
            ++m_tables;
            m_colourSet = false;
            m_red = m_green = m_blue = 0;
        }
        return;
    case Dest::Picture:
        return;
    case Dest::Text:
        break;
    }
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    HexByte(uchar(byte));
}

// The hexadecimal data of a picture, up to the next control or group;
// blanks between digits are allowed, other bytes are skipped.
const char* Parser::PictureData(const char* p, const char* end)
{
    const void* close = std::memchr(p, '}', size_t(end - p));
    const char* stop = close ? static_cast<const char*>(close) : end;
    // Room for every digit up to the group's end, within the limit.
    const qsizetype room = qMin<qsizetype>(m_pictData.size() + (stop - p) / 2 + 1, m_limits.MaxPictureBytes + 1);
    qsizetype length = m_pictData.size();
    m_pictData.resize(room);
    char* out = m_pictData.data();
    for (; p < end && *p != '\\' && *p != '{' && *p != '}'; ++p) {
        const int v = HexValue(*p);
        if (v < 0 || m_pictBroken)
            continue;
        if (m_nibble < 0) {
            m_nibble = v;
            continue;
        }
        if (length >= m_limits.MaxPictureBytes || length >= room) {
            m_pictBroken = true;
            continue;
        }
        out[length++] = char(m_nibble * 16 + v);
        m_nibble = -1;
    }
    m_pictData.resize(m_pictBroken ? 0 : length);
    return p;
}

// Text bytes of the text destination, with no \uN fallback pending: the
// same as one HexByte after another.
void Parser::TextBytes(QByteArrayView bytes)
{
    const int codePage = CodePage();
    if (!m_bytes.isEmpty() && codePage != m_bytesCodePage)
        FlushBytes();
    m_bytesCodePage = codePage;
    m_bytes.append(bytes);
}

void Parser::HexByte(uchar byte)
{
    if (m_state.dest == Dest::FontName) {
        m_fontName.append(char(byte));
        return;
    }
    if (m_state.dest != Dest::Text)
        return;
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    const int codePage = CodePage();
    if (!m_bytes.isEmpty() && codePage != m_bytesCodePage)
        FlushBytes();
    m_bytesCodePage = codePage;
    m_bytes.append(char(byte));
}

void Parser::Unicode(int code)
{
    if (m_state.dest == Dest::FontName) {
        return;
    }
    if (m_state.dest != Dest::Text)
        return;
    if (code == 0)
        return;
    AppendText(QString(QChar(char16_t(code))));
}

int Parser::CodePage() const
{
    const int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
    if (font == m_codePageFont && m_tables == m_codePageTables)
        return m_codePage;
    const Font* entry = m_fonts.Find(font);
    m_codePage = entry && entry->codePage > 0 ? entry->codePage : m_docCodePage;
    m_codePageFont = font;
    m_codePageTables = m_tables;
    return m_codePage;
}

void Parser::FlushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const QByteArray bytes = std::exchange(m_bytes, {});
    AppendText(DecodeCodePage(bytes, m_bytesCodePage));
}

QTextCharFormat Parser::CharFormat() const
{
    const State& s = m_state;
    if (m_tables == m_formatTables && s.bold == m_formatState.bold && s.italic == m_formatState.italic
        && s.underline == m_formatState.underline && s.colour == m_formatState.colour
        && s.halfPoints == m_formatState.halfPoints && s.font == m_formatState.font)
        return m_format;
    m_formatState = s;
    m_formatTables = m_tables;
    FormatKey key;
    key.bold = s.bold;
    key.italic = s.italic;
    key.underline = s.underline;
    if (s.colour > 0 && s.colour < m_colours.size() && m_colours[s.colour].isValid())
        key.colour = m_colours[s.colour];
    key.halfPoints = s.halfPoints;
    // Only a named font becomes the text's family; text under the default
    // font keeps the view's own, as our writer leaves it unnamed.
    if (const Font* entry = s.font >= 0 ? m_fonts.Find(s.font) : nullptr)
        key.family = entry->name;
    m_format = FormatOf(key);
    return m_format;
}

// Messages come in a handful of formats, and a format costs more to build
// than to look up: each thread keeps the last ones it built.
QTextCharFormat FormatOf(const FormatKey& key)
{
    struct Kept
    {
        FormatKey key;
        QTextCharFormat format;
    };
    thread_local std::vector<Kept> kept;
    for (const Kept& entry : kept)
        if (entry.key == key)
            return entry.format;
    QTextCharFormat format;
    if (key.bold)
        format.setFontWeight(QFont::Bold);
    if (key.italic)
        format.setFontItalic(true);
    if (key.underline)
        format.setFontUnderline(true);
    if (key.colour.isValid())
        format.setForeground(key.colour);
    if (key.halfPoints > 0)
        format.setFontPointSize(key.halfPoints / 2.0);
    if (!key.family.isEmpty())
        format.setFontFamilies({key.family});
    constexpr std::size_t kKept = 32;
    if (kept.size() >= kKept)
        kept.erase(kept.begin());
    kept.push_back({key, format});
    return format;
}

void Parser::AppendText(const QString& text)
{
    if (m_state.dest != Dest::Text || text.isEmpty())
        return;
    if (!m_bytes.isEmpty()) {
        const QByteArray bytes = std::exchange(m_bytes, {});
        AppendText(DecodeCodePage(bytes, m_bytesCodePage));
    }
    const QTextCharFormat format = CharFormat();
    if (m_textFormatSet && format != m_textFormat)
        FlushText();
    m_textFormat = format;
    m_textFormatSet = true;
    m_text += text;
}

void Parser::FlushText()
{
    if (!m_bytes.isEmpty()) {
        const QByteArray bytes = std::exchange(m_bytes, {});
        const QString text = DecodeCodePage(bytes, m_bytesCodePage);
        if (!text.isEmpty()) {
            const QTextCharFormat format = CharFormat();
            if (m_textFormatSet && format != m_textFormat && !m_text.isEmpty()) {
                m_out.Text(m_text, m_textFormat);
                m_text.clear();
            }
            m_textFormat = format;
            m_textFormatSet = true;
            m_text += text;
        }
    }
    if (!m_text.isEmpty())
        m_out.Text(m_text, m_textFormat);
    m_text.clear();
}

void Parser::ApplyBlockFormat()
{
    QTextBlockFormat block;
    // Twips to the document's pixels at 96 dots per inch.
    block.setLeftMargin(m_state.leftTwips / 15.0);
    block.setTextIndent(0);
    m_out.MergeBlockFormat(block);
}

void Parser::Paragraph()
{
    if (m_state.dest != Dest::Text)
        return;
    FlushText();
    if (m_state.leftExplicit)
        ApplyBlockFormat();
    m_out.Paragraph();
}

// A sender puts the same font table before every message: the names
// last decoded are kept with the bytes and code page they came from.
QString FontName(const QByteArray& bytes, int codePage)
{
    struct Kept
    {
        QByteArray bytes;
        int codePage;
        QString name;
    };
    thread_local std::vector<Kept> kept;
    for (const Kept& entry : kept)
        if (entry.codePage == codePage && entry.bytes == bytes)
            return entry.name;
    QString name = DecodeCodePage(bytes, codePage).trimmed();
    // Names are short; a long one is not kept.
    if (bytes.size() > 256)
        return name;
    constexpr std::size_t kKept = 8;
    if (kept.size() >= kKept)
        kept.erase(kept.begin());
    kept.push_back({bytes, codePage, name});
    return name;
}

void Parser::EndFontEntry()
{
    if (m_fontEntry < 0)
        return;
    Font& font = m_fonts[m_fontEntry];
    ++m_tables;
    const int codePage = font.codePage > 0 ? font.codePage : m_docCodePage;
    font.name = FontName(m_fontName, codePage);
    m_fontEntry = -1;
    m_fontName.clear();
}

void Parser::EndPicture()
{
    const PictKind kind = std::exchange(m_pictKind, PictKind::None);
    const QByteArray data = std::exchange(m_pictData, {});
    if (m_pictBroken || data.isEmpty() || kind == PictKind::None)
        return;
    QImage image;
    if (kind == PictKind::Dib) {
        image = DibToImage(data, m_limits.MaxPictureSide);
    } else {
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer, kind == PictKind::Png ? "png" : "jpeg");
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= m_limits.MaxPictureSide && size.height() <= m_limits.MaxPictureSide)
            image = reader.read();
    }
    if (image.isNull())
        return;
    QTextDocument* document = m_cursor.document();
    QTextImageFormat format;
    format.setName(AddPictureResource(*document, image));
    format.setWidth(image.width());
    format.setHeight(image.height());
    m_out.Picture(format);
}

// Every step straight into the document at the cursor.
class CursorOutput final : public TRtfOutput
{
public:
    explicit CursorOutput(QTextCursor& cursor) : m_cursor(cursor) {}
    void Text(const QString& text, const QTextCharFormat& format) override { m_cursor.insertText(text, format); }
    void Paragraph() override { m_cursor.insertBlock(); }
    void MergeBlockFormat(const QTextBlockFormat& format) override { m_cursor.mergeBlockFormat(format); }
    void Picture(const QTextImageFormat& format) override { m_cursor.insertImage(format); }

private:
    QTextCursor& m_cursor;
};

} // namespace

TRtfReader::TRtfReader(const TRtfLimits& limits) : m_limits(limits) {}

bool TRtfReader::LooksLikeRtf(const QByteArray& rtf)
{
    qsizetype i = 0;
    while (i < rtf.size() && (rtf[i] == ' ' || rtf[i] == '\t' || rtf[i] == '\r' || rtf[i] == '\n'))
        ++i;
    return QByteArrayView(rtf).sliced(i).startsWith("{\\rtf");
}

bool TRtfReader::Insert(const QByteArray& rtf, QTextCursor& cursor) const
{
    CursorOutput output(cursor);
    return Insert(rtf, cursor, output);
}

bool TRtfReader::Insert(const QByteArray& rtf, QTextCursor& cursor, TRtfOutput& output) const
{
    if (!LooksLikeRtf(rtf))
        return false;
    cursor.beginEditBlock();
    Parser parser(m_limits, cursor, output);
    parser.Run(rtf);
    cursor.endEditBlock();
    return true;
}

bool TRtfReader::Load(const QByteArray& rtf, QTextDocument& document) const
{
    if (!LooksLikeRtf(rtf))
        return false;
    document.clear();
    QTextCursor cursor(&document);
    return Insert(rtf, cursor);
}

QString TRtfReader::PlainText(const QByteArray& rtf)
{
    QTextDocument document;
    if (!TRtfReader().Load(rtf, document))
        return {};
    QString text = document.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}
