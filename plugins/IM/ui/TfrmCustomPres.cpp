/*
 * Lets the user set a presence by hand and, if wanted, keep it as a titled entry in the
 * preferences. The dialog is filled from the running session when it is built, and Ok sends the
 * fields back to the session. A show value and its place in the type list are converted by two
 * static functions that must agree with the order of the list entries.
 */
#include "TfrmCustomPres.h"

#include "TJabberCustomPres.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TfrmMivo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The position is the index in the type box, so this array, TypeIndexOf and the entries added to
// m_type must keep the same order. Index 1 is the empty show, which in XMPP means plainly
// available.
const char* const kShows[] = {"chat", "", "away", "xa", "dnd"};
}

int TfrmCustomPres::TypeIndexOf(const QString& show)
{
    if (show == QStringLiteral("chat"))
        return 0;
    if (show == QStringLiteral("away"))
        return 2;
    if (show == QStringLiteral("xa"))
        return 3;
    if (show == QStringLiteral("dnd"))
        return 4;
    // An empty or unknown show lands on the plain online entry.
    return 1;
}

QString TfrmCustomPres::ShowOfTypeIndex(int index)
{
    // Any index outside 0 to 4, such as the -1 of a box without a selection, gives an empty string
    // and so the plain online state.
    return index >= 0 && index < 5 ? QString::fromLatin1(kShows[index]) : QString();
}

TfrmCustomPres::TfrmCustomPres(QWidget* parent) : TMivoDialog(parent)
{
    setObjectName(QStringLiteral("frmCustomPres"));
    setWindowTitle(QStringLiteral("自定义状态"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_type = new QComboBox(this);
    m_type->addItems({QStringLiteral("对话"), QStringLiteral("联机"), QStringLiteral("暂时离开"), QStringLiteral("离开"),
                      QStringLiteral("请勿打扰")});
    m_status = new QLineEdit(this);
    m_priority = new QSpinBox(this);
    // XMPP limits the priority to a signed byte. The field is hidden, so it carries the session's
    // priority through the dialog unchanged.
    m_priority->setRange(-128, 127);
    m_priority->hide();
    m_save = new QCheckBox(QStringLiteral("保存这个状态到我的设置中."), this);
    m_title = new QLineEdit(this);
    m_hotkey = new QKeySequenceEdit(QKeySequence(Qt::ALT | Qt::Key_A), this);
    form->addRow(QStringLiteral("类型:"), m_type);
    form->addRow(QStringLiteral("状态:"), m_status);
    form->addRow(m_save);
    form->addRow(QStringLiteral("标题:"), m_title);
    form->addRow(QStringLiteral("定义热键:"), m_hotkey);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmCustomPres::Ok);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { Done(2); });
    connect(m_save, &QCheckBox::toggled, this, [this](bool on) {
        m_title->setEnabled(on);
        m_hotkey->setEnabled(on);
    });

    // Without a session there is nothing to copy, so the type is set to index 1, plain online.
    if (MainSession) {
        m_type->setCurrentIndex(TypeIndexOf(MainSession->Show()));
        m_status->setText(MainSession->Status());
        m_priority->setValue(MainSession->Priority());
    } else {
        m_type->setCurrentIndex(1);
    }
    m_save->setChecked(false);
    // The box is already unchecked, so setChecked(false) emits no toggled signal and the two
    // fields have to be disabled by hand.
    m_title->setEnabled(false);
    m_hotkey->setEnabled(false);
    resize(320, sizeHint().height());
}

// Applies the presence at once and stores it only if the save box is checked. Without a session
// nothing is sent, yet the dialog still closes with 1.
void TfrmCustomPres::Ok()
{
    if (MainSession) {
        const QString show = ShowOfTypeIndex(m_type->currentIndex());
        MainSession->SetPresence(show, m_status->text(), m_priority->value());
        if (m_save->isChecked()) {
            TJabberCustomPres presence;
            presence.Title = m_title->text();
            presence.Show = show;
            presence.Status = m_status->text();
            presence.Priority = m_priority->value();
            // The portable form, such as "Alt+A", does not depend on the language of the system,
            // so it can be read back anywhere.
            presence.Hotkey = m_hotkey->keySequence().toString(QKeySequence::PortableText);
            MainSession->Prefs().SetPresence(presence);
            // Fired after the entry is stored, so that listeners that read the preferences find it
            // there.
            MainSession->FireEvent(QStringLiteral("/session/prefs"), nullptr);
        }
    }
    Done(1);
}

void ShowCustomPresDialog()
{
    TfrmCustomPres dialog;
    // Fetched once, before the dialog runs, so that PreModal and PostModal are called either both
    // or not at all.
    TfrmMivo* main = TfrmMivo::Instance();
    if (main)
        main->PreModal(&dialog);
    dialog.Run();
    if (main)
        main->PostModal();
}
