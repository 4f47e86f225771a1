// How many people may log in to this computer: a service without a token
// answers their programs as it answers the counter page.
#ifndef VELK_DOCTOR_USER_ACCOUNTS_HPP
#define VELK_DOCTOR_USER_ACCOUNTS_HPP

#include <cstddef>

namespace velk::doctor {

// Linux: the accounts of people in the account file ($VELK_DOCTOR_PASSWD,
// else /etc/passwd): a user ID from UID_MIN to UID_MAX (/etc/login.defs,
// 1000 to 60000 by default) and a shell to log in with. Windows: the user
// profiles of the computer (every account that has logged in, domain
// accounts too).
std::size_t user_accounts();

} // namespace velk::doctor

#endif
