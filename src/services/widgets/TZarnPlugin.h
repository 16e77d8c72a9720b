#pragma once

#include <QLibrary>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

// One plug-in library: loaded, initialised, activated in a page and unloaded
// in the order its exports expect.
class TZarnPlugin {
public:
    TZarnPlugin(QString name, QString fileName);
    ~TZarnPlugin();

    bool Loaded = false;
    bool Active = false;
    QString Name;
    QString FileName;
    QPointer<QWidget> Window;
    QPointer<QWidget> ParentWindow;

    // Throws TZarnException with "加载插件失败： " and the reason.
    void Load();
    // Throws TZarnException with "卸载插件失败： " and the reason.
    void Unload();
    // -1 on any error, a missing export included.
    int CallInit(QWidget* mainWindow);
    QWidget* CallActive(QWidget* parent);
    void CallInactive();
    int CallFini(QWidget* parent);

private:
    std::unique_ptr<QLibrary> library_;
};
