#pragma once

#include "IniHive.h"

namespace registry {

enum class Root {
    LocalMachine,  // the installation's settings: etc/machine.ini
    CurrentUser,   // the user's settings: etc/user.ini
};

// The two hives of an installation, in its etc/ folder.
class Registry {
public:
    explicit Registry(const QString& etcFolder);

    IniHive& hive(Root root) { return root == Root::LocalMachine ? machine_ : user_; }
    const IniHive& hive(Root root) const { return root == Root::LocalMachine ? machine_ : user_; }

    // "HKEY_LOCAL_MACHINE" names the machine hive; every other
    // root names the user's.
    static Root rootByName(const QString& name);

private:
    IniHive machine_;
    IniHive user_;
};

} // namespace registry
