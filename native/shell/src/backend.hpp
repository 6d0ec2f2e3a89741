#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/window.hpp"

namespace shell {

// What one web-view platform fills in for the shell: its event loop, its windows and views.
// The page protocol, the router, the builder's set-up and the windows' bookkeeping are the
// same for every platform and live beside this (see gtk/ for one backend).

// A message the page posted on the call channel, as the backend hands it over: its bytes
// (held, not copied, until the message has been read off the loop's thread), or why it has
// none.
struct PageText {
  enum class Kind {
    text,
    not_text,  // the page posted some other value
    too_long,  // longer than the protocol's limit, known before the text was taken
  };
  Kind kind = Kind::not_text;
  std::shared_ptr<const char> bytes;
  std::size_t size = 0;

  static PageText of(std::string text);
  static PageText of_kind(Kind kind) { return PageText{kind, nullptr, 0}; }
  std::string_view view() const { return {bytes.get(), size}; }
};

// One window with its web view. The backend's subclass holds the native objects and fills in
// the hooks; the application holds the window while it is open.
class WebWindow : public Window, public std::enable_shared_from_this<WebWindow> {
 public:
  // Hands one framed reply back to the page call it belongs to; on the loop's thread.
  using Answer = std::function<void(const std::string& framed)>;

  WebWindow(App::Impl& app, std::string label) : app_(app), label_(std::move(label)) {}

  // Window
  const std::string& label() const override { return label_; }
  vk::Expected<void> close() override;
  vk::Expected<void> show() override;
  WindowHandle find_window(std::string_view label) const override;

  // What the backend reports, on the loop's thread.
  // A message the page at page_uri posted on the call channel. It is read and routed off the
  // loop's thread, so receive() returns at once; its one reply reaches `answer` on the loop's
  // thread, unless the page has gone by then.
  void receive(PageText text, std::string_view page_uri, Answer answer);
  // The view has committed a new document: the old one's calls are no longer answered.
  void page_committed() { ++page_generation_; }
  // The native window has gone.
  void destroyed();

  bool is_open() const { return open_; }

  // The hooks, called on the loop's thread while the window is open.
  // Loads the first page and shows the window when it is visible.
  virtual void open_page(const std::string& uri, bool visible) = 0;
  virtual void evaluate(const std::string& script) = 0;
  // Shows the window and brings it to the front.
  virtual void present() = 0;
  // Destroys the native window; the backend then reports destroyed().
  virtual void destroy() = 0;

 private:
  App::Impl& app_;
  std::string label_;
  std::uint64_t page_generation_ = 0;  // loop thread only
  std::atomic<bool> open_{true};       // read from any thread
};

using WebWindowPtr = std::shared_ptr<WebWindow>;

// The platform's event loop and toolkit. post_to_main and queue_to_main may be called from any
// thread; the rest runs on the thread that builds the application and runs its loop.
class Backend {
 public:
  virtual ~Backend() = default;
  // Starts the toolkit; a failure when it cannot (no display).
  virtual vk::Expected<void> init() = 0;
  // Where the platform keeps the application's per-user data.
  virtual std::string data_directory(const std::string& identifier) const = 0;
  // Makes that folder when it is missing; a failure when it cannot.
  virtual vk::Expected<void> make_data_directory(const std::string& path) = 0;
  // Called once the plugins are set up: the default window icon, the web runtime.
  virtual void prepare(const ApplicationContext& context) = 0;
  // Runs fn on the loop's thread: at once when already there.
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Runs fn from the loop later, even when called on the loop's thread.
  virtual void queue_to_main(std::function<void()> fn) = 0;
  // Runs a page call's reply on the loop's thread. A backend may hand many of them back in
  // slices between the frames it draws, so a flood of replies never stops the painting.
  virtual void post_reply(std::function<void()> fn) { post_to_main(std::move(fn)); }
  // A window with its view for a checked definition, not loaded or shown yet. `parent` is
  // the open window the definition names as its parent, if any.
  virtual WebWindowPtr create_view(const WindowConfig& config, const WebWindowPtr& parent) = 0;
  // Runs the loop on this thread until quit_loop; `started` runs first of all.
  virtual void run_loop(std::function<void()> started) = 0;
  virtual void quit_loop() = 0;
};

// The backend the shell is built with; every backend's library defines it.
std::unique_ptr<Backend> make_backend(App::Impl& app);

// Whether a view may load this address: only the application's own content, and the inline
// documents of its frames.
bool may_load(std::string_view uri);

}  // namespace shell
