/*
 * Builds a root folder for a test and writes files below it.
 */
#include "TempRoot.h"

#include "RootFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TempRoot::TempRoot()
{
    EXPECT_TRUE(dir_.isValid());
    EXPECT_TRUE(MakeRootFolders(dir_.path()));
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
    // A failed assertion leaves only this function; the calling test goes on unless it checks for
    // the failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}
