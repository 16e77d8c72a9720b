/*
 * Converts a presentation to PDF by running soffice in a temporary folder. Start checks the file,
 * writes the profile and launches the process; then Finished, the start error or the timer decides
 * the outcome. m_reported lets only the first outcome out as a signal and is never cleared, so
 * each file needs a converter of its own.
 */
#include "TSlideConverter.h"

#include <QFile>

#include "SafeFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace {

// Macro execution off, whatever the document asks for.
const char kProfileSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"DisableMacrosExecution\" "
    "oor:op=\"fuse\"><value>true</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"MacroSecurityLevel\" "
    "oor:op=\"fuse\"><value>3</value></prop></item>\n"
    "</oor:items>\n";

} // namespace

TSlideConverter::TSlideConverter(QObject* parent) : QObject(parent) {}

// The process has to end here, because m_dir is destroyed right after this body and removes the
// folder the process works in. Disconnecting first keeps Finished from running on an object being
// destroyed.
TSlideConverter::~TSlideConverter()
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

namespace {

// A file that cannot be opened gives no bytes and so matches neither signature.
QByteArray Head(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.read(8) : QByteArray();
}

bool IsCompoundFile(const QByteArray& head)
{
    static const QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return head == compound;
}

} // namespace

// Only the container is recognised: any zip package or compound file passes, and whether it holds
// slides shows in the conversion.
bool TSlideConverter::LooksLikeDeck(const QString& file)
{
    const QByteArray head = Head(file);
    static const QByteArray zip("PK\x03\x04", 4);
    return IsCompoundFile(head) || head.startsWith(zip);
}

QString TSlideConverter::Program()
{
    return QStringLiteral("soffice");
}

QStringList TSlideConverter::Arguments(const QString& file, const QString& outDir, const QString& profile)
{
    QStringList arguments{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                          QStringLiteral("--headless"),
                          QStringLiteral("--norestore"),
                          QStringLiteral("--nologo"),
                          QStringLiteral("--nodefault"),
                          QStringLiteral("--nolockcheck")};
    // A compound file whose content is no slides would otherwise be read as
    // a text document, for a minute, into pages of noise: read as a deck it
    // fails at once.
    if (IsCompoundFile(Head(file)))
        arguments << QStringLiteral("--infilter=MS PowerPoint 97");
    arguments << QStringLiteral("--convert-to") << QStringLiteral("pdf") << QStringLiteral("--outdir") << outDir << file;
    return arguments;
}

bool TSlideConverter::WriteProfile(const QString& profile)
{
    // LibreOffice reads its settings from the "user" folder inside the profile, so this has to be
    // written before the process starts.
    const QString user = profile + QStringLiteral("/user");
    if (!QDir().mkpath(user))
        return false;
    SafeFileWriter settings(user + QStringLiteral("/registrymodifications.xcu"));
    // The size leaves out the terminating zero, which is not written; a short write counts as a
    // failure and is not committed.
    return settings.open(QIODevice::WriteOnly) && settings.write(kProfileSettings) == qint64(sizeof kProfileSettings - 1) &&
           settings.commit();
}

bool TSlideConverter::Running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void TSlideConverter::Start(const QString& file)
{
    m_source = file;
    m_dir = std::make_unique<QTemporaryDir>();
    const QFileInfo info(file);
    if (!info.isFile() || info.size() == 0) {
        // Queued, so the signal comes after Start has returned, as it does when the process
        // reports, and a caller may still connect in between.
        QMetaObject::invokeMethod(this, [this] { Fail(QStringLiteral("演示文稿文件为空或不存在")); }, Qt::QueuedConnection);
        return;
    }
    if (!LooksLikeDeck(file)) {
        QMetaObject::invokeMethod(this, [this] { Fail(NotADeckText); }, Qt::QueuedConnection);
        return;
    }
    const QString profile = m_dir->filePath(QStringLiteral("profile"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    if (!m_dir->isValid() || !WriteProfile(profile) || !QDir().mkpath(out)) {
        QMetaObject::invokeMethod(this, [this] { Fail(QStringLiteral("无法建立临时目录")); }, Qt::QueuedConnection);
        return;
    }
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::finished, this, &TSlideConverter::Finished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess sends no finished signal when the program could not start; a later crash does
        // send one and is left to Finished.
        if (error == QProcess::FailedToStart)
            Fail(QStringLiteral("无法启动 ") + Program());
    });
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] {
        // Without this, the kill would trigger Finished, which would report a damaged file before
        // the timeout is named.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
        Fail(QStringLiteral("演示文稿转换超时"));
    });
    // The timer is created before the process starts because Finished stops it through m_limit.
    m_limit->start(m_limitMs);
    // An absolute path also keeps a file name that begins with "-" from being read as an option.
    m_process->start(Program(), Arguments(info.absoluteFilePath(), out, profile));
}

void TSlideConverter::Finished()
{
    m_limit->stop();
    const QDir out(m_dir->filePath(QStringLiteral("out")));
    // The folder was created empty for this run, so a PDF in it is the result. Its presence is
    // tested as well as the exit code, which can be 0 after a failed load.
    const QStringList pdfs = out.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    if (m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0 && pdfs.size() == 1) {
        m_pdf = out.filePath(pdfs.first());
        if (!m_reported) {
            m_reported = true;
            emit Converted(m_pdf);
        }
        return;
    }
    // LibreOffice says why on its output, in English ("Error: source file
    // could not be loaded"), and often still exits with 0: the user reads
    // what that means.
    Fail(DamagedText);
}

void TSlideConverter::Fail(const QString& error)
{
    // Reached, for example, when the timer runs out after a failed start, which does not stop it.
    if (m_reported)
        return;
    m_reported = true;
    emit Failed(error);
}
