#pragma once

// How a connection ended, where its reader knows more than its error text.
enum class TStreamEnd
{
    Unknown,
    // The server ended it cleanly: it closed its stream (RFC 6120 section
    // 4.4), as a server does when it shuts down. A socket that merely goes
    // away is a lost connection, whatever ended it.
    ServerClosed,
    // The proxy could not be reached, refused, or could not reach the server.
    ProxyFailed,
    // The server sent what the reader refuses to hold: a start tag beyond
    // the stanza limit (which cannot be skipped as a long stanza is) or
    // elements nested too deep.
    BeyondLimits,
};
