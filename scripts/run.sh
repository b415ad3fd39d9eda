#!/usr/bin/env bash
# The main job: builds the command-line tool and downloads with it.
#
#   bash scripts/run.sh                 a demonstration: a private nginx on 127.0.0.1 serves a
#                                       video behind a share link, and swfdl fetches it
#   bash scripts/run.sh [swfdl args]    runs the tool with your own arguments
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

# Only what the tool and the demonstration need; scripts/test.sh installs the rest.
scripts/install-deps.sh tool demo >&2
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target swfdl >/dev/null
tool=$repo/build/release/bin/swfdl

if (($#)); then
    exec "$tool" "$@"
fi

demo=$(mktemp -d)
chmod 755 "$demo"
trap 'kill "$(cat "$demo/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$demo"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# The player link .../e/1/demo.swf leads to the video at .../e/6/demo.mp4.
mkdir -p "$demo/www/v/e/6" "$demo/saved"
head -c $((8 * 1024 * 1024)) /dev/urandom >"$demo/www/v/e/6/demo.mp4"
chmod -R a+rX "$demo/www"
cat >"$demo/nginx.conf" <<CONF
pid $demo/nginx.pid;
error_log $demo/error.log;
events {}
http {
    access_log off;
    server {
        listen 127.0.0.1:$port;
        root $demo/www;
        location /v/ { limit_rate 2m; }
    }
}
CONF
/usr/sbin/nginx -c "$demo/nginx.conf" -p "$demo"

link="http://127.0.0.1:$port/v/e/1/demo.swf"
echo "\$ swfdl -d $demo/saved -o 演示视频 $link"
"$tool" -d "$demo/saved" -o 演示视频 "$link"
echo
ls -l "$demo/saved"
if cmp -s "$demo/www/v/e/6/demo.mp4" "$demo/saved/演示视频.mp4"; then
    echo "the saved file is byte-identical with the served one"
else
    echo "the saved file differs from the served one" >&2
    exit 1
fi
