/*
 * Alternates a Yes/No question with a save dialog while the path is taken, and hands back the path
 * to write or an empty string.
 */
#include "FreeTargetQuestion.h"

#include "ReceivedFileTarget.h"
#include "TModalGuard.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

QString AskFreeTarget(QWidget* window, QString path, const QString& question, const QString& caption,
                      const QString& saveCaption, const std::function<bool()>& over)
{
    // The loop's own question is the one asked about an existing name.
    while (TargetTaken(path)) {
        const auto answer = TModalGuard::Ask(window, [&] {
            return ZarnMessageBox::Show(window, question, caption, ZarnMessageBox::Icon::Question,
                                        QMessageBox::Yes | QMessageBox::No);
        });
        // Tested before the answer, so even a Yes returns empty once the caller's road has ended.
        if (over())
            return {};
        if (answer == QMessageBox::Yes)
            break;
        // The chosen name goes back through the loop test.
        path = TModalGuard::Ask(window, [&] { return ZarnFileDialog::SaveFileNameUnconfirmed(window, saveCaption, path); });
        if (path.isEmpty() || over())
            return {};
    }
    return path;
}
