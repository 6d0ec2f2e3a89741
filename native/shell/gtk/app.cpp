#include <cerrno>
#include <chrono>

#include "gtk_app.hpp"

namespace shell {

std::unique_ptr<Backend> make_backend(App::Impl& app) {
  return std::make_unique<gtk::GtkBackend>(app);
}

namespace gtk {
namespace {

gboolean run_function(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_function(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

// How long one turn of the loop hands replies back before it lets the windows draw.
constexpr std::chrono::milliseconds kReplySlice{4};

// A reply goes back at once, ahead of the toolkit's and WebKit's own loop work: at idle
// priority a single answer waited behind that work, up to 150 ms on a busy page, and the
// page waits for every answer. Replies still queued after a whole slice are a flood: they
// go below the redraw priority, a slice a turn, so that a frame that is due is drawn first.
constexpr int kReplyPriority = G_PRIORITY_DEFAULT;
constexpr int kBacklogPriority = G_PRIORITY_DEFAULT_IDLE;

}  // namespace

vk::Expected<void> GtkBackend::init() {
  if (!gtk_init_check(nullptr, nullptr)) {
    return vk::Failure{"cannot open the display"};
  }
  return {};
}

std::string GtkBackend::data_directory(const std::string& identifier) const {
  return std::string(g_get_user_data_dir()) + "/" + identifier;
}

vk::Expected<void> GtkBackend::make_data_directory(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    return vk::Failure{"cannot create the data folder " + path + ": " + g_strerror(errno)};
  }
  return {};
}

void GtkBackend::prepare(const ApplicationContext& context) {
  const Icon& icon = context.default_window_icon;
  if (icon.width > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }
  // Made now, before the loop runs: a driver's session attaches to it before any window
  // exists.
  context_for(false);
}

void GtkBackend::post_to_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_function,
                             new std::function<void()>(std::move(fn)), delete_function);
}

void GtkBackend::queue_to_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_function, new std::function<void()>(std::move(fn)),
                  delete_function);
}

void GtkBackend::post_reply(std::function<void()> fn) {
  bool schedule = false;
  {
    std::lock_guard lock(replies_mutex_);
    replies_.push_back(std::move(fn));
    schedule = !replies_scheduled_;
    replies_scheduled_ = true;
  }
  if (schedule) {
    g_idle_add_full(kReplyPriority, hand_back_replies, this, nullptr);
  }
}

gboolean GtkBackend::hand_back_replies(gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  const auto until = std::chrono::steady_clock::now() + kReplySlice;
  do {
    std::function<void()> reply;
    {
      std::lock_guard lock(backend->replies_mutex_);
      if (backend->replies_.empty()) {
        backend->replies_scheduled_ = false;
        backend->replies_backlogged_ = false;
        return G_SOURCE_REMOVE;
      }
      reply = std::move(backend->replies_.front());
      backend->replies_.pop_front();
    }
    reply();
  } while (std::chrono::steady_clock::now() < until);
  if (!backend->replies_backlogged_) {
    backend->replies_backlogged_ = true;
    g_idle_add_full(kBacklogPriority, hand_back_replies, backend, nullptr);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void GtkBackend::run_loop(std::function<void()> started) {
  g_idle_add_full(G_PRIORITY_HIGH, run_function, new std::function<void()>(std::move(started)),
                  delete_function);
  gtk_main();
}

void GtkBackend::quit_loop() {
  gtk_main_quit();
}

}  // namespace gtk
}  // namespace shell
