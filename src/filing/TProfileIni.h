#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// A Windows profile file as the package index uses it: GBK text, "[section]"
// lines followed by "key=value" lines, sections and keys matched without
// regard to case, CR LF line ends. QSettings cannot stand in: it escapes key
// and section names and reads UTF-8.
class TProfileIni {
public:
    // Refuses index files larger than this.
    static constexpr qint64 kMaxBytes = qint64(16) << 20;

    static TProfileIni FromBytes(const QByteArray& bytes);
    // An empty profile for a missing file; TZarnException for one too large.
    static TProfileIni Load(const QString& fileName);
    QByteArray ToBytes() const;
    // Written to a temporary file and renamed into place.
    void Save(const QString& fileName) const;

    // Section names in file order.
    QStringList Sections() const;
    bool HasSection(const QString& section) const;
    QString Read(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Line breaks in the value become spaces: a profile line cannot hold one.
    void Write(const QString& section, const QString& key, const QString& value);

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> keys;
    };
    const Section* find(const QString& section) const;

    std::vector<Section> sections_;
};
