/*
 * One window for instant mails with two modes: it composes and sends a mail, or shows a received
 * one. In send mode ActionClick has BuildMailFile write the whole mail, attachments included, to a
 * file and then calls StartSend. In read mode ShowMailFile fills the window from a mail file, and
 * attachments are decoded from that file again when opened or saved. SetMode switches the
 * controls, and the attachment list serves both modes with different data behind its rows. Every
 * window is registered while it exists so that FindByGuid can reach it.
 */
#include "TInstantForm.h"

#include "IMConstants.h"
#include "InstantFormTexts.h"
#include "MsgDisplay.h"
#include "InstantMailFile.h"
#include "OpenLocalFile.h"
#include "PeerFileName.h"
#include "SafeFileWriter.h"
#include "TExRichEdit.h"
#include "TIBBChunkStream.h"
#include "TJabberIBBController.h"
#include "TJabberIBBTask.h"
#include "TOfferRefusal.h"
#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TModalGuard.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TUDPTransferTask.h"
#include "TfrmRiser.h"
#include "ZarnFileDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 18;
// More rows than this scroll inside the list, so attachments can't squeeze out the message text.
constexpr int kMaxRows = 3;
// Data behind an attachment row: the full local path in send mode, but only the attachment's file
// name in read mode.
constexpr int kPathRole = Qt::UserRole;

// The list doesn't own the windows; the constructor adds each one and the destructor takes it out.
QList<TInstantForm*>& OpenForms()
{
    // GUI thread only: the windows register themselves for FindByGuid.
    static QList<TInstantForm*> forms;
    return forms;
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text, bool checkable)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    return button;
}

// Recorded voice and video messages, played in the window's own panel.
bool IsRecording(const QString& name)
{
    // Only the last extension counts, in either case: "note.wav" is a recording, "note.wav.txt"
    // isn't.
    const QString extension = QFileInfo(name).suffix().toUpper();
    return extension == QLatin1String("AVI") || extension == QLatin1String("WAV") || extension == QLatin1String("SQA");
}

// The media part's player, when the client's windows are in use.
std::function<void(const QString&, QWidget*, bool)> PlayHook()
{
    const TMivoWindows::TMediaHooks* hooks = TMivoWindows::InstalledMediaHooks();
    // Without hooks the result is an empty function. Calling that would throw, so callers test it
    // first.
    return hooks ? hooks->PlayMediaFile : nullptr;
}

