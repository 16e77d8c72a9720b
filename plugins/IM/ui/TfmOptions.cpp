/*
 * Shows the options dialog, with one page for notifications and one for who may see the shared
 * files, both backed by the session's preferences. The constructor only builds the controls; Load
 * has to follow to fill them, and Apply writes them back and fires "/session/prefs". The two share
 * lists are themselves the working state: MoveShare carries items across, and Apply reads from
 * them who ended up where. ShowPrefs runs the whole sequence for a caller.
 */
#include "TfmOptions.h"

#include "IMConstants.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TfrmMivo.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Both roles sit on column 0. JidRole holds the contact's bare JID; SpecialRole marks the entry
// for everyone else, whose JID is empty.
constexpr int JidRole = Qt::UserRole + 1;
constexpr int SpecialRole = Qt::UserRole + 2;
// Bits of one stored number, so the two choices combine: toast and flashing together are 5,
// flashing alone is 4.
constexpr int NotifyToast = 0x01;
constexpr int NotifyFlash = 0x04;

QTreeWidget* ShareList(const QString& name, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("昵称"), QStringLiteral("CID")});
    list->setColumnHidden(1, true);
    return list;
}

// The box starts without a parent and gets one when the caller adds it to a layout. Adding the
// list here also moves it from its former parent into the box.
QWidget* Labelled(const QString& caption, QWidget* list)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption, box));
    layout->addWidget(list, 1);
    return box;
}

bool IsSpecial(const QTreeWidgetItem* item)
{
    return item && item->data(0, SpecialRole).toBool();
}

} // namespace

const QString TfmOptions::EveryoneElse = QStringLiteral("所有其他用户");

