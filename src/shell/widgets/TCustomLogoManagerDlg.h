#pragma once

#include "TZarnCustomDialog.h"

#include <QImage>
#include <QStringList>

class QLabel;
class QListWidget;
class QAction;

// Picks the personal logo of the main window from images/custom/, or adds a
// picture found on disk there under a new name.
class TCustomLogoManagerDlg : public TZarnCustomDialog {
    Q_OBJECT
public:
    static constexpr int kThumbSize = 48;

    explicit TCustomLogoManagerDlg(QWidget* parent = nullptr);

    // The 48 × 48 thumbnail: the top-left max(w, 48) × max(h, 48) of the
    // picture scaled down, so a small picture keeps its own size in the
    // corner. Null when the file cannot be read (emf and wmf have no reader).
    static QImage Thumbnail(const QString& file);
    static QString LogoFolder();

    void LoadList();
    void SelectItem(int row);
    void lnkLocalClick();
    void DeleteSelected();

    // Read by the main window after OK; empty when nothing was chosen.
    QString SelectedPath;
    const QStringList& Files() const { return files_; }
    bool Loaded() const { return loaded_; }

    QListWidget* lsLogo() const { return lsLogo_; }
    QLabel* imgLogo() const { return imgLogo_; }
    QAction* actDelete() const { return actDelete_; }

protected:
    void showEvent(QShowEvent* event) override;
    void btnOKClick() override;
    void btnCancelClick() override;

private:
    QListWidget* lsLogo_;
    QLabel* imgLogo_;
    QAction* actDelete_;
    QStringList files_;
    QString previewFile_;
    QString newExtension_;
    bool loaded_ = false;
    bool changed_ = false;
};
