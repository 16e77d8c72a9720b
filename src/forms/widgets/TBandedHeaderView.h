#pragma once

#include <QHeaderView>
#include <vector>

// A column header of two rows: bands spanning groups of columns above the
// columns' own captions. A column outside every band uses both rows.
class TBandedHeaderView : public QHeaderView {
    Q_OBJECT
public:
    struct Band {
        QString caption;
        int first = 0;  // logical columns
        int last = 0;
    };

    explicit TBandedHeaderView(QWidget* parent = nullptr);

    void setBands(std::vector<Band> bands);
    const std::vector<Band>& bands() const { return bands_; }
    // The band a logical column belongs to, or null.
    const Band* bandOf(int logicalIndex) const;

protected:
    QSize sizeHint() const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Band> bands_;
};
