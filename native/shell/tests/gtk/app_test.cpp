// Runs the GTK shell for real: a page of test content calls into the shell and
// reports what it saw; the program's exit code is the verdict. Needs a display
// (ctest runs it under xvfb-run).
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>

#include "../asset_fixture.hpp"
#include "shell/app.hpp"

namespace {

using shell::CommandReply;

// Answers on a worker thread after a delay; emits events on request; "settled" answers
// once every delayed answer has been given.
class ProbePlugin final : public shell::Plugin {
 public:
  // The page reaches this plugin as "plugin:probe|…", and main's plugin_settings entry under
  // "probe" is what the "config" command reads back.
  std::string_view name() const override { return "probe"; }
  // Runs before the page's scripts; its failure must not keep later plugins' scripts out.
  std::string page_script() const override {
    // Sets probe before throwing, so SecondPlugin's script can only read 'first' if it ran after
    // this one and the throw did not stop it; kExpected's "first then second" checks both.
    return "window.__VK_SHELL__.probe = 'first'; throw new Error('a failing plugin script');";
  }
  // Returns true once it has taken the call, even when the reply comes later; false leaves the
  // call to the shell, which the page sees as "Command plugin:probe|nothing not found".
  bool handle(shell::PluginCall call) override {
    // Null when the page sent raw bytes; every command that needs arguments then falls through to
    // return false.
    const auto* args = std::get_if<nlohmann::json>(&call.arguments);
    if (call.command == "later" && args) {
      // A missing "ms" means no delay, and a missing "value" answers with JSON null.
      const int delay = args->value("ms", 0);
      const nlohmann::json value = args->value("value", nlohmann::json());
      {
        // Counted before the thread starts, so a "settled" call can never see zero while this
        // answer is still due.
        std::lock_guard lock(state_->mutex);
        ++state_->pending;
      }
      // The thread holds its own share of the state, not the plugin, so the state lives until the
      // last detached thread is done.
      std::thread([state = state_, responder = call.responder, delay, value] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // Answers come back in delay order (3 first, at 0 ms; then 1, 6, 4 …), yet the page's
        // Promise.all must still read 0 to 7 in call order, which checks that each reply finds its
        // own call.
        responder.respond(CommandReply::success(value.dump()));
        std::lock_guard lock(state->mutex);
        // Decremented only after the reply has gone out, so "settled" never answers before a
        // "later" reply does.
        --state->pending;
        state->changed.notify_all();
      }).detach();
      return true;
    }
    if (call.command == "settled") {
      // Waits on a worker thread, not in the loop, so the loop keeps delivering the late replies
      // it is waiting for.
      std::thread([state = state_, responder = call.responder] {
        std::unique_lock lock(state->mutex);
        // The predicate covers spurious wakeups and the case where nothing is pending at all,
        // which answers at once.
        state->changed.wait(lock, [&] { return state->pending == 0; });
        responder.respond(CommandReply::success("null"));
      }).detach();
      return true;
    }
    if (call.command == "busy" && args) {
      // Loop work that stays due for `ms`, above idle and below the default priority, as a
      // web view's own work on a busy page; the call is answered once it is in place.
      using Clock = std::chrono::steady_clock;
      // The deadline lives on the heap for as long as the idle source does; the destroy function
      // passed with it deletes it once the source is removed.
      auto* until =
          new Clock::time_point(Clock::now() + std::chrono::milliseconds(args->value("ms", 0)));
      // G_PRIORITY_HIGH_IDLE is 100, so this source runs at 110: after default-priority sources
      // (0) and before default idle ones (200).
      g_idle_add_full(
          G_PRIORITY_HIGH_IDLE + 10,
          [](gpointer data) -> gboolean {
            // Each dispatch takes 1 ms and the source stays due, so for the page's 1500 ms the
            // loop is never idle; the page wants the reply in under 750 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Once the deadline has passed, G_SOURCE_REMOVE drops the source, which runs the
            // destroy function.
            return Clock::now() < *static_cast<Clock::time_point*>(data) ? G_SOURCE_CONTINUE
                                                                         : G_SOURCE_REMOVE;
          },
          until, [](gpointer data) { delete static_cast<Clock::time_point*>(data); });
      // Answered before any of that work runs; the reply has to pass through while the source is
      // still firing.
      call.responder.respond(CommandReply::success("null"));
      return true;
    }
    if (call.command == "config") {
      // Reads only the "probe" entry of the settings, here {"level":3}; the "other" entry with
      // level 9 must not show up.
      call.responder.respond(CommandReply::success(host_->plugin_config("probe").dump()));
      return true;
    }
    if (call.command == "emit" && args) {
      for (int i = 0; i < args->value("count", 0); ++i) {
        host_->emit("probe://tick", {{"n", i}});
      }
      // The page still polls until it has seen the events, so it does not rely on them arriving
      // before this reply.
      call.responder.respond(CommandReply::success("null"));
      return true;
    }
    return false;
  }

