#pragma once

class TMain_Form;

// The commands of the users and rights administration: the password change
// (acm_pwd), the user list (acm_user) and the rights editor (acm_rechte).
// The main window keeps acm_pwd and acm_user disabled; they work when
// triggered all the same.
namespace admin_commands {

void install(TMain_Form &form);

void act_passwortExecute(TMain_Form &form);
void act_user_ListeExecute(TMain_Form &form);
void act_rechteExecute(TMain_Form &form);

} // namespace admin_commands
