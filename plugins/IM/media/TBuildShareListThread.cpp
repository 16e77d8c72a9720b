/*
 * Walks the shared folders on a worker thread, collects them in an XML tree and saves that as the
 * user's share list. Create raises the generation in the shared state and starts a thread holding
 * that number. A build compares its number at each folder and again around the write, and unwinds
 * by exception once it is outdated. Threads take BuildLock in run, so a new build begins after the
 * old one has unwound.
 */
#include "TBuildShareListThread.h"

#include "SafeFileWriter.h"
#include "TShareFolders.h"
#include "TShareListState.h"
#include "TXMLTag.h"

#include <QDir>
#include <QFileInfo>

namespace {

class EStopped
{
};

struct Scan
{
    TShareListState& state;
    quint64 generation;

    void CheckGoing() const
    {
        if (!state.Busy || state.Generation != generation)
            throw EStopped();
    }

    void Folder(TXMLTag& parent, const QString& base, const QString& name)
    {
        CheckGoing();
        TXMLTag* dir = parent.AddTag(QStringLiteral("DIR"));
        dir->SetAttribute(QStringLiteral("name"), name);
        // At the top level base is empty and name is the whole shared path, so the outer DIR
        // carries a full path and nested ones just their own names.
        const QString full = base.isEmpty() ? name : ShareFolders::JoinSharePath(base, name);
        const QDir folder(full);
        // Symbolic links are not followed, so a link cannot lead out of
        // the share or round in a circle.
        const QFileInfoList dirs = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden | QDir::System,
                                                        QDir::Unsorted);
        for (const QFileInfo& sub : dirs)
            Folder(*dir, full, sub.fileName());
        const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QFileInfo& file : files) {
            ++state.Files;
            state.Bytes += file.size();
            TXMLTag* entry = dir->AddTag(QStringLiteral("FILE"));
            entry->SetAttribute(QStringLiteral("name"), file.fileName());
            entry->SetAttribute(QStringLiteral("size"), QString::number(file.size()));
        }
    }
};

} // namespace

void TBuildShareListThread::Create(TShareListState& state)
{
    // The running build sees the newer generation and stops at its next folder.
    const quint64 generation = ++state.Generation;
    state.Busy = false;
    auto* thread = new TBuildShareListThread(state, generation);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    state.Adopt(thread);
    thread->start();
}

TBuildShareListThread::TBuildShareListThread(TShareListState& state, quint64 generation) : m_state(state), m_generation(generation) {}

void TBuildShareListThread::run()
{
    // Waits for an earlier build to unwind; if another Create came meanwhile, the generation test
    // in BuildShareList drops this one.
    QMutexLocker lock(&m_state.BuildLock);
    BuildShareList(m_state, m_generation);
}

bool TBuildShareListThread::BuildShareList(TShareListState& state, quint64 generation)
{
    // The generation is tested first, so an outdated call leaves Busy untouched; exchange then
    // tests and claims Busy in one step.
    if (state.Generation != generation || state.Busy.exchange(true))
        return false;
    bool written = false;
    try {
        TXMLTag root(QStringLiteral("Mivo_ShareList_") + state.User());
        const QStringList folders = ShareFolders::LoadSharedFolders(state.ConfigFolder(), state.User());
        state.Folders = int(folders.size());
        state.Files = 0;
        state.Bytes = 0;
        Scan scan{state, generation};
        // A shared folder that no longer exists is left out of the list but still counted in
        // Folders.
        for (const QString& folder : folders)
            if (QFileInfo(folder).isDir())
                scan.Folder(root, QString(), folder);
        scan.CheckGoing();
        const QString path = state.ConfigFolder() + state.User() + QStringLiteral("_sharelist.xml");
        SafeFileWriter out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(root.XML().toUtf8() + '\n');
            // Throwing here skips both the commit and SetShareListPath, so the state keeps its
            // earlier path.
            scan.CheckGoing();
            written = out.commit();
        }
        if (written)
            state.SetShareListPath(path);
    } catch (const EStopped&) {
    } catch (const std::exception&) {
    }
    // Also reached after a caught exception; a Busy left set would turn away further builds until
    // Create clears it.
    state.Busy = false;
    return written;
}
