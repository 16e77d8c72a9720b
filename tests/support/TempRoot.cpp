#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TempRoot::TempRoot()
{
    EXPECT_TRUE(dir_.isValid());
    // The same folders as a root that scripts/make-root makes, so that no
    // test leans on a folder a real installation lacks.
    QFile layout(QStringLiteral(ZARN_SOURCE_DIR "/resources/root-folders"));
    EXPECT_TRUE(layout.open(QIODevice::ReadOnly | QIODevice::Text));
    while (!layout.atEnd()) {
        const QString line = QString::fromUtf8(layout.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            EXPECT_TRUE(QDir(dir_.path()).mkpath(line));
    }
}

QString TempRoot::path() const
{
    return dir_.path() + QLatin1Char('/');
}

void TempRoot::writeFile(const QString& relativePath, const QByteArray& content) const
{
    const QString full = path() + relativePath;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}
