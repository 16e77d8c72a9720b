#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <optional>

// Every message box of the client goes through here, so that tests can
// answer the next box and see what it said.
class ZarnMessageBox {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    static QMessageBox::StandardButton Show(QWidget* parent, const QString& text, const QString& caption, Icon icon,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // Tests: the next box is not shown but answered with `answer`.
    static void SetNextAnswer(QMessageBox::StandardButton answer);
    struct Record {
        QString text;
        QString caption;
        Icon icon;
    };
    static std::optional<Record> LastShown();
    // Every box since the last ClearLastShown, in the order shown.
    static QList<Record> Shown();
    static void ClearLastShown();
};
