#pragma once

// The session's authentication agent: logs the user in or registers a new
// account once the server's stream header has arrived, and reports the
// outcome to the session. A plug-in may install its own.
class TJabberAuth
{
public:
    virtual ~TJabberAuth() = default;

    virtual void StartAuthentication() = 0;
    // Drops whatever request is in flight, without reporting.
    virtual void CancelAuthentication() = 0;
    // Starts registration; false when the agent cannot register.
    virtual bool StartRegistration() = 0;
    virtual void CancelRegistration() = 0;
};
