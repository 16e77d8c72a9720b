#pragma once

// Start-up and shut-down of the messaging client: SetupSession builds
// everything the client needs before its first window opens (start
// parameters from the command line, the session with its preferences, the
// media servers, the login agent, the controllers, the active profile, the
// automatic responders, the sound events and the automation objects);
// TeardownSession frees it all again, also after a start that failed
// half-way. GUI thread only.

#include "TExStartParams.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

class TXMLTag;
namespace registry {
class IniHive;
}

namespace IMStart {
inline const QString InvalidCommandLine = QStringLiteral("Invalid command line:%1");
inline const QString FileNotFound = QStringLiteral("文件未找到:");
inline const QString BadStartFile = QStringLiteral("启动文件无效:");
inline const QString TempProfileName = QStringLiteral("-*- Temp profile: %1 -*-");
inline const QString DefaultStatus = QStringLiteral("联机");
inline const QString MutexPrefix = QStringLiteral("ZarnIM");
inline const QString MivoMessageName = QStringLiteral("Mivo_MESSAGE");
// The number under which "Mivo_MESSAGE" travels between instances; fixed,
// as both processes must agree on it without a shared message table.
inline constexpr quint32 MivoMessage = 0xC3E1;
// The main window's messages other processes may send (WM_IMRESTART, WM_IMDELETEPROFILE).
inline constexpr quint32 RestartMessage = 0x18E6;
inline constexpr quint32 DeleteProfileMessage = 0x18E9;
// Start files are small; anything larger is refused unread.
inline constexpr qint64 MaxStartFileBytes = 256 * 1024;
inline const QString OptionLetters = QStringLiteral("dmva?xjprifcswo");
inline const QString OptionMarks = QStringLiteral("-----::::::::::");
inline const QString OptionLongNames = QStringLiteral(
    "debug,minimized,invisible,aatest,help,expanded,jid,password,resource,priority,profile,config,status,show,xmpp");
QString HelpText();
} // namespace IMStart

// The command line SetupSession reads: the process's arguments after Qt
// took its own, without the program; tools and tests may set their own.
void SetStartArguments(const QStringList& arguments);
QStringList StartArguments();

bool SetupSession();
void TeardownSession();
// Runs and frees every start action, then empties the list.
void ExecuteXMPPAction();
// Reads a start file: a "connect" element lands in `connect` (and its host
// in `jid`), "delete" deletes the file, every other element becomes a
// start action. Nothing for a missing file; a file over the size limit or
// not well-formed gives a toast and nothing.
void ParseXMPPFile(const QString& path, std::unique_ptr<TXMLTag>& connect, QString& jid);
void RegisterSoundEvent(registry::IniHive& hive, const QString& event, const QString& label);
QString GetCommandLineText();
void FreeStartFiles();

// The process-wide start parameters; nullptr before the first start.
TExStartParams* ExStartParams();
// The start actions waiting for the next ExecuteXMPPAction.
int StartActionCount();
