#pragma once

#include <QString>

// One form type: which template a form is made from, where it is listed and
// which options its editor offers.
class TZarnFormType {
public:
    qint32 ID = 0;
    QString Category;
    QString SubCategory;
    QString Name;
    QString Description;
    QString TemplateURL;
    QString Version;
    QString Build;
    QString BizDateType;
    QString PzzlDm;
    QString FtConfig;

    // Position (from 1) of FtConfig is set when the string reaches it and the
    // character there is anything but "0".
    bool GetConfigFlag(int position) const;

    bool HasFilingXmlExport() const { return GetConfigFlag(1); }
    bool EncryptsFilingFiles() const { return GetConfigFlag(2); }
    bool HasExcelExport() const { return GetConfigFlag(3); }
    bool HasOnlineSubmit() const { return GetConfigFlag(4); }
    bool HasPreSubmitCheck() const { return GetConfigFlag(5); }
    bool OpensWebFilingAfterSubmit() const { return GetConfigFlag(6); }
    // The editing frame acts on it only together with position 1: without a
    // filing export there is no form-data XML to write.
    bool WritesDataXmlOnSave() const { return GetConfigFlag(8); }
};
