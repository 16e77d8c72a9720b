#pragma once

#include "TZarnCustomForm.h"
#include "TZarnFormReference.h"
#include "TZarnModule.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFormDataDM;
class TZarnCustomFrame;
class TZarnSytemConfig;

// "填表指南": the notes that explain the items of a form type, as a tree of
// sheets and items, the notes of an item, a note's text and a keyword
// search; and "在线咨询", the tax authority's consultation page. One window
// for the process, made on first use and kept; its notes stay loaded until
// another form type or set of sheets arrives.
class TFrmZarnFormGuide : public TZarnCustomForm {
    Q_OBJECT
public:
    // The consultation page on the configured server.
    static constexpr char kConsultationPath[] = "/webroot/jsp/portal/others/interaction/consultation/zxzxmanager.jsp";
    static constexpr char kConsultationQuery[] =
        "siteName=gd&styleName=yellow&childEncode=001001012010001&INFO_SESSION=sj";

    explicit TFrmZarnFormGuide(QWidget* parent = nullptr);
    ~TFrmZarnFormGuide() override;

    static TFrmZarnFormGuide* Instance();

    // Opens the guide modally at the item of `cellName` on page `pageIndex`
    // (a negative index: at the first sheet), showing only the sheets whose
    // page indexes `sheetFilter` lists (joined by ","; empty: all).
    static void ShowGuide(TFormDataDM* data, const TZarnSytemConfig* config, const QString& formName,
                          int pageIndex, const QString& sheetFilter, const QString& cellName);
    // ShowGuide without showing: the window loaded and at its item.
    static TFrmZarnFormGuide* PrepareGuide(TFormDataDM* data, const TZarnSytemConfig* config,
                                           const QString& formName, int pageIndex, const QString& sheetFilter,
                                           const QString& cellName);

    void LoadForms(const QString& formName, const QString& sheetFilter);
    void ClearGuide();
    void SelectGuideItem(int pageIndex, const QString& cellName);
    void SelectFirstForm();
    void TvFormsClick();
    void lvGuideListChange();
    void BtnSearchClick();
    void lblRelatedDiscussClick();
    // The address the consultation page is loaded from; empty without a server.
    QString ConsultationURL() const;

    const TZarnFormReferences& References() const { return references_; }
    const QString& FormName() const { return formName_; }
    const QString& SheetFilter() const { return sheetFilter_; }
    QTabWidget* pgcMain() const { return pgcMain_; }
    QTreeWidget* TvForms() const { return tvForms_; }
    QTreeWidget* lvGuideList() const { return lvGuideList_; }
    QLineEdit* EdText() const { return edText_; }
    QPushButton* BtnSearch() const { return btnSearch_; }
    QPlainTextEdit* mmContent() const { return mmContent_; }
    // The browser frame of "在线咨询"; null when no browser is registered.
    TZarnCustomFrame* WebBrowser() const { return webBrowser_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillTree();
    void fillItemList(const TZarnFormReference& reference);
    void fillList(const TZarnFormReferenceRefs& references);
    void addRow(int number, const TZarnFormReference& reference);
    bool selectNode(int pageIndex, const QString& cellName);

    TFormDataDM* data_ = nullptr;
    const TZarnSytemConfig* config_ = nullptr;
    TZarnFormReferences references_;
    QString formName_;
    QString sheetFilter_;
    TZarnModule consultation_;

    QTabWidget* pgcMain_;
    QTreeWidget* tvForms_;
    QLineEdit* edText_;
    QPushButton* btnSearch_;
    QTreeWidget* lvGuideList_;
    QPlainTextEdit* mmContent_;
    QLabel* lblRelatedDiscuss_;
    QPointer<TZarnCustomFrame> webBrowser_;
};
