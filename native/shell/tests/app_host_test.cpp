// What every web-view backend shares, on a backend that only records:
// page messages in, framed replies out; the window checks; events; the loop's end.
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

#include "app_host.hpp"
#include "page_protocol.hpp"

namespace {

using json = nlohmann::json;
using shell::CommandReply;
using shell::WebWindowPtr;
using shell::WindowConfig;

// Records what the shell asks of a window instead of drawing anything, so the tests can read back
// the page it opened, its visibility, scripts run in it and how often it was presented.
class FakeWindow final : public shell::WebWindow {
 public:
  // Keeps the parent it was created with, so a test can check that a child window got the right
  // parent.
  FakeWindow(shell::App::Impl& app, const WindowConfig& config, WebWindowPtr parent_window)
      : WebWindow(app, config.label), parent(std::move(parent_window)) {}

  void open_page(const std::string& uri, bool shown) override {
    loaded = uri;
    visible = shown;
  }
  void evaluate(const std::string& script) override { scripts.push_back(script); }
  void present() override { ++presented; }
  // Answers destroy at once through the base class's destroyed(), with no native window to tear
  // down first.
  void destroy() override { destroyed(); }

  WebWindowPtr parent;
  std::string loaded;
  bool visible = false;
  int presented = 0;
  std::vector<std::string> scripts;
};

// The test's thread plays the loop: posts made on it run at once, posts from other threads
// wait for pump(), queued work waits for drain().
struct FakeBackend final : shell::Backend {
  // The shell obtains this backend through make_backend at the end of the file, so app is the
  // application being built.
  explicit FakeBackend(shell::App::Impl& application) : app(application) {}

  // init_error is copied from g_init_error when the backend is made, which lets a test make the
  // build fail with a chosen text.
  vk::Expected<void> init() override {
    if (init_error) {
      return vk::Failure{*init_error};
    }
    return {};
  }
  // The test of the shell's setup expects this exact "/data/" + identifier path back from
  // data_dir().
  std::string data_directory(const std::string& identifier) const override {
    return "/data/" + identifier;
  }
  vk::Expected<void> make_data_directory(const std::string&) override { return {}; }
  void prepare(const shell::ApplicationContext&) override { prepared = true; }
  // On the thread that made the backend, the job runs at once; from any other thread, such as the
  // message thread, it waits under posted_mutex until pump runs it.
  void post_to_main(std::function<void()> fn) override {
    if (std::this_thread::get_id() == loop_thread) {
      fn();
      return;
    }
    std::lock_guard lock(posted_mutex);
    posted.push_back(std::move(fn));
  }
  // Jobs here wait for drain; the tests call drain after closing a window before checking what the
  // close did.
  void queue_to_main(std::function<void()> fn) override { queued.push_back(std::move(fn)); }
  WebWindowPtr create_view(const WindowConfig& config, const WebWindowPtr& parent) override {
    auto made = std::make_shared<FakeWindow>(app, config, parent);
    created.push_back(made);
    return made;
  }
  // No real loop: started runs at once and returns, so the test's own thread keeps playing the
  // loop.
  void run_loop(std::function<void()> started) override { started(); }
  // Only counted, so the tests can tell whether and how often the loop was asked to end.
  void quit_loop() override { ++quits; }

  // Each job is taken out under the lock but run after releasing it, so a job that posts again
  // neither deadlocks nor is skipped: it is run in the same pump.
  void pump() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(posted_mutex);
        if (posted.empty()) {
          return;
        }
        fn = std::move(posted.front());
        posted.pop_front();
      }
      fn();
    }
  }

  // Runs until the queue is empty, including work that the drained jobs queue themselves.
  void drain() {
    while (!queued.empty()) {
      auto fn = std::move(queued.front());
      queued.pop_front();
      fn();
    }
  }

  shell::App::Impl& app;
  // Captured when make_backend creates the backend during the build, which happens on the test's
  // thread; send checks replies against it.
  const std::thread::id loop_thread = std::this_thread::get_id();
  std::mutex posted_mutex;
  std::deque<std::function<void()>> posted;  // guarded by posted_mutex
  std::optional<std::string> init_error;
  bool prepared = false;
  std::deque<std::function<void()>> queued;
  std::vector<std::shared_ptr<FakeWindow>> created;
  int quits = 0;
};

