#include "BookPackageCheck.h"

#include "Figure.h"
#include "LedgerText.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace bookcheck {

QString FigureText(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return Figure::Format(Figure::StoredNumber(value), 2);
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
        value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt)
        return value.toString();
    return value.toString().trimmed();
}

int FigureDigits(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    const QString text = FigureText(value);
    const std::optional<Figure> figure = Figure::Parse(text);
    return text.isEmpty() ? 0 : figure ? figure->Digits() : -1;
}

bool TooManyDigits(const QVariant& value)
{
    const int digits = FigureDigits(value);
    return digits < 0 || digits > kMaxFigureDigits;
}

QString TooManyDigitsText(const QString& where, const QVariant& value)
{
    return QStringLiteral("%1的金额%2超过%3位数字（整数与小数合计）")
        .arg(where, FigureText(value))
        .arg(kMaxFigureDigits);
}

namespace {

// Sums keyed by UTF-8 bytes, looked up without making a key string per
// line: a package holds a hundred thousand voucher lines, and a QString key
// and QVariant per value cost more than the import's own copy of them.
struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
template <typename Value>
using BytesMap = std::unordered_map<std::string, Value, BytesHash, std::equal_to<>>;

using BytesSet = std::unordered_set<std::string, BytesHash, std::equal_to<>>;

template <typename Value>
Value& entry(BytesMap<Value>& map, std::string_view key)
{
    auto it = map.find(key);
    if (it == map.end())
        it = map.emplace(std::string(key), Value{}).first;
    return it->second;
}

std::string_view bytes(QByteArrayView view)
{
    return {view.data(), std::size_t(view.size())};
}

QString text(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The first `count` characters of UTF-8 text, as QString::left counts them
// for the texts a date holds.
std::string_view leftChars(std::string_view text, int count)
{
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && count-- == 0)
            break;
    }
    return text.substr(0, at);
}

// Only figures of 14 whole digits or more, or texts, can have more than 15
// digits at two decimals.
bool suspect(const tabledb::Query& query, int column)
{
    switch (query.type(column)) {
    case tabledb::Query::Type::Text:
    case tabledb::Query::Type::Blob:
        return true;
    case tabledb::Query::Type::Null:
        return false;
    default:
        return std::abs(query.number(column)) >= 1e13;
    }
}

double amount(const tabledb::Query& query, int column)
{
    return query.type(column) == tabledb::Query::Type::Text ? Figure::StoredNumber(query.value(column)) : query.number(column);
}

struct Sides {
    double debit = 0;
    double credit = 0;
};

// An account's period: what its own vouchers and its sub-accounts' vouchers
// sum to, and its row of the balance table.
struct Period {
    qint64 number = 0;
    Sides posted;          // vouchers of the account itself
    Sides below;           // vouchers of its sub-accounts
    Sides stated;          // the balance table's movement
    bool ownLines = false;   // vouchers of the account itself
    bool belowLines = false; // vouchers of its sub-accounts
    bool hasStated = false;
    bool covered = false;  // an ancestor's row of the period takes its vouchers
};

// An account's periods: a package holds a dozen, found by a short walk.
// The period numbers are the file's, though, and a file may hold any
// number of them: past a few dozen they are found through an index, so a
// package cannot make the check take a time of the square of its rows.
struct Account {
    std::vector<Period> periods;
    std::unordered_map<qint64, std::size_t> index;  // filled once the walk grows long

    Period& at(qint64 number)
    {
        constexpr std::size_t kWalked = 32;
        if (index.empty()) {
            for (Period& period : periods) {
                if (period.number == number)
                    return period;
            }
            if (periods.size() >= kWalked) {
                for (std::size_t i = 0; i < periods.size(); ++i)
                    index.emplace(periods[i].number, i);
            }
        }
        if (!index.empty()) {
            const auto [it, added] = index.emplace(number, periods.size());
            if (!added)
                return periods[it->second];
        }
        Period& period = periods.emplace_back();
        period.number = number;
        return period;
    }
};

bool differs(const Sides& a, const Sides& b)
{
    return AmountCents(a.debit) != AmountCents(b.debit) || AmountCents(a.credit) != AmountCents(b.credit);
}

bool nonZero(const Sides& sides)
{
    return AmountCents(sides.debit) != 0 || AmountCents(sides.credit) != 0;
}

// The account's code and its shorter beginnings at character boundaries:
// the codes of the accounts above it, whose rows of the balance table
// include its movement, as the detail ledger of such an account lists its
// vouchers.
template <typename Visit>
void forEachAncestor(std::string_view code, Visit visit)
{
    for (std::size_t at = code.size(); at-- > 1;) {
        if ((static_cast<unsigned char>(code[at]) & 0xC0) != 0x80)
            visit(code.substr(0, at));
    }
}

} // namespace