// True only when opening, writing every byte and the commit all succeed; a short write never
// reaches the commit.
bool WriteWholeFile(const QString& target, const QByteArray& bytes)
{
    SafeFileWriter file(target);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

TInstantForm::TInstantForm(TJabberSession& session, TJabberIBBController& controller, QWidget* parent)
    : TfrmDockable(parent), m_session(session), m_controller(controller)
{
    // close also deletes the window, so it must be created with new and not touched after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("InstantForm"));
    // Must come before SetMode, which uses the controls built here.
    BuildWindow();
    SetMode(ModeSend);
    OpenForms().append(this);
    FinishCreate();
}

TInstantForm::~TInstantForm()
{
    // Taken out of the list first, so FindByGuid can't return a window that is being destroyed.
    OpenForms().removeAll(this);
    EndTransfer();
}

// Builds the controls for both modes at once; SetMode later only shows, hides or locks them. The
// panels for the note and for playing start hidden.
void TInstantForm::BuildWindow()
{
    resize(520, 420);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* main = new QVBoxLayout;
    main->setContentsMargins(4, 4, 4, 4);
    outer->addLayout(main, 1);

    m_pnlTitle = new QWidget(this);
    m_pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    auto* title = new QGridLayout(m_pnlTitle);
    title->setContentsMargins(4, 4, 4, 4);
    m_lblFrom = new QLabel(m_pnlTitle);
    m_lblFrom->setObjectName(QStringLiteral("lblFrom"));
    m_txtFrom = new QLabel(m_pnlTitle);
    m_txtFrom->setObjectName(QStringLiteral("txtFrom"));
    auto* lblSubject = new QLabel(QStringLiteral("主题:"), m_pnlTitle);
    lblSubject->setObjectName(QStringLiteral("lblSubject"));
    m_txtSubject = new QLineEdit(m_pnlTitle);
    m_txtSubject->setObjectName(QStringLiteral("txtSubject"));
    m_lblAttach = new QLabel(InstantText::AttachLabel, m_pnlTitle);
    m_lblAttach->setObjectName(QStringLiteral("lblAttach"));
    m_lvAttach = new QListWidget(m_pnlTitle);
    m_lvAttach->setObjectName(QStringLiteral("lvAttach"));
    // Left-to-right flow with wrapping turns the list into rows of small icons; LayoutAttachments
    // sets the cell size.
    m_lvAttach->setViewMode(QListView::ListMode);
    m_lvAttach->setFlow(QListView::LeftToRight);
    m_lvAttach->setWrapping(true);
    m_lvAttach->setResizeMode(QListView::Adjust);
    m_lvAttach->setIconSize(QSize(16, 16));
    m_lvAttach->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lvAttach->setContextMenuPolicy(Qt::CustomContextMenu);
    title->addWidget(m_lblFrom, 0, 0);
    title->addWidget(m_txtFrom, 0, 1);
    title->addWidget(lblSubject, 1, 0);
    title->addWidget(m_txtSubject, 1, 1);
    title->addWidget(m_lblAttach, 2, 0, Qt::AlignTop);
    title->addWidget(m_lvAttach, 2, 1);
    title->setColumnStretch(1, 1);
    main->addWidget(m_pnlTitle);

    m_pnlFormat = new QWidget(this);
    m_pnlFormat->setObjectName(QStringLiteral("pnlFormat"));
    BuildFormatBar(m_pnlFormat);
    main->addWidget(m_pnlFormat);

    m_pnlNote = new QWidget(this);
    m_pnlNote->setObjectName(QStringLiteral("pnlNote"));
    m_pnlNote->hide();
    main->addWidget(m_pnlNote);

    m_txtMsg = new TExRichEdit(this);
    m_txtMsg->setObjectName(QStringLiteral("txtMsg"));
    main->addWidget(m_txtMsg, 1);
    // Fires when the cursor enters text of another format as well as when the format is changed,
    // so the bar follows both.
    connect(m_txtMsg, &QTextEdit::currentCharFormatChanged, this, [this] { SyncFormatBar(); });

    m_pnlBottom = new QWidget(this);
    m_pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(m_pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_pnlBottom);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->hide();
    bottom->addWidget(m_progress, 1);
    bottom->addStretch();
    m_btnAction = new QPushButton(InstantText::Send, m_pnlBottom);
    m_btnAction->setObjectName(QStringLiteral("btnAction"));
    m_btnClose = new QPushButton(InstantText::Cancel, m_pnlBottom);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(m_btnAction);
    bottom->addWidget(m_btnClose);
    main->addWidget(m_pnlBottom);
    connect(m_btnAction, &QPushButton::clicked, this, [this] { ActionClick(); });
    connect(m_btnClose, &QPushButton::clicked, this, [this] { close(); });

    m_pnlPlay = new QWidget(this);
    m_pnlPlay->setObjectName(QStringLiteral("pnlPlay"));
    m_pnlPlay->hide();
    outer->addWidget(m_pnlPlay);

    // One menu for both modes: SetMode shows the delete action when sending, and the open and save
    // actions when reading.
    m_popAttach = new QMenu(this);
    m_popAttach->setObjectName(QStringLiteral("PopAttach"));
    m_d1 = m_popAttach->addAction(InstantText::DeleteAttachment);
    m_d1->setObjectName(QStringLiteral("D1"));
    m_o1 = m_popAttach->addAction(InstantText::OpenAttachment);
    m_o1->setObjectName(QStringLiteral("O1"));
    m_n1 = m_popAttach->addAction(InstantText::SaveAttachment);
    m_n1->setObjectName(QStringLiteral("N1"));
    connect(m_lvAttach, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowPopAttach(pos); });
    connect(m_lvAttach, &QListWidget::itemSelectionChanged, this, [this] { UpdateAttachMenu(); });
    connect(m_d1, &QAction::triggered, this, [this] {
        // Deleting an item also removes it from its list widget. The layout follows because fewer
        // entries may need fewer rows.
        qDeleteAll(m_lvAttach->selectedItems());
        LayoutAttachments();
    });
    connect(m_o1, &QAction::triggered, this, [this] {
        if (QListWidgetItem* item = m_lvAttach->currentItem())
            OpenAttachment(m_lvAttach->row(item));
    });
    connect(m_n1, &QAction::triggered, this, [this] {
        QListWidgetItem* item = m_lvAttach->currentItem();
        if (!item)
            return;
        // The file dialog runs its own event loop, in which this window may be closed; that is why
        // Closing is tested before the row or the window is used again. In read mode the proposed
        // name is the attachment's own.
        const QString target = TModalGuard::Ask(this, [&] {
            return ZarnFileDialog::SaveFileName(this, InstantText::SaveAttachmentTitle,
                                                item->data(kPathRole).toString());
        });
        if (!target.isEmpty() && !TModalGuard::Closing(this))
            SaveAttachment(m_lvAttach->row(item), target);
    });
    // Gives the empty list its starting state: menu actions off, list and label hidden.
    UpdateAttachMenu();
    LayoutAttachments();
}

