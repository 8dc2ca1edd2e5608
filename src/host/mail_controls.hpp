#pragma once
// Host control of the mail subsystem: `.mail-auto` runs one round of the auto-sync thread (a run when
// a user is signed in), since the host starts no loop by itself.
namespace quorvel::host {

class Host;
void install_mail_controls(Host& host);

}  // namespace quorvel::host
