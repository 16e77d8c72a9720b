/*
 * Keeps one process-wide list of claims, each tying a file key and a form id to the object that
 * edits the form. Claim searches the list for another holder of the form or file before it adds an
 * entry, and the lookups walk the same list, passing over entries whose holder is gone.
 * FormDeleted and FormAdded leave the list alone and just send signals.
 */
#include "OpenFormRecord.h"

#include <QDir>
#include <QFileInfo>

const QString OpenFormRecord::kDeleteRefusal = QStringLiteral("您已经打开报表，请先关闭报表再删除。");
const QString OpenFormRecord::kWriteRefusal = QStringLiteral("该报表已在另一个窗口中打开，请在该窗口中继续编辑。");

OpenFormRecord& OpenFormRecord::Instance()
{
    // Lives as long as the process: holders of every window reach it.
    static OpenFormRecord* record = new OpenFormRecord;
    return *record;
}

QString OpenFormRecord::FileKey(const QString& filePath)
{
    if (filePath.isEmpty())
        return {};
    const QFileInfo info(filePath);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty for a file that does not exist, so "/a/b/../c" is then keyed as
    // "/a/c".
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

void OpenFormRecord::prune()
{
    entries_.removeIf([](const Entry& e) { return e.Holder.isNull(); });
}

bool OpenFormRecord::counts(const Entry& entry, const QObject* besides)
{
    if (entry.Holder.isNull())
        return false;
    // The walk starts at the holder itself, so a holder passed as `besides` is left out too.
    for (const QObject* o = entry.Holder.data(); besides && o; o = o->parent())
        if (o == besides)
            return false;
    return true;
}

QObject* OpenFormRecord::Claim(const QString& filePath, qint32 formId, QObject* holder)
{
    if (!holder)
        return nullptr;
    prune();
    const QString key = FileKey(filePath);
    // Ids of 0 or less and empty keys match nothing, so unsaved forms never block each other.
    for (const Entry& e : std::as_const(entries_))
        if (e.Holder != holder && ((formId > 0 && e.FormId == formId) || (!key.isEmpty() && e.File == key)))
            return e.Holder.data();
    // Comes after the search, so a refused holder keeps its earlier claim.
    Release(holder);
    // A holder that goes without letting go (a window freed with its form)
    // leaves no claim behind: its pointer turns null and no longer counts.
    entries_.append({key, formId, holder});
    return nullptr;
}

void OpenFormRecord::Release(QObject* holder)
{
    entries_.removeIf([holder](const Entry& e) { return e.Holder.isNull() || e.Holder == holder; });
}

QObject* OpenFormRecord::HolderOfForm(qint32 formId, const QObject* besides) const
{
    if (formId <= 0)
        return nullptr;
    for (const Entry& e : entries_)
        if (e.FormId == formId && counts(e, besides))
            return e.Holder.data();
    return nullptr;
}

QObject* OpenFormRecord::HolderOfFile(const QString& filePath, const QObject* besides) const
{
    const QString key = FileKey(filePath);
    if (key.isEmpty())
        return nullptr;
    for (const Entry& e : entries_)
        if (e.File == key && counts(e, besides))
            return e.Holder.data();
    return nullptr;
}

qint32 OpenFormRecord::FormOf(const QObject* holder) const
{
    // Without the test of `holder`, null would match an entry whose holder was destroyed.
    for (const Entry& e : entries_)
        if (holder && e.Holder == holder)
            return e.FormId;
    return 0;
}

QList<OpenFormRecord::Entry> OpenFormRecord::Entries() const
{
    QList<Entry> live;
    for (const Entry& e : entries_)
        if (!e.Holder.isNull())
            live.append(e);
    return live;
}

void OpenFormRecord::FormDeleted(qint32 formId)
{
    if (formId > 0)
        emit formDeleted(formId);
}

void OpenFormRecord::FormAdded(qint32 formId, const QString& accountId)
{
    if (formId > 0)
        emit formAdded(formId, accountId);
}
