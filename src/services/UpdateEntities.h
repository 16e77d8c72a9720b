/*
 * Holds data only: strings, numbers, dates and vectors by value, with no methods. An UpdateEntity
 * is the root of one announcement and owns its three lists of rows, so copying it copies them as
 * well; the bytes of a package are kept apart in a PackageContentEntity. A freshly made object is
 * well defined, since the numbers and flags have initialisers and the Qt types start out empty.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

// What the update service announces: the packages of an update and the
// module and category rows it changes. Field names are the service's
// property names.

struct PackageVersion {
    qint64 versionId = 0;
    QString mainVersion;
    QString packageName;
    QString displayName;
    QString packageType;
    QString versionNo;
    QString buildNo;
    qint64 dependVersion = 0;
    QString fileUrl;
    QString fileName;
    qint64 fileSize = 0;
    QString fileMD5;
    QString localPath;
    QString compressMode;
    qint32 downloadMode = 0;  // 0 through the service, 1 by HTTP
    QString summary;
    bool needRestart = false;
    qint64 version = 0;
    QString shellCommand;
    QString sqlCommand;
    bool deleted = false;
    bool updateOnly = false;
    QDateTime createDate;
    QDateTime deployDate;
    // Kept by the client's table only.
    bool installed = false;
    bool downloaded = false;
};

struct ZarnModuleEntity {
    QString moduleName;
    QString category;
    QString displayName;
    QString description;
    qint32 index = 0;
    // Starts at -1, so that a row without an image differs from one set to 0.
    qint32 imageIndex = -1;
    QString url;
    qint32 startupIndex = 0;
    qint32 moduleType = 0;
    QString extProps;
    QString bizCategory;
    qint32 formTypeId = 0;
    qint32 toolBarIndex = 0;
    QString visibleFilter;
    QString enableFilter;
    qint32 actionType = 0;
    QString frameClassName;
    bool frameCanShare = false;
    QString group;
    qint64 version = 0;
    // Starts true, unlike the other flags of this struct: a row built without this value counts as
    // active.
    bool active = true;
    bool deleted = false;
};

struct ZarnCategoryEntity {
    QString categoryName;
    QString displayName;
    QString description;
    QString parentCategory;
    qint32 level = 0;
    qint32 categoryType = 0;
    qint32 index = 0;
    qint32 imageIndex = -1;
    qint32 imageIndex2 = 0;
    qint32 menuIndex = -1;
    qint32 menuLevel = 0;
    QString menuCaption;
    QString visibleFilter;
    QString enableFilter;
    qint64 version = 0;
    bool deleted = false;
};

struct UpdateEntity {
    // A default-made UpdateEntity has an empty code and empty lists, so empty lists alone do not
    // tell a failure from no news.
    QString errCode;
    QString errMsg;
    QString mainVersionName;
    QString description;
    QDateTime lastUpdateDate;
    qint64 currentVersion = 0;
    std::vector<PackageVersion> packageVersions;
    std::vector<ZarnModuleEntity> moduleVersions;
    std::vector<ZarnCategoryEntity> categoryVersions;
};

struct PackageContentEntity {
    QString packageMD5;
    QByteArray packageContent;
};
