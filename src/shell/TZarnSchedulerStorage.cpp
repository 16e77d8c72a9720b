/*
 * Keeps the personal schedule in memory and moves it to and from a JSON file. LoadFromFile
 * replaces the items through Parse, and SaveToFile writes them through Serialize. Both sides share
 * the read-only flag: a failed load sets it, after which saving and editing are refused until
 * another load succeeds or StartAfresh has moved the file aside. Edits change memory only, so the
 * caller must save them; each successful edit or load emits changed.
 */
#include "TZarnSchedulerStorage.h"

#include "SafeFileWriter.h"
#include "SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>

namespace {

const QString kFormat = QStringLiteral("zarn-schedule");
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// A value that is not a string, or does not match the format exactly, gives an invalid time, which
// makes Parse reject the file.
QDateTime readTime(const QJsonValue& value)
{
    return value.isString() ? QDateTime::fromString(value.toString(), kTimeFormat) : QDateTime();
}

} // namespace

TZarnSchedulerStorage::TZarnSchedulerStorage(QObject* parent) : QObject(parent) {}

std::optional<std::vector<ScheduleItem>> TZarnSchedulerStorage::Parse(const QByteArray& bytes)
{
    if (bytes.size() > kMaxFileSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A missing version reads as 0 and a missing format as empty text, so both fail here.
    if (root.value(QLatin1String("format")).toString() != kFormat || root.value(QLatin1String("version")).toInt() != 1)
        return std::nullopt;
    const QJsonValue list = root.value(QLatin1String("items"));
    if (!list.isArray() || list.toArray().size() > kMaxItems)
        return std::nullopt;
    std::vector<ScheduleItem> items;
    for (const QJsonValue& value : list.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        ScheduleItem item;
        item.Caption = object.value(QLatin1String("caption")).toString();
        item.Message = object.value(QLatin1String("message")).toString();
        // A missing resource falls back to "1", the default of ScheduleItem; a missing caption or
        // message becomes empty.
        item.Resource = object.value(QLatin1String("resource")).toString(QStringLiteral("1"));
        item.Start = readTime(object.value(QLatin1String("start")));
        item.Finish = readTime(object.value(QLatin1String("finish")));
        // One bad time rejects the whole list: dropping just that item would lose it at the next
        // save. A finish before the start is accepted and makes the item an instant.
        if (!item.Start.isValid() || !item.Finish.isValid())
            return std::nullopt;
        items.push_back(std::move(item));
    }
    return items;
}

QByteArray TZarnSchedulerStorage::Serialize(const std::vector<ScheduleItem>& items)
{
    QJsonArray list;
    for (const ScheduleItem& item : items)
        list.append(QJsonObject{{QStringLiteral("caption"), item.Caption},
                                {QStringLiteral("start"), item.Start.toString(kTimeFormat)},
                                {QStringLiteral("finish"), item.Finish.toString(kTimeFormat)},
                                {QStringLiteral("message"), item.Message},
                                {QStringLiteral("resource"), item.Resource}});
    const QJsonObject root{{QStringLiteral("format"), kFormat}, {QStringLiteral("version"), 1},
                           {QStringLiteral("items"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool TZarnSchedulerStorage::LoadFromFile(const QString& fileName)
{
    // The old items go first, so a failed load never leaves another file's schedule in memory.
    items_.clear();
    readOnly_ = false;
    QFile file(fileName);
    if (!file.exists()) {
        emit changed();
        return true;
    }
    std::optional<std::vector<ScheduleItem>> items;
    // The size is checked before reading, so an oversized file is not pulled into memory. If it is
    // too large or cannot be opened, items stays empty and the storage becomes read-only.
    if (file.size() <= kMaxFileSize && file.open(QIODevice::ReadOnly))
        items = Parse(file.readAll());
    readOnly_ = !items;
    if (items)
        items_ = std::move(*items);
    emit changed();
    return !readOnly_;
}

bool TZarnSchedulerStorage::SaveToFile(const QString& fileName, QString* error) const
{
    if (readOnly_) {
        if (error)
            *error = QStringLiteral("%1 could not be read and is kept as it is").arg(fileName);
        return false;
    }
    return SafeFileWriter::WriteAll(fileName, Serialize(items_), error);
}

QString TZarnSchedulerStorage::AsideName(const QString& fileName)
{
    const QString base = fileName + QStringLiteral(".damaged");
    QString name = base;
    // exists() follows links and is false for a dangling one, hence the separate link test. With
    // "a.scd.damaged" taken, the next name tried is "a.scd.damaged.2".
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('.') + QString::number(n);
    return name;
}

bool TZarnSchedulerStorage::StartAfresh(const QString& fileName, const QString& asideName, QString* error)
{
    // The move comes before any change in memory, so on failure the storage stays read-only. A
    // file that has vanished meanwhile needs no move.
    if (QFileInfo::exists(fileName) &&
        std::rename(QFile::encodeName(fileName).constData(), QFile::encodeName(asideName).constData()) != 0) {
        if (error)
            *error = SystemErrorText(errno);
        return false;
    }
    items_.clear();
    readOnly_ = false;
    emit changed();
    return true;
}

bool TZarnSchedulerStorage::Add(const ScheduleItem& item)
{
    if (readOnly_)
        return false;
    items_.push_back(item);
    emit changed();
    return true;
}

bool TZarnSchedulerStorage::Change(int index, const ScheduleItem& item)
{
    if (readOnly_ || index < 0 || index >= int(items_.size()))
        return false;
    items_[size_t(index)] = item;
    emit changed();
    return true;
}

bool TZarnSchedulerStorage::Remove(int index)
{
    if (readOnly_ || index < 0 || index >= int(items_.size()))
        return false;
    // Later items move down by one, so indexes obtained earlier from ItemsBetween or ItemsEndedBy
    // no longer fit.
    items_.erase(items_.begin() + index);
    emit changed();
    return true;
}

std::vector<int> TZarnSchedulerStorage::ItemsBetween(const QDateTime& from, const QDateTime& to) const
{
    std::vector<int> found;
    for (int i = 0; i < int(items_.size()); ++i) {
        const ScheduleItem& item = items_[size_t(i)];
        // For the range 09:00 to 10:00, an item from 08:00 to 09:00 is outside and one from 08:00
        // to 09:01 inside. An instant at 09:00 is inside, one at 10:00 is not. Instants need their
        // own test because the overlap test would miss one lying exactly on from.
        const bool inside = item.IsInstant() ? item.Start >= from && item.Start < to
                                             : item.Start < to && item.Finish > from;
        if (inside)
            found.push_back(i);
    }
    return found;
}

std::vector<int> TZarnSchedulerStorage::ItemsEndedBy(const QDateTime& when) const
{
    std::vector<int> found;
    for (int i = 0; i < int(items_.size()); ++i) {
        const ScheduleItem& item = items_[size_t(i)];
        // An item finishing exactly at when is over, since its finish is exclusive; an instant at
        // when is not over yet.
        if (item.IsInstant() ? item.Start < when : item.Finish <= when)
            found.push_back(i);
    }
    return found;
}
