#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The skin of the messaging windows: one of four built-in style sheets
// (skinindex 0 to 3) or a style-sheet file (skinfile). Inactive when made;
// the preferences window activates it when the user applies a skin.
class TMivoSkin
{
public:
    static const QStringList& BuiltInNames();
    static QString BuiltInStyleSheet(int index);

    bool Active() const { return m_active; }
    // Reads skinindex and skinfile of the session's preferences.
    void LoadFromPrefs();
    void SetSkinIndex(int index) { m_index = index; }
    int SkinIndex() const { return m_index; }
    void SetSkinFile(const QString& file) { m_file = file; }
    const QString& SkinFile() const { return m_file; }
    // The sheet of the skin file when it can be read, else the built-in one.
    QString StyleSheet() const;

    void SetActive(bool active) { m_active = active; }
    // Gives the window the sheet while active, its own look otherwise.
    void Apply(QWidget* window) const;

private:
    bool m_active = false;
    int m_index = 0;
    QString m_file;
};