TfmOptions::TfmOptions(TJabberSession& session, QWidget* parent) : TMivoDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TfmOptions"));
    setWindowTitle(QStringLiteral("选项"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    auto* notice = new QWidget;
    notice->setObjectName(QStringLiteral("tabNotice"));
    m_chkNoticeSound = new QCheckBox(QStringLiteral("通知时发出声音"), notice);
    m_chkNoticeSound->setObjectName(QStringLiteral("chkNoticeSound"));
    m_chkOnlineNotice = new QCheckBox(QStringLiteral("联系人联机时显示通知"), notice);
    m_chkOnlineNotice->setObjectName(QStringLiteral("chkOnlineNotice"));
    m_chkMessageNotice = new QCheckBox(QStringLiteral("收到消息时显示通知"), notice);
    m_chkMessageNotice->setObjectName(QStringLiteral("chkMessageNotice"));
    m_chkNoticeTaskbar = new QCheckBox(QStringLiteral("通知时闪烁任务栏标题"), notice);
    m_chkNoticeTaskbar->setObjectName(QStringLiteral("chkNoticeTaskbar"));
    m_btnNoticeSound = new QPushButton(QStringLiteral("设置声音"), notice);
    m_btnNoticeSound->setObjectName(QStringLiteral("btnNoticeSound"));
    // Looked up once while the dialog is built, to disable the button when neither program is
    // installed; OpenSoundSettings looks again when clicked.
    if (SoundSettingsCommand().isEmpty()) {
        m_btnNoticeSound->setEnabled(false);
        m_btnNoticeSound->setToolTip(QStringLiteral("未找到桌面的声音设置程序 (gnome-control-center 或 pavucontrol)"));
    }
    connect(m_btnNoticeSound, &QPushButton::clicked, this, &TfmOptions::OpenSoundSettings);
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(m_chkNoticeSound);
    soundRow->addStretch(1);
    soundRow->addWidget(m_btnNoticeSound);
    auto* noticeLayout = new QVBoxLayout(notice);
    noticeLayout->addLayout(soundRow);
    for (QCheckBox* box : {m_chkOnlineNotice, m_chkMessageNotice, m_chkNoticeTaskbar})
        noticeLayout->addWidget(box);
    noticeLayout->addStretch(1);
    m_pages->addTab(notice, QStringLiteral("通知设置"));

    m_sharePage = new QWidget;
    m_sharePage->setObjectName(QStringLiteral("tabShare"));
    m_share = ShareList(QStringLiteral("TntLVShare"), m_sharePage);
    m_unShare = ShareList(QStringLiteral("TntLVUnShare"), m_sharePage);
    m_allow = new QPushButton(QStringLiteral("<< 允许"), m_sharePage);
    m_allow->setObjectName(QStringLiteral("Button1"));
    m_block = new QPushButton(QStringLiteral("阻止 >>"), m_sharePage);
    m_block->setObjectName(QStringLiteral("Button2"));
    connect(m_allow, &QPushButton::clicked, this, [this] { MoveShare(true); });
    connect(m_block, &QPushButton::clicked, this, [this] { MoveShare(false); });
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(m_allow);
    middle->addWidget(m_block);
    middle->addStretch(1);
    auto* shareLayout = new QHBoxLayout(m_sharePage);
    shareLayout->addWidget(Labelled(QStringLiteral("能查看我共享的文件"), m_share), 1);
    shareLayout->addLayout(middle);
    shareLayout->addWidget(Labelled(QStringLiteral("不能查看我共享的文件"), m_unShare), 1);
    m_pages->addTab(m_sharePage, QStringLiteral("共享权限"));

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_apply = new QPushButton(QStringLiteral("应用"), this);
    m_apply->setObjectName(QStringLiteral("Button6"));
    connect(m_ok, &QPushButton::clicked, this, [this] {
        Apply();
        Done(1);
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        Apply();
        raise();
        activateWindow();
    });
    // Writes no preferences, and does not take back what the apply button has already stored. Only
    // the main window's skin is set again from the stored values.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        RestoreSkin();
        Done(2);
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Goes through the button's click, so Escape restores the skin exactly as cancelling does.
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    resize(460, 360);
}

// An empty JID is what makes an entry the special one: it is marked and set in bold. With first
// the entry goes to row 0, where Apply expects the special one.
void TfmOptions::AddEntry(QTreeWidget* list, const QString& caption, const QString& jid, bool first)
{
    auto* item = new QTreeWidgetItem({caption, jid});
    item->setData(0, JidRole, jid);
    item->setToolTip(0, jid);
    if (jid.isEmpty()) {
        item->setData(0, SpecialRole, true);
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
    }
    if (first)
        list->insertTopLevelItem(0, item);
    else
        list->addTopLevelItem(item);
}

void TfmOptions::Load()
{
    TPrefController& prefs = m_session.Prefs();
    prefs.RestorePosition(this);
    m_sharePage->setEnabled(m_session.Active());
    m_chkNoticeSound->setChecked(prefs.GetBool(IMConst::PrefNotifySounds));
    m_chkOnlineNotice->setChecked(prefs.GetInt(IMConst::PrefNotifyOnline) > 0);
    // One key stands for four here: Apply writes the same number to all of them, so reading this
    // one is enough for both boxes.
    const int message = prefs.GetInt(IMConst::PrefNotifyNormalMsg);
    m_chkMessageNotice->setChecked(message & NotifyToast);
    m_chkNoticeTaskbar->setChecked(message & NotifyFlash);

    // Emptied before the session check, so a repeated Load neither doubles the entries nor leaves
    // old ones when the session is inactive.
    m_share->clear();
    m_unShare->clear();
    if (!m_session.Active())
        return;
    const QStringList unShares = prefs.FillStringList(IMConst::PrefUnShares);
    AddEntry(prefs.GetBool(IMConst::PrefUnShareNonRoster) ? m_unShare : m_share, EveryoneElse, QString(), true);
    const TJabberRoster& roster = m_session.Roster();
    const QString own = m_session.BareJID();
    for (int i = 0; i < roster.Count(); ++i) {
        const TJabberRosterItem* item = roster.Items(i);
        const QString bare = item->JabberID.Jid();
        // Leaves out the user's own account and addresses without a user part, which are bare
        // hosts and not people.
        if (bare.compare(own, Qt::CaseInsensitive) == 0 || item->JabberID.User().isEmpty())
            continue;
        const QString& sub = item->Subscription;
        // Contacts without a subscription are listed only while a request to them is pending:
        // "none" with Ask "subscribe" stays, "none" alone is skipped, and "both" stays whatever
        // Ask says.
        if ((sub.isEmpty() || sub == u"none" || sub == u"remove") && item->Ask != u"subscribe")
            continue;
        // The stored list names only the blocked contacts, so a contact it does not mention starts
        // on the allowed side. Case is ignored in the comparison.
        AddEntry(unShares.contains(bare, Qt::CaseInsensitive) ? m_unShare : m_share, item->Nickname(), bare, false);
    }
}

// Gives the JIDs in the order shown; the entry for everyone else appears as an empty string.
QStringList TfmOptions::Entries(const QTreeWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        out << list.topLevelItem(i)->data(0, JidRole).toString();
    return out;
}

void TfmOptions::MoveShare(bool toAllowed)
{
    QTreeWidget* source = toAllowed ? m_unShare : m_share;
    QTreeWidget* target = toAllowed ? m_share : m_unShare;
    QTreeWidgetItem* item = source->currentItem();
    // An item can be current without being selected, and only a visible selection is moved.
    if (!item || !item->isSelected())
        return;
    const bool special = IsSpecial(item);
    // Taking the item out hands its ownership to this method, and adding it to the other list
    // passes it on. It must not be left in between, or it would leak.
    source->takeTopLevelItem(source->indexOfTopLevelItem(item));
    // The special entry returns to row 0 and contacts are appended, which keeps the order that
    // Apply relies on.
    if (special)
        target->insertTopLevelItem(0, item);
    else
        target->addTopLevelItem(item);
    // Taking the item made a neighbour current. Selecting that one lets repeated clicks move
    // contact after contact.
    if (QTreeWidgetItem* focused = source->currentItem())
        focused->setSelected(true);
    source->setFocus();
}

void TfmOptions::Apply()
{
    TPrefController& prefs = m_session.Prefs();
    prefs.BeginUpdate();
    prefs.SetBool(IMConst::PrefNotifySounds, m_chkNoticeSound->isChecked());
    prefs.SetInt(IMConst::PrefNotifyOnline, m_chkOnlineNotice->isChecked() ? 1 : 0);
    const int message = (m_chkMessageNotice->isChecked() ? NotifyToast : 0) | (m_chkNoticeTaskbar->isChecked() ? NotifyFlash : 0);
    for (const QString& key : {IMConst::PrefNotifyNormalMsg, QStringLiteral("notify_chatactivity"),
                               QStringLiteral("notify_roomactivity"), IMConst::PrefNotifyNewChat})
        prefs.SetInt(key, message);
    // Without an active session Load left both lists empty; writing them would wipe the stored
    // list of blocked contacts.
    if (m_session.Active()) {
        // Looking at row 0 is enough, since AddEntry and MoveShare put the special entry there. It
        // is in one list at a time, so only one of the two SetBool calls for this key runs.
        if (m_share->topLevelItemCount() > 0 && IsSpecial(m_share->topLevelItem(0)))
            prefs.SetBool(IMConst::PrefUnShareNonRoster, false);
        QStringList blocked;
        for (int i = 0; i < m_unShare->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = m_unShare->topLevelItem(i);
            if (IsSpecial(item))
                prefs.SetBool(IMConst::PrefUnShareNonRoster, true);
            else
                blocked << item->data(0, JidRole).toString();
        }
        prefs.SetStringList(IMConst::PrefUnShares, blocked);
    }
    prefs.EndUpdate();
    // Fired after EndUpdate, so that listeners find the new values already set.
    m_session.FireEvent(QStringLiteral("/session/prefs"), nullptr);
}

// Sets the main window's skin from the stored preferences and does nothing without a main window.
// With index -1 and an existing file that file is used; with index 2 the file is passed as empty
// even if one is stored.
void TfmOptions::RestoreSkin()
{
    TfrmMivo* main = TfrmMivo::Instance();
    if (!main)
        return;
    const TPrefController& prefs = m_session.Prefs();
    const int index = prefs.GetInt(QStringLiteral("skinindex"));
    const QString file = prefs.GetString(QStringLiteral("skinfile"));
    TMivoSkin& skin = main->Skin();
    skin.SetSkinIndex(index);
    // A custom file counts only for a negative index, and only when it is there.
    skin.SetSkinFile(index < 0 && QFile::exists(file) ? file : QString());
    skin.Apply(main);
}

// The program comes first and its arguments follow; an empty list means that neither was found.
// The GNOME control centre is preferred and opened on its sound panel.
QStringList TfmOptions::SoundSettingsCommand()
{
    const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!gnome.isEmpty())
        return {gnome, QStringLiteral("sound")};
    const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
    if (!pulse.isEmpty())
        return {pulse};
    return {};
}

void TfmOptions::OpenSoundSettings()
{
    const QStringList command = SoundSettingsCommand();
    // mid(1) is empty for pavucontrol, which takes no arguments. Started detached, the program
    // keeps running when this application ends.
    if (!command.isEmpty())
        QProcess::startDetached(command.front(), command.mid(1));
}

// Page 1 opens the share page and any other number the notification page. The position is saved
// after Run returns, however the dialog was closed, and Load restores it the next time.
void ShowPrefs(TJabberSession& session, int page)
{
    TfmOptions form(session);
    form.Load();
    form.Pages()->setCurrentIndex(page == 1 ? 1 : 0);
    form.Run();
    session.Prefs().SavePosition(&form);
}

// Does nothing while there is no main session.
void ShowPrefs(int page)
{
    if (MainSession)
        ShowPrefs(*MainSession, page);
}
