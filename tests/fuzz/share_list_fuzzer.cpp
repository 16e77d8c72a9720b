// A hostile share list as the share browser reads it: the list is parsed,
// every element captioned, every file's remote path built with the top
// folder's separator, its size shown and its local name chosen; a local
// name must always lie in the target folder.
#include "GetShareList.h"
#include "TXMLTag.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>

namespace {

void Walk(const TXMLTag& element, const QString& path, QChar separator, const QString& folder, int depth)
{
    const TXMLTagList children = element.ChildTags();
    for (int i = 0; i < children.Count(); ++i) {
        const TXMLTag* child = children.Get(i);
        const QString name = child->GetAttribute(QStringLiteral("name"));
        (void)GetShare::NodeCaption(name);
        const QChar sep = depth == 0 ? GetShare::PathSeparator(name) : separator;
        const QString full = GetShare::JoinRemotePath(path, name, sep);
        if (child->GetName() == u"DIR") {
            if (depth < 64)
                Walk(*child, full, sep, folder, depth + 1);
            continue;
        }
        (void)GetShare::SizeText(child->GetAttribute(QStringLiteral("size")));
        const QString target = GetShare::FreeTargetPath(folder, full);
        if (!target.isEmpty() && (QFileInfo(target).absolutePath() != QDir(folder).absolutePath() || target.contains(u'\0')))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    static QTemporaryDir dir;
    const auto list = GetShare::ParseShareList(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (list)
        Walk(*list, QString(), u'\\', dir.path(), 0);
    return 0;
}
