#pragma once

#include <QFrame>
#include <QStringList>
#include <memory>

class QLabel;
class QToolButton;
class TXMLTag;

// One field of a "jabber:x:data" form (XEP-0004) as a labelled editor: it is
// built from the "field" element and read back as the values to submit.
class TframeGeneric : public QFrame
{
    Q_OBJECT
public:
    explicit TframeGeneric(QWidget* parent = nullptr);

    // The "type" of the enclosing form; set before Render.
    void SetFormType(const QString& type) { m_formType = type; }
    const QString& FormType() const { return m_formType; }
    void Render(const TXMLTag& field);

    // The current values, in order (see the type table of Render).
    QStringList GetValues() const;
    // Checks the field and colours its label red when it fails.
    bool IsValid();
    // A "field" with its var and one "value" per value; nullptr without values.
    std::unique_ptr<TXMLTag> GetXML() const;
    int GetLabelWidth() const;
    void SetLabelWidth(int width);
    void PickContact();

    const QString& Var() const { return m_var; }
    const QString& FieldType() const { return m_type; }
    bool Required() const { return m_required; }
    QLabel* lblLabel() const { return m_label; }
    QWidget* Editor() const { return m_editor; }
    QToolButton* PickButton() const { return m_pick; }
    const QStringList& OptionValues() const { return m_optionValues; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Place();
    bool LabelOnTop() const;

    QString m_var;
    QString m_value;
    bool m_required = false;
    QString m_type;
    QString m_formType;
    QLabel* m_label;
    QWidget* m_editor = nullptr;
    QToolButton* m_pick = nullptr;
    QStringList m_optionValues;
    int m_labelWidth = 0;
    bool m_labelHidden = false;
};
