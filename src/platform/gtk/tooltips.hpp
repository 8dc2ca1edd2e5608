#pragma once
// A page's title tooltips follow what is under the pointer now. The engine shows an element's title
// as the web view's GTK tooltip, and looks for the element under the pointer only when the pointer
// moves: an element that went (removed, hidden, its title changed, its window resized or moved
// under a pointer that stayed) left its tooltip on the screen. Here, whenever the page is drawn
// anew or its window changes while the engine holds a tooltip, the engine is handed a pointer
// motion at the pointer's place: it looks again, and a tooltip no element under the pointer carries
// goes (one that another element carries takes its place).
#include <webkit2/webkit2.h>

namespace quorvel::platform::gtk {

// Whether the engine is to look again: it holds a tooltip, the pointer is inside the view, and no
// look is waiting to run already.
bool tooltip_needs_a_new_look(bool holds_tooltip, bool pointer_inside, bool look_waiting);

// Watches the view (in its window) for as long as it lives.
void keep_tooltips_to_their_elements(WebKitWebView* view, GtkWindow* window);

}  // namespace quorvel::platform::gtk
