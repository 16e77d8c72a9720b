#pragma once

#include <QString>
#include <functional>

class QProgressBar;
class QWidget;

// Runs `work` with the main database closed and the progress bar showing;
// whatever happens, the bar is hidden and the database reopened afterwards,
// and an error of `work` then passes on.
void WithDatabaseClosed(QProgressBar* progress, const std::function<void()>& work);

// Runs `work`, which reads the data folder, with the main database open
// and held still: a write lock keeps every connection of the program from
// changing the database file or its log until `work` is done. The bar shows
// meanwhile. A database that cannot be written at all is read as it is.
void WithDatabaseHeld(QProgressBar* progress, const std::function<void()>& work);

// Shows the message of the error being handled (call it inside a catch) (a box with `caption` and the
// error icon); a silent abort shows nothing. For the ends of slots.
void ShowCurrentError(QWidget* parent, const QString& caption);

// The installation's delivered data folder, restored by the system reset.
QString DeliveredDataArchive();

// The reset and the backup and restore of the whole data folder reach every
// user's returns and accounts: while the installation holds another user's
// data they belong to the supervisor. Empty when the current user may run
// `command` (a name of the program's own, "系统重置"); else the reason, for a
// box with the command's caption shown before anything is asked.
QString SupervisorOnlyRefusal(const QString& command);
