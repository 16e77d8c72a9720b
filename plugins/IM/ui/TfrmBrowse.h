#pragma once

#include "TPendingIQ.h"
#include "TXMLTag.h"
#include "TfrmDockable.h"

#include <QStringList>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QStackedWidget;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QWidget;

// One child object of a browsed object ("jabber:iq:browse").
struct TBrowseItem
{
    int IconIndex = -1;
    QString Jid;
    QString Type;
    QString Name;
    QStringList Namespaces;
};

// The category of a browse object: its "category", else its element name;
// its icon index and caption.
struct TBrowseCategory
{
    int Icon;
    QString Caption;
};
TBrowseCategory BrowseCategory(const TXMLTag& object);

// The process's browse replies by the browsed object's JID; never expired.
class TBrowseCache
{
public:
    static TBrowseCache& Instance();
    const TXMLTag* Find(const QString& jid) const;
    void Store(const QString& jid, std::unique_ptr<TXMLTag> reply);
    void Clear() { m_replies.clear(); }

private:
    std::map<QString, std::unique_ptr<TXMLTag>> m_replies;
};

// "Mivo 浏览器": browses the server's objects, lists their children, shows
// the namespaces an object supports and offers what they allow.
class TfrmBrowse : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmBrowse(QWidget* parent = nullptr);
    ~TfrmBrowse() override;

    void Browse(const QString& jid, bool bypassCache);
    void BrowseTo(const QString& jid, bool bypassCache);
    void AddHistory(const QString& jid);
    void BrowseCallback(const QString& event, TXMLTag* reply);
    void ClearView();
    void Back();
    void Forward();
    void Home();
    void Go();
    void Refresh();

    const std::vector<TBrowseItem>& Items() const { return m_items; }
    const QStringList& History() const { return m_history; }
    int HistoryPosition() const { return m_position; }
    QComboBox* cboJID() const { return m_cboJID; }
    QToolButton* btnBack() const { return m_back; }
    QToolButton* btnFwd() const { return m_fwd; }
    QTreeWidget* vwBrowse() const { return m_view; }
    QListWidget* List1() const { return m_namespaces; }
    QLabel* lblTitle() const { return m_title; }
    QLabel* lblHeader() const { return m_header; }
    QWidget* pRegister() const { return m_register; }
    QWidget* pSearch() const { return m_search; }
    QWidget* pConf() const { return m_conf; }
    QLabel* lblRegister() const { return m_registerLink; }
    QLabel* lblSearch() const { return m_searchLink; }
    QLabel* lblConf() const { return m_confLink; }
    QString StatusText() const;
    bool Pending() const { return m_request.Pending(); }
    QMenu* ItemMenu() const { return m_menu; }
    // The item menu's entries enabled for the selected item.
    void UpdateItemMenu();

    // The list's view styles as the preference "browse_view" stores them.
    enum ViewStyle { vsIcon = 0, vsSmallIcon = 1, vsList = 2, vsReport = 3 };
    // Shows the items in that style; `store` keeps it for the next windows.
    void SetViewStyle(int style, bool store);
    int CurrentViewStyle() const { return m_viewStyle; }
    // The items in the icon and list styles.
    QListWidget* vwBrowseIcons() const { return m_icons; }
    QMenu* ViewMenu() const { return m_viewMenu; }
    QToolButton* btnBookmark() const { return m_bookmark; }
    QLabel* imgIcon() const { return m_image; }

private:
    void ShowObject(const TXMLTag& object);
    QString SelectedJid() const;

    QStringList m_history;
    int m_position = 0;
    std::vector<TBrowseItem> m_items;
    TPendingIQ m_request;
    QComboBox* m_cboJID;
    QToolButton* m_back;
    QToolButton* m_fwd;
    QTreeWidget* m_view;
    QListWidget* m_namespaces;
    QLabel* m_header;
    QLabel* m_title;
    QWidget* m_register;
    QWidget* m_search;
    QWidget* m_conf;
    QLabel* m_registerLink;
    QLabel* m_searchLink;
    QLabel* m_confLink;
    QStatusBar* m_status;
    QMenu* m_menu;
    QStackedWidget* m_views;
    QListWidget* m_icons;
    QMenu* m_viewMenu;
    QToolButton* m_bookmark;
    QLabel* m_image;
    int m_viewStyle = vsIcon;
};

TfrmBrowse* StartBrowser(const QString& jid);