void TInstantForm::BuildFormatBar(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_cboFontName = new QFontComboBox(bar);
    m_cboFontName->setObjectName(QStringLiteral("cboFontName"));
    m_cboFontSize = new QComboBox(bar);
    m_cboFontSize->setObjectName(QStringLiteral("cboFontSize"));
    for (int size = 6; size <= 32; ++size)
        m_cboFontSize->addItem(QString::number(size));
    // Set before the signals are connected, so choosing the starting size doesn't format anything.
    m_cboFontSize->setCurrentText(QStringLiteral("9"));
    m_boldButton = ToolButton(bar, "BoldButton", QStringLiteral("B"), true);
    m_italicButton = ToolButton(bar, "ItalicButton", QStringLiteral("I"), true);
    m_underlineButton = ToolButton(bar, "UnderlineButton", QStringLiteral("U"), true);
    m_colorBox = new QComboBox(bar);
    m_colorBox->setObjectName(QStringLiteral("ColorBox1"));
    for (const Qt::GlobalColor colour : {Qt::black, Qt::darkRed, Qt::red, Qt::darkGreen, Qt::green, Qt::darkBlue,
                                         Qt::blue, Qt::darkMagenta, Qt::magenta, Qt::darkCyan, Qt::gray}) {
        QPixmap swatch(12, 12);
        swatch.fill(colour);
        // The entry has no text, only a swatch; the colour itself is stored as item data and read
        // back when the index changes.
        m_colorBox->addItem(QIcon(swatch), QString(), QColor(colour));
    }
    m_attachButton = ToolButton(bar, "AttachButton", QStringLiteral("附件"), false);
    m_attachAV = ToolButton(bar, "AttachAV", QStringLiteral("录制"), false);
    // Recording needs the media part's recorder.
    m_attachAV->setEnabled(CanRecord());
    // The element type is spelled out because the controls have different pointer types, from
    // which no common one is deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_cboFontName, m_cboFontSize, m_boldButton, m_italicButton,
                                                     m_underlineButton, m_colorBox, m_attachButton, m_attachAV})
        row->addWidget(w);
    row->addStretch();

    // Each handler passes a change to a single property; ApplyCharFormat decides where it goes.
    connect(m_cboFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        ApplyCharFormat([&](QTextCharFormat& f) { f.setFontFamilies({font.family()}); });
    });
    connect(m_cboFontSize, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        ApplyCharFormat([&](QTextCharFormat& f) { f.setFontPointSize(text.toInt()); });
    });
    connect(m_boldButton, &QToolButton::toggled, this, [this](bool on) {
        ApplyCharFormat([&](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    });
    connect(m_italicButton, &QToolButton::toggled, this,
            [this](bool on) { ApplyCharFormat([&](QTextCharFormat& f) { f.setFontItalic(on); }); });
    connect(m_underlineButton, &QToolButton::toggled, this,
            [this](bool on) { ApplyCharFormat([&](QTextCharFormat& f) { f.setFontUnderline(on); }); });
    connect(m_colorBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QColor colour = m_colorBox->itemData(index).value<QColor>();
        ApplyCharFormat([&](QTextCharFormat& f) { f.setForeground(colour); });
    });
    connect(m_attachButton, &QToolButton::clicked, this, [this] { AttachButtonClick(); });
    connect(m_attachAV, &QToolButton::clicked, this, [this] { AttachAVClick(); });
}

