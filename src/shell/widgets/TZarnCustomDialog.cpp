/*
 * Lays out a content area beside a column of buttons and sends each way of closing through two
 * virtual handlers. Escape and the close box arrive at reject(), which hands over to
 * btnCancelClick, so a subclass that overrides that handler covers them together with the Cancel
 * button.
 */
#include "TZarnCustomDialog.h"

#include "ModalResult.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TZarnCustomDialog::TZarnCustomDialog(QWidget* parent)
    : TZarnCustomForm(parent), clientArea_(new QWidget(this)), btnOK_(new QPushButton(QStringLiteral("确认"), this)),
      btnCancel_(new QPushButton(QStringLiteral("取消"), this))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(521, 287);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnOK_->setDefault(true);
    clientArea_->setObjectName(QStringLiteral("clientArea"));

    auto* strip = new QWidget(this);
    strip->setFixedWidth(105);
    auto* buttons = new QVBoxLayout(strip);
    // The stretch comes first and pushes both buttons to the bottom of the strip.
    buttons->addStretch();
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(clientArea_, 1);
    layout->addWidget(line);
    layout->addWidget(strip);

    // The lambdas make a virtual call at click time, so they reach a subclass's override although
    // they are connected in the base constructor.
    connect(btnOK_, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TZarnCustomDialog::btnOKClick()
{
    done(mrOk);
}

void TZarnCustomDialog::btnCancelClick()
{
    done(mrCancel);
}

void TZarnCustomDialog::reject()
{
    // An override of btnCancelClick has to finish with done(), not reject(), which would lead back
    // here without end.
    btnCancelClick();
}

TZarnCustomInfoDialog::TZarnCustomInfoDialog(QWidget* parent) : TZarnCustomDialog(parent)
{
    setWindowTitle(QString());
    btnOK()->hide();
    // Besides being hidden, OK gives up its default role, so that Enter goes to the close button;
    // the dialog then ends with mrCancel.
    btnOK()->setEnabled(false);
    btnOK()->setDefault(false);
    btnCancel()->setText(QStringLiteral("关闭"));
    btnCancel()->setDefault(true);
}
