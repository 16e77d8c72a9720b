// The emoticon table of the display routines: codes, their pictures and the
// pattern that finds codes in a text.
#include "MsgDisplay.h"

#include "EmoticonImages.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct Table
{
    // Table order, for the picker's reverse look-up and the code list.
    std::vector<std::pair<QString, TEmoticon>> entries;
    // Upper-cased code to its first entry.
    QHash<QString, qsizetype> byCode;
    // The upper-cased first two characters of every code, when ASCII:
    // most words the pattern offers are no code and are turned away
    // without an upper-cased copy.
    QSet<quint32> asciiStarts;
    QRegularExpression pattern;
    bool enabled = true;
    // False once a code does not begin with two ASCII characters.
    bool allStartsKnown = true;
    // False once a code holds none of the marks (IsEmoticonMark).
    bool allMarked = true;
};

char UpperAscii(QChar c)
{
    const char16_t u = c.unicode();
    return char(u >= u'a' && u <= u'z' ? u - 32 : u);
}

// The first two characters upper-cased, as one number; 0 when the text is
// shorter or they are not both ASCII (upper-casing the whole text gives
// the same two then).
quint32 AsciiStart(QStringView text)
{
    if (text.size() < 2 || text[0].unicode() >= 0x80 || text[1].unicode() >= 0x80 || text[0].isNull())
        return 0;
    return (quint32(uchar(UpperAscii(text[0]))) << 8) | uchar(UpperAscii(text[1]));
}

Table& TheTable()
{
    static Table table;
    return table;
}

struct Codes
{
    int index;
    std::initializer_list<const char*> codes;
};

// Table order matters: the picker inserts the first code of a picture.
const Codes kFirstSet[] = {
    {0, {":)", ":-)", "=)"}}, {1, {":-D", ":-d", ":D", ":d", ":>", ":->"}}, {2, {";-)", ";)"}},
    {3, {":-O", ":-o", ":O", ":o"}}, {4, {":-P", ":-p", ":P", ":p"}}, {5, {"(H)", "(h)", ":cool", "B)", "B-)"}},
    {6, {":-@", ":@"}}, {7, {":-$", ":$"}}, {8, {":-S", ":-s", ":S", ":s"}}, {9, {":-(", ":("}}, {10, {":'("}},
    {11, {":-|", ":|"}}, {12, {"(6)"}}, {13, {"(A)", "(a)"}}, {14, {"(L)", "(l)"}}, {15, {"(U)", "(u)"}},
    {16, {"(M)", "(m)"}}, {17, {"(@)"}}, {18, {"(&)"}}, {19, {"(S)"}}, {20, {"(*)"}}, {21, {"(~)"}}, {22, {"(8)"}},
    {23, {"(E)", "(e)"}}, {24, {"(F)", "(f)"}}, {25, {"(W)", "(w)"}}, {26, {"(O)", "(o)"}}, {27, {"(K)", "(k)"}},
    {28, {"(G)", "(g)"}}, {29, {"(^)"}}, {30, {"(P)", "(p)"}}, {31, {"(I)", "(i)"}}, {32, {"(C)", "(c)"}},
    {33, {"(T)", "(t)"}}, {34, {"({)"}}, {35, {"(})"}}, {36, {"(B)", "(b)"}}, {37, {"(D)", "(d)"}},
    {38, {"(Z)", "(z)"}}, {39, {"(X)", "(x)"}}, {40, {"(Y)", "(y)"}}, {41, {"(N)", "(n)"}}, {42, {":-[", ":["}},
    {43, {"(?)"}}, {44, {"(%)"}}, {45, {"(#)"}}, {46, {"(R)", "(r)"}}, {47, {":-#"}}, {51, {":-*"}}, {53, {"(sn)"}},
    {54, {"(tu)"}}, {55, {"(pl)"}}, {56, {"(||)"}}, {57, {"(pi)"}}, {58, {"(so)"}}, {59, {"(au)"}}, {60, {"(ap)"}},
    {61, {"(um)"}}, {62, {"(ip)"}}, {63, {"(co)"}}, {64, {"(mp)"}}, {65, {"(brb)"}}, {66, {"(st)"}}, {67, {"(yn)"}},
    {68, {"(h5)"}}, {69, {"(mo)"}}, {70, {"(bah)"}}, {71, {":^)"}}, {73, {"(li)"}}, {76, {"(ci)"}}, {78, {"(xx)"}},
};
const Codes kSecondSet[] = {
    {5, {":-/", ":-\\"}}, {6, {":x", ":-x", ":X", ":-X"}}, {7, {":\">"}}, {13, {":devil"}},
    {17, {"O:)", "O:-)", "o:)", "o:-)"}}, {18, {":B", ":-B"}}, {19, {"=;"}}, {20, {":sleep"}}, {25, {":skull"}},
    {14, {":cry"}}, {0, {":jester"}},
};

} // namespace

