#!/usr/bin/env bash
# Drives vk-invoke as other tests do: exit codes and output of single calls, and a batch
# that reaches every reason of an argument error and every in-place command.
set -uo pipefail
invoke="$1"
failures=0

expect() { # description, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

single() { # expected exit code, expected stdout, arguments...
  local code="$1" want="$2"; shift 2
  local out rc
  out="$("$invoke" "$@" 2>/dev/null)"; rc=$?
  expect "vk-invoke $* (stdout)" "$want" "$out"
  expect "vk-invoke $* (exit)" "$code" "$rc"
}

single 0 '"Hello, Ann! This greeting comes from the native host!"' greet '{"name":"Ann"}'
single 0 '"main-splash"' current_window
single 0 'false' check_credentials '[1,2]'
single 1 '"invalid args `name` for command `greet`: command greet missing required key name"' greet
# No backend listens in a test run: the call reaches its operation and fails to send.
out="$("$invoke" get_list_group 2>/dev/null)"; rc=$?
expect "vk-invoke get_list_group (exit)" 1 "$rc"
case "$out" in
  '"Failed to send request: '*) ;;
  *) expect "vk-invoke get_list_group (stdout)" '"Failed to send request: …"' "$out" ;;
esac
single 2 '"Command greet  not found"' 'greet ' '{}'
single 1 '"invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call used a bytes payload"' --bytes greet '{"name":"Ann"}'
single 0 'false' --bytes check_credentials '{'
single 3 '' greet '{"name":'
single 3 '' greet '{"name":1e400}'

batch_in=$(cat <<'LINES'
{"cmd":"current_window"}
{"cmd":"check_credentials","args":{"anything":1}}
{"cmd":"set_window","args":{"window":5}}
{"cmd":"current_window"}
{"cmd":"set_window","args":{"window":"main"}}
{"cmd":"current_window"}
{"cmd":"set_credentials","args":{"data":{"email":"e","password":"p"}}}
{"cmd":"check_credentials"}
{"cmd":"set_credentials","args":{"data":{"email":"e","password":"p","token":"t"}}}
{"cmd":"check_credentials"}
{"cmd":"greet","args":{"name":5}}
{"cmd":"greet","args":{"name":"Zoë"}}
{"cmd":"close_splashscreen","args":{"window":"x"}}
{"cmd":"close_splashscreen","bytes":true,"args":"raw"}
{"cmd":"get_list_device_v2","args":{"page":3000000000}}
{"cmd":"get_list_device_v2","args":{"page":"2"}}
{"cmd":"get_list_device_v2","args":"{}","bytes":true}
{"cmd":"get_list_device_v2","args":{"page":null,"limit":10,"search":{}}}
{"cmd":"login_process","args":{"data":{"email":"a"}}}
{"cmd":"get_single_user","args":{"id":5}}
{"cmd":"greet","args":{"name":"x"},"bytes":"yes"}
{"cmd":"Greet"}

not json
[1]
{"cmd":"greet","args":{"name":1e400}}
LINES
)
expected=$(cat <<'LINES'
{"ok":"main-splash"}
{"ok":false}
{"err":"invalid args `window` for command `set_window`: invalid type: integer `5`, expected a string"}
{"ok":"main-splash"}
{"ok":true}
{"ok":"main"}
{"err":"invalid args `data` for command `set_credentials`: missing field `token`"}
{"ok":false}
{"ok":true}
{"ok":true}
{"err":"invalid args `name` for command `greet`: invalid type: integer `5`, expected a borrowed string"}
{"ok":"Hello, Zoë! This greeting comes from the native host!"}
{"ok":null}
{"ok":null}
{"err":"invalid args `page` for command `get_list_device_v2`: invalid value: integer `3000000000`, expected i32"}
{"err":"invalid args `page` for command `get_list_device_v2`: invalid type: string \"2\", expected i32"}
{"err":"invalid args `page` for command `get_list_device_v2`: command get_list_device_v2 expected a value for key page but the IPC call used a bytes payload"}
{"err":"Failed to send request: …"}
{"err":"invalid args `data` for command `login_process`: missing field `password`"}
{"err":"invalid args `id` for command `get_single_user`: invalid type: integer `5`, expected a borrowed string"}
{"inputError":"member \"bytes\" must be true or false"}
{"notFound":"Command Greet not found"}
LINES
)
actual=$(printf '%s\n' "$batch_in" | "$invoke" --batch 2>/dev/null); rc=$?
# the client's own description after the prefix names ports and timings
actual=$(printf '%s\n' "$actual" | sed 's/^{"err":"Failed to send request: .*"}$/{"err":"Failed to send request: …"}/')
expect "batch (exit)" 0 "$rc"
# the three malformed lines end the output with one inputError line each
expect "batch (replies)" "$expected" "$(printf '%s\n' "$actual" | head -n -3)"
expect "batch (bad lines)" 3 "$(printf '%s\n' "$actual" | tail -n 3 | grep -c '^{"inputError":')"

