#include "EitInitDataFile.h"

#include "DesStreamCipher.h"
#include "GbkCodec.h"
#include "SafeFileWriter.h"
#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TZarnException.h"
#include "XmlEscape.h"
#include "XmlTextEncoding.h"

#include <QBuffer>
#include <QStringDecoder>

namespace eitinit {

namespace {

const char* const kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><head><service><replyCode>0</replyCode>"
                            "<replyMsg></replyMsg></service></head><body><TAX><WSSW><LOGINNAME>%1</LOGINNAME></WSSW>"
                            "<INFO>%2</INFO><QYSDSND>%3</QYSDSND></TAX></body></root>";

bool validUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

const TXmlDNode* taxNode(const TXmlDDocument& document)
{
    const TXmlDNode* node = document.GetDocumentElement();
    for (const char* step : {"body", "TAX"}) {
        if (!node)
            return nullptr;
        node = node->FindChild(QString::fromLatin1(step));
    }
    return node;
}

// The document of the plain text, or null when it is not one with both
// groups. `cut` tells a document that parsed but ended inside its elements.
std::unique_ptr<TXmlDDocument> parse(const QByteArray& bytes, bool& cut)
{
    const QString text = DecodeText(bytes);
    if (text.isEmpty())
        return nullptr;
    auto document = std::make_unique<TXmlDDocument>();
    try {
        // Characters GBK lacks travel as references and are read back.
        QByteArray gbkBytes = gbk::Encode(text, gbk::Unmappable::CharacterReference);
        QBuffer buffer(&gbkBytes);
        buffer.open(QIODevice::ReadOnly);
        document->LoadFromStream(buffer, TXmlDDocument::CharacterReferences::Decoded);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!document->Whole()) {
        cut = cut || document->GetDocumentElement();
        return nullptr;
    }
    const TXmlDNode* tax = taxNode(*document);
    if (!tax || !tax->FindChild(QStringLiteral("INFO")) || !tax->FindChild(QStringLiteral("QYSDSND")))
        return nullptr;
    return document;
}

// Whether `bytes` begin a document: its root element and a first element
// in it open, whether or not the text then breaks off (inside a name or a
// value, as bytes cut anywhere do). The whole blocks of an encrypted file
// cut short are such; blocks of anything else decrypt to noise.
bool startsDocument(const QByteArray& bytes)
{
    const QString text = DecodeText(bytes);
    if (text.isEmpty())
        return false;
    TXmlDDocument document;
    try {
        QByteArray gbkBytes = gbk::Encode(text, gbk::Unmappable::CharacterReference);
        QBuffer buffer(&gbkBytes);
        buffer.open(QIODevice::ReadOnly);
        document.LoadFromStream(buffer, TXmlDDocument::CharacterReferences::Decoded);
    } catch (const std::exception&) {
        // What was read before the break stays in the document.
    }
    const TXmlDNode* root = document.GetDocumentElement();
    const TXmlDNode* first = root ? root->GetFirstChild() : nullptr;
    return first && first->NodeType() == TXmlDNodeType::Element;
}

} // namespace

QString DecodeText(const QByteArray& bytes)
{
    const std::optional<QByteArray> declared = xmltext::DeclaredEncodingName(bytes);
    const std::optional<xmltext::Encoding> encoding =
        declared ? xmltext::EncodingNamed(*declared) : std::optional<xmltext::Encoding>();
    if (encoding == xmltext::Encoding::Utf8 && !validUtf8(bytes))
        return gbk::Decode(bytes);
    const xmltext::DecodedText decoded = xmltext::Decode(bytes);
    return decoded.Problem.isEmpty() ? decoded.Text : QString();
}

QString TooLargeText(qint64 bytes)
{
    const auto megabytes = [](qint64 n) { return QString::number(double(n) / (1024 * 1024), 'f', 1); };
    return QStringLiteral("文件太大（%1 MB），初始化数据文件最大为%2 MB。").arg(megabytes(bytes), megabytes(kMaxFileBytes));
}

QString CutShortText()
{
    return QStringLiteral("文件不完整（在数据结束之前中断），可能已损坏或未完整复制，没有导入任何数据。");
}

std::unique_ptr<TXmlDDocument> Read(const QByteArray& fileBytes, const QByteArray& dataFileKey)
{
    if (fileBytes.size() > kMaxFileBytes)
        throw TInitFileRefused(TooLargeText(fileBytes.size()));
    bool cut = false;
    if (auto document = parse(fileBytes, cut))
        return document;
    QByteArray plain;
    try {
        plain = DesStreamForm(fileBytes, dataFileKey, false);
    } catch (const std::exception&) {
        // An encrypted file cut short lost its final block (and perhaps
        // more): what its whole blocks decrypt to begins a document.
        if (cut || startsDocument(DesStreamPrefix(fileBytes, dataFileKey)))
            throw TInitFileRefused(CutShortText());
        throw TZarnException(QStringLiteral("The initialisation file is neither plain nor encrypted XML"));
    }
    if (auto document = parse(plain, cut))
        return document;
    if (cut)
        throw TInitFileRefused(CutShortText());
    throw TZarnException(QStringLiteral("The initialisation file holds no taxpayer document"));
}

QString Element(const QString& name, const QString& value)
{
    return QStringLiteral("<%1>%2</%1>").arg(name, XmlEscape(value));
}

QByteArray BuildText(const QString& loginName, const QStringList& infoElements, const QStringList& qysdsndElements)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString text = QString::fromLatin1(kHeader)
                             .arg(XmlEscape(loginName), infoElements.join(crlf), qysdsndElements.join(crlf)) +
                         crlf;
    return text.toUtf8();
}

QByteArray Encrypt(const QByteArray& plain, const QByteArray& dataFileKey)
{
    return DesStreamForm(plain, dataFileKey, true);
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    if (!SafeFileWriter::WriteAll(path, bytes))
        throw TZarnException(QStringLiteral("无法写入文件“%1”").arg(path));
}

} // namespace eitinit
