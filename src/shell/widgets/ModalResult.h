#pragma once

// Results of modal windows, as every window of the client reports them.
enum ModalResult : int {
    mrNone = 0,    // nothing chosen, or an error interrupted the window
    mrOk = 1,
    mrCancel = 2,
};