// The failure's text, or "done".
std::string failure_of(const vk::Expected<void>& done) {
  // Lets a test compare a success and a failure text with one EXPECT_EQ.
  return done ? "done" : done.error().text;
}

// Set by make_backend while the shell builds, read by the fixture after build, and cleared in
// TearDown.
FakeBackend* g_backend = nullptr;
// Read by make_backend each time a backend is made, so it must be reset after the test that sets
// it.
std::optional<std::string> g_init_error;

// An asset source with no files, enough for building, since FakeWindow never loads a page.
class NoAssets final : public shell::Assets {
 public:
  std::optional<shell::Bytes> find_asset(std::string_view) const override { return std::nullopt; }
  std::span<const shell::AssetEntry> asset_entries() const override { return {}; }
  std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

// Answers "later" only when told to, throws on "throw"; its setup may fail.
class ProbePlugin final : public shell::Plugin {
 public:
  explicit ProbePlugin(std::optional<std::string> setup_error = std::nullopt)
      : setup_error_(std::move(setup_error)) {}
  std::string_view name() const override { return "probe"; }
  std::string page_script() const override { return "window.probe = 1;"; }
  // host_ is stored before the error check, so emit can use it later; a set setup error makes the
  // whole build fail.
  vk::Expected<void> setup(shell::PluginHost& host) override {
    host_ = &host;
    if (setup_error_) {
      return vk::Failure{*setup_error_};
    }
    return {};
  }
  // Returning false for any other command makes the shell answer "not found", as the
  // plugin:probe|nothing case expects.
  bool handle(shell::PluginCall call) override {
    if (call.command == "throw") {
      throw std::runtime_error("probe broke");
    }
    if (call.command == "later") {
      // The responder is kept so the test can answer long after the message was routed, possibly
      // after a reload or close.
      later.push_back(call.responder);
      return true;
    }
    if (call.command == "emit") {
      const auto& args = std::get<json>(call.arguments);
      // An absent "window" argument becomes "", which the events test expects to reach every open
      // window.
      host_->emit("probe://tick", args.at("payload"), args.value("window", ""));
      call.responder.respond(CommandReply::success("null"));
      return true;
    }
    return false;
  }

  std::vector<shell::Responder> later;

 private:
  std::optional<std::string> setup_error_;
};

// Where the handler last ran, and what holds the "block" command until the test lets it go.
std::thread::id g_handler_thread;
// A shared_future, so the handler can wait on it; each test that sends "block" gives it a fresh
// promise's future.
std::shared_future<void> g_unblock;

// Runs on the message thread, not the loop's; the ordering test checks this through
// g_handler_thread.
bool handler(shell::CommandCall call) {
  g_handler_thread = std::this_thread::get_id();
  if (call.name == "block") {
    // Holding the message thread here keeps every later message waiting, which is what shows they
    // are routed one at a time.
    g_unblock.wait();
    call.responder.respond(CommandReply::success("\"let go\""));
    return true;
  }
  if (call.name == "greet") {
    call.responder.respond(CommandReply::success("\"hello\""));
    return true;
  }
  if (call.name == "echo") {
    json out;
    // A message with "raw" arrives as RawBytes; echo gives the bytes back as a JSON array of
    // numbers, as the "AP8H" case expects.
    if (const auto* raw = std::get_if<shell::RawBytes>(&call.arguments)) {
      out["raw"] = raw->bytes;
    } else {
      out["json"] = std::get<json>(call.arguments);
    }
    out["window"] = call.window->label();
    call.responder.respond(CommandReply::success(out.dump()));
    return true;
  }
  if (call.name == "throw") {
    // The exception's text ends up in the failure reply, after "command throw failed: ".
    throw std::out_of_range("no such row");
  }
  return false;
}

// The "level" setting under "probe" is what plugin_config("probe") must hand back.
shell::ApplicationContext context_with(std::vector<WindowConfig> windows) {
  shell::ApplicationContext context;
  context.product_name = "probe-app";
  context.version = "0.0.1";
  context.identifier = "test.vk.view";
  context.windows = std::move(windows);
  context.plugin_settings = {{"probe", {{"level", 3}}}};
  context.assets = std::make_shared<NoAssets>();
  return context;
}

WindowConfig window(std::string label, std::string url = "index.html", bool visible = true) {
  WindowConfig config;
  config.label = std::move(label);
  config.url = std::move(url);
  config.visible = visible;
  return config;
}

class AppHostTest : public ::testing::Test {
 protected:
  // The built application as the shell sees it, on the fake backend.
  shell::App::Impl& build(std::vector<WindowConfig> windows,
                          std::optional<std::string> plugin_error = std::nullopt) {
    // The builder takes ownership of the plugin; probe_ is a plain pointer kept so tests can reach
    // the responders it holds.
    auto probe = std::make_unique<ProbePlugin>(std::move(plugin_error));
    probe_ = probe.get();
    shell::AppBuilder builder;
    builder.plugin(std::move(probe)).invoke_handler(handler);
    // Kept in the fixture so whatever the build returned lives as long as the test does.
    result_.emplace(std::move(builder).build(context_with(std::move(windows))));
    if (!*result_) {
      // Thrown with the failure's text so build_error can hand that text back.
      throw std::runtime_error(result_->error().text);
    }
    // As App::run has it once the loop runs.
    g_backend->app.loop_running = true;
    to_app_ = &g_backend->app;
    return g_backend->app;
  }

