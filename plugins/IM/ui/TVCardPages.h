#pragma once

#include <QTabWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class TXMLVCard;

// The three pages of a vCard ("个人资料", "商务联系方式", "个人联系方式")
// that the own card editor and the contact profile share; each control is
// named as the field it shows.
class TVCardPages : public QTabWidget
{
    Q_OBJECT
public:
    explicit TVCardPages(QWidget* parent = nullptr);

    void Fill(const TXMLVCard& card);
    void CopyTo(TXMLVCard& card) const;
    // Every control read-only, the combos disabled.
    void SetReadOnly();

    // The line edit of that object name ("txtName", "txtWorkMobile" ...).
    QLineEdit* Edit(const QString& name) const;
    QComboBox* cboOcc() const { return m_occ; }
    QComboBox* cboGender() const { return m_gender; }
    QComboBox* Country(bool work) const { return work ? m_workCountry : m_homeCountry; }
    QPlainTextEdit* memDesc() const { return m_desc; }
    QLineEdit* txtJID() const { return Edit(QStringLiteral("txtJID")); }

    // The countries offered: the resource list, China's names first.
    static QStringList Countries();

private:
    QComboBox* m_occ;
    QComboBox* m_gender;
    QComboBox* m_workCountry;
    QComboBox* m_homeCountry;
    QPlainTextEdit* m_desc;
};
