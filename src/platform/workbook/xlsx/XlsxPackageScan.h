#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace workbook {

// What liborcus does not report of an .xlsx package, read from its parts:
// the sheets' hidden state, protection and active tab, and the features of
// the file that the workbook cannot hold, so that the importer can list them.
class XlsxPackageScan {
public:
    struct SheetInfo {
        QString name;
        bool hidden = false;
        bool isProtected = false;
    };

    // False when the bytes are no zip package with a workbook part.
    bool scan(const QByteArray& bytes);

    const std::vector<SheetInfo>& sheets() const { return sheets_; }
    int activeSheet() const { return activeSheet_; }
    // One line per feature found, naming the sheet where it is one sheet's.
    const QStringList& unsupported() const { return unsupported_; }

private:
    void scanSheet(const QByteArray& xml, SheetInfo& info);
    void add(const QString& what);

    std::vector<SheetInfo> sheets_;
    int activeSheet_ = 0;
    QStringList unsupported_;
};

} // namespace workbook