  std::string build_error(std::vector<WindowConfig> windows,
                          std::optional<std::string> plugin_error = std::nullopt) {
    try {
      build(std::move(windows), std::move(plugin_error));
    } catch (const std::runtime_error& error) {
      // The build's failure text, or "" when the build succeeded.
      return error.what();
    }
    return "";
  }

  // The key the channel script was given, as it adds it to each message.
  std::string key(const shell::App::Impl& app) {
    std::smatch match;
    // Matches 48 lowercase hex digits between backslash-escaped quotes, as the key sits inside a
    // string literal within the channel script.
    const std::regex pattern(R"(\\"([0-9a-f]{48})\\")");
    EXPECT_TRUE(std::regex_search(app.channel_source, match, pattern));
    EXPECT_EQ(app.page_source.find(match.size() > 1 ? match[1].str() : "-"), std::string::npos)
        << "the page's own world never sees the key";
    return match.size() > 1 ? match[1].str() : "";
  }

  // Hands one message from the page at uri over, as the loop does, without waiting.
  std::shared_ptr<std::vector<std::string>> send(shell::WebWindow& to, shell::PageText text,
                                                 std::string uri = "app://localhost/") {
    // Shared with the callback, so replies that come back after send returns still have somewhere
    // to go.
    auto replies = std::make_shared<std::vector<std::string>>();
    to.receive(std::move(text), uri, [replies](const std::string& framed) {
      // Every reply must be delivered on the loop's thread, even though routing happens on the
      // message thread.
      EXPECT_EQ(std::this_thread::get_id(), g_backend->loop_thread) << "answered on the loop";
      replies->push_back(framed);
    });
    return replies;
  }

  // Lets the message thread route what it was handed so far, then runs on the loop what it
  // posted back.
  void settle(shell::App::Impl& app) {
    // The message thread runs its jobs in order, so once this marker job has run, every message
    // handed over before it has been routed; pump then delivers the replies posted back to the
    // loop.
    std::promise<void> routed;
    app.reader.post([&routed] { routed.set_value(); });
    routed.get_future().wait();
    g_backend->pump();
  }

  // Posts one message (none: not a text) and settles; what has come back to it so far.
  std::shared_ptr<std::vector<std::string>> post(shell::WebWindow& to,
                                                 std::optional<std::string> text,
                                                 std::string uri = "app://localhost/") {
    // No text at all becomes a message of kind not_text, which the shell must refuse as not being
    // a text.
    auto replies = send(to,
                        text ? shell::PageText::of(std::move(*text))
                             : shell::PageText::of_kind(shell::PageText::Kind::not_text),
                        std::move(uri));
    settle(*to_app_);
    return replies;
  }

  // Leaves no pointer to a backend from a finished test.
  void TearDown() override { g_backend = nullptr; }

