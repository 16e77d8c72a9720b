/*
 * Chooses a window's style sheet from a skin file or a built-in sheet. The index and file come
 * from LoadFromPrefs or the setters, StyleSheet resolves them, and Apply sets the result on a
 * window. A later change of skin reaches a window when Apply is called on it again.
 */
#include "TMivoSkin.h"

#include "TJabberSession.h"
#include "TPrefController.h"

#include <QFile>
#include <QWidget>

const QStringList& TMivoSkin::BuiltInNames()
{
    // The order matches the index BuiltInStyleSheet takes: SKIMacOS is 1.
    static const QStringList names{QStringLiteral("SKIDefault"), QStringLiteral("SKIMacOS"), QStringLiteral("SKIUser1"),
                                   QStringLiteral("SKIUser2")};
    return names;
}

QString TMivoSkin::BuiltInStyleSheet(int index)
{
    switch (index) {
    case 1:
        return QStringLiteral("QWidget{background:#ececec;color:#222;}"
                              "QPushButton{border:1px solid #a0a0a0;border-radius:6px;padding:3px 12px;background:#fafafa;}"
                              "QTabBar::tab{border-radius:6px;padding:3px 10px;}");
    case 2:
        return QStringLiteral("QWidget{background:#e8f1fb;color:#10243e;}"
                              "QPushButton{border:1px solid #6b8fbf;background:#d4e4f7;padding:3px 12px;}"
                              "QTabBar::tab:selected{background:#ffffff;}");
    case 3:
        return QStringLiteral("QWidget{background:#2b2b2b;color:#e0e0e0;}"
                              "QPushButton{border:1px solid #555;background:#3c3c3c;padding:3px 12px;}"
                              "QLineEdit,QListView,QTreeView{background:#1f1f1f;color:#e0e0e0;}");
    default:
        return QStringLiteral("QPushButton{padding:3px 12px;}");
    }
}

void TMivoSkin::LoadFromPrefs()
{
    // Without a session the earlier index and file stay.
    if (!MainSession)
        return;
    const TPrefController& prefs = MainSession->Prefs();
    m_index = prefs.GetInt(QStringLiteral("skinindex"));
    m_file = prefs.GetString(QStringLiteral("skinfile"));
}

QString TMivoSkin::StyleSheet() const
{
    if (!m_file.isEmpty()) {
        QFile file(m_file);
        // The file is read afresh at each call, so an edited sheet shows at the next Apply.
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    // An index out of range, say 7 from the preferences, gives sheet 0.
    return BuiltInStyleSheet(m_index < 0 || m_index > 3 ? 0 : m_index);
}

void TMivoSkin::Apply(QWidget* window) const
{
    // Setting an empty sheet removes one set earlier.
    if (window)
        window->setStyleSheet(m_active ? StyleSheet() : QString());
}
