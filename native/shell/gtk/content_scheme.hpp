#pragma once

#include <webkit2/webkit2.h>

#include "shell/assets.hpp"

namespace shell::gtk {

// Serves the application's own content from the assets under the content scheme,
// and makes that scheme a secure origin with its own storage.
void register_content_scheme(WebKitWebContext* context, const Assets& assets);

}  // namespace shell::gtk
