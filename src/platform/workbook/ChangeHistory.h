#pragma once

#include <QString>
#include <vector>

namespace workbook {

// The record of cell changes, which the template engine clears and suspends
// around structural work so that those changes are not recorded as edits.
class ChangeHistory {
public:
    struct Entry {
        int sheet;
        int col;
        int row;
        QString before;  // stored texts
        QString after;
    };

    void record(Entry entry)
    {
        if (suspended_ == 0)
            entries_.push_back(std::move(entry));
    }
    void clear() { entries_.clear(); }
    // Nested: recording resumes when every suspend has its resume.
    void suspend() { ++suspended_; }
    void resume()
    {
        if (suspended_ > 0)
            --suspended_;
    }
    bool isRecording() const { return suspended_ == 0; }

    // Suspends recording for its lifetime, on every path.
    class Suspension {
    public:
        explicit Suspension(ChangeHistory& history) : history_(history) { history_.suspend(); }
        ~Suspension() { history_.resume(); }
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        ChangeHistory& history_;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    int suspended_ = 0;
};

} // namespace workbook
