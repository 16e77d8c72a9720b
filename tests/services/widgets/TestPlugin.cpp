// A plug-in library for the tests: logs each call to the file named by
// ZARN_TEST_PLUGIN_LOG and shows a label in its page.
#include "ZarnPluginApi.h"

#include <QFile>
#include <QLabel>
#include <QString>

namespace {
void log(const QByteArray& line)
{
    QFile file(qEnvironmentVariable("ZARN_TEST_PLUGIN_LOG"));
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}
} // namespace

extern "C" {
Q_DECL_EXPORT int Init(QApplication*, QWidget*, ZarnConfigureCallback configure)
{
    log("Init " + QByteArray(configure("user=<US:CURRENTUSER>")));
    return 0;
}

Q_DECL_EXPORT QWidget* Active(QWidget* parent)
{
    log("Active");
    return new QLabel(QStringLiteral("plug-in page"), parent);
}

Q_DECL_EXPORT int Inactive()
{
    log("Inactive");
    return 0;
}

Q_DECL_EXPORT int Fini(QWidget*)
{
    log("Fini");
    return 0;
}
}
