#pragma once

// The engine's clocks, in milliseconds; tests shorten them.
struct TEngineTiming
{
    // Between the packets of a window.
    int PacketPauseMs = 2;
    // FSName goes out again this often while nothing answers, at most this
    // many more times.
    int NameResendMs = 5000;
    int NameResends = 10;
    // After FRName, so the reader can queue blocks.
    int NamePauseMs = 1000;
    // The receiver asks for repair after this much silence, then backs off
    // (doubling) up to the longest interval.
    int RepairAfterMs = 1000;
    int RepairMaxIntervalMs = 8000;
    // The sender sends its window again after this much silence.
    int SenderRetryMs = 5000;
    // Either side gives a file up after this much silence.
    int SilenceFailMs = 60000;
    // The reader waits while this many packets are queued ahead.
    int QueueLimit = 2000;
    int ReaderWaitMs = 10;
    // The receiver's poll interval per open file.
    int PollPerFileMs = 10;
    // Packets the receiver takes per poll.
    int PacketsPerPoll = 4;
};
