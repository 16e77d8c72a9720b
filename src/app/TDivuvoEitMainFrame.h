#pragma once

#include "TZarnCustomFrame.h"

// The module frame of the income-tax build that embeds the attestation main
// window (TTaxEitMainForm): activation moves the window in and shows it,
// deactivation takes it out again, hidden. The window's close query decides
// whether the frame may close.
class TDivuvoEitMainFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TDivuvoEitMainFrame(QWidget* parent = nullptr);
    ~TDivuvoEitMainFrame() override;

    void SetActive(bool active) override;
    void QueryClose(QObject* sender, FrameCloseAction& action, bool closingAll) override;
};
