#pragma once

#include "TZarnException.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class TXmlDDocument;

// The initialisation-data file of an income-tax taxpayer: the taxpayer
// account document, plain or encrypted as a whole with the data-file cipher,
// as the account manager imports and exports it and keeps it as
// "initData.xml" in the account's folder.
namespace eitinit {

inline constexpr const char* kStoredFileName = "initData.xml";
// Files above this size are refused before anything is read.
inline constexpr qsizetype kMaxFileBytes = 16 * 1024 * 1024;

// The text of a plain file: in the encoding its declaration names, except
// that a file declared UTF-8 whose bytes are not UTF-8 is read as GBK (the
// encoding older exports used under that declaration). Empty on failure.
QString DecodeText(const QByteArray& bytes);

// A file refused for a reason the user can act on; the message (Chinese)
// names it and follows "导入企业初始化数据失败，".
class TInitFileRefused : public TZarnException {
public:
    using TZarnException::TZarnException;
};
// Why a file of `bytes` bytes is refused for its size.
QString TooLargeText(qint64 bytes);
// Why a file that ends inside its document is refused.
QString CutShortText();

// The document of a file's bytes: read plain, else decrypted in memory with
// `dataFileKey`. It must be one whole document (a file cut short would
// import only its first part) and hold body/TAX/INFO and body/TAX/QYSDSND.
// Throws TInitFileRefused when it is too large or cut short, TZarnException
// when neither form parses or a group is missing.
std::unique_ptr<TXmlDDocument> Read(const QByteArray& fileBytes, const QByteArray& dataFileKey);

// "<NAME>value</NAME>" with the value escaped.
QString Element(const QString& name, const QString& value);

// The plain file text: the document's header, the login name and the INFO
// and QYSDSND elements, one element a line (CR LF), as UTF-8 bytes, which
// its declaration names, followed by CR LF.
QByteArray BuildText(const QString& loginName, const QStringList& infoElements, const QStringList& qysdsndElements);

// The bytes encrypted with the data-file cipher.
QByteArray Encrypt(const QByteArray& plain, const QByteArray& dataFileKey);

// Writes `bytes` to `path` through a temporary file; TZarnException on failure.
void WriteFile(const QString& path, const QByteArray& bytes);

} // namespace eitinit
