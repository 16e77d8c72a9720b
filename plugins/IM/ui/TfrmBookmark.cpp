/*
 * Builds the dialog that edits a conference bookmark and hands the result to the session's roster.
 * ShowBookmark decides between editing and creating: the constructor fills the fields from the
 * bookmark it gets, and OKClick later tests the same pointer to choose between updating and
 * adding. Nothing reaches the bookmark or the roster until OKClick runs.
 */
#include "TfrmBookmark.h"

#include "ButtonRow.h"
#include "TJabberBookmark.h"
#include "TJabberProfile.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmBookmark::TfrmBookmark(TJabberSession& session, TJabberBookmark* existing, QWidget* parent)
    : QDialog(parent), m_session(session), m_existing(existing)
{
    // Closing deletes the dialog, so the pointer ShowBookmark returns must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmBookmark"));
    setWindowTitle(QStringLiteral("把会议加入书签"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cboType"));
    m_type->addItem(QStringLiteral("会议室"));
    m_type->setCurrentIndex(0);
    form->addRow(QString(), m_type);
    const auto edit = [&](const QString& name, const QString& label) { return FormLine(this, *form, name, label); };
    m_name = edit(QStringLiteral("txtName"), QStringLiteral("名称:"));
    m_jid = edit(QStringLiteral("txtJID"), QStringLiteral("会议室:"));
    m_nick = edit(QStringLiteral("txtNick"), QStringLiteral("昵称:"));
    m_autoJoin = new QCheckBox(QStringLiteral("登录时进入"), this);
    m_autoJoin->setObjectName(QStringLiteral("chkAutoJoin"));
    form->addRow(QString(), m_autoJoin);
    layout->addLayout(form);
    AddOkCloseRow(*this, *layout, [this] { OKClick(); });
    resize(320, sizeHint().height());
    if (m_existing) {
        m_name->setText(m_existing->Name);
        m_jid->setText(m_existing->JID.Full());
        m_nick->setText(m_existing->Nick);
        m_autoJoin->setChecked(m_existing->AutoJoin);
    } else if (const TJabberProfile* profile = session.ActiveProfile()) {
        // A new bookmark starts with the profile's user name as nickname; without an active
        // profile the field stays blank.
        m_nick->setText(profile->Username);
    }
}

void TfrmBookmark::OKClick()
{
    // The bookmark is edited in place through the pointer taken at construction, so it has to stay
    // alive as long as the dialog is open.
    if (m_existing) {
        m_existing->Name = m_name->text();
        m_existing->JID.ParseJID(m_jid->text());
        m_existing->Nick = m_nick->text();
        m_existing->AutoJoin = m_autoJoin->isChecked();
        m_session.Roster().UpdateBookmark(*m_existing);
    } else {
        auto bookmark = std::make_unique<TJabberBookmark>();
        bookmark->JID.ParseJID(m_jid->text());
        bookmark->Name = m_name->text();
        bookmark->Nick = m_nick->text();
        bookmark->AutoJoin = m_autoJoin->isChecked();
        // The key is copied out first because the move in the next call empties the pointer, and
        // the order in which arguments are evaluated is not fixed.
        const QString key = bookmark->JID.Jid();
        m_session.Roster().AddBookmark(key, std::move(bookmark));
    }
    close();
}

TfrmBookmark* ShowBookmark(const QString& roomJid)
{
    if (!MainSession)
        return nullptr;
    TJabberBookmark* existing = nullptr;
    // An unknown room ends here instead of falling through, since a null bookmark would open the
    // dialog in its create mode.
    if (!roomJid.isEmpty()) {
        existing = MainSession->Roster().FindBookmark(roomJid);
        if (!existing)
            return nullptr;
    }
    auto* window = new TfrmBookmark(*MainSession, existing);
    window->show();
    return window;
}