// Applies one format change to the selection or, without one, to the text typed next. The format
// starts empty and is merged, so making a passage bold leaves its fonts, sizes and colours as they
// were.
void TInstantForm::ApplyCharFormat(const std::function<void(QTextCharFormat&)>& change)
{
    // Nothing is applied while SyncFormatBar sets the controls. The editor is tested as well,
    // because the bar is built before it.
    if (m_syncing || !m_txtMsg)
        return;
    QTextCharFormat format;
    change(format);
    QTextCursor cursor = m_txtMsg->textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    else
        m_txtMsg->mergeCurrentCharFormat(format);
}

void TInstantForm::SyncFormatBar()
{
    const QTextCharFormat format = m_txtMsg->currentCharFormat();
    // The setters below fire the same signals as a user's choice; without this flag, moving the
    // cursor would write formats back into the text.
    m_syncing = true;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        m_cboFontName->setCurrentFont(QFont(families.first()));
    // A size of 0 means that none is set. Others are rounded, 10.5 to 11, and a size not among the
    // 6 to 32 offered leaves the box unchanged, as it isn't editable.
    if (format.fontPointSize() > 0)
        m_cboFontSize->setCurrentText(QString::number(qRound(format.fontPointSize())));
    // Any weight from bold up shows as pressed; a semi-bold text shows as not bold.
    m_boldButton->setChecked(format.fontWeight() >= QFont::Bold);
    m_italicButton->setChecked(format.fontItalic());
    m_underlineButton->setChecked(format.fontUnderline());
    m_syncing = false;
}

// The single place that turns the window into a send or a read window. Reading hides the format
// bar and the whole bottom panel with its buttons, and locks the subject and the text.
void TInstantForm::SetMode(int mode)
{
    m_mode = mode;
    const bool send = mode == ModeSend;
    setWindowTitle(send ? InstantText::CaptionSend : InstantText::CaptionRead);
    m_lblFrom->setText(send ? InstantText::To : InstantText::From);
    m_btnAction->setText(InstantText::Send);
    m_pnlFormat->setVisible(send);
    m_pnlBottom->setVisible(send);
    m_txtMsg->setReadOnly(!send);
    m_txtSubject->setReadOnly(!send);
    m_d1->setVisible(send);
    m_o1->setVisible(!send);
    m_n1->setVisible(!send);
    m_pnlNote->hide();
}

// Keeps the address as given for sending; the label shows only its user part and the tool tip the
// whole.
void TInstantForm::SetPeerJid(const QString& jid)
{
    m_peer = jid;
    m_txtFrom->setText(TJabberID(jid).User());
    m_txtFrom->setToolTip(jid);
}

void TInstantForm::UpdateAttachMenu()
{
    const bool selected = !m_lvAttach->selectedItems().isEmpty();
    for (QAction* action : {m_d1, m_o1, m_n1})
        action->setEnabled(selected);
}

void TInstantForm::ShowPopAttach(const QPoint& pos)
{
    // Brought up to date just before the menu opens, whatever changed the selection last.
    UpdateAttachMenu();
    m_popAttach->popup(m_lvAttach->viewport()->mapToGlobal(pos));
}

// The visible text is the name with its size in brackets; value is what later steps work with, a
// path when sending and a name when reading.
void TInstantForm::AddEntry(const QString& name, qint64 size, const QString& value)
{
    // Created once and shared by all windows. The icon is looked up by name, which needn't exist
    // as a file.
    static QFileIconProvider icons;
    auto* item = new QListWidgetItem(name + QStringLiteral(" (") + InstantMail::SizeText(size) + u')', m_lvAttach);
    item->setData(kPathRole, value);
    item->setIcon(icons.icon(QFileInfo(name)));
    LayoutAttachments();
}

