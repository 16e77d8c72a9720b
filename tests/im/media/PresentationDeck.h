#pragma once

// A three-slide presentation for tests and benchmarks: flat ODF written
// here, turned into a .ppt by LibreOffice headless in a profile of its own.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

inline constexpr char kPresentationDeck[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation>
<draw:page draw:name="p1"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="5cm"><draw:text-box><text:p>第一页 年度纳税申报</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:name="p2"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="5cm"><draw:text-box><text:p>第二页 资产负债表</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:name="p3"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="5cm"><draw:text-box><text:p>第三页 利润表</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document>
)";

// Writes the deck as .ppt to `path` (renamed into place, so a process
// beside this one never reads half a deck); false when LibreOffice failed.
inline bool MakePptDeck(const QString& path)
{
    QTemporaryDir work;
    const QString fodp = work.filePath(QStringLiteral("deck.fodp"));
    QFile file(fodp);
    if (!file.open(QIODevice::WriteOnly) || file.write(kPresentationDeck) < 0)
        return false;
    file.close();
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                                              QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("ppt"),
                                              QStringLiteral("--outdir"), work.path(), fodp});
    if (!soffice.waitForFinished(180000))
        return false;
    return QFile::rename(work.filePath(QStringLiteral("deck.ppt")), path) || QFileInfo::exists(path);
}

// The presenter converts the deck before offering it: LibreOffice's start,
// which a busy machine stretches to a minute or more.
inline constexpr int kDeckOfferMs = 280000;

// The deck kept beside other test processes' (LibreOffice takes seconds to
// start), made on first use; empty when it could not be made.
inline QString SharedPptDeck()
{
    const QByteArray hash = QCryptographicHash::hash(kPresentationDeck, QCryptographicHash::Sha256).toHex().left(16);
    const QString path = QDir::temp().filePath(QStringLiteral("zarn-test-deck-") + QString::fromLatin1(hash) + QStringLiteral(".ppt"));
    return QFileInfo::exists(path) || MakePptDeck(path) ? path : QString();
}
