#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace registry {

// One registry hive kept as an INI file: a section per key path
// ("[Software\Zarn\1.0\user]"), a line per value ("name=value"). Key paths and
// value names compare without regard to case, as registry names do. Every
// write rewrites the file through a temporary file under a lock file, so two
// processes never lose each other's values.
class IniHive {
public:
    explicit IniHive(QString path);

    const QString& path() const { return path_; }

    std::optional<QString> read(const QString& key, const QString& name) const;
    QString readString(const QString& key, const QString& name, const QString& fallback = {}) const;
    bool keyExists(const QString& key) const;
    // Every value of a key at once, by lower-case name (one read of the file).
    QHash<QString, QString> values(const QString& key) const;
    void write(const QString& key, const QString& name, const QString& value);
    // True when a value was there.
    bool remove(const QString& key, const QString& name);

private:
    QString path_;
};

} // namespace registry
