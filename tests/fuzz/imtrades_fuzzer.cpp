// Hostile trade class files ("hyfl.xml") and enterprise directory replies:
// the input is read as the trade file of an enterprise window, then parsed
// as packets, each read as an entry list and shown in that window, so that
// the choice combos look up trades and sub-trades of the file. Nothing may
// crash.
#include "TEnterpriseInfo.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TfrmEntInfo.h"
#include "TradeClassFile.h"

#include "FuzzApp.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

QString TradeFile(QByteArrayView bytes)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hyfl.xml"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), bytes.size());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp<QApplication>();
    if (size > 64 * 1024)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TradeClassFile trades;
    trades.Parse(QString::fromUtf8(bytes));
    for (int i = -1; i <= int(trades.Trades().size()); ++i)
        (void)trades.Subtrades(i);

    TfrmEntInfo view(TfrmEntInfo::Mode::View, TradeFile(bytes));
    TXMLTagParser parser;
    parser.ParseString(QString::fromUtf8(bytes), QString());
    while (std::unique_ptr<TXMLTag> tag = parser.PopTag()) {
        for (const TEnterpriseInfo& entry : ReadEnterprises(*tag))
            view.ShowInfo(entry);
        view.RefreshCallback(QStringLiteral("xml"), tag.get());
    }
    return 0;
}