// Sizes the list and the title panel to the entries. With 5 entries, the widest text 100 pixels
// and a panel of 520: a column is 134, the usable width 476, so 472 / 134 gives 3 per row and 2
// rows. The list becomes 2 * 18 + 8 = 44 high and the panel 96.
void TInstantForm::LayoutAttachments()
{
    const int count = m_lvAttach->count();
    m_lvAttach->setVisible(count > 0);
    m_lblAttach->setVisible(count > 0);
    const QFontMetrics metrics(m_lvAttach->font());
    int widest = 0;
    for (int i = 0; i < count; ++i)
        widest = qMax(widest, metrics.horizontalAdvance(m_lvAttach->item(i)->text()));
    // Every cell is as wide as the longest text needs, plus room for the icon and spacing.
    const int column = widest + 18 + 16;
    const int width = qMax(1, m_pnlTitle->width() - 44);
    // At least one per row, even when the panel is narrower than a column; the rounding up below
    // divides by this.
    const int perRow = qMax(1, (width - 4) / qMax(1, column));
    const int rows = count == 0 ? 0 : (count + perRow - 1) / perRow;
    m_lvAttach->setGridSize(QSize(column, kRowHeight));
    // Seven rows still give only 3 * 18 + 8 = 62 pixels.
    const int listHeight = qMin(rows, kMaxRows) * kRowHeight + 8;
    m_lvAttach->setFixedHeight(count > 0 ? listHeight : 0);
    m_pnlTitle->setFixedHeight((count > 0 ? listHeight : 0) + 52);
}

void TInstantForm::resizeEvent(QResizeEvent* event)
{
    TfrmDockable::resizeEvent(event);
    // The number of entries per row depends on the width, so a resize lays them out again. The
    // test covers a resize that comes before the list is built.
    if (m_lvAttach)
        LayoutAttachments();
}

// Adds a local file to the mail. A folder or a path that doesn't exist is refused without a
// message, an excess of size with a toast.
bool TInstantForm::AddAttachment(const QString& path, bool checkSize)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (checkSize) {
        qint64 sum = 0;
        // Sizes are read from disk each time, so a file that has grown since it was added counts
        // at its present size.
        for (const QString& existing : AttachmentPaths())
            sum += QFileInfo(existing).size();
        // The limit is for all attachments together, and a sum exactly on it is still accepted.
        if (sum + info.size() > InstantMail::MaxAttachBytes) {
            TMessagingWindows::Current().ShowToast(InstantText::TooLarge, IMConst::ToastImage);
            return false;
        }
    }
    AddEntry(info.fileName(), info.size(), info.absoluteFilePath());
    return true;
}

// Paths in list order, which is also the order in the mail. They are paths only in send mode; in
// read mode the rows hold names.
QStringList TInstantForm::AttachmentPaths() const
{
    QStringList paths;
    for (int i = 0; i < m_lvAttach->count(); ++i)
        paths << m_lvAttach->item(i)->data(kPathRole).toString();
    return paths;
}

void TInstantForm::AttachButtonClick()
{
    const QString path = TModalGuard::Ask(this, [this] { return ZarnFileDialog::OpenFileName(this, QStringLiteral("添加附件")); });
    // An empty path means the dialog was cancelled; Closing covers a window closed while the
    // dialog was open.
    if (!path.isEmpty() && !TModalGuard::Closing(this))
        AddAttachment(path);
}

// Finds the full address to send to. One that names a resource is taken as it is; otherwise the
// presence list supplies one, and an empty result means that no presence was found.
QString TInstantForm::ResolveReceiver(const QString& jid) const
{
    const TJabberID id(jid);
    if (!id.Resource().isEmpty())
        return jid;
    const TJabberPres* pres = m_session.PPDB().FindPres(id.Jid(), QString());
    return pres ? pres->FromJID().Full() : QString();
}

