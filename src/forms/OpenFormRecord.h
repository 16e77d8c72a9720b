#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// Which editor holds which saved form. A form is written by one editor at a
// time: an editing frame claims the form's file when it loads it and lets it
// go when it closes it, and every road that opens, deletes or writes a form
// asks here, whichever window or build it belongs to. A holder that is
// destroyed lets go by itself. Process-wide; GUI thread only.
class OpenFormRecord : public QObject {
    Q_OBJECT
public:
    // What a deletion of a held form is refused with, from any window.
    static const QString kDeleteRefusal;
    // What a write of a form another editor holds is refused with.
    static const QString kWriteRefusal;

    static OpenFormRecord& Instance();

    struct Entry {
        QString File;  // the key of the form's file (FileKey)
        qint32 FormId = 0;
        QPointer<QObject> Holder;
    };

    // Claims the form `formId` with its file for `holder`, which lets go of
    // the form it held before. When another holder has the form or the
    // file, nothing changes and that holder is returned; null once claimed.
    QObject* Claim(const QString& filePath, qint32 formId, QObject* holder);
    // The holder lets go of its form; nothing when it holds none.
    void Release(QObject* holder);

    // The holder of the form, or of its file; null when none. `besides` and
    // the objects under it do not count (a window asking about itself).
    QObject* HolderOfForm(qint32 formId, const QObject* besides = nullptr) const;
    QObject* HolderOfFile(const QString& filePath, const QObject* besides = nullptr) const;
    // The form the holder holds, 0 for none.
    qint32 FormOf(const QObject* holder) const;
    QList<Entry> Entries() const;

    // Told by the one function that deletes forms, once the form is gone:
    // every list that shows it drops its row on formDeleted.
    void FormDeleted(qint32 formId);
    // Told by the one function that inserts form rows, once the row is in:
    // every open list of that account that would show it reads it in on
    // formAdded. A list reads the row only after control returns to the
    // event loop, so that the creator has written the rest of it.
    void FormAdded(qint32 formId, const QString& accountId);

    // The file as the record keys it: absolute, clean, links resolved where
    // the file exists, so two spellings of one file are one key.
    static QString FileKey(const QString& filePath);

signals:
    void formDeleted(qint32 formId);
    void formAdded(qint32 formId, const QString& accountId);

private:
    OpenFormRecord() = default;
    void prune();
    static bool counts(const Entry& entry, const QObject* besides);

    QList<Entry> entries_;
};
