#pragma once
// One account's synchronisation pass: its password from the credential store, a connection of its
// own and a mail.db connection of its own (so that the passes of several accounts run side by side
// and one that hangs holds no other back), the folders listed, and each folder brought up to date.
#include <vector>

#include "mail/imap/tls_stream.hpp"
#include "mail/sync/context.hpp"
#include "mail/sync/sync_failure.hpp"
#include "platform/platform.hpp"

namespace quorvel::mail {

// Runs the pass of `context.account` (whose db is left unset: the pass opens its own connection to
// the data folder's mail.db). A folder that fails is passed over and the others synchronised; a
// failed fetch or search, or a server that ended the connection, ends the pass with that failure.
// The notices of the new meetings found, or the failure: Folders with the failures of the folders
// joined by " · " (each bounded, together at most a few error texts long) when only folders failed.
SyncResult<std::vector<MeetingNotice>> account_pass(platform::Platform& platform, SyncContext context,
                                                    const imap::Timeouts& timeouts);

}  // namespace quorvel::mail
