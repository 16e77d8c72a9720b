#pragma once

#include "TMivoBaseForm.h"

class QLabel;
class QLineEdit;

// The one-line input box: a caption, a prompt, an edit field shown plainly
// or masked with "*".
class TfrmInputPass : public TMivoDialog
{
    Q_OBJECT
public:
    explicit TfrmInputPass(QWidget* parent = nullptr);
    QLabel* Prompt() const { return m_prompt; }
    QLineEdit* Edit() const { return m_edit; }

private:
    QLabel* m_prompt;
    QLineEdit* m_edit;
};

// Modal; true with the text on OK, false (the text unchanged) otherwise.
bool ShowInputBox(const QString& caption, const QString& prompt, QString& text, bool masked);
