#pragma once
// The mail subsystem's face: the headers below are the ones the layers above may include (this one,
// or any of them alone); every other header of src/mail/ stays inside the subsystem.
#include "mail/accounts_file.hpp"         // the accounts file
#include "mail/data_folder.hpp"           // the data folder and the archive's folder names
#include "mail/file_io.hpp"               // whole files read and replaced
#include "mail/imap/bounded_text.hpp"     // the bounds of error texts
#include "mail/imap/tls_stream.hpp"       // the IMAP time-outs
#include "mail/legacy_store.hpp"          // the store of an earlier version
#include "mail/passwords.hpp"             // the accounts' passwords
#include "mail/store/account_rows.hpp"    // what mail.db holds of an account
#include "mail/store/mail_db.hpp"         // mail.db and its events
#include "mail/store/queries.hpp"         // the message queries
#include "mail/store/sync_position.hpp"   // the folders' sync positions
#include "mail/sync/account_pass.hpp"     // an account's pass
#include "mail/sync/connection_check.hpp" // an account's connection check
#include "mail/sync/context.hpp"          // a pass's context and its meeting notices
