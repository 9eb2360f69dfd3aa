#!/usr/bin/env bash
# The demo serves its release from wherever the clone sits, also below a folder only
# its owner may enter (a clone in /root or in a mktemp -d folder): the release's gate
# answer comes back whole with 200.
set -euo pipefail
source "$1/scripts/lib/site.sh"

private=$(mktemp -d)  # mode 0700
trap 'kill $site_pid 2>/dev/null || true; rm -rf "$private"' EXIT
clone="$private/clone"
mkdir -p "$clone/site/tree/get"
chmod 0755 "$clone" "$clone/site" "$clone/site/tree" "$clone/site/tree/get"
printf '{"Data":{}}' >"$clone/site/tree/get/urls"

start_site "$clone/nginx" "$clone/site"
url="http://127.0.0.1:$site_port/tree/get/urls"
check_site "$url"
body=$(curl -fsS "$url")
[ "$body" = '{"Data":{}}' ] || { echo "served body differs: $body" >&2; exit 1; }

# A folder the server cannot read is named with its status, not waited for.
if check_site "http://127.0.0.1:$site_port/tree/missing" 2>"$private/said"; then
  echo "a missing file passed the check" >&2
  exit 1
fi
grep -q "tree/missing answered 404" "$private/said" || { cat "$private/said" >&2; exit 1; }
