#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>

// The persisted columns of a navigation entry (table Module).
struct ZarnModuleRow {
    qint32 ID = 0;
    QString Category;
    QString ModuleName;
    QString DisplayName;
    QString Description;
    qint32 FormTypeID = 0;
    QString URL;
    bool Active = true;
    qint32 StartupIndex = 0;
    qint32 ModuleType = 0;
    QString ExtProps;
    QString BizCategory;
    qint32 Index = 0;
    qint32 ImageIndex = -1;
    qint32 ToolBarIndex = 0;
    QString Group;
    QString VisibleFilter;
    QString EnabledFilter;
    qint32 ActionType = 0;
    QString ActionName;
    bool FrameCanShare = false;
    QString FrameClassName;
    qint64 Version = 0;

    // Item n (from 0) of ExtProps split at ","; empty when there are fewer.
    QString GetExtProp(int n) const
    {
        const QStringList items = ExtProps.split(QLatin1Char(','));
        return n >= 0 && n < items.size() ? items[n] : QString();
    }
    // The text of ExtProps before its first ";" as an integer; -1 when blank
    // or not a number.
    qint32 MenuImageIndex() const
    {
        if (ExtProps.trimmed().isEmpty())
            return -1;
        bool ok = false;
        const int value = ExtProps.split(QLatin1Char(';')).first().trimmed().toInt(&ok);
        return ok ? value : -1;
    }
};

// The persisted columns of a navigation category (table Category).
struct ZarnCategoryRow {
    QString Category;
    QString Label;
    QString Description;
    QString Parent;
    qint32 Level = 0;
    qint32 CatType = 0;
    qint32 Index = 0;
    qint32 ImageIndex = -1;
    qint32 ImageIndex2 = 0;
    qint32 MenuIndex = -1;
    qint32 MenuLevel = 0;
    QString MenuCaption;
    QString VisibleFilter;
    QString EnabledFilter;
    qint64 Version = 0;
};

// Which way a module opens.
enum ModuleOpenKind : int {
    mokAction = 0,
    mokFrame = 1,
    mokPlugin = 2,
    mokBrowser = 6,
    mokShell = 7,
    mokSubMainWindow = 8,
    mokSubMainWindowModal = 9,
};

// A mask matches a condition string when some position, up to the length of
// the shorter of the two, holds "1" in both. An empty mask never matches.
inline bool ConditionMaskMatches(const QString& mask, const QString& conditionBits)
{
    const qsizetype n = std::min(mask.size(), conditionBits.size());
    for (qsizetype i = 0; i < n; ++i)
        if (mask[i] == QLatin1Char('1') && conditionBits[i] == QLatin1Char('1'))
            return true;
    return false;
}
