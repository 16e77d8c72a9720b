#pragma once

#include <QWidget>

class TfrmMivoWB;

// The rows beside the tools: pen widths for the pen and the line, fill
// styles for the shapes, sizes for the eraser; nothing for other tools.
class TWhiteboardStyleBox : public QWidget
{
    Q_OBJECT
public:
    explicit TWhiteboardStyleBox(TfrmMivoWB& board, QWidget* parent = nullptr);

    // Rows of the current tool and their height; 0 rows: nothing shown.
    int RowCount() const;
    int RowHeight() const;
    int SelectedRow() const;
    void SelectRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TfrmMivoWB& m_board;
};
