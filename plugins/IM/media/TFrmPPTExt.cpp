/*
 * Builds a row of navigation controls and forwards their clicks to a console object held through a
 * guarded pointer. The constructor lays out the widgets, names them and wires them; afterwards the
 * console's state comes back through the setters, which look some buttons up again by those names.
 * The page list is one-based outside and zero-based in the combo box, so both directions shift by
 * one.
 */
#include "TFrmPPTExt.h"

#include "PresentationTexts.h"
#include "TfrmPPT.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TFrmPPTExt::TFrmPPTExt(TfrmPPT* console, QWidget* parent) : TMivoBaseForm(parent, Qt::Widget), m_console(console)
{
    setObjectName(QStringLiteral("FrmPPTExt"));
    setFixedHeight(BarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    m_animate = new QProgressBar(this);
    m_animate->setObjectName(QStringLiteral("Animate1"));
    m_animate->setFixedSize(40, 12);
    m_animate->setTextVisible(false);
    m_animate->setRange(0, 1);
    row->addWidget(m_animate);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setMinimumWidth(60);
    row->addWidget(m_status);
    // AddButton appends to the row, so the order of these calls is the order on screen.
    QPushButton* first = AddButton("btnFirst", PptText::BtnFirst);
    QPushButton* prev = AddButton("btnPrev", PptText::BtnPrev);
    QPushButton* next = AddButton("btnNext", PptText::BtnNext);
    QPushButton* last = AddButton("btnLast", PptText::BtnLastBar);
    QPushButton* sync = AddButton("btnSync", PptText::BtnSync);
    QPushButton* full = AddButton("btnFull", PptText::BtnFull);
    // Full screen starts disabled and stays so until EnableFullScreen(true).
    full->setEnabled(false);
    QPushButton* end = AddButton("btnEnd", PptText::BtnEnd);
    m_pages = new QComboBox(this);
    m_pages->setObjectName(QStringLiteral("cbPages"));
    m_pages->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pages->setMinimumContentsLength(10);
    row->addWidget(m_pages);
    QPushButton* go = AddButton("btnGoto", PptText::BtnGoto);
    row->addStretch(1);

    // Makes a slot from a console method. The pointer is tested at each click, so a bar that
    // outlives its console does nothing.
    const auto run = [this](void (TfrmPPT::*command)()) {
        return [this, command] {
            if (m_console)
                (m_console->*command)();
        };
    };
    connect(first, &QPushButton::clicked, this, run(&TfrmPPT::FirstClick));
    connect(prev, &QPushButton::clicked, this, run(&TfrmPPT::PrevClick));
    connect(next, &QPushButton::clicked, this, run(&TfrmPPT::NextClick));
    connect(last, &QPushButton::clicked, this, run(&TfrmPPT::LastClick));
    connect(sync, &QPushButton::clicked, this, run(&TfrmPPT::SyncClick));
    connect(full, &QPushButton::clicked, this, run(&TfrmPPT::ShowFullScreen));
    connect(end, &QPushButton::clicked, this, run(&TfrmPPT::EndClick));
    connect(go, &QPushButton::clicked, this, [this] {
        // Choosing an entry moves nothing by itself; the page is read only here. The third entry
        // has index 2 and asks for page 3, while an empty list has index -1 and is ignored.
        if (m_console && m_pages->currentIndex() >= 0 && m_console->PowerPointOpened())
            m_console->SyncToPage(m_pages->currentIndex() + 1);
    });
}

// Needs the row layout to be installed already. The object name given here is the key that
// Button() searches for.
QPushButton* TFrmPPTExt::AddButton(const char* name, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(button);
    return button;
}

// Returns null for an unknown name, so callers that use the result directly depend on the names
// set in the constructor.
QPushButton* TFrmPPTExt::Button(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

void TFrmPPTExt::FillPages(int count)
{
    // Old entries go first, so a new count replaces the list; a count of 0 leaves it empty with
    // nothing selected.
    m_pages->clear();
    for (int page = 1; page <= count; ++page)
        m_pages->addItem(PptText::PageEntry(page, count));
    m_pages->setCurrentIndex(count > 0 ? 0 : -1);
}

void TFrmPPTExt::SelectPage(int page)
{
    // A page outside the list keeps the current selection: with 5 entries, 0 and 6 are ignored and
    // 5 selects index 4.
    if (page >= 1 && page <= m_pages->count())
        m_pages->setCurrentIndex(page - 1);
}

QString TFrmPPTExt::SelectedText() const
{
    return m_pages->currentText();
}

void TFrmPPTExt::SetSyncing(bool syncing)
{
    for (const char* name : {"btnFirst", "btnPrev", "btnNext", "btnLast"})
        Button(QString::fromLatin1(name))->setEnabled(!syncing);
    // A busy bar runs while its range is empty; stopped, it rests at its start.
    m_animate->setRange(0, syncing ? 0 : 1);
    m_animate->setValue(0);
}

void TFrmPPTExt::SetStatus(const QString& text)
{
    m_status->setText(text);
}

void TFrmPPTExt::EnableFullScreen(bool enabled)
{
    Button(QStringLiteral("btnFull"))->setEnabled(enabled);
}
