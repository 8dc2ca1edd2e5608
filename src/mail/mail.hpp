#pragma once
// The mail subsystem: its managed state, the data folder and the archive's folder names.
#include "mail/data_folder.hpp"
#include "mail/mail_state.hpp"
