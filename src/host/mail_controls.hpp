#pragma once
// Host controls of the mail subsystem: `.mail-auto` runs one round of the auto-sync thread (a run when
// a user is signed in), since the host starts no loop by itself; `.mail-timeouts <reply ms> <read ms>
// <literal bytes per second>` sets the IMAP time-outs of the runs and account tests that start from
// now on (the time of a whole reply, of one read, and the literal rate floor), so that a test of a
// server that never finishes its reply need not wait out the product's.
namespace quorvel::host {

class Host;
void install_mail_controls(Host& host);

}  // namespace quorvel::host
