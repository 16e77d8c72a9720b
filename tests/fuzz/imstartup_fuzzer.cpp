// Start files and command lines into the messaging client's start-up: the
// first byte picks which. A start file is read by a whole SetupSession; an
// argument list (arguments separated by NUL bytes) goes to the command-line
// parser and then to SetupSession, with the preferences file and the start
// file pinned inside a scratch folder. Nothing may crash or leak, and every
// start is torn down.
#include "IMStartup.h"
#include "TGetOpts.h"
#include "TMessagingWindows.h"
#include "TZarnGlobals.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {

class QuietWindows : public TMessagingWindows
{
public:
    void ShowToast(const QString&, int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static int argc = 1;
    static char name[] = "imstartup_fuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir root;
    static QuietWindows windows;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    TZarnGlobals::Instance().InstallRoot = root.path() + u'/';
    TMessagingWindows::Install(&windows);

    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QString prefs = root.filePath(QStringLiteral("ZarnIM.xml"));
    const QString startFile = root.filePath(QStringLiteral("start.xmpp"));
    QStringList args;
    if (data[0] & 1) {
        for (const QByteArray& arg : rest.split('\0'))
            args << QString::fromUtf8(arg);
        TGetOpts opts(IMStart::OptionLetters, IMStart::OptionMarks, IMStart::OptionLongNames);
        try {
            opts.Parse(args);
        } catch (const EGetOptError&) {
        }
    } else {
        QFile file(startFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(rest);
    }
    // Later values win: the files stay inside the scratch folder.
    SetStartArguments(args + QStringList{QStringLiteral("-c"), prefs, QStringLiteral("-o"), startFile});
    SetupSession();
    TeardownSession();
    FreeStartFiles();
    QFile::remove(startFile);
    QFile::remove(prefs);
    return 0;
}
