/*
 * Checks whether the program's files changed on the update server and, if so, downloads them and
 * starts the updater. CheckMessagingUpdate fetches a list, compares it with the installed one and
 * shows the dialog with the names that differ. There btnOKClick starts a chain: DownloadNext
 * requests one file, and its finished handler commits it, advances m_index and calls DownloadNext
 * again until Finish takes over. A set m_reply means a download is running, and m_file is the
 * writer for that one file. An error on the way leads to Fail, after which OK starts again from
 * the first name.
 */
#include "TfrmAutoUpdateStatus.h"

#include "AutoUpdateList.h"
#include "SafeFileWriter.h"
#include "TJabberSession.h"
#include "TPrefController.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSslConfiguration>
#include <QStyle>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Becomes null by itself if the dialog is destroyed.
QPointer<TfrmAutoUpdateStatus> s_instance;
QList<QSslCertificate> s_caCertificates;

const QString kOffer = QStringLiteral("已经有新版本的Zarn可用，您希望安装吗？");
const QString kFailed = QStringLiteral("升级过程中出现错误！");

QNetworkRequest UpdateRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // This limits the silence on a connection, not the whole transfer: it is aborted after 30000
    // ms, or 30 seconds, in which no bytes move.
    request.setTransferTimeout(TfrmAutoUpdateStatus::TimeoutMs);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Added to the default authorities, not put in their place.
    ssl.addCaCertificates(s_caCertificates);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    // The updater's files come from the folder named, never from elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Names may use backslashes: bin\a.dll becomes tmp/bin/a.dll under the folder. The copy is needed
// because replace changes the string it is called on.
QString TmpPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(QStringLiteral("tmp/") + QString(name).replace(u'\\', u'/'));
}

// The name is simply appended, so the base must end in a slash: /upd/ and bin\a.dll give
// /upd/bin/a.dll, while /upd would give /updbin/a.dll.
QUrl FileUrl(const QUrl& base, const QString& name)
{
    return QUrl(base.toString() + QString(name).replace(u'\\', u'/'));
}

// A missing file counts as an empty list, so the comparison can still run; one that cannot be
// opened or is too large gives no list, which stops the check.
std::optional<AutoUpdateList::Entries> ReadList(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return AutoUpdateList::Entries{};
    if (!file.open(QIODevice::ReadOnly) || file.size() > TfrmAutoUpdateStatus::MaxBytes)
        return std::nullopt;
    return AutoUpdateList::Parse(file.readAll());
}

} // namespace

// Replaces the earlier list. Requests read it when they are built, so it must be set before the
// check starts.
void SetUpdateCaCertificates(const QList<QSslCertificate>& certificates)
{
    s_caCertificates = certificates;
}