# One depth rule for all JSON read from outside: 512 arrays and objects, the batch line's own
# object included. A line past it is refused and the lines after it are still answered.
deep() { # levels [inner]: lists nested that deep
  printf '%*s' "$1" '' | tr ' ' '['; printf '%s' "${2:-}"; printf '%*s' "$1" '' | tr ' ' ']'
}
single 0 'false' check_credentials "$(deep 512)"
out="$("$invoke" check_credentials "$(deep 513)" 2>&1 >/dev/null)"; rc=$?
expect "ARGUMENTS_JSON past the depth limit (exit)" 3 "$rc"
expect "ARGUMENTS_JSON past the depth limit (stderr)" \
  "vk-invoke: ARGUMENTS_JSON is not JSON: nested more than 512 levels deep" "$out"
deep_attributes=$(printf '{"attributes":%.0s' $(seq 1 200000); printf 1; printf '}%.0s' $(seq 1 200000))
actual=$({
  printf '{"cmd":"check_credentials","args":%s}\n' "$(deep 511)"
  printf '{"cmd":"check_credentials","args":%s}\n' "$(deep 512)"
  printf '{"cmd":"create_device","args":{"data":%s}}\n' "$deep_attributes"
  printf '{"cmd":"current_window"}\n'
} | "$invoke" --batch 2>/dev/null); rc=$?
expect "batch past the depth limit (exit)" 0 "$rc"
expect "batch past the depth limit (replies)" '{"ok":false}
{"inputError":"not JSON: nested more than 512 levels deep"}
{"inputError":"not JSON: nested more than 512 levels deep"}
{"ok":"main-splash"}' "$actual"

# A batch line may be as long as a page message, 64 MiB; one byte more and the line is refused
# and read past unkept, also when it holds no line feed until the input's end.
limit=$((64 * 1024 * 1024))
padded() { # total bytes: a call of current_window padded to exactly that length
  local head='{"cmd":"current_window","args":{"pad":"' tail='"}}'
  printf '%s' "$head"; head -c $(($1 - ${#head} - ${#tail})) /dev/zero | tr '\0' p; printf '%s' "$tail"
}
actual=$({
  padded "$limit"; printf '\n'
  padded $((limit + 1)); printf '\n'
  printf '{"cmd":"greet","args":{"name":"after"}}\n'
  head -c $((limit + 1)) /dev/zero
} | "$invoke" --batch 2>/dev/null); rc=$?
expect "batch lines at and past the length limit (exit)" 0 "$rc"
expect "batch lines at and past the length limit (replies)" '{"ok":"main-splash"}
{"inputError":"line longer than 67108864 bytes"}
{"ok":"Hello, after! This greeting comes from the native host!"}
{"inputError":"line longer than 67108864 bytes"}' "$actual"

# A standard error or output that nobody reads any more (a pipe whose reader has gone) does
# not end the program: the trace line is lost, the reply and the exit code are not.
pipe_dir=$(mktemp -d)
mkfifo "$pipe_dir/pipe"
exec {reader}<>"$pipe_dir/pipe" {orphan}>"$pipe_dir/pipe" # open both ends without blocking
exec {reader}<&-                                             # then leave no reader
out="$("$invoke" get_single_latest_data '{"uniqueId":"d"}' 2>&"$orphan")"; rc=$?
expect "reply with a closed standard error (exit)" 1 "$rc"
case "$out" in
  '"Failed to send request: '*) ;;
  *) expect "reply with a closed standard error (stdout)" '"Failed to send request: …"' "$out" ;;
esac
"$invoke" greet '{"name":"Ann"}' >&"$orphan" 2>/dev/null; rc=$?
expect "reply to a closed standard output (exit)" 0 "$rc"
exec {orphan}>&-
rm -rf "$pipe_dir"

# Calls on the runtime end before the program does: repeated, a batch of them always exits
# cleanly (in the sanitized build a worker outliving main reports and fails the run).
runtime_batch=$(cat <<'LINES'
{"cmd":"get_list_group"}
{"cmd":"get_list_user"}
{"cmd":"get_list_device"}
{"cmd":"get_single_latest_data","args":{"uniqueId":"d"}}
{"cmd":"get_list_middleware"}
{"cmd":"get_latest_device_data"}
LINES
)
for round in $(seq 1 20); do
  errors="$(printf '%s\n' "$runtime_batch" | "$invoke" --batch 2>&1 >/dev/null)"; rc=$?
  if [ "$rc" -ne 0 ]; then
    expect "runtime batch, round $round (exit)" 0 "$rc"
    printf '%s\n' "$errors" | grep -v '^\[src/' | head -n 20
    break
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures vk-invoke check(s) failed"
  exit 1
fi
echo "vk-invoke: all checks passed"
