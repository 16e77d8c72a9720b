/*
 * Turns the names, dates and type IDs of income-tax forms into what the navigator shows and where
 * data goes, by fixed tables and string rules and without touching a window, file or database.
 * Group questions go through one table indexed by the group value. The sheet tree is built by
 * splitting a sheet's path into parts and reusing folders already made. The initial-data functions
 * pair field names with target cells, and the export functions sort statement files by name and
 * build folder names. The functions keep no state between calls; a value they do not know mostly
 * yields an empty or false result.
 */
#include "EitFormNavigation.h"

#include <QHash>
#include <array>

namespace eitnav {

namespace {

struct GroupInfo {
    const char* ObjectName;
    const char* Caption;
    bool List;
};

// The rows must stand in the order of NavGroup from YJ = 0 on, because info() uses the enum value
// as the index. A group added to the enum needs its row at the same place and a new kGroupCount.
const std::array<GroupInfo, kGroupCount> kGroups = {{
    {"nbgYJ", "预缴申报表", true},
    {"nbgND", "年度申报表", false},
    {"nbgKJ", "扣缴报表", true},
    {"nbgGL", "关联交易报告表", false},
    {"nbgFZ", "分支机构分配表", true},
    {"nbgCW", "会计报表", false},
    {"nbgTZ", "台帐", false},
    {"nbgBA", "涉税文书", false},
}};

// Null for None (-1) and for any value outside the table, which the callers turn into an empty
// text or false.
const GroupInfo* info(NavGroup group)
{
    const int i = int(group);
    return i >= 0 && i < kGroupCount ? &kGroups[std::size_t(i)] : nullptr;
}

// The statement prefixes and their group folders, in the order names are
// tested by their beginning.
const std::array<std::pair<const char*, const char*>, 7> kStatementPrefixes = {{
    {"ZCFZB", "资产负债表"},
    {"LRB", "利润表"},
    {"XJLLB", "现金流量表"},
    {"taxML_2007ZCFZB", "资产负债表_准则"},
    {"taxML_2007LRB", "利润表_准则"},
    {"taxML_2007XJLLB", "现金流量表_准则"},
    {"taxML_2007SYZQYBDB", "所有者权益表_准则"},
}};

// These texts are both stored in StatementFile::Kind and compared by KindList, so a kind must be
// written the same in both places.
const QString kKindRelated = QStringLiteral("关联表");
const QString kKindStatements = QStringLiteral("会计报表");
const QString kKindLedger = QStringLiteral("台帐");

} // namespace

const QStringList SummaryModeNames = {QStringLiteral("非汇总申报"), QStringLiteral("本地申报"),
                                      QStringLiteral("全辖申报"), QStringLiteral("就地申报")};

QString GroupObjectName(NavGroup group)
{
    const GroupInfo* g = info(group);
    return g ? QString::fromLatin1(g->ObjectName) : QString();
}

QString GroupCaption(NavGroup group)
{
    const GroupInfo* g = info(group);
    return g ? QString::fromUtf8(g->Caption) : QString();
}

bool IsListGroup(NavGroup group)
{
    const GroupInfo* g = info(group);
    return g && g->List;
}

bool IsTreeGroup(NavGroup group)
{
    return group == NavGroup::ND;
}

NavGroup GroupForTypeName(const QString& name)
{
    // A contains test, so a type name with something before or after these parts still lands here.
    // It runs first and therefore wins over the exact and prefix rules below.
    if (name.contains(QLatin1String("TAX_QYSDSYD")) || name.contains(QLatin1String("TAX_QYSDSJD")))
        return NavGroup::YJ;
    if (name == QLatin1String("TAX_KJQYSDSBGB"))
        return NavGroup::KJ;
    if (name == QLatin1String("TAX_TZ"))
        return NavGroup::TZ;
    if (name == QLatin1String("TAX_SPBAB"))
        return NavGroup::BA;
    if (name.startsWith(QLatin1String("TAX_QYSDSND")) || name.startsWith(QLatin1String("TAX_GZDG")))
        return NavGroup::ND;
    if (name == QLatin1String("TAX_KJBB"))
        return NavGroup::CW;
    if (name == QLatin1String("TAX_GLYWWLBGB"))
        return NavGroup::GL;
    if (name == QLatin1String("TAX_HZNSFZJGFPB"))
        return NavGroup::FZ;
    return NavGroup::None;
}

// The three list groups have captions here: prepayment by month or quarter, withholding and branch
// allocation by start date. For the quarter, whole-number division makes months 1 to 3 quarter 1,
// and month 4 gives (4 - 1) / 3 + 1 = 2.
QString ItemCaption(const QString& name, const QDate& start)
{
    const QString shortDate = start.toString(QStringLiteral("yyyy-MM-dd"));
    if (name.contains(QLatin1String("TAX_QYSDSYD")))
        return QStringLiteral("月度申报表(%1月份)").arg(start.month());
    if (name.contains(QLatin1String("TAX_QYSDSJD")))
        return QStringLiteral("季度申报表(%1季度)").arg((start.month() - 1) / 3 + 1);
    if (name == QLatin1String("TAX_KJQYSDSBGB"))
        return QStringLiteral("扣缴企业所得税报告表(%1)").arg(shortDate);
    if (name == QLatin1String("TAX_HZNSFZJGFPB"))
        return QStringLiteral("分支机构分配表(%1)").arg(shortDate);
    return {};
}

QString FormCaption(const QString& description, const QString& sbbh, const QString& fullName)
{
    QString caption = description;
    const QString mode = sbbh.trimmed();
    // Only these exact texts get a mode, which also keeps the index into SummaryModeNames in
    // range. "0" has a name in that list but adds nothing to the caption.
    if (mode == QLatin1String("1") || mode == QLatin1String("2") || mode == QLatin1String("3"))
        caption += QStringLiteral("【") + SummaryModeNames[mode.toInt()] + QStringLiteral("】");
    return caption + QLatin1Char('(') + fullName + QLatin1Char(')');
}

QString YearItemText(int year)
{
    return QString::number(year) + QStringLiteral("年度");
}

QStringList SplitSheetPath(const QString& path)
{
    // The delimited-text reading of a string list: parts end at the
    // delimiter or at a blank; a part that begins with a quote runs to the
    // closing quote; blanks around delimiters are skipped; a delimiter at the
    // very end adds an empty last part.
    constexpr QChar delimiter = QLatin1Char('|');
    constexpr QChar quote = QLatin1Char('"');
    // NUL is left out of the blanks because it ends the text and must not be skipped over.
    const auto blank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; };
    QStringList parts;
    const qsizetype n = path.size();
    qsizetype p = 0;
    // A NUL ends the text, as it would a C string.
    const auto at = [&](qsizetype i) { return i < n ? path[i] : QChar(); };
    while (p < n && blank(at(p)))
        ++p;
    // Each round adds one part and then steps over the blanks and at most one delimiter after it.
    // "A||B" gives "A", an empty part and "B", and "A B|C" gives three parts.
    while (p < n && !at(p).isNull()) {
        QString part;
        if (at(p) == quote) {
            ++p;
            while (p < n && !at(p).isNull()) {
                if (at(p) == quote) {
                    // At the last character at() answers NUL, so looking one ahead stays inside
                    // the text and the quote counts as the closing one.
                    if (at(p + 1) == quote) {
                        part += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                part += at(p);
                ++p;
            }
        } else {
            const qsizetype start = p;
            while (p < n && at(p).unicode() > 32 && at(p) != delimiter)
                ++p;
            part = path.mid(start, p - start);
        }
        parts << part;
        while (p < n && blank(at(p)))
            ++p;
        if (at(p) == delimiter) {
            // Looks only at the character right after the delimiter: "A|" gives "A" and an empty
            // part, while "A| " gives just "A".
            if (p + 1 >= n || at(p + 1).isNull())
                parts << QString();
            do
                ++p;
            while (p < n && blank(at(p)));
        }
    }
    return parts;
}

std::vector<SheetTreeNode> BuildSheetTree(const std::vector<SheetTreeInput>& sheets)
{
    std::vector<SheetTreeNode> nodes;
    QHash<QString, int> folders;  // case-folded text -> node
    // The parent counts only when a folder is created. With the paths "A|X" and "B|X" the second
    // sheet goes into the X under A, and B stays without children.
    const auto folder = [&](const QString& text, int parent) {
        const QString key = text.toCaseFolded();
        const auto found = folders.constFind(key);
        if (found != folders.constEnd())
            return found.value();
        nodes.push_back({text, true, 0, parent});
        const int index = int(nodes.size()) - 1;
        folders.insert(key, index);
        return index;
    };
    for (const SheetTreeInput& sheet : sheets) {
        // No path at all means no node, whereas an empty path still gives a node, at the root.
        if (!sheet.Path)
            continue;
        const QString path = sheet.Path->trimmed();
        int parent = -1;
        if (!path.isEmpty()) {
            const QStringList parts = SplitSheetPath(path);
            for (int i = 0; i < parts.size(); ++i) {
                // Empty later parts are passed over, so "A||B" puts B directly under A. An empty
                // first part is kept and makes a folder with an empty text.
                if (i > 0 && parts[i].trimmed().isEmpty())
                    continue;
                parent = folder(parts[i], parent);
            }
        }
        // Folders carry Data 0, so the sheet at position 0 needs its stored -2 to differ from
        // them.
        nodes.push_back({sheet.Caption, false, PositionToNodeData(sheet.Position), parent});
    }
    return nodes;
}

QString PrepaidTaxCell(int typeId)
{
    switch (typeId) {
    case 1:
        return QStringLiteral("G39");
    case 2:
        return QStringLiteral("I21");
    case 3:
        return QStringLiteral("F28");
    case 4:
        return QStringLiteral("G49");
    default:
        return {};
    }
}

// Type 1 gets five cells, types 2 to 4 only the prepaid tax cell, and any other type an empty
// list.
std::vector<InitCell> InitCellsFor(int typeId)
{
    std::vector<InitCell> cells;
    const QString prepaid = PrepaidTaxCell(typeId);
    if (!prepaid.isEmpty())
        cells.push_back({QStringLiteral("YYJSDSE"), 0, prepaid});
    if (typeId == 1) {
        cells.push_back({QStringLiteral("ZJGFTSDSE"), 0, QStringLiteral("G40")});
        cells.push_back({QStringLiteral("ZYFPSDSE"), 0, QStringLiteral("G41")});
        cells.push_back({QStringLiteral("FZJGFTSDSE"), 0, QStringLiteral("G42")});
        cells.push_back({QStringLiteral("LJJZYHNDCCE"), 12, QStringLiteral("C14")});
    }
    return cells;
}

const std::vector<LossCell>& LossCells()
{
    // Row r of the table lists the fields that year still has open: the
    // first year all six, each later year one "D<n>N" less.
    static const std::vector<LossCell> cells = [] {
        const char* rows[] = {"dyn", "den", "dsn", "dsin", "dwn"};
        const char* laterYears[] = {"D2N", "D3N", "D4N", "D5N"};
        const char* laterColumns[] = {"G", "H", "I", "J"};
        std::vector<LossCell> list;
        for (int r = 0; r < 5; ++r) {
            const QString row = QString::fromLatin1(rows[r]);
            const QString line = QString::number(8 + r);
            list.push_back({row, QStringLiteral("KSYLE"), QStringLiteral("D") + line});
            list.push_back({row, QStringLiteral("HBFLQYZRKMBKSE"), QStringLiteral("E") + line});
            // Row 0 writes D8, E8 and D2N to D5N in G8 to J8; row 1 starts at D3N in H9; row 4 has
            // only D12 and E12. That makes 20 cells in all.
            for (int y = r; y < 4; ++y)
                list.push_back({row, QString::fromLatin1(laterYears[y]), QString::fromLatin1(laterColumns[y]) + line});
        }
        return list;
    }();
    return cells;
}

// LossCells returns the same list whatever the type, so this is the test that limits it to type 1.
bool TakesLossRows(int typeId)
{
    return typeId == 1;
}

bool ExportsStatementFiles(const QString& typeName)
{
    // Exact names, so another type starting with TAX_QYSDSND is listed in the annual group but
    // takes no statement files along.
    return typeName == QLatin1String("TAX_QYSDSND_JMA") || typeName == QLatin1String("TAX_QYSDSND_FJMA");
}

QString StatementFileKey(const QDate& start, const QDate& end, const QString& taxpayerId)
{
    // One arg call with all three texts fills the places in a single pass, so a "%1" inside the
    // taxpayer ID would stay as it is.
    return QStringLiteral("%1_%2_%3")
        .arg(start.toString(QStringLiteral("yyyyMMdd")), end.toString(QStringLiteral("yyyyMMdd")), taxpayerId);
}

QString StatementGroupByPrefix(const QString& name)
{
    // The longer "taxML_2007…" prefixes never begin with a short one, so
    // the first match is the only one.
    for (const auto& [prefix, folder] : kStatementPrefixes)
        if (name.startsWith(QLatin1String(prefix)))
            return QString::fromUtf8(folder);
    return {};
}

std::optional<StatementFile> ClassifyStatementFile(const QString& name)
{
    if (name.contains(QLatin1String("taxML_QysdsGlqyNd")))
        return StatementFile{QStringLiteral("关联业务往来报告表"), kKindRelated};
    // The prefix found earliest in the name decides a name that does not
    // begin with one; at one place the longer, more specific prefix wins.
    qsizetype bestAt = -1;
    qsizetype bestLength = 0;
    QString bestFolder;
    for (const auto& [prefix, folder] : kStatementPrefixes) {
        const qsizetype at = name.indexOf(QLatin1String(prefix));
        const qsizetype length = qsizetype(qstrlen(prefix));
        if (at < 0)
            continue;
        // In "X_taxML_2007LRB" the short "LRB" is found at 12 and "taxML_2007LRB" at 2, so the
        // earlier one decides and the folder is 利润表_准则.
        if (bestAt < 0 || at < bestAt || (at == bestAt && length > bestLength)) {
            bestAt = at;
            bestLength = length;
            bestFolder = QString::fromUtf8(folder);
        }
    }
    if (bestAt < 0) {
        // Reached only when no statement prefix occurs anywhere in the name, so a statement prefix
        // outranks the ledger mark.
        if (name.contains(QLatin1String("taxML_TZ")))
            return StatementFile{QStringLiteral("台帐"), kKindLedger};
        return std::nullopt;
    }
    const QString byBeginning = StatementGroupByPrefix(name);
    return StatementFile{byBeginning.isEmpty() ? bestFolder : byBeginning, kKindStatements};
}

QString KindList(const QStringList& kinds)
{
    QStringList ordered;
    // Walking the fixed list instead of the argument sets the order, names a repeated kind once
    // and drops unknown texts.
    for (const QString& kind : {kKindRelated, kKindStatements, kKindLedger})
        if (kinds.contains(kind))
            ordered << kind;
    return ordered.join(QStringLiteral("、"));
}

QString SafeFolderComponent(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const bool bad = c.unicode() < 32 || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
                         c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
                         c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                         c == QLatin1Char('|');
        safe += bad ? QLatin1Char('_') : c;
    }
    // Trimming comes after the replacement, so a leading tab has already become "_" and stays,
    // while plain spaces at the ends go.
    safe = safe.trimmed();
    // Starts as true, so a name that is empty after trimming is refused like "." and "..", while
    // "..a" passes.
    bool onlyDots = true;
    for (const QChar c : safe)
        onlyDots = onlyDots && c == QLatin1Char('.');
    return onlyDots ? QString() : safe;
}

QString ExportFolderName(const QString& fullName, const QDate& start, const QDate& end)
{
    const QString name = QStringLiteral("%1_%2-%3").arg(fullName, start.toString(QStringLiteral("yyyy-MM-dd")),
                                                        end.toString(QStringLiteral("yyyy-MM-dd")));
    // The whole name is cleaned, but the dates hold only digits and "-", so just the account name
    // can change: "A/B" for 2024 becomes "A_B_2024-01-01-2024-12-31". The added "_" and "-" keep
    // the result from being empty.
    return SafeFolderComponent(name);
}

} // namespace eitnav
