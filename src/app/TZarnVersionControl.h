#pragma once

#include "TZarnFormType.h"

#include <QString>
#include <map>

// One installed piece of software and its version.
struct VersionRecord {
    QString moduleType;  // "APPLICATION" or "TEMPLATE"
    qint32 moduleID = 0;
    QString moduleName;
    QString version;
    QString build;
};

// The version records of the installation: the program and each form
// template, loaded once per process.
class TZarnVersionControl {
public:
    static TZarnVersionControl& Instance();

    // Loads the records on the first call from the configuration and the
    // form types; raises TZarnException when SYSTEM.ZARNMAINAPPID is not a
    // number.
    void EnsureLoaded();
    // The loading itself, from what EnsureLoaded reads.
    void Load(const QString& mainAppId, const QString& programVersion, const std::map<qint32, TZarnFormType>& types);
    bool Loaded() const { return loaded_; }

    // The fourth part of "a.b.c.d"; empty with three parts or fewer.
    static QString BuildOf(const QString& version);

    const VersionRecord& Application() const { return application_; }
    // By form type ID, ascending.
    const std::map<qint32, VersionRecord>& Templates() const { return templates_; }

private:
    VersionRecord application_;
    std::map<qint32, VersionRecord> templates_;
    bool loaded_ = false;
};
