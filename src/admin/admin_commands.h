#pragma once

class CommandHost;

// The commands of the users and rights administration: the password change
// (acm_pwd), the user list (acm_user) and the rights editor (acm_rechte).
// The main window keeps acm_pwd and acm_user disabled; they work when
// triggered all the same.
namespace admin_commands {

void install(CommandHost &form);

void act_passwortExecute(CommandHost &form);
void act_user_ListeExecute(CommandHost &form);
void act_rechteExecute(CommandHost &form);

} // namespace admin_commands
