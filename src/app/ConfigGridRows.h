#pragma once

#include "ZarnPropertyGrid.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class QWidget;
class TZarnSytemConfig;

// The configuration rows of one user (0: the global rows) in a property grid,
// as the configuration window and the preferences page show them: a category
// row per configuration category, an editor row per visible row, named
// category + "_" + name, tagged kConfigRowTag.
inline constexpr int kConfigRowTag = 1;

void FillConfigGrid(ZarnPropertyGrid& grid, TZarnSytemConfig& config, qint32 userId);
// A user's grid: the rows of keys the program reads from the global rows
// whoever is logged in (the service addresses) show the global value, read
// only, since a user's copy of them changes nothing. True when any did.
bool LockGloballyReadRows(ZarnPropertyGrid& grid, TZarnSytemConfig& config);
// Writes every editor row that holds a value and is not read only. The category is the text before
// the first "_" and the key the rest, so a key name that itself holds "_"
// reaches its own row; a row name without "_" is not written.
void SaveConfigGrid(const ZarnPropertyGrid& grid, TZarnSytemConfig& config, qint32 userId);

// The values of a grid's editor rows, by row name.
using GridValues = QMap<QString, QVariant>;
GridValues GridSnapshot(const ZarnPropertyGrid& grid);
// A window that shows one key on several pages keeps each page's copy
// current: every row that still holds its `loaded` value (the user has not
// edited it) takes its `fresh` value, which becomes its loaded value. Rows
// the user edited keep what was typed.
void RefreshUneditedRows(ZarnPropertyGrid& grid, GridValues& loaded, const GridValues& fresh);

// Port rows (the proxy's, the messaging server's and the working-paper
// server's port) take 1 to 65535. The message that
// stops a save for the first row out of range, empty when there is none;
// an empty row (blank or "nil") holds no port and passes.
QString PortCheckMessage(const ZarnPropertyGrid& grid);
// The stored proxy rows as a grid of configuration rows shows them
// (PROXY_PROXYTYPE, PROXY_HOST, ...), checked as the proxy page checks its
// own: a connection type 0 to 5, the password switch 0 or 1, and for a type
// that uses a proxy its address, port and credentials. Empty when they may
// be saved, or when the grid has no such rows or shows them read only.
QString StoredProxyCheckMessage(const ZarnPropertyGrid& grid);
// Rows of declared keys hold what their type can: a flag 0 or 1, a number
// an integer; blank is the stored default. The message for the first row
// that does not, empty when there is none.
QString TypedRowsCheckMessage(const ZarnPropertyGrid& grid);
// The port rows, then the stored proxy rows, then the typed rows.
QString ConfigRowsCheckMessage(const ZarnPropertyGrid& grid);
// Shows ConfigRowsCheckMessage (caption "系统提示", warning icon); false when
// one was shown.
bool CheckPortRows(QWidget* parent, const ZarnPropertyGrid& grid);

// The six proxy rows of a grid, by name.
struct ProxyRowNames {
    QString type, host, port, needPassword, userName, password;
};
// Adds the category and its six rows (connection types 0 to 5).
void AddProxyRows(ZarnPropertyGrid& grid, const QString& category, const QString& categoryCaption,
                  const ProxyRowNames& names);
// Types other than 0 and 5 make host, port and the password box editable, and
// user name and password editable while the box is ticked. Types 0 and 5 empty
// and lock all five.
void ApplyConnectionTypeRule(ZarnPropertyGrid& grid, const ProxyRowNames& names);
// Fills the six rows from the stored proxy, the one every connection uses,
// and applies the connection-type rule.
void LoadProxyRows(ZarnPropertyGrid& grid, const ProxyRowNames& names, const TZarnSytemConfig& config);
// The message that stops a save of the proxy rows, empty when they may be
// saved; a port outside 1 to 65535 stops it too.
QString ProxyCheckMessage(const ZarnPropertyGrid& grid, const ProxyRowNames& names);
// Shows the message (caption "系统提示", warning icon); false when one was shown.
bool CheckProxyRows(QWidget* parent, const ZarnPropertyGrid& grid, const ProxyRowNames& names);

// The address test of the configuration window, apart from its windows.
struct AddressTestRow {
    QString name;
    QString caption;
    QVariant value;  // null when the row is empty
};
struct AddressTestProxy {
    bool on = false;  // the saved connection type is neither 0 nor 5
    QString address;  // host + ":" + port
    QString userName;
    QString password;
};
// Walks the rows in order and hands each console line to `addLine`, ending
// with the summary. Errors of the proxy probe (an address it cannot parse)
// pass on and end the test without summary.
void RunAddressTest(const std::vector<AddressTestRow>& rows, const AddressTestProxy& proxy,
                    const std::function<void(const QString&)>& addLine, int probeTimeoutMs);