void TInstantForm::Toast(const QString& text)
{
    TfrmRiser::ShowToastFor(this, 0, text, IMConst::ToastImage);
}

// Collects the window's contents into a mail and writes it to the send folder. Each failure shows
// a toast and returns false, and m_mailFile is set only after a successful write.
bool TInstantForm::BuildMailFile()
{
    const QString receiver = ResolveReceiver(m_peer);
    if (receiver.isEmpty()) {
        TMessagingWindows::Current().ShowToast(InstantText::OfflineToast, IMConst::ToastImage);
        return false;
    }
    // From here on the peer has its resource, so ResolveReceiver returns it unchanged on a later
    // call.
    m_peer = receiver;
    InstantMailFile mail;
    mail.From = m_session.BareJID();
    mail.To = receiver;
    mail.Id = m_session.GenerateID();
    // The note's body ends lines with CR LF.
    mail.SetNote(PlainBody(m_txtMsg).replace(u'\r', QStringLiteral("\r\n")), QString::fromLatin1(m_txtMsg->RTF()));
    mail.Subject = m_txtSubject->text();
    mail.Stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const QString& path : AttachmentPaths()) {
        QFile file(path);
        // One unreadable file stops the whole mail, so it is never sent with an attachment
        // silently left out.
        if (!file.open(QIODevice::ReadOnly)) {
            TMessagingWindows::Current().ShowToast(InstantText::SendFailed, IMConst::ToastImage);
            return false;
        }
        // Each file is read whole into memory, which the size check in AddAttachment keeps within
        // bounds when it is on.
        mail.Attachments.push_back(InstantMailAttachment::FromBytes(QFileInfo(path).fileName(), file.readAll()));
    }
    const QString folder = InstantMail::SendFolder();
    // Creates the folder when it is missing and does nothing when it exists. The file name is
    // appended directly, so the folder's text must end with a separator.
    QDir().mkpath(folder);
    const QString path = folder + InstantMail::NewMailFileName();
    if (!mail.Write(path)) {
        TMessagingWindows::Current().ShowToast(InstantText::SendFailed, IMConst::ToastImage);
        return false;
    }
    m_mailFile = path;
    return true;
}

void TInstantForm::ActionClick()
{
    m_btnAction->setEnabled(false);
    // The order matters: the transfer works from the finished mail file, so a failed build starts
    // none.
    if (m_mode == ModeSend && BuildMailFile())
        StartSend();
}

// Turns the window into a read window for the given mail. The controls are filled before it is
// shown, and a recording starts only after that. If the file can't be read the window still opens,
// with an empty attachment list.
void TInstantForm::ShowMailFile(const QString& path)
{
    m_mailFile = path;
    SetMode(ModeRead);
    m_lvAttach->clear();
    QString recording;
    if (const auto mail = InstantMailFile::Read(path)) {
        m_txtFrom->setText(TJabberID(mail->From).User());
        m_txtFrom->setToolTip(mail->From);
        m_txtSubject->setText(mail->Subject);
        // Latin-1 matches BuildMailFile, which turned the editor's RTF into text the same way. If
        // the note isn't RTF or doesn't load, the plain body is shown.
        if (!mail->NoteIsRtf() || !m_txtMsg->LoadRTF(mail->Rtf.toLatin1()))
            m_txtMsg->setPlainText(mail->Body);
        for (const InstantMailAttachment& a : mail->Attachments)
            AddEntry(a.FileName, a.FileSize, a.FileName);
        // The first recording plays as soon as the mail is shown; it is
        // decoded from the mail just read.
        if (PlayHook()) {
            // Entries that aren't recordings are passed over, and one that can't be decoded or
            // copied gives way to the next.
            for (const InstantMailAttachment& a : mail->Attachments) {
                if (!IsRecording(a.FileName))
                    continue;
                if (const auto bytes = a.Decode())
                    recording = PrivateCopy(a.FileName, *bytes);
                if (!recording.isEmpty())
                    break;
            }
        }
    }
    // Needed for a mail without attachments: no AddEntry has run then, and the cleared list must
    // still be hidden.
    LayoutAttachments();
    show();
    // The false tells the player that the playing wasn't asked for by the user; OpenAttachment
    // passes true.
    if (!recording.isEmpty())
        PlayInPanel(recording, false);
}

