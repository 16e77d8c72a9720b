/*
 * Keeps each user's list of shared folders in an XML file and answers whether a path belongs to
 * them. Loading and saving go through ReadRoot and find the user's element by name. The state and
 * add functions compare plain strings and rely on the trailing "/" that FolderPath adds, while
 * IsSharedPath asks the file system.
 */
#include "TShareFolders.h"

#include "SafeFileWriter.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <QFile>
#include <QFileInfo>

namespace ShareFolders {

namespace {

// The prefix also makes a valid XML name of a user such as 1001, as element names cannot begin
// with a digit.
QString UserElement(const QString& user)
{
    return QStringLiteral("user_") + user;
}

std::unique_ptr<TXMLTag> ReadRoot(const QString& file)
{
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() > 16 * 1024 * 1024)
        return nullptr;
    TXMLTagParser parser;
    parser.ParseFile(file);
    auto root = parser.PopTag();
    if (!root || root->GetName() != RootName)
        return nullptr;
    return root;
}

} // namespace

QStringList LoadSharedFolders(const QString& configFolder, const QString& user)
{
    QStringList folders;
    // No separator is added, so configFolder has to end in "/".
    const auto root = ReadRoot(configFolder + FileName);
    const TXMLTag* element = root ? root->GetFirstTag(UserElement(user)) : nullptr;
    if (!element)
        return folders;
    const TXMLTagList paths = element->QueryTags(QStringLiteral("path"));
    for (int i = 0; i < paths.Count(); ++i)
        if (!paths.Get(i)->Data().isEmpty())
            folders << paths.Get(i)->Data();
    return folders;
}

bool SaveSharedFolders(const QString& configFolder, const QString& user, const QStringList& folders)
{
    const QString file = configFolder + FileName;
    auto root = ReadRoot(file);
    if (!root)
        root = std::make_unique<TXMLTag>(RootName);
    TXMLTag* element = root->GetFirstTag(UserElement(user));
    if (!element)
        element = root->AddTag(UserElement(user));
    // The new list replaces the old one; without this, folders no longer shared would stay in the
    // file.
    element->ClearTags();
    for (const QString& folder : folders)
        element->AddBasicTag(QStringLiteral("path"), folder);
    SafeFileWriter out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(root->XML().toUtf8() + '\n');
    return out.commit();
}

// Exactly one "/" joins the parts: "/a/b//" and "/c" give "/a/b/c", and the folder "/" with "c"
// gives "/c".
QString JoinSharePath(const QString& folder, const QString& name)
{
    QString left = folder;
    while (left.endsWith(u'/'))
        left.chop(1);
    QString right = name;
    while (right.startsWith(u'/'))
        right.remove(0, 1);
    return left + u'/' + right;
}

QString FolderPath(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

// The slash keeps "/a/bc" from matching the share "/a/b/". With "/a/" shared, "/a/b" becomes
// "/a/b/", which is longer than the share, so it is Inside; "/a" itself is Shared.
State ShareStateOf(const QStringList& shared, const QString& path)
{
    const QString folder = FolderPath(path);
    State state = NotShared;
    for (const QString& share : shared)
        if (folder.startsWith(share))
            state = folder.size() == share.size() ? Shared : Inside;
    return state;
}

void AddShare(QStringList& shared, const QString& path)
{
    const QString folder = FolderPath(path);
    // An equal entry goes too, so adding a folder twice leaves one entry.
    shared.removeIf([&](const QString& share) { return share.startsWith(folder); });
    shared << folder;
}

bool IsSharedPath(const QStringList& shared, const QString& path)
{
    // Empty for a path that does not exist, which therefore counts as not shared.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    for (const QString& share : shared) {
        const QString root = QFileInfo(share).canonicalFilePath();
        if (!root.isEmpty() && (canonical == root || canonical.startsWith(FolderPath(root))))
            return true;
    }
    return false;
}

} // namespace ShareFolders