  std::optional<shell::BuildResult> result_;
  ProbePlugin* probe_ = nullptr;
  shell::App::Impl* to_app_ = nullptr;
};

TEST_F(AppHostTest, AnswersEachPageMessageWithOneFramedReply) {
  shell::App::Impl& app = build({window("main")});
  ASSERT_TRUE(app.create_windows());
  ASSERT_EQ(g_backend->created.size(), 1u);
  FakeWindow& page = *g_backend->created[0];
  // Messages carrying this key in "key" may call the application's commands; the refusal cases
  // below change it or the page's address.
  const std::string k = key(app);

  struct Case {
    std::optional<std::string> text;
    std::string uri;
    std::string reply;
  };
  const Case cases[] = {
      {json{{"cmd", "greet"}, {"key", k}}.dump(), "app://localhost/", R"(1"hello")"},
      {json{{"cmd", "echo"}, {"key", k}, {"args", {{"a", 1}}}}.dump(), "app://localhost/x#y",
       R"(1{"json":{"a":1},"window":"main"})"},
      {json{{"cmd", "echo"}, {"key", k}, {"raw", "AP8H"}}.dump(), "app://localhost/",
       R"(1{"raw":[0,255,7],"window":"main"})"},
      {json{{"cmd", "plugin:app|version"}, {"key", k}}.dump(), "app://localhost/", R"(1"0.0.1")"},
      {json{{"cmd", "plugin:app|name"}, {"key", k}}.dump(), "app://localhost/", R"(1"probe-app")"},
      {json{{"cmd", "nope"}, {"key", k}}.dump(), "app://localhost/",
       R"(0"Command nope not found")"},
      {json{{"cmd", "plugin:probe|nothing"}, {"key", k}}.dump(), "app://localhost/",
       R"(0"Command plugin:probe|nothing not found")"},
      // Without the page script's key, or from another page, the application's commands
      // are refused.
      {json{{"cmd", "greet"}}.dump(), "app://localhost/",
       R"(0"Command greet not allowed from app://localhost")"},
      {json{{"cmd", "greet"}, {"key", k + "0"}}.dump(), "app://localhost/",
       R"(0"Command greet not allowed from app://localhost")"},
      {json{{"cmd", "greet"}, {"key", k}}.dump(), "https://localhost/",
       R"(0"Command greet not allowed from https://localhost")"},
      {json{{"cmd", "greet"}, {"key", k}}.dump(), "about:blank",
       R"(0"Command greet not allowed from ://")"},
      // A throwing command still answers.
      {json{{"cmd", "throw"}, {"key", k}}.dump(), "app://localhost/",
       R"(0"command throw failed: no such row")"},
      {json{{"cmd", "plugin:probe|throw"}, {"key", k}}.dump(), "app://localhost/",
       R"(0"command plugin:probe|throw failed: probe broke")"},
      // Each malformed message says what is wrong with it.
      {std::nullopt, "app://localhost/", R"(0"malformed call: the message is not a text")"},
      {"{", "app://localhost/", R"x(0"malformed call: not JSON (at byte 2)")x"},
      {"[]", "app://localhost/", R"(0"malformed call: not a JSON object")"},
      {R"({"key":"x"})", "app://localhost/", R"(0"malformed call: no \"cmd\"")"},
      {R"({"cmd":"echo","raw":"%%"})", "app://localhost/",
       R"(0"malformed call: \"raw\" is not Base64")"},
  };
  // Each case is posted and settled on its own, so each must come back with exactly one reply.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(not a text)"));
    const auto replies = post(page, c.text, c.uri);
    EXPECT_EQ(*replies, std::vector<std::string>{c.reply});
  }
}

TEST_F(AppHostTest, ReadsAndRoutesMessagesInOrderOffTheLoopsThread) {
  shell::App::Impl& app = build({window("main")});
  ASSERT_TRUE(app.create_windows());
  FakeWindow& page = *g_backend->created[0];
  const std::string k = key(app);
  std::promise<void> unblock;
  g_unblock = unblock.get_future().share();
  g_handler_thread = {};

  // The loop hands each message over and goes on, while the first call's command still runs.
  const auto call = [&](const char* name) {
    return send(page, shell::PageText::of(json{{"cmd", name}, {"key", k}}.dump()));
  };
  // "block" keeps the message thread busy until unblock is set, so the messages after it stay
  // unrouted.
  const auto blocked = call("block");
  const auto greeted = call("greet");
  // Past the limit: refused before any of it is read, whoever measured it.
  const auto measured = send(page, shell::PageText::of_kind(shell::PageText::Kind::too_long));
  const auto over = send(page, shell::PageText::of(std::string(shell::kMaxMessageBytes + 1, ' ')));
  // Nothing has been posted back yet for the two calls: "block" still holds the message thread,
  // and "greet" waits behind it.
  g_backend->pump();
  EXPECT_TRUE(blocked->empty());
  EXPECT_TRUE(greeted->empty()) << "routed one at a time, in the order they came";
  // Letting "block" go first, then settling, lets both calls and the two refusals finish.
  unblock.set_value();
  settle(app);
  EXPECT_NE(g_handler_thread, std::thread::id{});
  EXPECT_NE(g_handler_thread, g_backend->loop_thread);
  EXPECT_EQ(*blocked, std::vector<std::string>{R"(1"let go")"});
  EXPECT_EQ(*greeted, std::vector<std::string>{R"(1"hello")"});
  // 67108864 is the limit as the refusal text prints it.
  const std::vector<std::string> too_long{R"(0"malformed call: longer than 67108864 bytes")"};
  EXPECT_EQ(*measured, too_long);
  EXPECT_EQ(*over, too_long);
}

TEST_F(AppHostTest, ALateReplyReachesOnlyThePageThatMadeTheCall) {
  shell::App::Impl& app = build({window("main"), window("helper", "/helper")});
  ASSERT_TRUE(app.create_windows());
  FakeWindow& main = *g_backend->created[0];
  FakeWindow& helper = *g_backend->created[1];
  const std::string later = json{{"cmd", "plugin:probe|later"}, {"key", key(app)}}.dump();

  const auto before_reload = post(main, later);
  // Marks a new page in main, so the responder kept from before this point must no longer reach
  // it.
  main.page_committed();
  const auto after_reload = post(main, later);
  const auto closed = post(helper, later);
  // Closing helper ends its page, so its kept responder must also find nobody to answer.
  ASSERT_TRUE(helper.close());
  g_backend->drain();
  ASSERT_EQ(probe_->later.size(), 3u);
  // Answered in another order than asked.
  for (const std::size_t i : {2u, 1u, 0u}) {
    // Answering in the reverse of the order asked shows each reply finds its own page; only index
    // 1, asked after the reload, arrives, as "1" followed by "1".
    probe_->later[i].respond(CommandReply::success(std::to_string(i)));
  }
  EXPECT_TRUE(before_reload->empty());
  EXPECT_EQ(*after_reload, std::vector<std::string>{"11"});
  EXPECT_TRUE(closed->empty());
}

TEST_F(AppHostTest, EventsReachTheOpenWindowsTheyAreFor) {
  shell::App::Impl& app = build({window("main"), window("second"), window("gone")});
  ASSERT_TRUE(app.create_windows());
  auto& windows = g_backend->created;
  ASSERT_EQ(windows.size(), 3u);
  // The closed window must receive no events, even one sent to all windows.
  ASSERT_TRUE(windows[2]->close());
  g_backend->drain();
  const std::string k = key(app);
  const auto emit = [&](const json& args) {
    return *post(*windows[0],
                 json{{"cmd", "plugin:probe|emit"}, {"key", k}, {"args", args}}.dump());
  };
  EXPECT_EQ(emit({{"payload", {{"n", 1}}}}), std::vector<std::string>{"1null"});
  // The payload goes out as a JSON string literal inside the script, quote escaped, so it reaches
  // the page as text.
  EXPECT_EQ(emit({{"payload", "</script>\"x"}, {"window", "second"}}),
            std::vector<std::string>{"1null"});
  const std::string to_all =
      R"(window.__VK_SHELL__&&window.__VK_SHELL__.__emit("probe://tick",{"n":1}))";
  const std::string to_second =
      R"(window.__VK_SHELL__&&window.__VK_SHELL__.__emit("probe://tick","</script>\"x"))";
  EXPECT_EQ(windows[0]->scripts, std::vector<std::string>{to_all});
  EXPECT_EQ(windows[1]->scripts, (std::vector<std::string>{to_all, to_second}));
  EXPECT_TRUE(windows[2]->scripts.empty());
}

TEST_F(AppHostTest, ChecksEachWindowDefinitionAndOpensItsPage) {
  auto child = window("child", "/child", false);
  // The child is listed before main and hidden; the shell still has to make main first and hand it
  // over as the child's parent.
  child.parent = "main";
  auto unmade = window("unmade");
  // create = false keeps this window out of create_windows, so find_window finds nothing for it
  // later.
  unmade.create = false;
  shell::App::Impl& app = build({child, window("main"), window("plain", "page.html"), unmade});
  ASSERT_TRUE(app.create_windows());
  // Shown windows first; a parent made before its child is handed to the backend.
  auto& made = g_backend->created;
  ASSERT_EQ(made.size(), 3u);
  const std::tuple<std::string, std::string, bool> opened[] = {
      {"main", "app://localhost/", true},
      {"plain", "app://localhost/page.html", true},
      {"child", "app://localhost/child", false},
  };
  for (std::size_t i = 0; i < made.size(); ++i) {
    const auto& [label, uri, visible] = opened[i];
    EXPECT_EQ(made[i]->label(), label);
    EXPECT_EQ(made[i]->loaded, uri) << label;
    EXPECT_EQ(made[i]->visible, visible) << label;
  }
  EXPECT_EQ(made[2]->parent, made[0]);
  // Once only.
  ASSERT_TRUE(app.create_windows());
  EXPECT_EQ(made.size(), 3u);

  // An empty label, a label already in use, and a page outside the application's content are each
  // refused before any window is made.
  const std::pair<WindowConfig, std::string> refused[] = {
      {window(""), "a window needs a label"},
      {window("main"), "a window labelled main already exists"},
      {window("web", "https://example.invalid/"),
       "window web: https://example.invalid/ is not part of the application's content"},
  };
  for (const auto& [config, error] : refused) {
    EXPECT_EQ(failure_of(app.create_window(config)), error);
  }
  EXPECT_EQ(made.size(), 3u);
  EXPECT_EQ(app.find_window("main"), made[0]);
  EXPECT_EQ(app.find_window("unmade"), nullptr);
}

TEST_F(AppHostTest, SetsUpThePluginsInOrderAfterTheShellsOwn) {
  shell::App::Impl& app = build({window("main")});
  EXPECT_TRUE(g_backend->prepared);
  EXPECT_EQ(app.data_dir(), "/data/test.vk.view");
  // The shell's own "app" plugin is set up before the application's plugins.
  ASSERT_EQ(app.router.plugins().size(), 2u);
  EXPECT_EQ(app.router.plugins()[0]->name(), "app");
  EXPECT_EQ(app.router.plugins()[1]->name(), "probe");
  // Each plugin's page script is wrapped in try/catch inside the page source, so one failing
  // script does not stop the others.
  EXPECT_NE(app.page_source.find("try {\nwindow.probe = 1;\n} catch (e)"), std::string::npos);
  EXPECT_EQ(app.plugin_config("probe"), (json{{"level", 3}}));
  EXPECT_EQ(app.plugin_config("other"), json());

  // A plugin's setup failure fails the build, with the plugin's name before its text.
  EXPECT_EQ(build_error({window("main")}, "no updates today"), "plugin probe: no updates today");
  // A backend init failure comes back with its text unchanged; resetting it keeps later backends
  // from failing.
  g_init_error = "cannot open the display";
  EXPECT_EQ(build_error({window("main")}), "cannot open the display");
  g_init_error.reset();
}

TEST_F(AppHostTest, TheFirstWindowOrTheLastOneEndsTheLoop) {
  shell::App::Impl& app = build({window("main"), window("helper"), window("third")});
  ASSERT_TRUE(app.create_windows());
  auto& made = g_backend->created;
  // Closing a window that is neither the first nor the last one open must not end the loop.
  ASSERT_TRUE(made[1]->close());
  g_backend->drain();
  EXPECT_EQ(g_backend->quits, 0);
  EXPECT_FALSE(made[1]->is_open());
  // Showing a closed window fails with a text naming it.
  EXPECT_EQ(failure_of(made[1]->show()), "window helper is closed");
  ASSERT_TRUE(made[2]->show());
  EXPECT_EQ(made[2]->presented, 1);
  // Closing the first window ends the loop even though "third" is still open.
  ASSERT_TRUE(made[0]->close());
  g_backend->drain();
  EXPECT_EQ(g_backend->quits, 1);
  // The loop has ended: nothing more quits it, and a window can no longer close.
  EXPECT_EQ(failure_of(made[2]->close()), "the event loop is not running");
  app.exit(3);
  EXPECT_EQ(g_backend->quits, 1);
  EXPECT_EQ(app.exit_code, 3);
}

}  // namespace

namespace shell {

// Defined by the test in the shell's namespace, so the shell builds on FakeBackend; it copies
// g_init_error and points g_backend at the new backend.
std::unique_ptr<Backend> make_backend(App::Impl& app) {
  auto backend = std::make_unique<FakeBackend>(app);
  backend->init_error = g_init_error;
  g_backend = backend.get();
  return backend;
}

}  // namespace shell
