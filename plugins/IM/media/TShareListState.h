#pragma once

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>

// The share-list build state of one messaging session: whether a build
// runs, which start is the newest, where the list lies and the counts of
// the last build. Shared by the GUI thread and the builder threads.
class TShareListState
{
public:
    TShareListState(QString configFolder, QString user);
    ~TShareListState();
    TShareListState(const TShareListState&) = delete;
    TShareListState& operator=(const TShareListState&) = delete;

    const QString& ConfigFolder() const { return m_configFolder; }
    const QString& User() const { return m_user; }
    // configuration folder + user + "_sharelist.xml" after the first build.
    QString ShareListPath() const;
    void SetShareListPath(const QString& path);

    std::atomic_bool Busy{false};
    std::atomic<quint64> Generation{0};
    std::atomic<int> Folders{0};
    std::atomic<int> Files{0};
    std::atomic<qint64> Bytes{0};
    // One build runs at a time; a newer start waits here on its own thread.
    QMutex BuildLock;

    // Builders still alive; waited for when the state goes.
    void Adopt(QThread* thread);
    bool BuilderRunning() const;

private:
    QString m_configFolder;
    QString m_user;
    mutable QMutex m_lock;
    QString m_shareListPath;
    QList<QPointer<QThread>> m_threads;
};