 private:
  // Shared between the plugin and its detached threads; the mutex guards pending, and changed is
  // signalled whenever pending drops.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    // Number of "later" replies still owed.
    int pending = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The helper window reports its second load; "await_helper_reload" answers after it.
struct HelperReload {
  // Guards both fields, since the two commands come from different windows.
  std::mutex mutex;
  // Set once the helper's second load has reported; it stays set, so a later "await_helper_reload"
  // is answered at once.
  bool reloaded = false;
  // Responders of "await_helper_reload" calls made before the helper reported.
  std::vector<shell::Responder> waiting;
};
// A function-local static, built on first use and shared by every call to the handler.
HelperReload& helper_reload() {
  static HelperReload value;
  return value;
}

// Registered after ProbePlugin, and its page script reads the value that ProbePlugin's script set.
class SecondPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "second"; }
  std::string page_script() const override {
    return "window.__VK_SHELL__.second = window.__VK_SHELL__.probe + ' then second';";
  }
  // Takes no calls, so any "plugin:second|…" command is answered as not found.
  bool handle(shell::PluginCall) override { return false; }
};

// One page plays three roles chosen by its URL: at "/" it runs the checks; as the helper's first
// load it leaves a 300 ms call behind a reload, then on the second load a 1200 ms call, which the
// "windows" command's close of the helper turns into a reply for a window that is gone.
const char* kPage = R"HTML(<!doctype html>
<html><head><title>shell test</title><script>
const shell = window.__VK_SHELL__;
const results = {};
async function settle(p) { try { return { ok: await p }; } catch (err) { return { err }; } }
async function until(condition) {
  while (!condition()) await new Promise((r) => setTimeout(r, 5));
}
// What a sandboxed frame (an opaque origin) can reach of the shell: its own channel, or the
// top frame's document, through which the page API calls.
function frameReach() {
  return new Promise((resolve) => {
    const frame = document.createElement("iframe");
    frame.sandbox = "allow-scripts";
    frame.srcdoc = `<script>
      const reach = { channel: typeof (window.webkit && window.webkit.messageHandlers &&
                                      window.webkit.messageHandlers.vkshell) };
      try {
        parent.document.dispatchEvent(new CustomEvent("vkshell:call",
                                                      { detail: '1 {"cmd":"echo"}' }));
        reach.topDocument = "reached";
      } catch (e) {
        reach.topDocument = e.name;
      }
      parent.postMessage(reach, "*");
    </scr` + `ipt>`;
    window.addEventListener("message", (e) => { frame.remove(); resolve(e.data); }, { once: true });
    document.documentElement.appendChild(frame);
  });
}
async function run() {
  results.api = typeof shell.invoke + " " + typeof shell.listen;
  // The call channel is in the shell's own script world, not in the page's.
  results.channel = typeof (window.webkit && window.webkit.messageHandlers &&
                            window.webkit.messageHandlers.vkshell);
  results.frame = await frameReach();
  results.pluginScripts = shell.second;
  // Replies come back to their own call, whatever order they arrive in.
  const delays = [120, 10, 80, 0, 40, 60, 20, 100];
  results.concurrent = await Promise.all(delays.map((ms, i) =>
      shell.invoke("plugin:probe|later", { ms, value: i })));
  // A reply goes back while the loop has work of its own due, not once that work is done.
  const busy = performance.now();
  await shell.invoke("plugin:probe|busy", { ms: 1500 });
  results.answeredBesideLoopWork = performance.now() - busy < 750;
  results.notFound = await settle(shell.invoke("nope"));
  results.pluginNotFound = await settle(shell.invoke("plugin:probe|nothing"));
  results.bytes = await settle(shell.invoke("echo", new Uint8Array([0, 255, 7])));
  results.buffer = await settle(shell.invoke("echo", new Uint8Array([9, 8]).buffer));
  results.object = await settle(shell.invoke("echo", { a: [1, "two"] }));
  results.unserialisable = (await settle(shell.invoke("echo", { big: 1n }))).err !== undefined;
  // An event after unlisten reaches a listener still there, and not the one removed.
  const seen = [];
  const unlisten = await shell.listen("probe://tick", (e) => seen.push(e.event + ":" + e.payload.n));
  await shell.invoke("plugin:probe|emit", { count: 3 });
  await until(() => seen.length >= 3);
  unlisten();
  const later = [];
  await shell.listen("probe://tick", (e) => later.push(e.payload.n));
  await shell.invoke("plugin:probe|emit", { count: 1 });
  await until(() => later.length >= 1);
  results.events = seen;
  results.config = await shell.invoke("plugin:probe|config");
  results.version = await shell.invoke("plugin:app|version");
  await shell.invoke("await_helper_reload");
  results.windows = await settle(shell.invoke("windows"));
  // The helper's late replies arrive after its window has gone.
  await shell.invoke("plugin:probe|settled");
  await shell.invoke("report", results);
}
// The helper window shows the same page; it leaves calls in flight behind a reload
// and behind its own closing, whose replies the shell must drop.
if (location.hash === "#close-first") {
  shell.invoke("close_self");
} else if (location.pathname === "/") {
  run().catch((e) => shell.invoke("report", { crashed: String(e) }));
} else if (!sessionStorage.getItem("reloaded")) {
  sessionStorage.setItem("reloaded", "1");
  shell.invoke("plugin:probe|later", { ms: 300, value: "for the page before the reload" });
  location.reload();
} else {
  shell.invoke("plugin:probe|later", { ms: 1200, value: "for a closed window" });
  shell.invoke("helper_reloaded");
}
</script></head><body>test</body></html>)HTML";

