/*
 * Lays a prompt beside a stretching edit and keeps the element name in the tooltip, where Field()
 * reads it back.
 */
#include "TfrmField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

TfrmField::TfrmField(QWidget* parent) : QFrame(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("lblPrompt"));
    m_prompt->setMinimumWidth(60);
    m_data = new QLineEdit(this);
    m_data->setObjectName(QStringLiteral("txtData"));
    row->addWidget(m_prompt);
    row->addWidget(m_data, 1);
    // The fixed height keeps a taller layout from stretching the row.
    setFixedHeight(m_data->sizeHint().height() + 3);
}

void TfrmField::SetField(const QString& element)
{
    setToolTip(element);
}
