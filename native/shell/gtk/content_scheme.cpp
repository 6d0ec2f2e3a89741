/*
 * Serves the application's own assets to WebKit under a custom URI scheme and marks that scheme as
 * secure and CORS-enabled. register_content_scheme installs answer as the scheme's handler and
 * passes the Assets as raw user data. WebKit then calls answer for every request on the scheme.
 * answer refuses URIs outside the content origin, resolves the request to an asset, and replies
 * 200 with the asset's bytes, its content type and a no-cache header. The Assets object is
 * borrowed, not owned, so it must outlive the web context.
 */
#include "content_scheme.hpp"

#include <string>

#include "shell/origin.hpp"

namespace shell::gtk {
namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const Assets& assets = *static_cast<const Assets*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI that fails is_content_uri is refused with a permission error before any lookup is done.
  if (!is_content_uri(uri)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                "not the application's content: %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // resolve_asset tries several candidate paths, and resolved->key is the one that matched; that
  // key, not the request URI, decides the content type below.
  auto resolved = resolve_asset(assets, uri);
  if (!resolved) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset for %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The size is read before the move, because the move leaves resolved->bytes empty.
  const auto size = static_cast<gint64>(resolved->bytes.size());
  // The vector goes to the heap and the GBytes owns it: its free function deletes it when the last
  // reference goes. The stream therefore reads the asset's buffer without copying it.
  auto* owned = new Bytes(std::move(resolved->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so this one can be dropped now.
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  const std::string type(content_type_for(resolved->key));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Both local references are dropped only after finish_with_response has been called.
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_content_scheme(WebKitWebContext* context, const Assets& assets) {
  // There is no destroy notify, so nothing frees or tracks the Assets; it must stay alive as long
  // as the context.
  webkit_web_context_register_uri_scheme(context, kContentScheme, answer,
                                         const_cast<Assets*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kContentScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kContentScheme);
}

}  // namespace shell::gtk
