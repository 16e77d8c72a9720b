#pragma once

#include "SafeFileWriter.h"

#include <QDialog>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QLabel;
class QNetworkAccessManager;


// "自动升级": offers the changed program files of the messaging client,
// downloads them one after the other into the program folder's "tmp" and
// hands over to the outside updater "UPDATE.EXE". One at a time. Downloads
// run on the event loop (no nested loop), each bounded in size and time,
// over https with a verified certificate only.
class TfrmAutoUpdateStatus : public QDialog
{
    Q_OBJECT
public:
    TfrmAutoUpdateStatus(const QString& programFolder, const QUrl& base, const QStringList& names, QWidget* parent = nullptr);
    ~TfrmAutoUpdateStatus() override;

    static TfrmAutoUpdateStatus* Instance();

    QLabel* Label() const { return m_label; }
    bool Busy() const { return bool(m_reply); }
    void btnOKClick();
    void btnCancelClick();

    // Limits of one download.
    static inline qint64 MaxBytes = 64 * 1024 * 1024;
    static inline int TimeoutMs = 30000;
    // The process's hand-over: starting the updater (false when it cannot)
    // and ending the program. Tests replace them.
    static inline std::function<bool(const QString& program, const QString& folder)> StartUpdater;
    static inline std::function<void()> Terminate;

signals:
    // The downloads ended: handed over, or stopped with the label's error.
    void downloadsEnded(bool handedOver);

private:
    void DownloadNext();
    void Fail(const QString& text);
    void Finish();

    QString m_folder;
    QUrl m_base;
    QStringList m_names;
    int m_index = 0;
    QLabel* m_label = nullptr;
    QNetworkAccessManager* m_http = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<SafeFileWriter> m_file;
    bool m_failed = false;
};

// The self-update check: fetches the check file (auto_update_urlroot +
// auto_update_checkroot) and, when names changed, shows the dialog. The
// result comes to `done` (true: updates found, dialog shown). With
// `background` the preference auto_updates must be set. False at once when
// the check cannot start (no https base URL, a name outside the folder).
bool CheckMessagingUpdate(bool background, std::function<void(bool found)> done = {});
bool CheckMessagingUpdate(const QString& programFolder, const QUrl& base, const QString& checkName,
                          std::function<void(bool found)> done);
// Certificate authorities trusted beside the system's (a configured CA file; tests).
void SetUpdateCaCertificates(const QList<QSslCertificate>& certificates);