// Two passes, one over the voucher lines and one over the balance table,
// each statement reading its table in stored order; the comparison then
// runs both ways: every voucher's account and period against the balance
// table, and every movement of the balance table against the vouchers of
// the account and its sub-accounts (what its detail ledger lists).
Findings CheckPackage(tabledb::Database& package, int fiscalYear)
{
    Findings findings;
    const bool balances = package.tableExists(QStringLiteral("t_YearBalance_Init"));
    const bool vouchers = package.tableExists(QStringLiteral("t_Account_PZ"));

    BytesMap<Sides> byVoucher;    // date (without a time), type, number
    BytesMap<Account> byAccount;  // code
    BytesSet dates;
    QStringList voucherRefusals;
    if (vouchers) {
        enum { Date, Type, Number, Code, Debit, Credit, AccPeriod };
        tabledb::Query query(package, QStringLiteral("select pzrq, pztype, pzbh, KMDM, debitJE, creditJE, AccPeriod "
                                                     "from t_Account_PZ order by rowid"));
        std::string key;
        while (query.next()) {
            for (const int column : {Debit, Credit}) {
                if (!suspect(query, column))
                    continue;
                const QVariant value = query.value(column);
                if (TooManyDigits(value))
                    voucherRefusals << TooManyDigitsText(QStringLiteral("凭证%1 %2%3科目%4%5")
                                                             .arg(query.value(Date).toString(),
                                                                  query.value(Type).toString(),
                                                                  query.value(Number).toString(),
                                                                  query.value(Code).toString(),
                                                                  QString::fromUtf8(column == Debit ? "借方" : "贷方")),
                                                         value);
            }
            const double debit = amount(query, Debit);
            const double credit = amount(query, Credit);
            const std::string_view date = bytes(query.utf8(Date));
            // Looked up by view first: most lines repeat a date, and only a
            // new one costs a string.
            if (!dates.contains(date))
                dates.emplace(date);

            key.assign(leftChars(date, 10));
            key += '\x1f';
            key.append(bytes(query.utf8(Type)));
            key += '\x1f';
            key.append(bytes(query.utf8(Number)));
            Sides& voucher = entry(byVoucher, key);
            voucher.debit += debit;
            voucher.credit += credit;

            Period& period = entry(byAccount, bytes(query.utf8(Code))).at(query.integer(AccPeriod));
            period.posted.debit += debit;
            period.posted.credit += credit;
            period.ownLines = true;
        }
    }
    // The balance table's figures, and each period's movement. Of rows
    // repeating a code and period the first counts, as the balance list
    // reads it.
    if (balances) {
        enum { Code, FPeriod, Figures };
        static const char* const captions[] = {"期初余额", "本期借方", "本期贷方", "本年累计借方", "本年累计贷方",
                                               "期末余额"};
        constexpr int FDebit = Figures + 1;
        constexpr int FCredit = Figures + 2;
        tabledb::Query query(package, QStringLiteral("select KMDM, FPeriod, InitBalance, FDebit, FCredit, FYtdDebit, "
                                                     "FYtdCredit, FEndBal from t_YearBalance_Init order by rowid"));
        while (query.next()) {
            for (int i = 0; i < int(std::size(captions)); ++i) {
                if (!suspect(query, Figures + i))
                    continue;
                const QVariant value = query.value(Figures + i);
                if (TooManyDigits(value))
                    findings.Refusals << TooManyDigitsText(QStringLiteral("余额表科目%1第%2期%3")
                                                               .arg(query.value(Code).toString(),
                                                                    query.value(FPeriod).toString(),
                                                                    QString::fromUtf8(captions[i])),
                                                           value);
            }
            Period& period = entry(byAccount, bytes(query.utf8(Code))).at(query.integer(FPeriod));
            if (period.hasStated)
                continue;
            period.stated = {amount(query, FDebit), amount(query, FCredit)};
            period.hasStated = true;
        }
    }
    findings.Refusals << voucherRefusals;
    if (!findings.Refusals.isEmpty())
        return findings;

    // Vouchers whose debit and credit sides differ, in the order of their
    // key's bytes.
    std::vector<const BytesMap<Sides>::value_type*> unbalanced;
    for (const auto& voucher : byVoucher) {
        if (AmountCents(voucher.second.debit) != AmountCents(voucher.second.credit))
            unbalanced.push_back(&voucher);
    }
    std::sort(unbalanced.begin(), unbalanced.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const auto* voucher : unbalanced) {
        const QStringList parts = text(voucher->first).split(QChar(u'\x1f'));
        findings.Disagreements << QStringLiteral("凭证%1 %2%3借贷不平：借方合计%4，贷方合计%5")
                                      .arg(parts[0], parts[1], parts[2], AmountText(voucher->second.debit),
                                           AmountText(voucher->second.credit));
    }
    // Dates that are no date, or lie outside the fiscal year.
    std::vector<std::string_view> sortedDates;
    for (const std::string& date : dates)
        sortedDates.push_back(date);
    std::sort(sortedDates.begin(), sortedDates.end());
    for (const std::string_view bytes : sortedDates) {
        const QString date = text(bytes);
        const QDate day = QDate::fromString(date.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid())
            findings.Disagreements << QStringLiteral("凭证日期“%1”不是有效的日期").arg(date);
        else if (fiscalYear > 0 && day.year() != fiscalYear)
            findings.Disagreements << QStringLiteral("凭证日期%1不在会计年度%2内").arg(date).arg(fiscalYear);
    }

    // Each account's vouchers also count for the rows of the accounts above
    // it, period by period.
    for (auto& entry : byAccount) {
        Account& account = entry.second;
        bool posted = false;
        for (const Period& period : account.periods)
            posted = posted || period.ownLines;
        if (!posted)
            continue;
        forEachAncestor(entry.first, [&](std::string_view above) {
            const auto it = byAccount.find(above);
            if (it == byAccount.end())
                return;
            for (Period& period : account.periods) {
                if (!period.ownLines)
                    continue;
                Period& row = it->second.at(period.number);
                row.below.debit += period.posted.debit;
                row.below.credit += period.posted.credit;
                row.belowLines = true;
                period.covered = period.covered || row.hasStated;
            }
        });
    }

    // Accounts and periods where the two disagree, in the order of code,
    // then period as a number.
    struct Row {
        std::string_view code;
        const Period* period;
    };
    std::vector<Row> rows;
    for (const auto& [code, account] : byAccount) {
        for (const Period& period : account.periods) {
            const Sides total{period.posted.debit + period.below.debit, period.posted.credit + period.below.credit};
            const bool lines = period.ownLines || period.belowLines;
            if (period.hasStated ? (lines ? differs(total, period.stated) : nonZero(period.stated))
                                 : (period.ownLines && !period.covered && nonZero(period.posted)))
                rows.push_back({code, &period});
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(a.code, a.period->number) < std::tie(b.code, b.period->number);
    });
    for (const Row& row : rows) {
        const QString code = text(row.code);
        const QString number = QString::number(row.period->number);
        const Period& period = *row.period;
        const Sides posted{period.posted.debit + period.below.debit, period.posted.credit + period.below.credit};
        const Sides& book = period.stated;
        if (!period.hasStated) {
            findings.Disagreements << QStringLiteral("科目%1第%2期：凭证借方合计%3，贷方合计%4，余额表没有该科目本期的记录")
                                          .arg(code, number, AmountText(posted.debit), AmountText(posted.credit));
            continue;
        }
        if (!period.ownLines && !period.belowLines) {
            if (AmountCents(book.debit) != 0)
                findings.Disagreements << QStringLiteral("科目%1第%2期：余额表本期借方%3，没有对应的凭证")
                                              .arg(code, number, AmountText(book.debit));
            if (AmountCents(book.credit) != 0)
                findings.Disagreements << QStringLiteral("科目%1第%2期：余额表本期贷方%3，没有对应的凭证")
                                              .arg(code, number, AmountText(book.credit));
            continue;
        }
        if (AmountCents(posted.debit) != AmountCents(book.debit))
            findings.Disagreements << QStringLiteral("科目%1第%2期：凭证借方合计%3，余额表本期借方%4")
                                          .arg(code, number, AmountText(posted.debit), AmountText(book.debit));
        if (AmountCents(posted.credit) != AmountCents(book.credit))
            findings.Disagreements << QStringLiteral("科目%1第%2期：凭证贷方合计%3，余额表本期贷方%4")
                                          .arg(code, number, AmountText(posted.credit), AmountText(book.credit));
    }
    return findings;
}

QString ListText(const QStringList& lines, int shown)
{
    QString text = lines.mid(0, shown).join(QLatin1Char('\n'));
    if (lines.size() > shown)
        text += QStringLiteral("\n……等共%1处").arg(lines.size());
    return text;
}

} // namespace bookcheck
