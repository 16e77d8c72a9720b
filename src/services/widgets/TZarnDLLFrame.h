#pragma once

#include "TZarnCustomFrame.h"

#include <memory>

class TZarnPlugin;

// The page of a plug-in module: the library named by the module's URL shows
// its widget in the client panel while the page is active.
class TZarnDLLFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TZarnDLLFrame(QWidget* parent = nullptr);
    ~TZarnDLLFrame() override;

    void Activated() override;
    void SetActive(bool active) override;
    TZarnPlugin* Plugin() const { return plugin_; }

private:
    TZarnPlugin* plugin_ = nullptr;
    std::unique_ptr<TZarnPlugin> owned_;  // a plug-in that is not kept
};
