/*
 * Builds the three vCard tabs and moves data both ways between their controls and a TXMLVCard. The
 * constructor gives every line edit an object name, and Fill and CopyTo find the edits again by
 * that name through Edit, so the strings in all three places have to agree. The combos and the
 * description are reached through members instead. Fill shows a card, CopyTo writes the controls
 * back, and SetReadOnly turns the same pages into a plain view.
 */
#include "TVCardPages.h"

#include "TXMLVCard.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// One row of a form. Name becomes the object name that Edit searches for, and Caption is UTF-8
// text for the label.
struct TEditField
{
    const char* Name;
    const char* Caption;
};

// Returns the new edit so that the caller can adjust it further, as is done for the read-only CID
// and the birthday's placeholder.
QLineEdit* AddEdit(QWidget* page, QFormLayout* form, const TEditField& field)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(field.Name));
    form->addRow(QString::fromUtf8(field.Caption), edit);
    return edit;
}

QComboBox* AddCountry(QWidget* page, QFormLayout* form, const QString& name)
{
    auto* combo = new QComboBox(page);
    combo->setObjectName(name);
    // Editable, so a country missing from the list can still be shown and typed.
    combo->setEditable(true);
    combo->addItems(TVCardPages::Countries());
    // The first country is preselected: CopyTo on pages that were never filled returns that
    // country, not an empty text.
    combo->setCurrentIndex(0);
    form->addRow(QStringLiteral("国家:"), combo);
    return combo;
}

// Selects the list entry when the text matches one exactly, otherwise puts the text into the edit
// part. It needs an editable combo for the second case. An empty text is normally not in the list
// either, so it clears the preselected country instead of leaving it standing.
void SetComboText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        combo->setEditText(text);
}

} // namespace