// Reads the mail file again and decodes the attachment at this row. Rows and attachments share one
// index because ShowMailFile adds them in mail order and the delete action is hidden when reading.
// On failure bytes is left untouched.
bool TInstantForm::LoadAttachmentBytes(int row, QByteArray& bytes) const
{
    const auto mail = InstantMailFile::Read(m_mailFile);
    if (!mail || row < 0 || row >= int(mail->Attachments.size()))
        return false;
    auto decoded = mail->Attachments[std::size_t(row)].Decode();
    if (!decoded)
        return false;
    bytes = std::move(*decoded);
    return true;
}

bool TInstantForm::SaveAttachment(int row, const QString& target)
{
    QByteArray bytes;
    // Decoded completely before the target is opened, so a damaged attachment leaves an existing
    // target file alone.
    if (!LoadAttachmentBytes(row, bytes))
        return false;
    return WriteWholeFile(target, bytes);
}

// Copies the attachment to the private folder, then plays a recording in the panel or hands
// another file to OpenLocalFile. Returns the copy's path, or an empty string when no copy could be
// made. Without a player a recording is opened like other files.
QString TInstantForm::OpenAttachment(int row)
{
    const QString target = DecodeAttachment(row);
    if (target.isEmpty())
        return {};
    if (IsRecording(target) && PlayHook())
        PlayInPanel(target, true);
    else
        OpenLocalFile(this, target);
    return target;
}

// Does nothing when no player is installed.
void TInstantForm::PlayInPanel(const QString& file, bool userAsked)
{
    if (const auto play = PlayHook())
        play(file, m_pnlPlay, userAsked);
}

QString TInstantForm::DecodeAttachment(int row)
{
    QListWidgetItem* item = m_lvAttach->item(row);
    QByteArray bytes;
    // A row outside the list gives a null item, so it ends here as a failed decode does.
    if (!item || !LoadAttachmentBytes(row, bytes))
        return {};
    return PrivateCopy(item->data(kPathRole).toString(), bytes);
}

// Writes the bytes under the given name into this window's temporary folder and returns the path,
// or an empty string on failure. The folder is created at the first copy and then reused.
QString TInstantForm::PrivateCopy(const QString& fileName, const QByteArray& bytes)
{
    // The name comes out of the mail, so it passes through PeerBaseName before it becomes part of
    // a path; an empty result ends the copy.
    const QString name = PeerBaseName(fileName);
    if (name.isEmpty())
        return {};
    // A folder only this user can read, removed with the window: a mail's
    // attachment never lands where another program or user would pick it up.
    if (!m_openFolder) {
        m_openFolder = std::make_unique<QTemporaryDir>();
        if (!m_openFolder->isValid()) {
            // Dropped so that the next attempt creates a new folder instead of finding the failed
            // one.
            m_openFolder.reset();
            return {};
        }
    }
    const QString target = m_openFolder->filePath(name);
    if (!WriteWholeFile(target, bytes))
        return {};
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

void TInstantForm::closeEvent(QCloseEvent* event)
{
    // A send closed before it ended is cancelled: the receiver, who may be
    // asked about the name right now, hears so instead of trying a sender
    // that is gone.
    if (m_mode == ModeSend && m_udp && !m_finished)
        m_udp->Close();
    m_refusal.reset();
    // The destructor calls EndTransfer again after a close, so it must tolerate a second call.
    EndTransfer();
    TfrmDockable::closeEvent(event);
}

// Finds the read window that belongs to a transfer id. Ids are matched within one session,
// compared by address, so equal ids of two sessions don't mix; send windows are skipped. An empty
// id gives null, as it would otherwise match a window whose own id is still empty.
TInstantForm* TInstantForm::FindByGuid(const TJabberSession& session, const QString& sid)
{
    for (TInstantForm* form : OpenForms())
        if (!sid.isEmpty() && form->m_guid == sid && &form->m_session == &session && form->m_mode == ModeRead)
            return form;
    return nullptr;
}
