#pragma once

#include <QString>

// Changes the password of the logged-in server account.
class user_db
{
public:
    // Logs in afresh as user with old_pwd (so a wrong old password changes
    // nothing), changes that account's password to new_pwd, makes the
    // program's connection use it, and stores it in DB.ini (sealed) when the
    // file holds this user. 0, or -1 after the box
    // "… Das Passwort kann nicht geändert werden".
    int update_pwd(const QString &user, const QString &old_pwd, const QString &new_pwd);
};