QStringList TVCardPages::Countries()
{
    // Initialised on the first call and kept for the life of the program. The three built-in names
    // are used, and kept in the same way, when the resource cannot be opened.
    static const QStringList countries = [] {
        QFile file(QStringLiteral(":/zarn/im/ui/countries.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return QStringList{QStringLiteral("中华人民共和国"), QStringLiteral("香港特别行政区"), QStringLiteral("中国台湾地区")};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }();
    return countries;
}

TVCardPages::TVCardPages(QWidget* parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("PageControl1"));
    auto* personal = new QWidget(this);
    auto* personalForm = new QFormLayout(personal);
    QLineEdit* jid = AddEdit(personal, personalForm, {"txtJID", "CID:"});
    // Fill does not set this field and CopyTo does not read it; whoever shows the pages sets it
    // through txtJID().
    jid->setReadOnly(true);
    for (const TEditField& f : {TEditField{"txtName", "姓名:"}, {"txtNick", "昵称:"}, {"txtPriEmail", "电子邮件:"}, {"txtWeb", "个人主页:"}})
        AddEdit(personal, personalForm, f);
    m_occ = new QComboBox(personal);
    m_occ->setObjectName(QStringLiteral("cboOcc"));
    m_occ->setEditable(true);
    m_occ->addItems({QStringLiteral("金融业"), QStringLiteral("计算机业"), QStringLiteral("咨询"), QStringLiteral("教育"), QStringLiteral("工程师"),
                     QStringLiteral("行政管理"), QStringLiteral("行政监督"), QStringLiteral("政府部门"), QStringLiteral("制造业"),
                     QStringLiteral("专业服务 (医护, 法律, 等等.)"), QStringLiteral("研究"), QStringLiteral("退休"), QStringLiteral("销售/市场/广告"),
                     QStringLiteral("老板"), QStringLiteral("学生"), QStringLiteral("失业")});
    // Adding items to an empty combo selects the first one, so the selection is cleared again.
    // Without this an untouched card would come out of CopyTo with the first occupation; the
    // gender below is cleared for the same reason.
    m_occ->setCurrentIndex(-1);
    personalForm->addRow(QStringLiteral("职业:"), m_occ);
    m_gender = new QComboBox(personal);
    m_gender->setObjectName(QStringLiteral("cboGender"));
    m_gender->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_gender->setCurrentIndex(-1);
    personalForm->addRow(QStringLiteral("性别:"), m_gender);
    // The placeholder is only a hint: CopyTo takes the date as it was typed, without checking its
    // form.
    AddEdit(personal, personalForm, {"txtBDay", "生日:"})->setPlaceholderText(QStringLiteral("格式: YYYY-MM-DD"));
    m_desc = new QPlainTextEdit(personal);
    m_desc->setObjectName(QStringLiteral("memDesc"));
    personalForm->addRow(QStringLiteral("个人说明:"), m_desc);
    addTab(personal, QStringLiteral("个人资料"));

    auto* work = new QWidget(this);
    auto* workForm = new QFormLayout(work);
    for (const TEditField& f : {TEditField{"txtOrgName", "公司:"}, {"txtOrgUnit", "部门:"}, {"txtOrgTitle", "职务:"}, {"txtWorkVoice", "电话:"},
                                {"txtWorkFax", "传真:"}, {"txtWorkMobile", "手机:"}, {"txtWorkStreet1", "地址一:"}, {"txtWorkStreet2", "地址二:"},
                                {"txtWorkCity", "县/市:"}, {"txtWorkState", "省/地区:"}, {"txtWorkZip", "邮政编码:"}})
        AddEdit(work, workForm, f);
    m_workCountry = AddCountry(work, workForm, QStringLiteral("txtWorkCountry"));
    addTab(work, QStringLiteral("商务联系方式"));

    auto* home = new QWidget(this);
    auto* homeForm = new QFormLayout(home);
    for (const TEditField& f : {TEditField{"txtHomeStreet1", "地址一:"}, {"txtHomeStreet2", "地址二:"}, {"txtHomeCity", "县/市:"},
                                {"txtHomeState", "省/地区:"}, {"txtHomeZip", "邮政编码:"}})
        AddEdit(home, homeForm, f);
    m_homeCountry = AddCountry(home, homeForm, QStringLiteral("txtHomeCountry"));
    for (const TEditField& f : {TEditField{"txtHomeVoice", "电话:"}, {"txtHomeFax", "传真:"}, {"txtHomeMobile", "手机:"}})
        AddEdit(home, homeForm, f);
    addTab(home, QStringLiteral("个人联系方式"));
}

// Searches the pages and everything below them, and returns null for a name that no line edit has.
// Fill and CopyTo use the result unchecked, so renaming a field in the constructor means renaming
// it there too.
QLineEdit* TVCardPages::Edit(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

void TVCardPages::Fill(const TXMLVCard& card)
{
    Edit(QStringLiteral("txtName"))->setText(card.FN);
    Edit(QStringLiteral("txtNick"))->setText(card.Nickname);
    Edit(QStringLiteral("txtPriEmail"))->setText(card.Email);
    Edit(QStringLiteral("txtWeb"))->setText(card.URL);
    SetComboText(m_occ, card.Role);
    // This combo is not editable, so SetComboText would not serve here. A text that is not in the
    // list gives index -1 and leaves the combo blank.
    m_gender->setCurrentIndex(m_gender->findText(card.Gender));
    Edit(QStringLiteral("txtBDay"))->setText(card.Birthday);
    m_desc->setPlainText(card.Description);
    Edit(QStringLiteral("txtOrgName"))->setText(card.OrgName);
    Edit(QStringLiteral("txtOrgUnit"))->setText(card.OrgUnit);
    Edit(QStringLiteral("txtOrgTitle"))->setText(card.Title);
    Edit(QStringLiteral("txtWorkVoice"))->setText(card.Tels[TXMLVCard::WorkVoice].Number);
    Edit(QStringLiteral("txtWorkFax"))->setText(card.Tels[TXMLVCard::WorkFax].Number);
    Edit(QStringLiteral("txtWorkMobile"))->setText(card.Tels[TXMLVCard::WorkCell].Number);
    Edit(QStringLiteral("txtHomeVoice"))->setText(card.Tels[TXMLVCard::HomeVoice].Number);
    Edit(QStringLiteral("txtHomeFax"))->setText(card.Tels[TXMLVCard::HomeFax].Number);
    Edit(QStringLiteral("txtHomeMobile"))->setText(card.Tels[TXMLVCard::HomeCell].Number);
    // Both addresses go through the same lines. The prefix and the suffix together form the object
    // name, so "txtWork" and "Zip" lead to "txtWorkZip". The second street line is kept in ExtAdr.
    for (const auto& [prefix, address, country] : {std::tuple{QStringLiteral("txtWork"), &card.WorkAddress, m_workCountry},
                                                   std::tuple{QStringLiteral("txtHome"), &card.HomeAddress, m_homeCountry}}) {
        Edit(prefix + QStringLiteral("Street1"))->setText(address->Street);
        Edit(prefix + QStringLiteral("Street2"))->setText(address->ExtAdr);
        Edit(prefix + QStringLiteral("City"))->setText(address->Locality);
        Edit(prefix + QStringLiteral("State"))->setText(address->Region);
        Edit(prefix + QStringLiteral("Zip"))->setText(address->PCode);
        SetComboText(country, address->Country);
    }
}

// Assigns only the fields that have a control on these pages; other content of the card stays as
// the caller passed it in. A card that was loaded earlier can therefore be updated in place.
void TVCardPages::CopyTo(TXMLVCard& card) const
{
    card.FN = Edit(QStringLiteral("txtName"))->text();
    card.Nickname = Edit(QStringLiteral("txtNick"))->text();
    card.Email = Edit(QStringLiteral("txtPriEmail"))->text();
    card.URL = Edit(QStringLiteral("txtWeb"))->text();
    card.Role = m_occ->currentText();
    card.Gender = m_gender->currentText();
    card.Birthday = Edit(QStringLiteral("txtBDay"))->text();
    card.Description = m_desc->toPlainText();
    card.OrgName = Edit(QStringLiteral("txtOrgName"))->text();
    card.OrgUnit = Edit(QStringLiteral("txtOrgUnit"))->text();
    card.Title = Edit(QStringLiteral("txtOrgTitle"))->text();
    // Ties an entry of Tels to its edit and to the flags that describe it.
    struct TTelRow
    {
        TXMLVCard::TelIndex Index;
        const char* Name;
        bool Work, Voice, Fax, Cell;
    };
    for (const TTelRow& row : {TTelRow{TXMLVCard::WorkVoice, "txtWorkVoice", true, true, false, false},
                               {TXMLVCard::WorkFax, "txtWorkFax", true, false, true, false},
                               {TXMLVCard::WorkCell, "txtWorkMobile", true, false, false, true},
                               {TXMLVCard::HomeVoice, "txtHomeVoice", false, true, false, false},
                               {TXMLVCard::HomeFax, "txtHomeFax", false, false, true, false},
                               {TXMLVCard::HomeCell, "txtHomeMobile", false, false, false, true}}) {
        TXMLVCardTel& tel = card.Tels[row.Index];
        // The flags are set on every copy, also when the number is empty, so the entry's kind
        // always agrees with its index. WorkCell, for example, ends with Work and Cell true and
        // Home, Voice and Fax false.
        tel.Work = row.Work;
        tel.Home = !row.Work;
        tel.Voice = row.Voice;
        tel.Fax = row.Fax;
        tel.Cell = row.Cell;
        tel.Number = Edit(QString::fromLatin1(row.Name))->text();
    }
    for (const auto& [prefix, address, country, isWork] : {std::tuple{QStringLiteral("txtWork"), &card.WorkAddress, m_workCountry, true},
                                                           std::tuple{QStringLiteral("txtHome"), &card.HomeAddress, m_homeCountry, false}}) {
        // Exactly one of the two flags is set, whatever the card held before.
        address->Work = isWork;
        address->Home = !isWork;
        address->Street = Edit(prefix + QStringLiteral("Street1"))->text();
        address->ExtAdr = Edit(prefix + QStringLiteral("Street2"))->text();
        address->Locality = Edit(prefix + QStringLiteral("City"))->text();
        address->Region = Edit(prefix + QStringLiteral("State"))->text();
        address->PCode = Edit(prefix + QStringLiteral("Zip"))->text();
        address->Country = country->currentText();
    }
}

void TVCardPages::SetReadOnly()
{
    // The search also reaches the edits inside the editable combos. The combos are disabled as
    // well, because a read-only edit would still let the user pick from the list.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setReadOnly(true);
    m_desc->setReadOnly(true);
    for (QComboBox* combo : {m_occ, m_gender, m_workCountry, m_homeCountry})
        combo->setEnabled(false);
}