// Compared as a whole with the page's report; a single differing field fails the run with code 1.
const nlohmann::json kExpected = {
    {"api", "function function"},
    {"channel", "undefined"},
    {"frame", {{"channel", "undefined"}, {"topDocument", "SecurityError"}}},
    {"pluginScripts", "first then second"},
    {"concurrent", {0, 1, 2, 3, 4, 5, 6, 7}},
    {"answeredBesideLoopWork", true},
    {"notFound", {{"err", "Command nope not found"}}},
    {"pluginNotFound", {{"err", "Command plugin:probe|nothing not found"}}},
    {"bytes", {{"ok", {{"raw", {0, 255, 7}}}}}},
    {"buffer", {{"ok", {{"raw", {9, 8}}}}}},
    {"object", {{"ok", {{"json", {{"a", {1, "two"}}}}}}}},
    {"unserialisable", true},
    {"events", {"probe://tick:0", "probe://tick:1", "probe://tick:2"}},
    {"config", {{"level", 3}}},
    {"version", "0.0.1"},
    // close is queued: right after it the window is still there; show answers.
    {"windows", {{"ok", {{"found", true}, {"other", false}, {"show", true}, {"still", true}}}}},
};

// Takes the application's own commands; returning false leaves the call to the shell, which
// answers "Command nope not found".
bool handler(shell::CommandCall call) {
  if (call.name == "echo") {
    nlohmann::json out;
    // Uint8Array and ArrayBuffer arguments both arrive as RawBytes, so [0,255,7] comes back as
    // {"raw":[0,255,7]} and any other value under "json".
    if (const auto* raw = std::get_if<shell::RawBytes>(&call.arguments)) {
      out["raw"] = raw->bytes;
    } else {
      out["json"] = std::get<nlohmann::json>(call.arguments);
    }
    call.responder.respond(CommandReply::success(out.dump()));
    return true;
  }
  if (call.name == "windows") {
    auto self = call.window->find_window("test");
    auto helper = call.window->find_window("helper");
    if (!helper) {
      // The failure value is JSON text, hence the quotes inside the string.
      call.responder.respond(CommandReply::failure("\"no helper window\""));
      return true;
    }
    // found: the test window finds itself; other: an unknown label finds nothing; show: the hidden
    // helper can be shown.
    nlohmann::json out = {{"found", self == call.window},
                          {"other", call.window->find_window("nobody") != nullptr},
                          {"show", helper->show().ok()}};
    // Looked up again right after close, which kExpected wants to still find the helper.
    helper->close();
    out["still"] = call.window->find_window("helper") != nullptr;
    call.responder.respond(CommandReply::success(out.dump()));
    return true;
  }
  // The two commands meet here, in either order: whichever comes second answers both.
  if (call.name == "helper_reloaded" || call.name == "await_helper_reload") {
    auto& state = helper_reload();
    std::vector<shell::Responder> answer;
    {
      std::lock_guard lock(state.mutex);
      if (call.name == "helper_reloaded") {
        state.reloaded = true;
        // Taken out under the lock but answered after it is released, so no reply is sent while
        // the mutex is held.
        answer.swap(state.waiting);
      } else if (!state.reloaded) {
        // Parked unanswered; the helper's report answers it later. Returning true keeps the shell
        // from calling it not found.
        state.waiting.push_back(call.responder);
        return true;
      }
    }
    // The caller is answered too: the helper for its report, or an await that came after the
    // report.
    answer.push_back(call.responder);
    for (auto& responder : answer) {
      responder.respond(CommandReply::success("null"));
    }
    return true;
  }
  if (call.name == "close_self") {
    // Answered before the window closes; in "--close-first" mode this is the first window's last
    // call.
    call.responder.respond(CommandReply::success("null"));
    call.window->close();
    return true;
  }
  if (call.name == "report") {
    // The page sends its results as a JSON object, never as bytes.
    const auto& results = std::get<nlohmann::json>(call.arguments);
    call.responder.respond(CommandReply::success("null"));
    if (results != kExpected) {
      std::cerr << "page saw:  " << results.dump() << "\nexpected:  " << kExpected.dump() << '\n';
      // Exits at once with code 1, without closing any window.
      std::exit(1);
    }
    std::cout << "page checks passed\n";
    // Closing the last window ends the loop, and the process with code 0.
    call.window->close();
    return true;
  }
  return false;
}

}  // namespace

