#pragma once
// The page's alert, confirm and prompt as dialogs of the application's own: titled with its name,
// modal to the window whose page asked, in Spanish, with the page's text.
#include <webkit2/webkit2.h>

namespace quorvel::platform::gtk {

// The "script-dialog" handler of a web view; `parent` is the view's window.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer parent);

}  // namespace quorvel::platform::gtk
