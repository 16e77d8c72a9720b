#pragma once

#include <QThread>

class TShareListState;
class TXMLTag;

// Builds the share list of the user's shared folders in the background. A
// new start stops the running build (which then writes nothing) and builds
// anew; the GUI thread never waits for it.
class TBuildShareListThread : public QThread
{
    Q_OBJECT

public:
    // Starts a build; the thread frees itself when it ends.
    static void Create(TShareListState& state);

    // Builds and writes the list on the calling thread, unless a build runs
    // or a newer one was started; true when the file was written.
    static bool BuildShareList(TShareListState& state, quint64 generation);

protected:
    void run() override;

private:
    TBuildShareListThread(TShareListState& state, quint64 generation);
    TShareListState& m_state;
    quint64 m_generation;
};
