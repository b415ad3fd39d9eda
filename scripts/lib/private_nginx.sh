# Sourced by the scripts that race or exercise swfdl against a private nginx on 127.0.0.1.
# The caller sets nginx_bin, work and keep, and traps EXIT with cleanup.

free_port() {
    perl -MIO::Socket::INET -e 'print IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0)->sockport'
}

# The start of an nginx.conf that keeps everything under $work/nginx; the caller adds its
# http settings and servers and closes the http block.
nginx_conf_head() { # worker_connections [worker_processes: 1, or auto for one per core]
    local workers=${2:-1} master=off user=
    # Workers of a master would otherwise drop to a user that cannot read the private files.
    [ "$workers" = 1 ] || { master=on; user="user $(id -un) $(id -gn);"; }
    cat <<CONF
daemon off;
master_process $master;
worker_processes $workers;
$user
error_log $work/nginx/error.log warn;
pid $work/nginx/nginx.pid;
events { worker_connections $1; }
http {
    access_log off;
    sendfile on;
    default_type application/octet-stream;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
CONF
}

# Starts nginx on $work/nginx/nginx.conf and waits until PORT accepts; sets nginx_pid.
start_nginx() { # port
    "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
    nginx_pid=$!
    local _
    for _ in $(seq 1 500); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.01
    done
    echo "nginx did not start" >&2
    cat "$work/nginx/error.log" >&2
    return 1
}

# Stops nginx and removes $work, or keeps it (--keep) and says where.
cleanup() {
    [ -n "${nginx_pid:-}" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    if ((keep)); then echo "kept $work" >&2; else rm -rf "$work"; fi
}