TfrmAutoUpdateStatus::TfrmAutoUpdateStatus(const QString& programFolder, const QUrl& base, const QStringList& names,
                                           QWidget* parent)
    : QDialog(parent), m_folder(programFolder), m_base(base), m_names(names)
{
    s_instance = this;
    setObjectName(QStringLiteral("frmAutoUpdateStatus"));
    setWindowTitle(QStringLiteral("自动升级"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_label = new QLabel(kOffer, this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setWordWrap(true);
    row->addWidget(m_label, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TfrmAutoUpdateStatus::btnOKClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmAutoUpdateStatus::btnCancelClick);
    layout->addWidget(buttons);
    m_http = new QNetworkAccessManager(this);
    // Handlers set beforehand are kept. They are static, so the defaults filled in here also serve
    // later dialogs.
    if (!StartUpdater)
        StartUpdater = [](const QString& program, const QString& folder) {
            return QProcess::startDetached(program, {}, folder);
        };
    if (!Terminate)
        Terminate = [] { QCoreApplication::quit(); };
}

TfrmAutoUpdateStatus::~TfrmAutoUpdateStatus()
{
    // The abort emits finished, whose handler uses the label and m_file; it has to happen here,
    // while both still exist.
    if (m_reply)
        m_reply->abort();
    // A dialog that is no longer the registered one must not clear the entry of its successor.
    if (s_instance == this)
        s_instance = nullptr;
}

TfrmAutoUpdateStatus* TfrmAutoUpdateStatus::Instance()
{
    return s_instance;
}

void TfrmAutoUpdateStatus::btnOKClick()
{
    // A second press during a download would otherwise restart the chain and replace the writer in
    // use.
    if (Busy())
        return;
    m_index = 0;
    m_failed = false;
    DownloadNext();
}

// While a download runs this only stops it, and the dialog stays; the next press closes it.
void TfrmAutoUpdateStatus::btnCancelClick()
{
    if (m_reply) {
        // The running download fails and the label says so.
        m_reply->abort();
        return;
    }
    close();
}

// m_index runs from 0 to the number of names. With two names the calls see 0, 1 and 2, and the
// last one goes to Finish.
void TfrmAutoUpdateStatus::DownloadNext()
{
    if (m_index >= m_names.size()) {
        Finish();
        return;
    }
    const QString name = m_names.at(m_index);
    // The first number counts the files already done, so the first of three shows 0/3.
    m_label->setText(QStringLiteral("正在下载(%1/%2): ").arg(m_index).arg(m_names.size()) + QFileInfo(name).fileName());
    const QString path = TmpPath(m_folder, name);
    // A name may contain subfolders, which have to exist before the file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_file = std::make_unique<SafeFileWriter>(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        Fail(kFailed);
        return;
    }
    m_reply = m_http->get(UpdateRequest(FileUrl(m_base, name)));
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (!m_reply || !m_file)
            return;
        // Checked before the bytes are taken: with 60 MiB written and 5 MiB waiting, the 64 MiB
        // limit stops the download and those 5 are not written. The abort runs the finished
        // handler, which clears m_reply and m_file, so nothing may be used after it.
        if (m_file->size() + m_reply->bytesAvailable() > MaxBytes) {
            m_reply->abort();
            return;
        }
        m_file->write(m_reply->readAll());
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        QNetworkReply* reply = m_reply;
        // Cleared first, so that Busy is false when Fail reports and DownloadNext can store the
        // next reply. The reply is inside its own signal and may only be deleted later.
        m_reply = nullptr;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means that no HTTP answer came, and the error test below handles it. Redirects
        // are not followed, so a 302 ends here like a 404.
        if (status != 0 && status != 200) {
            Fail(QStringLiteral("错误: %1 %2").arg(status).arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            Fail(kFailed);
            return;
        }
        // Bytes may remain that the readyRead handler has not taken, so the size is tested once
        // more after they are written.
        m_file->write(reply->readAll());
        if (m_file->size() > MaxBytes || !m_file->commit()) {
            Fail(kFailed);
            return;
        }
        m_file.reset();
        ++m_index;
        DownloadNext();
    });
}

void TfrmAutoUpdateStatus::Fail(const QString& text)
{
    // There is no writer when the updater could not be started, because the last file is already
    // committed.
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    m_failed = true;
    m_label->setText(text);
    emit downloadsEnded(false);
}

void TfrmAutoUpdateStatus::Finish()
{
    const QDir folder(m_folder);
    for (const QString& name : std::as_const(m_names)) {
        if (name.toUpper() != QStringLiteral("MIVOUPDATE.EXE"))
            continue;
        QFile::remove(folder.filePath(QStringLiteral("UPDATE.EXE")));
        QFile::rename(folder.filePath(QStringLiteral("tmp/UPDATE.EXE")), folder.filePath(QStringLiteral("UPDATE.EXE")));
    }
    // If the updater does not start, the program goes on running and the dialog shows the error.
    if (!StartUpdater(folder.filePath(QStringLiteral("UPDATE.EXE")), m_folder)) {
        Fail(kFailed);
        return;
    }
    // Sent before Terminate, so that receivers hear of the hand-over before the program is told to
    // end.
    emit downloadsEnded(true);
    Terminate();
}

// True means only that the request was started; the result comes later through done. When this
// returns false, done is not called.
bool CheckMessagingUpdate(const QString& programFolder, const QUrl& base, const QString& checkName,
                          std::function<void(bool found)> done)
{
    // Only a verified server may name the program's new files.
    if (base.scheme() != u"https" || !base.isValid() || !AutoUpdateList::IsSafeName(checkName))
        return false;
    QDir(programFolder).mkpath(QStringLiteral("tmp"));
    auto* http = new QNetworkAccessManager(qApp);
    QNetworkReply* reply = http->get(UpdateRequest(FileUrl(base, checkName)));
    // The captures are copies because the handler runs after this function has returned.
    QObject::connect(reply, &QNetworkReply::finished, http, [=] {
        reply->deleteLater();
        http->deleteLater();
        bool found = false;
        // One byte more than allowed is read, so that a body over the limit shows by its size
        // instead of passing as a cut-off list.
        const QByteArray body = reply->read(TfrmAutoUpdateStatus::MaxBytes + 1);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200 && body.size() <= TfrmAutoUpdateStatus::MaxBytes) {
            SafeFileWriter copy(TmpPath(programFolder, checkName));
            if (copy.open(QIODevice::WriteOnly) && copy.write(body) == body.size() && copy.commit()) {
                const auto fresh = AutoUpdateList::Parse(body);
                // This is the list in the program folder itself, not the copy just saved under
                // tmp. If either list is unusable, no names result and nothing is offered.
                const auto installed = ReadList(QDir(programFolder).filePath(checkName));
                const QStringList names =
                    fresh && installed ? AutoUpdateList::ChangedNames(*fresh, *installed) : QStringList();
                if (!names.isEmpty()) {
                    // A dialog already open is shown again with its own names; the new ones are
                    // not handed to it.
                    TfrmAutoUpdateStatus* dialog = TfrmAutoUpdateStatus::Instance();
                    if (!dialog)
                        dialog = new TfrmAutoUpdateStatus(programFolder, base, names);
                    dialog->show();
                    found = true;
                }
            }
        }
        if (done)
            done(found);
    });
    return true;
}

bool CheckMessagingUpdate(bool background, std::function<void(bool found)> done)
{
    if (!MainSession)
        return false;
    const TPrefController& prefs = MainSession->Prefs();
    // The preference holds back only background checks; one the user asks for goes ahead
    // regardless.
    if (background && !prefs.GetBool(QStringLiteral("auto_updates")))
        return false;
    return CheckMessagingUpdate(QCoreApplication::applicationDirPath(), QUrl(prefs.GetString(QStringLiteral("auto_update_urlroot"))),
                                prefs.GetString(QStringLiteral("auto_update_checkroot")), std::move(done));
}