// With "--foreign-window", the one window points outside the application's content,
// which the loop must refuse to open: the process ends with code 101.
// With "--close-first", the first window closes itself while the second stays open:
// that alone ends the process, with code 0.
int main(int argc, char** argv) {
  // Without an argument the mode is empty and both windows load the normal pages.
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const bool foreign_window = mode == "--foreign-window";
  auto fixture = std::make_shared<shell::testing::AssetFixture>(
      shell::testing::AssetFixture::of_texts({{"/index.html", kPage}}));
  shell::ApplicationContext context;
  context.product_name = "shell-test";
  context.version = "0.0.1";
  context.identifier = "test.vk.shell";
  shell::WindowConfig test;
  test.label = "test";
  shell::WindowConfig helper;
  helper.label = "helper";
  helper.visible = false;
  helper.url = "/helper";
  context.windows = {test, helper};
  // The windows were already copied into the context, so each mode changes its copy of test and
  // assigns the list again.
  if (mode == "--close-first") {
    test.url = "/#close-first";
    context.windows = {test, helper};
  }
  // Only the one window, no helper: the run is about the refused load alone.
  if (foreign_window) {
    test.url = "https://example.invalid/";
    context.windows = {test};
  }
  context.plugin_settings = {{"probe", {{"level", 3}}}, {"other", {{"level", 9}}}};
  // Aliasing constructor: the pointer shows the fixture's assets but shares ownership of the
  // fixture, which lives as long as any copy of it.
  context.assets = std::shared_ptr<const shell::Assets>(fixture, &fixture->assets());

  shell::AppBuilder builder;
  // Probe comes before second, the order the page scripts' "first then second" depends on.
  builder.plugin(std::make_unique<ProbePlugin>())
      .plugin(std::make_unique<SecondPlugin>())
      .invoke_handler(handler);
  auto app = std::move(builder).build(std::move(context));
  // A failed build ends with code 1, the same code as a failed page check.
  if (!app) {
    std::cerr << "build failed: " << app.error().text << '\n';
    return 1;
  }
  // A watchdog: a run that never ends must not hang the test run.
  std::thread([] {
    // After 30 s the process ends with code 2, which no other outcome uses, and skips all cleanup.
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::cerr << "the test did not end in time\n";
    std::_Exit(2);
  }).detach();
  app.value().run();
}
