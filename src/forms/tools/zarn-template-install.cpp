// zarn-template-install: imports .xlsx templates into the workbook and writes
// each as the ZFD form file the template engine and the new-form wizard use.
//
//   zarn-template-install [--root ROOT] [--name NAME] FOLDER TEMPLATE.xlsx...
//
// Each X.xlsx becomes FOLDER/X.zfd (or FOLDER/NAME with one template, for a
// FormType.TemplateURL that differs from the source's name). The form files
// are encrypted with the form-file key of the installation that will read
// them: the machine hive of ROOT (or of ZARN_ROOT, the root the program
// itself would use), falling back to the default key when the hive has no
// such value or no root is given. The file is read
// back and must give the same workbook stream, so a root never receives a
// template the engine would refuse. Outputs are replaced through a temporary
// file; on the first failure the tool stops and exits with 1.
#include "Registry.h"
#include "TZarnException.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: zarn-template-install [--root ROOT] [--name NAME] FOLDER TEMPLATE.xlsx...\n", stderr);
    return 2;
}

// The key the program of that root decrypts form files with.
QByteArray formFileKey(const QString& root)
{
    if (root.isEmpty())
        return ZarnSecrets::Current().FormFileKey;
    const registry::Registry hives(QDir(root).filePath(QStringLiteral("etc")));
    return ZarnSecrets::Load(hives).FormFileKey;
}

void install(const QString& source, const QString& target, const QByteArray& key)
{
    workbook::Workbook book;
    // Features the workbook cannot hold are dropped on import; the author of
    // the description should know, but they do not stop the installation.
    for (const QString& note : workbook::XlsxImporter::loadFile(source, book))
        std::fprintf(stderr, "zarn-template-install: %s: left out: %s\n", qPrintable(source), qPrintable(note));
    const QByteArray stream = workbook::WorkbookStream::save(book);
    WriteFormFile(target, stream, key);
    if (ReadFormFile(target, key) != stream)
        throw TZarnException(QStringLiteral("%1 does not read back as written").arg(target));
    std::printf("%s\n", qPrintable(target));
}

int run(QStringList args)
{
    QString name;
    QString root = qEnvironmentVariable("ZARN_ROOT");
    while (args.size() >= 2 && (args[0] == QLatin1String("--name") || args[0] == QLatin1String("--root"))) {
        (args[0] == QLatin1String("--name") ? name : root) = args[1];
        args = args.mid(2);
    }
    if (args.size() < 2 || (!name.isEmpty() && args.size() != 2))
        return usage();
    const QByteArray key = formFileKey(root);
    const QDir folder(args.takeFirst());
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        throw TZarnException(QStringLiteral("Cannot create the folder %1").arg(folder.path()));
    for (const QString& source : args) {
        const QString target =
            folder.filePath(name.isEmpty() ? QFileInfo(source).completeBaseName() + QStringLiteral(".zfd") : name);
        install(source, target, key);
    }
    return 0;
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
        std::fprintf(stderr, "zarn-template-install: %s\n", qPrintable(message));
        return 1;
    }
}
