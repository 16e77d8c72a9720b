// zfdtool: reads and writes ZFD form files and packages with the client's own
// codec, for tests and for looking into files by hand.
//
//   zfdtool [--key HEX] encrypt IN OUT     the ZFD form file of IN's bytes
//   zfdtool [--key HEX] decrypt IN OUT     the bytes held in ZFD form file IN
//   zfdtool [--key HEX] [-e KIND] [-c KIND] [--workbook FILE] package NAME XML OUT
//   zfdtool [--key HEX] [-e KIND] [-c KIND] unpack NAME PACKAGE FOLDER
//
// KIND bytes as the form settings give them (encryptor 0 DES, 1 certificate,
// 2 none; compressor 0 zip, 1 none). Outputs are written through a temporary
// file: a failure leaves every file as it was and exits with 1.
#include "TZFDGenerator.h"
#include "TZFDPKZipCompressor.h"
#include "TZarnException.h"
#include "ZarnSecrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: zfdtool [--key HEX] [-e KIND] [-c KIND] [--workbook FILE] COMMAND ARGS\n"
               "  encrypt IN OUT | decrypt IN OUT | package NAME XML OUT | unpack NAME PACKAGE FOLDER\n",
               stderr);
    return 2;
}

QByteArray readFile(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw TZarnException(QStringLiteral("Cannot open %1: %2").arg(name, file.errorString()));
    return file.readAll();
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TZarnException(QStringLiteral("Cannot write %1: %2").arg(name, file.errorString()));
}

quint8 kindArgument(const QString& text)
{
    bool ok = false;
    const uint kind = text.toUInt(&ok);
    if (!ok || kind > 255)
        throw TZarnException(QStringLiteral("A kind is a byte, not \"%1\"").arg(text));
    return quint8(kind);
}

int run(QStringList args)
{
    QByteArray key = ZarnSecrets::Current().FormFileKey;
    quint8 encryptor = 0;
    quint8 compressor = 0;
    QString workbookFile;
    while (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            return usage();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--key"))
            key = QByteArray::fromHex(value.toLatin1());
        else if (option == QLatin1String("-e"))
            encryptor = kindArgument(value);
        else if (option == QLatin1String("-c"))
            compressor = kindArgument(value);
        else if (option == QLatin1String("--workbook"))
            workbookFile = value;
        else
            return usage();
    }
    if (key.size() != 8)
        throw TZarnException(QStringLiteral("The key has 16 hexadecimal digits"));
    if (args.size() < 3)
        return usage();
    const QString command = args.takeFirst();

    if ((command == QLatin1String("encrypt") || command == QLatin1String("decrypt")) && args.size() == 2) {
        const TZFDGenerator codec(args[0], key);
        const QByteArray in = readFile(args[0]);
        writeFile(args[1], command == QLatin1String("encrypt") ? codec.Encrypt(in) : codec.Decrypt(in));
        return 0;
    }
    TZFDGenerator codec(args[0], key);
    codec.SetEncryptorKind(encryptor);
    codec.SetCompressorKind(compressor);
    if (command == QLatin1String("package") && args.size() == 3) {
        const QByteArray workbook = workbookFile.isEmpty() ? QByteArray() : readFile(workbookFile);
        writeFile(args[2], codec.Generate(workbook, readFile(args[1])));
        return 0;
    }
    if (command == QLatin1String("unpack") && args.size() == 3) {
        const QByteArray payload = codec.Decrypt(readFile(args[1]));
        const QDir folder(args[2]);
        if (!folder.exists())
            throw TZarnException(QStringLiteral("The folder %1 does not exist").arg(args[2]));
        const QString xmlName = TZFDGenerator::EntryName(args[0], QStringLiteral(".xml"));
        if (compressor != quint8(ZFDCompressorKind::PKZip)) {
            // Without an archive the XML and the workbook are not separable.
            writeFile(folder.filePath(xmlName), payload);
            return 0;
        }
        // Each entry is written under the name the generator gives it, never
        // a name read from the archive; the workbook entry is a ZFD form file.
        const QStringList present = TZFDPKZipCompressor::EntryNames(payload);
        for (const QString& extension : {QStringLiteral(".xml"), QStringLiteral(".zfd")}) {
            const QString name = TZFDGenerator::EntryName(args[0], extension);
            if (present.contains(name))
                writeFile(folder.filePath(name), codec.MakeCompressor()->Unpack(payload, name));
        }
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    try {
        return run(args);
    } catch (const std::exception& e) {
        const QString message =
            dynamic_cast<const TZarnException*>(&e) ? static_cast<const TZarnException&>(e).Message()
                                                     : QString::fromLocal8Bit(e.what());
        std::fprintf(stderr, "zfdtool: %s\n", qPrintable(message));
        return 1;
    }
}
