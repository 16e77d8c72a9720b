#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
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

    // Limits of what is read: a template is far smaller, and a damaged or
    // hostile package must not make the import inflate or allocate without bound.
    static constexpr qsizetype kMaxFileSize = 64 << 20;
    static constexpr std::uint64_t kMaxPartSize = 128u << 20;
    static constexpr std::uint64_t kMaxUnpackedSize = 256u << 20;
    static constexpr int kMaxParts = 10000;

    // False when the bytes are no zip package with a workbook part, or one
    // past the limits; error() says which.
    bool scan(const QByteArray& bytes);
    const QString& error() const { return error_; }

    const std::vector<SheetInfo>& sheets() const { return sheets_; }
    int activeSheet() const { return activeSheet_; }
    // One line per feature found, naming the sheet where it is one sheet's.
    const QStringList& unsupported() const { return unsupported_; }
    // The cell formats whose text wraps, by index.
    const std::vector<bool>& wrappedFormats() const { return wrapped_; }

private:
    // Each false when the part is no well-formed XML (an absent part is none to check).
    // What it finds that the workbook cannot hold goes to found; it touches
    // nothing else, so that sheets can be scanned side by side.
    static bool scanSheet(const QByteArray& xml, SheetInfo& info, QStringList* found);
    bool scanStyles(const QByteArray& xml);
    static bool wellFormed(const QByteArray& xml);
    static QString malformed(const QString& part);
    bool checkDirectory(const QByteArray& bytes);
    bool refuse(const QString& why);
    void add(const QString& what);

    std::vector<SheetInfo> sheets_;
    int activeSheet_ = 0;
    QStringList unsupported_;
    std::vector<bool> wrapped_;
    QString error_;
};

} // namespace workbook
