#pragma once

#include <QString>
#include <vector>

struct TZarnNameValue {
    QString Name;
    QString Value;
};

// A bean header: fixed fields plus two ordered lists of extra entries, one
// written as child elements and one as attributes. Names may repeat; a lookup
// compares without regard to case and takes the first.
class TCommonNodeObject {
public:
    void AddValue(const QString& name, const QString& value) { values_.push_back({name, value}); }
    void AddAttribute(const QString& name, const QString& value) { attributes_.push_back({name, value}); }
    QString GetValue(const QString& name) const { return find(values_, name); }
    QString GetAttribute(const QString& name) const { return find(attributes_, name); }
    const std::vector<TZarnNameValue>& Values() const { return values_; }
    const std::vector<TZarnNameValue>& Attributes() const { return attributes_; }

private:
    static QString find(const std::vector<TZarnNameValue>& list, const QString& name)
    {
        for (const TZarnNameValue& entry : list)
            if (entry.Name.compare(name, Qt::CaseInsensitive) == 0)
                return entry.Value;
        return {};
    }

    std::vector<TZarnNameValue> values_;
    std::vector<TZarnNameValue> attributes_;
};

// The service header: which service and operation, and the reply's code.
class TService : public TCommonNodeObject {
public:
    QString Handler;
    QString HandleTime;
    QString Action;
    bool Synchronize = false;
    QString ReplyCode;  // "0" is success
    QString ReplyMessage;
    QString LastGetTime;
};

// The user header: who calls.
class TUser : public TCommonNodeObject {
public:
    QString UserId;
    QString LoginName;
    QString Password;
    QString LoginType;
    QString UserType;
    QString EncryptedPassword;
};