void AddEmoticon(const QString& code, TEmoticonImageList& imageList, int imageIndex)
{
    Table& table = TheTable();
    table.entries.emplace_back(code, TEmoticon{&imageList, imageIndex});
    const QString key = code.toUpper();
    if (!table.byCode.contains(key))
        table.byCode.insert(key, qsizetype(table.entries.size() - 1));
    if (const quint32 start = AsciiStart(key))
        table.asciiStarts.insert(start);
    else
        table.allStartsKnown = false;
    if (std::none_of(key.cbegin(), key.cend(), IsEmoticonMark))
        table.allMarked = false;
}

void ConfigEmoticons()
{
    Table& table = TheTable();
    if (!table.entries.empty())
        return;
    for (const Codes& entry : kFirstSet)
        for (const char* code : entry.codes)
            AddEmoticon(QString::fromLatin1(code), imgMSNEmoticons(), entry.index);
    for (const Codes& entry : kSecondSet)
        for (const char* code : entry.codes)
            AddEmoticon(QString::fromLatin1(code), imgYahooEmoticons(), entry.index);
    table.pattern = QRegularExpression(
        QStringLiteral(R"((.*)((\([a-zA-Z0-9@{}%&~?/^]+\))|([:;BoOxX][^\t ]+)|(=[;)]))(\s|$))"),
        QRegularExpression::InvertedGreedinessOption | QRegularExpression::DotMatchesEverythingOption);
    table.pattern.optimize();
}

const TEmoticon* FindEmoticon(const QString& code)
{
    return FindEmoticon(QStringView(code));
}

const TEmoticon* FindEmoticon(QStringView code)
{
    const Table& table = TheTable();
    if (table.allStartsKnown) {
        const quint32 start = AsciiStart(code);
        if (start != 0 && !table.asciiStarts.contains(start))
            return nullptr;
    }
    // Codes are short: an ASCII one is upper-cased on the stack and looked
    // up without a copy of its own.
    char16_t upper[16];
    const bool ascii = code.size() <= qsizetype(std::size(upper))
                       && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c.unicode() < 0x80; });
    QString key;
    if (ascii) {
        for (qsizetype i = 0; i < code.size(); ++i)
            upper[i] = char16_t(UpperAscii(code[i]));
        key = QString::fromRawData(reinterpret_cast<const QChar*>(upper), code.size());
    } else {
        key = code.toString().toUpper();
    }
    const auto it = table.byCode.constFind(key);
    return it == table.byCode.cend() ? nullptr : &table.entries[std::size_t(*it)].second;
}

QStringList EmoticonCodes()
{
    QStringList codes;
    for (const auto& entry : TheTable().entries)
        codes << entry.first;
    return codes;
}

const TEmoticon* FindEmoticonImage(bool firstSet, int imageIndex)
{
    for (const auto& entry : TheTable().entries)
        if (entry.second.ImageList->FirstSet() == firstSet && entry.second.ImageIndex == imageIndex)
            return &entry.second;
    return nullptr;
}

QString FindEmoticonImageCode(bool firstSet, int imageIndex)
{
    for (const auto& entry : TheTable().entries)
        if (entry.second.ImageList->FirstSet() == firstSet && entry.second.ImageIndex == imageIndex)
            return entry.first;
    return QString();
}

const QRegularExpression& EmoticonPattern()
{
    ConfigEmoticons();
    return TheTable().pattern;
}

// The pattern's three alternatives checked by hand (keep them in step with
// ConfigEmoticons): no "(" with two characters after it, no ":;BoOxX"
// followed by something other than a blank or tab, no "=;" or "=)". Words
// like "note:" or "条:" then cost no run of the pattern.
bool MayHoldCandidate(QStringView text, qsizetype from)
{
    const qsizetype size = text.size();
    for (qsizetype i = from; i + 1 < size; ++i) {
        const char16_t c = text[i].unicode();
        const char16_t next = text[i + 1].unicode();
        switch (c) {
        case u'(':
            if (i + 2 < size)
                return true;
            break;
        case u':':
        case u';':
        case u'B':
        case u'o':
        case u'O':
        case u'x':
        case u'X':
            if (next != u' ' && next != u'\t')
                return true;
            break;
        case u'=':
            if (next == u';' || next == u')')
                return true;
            break;
        default: break;
        }
    }
    return false;
}

bool EmoticonCodesMarked()
{
    return TheTable().allMarked;
}

void SetEmoticonsEnabled(bool enabled)
{
    TheTable().enabled = enabled;
}

bool EmoticonsEnabled()
{
    return TheTable().enabled;
}
