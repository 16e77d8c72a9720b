#include "BookPackageCheck.h"

#include "FigureDigits.h"
#include "LedgerText.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QDate>
#include <algorithm>
#include <charconv>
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
        return QString::number(value.toDouble(), 'f', 2);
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
    return text.isEmpty() ? 0 : PlainFigureDigits(text);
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
    return query.type(column) == tabledb::Query::Type::Text ? query.value(column).toDouble() : query.number(column);
}

struct Sides {
    double debit = 0;
    double credit = 0;
};

// An account's period: the vouchers' sums and the balance table's movement.
struct Period {
    Sides posted;
    Sides stated;
    bool hasStated = false;
};

} // namespace

// Two passes, one over the voucher lines and one over the balance table,
// each statement reading its table in stored order.
Findings CheckPackage(tabledb::Database& package, int fiscalYear)
{
    Findings findings;
    const bool balances = package.tableExists(QStringLiteral("t_YearBalance_Init"));
    const bool vouchers = package.tableExists(QStringLiteral("t_Account_PZ"));

    BytesMap<Sides> byVoucher;    // date (without a time), type, number
    BytesMap<Period> byAccount;   // code, period
    BytesSet dates;
    QStringList voucherRefusals;
    if (vouchers) {
        enum { Date, Type, Number, Code, Debit, Credit, AccPeriod };
        tabledb::Query query(package, QStringLiteral("select pzrq, pztype, pzbh, KMDM, debitJE, creditJE, AccPeriod "
                                                     "from t_Account_PZ order by rowid"));
        std::string key;
        char digits[24];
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

            key.assign(bytes(query.utf8(Code)));
            key += '\x1f';
            key.append(digits, std::to_chars(digits, digits + sizeof digits, query.integer(AccPeriod)).ptr);
            Sides& account = entry(byAccount, key).posted;
            account.debit += debit;
            account.credit += credit;
        }
    }
    // The balance table's figures, and each period's movement beside the
    // vouchers' sums. Of rows repeating a code and period the first counts,
    // as the balance list reads it.
    bool stated = false;
    if (balances) {
        enum { Code, FPeriod, Figures };
        static const char* const captions[] = {"期初余额", "本期借方", "本期贷方", "本年累计借方", "本年累计贷方",
                                               "期末余额"};
        constexpr int FDebit = Figures + 1;
        constexpr int FCredit = Figures + 2;
        tabledb::Query query(package, QStringLiteral("select KMDM, FPeriod, InitBalance, FDebit, FCredit, FYtdDebit, "
                                                     "FYtdCredit, FEndBal from t_YearBalance_Init order by rowid"));
        std::string key;
        while (query.next()) {
            stated = true;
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
            if (byAccount.empty())
                continue;
            key.assign(bytes(query.utf8(Code)));
            key += '\x1f';
            key.append(bytes(query.utf8(FPeriod)));
            const auto it = byAccount.find(std::string_view(key));
            if (it == byAccount.end() || it->second.hasStated)
                continue;
            it->second.stated = {amount(query, FDebit), amount(query, FCredit)};
            it->second.hasStated = true;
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
    if (!stated)
        return findings;

    // Voucher totals of an account and period against the balance table, in
    // the order of code, then period as a number.
    struct Row {
        std::string_view code;
        qint64 period;
        const Period* sums;
    };
    std::vector<Row> rows;
    for (const auto& [key, sums] : byAccount) {
        if (AmountCents(sums.posted.debit) == AmountCents(sums.stated.debit) &&
            AmountCents(sums.posted.credit) == AmountCents(sums.stated.credit))
            continue;
        const std::string_view whole(key);
        const std::size_t at = whole.rfind('\x1f');
        qint64 period = 0;
        std::from_chars(whole.data() + at + 1, whole.data() + whole.size(), period);
        rows.push_back({whole.substr(0, at), period, &sums});
    }
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return std::tie(a.code, a.period) < std::tie(b.code, b.period); });
    for (const Row& row : rows) {
        const QString code = text(row.code);
        const QString period = QString::number(row.period);
        const Sides& posted = row.sums->posted;
        const Sides& book = row.sums->stated;
        if (AmountCents(posted.debit) != AmountCents(book.debit))
            findings.Disagreements << QStringLiteral("科目%1第%2期：凭证借方合计%3，余额表本期借方%4")
                                          .arg(code, period, AmountText(posted.debit), AmountText(book.debit));
        if (AmountCents(posted.credit) != AmountCents(book.credit))
            findings.Disagreements << QStringLiteral("科目%1第%2期：凭证贷方合计%3，余额表本期贷方%4")
                                          .arg(code, period, AmountText(posted.credit), AmountText(book.credit));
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
