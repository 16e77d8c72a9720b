#include "PrefDefaults.h"

#include "IMConstants.h"
#include "TMessagingWindows.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TZarnGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>
#include <optional>

namespace {

struct DefaultTrees
{
    std::unique_ptr<TXMLTag> branding;
    std::unique_ptr<TXMLTag> builtIn;
    // What the two trees hold for a key, found once: the message views
    // ask for the same few keys with every line, and the trees only change
    // when they are read again.
    QHash<QString, std::optional<QString>> found;
    QMutex foundLock;
};

std::unique_ptr<TXMLTag> ReadDefaultsTree(const QString& fileName)
{
    TXMLTagParser parser;
    parser.ParseFile(fileName);
    std::unique_ptr<TXMLTag> root = parser.PopTag();
    return root ? std::move(root) : std::make_unique<TXMLTag>(IMConst::DefaultsRootName);
}

DefaultTrees& Storage()
{
    static DefaultTrees trees;
    return trees;
}

const DefaultTrees& Trees()
{
    if (!Storage().builtIn)
        LoadDefaultPrefs();
    return Storage();
}

// The computed layer: values that depend on the machine or the installation.
QString RuntimeDefault(const QString& key)
{
    if (key == u"away_status")
        return QStringLiteral("暂时离开");
    if (key == u"xa_status")
        return QStringLiteral("离开");
    if (key == u"log_path")
        return TMessagingWindows::Current().GetIMPluginsFolder() + QStringLiteral("Logs");
    if (key == u"xfer_path") {
        const QString path = GetMyDocumentsPath() + QStringLiteral("ZarnIM/Downloads");
        QDir().mkpath(path);
        return path;
    }
    if (key == u"spool_path")
        return GetUserConfigPath() + QStringLiteral("spool.xml");
    if (key == u"UnShare_nonroster" || key == u"auto_updates" || key == u"auto_start" || key == u"wrap_input")
        return QStringLiteral("true");
    // The core draws nothing, so it cannot ask the desktop for its icon
    // font; the windows' own default font stands in until a branding file
    // or the user sets one.
    if (key == u"roster_font_name")
        return QStringLiteral("WenQuanYi Micro Hei");
    if (key == u"roster_font_size")
        return QStringLiteral("9");
    if (key == u"roster_font_color")
        return QStringLiteral("0");
    if (key == u"WavInDriver" || key == u"WavOutDriver" || key == u"CamDriver")
        return QStringLiteral("0");
    return {};
}

} // namespace

void LoadDefaultPrefs()
{
    DefaultTrees& trees = Storage();
    trees.branding = ReadDefaultsTree(TZarnGlobals::Instance().BinFolder() + IMConst::BrandingFileName);
    trees.builtIn = ReadDefaultsTree(QStringLiteral(":/zarn/im/DEFAULTS.xml"));
    const QMutexLocker lock(&trees.foundLock);
    trees.found.clear();
}

QString GetDefaultPref(const QString& key)
{
    Trees();
    DefaultTrees& trees = Storage();
    {
        const QMutexLocker lock(&trees.foundLock);
        auto it = trees.found.constFind(key);
        if (it == trees.found.cend()) {
            std::optional<QString> value;
            for (const TXMLTag* tree : {trees.branding.get(), trees.builtIn.get()}) {
                if (const TXMLTag* tag = tree->GetFirstTag(key)) {
                    value = tag->Data();
                    break;
                }
            }
            // Keys are few; a caller making up keys must not grow it without end.
            if (trees.found.size() >= 4096)
                trees.found.clear();
            it = trees.found.insert(key, value);
        }
        if (it->has_value())
            return **it;
    }
    return RuntimeDefault(key);
}

QStringList GetDefaultStringList(const QString& key)
{
    const DefaultTrees& trees = Trees();
    QStringList list;
    for (const TXMLTag* tree : {trees.branding.get(), trees.builtIn.get()}) {
        if (const TXMLTag* tag = tree->GetFirstTag(key)) {
            for (const TXMLTag* item : tag->QueryTags(IMConst::PrefsListItem))
                list << item->Data();
            break;
        }
    }
    return list;
}

bool CheckPrefsFolder(const QString& folder, bool create)
{
    if (QFileInfo::exists(folder + IMConst::PrefsFileName))
        return true;
    if (!create)
        return false;
    // The whole path: an installation root made by an older version may
    // lack the messaging folders above it.
    if (!folder.isEmpty() && !QFileInfo::exists(folder))
        QDir().mkpath(folder);
    QFile probe(folder + QStringLiteral("test.xml"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

QString GetUserConfigPath()
{
    const QString folder = TMessagingWindows::Current().GetIMPluginsFolder() + QStringLiteral("config/");
    if (CheckPrefsFolder(folder, false))
        return folder;
    if (CheckPrefsFolder(QString(), false))
        return {};
    // Never the current directory otherwise: a program started from the
    // user's own folder must not leave its files there. When the folder
    // cannot be made, writing the preferences fails and says so.
    CheckPrefsFolder(folder, true);
    return folder;
}

QString GetMyDocumentsPath()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty())
        path = QDir::homePath();
    return path.endsWith(u'/') ? path : path + u'/';
}

QString ExpandEnvStr(const QString& path)
{
    static const QRegularExpression reference(QStringLiteral(R"(\$\{(\w+)\}|\$(\w+)|%(\w+)%)"));
    QString out;
    qsizetype at = 0;
    for (auto it = reference.globalMatch(path); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += path.mid(at, m.capturedStart() - at);
        QString name = m.captured(1);
        if (name.isEmpty())
            name = m.captured(2);
        if (name.isEmpty())
            name = m.captured(3);
        // An unknown name stays as written, as the system's expansion leaves it.
        out += qEnvironmentVariableIsSet(name.toLocal8Bit().constData()) ? qEnvironmentVariable(name.toLocal8Bit().constData())
                                                                         : m.captured(0);
        at = m.capturedEnd();
    }
    out += path.mid(at);
    return out.left(1023);
}
