#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

// One entry of the personal schedule.
struct ScheduleItem {
    QString Caption;
    QDateTime Start;
    QDateTime Finish;
    QString Message;
    QString Resource = QStringLiteral("1");

    bool operator==(const ScheduleItem&) const = default;
    // An item takes [Start, Finish); one without length is the instant Start.
    bool IsInstant() const { return Start >= Finish; }
};

// The schedule kept in one file of the installation (bin/Scheduler.scd).
//
// File format (ours): a JSON object {"format": "zarn-schedule", "version": 1,
// "items": [{"caption", "start", "finish", "message", "resource"}]} in UTF-8,
// times as local "yyyy-MM-ddTHH:mm:ss". Written to a temporary file and
// renamed into place. A file that exists but cannot be read leaves the
// storage read-only, so that saving never replaces what could not be read.
class TZarnSchedulerStorage : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
    static constexpr int kMaxItems = 100000;

    explicit TZarnSchedulerStorage(QObject* parent = nullptr);

    // The items of a file's bytes; none when they are not a schedule.
    static std::optional<std::vector<ScheduleItem>> Parse(const QByteArray& bytes);
    static QByteArray Serialize(const std::vector<ScheduleItem>& items);

    // A missing file gives an empty schedule. False (and read-only, no
    // items) when the file exists but cannot be read as a schedule.
    bool LoadFromFile(const QString& fileName);
    // Refused (false) while read-only; false with `error` when writing failed.
    bool SaveToFile(const QString& fileName, QString* error = nullptr) const;
    bool ReadOnly() const { return readOnly_; }
    // The free name beside `fileName` that a file that cannot be read is
    // kept under when the schedule starts afresh.
    static QString AsideName(const QString& fileName);
    // Moves the file that could not be read to `asideName` and makes the
    // schedule empty and writable; false with `error` (and nothing changed)
    // when the file could not be moved.
    bool StartAfresh(const QString& fileName, const QString& asideName, QString* error = nullptr);

    const std::vector<ScheduleItem>& Items() const { return items_; }
    // Each refused while read-only; an index out of range is refused too.
    bool Add(const ScheduleItem& item);
    bool Change(int index, const ScheduleItem& item);
    bool Remove(int index);

    // Indexes of the items that take some of [from, to) (an instant inside
    // it counts), in storage order.
    std::vector<int> ItemsBetween(const QDateTime& from, const QDateTime& to) const;
    // Indexes of the items over by `when`.
    std::vector<int> ItemsEndedBy(const QDateTime& when) const;

signals:
    void changed();

private:
    std::vector<ScheduleItem> items_;
    bool readOnly_ = false;
};
