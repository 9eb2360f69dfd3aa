# Serving a folder with nginx on a free loopback port, for the demo and its test.
# Sourced, not run: start_site sets site_port, site_pid and site_state; check_site says plainly
# when the server cannot hand out a file instead of leaving a launcher to wait.
#
# nginx started by root hands its requests to workers running as an unprivileged user
# (nobody), which cannot enter a clone below a private folder (/root, a mktemp -d
# folder) and answers every request 403. The workers run as whoever starts the demo.

# start_site STATE_DIR ROOT: nginx's config, logs and pid under STATE_DIR, ROOT served at /.
start_site() {
  site_state=$1
  local state=$1 root=$2
  mkdir -p "$state/logs" "$state/tmp"
  site_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  local user_line=""
  if [ "$(id -u)" -eq 0 ]; then
    user_line="user $(id -un) $(id -gn);"
  fi
  cat >"$state/nginx.conf" <<CONF
daemon off;
$user_line
worker_processes 1;
pid $state/nginx.pid;
error_log $state/logs/error.log;
events { worker_connections 64; }
http {
  access_log $state/logs/access.log;
  client_body_temp_path $state/tmp;
  server {
    listen 127.0.0.1:$site_port;
    root $root;
    location / { default_type application/octet-stream; }
  }
}
CONF
  nginx -p "$state" -c "$state/nginx.conf" &
  site_pid=$!
}

# check_site URL: waits (bounded) until nginx listens, then fails with the URL, the
# status and nginx's last error lines unless the URL answers 200.
check_site() {
  local url=$1 status="000" tries=0
  while [ $tries -lt 100 ]; do
    status=$(curl -s -o /dev/null -w '%{http_code}' "$url" || true)
    [ "$status" != "000" ] && break
    kill -0 "$site_pid" 2>/dev/null || break
    tries=$((tries + 1))
    sleep 0.1
  done
  [ "$status" = "200" ] && return 0
  printf 'The demo server cannot hand out its release: %s answered %s.\n' "$url" "$status" >&2
  if [ -f "$site_state/logs/error.log" ]; then
    printf 'nginx says:\n' >&2
    tail -n 5 "$site_state/logs/error.log" >&2
  fi
  return 1
}
