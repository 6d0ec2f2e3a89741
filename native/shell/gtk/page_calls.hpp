#pragma once

#include "gtk_app.hpp"

namespace shell::gtk {

// Takes the page's calls on the window's script-message channel: each becomes a
// CommandCall for the router, and its one reply goes back to the page that made
// it, on the loop's thread, unless that page has gone.
void connect_page_calls(WebKitUserContentManager* content, GtkAppWindow* window);

}  // namespace shell::gtk
