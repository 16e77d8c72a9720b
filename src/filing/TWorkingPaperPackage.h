#pragma once

#include "TDBObj.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class TAccountDM;
class TDgZarnHelper;
class TZarnAccountHelper;
class TZarnDM_Exp;
class TZarnFormHelper;
class TZarnGlobals;
class TZarnSytemConfig;

namespace tabledb {
class Database;
}

// A node of the item tree the backup and restore window shows.
struct TPackageNode {
    QString Caption;
    std::unique_ptr<TDBObj> Item;  // null for the group nodes
    std::vector<TPackageNode> Children;
};

// A node of the window's tree, in tree order, as building and restoring walk
// it.
struct TPackageTreeEntry {
    TDBObj* Item = nullptr;
    bool Checked = false;
    int Depth = 0;
    // The node two levels up (the account of a form or set) is checked.
    bool AccountNodeChecked = false;
    QString Caption;
};

// The nodes of a tree in order, every one checked (as the window shows a tree
// at first).
std::vector<TPackageTreeEntry> FlattenPackageTree(const std::vector<TPackageNode>& tree);

class TProfileIni;
// The item tree of a package index ("ListEnv.Ini"): accounts with their forms
// and account sets, items without their account under top-level groups, the
// standard rules last.
std::vector<TPackageNode> PackageTreeFromIndex(const TProfileIni& ini);

// What the package work needs of the running program.
struct TPackageServices {
    tabledb::Database& Database;
    TZarnGlobals& Globals;
    TZarnAccountHelper& Accounts;
    TAccountDM& AccountDM;
    TZarnFormHelper& Forms;
    TDgZarnHelper& WorkingPapers;
    QString LoginName;
    // The exchange module whose open year folders are closed before table
    // files are copied or replaced; may be null.
    TZarnDM_Exp* Exchange = nullptr;
    // The working-paper server's settings are read from here at each
    // exchange; may be null where no server is used.
    TZarnSytemConfig* Config = nullptr;
    // The current platform user's name, sent in the server login.
    QString UserName;
};

// The questions and messages of the package work, answered by the window.
// Every message has the caption "提示".
class TPackagePrompts {
public:
    enum class Icon { Information, Warning, Error };
    virtual ~TPackagePrompts() = default;
    virtual void Message(const QString& text, Icon icon) = 0;
    // Yes and No, No the default.
    virtual bool Confirm(const QString& text) = 0;
    virtual void ShowWait(const QString& text) = 0;
    virtual void HideWait() = 0;
};

// The working-paper package: chosen accounts, forms, account sets and the
// standard rule table, each as a folder pack of table dumps and files, with an
// index pack "root.zip" (holding "ListEnv.Ini") and its MD5 in
// "root-md5.txt", all packed into one file.
class TWorkingPaperPackage {
public:
    static inline const QString kRootPack = QStringLiteral("root.zip");
    static inline const QString kRootMd5 = QStringLiteral("root-md5.txt");
    static inline const QString kIndexFile = QStringLiteral("ListEnv.Ini");
    static inline const QString kFormsGroup = QStringLiteral("【企业报表】");
    static inline const QString kSetsGroup = QStringLiteral("【企业帐套】");

    // `workFolder` is a folder of this program alone; the package is put
    // together and taken apart in it.
    TWorkingPaperPackage(TPackageServices services, QString workFolder);

    const QString& WorkFolder() const { return workFolder_; }
    QString IndexFolder() const { return workFolder_ + QStringLiteral("/root"); }

    // The user's accounts of type "0" with their forms and account sets, and
    // the standard rule table last.
    std::vector<TPackageNode> LocalTree(qint32 userId);

    // Builds a package of the checked items into `packFile`; on any failure
    // the message `failureText`, followed by the cause when one can be named
    // ("数据备份不成功：无法写入文件“…”：磁盘已满"), and false.
    static inline const QString kBackupFailed = QStringLiteral("数据备份不成功");
    bool Build(const std::vector<TPackageTreeEntry>& entries, const QString& packFile, bool listOnly, bool lock,
               TPackagePrompts& prompts, const QString& failureText = kBackupFailed);
    // The package file unpacked into the work folder (emptied first); the
    // unpack result. TFolderPackWriteError when the work folder cannot take
    // it, TZarnException when the file cannot be read.
    int Unpack(const QString& packFile);
    // Checks the MD5 values of the package unpacked in the work folder. A
    // write that fails there (a full disk) throws TFolderPackWriteError
    // rather than calling the package damaged.
    bool Verify();
    // The items of the unpacked package's index; TZarnException when it
    // cannot be read.
    std::vector<TPackageNode> ReadIndex();

    // Restores the checked items of the unpacked package. `RefusedEntry` is
    // the entry the check pass refused (the caller unchecks it), else -1.
    // `Declined`: the user would not overwrite what exists; nothing was
    // written and the unpacked package stays for another choice.
    struct RestoreOutcome {
        bool Result = false;
        int RefusedEntry = -1;
        bool Declined = false;
    };
    // Where the package comes from. Nothing is written over a form another
    // editor holds or into another user's company, whatever the source. A
    // backup may not replace a form the user may only read; what the
    // working-paper server sends is the server's to grant (it refuses what
    // another user locked and hands out the rights with the data), so a copy
    // the user may only read is refreshed from it.
    enum class Source { Backup, Server };
    RestoreOutcome Restore(std::vector<TPackageTreeEntry>& entries, TPackagePrompts& prompts,
                           Source source = Source::Backup);

    // Tests: called at the named steps of a restore ("form-histories" once a
    // form's histories are deleted); a throw there fails that item.
    std::function<void(const QString& step)> StepHook;

    // Empties the work folder (files and sub-folders) and creates it again.
    void ClearWorkFolder();

private:
    QString itemFolder(const TDBObj& item) const;
    void dumpItem(const TDBObj& item, const QString& folder, bool lock, const QString& now);
    void dump(const QString& sql, const QVariantMap& values, const QString& fileName);
    void writeIndexSection(class TProfileIni& ini, const TPackageTreeEntry& entry, const QString& md5,
                           const QString& lockText, const QString& now);

    QString localAccountOf(const TDBObj& item);
    bool accountAccepted(const TPackageTreeEntry& entry, const QString& localId) const;
    void restoreAccount(TDBObj& item, const QString& folder);
    void restoreStandardRules(const QString& folder);
    bool restoreForm(TDBObj& item, const QString& folder);
    // The files of the unpacked set that have no place here, as paths
    // relative to its folder.
    QStringList restoreAccountSet(TDBObj& item, const QString& folder);
    void step(const QString& name);

    TPackageServices s_;
    QString workFolder_;
};
